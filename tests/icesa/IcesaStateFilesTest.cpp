// The ten ICESA-style state UI files, built from the fixture quarter and
// written as the Build File window writes them, then read back field by
// field at the positions of the states' record layouts: every record of its
// layout's length and CR LF, identifiers, account numbers, SSN and names,
// wages, totals equal to the sums of the employee records, counts and the
// order of the records.
#include "reports/file/BuildFile.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "reports/icesa/IcesaStateFiles.h"
#include "statefiles/StateFileFixture.h"
#include "wiring/Wiring.h"

namespace taxloom::statefiles {
namespace {

class IcesaStates : public StateFileTest {
protected:
    // Runs the builder and the Build File writer with the proposed path;
    // `lengths` gives the record length of each line's first letter.
    FilingFile exportFile(int report, StateFileBuilderFn builder, const std::string& expectedName,
                          std::map<char, size_t> lengths) {
        board->CurrentReport = report;
        board->UseICESAFormat = board->UseEFW2Format = true;
        StateFileResult r = RunStateBuilder(*board, builder);
        EXPECT_TRUE(r.ok) << r.message << ": " << r.detail;
        EXPECT_FALSE(board->UseICESAFormat);
        EXPECT_FALSE(board->UseEFW2Format);
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        EXPECT_EQ(p.kind, FilingFileKind::Records);
        EXPECT_EQ(p.fileName, expectedName);
        BuildFileResult written = BuildFilingFile(db, in, p, p.path, false);
        EXPECT_TRUE(written.ok) << written.message;
        EXPECT_EQ(written.message, p.completion);
        FilingFile f(readBytes(dir / expectedName));
        EXPECT_FALSE(f.openLast);
        size_t bytes = 0;
        for (size_t i = 0; i < f.lines.size(); ++i) {
            auto len = f.lines[i].empty() ? lengths.end() : lengths.find(f.lines[i][0]);
            if (len == lengths.end()) {
                ADD_FAILURE() << "line " << i + 1 << " has no record identifier of this file";
                continue;
            }
            EXPECT_EQ(f.lines[i].size(), len->second) << "line " << i + 1;
            bytes += f.lines[i].size() + 2;
        }
        EXPECT_EQ(f.bytes.size(), bytes);
        EXPECT_EQ(f.bytes.find('\xC3'), std::string::npos);  // folded to ASCII
        EXPECT_EQ(f.bytes.find('\xC9'), std::string::npos);
        return f;
    }

