// The main window's lists, field events, Sort menu and button rules; the
// small windows and the compaction.
#include <gtest/gtest.h>

#include <fstream>

#include "BoardFixture.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/SmallWindows.h"
#include "shell/EnvGuard.h"
#include "platform/ini/IniFile.h"

namespace taxloom::testing {

TEST_F(BoardTest, StateListFollowsPayrollThenHideStates) {
    board->LoadStateList('Q');
    EXPECT_TRUE(board->lvUnemploy.items.empty());
    addStateItem("TX", "2.7");
    addStateItem("AL", "2.7");
    db::execSql(db, "INSERT INTO QBPayroll (State, EmpId, Amt) VALUES ('TX', 2, 5)");
    board->LoadStateList('Q');
    ASSERT_EQ(board->lvUnemploy.items.size(), 2u);
    EXPECT_EQ(board->lvUnemploy.items[0].caption, "Alabama");
    EXPECT_EQ(board->lvUnemploy.items[0].imageIndex, 0);
    EXPECT_EQ(board->lvUnemploy.items[1].imageIndex, 43);

    auto items = ReadHideStates(*board);
    ASSERT_EQ(items.size(), 52u);
    EXPECT_EQ(items.front().StateName, "Alabama");
    for (auto& i : items) i.Visible = false;
    SaveHideStates(*board, items);
    EXPECT_TRUE(board->lvUnemploy.items.empty());
    items[0].Visible = true;  // Alabama
    items[4].Visible = true;  // California: no payroll, still listed
    items[0].StateName = "Alabama";
    SaveHideStates(*board, items);
    ASSERT_EQ(board->lvUnemploy.items.size(), 2u);
    EXPECT_EQ(board->lvUnemploy.items[1].caption, "California");
    board->LoadStateList('Q');
    EXPECT_EQ(board->lvUnemploy.items.size(), 1u);  // Texas stays hidden
    // A name with an apostrophe reaches the statement as a parameter.
    SaveHideStates(*board, {{"O'Brien", true}});
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States").asInt(), 57);
}

// The list of states with payroll, taken from the index of the lines'
// states, is the one the join of every line gave, whatever the lines' states
// hold: none, a state of no row of the list, a hidden one, other case, bytes.
TEST_F(BoardTest, StateListIsThatOfTheJoinOfEveryLine) {
    auto listed = [&] {
        std::vector<std::pair<std::string, int>> l;
        for (const auto& i : board->lvUnemploy.items) l.emplace_back(i.caption, i.imageIndex);
        return l;
    };
    auto joined = [&] {
        std::vector<std::pair<std::string, int>> l;
        db::Query q(db);
        q.setSql(R"(SELECT DISTINCT StateName, Image
FROM States s
JOIN QBPayroll q ON s.State = q.State
WHERE Visible = 1
ORDER BY StateName)")
            .forEach([&](const db::Row& r) {
                l.emplace_back(r.at(0).asString(), r.at(1).isNull() ? -1 : static_cast<int>(r.at(1).asInt()));
            });
        return l;
    };
    board->LoadStateList('Q');
    EXPECT_TRUE(listed().empty());
    for (const char* state : {"'TX'", "'TX'", "NULL", "'ny'", "'CA '", "'ZZ'", "x'4E59'", "'KS'", "5", "'AL'", "''"})
        db.exec(std::string("INSERT INTO QBPayroll (State, EmpId, Amt) VALUES (") + state + ", 1, 5)");
    db.exec("UPDATE States SET Visible = 0 WHERE State = 'KS'");
    board->LoadStateList('Q');
    // "CA " is cut to the field's width as it is written; New York's code
    // in other case or as bytes is no state of the list.
    const std::vector<std::pair<std::string, int>> expected = {{"Alabama", 0}, {"California", 4}, {"Texas", 43}};
    EXPECT_EQ(joined(), expected);
    EXPECT_EQ(listed(), expected);
}

TEST_F(BoardTest, PanelsShowOneListAtATime) {
    EXPECT_TRUE(board->lvUnemploy.visible);
    EXPECT_FALSE(board->lvYearly.visible);
    board->pnlYearlyClick();
    EXPECT_TRUE(board->lvYearly.visible);
    EXPECT_FALSE(board->lvUnemploy.visible);
    EXPECT_EQ(board->pnlYearly.dock, Dock::Top);
    board->pnlYearlyClick();
    EXPECT_TRUE(board->lvYearly.visible);
    board->pnlUnemployClick();
    EXPECT_TRUE(board->lvUnemploy.visible);
    EXPECT_FALSE(board->lvYearly.visible);
    EXPECT_EQ(board->pnlYearly.dock, Dock::Bottom);
    EXPECT_EQ(board->pnlUnemploy.dock, Dock::Top);
}

TEST_F(BoardTest, FieldEventsFollowTheButtonRules) {
    addStateItem("CT", "3.4");
    board->LoadStateList('Q');
    board->chooseState("Connecticut");
    auto processed = [&] {
        board->btnProcess.enabled = false;
        board->btnPrint.enabled = board->btnExport.enabled = true;
    };
    auto expectReprocess = [&](const char* what) {
        EXPECT_TRUE(board->btnProcess.enabled) << what;
        EXPECT_FALSE(board->btnPrint.enabled) << what;
        EXPECT_FALSE(board->btnExport.enabled) << what;
    };

    processed();
    board->PayrollData1.enabled = true;
    board->txtMo1.text = "7";
    board->txtMo2.text = "8";
    board->cboQtr.itemIndex = 2;
    board->cboQtrChange();
    expectReprocess("quarter");
    EXPECT_FALSE(board->PayrollData1.enabled);  // its rows are of the quarter processed before
    EXPECT_EQ(board->txtMo1.text, "");
    EXPECT_EQ(board->txtMo2.text, "");
    EXPECT_FALSE(board->cboReport.enabled);

    processed();
    board->txtExcessExit();  // not modified: nothing
    EXPECT_FALSE(board->btnProcess.enabled);
    board->txtExcess.text = "9000";
    board->txtExcess.modified = true;
    board->txtExcessExit();
    expectReprocess("excess");
    EXPECT_EQ(ui.lastStatus(), "The excess may have changed. You must re-process the report");

    processed();
    board->txtMo2.text = "4";
    board->txtMo2.modified = true;
    board->txtMo2Exit();
    expectReprocess("count");
    EXPECT_TRUE(board->MonthCountsEdited);

    processed();
    board->chkIgnoreClick();
    expectReprocess("ignore");

    processed();
    board->mnuSSNClick();
    expectReprocess("sort");
    int ticked = 0;
    for (auto* m : {&board->mnuLastFirst, &board->mnuSSN, &board->mnuClass, &board->mnuState}) ticked += m->checked;
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(board->mnuSSN.checked);

    // The year too: the quarter computed for 2021 must not print or file
    // as another year's, nor be edited into the W-2 rows.
    processed();
    board->PayrollData1.enabled = true;
    board->txtYear.modified = true;
    board->txtYearExit();
    expectReprocess("year");
    EXPECT_FALSE(board->PayrollData1.enabled);

    board->cboReport.itemIndex = 0;
    board->cboReportChange();
    EXPECT_TRUE(board->chkSSN.visible);
}

TEST_F(BoardTest, RateField) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{".011", true}, {"0.034", true},  {".0", true},  {"1.1%", false},
                 {"1.1", false}, {".011%", false}, {"0,5", false}};
    for (const auto& c : cases) {
        ui.messages.clear();
        board->btnProcess.enabled = false;
        board->txtRate.text = c.text;
        board->txtRate.modified = true;
        board->txtRateExit();
        EXPECT_EQ(ui.messages.empty(), c.accepted) << c.text;
        EXPECT_EQ(board->btnProcess.enabled, c.accepted) << c.text;
        EXPECT_EQ(board->focusRequest == "txtRate", !c.accepted) << c.text;
        board->focusRequest.clear();
    }
}

