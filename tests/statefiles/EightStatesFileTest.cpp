// The eight EFW2-style state UI files, built from the fixture quarter and
// written as the Build File window writes them (proposed folder and name),
// then read back field by field at the positions of the states' published
// record layouts: every record 512 characters and CR LF, Windows-1252, the
// identifiers, EIN, account, SSN, names, wages, excess and taxable wages,
// totals equal to the sums of the employee records, and record counts.
#include "reports/file/BuildFile.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "reports/states/StateUIBuilders.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

struct Pos {
    int start, end;
};

class EightStates : public StateFileTest {
protected:
    // Runs the builder and the Build File writer with the proposed path.
    FilingFile exportFile(int report, StateFileBuilderFn builder, const std::string& expectedName) {
        board->CurrentReport = report;
        StateFileResult r = RunStateBuilder(*board, builder);
        EXPECT_TRUE(r.ok) << r.message << ": " << r.detail;
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        EXPECT_EQ(p.kind, FilingFileKind::Records);
        EXPECT_EQ(p.fileName, expectedName);
        BuildFileResult written = BuildFilingFile(db, in, p, p.path, false);
        EXPECT_TRUE(written.ok) << written.message;
        EXPECT_EQ(written.file, dir / expectedName);
        EXPECT_EQ(written.message, p.completion);
        FilingFile f(readBytes(dir / expectedName));
        // Every record: 512 characters and CR LF, the file ends with CR LF.
        EXPECT_FALSE(f.openLast);
        EXPECT_EQ(f.bytes.size(), f.lines.size() * 514);
        for (size_t i = 0; i < f.lines.size(); ++i) EXPECT_EQ(f.lines[i].size(), 512u) << "line " << i + 1;
        // Printable ASCII only.
        for (unsigned char c : f.bytes) EXPECT_TRUE((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n') << int(c);
        return f;
    }

    // The three employees in name order (Adams, D'Aubigné, Zimmer).
    void expectEmployees(const FilingFile& f, size_t firstLine, Pos ssn, Pos first, Pos mi, Pos last) {
        const char* ssns[] = {"234567890", "123456789", "345678901"};
        const char* firsts[] = {"MARY", "RENE", "BOB"};
        const char* mis[] = {"K", "J", ""};
        const char* lasts[] = {"ADAMS", "DAUBIGNE", "ZIMMER"};
        for (size_t k = 0; k < 3; ++k) {
            size_t i = firstLine + k;
            SCOPED_TRACE("employee line " + std::to_string(i + 1));
            EXPECT_EQ(f.field(i, ssn.start, ssn.end), ssns[k]);
            EXPECT_EQ(upper(f.field(i, first.start, first.end)), padRight(firsts[k], first.end - first.start + 1));
            EXPECT_EQ(f.field(i, mi.start, mi.end), padRight(mis[k], mi.end - mi.start + 1));
            EXPECT_EQ(upper(f.field(i, last.start, last.end)), padRight(lasts[k], last.end - last.start + 1));
        }
    }
    // The accented letter is written as its base letter.
    void expectAccentedByte(const FilingFile& f, size_t line, int lastNameStart) {
        char e = f.lines.at(line)[static_cast<size_t>(lastNameStart - 1 + 7)];
        EXPECT_TRUE(e == 'e' || e == 'E') << int(e);
    }
    void expectWages(const FilingFile& f, size_t firstLine, Pos wages) {
        const char* w[] = {"2500.50", "7123.45", "10000.00"};
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(f.field(firstLine + k, wages.start, wages.end),
                      cents(*Currency::parse(w[k]), wages.end - wages.start + 1));
    }
    Currency sumOf(const FilingFile& f, size_t firstLine, size_t count, Pos p) {
        Currency s;
        for (size_t k = 0; k < count; ++k) s += amountAt(f, firstLine + k, p.start, p.end);
        return s;
    }
    void commonParams() {
        param("Account No.", "1234567");
        param("Submitter EIN", "11122333344");
        param("Contact Name", "Joe Lee");
        param("Contact Phone", "7755550100");
        param("Contact Phone Ext.", "12");
        param("Contact E-mail", "joe.lee@acme-tools.com");
        param("Contact Fax", "7755550199");
    }
};

TEST_F(EightStates, Alabama) {
    commonParams();
    FilingFile f = exportFile(2, &BuildALUnempFile, "UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 7u);
    EXPECT_EQ(f.field(0, 1, 2), "RA");
    EXPECT_EQ(f.field(0, 3, 11), "123456789");
    // The transmitter is the firm of the Submitter window, not its contact.
    EXPECT_EQ(f.field(0, 38, 94), padRight("LEDGER SONS", 57));
    EXPECT_EQ(f.field(1, 1, 2), "RE");
    EXPECT_EQ(f.field(1, 3, 6), "2021");
    EXPECT_EQ(f.field(1, 8, 16), "987654321");
    EXPECT_EQ(f.field(1, 40, 96), padRight("ACME TOOL DIE", 57));
    EXPECT_EQ(f.field(1, 163, 164), "01");
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(f.field(i, 1, 2), "RS");
        EXPECT_EQ(f.field(i, 139, 140), "AL");
        EXPECT_EQ(f.field(i, 197, 202), "092021");
        EXPECT_EQ(f.field(i, 248, 257), "1234567   ");
    }
    expectEmployees(f, 2, {10, 18}, {19, 33}, {34, 48}, {49, 68});
    expectAccentedByte(f, 3, 49);
    expectWages(f, 2, {203, 213});
    EXPECT_EQ(f.field(5, 1, 2), "RT");
    EXPECT_EQ(f.field(5, 3, 9), "0000003");
    EXPECT_EQ(amountAt(f, 5, 10, 24), sumOf(f, 2, 3, {203, 213}));
    EXPECT_EQ(f.field(5, 10, 24), cents(board->qtr.QtrWagesTotal, 15));
    EXPECT_EQ(f.field(6, 1, 2), "RF");
    EXPECT_EQ(f.field(6, 8, 16), "000000003");
    EXPECT_FALSE(board->UseEFW2Format);
}

TEST_F(EightStates, Louisiana) {
    commonParams();
    param("Contact Phone", "5045550100");
    param("Terminating Business", "Yes", "YesNo");
    param("Multiple County Industry", "No", "YesNo");
    param("Electronic Funds Transfer", "Yes", "YesNo");
    param("Multi-state Emlpoyees", "Yes", "YesNo");
    FilingFile f = exportFile(19, &BuildLAUnempFile, "UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 6u);
    EXPECT_EQ(f.field(0, 1, 2), "RA");
    EXPECT_EQ(f.field(0, 217, 273), padRight("LEDGER SONS", 57));  // the submitting firm
    EXPECT_EQ(f.field(0, 274, 295), padRight("SUITE 4", 22));
    EXPECT_EQ(f.field(0, 296, 317), padRight("12 MAIN ST", 22));
    EXPECT_EQ(f.field(0, 340, 346), "DE19901");
    EXPECT_EQ(f.field(0, 396, 422), padRight("JOE LEE", 27));
    EXPECT_EQ(f.field(0, 423, 437), padRight("5045550100", 15));
    EXPECT_EQ(f.field(1, 1, 6), "RE2021");
    EXPECT_EQ(f.field(1, 8, 16), "987654321");
    EXPECT_EQ(f.field(1, 26, 26), "1");
    EXPECT_EQ(f.field(1, 97, 118), padRight("UNIT B", 22));
    EXPECT_EQ(f.field(1, 119, 140), padRight("500 FORGE RD", 22));
    EXPECT_EQ(f.field(1, 221, 229), "B22092021");
    EXPECT_EQ(f.field(1, 235, 246), padRight("1234567", 12));
    EXPECT_EQ(f.field(1, 250, 254), "0001Y");
    expectEmployees(f, 2, {10, 18}, {39, 53}, {54, 68}, {19, 38});
    const char* wholeWages[] = {"00000250100", "00000712300", "00001000000"};
    const char* taxWages[] = {"00000250100", "00000700000", "00000700000"};
    const char* excess[] = {"0000000000", "0000012300", "0000300000"};
    for (size_t k = 0; k < 3; ++k) {
        size_t i = 2 + k;
        EXPECT_EQ(f.field(i, 1, 4), "RS22");
        EXPECT_EQ(f.field(i, 197, 202), "092021");
        EXPECT_EQ(f.field(i, 203, 213), wholeWages[k]);
        EXPECT_EQ(f.field(i, 214, 224), taxWages[k]);
        EXPECT_EQ(f.field(i, 274, 275), "22");
        EXPECT_EQ(f.field(i, 298, 307), excess[k]);
        EXPECT_EQ(f.field(i, 357, 359), "101");
        EXPECT_EQ(f.field(i, 360, 366), "0215000");
        EXPECT_EQ(f.field(i, 367, 376), "MACHINIST ");
    }
    EXPECT_EQ(f.lines[5], "RF" + std::string(510, ' '));
}

TEST_F(EightStates, Nevada) {
    commonParams();
    param("Account No.", "1234.56-01");
    param("Submitter EIN", "111223333");
    param("Preparer Code", "Accounting Firm", "Preparer");
    param("Terminating Business", "Yes", "YesNo");
    FilingFile f = exportFile(34, &BuildNVUnempFile, "UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 7u);
    EXPECT_EQ(f.field(0, 1, 11), "RA111223333");
    EXPECT_EQ(f.field(0, 217, 273), padRight("LEDGER SONS", 57));  // the submitting firm
    EXPECT_EQ(f.field(0, 274, 295), padRight("12 MAIN ST", 22));
    EXPECT_EQ(f.field(0, 296, 317), padRight("SUITE 4", 22));
    EXPECT_EQ(f.field(0, 396, 422), padRight("JOE LEE", 27));
    EXPECT_EQ(f.field(0, 438, 442), "12   ");
    EXPECT_EQ(f.field(0, 446, 485), padRight("joe.lee@acme-tools.com", 40));  // as typed
    EXPECT_EQ(f.field(0, 489, 498), "7755550199");
    EXPECT_EQ(f.field(0, 500, 500), "A");
    EXPECT_EQ(f.field(1, 1, 2), "RE");
    EXPECT_EQ(f.field(1, 26, 26), "1");
    EXPECT_EQ(f.field(1, 40, 96), padRight("ACME TOOL DIE", 57));
    EXPECT_EQ(f.field(1, 97, 140), padRight("500 FORGE RD", 22) + padRight("UNIT B", 22));
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(f.field(i, 1, 8), "RS32WAGE");
        EXPECT_EQ(f.field(i, 197, 202), "092021");
        EXPECT_EQ(f.field(i, 225, 226), "00");
        EXPECT_EQ(f.field(i, 248, 256), "000123456");
    }
    expectEmployees(f, 2, {10, 18}, {19, 33}, {34, 48}, {49, 68});
    expectWages(f, 2, {203, 213});
    EXPECT_EQ(f.field(3, 338, 346), "000004000");  // tips
    // The summary record: identifier "RS", entity "SUMM".
    EXPECT_EQ(f.field(5, 1, 8), "RS32SUMM");
    EXPECT_EQ(f.field(5, 11, 19), "987654321");
    EXPECT_EQ(f.field(5, 21, 29), "000123456");
    EXPECT_EQ(f.field(5, 31, 36), "092021");
    EXPECT_EQ(f.field(5, 38, 44), "0000003");
    EXPECT_EQ(amountAt(f, 5, 46, 59), sumOf(f, 2, 3, {203, 213}));
    EXPECT_EQ(f.field(5, 61, 74), cents(*Currency::parse("3123.45"), 14));
    EXPECT_EQ(amountAt(f, 5, 76, 89), amountAt(f, 5, 46, 59) - amountAt(f, 5, 61, 74));
    EXPECT_EQ(f.field(5, 104, 126), "0000003 0000002 0000003");
    EXPECT_EQ(f.field(5, 128, 128), " ");
    EXPECT_EQ(f.field(6, 1, 2), "RF");
    EXPECT_TRUE(board->UseEFW2Format);
}

TEST_F(EightStates, NewYorkThirdQuarterKeepsEmployeesWithoutWithholdingLine) {
    commonParams();
    // Only D'Aubigné has a New York withholding line; the others are kept.
    db::execSql(
        db, "INSERT INTO [W2-RS] (EmpKey, State, TaxWages, IncomeTax, NYLocTax) VALUES (7, 'NY', 30000, 1500, 200)");
    FilingFile f = exportFile(35, &BuildNYUnempFile, "UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 7u);
    EXPECT_EQ(f.field(0, 1, 13), "RA11122333344");
    // Publication 911's RA: 14-216 blank, 217-273 the organization that
    // transmits the file (the firm), its contact at 396-422.
    EXPECT_EQ(f.field(0, 14, 216), std::string(203, ' '));
    EXPECT_EQ(f.field(0, 217, 273), padRight("LEDGER SONS", 57));
    EXPECT_EQ(f.field(0, 396, 422), padRight("JOE LEE", 27));
    EXPECT_EQ(f.field(0, 274, 317), padRight("SUITE 4", 22) + padRight("12 MAIN ST", 22));
    EXPECT_EQ(f.field(0, 446, 485), padRight("joe.lee@acme-tools.com", 40));  // as typed
    EXPECT_EQ(f.field(1, 1, 2), "RE");
    EXPECT_EQ(f.field(1, 8, 18), "987654321  ");
    EXPECT_EQ(f.field(1, 40, 118), padRight("ACME TOOL DIE", 79));
    EXPECT_EQ(f.field(1, 174, 178), "32021");
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(f.field(i, 1, 4), "RS36");
        EXPECT_EQ(f.field(i, 243, 243), "W");
        EXPECT_EQ(f.field(i, 276, 297), std::string(22, '0'));
    }
    expectEmployees(f, 2, {10, 18}, {19, 33}, {34, 48}, {49, 68});
    expectWages(f, 2, {203, 213});
    EXPECT_EQ(f.field(5, 1, 9), "RU0000003");
    EXPECT_EQ(f.field(6, 1, 2), "RF");
}

TEST_F(EightStates, NewYorkFourthQuarterReportsYearLinesOncePerEmployee) {
    commonParams();
    board->cboQtr.itemIndex = 3;
    addEmployee({9, "456-78-9012", "Carl", "", "Young", "0", "0", "0", "", "", "NY", ""}, false);
    db::execSql(db, R"(INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax, NYLocTax) VALUES
        (7, 'NY', 'A', 30000, 1500, 200), (7, 'NY', 'B', 1000, 50, 0), (7, 'NJ', 'C', 9999, 99, 0),
        (9, 'NY', 'A', 8000, 300, 0))");
    FilingFile f = exportFile(35, &BuildNYUnempFile, "UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 8u);
    EXPECT_EQ(f.field(1, 174, 178), "42021");
    const char* last[] = {"ADAMS", "DAUBIGNE", "YOUNG", "ZIMMER"};
    const char* ui[] = {"00000250050", "00000712345", "00000000000", "00001000000"};
    const char* gross[] = {"00000000000", "00003100000", "00000800000", "00000000000"};
    const char* tax[] = {"00000000000", "00000175000", "00000030000", "00000000000"};
    for (size_t k = 0; k < 4; ++k) {
        size_t i = 2 + k;
        EXPECT_EQ(upper(f.field(i, 49, 68)), padRight(last[k], 20));
        EXPECT_EQ(f.field(i, 203, 213), ui[k]);
        EXPECT_EQ(f.field(i, 276, 286), gross[k]);
        EXPECT_EQ(f.field(i, 287, 297), tax[k]);
    }
    EXPECT_EQ(f.field(4, 10, 18), "456789012");
    EXPECT_EQ(f.field(6, 1, 9), "RU0000004");
    EXPECT_EQ(f.field(7, 1, 2), "RF");
}

TEST_F(EightStates, Oregon) {
    commonParams();
    FilingFile f = exportFile(38, &BuildORUnempFile, "wagerpt");
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_EQ(f.field(0, 1, 2), "RE");
    EXPECT_EQ(f.field(0, 40, 96), padRight("ACME TOOL DIE", 57));
    EXPECT_EQ(f.field(0, 119, 169), padRight("500 FORGE RD", 22) + padRight("RENO", 22) + "NV89501");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 1, 4), "RS41");
        EXPECT_EQ(f.field(i, 197, 202), "092021");
        EXPECT_EQ(f.field(i, 214, 247), std::string(34, '0'));
        EXPECT_EQ(f.field(i, 248, 254), "1234567");
        EXPECT_EQ(f.field(i, 338, 340), "013");
    }
    expectEmployees(f, 1, {10, 18}, {19, 33}, {34, 48}, {49, 68});
    expectAccentedByte(f, 2, 49);
    expectWages(f, 1, {203, 213});
    EXPECT_EQ(f.field(2, 95, 145), padRight("1 RUE ST", 22) + padRight("SALEM", 22) + "OR97301");
}

TEST_F(EightStates, SouthCarolina) {
    commonParams();
    param("Account No.", "123456-7");
    param("Contact E-mail", "Joe.Lee@acme.com");
    FilingFile f = exportFile(41, &BuildSCUnempFile, "UIWAGE.txt");
    ASSERT_EQ(f.lines.size(), 7u);
    EXPECT_EQ(f.field(0, 1, 11), "RA987654321");
    EXPECT_EQ(f.field(0, 29, 29), "0");
    EXPECT_EQ(f.field(0, 38, 94), padRight("ACME TOOL DIE", 57));
    EXPECT_EQ(f.field(0, 95, 167),
              padRight("500 FORGE RD", 22) + padRight("UNIT B", 22) + padRight("RENO", 22) + "NV89501");
    EXPECT_EQ(f.field(0, 217, 273), padRight("LEDGER SONS", 57));  // the submitting firm
    EXPECT_EQ(f.field(0, 274, 346),
              padRight("12 MAIN ST", 22) + padRight("SUITE 4", 22) + padRight("DOVER", 22) + "DE19901");
    EXPECT_EQ(f.field(0, 396, 422), padRight("JOE LEE", 27));
    EXPECT_EQ(f.field(0, 446, 485), padRight("JOE.LEE@ACME.COM", 40));
    EXPECT_EQ(f.field(1, 1, 16), "RE2021 123456   ");
    EXPECT_EQ(f.field(1, 40, 96), padRight("ACME TOOL DIE", 57));
    EXPECT_EQ(f.field(1, 222, 248), padRight("JOE LEE", 27));
    EXPECT_EQ(f.field(1, 319, 321), "109");
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(f.field(i, 1, 2), "RW");
        EXPECT_EQ(f.field(i, 180, 187), "0 092021");
        EXPECT_EQ(f.field(i, 199, 209), std::string(11, '0'));
        EXPECT_EQ(f.field(i, 248, 267), padRight("123456", 20));
    }
    expectEmployees(f, 2, {3, 11}, {12, 26}, {27, 41}, {42, 61});
    expectWages(f, 2, {188, 198});
    EXPECT_EQ(f.field(5, 1, 23), "RT123456         092021");
    EXPECT_EQ(amountAt(f, 5, 34, 53), sumOf(f, 2, 3, {188, 198}));
    EXPECT_EQ(f.field(5, 54, 73), cents(*Currency::parse("16500.50"), 20));
    EXPECT_EQ(f.field(5, 74, 93), cents(*Currency::parse("3123.45"), 20));
    EXPECT_EQ(f.field(5, 104, 118), "000030000200003");
    EXPECT_EQ(f.field(6, 1, 16), "RF     000000003");
    EXPECT_EQ(amountAt(f, 6, 17, 36), sumOf(f, 2, 3, {188, 198}));
    EXPECT_TRUE(board->UseEFW2Format);
}

