// Every window worked from the keyboard alone: Tab reaches each control a
// user can change and is never trapped, read-only boxes look read-only and
// Tab passes them by, Enter presses the dialog's default button (the one of
// the part being typed in), Escape closes without saving, and the main
// window answers Ctrl+Q, F1 and Ctrl+P.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>

#include "../../fire/FireFixture.h"
#include "../../mainwindow/BoardFixture.h"
#include "editing/gui/EditorWindows.h"
#include "editing/gui/ExportArchiveWindows.h"
#include "editing/gui/TfrmW2Edit.h"
#include "editing/gui/W2ReportsWindows.h"
#include "import/gui/TfrmLoadQB.h"
#include "mainwindow/SmallWindows.h"
#include "mainwindow/gui/FileDialogs.h"
#include "mainwindow/gui/SmallDialogs.h"
#include "mainwindow/gui/TfrmMain.h"
#include "platform/ini/IniFile.h"
#include "platform/report/gui/ReportRenderer.h"
#include "mainwindow/gui/TfrmBuildW2.h"
#include "mainwindow/QuarterOfBoard.h"

namespace taxloom::testing {
namespace {

// Builds the label that failure messages use: the object name, or, when it has none, the parent's
// name and a "/", then the class in parentheses. An unnamed QLineEdit under "grpA" gives
// "grpA/(QLineEdit)", and null gives "(nothing)". Tests compare these labels rather than pointers,
// so a mismatch prints readable names even when one side is null.
std::string nameOf(const QWidget* w) {
    if (!w) return "(nothing)";
    std::string n = w->objectName().toStdString();
    if (n.empty() && w->parentWidget()) n = w->parentWidget()->objectName().toStdString() + "/";
    return n + "(" + w->metaObject()->className() + ")";
}

// The window in front and active, as a user's window is.
void activate(QWidget* w) {
    // The window is shown before it is activated, because an unshown window cannot become active.
    // A failed wait returns from this helper only, so the calling test goes on and reports its own
    // failures.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << nameOf(w);
}

// Keys go to the widget with the focus, or to the active window when nothing has it, so each key
// lands where a user's key would.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    // The short wait lets posted events such as focus changes and queued slots run before the
    // caller looks at the result.
    QTest::qWait(5);
}

// A control the user can change, in view.
bool isInput(QWidget* w, QWidget* window) {
    // A control counts only if it would be visible in the window, is enabled and accepts focus
    // from Tab.
    if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) return false;
    // Every ancestor below the window must also be shown right now, so controls on a page that is
    // not in front are left to that page's own round.
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (!p->isVisible()) return false;
    // Line edits and plain text edits count only while they are editable; read-only boxes are
    // checked separately as boxes that must not be Tab stops.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->isReadOnly();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return !t->isReadOnly();
    // Buttons, combo boxes, item views and tab bars count; any other widget, such as a label or a
    // frame, is never an input.
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           qobject_cast<QTabBar*>(w);
}

// Tab from the first control round to it again: what it visits, or a
// failure where it stops or runs away.
std::vector<QWidget*> tabRound(QWidget* window, const std::string& where) {
    // The first input is taken in findChildren order, which follows the order the children were
    // created, not the Tab order.
    QWidget* first = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (isInput(w, window)) {
            first = w;
            break;
        }
    // A window with no input gives an empty round and no failure.
    if (!first) return {};
    // Tab is given as the focus reason so the widget reacts as it does when Tab reaches it.
    first->setFocus(Qt::TabFocusReason);
    QTest::qWait(5);
    std::vector<QWidget*> seen;
    // The round starts from the widget that actually holds the focus, which can be a focus proxy
    // rather than the first control.
    QWidget* start = QApplication::focusWidget();
    // The 300 presses bound a round that never closes, so the test fails instead of hanging.
    for (int i = 0; i < 300; ++i) {
        QWidget* now = QApplication::focusWidget();
        // Focus that is lost, or that moves into another top-level window, means Tab escaped the
        // window.
        if (!now || now->window() != window) {
            ADD_FAILURE() << where << ": Tab left the window after " << nameOf(seen.empty() ? nullptr : seen.back());
            return seen;
        }
        // Reaching the start again after at least one press closes the round, and the start is
        // recorded only once.
        if (i > 0 && now == start) return seen;
        // Only the same widget twice in a row counts as trapped, for example a box that swallows
        // Tab. A cycle among several widgets that never returns to the start runs out the 300
        // presses and fails below.
        if (!seen.empty() && seen.back() == now) {
            ADD_FAILURE() << where << ": Tab is trapped in " << nameOf(now);
            return seen;
        }
        seen.push_back(now);
        press(Qt::Key_Tab);
    }
    ADD_FAILURE() << where << ": Tab never came back to " << nameOf(start);
    return seen;
}

