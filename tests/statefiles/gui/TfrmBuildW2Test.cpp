// The "Build File" window over the core writer: what it proposes when it
// opens, "Browse", "Build" for each of the eight EFW2-style states (the file
// lands under the proposed name, 512 characters and CR LF a record), the
// W-2's state box and the error path; and Export opening it modally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "reports/states/StateUIBuilders.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "mainwindow/UserFolders.h"
#include "mainwindow/gui/FileDialogs.h"
#include "mainwindow/gui/TfrmBuildW2.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

class BuildFileWindow : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        param("Account No.", "1234567");
        param("Submitter EIN", "123456789");  // Nevada and New York cannot do without it
        param("Contact Name", "Joe Lee");
    }
};

TEST_F(BuildFileWindow, ProposesAndWritesEachStatesFile) {
    struct Case {
        int report;
        StateFileBuilderFn builder;
        const char* name;
        const char* completion;
        size_t lines;
    };
    const std::vector<Case> cases = {
        {2, &BuildALUnempFile, "UIWAGE.TXT", "Alabama UIWAGE.txt file is complete", 7},
        {19, &BuildLAUnempFile, "UIWAGE.TXT", "Louisiana UIWAGE.TXT file is complete", 6},
        {34, &BuildNVUnempFile, "UIWAGE.TXT", "Nevada UIWAGE.TXT file is complete", 7},
        {35, &BuildNYUnempFile, "UIWAGE.TXT", "New York UIWAGE.TXT file is complete", 7},
        {38, &BuildORUnempFile, "wagerpt", "Oregon wagerpt file is complete", 4},
        {41, &BuildSCUnempFile, "UIWAGE.txt", "South Carolina UIWAGE.txt file is complete", 7},
        {45, &BuildUTUnempFile, "1234567.321", "Utah 1234567.321 file is complete", 5},
        {46, &BuildVAUnempFile, "UIWAGE.TXT", "Virginia UIWAGE.TXT file is complete", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" of report ") + std::to_string(c.report));
        board->CurrentReport = c.report;
        ASSERT_TRUE(RunStateBuilder(*board, c.builder));
        std::filesystem::path out = dir / std::to_string(c.report);
        std::filesystem::create_directories(out);
        TfrmBuildW2 w(*board, nullptr, out);
        // The title names the employer; the file goes into its employer's
        // and period's folder under the folder given.
        EXPECT_EQ(w.windowTitle().toStdString(), "Build File - " + board->EmployerAndYear());
        EXPECT_EQ(w.lblPath->text(), "Path and File Name:");
        out /= FilingFolder(BuildFileInputsFromBoard(*board));
        EXPECT_EQ(w.txtPath->text().toStdString(), (out / c.name).string());
        EXPECT_TRUE(w.lblMsg->text().startsWith("The file will be named "));
        EXPECT_FALSE(w.chkStates->isVisibleTo(&w));
        w.btnBuild->click();
        EXPECT_EQ(w.lblMsg->text().toStdString(), c.completion);
        FilingFile f(readBytes(out / c.name));
        ASSERT_EQ(f.lines.size(), c.lines);
        EXPECT_FALSE(f.openLast);
        for (const auto& line : f.lines) EXPECT_EQ(line.size(), 512u);
        EXPECT_EQ(f.bytes.find('\xC3'), std::string::npos) << "Windows-1252, not UTF-8";
        // "Build" again asks before it writes the whole file anew.
        const size_t asked = ui.questions.size();
        w.btnBuild->click();
        ASSERT_EQ(ui.questions.size(), asked + 1);
        EXPECT_EQ(ui.questions.back(),
                  "The file " + (out / c.name).string() + " already exists. Do you want to replace it?");
        EXPECT_EQ(ui.questionDefaults.back(), DefaultAnswer::No);
        EXPECT_EQ(readBytes(out / c.name), f.bytes);
        // No: the window says the file was left, not that it is complete.
        ui.answers.push_back(false);
        w.btnBuild->click();
        EXPECT_EQ(w.lblMsg->text().toStdString(),
                  "The file " + (out / c.name).string() + " was left as it was; nothing was written.");
        EXPECT_EQ(readBytes(out / c.name), f.bytes);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BuildFileWindow, TheW2HoldsTheWholeFileNameAndShowsTheStateBox) {
    board->CurrentReport = 100;
    param("W2 File", "AL");
    TfrmBuildW2 w(*board, nullptr, dir);
    const std::filesystem::path folder = dir / FilingFolder(BuildFileInputsFromBoard(*board));
    EXPECT_EQ(w.lblPath->text(), "Path and File Name:");
    EXPECT_EQ(w.txtPath->text().toStdString(), (folder / "W2REPORT.txt").string());
    EXPECT_TRUE(w.chkStates->isVisibleTo(&w));
    EXPECT_TRUE(w.chkStates->isChecked());
    const FilePicker saved = filePicker();
    FilePick asked;
    filePicker() = [&](QWidget*, const FilePick& p) {
        asked = p;
        return QString("/mnt/usb/W2REPORT.txt");
    };
    w.btnFile->click();
    filePicker() = saved;
    EXPECT_EQ(asked.kind, PickKind::SaveFile);
    // The employer's folder is made only when a file goes there: the dialog
    // opens in the nearest folder above it that exists, with the proposed name.
    EXPECT_EQ(asked.start.toStdString(), (dir / "W2REPORT.txt").string());
    EXPECT_EQ(w.txtPath->text(), "/mnt/usb/W2REPORT.txt");

    board->veRpt.setValue("W2 File", "Social Security");
    TfrmBuildW2 ss(*board, nullptr, dir);
    EXPECT_FALSE(ss.chkStates->isChecked());

    // The clerk's last choice is kept for the employer and its "W2 File".
    ss.chkStates->click();
    EXPECT_TRUE(TfrmBuildW2(*board, nullptr, dir).chkStates->isChecked());
    board->veRpt.setValue("W2 File", "AL");
    EXPECT_TRUE(TfrmBuildW2(*board, nullptr, dir).chkStates->isChecked());
    {
        TfrmBuildW2 al(*board, nullptr, dir);
        al.chkStates->click();
    }
    EXPECT_FALSE(TfrmBuildW2(*board, nullptr, dir).chkStates->isChecked());
    const std::string fedId = board->employer.EmployerFedId;
    board->employer.EmployerFedId = "99-8887777";
    EXPECT_TRUE(TfrmBuildW2(*board, nullptr, dir).chkStates->isChecked());
    board->veRpt.setValue("W2 File", "Social Security");
    EXPECT_FALSE(TfrmBuildW2(*board, nullptr, dir).chkStates->isChecked());
    board->employer.EmployerFedId = fedId;
    board->veRpt.setValue("W2 File", "Social Security");
    EXPECT_TRUE(TfrmBuildW2(*board, nullptr, dir).chkStates->isChecked());
}

