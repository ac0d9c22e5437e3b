// The detail lines of a quarter (Page2) are written whole, each once. They
// must hold what writing each line raw and mending it statement by
// statement gives, also where the width triggers cut a line's texts.
#include <gtest/gtest.h>

#include "PayrollFixture.h"
#include "datastore/TableDefs.h"
#include "datastore/Values.h"
#include "platform/db/PreparedInsert.h"
#include "platform/db/RowReader.h"
#include "platform/db/Table.h"
#include "reports/quarterly/QuarterLines.h"
#include "mainwindow/QuarterOfBoard.h"
#include "support/TableSnapshot.h"

namespace taxloom::testing {
namespace {

// The lines of `quarter` made statement by statement: copied raw from UITR
// (the width triggers cut them there), cleaned and numbered in place, then
// given the withholding and tips of memory.stateLines through UITRQtr.
void page2StatementByStatement(Board& b, int quarter) {
    auto& db = b.dbMain;
    const std::string n = std::to_string(quarter);
    db::execSql(db, "DELETE FROM Page2");
    db::execSql(db, "UPDATE UITR SET MI = '' WHERE MI IS NULL");
    db::execSql(db,
                "INSERT INTO Page2 (Id, SSN, FirstName, MI, LastName, Amt, Excess, Weeks, Gfield, Hours)\n"
                "SELECT Id, SSN, FirstName, substr(MI, 1, 1), LastName, Amt" +
                    n + ", Excess" + n +
                    ", Weeks, Gfield, Hours\n"
                    "FROM UITR\n"
                    "WHERE Amt" +
                    n +
                    " > 0\n"
                    "ORDER BY SSN, Id");
    auto clean = [](const db::Value& v) {
        std::string s = VarTrimOrBlank(v);
        s = RemoveChar(s, U'.');
        s = RemoveChar(s, U'\'');
        return RemoveChar(s, U'-');
    };
    struct Cleaned {
        db::Value r;
        std::string ssn, last, first;
        long long dollar, cent, excessDol, excessCnt;
    };
    std::vector<Cleaned> cleaned;
    {
        db::RowReader rows(db, "SELECT rowid, SSN, FirstName, LastName, Amt, Excess FROM Page2");
        while (rows.next()) {
            const db::Value amt = rows.value(4), ex = rows.value(5);
            const bool hasExcess = !ex.isNull() && ex.asCurrency() > Currency();
            cleaned.push_back({rows.value(0), RemoveChar(VarTrimOrBlank(rows.value(1)), U'-'), clean(rows.value(3)),
                               clean(rows.value(2)), std::stoll(DollarsText(amt)), std::stoll(CentsText(amt)),
                               hasExcess ? std::stoll(DollarsText(ex)) : 0LL,
                               hasExcess ? std::stoll(CentsText(ex)) : 0LL});
        }
    }
    for (const auto& c : cleaned)
        db::execSql(db,
                    "UPDATE Page2 SET SSN = ?, LastName = ?, FirstName = ?, Dollar = ?, Cent = ?, ExcessDol = ?,\n"
                    "                 ExcessCnt = ?\n"
                    "WHERE rowid = ?",
                    {c.ssn, c.last, c.first, c.dollar, c.cent, c.excessDol, c.excessCnt, c.r});
    const char* order = b.mnuLastFirst.checked ? "LastName COLLATE NAMES, FirstName COLLATE NAMES, rowid"
                        : b.mnuSSN.checked     ? "SSN, rowid"
                                               : "rowid";
    db::execSql(db, std::string("UPDATE Page2 SET RecNo = o.n\n"
                                "FROM (SELECT rowid AS r, row_number() OVER (ORDER BY ") +
                        order +
                        ") AS n FROM Page2) AS o\n"
                        "WHERE o.r = Page2.rowid");
    db::execSql(db,
                "DELETE FROM UITRQtr;\n"
                "INSERT INTO UITRQtr (Id, Amount)\n"
                "SELECT p.Id, l.WithHold FROM Page2 AS p JOIN memory.stateLines AS l ON l.EmpId = p.Id\n"
                "WHERE l.WithHoldLines > 0 ORDER BY p.Id;\n"
                "UPDATE Page2 SET WithHold = u.Amount FROM UITRQtr AS u\n"
                "WHERE u.Id = Page2.Id AND Page2.WithHold IS NOT u.Amount;\n"
                "UPDATE Page2 SET WithHold = t.WithHold FROM UITR AS t\n"
                "WHERE t.Id = Page2.Id AND t.WithHold IS NOT NULL;\n"
                "DELETE FROM UITRQtr;\n"
                "INSERT INTO UITRQtr (Id, Amount)\n"
                "SELECT EmpId, Tips FROM memory.stateLines WHERE TipLines > 0 ORDER BY EmpId;\n"
                "UPDATE Page2 SET TipWage = u.Amount FROM UITRQtr AS u WHERE u.Id = Page2.Id");
}

// Page2's rows with every byte of their texts (quote() stops at a NUL).
std::string page2Bytes(db::Database& db) {
    std::string out;
    db::RowReader r(db,
                    "SELECT hex(SSN), hex(FirstName), hex(MI), hex(LastName), hex(Weeks) FROM Page2 ORDER BY rowid");
    while (r.next())
        for (int c = 0; c < 5; ++c) out += std::string(r.text(c)) + (c == 4 ? "\n" : "|");
    return out;
}

// The tables the detail lines are made from and written to.
std::string linesSnapshot(db::Database& db) {
    std::string out;
    for (const char* table : {"Page2", "UITRQtr", "UITR"}) out += table + ("\n" + test::TableSnapshot(db, table));
    return out + page2Bytes(db);
}

// Washington, second quarter of 2021, wage base 7,000.
class Page2Lines : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        employee(1, "J.R.", "O'Brien-Smith", "111-11-1111", "Quincy");
        employee(2, "Ann", "Zeller", "222-22-2222");
        employee(3, "Bea", "Adams", "333-33-3333");
        employee(4, "Ann", "Zeller", "222-22-2222");  // the same name and SSN as 2
        employee(5, "Dee", "Baker", "555-55-5555");
        employee(6, "Eve", "Long", "666-66-6666");
        employee(7, "Fay", "Empty", "777-77-7777");
        employee(8, "Gus", "Blob", "888-88-8888");
        employee(9, "Hal", "Moss", "999-99-9999");
        wages(1, "2021-02-15", "WA", "6500");
        for (int e = 1; e <= 8; ++e) wages(e, "2021-05-14", "WA", std::to_string(1000 * e) + ".0" + std::to_string(e));
        line(1, "2021-05-14", "WA Withholding", "SWH", "State Withholding Tax", "WA", "-50");
        line(3, "2021-05-14", "WA Withholding", "SWH", "State Withholding Tax", "WA", "-40");
        line(3, "2021-06-14", "WA Withholding", "SWH", "State Withholding Tax", "WA", "40");
        line(9, "2021-05-14", "WA Withholding", "SWH", "State Withholding Tax", "WA", "-9");
        line(2, "2021-05-14", "Tips", "Reported Tips", "Addition", "WA", "100");
        line(6, "2021-06-14", "Tips", "Reported Tips", "Addition", "WA", "12.34");
        chooseState(48, "WA", 2, ".0275", "7,000");
    }
};

