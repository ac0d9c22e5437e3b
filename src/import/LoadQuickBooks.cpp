// The driver of an import run: the steps in their order, the one
// transaction they write in, and its end, committed or rolled back, with
// the closing lines. The parts do the work:
//   LoadQuestions      the checks and the questions to the user
//   LoadExportedLists  the lists the user exported from QuickBooks
//   QBLoadSession      the QuickBooks session and its requests
//   WriteQBLists       the company, employees and vendors into their tables
//   PayrollReportRows  QuickBooks' payroll report into payroll lines
//   ReportInParts      that report asked for a period at a time
//   LoadMatching       the matching of payroll lines and 1099 rows
//   LoadProgress       the log, the messages and the progress bar
#include "import/LoadQuickBooks.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "datastore/ClearTables.h"
#include "datastore/Housekeeping.h"
#include "editing/LoadedData.h"
#include "import/ImportErrors.h"
#include "import/LoadExportedLists.h"
#include "import/LoadMatching.h"
#include "import/LoadQuestions.h"
#include "import/LoadRun.h"
#include "import/LoadSummary.h"
#include "import/PayrollReportRows.h"
#include "import/QBLoadSession.h"
#include "import/ReportInParts.h"
#include "import/WriteQBLists.h"
#include "mainwindow/Board.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/LoadedYear.h"
#include "platform/db/Query.h"
#include "platform/shell/FreedMemory.h"
#include "platform/shell/Trash.h"

namespace taxloom::import {

namespace fs = std::filesystem;

namespace {

class Run {
public:
    Run(Board& board, const LoadQBOptions& options, const LoadQBSink& sink)
        : run_(board, options, sink), qb_(run_), b_(board) {}

    LoadQBResult go();

private:
    // The steps, from the checks to the closing lines; the outcome of a run
    // that ends without an exception.
    LoadQBOutcome steps(LoadQBResult& result);
    // The payroll of the load year: the employees, then the report (whole,
    // in parts or from the exported files). False when no part of the
    // report had a line.
    bool loadPayroll();
    // The run ends with nothing changed, as the year's report has no line.
    LoadQBOutcome noPayrollFound();
    LoadQBResult ended(LoadQBResult& result, LoadQBOutcome outcome);

    void reset();
    void clearFlags();
    void keepYear();
    // The clean-up every stop and error reporter shares.
    void cleanUp();
    void rollBack();
    void finish(LoadQBResult& result);
    void trashReadLists(LoadQBResult& result);
    std::string supportPage() const { return HelpPageAddress(HelpPage::Support, b_.folders.AppPath); }