// The contact block of the RA records as the agencies read it: a phone or fax
// typed with punctuation is its digits (once "775 5550100", and a ten-digit
// fax lost its last digit), and what cannot be written whole is refused,
// naming the field, its positions and where the value is typed.
TEST_F(EightStates, ContactFieldsAreDigitsOrRefused) {
    struct Case {
        const char* state;
        int report;
        StateFileBuilderFn builder;
        const char* file;
        Pos phone, fax;
    };
    const Case cases[] = {
        {"NV", 34, &BuildNVUnempFile, "UIWAGE.TXT", {423, 437}, {489, 498}},
        {"NY", 35, &BuildNYUnempFile, "UIWAGE.TXT", {423, 437}, {489, 512}},
        {"LA", 19, &BuildLAUnempFile, "UIWAGE.TXT", {423, 437}, {0, 0}},  // Louisiana files no fax
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        commonParams();
        if (std::string(c.state) == "NV") param("Account No.", "1234.56-01");
        param("Contact Phone", "(775) 555-0100");
        param("Contact Fax", "(775) 555-0199");
        FilingFile f = exportFile(c.report, c.builder, c.file);
        ASSERT_FALSE(f.lines.empty());
        EXPECT_EQ(f.field(0, c.phone.start, c.phone.end), padRight("7755550100", c.phone.end - c.phone.start + 1));
        if (c.fax.start > 0) {
            EXPECT_EQ(f.field(0, c.fax.start, c.fax.end), padRight("7755550199", c.fax.end - c.fax.start + 1));
        }
    }

    struct Refusal {
        const char* what;
        const char* row;
        const char* value;
        std::vector<std::string> named;  // what the message must name
    };
    const Refusal refusals[] = {
        {"an address longer than its field",
         "Contact E-mail",
         "zoe.bronte+w2_filing@payroll-services.example",
         {"\"ContactEmail\"", "positions 446-485", "45 characters long; the field holds 40"}},
        {"a fax of eleven digits",
         "Contact Fax",
         "(775) 555-0199 x4",
         {"\"ContactFax\"", "positions 489-498", "11 digits; the field holds 10"}},
        {"no submitter EIN", "Submitter EIN", "", {"row \"Submitter EIN\"", "parameter grid"}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        commonParams();
        param("Account No.", "1234.56-01");
        param(r.row, r.value);
        board->CurrentReport = 34;
        StateFileResult result = RunStateBuilder(*board, &BuildNVUnempFile);
        EXPECT_FALSE(result.ok);
        for (const auto& n : r.named) EXPECT_NE(result.detail.find(n), std::string::npos) << result.detail;
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
    }
}

// New York's file with no Submitter EIN was written with a blank EIN and
// reported complete; the employer's blank Federal ID names its window.
TEST_F(EightStates, RequiredValuesLeftEmptyNameWhereTheyAreTyped) {
    commonParams();
    param("Submitter EIN", " ");
    board->CurrentReport = 35;
    StateFileResult r = RunStateBuilder(*board, &BuildNYUnempFile);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.detail.find("row \"Submitter EIN\""), std::string::npos) << r.detail;

    commonParams();
    board->employer.EmployerFedId = " ";
    r = RunStateBuilder(*board, &BuildNYUnempFile);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.detail.find("Employer window (Edit menu, Employer), box \"Federal ID\""), std::string::npos)
        << r.detail;
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
}

