// The editor windows offscreen: each is opened through the main window's
// hook, driven by its controls and closed, and the tables are checked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "../../fire/FireFixture.h"
#include "../../mainwindow/BoardFixture.h"
#include "editing/gui/EditorWindows.h"
#include "mainwindow/QuarterOfBoard.h"

namespace taxloom::testing {
namespace {

template <class W>
void whenShown(std::function<void(W*)> drive) {
    QTimer::singleShot(0, [drive] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<W*>(top); w && w->isVisible()) {
                drive(w);
                return;
            }
        ADD_FAILURE() << "window not shown";
    });
}

template <class W>
QLineEdit* edit(W* w, const char* name) {
    auto* e = w->template findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
}

template <class W>
void click(W* w, const char* name) {
    w->template findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

void leave(QWidget* box) {
    QFocusEvent ev(QEvent::FocusOut);
    QApplication::sendEvent(box, &ev);
}

class EditorWindowsTest : public FireTest {
protected:
    void SetUp() override {
        FireTest::SetUp();
        InstallEditorWindowHooks(*board, nullptr);
    }
};

TEST_F(EditorWindowsTest, EmployerWindowSavesAndRefreshesTheEmployer) {
    whenShown<TfrmEditCompany>([](TfrmEditCompany* w) {
        EXPECT_EQ(edit(w, "s1_sLegalName")->text(), QStringLiteral("Smith & Sons, Inc."));
        edit(w, "s1_sLegalName")->setText(QStringLiteral("Smith & O'Neil"));
        click(w, "btnSave");
    });
    board->hooks.TfrmEditCompany(*board);
    EXPECT_EQ(board->employer.EmployerLegalName, "Smith & O'Neil");
    EXPECT_EQ(db::scalar(db, "SELECT sLegalName FROM Company WHERE Id = 1").asString(), "Smith & O'Neil");
}

TEST_F(EditorWindowsTest, Window1099EditsAPayeeAndRebuildsOnClosing) {
    vendor(7, "O'Malley Plumbing", "", "", "27-4410583", "19 Canal Street", "Providence", "RI", "02903");
    amounts(7, {{7, "1500.00"}});
    whenShown<TfrmEdit1099>([](TfrmEdit1099* w) {
        auto* list = w->findChild<QListWidget*>(QStringLiteral("lstPeople"));
        ASSERT_EQ(list->count(), 1);
        emit list->itemClicked(list->item(0));
        EXPECT_EQ(edit(w, "c2_Box7")->text(), QStringLiteral("1500.00"));
        edit(w, "c2_Box7")->setText(QStringLiteral("1750.5"));
        auto* pages = w->findChild<QTabWidget*>(QStringLiteral("pgMain"));
        EXPECT_EQ(pages->currentIndex(), 0);
        pages->setCurrentIndex(1);
        w->findChild<QCheckBox*>(QStringLiteral("b2_DirectSales"))->setChecked(true);
        click(w, "btn1099Save");
        EXPECT_EQ(pages->currentIndex(), 1);
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("sbMainPanel0"))->text(),
                  QStringLiteral(" 1099 data has been saved"));
        w->reject();
    });
    board->hooks.TfrmEdit1099(*board);
    EXPECT_EQ(db::scalar(db, "SELECT Box7 FROM Misc1099 WHERE Id = 7").asCurrency(), Currency::fromCents(175050));
    EXPECT_EQ(db::scalar(db, "SELECT DirectSales FROM Misc1099 WHERE Id = 7").asInt(), 1);
    auto b = db::scalar(db, "SELECT Record FROM wrkFileOut WHERE substr(Record, 1, 1) = 'B'").asString();
    EXPECT_NE(b.find("000000175050"), std::string::npos);
    // The window is kept: opening again shows the same window, list refilled.
    whenShown<TfrmEdit1099>([](TfrmEdit1099* w) {
        EXPECT_EQ(w->findChild<QListWidget*>(QStringLiteral("lstPeople"))->count(), 1);
        w->reject();
    });
    board->hooks.TfrmEdit1099(*board);
}

TEST_F(EditorWindowsTest, PayrollWindowEditsWagesAndWritesThemBackOnClose) {
    board->ReportIsUnemployment = true;
    board->cboQtr.items = {"1", "2", "3", "4"};
    board->cboQtr.itemIndex = 0;
    board->qtr.UIWageBase = Currency::fromUnits(7000);
    db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (1, 'Baker')");
    db::execSql(db,
                "INSERT INTO UITR (Id, SSN, FirstName, LastName, Amt1, Excess1, Amt2, Excess2, Amt3, Excess3, Amt4, "
                "Excess4, Weeks) VALUES (1, '111-22-3333', 'Ann', 'Baker', 5000, 0, 0, 0, 0, 0, 0, 0, '0')");
    BuildPage2(*board);
    whenShown<TfrmEdit>([](TfrmEdit* w) {
        auto* list = w->findChild<QListWidget*>(QStringLiteral("lstStaff"));
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Baker, Ann"));
        emit list->itemClicked(list->item(0));
        EXPECT_EQ(edit(w, "txt1Amt")->text(), QStringLiteral("5000.00"));
        edit(w, "txt1Amt")->setText(QStringLiteral("9000"));
        leave(edit(w, "txt1Amt"));
        EXPECT_EQ(edit(w, "txt1Excess")->text(), QStringLiteral("2000.00"));
        EXPECT_EQ(edit(w, "txtTtlAmt")->text(), QStringLiteral("9000.00"));
        click(w, "btnClose");
    });
    board->hooks.TfrmEdit(*board);
    EXPECT_EQ(db::scalar(db, "SELECT Amt1 FROM UITR WHERE Id = 1").asCurrency(), Currency::fromUnits(9000));
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 1").asCurrency(), Currency::fromUnits(9000));
    EXPECT_EQ(board->qtr.QtrWagesTotal, Currency::fromUnits(9000));
}

TEST_F(EditorWindowsTest, PayrollWindowWithNothingProcessedDoesNotOpen) {
    // Returns at once: no window is shown.
    board->ReportIsUnemployment = true;
    board->cboQtr.itemIndex = 0;
    board->hooks.TfrmEdit(*board);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "No records found! Has the Process button been clicked yet?");
    // With the W-2 chosen there is no quarter to edit.
    board->ReportIsUnemployment = false;
    board->CurrentReport = 100;
    board->hooks.TfrmEdit(*board);
    EXPECT_EQ(ui.messages.back().text,
              "Payroll Data edits the quarter of a state report. Choose the state and the quarter, click Process, "
              "then open Payroll Data.");
}

}  // namespace
}  // namespace taxloom::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
