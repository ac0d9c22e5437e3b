// Every window opens at a size where each caption, value, list entry and
// column heading shows whole: at the desktop's default font and at 1.25
// times its size, with an employer whose names are long. A control cut by
// its window, a caption wider than its label, a list entry or a heading
// wider than its column fails the test with the window and the control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

#include "../../fire/FireFixture.h"
#include "../../mainwindow/BoardFixture.h"
#include "editing/gui/EditorWindows.h"
#include "editing/gui/ExportArchiveWindows.h"
#include "editing/gui/TfrmW2Edit.h"
#include "import/gui/TfrmLoadQB.h"
#include "mainwindow/gui/SmallDialogs.h"
#include "mainwindow/gui/TfrmMain.h"
#include "mainwindow/gui/TfrmBuildW2.h"
#include "mainwindow/QuarterOfBoard.h"

namespace taxloom::testing {
namespace {

// Long names that widen every field holding the employer or the payee.
constexpr const char* kLongEmployer = "Wollstonecraft-Abernathy Regional Agricultural Cooperative Society, Inc.";
constexpr const char* kLongPayee = "Bartholomew-Featherstonehaugh Landscaping & Snow Removal Company";

// What does not fit, one line a control.
class FitCheck {
public:
    // The window is only pointed to and must outlive the check.
    explicit FitCheck(QWidget* window) : window_(window) {}

