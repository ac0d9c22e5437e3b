// The sample company imported as the Load QuickBooks window does, then the
// W-2 Process and Export; the EFW2 file read back from disk.

#include "Efw2FileCheck.h"
#include "W2Employer.h"
#include "editing/PayrollEditor.h"
#include "mainwindow/ProcessDrivers.h"

namespace taxloom::test {
namespace {

class SampleCompany : public W2Employer {
protected:
    void SetUp() override {
        W2Employer::SetUp();
        loadSampleCompany();
    }
};

TEST_F(SampleCompany, SocialSecurityFileOfTheSampleCompany) {
    chooseW2("Social Security");
    statesOverride = 1;
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_TRUE(board->ExportReport());
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    Efw2FileFacts f = checkEfw2File(readBytes(lastBuild.file));
    // Every employee paid in 2021 (the one who left before it has no W-2).
    EXPECT_EQ(f.rw, db::scalar(db,
                               "SELECT count(DISTINCT EmpId) FROM QBPayroll WHERE TrxDt BETWEEN '2021-01-01' "
                               "AND '2021-12-31'")
                        .asInt());
    EXPECT_GE(f.rw, 20);
    // The employee who moved from New York to Alabama has both state records.
    EXPECT_EQ(f.rs, board->RSRecordCount);
    EXPECT_GT(f.rs, f.rw);
}

TEST_F(SampleCompany, StateFileOfTheSampleCompany) {
    chooseW2("CA");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_TRUE(board->ExportReport());
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    Efw2FileFacts f = checkEfw2File(readBytes(lastBuild.file));
    EXPECT_GT(f.rw, 0);
    EXPECT_EQ(f.rs, f.rw);  // one California record each
    for (const auto& l : f.lines) {
        if (l.id() == "RS") {
            EXPECT_EQ(l.at(3, 4), "06");
        }
    }
}

// The sample company has no corrections or reversals: its files must come
// out exactly as they did before the W-2 sums learned to net them. The
// fixtures were written by the program before that change and checked
// against the published layout by the tests above.
// The fixtures changed in one place only: in the RA record, positions 45-49
// (company name, 38-94) and 224-228 (submitter name, 217-273), "Ledger &
// Sons" is written "LEDGER SONS" instead of "LEDGER  SONS" (the "&" takes one
// of its blanks along). The sample's phones were typed as digits and its
// employees' names hold no apostrophe or hyphen, so nothing else moved.
TEST_F(SampleCompany, FilesOfTheSampleCompanyAreUnchangedByteForByte) {
    const std::filesystem::path fixtures = std::filesystem::path(TAXLOOM_TEST_DATA) / "efw2";
    for (const auto& [target, fixture] : {std::pair<std::string, std::string>{"Social Security", "sample-2021-ssa.txt"},
                                          {"CA", "sample-2021-ca.txt"}}) {
        SCOPED_TRACE(target);
        chooseW2(target);
        statesOverride = 1;
        board->btnProcess.enabled = true;
        board->btnProcessClick();
        ASSERT_TRUE(board->W2Processed);
        ASSERT_TRUE(board->ExportReport());
        ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
        const std::string written = readBytes(lastBuild.file);
        std::string expected = readBytes(fixtures / fixture);
        ASSERT_FALSE(expected.empty()) << fixture;
        // The one change since the fixtures were written: a state record of
        // the file of all states that carries state income tax names the
        // income-tax state at 274-275, the same code as at 3-4 (25 of the
        // sample's RS records: Alabama, California, Iowa, Kansas, New York).
        if (target == "Social Security") {
            int named = 0;
            for (size_t at = 0; at + 512 <= expected.size(); at += 514) {
                if (expected.compare(at, 2, "RS") != 0 || expected.compare(at + 286, 11, "00000000000") == 0) continue;
                EXPECT_EQ(expected.substr(at + 273, 2), "  ");
                expected.replace(at + 273, 2, expected.substr(at + 2, 2));
                ++named;
            }
            EXPECT_EQ(named, 25);
        }
        EXPECT_EQ(written.size(), expected.size());
        // The first differing line, so that a failure says where.
        if (written != expected) {
            size_t at = 0;
            while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
            const size_t start = expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
            ADD_FAILURE() << "first difference at byte " << at << ", record: " << expected.substr(start, 2)
                          << "\nexpected: " << expected.substr(start, 512)
                          << "\nwritten:  " << written.substr(start, 512);
        }
        std::filesystem::remove(lastBuild.file);
    }
}

// Each W-2 row of the year, as text: what the W-2 forms print and the
// state W-2 files read.
std::string w2Rows(db::Database& db) {
    std::string out;
    for (const char* sql : {"SELECT EmpKey, FedWages, SSWages, McareWages FROM [W2-RW] ORDER BY EmpKey",
                            "SELECT EmpKey, State, TaxWages, IncomeTax FROM [W2-RS] ORDER BY EmpKey, State"}) {
        db::Query q(db);
        q.setSql(sql);
        q.open();
        for (const auto& r : q.rows()) {
            for (const auto& v : r.values()) out += (v.isNull() ? "NULL" : v.asString()) + "|";
            out += "\n";
        }
    }
    return out;
}

// A state quarter processed, then the W-2, then "Payroll Data" opened and
// closed without an edit: the W-2 keeps the year's wages.
TEST_F(SampleCompany, PayrollDataAfterTheW2ProcessLeavesTheW2Alone) {
    InstallQuarterlyProcessing(*board);
    int opened = 0;
    // The window's work without the window: open, then close untouched.
    board->hooks.TfrmEdit = [&opened](Board& b) {
        ++opened;
        PayrollEditor ed(b);
        if (ed.FormCreate()) ed.FormClose();
    };
    ASSERT_TRUE(board->chooseState("New York"));
    board->cboQtr.itemIndex = 0;
    board->cboQtrChange();
    board->txtYear.text = "2021";
    board->btnProcessClick();
    ASSERT_TRUE(board->btnPrint.enabled) << (ui.messages.empty() ? "" : ui.messages.back().text);
    EXPECT_TRUE(board->PayrollData1.enabled);

    chooseW2("Social Security");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    const std::string before = w2Rows(db);
    const Currency box1 = db::scalar(db, "SELECT sum(FedWages) FROM [W2-RW]").asCurrency();
    ASSERT_GT(box1, Currency::fromUnits(100000));

    // The menu item is off while the W-2 is chosen; opened all the same, the
    // editor refuses and writes nothing.
    EXPECT_FALSE(board->PayrollData1.enabled);
    ui.messages.clear();
    board->PayrollData1Click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w2Rows(db), before);
    EXPECT_EQ(db::scalar(db, "SELECT sum(FedWages) FROM [W2-RW]").asCurrency(), box1);
    EXPECT_FALSE(ui.hasMessage("The new employee data was incomplete and the data did not save!"));

