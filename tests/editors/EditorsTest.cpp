// The 1099, employer and payroll editors on a board with a real database.
#include <gtest/gtest.h>

#include <functional>

#include "../fire/FireFixture.h"
#include "../mainwindow/BoardFixture.h"
#include "editing/Edit1099Company.h"
#include "editing/PayrollEditor.h"
#include "platform/db/Query.h"
#include "mainwindow/QuarterOfBoard.h"
#include "support/TableSnapshot.h"

namespace taxloom::testing {
namespace {

std::string& field(BoundForm& f, const char* name) { return FindBound(f, name)->text; }

// ---- 1099 Edit ---------------------------------------------------------------

class Edit1099Test : public FireTest {};

TEST_F(Edit1099Test, ChoosingEditingAndClosingRebuildsTheFireRecords) {
    vendor(7, "O'Malley Plumbing", "", "", "27-4410583", "19 Canal Street", "Providence", "RI", "02903");
    vendor(8, "No Amounts Co", "", "", "27-0000000", "1 Road", "Dover", "DE", "19901");
    amounts(7, {{7, "1500.00"}});
    Edit1099Editor ed(*board);
    ed.FormCreate();
    ASSERT_EQ(ed.lstPeople.size(), 1u);  // payees with 1099 amounts only
    EXPECT_EQ(ed.lstPeople[0].key, 7);
    EXPECT_EQ(ed.sbMain[0], " Select a person or company from the list");

    // Saving before a payee is chosen writes nothing.
    EXPECT_FALSE(ed.btnDemoSaveClick());
    EXPECT_FALSE(ed.btn1099SaveClick());

    ed.lstPeopleClick(0);
    EXPECT_EQ(ed.Edit1099VendorId, 7);
    EXPECT_EQ(field(ed.form, "s1_Name"), "O'Malley Plumbing");
    EXPECT_EQ(field(ed.form, "c2_Box7"), "1500.00");
    EXPECT_EQ(field(ed.form, "c2_Box1"), "");
    EXPECT_EQ(ed.sbMain[0], " Reviewing 1099 data");
    EXPECT_EQ(ed.sbMain[1], "  O'Malley Plumbing");

    field(ed.form, "s1_City") = "Newport";
    ASSERT_TRUE(ed.btnDemoSaveClick());
    EXPECT_EQ(ed.sbMain[0], " Demographic data has been saved");
    EXPECT_EQ(ed.sbMain[1], "  O'Malley Plumbing");
    EXPECT_EQ(db::scalar(db, "SELECT City FROM Vendor WHERE Id = 7").asString(), "Newport");
    EXPECT_EQ(db::scalar(db, "SELECT City FROM Vendor WHERE Id = 8").asString(), "Dover");

    field(ed.form, "c2_Box7") = "2500.25";
    FindBound(ed.form, "b2_TINnot")->checked = true;
    ASSERT_TRUE(ed.btn1099SaveClick());
    EXPECT_EQ(db::scalar(db, "SELECT Box7 FROM Misc1099 WHERE Id = 7").asCurrency(), Currency::fromCents(250025));
    EXPECT_EQ(db::scalar(db, "SELECT TINnot FROM Misc1099 WHERE Id = 7").asInt(), 1);

    // A typed amount that is not an amount is refused, not written as NULL.
    field(ed.form, "c2_Box7") = "2,600.00";
    EXPECT_FALSE(ed.btn1099SaveClick());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("Box 7"), std::string::npos);
    EXPECT_EQ(db::scalar(db, "SELECT Box7 FROM Misc1099 WHERE Id = 7").asCurrency(), Currency::fromCents(250025));

