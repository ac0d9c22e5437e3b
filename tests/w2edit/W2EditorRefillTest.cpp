// The W-2 editor closed over a processed year: its refill of the EFW2 record
// tables gives, for an unchanged year, the very records of the W-2 Process,
// so that an edit changes what it edits and nothing else in the file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editing/W2Editor.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "efw2file/W2Employer.h"
#include "reports/w2/StateW2Builders.h"
#include "support/TableSnapshot.h"

namespace taxloom::test {
namespace {

class W2EditorRefill : public W2Employer {};

TEST_F(W2EditorRefill, ClosingWithoutAChangeKeepsTheRecordsOfTheProcess) {
    addPayroll();
    addPennsylvaniaEmployee();
    InstallStateW2Builders(*board);

    const std::vector<std::string> tables = {"MMREF-RA", "MMREF-RE", "MMREF-RW", "MMREF-RO",  "MMREF-RS",
                                             "MMREF-RT", "MMREF-RU", "MMREF-RF", "wrkFileOut"};
    for (const char* target : {"Social Security", "PA", "NJ"}) {
        SCOPED_TRACE(target);
        chooseW2(target);
        board->btnProcessClick();
        ASSERT_TRUE(board->W2Processed);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
        std::map<std::string, std::string> before;
        for (const auto& t : tables) before[t] = TableSnapshot(db, t);
        ASSERT_NE(before["MMREF-RW"], "");
        ASSERT_NE(before["MMREF-RF"], "");

        W2Editor editor(*board);
        editor.FormCreate();
        ASSERT_EQ(GetParamValue(editor.veParam, "W2 File"), target);
        ASSERT_TRUE(editor.FormCloseQuery());
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
        EXPECT_EQ(board->RSRecordCount, static_cast<int>(db::scalar(db, "SELECT count(*) FROM [MMREF-RS]").asInt()));
        for (const auto& t : tables) EXPECT_EQ(TableSnapshot(db, t), before[t]) << t;
    }
}

}  // namespace
}  // namespace taxloom::test