    // The file written from it holds the year's wages too.
    statesOverride = 0;
    ASSERT_TRUE(board->ExportReport());
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    EXPECT_EQ(w2Rows(db), before);
}

// Every W-2 target of the sample company through Process and Export: each
// file passes the layout check before it is written (a refusal by the check
// reads "Line n (...)"); a target the sample has no employees for says so.
TEST_F(SampleCompany, EveryW2TargetPassesTheLayoutCheck) {
    chooseW2("Social Security");
    const int row = board->veRpt.find("W2 File");
    ASSERT_GE(row, 0);
    const std::vector<std::string> targets = board->veRpt.rows()[static_cast<size_t>(row)].pickList;
    ASSERT_GT(targets.size(), 10u);
    int built = 0;
    for (const auto& t : targets) {
        SCOPED_TRACE(t);
        chooseW2(t);
        board->btnProcess.enabled = true;
        try {
            board->btnProcessClick();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "Process: " << e.what();
            continue;
        }
        if (!board->W2Processed) continue;  // a state builder that wants parameters the sample lacks
        board->ExportReport();
        EXPECT_NE(lastBuild.message.rfind("Line ", 0), 0u) << lastBuild.message;
        if (lastBuild.ok) {
            ++built;
            const std::string bytes = readBytes(lastBuild.file);
            for (unsigned char c : bytes) ASSERT_TRUE((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n') << int(c);
        }
    }
    // The targets the sample has employees and parameters for (federal,
    // California, New York, New Jersey at least).
    EXPECT_GE(built, 4);
}

}  // namespace
}  // namespace taxloom::test