// Every input in view (on each tab page in turn) is reached by Tab, and no
// read-only box is a Tab stop or looks like a field to type in.
void expectKeyboardReachable(QWidget* window) {
    // Each input must be reached by a Tab round, either itself or through its focus proxy. Each
    // visible read-only line edit must be skipped by Tab and must not paint its base in the
    // application's default base colour.
    activate(window);
    auto walk = [&](const std::string& where) {
        std::vector<QWidget*> seen = tabRound(window, where);
        std::set<QWidget*> reached(seen.begin(), seen.end());
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // A control counts as reached when its focus proxy was visited, since focus lands on
            // the proxy and never on the control itself.
            if (isInput(w, window) && !reached.count(w) && !reached.count(w->focusProxy()))
                ADD_FAILURE() << where << ": Tab never reaches " << nameOf(w);
            if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly() && e->isVisibleTo(window)) {
                if (reached.count(e)) ADD_FAILURE() << where << ": Tab stops at the read-only " << nameOf(e);
                // Equal base colours mean the read-only box is drawn like an editable one.
                if (e->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Base))
                    ADD_FAILURE() << where << ": the read-only " << nameOf(e) << " looks like a field to type in";
            }
        }
    };
    // The window's class name leads every message, with the page title added for tab pages.
    const std::string name = window->metaObject()->className();
    walk(name);
    // The first walk covers the current page of every tab widget. Each page is then brought to the
    // front in turn and walked again, so a control is checked on every page where it appears.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(5);
            walk(name + " page \"" + tabs->tabText(i).toStdString() + "\"");
        }
    // Hiding the window leaves the next window free to become active.
    window->hide();
}

// Returns the first visible default push button in findChildren order, or null when there is none.
// In a QDialog this is the button that Enter presses.
QPushButton* defaultButton(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible()) return b;
    return nullptr;
}

// Looks a child up by object name. When none is found it records a failure that names it and
// returns null.
template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Types into a box as a user does: focus, select all, type.
void typeInto(QWidget* window, const char* box, const QString& text) {
    // The focus is set first so that a later Tab or Return leaves the box the way a user leaving
    // it would. Selecting all makes the typed text replace the old value.
    auto* e = child<QLineEdit>(window, box);
    e->setFocus(Qt::TabFocusReason);
    QTest::qWait(5);
    e->selectAll();
    // Each character is sent as a key event, so the widget's own key and text handlers run.
    QTest::keyClicks(e, text);
}

// Fixture holding one payee with key 7, whose amount 1500.00 the 1099 test later finds in c2_Box7,
// and one employee with a W-2 wage row and a state row.
class Keyboard : public FireTest {
protected:
    void SetUp() override {
        FireTest::SetUp();
        vendor(7, "O'Malley Plumbing", "", "", "27-4410583", "19 Canal Street", "Providence", "RI", "02903");
        amounts(7, {{7, "1500.00"}});
        db::execSql(db, R"(INSERT INTO Employee (nKey, sName, sFirstName, sLastName, sSSAN, LoadType)
VALUES (1, 'Jane Doe', 'Jane', 'Doe', '123-45-6789', 'E'))");
        db::execSql(db, R"(INSERT INTO [W2-RW] (EmpKey, LoadType, FedWages, FedTax, RetirePlan, Statutory, ThirdParty)
VALUES (1, 'E', 50000, 5000, 0, 0, '0'))");
        db::execSql(db,
                    "INSERT INTO [W2-RS] (EmpKey, LoadType, State, TaxWages, IncomeTax) "
                    "VALUES (1, 'E', 'PA', 50000, 1535)");
        // Company information is loaded after the inserts, so the board reflects these rows.
        board->LoadCompanyInfo();
    }

