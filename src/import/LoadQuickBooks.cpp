#include "import/LoadQuickBooks.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "datastore/ClearTables.h"
#include "datastore/Housekeeping.h"
#include "datastore/TextCleaners.h"
#include "datastore/Values.h"
#include "editing/LoadedData.h"
#include "import/ColumnFit.h"
#include "import/ExportedLists.h"
#include "import/ImportErrors.h"
#include "import/ListFileText.h"
#include "import/LoadSummary.h"
#include "import/Matching.h"
#include "import/PreparedInsert.h"
#include "mainwindow/Board.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/LoadedYear.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "platform/qbfc/QBSessionManager.h"
#include "platform/qbfc/TempFile.h"
#include "platform/shell/FreedMemory.h"
#include "platform/shell/Trash.h"

namespace taxloom::import {

namespace fs = std::filesystem;
using qbfc::IResponse;

namespace {

// A refusal or a stop that has already written its line and message.
struct Stop {};

constexpr const char* kListingCutShort = " If the Payroll Item Listing was cut short, export it again and load again.";

using Opt = std::optional<std::string>;

// Every line feed is taken out of an employee's values (carriage returns
// stay), as the employee rows have always been written.
std::string noLF(std::string s) {
    std::erase(s, '\n');
    return s;
}
std::string clean(const Opt& v) { return v ? CleanImportText(*v) : std::string(); }
std::string name(const Opt& v) { return v ? CleanImportName(*v) : std::string(); }
std::string noParens(const Opt& v) { return v ? CleanImportTextNoParens(*v) : std::string(); }
std::string payeeName(const Opt& v) { return v ? CleanImportPayeeName(*v) : std::string(); }
std::string asIs(const Opt& v) { return v.value_or(std::string()); }
// The payee's company name without its bracketed parts. StripBracketsQuoted
// doubles single quotes for a statement literal; a bound value keeps them
// single.
std::string strip(const Opt& v) {
    if (!v) return {};
    std::string s = StripBracketsQuoted(*v), out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
    }
    return out;
}

// Whether an amount's text has a digit other than 0 after the four
// decimals of an amount: the tables would round it away.
bool MoreDecimalsThanAmounts(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) return false;
    for (std::size_t i = point + 5; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (text[i] != '0') return true;
    return false;
}

std::optional<int> yearOf(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    int y = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), y);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || y < 1 || y > 9999) return std::nullopt;
    return y;
}

// The colID of the payroll report's column of this ColType; where several
// columns share the type, or the type is missing and a column of no type
// carries the title, the one titled `title`. A report without it is
// refused, naming the column.
int ReportColumn(const qbfc::IReportRet& report, std::string_view type, std::string_view title) {
    auto titled = [&](const qbfc::IColDesc& d) {
        return std::any_of(d.ColTitle.begin(), d.ColTitle.end(),
                           [&](const qbfc::IColTitle& t) { return t.value && *t.value == title; });
    };
    std::vector<const qbfc::IColDesc*> typed, untyped;
    for (const auto& d : report.ColDesc) {
        if (d.ColType && *d.ColType == type) typed.push_back(&d);
        else if ((!d.ColType || d.ColType->empty()) && titled(d)) untyped.push_back(&d);
    }
    if (typed.size() == 1) return typed.front()->colID;
    for (const auto* d : typed)
        if (titled(*d)) return d->colID;
    if (typed.empty() && untyped.size() == 1) return untyped.front()->colID;
    throw std::runtime_error("the payroll item detail report has " +
                             std::string(typed.empty() ? "no" : "more than one") + " \"" + std::string(title) +
                             "\" column (ColType " + std::string(type) +
                             "): the import reads the report's Date, Name, Payroll Item and Amount columns");
}

class Run {
public:
    Run(Board& board, const LoadQBOptions& options, const LoadQBSink& sink)
        : b_(board), opt_(options), sink_(sink), db_(board.dbMain) {}

    LoadQBResult go();

private:
    bool payroll() const { return opt_.loadPayroll; }
    bool large() const { return opt_.loadPayroll && opt_.largeFile; }
    // The payroll report asked for a period at a time (QuickBooks reached
    // through a processor whose answers must stay small).
    bool inParts() const { return payroll() && !large() && partBytes_ > 0; }
    bool hours() const { return large() && opt_.hoursWorked; }

    void log(const std::string& line) {
        if (sink_.log) sink_.log(line);
    }
    // A progress line: the window repaints after it.
    void progressLine(const std::string& line) {
        log(line);
        b_.ui.processEvents();
    }
    void info(const std::string& text) { b_.ui.showMessage(MessageKind::Information, text); }
    void error(const std::string& text) {
        b_.ui.setBusy(false);
        b_.ui.showMessage(MessageKind::Error, text);
    }
    void focus(const std::string& control) {
        if (sink_.focus) sink_.focus(control);
    }

    // Progress bar.
    void notifyBar() {
        if (sink_.progress) sink_.progress(bar_);
    }
    void hideBar() {
        bar_.visible = false;
        notifyBar();
    }
    void setupBar(int count) {
        bar_ = LoadQBProgress{true, 0, count > 0 ? count : 1, 0, 1};
        permille_ = 0;
        notifyBar();
    }
    void stepBar() {
        bar_.position += bar_.step;
        int permille = static_cast<int>(static_cast<long long>(bar_.position) * 1000 / bar_.maximum);
        if (permille != permille_ || bar_.position >= bar_.maximum) {
            permille_ = permille;
            notifyBar();
            b_.ui.processEvents();
        }
    }

    bool checks();
    void precheckLists();
    bool askAboutHandAddedEmployees();
    bool askBeforeReplacing();
    void reset();
    void clearFlags();
    void keepYear();
    void openSession();
    void checkVersion();
    std::unique_ptr<qbfc::IMsgSetResponse> askOtherEditions();
    void checkPayrollService(const IResponse& response);
    void checkStatus(const IResponse& response);
    void endSession(bool quiet);
    void announceItems();
    void importItems();
    bool reportHasRows() const;
    void countUnmatched1099();
    void requestData();
    void checkListsCompany();
    void readLoadedEmployer();
    void askAboutAnotherEmployer();
    const IResponse& response(int index) const { return dataRs_->ResponseList.GetAt(index); }
    void company();
    void companyGaps();
    void employeesWithoutSsn();
    void employees();
    void payrollReport();
    // The rows of one answer of the report into lines_; `part`: the period
    // it was asked for, when in parts.
    struct ReportPart {
        qbfc::QBDate from, to;
        bool firstOfYear;
    };
    void readReportRows(const qbfc::IReportRet& report, const ReportPart* part);
    void reportInParts();
    // The request for the report of one period.
    std::unique_ptr<qbfc::IMsgSetRequest> partRequest(const qbfc::QBDate& from, const qbfc::QBDate& to);
    // The answer for one period: nothing when it was too large to take and
    // the period is longer than a day (it is then asked for in halves).
    std::unique_ptr<qbfc::IMsgSetResponse> reportPart(const ReportPart& part);
    void largeFiles();
    void notePaychecks();
    [[noreturn]] void refuseWagesWithoutState(std::size_t faulty);
    void vendors();
    void summary1099();
    void matchVendors();
    void matchPayroll();
    void checkItemsOfLines(std::int64_t firstRow);
    void warnOfUnlistedItems(const std::vector<std::pair<std::string, std::int64_t>>& items, std::int64_t lines);
    void warnOfStates(const std::map<std::string, std::int64_t>& linesOfState);
    void finish(LoadQBResult& result);

    // The clean-up every stop and error reporter shares.
    void cleanUp() {
        endSession(true);
        b_.ui.setBusy(false);
        b_.qEdit.close();
        hideBar();
    }
    void rollBack();
    // A text from QuickBooks as its column keeps it whole; else the run is
    // refused, naming the record, the value and the column's size.
    std::string fit(std::string value, std::string_view table, std::string_view field, std::string_view label,
                    const std::string& record) const {
        if (auto why = TooLongFor(table, field, label, value))
            throw ListRefusal("Error in the QuickBooks data",
                              (companyFile_.empty() ? "" : companyFile_ + ": ") + record + ": " + *why + ".");
        return value;
    }
    std::string supportPage() const { return HelpPageAddress(HelpPage::Support, b_.folders.AppPath); }
    // QuickBooks keeps a name unique across its lists: of two records of
    // one name, which one the lines of that name belong to cannot be told
    // (the first would take them, and its SSN or address with them).
    void refuseNameTwice(std::map<std::string, int>& seen, const std::string& name, int i, const char* kind) const {
        auto [at, fresh] = seen.emplace(name, i);
        if (!fresh)
            throw ListRefusal("Error in the QuickBooks data",
                              (companyFile_.empty() ? "" : companyFile_ + ": ") + kind + " " +
                                  std::to_string(at->second + 1) + " and " + kind + " " + std::to_string(i + 1) +
                                  " are both named \"" + name +
                                  "\": QuickBooks keeps names unique, so the data holds a record twice or a name "
                                  "changed, and which record the name's lines belong to cannot be told.");
    }

