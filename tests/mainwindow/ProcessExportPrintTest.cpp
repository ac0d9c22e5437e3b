// The checks of Process, Export and Print and their dispatch to the work
// plugged into the board.
#include <gtest/gtest.h>

#include <functional>

#include "BoardFixture.h"
#include "mainwindow/ProcessedTotals.h"
#include "platform/ini/IniFile.h"

namespace taxloom::testing {

class ButtonsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        auto record = [this](std::string what) { return [this, what](Board&) { calls.push_back(what); }; };
        auto& h = board->hooks;
        h.ProcessUnemployment = record("ProcessUnemployment");
        h.ProcessW2Data = record("ProcessW2Data");
        auto step = [this](std::string what) {
            return [this, what](Board&) {
                calls.push_back(what);
                return true;
            };
        };
        h.Build1099FireFile = step("Build1099FireFile");
        h.ExportUnemploymentFile = step("ExportUnemploymentFile");
        h.TfrmBuildW2 = record("TfrmBuildW2");
        h.PrintPayTax = record("PrintPayTax");
        h.PrintW2Reports = record("PrintW2Reports");
        h.Print1099Reports = record("Print1099Reports");
        for (const char* s : {"PA", "IA", "OK", "ID", "IL", "IN", "LA", "ME", "MD"})
            h.StateW2Builders[s] = record(std::string("W2Builder ") + s);
        h.StateUIBuilders[43] = step("UIBuilder TN");
        h.StateUIBuilders[35] = step("UIBuilder NY");
    }
    void addEmployee(const char* ssn) {
        static int key = 1;
        db::execSql(db, "INSERT INTO Employee (nKey, sName, sSSAN) VALUES (?, 'E', ?)", {key++, ssn});
    }
    void chooseState(const char* code, const char* name) {
        addStateItem(code, "2.7");
        board->LoadStateList('Q');
        ASSERT_TRUE(board->chooseState(name));
    }
    void fillW2(const char* w2File) {
        board->chooseYearly("W2");
        for (auto [c, v] : {std::pair{"W2 File", w2File},
                            {"Report To Print", "W3"},
                            {"Location Address", "Suite 4"},
                            {"Delivery Address", "12 Main"},
                            {"City", "Dover"},
                            {"State", "DE"},
                            {"Zip", "19901"},
                            {"Preparer Code", "Self-Prepared"},
                            {"Terminating Business", "No"},
                            {"Employment Code", "Regular"},
                            {"Kind of Employer", "None Apply"}})
            board->veRpt.setValue(c, v);
    }
    std::vector<std::string> calls;
};

TEST_F(ButtonsTest, StateProcess) {
    addEmployee("123-45-6789");
    chooseState("CT", "Connecticut");
    for (const char* bad : {"", " 0 ", "0"}) {
        board->txtRate.text = bad;
        board->btnProcessClick();
        EXPECT_EQ(board->focusRequest, "txtRate");
        board->focusRequest.clear();
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(board->btnProcess.enabled);

    board->txtRate.text = ".0";  // passes this check
    board->btnProcessClick();
    EXPECT_EQ(calls, std::vector<std::string>{"ProcessUnemployment"});
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnExport.enabled);  // "Create Electronic File" is checked

    board->btnProcess.enabled = true;
    board->chkElecFile.checked = false;
    board->btnProcessClick();
    EXPECT_FALSE(board->btnExport.enabled);

    board->chkElecFile.checked = true;
    board->UnempProcessFailed = true;
    board->btnProcessClick();
    EXPECT_FALSE(board->btnExport.enabled);
}