    // The three employees in name order: Adams, D'Aubigné, Zimmer.
    void expectEmployees(const FilingFile& f, size_t first, int ssn, int last, int lastLen, int firstName, int firstLen,
                         int mi, int wages, int wagesLen) {
        const char* ssns[] = {"234567890", "123456789", "345678901"};
        const char* lasts[] = {"ADAMS", "DAUBIGNE", "ZIMMER"};
        const char* firsts[] = {"MARY", "RENE", "BOB"};
        const char* mis[] = {"K", "J", " "};
        const char* w[] = {"2500.50", "7123.45", "10000.00"};
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("employee line " + std::to_string(first + k + 1));
            EXPECT_EQ(f.field(first + k, ssn, ssn + 8), ssns[k]);
            if (lastLen > 0) {
                EXPECT_EQ(upper(f.field(first + k, last, last + lastLen - 1)), padRight(lasts[k], lastLen));
            }
            if (firstLen > 0) {
                EXPECT_EQ(upper(f.field(first + k, firstName, firstName + firstLen - 1)),
                          padRight(firsts[k], firstLen));
            }
            if (mi > 0) {
                EXPECT_EQ(f.field(first + k, mi, mi), mis[k]);
            }
            EXPECT_EQ(f.field(first + k, wages, wages + wagesLen - 1), cents(*Currency::parse(w[k]), wagesLen));
        }
    }
    Currency sum(const FilingFile& f, size_t first, size_t n, int start, int end) {
        Currency s;
        for (size_t k = 0; k < n; ++k) s += amountAt(f, first + k, start, end);
        return s;
    }
    size_t count(const FilingFile& f, char id) {
        size_t n = 0;
        for (const auto& l : f.lines) n += !l.empty() && l[0] == id;
        return n;
    }
    // The employer's name and address at the published positions of an
    // ICESA record: A and E records hold them from 24, B records from 147.
    struct AddressAt {
        int name, nameLen, street, streetLen, city, cityLen, state, zip;
    };
    static constexpr AddressAt kAddressA{24, 50, 74, 40, 114, 25, 139, 154};
    static constexpr AddressAt kAddressB{147, 44, 191, 35, 226, 20, 246, 253};
    void expectEmployerAddress(const FilingFile& f, size_t line, const AddressAt& at,
                               const std::string& zip = "89501") {
        SCOPED_TRACE("address of line " + std::to_string(line + 1));
        EXPECT_EQ(f.field(line, at.name, at.name + at.nameLen - 1), padRight("ACME TOOL DIE", at.nameLen));
        EXPECT_EQ(f.field(line, at.street, at.street + at.streetLen - 1), padRight("500 FORGE RD", at.streetLen));
        EXPECT_EQ(f.field(line, at.city, at.city + at.cityLen - 1), padRight("RENO", at.cityLen));
        EXPECT_EQ(f.field(line, at.state, at.state + 1), "NV");
        EXPECT_EQ(f.field(line, at.zip, at.zip + 4), zip);
    }
    // The transmitter's: the firm of the Submitter window (its "&" is no
    // letter of these files), at the positions of an A record.
    void expectTransmitterAddress(const FilingFile& f, size_t line, const AddressAt& at) {
        SCOPED_TRACE("transmitter of line " + std::to_string(line + 1));
        EXPECT_EQ(f.field(line, at.name, at.name + at.nameLen - 1), padRight("LEDGER SONS", at.nameLen));
        EXPECT_EQ(f.field(line, at.street, at.street + at.streetLen - 1), padRight("12 MAIN ST", at.streetLen));
        EXPECT_EQ(f.field(line, at.city, at.city + at.cityLen - 1), padRight("DOVER", at.cityLen));
        EXPECT_EQ(f.field(line, at.state, at.state + 1), "DE");
        EXPECT_EQ(f.field(line, at.zip, at.zip + 4), "19901");
    }
    std::int64_t seqOf(const char* layout) {
        return db::scalar(db, "SELECT SeqNo FROM wrkFileOut WHERE FileName = ?", {std::string(layout)}).asInt();
    }
};

TEST_F(IcesaStates, Kentucky) {
    board->cboQtr.itemIndex = 0;
    param("Account No.", "123456");
    param("Employer Suffix", "7");
    param("Contact", "Kim Lee");
    param("Surcharge Rate(%)", "0.075");
    db::execSql(db,
                "INSERT INTO Page2 (Id, SSN, FirstName, LastName, Amt, Excess) VALUES (11, '567-89-0123', 'Al', "
                "'Zulu', 0.5, 0)");
    computeTotals();
    FilingFile f = exportFile(18, &BuildKYUnempFile, "UIWAGE.TXT", {{'A', 275}, {'E', 275}, {'S', 275}, {'T', 275}});
    ASSERT_EQ(f.lines.size(), 7u);  // A E S S S S T
    EXPECT_EQ(ui.lastStatus(), "Kentucky data has been built successfully");
    EXPECT_EQ(f.field(0, 1, 5), "A2021");
    EXPECT_EQ(f.field(0, 6, 14), "123456789");
    EXPECT_EQ(f.field(0, 15, 18), "UTAX");
    EXPECT_EQ(f.field(0, 24, 73), padRight("LEDGER SONS", 50));  // the transmitter: the firm
    EXPECT_EQ(f.field(0, 154, 158), "19901");
    EXPECT_EQ(f.field(0, 164, 193), padRight("KIM LEE", 30));
    EXPECT_EQ(f.field(0, 194, 203), "3025550100");
    EXPECT_EQ(f.field(0, 243, 250), "03312021");  // the last day of the quarter filed
    EXPECT_EQ(f.field(1, 1, 5), "E2021");
    EXPECT_EQ(f.field(1, 24, 73), padRight("ACME TOOL DIE", 50));
    EXPECT_EQ(f.field(1, 173, 181), "001234567");
    EXPECT_EQ(f.field(1, 188, 189), "03");
    expectEmployees(f, 2, 2, 11, 20, 31, 12, 43, 50, 14);
    EXPECT_EQ(f.field(5, 11, 30), padRight("ZULU", 20));
    EXPECT_EQ(f.field(5, 50, 63), cents(*Currency::parse("0.50"), 14));
    EXPECT_EQ(f.field(2 + 2, 78, 91), cents(*Currency::parse("3000"), 14));
    // T: SeqNo n + 4 with n = 4 employees; nothing takes 7.
    EXPECT_EQ(seqOf("KY-ICESA-T"), 8);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut WHERE SeqNo = 7").asInt(), 0);
    EXPECT_EQ(f.field(6, 1, 1), "T");
    EXPECT_EQ(amountAt(f, 6, 13, 26), sum(f, 2, 4, 50, 63));
    EXPECT_EQ(amountAt(f, 6, 41, 54), sum(f, 2, 4, 78, 91));
    EXPECT_EQ(amountAt(f, 6, 55, 68), sum(f, 2, 4, 50, 63) - sum(f, 2, 4, 78, 91));
    EXPECT_EQ(f.field(6, 69, 81), cents(board->qtr.QtrContribution, 13));
    EXPECT_EQ(f.field(6, 145, 149), "00075");
    EXPECT_EQ(f.field(6, 150, 160), std::string(11, '0'));
    EXPECT_EQ(f.field(6, 227, 247), "000000300000020000003");
}

// "LastDayQtr" (A 243-250) is the last day of the quarter filed, MMDDYYYY;
// a table one month early had Q1 end on January 31.
TEST_F(IcesaStates, KentuckyLastDayOfEachQuarter) {
    param("Account No.", "123456");
    param("Surcharge Rate(%)", "0.075");
    computeTotals();
    board->CurrentReport = 18;
    const char* expected[] = {"03312021", "06302021", "09302021", "12312021"};
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE("quarter " + std::to_string(q + 1));
        board->cboQtr.itemIndex = q;
        StateFileResult r = RunStateBuilder(*board, &BuildKYUnempFile);
        ASSERT_TRUE(r.ok) << r.detail;
        const std::string a = db::scalar(db, "SELECT Record FROM wrkFileOut WHERE FileName = 'KY-ICESA-A'").asString();
        EXPECT_EQ(a.substr(242, 8), expected[q]);
    }
}

