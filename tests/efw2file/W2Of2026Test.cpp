// The W-2 of 2026 end to end: an employer with cash tips, an overtime
// premium and section 128 account contributions, the codes its clerk gave
// the items that QuickBooks does not mark, through the W-2 data, the
// printed W-2 and the EFW2 file.
#include <map>
#include <utility>

#include "Efw2FileCheck.h"
#include "W2Employer.h"
#include "editing/Printing.h"
#include "editing/W2Reports.h"
#include "platform/ini/IniFile.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/w2/W2ItemCodes.h"

namespace taxloom::test {
namespace {

// The fields the EFW2 of tax year 2026 added, as SSA Publication 42-007 (Tax
// Year 2026, sections 4.6 to 4.11) places them: written here from the
// publication, apart from the record tables the writer fills.
struct PublishedField {
    const char* record;
    int from, to;
    const char* name;
    char kind;  // 'm' money (digits, zero-filled), 'o' occupation code (three digits or blanks), 'p' PIN, 'b' blank
};
const PublishedField kFieldsOf2026[] = {
    {"RE", 319, 328, "Employer Signature PIN", 'p'},
    {"RE", 329, 512, "Blank", 'b'},
    {"RW", 490, 492, "Primary Treasury Tipped Occupation Code", 'o'},
    {"RW", 493, 495, "Secondary Treasury Tipped Occupation Code", 'o'},
    {"RW", 496, 512, "Blank", 'b'},
    {"RO", 23, 33, "Uncollected Employee Tax on Tips (Codes A and B), valid through 2025", 'm'},
    {"RO", 144, 154, "Income from Exclusion of Medicaid Waiver Payment (II)", 'm'},
    {"RO", 155, 165, "Uncollected Social Security or RRTA Tax on Tips (A)", 'm'},
    {"RO", 166, 176, "Uncollected Medicare Tax on Tips (B)", 'm'},
    {"RO", 177, 187, "Nontaxable Sick Pay (J)", 'm'},
    {"RO", 188, 198, "20% Excise Tax on Excess Golden Parachute Payments (K)", 'm'},
    {"RO", 199, 209, "Substantiated Employee Business Expense Reimbursements (L)", 'm'},
    {"RO", 210, 220, "Excludable Moving Expense Reimbursements (P)", 'm'},
    {"RO", 221, 231, "Employer Contributions Under a Section 128 Trump Account Contribution Program (TA)", 'm'},
    {"RO", 232, 242, "Cash Tips Reported to the Employer (TP)", 'm'},
    {"RO", 243, 253, "Qualified Overtime Compensation (TT)", 'm'},
    {"RO", 254, 274, "Blank", 'b'},
    {"RU", 190, 204, "Total II", 'm'},
    {"RU", 205, 219, "Total A", 'm'},
    {"RU", 220, 234, "Total B", 'm'},
    {"RU", 235, 249, "Total J", 'm'},
    {"RU", 250, 264, "Total K", 'm'},
    {"RU", 265, 279, "Total L", 'm'},
    {"RU", 280, 294, "Total P", 'm'},
    {"RU", 295, 309, "Total TA", 'm'},
    {"RU", 310, 324, "Total TP", 'm'},
    {"RU", 325, 339, "Total TT", 'm'},
    {"RU", 340, 354, "Blank", 'b'},
};
// Each RU total of 2026 with the RO field it adds up.
const std::pair<int, int> kRuOfRo2026[] = {{190, 144}, {205, 155}, {220, 166}, {235, 177}, {250, 188},
                                           {265, 199}, {280, 210}, {295, 221}, {310, 232}, {325, 243}};

// Checks every line of a 2026 file against the fields above and the RU
// totals against their RO fields; returns the RO record of each SSN.
std::map<std::string, Line> checkFieldsOf2026(const Efw2FileFacts& f) {
    std::map<std::string, Line> roOf;
    std::string lastSsn;
    std::map<int, long long> sums;
    for (const Line& l : f.lines) {
        if (l.id() == "RW") lastSsn = l.at(3, 11);
        if (l.id() == "RO") roOf[lastSsn] = l;
        for (const PublishedField& p : kFieldsOf2026) {
            if (l.id() != p.record) continue;
            const std::string v = l.at(p.from, p.to);
            SCOPED_TRACE(std::string(p.record) + " " + std::to_string(p.from) + "-" + std::to_string(p.to) + " " +
                         p.name + ": \"" + v + "\"");
            if (p.kind == 'm') {
                EXPECT_TRUE(allDigits(v));
            }
            if (p.kind == 'b') {
                EXPECT_EQ(v, std::string(v.size(), ' '));
            }
            if (p.kind == 'o') {
                EXPECT_TRUE(allDigits(v) || v == "   ");
            }
            if (p.kind == 'p') {
                EXPECT_TRUE(v == std::string(10, ' ') || (v[0] == 'S' && v[1] == '-' && v[8] == '-'));
            }
            if (p.kind == 'm' && l.id() == "RO" && allDigits(v)) sums[p.from] += std::stoll(v);
        }
        if (l.id() == "RU") {
            for (const auto& [ru, ro] : kRuOfRo2026)
                EXPECT_EQ(std::stoll(l.at(ru, ru + 14)), sums[ro]) << "RU " << ru << " against RO " << ro;
        }
    }
    return roOf;
}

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

