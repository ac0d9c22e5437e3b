#pragma once
// The figures of a Process, shown on the main window under the grid so that
// the clerk sees what was computed before printing or filing: the quarter's
// wages, excess, taxable wages and contribution, or the W-2's employees and
// box totals.
#include <string>

#include "session/QuarterTotals.h"

namespace taxloom {

class Board;

namespace db {
class Database;
}

// What a state's Process left, so that a clerk who looks at another report
// and comes back finds the state as it was: its quarter and year, the rate,
// base and counts it ran with, its figures, Print and Export. The quarterly
// tables hold one state's quarter at a time, so only the last Process is
// kept, and any other Process, a load, a restore or an editor that changes
// the data forgets it.
struct ProcessedQuarter {
    int report = 0;
    int quarter = -1;
    std::string year, rate, wageBase, mo1, mo2, mo3, totals;
    bool monthCountsEdited = false;
    QuarterTotals qtr;
    bool print = false, exportFile = false;
};

// "2nd Qtr 2021: wages 123,456.78; excess 12,000.00; taxable wages
// 111,456.78; contribution 3,811.82 at the rate 0.0342."
std::string QuarterTotalsText(const Board& board);

// "W-2 of 24 employees: box 1 wages 1,234,567.89; box 2 federal tax ...;
// box 3 social security wages ...; box 4 ...; box 5 Medicare wages ...; box
// 6 Medicare tax ..." from the W-2 tables just built.
std::string W2TotalsText(db::Database& db);

}  // namespace taxloom