TEST_F(IcesaStates, KentuckyWithoutASurchargeRateWritesNothing) {
    param("Surcharge Rate(%)", "");
    board->CurrentReport = 18;
    StateFileResult r = RunStateBuilder(*board, &BuildKYUnempFile);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "There was an error building Kentucky data");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
}

TEST_F(IcesaStates, Colorado) {
    param("1. Account No.", "987654");
    param("Preparer", "Pat Doe");
    param("Preparer Phone", "(303) 555-0100");
    board->submitter.SubmitterEmail = "pat.doe@my-firm.com";
    db::execSql(db, "UPDATE Page2 SET Gfield = 1 WHERE Id = 5");
    FilingFile f = exportFile(6, &BuildCOUnempFile, "Acme Tool & Die032021.wdf", {{'A', 276}, {'S', 276}});
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_EQ(f.field(0, 1, 5), "A2021");
    EXPECT_EQ(f.field(0, 15, 18), "UTAX");
    EXPECT_EQ(f.field(0, 24, 73), padRight("LEDGER SONS", 50));
    EXPECT_EQ(f.field(0, 164, 193), padRight("PAT DOE", 30));
    EXPECT_EQ(f.field(0, 194, 203), "3035550100");
    EXPECT_EQ(f.field(0, 208, 276), padRight("pat.doe@my-firm.com", 69));
    expectEmployees(f, 1, 2, 11, 20, 31, 12, 43, 64, 14);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 44, 45), "08");
        EXPECT_EQ(f.field(i, 143, 146), "UTAX");
        EXPECT_EQ(f.field(i, 147, 161), padRight("987654", 15));
        EXPECT_EQ(f.field(i, 162, 176), padRight("000", 15));
        EXPECT_EQ(f.field(i, 215, 220), "092021");
    }
    EXPECT_EQ(f.field(3, 205, 206), "S ");  // Zimmer is seasonal
    EXPECT_EQ(f.field(1, 205, 206), "  ");
}

