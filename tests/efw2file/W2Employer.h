#pragma once
// A small employer on a board: company, employees and payroll lines as the
// import leaves them, the W-2 report chosen with its parameter rows, the
// program's W-2 hooks, and a window-less "Build File" that writes into a
// fresh folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "datastore/CreateTables.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "import/LoadQuickBooks.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "reports/file/BuildFile.h"
#include "mainwindow/ExportDrivers.h"

namespace taxloom::test {

class W2Employer : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("taxloom-efw2file-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        // On disk where a test kills a child process working on the same file.
        db.openFile(onDisk ? (dir / "Taxloom.db").string() : std::string(":memory:"));
        CreateAllTables(db);
        board = std::make_unique<Board>(ui, db);
        Board& b = *board;
        b.folders.BaseDir = dir;
        b.folders.IniPath = dir / "Taxloom.ini";
        b.folders.AppPath = dir;
        b.version.AppCaption = "Taxloom25";
        b.version.ProgramYear = "2021";
        b.txtLateYr.text = "2021";
        b.todayOverride = std::chrono::year{2022} / 1 / 20;
        auto& s = b.submitter;
        s.SubmitterCompany = "Ledger & Sons";
        s.SubmitterContact = "Ann Smith";
        s.SubmitterAddr1 = "12 Main St";
        s.SubmitterAddr2 = "Suite 4";
        s.SubmitterCity = "Dover";
        s.SubmitterState = "DE";
        s.SubmitterZip = "19901-2345";
        s.SubmitterPhone = "3025550100";
        s.SubmitterEIN = "12-3456789";
        s.SubmitterEmail = "ann@ledger.com";
        b.ResetMainLists();
        InstallW2Processing(b);
        b.hooks.TfrmBuildW2 = [this](Board& bd) { buildFile(bd); };

        db::execSql(db,
                    "INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalAddr1, sLegalAddr2, sLegalCity, "
                    "sLegalState, sLegalZip, sFederalNum)\n"
                    "VALUES (1, 'Acme', 'Acme Tool & Die, Inc.', '400 Market St', '', 'Newark', 'NJ', '07102', "
                    "'98-7654321')");
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                    "('NY Withholding', 'State Withholding Tax', 'NY', 'SWH', 'NY-123'),\n"
                    "('NJ Withholding', 'State Withholding Tax', 'NJ', 'SWH', 'NJ-456')");
    }
    void TearDown() override {
        board.reset();
        std::filesystem::remove_all(dir);
    }

    void employee(int key, const std::string& first, const std::string& mid, const std::string& last,
                  const std::string& ssn, const std::string& empType = "Regular") {
        db::execSql(db,
                    "INSERT INTO Employee (nKey, sName, sFirstName, sMidName, sLastName, sSSAN, sEmpType, LoadType,\n"
                    "                      sAddr2, sCity, sState, sZip)\n"
                    "VALUES (?, ?, ?, ?, ?, ?, ?, 'E', ?, 'Trenton', 'NJ', '08608-1234')",
                    {key, first + " " + last, first, mid, last, ssn, empType, std::to_string(key) + " Elm St"});
    }
    void line(int emp, const std::string& date, const std::string& item, const std::string& taxTrack,
              const std::string& itemType, const std::string& state, const std::string& amount) {
        db::execSql(
            db,
            "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State, "
            "Amt)\n"
            "VALUES (?, '', ?, ?, ?, ?, ?, ?, ?)",
            {emp, date, item, taxTrack, itemType, state, state, db::Value(Currency::parse(amount)->toDouble())});
    }
    void wages(int emp, const std::string& date, const std::string& state, const std::string& amount) {
        line(emp, date, "Salary", "Compensation", "Salary", state, amount);
    }

    // Four employees: one who worked in New York (two localities) and New
    // Jersey, with 401(k), dependent care and allocated tips; a statutory
    // employee in New York; a high earner in New Jersey; and a name with
    // lower case, an accent and punctuation.
    void addPayroll() {
        employee(10, "Lena", "q", "Park", "101-01-0101");
        employee(11, "Sam", "", "Ortiz", "111-01-0101", "Statutory");
        employee(12, "Rich", "", "Vance", "121-01-0101");
        employee(13, "José", "", "d'Arcy-Núñez", "131-01-0101");

        const char* m = "2021-03-15";
        wages(10, m, "NY", "5000");
        line(10, m, "401k", "401(k)", "Deduction", "NY", "-500");
        line(10, m, "Federal", "Federal", "Federal Withholding", "NY", "-600");
        line(10, m, "SS", "SS Tax", "Social Security", "NY", "-310");
        line(10, m, "Medicare", "Medicare", "Medicare", "NY", "-72.5");
        line(10, m, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-200");
        line(10, m, "NY - City Resident", "Local Income Tax", "Local Tax", "NY", "-300");
        line(10, m, "NY - Yonkers City Resident", "Local Income Tax", "Local Tax", "NY", "-50");

        const char* s = "2021-09-15";
        wages(10, s, "NJ", "4000.01");
        line(10, s, "401k", "401(k)", "Deduction", "NJ", "-400");
        line(10, s, "DepCare", "Dependent Care FSA", "Deduction", "NJ", "-500");
        line(10, s, "DepCareCo", "Co. Paid Dep. Care", "Company Contribution", "NJ", "300");
        line(10, s, "Alloc Tips", "Allocated Tips", "Addition", "NJ", "-40");
        line(10, s, "Federal", "Federal", "Federal Withholding", "NJ", "-500");
        line(10, s, "SS", "SS Tax", "Social Security", "NJ", "-248");
        line(10, s, "Medicare", "Medicare", "Medicare", "NJ", "-58");
        line(10, s, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-150");

        wages(11, m, "NY", "1000");
        line(11, m, "Federal", "Federal", "Federal Withholding", "NY", "-100");
        line(11, m, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-20");

        wages(12, s, "NJ", "250000");
        line(12, s, "SS", "SS Tax", "Social Security", "NJ", "-8853.6");
        line(12, s, "Medicare", "Medicare", "Medicare", "NJ", "-3625");
        line(12, s, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-9000.555");

        wages(13, s, "NJ", "1234.565");
        line(13, s, "Federal", "Federal", "Federal Withholding", "NJ", "-99.99");
        line(13, s, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-12.345");
    }

    // A fifth employee who worked in Pennsylvania, with state withholding:
    // the lines that close a "PA" file with its state totals.
    void addPennsylvaniaEmployee() {
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES "
                    "('PA Withholding', 'State Withholding Tax', 'PA', 'SWH', '1234-5678')");
        wages(14, "2021-06-15", "PA", "3000.10");
        line(14, "2021-06-15", "PA Withholding", "SWH", "State Withholding Tax", "PA", "-92.1");
        employee(14, "Pat", "", "Penn", "141-01-0101");
    }

    // The W-2 chosen and its rows filled in as a user would.
    void chooseW2(const std::string& w2File) {
        ASSERT_TRUE(board->chooseYearly("W2"));
        for (auto [c, v] : {std::pair<std::string, std::string>{"W2 File", w2File},
                            {"Report To Print", "W3"},
                            {"SSA BSO User ID", "LEDG1234"},
                            {"Submitter Name", "Ledger & Sons"},
                            {"Location Address", "Suite 4"},
                            {"Delivery Address", "12 Main St"},
                            {"City", "Dover"},
                            {"State", "DE"},
                            {"Zip", "19901"},
                            {"Preparer Code", "Self-Prepared"},
                            {"Terminating Business", "No"},
                            {"Employment Code", "Regular"},
                            {"Kind of Employer", "None Apply"},
                            {"Tax Year", "2021"}}) {
            int row = board->veRpt.find(c);
            ASSERT_GE(row, 0) << c;
            board->veRptEdit(static_cast<size_t>(row), v);
        }
    }

    // "Build File" without a window: the proposal for this folder, built
    // with the proposed "Build State W2 File" unless the test says otherwise.
    // The sample company's 2021 payroll in place of the small employer, as
    // the Load QuickBooks window imports it. The run moves the lists it read
    // to the trash: it works on copies and keeps the trash in the test's
    // folder.
    void loadSampleCompany() {
        const std::filesystem::path samples = std::filesystem::path(TAXLOOM_SOURCE_DIR) / "samples";
        std::filesystem::copy_file(samples / "Payroll Item Listing.csv", dir / "items.csv");
        ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
        ::setenv(qbfc::CompanyFileProcessor::kEnvironmentVariable, (samples / "company.qbxml").c_str(), 1);
        db::execSql(db, "DELETE FROM Company");
        db::execSql(db, "DELETE FROM wrkQBPI");
        board->version.MaxQBVersion = 32;
        board->txtLateYr.text = "2021";
        import::LoadQBOptions o;
        o.loadPayroll = true;
        o.itemListPath = (dir / "items.csv").string();
        import::LoadQBSink sink;
        sink.log = [this](const std::string& l) { loadLog += l + "\n"; };
        ASSERT_TRUE(import::LoadQuickBooksData(*board, o, sink).completed()) << loadLog;
        ui.messages.clear();
    }

    void buildFile(Board& b) {
        BuildFileInputs in = BuildFileInputsFromBoard(b);
        FileProposal p = ProposeFilingFile(in, dir);
        const bool states = statesOverride < 0 ? p.statesChecked : statesOverride == 1;
        lastBuild = BuildFilingFile(db, in, p, p.path, states, [this](const std::string& t) { progress.push_back(t); });
    }

    std::filesystem::path dir;
    db::Database db;
    ScriptedUserInterface ui;
    std::unique_ptr<Board> board;
    int statesOverride = -1;
    bool onDisk = false;
    BuildFileResult lastBuild;
    std::vector<std::string> progress;
    std::string loadLog;  // the log of loadSampleCompany's import
};

}  // namespace taxloom::test