// A rate that is no decimal is refused with the form expected; one above
// a plausible rate is asked about, No keeping the user at the rate.
TEST_F(ButtonsTest, RatesAreCheckedBeforeProcess) {
    addEmployee("123-45-6789");
    chooseState("CT", "Connecticut");
    struct Case {
        const char* rate;
        bool refused, asked, answer, processed;
    };
    for (const Case& c : {Case{"0.0342O", true, false, false, false}, Case{"2.7%", true, false, false, false},
                          Case{"3.42", true, false, false, false}, Case{"0.5", false, true, false, false},
                          Case{".5", false, true, true, true}, Case{"0.2", false, false, false, true},
                          Case{".0342", false, false, false, true}}) {
        SCOPED_TRACE(c.rate);
        calls.clear();
        ui.messages.clear();
        ui.questions.clear();
        ui.answers = {c.answer};
        board->focusRequest.clear();
        board->btnProcess.enabled = true;
        board->txtRate.text = c.rate;
        board->btnProcessClick();
        EXPECT_EQ(ui.hasMessage(RateRefusal(c.rate)), c.refused);
        EXPECT_EQ(ui.questions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(calls.size(), c.processed ? 1u : 0u);
        if (!c.processed) {
            EXPECT_EQ(board->focusRequest, "txtRate");
        }
    }
    EXPECT_EQ(RateRefusal(" 0.0342O "),
              "\"0.0342O\" is not a valid rate: type it as a decimal such as 0.0342 (1.1% is .011).");
}

// After Process the window's figures are the quarter's totals; a new
// report clears them.
TEST_F(ButtonsTest, ProcessShowsTheQuartersFigures) {
    addEmployee("123-45-6789");
    chooseState("CT", "Connecticut");
    board->cboQtr.itemIndex = 1;
    board->txtYear.text = "2021";
    board->txtRate.text = ".0342";
    board->hooks.ProcessUnemployment = [](Board& b) {
        b.qtr.QtrWagesTotal = *Currency::parse("123456.78");
        b.qtr.QtrExcessTotal = *Currency::parse("12000");
        b.qtr.QtrTaxableTotal = *Currency::parse("111456.78");
        b.qtr.QtrContribution = *Currency::parse("3811.8219");
        b.qtr.UIRate = *Decimal::parse(".0342");
        b.btnPrint.enabled = true;
    };
    board->btnProcessClick();
    EXPECT_TRUE(board->lblTotals.visible);
    EXPECT_EQ(board->lblTotals.text,
              "Connecticut, 2nd Qtr 2021: wages 123,456.78; excess 12,000.00; taxable wages 111,456.78; contribution "
              "3,811.82 at the rate 0.0342.");
    board->chooseYearly("W2");
    EXPECT_FALSE(board->lblTotals.visible);
    EXPECT_TRUE(board->lblTotals.text.empty());
}

// The W-2's figures: its employees and the sums of boxes 1 to 6, exact.
TEST_F(ButtonsTest, W2FiguresAreTheSumsOfItsRows) {
    db::execSql(db, R"(INSERT INTO [W2-RW] (EmpKey, FedWages, FedTax, SSWages, SSTax, McareWages, McareTax) VALUES
(1, 50000.10, 6000.01, 50000.10, 3100.01, 50000.10, 725.00),
(2, 1234567.89, 0.02, 142800, 8853.60, 1234567.89, 17901.23))");
    EXPECT_EQ(W2TotalsText(db),
              "W-2 of 2 employees: box 1 wages 1,284,567.99; box 2 federal tax 6,000.03; box 3 social security wages "
              "192,800.10; box 4 social security tax 11,953.61; box 5 Medicare wages 1,284,567.99; box 6 Medicare tax "
              "18,626.23.");
}

// A state's check that fails inside Process names a row; once the user mends
// a row, Process runs again, while Print and Export wait for it. After a
// successful Process an edit of a row leaves the buttons alone.
TEST_F(ButtonsTest, MendingARowAfterAFailedCheckEnablesProcessAgain) {
    addEmployee("123-45-6789");
    chooseState("CT", "Connecticut");
    board->txtRate.text = ".027";
    board->hooks.ProcessUnemployment = [this](Board& b) {
        calls.push_back("ProcessUnemployment");
        b.UnempProcessFailed = b.GetParamValue("Account No.").empty();
        if (!b.UnempProcessFailed) b.btnPrint.enabled = true;
    };
    board->veRpt.setValue("Account No.", "");
    board->btnProcessClick();
    EXPECT_TRUE(board->UnempProcessFailed);
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_FALSE(board->btnExport.enabled);

    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Account No.")), "1234567");
    EXPECT_TRUE(board->btnProcess.enabled);
    EXPECT_FALSE(board->btnPrint.enabled);
    EXPECT_FALSE(board->btnExport.enabled);

    board->btnProcessClick();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(board->UnempProcessFailed);
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Account No.")), "7654321");
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
}

TEST_F(ButtonsTest, StateProcessWithoutSSNsAsks) {
    addEmployee("");
    chooseState("CT", "Connecticut");
    ui.answers = {false};
    board->btnProcessClick();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(board->btnProcess.enabled);
    ASSERT_EQ(ui.questions.size(), 1u);
    board->btnProcessClick();  // Yes: runs on what there is
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ButtonsTest, MissingWorkIsSaidAndChangesNothing) {
    addEmployee("123-45-6789");
    chooseState("CT", "Connecticut");
    board->hooks.ProcessUnemployment = nullptr;
    board->btnProcessClick();
    EXPECT_TRUE(ui.hasMessage("The quarterly computation is not part of this build of Taxloom25."));
    EXPECT_TRUE(board->btnProcess.enabled);
    EXPECT_FALSE(board->btnExport.enabled);
}

TEST_F(ButtonsTest, W2ProcessChecksAndDispatch) {
    ui.answers = {false};
    board->chooseYearly("W2");
    board->btnProcessClick();
    EXPECT_EQ(ui.questions.size(), 1u);  // no employees: asked, No stops
    addEmployee("123-45-6789");

    board->btnProcessClick();
    // The message names the rows that are empty, and only those: the rows
    // with a common answer start with it.
    EXPECT_EQ(ui.messages.back().text,
              "The following data is required: City, State, Zip, Preparer Code, W2 File and Report To Print");

    fillW2("NY");
    board->btnProcessClick();
    EXPECT_TRUE(ui.hasMessage("Use the NY unemployment electronic file for W2 electronic filing."));
    EXPECT_TRUE(calls.empty());

    fillW2("Social Security");
    board->veRpt.setValue("Contact E-mail", "ann@@ledger.com");
    board->btnProcessClick();
    EXPECT_TRUE(calls.empty());
    board->veRpt.setValue("Contact E-mail", "ann@ledger.com");
    board->veRpt.setValue("Employer Contact E-mail", "bad address");
    board->btnProcessClick();
    EXPECT_TRUE(
        ui.hasMessage("The Employer Contact E-mail \"bad address\" is not valid: it has no at sign (@). Please "
                      "correct the address."));
    board->veRpt.setValue("Employer Contact E-mail", "");
    board->btnProcessClick();
    EXPECT_EQ(calls, std::vector<std::string>{"ProcessW2Data"});
    EXPECT_TRUE(board->btnExport.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
    IniFile ini(board->folders.IniPath);
    EXPECT_EQ(ini.readString("Data", "W2 File"), "Social Security");
    EXPECT_EQ(ini.readString("Data", "Preparer Code"), "Self-Prepared");
}

// Every required row that is empty or blank is named; filling what the
// message names is enough. "Location Address" is not required.
TEST_F(ButtonsTest, W2RequiredRowsAreNamedOneByOne) {
    addEmployee("123-45-6789");
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        const char* message;  // empty: processed
    };
    const std::vector<Case> cases = {
        {{{"Kind of Employer", ""}}, "The following data is required: Kind of Employer"},
        {{{"W2 File", ""}, {"Kind of Employer", ""}}, "The following data is required: Kind of Employer and W2 File"},
        {{{"Submitter EIN", " "}, {"Zip", ""}, {"Report To Print", ""}},
         "The following data is required: Submitter EIN, Zip and Report To Print"},
        {{{"Contact E-mail", ""}}, "The following data is required: Contact E-mail"},
        {{{"Location Address", ""}}, ""},
    };
    for (const auto& c : cases) {
        fillW2("Social Security");
        for (auto [caption, value] : c.set) ASSERT_TRUE(board->veRpt.setValue(caption, value)) << caption;
        ui.messages.clear();
        calls.clear();
        board->btnProcessClick();
        if (*c.message == '\0') {
            EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            EXPECT_EQ(calls, std::vector<std::string>{"ProcessW2Data"});
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << c.message;
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(board->btnProcess.enabled);
    }
}

TEST_F(ButtonsTest, W2StateChecks) {
    addEmployee("123-45-6789");
    fillW2("ME");
    board->veRpt.setValue("Contact E-mail", "ann@ledger.com");
    for (const char* ein : {"1234567890", "123456789012"}) {
        board->veRpt.setValue("Submitter EIN", ein);
        board->btnProcessClick();
        EXPECT_TRUE(calls.empty()) << ein;
    }
    board->veRpt.setValue("Submitter EIN", "12345678901");
    board->btnProcessClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"ProcessW2Data", "W2Builder ME"}));

    calls.clear();
    board->veRpt.setValue("W2 File", "IA");
    board->btnProcessClick();
    EXPECT_EQ(ui.messages.back().text,
              "The following data is required: Iowa Withholding Permit Number and Business eFile Number (BEN)");
    EXPECT_TRUE(calls.empty());
    board->veRpt.setValue("Iowa Withholding Permit Number", "1");
    board->btnProcessClick();
    EXPECT_EQ(ui.messages.back().text, "The following data is required: Business eFile Number (BEN)");
    EXPECT_TRUE(calls.empty());
    board->veRpt.setValue("Business eFile Number (BEN)", "2");
    board->btnProcessClick();
    EXPECT_EQ(calls.back(), "W2Builder IA");

    calls.clear();
    board->veRpt.setValue("W2 File", "ID");
    board->btnProcessClick();
    EXPECT_TRUE(ui.hasMessage("The following data is required: Filing Cycle"));
    EXPECT_TRUE(calls.empty());
    board->veRpt.setValue("Tax Year", "");
    board->veRpt.setValue("Filing Cycle", "Monthly");
    board->btnProcessClick();
    EXPECT_TRUE(ui.hasMessage("You must enter a valid year!"));
    EXPECT_EQ(board->focusRequest, "veRpt");
}