TEST_F(IcesaStates, Minnesota) {
    param("Account No.", "1234567");
    param("Plant Code", "0002");
    db::execSql(db, "UPDATE Page2 SET Weeks = '120'");
    FilingFile f = exportFile(24, &BuildMNUnempFile, "UIWAGE.TXT", {{'S', 275}});
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(ui.lastStatus(), "Minnesota data has been built successfully");
    expectEmployees(f, 0, 2, 11, 20, 31, 12, 43, 64, 14);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.field(i, 44, 45), "27");
        EXPECT_EQ(f.field(i, 50, 63), std::string(14, '0'));
        EXPECT_EQ(f.field(i, 132, 134), "120");
        EXPECT_EQ(f.field(i, 143, 146), "UTAX");
        EXPECT_EQ(f.field(i, 147, 154), "01234567");
        EXPECT_EQ(f.field(i, 162, 165), "0002");
        EXPECT_EQ(f.field(i, 212, 214), "111");
        EXPECT_EQ(f.field(i, 215, 220), "092021");
        EXPECT_EQ(f.field(i, 275, 275), "X");
    }
}

TEST_F(IcesaStates, Connecticut) {
    param("Account No.", "7654321");
    param("Employment Type", "Q");
    param("Remittance Amount", "1234.5");
    FilingFile f = exportFile(7, &BuildCTUnempFile, "WageData", {{'E', 276}, {'S', 276}, {'F', 276}});
    ASSERT_EQ(f.lines.size(), 5u);
    EXPECT_EQ(ui.lastStatus(), "Connecticut data has been built successfully");
    EXPECT_EQ(f.field(0, 1, 5), "E0921");
    EXPECT_EQ(f.field(0, 6, 14), "987654321");
    EXPECT_EQ(f.field(0, 149, 149), " ");
    EXPECT_EQ(f.field(0, 154, 158), "89501");
    EXPECT_EQ(f.field(0, 159, 160), "SF");
    EXPECT_EQ(f.field(0, 169, 170), "09");
    EXPECT_EQ(f.field(0, 176, 182), "7654321");
    expectEmployerAddress(f, 0, kAddressA);
    EXPECT_EQ(f.field(1, 11, 37), padRight("ADAMS MARY", 27));
    EXPECT_EQ(f.field(1, 38, 77), padRight("2 ELM ST", 40));
    EXPECT_EQ(f.field(1, 113, 113), " ");
    EXPECT_EQ(f.field(1, 124, 125), "09");
    EXPECT_EQ(upper(f.field(2, 11, 37)), padRight("DAUBIGNE RENE", 27));
    expectEmployees(f, 1, 2, 11, 0, 0, 0, 0, 132, 9);
    EXPECT_EQ(f.field(2, 141, 149), cents(*Currency::parse("7000.00"), 9));
    EXPECT_EQ(f.field(4, 1, 8), "F0000003");
    EXPECT_EQ(amountAt(f, 4, 10, 25), sum(f, 1, 3, 141, 149));
    EXPECT_EQ(amountAt(f, 4, 44, 59), sum(f, 1, 3, 132, 140));
    EXPECT_EQ(amountAt(f, 4, 27, 42), sum(f, 1, 3, 132, 140) - sum(f, 1, 3, 141, 149));
    EXPECT_EQ(f.field(4, 61, 71), "00000123450");
    EXPECT_EQ(f.field(4, 73, 89), "00003 00002 00003");
}