TEST_F(Page2Lines, WrittenWholeTheyHoldWhatTheStatementsGaveOneByOne) {
    CalcUnempWages(*board);
    // Texts UITR holds only without its width triggers: longer than Page2's
    // fields (so that Page2's triggers cut every text of the line, a NUL
    // ending one of them there), a NUL inside a text that fits, a blob, an
    // empty name, a long middle name; and withholding stored by the editor.
    db::Table(db, tableDef("UITR")).dropWidthTriggers();
    db::execSql(db,
                "UPDATE UITR SET LastName = 'Van.Der-Berg''s' || printf('%020d', 7), FirstName = 'D.E.' WHERE Id = 5;\n"
                "UPDATE UITR SET LastName = 'Lo' || char(0) || 'ng', Weeks = '12345678901234567890' WHERE Id = 6;\n"
                "UPDATE UITR SET FirstName = NULL, LastName = '', MI = NULL WHERE Id = 7;\n"
                "UPDATE UITR SET SSN = X'3838382D38382D38383838', FirstName = 'Éva-' || 'Éva-' || 'Éva-' || 'Éva-' ||\n"
                "                'Éva-' || 'Éva-' || 'Éva-' WHERE Id = 8;\n"
                "UPDATE UITR SET LastName = 'Ad' || char(0) || 'ams', WithHold = -12.5 WHERE Id = 3;\n"
                "UPDATE UITR SET MI = 'Quentin' WHERE Id = 2");
    struct Order {
        const char* name;
        bool ssn, lastFirst;
    };
    for (const Order order :
         {Order{"stored order", false, false}, Order{"SSN", true, false}, Order{"names", false, true}}) {
        board->mnuSSN.checked = order.ssn;
        board->mnuLastFirst.checked = order.lastFirst;
        {
            QuarterLines lines(db, {"WA", "2021-04-01", "2021-06-30", {}});
            page2StatementByStatement(*board, 2);
        }
        const auto expected = linesSnapshot(db);
        ASSERT_EQ(value("SELECT count(*) FROM Page2").asInt(), 8) << order.name;
        db::execSql(db, "DELETE FROM Page2; DELETE FROM UITRQtr");

        BuildPage2(*board, 2);
        EXPECT_EQ(linesSnapshot(db), expected) << order.name;
        EXPECT_EQ(value("SELECT count(*) FROM memory.sqlite_master").asInt(), 0) << "no work table is left";
        EXPECT_EQ(board->qtr.Page2Count, 8);
        EXPECT_EQ(board->qtr.QtrWithholdingTotal, M("-62.5")) << "the editor's -12.5 and the imported -50";
    }
    // The cut texts, as a check that the lines above do reach the triggers.
    EXPECT_EQ(value("SELECT LastName FROM Page2 WHERE Id = 5").asString(), "VanDerBergs00000000000");
    EXPECT_EQ(value("SELECT hex(LastName) || ' ' || Weeks FROM Page2 WHERE Id = 6").asString(), "4C6F 123456789012345");
    EXPECT_EQ(value("SELECT hex(LastName) FROM Page2 WHERE Id = 3").asString(), "416400616D73");
}

}  // namespace
}  // namespace taxloom::testing