    // Positions are mapped into the window's own coordinates, where the client rectangle starts at
    // 0,0. A check collects every problem it finds and returns them together.
    std::vector<std::string> run() {
        const QRect client = window_->rect();
        for (QWidget* w : window_->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window_) || !visibleOnItsPage(w)) continue;
            const QRect inWindow(w->mapTo(window_, QPoint(0, 0)), w->size());
            // A control in a scroll area is reached by scrolling.
            if (!client.contains(inWindow) && isControl(w) && !inScrollArea(w))
                fail(w, "lies outside the window (" + rect(inWindow) + " in " + rect(client) + ")");
            // Text is checked for every visible widget, including ones that do not count as
            // controls, such as group boxes.
            checkText(w);
        }
        return problems_;
    }

private:
    // Formats a rectangle as "x,y WxH", for example "10,20 300x24".
    static std::string rect(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    bool inScrollArea(QWidget* w) const {
        for (QWidget* p = w->parentWidget(); p && p != window_; p = p->parentWidget())
            if (qobject_cast<QScrollArea*>(p)) return true;
        return false;
    }
    // Only these kinds are reported when they lie outside the window. Containers such as group
    // boxes and tab widgets are left out.
    static bool isControl(QWidget* w) {
        return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
               qobject_cast<QComboBox*>(w) || qobject_cast<QListWidget*>(w) || qobject_cast<QTableWidget*>(w);
    }
    // A control on a tab page that is not the current one is checked when
    // its page is shown (the test shows every page in turn).
    bool visibleOnItsPage(QWidget* w) const {
        // Every ancestor below the window and the widget itself must be shown now, which removes
        // controls on pages not in front.
        for (QWidget* p = w->parentWidget(); p && p != window_; p = p->parentWidget())
            if (!p->isVisible()) return false;
        return w->isVisible();
    }
    std::string name(QWidget* w) const {
        std::string n = w->objectName().toStdString();
        if (n.empty()) n = w->metaObject()->className();
        // A name is the window's class followed by the object name, or by the control's class when
        // it has no name.
        return window_->metaObject()->className() + std::string(" ") + n;
    }
    void fail(QWidget* w, const std::string& what) { problems_.push_back(name(w) + ": " + what); }

    void checkText(QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // Empty labels and labels showing a pixmap have no text to cut.
            if (l->text().isEmpty() || !l->pixmap().isNull()) return;
            if (l->wordWrap()) {
                // A wrapping label needs the height its text takes at its current width; any other
                // label needs its size hint's width.
                if (l->height() < l->heightForWidth(l->width()))
                    fail(w, "\"" + l->text().toStdString() + "\" is cut at the bottom");
            } else if (l->width() < l->sizeHint().width()) {
                fail(w, "\"" + l->text().toStdString() + "\" needs " + std::to_string(l->sizeHint().width()) +
                            " px, has " + std::to_string(l->width()));
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) return;
            if (b->width() < b->sizeHint().width())
                fail(w, "\"" + b->text().toStdString() + "\" needs " + std::to_string(b->sizeHint().width()) +
                            " px, has " + std::to_string(b->width()));
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // The 16 pixels are room for the group box frame around the title.
            const int need = g->fontMetrics().horizontalAdvance(g->title()) + 16;
            if (!g->title().isEmpty() && g->width() < need)
                fail(w, "title \"" + g->title().toStdString() + "\" is cut");
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text().isEmpty()) return;
            // The 8 pixels are taken off for the text margins inside the box.
            const int room = e->contentsRect().width() - 8;
            if (e->fontMetrics().horizontalAdvance(e->text()) > room)
                fail(w, "value \"" + e->text().toStdString() + "\" is cut");
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // The 36 pixels are room for the drop-down arrow and the margins.
            const int need = c->fontMetrics().horizontalAdvance(c->currentText()) + 36;
            if (!c->currentText().isEmpty() && c->width() < need)
                fail(w, "entry \"" + c->currentText().toStdString() + "\" is cut");
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            const int room = list->viewport()->width() - 4;
            for (int i = 0; i < list->count(); ++i) {
                const QString t = list->item(i)->text();
                // Only the first entry too wide for the viewport less 4 pixels is reported for
                // each list.
                if (list->fontMetrics().horizontalAdvance(t) > room) {
                    fail(w, "entry \"" + t.toStdString() + "\" is cut");
                    break;
                }
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            QHeaderView* h = table->horizontalHeader();
            for (int c = 0; c < table->columnCount(); ++c) {
                // Hidden columns are skipped, and a heading is checked only while the header is
                // shown.
                if (table->isColumnHidden(c)) continue;
                if (QTableWidgetItem* head = table->horizontalHeaderItem(c)) {
                    const int need = h->fontMetrics().horizontalAdvance(head->text()) + 12;
                    if (h->isVisible() && table->columnWidth(c) < need)
                        fail(w, "heading \"" + head->text().toStdString() + "\" is cut");
                }
                for (int r = 0; r < table->rowCount(); ++r) {
                    QTableWidgetItem* it = table->item(r, c);
                    if (!it || it->text().isEmpty()) continue;
                    // A cell needs its text width plus 8 pixels: text 95 px wide in a 100 px
                    // column needs 103, so it is cut. Only the first cut cell of each column is
                    // reported.
                    if (table->fontMetrics().horizontalAdvance(it->text()) + 8 > table->columnWidth(c)) {
                        fail(w, "cell \"" + it->text().toStdString() + "\" is cut");
                        break;
                    }
                }
            }
        }
    }

    QWidget* window_;
    std::vector<std::string> problems_;
};

class WindowFit : public FireTest {
protected:
    void SetUp() override {
        FireTest::SetUp();
        // The long employer name goes into both the company and legal names, and the employee has
        // a long name and wages with seven digits before the point.
        db::execSql(db, "UPDATE Company SET sCompanyName = ?, sLegalName = ?", {kLongEmployer, kLongEmployer});
        vendor(7, kLongPayee, "", "", "27-4410583", "19 Canal Street", "Providence", "RI", "02903");
        amounts(7, {{7, "1500.00"}});
        db::execSql(db, R"(INSERT INTO Employee (nKey, sName, sFirstName, sLastName, sSSAN, LoadType)
VALUES (1, 'Maximiliana Wollstonecraft-Abernathy', 'Maximiliana', 'Wollstonecraft-Abernathy', '123-45-6789', 'E'))");
        db::execSql(db, R"(INSERT INTO [W2-RW] (EmpKey, LoadType, FedWages, FedTax, RetirePlan, Statutory, ThirdParty)
VALUES (1, 'E', 1234567.89, 234567.89, 0, 0, '0'))");
        board->LoadCompanyInfo();
        // The desktop font is saved so every scale starts from it and TearDown can put it back.
        defaultFont = QApplication::font();
    }
    void TearDown() override {
        // The font is restored even when a check failed, so later tests start at the default font.
        QApplication::setFont(defaultFont);
        FireTest::TearDown();
    }