TEST_F(BoardTest, EmptyClickKeepsTheGrid) {
    board->chooseYearly("W2");
    const size_t rows = board->veRpt.rowCount();
    board->chkIgnore.visible = board->btnExport.visible = true;
    board->lvYearly.selected = -1;
    board->lvYearlyClick();
    EXPECT_FALSE(board->chkIgnore.visible);
    EXPECT_FALSE(board->btnExport.visible);
    EXPECT_EQ(board->veRpt.rowCount(), rows);
    EXPECT_EQ(board->CurrentReport, 100);
}

TEST_F(BoardTest, MenusWithoutTheirWindowSayIt) {
    board->mnuBox14Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The W2 editor is not part of this build of Taxloom25.");
    int shown = 0;
    board->hooks.TfrmW2Edit = [&](Board&) { ++shown; };
    board->mnuBox14Click();
    EXPECT_EQ(shown, 1);
    board->Paymarchhelp1Click();
    board->mnuContactClick();
    board->mnuCheckforUpdatesClick();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], (dir / "help" / "support.html").string());
    EXPECT_EQ(opened[2], (dir / "help" / "updates.html").string());
    for (const char* page : {"support.html", "contact.html", "updates.html"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TAXLOOM_SOURCE_DIR) / "docs/help" / page)) << page;
}

