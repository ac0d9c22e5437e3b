#pragma once
// The state's payroll lines of a quarter, read once for the Process of the
// quarter: each employee's UI wages of the quarter, the detail lines'
// withholding and tips and the monthly counts all come from the same lines,
// which one pass reads and groups by employee (into memory.stateLines).
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace taxloom::db {
class Database;
}

namespace taxloom {

struct QuarterPeriod {
    std::string state;
    std::string first, last;  // SQL dates
    // Up to three months within the period, each its first and last day.
    std::vector<std::pair<std::string, std::string>> months;
};

// The UI wages the pass takes as well: the tax trackings summed and whether
// S corporation premiums are taken off (New York). Without tax trackings no
// wages are taken.
struct QuarterWageClass {
    std::vector<std::string> taxTracks;
    bool lessSCorpPremiums = false;
};

class QuarterLines {
public:
    QuarterLines(db::Database& db, const QuarterPeriod& period, const QuarterWageClass& wages = {});
    ~QuarterLines();
    QuarterLines(const QuarterLines&) = delete;
    QuarterLines& operator=(const QuarterLines&) = delete;

    // Marks `mark` (Mo1..Mo3) in UITR for the employees whose lines of
    // month `k` (1..3 of the months given) add up to more than 0; returns
    // how many employee keys (the NULL one too) do.
    int markPaid(int k, const std::string& mark);
    // Whether the employee key `key` (an expression of a statement run while
    // this pass lives) has lines of month `k` adding up to more than 0: the
    // rows markPaid(k, ...) marks.
    static std::string paidIn(int k, const std::string& key);
    // How many employee keys (the NULL one too) are paid in each month.
    std::array<int, 3> paidCounts();

    // Whether the pass took the UI wages (it does not where an employee key
    // is of a kind the statements group their own way).
    bool hasWages() const { return hasWages_; }
    // Fills UITRQtr with the UI wages of the period, the rows the wage
    // statement of the state's lines (UIGrossWageSQL) gives.
    void writeWages();

private:
    bool groupInProgram(const QuarterPeriod& period, const QuarterWageClass& wages);
    void groupByStatement(const QuarterPeriod& period);

    db::Database& db_;
    bool hasWages_ = false;
    bool lessSCorp_ = false;
};

}  // namespace taxloom
