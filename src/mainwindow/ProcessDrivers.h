#pragma once
// The Process of a state report: the driver that checks the period, the rate
// and the state's account rules, runs the quarterly UI computation and builds
// the state's W-2 data of the quarter. The main window's Process button
// (Board::btnProcessClick) runs it through board.hooks.ProcessUnemployment
// after its own rate and SSN checks, and closes with the button states.
namespace taxloom {

class Board;

// The driver. Clears UnempProcessFailed; on a failed check shows the check's
// error, asks for the focus (board.focusRequest), sets UnempProcessFailed and
// returns. The quarter must have payroll lines of the state (of any state
// with "Ignore State"): without any, the message names the quarter and the
// years of the loaded payroll, and Print and "Payroll Data" are disabled
// (UnempProcessFailed keeps Export so). Otherwise runs CalcUnempWages and
// BuildW2Data for the quarter (New
// York's fourth quarter: the whole year) and CurrentState, then enables
// Print, the report variant, the print options and "Payroll Data".
// A rate, wage base or year that is no number, or an engine error, leaves the
// tables as they were, restores the cursor and reaches the caller.
void ProcessUnemployment(Board& board);

// The rows that only the state's electronic file carries (California's
// "Wage Plan Code", the account numbers of Illinois, Kentucky, Louisiana and
// Pennsylvania, Texas' "County Code"), checked at Export: printing the
// quarter asks for none of them. False after the row's message, with the
// focus asked for (board.focusRequest).
bool CheckStateFileRows(Board& board);

// Plugs ProcessUnemployment into board.hooks.ProcessUnemployment and
// CheckStateFileRows into board.hooks.CheckStateFile.
void InstallQuarterlyProcessing(Board& board);

}  // namespace taxloom