    ASSERT_TRUE(ed.FormCloseQuery());
    EXPECT_EQ(ed.sbMain[0], " Processing complete!");
    // The rebuilt NEC file carries the edited amount in the payee record.
    auto b = db::scalar(db, "SELECT Record FROM wrkFileOut WHERE substr(Record, 1, 1) = 'B'").asString();
    ASSERT_FALSE(b.empty());
    EXPECT_NE(b.find("000000250025"), std::string::npos);
}

TEST_F(Edit1099Test, NoAmountsShowsSoAndClosingStillRebuilds) {
    db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (1, 'OLD', 'old')");
    Edit1099Editor ed(*board);
    ed.FormCreate();
    EXPECT_TRUE(ed.lstPeople.empty());
    EXPECT_EQ(ed.sbMain[0], " No 1099 data was found");
    EXPECT_TRUE(ed.FormCloseQuery());
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM wrkFileOut WHERE Record = 'old'").asInt(), 0);
}

// Typing not saved goes only on the user's word: closing and choosing
// another payee ask, No offered; No keeps the typing and changes no table.
TEST_F(Edit1099Test, TypingNotSavedIsKeptUnlessTheUserLetsItGo) {
    vendor(7, "O'Malley Plumbing", "", "", "27-4410583", "19 Canal Street", "Providence", "RI", "02903");
    vendor(8, "Rivera Landscaping LLC", "", "", "84-2231907", "402 Mesa Drive", "Tucson", "AZ", "85701");
    amounts(7, {{7, "1500.00"}});
    amounts(8, {{7, "800.00"}});
    Edit1099Editor ed(*board);
    ed.FormCreate();
    ed.lstPeopleClick(0);
    field(ed.form, "c2_Box7") = "1600.00";
    field(ed.form, "s1_City") = "Newport";
    EXPECT_EQ(ed.UnsavedChanges(), (std::vector<std::string>{"Demographics: City", "1099: Box7"}));
    const auto before = test::AllTablesSnapshot(db);

    ui.answers = {false, false};
    ed.lstPeopleClick(1);
    EXPECT_EQ(ed.lstPeopleIndex, 0);
    EXPECT_FALSE(ed.FormCloseQuery());
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[1],
              "The changes to O'Malley Plumbing are not saved (Demographics: City; 1099: Box7). Do you want to "
              "close the window and lose them?");
    EXPECT_EQ(ui.questionDefaults[1], DefaultAnswer::No);
    EXPECT_EQ(field(ed.form, "c2_Box7"), "1600.00");
    EXPECT_EQ(test::AllTablesSnapshot(db), before);

    // Yes: the window closes showing the payee as saved next time.
    ui.answers = {true};
    EXPECT_TRUE(ed.FormCloseQuery());
    EXPECT_EQ(field(ed.form, "c2_Box7"), "1500.00");
    EXPECT_EQ(db::scalar(db, "SELECT Box7 FROM Misc1099 WHERE Id = 7").asCurrency(), Currency::fromUnits(1500));
}

// ---- Employer Edit -----------------------------------------------------------

class EditCompanyTest : public BoardTest {};

TEST_F(EditCompanyTest, SaveUpdatesTheRowAndTheEmployerValues) {
    db::execSql(
        db,
        "INSERT INTO Company (Id, sLegalName, sFederalNum, StateTaxId) VALUES (1, 'Old Name', '11-1111111', 'ST9')");
    EditCompanyEditor ed(*board);
    ed.FormCreate();
    EXPECT_EQ(field(ed.form, "s1_sLegalName"), "Old Name");
    EXPECT_EQ(field(ed.form, "k1_Id"), "1");
    field(ed.form, "s1_sLegalName") = "Smith & O'Neil, Inc.";
    field(ed.form, "s1_sFederalNum") = "22-2222222";
    ASSERT_TRUE(ed.btnSaveClick());
    EXPECT_EQ(board->employer.EmployerLegalName, "Smith & O'Neil, Inc.");
    EXPECT_EQ(board->employer.EmployerFedId, "22-2222222");
    // Columns not on the form stay.
    EXPECT_EQ(db::scalar(db, "SELECT StateTaxId FROM Company WHERE Id = 1").asString(), "ST9");
}

