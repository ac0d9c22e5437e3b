// The UI wage files of the ten states with layouts of their own, built from
// the fixture quarter and written as the Build File window writes them, then
// read back at the positions of each state's record layout: record lengths
// and CR LF, identifiers, period texts, names, wages, totals equal to the
// sums of the employee records, counts and sequence of the records.
#include <ctime>

#include "mainwindow/Board.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "reports/file/BuildFile.h"
#include "reports/states/OtherStateUIBuilders.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

class OtherStates : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        // The quarterly computation leaves the SSNs of Page2 without dashes.
        db::execSql(db, "UPDATE Page2 SET SSN = replace(SSN, '-', '')");
    }

    // Runs the builder and the Build File writer with the proposed path;
    // checks every line's length (by record kind) and CR LF.
    FilingFile exportFile(int report, StateFileBuilderFn builder, const std::string& name,
                          const std::vector<size_t>& lengths) {
        board->CurrentReport = report;
        StateFileResult r = RunStateBuilder(*board, builder);
        EXPECT_TRUE(r.ok) << r.message << ": " << r.detail;
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        EXPECT_EQ(p.fileName, name);
        BuildFileResult written = BuildFilingFile(db, in, p, p.path, false);
        EXPECT_TRUE(written.ok) << written.message;
        FilingFile f(readBytes(dir / name));
        EXPECT_EQ(f.lines.size(), lengths.size());
        for (size_t i = 0; i < f.lines.size() && i < lengths.size(); ++i)
            EXPECT_EQ(f.lines[i].size(), lengths[i]) << "line " << i + 1 << ": " << f.lines[i];
        EXPECT_EQ(f.bytes.find('\xC3'), std::string::npos);  // Windows-1252
        return f;
    }
    std::vector<std::string> seqLayouts() {
        std::vector<std::string> out;
        db::Query q(db);
        q.setSql("SELECT FileName FROM wrkFileOut ORDER BY SeqNo").open();
        for (const auto& r : q.rows()) out.push_back(r.at(0).asString());
        return out;
    }
    std::vector<std::int64_t> seqNos() {
        std::vector<std::int64_t> out;
        db::Query q(db);
        q.setSql("SELECT SeqNo FROM wrkFileOut ORDER BY SeqNo").open();
        for (const auto& r : q.rows()) out.push_back(r.at(0).asInt());
        return out;
    }
    static std::string trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string today() {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y%m%d", &t);
        return buf;
    }
};

TEST_F(OtherStates, ArkansasWritesEachEmployeesTwoRecordsTogether) {
    param("Account No.", "12-34567");
    FilingFile f = exportFile(3, BuildARUnempFile, "AR209B.TXT", std::vector<size_t>(8, 128));
    EXPECT_EQ(seqLayouts(),
              (std::vector<std::string>{"AR-1E", "AR-2E", "AR-1S", "AR-2S", "AR-1S", "AR-2S", "AR-1S", "AR-2S"}));
    EXPECT_EQ(f.field(0, 1, 2), "1E");
    EXPECT_EQ(f.field(0, 3, 6), "2021");
    EXPECT_EQ(f.field(0, 7, 15), "987654321");
    EXPECT_EQ(trimmed(f.field(0, 25, 74)), "ACME TOOL DIE");
    EXPECT_EQ(trimmed(f.field(0, 75, 114)), "500 FORGE RD");
    EXPECT_EQ(f.field(1, 1, 2), "2E");
    EXPECT_EQ(trimmed(f.field(1, 3, 27)), "RENO");
    EXPECT_EQ(trimmed(f.field(1, 28, 37)), "NV");
    EXPECT_EQ(f.field(1, 43, 47), "89501");
    // Each 1S (SSN, name) is followed by the same employee's 2S (wages).
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"123456789", {"RENE J DAUBIGNE", "7123.45"}},
        {"234567890", {"MARY K ADAMS", "2500.50"}},
        {"345678901", {"BOB ZIMMER", "10000.00"}}};
    Currency total;
    for (size_t i = 2; i < 8; i += 2) {
        EXPECT_EQ(f.field(i, 1, 2), "1S");
        const auto& w = want.at(f.field(i, 3, 11));
        EXPECT_EQ(upper(trimmed(f.field(i, 12, 38))), w.first);
        EXPECT_EQ(f.field(i, 125, 126), "05");
        EXPECT_EQ(f.field(i + 1, 1, 2), "2S");
        EXPECT_EQ(trimmed(f.field(i + 1, 3, 14)), "1234567");
        EXPECT_EQ(f.field(i + 1, 15, 18), "0921");  // third quarter 2021
        EXPECT_EQ(amountAt(f, i + 1, 19, 27), *Currency::parse(w.second));
        EXPECT_EQ(f.field(i + 1, 28, 36), "000000000");
        EXPECT_EQ(f.field(i + 1, 54, 62), "000000000");
        total += amountAt(f, i + 1, 19, 27);
    }
    EXPECT_EQ(total, board->qtr.QtrWagesTotal);
}

