// The W-2 editor on a board over a small employer: one employee loaded from
// QuickBooks (key 1, with payroll lines, a Pennsylvania state row and a local
// row), one manual employee (key 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/W2Editor.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "mainwindow/BoardFixture.h"
#include "platform/db/Query.h"
#include "reports/w2/StateW2Builders.h"
#include "support/TableSnapshot.h"

namespace taxloom::testing {
namespace {

class W2EditorTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        exec(
            R"(INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalAddr1, sLegalCity, sLegalState, sLegalZip, sFederalNum)
VALUES (1, 'Ledger', 'Ledger Inc', '1 Main St', 'Erie', 'PA', '16501', '251234567'))");
        exec(
            R"(INSERT INTO Employee (nKey, sName, sFirstName, sMidName, sLastName, sAddr2, sCity, sState, sZip, sSSAN, LoadType)
VALUES (1, 'Jane Doe', 'Jane', '', 'Doe', '5 Elm St', 'Erie', 'PA', '16502', '123-45-6789', 'E'),
       (2, 'Bob Q Manual', 'Bob', 'Q', 'Manual', '9 Oak St', 'Erie', 'PA', '16503', '987-65-4321', 'M'))");
        exec(
            R"(INSERT INTO [W2-RW] (EmpKey, LoadType, FedWages, FedTax, SSWages, SSTax, McareWages, McareTax, RetirePlan, Statutory, ThirdParty, Box14)
VALUES (1, 'E', 50000, 5000, 50000, 3100, 50000, 725, 0, 0, '0', 'SDI 12.00'),
       (2, 'M', 20000, 2000, 20000, 1240, 20000, 290, 0, 1, '1', NULL))");
        exec("INSERT INTO [W2-RO] (EmpKey, LoadType, AllocTips) VALUES (1, 'E', 300)");
        exec(
            "INSERT INTO [W2-RS] (EmpKey, LoadType, State, AcctNo, TaxWages, IncomeTax) VALUES (1, 'E', 'PA', "
            "'12345678', 50000, 1535)");
        exec(R"(INSERT INTO [W2-Local] (EmpKey, LoadType, State, LocName, LocType, LocalWage, LocalTax)
VALUES (1, 'E', 'PA', 'Erie City', 'Local Inco', 50000, 500))");
        exec(R"(INSERT INTO QBPayroll (PayrollItem, State, EmpId, EmpName, TrxDt, Amt)
VALUES ('Wages', 'PA', 1, 'Jane Doe', '2021-03-31', 50000), ('Wages', 'PA', 2, 'Bob Manual', '2021-03-31', 100))");
        board->CurrentReport = 100;
        board->W2Processed = true;
    }

    void exec(const std::string& sql, std::vector<db::Value> p = {}) { db::execSql(db, sql, std::move(p)); }
    db::Value one(const std::string& sql, std::vector<db::Value> p = {}) { return db::scalar(db, sql, std::move(p)); }
    long long count(const std::string& table, const std::string& where = "1") {
        return one("SELECT count(*) FROM " + table + " WHERE " + where).asInt();
    }

    W2Editor& open() {
        ed = std::make_unique<W2Editor>(*board);
        ed->FormCreate();
        return *ed;
    }
    void choose(W2EditList& list, const std::string& caption) {
        for (size_t i = 0; i < list.items.size(); ++i)
            if (list.items[i].text == caption) {
                if (&list == &ed->lstMan) ed->lstManClick(static_cast<int>(i));
                else ed->lstPeopleClick(static_cast<int>(i));
                return;
            }
        FAIL() << "no list item " << caption;
    }
    bool close(const std::string& w2File) {
        ed->veParam.setValue("W2 File", w2File);
        return ed->FormCloseQuery();
    }
    // The RW record of an employee as stored, and one of its columns.
    std::string rw(int key, const std::string& column) {
        return one("SELECT " + column + " FROM [MMREF-RW] WHERE EmpKey = ?", {key}).asString();
    }

    std::unique_ptr<W2Editor> ed;
};