// The help items with the program's own opener: a page that is missing, or
// that no program on the desktop opens, is a message, never silence.
TEST_F(BoardTest, HelpPagesThatCannotBeOpenedSaySo) {
    board->hooks.OpenDocument = [](const std::string& a) { taxloom::OpenDocument(a); };
    EnvGuard env;
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    env.set("PATH", bin.string() + ":/usr/bin:/bin");

    board->Paymarchhelp1Click();  // no help folder at all
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_NE(ui.messages[0].text.find("support.html does not exist"), std::string::npos) << ui.messages[0].text;

    std::filesystem::create_directories(dir / "help");
    for (const char* page : {"support.html", "contact.html", "updates.html"})
        std::ofstream(dir / "help" / page) << "<p>";
    ui.messages.clear();
    board->Paymarchhelp1Click();
    board->mnuContactClick();
    board->mnuCheckforUpdatesClick();
    ASSERT_EQ(ui.messages.size(), 3u);
    for (const auto& m : ui.messages)
        EXPECT_NE(m.text.find("no program to open it is installed"), std::string::npos) << m.text;

    board->hooks.OpenDocument = nullptr;
    ui.messages.clear();
    board->mnuContactClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Opening help pages is not part of this build of Taxloom25.");
}

// Every window's F1 reaches a page of the help that exists, at a place the
// page holds; with the program's own help window the menu's pages open
// there, and a page that is missing says so.
TEST_F(BoardTest, EveryWindowHasAHelpPageThatExists) {
    const std::filesystem::path help = std::filesystem::path(TAXLOOM_SOURCE_DIR) / "docs/help";
    for (const auto& [window, topic] : WindowHelpTopics()) {
        SCOPED_TRACE(window);
        std::ifstream in(help / topic.file);
        ASSERT_TRUE(in) << topic.file;
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (*topic.anchor) {
            EXPECT_NE(page.find("id=\"" + std::string(topic.anchor) + "\""), std::string::npos) << topic.anchor;
        }
    }
    // The roads a clerk asks about each have their page.
    for (const char* page : {"archive.html", "editors.html", "load.html", "employers.html", "files.html"})
        EXPECT_TRUE(std::filesystem::exists(help / page)) << page;
    EXPECT_STREQ(HelpTopicOfWindow("frmNoSuchWindow").file, "support.html");

    std::vector<std::pair<std::string, std::string>> shown;
    board->hooks.ShowHelpPage = [&](const std::filesystem::path& page, const std::string& anchor) {
        shown.emplace_back(page.filename().string(), anchor);
    };
    std::filesystem::create_directories(dir / "help");
    for (const char* page : {"support.html", "editors.html", "contact.html"})
        std::ofstream(dir / "help" / page) << "<p>";
    board->ShowHelpFor("frmW2Edit");
    board->Paymarchhelp1Click();
    board->mnuContactClick();
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"editors.html", "w2"}, {"support.html", ""}, {"contact.html", ""}}));
    EXPECT_TRUE(opened.empty());  // no browser was asked
    board->ShowHelpFor("frmArchive");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The help page " + (dir / "help" / "archive.html").string() + " does not exist.");
}

// A greyed Edit item says what it waits for.
TEST_F(BoardTest, GreyedEditorsSayWhatTheyWaitFor) {
    EXPECT_FALSE(board->PayrollData1.enabled);
    EXPECT_NE(board->PayrollData1.waitsFor.find("Process"), std::string::npos);
    EXPECT_NE(board->mnuEdit1099.waitsFor.find("1099 Process"), std::string::npos);
}