TEST_F(OtherStates, NewJerseyEmployerIdTwiceAndWagesByName) {
    param("New Jersey TPID", "001");
    param("Magnetic Authorization No.", "55501");
    board->cboQtr.itemIndex = 1;
    FilingFile f = exportFile(32, BuildNJUnempFile, "WR55501.txt", std::vector<size_t>(4, 160));
    EXPECT_EQ(f.field(0, 1, 1), "M");
    EXPECT_EQ(f.field(0, 2, 13), "987654321001");
    EXPECT_EQ(trimmed(f.field(0, 16, 51)), "ACME TOOL DIE");
    EXPECT_EQ(f.field(0, 121, 122), "21");
    EXPECT_EQ(f.field(0, 123, 128), "000003");
    EXPECT_EQ(f.field(0, 143, 151), "987654321");
    EXPECT_EQ(f.field(0, 152, 155), "5501");  // last four digits of the authorization number
    const char* names[] = {"ADAMS MARY K", "DAUBIGNE RENE J", "ZIMMER BOB"};
    Currency total;
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 1, 1), "B");
        EXPECT_EQ(upper(trimmed(f.field(i, 11, 40))), names[i - 1]);
        EXPECT_EQ(f.field(i, 53, 54), "13");
        total += amountAt(f, i, 41, 52);
    }
    EXPECT_EQ(f.field(1, 2, 10), "234567890");
    EXPECT_EQ(total, board->qtr.QtrWagesTotal);
    EXPECT_EQ(amountAt(f, 0, 129, 142), total);
}

