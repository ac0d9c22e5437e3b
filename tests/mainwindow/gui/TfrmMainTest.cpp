// The main window is bound to the board: its widgets carry the board's
// names, show its state and hand the user's events to its handlers.
// With TAXLOOM_SCREENSHOT_DIR set, the window's pictures are saved there.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <random>

#include "datastore/CreateTables.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "mainwindow/SmallWindows.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/gui/Pictures.h"
#include "mainwindow/gui/QtUserInterface.h"
#include "mainwindow/gui/SmallDialogs.h"
#include "mainwindow/gui/TfrmMain.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"

namespace taxloom {
namespace {

class TfrmMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("taxloom-gui-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        db.openFile(":memory:");
        CreateAllTables(db);
        board = std::make_unique<Board>(ui, db);
        board->folders.IniPath = dir / "Taxloom.ini";
        board->version.AppCaption = board->Caption = "Taxloom25";
        board->version.AppVersion = "25.1.0.788";
        board->version.ProgramYear = "2021";
        board->txtLateYr.text = "2021";
        board->todayOverride = std::chrono::year{2022} / 1 / 15;
        board->submitter.SubmitterContact = "Ann Smith";
        board->submitter.SubmitterPhone = "3025550100";
        board->submitter.SubmitterEIN = "123456789";
        board->submitter.SubmitterCompany = "Ledger & Sons";
        // Payroll in five states, each with its unemployment item.
        int emp = 1;
        for (auto [state, rate] : {std::pair{"PA", "3.6890%"}, std::pair{"TX", "2.7"}, std::pair{"NY", "4.1%"},
                                   std::pair{"CA", "3.4%"}, std::pair{"FL", "2.7%"}}) {
            db::execSql(db,
                        "INSERT INTO wrkQBPI (PayrollItem, Type, Amount, State, AccountId) VALUES (?, 'State "
                        "Unemployment Tax', ?, ?, '4471-22')",
                        {std::string(state) + " - Unemployment", rate, state});
            db::execSql(
                db,
                "INSERT INTO QBPayroll (PayrollItem, State, EmpId, EmpName, Amt) VALUES ('Salary', ?, ?, 'X', 1000)",
                {state, emp++});
        }
        board->LoadStateList('Q');
        board->ResetMainLists();
        board->mnuBox14.enabled = board->mnuEditCo.enabled = true;
        window = std::make_unique<TfrmMain>(*board);
        window->resize(1180, 760);
    }
    void TearDown() override {
        window.reset();
        board.reset();
        std::filesystem::remove_all(dir);
    }

