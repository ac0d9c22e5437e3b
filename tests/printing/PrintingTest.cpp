// The values that printing hands to the report engine: the variables of the
// payroll tax report and of the 1099 reports, the datasets of their
// statements (masks, names, order, the 1099 state filter) and the dispatch of
// the print entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "printing/PrintingFixture.h"

namespace taxloom::testing {
namespace {

// ---- QuotedText ----------------------------------------------------------------

TEST(QuotedText, WrapsInSingleQuotesAndDoublesAQuoteInside) {
    EXPECT_EQ(QuotedText("Acme"), "'Acme'");
    EXPECT_EQ(QuotedText(""), "''");
    // A name with an apostrophe still reaches the report whole.
    EXPECT_EQ(QuotedText("O'Neal"), "'O''Neal'");
    report::ReportTemplate t;
    t.setVariable("Company", QuotedText("O'Neal's Feed"));
    EXPECT_EQ(t.variable("Company"), "O'Neal's Feed");
}

// ---- The payroll tax report: variables -----------------------------------------

class PayTaxVars : public PrintingFixture {};

TEST_F(PayTaxVars, FourthQuarterOf2021) {
    chooseState(2, "AL");
    setParam("Account No.", "555-12");
    setParam("Interest Due", "12.5");
    setParam("Penalty Due", "7");
    setParam("Debit/Credit", "-3.25");
    board->qtr.QtrWagesTotal = *Currency::parse("31234.50");
    board->qtr.QtrExcessTotal = *Currency::parse("4100.00");
    board->qtr.QtrTaxableTotal = *Currency::parse("27134.50");
    board->qtr.QtrContribution = *Currency::parse("732.6315");
    board->btnPrintClick();

    ASSERT_EQ(printed.size(), 1u);
    const PrintedReport& p = last();
    EXPECT_EQ(p.templateName(), "rptPayTax.fr3");
    EXPECT_FALSE(p.report.isEmpty());
    EXPECT_EQ(p.var("QtrYr"), "4/21");
    // The page names its period, state and employer as a clerk reads them.
    EXPECT_EQ(p.var("Quarter"), "4th Quarter 2021");
    EXPECT_EQ(p.var("State"), "Alabama");
    EXPECT_EQ(p.var("FedId"), board->employer.EmployerFedId);
    EXPECT_EQ(p.var("Mo1"), "OCTOBER");
    EXPECT_EQ(p.var("Mo2"), "NOVEMBER");
    EXPECT_EQ(p.var("Mo3"), "DECEMBER");
    EXPECT_EQ(p.var("Mo1Qty"), "3");
    EXPECT_EQ(p.var("Mo3Qty"), "2");
    EXPECT_EQ(p.var("AcctNo"), "555-12");
    EXPECT_EQ(p.var("Company"), kEmployerName);
    // Amounts in the general number format: no grouping, no trailing zeros.
    EXPECT_EQ(p.var("Gross"), "31234.5");
    EXPECT_EQ(p.var("Excess"), "4100");
    EXPECT_EQ(p.var("Taxable"), "27134.5");
    EXPECT_EQ(p.var("Due"), "732.6315");
    // Any state but CA, NM and OK prints the grid's rows as typed.
    EXPECT_EQ(p.var("Interest"), "12.5");
    EXPECT_EQ(p.var("Penalty"), "7");
    EXPECT_EQ(p.var("DebitCredit"), "-3.25");
    EXPECT_EQ(p.var("Rate"), ".027");
    EXPECT_EQ(p.var("Surcharge"), "");
    EXPECT_EQ(p.var("SurchargeAmt"), "");
    EXPECT_TRUE(ui.messages.empty());
}

// Iowa and Kansas number their rows ("14. Account No.", "2. Account No.",
// "7. Interest Due"): the printed report carries what those rows hold.
TEST_F(PayTaxVars, NumberedRowsReachTheReport) {
    struct Case {
        int report;
        const char* state;
        const char* accountRow;
    };
    for (const Case& c : {Case{13, "IA", "14. Account No."}, Case{17, "KS", "2. Account No."}}) {
        SCOPED_TRACE(c.state);
        chooseState(c.report, c.state);
        setParam(c.accountRow, "778-01");
        if (c.report == 13) setParam("7. Interest Due", "4.10");
        board->btnPrintClick();
        EXPECT_EQ(last().var("AcctNo"), "778-01");
        if (c.report == 13) {
            EXPECT_EQ(last().var("Interest"), "4.10");
        }
    }
}

TEST_F(PayTaxVars, MonthNamesOfEveryQuarter) {
    const std::vector<std::vector<std::string>> expected = {{"JANUARY", "FEBRUARY", "MARCH"},
                                                            {"APRIL", "MAY", "JUNE"},
                                                            {"JULY", "AUGUST", "SEPTEMBER"},
                                                            {"OCTOBER", "NOVEMBER", "DECEMBER"}};
    chooseState(2, "AL");
    for (int q = 1; q <= 4; ++q) {
        board->cboQtr.itemIndex = q - 1;
        board->txtYear.text = "2019";
        PrintPayTax(*board, capture());
        EXPECT_EQ(last().var("QtrYr"), std::to_string(q) + "/19");
        EXPECT_EQ(last().var("Quarter"),
                  std::vector<std::string>({"1st", "2nd", "3rd", "4th"})[static_cast<size_t>(q - 1)] + " Quarter 2019");
        EXPECT_EQ(QuarterMonthNames(q), expected[static_cast<size_t>(q - 1)]);
        EXPECT_EQ((std::vector<std::string>{last().var("Mo1"), last().var("Mo2"), last().var("Mo3")}),
                  expected[static_cast<size_t>(q - 1)]);
    }
}

TEST_F(PayTaxVars, NoQuarterChosenLeavesThePeriodVariablesUnset) {
    chooseState(2, "AL");
    board->cboQtr.itemIndex = -1;
    PrintPayTax(*board, capture());
    for (const char* name : {"QtrYr", "Quarter", "Mo1", "Mo2", "Mo3", "Mo1Qty", "Mo2Qty", "Mo3Qty"})
        EXPECT_FALSE(last().hasVar(name)) << name;
    EXPECT_TRUE(last().hasVar("Company"));
}

TEST_F(PayTaxVars, CaliforniaNewMexicoOklahomaPrintNoInterestWhateverTheGridHolds) {
    const std::vector<std::pair<int, std::string>> states = {{5, "CA"}, {33, "NM"}, {37, "OK"}};
    for (const auto& [report, code] : states) {
        SCOPED_TRACE(code);
        chooseState(report, code);
        // Whatever rows of these names the state's grid has, they are ignored.
        board->veRpt.setValue("Interest Due", "99");
        board->veRpt.setValue("Penalty Due", "98");
        board->veRpt.setValue("Debit/Credit", "97");
        PrintPayTax(*board, capture());
        EXPECT_EQ(last().var("Interest"), "0.00");
        EXPECT_EQ(last().var("Penalty"), "0.00");
        EXPECT_EQ(last().var("DebitCredit"), "0.00");
    }
}

TEST_F(PayTaxVars, KentuckySurchargeIsThePercentageOfTaxableWages) {
    chooseState(18, "KY");
    // The report's own default row.
    EXPECT_EQ(board->GetParamValue("Surcharge Rate(%)"), "0.075");
    board->qtr.QtrTaxableTotal = *Currency::parse("100000");
    PrintPayTax(*board, capture());
    EXPECT_EQ(last().var("Surcharge"), "0.075");
    EXPECT_EQ(last().var("SurchargeAmt"), "75");

    // Rounded to four decimals half to even: 1000.60 x 0.075% = 0.75045.
    board->qtr.QtrTaxableTotal = *Currency::parse("1000.60");
    PrintPayTax(*board, capture());
    EXPECT_EQ(last().var("SurchargeAmt"), "0.7504");
    board->qtr.QtrTaxableTotal = *Currency::parse("1001.40");  // 0.75105
    PrintPayTax(*board, capture());
    EXPECT_EQ(last().var("SurchargeAmt"), "0.751");
}

TEST_F(PayTaxVars, KentuckySurchargeThatIsNotANumberEndsThePrint) {
    chooseState(18, "KY");
    setParam("Surcharge Rate(%)", "7.5 pct");
    PrintPayTax(*board, capture());
    EXPECT_TRUE(printed.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_NE(ui.messages[0].text.find("7.5 pct"), std::string::npos) << ui.messages[0].text;
}

// ---- The payroll tax report: statement -----------------------------------------

class PayTaxStatementTest : public PrintingFixture {
protected:
    void SetUp() override {
        PrintingFixture::SetUp();
        chooseState(18, "KY");
        page2(1, 11, "111116789", "Zed", "Q", "Young", "5000", "0");
        page2(2, 12, "999990001", "Abe", "", "Adams", "12500.25", "4100.1");
        page2(3, 13, "222226789", "Cora", db::Value(), "Baker", "800", "0");
        page2(4, 14, "333334444", db::Value(), db::Value(), db::Value(), "10", "0");
        // State wages of the W-2 build; employee 12 has two account rows.
        db::execSql(db,
                    "INSERT INTO [W2-RS] (EmpKey, State, TaxWages) VALUES (11, 'KY', 5000), (12, 'KY', 8000),"
                    " (12, 'KY', 4500.25)");
    }
    std::vector<std::string> printedColumn(const std::string& name) {
        PrintPayTax(*board, capture());
        EXPECT_EQ(last().report.rowCount(), board->qReport.recordCount());
        return column(last(), name);
    }
};

TEST_F(PayTaxStatementTest, ColumnsOfTheReport) {
    board->chkSSN.checked = true;
    board->mnuLastFirst.checked = true;
    PrintPayTax(*board, capture());
    const PrintedReport& p = last();
    EXPECT_EQ(p.report.columns(),
              (std::vector<std::string>{"RecNo", "SSN", "Name", "Amt", "Dollar", "Cent", "Excess", "Tax", "ExcessDol",
                                        "ExcessCnt", "Weeks", "WithHold", "Gfield", "FedWages"}));
    // One line per employee even where the W-2 build left two state rows.
    ASSERT_EQ(p.report.rowCount(), 4u);
    EXPECT_EQ(column(p, "Name"), (std::vector<std::string>{" ", "Adams, Abe", "Baker, Cora", "Young, Zed Q"}));
    EXPECT_EQ(column(p, "SSN"), (std::vector<std::string>{"333334444", "999990001", "222226789", "111116789"}));
    EXPECT_EQ(column(p, "Tax"), (std::vector<std::string>{"10", "8400.15", "800", "5000"}));
    EXPECT_EQ(column(p, "FedWages"), (std::vector<std::string>{"", "12500.25", "", "5000"}));
}

TEST_F(PayTaxStatementTest, SsnMaskedUnlessSeeCompleteSsnIsTicked) {
    board->chkSSN.checked = false;
    board->mnuLastFirst.checked = true;
    EXPECT_EQ(printedColumn("SSN"),
              (std::vector<std::string>{"XXX-XX-4444", "XXX-XX-0001", "XXX-XX-6789", "XXX-XX-6789"}));
}

TEST_F(PayTaxStatementTest, SortBySsnUsesTheSsnAsPrinted) {
    board->mnuSSNClick();
    board->chkSSN.checked = true;
    EXPECT_EQ(printedColumn("Name"), (std::vector<std::string>{"Young, Zed Q", "Baker, Cora", " ", "Adams, Abe"}));
    // Masked, the last four digits decide and the name breaks the tie.
    board->chkSSN.checked = false;
    EXPECT_EQ(printedColumn("Name"), (std::vector<std::string>{"Adams, Abe", " ", "Baker, Cora", "Young, Zed Q"}));
}

TEST_F(PayTaxStatementTest, StateAndClassSortAlsoOrderByName) {
    for (auto pick : {&Board::mnuStateClick, &Board::mnuClassClick}) {
        (board.get()->*pick)();
        EXPECT_EQ(printedColumn("Name"), (std::vector<std::string>{" ", "Adams, Abe", "Baker, Cora", "Young, Zed Q"}));
    }
    for (MenuItem* m : {&board->mnuLastFirst, &board->mnuSSN, &board->mnuClass, &board->mnuState}) m->checked = false;
    EXPECT_EQ(PayTaxStatement(*board).sql.find("ORDER BY"), std::string::npos);
}

TEST_F(PayTaxStatementTest, NamesPrintAsLoadedInTheLanguagesOrder) {
    // Page2 holds the names folded for the filing files; UITR as loaded.
    db::execSql(db, "DELETE FROM Page2");
    struct Person {
        int id;
        const char *first, *last, *folded;
    };
    const Person people[] = {{21, "Kenji", "Tanaka", "Tanaka"},       {22, "Liv", "Ødegård", "Odegard"},
                             {23, "Pavel", "Šimek", "Simek"},         {24, "Sean", "O'Malley-Ruiz", "OMalleyRuiz"},
                             {25, "Ida", "Østergaard", "Ostergaard"}, {26, "Anne", "Zeller", "Zeller"}};
    int recNo = 0;
    for (const Person& p : people) {
        ++recNo;
        page2(recNo, p.id, "12345678" + std::to_string(recNo), p.first, "", p.folded, "100", "0");
        db::execSql(db, "INSERT INTO UITR (Id, FirstName, LastName) VALUES (?, ?, ?)", {p.id, p.first, p.last});
    }
    board->chkSSN.checked = true;
    board->mnuLastFirstClick();
    EXPECT_EQ(printedColumn("Name"), (std::vector<std::string>{"O'Malley-Ruiz, Sean", "Ødegård, Liv", "Østergaard, Ida",
                                                               "Šimek, Pavel", "Tanaka, Kenji", "Zeller, Anne"}));
}

TEST_F(PayTaxStatementTest, DatabaseErrorEndsThePrintWithItsMessage) {
    db::execSql(db, "DROP TABLE Page2");
    PrintPayTax(*board, capture());
    EXPECT_TRUE(printed.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
}

// ---- The Print button ------------------------------------------------------------

TEST_F(PrintingFixture, PrintButtonOfAStateReportPrintsThePayrollTaxReport) {
    std::vector<std::string> w2;
    board->hooks.PrintW2Reports = [&](Board&) { w2.push_back("w2"); };
    chooseState(35, "NY");
    ASSERT_GE(board->cboReport.items.size(), 1u);
    board->cboReport.itemIndex = 0;
    board->btnPrintClick();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(last().templateName(), "rptPayTax.fr3");
    EXPECT_EQ(last().title, "New York Payroll Tax Report");

    auto local = std::find(board->cboReport.items.begin(), board->cboReport.items.end(), "Local Summary");
    ASSERT_NE(local, board->cboReport.items.end());
    board->cboReport.itemIndex = static_cast<int>(local - board->cboReport.items.begin());
    board->btnPrintClick();
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(w2.size(), 1u);
}

TEST_F(PrintingFixture, MissingTemplateGivesAnEmptyReportAndNoError) {
    board->folders.ReportsDir = std::filesystem::temp_directory_path() / "taxloom-no-reports-here";
    chooseState(2, "AL");
    PrintPayTax(*board, capture());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(last().report.isEmpty());
    EXPECT_TRUE(ui.messages.empty());
    // The variables are still set; the report just has nothing to show them in.
    EXPECT_EQ(last().var("Company"), kEmployerName);
    EXPECT_EQ(LastReportTemplateFile().filename(), "rptPayTax.fr3");
}

TEST_F(PrintingFixture, UnknownKindIsRefused) {
    EXPECT_THROW(ShowReportTemplate(*board, {}, "rptPayTax.fr3", "NoSuchKind", capture()), std::invalid_argument);
    EXPECT_TRUE(IsReportKindKnown("Instr1099"));
}

// ---- The 1099 reports ----------------------------------------------------------

class Print1099 : public PrintingFixture {
protected:
    void SetUp() override {
        PrintingFixture::SetUp();
        // A company, a person and an interest-only payee in Kentucky; one in Ohio.
        payee(1, "Delgado Consulting", "Delgado Consulting Group", db::Value(), db::Value(), "KY", "12-3456789",
              "12345.67");
        payee(2, "Okafor, Ruth", db::Value(), "Ruth", "Okafor", "KY", "123-45-6789", "4800", "250", true);
        payee(3, "First Federal", "", db::Value(), db::Value(), "KY", "61-7654321", "0", "0");
        payee(4, "Buckeye Hauling", "", "Tom", "Hauser", "OH", "555-44-3333", "900");
        // Nonemployee compensation (Box7) for the company and Tom Hauser, with
        // state fields for the company.
        db::execSql(db, "UPDATE Misc1099 SET Box7 = 2200 WHERE Id IN (1, 4)");
        db::execSql(db, "UPDATE Misc1099 SET Box15 = 88, Box16 = 'KY 12345', Box17 = 2200 WHERE Id = 1");
        // Its one state tax withheld, with rents and compensation, was
        // withheld from the compensation (Process asks; the answer is kept).
        db::execSql(db, "UPDATE Misc1099 SET WithheldOn = 'NEC' WHERE Id = 1");
    }
    std::vector<std::string> names() {
        auto n = column(last(), "Name");
        std::sort(n.begin(), n.end());
        return n;
    }
};

TEST_F(Print1099, VariablesAndStatusOfAFormsPrint) {
    // The employer's values are reloaded: a change since the start shows.
    db::execSql(db, "UPDATE Company SET sLegalAddr1 = '77 New Circle Rd'");
    choose1099("1099-NEC", "IRS", "NEC Universal");
    Print1099Reports(*board, capture());
    ASSERT_EQ(printed.size(), 1u);
    const PrintedReport& p = last();
    EXPECT_EQ(p.templateName(), "rptNec1099.fr3");
    EXPECT_EQ(p.var("Title1"), "Copy 2 For Recipient State");
    EXPECT_EQ(p.var("Title2"), "Copy B For Recipient");
    EXPECT_EQ(p.var("CoName"), kEmployerName);
    EXPECT_EQ(p.var("CoAdd1"), "77 New Circle Rd");
    EXPECT_EQ(p.var("CoAdd2"), "Suite 4");
    EXPECT_EQ(p.var("CoCityStZip"), "Lexington, KY 40511");
    EXPECT_EQ(p.var("CoPhone"), "859-555-0142");
    EXPECT_EQ(p.var("CoFedId"), "61-1234567");
    EXPECT_EQ(p.report.columns(),
              (std::vector<std::string>{"Id", "Name", "Add1", "Add2", "Add3", "Add4", "Street", "CityStZip", "TaxId",
                                        "TINnot", "Box1", "Box3", "Box4", "Box5", "Box6", "Box7"}));
    // A person's name is first and last name; otherwise the vendor's name.
    // The 1099-NEC goes to the payees with nonemployee compensation.
    EXPECT_EQ(names(), (std::vector<std::string>{"Delgado Consulting", "Tom Hauser"}));
    EXPECT_EQ(column(p, "TINnot"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(column(p, "CityStZip")[0], "Frankfort, KY 40601");
    // The forms show the full TaxId.
    EXPECT_EQ(column(p, "TaxId")[1], "555-44-3333");
    // The status says what is under way, and is cleared once the preview
    // has closed.
    ASSERT_GE(ui.statuses.size(), 3u);
    EXPECT_EQ(ui.statuses[ui.statuses.size() - 3], "Building the report...");
    EXPECT_EQ(ui.statuses[ui.statuses.size() - 2], "Printing the report...");
    EXPECT_EQ(ui.statuses.back(), "");
    EXPECT_GE(ui.eventsProcessed, 2);
}

TEST_F(Print1099, StateFilterForEveryFormType) {
    struct Case {
        std::string type, toPrint, file;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        // Forms only for the payees with amounts of the form.
        {"1099-NEC", "NEC 2UP", "IRS", {"Delgado Consulting", "Tom Hauser"}},
        {"1099-NEC", "NEC Universal", "KY", {"Delgado Consulting"}},
        {"1099-MISC", "MISC Universal", "IRS", {"Delgado Consulting", "Ruth Okafor", "Tom Hauser"}},
        {"1099-MISC", "MISC 2UP", "OH", {"Tom Hauser"}},
        // Interest forms only for payees with interest.
        {"1099-INT", "Interest Universal", "IRS", {"Delgado Consulting", "Ruth Okafor", "Tom Hauser"}},
        {"1099-INT", "Interest Universal", "KY", {"Delgado Consulting", "Ruth Okafor"}},
        {"1099-INT", "Interest Universal", "TX", {}},
        {"1099-NEC", "Summary", "OH", {"Tom Hauser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.toPrint + " " + c.file);
        choose1099(c.type, c.file, c.toPrint);
        printed.clear();
        Print1099Reports(*board, capture());
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(last().report.rowCount(), c.names.size());
    }
}

TEST_F(Print1099, TemplateAndKindOfEachReportToPrint) {
    struct Case {
        std::string type, toPrint, file;
        bool company;  // the 1099 kind's variables (payer's address)
    };
    const std::vector<Case> cases = {
        {"1099-NEC", "NEC Universal", "rptNec1099.fr3", true},
        {"1099-NEC", "NEC 2UP", "rptNec10992up.fr3", true},
        {"1099-MISC", "MISC Universal", "rptMisc1099.fr3", true},
        {"1099-MISC", "MISC 2UP", "rptMisc10992up.fr3", true},
        {"1099-INT", "Interest Universal", "rptInt1099.fr3", true},
        {"1099-NEC", "Summary", "rptSum1099.fr3", false},
        {"1099-NEC", "NEC Instructions", "rptInstr1099.fr3", false},
        {"1099-MISC", "MISC Instructions", "rptInstr1099.fr3", false},
        {"1099-INT", "INT Instructions", "rptInstr1099.fr3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toPrint);
        choose1099(c.type, "IRS", c.toPrint);
        printed.clear();
        Print1099Reports(*board, capture());
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(last().templateName(), c.file);
        EXPECT_FALSE(last().report.isEmpty());
        EXPECT_EQ(last().hasVar("CoAdd1"), c.company);
        if (c.toPrint == "Summary") {
            EXPECT_EQ(last().var("CoName"), kEmployerName);
        }
        if (c.file == "rptInstr1099.fr3") {
            EXPECT_TRUE(last().report.variables().empty());
        }
        EXPECT_GT(last().report.rowCount(), 0u);
    }
    // Anything else prints nothing and says nothing.
    choose1099("1099-NEC", "IRS", "W2 Universal");
    printed.clear();
    Print1099Reports(*board, capture());
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// The 1099-NEC form shows the payee's nonemployee compensation in box 1,
// never the rents of Box1, and its state boxes 5 to 7 from the state fields.
TEST_F(Print1099, NecFormBoxesComeFromTheCompensationAndStateFields) {
    choose1099("1099-NEC", "KY", "NEC Universal");
    Print1099Reports(*board, capture());
    const PrintedReport& p = last();
    ASSERT_EQ(p.report.rowCount(), 1u);
    EXPECT_EQ(column(p, "Box1"), (std::vector<std::string>{"2200"}));
    EXPECT_EQ(column(p, "Box5"), (std::vector<std::string>{"88"}));
    EXPECT_EQ(column(p, "Box6"), (std::vector<std::string>{"KY 12345"}));
    EXPECT_EQ(column(p, "Box7"), (std::vector<std::string>{"2200"}));
}

// The boxes whose numbers or names changed are labelled as the tax year's
// forms have them: the 1099-MISC of 2021, of Rev. January 2022 (FATCA in box
// 13) and of 2025 (golden parachute payments moved to the 1099-NEC's box 3);
// a year the rules do not hold prints the 2021 forms.
TEST(Form1099BoxLabels, FollowTheTaxYearsForms) {
    struct Case {
        int year;
        const char* golden;
        const char* nqdc;
        const char* stateTax;
        const char* stateIncome;
        const char* necBox3;
        const char* necBox1 = "1 Nonemployee compensation";
        const char* misc14 = "";  // the 2026 box, empty before
    };
    for (const Case& c : {
             Case{2021, "13 Excess golden parachute payments", "14 Nonqualified deferred compensation",
                  "15 State tax withheld", "17 State income", "3"},
             Case{2023, "14 Excess golden parachute payments", "15 Nonqualified deferred compensation",
                  "16 State tax withheld", "18 State income", "3"},
             Case{2025, "14 Reserved", "15 Nonqualified deferred compensation", "16 State tax withheld",
                  "18 State income", "3 Excess golden parachute payments"},
             Case{1999, "13 Excess golden parachute payments", "14 Nonqualified deferred compensation",
                  "15 State tax withheld", "17 State income", "3"},
             // Rev. December 2026: box 14 turns to overtime, the 1099-NEC's
             // compensation to box 1a.
             Case{2026, "14 Reserved", "15 Nonqualified deferred compensation", "16 State tax withheld",
                  "18 State income", "3 Excess golden parachute payments", "1a Nonemployee compensation",
                  "14 Qualified overtime compensation"},
         }) {
        std::map<std::string, std::string> labels;
        for (const auto& [name, label] : Misc1099BoxLabels(c.year)) labels[name] = label;
        EXPECT_EQ(labels["LabelGolden"], c.golden) << c.year;
        EXPECT_EQ(labels["LabelNqdc"], c.nqdc) << c.year;
        EXPECT_EQ(labels["LabelStateTax"], c.stateTax) << c.year;
        EXPECT_EQ(labels["LabelStateIncome"], c.stateIncome) << c.year;
        EXPECT_EQ(labels["LabelNecBox3"], c.necBox3) << c.year;
        EXPECT_EQ(labels["LabelNecBox1"], c.necBox1) << c.year;
        EXPECT_EQ(labels["LabelMisc14"], c.misc14) << c.year;
        // One layout of each form: its old boxes or the revision's.
        EXPECT_EQ(labels["MiscBox13Whole"].empty(), !labels["LabelMisc13a"].empty()) << c.year;
        EXPECT_EQ(labels["NecBox1Whole"].empty(), !labels["LabelNec1b"].empty()) << c.year;
    }
}

// The 2026 forms print the boxes their revisions added, empty (the program
// keeps no tips or overtime of a payee), and the 1099-NEC's compensation in
// box 1a; the 2025 forms keep their own layout. Each amount is drawn once:
// the one layout or the other, never both.
TEST_F(Print1099, The2026FormsPrintTheirRevisedBoxesOnce) {
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    struct Case {
        const char *type, *toPrint, *year;
        std::vector<std::string> present, absent;
    };
    for (const Case& c : {
             Case{"1099-NEC",
                  "NEC Universal",
                  "2026",
                  {"1a Nonemployee compensation", "1b Cash tips", "1c Treasury tipped occupation code(s)",
                   "1d Qualified overtime compensation", "3 Excess golden parachute payments"},
                  {"\n1 Nonemployee compensation"}},
             Case{"1099-NEC", "NEC 2UP", "2026", {"1a Nonemployee compensation", "1b Cash tips"}, {}},
             Case{"1099-NEC", "NEC Universal", "2025", {"\n1 Nonemployee compensation"}, {"1a ", "1b Cash tips"}},
             Case{"1099-MISC",
                  "MISC Universal",
                  "2026",
                  {"13a Cash tips", "13b Treasury tipped occupation code(s)", "14 Qualified overtime compensation",
                   "15 Nonqualified deferred compensation", "FATCA filing requirement"},
                  {"14 Reserved"}},
             Case{"1099-MISC", "MISC 2UP", "2026", {"13a Cash tips", "14 Qualified overtime compensation"}, {}},
             Case{"1099-MISC", "MISC Universal", "2025", {"14 Reserved", "FATCA filing requirement"}, {"13a "}},
         }) {
        SCOPED_TRACE(std::string(c.toPrint) + " " + c.year);
        choose1099(c.type, "KY", c.toPrint);
        setParam("Tax Year", c.year);
        printed.clear();
        Print1099Reports(*board, capture());
        ASSERT_EQ(printed.size(), 1u) << (ui.messages.empty() ? "" : ui.messages.back().text);
        const std::string text = "\n" + last().report.render().allText();
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
        // Delgado's 2,200.00 of compensation (and of Kentucky income) and 88.00
        // of Kentucky tax, on each copy of the 1099-NEC page: as often in 2026
        // as in 2025; the tax withheld from the compensation is on no 1099-MISC.
        const bool twoUp = std::string(c.toPrint).find("2UP") != std::string::npos;
        const bool nec = std::string(c.type) == "1099-NEC";
        EXPECT_EQ(count(text, "88.00"), nec ? (twoUp ? 1u : 2u) : 0u);
        const std::size_t forms = last().report.rowCount() * (twoUp ? 1u : 2u);
        EXPECT_EQ(count(text, "FATCA filing requirement"), std::string(c.type) == "1099-MISC" ? forms : 0u);
        EXPECT_EQ(count(text, "4 Federal income tax withheld"), forms);
    }
}

TEST_F(Print1099, SummaryMasksAnSsnButKeepsAnEin) {
    choose1099("1099-MISC", "IRS", "Summary");
    Print1099Reports(*board, capture());
    EXPECT_EQ(column(last(), "TaxId"),
              (std::vector<std::string>{"12-3456789", "XXX-XX-6789", "61-7654321", "XXX-XX-3333"}));
    // The company name first, else first and last name, else the vendor's name.
    EXPECT_EQ(column(last(), "Name"),
              (std::vector<std::string>{"Delgado Consulting Group", "Ruth Okafor", "First Federal", "Tom Hauser"}));
    EXPECT_EQ(last().report.columns().size(), 26u);

    choose1099("1099-MISC", "IRS", "Summary (SSN)");
    Print1099Reports(*board, capture());
    EXPECT_EQ(column(last(), "TaxId"),
              (std::vector<std::string>{"12-3456789", "123-45-6789", "61-7654321", "555-44-3333"}));
}

TEST_F(Print1099, StateFilterIsAValueNotPartOfTheStatement) {
    ReportStatement s = Forms1099Statement("NE", "KY' OR 'a'='a");
    EXPECT_EQ(s.sql.find("KY"), std::string::npos);
    ASSERT_EQ(s.params.size(), 1u);
    choose1099("1099-NEC", "KY' OR 'a'='a", "NEC Universal");
    Print1099Reports(*board, capture());
    EXPECT_EQ(last().report.rowCount(), 0u);
    EXPECT_TRUE(Forms1099Statement("XX", "").empty());
}

}  // namespace
}  // namespace taxloom::testing
