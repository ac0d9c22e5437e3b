// The "2026 Codes" page of the W2 Edit window: the employer's payroll items
// and employees with the codes given them, kept for that employer only.
#include <gtest/gtest.h>

#include <string>

#include "editing/W2CodesEditor.h"
#include "mainwindow/BoardFixture.h"
#include "platform/ini/IniFile.h"
#include "reports/w2/W2ItemCodes.h"

namespace taxloom::testing {
namespace {

class W2CodesEditorTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        employer("25-1234567");
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, TaxTrack) VALUES ('Tips In', 'Reported Tips'), "
                    "('OT Premium', 'Compensation'), ('Salary', 'Compensation')");
        db::execSql(db,
                    "INSERT INTO QBPayroll (EmpId, TrxDt, PayrollItem, TaxTrack, Amt) VALUES "
                    "(1, '2026-01-09', 'Trump Acct', 'None', 100)");
        db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (1, 'Jane Doe'), (2, 'Omar Lee')");
    }
    void employer(const std::string& fedId) {
        db::execSql(db, "DELETE FROM Company");
        db::execSql(db, "INSERT INTO Company (Id, sLegalName, sFederalNum) VALUES (1, 'Ledger Inc', ?)", {fedId});
    }
    static W2CodesItemRow* row(W2CodesEditor& ed, const std::string& item) {
        for (auto& r : ed.items)
            if (r.item == item) return &r;
        return nullptr;
    }
};

TEST_F(W2CodesEditorTest, TheCodesGivenAreKeptForTheEmployerAndReadBack) {
    {
        W2CodesEditor ed(*board);
        ASSERT_EQ(ed.items.size(), 4u);  // the listing's items and the payroll's
        ASSERT_NE(row(ed, "Tips In"), nullptr);
        EXPECT_EQ(row(ed, "Tips In")->taxTrack, "Reported Tips");
        ASSERT_NE(row(ed, "Trump Acct"), nullptr);
        row(ed, "Trump Acct")->box12 = "TA";
        row(ed, "OT Premium")->box12 = "TT";
        row(ed, "Tips In")->occupation = "101";
        ASSERT_EQ(ed.employees.size(), 2u);
        ed.employees[1].occupations = "205 101";
        EXPECT_TRUE(ed.save());
        EXPECT_TRUE(
            ui.hasMessage("The W-2 codes of Ledger Inc are saved. Process the W-2 again for them to reach "
                          "the W-2 data."));
    }
    W2CodesEditor again(*board);
    EXPECT_EQ(row(again, "Trump Acct")->box12, "TA");
    EXPECT_EQ(row(again, "OT Premium")->box12, "TT");
    EXPECT_EQ(row(again, "Tips In")->occupation, "101");
    EXPECT_EQ(row(again, "Salary")->box12, "");
    EXPECT_EQ(again.employees[1].occupations, "205 101");

    // Another employer sees none of them.
    employer("99-0000001");
    W2CodesEditor other(*board);
    EXPECT_EQ(row(other, "OT Premium")->box12, "");
    EXPECT_EQ(ReadW2Codes(IniFile(board->folders.IniPath), "25-1234567").items.size(), 3u);
}

TEST_F(W2CodesEditorTest, ACodeThatIsNoneIsRefusedAndNothingIsWritten) {
    W2CodesEditor ed(*board);
    row(ed, "Tips In")->occupation = "1O1";
    row(ed, "OT Premium")->box12 = "TT";
    EXPECT_FALSE(ed.save());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("\"1O1\" of the item \"Tips In\""), std::string::npos)
        << ui.messages.back().text;
    EXPECT_TRUE(ReadW2Codes(IniFile(board->folders.IniPath), "25-1234567").items.empty());

    employer("");
    W2CodesEditor none(*board);
    EXPECT_FALSE(none.save());
    EXPECT_NE(ui.messages.back().text.find("no federal id"), std::string::npos);
}

// A tax item takes no box 12 code; a TT item keeps what it pays.
TEST_F(W2CodesEditorTest, ATaxTakesNoCodeAndOvertimeKeepsWhatItPays) {
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, TaxTrack, Type) VALUES ('Federal', 'Federal', 'Federal Tax'), "
                "('Overtime', 'Compensation', 'Hourly Wage')");
    {
        W2CodesEditor ed(*board);
        ASSERT_NE(row(ed, "Federal"), nullptr);
        EXPECT_TRUE(row(ed, "Federal")->taxItem);
        EXPECT_FALSE(row(ed, "Overtime")->taxItem);
        row(ed, "Federal")->box12 = "TT";
        EXPECT_FALSE(ed.save());
        EXPECT_NE(ui.messages.back().text.find("\"Federal\" is a tax (Federal Tax)"), std::string::npos)
            << ui.messages.back().text;
        EXPECT_TRUE(ReadW2Codes(IniFile(board->folders.IniPath), "25-1234567").items.empty());
        row(ed, "Federal")->box12 = "";
        row(ed, "Overtime")->box12 = "TT";
        row(ed, "Overtime")->timeAndAHalf = true;
        row(ed, "OT Premium")->box12 = "TT";
        EXPECT_TRUE(ed.save());
    }
    W2CodesEditor again(*board);
    EXPECT_TRUE(row(again, "Overtime")->timeAndAHalf);
    EXPECT_FALSE(row(again, "OT Premium")->timeAndAHalf);
}

}  // namespace
}  // namespace taxloom::testing