TEST_F(IcesaStates, Georgia) {
    param("GDOL Account No.", "123-4567");
    param("6. Admin Assessment Rate", ".0008");
    param("7. Interest on Lines 5 and 6", "0");
    param("8. Late Penalty", "0");
    param("9. Balance as Of", "0");
    FilingFile f = exportFile(11, &BuildGAUnempFile, "W1234567.WGS", {{'N', 80}, {'S', 277}});
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_EQ(f.field(0, 1, 14), "N1234567 32021");
    EXPECT_EQ(f.field(0, 15, 29), "000030000200003");
    const auto& q = board->qtr;
    EXPECT_EQ(f.field(0, 30, 40), cents(q.QtrWagesTotal, 11));
    EXPECT_EQ(amountAt(f, 0, 30, 40), sum(f, 1, 3, 69, 77));
    EXPECT_EQ(f.field(0, 41, 51), cents(q.QtrExcessTotal, 11));
    EXPECT_EQ(f.field(0, 52, 62), cents(q.QtrTaxableTotal, 11));
    // 445.5135 + .0008 x 16500.50 (13.2004) = 458.7139
    EXPECT_EQ(f.field(0, 63, 71), "000045871");
    // In the order of the quarter's lines.
    EXPECT_EQ(f.field(1, 2, 10), "123456789");
    EXPECT_EQ(upper(f.field(1, 11, 30)), padRight("DAUBIGNE", 20));
    EXPECT_EQ(f.field(1, 69, 77), cents(*Currency::parse("7123.45"), 9));
    EXPECT_EQ(f.field(2, 2, 10), "234567890");
    EXPECT_EQ(f.field(2, 31, 43), padRight("MARY", 12) + "K");
    EXPECT_EQ(f.field(3, 11, 30), padRight("ZIMMER", 20));
    EXPECT_EQ(f.field(1, 44, 45), "13");
    EXPECT_EQ(f.field(1, 154, 161), "1234567 ");
    EXPECT_EQ(f.field(1, 215, 220), "092021");
    EXPECT_EQ(GeorgiaRemittance(*Currency::parse("100"), *Currency::parse("10000"), ".0008", "0", "0", "0"),
              *Currency::parse("108"));
    EXPECT_THROW(GeorgiaRemittance({}, {}, ".0008", "", "0", "0"), BuildStepError);
}

TEST_F(IcesaStates, RhodeIsland) {
    param("Account No.", "0012345");
    db::execSql(db, "UPDATE Page2 SET Weeks = '12', Hours = 480");
    FilingFile f = exportFile(40, &BuildRIUnempFile, "UIWAGE.TXT", {{'T', 276}, {'W', 276}});
    ASSERT_EQ(f.lines.size(), 4u);
    EXPECT_EQ(f.field(0, 2, 13), f.field(0, 14, 25));
    EXPECT_EQ(amountAt(f, 0, 2, 13), sum(f, 1, 3, 64, 75));
    EXPECT_EQ(f.field(0, 26, 34), "INTERWGR ");
    EXPECT_EQ(f.field(0, 44, 53), "0012345   ");
    EXPECT_EQ(f.field(0, 76, 78), "213");
    EXPECT_EQ(f.field(0, 79, 89), "ACME TOOL D");  // "&" went with one blank (once "ACME TOOL  ")
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 26, 34), "INTERWGR ");
        EXPECT_EQ(f.field(i, 76, 78), "213");
        EXPECT_EQ(f.field(i, 90, 95), "120480");
    }
    EXPECT_EQ(f.field(1, 35, 43), "234567890");
    EXPECT_EQ(f.field(1, 54, 63), "ADAMS    M");
    EXPECT_EQ(f.field(3, 54, 63), "ZIMMER   B");
    EXPECT_EQ(f.field(2, 64, 75), cents(*Currency::parse("7123.45"), 12));
}