    template <class W>
    W* widget(const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void clickItem(const char* list, const QString& caption) {
        auto* lv = widget<QListWidget>(list);
        auto items = lv->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << caption.toStdString();
        QRect r = lv->visualItemRect(items.first());
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::qWait(20);
    }

    void shot(const char* name) {
        const char* out = std::getenv("TAXLOOM_SCREENSHOT_DIR");
        if (!out) return;
        QApplication::processEvents();
        window->grab().save(QString::fromLocal8Bit(out) + "/" + name + ".png");
    }

    std::filesystem::path dir;
    db::Database db;
    ScriptedUserInterface ui;
    std::unique_ptr<Board> board;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(TfrmMainTest, ControlsCarryTheBoardsNamesAndState) {
    window->show();
    QTest::qWait(20);
    for (const char* name :
         {"txtYear", "txtRate", "txtExcess", "txtLateYr", "txtMo1", "txtMo2", "txtMo3", "txtTop", "txtLeft"})
        widget<QLineEdit>(name);
    for (const char* name : {"chkSSN", "chkElecFile", "chkIgnore", "chkHeader1", "chkHeader2", "chkPaper"})
        widget<QCheckBox>(name);
    for (const char* name :
         {"btnProcess", "btnPrint", "btnExport", "btnLoadFile", "btnEditReport", "pnlUnemploy", "pnlYearly"})
        widget<QPushButton>(name);
    widget<QComboBox>("cboQtr");
    widget<QComboBox>("cboReport");
    widget<QTableWidget>("veRpt");
    widget<QGroupBox>("grpPrint");
    widget<QLabel>("stbMain");

    EXPECT_EQ(window->windowTitle(), "Taxloom25");
    EXPECT_EQ(widget<QLineEdit>("txtYear")->text(), "2021");  // January: last year, in red
    EXPECT_EQ(widget<QLineEdit>("txtYear")->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_FALSE(widget<QTableWidget>("veRpt")->isVisible());
    EXPECT_FALSE(widget<QPushButton>("btnProcess")->isVisible());
    EXPECT_EQ(widget<QListWidget>("lvUnemploy")->count(), 5);
    EXPECT_FALSE(widget<QListWidget>("lvUnemploy")->item(0)->icon().isNull());
    EXPECT_EQ(widget<QListWidget>("lvUnemploy")->item(0)->toolTip(),
              widget<QListWidget>("lvUnemploy")->item(0)->text());
    EXPECT_EQ(widget<QListWidget>("lvYearly")->count(), 3);
    EXPECT_EQ(widget<QLabel>("stbMain")->text(), "  Follow the load instructions to load the data");

    // Windows of later subsystems: disabled until their hook is plugged in.
    EXPECT_FALSE(widget<QAction>("mnuBox14")->isEnabled());
    EXPECT_FALSE(widget<QPushButton>("btnLoadFile")->isEnabled());
    board->hooks.TfrmW2Edit = [](Board&) {};
    board->hooks.TfrmEdit1099 = [](Board&) {};
    window->syncFromBoard();
    EXPECT_TRUE(widget<QAction>("mnuBox14")->isEnabled());
    EXPECT_TRUE(widget<QAction>("Options1")->isEnabled());
    EXPECT_FALSE(widget<QAction>("PayrollData1")->isEnabled());
    // A greyed item or button says what it waits for; an enabled one does not.
    EXPECT_EQ(widget<QAction>("mnuEdit1099")->toolTip().toStdString(), board->mnuEdit1099.waitsFor);
    board->btnPrint.enabled = false;
    board->btnExport.enabled = true;
    window->syncFromBoard();
    EXPECT_TRUE(widget<QPushButton>("btnPrint")->toolTip().startsWith("Waits for Process"));
    EXPECT_TRUE(widget<QPushButton>("btnExport")->toolTip().isEmpty());

    // Sort: one item ticked, through the board.
    widget<QAction>("mnuClass")->trigger();
    EXPECT_TRUE(board->mnuClass.checked);
    int ticked = 0;
    for (const char* n : {"mnuLastFirst", "mnuSSN", "mnuClass", "mnuState"}) ticked += widget<QAction>(n)->isChecked();
    EXPECT_EQ(ticked, 1);
    shot("main-start");
}

TEST_F(TfrmMainTest, ChoosingReportsFillsTheGrid) {
    window->show();
    QTest::qWait(20);
    clickItem("lvUnemploy", "Pennsylvania");
    EXPECT_EQ(board->CurrentReport, 39);
    auto* grid = widget<QTableWidget>("veRpt");
    EXPECT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->rowCount(), static_cast<int>(board->veRpt.rowCount()));
    EXPECT_EQ(grid->item(0, 0)->text(), "Account No.");
    EXPECT_EQ(grid->item(0, 1)->text(), "4471-22");
    EXPECT_EQ(widget<QLineEdit>("txtRate")->text(), "0.03689");
    EXPECT_EQ(widget<QLineEdit>("txtExcess")->text(), "10000");
    EXPECT_TRUE(widget<QLineEdit>("txtTop")->isVisible());  // Pennsylvania's report adjustment
    EXPECT_TRUE(widget<QPushButton>("btnProcess")->isEnabled());
    EXPECT_FALSE(widget<QPushButton>("btnPrint")->isEnabled());
    EXPECT_TRUE(widget<QCheckBox>("chkElecFile")->isChecked());
    shot("main-pennsylvania");

    clickItem("lvUnemploy", "Texas");
    EXPECT_TRUE(board->UseICESAFormat);
    EXPECT_EQ(grid->item(2, 0)->text(), "Contact Name");
    EXPECT_EQ(grid->item(2, 1)->text(), "Ann Smith");
    shot("main-texas");

    clickItem("lvUnemploy", "New York");
    EXPECT_EQ(widget<QComboBox>("cboReport")->count(), 2);

    widget<QPushButton>("pnlYearly")->click();
    EXPECT_TRUE(widget<QListWidget>("lvYearly")->isVisible());
    EXPECT_FALSE(widget<QListWidget>("lvUnemploy")->isVisible());
    clickItem("lvYearly", "W2");
    EXPECT_EQ(board->CurrentReport, 100);
    EXPECT_EQ(grid->rowCount(), 26);
    EXPECT_FALSE(widget<QGroupBox>("grpPrint")->isVisible());
    EXPECT_EQ(widget<QLabel>("lblVal")->text(), "W2 Filing Parameters:");

    // A pick-list row edits through a drop-down list of the kind's entries.
    int row = board->veRpt.find("W2 File");
    grid->setCurrentCell(row, 1);
    grid->editItem(grid->item(row, 1));
    auto* box = grid->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemText(0), "Social Security");
    box->setCurrentIndex(box->findText("MD"));
    emit box->activated(box->currentIndex());
    QTest::qWait(20);
    EXPECT_EQ(board->veRpt.value("W2 File"), "MD");
    EXPECT_EQ(grid->rowCount(), 35);  // the nine Maryland rows
    shot("main-w2");

    clickItem("lvYearly", "1099");
    EXPECT_EQ(grid->rowCount(), 16);  // with "IRIS Software ID" and "IRIS Schema Version"
    shot("main-1099");
}

// An unemployment item whose Limit is not the year's published base: the
// published base fills "In Excess Of", which stays editable, and a note
// under it names both figures, wrapped in the right column where it stays
// readable; a state whose Limit agrees shows none.
TEST_F(TfrmMainTest, ALimitThatDiffersFromThePublishedBaseIsNotedUnderTheBox) {
    db::execSql(db, "UPDATE wrkQBPI SET \"Limit\" = '11,100.00' WHERE State = 'NY'");
    window->show();
    QTest::qWait(20);
    clickItem("lvUnemploy", "New York");
    auto* excess = widget<QLineEdit>("txtExcess");
    EXPECT_EQ(excess->text(), "11800");
    EXPECT_TRUE(excess->isEnabled());
    EXPECT_FALSE(excess->isReadOnly());
    auto* note = widget<QLabel>("lblWageBase");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->wordWrap());
    EXPECT_EQ(note->text().toStdString(),
              "The published base of NY for 2021 is 11,800.00 and is used; the Limit of the employer's item NY - "
              "Unemployment is 11,100.00. If the employer's base really differs, type it in \"In Excess Of\".");
    // Whole inside the right column, under the box.
    QWidget* column = widget<QWidget>("pnlRight");
    EXPECT_LE(note->width(), column->width());
    EXPECT_GT(note->mapTo(window.get(), QPoint(0, 0)).y(), excess->mapTo(window.get(), QPoint(0, 0)).y());
    shot("main-wage-base-note");

