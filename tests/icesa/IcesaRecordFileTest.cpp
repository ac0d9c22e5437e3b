// The ICESA files of Kansas, Massachusetts and Texas: the export fills the
// six record tables from the fixture quarter, the Build File writer joins
// them into the file, and the file is read back at the positions of the
// public ICESA record layout (275 characters a record, CR LF).
#include <ctime>

#include "reports/file/BuildFile.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "reports/icesa/IcesaRecordTables.h"
#include "mainwindow/ExportDrivers.h"
#include "mainwindow/QuarterOfBoard.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

class IcesaFile : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        // Quarter 3 wages in UITR as the quarterly computation leaves them.
        for (const auto& e : employees)
            db::execSql(db, "UPDATE UITR SET Amt3 = ?, Excess3 = ?, Weeks = '13' WHERE Id = ?",
                        {Currency::parse(e.amt)->toDouble(), Currency::parse(e.excess)->toDouble(), e.id});
        db::execSql(db, "UPDATE UITR SET Mo1 = 0, Mo2 = 0, Mo3 = 0");
        // An employee with wages in another quarter only: no S record.
        db::execSql(
            db, "INSERT INTO UITR (Id, SSN, FirstName, LastName, Amt2) VALUES (9, '456-78-9012', 'Old', 'Timer', 500)");
        board->qtr.UIRate = *Decimal::parse(".027");
        board->employer.EmployerZip = "89501-1234";
        InstallW2Processing(*board);
        RegisterIcesaExport();
    }

    void setReport(int report, const char* state) {
        board->CurrentReport = report;
        board->CurrentState = state;
        board->StateAccountNo = "123-456-7";
        board->UseEFW2Format = false;
        board->UseICESAFormat = true;
        // Paid months of the state: 7 in July and September, 3 in August,
        // 5 in all three.
        auto line = [&](int id, const char* date) {
            db::execSql(db, "INSERT INTO QBPayroll (EmpId, TrxDt, State, Amt) VALUES (?, ?, ?, 100)",
                        {id, date, state});
        };
        line(7, "2021-07-15");
        line(7, "2021-09-15");
        line(3, "2021-08-15");
        for (const char* d : {"2021-07-30", "2021-08-30", "2021-09-30"}) line(5, d);
    }

    FilingFile exportAndBuild(const std::string& expectedName) {
        EXPECT_TRUE(board->hooks.ExportUnemploymentFile(*board))
            << (ui.messages.empty() ? "" : ui.messages.back().text);
        EXPECT_EQ(ui.lastStatus(), "Processing complete");
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        EXPECT_EQ(p.kind, FilingFileKind::Icesa);
        std::vector<std::string> progress;
        BuildFileResult r = BuildFilingFile(db, in, p, p.pathHoldsFileName ? dir / p.fileName : dir, false,
                                            [&](const std::string& t) { progress.push_back(t); });
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.file, dir / expectedName);
        EXPECT_EQ(r.message, p.completion);
        FilingFile f(readBytes(dir / expectedName));
        EXPECT_FALSE(f.openLast);
        EXPECT_EQ(f.bytes.size(), f.lines.size() * 277);
        for (size_t i = 0; i < f.lines.size(); ++i) EXPECT_EQ(f.lines[i].size(), 275u) << "line " << i + 1;
        EXPECT_EQ(f.bytes.find('_'), std::string::npos);
        EXPECT_EQ(progress.front(), "Adding ICESA-A data...");
        return f;
    }

    static std::string today() {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char buf[16];
        std::strftime(buf, sizeof buf, "%m%d%Y", &tm);
        return buf;
    }

    // The S records of the three employees, in name order, at the ICESA
    // employee record positions.
    void expectEmployees(const FilingFile& f, const std::string& stateCode, const std::string& account = "1234567") {
        struct Emp {
            const char* ssn;
            const char* last;
            const char* first;
            const char* mi;
            const char* wages;
            const char* excess;
            const char* months;
        };
        const Emp emps[] = {{"234567890", "ADAMS", "MARY", "K", "2500.50", "0", "010"},
                            {"123456789", "DAUBIGNE", "RENE", "J", "7123.45", "123.45", "101"},
                            {"345678901", "ZIMMER", "BOB", "", "10000.00", "3000.00", "111"}};
        for (size_t k = 0; k < 3; ++k) {
            const size_t i = 3 + k;
            SCOPED_TRACE("S line " + std::to_string(i + 1));
            const Emp& e = emps[k];
            const Currency wages = *Currency::parse(e.wages), excess = *Currency::parse(e.excess);
            EXPECT_EQ(f.field(i, 1, 1), "S");
            EXPECT_EQ(f.field(i, 2, 10), e.ssn);
            EXPECT_EQ(upper(f.field(i, 11, 30)), padRight(e.last, 20));
            EXPECT_EQ(upper(f.field(i, 31, 42)), padRight(e.first, 12));
            EXPECT_EQ(f.field(i, 43, 43), padRight(e.mi, 1));
            EXPECT_EQ(f.field(i, 44, 45), stateCode);
            EXPECT_EQ(f.field(i, 50, 63), cents(wages, 14));            // gross wages
            EXPECT_EQ(f.field(i, 64, 77), cents(wages, 14));            // UI total wages
            EXPECT_EQ(f.field(i, 78, 91), cents(excess, 14));           // excess wages
            EXPECT_EQ(f.field(i, 92, 105), cents(wages - excess, 14));  // taxable wages
            EXPECT_EQ(f.field(i, 106, 129), std::string(24, '0'));      // disability and tips
            EXPECT_EQ(f.field(i, 130, 131), "13");
            EXPECT_EQ(f.field(i, 143, 146), "UTAX");
            EXPECT_EQ(f.field(i, 147, 161), padRight(account, 15));
            EXPECT_EQ(f.field(i, 162, 176), "          00000");
            EXPECT_EQ(f.field(i, 212, 214), e.months);
            EXPECT_EQ(f.field(i, 215, 220), "092021");
        }
    }

    Currency sumOf(const FilingFile& f, int start, int end) {
        Currency s;
        for (size_t i = 3; i < 6; ++i) s += amountAt(f, i, start, end);
        return s;
    }
};