// The electronic W-2 file of 2026 carries box 12 TA, TP, TT and box 14b:
// a 2026 payroll with tips is processed without a question.
TEST_F(ButtonsTest, W2Of2026IsProcessedWithoutAQuestion) {
    addEmployee("123-45-6789");
    fillW2("Social Security");
    board->veRpt.setValue("Tax Year", "2026");
    db::execSql(db,
                "INSERT INTO QBPayroll (EmpId, TrxDt, PayrollItem, TaxTrack, Amt) VALUES "
                "(1, '2026-03-06', 'Salary', 'Compensation', 1000), (1, '2026-03-06', 'Tips In', 'Reported Tips', "
                "120.50)");
    board->btnProcessClick();
    EXPECT_TRUE(ui.questions.empty()) << ui.questions[0];
    EXPECT_EQ(calls, std::vector<std::string>{"ProcessW2Data"});
}

TEST_F(ButtonsTest, Process1099) {
    board->chooseYearly("1099");
    board->btnProcessClick();
    EXPECT_EQ(ui.messages.back().text,
              "The following data is required: 1099 File, 1099 Report Type and 1099 Report to Print");
    board->veRpt.setValue("1099 File", "IRS");
    board->veRpt.setValue("1099 Report Type", "1099-NEC");
    board->veRpt.setValue("1099 Report to Print", "NEC 2UP");
    board->btnProcessClick();
    EXPECT_EQ(calls, std::vector<std::string>{"Build1099FireFile"});
    EXPECT_TRUE(board->btnExport.enabled && board->btnPrint.enabled && board->mnuEdit1099.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_EQ(IniFile(board->folders.IniPath).readString("1099", "1099 Report to Print"), "NEC 2UP");
    EXPECT_FALSE(IniFile(board->folders.IniPath).valueExists("1099", "Transmitter TIN"));
}

TEST_F(ButtonsTest, ExportChecksAndDispatch) {
    chooseState("TN", "Tennessee");
    board->btnExportClick();
    EXPECT_TRUE(
        ui.hasMessage("The Employer legal name is blank or missing. Click Edit and then Employer from the "
                      "menu to correct the data."));
    db::execSql(db, "INSERT INTO Company (Id, sLegalName) VALUES (1, 'Acme Inc')");
    board->veRpt.setValue("Account No.", "12-345-678");
    board->btnExportClick();
    EXPECT_TRUE(ui.hasMessage("The account number must be 8 characters! All hyphens need to be removed."));
    EXPECT_TRUE(calls.empty());
    board->veRpt.setValue("Account No.", " 12345678 ");
    board->btnExportClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"UIBuilder TN", "TfrmBuildW2"}));

    calls.clear();
    chooseState("TX", "Texas");  // no builder of its own
    board->btnExportClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"ExportUnemploymentFile", "TfrmBuildW2"}));

    calls.clear();
    chooseState("AL", "Alabama");  // a builder of its own that this build lacks: no file window
    board->btnExportClick();
    EXPECT_TRUE(ui.hasMessage("The Alabama file builder is not part of this build of Taxloom25."));
    EXPECT_TRUE(calls.empty());

    fillW2("GA");
    for (auto [id, ok] : {std::pair{"", false}, {"1234567890", false}, {"123456789", true}}) {
        calls.clear();
        board->veRpt.setValue("GA Withholding Id", id);
        board->btnExportClick();
        EXPECT_EQ(calls.size(), ok ? 1u : 0u) << id;
    }
}

