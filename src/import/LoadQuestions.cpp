/*
 * The checks here either return false, after a message, a focus request and clearing the busy
 * cursor, or throw: ListRefusal for a list of another company, and Stop for a No about another
 * employer. ReadLoadedEmployer fills run.signs with the earlier employer and its unemployment
 * accounts. AskAboutAnotherEmployer then weighs those signs, together with the unlisted items that
 * the matching noted, against the listing read in this run.
 */
#include "import/LoadQuestions.h"

#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "datastore/Values.h"
#include "editing/LoadedData.h"
#include "import/ImportedText.h"
#include "import/LoadRun.h"
#include "import/QBLoadSession.h"
#include "platform/db/Query.h"

namespace taxloom::import {

namespace fs = std::filesystem;
using qbtext::asIs;

namespace {

// Only spaces are trimmed, and the rest must be one whole decimal number from 1 to 9999: " 2023 "
// gives 2023, while "2023a", "0" and "" give nothing.
std::optional<int> yearOf(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    int y = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), y);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || y < 1 || y > 9999) return std::nullopt;
    return y;
}

}  // namespace

bool CheckLoadYearAndPaths(LoadRun& run) {
    Board& b = run.board;
    const LoadQBOptions& opt = run.opt;
    auto yr = yearOf(b.txtLateYr.text);
    if (!yr) {
        run.progress.info("You must enter a year");
        // The year field's focus is set on the board itself, not through the sink's focus
        // callback.
        b.focusRequest = "txtLateYr";
        b.ui.setBusy(false);
        return false;
    }
    run.year = *yr;
    // Only a payroll load needs the Payroll Item Listing.
    if (run.payroll()) {
        if (opt.itemListPath.empty()) {
            run.progress.info("You must enter a path and file name for the Payroll Item List");
            run.progress.focus("txtQBItemList");
            b.ui.setBusy(false);
            return false;
        }
        // The error_code overload returns false instead of throwing, so a missing file, a
        // directory or a path that cannot be read all get this message.
        std::error_code ec;
        if (!fs::is_regular_file(opt.itemListPath, ec)) {
            run.progress.info(
                "The Payroll Item List \"" + opt.itemListPath +
                "\" does not exist. Export the Payroll Item Listing from QuickBooks (see the instructions in this "
                "window) and pick it with Browse before clicking Run.");
            run.progress.focus("txtQBItemList");
            b.ui.setBusy(false);
            return false;
        }
    }
    if (opt.load1099) {
        if (opt.summary1099Path.empty()) {
            run.progress.info("You must enter a path and file name for the 1099 file");
            run.progress.focus("txt1099");
            b.ui.setBusy(false);
            return false;
        }
        std::error_code ec;
        if (!fs::is_regular_file(opt.summary1099Path, ec)) {
            run.progress.info(
                "The 1099 file \"" + opt.summary1099Path +
                "\" does not exist. Export the 1099 Summary from QuickBooks (see the instructions in this window) "
                "and pick it with Browse before clicking Run.");
            run.progress.focus("txt1099");
            b.ui.setBusy(false);
            return false;
        }
    }
    return true;
}

bool AskAboutHandAddedEmployees(LoadRun& run) {
    Board& b = run.board;
    // In SQLite, IS NOT also counts rows whose LoadType is NULL, and COUNT(nKey) skips rows with a
    // NULL nKey.
    b.qEdit.setSql(R"(SELECT COUNT(nKey) AS NoEmp
FROM Employee
WHERE LoadType IS NOT 'E')");
    b.qEdit.open();
    bool any = !b.qEdit.eof() && b.qEdit.fieldByName("NoEmp").asInt() > 0;
    b.qEdit.close();
    if (!any) return true;
    // ask is true only on Yes, so the default No keeps the employees and stops the run.
    if (b.ui.ask("Employees exist that have been added manually or via a text file. These employees and their data "
                 "will be permanently deleted unless an archive is performed before the next QuickBooks file is "
                 "loaded. Do you want to continue?",
                 DefaultAnswer::No))
        return true;
    b.ui.setBusy(false);
    return false;
}

// What is loaded now goes only on the user's word, and its W-2 year may be
// archived first. Every way of loading comes through here.
bool AskBeforeReplacing(LoadRun& run) {
    // Adding a further company file empties nothing, so there is nothing to confirm.
    if (run.opt.multipleFiles) return true;
    if (ConfirmReplacingLoadedData(run.board, "Loading from QuickBooks replaces all loaded data.")) return true;
    run.progress.log(kKeptLine);
    run.board.ui.setBusy(false);
    return false;
}