    void chooseW2Of2026(const std::string& pin = "S-123456-6") {
        chooseW2("Social Security");
        board->veRptEdit(static_cast<size_t>(board->veRpt.find("Tax Year")), "2026");
        board->veRptEdit(static_cast<size_t>(board->veRpt.find("Employer Signature PIN")), pin);
    }

    // Uma: overtime through an item that pays the whole overtime at time and
    // a half. Vic: no tips item, codes of his own.
    void addOvertimeAndOwnCodes() {
        employee(33, "Uma", "", "Ray", "331-01-0101");
        employee(34, "Vic", "", "Orr", "341-01-0101");
        wages(33, "2026-04-10", "NJ", "2500");
        line(33, "2026-04-10", "Overtime", "Compensation", "Hourly Wage", "NJ", "500");
        line(33, "2026-10-09", "Overtime", "Compensation", "Hourly Wage", "NJ", "331.69");
        line(33, "2026-10-09", "Overtime", "Compensation", "Hourly Wage", "NJ", "100");
        wages(34, "2026-05-15", "NJ", "1800");
        IniFile ini(board->folders.IniPath);
        W2Codes codes = ReadW2Codes(ini, "98-7654321");
        codes.items.push_back({"Overtime", "TT", "", true});
        codes.employees.push_back({"Vic Orr", "402"});
        WriteW2Codes(ini, "98-7654321", codes);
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
    addOvertimeAndOwnCodes();
    chooseW2Of2026();
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed) << (ui.messages.empty() ? "" : ui.messages.back().text);
    // The file carries every code: nothing to ask.
    EXPECT_TRUE(ui.questions.empty());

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
    // The whole overtime at time and a half: the premium is a third of
    // 931.69, to the nearest cent.
    EXPECT_EQ(w2Row(33, "QualOvertime"), "310.56");
    EXPECT_EQ(w2Row(33, "FedWages"), "3431.69");
    // Codes of his own, without any tips item, stand.
    EXPECT_EQ(w2Row(34, "TipOcc"), "402");
    EXPECT_EQ(w2Row(34, "CashTips"), "NULL");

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