TEST_F(W2EditorTest, OpeningStagesTheW2RowsAndListsBothKindsOfEmployee) {
    W2Editor& e = open();
    EXPECT_EQ(count("wrkW2Edit"), 2);
    EXPECT_EQ(one("SELECT AllocTips FROM wrkW2Edit WHERE EmpKey = 1").asCurrency(), Currency::parse("300").value());
    EXPECT_EQ(one("SELECT ThirdParty FROM wrkW2Edit WHERE EmpKey = 2").asInt(), 1);
    EXPECT_EQ(one("SELECT Statutory FROM wrkW2Edit WHERE EmpKey = 2").asInt(), 1);
    EXPECT_EQ(count("wrkW2Edit", "ChgRec = 1"), 0);
    ASSERT_EQ(e.lstPeople.items.size(), 1u);
    EXPECT_EQ(e.lstPeople.items[0].text, "Doe, Jane");
    EXPECT_EQ(e.lstPeople.items[0].key, 1);
    ASSERT_EQ(e.lstMan.items.size(), 1u);
    EXPECT_EQ(e.lstMan.items[0].text, "Manual, Bob");
    EXPECT_EQ(e.sbPanel0, " Select a person from the list");
    ASSERT_EQ(e.veParam.rowCount(), 3u);
    EXPECT_EQ(e.veParam.value("Tax Year"), "2021");
    EXPECT_TRUE(e.veParam.row("Tax Year")->readOnly);
    // W-2 processed: the QuickBooks list is open, green, on top.
    EXPECT_TRUE(e.pnlQB.enabled);
    EXPECT_TRUE(e.pnlQB.green);
    EXPECT_TRUE(e.lstPeople.visible);
    EXPECT_FALSE(e.lstMan.visible);
    EXPECT_FALSE(e.btnNewEmpEnabled);
    e.pnlManClick();
    EXPECT_TRUE(e.lstMan.visible);
    EXPECT_EQ(e.pnlMan.align, Dock::Top);
    EXPECT_EQ(e.pnlQB.align, Dock::Bottom);
    EXPECT_TRUE(e.btnNewEmpEnabled);
}

// The headers say which list is open below them and how many employees each
// holds; an empty manual list says how one is added.
TEST_F(W2EditorTest, HeadersCountTheirEmployeesAndAnEmptyManualListSaysHowToAdd) {
    W2Editor& e = open();
    EXPECT_EQ(e.PanelTitle(e.pnlQB), "\u25be QuickBooks Employees (1)");
    EXPECT_EQ(e.PanelTitle(e.pnlMan), "\u25b8 Manual Employees (1)");
    EXPECT_EQ(e.ManualListHint(), "");
    e.pnlManClick();
    EXPECT_EQ(e.PanelTitle(e.pnlQB), "\u25b8 QuickBooks Employees (1)");
    EXPECT_EQ(e.PanelTitle(e.pnlMan), "\u25be Manual Employees (1)");

    exec("DELETE FROM Employee WHERE LoadType = 'M'");
    W2Editor& none = open();
    EXPECT_EQ(none.PanelTitle(none.pnlMan), "\u25b8 Manual Employees (0)");
    EXPECT_NE(none.ManualListHint().find("\"Add\" on the Demographics page"), std::string::npos);
}

// Box 9 carries no amount on a W-2 of today: a zero there shows blank, as the
// form prints it, and the employee is not taken as changed; an amount (an old
// year's advance EIC) shows as any other.
TEST_F(W2EditorTest, BoxNineShowsBlankForZeroAndAnAmountAsTyped) {
    exec("UPDATE [W2-RW] SET AEIC = 0 WHERE EmpKey = 1");
    exec("UPDATE [W2-RW] SET AEIC = 12.5 WHERE EmpKey = 2");
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    EXPECT_EQ(e.text("c2_AEIC"), "");
    EXPECT_EQ(e.text("c2_FedWages"), "50000.00");
    EXPECT_TRUE(e.UnsavedChanges().empty());
    e.pnlManClick();
    choose(e.lstMan, "Manual, Bob");
    EXPECT_EQ(e.text("c2_AEIC"), "12.50");
}