    // The payroll editor over one processed employee.
    void payrollRows() {
        // Sets the board up for the unemployment report in the first quarter with a wage base of
        // 7000, adds one UITR row whose first-quarter amount is 5000, then builds the page that
        // the payroll editor reads.
        board->ReportIsUnemployment = true;
        board->cboQtr.items = {"1", "2", "3", "4"};
        board->cboQtr.itemIndex = 0;
        board->qtr.UIWageBase = Currency::fromUnits(7000);
        db::execSql(db,
                    "INSERT INTO UITR (Id, SSN, FirstName, LastName, Amt1, Excess1, Amt2, Excess2, Amt3, Excess3, "
                    "Amt4, Excess4, Weeks) VALUES (1, '111-22-3333', 'Ann', 'Baker', 5000, 0, 0, 0, 0, 0, 0, 0, '0')");
        BuildPage2(*board);
    }
};

// Each window lives in its own block, so it is destroyed before the next one opens and cannot keep
// the focus.
TEST_F(Keyboard, TabReachesEveryControlOfEveryWindow) {
    {
        TfrmMain w(*board);
        w.syncFromBoard();
        // The main window's grid must be in view, or its walk would pass over the grid without
        // checking it.
        ASSERT_TRUE(child<QTableWidget>(&w, "veRpt")->isVisibleTo(&w));  // the 1099's rows
        expectKeyboardReachable(&w);
    }
    {
        TfrmLoadQB w(*board);
        expectKeyboardReachable(&w);
    }
    {
        TfrmEditCompany w(*board);
        expectKeyboardReachable(&w);
    }
    {
        TfrmEdit1099 w(*board);
        // FormShow fills the window before its controls are walked.
        w.FormShow();
        expectKeyboardReachable(&w);
    }
    {
        TfrmW2FileSave w(*board);
        expectKeyboardReachable(&w);
    }
    {
        TfrmArchive w(*board);
        expectKeyboardReachable(&w);
    }
    {
        TfrmBuildW2 w(*board, nullptr, dir);
        expectKeyboardReachable(&w);
    }
    {
        TfrmHideStates w(*board);
        expectKeyboardReachable(&w);
    }
    {
        TfrmOptions w(*board);
        expectKeyboardReachable(&w);
    }
    {
        TfrmAbout w(*board);
        expectKeyboardReachable(&w);
    }
    {
        // The report and processed flags are set before construction, so the W-2 editor opens over
        // data.
        board->CurrentReport = 100;
        board->W2Processed = true;
        TfrmW2Edit w(*board);
        expectKeyboardReachable(&w);
    }
    {
        payrollRows();
        TfrmEdit w(*board);
        // FormCreate must succeed, or the payroll editor has no rows to walk.
        ASSERT_TRUE(w.FormCreate());
        expectKeyboardReachable(&w);
    }
}