TEST_F(IcesaFile, MassachusettsHasEveryRecordAndTotalsEqualTheEmployeeRecords) {
    setReport(kIcesaMassachusetts, "MA");
    AddParamRow(board->veRpt, "Account No.", "76-54321");  // corrected from the item's 123-456-7
    board->AddICESARows(true, false, false, false, false, false);
    board->veRpt.setValue("Contact Name", "Joe Lee");
    board->veRpt.setValue("Contact Phone", "(508) 555-0100");  // its ten digits in the file
    FilingFile f = exportAndBuild("QTRWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 8u);  // A B E S S S T F
    // A: the transmitter, the firm of the Submitter window: its federal id,
    // name and address ("&" is no letter of the file; no ZIP extension).
    EXPECT_EQ(f.field(0, 1, 1), "A");
    EXPECT_EQ(f.field(0, 2, 5), "2021");
    EXPECT_EQ(f.field(0, 6, 14), "123456789");
    EXPECT_EQ(f.field(0, 15, 18), "UTAX");
    EXPECT_EQ(f.field(0, 24, 73), padRight("LEDGER SONS", 50));
    EXPECT_EQ(f.field(0, 74, 113), padRight("12 MAIN ST", 40));
    EXPECT_EQ(f.field(0, 114, 138), padRight("DOVER", 25));
    EXPECT_EQ(f.field(0, 139, 140), "DE");
    EXPECT_EQ(f.field(0, 154, 158), "19901");
    EXPECT_EQ(f.field(0, 159, 163), "     ");
    // Massachusetts offers no "Contact Title" row: the contact stays blank.
    EXPECT_EQ(f.field(0, 164, 193), std::string(30, ' '));
    EXPECT_EQ(f.field(0, 194, 203), "5085550100");
    EXPECT_EQ(f.field(0, 214, 214), "Y");
    EXPECT_EQ(f.field(0, 230, 242), std::string(13, '0'));
    EXPECT_EQ(f.field(0, 243, 250), today());
    // B: authorization.
    EXPECT_EQ(f.field(1, 1, 1), "B");
    EXPECT_EQ(f.field(1, 2, 5), "2021");
    EXPECT_EQ(f.field(1, 6, 14), "987654321");
    EXPECT_EQ(f.field(1, 15, 22), "PC      ");
    EXPECT_EQ(f.field(1, 28, 30), "ASC");
    EXPECT_EQ(f.field(1, 35, 38), "UTAX");
    EXPECT_EQ(f.field(1, 147, 190), padRight("ACME TOOL DIE", 44));
    EXPECT_EQ(f.field(1, 191, 225), padRight("500 FORGE RD", 35));
    EXPECT_EQ(f.field(1, 226, 245), padRight("RENO", 20));
    EXPECT_EQ(f.field(1, 246, 247), "NV");
    EXPECT_EQ(f.field(1, 253, 257), "89501");
    EXPECT_EQ(f.field(1, 258, 262), "-1234");
    // E: employer.
    EXPECT_EQ(f.field(2, 1, 1), "E");
    EXPECT_EQ(f.field(2, 2, 5), "2021");
    EXPECT_EQ(f.field(2, 6, 14), "987654321");
    EXPECT_EQ(f.field(2, 24, 73), padRight("ACME TOOL DIE", 50));
    EXPECT_EQ(f.field(2, 149, 153), "-1234");
    EXPECT_EQ(f.field(2, 154, 158), "89501");
    EXPECT_EQ(f.field(2, 167, 170), "UTAX");
    EXPECT_EQ(f.field(2, 171, 172), "25");
    EXPECT_EQ(f.field(2, 173, 187), padRight("7654321", 15));
    EXPECT_EQ(f.field(2, 188, 189), "09");
    EXPECT_EQ(f.field(2, 190, 190), "1");
    EXPECT_EQ(f.field(2, 204, 208), "00000");
    // S: one per employee with wages in the quarter, by name.
    expectEmployees(f, "25", "7654321");
    // T: totals of the employee records.
    EXPECT_EQ(f.field(6, 1, 1), "T");
    EXPECT_EQ(f.field(6, 2, 8), "0000003");
    EXPECT_EQ(f.field(6, 9, 12), "UTAX");
    EXPECT_EQ(amountAt(f, 6, 27, 40), sumOf(f, 64, 77));
    EXPECT_EQ(amountAt(f, 6, 41, 54), sumOf(f, 78, 91));
    EXPECT_EQ(amountAt(f, 6, 55, 68), sumOf(f, 92, 105));
    EXPECT_EQ(amountAt(f, 6, 27, 40), *Currency::parse("19623.95"));
    EXPECT_EQ(f.field(6, 82, 87), ".02700");
    EXPECT_EQ(f.field(6, 88, 100), cents(board->qtr.QtrContribution, 13));
    EXPECT_EQ(f.field(6, 88, 100), "0000000044551");  // 16500.50 * .027 = 445.5135
    EXPECT_EQ(f.field(6, 227, 247), "000000300000020000003");
    // F: final.
    EXPECT_EQ(f.field(7, 1, 1), "F");
    EXPECT_EQ(f.field(7, 2, 11), "0000000003");
    EXPECT_EQ(f.field(7, 12, 21), "0000000001");
    EXPECT_EQ(f.field(7, 22, 25), "UTAX");
    EXPECT_EQ(amountAt(f, 7, 41, 55), sumOf(f, 64, 77));
    EXPECT_EQ(amountAt(f, 7, 56, 70), sumOf(f, 78, 91));
    EXPECT_EQ(amountAt(f, 7, 71, 85), sumOf(f, 92, 105));
    EXPECT_EQ(f.field(7, 116, 139), "000000030000000200000003");
}

TEST_F(IcesaFile, KansasHasNoTotalRecordsAndRefusesAMissingSsn) {
    setReport(kIcesaKansas, "KS");
    AddParamRow(board->veRpt, "2. Account No.", "");  // an empty row keeps the item's account
    AddParamRow(board->veRpt, "Preparer", "Pat Preparer");
    AddParamRow(board->veRpt, "Preparer Phone", "1-785-555-0199");
    board->AddICESARows(false, true, true, false, false, false);
    board->veRpt.setValue("Suffix Code", "001");
    board->submitter.SubmitterZip = "19901-4321";
    // An employee without his SSN is named, and no file is written: the
    // state could credit his wages to no one.
    const std::string ssn = db::scalar(db, "SELECT SSN FROM UITR WHERE Id = 3").asString();
    db::execSql(db, "UPDATE UITR SET SSN = '' WHERE Id = 3");
    ASSERT_TRUE(board->hooks.ExportUnemploymentFile(*board));
    {
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        BuildFileResult r = BuildFilingFile(db, in, p, dir / p.fileName, false, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find("field SSN, employee MARY ADAMS"), std::string::npos) << r.message;
        EXPECT_FALSE(std::filesystem::exists(dir / "UIWAGE.TXT"));
    }
    db::execSql(db, "UPDATE UITR SET SSN = ? WHERE Id = 3", {ssn});
    FilingFile f = exportAndBuild("UIWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 6u);  // A B E S S S
    EXPECT_EQ(f.field(0, 164, 193), padRight("PAT PREPARER", 30));
    EXPECT_EQ(f.field(0, 194, 203), "7855550199");
    EXPECT_EQ(f.field(0, 215, 219), "001  ");
    // The transmitter's ZIP extension with its hyphen; the employer's
    // below, zero-filled.
    EXPECT_EQ(f.field(0, 6, 14), "123456789");
    EXPECT_EQ(f.field(0, 24, 73), padRight("LEDGER SONS", 50));
    EXPECT_EQ(f.field(0, 154, 163), "19901-4321");
    EXPECT_EQ(f.field(2, 6, 14), "987654321");
    // The Kansas employer record holds the extension zero-filled.
    EXPECT_EQ(f.field(2, 149, 153), "01234");
    EXPECT_EQ(f.field(2, 171, 172), "20");
    EXPECT_EQ(f.field(3, 2, 10), "234567890");
    EXPECT_EQ(f.field(3, 44, 45), "20");
    EXPECT_EQ(f.field(2, 173, 187), padRight("1234567", 15));
    EXPECT_EQ(f.field(3, 147, 161), padRight("1234567", 15));
    EXPECT_EQ(f.field(5, 1, 1), "S");
    // The T and F records are filled all the same.
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [ICESA-T]").asInt(), 1);
}

TEST_F(IcesaFile, TexasPaymentDueAddsInterestPenaltyAndCredit) {
    setReport(kIcesaTexas, "TX");
    AddParamRow(board->veRpt, "Account No.", "99-888777-6");
    AddParamRow(board->veRpt, "County Code", "227");
    AddParamRow(board->veRpt, "No. of Employees outside county", "2");
    AddParamRow(board->veRpt, "Interest Due", "10.25");
    AddParamRow(board->veRpt, "Penalty Due", "5");
    AddParamRow(board->veRpt, "Debit/Credit", "-1.10");
    board->AddICESARows(true, false, false, false, false, false);
    FilingFile f = exportAndBuild("TWCWAGES.ice");
    ASSERT_EQ(f.lines.size(), 8u);
    EXPECT_EQ(board->StateAccountNo, "99-888777-6");
    EXPECT_EQ(f.field(2, 171, 172), "48");
    EXPECT_EQ(f.field(2, 173, 187), padRight("998887776", 15));
    EXPECT_EQ(f.field(3, 2, 10), "234567890");
    EXPECT_EQ(f.field(4, 2, 10), "123456789");
    EXPECT_EQ(f.field(4, 147, 161), padRight("998887776", 15));
    // 445.5135 + 10.25 + 5 - 1.10 = 459.6635, written 459.66.
    EXPECT_EQ(f.field(6, 88, 100), cents(*Currency::parse("459.66"), 13));
    EXPECT_EQ(f.field(6, 101, 111), std::string(11, '0'));
    EXPECT_EQ(f.field(6, 112, 122), cents(*Currency::parse("10.25"), 11));
    EXPECT_EQ(f.field(6, 123, 133), cents(*Currency::parse("5"), 11));
    EXPECT_EQ(f.field(6, 134, 144), cents(*Currency::parse("1.10"), 11));  // unsigned
    EXPECT_EQ(f.field(6, 175, 185), cents(*Currency::parse("459.66"), 11));
    EXPECT_EQ(f.field(6, 248, 250), "227");
    EXPECT_EQ(f.field(6, 251, 257), "0000002");
}

TEST_F(IcesaFile, AFailedExportLeavesNoRecordsAndTheFileIsRefused) {
    setReport(kIcesaTexas, "TX");
    board->AddICESARows(true, false, false, false, false, false);
    AddParamRow(board->veRpt, "Interest Due", "ten");
    // Records of an earlier export must not survive into this file.
    ASSERT_TRUE(ExportIcesaUnemploymentFile(*board, QuarterRequestOf(*board)) == false);
    EXPECT_TRUE(
        ui.hasMessage("There was an error building the unemployment file:\nThe row \"Interest Due\" (\"ten\") is "
                      "not an amount."))
        << (ui.messages.empty() ? "" : ui.messages.back().text);
    for (const char* t : {"ICESA-A", "ICESA-B", "ICESA-E", "ICESA-S", "ICESA-T", "ICESA-F"})
        EXPECT_EQ(db::scalar(db, std::string("SELECT count(*) FROM [") + t + "]").asInt(), 0) << t;
    BuildFileInputs in = BuildFileInputsFromBoard(*board);
    FileProposal p = ProposeFilingFile(in, dir);
    BuildFileResult r = BuildFilingFile(db, in, p, p.path, false);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(std::filesystem::exists(p.path));

    // A transmitter record without the firm, or without its federal id,
    // is refused naming the box of the Submitter window.
    board->veRpt.setValue("Interest Due", "0");
    for (auto [box, named] : {std::pair{&SubmitterValues::SubmitterCompany, "box \"Company\""},
                              std::pair{&SubmitterValues::SubmitterEIN, "box \"Submitter EIN\""}}) {
        SCOPED_TRACE(named);
        const SubmitterValues kept = board->submitter;
        board->submitter.*box = " ";
        ui.messages.clear();
        EXPECT_FALSE(ExportIcesaUnemploymentFile(*board, QuarterRequestOf(*board)));
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_NE(ui.messages.back().text.find(named), std::string::npos) << ui.messages.back().text;
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [ICESA-A]").asInt(), 0);
        board->submitter = kept;
    }

    // No quarter: refused before anything is filled.
    board->cboQtr.itemIndex = -1;
    EXPECT_FALSE(ExportIcesaUnemploymentFile(*board, QuarterRequestOf(*board)));
    EXPECT_TRUE(ui.hasMessage("You must select a quarter!"));
}

TEST_F(IcesaFile, AQuarterWithoutWagesHasNoEmployeeRecords) {
    setReport(kIcesaMassachusetts, "MA");
    db::execSql(db, "UPDATE UITR SET Amt3 = 0");
    board->qtr = QuarterTotals{};
    board->qtr.UIRate = *Decimal::parse(".027");
    FilingFile f = exportAndBuild("QTRWAGE.TXT");
    ASSERT_EQ(f.lines.size(), 5u);  // A B E T F
    EXPECT_EQ(f.field(2, 190, 190), "0");
    EXPECT_EQ(f.field(3, 2, 8), "0000000");
    EXPECT_EQ(f.field(4, 2, 11), "0000000000");
}

TEST(IcesaFields, ZipExtensionAndTaxRate) {
    EXPECT_EQ(IcesaZipExtension("66612"), "_____");
    EXPECT_EQ(IcesaZipExtension("66612-1234"), "-1234");
    EXPECT_EQ(IcesaZipExtension("66612", true), "00000");
    EXPECT_EQ(IcesaZipExtension("66612-1234", true), "01234");
    EXPECT_EQ(IcesaTaxRateText("0.027"), ".02700");
    EXPECT_EQ(IcesaTaxRateText(".03689"), ".03690");
    EXPECT_EQ(IcesaTaxRateText("0"), ".00000");
    EXPECT_THROW(IcesaTaxRateText("2.7"), IcesaFillError);
    EXPECT_THROW(IcesaTaxRateText("-.01"), IcesaFillError);
    EXPECT_THROW(IcesaTaxRateText(""), IcesaFillError);
}

}  // namespace
}  // namespace taxloom::statefiles