    Board& b_;
    const LoadQBOptions& opt_;
    const LoadQBSink& sink_;
    db::Database& db_;

    std::string step_ = "start";
    std::string companyFile_;
    QbxmlVersion qbxml_ = kNewestQbxml;  // of the requests after the host's
    int year_ = 0;
    std::unique_ptr<qbfc::IQBSessionManager> session_;
    bool connected_ = false;
    bool begun_ = false;
    std::unique_ptr<qbfc::IMsgSetRequest> hostRq_, dataRq_;
    std::unique_ptr<qbfc::IMsgSetResponse> dataRs_;
    bool payrollFound_ = true;
    // The size one answer should stay within (0: the year in one request),
    // and the employees the list gave.
    std::size_t partBytes_ = 0;
    int employeeCount_ = 0;
    // The lines of the report in parts, written as each part comes.
    std::optional<PayrollMatcher> matcher_;
    std::int64_t firstRow_ = 1;

    LoadQBProgress bar_;
    int permille_ = 0;

    // What the reset changed, to put back after a failure.
    bool resetBegun_ = false;
    std::optional<db::Database::Transaction> tx_;

    // The lists, read and checked before anything changes.
    std::vector<PayrollItemRow> items_;
    std::vector<fs::path> payFiles_;
    std::vector<Summary1099Row> rows1099_;
    // The companies the lists name in their header rows ("" for none), and
    // the company QuickBooks has open.
    std::string itemsCompany_, summaryCompany_, companyName_;
    // The employer loaded before this run, where it is another company, and
    // its states' unemployment account numbers.
    std::string loadedEmployer_;
    std::set<std::pair<std::string, std::string>> loadedAccounts_;
    // The payroll lines whose items the listing lacks, in words.
    std::string unlistedItems_;
    std::vector<fs::path> readFiles_;  // moved to the trash after a completed run

    // The payroll lines of the run, matched and written at its end, or a
    // batch at a time.
    PayrollLines lines_;
    // "Large File": the states of each paycheck, and the lines the files
    // hold, waiting in a file of their own between the check and the write.
    std::optional<PaycheckStates> paychecks_;
    std::optional<qbfc::TempFile> spilled_;
    std::size_t largeLines_ = 0;

    // The rows the matching drops, told at the end of the run.
    Unmatched unmatchedPayroll_, unmatched1099_;
    // What the matching wrote, and whether the table held lines before.
    WrittenPayroll written_;
    bool earlierLines_ = false;
    // What the loaded lines lack from the Payroll Item Listing, told at the
    // end of the run.
    std::vector<std::string> itemWarnings_;
    // What the company and employee answers lack, told at the end of the run.
    std::vector<std::string> companyWarnings_;
};

LoadQBResult Run::go() {
    LoadQBResult result;
    auto ended = [&](LoadQBOutcome outcome) {
        result.outcome = outcome;
        result.step = step_;
        session_.reset();
        b_.notifyChanged();
        return result;
    };
    try {
        if (!checks()) return ended(LoadQBOutcome::Stopped);
        precheckLists();
        if (!askAboutHandAddedEmployees()) return ended(LoadQBOutcome::Stopped);
        if (!askBeforeReplacing()) return ended(LoadQBOutcome::Stopped);
        reset();
        // QuickBooks is reached, and the year's payroll found in it, before
        // anything is emptied.
        openSession();
        checkVersion();
        if (payroll()) announceItems();
        hostRq_->ClearRequests();
        hostRq_.reset();
        requestData();
        checkListsCompany();
        if (payroll() && !large() && !inParts() && !reportHasRows()) {
            cleanUp();
            rollBack();
            log(kNoPayrollLine);
            return ended(LoadQBOutcome::NoPayrollFound);
        }
        if (payroll()) readLoadedEmployer();
        if (!opt_.multipleFiles) ClearAllTables(b_.qEdit);
        if (payroll()) importItems();
        company();
        if (payroll()) {
            employees();
            if (inParts()) {
                reportInParts();
                // No line in any part: as when the year's report has none.
                if (!payrollFound_) {
                    cleanUp();
                    rollBack();
                    log(kNoPayrollLine);
                    return ended(LoadQBOutcome::NoPayrollFound);
                }
                if (!opt_.load1099) endSession(false);
            } else if (!large()) {
                payrollReport();
                if (!opt_.load1099) endSession(false);
            } else {
                if (!opt_.load1099) endSession(false);
                hideBar();
                step_ = "payroll-large";
                progressLine("Adding payroll data...");
                largeFiles();
            }
            b_.qEdit.close();
        }
        if (opt_.load1099) {
            vendors();
            endSession(false);
            summary1099();
            matchVendors();
        } else if (!payroll()) {
            endSession(false);
        }
        if (payroll()) {
            matchPayroll();
            employeesWithoutSsn();
        }
        askAboutAnotherEmployer();
        hideBar();
        tx_->commit();
        tx_.reset();
        clearFlags();
        keepYear();
        finish(result);
        return ended(payrollFound_ ? LoadQBOutcome::Loaded : LoadQBOutcome::NoPayrollFound);
    } catch (const Stop&) {
        cleanUp();
        rollBack();
        return ended(LoadQBOutcome::Stopped);
    } catch (const ListRefusal& r) {
        cleanUp();
        log(r.logLine());
        // The log keeps the reason too: it names the file and the line.
        if (r.message() != r.logLine()) log(r.message());
        error(r.message());
        rollBack();
        return ended(LoadQBOutcome::Stopped);
    } catch (const qbfc::QBError& e) {
        cleanUp();
        log(QBComErrorText(e.code(), step_, supportPage(), e.what()));
        rollBack();
        return ended(LoadQBOutcome::Failed);
    } catch (const db::DatabaseError& e) {
        cleanUp();
        log(QBDatabaseErrorText(e.code(), step_, supportPage(), DatabaseErrorReason(e.code(), e.what())));
        rollBack();
        return ended(LoadQBOutcome::Failed);
    } catch (const std::exception& e) {
        cleanUp();
        log(GenericErrorText(step_, e.what()));
        rollBack();
        return ended(LoadQBOutcome::Failed);
    }
}

// The load year and the paths. A stop changes nothing.
bool Run::checks() {
    auto yr = yearOf(b_.txtLateYr.text);
    if (!yr) {
        info("You must enter a year");
        b_.focusRequest = "txtLateYr";
        b_.ui.setBusy(false);
        return false;
    }
    year_ = *yr;
    if (payroll()) {
        if (opt_.itemListPath.empty()) {
            info("You must enter a path and file name for the Payroll Item List");
            focus("txtQBItemList");
            b_.ui.setBusy(false);
            return false;
        }
        std::error_code ec;
        if (!fs::is_regular_file(opt_.itemListPath, ec)) {
            info("The Payroll Item List \"" + opt_.itemListPath +
                 "\" does not exist. Export the Payroll Item Listing from QuickBooks (see the instructions in this "
                 "window) and pick it with Browse before clicking Run.");
            focus("txtQBItemList");
            b_.ui.setBusy(false);
            return false;
        }
    }
    if (opt_.load1099) {
        if (opt_.summary1099Path.empty()) {
            info("You must enter a path and file name for the 1099 file");
            focus("txt1099");
            b_.ui.setBusy(false);
            return false;
        }
        std::error_code ec;
        if (!fs::is_regular_file(opt_.summary1099Path, ec)) {
            info("The 1099 file \"" + opt_.summary1099Path +
                 "\" does not exist. Export the 1099 Summary from QuickBooks (see the instructions in this window) "
                 "and pick it with Browse before clicking Run.");
            focus("txt1099");
            b_.ui.setBusy(false);
            return false;
        }
    }
    return true;
}

// Every list is read and checked before anything changes, so that a bad
// file refuses the run with the data of the last load intact. The step
// names are those of the steps that load the lists.
void Run::precheckLists() {
    if (payroll()) {
        step_ = "items";
        items_ = ReadPayrollItemListing(ReadListFile(opt_.itemListPath),
                                        fs::path(opt_.itemListPath).filename().string(), &itemsCompany_);
    }
    if (large()) {
        step_ = "payroll-large";
        payFiles_ = PayrollReportFiles(fs::path(opt_.payDetailPath));
        notePaychecks();
    }
    if (opt_.load1099) {
        step_ = "1099 Summary";
        rows1099_ = Read1099Summary(ReadListFile(opt_.summary1099Path), nullptr,
                                    fs::path(opt_.summary1099Path).filename().string(), &summaryCompany_);
    }
    step_ = "start";
}

