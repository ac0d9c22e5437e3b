// The EFW2-based state UI files of Missouri, Mississippi and New Hampshire:
// the Export fills the record tables from the quarter's UI lines and the
// Build File writer writes them; the file is read back from disk.
#include "Efw2FileCheck.h"
#include "W2Employer.h"
#include "reports/efw2/Efw2File.h"

namespace taxloom::test {
namespace {

class StateUIFile : public W2Employer {
protected:
    // A state report chosen as the user does, in the second quarter, with
    // the quarter's UI lines as the computation leaves them.
    void chooseState(const std::string& code, const std::string& name) {
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, Amount, State, AccountId) VALUES (?, 'State "
                    "Unemployment Tax', '2.7%', ?, '  0123456 ')",
                    {code + " SUI", code});
        db::execSql(db,
                    "INSERT INTO QBPayroll (PayrollItem, State, EmpId, EmpName, Amt) VALUES ('Wages', ?, 1, 'A', 1)",
                    {code});
        board->LoadStateList('Q');
        ASSERT_TRUE(board->chooseState(name));
        board->cboQtr.itemIndex = 1;
        board->txtYear.text = "2021";
        if (board->veRpt.find("Tax Year") >= 0) board->veRpt.setValue("Tax Year", "2021");
        for (auto [k, ssn, first, last, amt, excess] : {std::tuple{1, "101-01-0101", "Lena", "Park", "9000.01", "2000"},
                                                        {2, "", "Sam", "Ortiz", "1500.5", "0"},
                                                        {3, "121-01-0101", "José", "Vance", "7000", "0"}}) {
            employee(k, first, "", last, ssn);
            db::execSql(
                db,
                "INSERT INTO Page2 (RecNo, Id, SSN, FirstName, MI, LastName, Amt, Excess) "
                "VALUES (?, ?, ?, ?, '', ?, ?, ?)",
                {k, k, ssn, first, last, db::Value(*Currency::parse(amt)), db::Value(*Currency::parse(excess))});
        }
        // Wage records of an earlier W-2 Process must not reach the state file.
        leftoverWageRecord();
    }
    void giveSamHisSsn() {
        db::execSql(db, "UPDATE Page2 SET SSN = '131-01-0101' WHERE Id = 2");
        db::execSql(db, "UPDATE Employee SET sSSAN = '131-01-0101' WHERE nKey = 2");
    }
    void leftoverWageRecord() { db::execSql(db, "INSERT INTO [MMREF-RW] (EmpKey, RecID) VALUES (1, 'RW')"); }
    std::vector<Line> exportLines() {
        EXPECT_TRUE(board->UseEFW2Format);
        board->btnExportClick();
        EXPECT_TRUE(lastBuild.ok) << lastBuild.message;
        std::string bytes = readBytes(lastBuild.file);
        std::vector<Line> lines;
        for (size_t pos = 0; pos < bytes.size();) {
            size_t end = bytes.find("\r\n", pos);
            if (end == std::string::npos) {
                ADD_FAILURE() << "no CR LF at the end";
                break;
            }
            lines.push_back(Line{bytes.substr(pos, end - pos)});
            EXPECT_EQ(lines.back().text.size(), 512u);
            pos = end + 2;
        }
        return lines;
    }
};

TEST_F(StateUIFile, NewHampshireHoldsSubmitterEmployerStateAndFinalRecords) {
    chooseState("NH", "New Hampshire");
    board->veRpt.setValue("Account No.", "NH778899");
    const std::vector<Line> lines = exportLines();
    EXPECT_EQ(lastBuild.file.filename(), "UIWAGE.TXT");
    EXPECT_EQ(lastBuild.message, "New Hampshire UIWAGE.TXT file is complete");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].id(), "RA");
    EXPECT_EQ(lines[0].at(12, 19), "NH778899");  // the account number stands for the user id
    EXPECT_EQ(lines[1].id(), "RE");
    EXPECT_EQ(lines[1].at(3, 6), "2021");
    for (int i = 2; i < 5; ++i) {
        const Line& l = lines[static_cast<size_t>(i)];
        EXPECT_EQ(l.id(), "RS");
        EXPECT_EQ(l.at(3, 4), "33");  // New Hampshire's FIPS code
        EXPECT_EQ(l.at(197, 202), "062021");
        EXPECT_EQ(l.at(308, 308), "B");
    }
    // In employee order: Park, Ortiz (no SSN), Vance.
    EXPECT_EQ(lines[2].at(10, 18), "101010101");
    EXPECT_EQ(lines[2].at(203, 213), "00000900001");  // UI wages
    EXPECT_EQ(lines[2].at(214, 224), "00000700001");  // taxable: wages less excess
    EXPECT_EQ(lines[3].at(10, 18), "000000000");
    EXPECT_EQ(lines[4].at(19, 22), "JOSE");
    EXPECT_EQ(lines[5].id(), "RF");
    EXPECT_EQ(lines[5].at(8, 16), "000000000");  // no RW records in a UI file
    EXPECT_EQ(ui.lastStatus(), "Processing complete");
}

TEST_F(StateUIFile, MissouriHoldsRSRecordsWithItsOwnRules) {
    chooseState("MO", "Missouri");
    const std::vector<Line> lines = exportLines();
    EXPECT_EQ(lastBuild.file.filename(), "WAGE.DAT");
    ASSERT_EQ(lines.size(), 3u);
    for (const Line& l : lines) {
        EXPECT_EQ(l.id(), "RS");
        EXPECT_EQ(l.at(3, 4), "29");
        EXPECT_EQ(l.at(195, 196), "00");        // optional code
        EXPECT_EQ(l.at(235, 242), "00000000");  // separation date
        EXPECT_EQ(l.at(274, 275), "29");
    }
    EXPECT_EQ(lines[1].at(10, 18), "000000001");  // no SSN: Missouri's placeholder
}

TEST_F(StateUIFile, MississippiHoldsRSRecordsOnly) {
    chooseState("MS", "Mississippi");
    // An employee without his SSN is named, and no file is written.
    board->btnExportClick();
    EXPECT_FALSE(lastBuild.ok);
    EXPECT_NE(lastBuild.message.find("field SSN, employee 2: the SSN is blank (SAM ORTIZ)"), std::string::npos)
        << lastBuild.message;
    giveSamHisSsn();
    const std::vector<Line> lines = exportLines();
    ASSERT_EQ(lines.size(), 3u);
    for (const Line& l : lines) EXPECT_EQ(l.id(), "RS");
    EXPECT_EQ(lines[1].at(10, 18), "131010101");
    EXPECT_EQ(lines[0].at(197, 202), "062021");
}

// The period is that of the quarter processed, whatever the "Tax Year" row
// holds: it starts as the current calendar year when the report is chosen.
TEST_F(StateUIFile, MissouriAndMississippiTakeThePeriodFromTheProcessedYear) {
    for (auto [code, name] : {std::pair{"MO", "Missouri"}, std::pair{"MS", "Mississippi"}}) {
        SCOPED_TRACE(code);
        chooseState(code, name);
        giveSamHisSsn();
        board->veRpt.setValue("Tax Year", "2026");
        const std::vector<Line> lines = exportLines();
        ASSERT_EQ(lines.size(), 3u);
        for (const Line& l : lines) EXPECT_EQ(l.at(197, 202), "062021");
        db::execSql(db, "DELETE FROM Page2");
        db::execSql(db, "DELETE FROM Employee");
    }
}

}  // namespace
}  // namespace taxloom::test
