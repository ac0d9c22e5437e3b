// The sample company imported as the Load QuickBooks window does, then the
// W-2 Process and Export for Iowa: the state total record of the written
// file against the company's own Iowa withholding lines.

#include "efw2file/Efw2FileCheck.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "efw2file/W2Employer.h"
#include "reports/w2/StateW2Builders.h"

namespace taxloom::test {
namespace {

class SampleIowa : public W2Employer {
protected:
    void SetUp() override {
        W2Employer::SetUp();
        InstallStateW2Builders(*board);
        loadSampleCompany();
    }
};

TEST_F(SampleIowa, IowaTotalRecordOfTheSampleCompany) {
    chooseW2("IA");
    for (auto [c, v] : {std::pair<std::string, std::string>{"Iowa Withholding Permit Number", "123456789012"},
                        {"Business eFile Number (BEN)", "12345678"}}) {
        int row = board->veRpt.find(c);
        ASSERT_GE(row, 0) << c;
        board->veRptEdit(static_cast<size_t>(row), v);
    }
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_EQ(ui.messages.size(), 0u) << ui.messages[0].text;
    ASSERT_TRUE(board->ExportReport());
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    EXPECT_EQ(lastBuild.message, "File Complete");

    Efw2FileFacts f = checkEfw2File(readBytes(lastBuild.file));
    ASSERT_GE(f.lines.size(), 3u);
    const Line& rv = f.lines[f.lines.size() - 2];
    ASSERT_EQ(rv.id(), "RV");
    EXPECT_EQ(f.lines.back().id(), "RF");
    ASSERT_GT(f.rs, 0);

    std::int64_t wages = 0, tax = 0;
    for (const Line& l : f.lines)
        if (l.id() == "RS") {
            EXPECT_EQ(l.at(3, 4), "19");
            wages += std::stoll(l.at(276, 286));
            tax += std::stoll(l.at(287, 297));
        }
    EXPECT_EQ(std::stoll(rv.at(3, 9)), f.rs);
    EXPECT_EQ(std::stoll(rv.at(10, 24)), wages);
    EXPECT_EQ(std::stoll(rv.at(25, 39)), tax);
    EXPECT_EQ(rv.at(40, 57),
              "12345678"
              "0000000000");

    // The tax is the company's Iowa withholding of the year, in cents.
    const Currency withheld = db::scalar(db, R"(SELECT abs(sum(q.Amt))
FROM QBPayroll q
JOIN wrkQBPI i ON i.PayrollItem = q.PayrollItem
WHERE q.TaxTrack = 'SWH' AND q.W2State = 'IA'
  AND q.TrxDt BETWEEN '2021-01-01' AND '2021-12-31')")
                                  .asCurrency();
    EXPECT_GT(withheld, Currency{});
    EXPECT_EQ(withheld.roundedCents(), tax);
}

}  // namespace
}  // namespace taxloom::test