TEST_F(IcesaStates, OklahomaCountsPaidEmployeesButWritesEveryLine) {
    param("18. OK Account No", "5551234");
    db::execSql(db,
                "INSERT INTO Employee (nKey, sSSAN, sFirstName, sLastName) VALUES (12, '678-90-1234', 'Zero', 'Wage')");
    db::execSql(db,
                "INSERT INTO Page2 (Id, SSN, FirstName, LastName, Amt, Excess) VALUES (12, '678-90-1234', 'Zero', "
                "'Wage', 0, 0)");
    FilingFile f = exportFile(37, &BuildOKUnempFile, "UIWAGE.TXT", {{'E', 275}, {'S', 275}, {'T', 275}});
    ASSERT_EQ(f.lines.size(), 6u);  // E, 4 S, T
    EXPECT_EQ(ui.lastStatus(), "Unemployment processing complete");
    EXPECT_EQ(f.field(0, 1, 14), "E2021987654321");
    EXPECT_EQ(f.field(0, 160, 160), "R");
    EXPECT_EQ(f.field(0, 167, 172), "UTAX40");
    EXPECT_EQ(f.field(0, 173, 187), padRight("5551234", 15));
    EXPECT_EQ(f.field(0, 188, 190), "091");
    EXPECT_EQ(f.field(3, 11, 30), padRight("WAGE", 20));
    EXPECT_EQ(f.field(3, 64, 77), std::string(14, '0'));
    EXPECT_EQ(f.field(1, 44, 45), "40");
    EXPECT_EQ(f.field(2, 2, 10), "123456789");
    EXPECT_EQ(f.field(2, 92, 105), cents(*Currency::parse("7000.00"), 14));
    EXPECT_EQ(f.field(2, 147, 161), padRight("5551234", 15));
    EXPECT_EQ(f.field(2, 215, 220), "092021");
    EXPECT_EQ(f.field(5, 2, 8), "0000003");
    EXPECT_EQ(f.field(5, 82, 87), "027000");
    EXPECT_EQ(f.field(5, 227, 247), "000000300000030000003");
    EXPECT_EQ(amountAt(f, 5, 27, 40), sum(f, 1, 4, 64, 77));
    EXPECT_EQ(amountAt(f, 5, 55, 68), sum(f, 1, 4, 92, 105));
    EXPECT_EQ(OklahomaRateDigits(".027"), "027000");
    EXPECT_EQ(OklahomaRateDigits("0.0315"), "031500");
}

TEST_F(IcesaStates, IndianaTotalsNeverLandAmongTheEmployeeRecords) {
    param("Account No.", "12345678");
    param("Location No.", "001");
    param("Contact Name", "Joe Lee");
    param("Contact Phone", "(317) 555-0100");
    param("Seasonal Indicator", "0");  // a number field: a letter would be refused
    // One state W-2 line only: the plan would put the total at SeqNo 6,
    // among the three employee records. The counts are those of the S
    // records, whatever the state W-2 lines hold.
    db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, State) VALUES (7, 'IN')");
    FilingFile f = exportFile(16, &BuildINUnempFile, "UIWAGE.TXT",
                              {{'A', 275}, {'B', 275}, {'E', 275}, {'S', 275}, {'T', 275}, {'F', 275}});
    ASSERT_EQ(f.lines.size(), 8u);
    std::string ids;
    for (const auto& l : f.lines) ids += l[0];
    EXPECT_EQ(ids, "ABESSSTF");
    // A: the transmitter (its federal id at 6-14); B and E: the employer.
    expectTransmitterAddress(f, 0, kAddressA);
    expectEmployerAddress(f, 2, kAddressA);
    expectEmployerAddress(f, 1, kAddressB);
    EXPECT_EQ(f.field(0, 6, 14), "123456789");
    EXPECT_EQ(f.field(2, 6, 14), "987654321");
    EXPECT_EQ(f.field(0, 159, 163), "00000");
    EXPECT_EQ(f.field(0, 164, 193), padRight("JOE LEE", 30));
    EXPECT_EQ(f.field(0, 194, 203), "3175550100");
    EXPECT_EQ(f.field(2, 173, 187), padRight("123456 001", 15));
    EXPECT_EQ(f.field(2, 188, 189), "09");
    expectEmployees(f, 3, 2, 11, 20, 31, 12, 43, 64, 14);
    EXPECT_EQ(f.field(5, 78, 91), cents(*Currency::parse("3000"), 14));
    EXPECT_EQ(f.field(5, 147, 161), padRight("123456 001", 15));
    EXPECT_EQ(f.field(5, 215, 220), "092021");
    EXPECT_EQ(f.field(6, 2, 8), "0000003");
    EXPECT_EQ(amountAt(f, 6, 27, 40), sum(f, 3, 3, 64, 77));
    EXPECT_EQ(amountAt(f, 6, 41, 54), sum(f, 3, 3, 78, 91));
    EXPECT_EQ(amountAt(f, 6, 55, 68), sum(f, 3, 3, 92, 105));
    EXPECT_EQ(f.field(7, 2, 21), "00000000030000000001");
    EXPECT_EQ(amountAt(f, 7, 41, 55), sum(f, 3, 3, 64, 77));
}

