#pragma once
// What the parts of one QuickBooks import run share: the window's options,
// the board and database it works on, its log and progress, the step under
// way, the lists read before anything changed, the payroll lines on their
// way to the tables and what the run found to tell at its end. Each part
// (the session, the checks and questions, the writers, the matching) takes
// this and keeps the rest of its state to itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "import/ExportedLists.h"
#include "import/LoadProgress.h"
#include "import/LoadQuickBooks.h"
#include "import/Matching.h"
#include "mainwindow/Board.h"
#include "platform/qbfc/TempFile.h"

namespace taxloom::import {

// A refusal or a stop that has already written its line and message.
struct Stop {};

// The lists the user exported, read and checked before anything changes.
struct ReadLists {
    std::vector<PayrollItemRow> items;
    std::vector<std::filesystem::path> payFiles;
    std::vector<Summary1099Row> rows1099;
    // The companies the lists name in their header rows ("" for none).
    std::string itemsCompany, summaryCompany;
    // The lists the run used, moved to the trash after a completed run.
    std::vector<std::filesystem::path> readFiles;
};

// What tells that the lists may be another employer's than the company
// open in QuickBooks, asked about before anything is kept.
struct OtherEmployerSigns {
    // The company QuickBooks has open.
    std::string companyName;
    // The employer loaded before this run, where it is another company, and
    // its states' unemployment account numbers.
    std::string loadedEmployer;
    std::set<std::pair<std::string, std::string>> loadedAccounts;
    // The payroll lines whose items the listing lacks, in words.
    std::string unlistedItems;
};

// The payroll lines of the run and what their writing found.
struct RunPayroll {
    // The lines read, matched and written at the end of the run (the
    // report in parts and the "Large File" reports write them a part or a
    // batch at a time, through `matcher`).
    PayrollLines lines;
    std::optional<PayrollMatcher> matcher;
    // The first row of QBPayroll the parts wrote.
    std::int64_t firstRow = 1;
    // What the matching wrote, and whether the table held lines before.
    WrittenPayroll written;
    bool earlierLines = false;
    bool found = true;
    // The employees the list gave (the size of the report's parts is first
    // judged from it).
    int employeeCount = 0;
    // "Large File": the states of each paycheck, and the lines the files
    // hold, waiting in a file of their own between the check and the write.
    std::optional<PaycheckStates> paychecks;
    std::optional<qbfc::TempFile> spilled;
    std::size_t largeLines = 0;
};

// The closing lines of a completed run besides what was loaded.
struct RunFindings {
    // The rows the matching drops.
    Unmatched unmatchedPayroll, unmatched1099;
    // What the loaded lines lack from the Payroll Item Listing.
    std::vector<std::string> itemWarnings;
    // What the company and employee answers lack.
    std::vector<std::string> companyWarnings;
};

struct LoadRun {
    LoadRun(Board& board, const LoadQBOptions& options, const LoadQBSink& sink)
        : board(board), opt(options), db(board.dbMain), progress(board, sink) {}

    bool payroll() const { return opt.loadPayroll; }
    bool large() const { return opt.loadPayroll && opt.largeFile; }
    // The payroll report asked for a period at a time (QuickBooks reached
    // through a processor whose answers must stay small).
    bool inParts() const { return payroll() && !large() && partBytes > 0; }
    bool hours() const { return large() && opt.hoursWorked; }

    Board& board;
    const LoadQBOptions& opt;
    db::Database& db;
    LoadProgress progress;

    // The step under way, named by a failure's line.
    std::string step = "start";
    int year = 0;
    // The company file QuickBooks has open, named by a refusal of its data.
    std::string companyFile;
    // The size one answer should stay within (0: the year in one request).
    std::size_t partBytes = 0;

    ReadLists lists;
    OtherEmployerSigns signs;
    RunPayroll pay;
    RunFindings findings;
};

}  // namespace taxloom::import