TEST_F(EditCompanyTest, ClosingWithoutSaveAsksAboutTheTyping) {
    db::execSql(db, "INSERT INTO Company (Id, sLegalName, sFederalNum) VALUES (1, 'Old Name', '11-1111111')");
    EditCompanyEditor ed(*board);
    ed.FormCreate();
    EXPECT_TRUE(ed.FormCloseQuery());  // nothing typed: no question
    EXPECT_TRUE(ui.questions.empty());
    field(ed.form, "s1_sFederalNum") = "22-2222222";
    ui.answers = {false};
    EXPECT_FALSE(ed.FormCloseQuery());
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              "The changes to the employer are not saved (Employer: sFederalNum). Do you want to close the window "
              "and lose them?");
    EXPECT_EQ(ui.questionDefaults[0], DefaultAnswer::No);
    ui.answers = {true};
    EXPECT_TRUE(ed.FormCloseQuery());
    EXPECT_EQ(db::scalar(db, "SELECT sFederalNum FROM Company").asString(), "11-1111111");
}

TEST_F(EditCompanyTest, SaveOnANewDatabaseCreatesRowOne) {
    EditCompanyEditor ed(*board);
    ed.FormCreate();
    EXPECT_EQ(field(ed.form, "k1_Id"), "");
    field(ed.form, "s1_sLegalName") = "New Co";
    ASSERT_TRUE(ed.btnSaveClick());
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM Company").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT sLegalName FROM Company WHERE Id = 1").asString(), "New Co");
    EXPECT_EQ(board->employer.EmployerLegalName, "New Co");
}

// ---- Payroll editor ----------------------------------------------------------

TEST(UitrExcessTest, CarriesExcessQuarterToQuarter) {
    struct Case {
        long long a[4], x[4];
    };
    const Case cases[] = {
        {{5000, 4000, 3000, 0}, {0, 2000, 3000, 0}},
        {{8000, 0, 1000, 0}, {1000, 0, 1000, 0}},
        {{7000, 0, 0, 1}, {0, 0, 0, 1}},
        {{1000, 1000, 1000, 1000}, {0, 0, 0, 0}},
        {{-500, 8000, 0, 0}, {0, 500, 0, 0}},
    };
    for (const auto& c : cases) {
        Currency a[4], x[4];
        for (int i = 0; i < 4; ++i) a[i] = Currency::fromUnits(c.a[i]);
        UitrExcess(a, Currency::fromUnits(7000), x);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i], Currency::fromUnits(c.x[i])) << c.a[0] << " q" << i + 1;
    }
}

class PayrollEditorTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board->ReportIsUnemployment = true;  // a state report, processed
        board->cboQtr.items = {"1", "2", "3", "4"};
        board->cboQtr.itemIndex = 1;  // second quarter
        board->qtr.UIWageBase = Currency::fromUnits(7000);
        board->qtr.UIRate = *Decimal::parse(".02");
        for (int id : {1, 2, 3})
            db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (?, ?)", {id, "E" + std::to_string(id)});
        uitr(1, "Baker", "Ann", 3000, 4000);
        uitr(2, "Adams", "Bob", 1000, 2500);
        uitr(3, "Cole", "Cy", 5000, 0);  // no wages in the quarter: not listed
        db::execSql(db, "INSERT INTO [W2-RW] (EmpKey, FedWages) VALUES (2, 99999)");
        db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, TaxWages) VALUES (2, 99999)");
        BuildPage2(*board);
    }
    void uitr(int id, const char* last, const char* first, int amt1, int amt2) {
        db::execSql(db,
                    "INSERT INTO UITR (Id, SSN, FirstName, LastName, Amt1, Excess1, Amt2, Excess2, Amt3, Excess3, "
                    "Amt4, Excess4, Weeks, Hours, JobTitle, Rate) VALUES (?, '111-22-3333', ?, ?, ?, 0, ?, 0, 0, 0, "
                    "0, 0, '0', 12, 'Clerk', '15.5')",
                    {id, first, last, amt1, amt2});
    }
    // Every row of the tables the editor may write, as text, in key order.
    std::string tables() {
        std::string out;
        for (const char* sql :
             {"SELECT * FROM UITR ORDER BY Id", "SELECT * FROM [W2-RW] ORDER BY EmpKey",
              "SELECT * FROM [W2-RS] ORDER BY EmpKey", "SELECT nKey, JobTitle, Rate FROM Employee ORDER BY nKey",
              "SELECT * FROM Page2 ORDER BY Id"}) {
            db::Query q(db);
            q.setSql(sql);
            q.open();
            for (const auto& r : q.rows()) {
                for (const auto& v : r.values()) out += (v.isNull() ? "NULL" : v.asString()) + "|";
                out += "\n";
            }
            out += "--\n";
        }
        return out;
    }
    int indexOf(PayrollEditor& ed, const std::string& text) {
        for (size_t i = 0; i < ed.lstStaffItems.size(); ++i)
            if (ed.lstStaffItems[i].text == text) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(PayrollEditorTest, ListsTheQuartersEmployeesAndClosingWritesEverythingBack) {
    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    ASSERT_EQ(ed.lstStaffItems.size(), 2u);
    EXPECT_EQ(ed.lstStaffItems[0].text, "Adams, Bob");
    EXPECT_EQ(ed.lstStaffItems[1].text, "Baker, Ann");
    EXPECT_EQ(ed.MaxUitrId, 3);
    // The seasonal mark is Colorado's alone; another state does not show it.
    EXPECT_EQ(ed.chkGfield.text, "Seasonal Wages");
    EXPECT_FALSE(ed.chkGfield.visible);

    ed.lstStaffClick(1);  // Baker
    // Amounts show their two decimals.
    EXPECT_EQ(ed.txtAmt[0].text, "3000.00");
    EXPECT_EQ(ed.txtHourRate.text, "15.50");
    ed.txtAmt[1].text = "6000";
    ed.txtAmtExit(2);
    EXPECT_EQ(ed.txtAmt[1].text, "6000.00");
    EXPECT_EQ(ed.txtExcess[1].text, "2000.00");
    EXPECT_EQ(ed.txtTtlAmt.text, "9000.00");
    ed.txtWithHold.text = "25.50";
    ed.txtWithHoldExit();
    ed.txtTitle.text = "O'Neil's helper";
    ed.txtTitleExit();
    // A bad number is refused before anything is stored.
    ed.txtHourRate.text = "abc";
    EXPECT_THROW(ed.txtHourRateExit(), ConversionError);

    ed.lstStaffClick(0);  // Adams: delete
    ed.btnDeleteClick();
    EXPECT_EQ(ed.lstStaffItems.size(), 1u);
    // After a removal the next item shows its own row.
    ed.lstStaffClick(0);
    EXPECT_EQ(ed.txtLast.text, "Baker");

    ASSERT_TRUE(ed.FormClose());
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM UITR").asInt(), 1);  // Adams removed, Cole not listed
    EXPECT_EQ(db::scalar(db, "SELECT Amt2 FROM UITR WHERE Id = 1").asCurrency(), Currency::fromUnits(6000));
    EXPECT_EQ(db::scalar(db, "SELECT Excess2 FROM UITR WHERE Id = 1").asCurrency(), Currency::fromUnits(2000));
    EXPECT_EQ(db::scalar(db, "SELECT WithHold FROM UITR WHERE Id = 1").asCurrency(), Currency::fromCents(-2550));
    EXPECT_EQ(db::scalar(db, "SELECT Hours FROM UITR WHERE Id = 1").asCurrency(), Currency::fromUnits(12));
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 1").asCurrency(), Currency::fromUnits(6000));
    EXPECT_EQ(db::scalar(db, "SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 1").asCurrency(), Currency::fromUnits(6000));
    // The removed employee's W-2 rows stay as they were.
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 2").asCurrency(), Currency::fromUnits(99999));
    EXPECT_EQ(db::scalar(db, "SELECT JobTitle FROM Employee WHERE nKey = 1").asString(), "O'Neil's helper");
    EXPECT_EQ(db::scalar(db, "SELECT Rate FROM Employee WHERE nKey = 1").asString(), "15.5");
    // The totals and detail lines are recomputed from the edited rows.
    EXPECT_EQ(board->qtr.QtrWagesTotal, Currency::fromUnits(6000));
    EXPECT_EQ(board->qtr.QtrTaxableTotal, Currency::fromUnits(4000));
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM Page2").asInt(), 1);
}

// Delete asks first, naming who goes and what with them, No offered; No
// changes nothing. A removal also leaves the month counts that the printed
// report and the files show.
TEST_F(PayrollEditorTest, DeleteAsksFirstAndTheMonthCountsLoseTheRemoved) {
    db::execSql(db, "UPDATE UITR SET Mo1 = 1, Mo2 = 1, Mo3 = 0 WHERE Id = 2");
    db::execSql(db, "UPDATE UITR SET Mo1 = 1, Mo2 = 0, Mo3 = 1 WHERE Id = 1");
    board->txtMo1.text = "2";
    board->txtMo2.text = "1";
    board->txtMo3.text = "1";
    const auto before = test::AllTablesSnapshot(db);

    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    ed.lstStaffClick(indexOf(ed, "Adams, Bob"));
    ui.answers = {false};
    ed.btnDeleteClick();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              "This removes Bob Adams (SSN 111-22-3333) from the quarter's report: wages of 2500 with excess of 0, "
              "counted as paid in month 1, month 2. The removal is written when the window closes and cannot be "
              "undone. Do you want to remove this employee?");
    EXPECT_EQ(ui.questionDefaults[0], DefaultAnswer::No);
    EXPECT_EQ(ed.lstStaffItems.size(), 2u);
    ASSERT_TRUE(ed.FormClose());
    EXPECT_EQ(test::AllTablesSnapshot(db), before);
    EXPECT_EQ(board->txtMo1.text, "2");

    PayrollEditor again(*board);
    ASSERT_TRUE(again.FormCreate());
    again.lstStaffClick(indexOf(again, "Adams, Bob"));
    ui.answers = {true};
    again.btnDeleteClick();
    EXPECT_EQ(again.lstStaffItems.size(), 1u);
    ASSERT_TRUE(again.FormClose());
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM UITR WHERE Id = 2").asInt(), 0);
    EXPECT_EQ(board->txtMo1.text, "1");
    EXPECT_EQ(board->txtMo2.text, "0");
    EXPECT_EQ(board->txtMo3.text, "1");
}

