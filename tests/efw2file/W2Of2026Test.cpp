// The W-2 of 2026 end to end: an employer with cash tips, an overtime
// premium and section 128 account contributions, the codes its clerk gave
// the items that QuickBooks does not mark, through the W-2 data, the
// printed W-2 and the EFW2 file.
#include "Efw2FileCheck.h"
#include "W2Employer.h"
#include "editing/Printing.h"
#include "editing/W2Reports.h"
#include "platform/ini/IniFile.h"
#include "reports/w2/W2ItemCodes.h"

namespace taxloom::test {
namespace {

class W2Of2026 : public W2Employer {
protected:
    void SetUp() override {
        W2Employer::SetUp();
        board->folders.ReportsDir = std::filesystem::path(TAXLOOM_SOURCE_DIR) / "templates";
        board->txtLateYr.text = "2026";
        InstallPrintingHooks(*board, [this](const report::ReportTemplate& r, const std::string&) {
            printed.push_back(r.render().allText());
        });
    }

    // Tia: wages, two tips items (one with a reversal), the overtime premium
    // (paid as wages: it is in box 1 too) and a section 128 contribution
    // (not wages). Omar: tips only, and tipped occupation codes of his own.
    void addPayroll2026() {
        employee(31, "Tia", "", "Reyes", "311-01-0101");
        employee(32, "Omar", "", "Lee", "321-01-0101");
        const char* q1 = "2026-03-13";
        const char* q3 = "2026-09-11";
        wages(31, q1, "NJ", "3000");
        line(31, q1, "Tips In", "Reported Tips", "Addition", "NJ", "800");
        line(31, q1, "Tips Out", "None", "Deduction", "NJ", "-800");
        line(31, q3, "Tips In", "Reported Tips", "Addition", "NJ", "450.25");
        line(31, q3, "Tips In", "Reported Tips", "Addition", "NJ", "-50");  // a reversal
        line(31, q3, "Banquet Tips", "Reported Tips", "Addition", "NJ", "900");
        line(31, q1, "OT Premium", "Compensation", "Hourly Wage", "NJ", "120");
        line(31, q3, "OT Premium", "Compensation", "Hourly Wage", "NJ", "60.5");
        line(31, q3, "Sec 128 Contribution", "None", "Company Contribution", "NJ", "500");
        line(31, q3, "SS", "SS Tax", "Social Security", "NJ", "-327.41");
        line(31, q3, "Medicare", "Medicare", "Medicare", "NJ", "-76.57");
        line(31, q3, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-88");
        wages(32, q1, "NJ", "2000");
        line(32, q1, "Bar Tips", "Reported Tips", "Addition", "NJ", "300");
        line(32, q1, "SS", "SS Tax", "Social Security", "NJ", "-142.6");
        line(32, q1, "Medicare", "Medicare", "Medicare", "NJ", "-33.35");
        line(32, q1, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-40");
        // 2025's tips are not 2026's.
        line(32, "2025-12-19", "Bar Tips", "Reported Tips", "Addition", "NJ", "999");

        W2Codes codes;
        codes.items = {{"OT Premium", "TT", ""},
                       {"Sec 128 Contribution", "TA", ""},
                       {"Tips In", "", "101"},
                       {"Banquet Tips", "", "310"}};
        codes.employees = {{"Omar Lee", "205 101"}};
        IniFile ini(board->folders.IniPath);
        WriteW2Codes(ini, "98-7654321", codes);
    }

    void chooseW2Of2026() {
        chooseW2("Social Security");
        board->veRptEdit(static_cast<size_t>(board->veRpt.find("Tax Year")), "2026");
    }

    std::string w2Row(int key, const std::string& column) {
        db::Value v = db::scalar(db, "SELECT " + column + " FROM [W2-RW] WHERE EmpKey = ?", {key});
        if (v.isNull()) return "NULL";
        return column == "TipOcc" ? v.asString() : v.asCurrency().toString(2);
    }

    std::vector<std::string> printed;
};

TEST_F(W2Of2026, TipsOvertimeAndSection128ReachTheW2DataThePrintedFormAndTheFile) {
    addPayroll2026();
    chooseW2Of2026();
    ui.answers = {true};
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed) << (ui.messages.empty() ? "" : ui.messages.back().text);

    // The question names what the file cannot carry.
    ASSERT_EQ(ui.questions.size(), 1u);
    const std::string& q = ui.questions[0];
    EXPECT_NE(q.find("box 12 code TP (cash tips reported to the employer) for 2 employees"), std::string::npos) << q;
    EXPECT_NE(q.find("box 12 code TT (qualified overtime compensation) for 1 employee"), std::string::npos) << q;
    EXPECT_NE(q.find("box 12 code TA (section 128 account contributions) for 1 employee"), std::string::npos) << q;
    EXPECT_NE(q.find("box 14b (Treasury tipped occupation codes) for 2 employees"), std::string::npos) << q;

    // The W-2 data: each box the signed sum of its lines.
    EXPECT_EQ(w2Row(31, "CashTips"), "2100.25");  // 800 + 450.25 - 50 + 900
    EXPECT_EQ(w2Row(31, "QualOvertime"), "180.50");
    EXPECT_EQ(w2Row(31, "Sec128"), "500.00");
    EXPECT_EQ(w2Row(31, "TipOcc"), "101 310");    // the larger tips first
    EXPECT_EQ(w2Row(31, "FedWages"), "5280.75");  // wages, tips and the premium; not the contribution
    EXPECT_EQ(w2Row(31, "SSTips"), "2100.25");    // box 7: the same tips
    EXPECT_EQ(w2Row(32, "CashTips"), "300.00");   // 2025's tips left out
    EXPECT_EQ(w2Row(32, "QualOvertime"), "NULL");
    EXPECT_EQ(w2Row(32, "Sec128"), "NULL");
    EXPECT_EQ(w2Row(32, "TipOcc"), "205 101");  // his own codes

    // The printed W-2: the new codes in box 12, box 14 split into 14a and 14b.
    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Report To Print")), "W2 Universal");
    PrintW2Forms(*board, true, {}, [this](const report::ReportTemplate& r, const std::string&) {
        printed.push_back(r.render().allText());
    });
    ASSERT_EQ(printed.size(), 1u);
    const std::string& forms = printed[0];
    for (const char* shown : {"14a  Other", "14b  Treasury tipped occupation code(s)", "101 310", "205 101", "TA",
                              "500.00", "TP", "2,100.25", "TT", "180.50", "300.00"})
        EXPECT_NE(forms.find(shown), std::string::npos) << shown << "\n" << forms;
    EXPECT_EQ(forms.find("14  Other"), std::string::npos);

    // The EFW2 file keeps 2025's layout and follows its rules.
    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    Efw2FileFacts f = checkEfw2File(readBytes(lastBuild.file));
    EXPECT_EQ(f.rw, 2);
    for (const Line& l : f.lines) {
        if (l.id() == "RE") {
            EXPECT_EQ(l.at(3, 6), "2026");
        }
        if (l.id() == "RW" && l.at(3, 11) == "311010101") {
            EXPECT_EQ(l.at(188, 198), "00000528075");
        }
    }
}

// A form of an earlier year keeps its one box 14 and has no 2026 codes.
TEST_F(W2Of2026, AnEarlierYearsFormKeepsBox14Whole) {
    employee(41, "Ada", "", "Old", "411-01-0101");
    wages(41, "2025-05-16", "NJ", "1000");
    line(41, "2025-05-16", "Tips In", "Reported Tips", "Addition", "NJ", "75");
    line(41, "2025-05-16", "SS", "SS Tax", "Social Security", "NJ", "-66.65");
    line(41, "2025-05-16", "Medicare", "Medicare", "Medicare", "NJ", "-15.59");
    board->txtLateYr.text = "2025";
    chooseW2("Social Security");
    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Tax Year")), "2025");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(w2Row(41, "CashTips"), "NULL");
    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Report To Print")), "W2 Universal");
    PrintW2Forms(*board, true, {}, [this](const report::ReportTemplate& r, const std::string&) {
        printed.push_back(r.render().allText());
    });
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("14  Other"), std::string::npos);
    EXPECT_EQ(printed[0].find("14b"), std::string::npos);
    EXPECT_EQ(printed[0].find("TP"), std::string::npos);
}

// The file of an earlier year keeps that year's layout to the byte: the
// fixture is the file this employer's 2025 W-2 gave before the layout of
// 2026 came in (allocated tips for an RO record, tips and a coded overtime
// item, which a 2025 file has no place for).
TEST_F(W2Of2026, AnEarlierYearsFileIsUnchangedByteForByte) {
    employee(41, "Ada", "", "Old", "411-01-0101");
    employee(42, "Bo", "", "Tan", "421-01-0101");
    wages(41, "2025-05-16", "NJ", "1000");
    line(41, "2025-05-16", "Tips In", "Reported Tips", "Addition", "NJ", "75");
    line(41, "2025-05-16", "Alloc Tips", "Allocated Tips", "Addition", "NJ", "-40");
    line(41, "2025-05-16", "SS", "SS Tax", "Social Security", "NJ", "-66.65");
    line(41, "2025-05-16", "Medicare", "Medicare", "Medicare", "NJ", "-15.59");
    wages(42, "2025-08-15", "NJ", "2000");
    line(42, "2025-08-15", "OT Premium", "Compensation", "Hourly Wage", "NJ", "90");
    W2Codes codes;
    codes.items = {{"OT Premium", "TT", ""}, {"Tips In", "", "101"}};
    codes.employees = {{"Bo Tan", "205"}};
    IniFile ini(board->folders.IniPath);
    WriteW2Codes(ini, "98-7654321", codes);
    board->txtLateYr.text = "2025";
    chooseW2("Social Security");
    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Tax Year")), "2025");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    const std::string written = readBytes(lastBuild.file);
    const std::string expected = readBytes(std::filesystem::path(TAXLOOM_TEST_DATA) / "efw2" / "w2-2025-tips-ssa.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written, expected);
    checkEfw2File(written);
}

// A code's box is the signed sum of its lines: a reversal larger than what
// it reverses is refused, as every box below 0 is.
TEST_F(W2Of2026, ABox12CodeBelowZeroIsRefused) {
    employee(51, "Ned", "", "Neg", "511-01-0101");
    wages(51, "2026-02-13", "NJ", "1000");
    line(51, "2026-02-13", "OT Premium", "Compensation", "Hourly Wage", "NJ", "40");
    line(51, "2026-04-10", "OT Premium", "Compensation", "Hourly Wage", "NJ", "-65");
    W2Codes codes;
    codes.items = {{"OT Premium", "TT", ""}};
    IniFile ini(board->folders.IniPath);
    WriteW2Codes(ini, "98-7654321", codes);
    chooseW2Of2026();
    ui.answers = {true};
    try {
        board->btnProcessClick();
        ADD_FAILURE() << "the Process went on";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Ned Neg: box 12 code TT -25.00"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(board->W2Processed);
}

}  // namespace
}  // namespace taxloom::test