// Such a list is another employer's: its items, accounts or amounts would
// be filed under this one.
void CheckListsCompany(LoadRun& run, const QBLoadSession& qb) {
    const auto* c = qb.company();
    // Without the company from QuickBooks there is nothing to compare against, and companyName
    // keeps its earlier value.
    if (!c) return;
    const std::string name = asIs(c->CompanyName), legal = asIs(c->LegalCompanyName);
    run.signs.companyName = Trim(name.empty() ? legal : name);
    const std::string& companyName = run.signs.companyName;
    for (const auto& [listCompany, path, what] :
         {std::tuple{&run.lists.itemsCompany, &run.opt.itemListPath, "Payroll Item Listing"},
          {&run.lists.summaryCompany, &run.opt.summary1099Path, "1099 Summary"}}) {
        // A list with no company in its header, or one that was not read, is not checked.
        if (listCompany->empty() || SameCompany(*listCompany, name, legal)) continue;
        // The step is set so that the error names the step that loads this list.
        run.step = std::string(what) == "1099 Summary" ? "1099 Summary" : "items";
        throw ListRefusal(std::string("Error in the ") + what,
                          "The " + std::string(what) + " " + fs::path(*path).filename().string() + " is of \"" +
                              *listCompany + "\", but the company file open in QuickBooks is \"" + companyName +
                              "\". Its lists would be loaded under the wrong employer, so nothing was loaded. Export "
                              "the " +
                              what + " from " + companyName + "'s company file in QuickBooks and load again.");
    }
}

// A listing that gives another company the same account numbers is likely
// the employer's loaded before.
void ReadLoadedEmployer(LoadRun& run, const QBLoadSession& qb) {
    db::Query q(run.db);
    // Uses the first Company row by Id, with NULL names read as empty.
    q.setSql("SELECT trim(ifnull(sCompanyName, '')), trim(ifnull(sLegalName, '')) FROM Company ORDER BY Id LIMIT 1");
    q.open();
    if (q.eof()) return;
    const std::string name = q.current().at(0).asString(), legal = q.current().at(1).asString();
    q.close();
    const auto* c = qb.company();
    // Nothing is noted when QuickBooks gave no company or it is the one already loaded; the loaded
    // name falls back to the legal name when empty.
    if (!c || SameCompany(name.empty() ? legal : name, asIs(c->CompanyName), asIs(c->LegalCompanyName))) return;
    run.signs.loadedEmployer = name.empty() ? legal : name;
    // This is read while wrkQBPI still holds the earlier load's listing, since the run empties the
    // tables only after this call.
    q.setSql(R"(SELECT DISTINCT State, trim(AccountId)
FROM wrkQBPI
WHERE Type = 'State Unemployment Tax'
  AND State IS NOT NULL
  AND trim(ifnull(AccountId, '')) <> '')");
    q.open();
    for (const auto& r : q.rows()) run.signs.loadedAccounts.emplace(r.at(0).asString(), r.at(1).asString());
}

// Asked before anything is kept, so that a No leaves the data loaded before.
void AskAboutAnotherEmployer(LoadRun& run) {
    const OtherEmployerSigns& signs = run.signs;
    std::vector<std::string> differences;
    if (!signs.unlistedItems.empty()) differences.push_back(signs.unlistedItems);
    std::string shared;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& r : run.lists.items) {
        // Only state unemployment items that carry both a state and an account are compared.
        if (!r.State || !r.AccountId || r.Type.value_or("") != "State Unemployment Tax") continue;
        const std::pair key{*r.State, Trim(*r.AccountId)};
        // A pair is named only if its account is not blank, the earlier employer had it, and it
        // was not named already; two "CA 123" rows are named once.
        if (key.second.empty() || !signs.loadedAccounts.count(key) || !seen.insert(key).second) continue;
        shared += (shared.empty() ? "" : ", ") + key.first + " " + key.second;
    }
    if (!shared.empty())
        differences.push_back("The Payroll Item Listing gives the unemployment account numbers " + shared +
                              ", which are those of " + signs.loadedEmployer +
                              ", the employer loaded before: the listing may be " + signs.loadedEmployer + "'s.");
    // unmatched1099 was counted by the vendor matching earlier in the run.
    if (run.opt.load1099)
        if (std::string line = UnmatchedLine(run.findings.unmatched1099, "1099 row", "1099 rows", "vendor");
            !line.empty())
            differences.push_back(line + " The 1099 Summary may be of another company.");
    if (differences.empty()) return;
    std::string text =
        "The lists do not all look like those of " +
        (signs.companyName.empty() ? std::string("the company file open in QuickBooks")
                                   : "\"" + signs.companyName + "\", the company file open in QuickBooks") +
        ":";
    for (const auto& d : differences) {
        run.progress.log(d);
        text += "\n\n" + d;
    }
    // The busy cursor is off while the user answers and comes back for the rest of the run.
    run.board.ui.setBusy(false);
    const bool go = run.board.ui.ask(text +
                                         "\n\nLoad them anyway? No keeps the data loaded before as it was and leaves "
                                         "the lists where they are.",
                                     DefaultAnswer::No);
    run.board.ui.setBusy(true);
    if (go) return;
    run.progress.log("Nothing was loaded: the lists may be of another employer.");
    // The run catches Stop and rolls back everything written, so the data loaded before stays as
    // it was.
    throw Stop{};
}

}  // namespace taxloom::import