TEST_F(IcesaStates, WestVirginia) {
    param("Account No.", "12-345");
    param("Contact Phone", "304.555.0100");
    param("Computer Manufacturer", "Dell");
    FilingFile f = exportFile(50, &BuildWVUnempFile, "QTRWAGES.ES",
                              {{'A', 275}, {'B', 275}, {'E', 275}, {'S', 275}, {'T', 275}, {'F', 275}});
    ASSERT_EQ(f.lines.size(), 8u);
    expectTransmitterAddress(f, 0, kAddressA);
    EXPECT_EQ(f.field(0, 6, 23), std::string(18, ' '));  // no transmitter id in West Virginia's A record
    expectEmployerAddress(f, 1, kAddressB);
    EXPECT_EQ(f.field(0, 1, 5), "A2021");
    EXPECT_EQ(f.field(0, 194, 203), "3045550100");
    EXPECT_EQ(f.field(1, 15, 22), "DELL    ");
    EXPECT_EQ(f.field(1, 28, 30), "ASC");
    EXPECT_EQ(f.field(2, 171, 189), "5400000000001234509");
    expectEmployees(f, 3, 2, 11, 20, 31, 12, 43, 50, 14);
    EXPECT_EQ(f.field(3, 215, 220), "092021");
    EXPECT_EQ(amountAt(f, 6, 13, 26), sum(f, 3, 3, 50, 63));
    EXPECT_EQ(f.field(7, 2, 21), "00000000030000000001");
    EXPECT_EQ(amountAt(f, 7, 26, 40), sum(f, 3, 3, 50, 63));
    EXPECT_EQ(seqOf("WV-T"), 8);
}

TEST_F(IcesaStates, OhioOutOfStateWages) {
    param("Account No.", "123-4567");
    param("Contact", "Joe Lee");
    param("Contact Phone", "(614) 555-0100");
    param("Extension", "12");
    param("Third Party Admin Id", "77");
    param("Out of State Wages", "Yes", "YesNo");
    board->employer.EmployerZip = "43215-1234";
    db::execSql(db, "UPDATE Page2 SET Weeks = '13'");
    FilingFile f =
        exportFile(36, &BuildOHUnempFile, "UIWAGE.TXT", {{'A', 275}, {'E', 275}, {'S', 275}, {'T', 275}, {'F', 275}});
    ASSERT_EQ(f.lines.size(), 7u);
    // A: the transmitter, with the employer's account; E: the employer,
    // five ZIP digits of its ZIP+4.
    board->submitter.SubmitterZip = "19901-4321";
    f = exportFile(36, &BuildOHUnempFile, "UIWAGE.TXT", {{'A', 275}, {'E', 275}, {'S', 275}, {'T', 275}, {'F', 275}});
    expectTransmitterAddress(f, 0, kAddressA);
    expectEmployerAddress(f, 1, kAddressA, "43215");
    EXPECT_EQ(f.field(0, 6, 14), "123456789");
    EXPECT_EQ(f.field(1, 6, 14), "987654321");
    EXPECT_EQ(f.field(0, 144, 163), "00012345671990100000");
    EXPECT_EQ(f.field(0, 194, 207), "61455501000012");
    EXPECT_EQ(f.field(0, 266, 275), "0000000077");
    EXPECT_EQ(f.field(1, 15, 15), "Y");
    EXPECT_EQ(f.field(1, 154, 158), "43215");
    EXPECT_EQ(f.field(1, 171, 172), "39");
    EXPECT_EQ(f.field(1, 178, 190), "0001234567091");
    expectEmployees(f, 2, 2, 11, 20, 31, 12, 43, 64, 14);
    EXPECT_EQ(f.field(2, 130, 131), "13");
    EXPECT_EQ(f.field(5, 2, 8), "0000003");
    EXPECT_EQ(amountAt(f, 5, 27, 40), sum(f, 2, 3, 64, 77));
    EXPECT_EQ(f.field(5, 55, 68), cents(board->qtr.QtrTaxableTotal, 14));
    EXPECT_EQ(f.field(5, 186, 198), std::string(13, '0'));
    EXPECT_EQ(f.field(6, 170, 182), "0000000000000");

    param("Out of State Wages", "No");
    f = exportFile(36, &BuildOHUnempFile, "UIWAGE.TXT", {{'A', 275}, {'E', 275}, {'S', 275}, {'T', 275}, {'F', 275}});
    EXPECT_EQ(f.field(1, 15, 15), " ");
    EXPECT_EQ(f.field(5, 55, 68), std::string(14, '0'));
}