// Employees not loaded from QuickBooks are lost by a load.
bool Run::askAboutHandAddedEmployees() {
    b_.qEdit.setSql(R"(SELECT COUNT(nKey) AS NoEmp
FROM Employee
WHERE LoadType IS NOT 'E')");
    b_.qEdit.open();
    bool any = !b_.qEdit.eof() && b_.qEdit.fieldByName("NoEmp").asInt() > 0;
    b_.qEdit.close();
    if (!any) return true;
    if (b_.ui.ask("Employees exist that have been added manually or via a text file. These employees and their data "
                  "will be permanently deleted unless an archive is performed before the next QuickBooks file is "
                  "loaded. Do you want to continue?",
                  DefaultAnswer::No))
        return true;
    b_.ui.setBusy(false);
    return false;
}

// A load empties every data table (unless it adds a further company file):
// what is loaded now goes only on the user's word, and its W-2 year may be
// archived first. Every way of loading comes through here.
bool Run::askBeforeReplacing() {
    if (opt_.multipleFiles) return true;
    if (ConfirmReplacingLoadedData(b_, "Loading from QuickBooks replaces all loaded data.")) return true;
    log(kKeptLine);
    b_.ui.setBusy(false);
    return false;
}

// The main window's report controls are hidden; from here on every
// change to the tables is inside the run's transaction (the flags follow
// the commit, clearFlags).
void Run::reset() {
    resetBegun_ = true;
    b_.qEdit.close();
    tx_.emplace(db_);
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
        log("The W-2 status could not be cleared in " + b_.iniPath().string() + ": " + e.what());
    }
    try {
        SetArchiveFlag(false, b_.iniPath(), b_.ArchiveMode);
    } catch (const std::exception& e) {
        // The data in the tables is the new load, not an archive.
        b_.ArchiveMode = false;
        log("The archive flag could not be cleared in " + b_.iniPath().string() + ": " + e.what());
    }
}

// The year of what was loaded is kept with it, so the next start offers it
// again; its caption and status line name what is loaded now.
void Run::keepYear() {
    try {
        KeepLoadYear(b_, year_);
    } catch (const std::exception& e) {
        // The payroll lines still tell their year at the next start.
        log("The Load Year could not be kept in " + b_.iniPath().string() + ": " + e.what());
    }
    try {
        b_.ShowLoadedData();
    } catch (const std::exception& e) {
        // Only the caption and the status line would be of the data before.
        log(std::string("The caption and status line could not show the data loaded: ") + e.what());
    }
}

void Run::rollBack() {
    // The matcher's savepoint goes first, inside the run's transaction; where
    // it cannot be rolled back on its own, the run's ROLLBACK still takes its
    // lines back with everything else.
    if (matcher_) {
        try {
            matcher_->abandon();
        } catch (const std::exception& e) {
            log(std::string("The payroll lines written so far could not be taken back on their own: ") + e.what());
        }
        matcher_.reset();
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
        open = db_.transactionOpen();
    } catch (const std::exception& e) {
        if (why.empty()) why = e.what();
    }
    if (!open) {
        log(kRolledBackLine);
        return;
    }
    if (why.empty()) why = "the transaction is still open";
    const std::string line = std::string(kRollbackFailedLine) + " " + why;
    log(line);
    error(line);
}

void Run::openSession() {
    // A failure before the company file is reached names this step.
    step_ = "session";
    progressLine("Create the session...");
    session_ = qbfc::createQBSessionManager();
    progressLine("Open the connection...");
    session_->OpenConnection("", b_.version.AppCaption);
    connected_ = true;
    progressLine("Begin the session...");
    session_->BeginSession("", qbfc::omDontCare);
    begun_ = true;
    progressLine("Get the company file name...");
    companyFile_ = session_->GetCurrentCompanyFileName();
    partBytes_ = session_->ReportPartBytes();
    step_ = "connect";
}

void Run::checkStatus(const IResponse& r) {
    if (r.StatusCode == 0) return;
    log("Error connecting to QuickBooks");
    // The status alone ("Severity: Info Message: Status OK" on a bad code)
    // does not say which of the load's answers it came with.
    const std::string which = r.Type.empty() ? std::string() : "QuickBooks' answer " + r.Type + ": ";
    error(which + "Status Code: " + std::to_string(r.StatusCode) + " Severity: " + r.StatusSeverity +
          " Message: " + r.StatusMessage);
    endSession(true);
    throw Stop{};
}

// A company file without QuickBooks' payroll service answers the payroll
// report with a status of its own: the connection is fine, and the
// exported reports load instead.
void Run::checkPayrollService(const IResponse& r) {
    if (!NoPayrollServiceStatus(r.StatusCode)) return;
    log("QuickBooks gives no payroll reports for this company file (status " + std::to_string(r.StatusCode) + ")");
    error(NoPayrollServiceText(r.StatusCode, r.StatusMessage));
    endSession(true);
    throw Stop{};
}

void Run::checkVersion() {
    progressLine("Checking QuickBooks version...");
    hostRq_ = session_->CreateMsgSetRequest("US", kHostQueryVersion.major, kHostQueryVersion.minor);
    hostRq_->Attributes.OnError = qbfc::roeContinue;
    hostRq_->AppendHostQueryRq();
    std::unique_ptr<qbfc::IMsgSetResponse> rs;
    try {
        rs = session_->DoRequests(*hostRq_);
    } catch (const qbfc::QBError& e) {
        if (e.code() != qbfc::hr::kUnsupportedQbxmlVersion) throw;
        rs = askOtherEditions();
    }
    const IResponse& r = rs->ResponseList.GetAt(0);
    checkStatus(r);
    const auto* host = r.DetailAs<qbfc::IHostRet>();
    std::string product = host ? asIs(host->ProductName) : std::string();
    std::string major = host ? asIs(host->MajorVersion) : std::string();
    std::string minor = host ? asIs(host->MinorVersion) : std::string();
    progressLine("Product Name: " + product);
    progressLine("Major Version: " + major);
    progressLine("Minor Version: " + minor);
    // A Canadian or UK QuickBooks keeps another country's payroll: its
    // insurance numbers, provinces and postal codes would be filed as SSNs,
    // states and ZIP codes.
    const std::vector<std::string> noVersions;
    const std::string country = host ? HostCountry(host->Country, host->SupportedQBXMLVersion) : std::string();
    if (!country.empty()) {
        const std::string text = OtherEditionText(product, country, host->SupportedQBXMLVersion);
        log(text);
        error(text);
        endSession(true);
        throw Stop{};
    }
    // A host that lists the qbXML versions it supports is judged by that
    // list, whatever its major version: the rest of the run is asked in the
    // highest listed version that has every query the run sends (an older
    // QuickBooks in its own version). One that lists none is judged by its
    // major version and asked in the newest version.
    const std::vector<std::string> none;
    const auto& supported = host ? host->SupportedQBXMLVersion : none;
    const QbxmlVersion needed = QbxmlVersionNeeded(payroll() || opt_.load1099, payroll() && !large());
    const auto chosen =
        supported.empty() ? std::optional<QbxmlVersion>(kNewestQbxml) : ChooseQbxmlVersion(supported, needed);
    if (!chosen || (supported.empty() && !QBVersionSupported(major, b_.version.MaxQBVersion))) {
        log("The version of QuickBooks you are using is not supported");
        error(supported.empty() ? std::string("You will need to upgrade Taxloom to use this version of QuickBooks.")
                                : UnsupportedQbxmlText(product, supported, needed));
        endSession(true);
        throw Stop{};
    }
    qbxml_ = *chosen;
}

// A QuickBooks that refuses the host question in the US edition's first
// version may be a Canadian or UK edition, which lists only its own
// versions: it is asked again in theirs, so that it can be named. One that
// answers none is refused in words.
std::unique_ptr<qbfc::IMsgSetResponse> Run::askOtherEditions() {
    std::vector<std::string> asked{kHostQueryVersion.text()};
    for (const auto& [country, major] : {std::pair{"CA", 2}, {"CA", 3}, {"UK", 2}, {"UK", 3}}) {
        auto rq = session_->CreateMsgSetRequest(country, major, 0);
        rq->Attributes.OnError = qbfc::roeContinue;
        rq->AppendHostQueryRq();
        asked.push_back(rq->version());
        try {
            return session_->DoRequests(*rq);
        } catch (const qbfc::QBError& e) {
            if (e.code() != qbfc::hr::kUnsupportedQbxmlVersion) throw;
        }
    }
    log("The version of QuickBooks you are using is not supported");
    error(HostUnansweredText(asked));
    endSession(true);
    throw Stop{};
}

// EndSession and CloseConnection, each at most once. Quietly (in a stop or
// an error reporter) a failure of either is passed over, so that the run's
// own line is still written.
void Run::endSession(bool quiet) {
    // Every response the run needs has been read: a year of a large payroll
    // need not stay in memory through the matching.
    dataRs_.reset();
    dataRq_.reset();
    hostRq_.reset();
    if (!session_) return;
    if (begun_) {
        begun_ = false;
        if (quiet) {
            try {
                session_->EndSession();
            } catch (...) {
            }
        } else {
            session_->EndSession();
        }
    }
    if (connected_) {
        connected_ = false;
        if (quiet) {
            try {
                session_->CloseConnection();
            } catch (...) {
            }
        } else {
            session_->CloseConnection();
        }
    }
}

