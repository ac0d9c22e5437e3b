// The two windows offscreen: a W-2 export through "Build File", and an
// archive and restore driven through the buttons, list and grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <fstream>
#include <sstream>

#include "editing/gui/ExportArchiveWindows.h"
#include "mainwindow/BoardFixture.h"
#include "platform/db/Delimited.h"
#include "platform/ini/IniFile.h"

namespace taxloom::testing {

class ArchiveWindowsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board->folders.ArchiveDir = dir / "Taxloom Archive/";
        board->version.AppVersion = "25.1.0.788";
        db::execSql(db, "INSERT INTO Company (Id, sCompanyName, sFederalNum) VALUES (1, 'Acme', '12-3456789')");
        db::execSql(
            db, "INSERT INTO Employee (nKey, sFirstName, sLastName, sSSAN) VALUES (1, 'Ann', 'Zorn', '111-11-1111')");
        db::execSql(db, "INSERT INTO [W2-RW] (EmpKey, FedWages) VALUES (1, 12000)");
    }
    template <class W>
    static W* child(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(ArchiveWindowsTest, ExportWindowWritesTheChosenKind) {
    board->LoadCompanyInfo();
    board->txtYear.text = "2021";
    TfrmW2FileSave w(*board);
    auto* lbl = child<QLabel>(w, "lblMsg");
    EXPECT_EQ(lbl->text(), QString::fromLatin1(TfrmW2FileSave::kBanner));
    auto* type = child<QComboBox>(w, "cboType");
    EXPECT_EQ(type->currentText(), QStringLiteral("W2"));
    EXPECT_EQ(type->count(), 6);
    // The name proposed says the employer, the kind and the period, and
    // follows the kind until the user types a path.
    auto* path = child<QLineEdit>(w, "txtPath");
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/Acme W2 export 2021.csv"))) << path->text().toStdString();
    type->setCurrentIndex(0);
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/Acme 1099 export 2021.csv"))) << path->text().toStdString();
    const auto file = dir / "out.txt";
    child<QLineEdit>(w, "txtPath")->setText(QString::fromStdString(file.string()));
    child<QLineEdit>(w, "txtDelimiter")->setText(QStringLiteral("|x"));
    type->setCurrentIndex(3);
    child<QPushButton>(w, "btnCreate")->click();
    EXPECT_EQ(lbl->text(), QStringLiteral("1 record(s) were found. File created successfully."));
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto recs = db::parseDelimited(ss.str(), '|');
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].back().value_or(""), "42");

    EXPECT_TRUE(ui.questions.empty());

    type->setCurrentIndex(0);  // no 1099 data
    EXPECT_EQ(path->text().toStdString(), file.string());
    // The file exists: replaced only after a question.
    ui.answers = {false};
    child<QPushButton>(w, "btnCreate")->click();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "The file " + file.string() + " already exists. Do you want to replace it?");
    EXPECT_EQ(lbl->text().toStdString(), "The file " + file.string() + " was left as it was; nothing was written.");
    child<QPushButton>(w, "btnCreate")->click();
    EXPECT_EQ(lbl->text(), QStringLiteral("No records found, file NOT created"));
    child<QLineEdit>(w, "txtDelimiter")->clear();
    child<QPushButton>(w, "btnCreate")->click();
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(ArchiveWindowsTest, ArchiveAndRestoreThroughTheWindow) {
    {
        TfrmArchive w(*board);
        EXPECT_EQ(child<QLineEdit>(w, "txtFedId")->text(), QStringLiteral("12-3456789"));
        EXPECT_EQ(child<QLineEdit>(w, "txtYear")->text(), QStringLiteral("2021"));
        EXPECT_FALSE(child<QPushButton>(w, "btnRestore")->isEnabled());
        child<QPushButton>(w, "btnArchive")->click();
        EXPECT_TRUE(child<QPlainTextEdit>(w, "memInstr")->toPlainText().endsWith(QStringLiteral("Archive complete!")));
    }
    db::execSql(db, "DELETE FROM [W2-RW]");
    TfrmArchive w(*board);
    auto* list = child<QListWidget>(w, "lstArchive");
    ASSERT_EQ(list->count(), 1);
    // Listed with the date (and time) it was made.
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("2021 - 12-3456789 - Acme - 6/15/2022 ")))
        << list->item(0)->text().toStdString();
    list->setCurrentRow(0);
    EXPECT_TRUE(child<QPushButton>(w, "btnRestore")->isEnabled());
    auto* grid = child<QTableWidget>(w, "veParam");
    ASSERT_EQ(grid->rowCount(), 17);
    EXPECT_EQ(grid->item(14, 0)->text(), QStringLiteral("Tax Year"));
    EXPECT_FALSE(grid->item(14, 1)->flags() & Qt::ItemIsEditable);
    for (auto [caption, value] : {std::pair{"Preferred Notification", "Postal Service"},
                                  {"Preparer Code", "Other"},
                                  {"Terminating Business", "No"},
                                  {"Employment Code", "Regular"},
                                  {"Kind of Employer", "None Apply"},
                                  {"W2 File", "Social Security"}})
        child<QComboBox>(w, (std::string("veParam:") + caption).c_str())->setCurrentText(QString::fromLatin1(value));
    grid->item(0, 1)->setText(QStringLiteral("ST-1"));
    EXPECT_EQ(w.model().veParam.value("State Account No."), "ST-1");
    child<QPushButton>(w, "btnRestore")->click();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(child<QPlainTextEdit>(w, "memInstr")->toPlainText().endsWith(QStringLiteral("Restore complete!")));
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW]").asInt(), 12000);
    EXPECT_TRUE(board->ArchiveMode);
    EXPECT_FALSE(child<QPushButton>(w, "btnRestore")->isEnabled());
}