// The transmitter record needs the firm and, where its layout holds one,
// the firm's federal id: without them the file is refused naming the box of
// the Submitter window, and no record is left behind.
TEST_F(IcesaStates, ATransmitterRecordWithoutTheFirmOrItsIdIsRefusedNamingTheBox) {
    param("Account No.", "12345678");
    param("Location No.", "001");
    param("Seasonal Indicator", "0");
    struct Case {
        std::string SubmitterValues::*box;
        const char* named;
        int report;
        StateFileBuilderFn builder;
    };
    const Case cases[] = {
        {&SubmitterValues::SubmitterCompany, "box \"Company\"", 16, &BuildINUnempFile},
        {&SubmitterValues::SubmitterCompany, "box \"Company\"", 50, &BuildWVUnempFile},
        {&SubmitterValues::SubmitterCompany, "box \"Company\"", 36, &BuildOHUnempFile},
        {&SubmitterValues::SubmitterEIN, "box \"Submitter EIN\"", 16, &BuildINUnempFile},
        {&SubmitterValues::SubmitterEIN, "box \"Submitter EIN\"", 36, &BuildOHUnempFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.report) + " " + c.named);
        const SubmitterValues kept = board->submitter;
        board->submitter.*c.box = " ";
        board->CurrentReport = c.report;
        StateFileResult r = RunStateBuilder(*board, c.builder);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.detail.find(c.named), std::string::npos) << r.detail;
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
        board->submitter = kept;
    }
}

TEST_F(IcesaStates, TheExportButtonRunsEachBuilderAndShowsAFailure) {
    InstallCoreHooks(*board);
    for (int report : {18, 6, 24, 7, 11, 40, 37, 16, 50, 36}) {
        EXPECT_TRUE(HasOwnUIBuilder(report)) << report;
        EXPECT_TRUE(board->hooks.StateUIBuilders.count(report)) << report;
    }
    board->CurrentReport = 7;
    param("Remittance Amount", "");
    EXPECT_FALSE(board->hooks.StateUIBuilders[7](*board));
    EXPECT_EQ(ui.messages.back().kind, MessageKind::Error);
    EXPECT_EQ(ui.messages.back().text.rfind("There was an error building Connecticut data", 0), 0u);
    param("Remittance Amount", "0");
    EXPECT_TRUE(board->hooks.StateUIBuilders[7](*board));
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 5);
}

TEST(IcesaStateFields, KentuckySurcharge) {
    EXPECT_EQ(KentuckySurchargeDigits("0.075"), "00075");
    EXPECT_EQ(KentuckySurchargeDigits(".3"), "00300");
    EXPECT_EQ(KentuckySurchargeDigits("0"), "00000");
    EXPECT_THROW(KentuckySurchargeDigits("abc"), BuildStepError);
    EXPECT_THROW(KentuckySurchargeDigits("100"), BuildStepError);
}

}  // namespace
}  // namespace taxloom::statefiles