    clickItem("lvUnemploy", "Pennsylvania");
    EXPECT_EQ(excess->text(), "10000");
    EXPECT_FALSE(note->isVisible());
}

// One click on a pick-list value opens its list; choosing an entry sets the
// row. One click on a free-text value starts typing into it.
TEST_F(TfrmMainTest, OneClickOpensAPickListOrTheTextOfAValue) {
    window->show();
    QTest::qWait(20);
    widget<QPushButton>("pnlYearly")->click();
    clickItem("lvYearly", "W2");
    auto* grid = widget<QTableWidget>("veRpt");
    const int row = board->veRpt.find("Preparer Code");
    ASSERT_GE(row, 0);
    grid->scrollToItem(grid->item(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 1)).center());
    QTest::qWait(30);
    auto* box = grid->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->view()->isVisible());
    EXPECT_EQ(box->count(), 5);
    box->hidePopup();
    box->setCurrentIndex(box->findText("Self-Prepared"));
    emit box->activated(box->currentIndex());
    QTest::qWait(20);
    EXPECT_EQ(board->veRpt.value("Preparer Code"), "Self-Prepared");
    EXPECT_EQ(board->GetParamValue("Preparer Code"), "L");

    const int text = board->veRpt.find("Contact Phone Ext.");
    ASSERT_GE(text, 0);
    grid->scrollToItem(grid->item(text, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(text, 1)).center());
    QTest::qWait(20);
    auto* line = grid->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "204");
    QTest::keyClick(line, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(board->veRpt.value("Contact Phone Ext."), "204");
}