    // Opens the window at each font size, shows each of its tab pages and
    // collects what does not fit.
    void expectFits(const std::function<std::unique_ptr<QWidget>()>& make) {
        for (double scale : {1.0, 1.25}) {
            QFont f = defaultFont;
            // A 10 pt default becomes 12.5 pt at the larger scale.
            f.setPointSizeF(defaultFont.pointSizeF() * scale);
            // The font is set before the window is made, so the window lays itself out at that
            // font.
            QApplication::setFont(f);
            std::unique_ptr<QWidget> w = make();
            w->show();
            QTest::qWait(10);
            const QList<QTabWidget*> tabs = w->findChildren<QTabWidget*>();
            std::vector<std::string> all;
            // A problem is kept once, however many pages show the same control.
            auto check = [&] {
                for (const std::string& p : FitCheck(w.get()).run())
                    if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
            };
            check();
            for (QTabWidget* t : tabs)
                for (int i = 0; i < t->count(); ++i) {
                    t->setCurrentIndex(i);
                    QTest::qWait(5);
                    check();
                }
            // Each problem is reported with the scale at which it appeared.
            for (const std::string& p : all) ADD_FAILURE() << p << " (font x" << scale << ")";
            w->hide();
        }
    }

    QFont defaultFont;
};

TEST_F(WindowFit, MainWindow) {
    expectFits([&] {
        auto w = std::make_unique<TfrmMain>(*board);
        w->syncFromBoard();
        return w;
    });
}
TEST_F(WindowFit, LoadQuickBooks) {
    expectFits([&] { return std::make_unique<TfrmLoadQB>(*board); });
}
TEST_F(WindowFit, EmployerEdit) {
    expectFits([&] { return std::make_unique<TfrmEditCompany>(*board); });
}
TEST_F(WindowFit, Edit1099) {
    expectFits([&] {
        auto w = std::make_unique<TfrmEdit1099>(*board);
        w->FormShow();
        return w;
    });
}
TEST_F(WindowFit, PayrollEdit) {
    expectFits([&] { return std::make_unique<TfrmEdit>(*board); });
}
TEST_F(WindowFit, W2Edit) {
    board->CurrentReport = 100;
    expectFits([&] { return std::make_unique<TfrmW2Edit>(*board); });
}
// With an employee chosen, the State / Local page shows the longest
// locality name whole.
TEST_F(WindowFit, W2EditLocalNames) {
    board->CurrentReport = 100;
    board->W2Processed = true;
    db::execSql(db, R"(INSERT INTO [W2-Local] (EmpKey, LoadType, State, LocName, LocType, LocalWage, LocalTax)
VALUES (1, 'E', 'PA', 'Wollstonecraft Township Earned I', 'Local Inco', 1000, 10))");
    expectFits([&] {
        auto w = std::make_unique<TfrmW2Edit>(*board);
        auto* people = w->findChild<QListWidget*>(QStringLiteral("lstPeople"));
        EXPECT_EQ(people->count(), 1);
        // Emitting the click chooses the employee as a mouse click would, so the local list is
        // filled before the window is checked.
        if (people->count() > 0) emit people->itemClicked(people->item(0));
        EXPECT_EQ(w->findChild<QListWidget*>(QStringLiteral("lstLocal"))->count(), 1);
        return w;
    });
}

