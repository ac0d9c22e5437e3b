// The Load QuickBooks window: layout by the check boxes, the notices, the
// run with its log, and the controls disabled while it runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <random>

#include "datastore/CreateTables.h"
#include "import/gui/TfrmLoadQB.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "mainwindow/gui/FileDialogs.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"

namespace taxloom {
namespace {

namespace fs = std::filesystem;

// Records, each time the run lets the window repaint, whether Run could be
// pressed.
class WatchingUserInterface : public ScriptedUserInterface {
public:
    QWidget* window = nullptr;
    std::vector<bool> runEnabled;
    void processEvents() override {
        ScriptedUserInterface::processEvents();
        if (window)
            if (auto* b = window->findChild<QPushButton*>(QStringLiteral("btnQBLoadRun")))
                runEnabled.push_back(b->isEnabled());
    }
};

class LoadQBWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("taxloom-loadqb-" + std::to_string(rd()));
        fs::create_directories(dir);
        ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        db.openFile(":memory:");
        CreateAllTables(db);
        board = std::make_unique<Board>(ui, db);
        board->folders.AppPath = fs::path(TAXLOOM_SOURCE_DIR) / "docs";
        board->folders.IniPath = dir / "Taxloom.ini";
        board->version.MaxQBVersion = 32;
        board->version.AppCaption = "Taxloom25";
        board->txtLateYr.text = "2021";
    }
    void TearDown() override {
        board.reset();
        fs::remove_all(dir);
    }
    template <class T>
    T* child(QWidget& w, const char* name) {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    fs::path dir;
    db::Database db;
    WatchingUserInterface ui;
    std::unique_ptr<Board> board;
};

TEST_F(LoadQBWindowTest, OpensForPayrollWithItsDocumentAndThenTheNotice) {
    TfrmLoadQB w(*board);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Load QuickBooks"));
    EXPECT_TRUE(child<QCheckBox>(w, "chkPayroll")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(w, "txtQBItemList")->text().endsWith(QStringLiteral("/list.csv")));
    EXPECT_EQ(w.document(), "instrPay");
    EXPECT_TRUE(child<QTextBrowser>(w, "memInstr")->toPlainText().contains(QStringLiteral("Payroll Item Listing")));
    EXPECT_TRUE(child<QLineEdit>(w, "txtPayDetail")->isHidden());
    EXPECT_TRUE(child<QProgressBar>(w, "pbFileLoad")->isHidden());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, TfrmLoadQB::kNotice);
    // Said once: the next openings go straight to the window.
    TfrmLoadQB again(*board);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// Each path box has a Browse button whose dialog starts where the box
// points (or in the last folder) and fills the box; "~" is the home folder
// in what is typed; the folder picked is where the next window proposes
// its lists.
TEST_F(LoadQBWindowTest, BrowseFillsEachPathBoxAndTheFolderIsRemembered) {
    const QString home = QString::fromStdString((dir / "home").string());
    fs::create_directories(dir / "home" / "taxloom-try");
    fs::create_directories(dir / "reports");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.toUtf8().constData(), 1);