TEST_F(TfrmMainTest, FieldEventsReachTheBoard) {
    window->show();
    QTest::qWait(20);
    clickItem("lvUnemploy", "Florida");
    auto* rate = widget<QLineEdit>("txtRate");
    rate->setFocus();
    QTest::qWait(10);
    rate->selectAll();
    QTest::keyClicks(rate, "2.7%");
    EXPECT_TRUE(board->txtRate.modified);
    widget<QLineEdit>("txtExcess")->setFocus();  // leaving the field
    QTest::qWait(20);
    EXPECT_TRUE(ui.hasMessage(RateRefusal("2.7%")));
    EXPECT_TRUE(rate->hasFocus());

    rate->selectAll();
    QTest::keyClicks(rate, ".027");
    widget<QLineEdit>("txtExcess")->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(board->txtRate.text, ".027");
    EXPECT_EQ(widget<QLabel>("stbMain")->text(), "  The rate may have changed. You must re-process the report");

    auto* qtr = widget<QComboBox>("cboQtr");
    board->txtMo1.text = "9";
    window->syncFromBoard();
    qtr->setCurrentIndex(1);
    emit qtr->activated(1);
    EXPECT_EQ(board->cboQtr.itemIndex, 1);
    EXPECT_EQ(widget<QLineEdit>("txtMo1")->text(), "");
}