TEST_F(OtherStates, IdahoMarylandMichiganAndTennesseeEmployeeRecords) {
    param("Account No.", "000-123-456");
    param("Multi-Unit", "2");
    {
        SCOPED_TRACE("Idaho");
        FilingFile f = exportFile(14, BuildIDUnempFile, "UIWAGE.TXT", std::vector<size_t>(3, 100));
        EXPECT_EQ(trimmed(f.field(0, 1, 20)), "ACME TOOL DIE");
        EXPECT_EQ(f.field(0, 21, 29), "234567890");
        EXPECT_EQ(trimmed(f.field(0, 31, 40)), "000123456");
        EXPECT_EQ(f.field(0, 41, 41), "3");
        EXPECT_EQ(f.field(0, 42, 45), "2021");
        EXPECT_EQ(trimmed(f.field(0, 51, 70)), "ADAMS");
        EXPECT_EQ(trimmed(f.field(0, 71, 85)), "MARY");
        EXPECT_EQ(f.field(0, 86, 86), "K");
        EXPECT_EQ(amountAt(f, 0, 91, 100), *Currency::parse("2500.50"));
        EXPECT_EQ(upper(trimmed(f.field(1, 51, 70))), "DAUBIGNE");
        EXPECT_EQ(amountAt(f, 2, 91, 100), *Currency::parse("10000"));
    }
    {
        SCOPED_TRACE("Maryland");
        board->cboQtr.itemIndex = 3;
        db::execSql(db, "UPDATE Page2 SET LastName = 'Smith' WHERE Id = 5");
        FilingFile f = exportFile(21, BuildMDUnempFile, "UIWAGE.TXT", std::vector<size_t>(3, 80));
        const char* lasts[] = {"ADA", "DAU", "SMI"};  // in the order of those three letters
        const char* cents[] = {"00250050", "00712345", "01000000"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(f.field(i, 1, 1), " ");
            EXPECT_EQ(trimmed(f.field(i, 2, 11)), "000123456");
            EXPECT_EQ(f.field(i, 12, 14), "214");
            EXPECT_EQ(f.field(i, 29, 31), lasts[i]);
            EXPECT_EQ(f.field(i, 33, 40), cents[i]);
            EXPECT_EQ(f.field(i, 67, 70), "9999");
        }
        EXPECT_EQ(f.field(0, 18, 26), "234567890");
        EXPECT_EQ(f.field(0, 27, 27), "M");
        board->cboQtr.itemIndex = 2;
        db::execSql(db, "UPDATE Page2 SET LastName = 'Zimmer' WHERE Id = 5");
    }
    {
        SCOPED_TRACE("Michigan");
        FilingFile f = exportFile(23, BuildMIUnempFile, "UIA1028.TXT", std::vector<size_t>(4, 70));
        EXPECT_EQ(f.field(0, 1, 1), "E");
        EXPECT_EQ(trimmed(f.field(0, 2, 8)), "0001234");  // the account's first seven characters
        EXPECT_EQ(trimmed(f.field(0, 9, 11)), "2");
        EXPECT_EQ(f.field(0, 12, 15), "2021");
        EXPECT_EQ(f.field(0, 16, 16), "3");
        EXPECT_EQ(f.field(0, 41, 47), "0000003");
        Currency total;
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(f.field(i, 1, 1), "S");
            EXPECT_EQ(f.field(i, 12, 16), "20213");
            total += amountAt(f, i, 62, 69);
        }
        EXPECT_EQ(f.field(1, 17, 25), "234567890");
        EXPECT_EQ(trimmed(f.field(1, 33, 48)), "ADAMS");
        EXPECT_EQ(trimmed(f.field(1, 49, 60)), "MARY");
        EXPECT_EQ(f.field(1, 61, 61), "K");
        EXPECT_EQ(total, board->qtr.QtrWagesTotal);
        EXPECT_EQ(amountAt(f, 0, 48, 58), total);
    }
    {
        SCOPED_TRACE("Tennessee");
        board->cboQtr.itemIndex = 0;
        FilingFile f = exportFile(43, BuildTNUnempFile, "UIWAGE.txt", std::vector<size_t>(3, 58));
        EXPECT_EQ(f.field(0, 1, 9), "234567890");
        EXPECT_EQ(trimmed(f.field(0, 10, 36)), "ADAMS MARY K");
        EXPECT_EQ(amountAt(f, 0, 37, 47), *Currency::parse("2500.50"));
        EXPECT_EQ(f.field(0, 48, 50), "121");  // first quarter 2021
        EXPECT_EQ(trimmed(f.field(0, 51, 58)), "00012345");
        EXPECT_EQ(trimmed(f.field(2, 10, 36)), "ZIMMER BOB");
        EXPECT_EQ(ui.lastStatus(), "Unemployment processing complete");
    }
}

