// The shared builder pattern and the Export button of the eight states:
// record plans and sequence numbers, the edge cases of each state's values,
// bound outside values, failures that leave no records behind and stop
// Export before the Build File window.
#include "layouts/FieldFormat.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "layouts/RecordWriter.h"
#include "reports/states/StateUIBuilders.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

// One row of wrkFileOut as a builder stored it.
struct Out {
    std::int64_t seqNo;
    std::string fileName;
    std::string record;
};

class Builders : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        // The grid row the report's set-up fills from the Submitter window;
        // New York's and Nevada's files cannot do without it.
        param("Submitter EIN", "123456789");
    }
    // Reads wrkFileOut in SeqNo order, so indexes into the result follow the file's order.
    std::vector<Out> out() {
        std::vector<Out> o;
        db::Query q(db);
        q.setSql("SELECT SeqNo, FileName, Record FROM wrkFileOut ORDER BY SeqNo").open();
        for (const auto& r : q.rows()) o.push_back({r.at(0).asInt(), r.at(1).asString(), r.at(2).asString()});
        return o;
    }
    // Positions start..end (1-based) of a stored record, blanks for "_".
    static std::string at(const std::string& record, int start, int end) {
        std::string s = record.substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start + 1));
        for (char& c : s)
            if (c == '_') c = ' ';
        return s;
    }
    // Each filler employee gets its own Id, SSN and last name and 100.00 in wages, so it adds one
    // employee record.
    void addFiller(int from, int count) {
        for (int i = 0; i < count; ++i)
            addEmployee({from + i, "900-00-000" + std::to_string(i), "Fill", "", "Er" + std::to_string(i), "100.00",
                         "0", "0", "", "", "", ""});
    }
};

TEST_F(Builders, RecordPlansNumberTheRecordsAfterTheCount) {
    addFiller(100, 2);  // five employees
    param("Account No.", "1234567");
    struct Plan {
        StateFileBuilderFn fn;
        std::vector<std::pair<std::int64_t, std::string>> expected;
    };
    const std::vector<Plan> plans = {
        {&BuildALUnempFile, {{1, "AL-RA"}, {2, "AL-RE"}, {3, "AL-RS"}, {7, "AL-RS"}, {8, "AL-RT"}, {9, "AL-RF"}}},
        {&BuildLAUnempFile, {{1, "LA-MMREF-RA"}, {2, "LA-MMREF-RE"}, {7, "LA-MMREF-RS"}, {8, "LA-MMREF-RF"}}},
        {&BuildNVUnempFile, {{1, "NV-RA"}, {2, "NV-RE"}, {7, "NV-RS"}, {8, "NV-RV"}, {9, "NV-RF"}}},
        {&BuildORUnempFile, {{1, "OR-MMREF-RE"}, {2, "OR-MMREF-RS"}, {6, "OR-MMREF-RS"}}},
        {&BuildSCUnempFile, {{1, "SC-RA"}, {2, "SC-RE"}, {7, "SC-RW"}, {8, "SC-RT"}, {9, "SC-RF"}}},
        {&BuildUTUnempFile, {{1, "UT-RE"}, {2, "UT-RS"}, {6, "UT-RS"}, {7, "UT-RT"}}},
        {&BuildVAUnempFile, {{1, "VA-RE"}, {2, "VA-RS"}, {6, "VA-RS"}}},
    };
    // Every record must be 512 characters counted in UTF-8, SeqNos must be unique, and the highest
    // SeqNo must be the plan's last. With five employees, Alabama runs RA 1, RE 2, RS 3 to 7, RT
    // 8, RF 9.
    for (const auto& plan : plans) {
        ASSERT_TRUE(RunStateBuilder(*board, plan.fn));
        auto o = out();
        std::map<std::int64_t, std::string> bySeq;
        for (const auto& r : o) {
            bySeq[r.seqNo] = r.fileName;
            EXPECT_EQ(Utf8Length(r.record), 512u) << r.fileName;
        }
        EXPECT_EQ(bySeq.size(), o.size()) << "duplicate SeqNo";
        for (const auto& [seq, layout] : plan.expected) EXPECT_EQ(bySeq[seq], layout) << "SeqNo " << seq;
        EXPECT_EQ(bySeq.rbegin()->first, plan.expected.back().first);
    }
}