void Run::announceItems() {
    hideBar();
    step_ = "items";
    progressLine("Adding payroll item list...");
}

// Whether the payroll item detail report of the load year has rows. A
// report that answers with an error status is left to its own check.
bool Run::reportHasRows() const {
    const IResponse& r = response(2);
    if (r.StatusCode != 0) return true;
    const auto* report = r.DetailAs<qbfc::IReportRet>();
    if (report && report->NumRows) return *report->NumRows != 0;
    auto data = report ? report->ReportData() : std::nullopt;
    return data && data->ORReportDataList.Count() != 0;
}

// The list read before the data request; written once the tables are
// emptied.
void Run::importItems() {
    step_ = "items";
    db::Database::Transaction tx(db_);
    PreparedInsert ins(db_, R"(INSERT INTO wrkQBPI (PayrollItem, Type, Amount, "Limit", State, TaxTrack, AccountId)
VALUES (?, ?, ?, ?, ?, ?, ?))");
    auto sv = [](const Opt& o) { return o ? std::optional<std::string_view>(*o) : std::nullopt; };
    for (const auto& r : items_) {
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
    b_.qEdit.close();
    readFiles_.push_back(opt_.itemListPath);
}

// A list whose header rows name another company than the one QuickBooks
// has open is another employer's: its items, accounts or amounts would be
// filed under this one.
void Run::checkListsCompany() {
    const auto* c = response(0).StatusCode == 0 ? response(0).DetailAs<qbfc::ICompanyRet>() : nullptr;
    if (!c) return;
    const std::string name = asIs(c->CompanyName), legal = asIs(c->LegalCompanyName);
    companyName_ = Trim(name.empty() ? legal : name);
    for (const auto& [listCompany, path, what] :
         {std::tuple{&itemsCompany_, &opt_.itemListPath, "Payroll Item Listing"},
          {&summaryCompany_, &opt_.summary1099Path, "1099 Summary"}}) {
        if (listCompany->empty() || SameCompany(*listCompany, name, legal)) continue;
        step_ = std::string(what) == "1099 Summary" ? "1099 Summary" : "items";
        throw ListRefusal(std::string("Error in the ") + what,
                          "The " + std::string(what) + " " + fs::path(*path).filename().string() + " is of \"" +
                              *listCompany + "\", but the company file open in QuickBooks is \"" + companyName_ +
                              "\". Its lists would be loaded under the wrong employer, so nothing was loaded. Export "
                              "the " +
                              what + " from " + companyName_ + "'s company file in QuickBooks and load again.");
    }
}

// The employer loaded before this run and its states' unemployment account
// numbers: a listing that gives another company the same numbers is
// likely that employer's.
void Run::readLoadedEmployer() {
    db::Query q(db_);
    q.setSql("SELECT trim(ifnull(sCompanyName, '')), trim(ifnull(sLegalName, '')) FROM Company ORDER BY Id LIMIT 1");
    q.open();
    if (q.eof()) return;
    const std::string name = q.current().at(0).asString(), legal = q.current().at(1).asString();
    q.close();
    const auto* c = response(0).StatusCode == 0 ? response(0).DetailAs<qbfc::ICompanyRet>() : nullptr;
    if (!c || SameCompany(name.empty() ? legal : name, asIs(c->CompanyName), asIs(c->LegalCompanyName))) return;
    loadedEmployer_ = name.empty() ? legal : name;
    q.setSql(R"(SELECT DISTINCT State, trim(AccountId)
FROM wrkQBPI
WHERE Type = 'State Unemployment Tax'
  AND State IS NOT NULL
  AND trim(ifnull(AccountId, '')) <> '')");
    q.open();
    for (const auto& r : q.rows()) loadedAccounts_.emplace(r.at(0).asString(), r.at(1).asString());
}

// Before anything is kept: what tells that the lists are of another
// employer than the company open in QuickBooks is named, and the user
// decides whether to load them.
void Run::askAboutAnotherEmployer() {
    std::vector<std::string> differences;
    if (!unlistedItems_.empty()) differences.push_back(unlistedItems_);
    std::string shared;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& r : items_) {
        if (!r.State || !r.AccountId || r.Type.value_or("") != "State Unemployment Tax") continue;
        const std::pair key{*r.State, Trim(*r.AccountId)};
        if (key.second.empty() || !loadedAccounts_.count(key) || !seen.insert(key).second) continue;
        shared += (shared.empty() ? "" : ", ") + key.first + " " + key.second;
    }
    if (!shared.empty())
        differences.push_back("The Payroll Item Listing gives the unemployment account numbers " + shared +
                              ", which are those of " + loadedEmployer_ +
                              ", the employer loaded before: the listing may be " + loadedEmployer_ + "'s.");
    if (opt_.load1099)
        if (std::string line = UnmatchedLine(unmatched1099_, "1099 row", "1099 rows", "vendor"); !line.empty())
            differences.push_back(line + " The 1099 Summary may be of another company.");
    if (differences.empty()) return;
    std::string text = "The lists do not all look like those of " +
                       (companyName_.empty() ? std::string("the company file open in QuickBooks")
                                             : "\"" + companyName_ + "\", the company file open in QuickBooks") +
                       ":";
    for (const auto& d : differences) {
        log(d);
        text += "\n\n" + d;
    }
    b_.ui.setBusy(false);
    const bool go = b_.ui.ask(text +
                                  "\n\nLoad them anyway? No keeps the data loaded before as it was and leaves the "
                                  "lists where they are.",
                              DefaultAnswer::No);
    b_.ui.setBusy(true);
    if (go) return;
    log("Nothing was loaded: the lists may be of another employer.");
    throw Stop{};
}

void Run::requestData() {
    step_ = "getData";
    progressLine("Accessing data from QuickBooks...");
    dataRq_ = session_->CreateMsgSetRequest("US", qbxml_.major, qbxml_.minor);
    dataRq_->Attributes.OnError = qbfc::roeContinue;
    dataRq_->AppendCompanyQueryRq();
    if (payroll()) {
        auto& q = dataRq_->AppendEmployeeQueryRq();
        q.ORListQuery.ListFilter.ActiveStatus = qbfc::asAll;
    }
    if (payroll() && !large() && !inParts()) {
        auto& q = dataRq_->AppendPayrollDetailReportQueryRq();
        q.PayrollDetailReportType = qbfc::pdrtPayrollItemDetail;
        q.ORReportPeriod.ReportPeriod.FromReportDate = qbfc::QBDate{year_, 1, 1};
        q.ORReportPeriod.ReportPeriod.ToReportDate = qbfc::QBDate{year_, 12, 31};
        // The report's columns are found by their type, and only these are
        // read.
        q.IncludeColumnList = {qbfc::icDate, qbfc::icName, qbfc::icPayrollItem, qbfc::icAmount};
    }
    if (opt_.load1099) {
        auto& q = dataRq_->AppendVendorQueryRq();
        q.ORVendorListQuery.VendorListFilter.ActiveStatus = qbfc::asAll;
    }
    dataRs_ = session_->DoRequests(*dataRq_);
}

void Run::company() {
    step_ = "company";
    progressLine("Adding company data...");
    const IResponse& r = response(0);
    checkStatus(r);
    const auto* c = r.DetailAs<qbfc::ICompanyRet>();
    if (!c) return;
    if (c->CompanyName) log("Adding company - " + CleanImportText(*c->CompanyName));
    if (opt_.multipleFiles) return;  // the company row of the earlier load stays
    // An older QuickBooks may answer without a legal address or EIN: what
    // it gives is kept, and the clerk is told what to enter before filing.
    companyGaps();
    const qbfc::IAddress a = c->LegalAddress.value_or(qbfc::IAddress{});
    auto f = [&](std::string v, const char* field, const char* label) {
        return fit(std::move(v), "Company", field, label, "the company");
    };
    PreparedInsert ins(db_, R"(INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalAddr1, sLegalAddr2, sLegalCity,
                     sLegalState, sLegalZip, sPhone, SSN, sFederalNum)
VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    ins.text(1, f(clean(c->CompanyName), "sCompanyName", "CompanyName"))
        .text(2, f(clean(c->LegalCompanyName), "sLegalName", "LegalCompanyName"))
        .text(3, f(clean(a.Addr1), "sLegalAddr1", "LegalAddress Addr1"))
        .text(4, f(clean(a.Addr2), "sLegalAddr2", "LegalAddress Addr2"))
        .text(5, f(clean(a.City), "sLegalCity", "LegalAddress City"))
        .text(6, f(clean(a.State), "sLegalState", "LegalAddress State"))
        .text(7, f(asIs(a.PostalCode), "sLegalZip", "LegalAddress PostalCode"))
        .text(8, f(clean(c->Phone), "sPhone", "Phone"))
        .text(9, f(asIs(c->SSN), "SSN", "SSN"))
        .text(10, f(asIs(c->EIN), "sFederalNum", "EIN"));
    ins.run();
}