TEST_F(OtherStates, NorthCarolinaTotalsAndWageDetail) {
    param("Account No.", "7654321");
    param("Remitter Number", "42");
    param("Seasonal Indicator", "N");
    db::execSql(db, "UPDATE Page2 SET FirstName = 'John', MI = '' WHERE Id = 5");
    FilingFile f = exportFile(28, BuildNCUnempFile, "ESCNC.WGS", std::vector<size_t>(4, 80));
    EXPECT_EQ(f.field(0, 1, 13),
              "N76543213"
              "2021");
    EXPECT_EQ(f.field(0, 14, 28), "000030000200003");
    EXPECT_EQ(amountAt(f, 0, 29, 39), board->qtr.QtrWagesTotal);
    EXPECT_EQ(amountAt(f, 0, 40, 50), board->qtr.QtrExcessTotal);
    EXPECT_EQ(amountAt(f, 0, 51, 61), board->qtr.QtrTaxableTotal);
    EXPECT_EQ(f.field(0, 62, 67), "000042");
    EXPECT_EQ(f.field(0, 68, 68), "E");
    Currency total;
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(f.field(i, 1, 1), " ");
        EXPECT_EQ(f.field(i, 34, 59),
                  "N000042765432176543213"
                  "2021");  // BranchNo repeats the account
        EXPECT_EQ(trimmed(f.field(i, 60, 79)), "ACME TOOL DIE");
        EXPECT_EQ(f.field(i, 80, 80), " ");
        total += amountAt(f, i, 25, 33);
    }
    EXPECT_EQ(total, amountAt(f, 0, 29, 39));
    EXPECT_EQ(f.field(3, 2, 10), "345678901");
    EXPECT_EQ(trimmed(f.field(3, 11, 22)), "ZIMMER");
    EXPECT_EQ(f.field(3, 23, 24), "J ");  // John without a middle initial
    EXPECT_EQ(f.field(1, 23, 24), "MK");
}