    // The EFW2 file of 2026: each new field where the publication puts it.
    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    Efw2FileFacts f = checkEfw2File(readBytes(lastBuild.file));
    EXPECT_EQ(f.rw, 4);
    const std::map<std::string, Line> ro = checkFieldsOf2026(f);
    std::vector<std::string> ids;
    for (const Line& l : f.lines) {
        ids.push_back(l.id());
        if (l.id() == "RE") {
            EXPECT_EQ(l.at(3, 6), "2026");
            EXPECT_EQ(l.at(319, 328), "S-123456-6");
        }
        if (l.id() == "RW" && l.at(3, 11) == "311010101") {
            EXPECT_EQ(l.at(188, 198), "00000528075");
            EXPECT_EQ(l.at(490, 495), "101310");
        }
        // Two codes, none, and one of his own (the second left blank).
        const std::map<std::string, std::string> occupations = {
            {"321010101", "205101"}, {"331010101", "      "}, {"341010101", "402   "}};
        if (l.id() == "RW" && occupations.count(l.at(3, 11))) {
            EXPECT_EQ(l.at(490, 495), occupations.at(l.at(3, 11)));
        }
        if (l.id() == "RU") {
            EXPECT_EQ(l.at(3, 9), "0000003");
            EXPECT_EQ(l.at(295, 309), "000000000050000");  // TA
            EXPECT_EQ(l.at(310, 324), "000000000240025");  // TP: 2,100.25 + 300.00
            EXPECT_EQ(l.at(325, 339), "000000000049106");  // TT: 180.50 + 310.56
        }
    }
    // An RO for each employee with a code of box 12; none for 14b alone.
    EXPECT_EQ(ids, (std::vector<std::string>{"RA", "RE", "RW", "RO", "RW", "RO", "RW", "RO", "RW", "RT", "RU", "RF"}));
    ASSERT_EQ(ro.count("311010101"), 1u);
    EXPECT_EQ(ro.at("311010101").at(221, 231), "00000050000");
    EXPECT_EQ(ro.at("311010101").at(232, 242), "00000210025");
    EXPECT_EQ(ro.at("311010101").at(243, 253), "00000018050");
    EXPECT_EQ(ro.at("321010101").at(232, 242), "00000030000");
    EXPECT_EQ(ro.at("331010101").at(243, 253), "00000031056");
    EXPECT_EQ(ro.count("341010101"), 0u);
}

// The signature PIN is SSA's form with its check digit, or none at all.
TEST_F(W2Of2026, ASignaturePinThatIsNoneIsRefusedAndNoneIsBlank) {
    addPayroll2026();
    chooseW2Of2026("S-123456-4");
    EXPECT_THROW(
        {
            try {
                board->btnProcessClick();
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find("\"Employer Signature PIN\" \"S-123456-4\""), std::string::npos)
                    << e.what();
                throw;
            }
        },
        std::exception);
    EXPECT_FALSE(board->W2Processed);
    // Cash tips through an item without a code, and no code of his own:
    // the Process names him, as SSA asks for a code beside TP.
    employee(35, "Wes", "", "Fox", "351-01-0101");
    wages(35, "2026-06-12", "NJ", "900");
    line(35, "2026-06-12", "Bar Tips", "Reported Tips", "Addition", "NJ", "50");
    chooseW2Of2026("");
    ui.messages.clear();
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("no Treasury tipped occupation code (box 14b)"), std::string::npos)
        << ui.messages.back().text;
    EXPECT_NE(ui.messages.back().text.find("\nWes Fox"), std::string::npos) << ui.messages.back().text;
    EXPECT_EQ(ui.messages.back().text.find("Omar Lee"), std::string::npos);
    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    for (const Line& l : checkEfw2File(readBytes(lastBuild.file)).lines)
        if (l.id() == "RE") {
            EXPECT_EQ(l.at(319, 328), std::string(10, ' '));
        }
}

// The publication's own examples of PINs (section 4.2.6), and a few more.
TEST(EmployerSignaturePin, ThePublishedExamples) {
    for (const auto& [pin, valid] : {std::pair<const char*, bool>{"S-123456-6", true},
                                     {"s-123456-6", false},
                                     {"S 123456 6", false},
                                     {"S-XXXXXX-6", false},
                                     {"S-123456-Y", false},
                                     {"S-123456-4", false},
                                     {"S-000000-0", true},
                                     {"S-999999-6", true},
                                     {"S-12345-6", false},
                                     {"S-123456-66", false}})
        EXPECT_EQ(IsEmployerSignaturePin(pin), valid) << pin;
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