    LoadRun run_;
    QBLoadSession qb_;
    Board& b_;
    // What the reset changed, to put back after a failure.
    bool resetBegun_ = false;
    std::optional<db::Database::Transaction> tx_;
};

LoadQBResult Run::ended(LoadQBResult& result, LoadQBOutcome outcome) {
    result.outcome = outcome;
    result.step = run_.step;
    qb_.release();
    b_.notifyChanged();
    return result;
}

LoadQBResult Run::go() {
    LoadQBResult result;
    try {
        return ended(result, steps(result));
    } catch (const Stop&) {
        cleanUp();
        rollBack();
        return ended(result, LoadQBOutcome::Stopped);
    } catch (const ListRefusal& r) {
        cleanUp();
        run_.progress.log(r.logLine());
        // The log keeps the reason too: it names the file and the line.
        if (r.message() != r.logLine()) run_.progress.log(r.message());
        run_.progress.error(r.message());
        rollBack();
        return ended(result, LoadQBOutcome::Stopped);
    } catch (const qbfc::QBError& e) {
        cleanUp();
        run_.progress.log(QBComErrorText(e.code(), run_.step, supportPage(), e.what()));
        rollBack();
        return ended(result, LoadQBOutcome::Failed);
    } catch (const db::DatabaseError& e) {
        cleanUp();
        run_.progress.log(
            QBDatabaseErrorText(e.code(), run_.step, supportPage(), DatabaseErrorReason(e.code(), e.what())));
        rollBack();
        return ended(result, LoadQBOutcome::Failed);
    } catch (const std::exception& e) {
        cleanUp();
        run_.progress.log(GenericErrorText(run_.step, e.what()));
        rollBack();
        return ended(result, LoadQBOutcome::Failed);
    }
}

LoadQBOutcome Run::steps(LoadQBResult& result) {
    const LoadQBOptions& opt = run_.opt;
    if (!CheckLoadYearAndPaths(run_)) return LoadQBOutcome::Stopped;
    ReadExportedLists(run_);
    if (!AskAboutHandAddedEmployees(run_)) return LoadQBOutcome::Stopped;
    if (!AskBeforeReplacing(run_)) return LoadQBOutcome::Stopped;
    reset();
    // QuickBooks is reached, and the year's payroll found in it, before
    // anything is emptied.
    qb_.open();
    qb_.checkVersion();
    if (run_.payroll()) {
        run_.progress.hideBar();
        run_.step = "items";
        run_.progress.line("Adding payroll item list...");
    }
    qb_.dropHostRequest();
    qb_.requestData();
    CheckListsCompany(run_, qb_);
    if (run_.payroll() && !run_.large() && !run_.inParts() && !qb_.reportHasRows()) return noPayrollFound();
    if (run_.payroll()) ReadLoadedEmployer(run_, qb_);
    if (!opt.multipleFiles) ClearAllTables(b_.qEdit);
    if (run_.payroll()) WriteItems(run_);
    WriteCompany(run_, qb_);
    if (run_.payroll() && !loadPayroll()) return noPayrollFound();
    if (opt.load1099) {
        WriteVendors(run_, qb_);
        qb_.end(false);
        WriteSummary1099(run_);
        MatchVendors(run_);
    } else if (!run_.payroll()) {
        qb_.end(false);
    }
    if (run_.payroll()) {
        MatchPayroll(run_);
        NoteEmployeesWithoutSsn(run_);
    }
    AskAboutAnotherEmployer(run_);
    run_.progress.hideBar();
    tx_->commit();
    tx_.reset();
    clearFlags();
    keepYear();
    finish(result);
    return run_.pay.found ? LoadQBOutcome::Loaded : LoadQBOutcome::NoPayrollFound;
}

bool Run::loadPayroll() {
    const LoadQBOptions& opt = run_.opt;
    WriteEmployees(run_, qb_);
    if (run_.inParts()) {
        ReadReportInParts(run_, qb_);
        // No line in any part: as when the year's report has none.
        if (!run_.pay.found) return false;
        if (!opt.load1099) qb_.end(false);
    } else if (!run_.large()) {
        ReadPayrollReport(run_, qb_);
        if (!opt.load1099) qb_.end(false);
    } else {
        if (!opt.load1099) qb_.end(false);
        run_.progress.hideBar();
        run_.step = "payroll-large";
        run_.progress.line("Adding payroll data...");
        TakeLargeFiles(run_);
    }
    b_.qEdit.close();
    return true;
}

LoadQBOutcome Run::noPayrollFound() {
    cleanUp();
    rollBack();
    run_.progress.log(kNoPayrollLine);
    return LoadQBOutcome::NoPayrollFound;
}

// The main window's report controls are hidden; from here on every
// change to the tables is inside the run's transaction (the flags follow
// the commit, clearFlags).
void Run::reset() {
    resetBegun_ = true;
    b_.qEdit.close();
    tx_.emplace(run_.db);
    b_.veRpt.clear();
    b_.veRpt.visible = false;
    for (Control* c :
         {&b_.lblVal, &b_.grpPrint, &b_.grpEmployee, &b_.btnProcess, &b_.btnPrint, &b_.btnExport, &b_.chkElecFile,
          &b_.chkIgnore, &b_.lblRptAdj, &b_.lblHeight, &b_.lblWidth, &b_.txtTop, &b_.txtLeft})
        c->visible = false;
    b_.ui.setBusy(true);
    b_.notifyChanged();
}

// The W-2 status and the archive flag (in memory and in the settings file)
// are cleared only once the new data is committed: a run that fails, or is
// killed, leaves a restored year marked as restored.
void Run::clearFlags() {
    b_.W2Processed = false;
    try {
        // The W-2 tables were emptied or hold another payroll's build (the
        // note also names the payroll it was made from).
        ForgetW2YearBuilt(b_);
    } catch (const std::exception& e) {
        // A note left behind still names the payroll it was made from, so
        // the new lines never pass for it; the user is told all the same.
        run_.progress.log("The W-2 status could not be cleared in " + b_.iniPath().string() + ": " + e.what());
    }
    try {
        SetArchiveFlag(false, b_.iniPath(), b_.ArchiveMode);
    } catch (const std::exception& e) {
        // The data in the tables is the new load, not an archive.
        b_.ArchiveMode = false;
        run_.progress.log("The archive flag could not be cleared in " + b_.iniPath().string() + ": " + e.what());
    }
}

// The year of what was loaded is kept with it, so the next start offers it
// again; its caption and status line name what is loaded now.
void Run::keepYear() {
    try {
        KeepLoadYear(b_, run_.year);
    } catch (const std::exception& e) {
        // The payroll lines still tell their year at the next start.
        run_.progress.log("The Load Year could not be kept in " + b_.iniPath().string() + ": " + e.what());
    }
    try {
        b_.ShowLoadedData();
    } catch (const std::exception& e) {
        // Only the caption and the status line would be of the data before.
        run_.progress.log(std::string("The caption and status line could not show the data loaded: ") + e.what());
    }
}

void Run::cleanUp() {
    qb_.end(true);
    b_.ui.setBusy(false);
    b_.qEdit.close();
    run_.progress.hideBar();
}

void Run::rollBack() {
    // The matcher's savepoint goes first, inside the run's transaction; where
    // it cannot be rolled back on its own, the run's ROLLBACK still takes its
    // lines back with everything else.
    if (run_.pay.matcher) {
        try {
            run_.pay.matcher->abandon();
        } catch (const std::exception& e) {
            run_.progress.log(std::string("The payroll lines written so far could not be taken back on their own: ") +
                              e.what());
        }
        run_.pay.matcher.reset();
    }
    if (!resetBegun_) return;
    std::string why;
    if (tx_) {
        try {
            tx_->rollback();
        } catch (const std::exception& e) {
            why = e.what();
        }
        tx_.reset();
    }
    // Whatever the engine said, what counts is whether the run's changes
    // are still open on the connection.
    bool open = true;
    try {
        open = run_.db.transactionOpen();
    } catch (const std::exception& e) {
        if (why.empty()) why = e.what();
    }
    if (!open) {
        run_.progress.log(kRolledBackLine);
        return;
    }
    if (why.empty()) why = "the transaction is still open";
    const std::string line = std::string(kRollbackFailedLine) + " " + why;
    run_.progress.log(line);
    run_.progress.error(line);
}

// The lists the run read go to the trash (the user exports them anew for
// the next run); the Payroll Item Listing goes last, as it is the last one
// used.
void Run::trashReadLists(LoadQBResult& result) {
    const std::vector<fs::path>& readFiles = run_.lists.readFiles;
    const fs::path itemList(run_.opt.itemListPath);
    std::vector<fs::path> order;
    for (const auto& f : readFiles)
        if (f != itemList) order.push_back(f);
    for (const auto& f : readFiles)
        if (f == itemList) order.push_back(f);
    for (const auto& f : order) {
        try {
            shell::moveToTrash(f);
            result.trashed.push_back(f);
            run_.progress.log("Moved to the trash: " + f.string());
        } catch (const std::exception& e) {
            run_.progress.log("Could not move " + f.string() + " to the trash: " + e.what());
        }
    }
}

// After the commit: the lists to the trash, then the closing lines.
void Run::finish(LoadQBResult& result) {
    const RunFindings& found = run_.findings;
    const bool payrollFound = run_.pay.found;
    trashReadLists(result);
    // What was loaded, then what was not: the clerk checks both against
    // QuickBooks before choosing a report.
    if (payrollFound) {
        result.loaded = SummaryLines(SummarizeLoad(run_.db, run_.pay.written, !run_.pay.earlierLines), run_.payroll(),
                                     run_.opt.load1099);
        for (const auto& line : result.loaded) run_.progress.log(line);
    }
    std::string notLoaded;
    for (const auto& line : {UnmatchedLine(found.unmatchedPayroll, "payroll line", "payroll lines", "employee"),
                             UnmatchedLine(found.unmatched1099, "1099 row", "1099 rows", "vendor")})
        if (!line.empty()) {
            run_.progress.log(line);
            result.loaded.push_back(line);
            notLoaded += (notLoaded.empty() ? "" : "\n\n") + line;
        }
    // Logged as the matching found them; shown with the rest.
    for (const auto& line : found.itemWarnings) notLoaded += (notLoaded.empty() ? "" : "\n\n") + line;
    for (const auto& line : found.companyWarnings) {
        run_.progress.log(line);
        notLoaded += (notLoaded.empty() ? "" : "\n\n") + line;
    }
    if (payrollFound && notLoaded.empty()) {
        result.loaded.push_back(kNothingUnmatchedLine);
        run_.progress.log(kNothingUnmatchedLine);
    }
    if (!payrollFound) {
        run_.progress.log(kNoPayrollLine);
    } else {
        run_.progress.log(kDataLoadedLine);
        b_.LoadStateList('Q');
        // A restore left the W-2 alone in the yearly list.
        b_.FillYearlyList();
        // The state reports are of the loaded year, whatever today's date.
        b_.txtYear.text = std::to_string(run_.year);
        b_.txtYear.red = false;
        b_.txtYear.modified = false;
    }
    result.unmatchedPayroll = found.unmatchedPayroll;
    result.unmatched1099 = found.unmatched1099;
    b_.ui.setBusy(false);
    if (!notLoaded.empty()) b_.ui.showMessage(MessageKind::Warning, notLoaded);
}

}  // namespace

std::string UnmatchedLine(const Unmatched& u, const std::string& singular, const std::string& plural,
                          const std::string& owner) {
    if (u.rows == 0) return {};
    std::string line = std::to_string(u.rows) + " " + (u.rows == 1 ? singular : plural) + " matched no " + owner +
                       " and " + (u.rows == 1 ? "was" : "were") + " not loaded:";
    for (size_t i = 0; i < u.names.size(); ++i) {
        const auto& [name, rows] = u.names[i];
        line += (i ? ", " : " ") + (name.empty() ? std::string("(no name)") : "\"" + name + "\"") + " (" +
                std::to_string(rows) + ")";
    }
    std::int64_t shown = 0;
    for (const auto& n : u.names) shown += n.second;
    if (shown < u.rows) line += ", and others";
    return line + ".";
}

LoadQBResult LoadQuickBooksData(Board& board, const LoadQBOptions& options, const LoadQBSink& sink) {
    LoadQBResult result = Run(board, options, sink).go();
    // The run's lists and matching are freed; the reports that follow
    // need a fraction of what a large load took.
    shell::returnFreedMemory();
    return result;
}

}  // namespace taxloom::import