// The employer facts the company answer lacks, said at the end of the run
// with the place to enter them.
void Run::companyGaps() {
    const auto* c = response(0).DetailAs<qbfc::ICompanyRet>();
    auto blank = [](const Opt& v) { return !v || Trim(CleanImportText(*v)).empty(); };
    std::vector<std::string> missing;
    if (blank(c->LegalCompanyName) && blank(c->CompanyName)) missing.push_back("legal name");
    const auto& a = c->LegalAddress;
    if (!a) {
        missing.push_back("legal address");
    } else {
        if (blank(a->Addr1)) missing.push_back("legal address line");
        if (blank(a->City)) missing.push_back("city");
        if (blank(a->State)) missing.push_back("state");
        if (blank(a->PostalCode)) missing.push_back("ZIP code");
    }
    if (blank(c->EIN) && blank(c->SSN)) missing.push_back("federal EIN");
    if (missing.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i)
        list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    companyWarnings_.push_back("QuickBooks gave the company without its " + list +
                               ": what it gave was kept. Enter the missing employer facts in the Employer window "
                               "(Edit menu, Employer) before you build a filing file; the forms and files need them.");
}

// The employees loaded without a nine-digit SSN (QuickBooks gives none, or
// a masked one, to a program not allowed to read personal data): named at
// the end of the run, as their filing files will refuse them.
void Run::employeesWithoutSsn() {
    db::Query q(db_);
    q.setSql(R"(SELECT sName, trim(ifnull(sSSAN, '')), count(*) OVER ()
FROM Employee
WHERE NOT (trim(ifnull(sSSAN, '')) GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]'
           OR trim(ifnull(sSSAN, '')) GLOB '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')
ORDER BY nKey
LIMIT 5)");
    q.open();
    std::int64_t total = 0;
    std::string names;
    for (const auto& row : q.rows()) {
        total = row.at(2).asInt();
        const std::string ssn = row.at(1).isNull() ? std::string() : row.at(1).asString();
        names += (names.empty() ? " \"" : ", \"") + (row.at(0).isNull() ? std::string() : row.at(0).asString()) +
                 "\" (" + (ssn.empty() ? std::string("no SSN") : "\"" + ssn + "\"") + ")";
    }
    if (total == 0) return;
    const std::int64_t shown = std::min<std::int64_t>(total, 5);
    companyWarnings_.push_back(
        std::to_string(total) + (total == 1 ? " employee has" : " employees have") +
        " no nine-digit Social Security number from QuickBooks:" + names + (shown < total ? ", and others" : "") +
        ". Every filing file refuses an employee without one. QuickBooks gives Social Security numbers only to a "
        "program allowed to read personal data: in QuickBooks (Edit, Preferences, Integrated Applications, Company "
        "Preferences) allow Taxloom to access personal data such as Social Security numbers, then load again.");
}

void Run::employees() {
    step_ = "employee";
    progressLine("Adding employee data...");
    const std::int64_t base = VarNumberOrZero(db::scalar(db_, "SELECT MAX(nKey) AS Recs FROM Employee")).asInt();
    const IResponse& r = response(1);
    checkStatus(r);
    const auto* list = r.DetailAs<qbfc::IEmployeeRetList>();
    const int n = list ? list->Count() : 0;
    employeeCount_ = n;
    setupBar(n);
    db::Database::Transaction tx(db_);
    std::map<std::string, int> names;
    for (int i = 0; i < n; ++i) refuseNameTwice(names, asIs(list->GetAt(i).Name), i, "employee");
    PreparedInsert ins(db_, R"(INSERT INTO Employee (LoadType, nKey, bQualPensionPlan, sName, sFirstName, sMidName,
                      sLastName, sAddr2, sAddr3, sCity, sState, sZip, sPhone, sSSAN, ClassName,
                      sEmpType)
VALUES ('E', ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    for (int i = 0; i < n; ++i) {
        const auto& e = list->GetAt(i);
        const auto& addr = e.EmployeeAddress;
        std::string className;
        if (e.EmployeePayrollInfo && e.EmployeePayrollInfo->ClassRef && e.EmployeePayrollInfo->ClassRef->FullName)
            className = CleanImportText(*e.EmployeePayrollInfo->ClassRef->FullName);
        const std::string who = "employee " + std::to_string(i + 1) + " (\"" + asIs(e.Name) + "\")";
        auto f = [&](std::string v, const char* field, const char* label) {
            return fit(noLF(std::move(v)), "Employee", field, label, who);
        };
        ins.integer(1, base + i + 1)
            .text(2, f(asIs(e.Name), "sName", "Name"))
            .text(3, f(name(e.FirstName), "sFirstName", "FirstName"))
            .text(4, f(name(e.MiddleName), "sMidName", "MiddleName"))
            .text(5, f(name(e.LastName), "sLastName", "LastName"))
            .text(6, f(addr ? clean(addr->Addr1) : std::string(), "sAddr2", "EmployeeAddress Addr1"))
            .text(7, f(addr ? clean(addr->Addr2) : std::string(), "sAddr3", "EmployeeAddress Addr2"))
            .text(8, f(addr ? clean(addr->City) : std::string(), "sCity", "EmployeeAddress City"))
            .text(9, f(addr ? clean(addr->State) : std::string(), "sState", "EmployeeAddress State"))
            .text(10, f(addr ? asIs(addr->PostalCode) : std::string(), "sZip", "EmployeeAddress PostalCode"))
            .text(11, f(clean(e.Phone), "sPhone", "Phone"))
            .text(12, f(asIs(e.SSN), "sSSAN", "SSN"))
            .text(13, f(className, "ClassName", "ClassRef FullName"))
            .text(14, f(clean(e.EmployeeType), "sEmpType", "EmployeeType"));
        ins.run();
        stepBar();
    }
    tx.commit();
}

void Run::payrollReport() {
    // Taken and checked while the step is still "employee".
    const IResponse& r = response(2);
    checkPayrollService(r);
    checkStatus(r);
    const auto* report = r.DetailAs<qbfc::IReportRet>();
    auto data = report ? report->ReportData() : std::nullopt;
    int numRows = 0;
    if (report && report->NumRows) numRows = *report->NumRows;
    else if (data) numRows = data->ORReportDataList.Count();
    if (numRows == 0) {
        payrollFound_ = false;
        return;
    }
    const int count = data ? data->ORReportDataList.Count() : 0;
    setupBar(count);
    step_ = "payroll";
    readReportRows(*report, nullptr);
}

void Run::readReportRows(const qbfc::IReportRet& report, const ReportPart* part) {
    auto data = report.ReportData();
    const int count = data ? data->ORReportDataList.Count() : 0;
    // The columns by their type (and title where several share a type),
    // never by their place: a report whose columns come in another order
    // reads the same.
    const auto dateCol = ReportColumn(report, "Date", "Date");
    const auto nameCol = ReportColumn(report, "Name", "Name");
    const auto itemCol = ReportColumn(report, "PayrollItem", "Payroll Item");
    const auto amountCol = ReportColumn(report, "Amount", "Amount");
    if (!part) progressLine("Adding payroll data...");
    const std::string reportName =
        part ? "payroll item detail report of " + part->from.toString() + " to " + part->to.toString()
             : std::string("payroll item detail report");
    std::string lastDateText;
    std::optional<std::string> lastDate;
    // QuickBooks numbers the rows 1 to NumRows in their order: a row lost or
    // repeated on the way breaks the count.
    if (count > 0 && (!report.NumRows || *report.NumRows != count))
        throw std::runtime_error(reportName + ": the response says NumRows=\"" +
                                 (report.NumRows ? std::to_string(*report.NumRows) : std::string()) + "\" but holds " +
                                 std::to_string(count) + " rows: a row was lost or added and the report is damaged");
    for (int i = 0; i < count; ++i) {
        auto element = data->ORReportDataList.GetAt(i);
        {
            auto any = element.DataRow();
            if (!any) any = element.TextRow();
            if (!any) any = element.SubtotalRow();
            if (!any) any = element.TotalRow();
            const auto number = any ? any->rowNumber() : std::nullopt;
            if (!number || *number != i + 1)
                throw std::runtime_error(
                    reportName + ", row " + std::to_string(i + 1) + ": " +
                    (number ? "numbered " + std::to_string(*number) : std::string("not numbered")) + " where row " +
                    std::to_string(i + 1) + " stands: a row was lost or repeated and the report is damaged");
        }
        if (auto row = element.DataRow()) {
            auto cols = row->ColDataList();
            // The row's date, employee, item and amount.
            std::array<std::optional<std::string_view>, 4> v{};
            std::array<bool, 4> has{};
            // Where a value that is refused stands in the report.
            auto where = [&] {
                return reportName + ", row " + std::to_string(i + 1) + " (" + std::string(v[1].value_or("")) + ", " +
                       std::string(v[2].value_or("")) + "): ";
            };
            for (int c = 0; c < cols.Count(); ++c) {
                auto cd = cols.GetAt(c);
                const auto id = cd.colID();
                const int k = id == dateCol ? 0 : id == nameCol ? 1 : id == itemCol ? 2 : id == amountCol ? 3 : -1;
                if (k >= 0) {
                    // Two cells of one column: which is the row's value
                    // cannot be told.
                    if (has[static_cast<std::size_t>(k)])
                        throw std::runtime_error(where() + "two cells of the column " + std::to_string(id) +
                                                 ": the report is damaged");
                    has[static_cast<std::size_t>(k)] = true;
                    v[static_cast<std::size_t>(k)] = cd.value();
                }
            }
            const auto &v3 = v[0], &v4 = v[1], &v5 = v[2], &v8 = v[3];
            // QuickBooks leaves out the cell of a blank value: a row without
            // an amount is harmless, one with an amount and no date,
            // employee or item would lose its money.
            const bool amounted = has[3] && v8 && v8->find_first_not_of(" \t") != std::string_view::npos;
            if (has[3] && !v8)
                throw std::runtime_error(where() +
                                         "a cell of the Amount column without its value: the report is "
                                         "damaged");
            if (amounted && has[0] && (!v3 || v3->find_first_not_of(" \t") == std::string_view::npos))
                throw std::runtime_error(where() + "the amount " + std::string(*v8) +
                                         " has an empty Date: its money would belong to no pay date, so the report "
                                         "is refused as damaged");
            if (amounted && !(has[0] && has[1] && has[2]))
                throw std::runtime_error(where() + "the amount " + std::string(*v8) + " has no " +
                                         (!has[0]   ? "Date"
                                          : !has[1] ? "Name"
                                                    : "Payroll Item") +
                                         " cell: the report is damaged");
            if (has[0] && has[1] && has[2] && has[3]) {
                for (auto [value, field, label] :
                     {std::tuple{v4, "EmpName", "Name"}, {v5, "PayrollItem", "Payroll Item"}})
                    if (auto why = TooLongFor("QBPayroll", field, label, value.value_or(std::string_view())))
                        throw ListRefusal("Error in the QuickBooks data", where() + *why + ".");
                // The lines of a pay date follow each other: its text is
                // converted once.
                const bool dated = v3 && !v3->empty();
                if (dated && (!lastDate || *v3 != lastDateText)) {
                    lastDate = db::normalizeDate(*v3);
                    if (!lastDate)
                        throw db::DatabaseError(SQLITE_MISMATCH,
                                                where() + "\"" + std::string(*v3) + "\" is not a date (TrxDt)");
                    lastDateText = *v3;
                }
                if (part) {
                    // A line of another period would be loaded twice, or a
                    // line without a date once per part: QuickBooks gives
                    // neither; the first part of the year keeps the latter.
                    if (!dated && !part->firstOfYear) continue;
                    const auto day = dated ? qbfc::QBDate::parse(*lastDate) : std::nullopt;
                    if (dated && (!day || *day < part->from || part->to < *day))
                        throw std::runtime_error(where() + "the date " + std::string(*v3) +
                                                 " is outside the period asked for: the report is damaged");
                }
                // An amount that does not convert is refused: stored as 0 it
                // would file a wrong wage.
                Currency amt;
                if (amounted) {
                    auto c = Currency::parse(*v8);
                    if (!c || !StoredExactly(*c))
                        throw db::DatabaseError(
                            SQLITE_MISMATCH,
                            where() + "\"" + std::string(*v8) + "\" is not an amount that can be held exactly (Amt)");
                    // More decimals than an amount keeps would be rounded.
                    if (MoreDecimalsThanAmounts(*v8))
                        throw std::runtime_error(where() + "the amount \"" + std::string(*v8) +
                                                 "\" has more decimals than the 4 an amount keeps: the report is "
                                                 "damaged");
                    amt = *c;
                }
                lines_.add(dated ? std::optional<std::string_view>(*lastDate) : std::nullopt,
                           v4.value_or(std::string_view()), v5.value_or(std::string_view()), std::nullopt, amt);
            }
        }
        if (!part) stepBar();
    }
}

namespace {

// Days as numbers, for the periods of the report's parts.
std::chrono::sys_days daysOf(const qbfc::QBDate& d) {
    return std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(d.year),
                                                             std::chrono::month(static_cast<unsigned>(d.month)),
                                                             std::chrono::day(static_cast<unsigned>(d.day))));
}
qbfc::QBDate dateOf(std::chrono::sys_days days) {
    const std::chrono::year_month_day ymd(days);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}