TEST_F(PayrollEditorTest, WithholdingSignsAndAnEmptiedBoxKeepsTheValue) {
    struct Case {
        const char* typed;
        long long storedCents;
    };
    for (const Case& c : {Case{"25.50", -2550}, Case{"-25.50", -2550}, Case{"", 0}}) {
        db::execSql(db, "DELETE FROM UITR");
        uitr(1, "Baker", "Ann", 3000, 4000);
        BuildPage2(*board);
        PayrollEditor ed(*board);
        ASSERT_TRUE(ed.FormCreate());
        ed.lstStaffClick(indexOf(ed, "Baker, Ann"));
        ed.txtWithHold.text = c.typed;
        ed.txtWithHoldExit();
        ASSERT_TRUE(ed.FormClose());
        EXPECT_EQ(db::scalar(db, "SELECT WithHold FROM UITR WHERE Id = 1").asCurrency(),
                  Currency::fromCents(c.storedCents))
            << c.typed;
    }
}

// The SSN shows its last four digits until "See Complete SSN" is ticked,
// and a masked box keeps no text; the withholding shows as the positive
// amount the forms show.
TEST_F(PayrollEditorTest, TheSsnIsMaskedUntilAskedAndWithholdingShowsPositive) {
    db::execSql(db, "UPDATE Page2 SET WithHold = -12.5 WHERE Id = 1");
    board->chkSSN.checked = false;
    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    EXPECT_EQ(ed.chkSeeSSN.text, "See Complete SSN");
    EXPECT_FALSE(ed.chkSeeSSN.checked);
    ed.lstStaffClick(indexOf(ed, "Baker, Ann"));
    EXPECT_EQ(ed.txtSSN.text, "XXX-XX-3333");
    EXPECT_FALSE(ed.ssnShown());
    EXPECT_EQ(ed.txtWithHold.text, "12.50");
    ed.txtSSNExit();  // leaving the masked box stores nothing
    EXPECT_FALSE(ed.edited());

    ed.chkSeeSSN.checked = true;
    ed.chkSeeSSNClick();
    EXPECT_EQ(ed.txtSSN.text, "111-22-3333");
    ed.txtSSN.text = "111-22-4444";
    ed.txtSSNExit();
    ed.txtWithHold.text = "30";
    ed.txtWithHoldExit();
    ASSERT_TRUE(ed.FormClose());
    EXPECT_EQ(db::scalar(db, "SELECT SSN FROM UITR WHERE Id = 1").asString(), "111-22-4444");
    EXPECT_EQ(db::scalar(db, "SELECT WithHold FROM UITR WHERE Id = 1").asCurrency(), Currency::fromUnits(-30));

    // A new employee's SSN can always be typed.
    board->chkSSN.checked = false;
    PayrollEditor added(*board);
    ASSERT_TRUE(added.FormCreate());
    added.btnAddClick();
    EXPECT_TRUE(added.ssnShown());
}