TEST_F(TfrmMainTest, HideStatesWindowChangesTheList) {
    TfrmHideStates w(*board, window.get());
    auto* list = w.findChild<QListWidget*>("lstStates");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 52);
    w.btnClearClick();
    list->findItems("Ohio", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    list->findItems("Texas", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    w.btnOkClick();
    window->syncFromBoard();
    auto* lv = widget<QListWidget>("lvUnemploy");
    ASSERT_EQ(lv->count(), 2);
    EXPECT_EQ(lv->item(0)->text(), "Ohio");
    EXPECT_EQ(lv->item(1)->text(), "Texas");
}

TEST_F(TfrmMainTest, SubmitterWindowStoresItsValues) {
    TfrmOptions w(*board, window.get());
    auto set = [&](const char* name, const char* text) {
        auto* e = w.findChild<QLineEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        e->setText(text);
    };
    set("txtCompany", "Harbor Payroll LLC");
    set("txtName", "Rita Moss");
    set("txtEmail", "rita@harbor");  // no domain word: refused on OK
    set("txtEIN", "987654321");
    if (const char* out = std::getenv("TAXLOOM_SCREENSHOT_DIR")) {
        w.show();
        QTest::qWait(20);
        w.grab().save(QString::fromLocal8Bit(out) + "/submitter.png");
    }
    w.btnOKClick();
    EXPECT_EQ(w.result(), 0);
    EXPECT_FALSE(IniFile(board->folders.IniPath).valueExists("Data", "Company"));
    set("txtEmail", "rita@harbor.com");
    w.btnOKClick();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    IniFile ini(board->folders.IniPath);
    EXPECT_EQ(ini.readString("Data", "Company"), "Harbor Payroll LLC");
    EXPECT_EQ(ini.readString("Data", "Preparer"), "Rita Moss");
    EXPECT_EQ(board->submitter.SubmitterEmail, "rita@harbor.com");
}

// The About window shows its texts whole: the warning wraps into the lines
// it needs, inside the window and clear of the names above it.
TEST_F(TfrmMainTest, AboutWindowShowsItsTextsWhole) {
    TfrmAbout w(*board, window.get());
    w.show();
    QTest::qWait(20);
    auto* prod = w.findChild<QLabel*>("lblProdName");
    auto* build = w.findChild<QLabel*>("lblBuild");
    auto* warning = w.findChild<QLabel*>("lblWarning");
    ASSERT_TRUE(prod && build && warning);
    EXPECT_EQ(prod->text(), "Taxloom25");
    EXPECT_EQ(build->text(), "Version 25.1.0.788");
    EXPECT_TRUE(warning->text().startsWith("Warning:"));
    EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
    EXPECT_TRUE(w.rect().contains(warning->geometry()));
    for (QLabel* above : w.findChildren<QLabel*>())
        if (above != warning) {
            EXPECT_FALSE(above->geometry().intersects(warning->geometry())) << above->text().toStdString();
        }
}

// Long work moves the status bar's bar through the port, and a run that ends
// (whole or failed) takes the bar away.
TEST_F(TfrmMainTest, ProgressOfLongWorkShowsInTheStatusBar) {
    QtUserInterface qtUi;
    qtUi.setProgressBar(window->progressBar());
    window->show();
    QProgressBar* bar = window->findChild<QProgressBar*>("pbMain");
    ASSERT_EQ(bar, window->progressBar());
    EXPECT_FALSE(bar->isVisible());
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        try {
            ProgressSteps progress(qtUi, 4);
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(bar->maximum(), 4);
            progress.advance();
            progress.advance();
            EXPECT_EQ(bar->value(), 1);
            if (fails) throw std::runtime_error("the work fails half-way");
            progress.finish();
            EXPECT_EQ(bar->value(), 4);
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(bar->isVisible());
    }
}

TEST(Pictures, EveryStateHasItsTile) {
    for (int i = 0; i < 52; ++i) {
        EXPECT_EQ(statePictureCode(i).size(), 2) << i;
        EXPECT_FALSE(statePicture(i).isNull());
    }
    EXPECT_EQ(statePictureCode(38), "PR");
    EXPECT_EQ(statePictureCode(48), "DC");
    EXPECT_EQ(statePictureCode(0), "AL");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(reportIcon(i).isNull());
}

}  // namespace
}  // namespace taxloom

namespace taxloom {
namespace {

// A first start in an empty home folder: the information message, then the
// Submitter window, whose values land in "Taxloom.ini".
TEST(FirstStart, AsksForTheSubmitterAndStoresIt) {
    std::random_device rd;
    auto home = std::filesystem::temp_directory_path() / ("taxloom-home-" + std::to_string(rd()));
    std::filesystem::create_directories(home);
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("HOMEDRIVE");
    ::unsetenv("HOMEPATH");
    {
        ScriptedUserInterface ui;
        Board board(ui);
        StartUpOptions o;
        o.appPath = home / "app";
        ASSERT_TRUE(StartUp(board, o));
        TfrmMain window(board);
        bool filled = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
            if (!dlg || filled) return;
            dlg->findChild<QLineEdit*>("txtCompany")->setText("Harbor Payroll LLC");
            dlg->findChild<QLineEdit*>("txtPIN")->setText("HARB0001");
            dlg->findChild<QLineEdit*>("txtEmail")->setText("office@harbor.com");
            filled = true;
            dlg->btnOKClick();
        });
        poll.start();
        window.show();
        for (int i = 0; i < 150 && !filled; ++i) QTest::qWait(20);
        QTest::qWait(20);
        poll.stop();
        EXPECT_TRUE(filled);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text.rfind("The submitter information needs to be filled in", 0), 0u);
        IniFile ini(board.folders.IniPath);
        EXPECT_EQ(ini.readString("Data", "Company"), "Harbor Payroll LLC");
        EXPECT_EQ(ini.readString("Data", "PIN"), "HARB0001");
        EXPECT_EQ(ini.readInteger("General", "Build"), 788);
        EXPECT_EQ(board.submitter.SubmitterCompany, "Harbor Payroll LLC");
        window.close();
        EXPECT_FALSE(board.dbMain.isOpen());
    }
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace taxloom

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
