// An employer's W-2 year processed, archived and restored: the restore
// rebuilds the same EFW2 records as the W-2 Process, without the payroll.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "editing/Archive.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "efw2file/W2Employer.h"
#include "platform/db/Table.h"
#include "reports/w2/StateW2Builders.h"
#include "support/TableSnapshot.h"

namespace taxloom::test {

class ArchiveEndToEnd : public W2Employer {
protected:
    // Processes the year for `target`, archives it, and restores it with the
    // Process's rows typed again in the archive window; returns the tables
    // before the archive.
    std::map<std::string, std::string> processArchiveRestore(const std::string& target,
                                                             const std::vector<std::string>& tables) {
        board->folders.ArchiveDir = dir / "Taxloom Archive/";
        board->version.AppVersion = "25.1.0.788";
        InstallStateW2Builders(*board);
        chooseW2(target);
        board->btnProcessClick();
        EXPECT_TRUE(board->W2Processed);
        std::map<std::string, std::string> before;
        for (const auto& t : tables) before[t] = TableSnapshot(db, t);

        ArchiveForm archive(*board);
        archive.FormCreate();
        archive.btnArchiveClick();
        EXPECT_EQ(archive.memInstr.back(), "Archive complete!");
        db::execSql(db, "DELETE FROM wrkFileOut");

        ArchiveForm restore(*board);
        restore.FormCreate();
        for (const auto& row : restore.veParam.rows()) {
            const ParamRow* main = board->veRpt.row(row.caption);
            if (main && !main->value.empty()) restore.veParam.setValue(row.caption, main->value);
        }
        restore.veParam.setValue("Preferred Notification", "E-mail/Internet");
        EXPECT_EQ(restore.lstArchive.size(), 1u);
        restore.lstArchiveClick(0);
        restore.btnRestoreClick();
        EXPECT_EQ(restore.memInstr.back(), "Restore complete!");
        return before;
    }
};

TEST_F(ArchiveEndToEnd, PennsylvaniaRestoreTotalsItsOwnStateLinesAndBuildsItsFile) {
    addPayroll();
    addPennsylvaniaEmployee();
    const std::vector<std::string> tables = {"W2-RS", "MMREF-RW", "MMREF-RS", "MMREF-RT", "MMREF-RF", "wrkFileOut"};
    auto before = processArchiveRestore("PA", tables);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    ASSERT_NE(before["wrkFileOut"], "");
    for (const auto& t : tables) EXPECT_EQ(TableSnapshot(db, t), before[t]) << t;
}

TEST_F(ArchiveEndToEnd, RestoredYearGivesTheSameEfw2RecordsAsItsProcess) {
    board->folders.ArchiveDir = dir / "Taxloom Archive/";
    board->version.AppVersion = "25.1.0.788";
    addPayroll();
    chooseW2("Social Security");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    const std::vector<std::string> w2Tables = {"W2-Local", "W2-RO", "W2-RS", "W2-RW"};
    const std::vector<std::string> records = {"MMREF-RE", "MMREF-RW", "MMREF-RO", "MMREF-RS",
                                              "MMREF-RT", "MMREF-RU", "MMREF-RF"};
    std::map<std::string, std::string> before;
    for (const auto& t : w2Tables) before[t] = TableSnapshot(db, t);
    for (const auto& t : records) before[t] = TableSnapshot(db, t);
    ASSERT_NE(before["MMREF-RW"], "");
    ASSERT_NE(before["W2-Local"], "");

    ArchiveForm archive(*board);
    archive.FormCreate();
    EXPECT_EQ(archive.txtFedId.text, "98-7654321");
    archive.btnArchiveClick();
    ASSERT_EQ(archive.memInstr.back(), "Archive complete!");

    ArchiveForm restore(*board);
    restore.FormCreate();
    // The rows the W-2 Process read, typed again in the archive window.
    for (const auto& row : restore.veParam.rows()) {
        const ParamRow* main = board->veRpt.row(row.caption);
        if (main && !main->value.empty()) restore.veParam.setValue(row.caption, main->value);
    }
    restore.veParam.setValue("Preferred Notification", "E-mail/Internet");
    ASSERT_EQ(restore.lstArchive.size(), 1u);
    restore.lstArchiveClick(0);
    restore.btnRestoreClick();
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    ASSERT_EQ(restore.memInstr.back(), "Restore complete!");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM QBPayroll").asInt(), 0);

    for (const auto& t : w2Tables) EXPECT_EQ(TableSnapshot(db, t), before[t]) << t;
    for (const auto& t : records) EXPECT_EQ(TableSnapshot(db, t), before[t]) << t;
    EXPECT_TRUE(board->ArchiveMode);
}

}  // namespace taxloom::test