TEST_F(Builders, PatternClearsFlagsEnablesPrintAndShowsItsTexts) {
    struct Case {
        StateFileBuilderFn fn;
        bool efw2;
        const char* completion;
    };
    const std::vector<Case> cases = {
        {&BuildALUnempFile, false, "Unemployment file has been built successfully"},
        {&BuildLAUnempFile, false, "Unemployment file has been built successfully"},
        {&BuildNVUnempFile, true, "Unemployment processing complete"},
        {&BuildNYUnempFile, true, "Unemployment processing complete"},
        {&BuildORUnempFile, false, "Unemployment file has been built successfully"},
        {&BuildSCUnempFile, true, "Unemployment processing complete"},
        {&BuildUTUnempFile, false, "Unemployment file has been built successfully"},
        {&BuildVAUnempFile, true, "Unemployment processing complete"},
    };
    // Both format flags are set and Print disabled before each run, so the checks show what the
    // builder itself does. Afterwards ICESA is always off, EFW2 is left on only by the "processing
    // complete" states, Print is enabled and busy is cleared.
    for (const auto& c : cases) {
        board->UseEFW2Format = true;
        board->UseICESAFormat = true;
        board->btnPrint.enabled = false;
        ui.statuses.clear();
        StateFileResult r = RunStateBuilder(*board, c.fn);
        ASSERT_TRUE(r) << r.detail;
        EXPECT_EQ(r.message, c.completion);
        EXPECT_EQ(board->UseEFW2Format, c.efw2);
        EXPECT_FALSE(board->UseICESAFormat);
        EXPECT_TRUE(board->btnPrint.enabled);
        EXPECT_FALSE(ui.busy);
        EXPECT_EQ(ui.lastStatus(), c.completion);
        EXPECT_NE(std::find(ui.statuses.begin(), ui.statuses.end(), "Building RE record..."), ui.statuses.end());
    }
}

TEST_F(Builders, AlabamaWritesEqualRowsOnceButCountsBoth) {
    // A second Page2 row for the same employee whose columns all repeat.
    db::execSql(db,
                "INSERT INTO Page2 (RecNo, Id, SSN, FirstName, MI, LastName, Amt) "
                "SELECT 99, Id, SSN, FirstName, MI, LastName, Amt FROM Page2 WHERE Id = 3");
    ASSERT_TRUE(RunStateBuilder(*board, &BuildALUnempFile));
    auto o = out();
    int rs = 0;
    for (const auto& r : o) rs += r.fileName == "AL-RS";
    EXPECT_EQ(rs, 3);
    EXPECT_EQ(o.back().fileName, "AL-RF");
    EXPECT_EQ(o.back().seqNo, 4 + 4);  // n = 4 counts both rows
}

TEST_F(Builders, LouisianaRoundsToWholeDollarsAndWritesTheHourlyRate) {
    // 1234.50 rounds to 1235 whole dollars, stored as "00000123500". Rate 12.5 appears as
    // "0125000", four decimals in seven digits. A blank rate gives zeros.
    db::execSql(db, "UPDATE Page2 SET Amt = 1234.50, Excess = 0 WHERE Id = 3");
    db::execSql(db, "UPDATE UITR SET Rate = '12.5' WHERE Id = 3");
    db::execSql(db, "UPDATE UITR SET Rate = '' WHERE Id = 5");
    ASSERT_TRUE(RunStateBuilder(*board, &BuildLAUnempFile));
    auto o = out();
    EXPECT_EQ(at(o[2].record, 203, 213), "00000123500");
    EXPECT_EQ(at(o[2].record, 360, 366), "0125000");
    EXPECT_EQ(at(o[4].record, 360, 366), "0000000");  // no rate: zeros
}

TEST_F(Builders, NevadaDerivedValues) {
    // Worked values: account "1234.56-01" appears as "000123456" in the summary record. With Page2
    // emptied only RA, RE, the summary and RF remain, at SeqNo 1 to 4.
    param("Account No.", "1234.56-01");
    param("Preparer Code", "Self-Prepared", "Preparer");
    param("Terminating Business", "No", "YesNo");
    db::execSql(db, "DELETE FROM Page2");
    computeTotals();
    ASSERT_TRUE(RunStateBuilder(*board, &BuildNVUnempFile));
    auto o = out();
    ASSERT_EQ(o.size(), 4u);  // RA, RE, summary, RF
    EXPECT_EQ(at(o[0].record, 500, 500), "L");
    EXPECT_EQ(at(o[1].record, 26, 26), "0");
    EXPECT_EQ(at(o[2].record, 1, 8), "RS32SUMM");
    EXPECT_EQ(at(o[2].record, 21, 29), "000123456");
    EXPECT_EQ(at(o[2].record, 38, 44), "0000000");
    EXPECT_EQ(at(o[2].record, 128, 128), "Y");
    EXPECT_EQ(o[2].seqNo, 3);
    EXPECT_EQ(o[3].seqNo, 4);
}

