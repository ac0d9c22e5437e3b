#pragma once
// The quarterly state unemployment-insurance computation: each employee's UI
// wages of every quarter of the year up to the chosen one, the excess over the
// taxable wage base, the state's extra columns, the detail lines of the
// quarter (Page2), the quarter totals and the monthly employee counts.
//
// Inputs come from the main window's board: txtYear, cboQtr, txtRate,
// txtExcess, chkIgnore, the Sort menu, the parameter grid, CurrentState and
// CurrentReport. Results go to the tables UITR, UITRQtr, UITRTotal and Page2,
// to board.qtr (the quarter totals) and to txtMo1..txtMo3.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/Value.h"
#include "platform/money/Currency.h"

namespace taxloom {

class Board;
class ProgressSteps;

// A rate, wage base or year typed by the user that is not a number. Raised
// before any table changes; the main window shows its text.
class ConversionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A statement with its bound parameters.
struct BoundStatement {
    std::string sql;
    std::vector<db::Value> params;
};

// The whole quarterly report of the chosen state. All or nothing: when a
// step fails the tables and the board's totals and counts stay as they were
// and the error reaches the caller.
// With `progress`, each step names itself on the status line and moves the
// bar: CalcUnempWagesSteps(quarter) steps in all.
void CalcUnempWages(Board& board, ProgressSteps* progress = nullptr);
constexpr int CalcUnempWagesSteps(int quarter) { return quarter + 4; }

// The statement that fills UITRQtr with each employee's UI wages of the
// period (month/day/year texts) for the wage class of the report number.
// The state filter follows chkIgnore and CurrentState.
BoundStatement UIGrossWageSQL(const Board& board, const std::string& firstDay, const std::string& lastDay,
                              int reportNumber);

// The tax-tracking types summed as UI wages for a report number (New York's
// subtraction of S corporation premiums is made by UIGrossWageSQL).
const std::vector<std::string>& UIWageTaxTracks(int reportNumber);

// Rebuilds UITRTotal from UITR and sets the quarter totals of `quarter`
// (1..4) with the contribution at `rate` (exact, rounded half to even at
// four decimals). The quarter totals add up the employees whose wages of the
// quarter are above 0, the ones the report lists.
void CalcUITRTotals(Board& board, int quarter, const Decimal& rate);
// The same for the quarter chosen in cboQtr and the rate kept in
// board.qtr.UIRate; for the payroll editor.
void CalcUITRTotals(Board& board);

// Rebuilds Page2 from the UITR columns of `quarter` (1..4): names cleaned,
// dollars and cents, the printing order of the Sort menu in RecNo, the
// quarter's state withholding (a withholding stored in UITR.WithHold wins)
// and tips; sets Page2Count and QtrWithholdingTotal.
void BuildPage2(Board& board, int quarter);
// The same for the quarter chosen in cboQtr.
void BuildPage2(Board& board);

// Marks in UITR (Mo1, Mo2 or Mo3) the employees whose payroll lines of the
// state in `month` (1..12 of txtYear) add up to more than 0; returns how many.
int CountPaidInMonth(Board& board, int month);

// The employees whose UI wages of `quarter` are below 0, as "Last, First
// (amount)" texts in SSN order: they are on no report line.
std::vector<std::string> NegativeQuarterWages(Board& board, int quarter);

// Sets the month marks of UITR for the three months of the quarter named by
// its column ("Amt1".."Amt4") from the lines of `state`. A month without any
// paid employee clears its mark on every row; otherwise the paid employees
// get 1 and the other rows keep their mark.
void FillUitrMonths(Board& board, const std::string& quarterColumn, const std::string& state);

}  // namespace taxloom