TEST_F(PayrollEditorTest, AddedEmployeeGetsTheNextKeyAndW2Rows) {
    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    ed.btnAddClick();
    EXPECT_EQ(ed.txtId.text, "4");
    EXPECT_FALSE(ed.btnClose.enabled);
    EXPECT_TRUE(ed.btnSave.enabled);
    EXPECT_EQ(ed.lstStaffItems.back().text, "-- New Employee --");
    // No last name: refused.
    EXPECT_FALSE(ed.btnSaveClick());
    EXPECT_EQ(ui.messages.back().text, "You must enter a last name!");
    ed.txtLast.text = "Dunn";
    ed.txtFirst.text = "Di";
    ed.txtAmt[1].text = "1200";
    ed.txtAmtExit(2);
    ed.chkMo2.checked = true;
    ASSERT_TRUE(ed.btnSaveClick());
    EXPECT_EQ(ed.lstStaffItems.back().text, "Dunn, Di");
    EXPECT_TRUE(ed.btnClose.enabled);
    ASSERT_TRUE(ed.FormClose());
    EXPECT_EQ(db::scalar(db, "SELECT Amt2 FROM UITR WHERE Id = 4").asCurrency(), Currency::fromUnits(1200));
    EXPECT_EQ(db::scalar(db, "SELECT Mo2 FROM UITR WHERE Id = 4").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 4").asCurrency(), Currency::fromUnits(1200));
    EXPECT_EQ(db::scalar(db, "SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 4").asCurrency(), Currency::fromUnits(1200));
}

TEST_F(PayrollEditorTest, ClosingWithoutAnEditWritesNothing) {
    // The W-2 rows hold the year's wages, as a W-2 Process leaves them.
    db::execSql(db, "INSERT INTO [W2-RW] (EmpKey, FedWages) VALUES (1, 86124.57)");
    db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, TaxWages) VALUES (1, 86124.57)");
    db::execSql(db, "UPDATE UITR SET WithHold = -12.5 WHERE Id = 1");
    const std::string before = tables();
    const QuarterTotals totals = board->qtr;

    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    // Looking at every row and leaving its boxes as they are is no edit.
    for (int i = 0; i < static_cast<int>(ed.lstStaffItems.size()); ++i) {
        ed.lstStaffClick(i);
        for (int q = 1; q <= 4; ++q) ed.txtAmtExit(q);
        ed.txtWithHoldExit();
        ed.txtHourRateExit();
        ed.txtLastExit();
        ed.txtSSNExit();
        ed.chkGfieldExit();
    }
    EXPECT_FALSE(ed.edited());
    ASSERT_TRUE(ed.FormClose());
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(board->qtr.QtrWagesTotal, totals.QtrWagesTotal);
    EXPECT_TRUE(ui.messages.empty());

    // One changed box is an edit: then the quarter's wages go to the W-2 rows.
    PayrollEditor again(*board);
    ASSERT_TRUE(again.FormCreate());
    again.lstStaffClick(indexOf(again, "Baker, Ann"));
    again.txtAmt[1].text = "4000.01";
    again.txtAmtExit(2);
    EXPECT_TRUE(again.edited());
    ASSERT_TRUE(again.FormClose());
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 1").asCurrency(),
              Currency::fromCents(400001));
}