TEST_F(OtherStates, FloridaRecordsOfEveryKindAndTheLastLineOpen) {
    param("Employer FEIN", "98-7654321");
    param("Account No.", "1234567");
    param("Interest Due", "12.5");
    param("Penalty Due", "0");
    param("Contact Name", "Ann Smith");
    param("Contact Phone", "(305) 555-0100");
    param("Contact Email", "ann.s-mith@Ledger.com");
    // Six employees: total record at SeqNo 10, trailer at 11.
    addEmployee({11, "456-78-9012", "Cy", "", "Young", "100.00", "0", "0", "", "", "", ""});
    addEmployee({12, "567-89-0123", "Di", "", "Xu", "200.00", "0", "0", "", "", "", ""});
    addEmployee({13, "678-90-1234", "Ed", "", "Wu", "300.00", "0", "0", "", "", "", ""});
    db::execSql(db, "UPDATE Page2 SET SSN = replace(SSN, '-', '')");
    computeTotals();
    board->CurrentReport = 10;
    StateFileResult r = RunStateBuilder(*board, &BuildFLUnempFile);
    ASSERT_TRUE(r.ok) << r.detail;
    EXPECT_EQ(r.message, "Unemployment file has been built successfully");
    EXPECT_EQ(seqNos(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
    BuildFileInputs in = BuildFileInputsFromBoard(*board);
    FileProposal p = ProposeFilingFile(in, dir);
    EXPECT_EQ(p.fileName, "UCT62103.txt");
    ASSERT_TRUE(BuildFilingFile(db, in, p, p.path, false).ok);
    FilingFile f(readBytes(dir / "UCT62103.txt"));
    ASSERT_EQ(f.lines.size(), 10u);
    EXPECT_TRUE(f.openLast);  // no line break after the trailer
    std::vector<size_t> lengths = {18, 304, 104, 104, 104, 104, 104, 104, 23, 10};
    for (size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(f.lines[i].size(), lengths[i]) << i;
    EXPECT_EQ(f.lines[0],
              "00987654321"
              "1234567");
    EXPECT_EQ(f.field(1, 1, 18),
              "01987654321"
              "1234567");
    EXPECT_EQ(f.field(1, 131, 136), "202103");
    const auto& q = board->qtr;
    EXPECT_EQ(amountAt(f, 1, 137, 151), q.QtrWagesTotal);
    EXPECT_EQ(amountAt(f, 1, 152, 162), q.QtrExcessTotal);
    EXPECT_EQ(amountAt(f, 1, 163, 177), q.QtrTaxableTotal);
    EXPECT_EQ(amountAt(f, 1, 178, 188), q.QtrContribution.roundToCents());
    EXPECT_EQ(amountAt(f, 1, 189, 197), *Currency::parse("12.50"));
    EXPECT_EQ(amountAt(f, 1, 198, 206), Currency());
    EXPECT_EQ(amountAt(f, 1, 207, 217), (q.QtrContribution + *Currency::parse("12.50")).roundToCents());
    EXPECT_EQ(trimmed(f.field(1, 218, 244)), "ANN SMITH");
    EXPECT_EQ(f.field(1, 245, 254), "3055550100");
    EXPECT_EQ(trimmed(f.field(1, 255, 304)), "ann.s-mith@Ledger.com");
    Currency wages, taxable;
    for (size_t i = 2; i < 8; ++i) {
        EXPECT_EQ(f.field(i, 1, 2), "02");
        wages += amountAt(f, i, 48, 58);
        taxable += amountAt(f, i, 59, 69);
    }
    EXPECT_EQ(wages, q.QtrWagesTotal);
    EXPECT_EQ(taxable, q.QtrTaxableTotal);
    EXPECT_EQ(f.field(2, 3, 11), "234567890");                    // Adams first
    EXPECT_EQ(amountAt(f, 7, 59, 69), *Currency::parse("7000"));  // Zimmer: 10000 less 3000
    EXPECT_EQ(f.lines[8],
              "03"
              "0000003"
              "0000002"
              "0000003");
    EXPECT_EQ(f.lines[9], "99" + today());
}

TEST_F(OtherStates, FloridaWithoutAnEmployerIdIsRefusedBeforeAnyRecord) {
    param("Interest Due", "0");
    param("Penalty Due", "0");
    for (const char* fein : {"", "   "}) {
        param("Employer FEIN", fein);
        db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (1, 'NY-RA', 'old')");
        StateFileResult r = RunStateBuilder(*board, &BuildFLUnempFile);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.detail.find("Employer FEIN"), std::string::npos) << r.detail;
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
    }
}

TEST_F(OtherStates, FloridaAmountsDueThatAreNotNumbersFailBeforeAnyRecord) {
    param("Interest Due", "n/a");
    param("Penalty Due", "0");
    db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (1, 'NY-RA', 'old')");
    StateFileResult r = RunStateBuilder(*board, &BuildFLUnempFile);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "There was an error in the unemployment processing");
    EXPECT_NE(r.detail.find("Interest Due"), std::string::npos);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
}

TEST_F(OtherStates, PennsylvaniaPaddedCommaRecordsAndContribution) {
    param("Account No.", "1234567");
    param("Contact", "Ann Smith");
    param("Contact Email", "ann.smith@my-firm.com");
    param("Contact Phone", "215-555-0100");
    param("Contact Extension", "12");
    board->txtRate.text = ".0307";
    board->qtr.QtrWithholdingTotal = *Currency::parse("-45.67");
    db::execSql(db, "UPDATE Page2 SET Weeks = CASE Id WHEN 7 THEN '13' WHEN 3 THEN '7' ELSE '' END");
    board->btnPrint.enabled = false;
    FilingFile f = exportFile(39, BuildPAUnempFile, "FILEUPLOAD_UC2-2A_1234567.CSV", {402, 101, 112, 112, 112});
    EXPECT_FALSE(board->btnPrint.enabled);
    auto fields = [&](size_t i) {
        std::vector<std::string> out(1);
        for (char c : shell::decodeWindows1252(f.lines[i])) {
            if (c == ',') out.emplace_back();
            else out.back() += c;
        }
        return out;
    };
    auto a = fields(0);
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[0], "A");
    EXPECT_EQ(a[1], "O");
    EXPECT_EQ(trimmed(a[2]), "ANN SMITH");
    EXPECT_EQ(a[3].size(), 320u);
    EXPECT_EQ(trimmed(a[3]), "ann.smith@my-firm.com");
    EXPECT_EQ(a[4], "2155550100");
    EXPECT_EQ(trimmed(a[5]), "12");
    auto e = fields(1);
    ASSERT_EQ(e.size(), 11u);
    EXPECT_EQ(e[0], "E");
    EXPECT_EQ(trimmed(e[1]), "1234567");
    EXPECT_EQ(e[2], "987654321");
    EXPECT_EQ(e[3], "32021");
    EXPECT_EQ(e[4] + e[5] + e[6], "000030000200003");
    EXPECT_EQ(Currency::fromCents(std::stoll(e[7])), board->qtr.QtrWagesTotal);
    EXPECT_EQ(e[8], "0000000004567");
    EXPECT_EQ(Currency::fromCents(std::stoll(e[9])), board->qtr.QtrTaxableTotal);
    // 16500.50 at .0307 is 506.56535, 506.57 to the cent.
    EXPECT_EQ(e[10], "0000000050657");
    Currency wages, taxable;
    for (size_t i = 2; i < 5; ++i) {
        auto s = fields(i);
        ASSERT_EQ(s.size(), 11u);
        EXPECT_EQ(s[0], "S");
        wages += Currency::fromCents(std::stoll(s[6]));
        taxable += Currency::fromCents(std::stoll(s[7]));
    }
    auto adams = fields(2);
    EXPECT_EQ(adams[2], "234567890");
    EXPECT_EQ(trimmed(adams[3]), "ADAMS");
    EXPECT_EQ(trimmed(adams[4]), "MARY");
    EXPECT_EQ(trimmed(adams[5]), "K");
    EXPECT_EQ(adams[8], "07");
    EXPECT_EQ(wages, board->qtr.QtrWagesTotal);
    EXPECT_EQ(taxable, board->qtr.QtrTaxableTotal);
}