TEST_F(W2EditorTest, QuickBooksListIsLockedUntilTheW2IsProcessedUnlessNewYorkOrArchive) {
    struct Case {
        int report;
        bool processed, archive, open;
    } cases[] = {{100, true, false, true},
                 {100, false, false, false},
                 {18, true, false, false},
                 {35, false, false, true},
                 {100, false, true, true}};
    for (const Case& c : cases) {
        board->CurrentReport = c.report;
        board->W2Processed = c.processed;
        board->ArchiveMode = c.archive;
        W2Editor& e = open();
        SCOPED_TRACE(c.report);
        EXPECT_EQ(e.pnlQB.enabled, c.open);
        // A locked header is drawn disabled, not red, and the status line
        // says when it opens.
        EXPECT_FALSE(e.pnlQB.red);
        EXPECT_EQ(e.sbPanel0.find("after the W2 report's Process") != std::string::npos, !c.open) << e.sbPanel0;
        EXPECT_EQ(e.lstPeople.visible, c.open);
        EXPECT_EQ(e.lstMan.visible, !c.open);
        EXPECT_EQ(e.btnNewEmpEnabled, !c.open);
        if (!c.open) {
            e.pnlQBClick();  // a disabled header does not open its list
            EXPECT_FALSE(e.lstPeople.visible);
        }
    }
}

TEST_F(W2EditorTest, ChoosingAnEmployeeLoadsDemographicsBoxesStatesAndLocals) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    EXPECT_EQ(e.W2EditEmpKey, 1);
    EXPECT_EQ(e.text("s1_sFirstName"), "Jane");
    EXPECT_EQ(e.text("s1_sSSAN"), "123-45-6789");
    EXPECT_EQ(e.text("c2_FedWages"), "50000.00");
    EXPECT_EQ(e.text("c2_AllocTips"), "300.00");
    EXPECT_EQ(e.text("m2_Box14"), "SDI 12.00");
    EXPECT_EQ(e.lstState.items, std::vector<std::string>{"PA"});
    EXPECT_EQ(e.lstLocal.items, std::vector<std::string>{"Erie City"});
    EXPECT_EQ(e.sbPanel0, " Reviewing W2 data");
    EXPECT_EQ(e.sbPanel1, "  Doe, Jane");
    // Choosing another employee leaves nothing of the first in the boxes.
    e.pnlManClick();
    choose(e.lstMan, "Manual, Bob");
    EXPECT_EQ(e.text("c2_AllocTips"), "");
    EXPECT_TRUE(e.checked("b2_Statutory"));
    EXPECT_TRUE(e.lstState.items.empty());
}

TEST_F(W2EditorTest, OnlySavedStagingRowsReachTheW2RowsOnClosingAndTheRecordsAreRebuilt) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.text("c2_FedWages") = "51234.56";
    e.text("c2_AllocTips") = "";  // emptied: the [W2-RO] amount becomes NULL
    e.btnW2SaveClick();
    EXPECT_EQ(e.sbPanel0, " W2 data has been saved");
    // A staged change of a row that was never saved is not merged.
    exec("UPDATE wrkW2Edit SET FedWages = 1 WHERE EmpKey = 2");
    // Before closing, [W2-RW] still holds the old amount.
    EXPECT_EQ(one("SELECT FedWages FROM [W2-RW] WHERE EmpKey = 1").asCurrency(), Currency::parse("50000").value());

    ASSERT_TRUE(close("Social Security"));
    EXPECT_EQ(one("SELECT FedWages FROM [W2-RW] WHERE EmpKey = 1").asCurrency(), Currency::parse("51234.56").value());
    EXPECT_EQ(one("SELECT ThirdParty FROM [W2-RW] WHERE EmpKey = 1").asString(), "0");
    EXPECT_TRUE(one("SELECT AllocTips FROM [W2-RO] WHERE EmpKey = 1").isNull());
    EXPECT_EQ(one("SELECT FedWages FROM [W2-RW] WHERE EmpKey = 2").asCurrency(), Currency::parse("20000").value());
    EXPECT_EQ(count("[W2-RW]"), 2);

    // The EFW2 records carry the edited wages: RW positions 188-198.
    EXPECT_EQ(count("[MMREF-RW]"), 2);
    EXPECT_EQ(rw(1, "Wages"), "00005123456");
    EXPECT_EQ(count("[MMREF-RS]"), 1);
    EXPECT_EQ(count("[MMREF-RT]"), 1);
    EXPECT_EQ(count("[MMREF-RF]"), 1);
    EXPECT_EQ(one("SELECT NoRWRec FROM [MMREF-RT]").asString(), "0000002");
    EXPECT_EQ(e.sbPanel0, " Update complete");
    EXPECT_FALSE(ui.busy);
}