TEST_F(ButtonsTest, PrintDispatch) {
    chooseState("NY", "New York");
    board->btnPrintClick();
    board->cboReport.itemIndex = 1;  // "Local Summary"
    board->btnPrintClick();
    board->chooseYearly("W2");
    board->btnPrintClick();
    board->chooseYearly("1099");
    board->btnPrintClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"PrintPayTax", "PrintW2Reports", "PrintW2Reports", "Print1099Reports"}));
}

}  // namespace taxloom::testing

namespace taxloom::testing {

// A state processed, another report looked at, the state chosen again: its
// quarter, figures, Print and Export are back. A load of another employer
// or year, another Process or a year typed since forget them, and the
// figures under the grid go with them.
TEST_F(ButtonsTest, AProcessedStateIsKeptUntilTheDataOrEmployerChanges) {
    addEmployee("123-45-6789");
    board->hooks.ProcessUnemployment = [](Board& b) {
        b.qtr.QtrWagesTotal = Currency::fromUnits(196218);
        b.btnPrint.enabled = true;
    };
    chooseState("NY", "New York");
    addStateItem("CT", "2.7");
    board->LoadStateList('Q');
    auto processNY = [&] {
        ASSERT_TRUE(board->chooseState("New York"));
        board->cboQtr.itemIndex = 3;
        board->cboQtrChange();
        board->txtRate.text = "0.0321";
        board->txtMo1.text = "7";
        board->btnProcessClick();
        ASSERT_TRUE(board->btnPrint.enabled);
        ASSERT_NE(board->lblTotals.text.find("wages 196,218.00"), std::string::npos) << board->lblTotals.text;
    };
    board->txtYear.text = "2021";
    processNY();
    const std::string totals = board->lblTotals.text;

    ASSERT_TRUE(board->chooseState("Connecticut"));
    EXPECT_FALSE(board->btnPrint.enabled);
    EXPECT_TRUE(board->lblTotals.text.empty());
    ASSERT_TRUE(board->chooseState("New York"));
    EXPECT_EQ(board->cboQtr.itemIndex, 3);
    EXPECT_EQ(board->txtRate.text, "0.0321");
    EXPECT_EQ(board->txtMo1.text, "7");
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_EQ(board->btnExport.enabled, board->chkElecFile.checked);
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_EQ(board->lblTotals.text, totals);
    EXPECT_EQ(board->qtr.QtrWagesTotal, Currency::fromUnits(196218));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> changes = {
        {"another employer or year loaded", [&] { board->ShowLoadedData(); }},
        {"another state processed",
         [&] {
             ASSERT_TRUE(board->chooseState("Connecticut"));
             board->txtRate.text = "0.02";
             board->btnProcessClick();
         }},
        {"another year typed",
         [&] {
             board->txtYear.text = "2019";
             board->txtYear.modified = true;
             board->txtYearExit();
         }},
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.what);
        board->txtYear.text = "2021";
        processNY();
        c.change();
        if (board->CurrentReport == 35) {
            // Still on the state: nothing of the old figures stays in view.
            EXPECT_TRUE(board->lblTotals.text.empty()) << board->lblTotals.text;
            EXPECT_FALSE(board->btnPrint.enabled);
        }
        ASSERT_TRUE(board->chooseState("New York"));
        EXPECT_FALSE(board->btnPrint.enabled);
        EXPECT_TRUE(board->lblTotals.text.empty());
    }
}

}  // namespace taxloom::testing
