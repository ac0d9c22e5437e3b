#include "import/LoadMatching.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datastore/Values.h"
#include "import/LoadRun.h"
#include "import/LoadSummary.h"
#include "import/Matching.h"
#include "platform/db/Query.h"

namespace taxloom::import {

namespace {

constexpr const char* kListingCutShort = " If the Payroll Item Listing was cut short, export it again and load again.";

// The 1099 rows of this run with an amount whose name is no vendor's
// MatchName: the vendor matching drops them (rows that add up to 0 are
// dropped whatever their name and are not counted). One grouped pass gives
// the first five names and, over every group, the count of all such rows.
Unmatched CountUnmatched1099(db::Database& db) {
    Unmatched u;
    db::Query q(db);
    q.setSql(R"(SELECT Name, count(*), sum(count(*)) OVER ()
FROM Misc1099
WHERE Id IS NULL
  AND (Name IS NULL
       OR Name NOT IN (SELECT MatchName
                       FROM Vendor
                       WHERE MatchName IS NOT NULL))
  AND )" + Misc1099AmountSum() +
             R"( <> 0
GROUP BY Name
ORDER BY min(rowid)
LIMIT 5)");
    q.open();
    for (const auto& r : q.rows()) {
        u.rows = r.at(2).asInt();
        u.names.push_back({r.at(0).isNull() ? std::string() : r.at(0).asString(), r.at(1).asInt()});
    }
    return u;
}

// The first five items the listing lacks, in the order they came, with
// their lines, and the lines of all of them.
void WarnOfUnlistedItems(LoadRun& run, const std::vector<std::pair<std::string, std::int64_t>>& items,
                         std::int64_t lines) {
    if (items.empty()) return;
    std::string text = std::to_string(lines) +
                       (lines == 1 ? " payroll line names an item" : " payroll lines name items") +
                       " that the Payroll Item Listing does not hold, so " + (lines == 1 ? "it has" : "they have") +
                       " no state or tax tracking:";
    std::int64_t shown = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        shown += items[i].second;
        text += (i ? ", \"" : " \"") + items[i].first + "\" (" + std::to_string(items[i].second) + ")";
    }
    if (shown < lines) text += ", and others";
    run.signs.unlistedItems = text + ".";
    run.findings.itemWarnings.push_back(text + "." + kListingCutShort);
}

// The states of the lines that have no unemployment item, in code order.
void WarnOfStates(LoadRun& run, const std::map<std::string, std::int64_t>& linesOfState) {
    for (const auto& [state, lines] : linesOfState)
        run.findings.itemWarnings.push_back(
            "The Payroll Item Listing holds no unemployment item (type \"State Unemployment "
            "Tax\") of " +
            state + ", which has " + std::to_string(lines) + " payroll lines: its quarterly report cannot be made." +
            kListingCutShort);
}

// A Payroll Item Listing cut short, or one of another company file, loads
// lines without their items' state and tax tracking, and a state without
// its unemployment item drops out of the list of reports: the lines whose
// item the listing lacks, and the states of the lines without an
// unemployment item, are counted and named.
void CheckItemsOfLines(LoadRun& run, std::int64_t firstRow) {
    const WrittenPayroll& written = run.pay.written;
    const ListingGaps gaps = written.exact ? FindListingGaps(run.db, written) : FindListingGaps(run.db, firstRow);
    WarnOfUnlistedItems(run, gaps.unlistedItems, gaps.unlistedLines);
    WarnOfStates(run, gaps.statesWithoutUnemployment);
    for (const auto& w : run.findings.itemWarnings) run.progress.log(w);
}

}  // namespace

void MatchVendors(LoadRun& run) {
    run.step = "vendormatch";
    run.progress.line("Matching vendors and transactions...");
    run.findings.unmatched1099 = CountUnmatched1099(run.db);
    RunVendorMatching(run.board.qEdit);
}

void MatchPayroll(LoadRun& run) {
    run.step = "match";
    run.progress.line("Matching employees and payroll. This may take several minutes...");
    RunPayroll& pay = run.pay;
    if (pay.matcher) {
        // The report's lines were written as its parts came.
        run.findings.unmatchedPayroll = pay.matcher->finish(pay.lines, &pay.written);
        pay.matcher.reset();
        pay.lines = PayrollLines();
        run.board.qEdit.close();
        CheckItemsOfLines(run, pay.firstRow);
        return;
    }
    // The lines of this run are written after those of an earlier load.
    const std::int64_t firstRow = VarNumberOrZero(db::scalar(run.db, "SELECT max(rowid) FROM QBPayroll")).asInt() + 1;
    pay.earlierLines = firstRow > 1;
    run.findings.unmatchedPayroll = MatchPayrollLines(run.board.qEdit, std::move(pay.lines), &pay.written);
    pay.lines = PayrollLines();
    run.board.qEdit.close();
    CheckItemsOfLines(run, firstRow);
}

}  // namespace taxloom::import