    std::vector<FilePick> asked;
    std::vector<QString> answers = {QString::fromStdString((dir / "home" / "taxloom-try" / "items.csv").string()),
                                    QString::fromStdString((dir / "reports").string()), QString()};
    const FilePicker saved = filePicker();
    filePicker() = [&](QWidget*, const FilePick& p) {
        asked.push_back(p);
        QString a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    {
        TfrmLoadQB w(*board);
        child<QCheckBox>(w, "chkBigFile")->setChecked(true);
        child<QCheckBox>(w, "chk1099")->setChecked(true);
        w.SetLoadQBLayout();
        auto* items = child<QLineEdit>(w, "txtQBItemList");
        items->setText(QStringLiteral("~/taxloom-try/list.csv"));
        child<QPushButton>(w, "btnBrowseItemList")->click();
        child<QPushButton>(w, "btnBrowsePayDetail")->click();
        auto* s1099 = child<QLineEdit>(w, "txt1099");
        const QString before = s1099->text();
        child<QPushButton>(w, "btnBrowse1099")->click();  // cancelled

        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[0].kind, PickKind::OpenFile);
        EXPECT_EQ(asked[0].start, home + QStringLiteral("/taxloom-try/list.csv"));
        EXPECT_EQ(asked[1].kind, PickKind::Folder);
        EXPECT_EQ(asked[2].kind, PickKind::OpenFile);
        // Each Browse opens where the clerk last picked any of the lists:
        // the folder of the listing, then the reports' folder with the
        // 1099 list's own name.
        EXPECT_EQ(asked[1].start, home + QStringLiteral("/taxloom-try"));
        EXPECT_EQ(asked[2].start.toStdString(),
                  (dir / "reports" / QFileInfo(before).fileName().toStdString()).string());
        EXPECT_EQ(items->text(), home + QStringLiteral("/taxloom-try/items.csv"));
        EXPECT_EQ(child<QLineEdit>(w, "txtPayDetail")->text(), QString::fromStdString((dir / "reports").string()));
        EXPECT_EQ(s1099->text(), before);

        // A typed "~" reaches the run expanded: the missing file is named by
        // its full path.
        items->setText(QStringLiteral("~/taxloom-try/none.csv"));
        child<QCheckBox>(w, "chkBigFile")->setChecked(false);
        child<QCheckBox>(w, "chk1099")->setChecked(false);
        w.btnQBLoadRunClick();
        bool named = false;
        for (const auto& m : ui.messages)
            named = named || m.text.find(home.toStdString() + "/taxloom-try/none.csv") != std::string::npos;
        EXPECT_TRUE(named);
    }
    // The next window proposes the lists and boxes of the last run ("~"
    // as it was read).
    TfrmLoadQB next(*board);
    EXPECT_EQ(child<QLineEdit>(next, "txtQBItemList")->text(),
              QString::fromStdString((dir / "home" / "taxloom-try" / "none.csv").string()));
    EXPECT_FALSE(child<QCheckBox>(next, "chk1099")->isChecked());
    filePicker() = saved;
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(LoadQBWindowTest, CheckBoxesChooseTheDocumentAndThePathFields) {
    TfrmLoadQB w(*board);
    auto* big = child<QCheckBox>(w, "chkBigFile");
    auto* pay = child<QCheckBox>(w, "chkPayroll");
    auto* m1099 = child<QCheckBox>(w, "chk1099");
    QTest::mouseClick(big, Qt::LeftButton, {}, QPoint(5, big->height() / 2));
    EXPECT_EQ(w.document(), "instrPayLarge");
    EXPECT_FALSE(child<QLineEdit>(w, "txtPayDetail")->isHidden());
    EXPECT_FALSE(child<QCheckBox>(w, "chkHours")->isHidden());
    EXPECT_FALSE(child<QLabel>(w, "lblPayDetail")->isHidden());

    // "Large File" alone: nothing changes.
    QTest::mouseClick(pay, Qt::LeftButton, {}, QPoint(5, pay->height() / 2));
    EXPECT_EQ(w.document(), "instrPayLarge");
    EXPECT_FALSE(child<QLineEdit>(w, "txtQBItemList")->isHidden());

    struct Case {
        bool pay, big, m1099;
        const char* doc;
    };
    for (const auto& c : std::vector<Case>{{false, false, true, "instr1099"},
                                           {true, false, true, "instrPay1099"},
                                           {true, true, true, "instrPayLarge1099"},
                                           {true, false, false, "instrPay"}}) {
        pay->setChecked(c.pay);
        big->setChecked(c.big);
        m1099->setChecked(c.m1099);
        w.SetLoadQBLayout();
        EXPECT_EQ(w.document(), c.doc);
        EXPECT_EQ(child<QLineEdit>(w, "txt1099")->isHidden(), !c.m1099);
        EXPECT_EQ(child<QLineEdit>(w, "txtQBItemList")->isHidden(), !c.pay);
        EXPECT_FALSE(child<QTextBrowser>(w, "memInstr")->toPlainText().contains(QStringLiteral("not found"))) << c.doc;
    }
}

// Every caption is shown whole, inside the window and clear of the other
// controls, in each layout of the check boxes and whatever the desktop's font.
TEST_F(LoadQBWindowTest, NoCaptionIsCutInAnyLayout) {
    const QFont desktopFont = QApplication::font();
    for (int pointSize : {9, 12}) {
        QFont font = desktopFont;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        TfrmLoadQB w(*board);
        auto* pay = child<QCheckBox>(w, "chkPayroll");
        auto* big = child<QCheckBox>(w, "chkBigFile");
        auto* m1099 = child<QCheckBox>(w, "chk1099");
        pay->setChecked(true);
        big->setChecked(true);
        m1099->setChecked(true);
        w.SetLoadQBLayout();
        w.show();
        QTest::qWait(20);
        const QRect client = w.rect();
        std::vector<QWidget*> shown;
        for (QWidget* c : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (c->isHidden() || c->objectName().isEmpty()) continue;
            shown.push_back(c);
            const std::string name = c->objectName().toStdString();
            EXPECT_TRUE(client.contains(c->geometry())) << name << " at " << pointSize << " pt";
            if (qobject_cast<QLabel*>(c) || qobject_cast<QCheckBox*>(c) || qobject_cast<QPushButton*>(c)) {
                EXPECT_GE(c->width(), c->sizeHint().width()) << name << " at " << pointSize << " pt";
            }
        }
        EXPECT_GE(shown.size(), 15u);
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
        // The window keeps its size as the path rows come and go.
        const QSize size = w.size();
        big->setChecked(false);
        m1099->setChecked(false);
        w.SetLoadQBLayout();
        QTest::qWait(10);
        EXPECT_EQ(w.size(), size);
        EXPECT_GE(w.width(), 523);
        EXPECT_GE(w.height(), 514);
    }
    QApplication::setFont(desktopFont);
}

TEST_F(LoadQBWindowTest, MultipleFilesShowsItsNoticeOnlyWhenTicked) {
    TfrmLoadQB w(*board);
    auto* multi = child<QCheckBox>(w, "chkMulti");
    QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(5, multi->height() / 2));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, TfrmLoadQB::kMultiNotice);
    QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(5, multi->height() / 2));
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(LoadQBWindowTest, RunShowsTheLogWithTheControlsDisabledAndCloseWritesTheStatus) {
    fs::copy_file(fs::path(TAXLOOM_TEST_DATA) / "import" / "items.csv", dir / "items.csv");
    qbfc::ScopedRequestProcessor scoped(
        std::make_shared<qbfc::CompanyFileProcessor>(fs::path(TAXLOOM_TEST_DATA) / "import" / "company.qbxml"));
    TfrmLoadQB w(*board);
    ui.window = &w;
    child<QLineEdit>(w, "txtQBItemList")->setText(QString::fromStdString((dir / "items.csv").string()));
    QTest::mouseClick(child<QPushButton>(w, "btnQBLoadRun"), Qt::LeftButton);

    EXPECT_EQ(child<QLabel>(w, "lblInstr")->text(), QStringLiteral("Log:"));
    QString log = child<QTextBrowser>(w, "memInstr")->toPlainText();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Create the session...\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Adding company - Harbor & Sons, Inc.\n"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("The Data is LOADED! Close this form and select a report...")))
        << log.toStdString();
    EXPECT_TRUE(w.lastResult().completed());
    ASSERT_FALSE(ui.runEnabled.empty());
    // Disabled at every repaint during the run, enabled again after it.
    EXPECT_EQ(std::count(ui.runEnabled.begin(), ui.runEnabled.end(), true), 0);
    EXPECT_TRUE(child<QPushButton>(w, "btnQBLoadRun")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(w, "chkPayroll")->isEnabled());
    EXPECT_FALSE(ui.busy);

    // A check box loads a document again in place of the log.
    QTest::mouseClick(child<QCheckBox>(w, "chk1099"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(w.document(), "instrPay1099");
    EXPECT_FALSE(child<QTextBrowser>(w, "memInstr")->toPlainText().contains(QStringLiteral("Create the session")));

    QTest::mouseClick(child<QPushButton>(w, "btnQBClose"), Qt::LeftButton);
    // After a completed load the status line names what is loaded.
    EXPECT_EQ(ui.lastStatus().rfind("Loaded: ", 0), 0u) << ui.lastStatus();
    ui.window = nullptr;
}

TEST_F(LoadQBWindowTest, TheHookShowsTheWindowModally) {
    InstallImportWindowHooks(*board);
    ASSERT_TRUE(board->hooks.TfrmLoadQB);
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TfrmLoadQB*>(top))
                d->findChild<QPushButton*>(QStringLiteral("btnQBClose"))->click();
    });
    board->hooks.TfrmLoadQB(*board);
    EXPECT_EQ(ui.lastStatus(), "Select a report...");
}

}  // namespace
}  // namespace taxloom

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
