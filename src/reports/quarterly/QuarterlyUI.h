#pragma once
// The quarterly state unemployment-insurance computation: each employee's UI
// wages of every quarter of the year up to the chosen one, the excess over the
// taxable wage base, the state's extra columns, the detail lines of the
// quarter (Page2), the quarter totals and the monthly employee counts.
//
// Inputs are a QuarterRequest (the period, rate and wage base as typed, the
// state and report, the options) and the report's parameter rows of the
// session. Results go to the tables UITR, UITRQtr, UITRTotal and Page2, and
// come back as a QuarterResult: the quarter totals and the monthly counts.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"
#include "platform/money/Currency.h"
#include "session/QuarterTotals.h"

namespace taxloom {

class ProgressSteps;
class ReportSession;

// A rate, wage base or year typed by the user that is not a number. Raised
// before any table changes; the main window shows its text.
class ConversionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The order of the report's employee lines.
enum class QuarterLineOrder { Stored, LastFirst, SSN };

// One quarter of one state, as the clerk asked for it.
struct QuarterRequest {
    std::string year;      // as typed
    int quarter = 0;       // 1..4; anything else is no quarter chosen
    std::string rate;      // as typed, a decimal
    std::string wageBase;  // "In Excess Of" as typed
    std::string state;     // the state's code
    int report = 0;        // the state's report number
    // "Ignore State": the wages of every state count.
    bool ignoreState = false;
    // The monthly counts were typed since the last run and stand.
    bool monthCountsTyped = false;
    // The employees of each month of the quarter as shown (counted by the
    // last run or typed), which the filing files carry.
    std::array<std::string, 3> monthCounts;
    QuarterLineOrder order = QuarterLineOrder::Stored;
};

// What the computation of a quarter gives back.
struct QuarterResult {
    QuarterTotals totals;
    // The employees paid in each month of the quarter; empty when the
    // typed counts stand.
    std::optional<std::array<int, 3>> monthCounts;
};

// The year of a QuarterRequest; ConversionError for text that is no year.
int QuarterYear(const std::string& yearText);

// A statement with its bound parameters.
struct BoundStatement {
    std::string sql;
    std::vector<db::Value> params;
};

// The whole quarterly report of the requested state. All or nothing: when a
// step fails the tables stay as they were and the error reaches the caller.
// Reads the state's extra rows from the session's parameter rows and the
// employer into the session.
// With `progress`, each step names itself on the status line and moves the
// bar: CalcUnempWagesSteps(quarter) steps in all.
QuarterResult CalcUnempWages(ReportSession& session, const QuarterRequest& request, ProgressSteps* progress = nullptr);
constexpr int CalcUnempWagesSteps(int quarter) { return quarter + 4; }

// The statement that fills UITRQtr with each employee's UI wages of the
// period (month/day/year texts) for the wage class of the report number.
// The state filter follows the request's state and ignoreState.
BoundStatement UIGrossWageSQL(const QuarterRequest& request, const std::string& firstDay, const std::string& lastDay,
                              int reportNumber);

// The tax-tracking types summed as UI wages for a report number (New York's
// subtraction of S corporation premiums is made by UIGrossWageSQL).
const std::vector<std::string>& UIWageTaxTracks(int reportNumber);

// Rebuilds UITRTotal from UITR and sets the quarter totals of `quarter`
// (1..4) in `totals` with the contribution at `rate` (exact, rounded half to
// even at four decimals). The quarter totals add up the employees whose
// wages of the quarter are above 0, the ones the report lists.
void CalcUITRTotals(db::Database& db, int quarter, const Decimal& rate, QuarterTotals& totals);

// Rebuilds Page2 from the UITR columns of `quarter` (1..4) of the request's
// year and state: names cleaned, dollars and cents, the request's order in
// RecNo, the quarter's state withholding (a withholding stored in
// UITR.WithHold wins) and tips; sets Page2Count and QtrWithholdingTotal of
// `totals`.
void BuildPage2(db::Database& db, const QuarterRequest& request, int quarter, QuarterTotals& totals);

// Marks in UITR (Mo1, Mo2 or Mo3) the employees whose payroll lines of
// `state` in `month` (1..12 of `year`) add up to more than 0; returns how many.
int CountPaidInMonth(db::Database& db, const std::string& state, int year, int month);

// The employees whose UI wages of `quarter` are below 0, as "Last, First
// (amount)" texts in SSN order: they are on no report line.
std::vector<std::string> NegativeQuarterWages(db::Database& db, int quarter);

// Sets the month marks of UITR for the three months of the quarter named by
// its column ("Amt1".."Amt4") of `year` from the lines of `state`. A month
// without any paid employee clears its mark on every row; otherwise the paid
// employees get 1 and the other rows keep their mark.
void FillUitrMonths(db::Database& db, int year, const std::string& quarterColumn, const std::string& state);

}  // namespace taxloom