long long daysFrom(const qbfc::QBDate& from, const qbfc::QBDate& to) { return (daysOf(to) - daysOf(from)).count() + 1; }

// What one employee's lines of one day take in an answer, before any answer
// told: a year of 10,000 employees paid every other week is about 970 MB.
constexpr double kBytesPerEmployeeDay = 300;

// What the answers so far tell of the next: the bytes of an answer that
// holds no line (its header), and the bytes of a day's lines.
struct AnswerSize {
    double header = 0;
    double perDay = 0;
    double of(long long days) const { return header + static_cast<double>(days) * perDay; }
};

// The longest period from `from` whose answer is likely to stay within
// `limit`: the rest of the month, of its half, a week, a day; never past
// `last` or the end of the month.
qbfc::QBDate PartEnd(const qbfc::QBDate& from, const qbfc::QBDate& last, const AnswerSize& size, std::size_t limit) {
    using namespace std::chrono;
    const year_month_day start(daysOf(from));
    const qbfc::QBDate monthEnd = dateOf(sys_days(start.year() / start.month() / std::chrono::last));
    const qbfc::QBDate halfEnd = from.day <= 15 ? qbfc::QBDate{from.year, from.month, 15} : monthEnd;
    const qbfc::QBDate weekEnd = std::min(dateOf(daysOf(from) + days(6)), monthEnd);
    for (const qbfc::QBDate& end : {monthEnd, halfEnd, weekEnd})
        if (size.of(daysFrom(from, std::min(end, last))) <= static_cast<double>(limit)) return std::min(end, last);
    return from;
}

}  // namespace

// The year's report a period at a time, each part's lines written as it
// comes, inside the run's transaction: a month, or less where a month's
// answer would be large (judged from the answers so far, or before any
// from the number of employees); a part whose answer is still too large
// is asked for again in halves, down to a day.
void Run::reportInParts() {
    step_ = "payroll";
    progressLine("Adding payroll data...");
    const qbfc::QBDate first{year_, 1, 1}, last{year_, 12, 31};
    setupBar(static_cast<int>(daysFrom(first, last)));
    // The lines of this run are written after those of an earlier load.
    firstRow_ = VarNumberOrZero(db::scalar(db_, "SELECT max(rowid) FROM QBPayroll")).asInt() + 1;
    earlierLines_ = firstRow_ > 1;
    matcher_.emplace(b_.qEdit, true);
    AnswerSize size{0, std::max(1, employeeCount_) * kBytesPerEmployeeDay};
    double bytesSoFar = 0, smallest = -1;
    long long daysSoFar = 0, partsSoFar = 0;
    std::size_t linesSoFar = 0;
    qbfc::QBDate from = first;
    std::optional<qbfc::QBDate> aheadTo;  // the end of the part sent ahead
    while (from <= last) {
        qbfc::QBDate to = aheadTo ? *aheadTo : PartEnd(from, last, size, partBytes_);
        aheadTo.reset();
        std::unique_ptr<qbfc::IMsgSetResponse> rs;
        while (!(rs = reportPart({from, to, from == first}))) {
            // Too large to take: the first half of the period, and the rest
            // judged again after it.
            const long long days = daysFrom(from, to);
            log("QuickBooks' answer for " + from.toString() + " to " + to.toString() +
                " was too large to take; it is asked for in smaller parts.");
            size.perDay = std::max(size.perDay, static_cast<double>(partBytes_) / static_cast<double>(days));
            to = dateOf(daysOf(from) + std::chrono::days((days - 1) / 2));
        }
        const IResponse& r = rs->ResponseList.GetAt(0);
        checkPayrollService(r);
        checkStatus(r);
        // The answers so far tell the size of the next: the smallest stands
        // for the header every answer has.
        const long long days = daysFrom(from, to);
        bytesSoFar += static_cast<double>(rs->Bytes);
        daysSoFar += days;
        ++partsSoFar;
        smallest = smallest < 0 ? static_cast<double>(rs->Bytes) : std::min(smallest, static_cast<double>(rs->Bytes));
        size.header = smallest;
        size.perDay =
            std::max(0.0, bytesSoFar - static_cast<double>(partsSoFar) * smallest) / static_cast<double>(daysSoFar);
        // QuickBooks works on the next part while this one is written.
        const ReportPart part{from, to, from == first};
        from = dateOf(daysOf(to) + std::chrono::days(1));
        if (from <= last) {
            aheadTo = PartEnd(from, last, size, partBytes_);
            session_->SendAhead(*partRequest(from, *aheadTo));
        }
        if (const auto* report = r.DetailAs<qbfc::IReportRet>()) readReportRows(*report, &part);
        rs.reset();
        linesSoFar += lines_.size();
        matcher_->write(lines_);
        lines_.releaseLines();
        bar_.position += static_cast<int>(days) - 1;
        stepBar();
    }
    payrollFound_ = linesSoFar > 0;
}

