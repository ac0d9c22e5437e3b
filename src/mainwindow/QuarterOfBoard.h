#pragma once
// The quarterly computation on the main window's controls: the period, rate
// and wage base as typed, "Ignore State", the Sort menu and the typed
// monthly counts make its request; its totals and counts go back to the
// board (board.qtr, txtMo1..txtMo3).
#include "reports/quarterly/QuarterlyUI.h"

namespace taxloom {

class Board;

// The request of the quarter the board shows.
QuarterRequest QuarterRequestOf(const Board& board);
// Takes a computed quarter into the board: its totals, and its monthly
// counts into txtMo1..txtMo3 (typed counts stand once, for this run).
void ShowQuarterResult(Board& board, const QuarterResult& result);

// CalcUnempWages of the board's quarter, its result shown on the board.
void CalcUnempWages(Board& board, ProgressSteps* progress = nullptr);
// The totals of the board's quarter at the rate kept in board.qtr.UIRate;
// for the payroll editor.
void CalcUITRTotals(Board& board);
// Page2 of `quarter` (1..4), or of the quarter chosen in cboQtr, of the
// board's year, state and Sort menu.
void BuildPage2(Board& board, int quarter);
void BuildPage2(Board& board);

}  // namespace taxloom
