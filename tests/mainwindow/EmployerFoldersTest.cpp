// A bureau's employers, one after another: each one's files are proposed in
// its own folder beside the others', never inside the folder where another
// employer's file went, whatever the clerk picked last.
#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "mainwindow/EmployerFolders.h"
#include "mainwindow/UserFolders.h"
#include "reports/file/BuildFile.h"

namespace taxloom::testing {
namespace {

namespace fs = std::filesystem;

class EmployerFoldersTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        filings = dir / "taxloom-try";
        fs::create_directories(filings / "emp1");
        board->CurrentReport = 35;
        board->ReportIsUnemployment = true;
        board->CurrentStateName = "New York";
        board->cboQtr.items = {"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
        board->cboQtr.itemIndex = 3;
        board->txtYear.text = "2026";
    }
    void employer(const std::string& name, const std::string& fedId) {
        board->employerAsEntered.EmployerLegalName = name;
        board->employerAsEntered.EmployerFedId = fedId;
        board->employer = FiledEmployerValues(board->employerAsEntered);
    }
    // The proposal, and the file written where the clerk chose.
    fs::path proposed() const { return ProposedReportFolder(*board); }
    void written(const fs::path& file) {
        fs::create_directories(file.parent_path());
        KeepReportFolder(*board, file);
        RememberFolder(*board, file);
    }
    fs::path filings;
};

TEST_F(EmployerFoldersTest, ThreeEmployersInARowGetFoldersSideBySide) {
    // The clerk made a folder for the first employer and put its file there.
    employer("Red Maple Farms", "12-3456789");
    written(filings / "emp1" / "UIWAGE.TXT");

    // The second is proposed beside it, not inside it, although the last
    // folder used is the first employer's.
    employer("Silver Creek Provisions Inc", "56-9233969");
    EXPECT_EQ(LastFolder(*board), filings / "emp1");
    EXPECT_EQ(proposed(), filings / "Silver Creek Provisions Inc 56-9233969" / "2026 4th Qtr New York");
    written(proposed() / "UIWAGE.TXT");

    // The third keeps its punctuation in its folder's name.
    employer("Bluestone Provisions, Inc.", "11-2223333");
    RememberFolder(*board, filings / "emp1");
    EXPECT_EQ(proposed(), filings / "Bluestone Provisions, Inc. 11-2223333" / "2026 4th Qtr New York");
    written(proposed() / "Bluestone Provisions, Inc. New York 4th Qtr 2026.pdf");

    // Each one's next quarter goes to its own folder.
    board->txtYear.text = "2027";
    board->cboQtr.itemIndex = 0;
    employer("Red Maple Farms", "12-3456789");
    EXPECT_EQ(proposed(), filings / "emp1" / "2027 1st Qtr New York");
    employer("Silver Creek Provisions Inc", "56-9233969");
    EXPECT_EQ(proposed(), filings / "Silver Creek Provisions Inc 56-9233969" / "2027 1st Qtr New York");

    // A file of this employer put by hand into another's folder, or into
    // the folder of all employers, moves nothing.
    written(filings / "emp1" / "odd.TXT");
    written(filings / "loose.TXT");
    EXPECT_EQ(proposed(), filings / "Silver Creek Provisions Inc 56-9233969" / "2027 1st Qtr New York");
    employer("Fourth Co", "99-8887777");
    EXPECT_EQ(proposed(), filings / "Fourth Co 99-8887777" / "2027 1st Qtr New York");
}

TEST_F(EmployerFoldersTest, WhereTheEmployersFolderIsTakenFromAFileWritten) {
    struct Case {
        const char* what;
        fs::path file;
        fs::path employerFolder;  // empty: nothing kept
    };
    const fs::path name = "Harbor Co 12-3456789";
    const fs::path filing = name / "2026 4th Qtr New York";
    const std::vector<Case> cases = {
        {"the proposal", filings / filing / "UIWAGE.TXT", filings / name},
        {"a folder of its own name deeper down", filings / name / "mine" / "x" / "UIWAGE.TXT", filings / name},
        {"a period folder of the clerk's", filings / "harbor" / "2026 Q4" / "UIWAGE.TXT", filings / "harbor"},
        {"any other folder", filings / "harbor" / "UIWAGE.TXT", filings / "harbor"},
        {"inside another employer's", filings / "other" / "sub" / "UIWAGE.TXT", {}},
        {"above another employer's", filings / "UIWAGE.TXT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmployerFolderMemory m;
        m.byEmployer["99-0000000"] = filings / "other";
        KeepEmployerFolder(m, "12-3456789", filing, c.file);
        if (c.employerFolder.empty()) {
            EXPECT_EQ(m.byEmployer.count("12-3456789"), 0u);
            EXPECT_TRUE(m.employers.empty());
        } else {
            EXPECT_EQ(m.byEmployer.at("12-3456789"), c.employerFolder);
            EXPECT_EQ(m.employers, c.employerFolder.parent_path());
        }
    }
}

// Before any file was written, the last folder used is the start, taken out
// of an employer's folder it lies in (one of an older settings file too).
TEST_F(EmployerFoldersTest, TheFirstProposalLeavesEveryEmployersFolder) {
    const fs::path filing = fs::path("New Co 33-4445555") / "2026 4th Qtr New York";
    EmployerFolderMemory m;
    fs::create_directories(filings / "Old Co 12-3456789" / "2025 W-2");
    EXPECT_EQ(ProposedEmployerFolder(m, "33-4445555", filing, filings / "Old Co 12-3456789" / "2025 W-2"),
              filings / filing);
    m.byEmployer["12-3456789"] = filings / "emp1";
    EXPECT_EQ(ProposedEmployerFolder(m, "33-4445555", filing, filings / "emp1"), filings / filing);
    EXPECT_EQ(ProposedEmployerFolder(m, "33-4445555", filing, filings), filings / filing);
    // A kept folder that is gone is passed over.
    m.byEmployer["33-4445555"] = filings / "gone";
    EXPECT_EQ(ProposedEmployerFolder(m, "33-4445555", filing, filings), filings / filing);
}

// Names keep their punctuation in the names of files and folders; only a
// character that no file name may hold is replaced.
TEST(ProposedNames, KeepTheNamesAsRegistered) {
    struct Case {
        std::vector<std::string> parts;
        const char* name;
    };
    const std::vector<Case> cases = {
        {{"Bluestone Provisions, Inc.", "W2", "2026"}, "Bluestone Provisions, Inc. W2 2026.pdf"},
        {{"Wholesale/Distributor Sample File", "1099"}, "Wholesale_Distributor Sample File 1099.pdf"},
        {{"P.O. Box  Co", "Q4: \"draft\"?"}, "P.O. Box Co Q4_ _draft__.pdf"},
        {{"O'Malley-Ødegård & Sons", ""}, "O'Malley-Ødegård & Sons.pdf"},
        {{"  ", "\t"}, "Taxloom.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposedFileName(c.parts, ".pdf"), c.name);
    BuildFileInputs in;
    in.report = 35;
    in.quarter = 4;
    in.year = "2026";
    in.reportName = "New York";
    in.employerLegalName = "Bluestone Provisions, Inc.";
    in.employerFedId = "27-4418093";
    EXPECT_EQ(FilingFolder(in),
              std::filesystem::path("Bluestone Provisions, Inc. 27-4418093") / "2026 4th Qtr New York");
}

}  // namespace
}  // namespace taxloom::testing
