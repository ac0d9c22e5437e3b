// The set-up of each state report: rows, values, format flags, the right
// column, and the refusals.
#include <gtest/gtest.h>

#include "BoardFixture.h"

namespace taxloom::testing {

namespace {
std::string nameOf(db::Database& db, int id) {
    return db::scalar(db, "SELECT StateName FROM States WHERE StateId = ?", {id}).asString();
}
std::string codeOf(db::Database& db, int id) {
    return db::scalar(db, "SELECT State FROM States WHERE StateId = ?", {id}).asString();
}
}  // namespace

class StateReportsTest : public BoardTest {
protected:
    void choose(int id, const db::Value& amount = "3.4%") {
        addStateItem(codeOf(db, id), amount);
        board->LoadStateList('Q');
        ASSERT_TRUE(board->chooseState(nameOf(db, id))) << id;
    }
};

TEST_F(StateReportsTest, EveryStateHasRowsAndItsFlags) {
    struct Expect {
        int id;
        size_t rows;
        const char* first;
        bool ssn, excel, efw2, icesa;
    };
    const Expect cases[] = {
        {1, 4, "Account No.", true, true, false, false},
        {2, 4, "Account No.", true, false, false, false},
        {3, 8, "Account No.", true, false, false, false},
        {4, 6, "Account No.", false, false, false, false},
        {5, 13, "Account No.", false, false, false, false},
        {6, 16, "1. Account No.", false, false, false, false},
        {7, 6, "Account No.", true, false, false, false},
        {8, 4, "Account No.", true, true, false, false},
        {9, 4, "Account No.", true, true, false, false},
        {10, 8, "Account No.", true, false, false, false},
        {11, 5, "GDOL Account No.", false, false, false, false},
        {12, 4, "Account No.", true, true, false, false},
        {13, 18, "Reporting Unit No.", false, false, false, false},
        {14, 4, "Account No.", true, false, false, false},
        {15, 10, "Account No.", true, false, false, false},
        {16, 8, "Account No.", true, false, false, false},
        {17, 10, "2. Account No.", false, false, false, true},
        {18, 7, "Account No.", true, false, false, false},
        {19, 14, "Account No.", true, false, false, false},
        {20, 6, "Account No.", true, false, false, true},
        {21, 4, "Account No.", true, false, false, false},
        {22, 4, "Account No.", true, true, false, false},
        {23, 6, "Account No.", false, false, false, false},
        {24, 5, "Account No.", true, false, false, false},
        {25, 7, "2. Account No.", false, false, true, false},
        {26, 5, "Account No.", true, false, true, false},
        {27, 4, "Account No.", true, true, false, false},
        {28, 6, "Account No.", false, false, false, false},
        {29, 4, "Account No.", true, true, false, false},
        {30, 8, "1. Account No.", false, true, false, false},
        {31, 12, "Account No.", true, false, true, false},
        {32, 5, "Magnetic Authorization No.", true, false, false, false},
        {33, 2, "Employers No.", false, false, false, false},
        {34, 12, "Account No.", true, false, false, false},
        {35, 10, "Account No.", true, false, false, false},
        {36, 12, "Account No.", true, false, false, false},
        {37, 10, "11. Interest", false, false, false, false},
        {38, 4, "Account No.", true, false, false, false},
        {39, 19, "Account No.", true, false, false, false},
        {40, 5, "Account No.", true, false, false, false},
        {41, 13, "Account No.", true, false, true, false},
        {42, 4, "Account No.", true, true, false, false},
        {43, 4, "Account No.", true, false, false, false},
        {44, 7, "Account No.", true, false, false, true},
        {45, 4, "Account No.", true, false, false, false},
        {46, 12, "Account No.", false, false, false, false},
        {47, 4, "Account No.", true, true, false, false},
        {48, 4, "Account No.", true, true, false, false},
        {49, 4, "Account No.", true, true, false, false},
        {50, 6, "Account No.", true, false, false, false},
        {51, 4, "Account No.", true, true, false, false},
        {52, 4, "Account No.", true, true, false, false},
    };
    ASSERT_EQ(std::size(cases), 52u);
    for (const auto& c : cases) {
        choose(c.id);
        SCOPED_TRACE(nameOf(db, c.id));
        EXPECT_EQ(board->CurrentReport, c.id);
        EXPECT_EQ(board->CurrentState, codeOf(db, c.id));
        EXPECT_EQ(board->veRpt.rowCount(), c.rows);
        EXPECT_EQ(board->veRpt.rows().front().caption, c.first);
        EXPECT_EQ(board->chkSSN.visible, c.ssn);
        EXPECT_FALSE(board->chkSSN.checked);
        EXPECT_EQ(board->lblExcel.visible, c.excel);
        EXPECT_EQ(board->UseEFW2Format, c.efw2);
        EXPECT_EQ(board->UseICESAFormat, c.icesa);
        EXPECT_EQ(board->ShowReportAdjust, c.id == 39);
        EXPECT_EQ(board->txtTop.visible, c.id == 39);
        // Common to every state.
        EXPECT_TRUE(board->chkElecFile.visible && board->chkElecFile.checked);
        EXPECT_TRUE(board->btnExport.visible);
        EXPECT_FALSE(board->btnExport.enabled);
        EXPECT_TRUE(board->btnProcess.visible && board->btnProcess.enabled);
        EXPECT_FALSE(board->btnPrint.enabled);
        EXPECT_TRUE(board->chkIgnore.visible);
        EXPECT_TRUE(board->grpPrint.visible && board->grpEmployee.visible && board->veRpt.visible);
        EXPECT_EQ(board->cboReport.items.size(), c.id == 35 ? 2u : 1u);
        EXPECT_EQ(board->cboReport.itemIndex, 0);
        EXPECT_EQ(board->cboQtr.itemIndex, -1);
        EXPECT_EQ(board->txtRate.text, "0.034");
        EXPECT_EQ(board->lblVal.text, nameOf(db, c.id) + " Report Parameters:");
    }
}

TEST_F(StateReportsTest, ValuesFromTheProgram) {
    choose(41);  // South Carolina: EFW2 submitter rows, then the year of the quarter
    EXPECT_EQ(board->veRpt.value("Account No."), "12-345");
    EXPECT_EQ(board->veRpt.value("PIN"), "ABCD1234");
    EXPECT_EQ(board->veRpt.value("Tax Year"), board->txtYear.text);
    EXPECT_EQ(board->txtYear.text, "2022");
    EXPECT_EQ(board->veRpt.rows()[1].caption, "Submitter EIN");
    EXPECT_EQ(board->txtExcess.text, "14000");

    for (int id : {25, 26, 46}) {  // their year row is the current calendar year
        choose(id);
        EXPECT_EQ(board->veRpt.value("Tax Year"), "2022") << id;
    }
    EXPECT_FALSE(board->UseEFW2Format);  // Virginia clears both flags
    EXPECT_EQ(board->StateNumCode, "");
    EXPECT_EQ(board->TaxEntityCode, "B");
    choose(2);
    EXPECT_EQ(board->StateNumCode, "01");
    EXPECT_EQ(board->TaxEntityCode, "UITAX");
    // Florida before the employer values were ever read in this run: the
    // row shows the employer's id all the same, else the owner's SSN.
    ASSERT_TRUE(board->employer.EmployerFedId.empty());
    db::execSql(db, "INSERT INTO Company (sLegalName, sFederalNum, SSN) VALUES ('Acme', '12-3456789', '111-22-3333')");
    choose(10);
    EXPECT_EQ(board->veRpt.value("Employer FEIN"), "12-3456789");
    db::execSql(db, "UPDATE Company SET sFederalNum = NULL");
    choose(10);
    EXPECT_EQ(board->veRpt.value("Employer FEIN"), "111-22-3333");
    choose(16);
    EXPECT_EQ(board->veRpt.value("Location No."), "   ");
    choose(17);  // Kansas: ICESA suffix and employment type after its rows
    EXPECT_EQ(board->veRpt.rows()[8].caption, "Suffix Code");
    EXPECT_EQ(board->veRpt.rows()[9].caption, "Employment Type");
    EXPECT_TRUE(board->veRpt.rows()[9].readOnly);
    choose(44);  // Texas: ICESA contact between its rows
    EXPECT_EQ(board->veRpt.rows()[2].caption, "Contact Name");
    EXPECT_EQ(board->veRpt.value("Contact Phone"), "3025550100");
    choose(35);
    EXPECT_EQ(board->cboReport.items.back(), "Local Summary");
    // New York asks for the rows its RA record carries, and not for a user
    // id that it has no place for; the Submitter window keeps the stored one.
    std::vector<std::string> captions;
    for (const auto& r : board->veRpt.rows()) captions.push_back(r.caption);
    EXPECT_EQ(std::vector<std::string>(captions.begin(), captions.begin() + 5),
              (std::vector<std::string>{"Account No.", "Submitter EIN", "Contact Name", "Contact Phone",
                                        "Contact Phone Ext."}));
    for (const char* never : {"User ID", "PIN", "SSA BSO User ID"}) EXPECT_EQ(board->veRpt.find(never), -1) << never;
    EXPECT_EQ(board->submitter.SubmitterPIN, "ABCD1234");
}

TEST_F(StateReportsTest, LouisianaMessageEveryTime) {
    choose(19);
    choose(19);
    int n = 0;
    for (const auto& m : ui.messages)
        n += m.text == "A Job Title and Wage Rate is required for all employees when electronic filing!";
    EXPECT_EQ(n, 2);
}

TEST_F(StateReportsTest, RatesOfTheItem) {
    struct Case {
        db::Value amount;
        const char* rate;
    } cases[] = {{"2.7", "0.027"},   {"2.7%", "0.027"}, {"0", "0"},         {db::Value(), "0"},
                 {"%5.4%", "0.054"}, {"-1", "0"},       {"0.65%", "0.0065"}};
    for (auto& c : cases) {
        db.exec("DELETE FROM wrkQBPI");
        choose(7, c.amount);
        EXPECT_EQ(board->txtRate.text, c.rate) << c.amount.asString();
    }
    db.exec("DELETE FROM wrkQBPI");
    choose(7, "abc%");
    EXPECT_TRUE(
        ui.hasMessage("The rate \"abc\" of the state's unemployment item in the Payroll Item Listing is not a "
                      "number: type the rate in Rate: as a decimal such as 0.0342."));
}

TEST_F(StateReportsTest, AccountOfOneBlank) {
    db.exec("DELETE FROM wrkQBPI");
    addStateItem("CT", "1", db::Value());
    board->LoadStateList('Q');
    board->chooseState("Connecticut");
    EXPECT_EQ(board->veRpt.value("Account No."), " ");
}

TEST_F(StateReportsTest, StateWithoutUnemploymentItem) {
    choose(7);
    board->LoadStateList('A');
    ASSERT_TRUE(board->chooseState("Ohio"));
    EXPECT_TRUE(ui.hasMessage("DATA for this state does not exist in this QuickBooks file!"));
    EXPECT_EQ(board->UnempReportId, 0);
    EXPECT_FALSE(board->veRpt.visible);
    EXPECT_FALSE(board->btnProcess.visible);
    EXPECT_FALSE(board->grpPrint.visible);
    EXPECT_EQ(board->veRpt.rowCount(), 0u);
    EXPECT_EQ(board->stbMain.text, "  ");
}

}  // namespace taxloom::testing
