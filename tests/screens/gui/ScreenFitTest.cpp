// Every window opens inside the available area of the screen, with its
// buttons and the main window's status line in view, on the screens users
// have: 1366x768, 1366x768 at 125% and 1920x1080 at 125%. The W2 grid that
// is taller than the window shows the first row still to fill after a
// Process that names it.
//
// A screen is fixed when the program starts, so this program runs itself
// once per screen (the offscreen display's screen size and Qt's scale
// factor) and passes when every run passes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../../fire/FireFixture.h"
#include "editing/gui/EditorWindows.h"
#include "editing/gui/ExportArchiveWindows.h"
#include "editing/gui/TfrmW2Edit.h"
#include "import/gui/TfrmLoadQB.h"
#include "mainwindow/gui/SmallDialogs.h"
#include "mainwindow/gui/TfrmMain.h"
#include "mainwindow/gui/TfrmBuildW2.h"

namespace taxloom::testing {
namespace {

std::string rect(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class ScreenFit : public FireTest {
protected:
    QRect area() const { return QApplication::primaryScreen()->availableGeometry(); }

    // The window within the screen, each named control within the window.
    void expectInside(QWidget* w, const std::vector<const char*>& controls) {
        w->show();
        QTest::qWait(10);
        const std::string name = w->metaObject()->className();
        EXPECT_TRUE(area().contains(w->frameGeometry()))
            << name << " at " << rect(w->frameGeometry()) << " on a screen of " << rect(area());
        for (const char* c : controls) {
            auto* child = w->findChild<QWidget*>(QString::fromLatin1(c));
            ASSERT_NE(child, nullptr) << name << " " << c;
            const QRect inWindow(child->mapTo(w, QPoint(0, 0)), child->size());
            EXPECT_TRUE(child->isVisible()) << name << " " << c;
            EXPECT_TRUE(w->rect().contains(inWindow))
                << name << " " << c << " at " << rect(inWindow) << " in " << rect(w->rect());
        }
        w->hide();
    }
};

TEST_F(ScreenFit, MainWindowWithItsButtonsAndStatusLine) {
    board->CurrentReport = 0;
    ASSERT_TRUE(board->chooseYearly("W2"));
    TfrmMain w(*board);
    w.syncFromBoard();
    expectInside(&w, {"btnProcess", "btnPrint", "btnExport", "stbMain", "veRpt", "pnlUnemploy", "pnlYearly"});
}

// Process names the rows still empty; the first of them comes into view.
TEST_F(ScreenFit, ProcessBringsTheFirstEmptyRowIntoView) {
    ASSERT_TRUE(board->chooseYearly("W2"));
    for (const ParamRow& r : std::vector<ParamRow>(board->veRpt.rows()))
        if (r.value.empty() && r.caption != "Report To Print") board->veRpt.setValue(r.caption, "x");
    board->veRpt.setValue("Report To Print", "");
    TfrmMain w(*board);
    w.syncFromBoard();
    w.show();
    QTest::qWait(10);
    w.findChild<QPushButton*>(QStringLiteral("btnProcess"))->click();
    QTest::qWait(10);
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("veRpt"));
    ASSERT_GE(grid->currentRow(), 0);
    EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("Report To Print"));
    const QRect cell = grid->visualItemRect(grid->item(grid->currentRow(), 1));
    EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << rect(cell) << " in " << rect(grid->viewport()->rect());
}

TEST_F(ScreenFit, Dialogs) {
    board->CurrentReport = 100;
    board->W2Processed = true;
    {
        TfrmLoadQB w(*board);
        expectInside(&w, {"btnQBLoadRun", "btnQBClose", "btnBrowseItemList"});
    }
    {
        TfrmW2Edit w(*board);
        expectInside(&w, {"pgMain", "sbMain"});
    }
    {
        TfrmArchive w(*board);
        expectInside(&w, {"btnArchive", "btnRestore"});
    }
    {
        TfrmEdit w(*board);
        expectInside(&w, {"btnSave", "btnClose"});
    }
    {
        TfrmEdit1099 w(*board);
        w.FormShow();
        expectInside(&w, {});
    }
    {
        TfrmW2FileSave w(*board);
        expectInside(&w, {"btnCreate", "btnClose", "btnBrowse"});
    }
    {
        TfrmBuildW2 w(*board, nullptr, dir);
        expectInside(&w, {"btnBuild", "btnClose", "btnFile"});
    }
    {
        TfrmHideStates w(*board);
        expectInside(&w, {});
    }
}

}  // namespace
}  // namespace taxloom::testing

namespace {

struct Screen {
    const char* name;
    int width, height;
    const char* scale;
};
constexpr Screen kScreens[] = {
    {"1366x768", 1366, 768, "1"}, {"1366x768 at 125%", 1366, 768, "1.25"}, {"1920x1080 at 125%", 1920, 1080, "1.25"}};

}  // namespace

int main(int argc, char** argv) {
    if (const char* which = std::getenv("TAXLOOM_TEST_SCREEN")) {
        std::fprintf(stderr, "On the screen %s:\n", which);
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    int failed = 0;
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(" '") + argv[i] + "'";
    for (const Screen& s : kScreens) {
        const std::string config = "/tmp/taxloom-screen-" + std::to_string(::getpid()) + "-" + std::to_string(s.width) +
                                   "-" + s.scale + ".json";
        {
            std::ofstream out(config);
            out << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" << s.width << R"(, "height": )"
                << s.height << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        }
        const std::string command = "TAXLOOM_TEST_SCREEN='" + std::string(s.name) +
                                    "' QT_QPA_PLATFORM='offscreen:configfile=" + config +
                                    "' QT_SCALE_FACTOR=" + s.scale + " '" + argv[0] + "'" + args;
        if (std::system(command.c_str()) != 0) ++failed;
        std::remove(config.c_str());
    }
    return failed == 0 ? 0 : 1;
}