TEST_F(EightStates, Utah) {
    commonParams();
    board->txtRate.text = ".0270";  // written as the rate, not as typed
    FilingFile f = exportFile(45, &BuildUTUnempFile, "1234567.321");
    ASSERT_EQ(f.lines.size(), 5u);
    EXPECT_EQ(f.field(0, 1, 16), "RE2021 987654321");
    EXPECT_EQ(f.field(0, 40, 96), padRight("ACME TOOL DIE", 57));
    EXPECT_EQ(f.field(0, 222, 233), "091234567   ");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 1, 4), "RS49");
        EXPECT_EQ(f.field(i, 197, 202), "092021");
        EXPECT_EQ(f.field(i, 248, 257), "1234567   ");
    }
    expectEmployees(f, 1, {10, 18}, {19, 33}, {34, 48}, {49, 68});
    expectWages(f, 1, {203, 213});
    const char* taxable[] = {"00000250050", "00000700000", "00000700000"};
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(f.field(1 + k, 214, 224), taxable[k]);
    EXPECT_EQ(f.field(4, 1, 9), "RT0000003");
    const Currency wages = sumOf(f, 1, 3, {203, 213});
    const Currency taxableSum = sumOf(f, 1, 3, {214, 224});
    EXPECT_EQ(amountAt(f, 4, 10, 24), wages);
    EXPECT_EQ(amountAt(f, 4, 415, 429), taxableSum);
    EXPECT_EQ(amountAt(f, 4, 400, 414), wages - taxableSum);
    EXPECT_EQ(f.field(4, 430, 434), "00027");
    EXPECT_EQ(f.field(4, 435, 443), "000044551");  // 16500.50 * .027 = 445.5135
    EXPECT_EQ(f.field(4, 444, 458), "000030000200003");
}

TEST_F(EightStates, Virginia) {
    commonParams();
    FilingFile f = exportFile(46, &BuildVAUnempFile, "UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_EQ(f.field(0, 1, 2), "RE");
    EXPECT_EQ(f.field(0, 8, 16), "987654321");
    EXPECT_EQ(f.field(0, 40, 96), padRight("ACME TOOL DIE", 57));
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 1, 9), "RS51B    ");
        EXPECT_EQ(f.field(i, 139, 140), "OR");
        EXPECT_EQ(f.field(i, 197, 202), "092021");
        EXPECT_EQ(f.field(i, 258, 267), "0001234567");
    }
    expectEmployees(f, 1, {10, 18}, {19, 33}, {34, 48}, {49, 68});
    expectWages(f, 1, {203, 213});
    EXPECT_EQ(f.field(2, 141, 149), "973011234");
    EXPECT_TRUE(board->UseEFW2Format);
}

}  // namespace
}  // namespace taxloom::statefiles