TEST_F(OtherStates, PennsylvaniaContributionOfTenThousandAtThePublishedRate) {
    board->txtRate.text = ".0307";
    board->qtr.QtrTaxableTotal = *Currency::parse("10000.00");
    ASSERT_TRUE(RunStateBuilder(*board, &BuildPAUnempFile).ok);
    std::string e = db::scalar(db, "SELECT Record FROM wrkFileOut WHERE FileName = 'PA-CSV-E'").asString();
    EXPECT_EQ(e.substr(e.size() - 13), "0000000030700");
    board->txtRate.text = "three percent";
    StateFileResult r = RunStateBuilder(*board, &BuildPAUnempFile);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
}

TEST_F(OtherStates, NewMexicoCommaRecordsWithoutPadding) {
    param("Employers No.", "0123456");
    param("Workers Compensation Fee", "4.30");
    db::execSql(db, "UPDATE Page2 SET WithHold = -12.5, Weeks = 'Y' WHERE Id = 3");
    db::execSql(db, "UPDATE Page2 SET Weeks = '1' WHERE Id = 5");
    board->btnPrint.enabled = false;
    board->CurrentReport = 33;
    ASSERT_TRUE(RunStateBuilder(*board, &BuildNMUnempFile).ok);
    EXPECT_FALSE(board->btnPrint.enabled);
    BuildFileInputs in = BuildFileInputsFromBoard(*board);
    FileProposal p = ProposeFilingFile(in, dir);
    BuildFileResult written = BuildFilingFile(db, in, p, p.path, false);
    ASSERT_TRUE(written.ok) << written.message;
    FilingFile f(readBytes(dir / "UIWAGE.CSV"));
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_FALSE(f.openLast);
    EXPECT_EQ(f.lines[0], "0123456,00001,20213,1,0,1,234567890,ADAMS,MARY,K,2500.50,12.50,4.30,Y,0");
    EXPECT_EQ(f.lines[2], "0123456,00001,20213,1,0,1,345678901,ZIMMER,BOB,,10000.00,,4.30,Y,0");
    EXPECT_NE(f.lines[1].find(",7123.45,,4.30,N,0"), std::string::npos) << f.lines[1];
}

TEST_F(OtherStates, EveryBuilderIsOnTheExportButton) {
    board->hooks.StateUIBuilders.clear();
    InstallOtherStateUIBuilders(*board);
    for (int report : {3, 32, 14, 21, 28, 10, 39, 23, 43, 33}) {
        EXPECT_TRUE(HasOwnUIBuilder(report)) << report;
        EXPECT_TRUE(board->hooks.StateUIBuilders.count(report)) << report;
    }
    // A failing build tells the user why and stops before the Build File window.
    param("Interest Due", "");
    EXPECT_FALSE(board->hooks.StateUIBuilders.at(10)(*board));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("Interest Due"), std::string::npos);
}

}  // namespace
}  // namespace taxloom::statefiles