TEST_F(W2EditorTest, NewManualEmployeeGetsTheNextKeyAndOneW2RowHoweverOftenTheW2PageIsSaved) {
    board->W2Processed = false;
    W2Editor& e = open();
    ASSERT_TRUE(e.btnNewEmpEnabled);
    e.btnNewEmpClick();
    EXPECT_EQ(e.text("k1_nKey"), "3");
    EXPECT_EQ(e.text("s1_LoadType"), "M");
    EXPECT_TRUE(e.NewW2Employee);
    EXPECT_EQ(e.focusRequest, "s1_sFirstName");
    e.text("s1_sFirstName") = "Ann";
    e.text("s1_sLastName") = "O'Neil";
    e.text("s1_sSSAN") = "111-22-3333";
    e.text("c2_FedWages") = "1000";
    e.btnW2SaveClick();
    e.text("c2_FedWages") = "1500.25";
    e.btnW2SaveClick();  // the same staging row again
    EXPECT_EQ(count("wrkW2Edit", "EmpKey = 3"), 1);
    e.btnDemoSaveClick();
    EXPECT_FALSE(e.NewW2Employee);
    EXPECT_EQ(one("SELECT sName FROM Employee WHERE nKey = 3").asString(), "Ann O'Neil");
    EXPECT_EQ(one("SELECT LoadType FROM Employee WHERE nKey = 3").asString(), "M");
    ASSERT_EQ(e.lstMan.items.size(), 2u);
    EXPECT_EQ(e.lstMan.items[0].text, "Manual, Bob");
    EXPECT_EQ(e.lstMan.items[1].text, "O'Neil, Ann");
    EXPECT_EQ(e.sbPanel0, " Demographic data has been saved");

    ASSERT_TRUE(close("Social Security"));
    EXPECT_EQ(count("[W2-RW]", "EmpKey = 3"), 1);
    EXPECT_EQ(one("SELECT FedWages FROM [W2-RW] WHERE EmpKey = 3").asCurrency(), Currency::parse("1500.25").value());
    EXPECT_EQ(one("SELECT LoadType FROM [W2-RW] WHERE EmpKey = 3").asString(), "M");
    // No [W2-RO] amount was typed: no [W2-RO] row.
    EXPECT_EQ(count("[W2-RO]", "EmpKey = 3"), 0);
    EXPECT_EQ(rw(3, "Wages"), "00000150025");
}

TEST_F(W2EditorTest, AW2RORowIsAddedOnlyWhenOneOfItsAmountsIsTyped) {
    W2Editor& e = open();
    e.pnlManClick();
    choose(e.lstMan, "Manual, Bob");
    e.text("c2_QualEquity") = "250";
    e.btnW2SaveClick();
    ASSERT_TRUE(close("Social Security"));
    EXPECT_EQ(count("[W2-RO]", "EmpKey = 2"), 1);
    EXPECT_EQ(one("SELECT QualEquity FROM [W2-RO] WHERE EmpKey = 2").asCurrency(), Currency::parse("250").value());
    EXPECT_EQ(count("[MMREF-RO]"), 2);
}

TEST_F(W2EditorTest, QualifiedPensionPlanMarksTheRetirementBoxWithoutSavingTheW2Page) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.checked("b1_bQualPensionPlan") = true;
    e.btnDemoSaveClick();
    ASSERT_TRUE(close("Social Security"));
    EXPECT_EQ(one("SELECT RetirePlan FROM [W2-RW] WHERE EmpKey = 1").asInt(), 1);
    EXPECT_EQ(one("SELECT RetirePlan FROM [W2-RW] WHERE EmpKey = 2").asInt(), 0);
    EXPECT_EQ(rw(1, "Retirement"), "1");
}

TEST_F(W2EditorTest, ClosingNeedsAW2FileExceptForNewYork) {
    exec("INSERT INTO [MMREF-RW] (EmpKey) VALUES (99)");
    // Opened and closed with nothing saved (from the 1099 screen, say):
    // nothing to rebuild, no question of the W2 File.
    board->CurrentReport = 1099;
    open();
    EXPECT_TRUE(close(""));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(count("[MMREF-RW]"), 1);

    board->CurrentReport = 100;
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.text("c2_FedTax") = "4100";
    e.btnW2SaveClick();
    EXPECT_FALSE(close(""));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("You must select a W2 File! ", 0), 0u);
    EXPECT_EQ(e.page, W2EditPage::RequiredParameters);
    EXPECT_EQ(count("[MMREF-RW]"), 1);

    board->CurrentReport = 35;
    W2Editor& ny = open();
    choose(ny.lstPeople, "Doe, Jane");
    ny.text("c2_FedTax") = "4000";
    ny.btnW2SaveClick();
    EXPECT_TRUE(close(""));
    EXPECT_EQ(one("SELECT FedTax FROM [W2-RW] WHERE EmpKey = 1").asCurrency(), Currency::parse("4000").value());
    // No EFW2 record is rebuilt for New York.
    EXPECT_EQ(count("[MMREF-RW]"), 1);
    EXPECT_EQ(count("[MMREF-RW]", "EmpKey = 99"), 1);
}

