#include "import/LoadExportedLists.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>

#include "datastore/Values.h"
#include "import/ExportedLists.h"
#include "import/ImportErrors.h"
#include "import/ListFileText.h"
#include "platform/qbfc/TempFile.h"
#include "import/LoadRun.h"
#include "import/PreparedInsert.h"
#include "layouts/YearRules.h"
#include "platform/db/Query.h"

namespace taxloom::import {

namespace fs = std::filesystem;

namespace {

std::optional<std::string_view> sv(const std::optional<std::string>& o) {
    return o ? std::optional<std::string_view>(*o) : std::nullopt;
}

// "2021-01-15" as the report writes it, "01/15/2021".
std::string reportDate(const std::optional<std::string>& iso) {
    if (!iso || iso->size() != 10) return iso.value_or("");
    return iso->substr(5, 2) + "/" + iso->substr(8, 2) + "/" + iso->substr(0, 4);
}

// The lines of the "Large File" reports written at a time: a batch is the
// only part of the lines held in memory.
constexpr std::size_t kLargeFileBatch = std::size_t{1} << 20;

// A paycheck with wages and no line of an item with a state (its state
// unemployment item, written by QuickBooks on every paycheck, 0.00 past the
// wage base) would be in no state's unemployment report. The first such
// wage line in the files is named; finding it reads the files again, which
// only a refusal costs.
[[noreturn]] void RefuseWagesWithoutState(LoadRun& run, std::size_t faulty) {
    RunPayroll& pay = run.pay;
    std::string where;
    for (std::size_t i = 0; i < run.lists.payFiles.size() && where.empty(); ++i) {
        const std::string name = run.lists.payFiles[i].filename().string();
        const ListFileText text(run.lists.payFiles[i], qbfc::TempFolder(run.board.folders.DataDir));
        ReadPayrollReportFile(text.text(), run.hours(), run.year, name, [&](const PayrollReportRow& r) {
            if (!where.empty() || !r.Amt || r.Amt->isZero()) return;
            const auto ids = pay.lines.ids(sv(r.TrxDt), sv(r.EmpName), r.PayrollItem);
            const ListedItem* item = pay.paychecks->itemOf(pay.lines, ids.item);
            if (!item || !PaycheckStates::wages(item->taxTrack) ||
                !pay.paychecks->wagesWithoutState(ids.name, ids.date))
                return;
            where = name + ", line " + std::to_string(r.line) + ": the paycheck of \"" + r.EmpName.value_or("") +
                    "\" of " + reportDate(r.TrxDt) + " has wages (\"" + r.PayrollItem + "\" " + r.Amt->toString(2) +
                    ")";
        });
    }
    throw ListRefusal(kPayrollFileLogLine,
                      where +
                          " but no line of an item with a state, such as its state unemployment item, so its "
                          "wages would be in no state's unemployment report" +
                          (faulty > 1 ? "; " + std::to_string(faulty - 1) + " more paychecks are alike" : "") +
                          ". Export the report with every line of each paycheck (a 0.00 line included), and check "
                          "that the Payroll Item Listing gives the state of each unemployment item, then try the "
                          "load process again.");
}

}  // namespace

// The files are read and checked whole before anything changes, keeping
// the states of each paycheck: the lines come grouped by payroll item, so a
// paycheck's state is known only once every line of it has been read. The
// lines are set aside in a temporary file as they are read, and written
// back in batches once the tables are emptied.
void NotePaychecks(LoadRun& run) {
    const LoadQBOptions& opt = run.opt;
    RunPayroll& pay = run.pay;
    const auto& payFiles = run.lists.payFiles;
    if (payFiles.size() > std::numeric_limits<std::uint16_t>::max())
        throw ListRefusal(kPayrollFileLogLine, "The folder " + opt.payDetailPath + " holds " +
                                                   std::to_string(payFiles.size()) +
                                                   " payroll report files, more than one load can take.");
    // The items the matching will read: those of an earlier load that this
    // listing does not name again, and this listing's, the last of a name
    // winning.
    ListedItems listed = opt.multipleFiles ? ReadListedItems(run.db) : ListedItems{};
    for (const auto& r : run.lists.items)
        if (r.PayrollItem) listed[*r.PayrollItem] = ListedItem{r.TaxTrack, r.Type, r.State};
    pay.paychecks.emplace(std::move(listed));
    pay.spilled.emplace(qbfc::TempFolder(run.board.folders.DataDir));
    std::size_t rows = 0;
    for (std::size_t i = 0; i < payFiles.size(); ++i) {
        const auto file = static_cast<std::uint16_t>(i);
        const std::string name = payFiles[i].filename().string();
        const ListFileText text(payFiles[i], qbfc::TempFolder(run.board.folders.DataDir));
        ReadPayrollReportFile(text.text(), run.hours(), run.year, name, [&](const PayrollReportRow& r) {
            const auto ids = pay.lines.ids(sv(r.TrxDt), sv(r.EmpName), r.PayrollItem);
            const std::uint16_t first = pay.paychecks->note(pay.lines, ids.name, ids.date, ids.item, r.Amt.has_value(),
                                                            r.Amt ? r.Amt->raw() : 0, file);
            // A period exported twice, into two files, would load its
            // wages twice.
            if (first != file)
                throw ListRefusal(kPayrollFileLogLine,
                                  name + ", line " + std::to_string(r.line) + ": the paycheck of \"" +
                                      r.EmpName.value_or("") + "\" of " + reportDate(r.TrxDt) + " is also in " +
                                      payFiles[first].filename().string() +
                                      ": the two files hold the same pay dates, whose wages would be loaded twice. "
                                      "Export each period once, remove the file that repeats one, and try the load "
                                      "process again.");
            pay.lines.push(ids, r.Hours ? std::optional<std::int64_t>(r.Hours->raw()) : std::nullopt,
                           r.Amt ? std::optional<std::int64_t>(r.Amt->raw()) : std::nullopt);
            if (pay.lines.size() >= kLargeFileBatch) pay.lines.spill(*pay.spilled);
            if (++rows % 8192 == 0) run.board.ui.processEvents();
        });
    }
    pay.lines.spill(*pay.spilled);
    pay.largeLines = rows;
    if (const std::size_t faulty = pay.paychecks->countWagesWithoutState()) RefuseWagesWithoutState(run, faulty);
}

void ReadExportedLists(LoadRun& run) {
    const LoadQBOptions& opt = run.opt;
    if (run.payroll()) {
        run.step = "items";
        run.lists.items = ReadPayrollItemListing(
            ReadListFile(opt.itemListPath), fs::path(opt.itemListPath).filename().string(), &run.lists.itemsCompany);
    }
    if (run.large()) {
        run.step = "payroll-large";
        run.lists.payFiles = PayrollReportFiles(fs::path(opt.payDetailPath));
        NotePaychecks(run);
    }
    if (opt.load1099) {
        run.step = "1099 Summary";
        run.lists.rows1099 =
            Read1099Summary(ReadListFile(opt.summary1099Path), nullptr,
                            fs::path(opt.summary1099Path).filename().string(), &run.lists.summaryCompany);
    }
    run.step = "start";
}

void WriteItems(LoadRun& run) {
    run.step = "items";
    db::Database::Transaction tx(run.db);
    PreparedInsert ins(run.db, R"(INSERT INTO wrkQBPI (PayrollItem, Type, Amount, "Limit", State, TaxTrack, AccountId)
VALUES (?, ?, ?, ?, ?, ?, ?))");
    for (const auto& r : run.lists.items) {
        ins.optText(1, sv(r.PayrollItem))
            .optText(2, sv(r.Type))
            .optText(3, sv(r.Amount))
            .optText(4, sv(r.Limit))
            .optText(5, sv(r.State))
            .optText(6, sv(r.TaxTrack))
            .optText(7, sv(r.AccountId));
        ins.run();
    }
    tx.commit();
    run.board.qEdit.close();
    run.lists.readFiles.push_back(run.opt.itemListPath);
}

// The lines of the files, as the check read them, matched with the states
// of their paychecks and written a batch at a time.
void TakeLargeFiles(LoadRun& run) {
    RunPayroll& pay = run.pay;
    // The lines of this run are written after those of an earlier load.
    pay.firstRow = VarNumberOrZero(db::scalar(run.db, "SELECT max(rowid) FROM QBPayroll")).asInt() + 1;
    pay.earlierLines = pay.firstRow > 1;
    pay.matcher.emplace(run.board.qEdit, true);
    // The states were found with the items the check read from the listing;
    // the matching reads them from the table the listing was written to.
    if (!(pay.matcher->items() == pay.paychecks->items()))
        throw std::logic_error("the payroll items written differ from those of the Payroll Item Listing read");
    const auto barSteps = [](std::size_t n) {
        return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
    };
    for (const auto& file : run.lists.payFiles) {
        run.progress.line("Loading file " + file.filename().string() + "...");
        run.lists.readFiles.push_back(file);
    }
    run.progress.setupBar(barSteps(pay.largeLines));
    std::uint64_t offset = 0;
    for (std::size_t done = 0; done < pay.largeLines;) {
        const std::size_t n = std::min(kLargeFileBatch, pay.largeLines - done);
        offset = pay.lines.readBack(*pay.spilled, offset, n);
        pay.matcher->write(pay.lines, &*pay.paychecks);
        pay.lines.releaseLines();
        const int before = barSteps(done);
        done += n;
        run.progress.advanceBar(barSteps(done) - before);
    }
    pay.spilled.reset();
    run.progress.line("Processing initial phase of matching...");
}

void WriteSummary1099(LoadRun& run) {
    run.step = "1099 Summary";
    run.progress.line("Adding 1099 Summary data...");
    db::Database::Transaction tx(run.db);
    // Every payment has its column, whatever the file held.
    std::string columns = "Name", marks = "?";
    for (const auto& p : years::Payments()) {
        columns += std::string(", ") + p.column;
        marks += ", ?";
    }
    PreparedInsert ins(run.db, "INSERT INTO Misc1099 (" + columns + ")\nVALUES (" + marks + ")");
    for (const auto& r : run.lists.rows1099) {
        if (r.Name) ins.text(1, *r.Name);
        else ins.null(1);
        int p = 2;
        for (const auto& payment : years::Payments()) {
            if (auto amount = r.amount(payment.payment)) ins.money(p, *amount);
            else ins.null(p);
            ++p;
        }
        ins.run();
    }
    db::execSql(run.db, "DELETE FROM wrkMisc1099");
    tx.commit();
    run.lists.readFiles.push_back(run.opt.summary1099Path);
}

}  // namespace taxloom::import