TEST_F(Builders, SouthCarolinaWithoutWagesAndVirginiaWithoutSSN) {
    param("Account No.", "123456-7");
    // A Virginia employee without an SSN is written with 999999999. The next record keeps its own
    // SSN.
    db::execSql(db, "UPDATE Page2 SET SSN = '' WHERE Id = 3");
    ASSERT_TRUE(RunStateBuilder(*board, &BuildVAUnempFile));
    auto o = out();
    EXPECT_EQ(at(o[1].record, 49, 53), "ADAMS");
    EXPECT_EQ(at(o[1].record, 10, 18), "999999999");
    EXPECT_EQ(at(o[2].record, 10, 18), "123456789");

    // Quarter index 0 with Page2 empty: South Carolina's RT carries account "123456" and period
    // "032021", with zero totals.
    board->cboQtr.itemIndex = 0;
    db::execSql(db, "DELETE FROM Page2");
    computeTotals();
    ASSERT_TRUE(RunStateBuilder(*board, &BuildSCUnempFile));
    o = out();
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(at(o[1].record, 319, 321), "003");
    EXPECT_EQ(at(o[2].record, 1, 23), "RT123456         032021");
    EXPECT_EQ(at(o[2].record, 34, 53), std::string(20, '0'));
    EXPECT_EQ(at(o[3].record, 8, 16), "000000000");
}

TEST_F(Builders, UtahRateIsWrittenFromTheParsedRate) {
    // Five digits of thousandths: ".027" is 27 and ".1" is 100, with blanks and trailing zeros
    // allowed. ".0275" holds a fraction of a thousandth and throws, as do negative, empty and
    // non-numeric text.
    for (const char* rate : {".027", ".0270", "0.027", " .02700 "}) EXPECT_EQ(UtahRateDigits(rate), "00027") << rate;
    EXPECT_EQ(UtahRateDigits(".1"), "00100");
    EXPECT_EQ(UtahRateDigits("0"), "00000");
    for (const char* bad : {".0275", "abc", "", "-.027"}) EXPECT_THROW(UtahRateDigits(bad), BuildStepError) << bad;

    // The same rate on the window fails the Utah builder, with "thousandths" in the detail.
    board->txtRate.text = ".0275";
    StateFileResult r = RunStateBuilder(*board, &BuildUTUnempFile);
    EXPECT_FALSE(r);
    EXPECT_NE(r.detail.find("thousandths"), std::string::npos) << r.detail;
}

TEST_F(Builders, OutsideValuesAreBoundNotSpliced) {
    // Quote-laden text in the account and year must not change the SQL. Every builder succeeds and
    // Page2 still exists afterwards.
    const std::string hostile = "12'); DROP TABLE Page2; --";
    param("Account No.", hostile);
    board->txtYear.text = "2021' OR '1'='1";
    for (auto fn : {&BuildALUnempFile, &BuildORUnempFile, &BuildUTUnempFile, &BuildVAUnempFile, &BuildSCUnempFile,
                    &BuildNVUnempFile, &BuildLAUnempFile, &BuildNYUnempFile}) {
        StateFileResult r = RunStateBuilder(*board, fn);
        EXPECT_TRUE(r) << r.detail;
        EXPECT_TRUE(db.tableExists("Page2"));
    }
    ASSERT_TRUE(RunStateBuilder(*board, &BuildALUnempFile));
    auto o = out();
    ASSERT_EQ(o.size(), 7u);
    // The account is written as a value (its punctuation removed by the field rules).
    EXPECT_EQ(at(o[2].record, 248, 257), "12; DROP T");
}

// The submitter record of each file names the firm typed as Company in the
// Submitter window: without it the file is refused naming that box, even
// with a contact person typed.
TEST_F(Builders, ASubmitterRecordWithoutTheFirmIsRefusedNamingTheBox) {
    // The contact stays filled, so the refusal can come only from the blank Company.
    board->submitter.SubmitterCompany = " ";
    ASSERT_FALSE(board->submitter.SubmitterContact.empty());
    for (auto fn : {&BuildALUnempFile, &BuildSCUnempFile, &BuildNVUnempFile, &BuildLAUnempFile, &BuildNYUnempFile}) {
        StateFileResult r = RunStateBuilder(*board, fn);
        EXPECT_FALSE(r);
        EXPECT_NE(r.detail.find("box \"Company\""), std::string::npos) << r.detail;
        EXPECT_TRUE(out().empty());
    }
}