std::unique_ptr<qbfc::IMsgSetRequest> Run::partRequest(const qbfc::QBDate& from, const qbfc::QBDate& to) {
    auto rq = session_->CreateMsgSetRequest("US", qbxml_.major, qbxml_.minor);
    rq->Attributes.OnError = qbfc::roeContinue;
    auto& q = rq->AppendPayrollDetailReportQueryRq();
    q.PayrollDetailReportType = qbfc::pdrtPayrollItemDetail;
    q.ORReportPeriod.ReportPeriod.FromReportDate = from;
    q.ORReportPeriod.ReportPeriod.ToReportDate = to;
    q.IncludeColumnList = {qbfc::icDate, qbfc::icName, qbfc::icPayrollItem, qbfc::icAmount};
    return rq;
}

std::unique_ptr<qbfc::IMsgSetResponse> Run::reportPart(const ReportPart& part) {
    try {
        return session_->DoRequests(*partRequest(part.from, part.to));
    } catch (const qbfc::AnswerTooLarge&) {
        // A single day cannot be halved: the processor has ended the session.
        if (part.from == part.to) throw;
        return nullptr;
    }
}

namespace {

std::optional<std::string_view> viewOf(const Opt& o) { return o ? std::optional<std::string_view>(*o) : std::nullopt; }

// "2021-01-15" as the report writes it, "01/15/2021".
std::string reportDate(const std::optional<std::string>& iso) {
    if (!iso || iso->size() != 10) return iso.value_or("");
    return iso->substr(5, 2) + "/" + iso->substr(8, 2) + "/" + iso->substr(0, 4);
}

// The lines of the "Large File" reports written at a time: a batch is the
// only part of the lines held in memory.
constexpr std::size_t kLargeFileBatch = std::size_t{1} << 20;

}  // namespace

// The files are read and checked whole before anything changes, keeping of
// their lines only the states of each paycheck: the lines come grouped by
// payroll item, so a paycheck's state is known only once every line of it
// has been read. The lines themselves are read again and written in
// batches once the tables are emptied.
void Run::notePaychecks() {
    if (payFiles_.size() > std::numeric_limits<std::uint16_t>::max())
        throw ListRefusal(kPayrollFileLogLine, "The folder " + opt_.payDetailPath + " holds " +
                                                   std::to_string(payFiles_.size()) +
                                                   " payroll report files, more than one load can take.");
    // The items the matching will read: those of an earlier load that this
    // listing does not name again, and this listing's, the last of a name
    // winning.
    ListedItems listed = opt_.multipleFiles ? ReadListedItems(db_) : ListedItems{};
    for (const auto& r : items_)
        if (r.PayrollItem) listed[*r.PayrollItem] = ListedItem{r.TaxTrack, r.Type, r.State};
    paychecks_.emplace(std::move(listed));
    spilled_.emplace();
    std::size_t rows = 0;
    for (std::size_t i = 0; i < payFiles_.size(); ++i) {
        const auto file = static_cast<std::uint16_t>(i);
        const std::string name = payFiles_[i].filename().string();
        const ListFileText text(payFiles_[i]);
        ReadPayrollReportFile(text.text(), hours(), year_, name, [&](const PayrollReportRow& r) {
            const auto ids = lines_.ids(viewOf(r.TrxDt), viewOf(r.EmpName), r.PayrollItem);
            const std::uint16_t first = paychecks_->note(lines_, ids.name, ids.date, ids.item, r.Amt.has_value(),
                                                         r.Amt ? r.Amt->raw() : 0, file);
            // A period exported twice, into two files, would load its
            // wages twice.
            if (first != file)
                throw ListRefusal(kPayrollFileLogLine,
                                  name + ", line " + std::to_string(r.line) + ": the paycheck of \"" +
                                      r.EmpName.value_or("") + "\" of " + reportDate(r.TrxDt) + " is also in " +
                                      payFiles_[first].filename().string() +
                                      ": the two files hold the same pay dates, whose wages would be loaded twice. "
                                      "Export each period once, remove the file that repeats one, and try the load "
                                      "process again.");
            lines_.push(ids, r.Hours ? std::optional<std::int64_t>(r.Hours->raw()) : std::nullopt,
                        r.Amt ? std::optional<std::int64_t>(r.Amt->raw()) : std::nullopt);
            if (lines_.size() >= kLargeFileBatch) lines_.spill(*spilled_);
            if (++rows % 8192 == 0) b_.ui.processEvents();
        });
    }
    lines_.spill(*spilled_);
    largeLines_ = rows;
    if (const std::size_t faulty = paychecks_->countWagesWithoutState()) refuseWagesWithoutState(faulty);
}