// The rows a restore needs come from the W-2 window where it has them; the
// error names what is still missing and the focus goes to the first of
// those rows. After the restore the window shows the employer restored and
// every archive, the one made of the data the restore replaced included.
TEST_F(ArchiveWindowsTest, ARestoreTakesTheW2RowsFocusesWhatIsMissingAndShowsWhatItDid) {
    {
        IniFile ini(board->iniPath());
        ini.writeString("Data", "Preparer Code", "Other");
        ini.writeString("Data", "Terminating Business", "No");
        ini.writeString("Data", "Employment Code", "Regular");
        ini.writeString("Data", "W2 File", "Social Security");
        ini.writeString("Data", "Tax Year", "1999");  // never taken: the year is the archive's
    }
    TfrmArchive w(*board);
    w.show();
    EXPECT_EQ(w.model().veParam.value("Preparer Code"), "Other");
    EXPECT_EQ(w.model().veParam.value("W2 File"), "Social Security");
    EXPECT_EQ(w.model().veParam.value("Tax Year"), "2021");
    EXPECT_EQ(child<QComboBox>(w, "veParam:Employment Code")->currentText(), QStringLiteral("Regular"));
    child<QPushButton>(w, "btnArchive")->click();
    ASSERT_TRUE(child<QPlainTextEdit>(w, "memInstr")->toPlainText().endsWith(QStringLiteral("Archive complete!")));

    // Another employer loaded since.
    db::execSql(db, "UPDATE Company SET sCompanyName = 'Bolt', sFederalNum = '98-7654321'");
    auto* list = child<QListWidget>(w, "lstArchive");
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    child<QPushButton>(w, "btnRestore")->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The following data is required: Preferred Notification and Kind of Employer");
    auto* grid = child<QTableWidget>(w, "veParam");
    EXPECT_EQ(grid->currentRow(), w.model().veParam.find("Preferred Notification"));

    ui.messages.clear();
    child<QComboBox>(w, "veParam:Preferred Notification")->setCurrentText(QStringLiteral("Postal Service"));
    child<QComboBox>(w, "veParam:Kind of Employer")->setCurrentText(QStringLiteral("None Apply"));
    list->setCurrentRow(0);
    child<QPushButton>(w, "btnRestore")->click();
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_TRUE(child<QPlainTextEdit>(w, "memInstr")->toPlainText().endsWith(QStringLiteral("Restore complete!")));
    EXPECT_EQ(child<QLineEdit>(w, "txtCurrent")->text(), QStringLiteral("Acme"));
    EXPECT_EQ(child<QLineEdit>(w, "txtFedId")->text(), QStringLiteral("12-3456789"));
    // Bolt's W-2 year was archived before it went, and is listed at once.
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("98-7654321 - Bolt")) ||
                list->item(1)->text().contains(QStringLiteral("98-7654321 - Bolt")));
}

}  // namespace taxloom::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
