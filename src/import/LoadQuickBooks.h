#pragma once
// One QuickBooks import run (LoadQuickBooksData): the checks, the question
// about employees added by hand, the reset of the main window, the
// QuickBooks session and queries, the exported lists, the matching and the
// closing lines. The run works on the Board and reports through a log sink
// and a progress callback; the Load QuickBooks window provides both.
//
// The run is all-or-nothing: every list is read and checked, QuickBooks is
// reached and the load year's payroll found before a table is emptied, and
// every change to the tables runs in one transaction. The archive flag and
// the W-2 processed flag are cleared only after the commit. A refusal, a
// stop or an error leaves the tables and both flags as they were and says
// so in the log.
// After a completed run the lists it read are moved to the trash; after any
// other run they are left as they were. The user's files are never
// rewritten.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/Matching.h"

namespace taxloom {
class Board;
}

namespace taxloom::import {

// A page of the employee list: a few hundred kilobytes of qbXML and its
// objects, whatever the size of the payroll.
inline constexpr int kEmployeePageSize = 500;

// The options and paths of the Load window.
struct LoadQBOptions {
    bool loadPayroll = true;      // chkPayroll
    bool largeFile = false;       // chkBigFile (counts only with loadPayroll)
    bool load1099 = false;        // chk1099
    bool multipleFiles = false;   // chkMulti
    bool hoursWorked = false;     // chkHours (counts only with largeFile)
    std::string itemListPath;     // txtQBItemList: the Payroll Item Listing
    std::string payDetailPath;    // txtPayDetail: folder of the payroll report files
    std::string summary1099Path;  // txt1099: the 1099 Summary
    // Not of the window: the employees QuickBooks is asked for in one
    // answer, the list coming a page at a time and each page written as it
    // arrives; 0 asks for the whole list in one answer.
    int employeePageSize = kEmployeePageSize;
};

// The window's progress bar.
struct LoadQBProgress {
    bool visible = false;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int step = 1;
};

struct LoadQBSink {
    // One line appended to the log.
    std::function<void(const std::string&)> log;
    // The progress bar changed (shown, hidden, set up or advanced; while a
    // list of many elements is read, at most about a thousand times).
    std::function<void(const LoadQBProgress&)> progress;
    // A field of the Load window should take the focus ("txtQBItemList",
    // "txt1099"); the main window's load year is focused through the board.
    std::function<void(const std::string&)> focus;
};

enum class LoadQBOutcome {
    Loaded,          // completed: "The Data is LOADED! ..."
    NoPayrollFound,  // the report of the load year had no rows: nothing changed
    Stopped,         // a check, a refusal or the user's No: nothing changed
    Failed,          // an error reporter ended it: nothing changed
};

// '57 payroll lines matched no employee and were not loaded: "Chloe
// Haddad" (57).' and so on; "" when there are none.
std::string UnmatchedLine(const Unmatched& unmatched, const std::string& singular, const std::string& plural,
                          const std::string& owner);

struct LoadQBResult {
    LoadQBOutcome outcome = LoadQBOutcome::Stopped;
    // The step under way when the run ended ("" before "connect").
    std::string step;
    // The lists moved to the trash after a completed run.
    std::vector<std::filesystem::path> trashed;
    // What the matching of a completed run dropped.
    Unmatched unmatchedPayroll, unmatched1099;
    // The closing lines of a completed run that say what was loaded and
    // what matched nothing (SummaryLines, the unmatched lines).
    std::vector<std::string> loaded;
    bool completed() const { return outcome == LoadQBOutcome::Loaded; }
};

// The run. The load year is the main window's txtLateYr. The QuickBooks
// session manager comes from qbfc::createQBSessionManager().
LoadQBResult LoadQuickBooksData(Board& board, const LoadQBOptions& options, const LoadQBSink& sink);

// The closing lines of a run.
inline constexpr const char* kDataLoadedLine = "The Data is LOADED! Close this form and select a report...";
inline constexpr const char* kNothingUnmatchedLine = "Every line matched an employee or a vendor.";
inline constexpr const char* kNoPayrollLine = "Check the Load Year. Issues:  No payroll data found";
// The line after the user chose to keep the loaded data.
inline constexpr const char* kKeptLine = "Nothing was loaded: the loaded data was kept as it was.";
// The line after a run that stopped or failed once the reset had begun.
inline constexpr const char* kRolledBackLine =
    "Nothing was loaded: the data, the archive flag and the W-2 status are as they were before this run.";
// The line, and the message, after a run whose changes could not be rolled
// back; the reason follows. Closing the program drops changes that were
// never committed.
inline constexpr const char* kRollbackFailedLine =
    "The changes of this run could not be rolled back; close Taxloom now, which drops them, and load again. "
    "Reason:";

}  // namespace taxloom::import