// A paycheck with wages and no line of an item with a state (its state
// unemployment item, written by QuickBooks on every paycheck, 0.00 past the
// wage base) would be in no state's unemployment report. The first such
// wage line in the files is named; finding it reads the files again, which
// only a refusal costs.
void Run::refuseWagesWithoutState(std::size_t faulty) {
    std::string where;
    for (std::size_t i = 0; i < payFiles_.size() && where.empty(); ++i) {
        const std::string name = payFiles_[i].filename().string();
        const ListFileText text(payFiles_[i]);
        ReadPayrollReportFile(text.text(), hours(), year_, name, [&](const PayrollReportRow& r) {
            if (!where.empty() || !r.Amt || r.Amt->isZero()) return;
            const auto ids = lines_.ids(viewOf(r.TrxDt), viewOf(r.EmpName), r.PayrollItem);
            const ListedItem* item = paychecks_->itemOf(lines_, ids.item);
            if (!item || !PaycheckStates::wages(item->taxTrack) || !paychecks_->wagesWithoutState(ids.name, ids.date))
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

// The lines of the files, as the check read them, matched with the states
// of their paychecks and written a batch at a time.
void Run::largeFiles() {
    // The lines of this run are written after those of an earlier load.
    firstRow_ = VarNumberOrZero(db::scalar(db_, "SELECT max(rowid) FROM QBPayroll")).asInt() + 1;
    earlierLines_ = firstRow_ > 1;
    matcher_.emplace(b_.qEdit, true);
    // The states were found with the items the check read from the listing;
    // the matching reads them from the table the listing was written to.
    if (!(matcher_->items() == paychecks_->items()))
        throw std::logic_error("the payroll items written differ from those of the Payroll Item Listing read");
    for (const auto& file : payFiles_) {
        progressLine("Loading file " + file.filename().string() + "...");
        readFiles_.push_back(file);
    }
    setupBar(static_cast<int>(std::min<std::size_t>(largeLines_, std::numeric_limits<int>::max())));
    std::uint64_t offset = 0;
    for (std::size_t done = 0; done < largeLines_;) {
        const std::size_t n = std::min(kLargeFileBatch, largeLines_ - done);
        offset = lines_.readBack(*spilled_, offset, n);
        matcher_->write(lines_, &*paychecks_);
        lines_.releaseLines();
        done += n;
        bar_.position = static_cast<int>(std::min<std::size_t>(done, std::numeric_limits<int>::max())) - 1;
        stepBar();
    }
    spilled_.reset();
    progressLine("Processing initial phase of matching...");
}

void Run::vendors() {
    step_ = "vendor";
    progressLine("Adding vendor data...");
    const std::int64_t base = VarNumberOrZero(db::scalar(db_, "SELECT MAX(Id) AS Recs FROM Vendor")).asInt();
    const int index = payroll() ? (large() || inParts() ? 2 : 3) : 1;
    const IResponse& r = response(index);
    checkStatus(r);
    const auto* list = r.DetailAs<qbfc::IVendorRetList>();
    const int n = list ? list->Count() : 0;
    std::map<std::string, int> names;
    for (int i = 0; i < n; ++i) refuseNameTwice(names, asIs(list->GetAt(i).Name), i, "vendor");
    setupBar(n);
    db::Database::Transaction tx(db_);
    PreparedInsert ins(db_,
                       R"(INSERT INTO Vendor (Id, Name, MatchName, CompanyName, CoNameFile, FirstName, MI, LastName,
                    Add1, Add2, Add3, Add4, City, State, Zip, Contact, Phone, AccountNo, TaxId, Country)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    for (int i = 0; i < n; ++i) {
        const auto& v = list->GetAt(i);
        if (v.IsVendorEligibleFor1099.value_or(false)) {
            const auto& a = v.VendorAddress;
            const std::string who = "vendor " + std::to_string(i + 1) + " (\"" + asIs(v.Name) + "\")";
            auto f = [&](std::string t, const char* field, const char* label) {
                return fit(std::move(t), "Vendor", field, label, who);
            };
            // QuickBooks repeats the payee's name on the first address line.
            // Such a line is kept as the name is, signs and all, so that the
            // forms know it for the name and leave it out; any other line is
            // an address, cleaned as addresses are.
            std::vector<std::string> names;
            for (const Opt& n : {v.Name, v.CompanyName, Opt(payeeName(v.Name))})
                if (n && !Trim(CleanImportText(*n)).empty()) names.push_back(CleanImportText(*n));
            auto line = [&](const Opt& l) -> std::string {
                if (!a || !l) return {};
                const std::string cleaned = CleanImportText(*l);
                return std::find(names.begin(), names.end(), cleaned) != names.end() ? CleanImportPayeeName(*l)
                                                                                     : cleaned;
            };
            ins.integer(1, base + i + 1)
                .text(2, f(payeeName(v.Name), "Name", "Name"))
                .text(3, f(asIs(v.Name), "MatchName", "Name"))
                .text(4, f(strip(v.CompanyName), "CompanyName", "CompanyName"))
                .text(5, f(noParens(v.CompanyName), "CoNameFile", "CompanyName"))
                .text(6, f(name(v.FirstName), "FirstName", "FirstName"))
                .text(7, f(name(v.MiddleName), "MI", "MiddleName"))
                .text(8, f(name(v.LastName), "LastName", "LastName"))
                .text(9, f(a ? line(a->Addr1) : std::string(), "Add1", "VendorAddress Addr1"))
                .text(10, f(a ? line(a->Addr2) : std::string(), "Add2", "VendorAddress Addr2"))
                .text(11, f(a ? line(a->Addr3) : std::string(), "Add3", "VendorAddress Addr3"))
                .text(12, f(a ? line(a->Addr4) : std::string(), "Add4", "VendorAddress Addr4"))
                .text(13, f(a ? clean(a->City) : std::string(), "City", "VendorAddress City"))
                .text(14, f(a ? clean(a->State) : std::string(), "State", "VendorAddress State"))
                .text(15, f(a ? asIs(a->PostalCode) : std::string(), "Zip", "VendorAddress PostalCode"))
                .text(16, f(name(v.Contact), "Contact", "Contact"))
                .text(17, f(clean(v.Phone), "Phone", "Phone"))
                .text(18, f(asIs(v.AccountNumber), "AccountNo", "AccountNumber"))
                .text(19, f(asIs(v.VendorTaxIdent), "TaxId", "VendorTaxIdent"))
                // A payee abroad files with his country: without it the
                // address would go out as a United States one.
                .text(20, f(a ? clean(a->Country) : std::string(), "Country", "VendorAddress Country"));
            ins.run();
        }
        stepBar();
    }
    tx.commit();
    hideBar();
}

void Run::summary1099() {
    step_ = "1099 Summary";
    progressLine("Adding 1099 Summary data...");
    db::Database::Transaction tx(db_);
    // Every payment has its column, whatever the file held.
    std::string columns = "Name", marks = "?";
    for (const auto& p : years::Payments()) {
        columns += std::string(", ") + p.column;
        marks += ", ?";
    }
    PreparedInsert ins(db_, "INSERT INTO Misc1099 (" + columns + ")\nVALUES (" + marks + ")");
    for (const auto& r : rows1099_) {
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
    db::execSql(db_, "DELETE FROM wrkMisc1099");
    tx.commit();
    readFiles_.push_back(opt_.summary1099Path);
}

void Run::matchVendors() {
    step_ = "vendormatch";
    progressLine("Matching vendors and transactions...");
    countUnmatched1099();
    RunVendorMatching(b_.qEdit);
}

void Run::matchPayroll() {
    step_ = "match";
    progressLine("Matching employees and payroll. This may take several minutes...");
    if (matcher_) {
        // The report's lines were written as its parts came.
        unmatchedPayroll_ = matcher_->finish(lines_, &written_);
        matcher_.reset();
        lines_ = PayrollLines();
        b_.qEdit.close();
        checkItemsOfLines(firstRow_);
        return;
    }
    // The lines of this run are written after those of an earlier load.
    const std::int64_t firstRow = VarNumberOrZero(db::scalar(db_, "SELECT max(rowid) FROM QBPayroll")).asInt() + 1;
    earlierLines_ = firstRow > 1;
    unmatchedPayroll_ = MatchPayrollLines(b_.qEdit, std::move(lines_), &written_);
    lines_ = PayrollLines();
    b_.qEdit.close();
    checkItemsOfLines(firstRow);
}

// A Payroll Item Listing cut short, or one of another company file, loads
// lines without their items' state and tax tracking, and a state without
// its unemployment item drops out of the list of reports: the lines whose
// item the listing lacks, and the states of the lines without an
// unemployment item, are counted and named.
void Run::checkItemsOfLines(std::int64_t firstRow) {
    const ListingGaps gaps = written_.exact ? FindListingGaps(db_, written_) : FindListingGaps(db_, firstRow);
    warnOfUnlistedItems(gaps.unlistedItems, gaps.unlistedLines);
    warnOfStates(gaps.statesWithoutUnemployment);
    for (const auto& w : itemWarnings_) log(w);
}

// The first five items the listing lacks, in the order they came, with
// their lines, and the lines of all of them.
void Run::warnOfUnlistedItems(const std::vector<std::pair<std::string, std::int64_t>>& items, std::int64_t lines) {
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
    unlistedItems_ = text + ".";
    itemWarnings_.push_back(text + "." + kListingCutShort);
}

// The states of the lines that have no unemployment item, in code order.
void Run::warnOfStates(const std::map<std::string, std::int64_t>& linesOfState) {
    for (const auto& [state, lines] : linesOfState)
        itemWarnings_.push_back(
            "The Payroll Item Listing holds no unemployment item (type \"State Unemployment "
            "Tax\") of " +
            state + ", which has " + std::to_string(lines) + " payroll lines: its quarterly report cannot be made." +
            kListingCutShort);
}

// The 1099 rows of this run with an amount whose name is no vendor's
// MatchName: the vendor matching drops them (rows that add up to 0 are
// dropped whatever their name and are not counted). One grouped pass gives
// the first five names and, over every group, the count of all such rows.
void Run::countUnmatched1099() {
    Unmatched u;
    db::Query q(db_);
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
    unmatched1099_ = std::move(u);
}

// After the commit: the lists the run read go to the trash (the user
// exports them anew for the next run), then the closing line.
void Run::finish(LoadQBResult& result) {
    // The Payroll Item Listing goes last, as it is the last one used.
    std::vector<fs::path> order;
    for (const auto& f : readFiles_)
        if (f != fs::path(opt_.itemListPath)) order.push_back(f);
    for (const auto& f : readFiles_)
        if (f == fs::path(opt_.itemListPath)) order.push_back(f);
    for (const auto& f : order) {
        try {
            shell::moveToTrash(f);
            result.trashed.push_back(f);
            log("Moved to the trash: " + f.string());
        } catch (const std::exception& e) {
            log("Could not move " + f.string() + " to the trash: " + e.what());
        }
    }
    // What was loaded, then what was not: the clerk checks both against
    // QuickBooks before choosing a report.
    if (payrollFound_) {
        result.loaded = SummaryLines(SummarizeLoad(db_, written_, !earlierLines_), payroll(), opt_.load1099);
        for (const auto& line : result.loaded) log(line);
    }
    std::string notLoaded;
    for (const auto& line : {UnmatchedLine(unmatchedPayroll_, "payroll line", "payroll lines", "employee"),
                             UnmatchedLine(unmatched1099_, "1099 row", "1099 rows", "vendor")})
        if (!line.empty()) {
            log(line);
            result.loaded.push_back(line);
            notLoaded += (notLoaded.empty() ? "" : "\n\n") + line;
        }
    // Logged as the matching found them; shown with the rest.
    for (const auto& line : itemWarnings_) notLoaded += (notLoaded.empty() ? "" : "\n\n") + line;
    for (const auto& line : companyWarnings_) {
        log(line);
        notLoaded += (notLoaded.empty() ? "" : "\n\n") + line;
    }
    if (payrollFound_ && notLoaded.empty()) {
        result.loaded.push_back(kNothingUnmatchedLine);
        log(kNothingUnmatchedLine);
    }
    if (!payrollFound_) {
        log(kNoPayrollLine);
    } else {
        log(kDataLoadedLine);
        b_.LoadStateList('Q');
        // A restore left the W-2 alone in the yearly list.
        b_.FillYearlyList();
        // The state reports are of the loaded year, whatever today's date.
        b_.txtYear.text = std::to_string(year_);
        b_.txtYear.red = false;
        b_.txtYear.modified = false;
    }
    result.unmatchedPayroll = unmatchedPayroll_;
    result.unmatched1099 = unmatched1099_;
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