// A cancelled dialog keeps the path; a name typed without its extension
// is completed as the hint says, one with another extension refused.
TEST_F(BuildFileWindow, BrowseAndTheExtensionOfTheName) {
    board->CurrentReport = 35;
    ASSERT_TRUE(RunStateBuilder(*board, &BuildNYUnempFile));
    TfrmBuildW2 w(*board, nullptr, dir);
    const std::string proposed = w.txtPath->text().toStdString();
    const FilePicker saved = filePicker();
    filePicker() = [](QWidget*, const FilePick&) { return QString(); };  // cancelled
    w.btnFile->click();
    filePicker() = saved;
    EXPECT_EQ(w.txtPath->text().toStdString(), proposed);
    EXPECT_NE(w.lblMsg->text().indexOf("must end with .TXT"), -1) << w.lblMsg->text().toStdString();

    w.txtPath->setText(QString::fromStdString((dir / "wages.csv").string()));
    w.btnBuild->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The file name wages.csv must end with .TXT, the extension of a UIWAGE.TXT file.");
    EXPECT_FALSE(std::filesystem::exists(dir / "wages.csv"));

    w.txtPath->setText(QString::fromStdString((dir / "wages").string()));
    w.btnBuild->click();
    EXPECT_TRUE(std::filesystem::exists(dir / "wages.TXT"));
    EXPECT_EQ(w.txtPath->text().toStdString(), (dir / "wages.TXT").string());
    EXPECT_EQ(w.lblMsg->styleSheet(), "color: blue;");
}

TEST_F(BuildFileWindow, AFailedBuildIsShownAndWritesNothing) {
    board->CurrentReport = 2;  // nothing built yet
    TfrmBuildW2 w(*board, nullptr, dir);
    w.btnBuild->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(w.lblMsg->text().toStdString(), ui.messages[0].text);
    EXPECT_FALSE(std::filesystem::exists(dir / "UIWAGE.TXT"));
}

// Alabama and New York both write "UIWAGE.TXT": a file that exists, even
// the one this window just wrote, is replaced only after the user agrees.
TEST_F(BuildFileWindow, AnotherReportsFileIsReplacedOnlyWhenTheUserAgrees) {
    const std::filesystem::path target = dir / "UIWAGE.TXT";
    board->CurrentReport = 35;
    ASSERT_TRUE(RunStateBuilder(*board, &BuildNYUnempFile));
    TfrmBuildW2 ny(*board, nullptr, dir);
    ny.txtPath->setText(QString::fromStdString(target.string()));
    ny.btnBuild->click();
    const std::string nyBytes = readBytes(target);
    ASSERT_FALSE(nyBytes.empty());
    EXPECT_TRUE(ui.questions.empty());

    board->CurrentReport = 2;
    ASSERT_TRUE(RunStateBuilder(*board, &BuildALUnempFile));
    TfrmBuildW2 al(*board, nullptr, dir);
    al.txtPath->setText(QString::fromStdString(target.string()));
    ui.answers = {false};
    al.btnBuild->click();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "The file " + target.string() + " already exists. Do you want to replace it?");
    EXPECT_EQ(readBytes(target), nyBytes);
    EXPECT_EQ(al.lblMsg->text().toStdString(),
              "The file " + target.string() + " was left as it was; nothing was written.");

    ui.answers = {true};
    al.btnBuild->click();
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(al.lblMsg->text(), "Alabama UIWAGE.txt file is complete");
    const std::string alBytes = readBytes(target);
    EXPECT_NE(alBytes, nyBytes);
    // Its own file again: asked again, and No keeps it.
    ui.answers = {false};
    al.btnBuild->click();
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_EQ(readBytes(target), alBytes);
}

TEST_F(BuildFileWindow, ExportOpensTheWindowModally) {
    InstallBuildFileWindow(*board);
    board->CurrentReport = 46;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfrmBuildW2*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        seen = true;
        w->txtPath->setText(QString::fromStdString(dir.string()));
        w->btnBuild->click();
        w->btnClose->click();
    });
    EXPECT_TRUE((InstallEFW2StyleStateBuilders(*board), board->ExportReport()));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(std::filesystem::exists(dir / "UIWAGE.TXT"));
}

}  // namespace
}  // namespace taxloom::statefiles

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