TEST_F(Builders, AFailureLeavesNoRecordsAndReportsItsErrorText) {
    ASSERT_TRUE(RunStateBuilder(*board, &BuildALUnempFile));
    ASSERT_FALSE(out().empty());
    // The employee query fails half-way through the file.
    db.exec("DROP TABLE UITR");
    StateFileResult r = RunStateBuilder(*board, &BuildALUnempFile);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.message, "There was an error building the unemployment file");
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(ui.lastStatus(), "There was an error building the unemployment file");
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(out().empty()) << "neither the partial records nor those of the earlier run stay";
    EXPECT_FALSE(board->UseEFW2Format);

    // A quarter that is not chosen fails the same way, with the processing texts.
    board->cboQtr.itemIndex = -1;
    r = RunStateBuilder(*board, &BuildNVUnempFile);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.message, "There was an error in the unemployment processing");
    EXPECT_FALSE(board->UseEFW2Format);
}

class ExportButton : public Builders {
protected:
    void SetUp() override {
        Builders::SetUp();
        // Counts Build File windows instead of opening one.
        board->hooks.TfrmBuildW2 = [this](Board&) { ++windowsOpened; };
        param("Account No.", "1234567");
    }
    int windowsOpened = 0;
};

TEST_F(ExportButton, RunsTheBuilderThenOpensBuildFile) {
    for (int report : {2, 19, 34, 35, 38, 41, 45, 46}) {
        board->CurrentReport = report;
        // The comma operator installs the eight builders before each Export. Each report runs its
        // builder and opens Build File exactly once, with no message shown.
        EXPECT_TRUE((InstallEFW2StyleStateBuilders(*board), board->ExportReport())) << report;
    }
    EXPECT_EQ(windowsOpened, 8);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(out().empty());
}

TEST_F(ExportButton, AFailedBuilderShowsItsErrorAndOpensNothing) {
    board->CurrentReport = 45;
    board->txtRate.text = ".0275";
    // A builder failure shows one Error message, opens no window and leaves wrkFileOut empty.
    EXPECT_FALSE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    EXPECT_EQ(windowsOpened, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(ui.messages[0].text.rfind("There was an error building the unemployment file", 0), 0u);
    EXPECT_TRUE(out().empty());
}

TEST_F(ExportButton, RefusesABlankEmployerNameAndATennesseeAccountOfNineCharacters) {
    // The blank legal name stops Export before any builder writes.
    db.exec("UPDATE Company SET sLegalName = '   '");
    board->CurrentReport = 2;
    EXPECT_FALSE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    EXPECT_TRUE(
        ui.hasMessage("The Employer legal name is blank or missing. Click Edit and then Employer from the "
                      "menu to correct the data."));
    EXPECT_TRUE(out().empty()) << "no builder ran";

    db.exec("UPDATE Company SET sLegalName = 'Acme'");
    board->CurrentReport = 43;
    // "123-45-67" is nine characters with hyphens, and Tennessee refuses it before opening the
    // window.
    board->veRpt.setValue("Account No.", "123-45-67");
    EXPECT_FALSE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    EXPECT_TRUE(ui.hasMessage("The account number must be 8 characters! All hyphens need to be removed."));
    EXPECT_EQ(windowsOpened, 0);
}

TEST_F(ExportButton, HooksOfTheOtherStatesStillRun) {
    int exported = 0;
    board->hooks.ExportUnemploymentFile = [&](Board&) {
        ++exported;
        return true;
    };
    // Report 1 has no builder of its own and goes through the ExportUnemploymentFile hook. Its
    // success opens Build File; its failure keeps it closed.
    board->CurrentReport = 1;  // Alaska: the generic export
    EXPECT_TRUE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    EXPECT_EQ(exported, 1);
    EXPECT_EQ(windowsOpened, 1);

    // A generic export that fails keeps Build File closed.
    board->hooks.ExportUnemploymentFile = [&](Board&) {
        ++exported;
        return false;
    };
    EXPECT_FALSE(board->ExportReport());
    EXPECT_EQ(exported, 2);
    EXPECT_EQ(windowsOpened, 1);

    // The install registers eight builders keyed by report number. Report 46 writes VA-RE first.
    EXPECT_EQ(board->hooks.StateUIBuilders.size(), 8u);
    EXPECT_TRUE(board->hooks.StateUIBuilders.at(46)(*board));
    EXPECT_EQ(out().front().fileName, "VA-RE");
}

}  // namespace
}  // namespace taxloom::statefiles
