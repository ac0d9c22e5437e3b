// The Process of a state report: the checks, the computation and the buttons.
#include <gtest/gtest.h>

#include <functional>

#include "../mainwindow/ProgressCheck.h"
#include "PayrollFixture.h"
#include "mainwindow/ProcessDrivers.h"

namespace taxloom::testing {
namespace {

class StateProcess : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        employee(1, "Amy", "Ross", "111-11-1111");
        wages(1, "2021-04-15", "WA", "1000");
        chooseState(48, "WA", 2, ".02", "50000");
        board->PayrollData1.enabled = false;
        InstallQuarterlyProcessing(*board);
    }
    // The Process button, as the user clicks it.
    void process() { board->btnProcessClick(); }
    void expectNotProcessed() {
        EXPECT_EQ(value("SELECT count(*) FROM UITR").asInt(), 0);
        EXPECT_FALSE(board->btnPrint.enabled);
        EXPECT_FALSE(board->btnExport.enabled);
    }
};

TEST_F(StateProcess, ProcessComputesEnablesPrintExportAndDisablesProcess) {
    process();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(board->UnempProcessFailed);
    EXPECT_EQ(board->qtr.QtrWagesTotal, M("1000"));
    EXPECT_EQ(board->qtr.QtrContribution, M("20"));
    EXPECT_EQ(board->txtMo1.text, "1");
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
    EXPECT_TRUE(board->PayrollData1.enabled);
    EXPECT_TRUE(board->cboReport.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(ui.lastStatus(), "Select print options and click print to preview the report(s)");
    // Each step of the second quarter named in turn, the bar moving with them.
    const std::vector<std::string> steps = {"Processing Data. This may take a few minutes...",
                                            "Processing Data - Employees...",
                                            "Processing Data - Quarter 1 wages...",
                                            "Processing Data - Quarter 2 wages...",
                                            "Processing Data - Totals...",
                                            "Processing Data - Employee lines...",
                                            "Processing Data - Monthly counts...",
                                            "Processing Data - W-2 data of the quarter...",
                                            "Select print options and click print to preview the report(s)"};
    EXPECT_EQ(ui.statuses, steps);
    ExpectProgressRun(ui.progress, true);
    EXPECT_EQ(ui.progress.front().second, 7);
    EXPECT_GE(ui.eventsProcessed, 7);
}

// The wage base of a quarter is the published base of the year processed;
// the employer's Limit (the tax table installed when the Payroll Item
// Listing was exported) only stands in for a year the rules lack, and where
// it differs the window says so beside "In Excess Of" with both figures,
// not on the status line. A year without either is refused naming the
// state and the year. Years by states, each with one employee paid
// 100,000.00 in the first quarter.
TEST_F(StateProcess, TheWageBaseIsThePublishedOneOfTheYearElseTheEmployersLimit) {
    struct Case {
        int report;
        const char* state;
        const char* year;
        const char* limit;  // the item's Limit as the list shows it; "" none
        const char* base;   // nullptr: refused
        const char* note;   // beside "In Excess Of", "" none
    };
    auto differs = [](const char* state, const char* year, const char* published, const char* limit) {
        return std::string("The published base of ") + state + " for " + year + " is " + published +
               " and is used; the Limit of the employer's item " + state + " SUI is " + limit +
               ". If the employer's base really differs, type it in \"In Excess Of\".";
    };
    const std::string ny2021 = differs("NY", "2021", "11,800.00", "11,100.00");
    // A listing exported in January 2026 shows the 2026 table's Limit; the
    // fourth quarter of 2025 is filed on 2025's base.
    const std::string ny2025 = differs("NY", "2025", "12,800.00", "17,600.00");
    // Kentucky kept 2020's base for 2021 and 2022 (10,800.00); a table of
    // the scheduled 11,100.00 is not the base.
    const std::string ky2022 = differs("KY", "2022", "10,800.00", "11,100.00");
    const std::string nv2023 = differs("NV", "2023", "40,100.00", "40,600.00");
    for (const Case& c : {
             Case{48, "WA", "2021", "", "56500", ""},
             Case{48, "WA", "2025", "", "72800", ""},
             Case{35, "NY", "2022", "", "12000", ""},
             Case{13, "IA", "2025", "", "39500", ""},
             Case{13, "IA", "2026", "", "20400", ""},
             Case{35, "NY", "2026", "", "17600", ""},
             Case{35, "NY", "2021", "11,800.00", "11800", ""},
             Case{35, "NY", "2021", "11,100.00", "11800", ny2021.c_str()},
             Case{35, "NY", "2025", "17,600.00", "12800", ny2025.c_str()},
             Case{18, "KY", "2022", "11,100.00", "10800", ky2022.c_str()},
             Case{34, "NV", "2023", "40,600.00", "40100", nv2023.c_str()},
             Case{24, "MN", "2026", "", "44000", ""},
             Case{52, "PR", "2026", "10,500.00", "10500",
                  "The wage base 10,500.00 is the Limit of the employer's item PR SUI; the year rules hold no "
                  "published base of PR for 2026."},
             Case{52, "PR", "2021", "", nullptr, ""},
             // A year the rules have no row for at all.
             Case{28, "NC", "2027", "", nullptr, ""},
         }) {
        SCOPED_TRACE(std::string(c.state) + " " + c.year + " " + c.limit);
        db::execSql(db, "DELETE FROM QBPayroll; DELETE FROM wrkQBPI; DELETE FROM UITR");
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, Amount, \"Limit\", State, AccountId)\n"
                    "VALUES (?, 'State Unemployment Tax', '1%', ?, ?, '123456')",
                    {std::string(c.state) + " SUI", std::string(c.limit), std::string(c.state)});
        wages(1, std::string(c.year) + "-02-15", c.state, "100000");
        chooseState(c.report, c.state, 1, ".01", "");
        board->veRpt.clear();
        AddParamRow(board->veRpt, "Account No.", "123456");  // Kentucky's file asks six characters
        board->txtYear.text = c.year;
        board->wageBaseFrom = Board::WageBaseFrom::Published;
        board->wageBaseFilled.clear();
        ui.messages.clear();
        process();
        if (!c.base) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text.rfind(std::string("There is no unemployment taxable wage base of ") +
                                                    c.state + " for " + c.year + ":",
                                                0),
                      0u)
                << ui.messages[0].text;
            // The clerk is told in words what to type, not the rules'
            // research notes; the same beside the empty box.
            EXPECT_NE(ui.messages[0].text.find("Type the state's taxable wage base for " + std::string(c.year)),
                      std::string::npos);
            EXPECT_EQ(ui.messages[0].text.find("Department"), std::string::npos) << ui.messages[0].text;
            EXPECT_TRUE(board->txtExcess.text.empty());
            EXPECT_TRUE(board->lblWageBase.visible);
            EXPECT_NE(board->lblWageBase.text.find("In Excess Of"), std::string::npos) << board->lblWageBase.text;
            expectNotProcessed();
            continue;
        }
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
        EXPECT_EQ(board->txtExcess.text, c.base);
        EXPECT_TRUE(board->txtExcess.enabled);
        EXPECT_EQ(board->qtr.QtrTaxableTotal, *Currency::parse(c.base));
        EXPECT_EQ(board->qtr.QtrExcessTotal, M("100000") - *Currency::parse(c.base));
        EXPECT_EQ(board->lblWageBase.text, c.note);
        EXPECT_EQ(board->lblWageBase.visible, *c.note != '\0');
        // The status line says what to do next; the note stays beside the box.
        EXPECT_EQ(ui.lastStatus(), "Select print options and click print to preview the report(s)");
    }
    // An employer whose base really differs types it: the typed base is
    // processed, for any year, and the note goes.
    db::execSql(db, "DELETE FROM QBPayroll; DELETE FROM wrkQBPI");
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, Amount, \"Limit\", State, AccountId)\n"
                "VALUES ('NY SUI', 'State Unemployment Tax', '1%', '11,100.00', 'NY', '12345')");
    wages(1, "2021-02-15", "NY", "100000");
    chooseState(35, "NY", 1, ".01", "");
    board->txtYear.text = "2021";
    board->wageBaseFrom = Board::WageBaseFrom::Published;
    board->wageBaseFilled.clear();
    process();
    EXPECT_EQ(board->lblWageBase.text, ny2021);
    board->txtExcess.text = "11100";
    board->txtExcess.modified = true;
    board->txtExcessExit();
    EXPECT_FALSE(board->lblWageBase.visible);
    process();
    EXPECT_EQ(board->txtExcess.text, "11100");
    EXPECT_EQ(board->qtr.QtrTaxableTotal, M("11100"));
    EXPECT_FALSE(board->lblWageBase.visible);
    board->txtYear.text = "2022";
    board->txtYear.modified = true;
    board->txtYearExit();
    process();
    EXPECT_EQ(board->txtExcess.text, "11100");
    EXPECT_EQ(board->qtr.QtrTaxableTotal, M("11100"));
}