TEST_F(W2EditorTest, AFailingRefillLeavesTheW2RowsAndRecordsAsTheyWereAndKeepsTheWindowOpen) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.text("c2_FedWages") = "60000";
    e.btnW2SaveClick();
    exec("INSERT INTO [MMREF-RW] (EmpKey) VALUES (99)");
    exec("DROP TABLE [MMREF-RU]");
    EXPECT_FALSE(close("Social Security"));
    EXPECT_EQ(ui.messages.back().kind, MessageKind::Error);
    EXPECT_EQ(one("SELECT FedWages FROM [W2-RW] WHERE EmpKey = 1").asCurrency(), Currency::parse("50000").value());
    EXPECT_EQ(count("[MMREF-RW]"), 1);
    EXPECT_FALSE(ui.busy);
}

TEST_F(W2EditorTest, StateW2BuilderOfTheW2FileRunsAfterTheRefill) {
    std::vector<std::string> ran;
    for (const char* code : {"PA", "IA", "GA"})
        board->hooks.StateW2Builders[code] = [&ran, code](Board&) { ran.push_back(code); };
    for (const char* target : {"Social Security", "IA", "PA", "GA"}) {
        W2Editor& e = open();
        choose(e.lstPeople, "Doe, Jane");
        e.btnW2SaveClick();
        ASSERT_TRUE(close(target));
    }
    // Iowa's total record needs no rebuild here; Pennsylvania and Georgia do.
    EXPECT_EQ(ran, (std::vector<std::string>{"PA", "GA"}));
}

TEST_F(W2EditorTest, PennsylvaniaFileIsRebuiltFromTheEditedStateRows) {
    board->SetupReportParams(100);
    board->veRpt.setValue("W2 File", "PA");
    InstallStateW2Builders(*board);
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.qClick(0);
    EXPECT_EQ(e.text("c3_TaxWages"), "50000.00");
    e.text("c3_IncomeTax") = "1600";
    e.btnStateSaveClick();
    ASSERT_TRUE(close("PA"));
    EXPECT_EQ(one("SELECT IncomeTax FROM [W2-RS] WHERE EmpKey = 1").asCurrency(), Currency::parse("1600").value());
    EXPECT_EQ(count("[MMREF-RS]"), 1);
    // The Pennsylvania builder filled wrkFileOut (or said why not in the status line).
    for (const auto& m : ui.messages) ADD_FAILURE() << m.text;
    EXPECT_GT(count("wrkFileOut"), 0);
}

TEST_F(W2EditorTest, DeletingAnEmployeeRemovesAllTheirRowsPayrollLinesIncluded) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    // No, offered first, changes no table by a byte.
    const auto before = test::AllTablesSnapshot(db);
    ui.answers.push_back(false);
    e.btnDeleteClick();
    EXPECT_EQ(ui.questions.back(),
              "This will DELETE all of Jane Doe W2 data (1 W-2 row, 1 state row, 1 local row, 1 payroll line). Do "
              "you want to proceed?");
    EXPECT_EQ(ui.questionDefaults.back(), DefaultAnswer::No);
    EXPECT_EQ(test::AllTablesSnapshot(db), before);
    EXPECT_EQ(e.text("s1_sFirstName"), "Jane");

    e.btnDeleteClick();
    for (const auto& [table, where] : std::vector<std::pair<std::string, std::string>>{{"wrkW2Edit", "EmpKey = 1"},
                                                                                       {"[W2-RW]", "EmpKey = 1"},
                                                                                       {"[W2-RO]", "EmpKey = 1"},
                                                                                       {"[W2-RS]", "EmpKey = 1"},
                                                                                       {"[W2-Local]", "EmpKey = 1"},
                                                                                       {"QBPayroll", "EmpId = 1"},
                                                                                       {"Employee", "nKey = 1"}})
        EXPECT_EQ(count(table, where), 0) << table;
    // The other employee keeps everything.
    EXPECT_EQ(count("QBPayroll", "EmpId = 2"), 1);
    EXPECT_EQ(count("Employee", "nKey = 2"), 1);
    EXPECT_TRUE(e.lstPeople.items.empty());
    EXPECT_EQ(e.lstMan.items.size(), 1u);
    EXPECT_EQ(e.text("s1_sFirstName"), "");
    EXPECT_TRUE(e.lstState.items.empty());
    EXPECT_EQ(e.sbPanel0, " Jane Doe and their W2 data have been deleted");
    // Nothing chosen: a second Delete asks nothing.
    const size_t asked = ui.questions.size();
    e.btnDeleteClick();
    EXPECT_EQ(ui.questions.size(), asked);
}