// The boxes the Submitter window marks as required, each with why.
TEST_F(BoardTest, SubmitterWindowMarksItsRequiredBoxes) {
    for (const char* box : {"txtCompany", "txtEIN", "txtPIN", "txtEmail", "txtTCC"})
        EXPECT_NE(SubmitterBoxRequirement(box).find("Required"), std::string::npos) << box;
    for (const char* box : {"txtName", "txtAdd1", "txtAdd2", "txtCity", "txtState", "txtZip", "txtPhone"})
        EXPECT_EQ(SubmitterBoxRequirement(box), "") << box;
}

TEST_F(BoardTest, SubmitterWindow) {
    SubmitterEntries e = ReadSubmitterEntries(*board);
    EXPECT_EQ(e.txtCompany, "");
    e.txtCompany = "";
    e.txtName = "  Pat Doe ";
    e.txtEIN = "12-3456789";
    e.txtEmail = "";  // an empty address does not hold the window
    ASSERT_TRUE(SaveSubmitterEntries(*board, e));
    IniFile ini(board->folders.IniPath);
    EXPECT_TRUE(ini.valueExists("Data", "Company"));
    EXPECT_EQ(ini.readString("Data", "Company"), "");  // one blank, read back trimmed
    EXPECT_EQ(ini.readString("Data", "Preparer"), "Pat Doe");
    EXPECT_EQ(board->submitter.SubmitterContact, "Pat Doe");
    EXPECT_EQ(board->submitter.SubmitterCompany, " ");
    EXPECT_EQ(ReadSubmitterEntries(*board).txtEIN, "12-3456789");

    e.txtEmail = "pat@@doe.com";
    e.txtName = "Changed";
    EXPECT_FALSE(SaveSubmitterEntries(*board, e));
    EXPECT_TRUE(
        ui.hasMessage("The Contact E-mail \"pat@@doe.com\" is not valid: it has more than one at sign (@). "
                      "Please correct the address."));
    EXPECT_EQ(board->focusRequest, "txtEmail");
    EXPECT_EQ(IniFile(board->folders.IniPath).readString("Data", "Preparer"), "Pat Doe");
    EXPECT_EQ(board->submitter.SubmitterContact, "Pat Doe");
    e.txtEmail = "pat@doe.com";
    EXPECT_TRUE(SaveSubmitterEntries(*board, e));
    EXPECT_EQ(board->submitter.SubmitterEmail, "pat@doe.com");
    // A top-level domain of today is an address like any other.
    e.txtEmail = "pat@ledger.tech";
    EXPECT_TRUE(SaveSubmitterEntries(*board, e));
    EXPECT_EQ(board->submitter.SubmitterEmail, "pat@ledger.tech");
}

TEST_F(BoardTest, AboutTexts) {
    board->version.AppVersion = "25.1.0.788";
    auto a = ReadAboutTexts(*board);
    EXPECT_EQ(a.lblProdName, "Taxloom25");
    EXPECT_EQ(a.lblBuild, "25.1.0.788");
}

TEST(Compaction, EveryTableIsCheckedRepairedAndOptimized) {
    auto dir = freshDir("compact");
    db::Database db;
    db.open(dir);
    CreateAllTables(db);
    db::execSql(db, "INSERT INTO Misc1099 (Id) VALUES (1)");
    ScriptedUserInterface ui;
    Board board(ui, db);
    board.mnuCompressDBClick();
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(ui.statuses.front(), "Repairing and compacting the database...");
    EXPECT_EQ(ui.statuses.back(), "Process complete");
    EXPECT_EQ(CompactedTables().size(), 50u);
    for (const auto& t : CompactedTables()) {
        for (const char* s : {" is valid", " was valid", " optimized"})
            EXPECT_NE(std::find(ui.statuses.begin(), ui.statuses.end(), t + s), ui.statuses.end()) << t << s;
    }
    EXPECT_TRUE(std::filesystem::exists(db.file().string() + ".bak"));
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Misc1099").asInt(), 1);
    db.close();
    std::filesystem::remove_all(dir);
}

}  // namespace taxloom::testing