TEST_F(StateProcess, WithoutElectronicFileExportStaysDisabled) {
    board->chkElecFile.checked = false;
    process();
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_FALSE(board->btnExport.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
}

TEST_F(StateProcess, AZeroOrBlankRateIsRefusedBeforeAnythingRuns) {
    for (const char* rate : {"", " 0 ", "  "}) {
        SCOPED_TRACE(rate);
        ui.messages.clear();
        board->txtRate.text = rate;
        process();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(
            ui.messages[0].text,
            "You must enter a valid rate other than 0. The Rate must be entered as a decimal. 1.1% would be .011");
        EXPECT_EQ(board->focusRequest, "txtRate");
        EXPECT_TRUE(board->btnProcess.enabled);
        expectNotProcessed();
    }
    board->txtRate.text = ".0";  // passes this check
    process();
    EXPECT_EQ(board->qtr.QtrContribution, Currency());
    EXPECT_TRUE(board->btnPrint.enabled);
}

TEST_F(StateProcess, NoSSNsAsksAndNoStops) {
    db::execSql(db, "UPDATE Employee SET sSSAN = '12'");
    ui.answers = {false};
    process();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              "It appears that no employees have SSNs. Check to see that the option to load SSNs is set in QuickBooks "
              "and try loading the data again. Do you want to continue with no data?");
    expectNotProcessed();
    EXPECT_TRUE(board->btnProcess.enabled);
    ui.answers = {true};
    process();
    EXPECT_EQ(board->qtr.QtrWagesTotal, M("1000"));
}