// Typing that was not saved is lost only on the user's word: closing (also by
// Escape) and choosing another employee ask, with No offered, naming the
// fields; No keeps the window and the typing, and changes no table.
TEST_F(W2EditorTest, ClosingOrLeavingWithUnsavedTypingAsksFirst) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    EXPECT_TRUE(e.UnsavedChanges().empty());
    e.text("c2_FedTax") = "4900.00";
    e.text("s3_AcctNo") = "999";  // no state row chosen: typed into the empty fields
    EXPECT_EQ(e.UnsavedChanges(), (std::vector<std::string>{"W2 boxes: FedTax", "state row: AcctNo"}));
    const auto before = test::AllTablesSnapshot(db);

    ui.answers = {false};
    EXPECT_FALSE(close("Social Security"));
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              "The changes to Jane Doe are not saved (W2 boxes: FedTax; state row: AcctNo). Do you want to close "
              "the window and lose them?");
    EXPECT_EQ(ui.questionDefaults[0], DefaultAnswer::No);
    EXPECT_EQ(e.text("c2_FedTax"), "4900.00");
    EXPECT_EQ(test::AllTablesSnapshot(db), before);

    ui.answers = {false};
    choose(e.lstMan, "Manual, Bob");
    EXPECT_EQ(e.W2EditEmpKey, 1);
    EXPECT_EQ(e.text("c2_FedTax"), "4900.00");
    EXPECT_NE(ui.questions.back().find("Do you want to choose Manual, Bob and lose them?"), std::string::npos)
        << ui.questions.back();

    // Saved, the W-2 boxes no longer ask; the state field still does.
    e.btnW2SaveClick();
    EXPECT_EQ(e.UnsavedChanges(), std::vector<std::string>{"state row: AcctNo"});
    e.text("s3_AcctNo") = "";
    EXPECT_TRUE(e.UnsavedChanges().empty());
    const size_t asked = ui.questions.size();
    EXPECT_TRUE(close("Social Security"));
    EXPECT_EQ(ui.questions.size(), asked);
    EXPECT_EQ(one("SELECT FedTax FROM [W2-RW] WHERE EmpKey = 1").asString(), "4900");

    // Yes closes without the typing.
    W2Editor& again = open();
    choose(again.lstPeople, "Doe, Jane");
    again.text("c2_FedTax") = "1.00";
    ui.answers = {true};
    EXPECT_TRUE(close("Social Security"));
    EXPECT_EQ(one("SELECT FedTax FROM [W2-RW] WHERE EmpKey = 1").asString(), "4900");
}

TEST_F(W2EditorTest, StateRowsAreAddedAndChangedByTheStateTheyWereLoadedWith) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.btnStateAddClick();
    EXPECT_EQ(e.focusRequest, "s3_State");
    e.btnStateSaveClick();
    EXPECT_TRUE(ui.hasMessage("A state is required!"));
    e.text("s3_State") = "oh";
    e.text("c3_TaxWages") = "1200";
    e.btnStateSaveClick();
    EXPECT_EQ(e.lstState.items, (std::vector<std::string>{"OH", "PA"}));
    EXPECT_EQ(one("SELECT LoadType FROM [W2-RS] WHERE State = 'OH'").asString(), "E");
    EXPECT_EQ(e.sbPanel0, " State data has been saved");
    // Changing the state of a loaded row moves that row.
    e.qClick(0);
    e.text("s3_State") = "KY";
    e.btnStateSaveClick();
    EXPECT_EQ(e.lstState.items, (std::vector<std::string>{"KY", "PA"}));
    EXPECT_EQ(one("SELECT TaxWages FROM [W2-RS] WHERE State = 'KY'").asCurrency(), Currency::parse("1200").value());
    EXPECT_EQ(count("[W2-RS]", "EmpKey = 1"), 2);
    // A money box that is not an amount is refused, not written as NULL.
    e.qClick(1);
    e.text("c3_TaxWages") = "1,234.50";
    e.btnStateSaveClick();
    EXPECT_EQ(ui.messages.back().kind, MessageKind::Error);
    EXPECT_EQ(one("SELECT TaxWages FROM [W2-RS] WHERE State = 'PA'").asCurrency(), Currency::parse("50000").value());
}