TEST_F(PayrollEditorTest, WithoutAStateQuarterItRefusesToOpenAndWritesNothing) {
    db::execSql(db, "INSERT INTO [W2-RW] (EmpKey, FedWages) VALUES (1, 86124.57)");
    const std::string before = tables();
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"the W-2 chosen", [&] { board->ReportIsUnemployment = false, board->CurrentReport = 100; }},
        {"the 1099 chosen", [&] { board->ReportIsUnemployment = false, board->CurrentReport = 1099; }},
        {"no quarter chosen", [&] { board->cboQtr.itemIndex = -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board->ReportIsUnemployment = true;
        board->CurrentReport = 48;
        board->cboQtr.itemIndex = 1;
        c.arrange();
        ui.messages.clear();
        PayrollEditor ed(*board);
        EXPECT_FALSE(ed.FormCreate());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "Payroll Data edits the quarter of a state report. Choose the state and the quarter, click "
                  "Process, then open Payroll Data.");
        EXPECT_TRUE(ed.lstStaffItems.empty());
        EXPECT_TRUE(ed.FormClose());  // the window closing anyway
        EXPECT_EQ(tables(), before);
    }
}

TEST_F(PayrollEditorTest, NoRowsMeansNoWindowAndNothingWritten) {
    db::execSql(db, "DELETE FROM Page2");
    PayrollEditor ed(*board);
    EXPECT_FALSE(ed.FormCreate());
    EXPECT_EQ(ui.messages.back().text, "No records found! Has the Process button been clicked yet?");
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM UITR").asInt(), 3);
}

TEST_F(PayrollEditorTest, UncheckedCalculateExcessGivesNoExcess) {
    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    ed.lstStaffClick(indexOf(ed, "Baker, Ann"));
    ed.chkCalc.checked = false;
    ed.txtAmt[0].text = "9000";
    ed.txtAmtExit(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ed.txtExcess[i].text, "0.00");
    EXPECT_EQ(ed.txtTtlExcess.text, "0.00");
    EXPECT_EQ(ed.txtTtlAmt.text, "13000.00");
}

TEST_F(PayrollEditorTest, AFailedCloseLeavesTheTablesAsTheyWere) {
    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    ed.UitrRows.push_back(ed.UitrRows[0]);  // a second row with the same key breaks the primary index
    ASSERT_FALSE(ed.FormClose());
    EXPECT_EQ(ui.messages.back().text, "The new employee data was incomplete and the data did not save!");
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM UITR").asInt(), 3);
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 2").asCurrency(), Currency::fromUnits(99999));
}

TEST_F(PayrollEditorTest, ArizonaTrainingTaxAndCreditBalance) {
    board->CurrentReport = 4;
    AddParamRow(board->veRpt, "7. Training Tax", "0");
    AddParamRow(board->veRpt, "9. Credit Balance", "0");
    db::execSql(db, "UPDATE UITR SET Amt2 = 123456.78 WHERE Id = 1");
    db::execSql(db, "UPDATE UITR SET Amt2 = 0 WHERE Id = 2");
    BuildPage2(*board);
    board->qtr.UIWageBase = Currency::fromUnits(1000000);
    PayrollEditor ed(*board);
    ASSERT_TRUE(ed.FormCreate());
    ed.lstStaffClick(indexOf(ed, "Baker, Ann"));
    ed.txtTitle.text = "Foreman";  // an edit, so that closing recomputes
    ed.txtTitleExit();
    ASSERT_TRUE(ed.FormClose());
    EXPECT_EQ(board->qtr.QtrTaxableTotal, Currency::fromCents(12345678));
    EXPECT_EQ(board->veRpt.value("7. Training Tax"), "123.46");
    EXPECT_EQ(board->veRpt.value("9. Credit Balance"),
              FormatMoneyHashDot00(board->qtr.QtrContribution + Currency::fromCents(12346)));
    EXPECT_FALSE(board->ParamChangeSuspended);
}

}  // namespace
}  // namespace taxloom::testing