TEST_F(StateProcess, ChecksOfTheDriverWithTheirMessagesAndFocus) {
    struct Case {
        const char* name;
        std::function<void(Board&)> setUp;
        const char* message;
        const char* focus;
    };
    auto state = [](int report, const char* code) {
        return [=](Board& b) {
            b.CurrentReport = report;
            b.CurrentState = code;
        };
    };
    auto with = [](std::function<void(Board&)> first, const char* caption, const char* value, bool electronic = true) {
        return [=](Board& b) {
            first(b);
            b.chkElecFile.checked = electronic;
            AddParamRow(b.veRpt, caption, value);
        };
    };
    const std::vector<Case> cases = {
        {"no quarter", [](Board& b) { b.cboQtr.itemIndex = -1; }, "You must select a quarter!", "cboQtr"},
        {"no year", [](Board& b) { b.txtYear.text = "  "; }, "You must enter a valid year!", "txtYear"},
        {"NC", with(state(28, "NC"), "Seasonal Indicator", "X", false),
         "You must have Seasonal Indicator. Enter N if you are not a seasonal employer and S if you are.", "veRpt"},
        {"UT", with(state(45, "UT"), "Account No.", "12345678901", false),
         "The Account No. can only be 10 characters or less.", "veRpt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooseState(48, "WA", 2, ".02", "50000");
        board->veRpt.clear();
        board->focusRequest = "unchanged";
        ui.messages.clear();
        c.setUp(*board);
        process();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(board->focusRequest, c.focus);
        EXPECT_TRUE(board->UnempProcessFailed);
        expectNotProcessed();
        // The closing step still runs: Process waits for a changed input.
        EXPECT_FALSE(board->btnProcess.enabled);
        EXPECT_FALSE(ui.busy);
    }
}

// The rows that only the electronic file carries are asked for at Export:
// the quarter processes and prints without them.
TEST_F(StateProcess, TheElectronicFileRowsAreCheckedAtExportNotAtProcess) {
    struct Case {
        int report;
        const char* state;
        const char* caption;
        const char* value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {5, "CA", "Wage Plan Code", "",
         "You must enter a Wage Plan Code! See Help for details. Also, the account number should be in the following "
         "format 123-4567-8"},
        {15, "IL", "Account No.", "123456", "The Account No. can only be 7 characters!"},
        {18, "KY", "Account No.", "00123456",
         "The account no. needs to be 6 characters and NOT include the leading 00!"},
        {19, "LA", "Account No.", "", "The account no. is required and needs to be 7 characters!"},
        {39, "PA", "Account No.", "12-34567",
         "The Account No. must be seven (7) digits. The Employer Account Number should have no hyphen, no R or M "
         "indicators and no check digits. Do not drop the leading zero, if applicable."},
        {44, "TX", "County Code", "", "You must enter a county code!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        wages(1, "2021-04-15", c.state, "1000");
        chooseState(c.report, c.state, 2, ".02", "50000");
        board->chkElecFile.checked = true;
        board->veRpt.clear();
        AddParamRow(board->veRpt, c.caption, c.value);
        ui.messages.clear();
        ProcessUnemployment(*board);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        EXPECT_FALSE(board->UnempProcessFailed);
        EXPECT_TRUE(board->btnPrint.enabled);
        // Export stops at the row, before any builder runs.
        board->focusRequest = "unchanged";
        EXPECT_FALSE(CheckStateFileRows(*board));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(board->focusRequest, std::string(c.caption) == "Wage Plan Code" ? "" : "veRpt");
    }
}

TEST_F(StateProcess, StateChecksOnlyWhereTheyApply) {
    struct Case {
        int report;
        const char* state;
        const char* caption;
        const char* value;
        bool electronic;
    };
    // Without an electronic file CA, IL, KY, LA, PA and TX are not checked;
    // the right values pass the checks that always apply.
    const std::vector<Case> cases = {
        {5, "CA", "Wage Plan Code", "", false},         {15, "IL", "Account No.", "1", false},
        {18, "KY", "Account No.", "1", false},          {19, "LA", "Account No.", "", false},
        {39, "PA", "Account No.", "1", false},          {44, "TX", "County Code", "", false},
        {28, "NC", "Seasonal Indicator", "N", false},   {28, "NC", "Seasonal Indicator", "S", true},
        {45, "UT", "Account No.", "1234567890", false}, {15, "IL", "Account No.", "1234567", true},
        {18, "KY", "Account No.", "123456", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.value);
        wages(1, "2021-04-15", c.state, "1000");
        chooseState(c.report, c.state, 2, ".02", "50000");
        board->chkElecFile.checked = c.electronic;
        board->veRpt.clear();
        AddParamRow(board->veRpt, c.caption, c.value);
        ui.messages.clear();
        ProcessUnemployment(*board);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        EXPECT_FALSE(board->UnempProcessFailed);
        EXPECT_TRUE(board->btnPrint.enabled);
    }
    EXPECT_EQ(board->StateAccountNo, "1234567");  // from Illinois; Kentucky leaves it
    chooseState(45, "UT", 2, ".02", "50000");
    board->veRpt.clear();
    AddParamRow(board->veRpt, "Account No.", "U-77");
    ProcessUnemployment(*board);
    EXPECT_EQ(board->StateAccountNo, "U-77");
}

TEST_F(StateProcess, AFailureInsideTheComputationLeavesTheTablesAsTheyWere) {
    process();
    const auto totals = board->qtr;
    board->btnProcess.enabled = true;
    // The W-2 step fails after the UI tables were rebuilt (it clears every
    // employee's exemptions, which the UI computation leaves alone).
    db::execSql(board->dbMain, "UPDATE Employee SET iExemptions = 2");
    db::execSql(
        board->dbMain,
        "CREATE TEMP TRIGGER fail_w2 BEFORE UPDATE ON Employee\nBEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    wages(1, "2021-05-14", "WA", "500");
    ui.progress.clear();
    EXPECT_THROW(process(), std::exception);
    ExpectProgressRun(ui.progress, false);
    EXPECT_EQ(board->qtr.QtrWagesTotal, totals.QtrWagesTotal);
    EXPECT_EQ(money("SELECT Amt2 FROM UITR WHERE Id = 1"), M("1000"));
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(board->btnProcess.enabled);
}

// A quarter without a payroll line of the state gives a message naming the
// quarter and the years loaded, not an empty report that can be printed.
TEST_F(StateProcess, AQuarterWithoutPayrollSaysSoAndEnablesNothing) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;  // empty: the quarter has lines and is processed
    };
    const std::vector<Case> cases = {
        {"a year with no data", [&] { board->txtYear.text = "2026"; },
         "No payroll data for Washington in the 2nd quarter of 2026; the data loaded is of 2021."},
        {"a quarter with no data", [&] { board->cboQtr.itemIndex = 0; },
         "No payroll data for Washington in the 1st quarter of 2021; the data loaded is of 2021."},
        {"data of two years",
         [&] {
             wages(1, "2020-05-01", "WA", "300");
             board->txtYear.text = "2026";
         },
         "No payroll data for Washington in the 2nd quarter of 2026; the data loaded is of 2020 to 2021."},
        {"a state without data",
         [&] {
             board->CurrentState = "OR";
             board->CurrentStateName = "Oregon";
         },
         "No payroll data for Oregon in the 2nd quarter of 2021; no payroll data of Oregon is loaded."},
        {"another state's lines with Ignore State",
         [&] {
             board->CurrentState = "OR";
             board->chkIgnore.checked = true;
         },
         ""},
        {"the last day of the quarter", [&] { db::execSql(db, "UPDATE QBPayroll SET TrxDt = '2021-06-30'"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board.reset();
        SetUp();
        ui.messages.clear();
        board->CurrentStateName = "Washington";
        // Print and the editor as an earlier Process of another quarter left them.
        board->btnPrint.enabled = board->btnExport.enabled = board->PayrollData1.enabled = true;
        c.arrange();
        process();
        if (*c.message == '\0') {
            EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            EXPECT_TRUE(board->btnPrint.enabled);
            EXPECT_EQ(board->qtr.QtrWagesTotal, M("1000"));
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(board->focusRequest, "txtYear");
        EXPECT_TRUE(board->UnempProcessFailed);
        EXPECT_FALSE(board->PayrollData1.enabled);
        expectNotProcessed();
    }
}

}  // namespace
}  // namespace taxloom::testing