TEST_F(W2EditorTest, LocalRowsKeepTheirTypeAndNeedAUniqueNameAndAListedState) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.lstLocalClick(0);
    EXPECT_EQ(e.cboType.itemIndex, 0);
    EXPECT_EQ(e.cboType.items[0], "Local Income Tax");
    EXPECT_EQ(e.W2EditLocName, "Erie City");

    e.btnLocalAddClick();
    e.btnLocalSaveClick();
    EXPECT_TRUE(ui.hasMessage("A UNIQUE location name is required!"));
    e.text("s4_LocName") = "Erie City";  // taken
    e.text("s4_State") = "PA";
    ui.messages.clear();
    e.btnLocalSaveClick();
    EXPECT_TRUE(ui.hasMessage("A UNIQUE location name is required!"));
    e.text("s4_LocName") = "Millcreek";
    e.text("s4_State") = "oh";  // no Ohio state row
    ui.messages.clear();
    e.btnLocalSaveClick();
    EXPECT_TRUE(ui.hasMessage("A state that is also in the state tax list is required!"));
    EXPECT_EQ(e.focusRequest, "s4_State");
    e.text("s4_State") = "pa";
    e.cboTypeClick(0);
    e.text("c4_LocalTax") = "75.5";
    ui.messages.clear();
    e.btnLocalSaveClick();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(one("SELECT LocType FROM [W2-Local] WHERE LocName = 'Millcreek'").asString(), "Local Inco");
    EXPECT_EQ(one("SELECT State FROM [W2-Local] WHERE LocName = 'Millcreek'").asString(), "PA");
    EXPECT_EQ(e.lstLocal.items, (std::vector<std::string>{"Erie City", "Millcreek"}));

    // A secondary row, renamed: the update takes the row by its loaded name.
    e.lstLocalClick(1);
    EXPECT_EQ(e.cboType.itemIndex, 0);
    e.cboTypeClick(1);
    e.text("s4_LocName") = "Millcreek Twp";
    e.btnLocalSaveClick();
    EXPECT_EQ(one("SELECT LocType FROM [W2-Local] WHERE LocName = 'Millcreek Twp'").asString(), "Secondary");
    EXPECT_EQ(count("[W2-Local]", "EmpKey = 1"), 2);
    e.lstLocalClick(1);
    EXPECT_EQ(e.cboType.itemIndex, 1);
    EXPECT_EQ(e.cboType.items[1], "Secondary Loc. Tax");
}

TEST_F(W2EditorTest, DemographicsAreWrittenAtOnceAndValuesStayValues) {
    W2Editor& e = open();
    choose(e.lstPeople, "Doe, Jane");
    e.text("s1_sLastName") = "D'Arcy'); DROP TABLE Employee; --";
    e.text("i1_iExemptions") = "2";
    e.btnDemoSaveClick();
    // The value is stored as typed, cut to the field's 25 characters.
    EXPECT_EQ(one("SELECT sLastName FROM Employee WHERE nKey = 1").asString(), "D'Arcy'); DROP TABLE Empl");
    EXPECT_EQ(one("SELECT iExemptions FROM Employee WHERE nKey = 1").asInt(), 2);
    EXPECT_EQ(one("SELECT sName FROM Employee WHERE nKey = 1").asString(), "Jane Doe");
    e.text("i1_iExemptions") = "two";
    e.btnDemoSaveClick();
    EXPECT_EQ(ui.messages.back().kind, MessageKind::Error);
    EXPECT_EQ(one("SELECT iExemptions FROM Employee WHERE nKey = 1").asInt(), 2);
}

}  // namespace
}  // namespace taxloom::testing