// Each dialog's Enter button, and Escape closing it as its Close or Cancel
// button does.
TEST_F(Keyboard, EachDialogHasItsEnterButtonAndEscapeClosesIt) {
    // One dialog to test: its title for the trace, a maker, the control that gets the focus and
    // the button that Enter must press.
    struct Case {
        const char* window;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* focus;  // the box the user types in
        const char* enterButton;
    };
    const Case cases[] = {
        {"Load QuickBooks", [&] { return std::make_unique<TfrmLoadQB>(*board); }, "txtQBItemList", "btnQBLoadRun"},
        {"Employer Edit", [&] { return std::make_unique<TfrmEditCompany>(*board); }, "s1_sPhone", "btnSave"},
        {"1099 Edit",
         [&] {
             auto w = std::make_unique<TfrmEdit1099>(*board);
             w->FormShow();
             return w;
         },
         "s1_Name", "btnDemoSave"},
        {"CSV File Creation", [&] { return std::make_unique<TfrmW2FileSave>(*board); }, "txtDelimiter", "btnCreate"},
        {"Archive/Restore", [&] { return std::make_unique<TfrmArchive>(*board); }, "txtFedId", "btnArchive"},
        {"Build File", [&] { return std::make_unique<TfrmBuildW2>(*board, nullptr, dir); }, "txtPath", "btnBuild"},
        {"Submitter Edit", [&] { return std::make_unique<TfrmOptions>(*board); }, "txtCompany", "btnOK"},
        {"Hide States", [&] { return std::make_unique<TfrmHideStates>(*board); }, "lstStates", "btnOk"},
        {"About", [&] { return std::make_unique<TfrmAbout>(*board); }, "btnOK", "btnOK"},
        {"Print Reports",
         [&] {
             auto w = std::make_unique<TfrmPrintEmpSel>(*board, ReportOutput{});
             w->setAttribute(Qt::WA_DeleteOnClose, false);  // owned here
             return w;
         },
         "chkPrintAll", "btnPrint"},
        {"W2 Edit",
         [&] {
             board->CurrentReport = 100;
             board->W2Processed = true;
             auto w = std::make_unique<TfrmW2Edit>(*board);
             // With its "W2 File" chosen the window may close.
             w->findChild<QComboBox*>(QStringLiteral("veParamW2File"))
                 ->setCurrentText(QStringLiteral("Social Security"));
             return w;
         },
         "s1_sFirstName", "btnDemoSave"},
        {"Edit Payroll Data",
         [&] {
             payrollRows();
             auto w = std::make_unique<TfrmEdit>(*board);
             w->FormCreate();
             return w;
         },
         "txtLast", "btnSave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<QDialog> w = c.make();
        activate(w.get());
        // The focus goes into the named box first, because in these windows the default button
        // depends on the part being typed in.
        child<QWidget>(w.get(), c.focus)->setFocus(Qt::TabFocusReason);
        QTest::qWait(5);
        QPushButton* enter = defaultButton(w.get());
        EXPECT_EQ(nameOf(enter), nameOf(child<QPushButton>(w.get(), c.enterButton)));
        // Escape must hide the dialog and leave its result Rejected, as its Close or Cancel button
        // does.
        press(Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << "Escape left the window open";
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
}

TEST_F(Keyboard, EscapeSavesNothingAndEnterSaves) {
    // The stored legal name is read first, so the Escape case can be checked against it.
    const std::string legal = db::scalar(db, "SELECT sLegalName FROM Company").asString();
    {
        TfrmEditCompany w(*board);
        activate(&w);
        typeInto(&w, "s1_sLegalName", QStringLiteral("Typed But Not Saved"));
        press(Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
    // After Escape both the database and the board still hold the old name.
    EXPECT_EQ(db::scalar(db, "SELECT sLegalName FROM Company").asString(), legal);
    EXPECT_EQ(board->employer.EmployerLegalName, legal);
    {
        TfrmEditCompany w(*board);
        activate(&w);
        typeInto(&w, "s1_sLegalName", QStringLiteral("Smith & O'Neil"));
        // Return presses the default Save, which accepts the dialog and writes the new name.
        press(Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_EQ(db::scalar(db, "SELECT sLegalName FROM Company").asString(), "Smith & O'Neil");

    // The submitter company is kept both on the board and in stored entries; Escape must change
    // neither.
    const std::string company = board->submitter.SubmitterCompany;
    const std::string stored = ReadSubmitterEntries(*board).txtCompany;
    {
        TfrmOptions w(*board);
        activate(&w);
        typeInto(&w, "txtCompany", QStringLiteral("Not Kept LLC"));
        press(Qt::Key_Escape);
    }
    EXPECT_EQ(board->submitter.SubmitterCompany, company);
    EXPECT_EQ(ReadSubmitterEntries(*board).txtCompany, stored);
    {
        TfrmOptions w(*board);
        activate(&w);
        typeInto(&w, "txtCompany", QStringLiteral("Kept LLC"));
        press(Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(ReadSubmitterEntries(*board).txtCompany, "Kept LLC");
    EXPECT_EQ(board->submitter.SubmitterCompany, "Kept LLC");

    // Hide States: a state unticked, then Escape: the list is as it was.
    const auto before = ReadHideStates(*board);
    {
        TfrmHideStates w(*board);
        activate(&w);
        auto* list = child<QListWidget>(&w, "lstStates");
        list->setFocus();
        list->setCurrentRow(0);
        press(Qt::Key_Space);
        // Checks that Space really flipped the first state's tick against its stored visibility,
        // which assumes the list's rows are in the order ReadHideStates gives.
        ASSERT_NE(list->item(0)->checkState() == Qt::Checked, before[0].Visible);
        press(Qt::Key_Escape);
    }
    const auto after = ReadHideStates(*board);
    ASSERT_EQ(after.size(), before.size());
    // Every state's stored visibility must match its value from before the tick and the Escape.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Visible, before[i].Visible) << after[i].StateName;

    // Build File: Escape writes nothing.
    {
        TfrmBuildW2 w(*board, nullptr, dir);
        activate(&w);
        // The target path is read from the window before Escape, and the file must still not exist
        // after it.
        const std::filesystem::path target = w.txtPath->text().toStdString();
        press(Qt::Key_Escape);
        EXPECT_FALSE(std::filesystem::exists(target)) << target;
    }
}

// The 1099 and W-2 windows save by page: Enter presses the Save of the page
// (or group) the user is typing in.
TEST_F(Keyboard, EnterSavesThePartBeingTypedIn) {
    {
        TfrmEdit1099 w(*board);
        w.FormShow();
        activate(&w);
        auto* people = child<QListWidget>(&w, "lstPeople");
        people->setFocus();
        people->setCurrentRow(0);
        // Return on the payee list chooses the payee and fills its amounts. It does not press a
        // default button, so the window stays open.
        press(Qt::Key_Return);  // chooses the payee
        EXPECT_EQ(child<QLineEdit>(&w, "c2_Box7")->text(), QStringLiteral("1500.00"));
        EXPECT_TRUE(w.isVisible());
        child<QTabWidget>(&w, "pgMain")->setCurrentIndex(1);
        typeInto(&w, "c2_Box7", QStringLiteral("1750.50"));
        // With the focus on the amounts page, the default button is that page's Save.
        EXPECT_EQ(nameOf(defaultButton(&w)), nameOf(child<QPushButton>(&w, "btn1099Save")));
        press(Qt::Key_Return);
        // The typed amount reaches the payee's row in Misc1099, and the window stays open because
        // a page's Save does not close it.
        EXPECT_EQ(db::scalar(db, "SELECT Box7 FROM Misc1099 WHERE Id = 7").asCurrency(), Currency::parse("1750.50"));
        EXPECT_TRUE(w.isVisible());
    }
    board->CurrentReport = 100;
    board->W2Processed = true;
    TfrmW2Edit w(*board);
    activate(&w);
    auto* people = child<QListWidget>(&w, "lstPeople");
    people->setFocus();
    people->setCurrentRow(0);
    // In the W-2 editor Space on the list chooses the employee and fills the first page.
    press(Qt::Key_Space);  // chooses the employee
    ASSERT_EQ(child<QLineEdit>(&w, "s1_sFirstName")->text(), QStringLiteral("Jane"));
    auto* pages = child<QTabWidget>(&w, "pgMain");
    const std::pair<const char*, const char*> parts[] = {{"s1_sCity", "btnDemoSave"},
                                                         {"c2_FedTax", "btnW2Save"},
                                                         {"s3_AcctNo", "btnStateSave"},
                                                         {"c4_LocalTax", "btnLocalSave"}};
    for (auto [box, save] : parts) {
        // Picks the page from the box name: "s1_" goes to page 0 and a "2" in the second place
        // goes to page 1. Anything else goes to page 2, so "s1_sCity" maps to 0, "c2_FedTax" to 1,
        // and both "s3_AcctNo" and "c4_LocalTax" to 2.
        pages->setCurrentIndex(box[0] == 's' && box[1] == '1' ? 0 : box[1] == '2' ? 1 : 2);
        child<QLineEdit>(&w, box)->setFocus(Qt::TabFocusReason);
        QTest::qWait(5);
        EXPECT_EQ(nameOf(defaultButton(&w)), nameOf(child<QPushButton>(&w, save))) << box;
    }
    pages->setCurrentIndex(1);
    typeInto(&w, "c2_FedWages", QStringLiteral("52000.10"));
    // Enter on the keypad must save as Return does.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    // The save is confirmed by the status panel's text, by staying on the same page and by the new
    // wages in wrkW2Edit.
    EXPECT_EQ(w.model().sbPanel0, " W2 data has been saved");
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM wrkW2Edit WHERE EmpKey = 1").asCurrency(),
              Currency::parse("52000.10"));
}

// The payroll editor: a text that is no amount is named in a plain message
// and the box goes back to its last good value; Enter takes a value as
// leaving the box does.
TEST_F(Keyboard, PayrollEditorRefusesABadAmountPlainlyAndRestoresIt) {
    payrollRows();
    TfrmEdit w(*board);
    ASSERT_TRUE(w.FormCreate());
    activate(&w);
    auto* list = child<QListWidget>(&w, "lstStaff");
    list->setFocus();
    list->setCurrentRow(0);
    // Return on the staff list chooses the one employee, whose first-quarter amount shows as
    // 5000.00.
    press(Qt::Key_Return);
    ASSERT_EQ(child<QLineEdit>(&w, "txt1Amt")->text(), QStringLiteral("5000.00"));

    struct Bad {
        const char* box;
        const char* caption;
        const char* text;
    };
    // Each case pairs a box and its caption with a text that is not an amount.
    for (const Bad& b : {Bad{"txt2Amt", "Qtr 2 Wages", "12x"}, Bad{"txt1Amt", "Qtr 1 Wages", "1,23"},
                         Bad{"txtWithHold", "Withholding", "ten"}, Bad{"txtHourRate", "Hourly Rate", "$"}}) {
        SCOPED_TRACE(b.box);
        // The value before typing is kept so the box can be checked for its restored value.
        const QString good = child<QLineEdit>(&w, b.box)->text();
        ui.messages.clear();
        typeInto(&w, b.box, QString::fromLatin1(b.text));
        // Tab leaves the box, which makes the editor check the value. Exactly one message must
        // follow, naming the caption and the text in quotes without a raw conversion error, and
        // the box must get its old value back and keep the focus.
        press(Qt::Key_Tab);
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& m = ui.messages[0].text;
        EXPECT_NE(m.find(b.caption), std::string::npos) << m;
        EXPECT_NE(m.find(std::string("\"") + b.text + "\""), std::string::npos) << m;
        EXPECT_EQ(m.find("floating point"), std::string::npos) << m;
        EXPECT_EQ(child<QLineEdit>(&w, b.box)->text(), good);
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(&w, b.box));
    }
    // The row still holds its amounts: the totals add up without the bad text.
    ui.messages.clear();
    typeInto(&w, "txt2Amt", QStringLiteral("4000"));
    // Return takes the value as leaving the box does. With the wage base of 7000 the totals become
    // 5000 + 4000 = 9000, and the second quarter's excess is 9000 − 7000 = 2000.
    press(Qt::Key_Return);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(child<QLineEdit>(&w, "txtTtlAmt")->text(), QStringLiteral("9000.00"));
    EXPECT_EQ(child<QLineEdit>(&w, "txt2Excess")->text(), QStringLiteral("2000.00"));
    EXPECT_TRUE(w.isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    // The value taken by Return is already in the UITR row, so Escape does not undo it.
    EXPECT_EQ(db::scalar(db, "SELECT Amt2 FROM UITR WHERE Id = 1").asCurrency(), Currency::fromUnits(4000));
}

TEST_F(Keyboard, MainWindowShortcutsAndListsWorkWithoutAMouse) {
    std::vector<std::string> printed;
    // The print hook records each print instead of printing.
    board->hooks.Print1099Reports = [&](Board&) { printed.push_back("1099"); };
    TfrmMain w(*board);
    w.syncFromBoard();
    activate(&w);

    // Ctrl+P prints only while Print is enabled.
    board->btnPrint.enabled = false;
    w.syncFromBoard();
    press(Qt::Key_P, Qt::ControlModifier);
    QTest::qWait(250);
    EXPECT_TRUE(printed.empty());
    board->btnPrint.enabled = true;
    w.syncFromBoard();
    press(Qt::Key_P, Qt::ControlModifier);
    QTest::qWait(250);
    EXPECT_EQ(printed, std::vector<std::string>{"1099"});

    // A year typed and not yet left: Ctrl+P leaves it first, the changed
    // year turns Print off, and nothing prints the old year's figures.
    board->txtYear.visible = board->txtYear.enabled = true;
    board->grpPrint.visible = board->grpPrint.enabled = true;
    w.syncFromBoard();
    typeInto(&w, "txtYear", QStringLiteral("2020"));
    press(Qt::Key_P, Qt::ControlModifier);
    QTest::qWait(50);
    // Ctrl+P first leaves the year box. The changed year disables Print, so the count stays at the
    // single earlier print.
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_FALSE(board->btnPrint.enabled);
    EXPECT_FALSE(board->txtYear.modified);
    // Enter in a box takes its value as leaving it does.
    board->btnPrint.enabled = true;
    w.syncFromBoard();
    typeInto(&w, "txtYear", QStringLiteral("2021"));
    press(Qt::Key_Return);
    EXPECT_FALSE(board->txtYear.modified);
    EXPECT_FALSE(board->btnPrint.enabled);

    // F1 opens the main page in the program's own help window.
    board->hooks.ShowHelpPage = [&](const std::filesystem::path& page, const std::string&) {
        opened.push_back(page.string());
    };
    // The help page is created on disk, so F1 has a page to open through the hook.
    std::filesystem::create_directories(board->folders.AppPath / "help");
    std::ofstream(board->folders.AppPath / "help" / "support.html") << "<p>";
    press(Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);

    // A value of the grid is edited with F2, typed, and taken with Enter.
    auto* grid = child<QTableWidget>(&w, "veRpt");
    // The row is found by its label, and column 1 is edited as its value.
    const int row = board->veRpt.find("Contact Name");
    ASSERT_GE(row, 0);
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentCell(row, 1);
    press(Qt::Key_F2);
    // The editor is cleared through its "text" property, which works whatever line-edit type the
    // grid's editor is.
    QApplication::focusWidget()->setProperty("text", QString());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bea Lee"));
    // Return commits the editor, and the short wait lets the commit reach the board.
    press(Qt::Key_Return);
    QTest::qWait(10);
    EXPECT_EQ(board->GetParamValue("Contact Name"), "Bea Lee");

    // A report is chosen with Enter; the arrow keys alone start nothing.
    // The yearly list opens from its header, pressed with Space.
    child<QPushButton>(&w, "pnlYearly")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    QTest::qWait(20);
    auto* yearly = child<QListWidget>(&w, "lvYearly");
    ASSERT_TRUE(yearly->isVisible());
    int w2 = -1;
    for (int i = 0; i < yearly->count(); ++i)
        if (yearly->item(i)->text() == QStringLiteral("W2")) w2 = i;
    ASSERT_GE(w2, 0);
    yearly->setFocus(Qt::TabFocusReason);
    yearly->setCurrentRow(w2);
    // An arrow key only moves within the list and must leave the current report unchanged.
    press(Qt::Key_Right);
    EXPECT_EQ(board->CurrentReport, 1099);
    // The row is chosen again, since Right may have moved the current row.
    yearly->setCurrentRow(w2);
    press(Qt::Key_Return);
    EXPECT_EQ(board->CurrentReport, 100);

    // Ctrl+Q closes the main window.
    press(Qt::Key_Q, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_FALSE(w.isVisible());
}

// Enter presses the button that holds the focus, not the default one; the
// grid shows where the keyboard is; the Load window's Tab reads as the
// window does; the W2 Edit window opens on its list of employees.
TEST_F(Keyboard, EnterPressesTheFocusedButtonAndWindowsOpenWhereTheClerkStarts) {
    // The main window is built first, and only then the windows tested below.
    TfrmMain main(*board);  // installs Enter for every window
    main.syncFromBoard();
    {
        TfrmBuildW2 w(*board, nullptr, dir);
        activate(&w);
        int picked = 0;
        // The file picker is swapped for a counter that returns an empty path, as if the user
        // cancelled. It is put back right after the press, so later windows get the real picker.
        const FilePicker saved = filePicker();
        filePicker() = [&](QWidget*, const FilePick&) {
            ++picked;
            return QString();
        };
        child<QPushButton>(&w, "btnFile")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        filePicker() = saved;
        EXPECT_EQ(picked, 1) << "Enter on Browse opened no dialog";
        // The window staying open shows that Enter did not reach the default button as well.
        EXPECT_TRUE(w.isVisible()) << "Enter pressed another button than Browse";
        child<QPushButton>(&w, "btnClose")->setFocus(Qt::TabFocusReason);
        // Keypad Enter on the focused Close must close the window.
        press(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_FALSE(w.isVisible()) << "Enter on Close left the window open";
    }
    {
        // In the main window, which has no default button.
        activate(&main);
        auto* grid = child<QTableWidget>(&main, "veRpt");
        // With no current cell, taking the focus must give the grid one, and its style sheet must
        // hold a ":focus" rule that shows the keyboard's place.
        grid->setCurrentItem(nullptr);
        grid->setFocus(Qt::TabFocusReason);
        QTest::qWait(5);
        EXPECT_TRUE(grid->currentIndex().isValid()) << "the grid took the focus with no row to show it";
        EXPECT_NE(grid->styleSheet().indexOf(QStringLiteral(":focus")), -1);
        auto* load = child<QPushButton>(&main, "btnLoadFile");
        int loads = 0;
        board->hooks.TfrmLoadQB = [&](Board&) { ++loads; };
        // The hook is installed and the board synced before the Load button is checked, so the
        // button is enabled and its press is counted.
        main.syncFromBoard();
        ASSERT_TRUE(load->isEnabled() && load->isVisible());
        load->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        EXPECT_EQ(loads, 1) << "Enter on Load Data did nothing";
        main.hide();
    }
    {
        TfrmLoadQB w(*board);
        activate(&w);
        // Unchecking the web connector box puts the Load window in the state whose Tab order is
        // checked.
        child<QCheckBox>(&w, "chkWebConnector")->setChecked(false);
        child<QLineEdit>(&w, "txtQBItemList")->setFocus(Qt::TabFocusReason);
        std::vector<std::string> order;
        // Records the focus widget's name before each of 12 Tab presses.
        for (int i = 0; i < 12 && order.size() < 12; ++i) {
            order.push_back(QApplication::focusWidget()->objectName().toStdString());
            press(Qt::Key_Tab);
        }
        // Gives the position of a name in the recorded order; a name never reached gets the
        // order's size.
        auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
        EXPECT_LT(at("chkWebConnector"), at("btnQBLoadRun"));
        EXPECT_LT(at("chkMulti"), at("btnQBLoadRun"));
        EXPECT_LT(at("btnQBLoadRun"), at("btnQBClose"));
        w.hide();
    }
    {
        board->CurrentReport = 100;
        board->W2Processed = true;
        TfrmW2Edit w(*board);
        activate(&w);
        // At opening the focus is on the employee list.
        EXPECT_EQ(nameOf(QApplication::focusWidget()), nameOf(child<QWidget>(&w, "lstPeople")));
        // Choosing a W2 file lets the window close.
        w.findChild<QComboBox*>(QStringLiteral("veParamW2File"))->setCurrentText(QStringLiteral("Social Security"));
        w.close();
    }
}

TEST_F(Keyboard, PrintPreviewPrintsWithCtrlPAndClosesWithEscape) {
    // An empty template is enough to open a preview.
    report::ReportTemplate empty;
    bool checked = false;
    // showPreview runs the preview as a modal dialog, so the check runs from a timer inside its
    // event loop. An assertion failure there returns from the lambda only.
    QTimer::singleShot(50, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        bool found = false;
        for (QAction* a : preview->findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_P)) found = true;
        EXPECT_TRUE(found) << "no action of the preview answers Ctrl+P";
        checked = true;
        // Escape closes the preview, which lets showPreview return.
        QTest::keyClick(preview, Qt::Key_Escape);
    });
    report::showPreview(empty, nullptr);
    // The flag proves the timer ran while the preview was open.
    EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace taxloom::testing