// The payroll editor over a processed quarter: its list of employees shows
// the longest name whole.
TEST_F(WindowFit, PayrollEditNames) {
    board->ReportIsUnemployment = true;
    board->cboQtr.items = {"1", "2", "3", "4"};
    board->cboQtr.itemIndex = 0;
    board->qtr.UIWageBase = Currency::fromUnits(7000);
    db::execSql(db,
                "INSERT INTO UITR (Id, SSN, FirstName, LastName, Amt1, Excess1, Amt2, Excess2, Amt3, Excess3, Amt4, "
                "Excess4, Weeks) VALUES (1, '111-22-3333', 'Maximiliana', 'Wollstonecraft-Abernathy', 5000, 0, 0, 0, "
                "0, 0, 0, 0, '0')");
    BuildPage2(*board);
    expectFits([&] {
        auto w = std::make_unique<TfrmEdit>(*board);
        // FormCreate must succeed so the editor's list holds the employee.
        EXPECT_TRUE(w->FormCreate());
        return w;
    });
}

TEST_F(WindowFit, CsvFileCreation) {
    expectFits([&] { return std::make_unique<TfrmW2FileSave>(*board); });
}
TEST_F(WindowFit, ArchiveRestore) {
    expectFits([&] { return std::make_unique<TfrmArchive>(*board); });
}
TEST_F(WindowFit, BuildFile) {
    expectFits([&] { return std::make_unique<TfrmBuildW2>(*board, nullptr, dir); });
}
// A report tile's caption that takes two lines breaks between its parts
// ("1095-C/" over "1094-C"), never inside one, at both font sizes.
TEST_F(WindowFit, TileCaptionsBreakBetweenTheirParts) {
    for (double scale : {1.0, 1.25}) {
        QFont f = defaultFont;
        f.setPointSizeF(defaultFont.pointSizeF() * scale);
        QApplication::setFont(f);
        TfrmMain w(*board);
        w.syncFromBoard();
        w.show();
        QTest::qWait(10);
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lvYearly"));
        ASSERT_NE(list, nullptr);
        bool sawSlash = false;
        for (int i = 0; i < list->count(); ++i) {
            const QString text = list->item(i)->text();
            sawSlash = sawSlash || text.contains(QLatin1Char('/'));
            // Laid out as the tile lays out its caption: the grid's width,
            // breaking at word boundaries where it can.
            QTextLayout layout(text, list->font());
            QTextOption o;
            o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(o);
            layout.beginLayout();
            std::vector<int> breaks;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(list->gridSize().width() - 8);
                // Each line's end is a place where the caption breaks.
                breaks.push_back(line.textStart() + line.textLength());
            }
            layout.endLayout();
            // The last line ends at the end of the text, which is not a break.
            breaks.pop_back();
            for (int at : breaks) {
                // The character before each break must be a space, a "/" or a zero-width space
                // (U+200B). A break after "1095-" fails because a "-" precedes it.
                const QChar before = text.at(at - 1);
                EXPECT_TRUE(before.isSpace() || before == QLatin1Char('/') || before == QChar(0x200B))
                    << "\"" << text.toStdString() << "\" breaks after \"" << text.left(at).toStdString() << "\" (font x"
                    << scale << ")";
            }
        }
        // At least one caption must contain a "/", so the test is sure to have checked a caption
        // with two parts.
        EXPECT_TRUE(sawSlash) << "no caption with a \"/\" among the yearly reports";
    }
}

// Each small window is checked at both font sizes.
TEST_F(WindowFit, SmallWindows) {
    expectFits([&] { return std::make_unique<TfrmHideStates>(*board); });
    expectFits([&] { return std::make_unique<TfrmOptions>(*board); });
    expectFits([&] { return std::make_unique<TfrmAbout>(*board); });
}

}  // namespace
}  // namespace taxloom::testing

int main(int argc, char** argv) {
    // The smallest screen the windows are made for, 1366x768 (the offscreen
    // display's own is 800x600); tests/screens checks it at 125% too.
    const std::string config = "/tmp/taxloom-windows-screen-" + std::to_string(::getpid()) + ".json";
    {
        std::ofstream out(config);
        out << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96,
"logicalBaseDpi": 96, "dpr": 1}]})";
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The screen file is used only for the offscreen platform or when none is set; any other
    // platform is left as it is.
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config));
    // QApplication reads the platform and its config file while it is constructed, so the variable
    // must be set before it and the file can be removed right after.
    QApplication app(argc, argv);
    std::remove(config.c_str());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
