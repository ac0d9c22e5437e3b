// From payroll lines to the file: the state Process computes the quarter,
// Export builds the records and the Build File writer puts them on disk;
// the file's totals agree with its employee records and with the quarter.
#include "reports/file/BuildFile.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "mainwindow/ProcessDrivers.h"
#include "reports/states/StateUIBuilders.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

class ProcessThenExport : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        db.exec("DELETE FROM Page2; DELETE FROM UITR;");
        board->qtr = QuarterTotals{};
        board->CurrentReport = board->UnempReportId = 45;
        board->CurrentState = "UT";
        board->txtExcess.text = "8000";
        board->chkElecFile.checked = true;
        param("Account No.", "1234567");
        board->hooks.TfrmBuildW2 = [this](Board& b) {
            BuildFileInputs in = BuildFileInputsFromBoard(b);
            FileProposal p = ProposeFilingFile(in, dir);
            written = BuildFilingFile(b.dbMain, in, p, p.path, false);
        };
    }
    void wages(int emp, const char* date, const char* amount) {
        db::execSql(
            db,
            "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State, Amt) "
            "VALUES (?, '', ?, 'Salary', 'Compensation', 'Salary', 'UT', 'UT', ?)",
            {emp, date, Currency::parse(amount)->toDouble()});
    }
    BuildFileResult written;
};

TEST_F(ProcessThenExport, UtahFileAgreesWithTheComputedQuarter) {
    wages(7, "2021-07-15", "7123.45");
    wages(3, "2021-08-13", "2500.50");
    wages(5, "2021-02-15", "5000.00");  // first quarter: 3000.00 of the base left
    wages(5, "2021-09-15", "6000.00");
    wages(5, "2021-09-30", "4000.00");
    ProcessUnemployment(*board);
    ASSERT_FALSE(board->UnempProcessFailed) << (ui.messages.empty() ? "" : ui.messages.back().text);
    ASSERT_EQ(board->qtr.QtrWagesTotal, *Currency::parse("19623.95"));

    ASSERT_TRUE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.file, dir / "1234567.321");
    FilingFile f(readBytes(written.file));
    ASSERT_EQ(f.lines.size(), 5u);
    for (const auto& line : f.lines) EXPECT_EQ(line.size(), 512u);
    Currency wagesSum, taxableSum;
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 1, 4), "RS49");
        wagesSum += amountAt(f, i, 203, 213);
        taxableSum += amountAt(f, i, 214, 224);
    }
    EXPECT_EQ(upper(f.field(2, 49, 68)), padRight("DAUBIGNE", 20));
    EXPECT_EQ(f.field(3, 214, 224), cents(*Currency::parse("3000.00"), 11));  // Zimmer: the rest of the base
    EXPECT_EQ(f.field(4, 3, 9), "0000003");
    EXPECT_EQ(amountAt(f, 4, 10, 24), wagesSum);
    EXPECT_EQ(amountAt(f, 4, 415, 429), taxableSum);
    EXPECT_EQ(amountAt(f, 4, 400, 414), wagesSum - taxableSum);
    EXPECT_EQ(amountAt(f, 4, 10, 24), board->qtr.QtrWagesTotal);
    EXPECT_EQ(amountAt(f, 4, 415, 429), board->qtr.QtrTaxableTotal);
    EXPECT_EQ(f.field(4, 435, 443), cents(board->qtr.QtrContribution, 9));
}

TEST_F(ProcessThenExport, AnEmployeeWithNegativeQuarterWagesIsLeftOutOfTheTotalsToo) {
    wages(7, "2021-07-15", "7123.45");
    wages(3, "2021-08-13", "2500.50");
    wages(5, "2021-02-15", "1000.00");
    wages(5, "2021-08-13", "-250.00");  // Zimmer: a reversal of first-quarter pay
    ProcessUnemployment(*board);
    ASSERT_FALSE(board->UnempProcessFailed);
    // The quarter's totals are those of the lines the report lists.
    EXPECT_EQ(board->qtr.QtrWagesTotal, *Currency::parse("9623.95"));
    EXPECT_EQ(board->qtr.QtrTaxableTotal, *Currency::parse("9623.95"));
    EXPECT_EQ(board->qtr.Page2Count, 2);
    // ... and the user is told who is missing.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Warning);
    EXPECT_NE(ui.messages[0].text.find("Zimmer, Bob (-250.00)"), std::string::npos) << ui.messages[0].text;

    ASSERT_TRUE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    ASSERT_TRUE(written.ok) << written.message;
    FilingFile f(readBytes(written.file));
    ASSERT_EQ(f.lines.size(), 4u);
    Currency wagesSum, taxableSum;
    for (size_t i = 1; i < 3; ++i) {
        wagesSum += amountAt(f, i, 203, 213);
        taxableSum += amountAt(f, i, 214, 224);
    }
    EXPECT_EQ(f.field(3, 3, 9), "0000002");
    EXPECT_EQ(amountAt(f, 3, 10, 24), wagesSum);
    EXPECT_EQ(amountAt(f, 3, 415, 429), taxableSum);
    EXPECT_EQ(f.field(3, 435, 443), cents(board->qtr.QtrContribution, 9));
}

}  // namespace
}  // namespace taxloom::statefiles
