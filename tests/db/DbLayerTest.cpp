// The traps of a database layer that keeps money in REAL columns and
// statements written for another engine: exact sums, cents, products,
// parameters across a script, transactions, errors, dates and LIKE.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "platform/db/MoneySum.h"
#include "platform/db/RowReader.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/money/Currency.h"

using namespace taxloom;
using db::Value;

namespace {

class DbLayer : public ::testing::Test {
protected:
    void SetUp() override {
        db.openFile(":memory:");
        db::Table(db, {"Pay",
                       {{"EmpId", db::FieldType::Integer},
                        {"Name", db::FieldType::String, 41},
                        {"TrxDt", db::FieldType::Date},
                        {"Amt", db::FieldType::Currency}},
                       {}})
            .create();
    }
    db::Database db;
};

}  // namespace

TEST_F(DbLayer, FivePayLinesSumExactlyToTheWageBase) {
    // As doubles these add up to 6999.999999999999; the wage base test
    // must still see 7000.
    for (const char* amt : {"1572.37", "1954.73", "934.45", "1501.65", "1036.80"})
        db::execSql(db, "INSERT INTO Pay (EmpId, Amt) VALUES (1, ?)", {*Currency::parse(amt)});
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM (SELECT sum(Amt) AS s FROM Pay) WHERE s = 7000").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM (SELECT sum(Amt) AS s FROM Pay) WHERE s >= 7000").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM (SELECT total(Amt) AS s FROM Pay) WHERE s = 7000").asInt(), 1);
    // The same through GROUP BY / HAVING, as the quarter computations write it.
    EXPECT_EQ(
        db::scalar(db, "SELECT count(*) FROM (SELECT EmpId FROM Pay GROUP BY EmpId HAVING sum(Amt) > 7000)").asInt(),
        0);
    EXPECT_EQ(db::scalar(db, "SELECT sum(Amt) - 7000 FROM Pay").asCurrency(), Currency{});
    EXPECT_EQ(db::scalar(db, "SELECT sum(Amt) FROM Pay").asCurrency(), Currency::fromUnits(7000));
    // An empty sum is NULL, an empty total 0.
    EXPECT_TRUE(db::scalar(db, "SELECT sum(Amt) FROM Pay WHERE EmpId = 2").isNull());
    EXPECT_EQ(db::scalar(db, "SELECT total(Amt) FROM Pay WHERE EmpId = 2").asCurrency(), Currency{});
}

// A sum beyond what an amount holds is an error of the statement, never a
// wrapped or rounded total.
TEST_F(DbLayer, SumsAndMoneyFunctionsRefuseAnAmountOverflow) {
    db::execSql(db,
                "INSERT INTO Pay (EmpId, Amt) VALUES (1, 900000000000000), (1, 22337203685477), "
                "(2, 900000000000000), (2, 100000000000000), (3, 5), (3, '1000000000000000')");
    EXPECT_EQ(db::scalar(db, "SELECT sum(Amt) FROM Pay WHERE EmpId = 1").asCurrency(),
              Currency::parse("922337203685477"));
    for (const char* sql : {"SELECT sum(Amt) FROM Pay WHERE EmpId = 2", "SELECT total(Amt) FROM Pay WHERE EmpId = 2",
                            "SELECT sum(Amt) FROM Pay WHERE EmpId = 3", "SELECT total(Amt) FROM Pay WHERE EmpId = 3",
                            "SELECT sum(Amt) OVER (ORDER BY rowid) FROM Pay WHERE EmpId = 2",
                            "SELECT money_mul(Amt, 2) FROM Pay WHERE EmpId = 1", "SELECT money('1000000000000000')",
                            "SELECT money_text(1e300)", "SELECT money_round(922337203685477.5807, 0)"}) {
        try {
            db::scalar(db, sql);
            ADD_FAILURE() << sql;
        } catch (const db::DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("amount overflow"), std::string::npos) << sql << ": " << e.what();
            // What the user is told is the cause alone, never the statement.
            EXPECT_EQ(e.reason().rfind("amount overflow", 0), 0u) << e.reason();
            EXPECT_EQ(db::CauseText(e).find("SELECT"), std::string::npos) << db::CauseText(e);
        }
    }
}

// A sum taken in the program gives what the statement's sum gives over the
// same values: the same amount and the same type (a whole number only when
// every value was one), NULL for no value, and the same refusal of an
// overflow.
TEST_F(DbLayer, ProgramMoneySumEqualsTheStatementSum) {
    db::execSql(db, "CREATE TABLE v (g INTEGER, x)");
    const std::vector<std::pair<int, Value>> values = {
        {1, Value(1000LL)},
        {1, Value(250LL)},  // whole numbers: a whole number
        {2, Value(1572.37)},
        {2, Value(1954.73)},
        {2, Value(934.45)},
        {2, Value(1501.65)},
        {2, Value(1036.80)},  // reals adding up to a whole amount: a real
        {3, Value(10LL)},
        {3, Value(0.1)},  // a real among whole numbers
        {4, Value("12.50")},
        {4, Value("abc")},
        {4, Value(7LL)},  // texts: numbers or 0
        {5, Value()},
        {5, Value()},  // only NULLs: NULL
        {6, Value()},
        {6, Value(-3.3)},
        {6, Value(3.3)},  // a reversal nets out
        {7, Value(900000000000000LL)},
        {7, Value(100000000000000LL)},   // beyond an amount
        {8, Value("1000000000000000")},  // a text too large
    };
    for (const auto& [g, x] : values) db::execSql(db, "INSERT INTO v (g, x) VALUES (?, ?)", {g, x});
    for (int g = 1; g <= 8; ++g) {
        // The same sum taken whole and in two parts added together (the
        // W-2 build sums a paycheck's lines before it knows their state).
        db::MoneySum sum, first, second;
        bool toFirst = true;
        for (const auto& [group, x] : values) {
            if (group != g) continue;
            sum.add(x);
            (toFirst ? first : second).add(x);
            toFirst = !toFirst;
        }
        first.add(second);
        std::optional<Value> statement, program;
        std::string statementError, programError;
        try {
            statement = db::scalar(db, "SELECT sum(x) FROM v WHERE g = ?", {g});
        } catch (const db::DatabaseError& e) {
            statementError = e.what();
        }
        try {
            program = sum.result();
        } catch (const db::DatabaseError& e) {
            programError = e.what();
        }
        std::optional<Value> parts;
        try {
            parts = first.result();
        } catch (const db::DatabaseError&) {
        }
        EXPECT_EQ(parts, program) << "group " << g;
        ASSERT_EQ(statement.has_value(), program.has_value())
            << "group " << g << ": " << statementError << programError;
        if (statement) {
            EXPECT_EQ(*program, *statement) << "group " << g;
        } else {
            EXPECT_NE(programError.find("amount overflow"), std::string::npos) << "group " << g;
        }
    }
    EXPECT_TRUE(db::scalar(db, "SELECT sum(x) FROM v WHERE g = 1").isInteger());
    EXPECT_TRUE(db::scalar(db, "SELECT sum(x) FROM v WHERE g = 2").isReal());
    EXPECT_TRUE(db::scalar(db, "SELECT sum(x) FROM v WHERE g = 5").isNull());
}

// A row reader gives each column with the type the engine holds, binds its
// parameters in order, and refuses a statement whose parameters it was not
// given, or a step that fails, with the engine's error.
TEST_F(DbLayer, RowReaderReadsColumnsInPlaceAndRefusesWhatItCannotRun) {
    db::execSql(db,
                "INSERT INTO Pay (EmpId, Name, TrxDt, Amt) VALUES (7, 'Lena', '2021-03-15', 12.5), (NULL, NULL, "
                "NULL, NULL), (8, 'Sam', '2021-06-15', 3)");
    db::RowReader r(db, "SELECT EmpId, Name, Amt FROM Pay WHERE TrxDt IS NULL OR TrxDt < ? ORDER BY rowid",
                    {Value("2021-06-01")});
    ASSERT_TRUE(r.next());
    EXPECT_TRUE(r.isInteger(0));
    EXPECT_EQ(r.integer(0), 7);
    EXPECT_TRUE(r.isText(1));
    EXPECT_EQ(r.text(1), "Lena");
    EXPECT_EQ(r.value(2), Value(12.5));
    ASSERT_TRUE(r.next());
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(r.isNull(c)) << c;
    EXPECT_TRUE(r.value(1).isNull());
    EXPECT_FALSE(r.next()) << "the row dated after the parameter is left out";

    EXPECT_THROW(db::RowReader(db, "SELECT EmpId FROM Pay WHERE EmpId = ?"), db::DatabaseError);
    EXPECT_THROW(db::RowReader(db, "SELECT EmpId FROM Pay", {Value(1)}), db::DatabaseError);
    EXPECT_THROW(db::RowReader(db, "SELECT NoSuchColumn FROM Pay"), db::DatabaseError);
    // A failure while stepping (here an amount too large for the exact sum).
    db::execSql(db, "INSERT INTO Pay (EmpId, Amt) VALUES (9, 9e18)");
    db::RowReader sum(db, "SELECT sum(Amt) FROM Pay");
    EXPECT_THROW(sum.next(), db::DatabaseError);
}

// The width triggers set aside for a bulk write come back as they were;
// setting aside tells whether there were any.
TEST_F(DbLayer, WidthTriggersSetAsideComeBackAsTheyWere) {
    auto triggers = [&] {
        return db::scalar(db,
                          "SELECT group_concat(name || ':' || sql, ';') FROM (SELECT name, sql FROM sqlite_master "
                          "WHERE type = 'trigger' AND tbl_name = 'Pay' ORDER BY name)")
            .asString();
    };
    const std::string before = triggers();
    ASSERT_NE(before.find("Pay__width_ins"), std::string::npos);
    db::Table pay(db, {"Pay",
                       {{"EmpId", db::FieldType::Integer},
                        {"Name", db::FieldType::String, 41},
                        {"TrxDt", db::FieldType::Date},
                        {"Amt", db::FieldType::Currency}},
                       {}});
    EXPECT_TRUE(pay.dropWidthTriggers());
    EXPECT_EQ(triggers(), "");
    db::execSql(db, "INSERT INTO Pay (Name) VALUES (?)", {std::string(50, 'n')});
    EXPECT_EQ(db::scalar(db, "SELECT length(Name) FROM Pay").asInt(), 50);
    pay.createWidthTriggers();
    EXPECT_EQ(triggers(), before);
    db::execSql(db, "INSERT INTO Pay (Name) VALUES (?)", {std::string(50, 'm')});
    EXPECT_EQ(db::scalar(db, "SELECT length(Name) FROM Pay WHERE Name LIKE 'm%'").asInt(), 41);

    EXPECT_TRUE(pay.dropWidthTriggers());
    EXPECT_FALSE(pay.dropWidthTriggers());
}

// A cut of the whole table leaves each row as the triggers would have left
// it: a text longer than its field cut to the field's characters (not
// bytes), the rest as it was.
TEST_F(DbLayer, AWholeTableCutLeavesTheRowsTheTriggersWould) {
    db::Table pay(db, {"Pay",
                       {{"EmpId", db::FieldType::Integer},
                        {"Name", db::FieldType::String, 41},
                        {"TrxDt", db::FieldType::Date},
                        {"Amt", db::FieldType::Currency}},
                       {}});
    std::string accents;
    for (int i = 0; i < 45; ++i) accents += "\xc3\xa9";
    const std::vector<Value> names = {Value(std::string(50, 'n')),
                                      Value(accents),
                                      Value(std::string(41, 'f')),
                                      Value(),
                                      Value(12345),
                                      Value("short")};
    auto write = [&] {
        db::execSql(db, "DELETE FROM Pay");
        for (const auto& name : names) db::execSql(db, "INSERT INTO Pay (Name, Amt) VALUES (?, 1.5)", {name});
        return db::scalar(
                   db, "SELECT group_concat(quote(Name) || typeof(Amt), ';') FROM (SELECT * FROM Pay ORDER BY rowid)")
            .asString();
    };
    const std::string byTriggers = write();
    ASSERT_NE(byTriggers.find(std::string(41, 'n') + "'"), std::string::npos);
    ASSERT_TRUE(pay.dropWidthTriggers());
    const std::string uncut = write();
    EXPECT_NE(uncut, byTriggers);
    pay.cutLongTexts();
    EXPECT_EQ(
        db::scalar(db, "SELECT group_concat(quote(Name) || typeof(Amt), ';') FROM (SELECT * FROM Pay ORDER BY rowid)")
            .asString(),
        byTriggers);
}

TEST_F(DbLayer, MoneyFunctionsKeepCentsExact) {
    EXPECT_EQ(db::scalar(db, "SELECT money_text(money_trunc(0.29))").asString(), "0.29");
    EXPECT_EQ(db::scalar(db, "SELECT money_trunc(0.29) = 0.29").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT money_cents(money_trunc(0.29))").asInt(), 29);
    EXPECT_EQ(db::scalar(db, "SELECT money_text(money_trunc(-1.239))").asString(), "-1.23");
    EXPECT_EQ(db::scalar(db, "SELECT money_text(money_trunc(1234.5678, 0), 0)").asString(), "1234");

    // 100.10 x 0.05 = 5.005: the product keeps its half cent, rounding gives 5.01.
    EXPECT_EQ(db::scalar(db, "SELECT money_text(money_mul(100.10, 0.05), 4)").asString(), "5.0050");
    EXPECT_EQ(db::scalar(db, "SELECT money_text(money_round(money_mul(100.10, 0.05)))").asString(), "5.01");
    EXPECT_EQ(db::scalar(db, "SELECT money_round(money_mul(100.10, 0.05)) = 5.01").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT money_text(money_round(money_mul(-100.10, 0.05)))").asString(), "-5.01");
    EXPECT_EQ(db::scalar(db, "SELECT money_mul(100.10, '0.05') = money_mul(100.10, 0.05)").asInt(), 1);

    Currency product = *Currency::parse("100.10") * *Decimal::parse("0.05");
    EXPECT_EQ(product.toString(4), "5.0050");
    EXPECT_EQ(product.toString(2), "5.01");
    EXPECT_EQ(Currency::parse("0.29")->truncToCents().toString(2), "0.29");
    EXPECT_EQ(Currency::fromDouble(0.29).truncatedCents(), 29);
}

TEST_F(DbLayer, NamedParameterBindsInEveryStatementOfAScript) {
    db::Query q(db);
    q.setSql(
         "INSERT INTO Pay (EmpId, Name, Amt) VALUES (:Id, 'first', 1);"
         "INSERT INTO Pay (EmpId, Name, Amt) VALUES (:id, 'second', 2);"
         "SELECT count(*) AS n, sum(Amt) AS s FROM Pay WHERE EmpId = :ID")
        .bind(":Id", 42)
        .open();
    ASSERT_EQ(q.recordCount(), 1u);
    EXPECT_EQ(q.fieldByName("n").asInt(), 2);
    EXPECT_EQ(q.fieldByName("s").asCurrency(), Currency::fromUnits(3));

    // Positional parameters run on across the statements of a script.
    db::Query p(db);
    p.setSql("UPDATE Pay SET Name = ? WHERE Name = 'first'; UPDATE Pay SET Name = ? WHERE Name = 'second'")
        .bind("one")
        .bind("two");
    EXPECT_EQ(p.execSQL(), 2);
    EXPECT_EQ(db::scalar(db, "SELECT group_concat(Name, ',') FROM (SELECT Name FROM Pay ORDER BY Name)").asString(),
              "one,two");

    // A parameter that is never given fails instead of binding NULL.
    db::Query missing(db);
    missing.setSql("SELECT * FROM Pay WHERE EmpId = :Id; SELECT * FROM Pay WHERE Name = :Other").bind(":Id", 1);
    EXPECT_THROW(missing.open(), db::DatabaseError);
}

TEST_F(DbLayer, TransactionRollsBackWhenLeftByAnException) {
    db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (1)");
    try {
        db::Database::Transaction tx(db);
        db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (2)");
        {
            db::Database::Transaction inner(db);  // a savepoint
            db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (3)");
            inner.commit();
        }
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay").asInt(), 1);

    // An inner rollback keeps the outer work.
    {
        db::Database::Transaction tx(db);
        db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (4)");
        try {
            db::Database::Transaction inner(db);
            db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (5)");
            db::execSql(db, "INSERT INTO NoSuchTable VALUES (1)");
            inner.commit();
        } catch (const db::DatabaseError&) {
        }
        tx.commit();
    }
    EXPECT_EQ(db::scalar(db, "SELECT group_concat(EmpId, ',') FROM (SELECT EmpId FROM Pay ORDER BY EmpId)").asString(),
              "1,4");
}

// Refuses every ROLLBACK (of a transaction or to a savepoint) while set,
// so that the engine keeps the transaction open.
int refuseRollbacks(void*, int action, const char* a, const char*, const char*, const char*) {
    const bool rollback =
        (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) && a && std::string_view(a) == "ROLLBACK";
    return rollback ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(DbLayer, TheDepthFollowsTheEnginesTransactionWhenAnEndFails) {
    // A ROLLBACK that fails leaves the transaction open, and the wrapper says so.
    {
        db::Database::Transaction tx(db);
        db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (1)");
        sqlite3_set_authorizer(db.handle(), &refuseRollbacks, nullptr);
        EXPECT_THROW(tx.rollback(), db::DatabaseError);
        EXPECT_TRUE(db.transactionOpen());
        EXPECT_TRUE(db.inTransaction());
        sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
        tx.rollback();  // again, now that it can
        EXPECT_FALSE(db.transactionOpen());
        EXPECT_FALSE(db.inTransaction());
    }
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay").asInt(), 0);

    // A savepoint whose rollback fails stays; the outer ROLLBACK ends both.
    {
        db::Database::Transaction tx(db);
        db::Database::Transaction inner(db);
        db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (2)");
        sqlite3_set_authorizer(db.handle(), &refuseRollbacks, nullptr);
        EXPECT_THROW(inner.rollback(), db::DatabaseError);
        sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
        tx.rollback();
        EXPECT_FALSE(db.inTransaction());
        EXPECT_NO_THROW(inner.rollback());  // ended with its outer transaction
    }
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay").asInt(), 0);

    // The engine ends the transaction under the wrapper: the failed COMMIT
    // says so, and the next transaction begins one of its own (a savepoint
    // outside any transaction would commit as soon as it is released).
    {
        db::Database::Transaction tx(db);
        db.exec("ROLLBACK");
        EXPECT_THROW(tx.commit(), db::DatabaseError);
        EXPECT_FALSE(db.inTransaction());
    }
    {
        db::Database::Transaction tx(db);
        db::Database::Transaction inner(db);
        db.exec("ROLLBACK");
        db::Database::Transaction next(db);
        db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (3)");
        EXPECT_TRUE(db.transactionOpen());
        next.rollback();
        EXPECT_FALSE(db.transactionOpen());
        EXPECT_THROW(inner.commit(), db::DatabaseError);
        EXPECT_NO_THROW(tx.rollback());
    }
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay").asInt(), 0);
    db::Database::Transaction last(db);
    db::execSql(db, "INSERT INTO Pay (EmpId) VALUES (4)");
    last.commit();
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay").asInt(), 1);
}

TEST_F(DbLayer, BadStatementGivesAnErrorWithANumber) {
    auto codeOf = [&](const std::string& sql) {
        try {
            db::Query q(db);
            q.setSql(sql).execSQL();
        } catch (const db::DatabaseError& e) {
            EXPECT_STRNE(e.what(), "");
            return e.code();
        }
        ADD_FAILURE() << "no error for " << sql;
        return 0;
    };
    EXPECT_NE(codeOf("SELEC * FROM Pay"), 0);
    EXPECT_NE(codeOf("SELECT * FROM NoSuchTable"), 0);
    EXPECT_NE(codeOf("INSERT INTO Pay (NoSuchField) VALUES (1)"), 0);
    try {
        db.exec("DROP TABLE NoSuchTable");
        ADD_FAILURE() << "no error";
    } catch (const db::DatabaseError& e) {
        EXPECT_NE(e.code(), 0);
    }
}

TEST_F(DbLayer, DatesCompareInDateOrder) {
    // Zero-padded ISO dates: October sorts after February, the 9th before the 10th.
    for (const char* d : {"2024-10-01", "2024-02-09", "2024-02-10", "2023-12-31", "2024-03-31"})
        db::execSql(db, "INSERT INTO Pay (EmpId, TrxDt) VALUES (1, ?)", {d});
    EXPECT_EQ(db::scalar(db, "SELECT group_concat(TrxDt, ',') FROM (SELECT TrxDt FROM Pay ORDER BY TrxDt)").asString(),
              "2023-12-31,2024-02-09,2024-02-10,2024-03-31,2024-10-01");
    EXPECT_EQ(
        db::scalar(db, "SELECT count(*) FROM Pay WHERE TrxDt BETWEEN ? AND ?", {"2024-01-01", "2024-03-31"}).asInt(),
        3);
    EXPECT_EQ(db::scalar(db, "SELECT max(TrxDt) FROM Pay").asString(), "2024-10-01");
}

TEST_F(DbLayer, LikeIsCaseSensitive) {
    db::execSql(db, "INSERT INTO Pay (EmpId, Name) VALUES (1, 'Smith, Anna'), (2, 'smith, bob')");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay WHERE Name LIKE 'Smith%'").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay WHERE Name LIKE 'smith%'").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Pay WHERE Name LIKE '%a%'").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT 'ABC' LIKE 'abc'").asInt(), 0);
}

TEST_F(DbLayer, InMemoryWorkTableCutsTextsAndCanBeRecreated) {
    db::TableDef def{"wrkTmp", {{"Id", db::FieldType::Integer}, {"Name", db::FieldType::String, 5}}, {{"Id", {"Id"}}}};
    db::Table t(db, def, "memory");
    t.create();
    EXPECT_TRUE(db.tableExists("memory.wrkTmp"));
    EXPECT_FALSE(db.tableExists("wrkTmp"));
    db::execSql(db, "INSERT INTO Pay (EmpId, Name) VALUES (1, 'Katherine')");
    db::execSql(db, "INSERT INTO memory.wrkTmp (Id, Name) SELECT EmpId, Name FROM Pay");
    EXPECT_EQ(db::scalar(db, "SELECT Name FROM memory.wrkTmp").asString(), "Kathe");
    // "SELECT ... INTO" a memory table replaces one that exists.
    t.recreate();
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM memory.wrkTmp").asInt(), 0);
    // The work table is not part of the database file's tables.
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM main.sqlite_master WHERE name LIKE 'wrkTmp%'").asInt(), 0);
}

namespace {

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// What is worked out from a table's rows may be kept while its content
// version stands: every way its rows can change moves the version on, and
// reading it or writing other tables does not.
TEST_F(DbLayer, ContentVersionMovesOnWithEveryChangeOfTheTableAlone) {
    db::execSql(db, "CREATE TABLE Other (x)");
    db::execSql(db, "INSERT INTO Pay (EmpId, Amt) VALUES (1, 10), (2, 20)");
    std::set<std::uint64_t> seen;
    std::uint64_t v = db.contentVersion("Pay");
    seen.insert(v);
    auto moved = [&](const char* what) {
        const std::uint64_t now = db.contentVersion("pay");  // names compared without regard to case
        EXPECT_NE(now, v) << what;
        EXPECT_TRUE(seen.insert(now).second) << what << ": a number given before";
        v = now;
    };
    auto stood = [&](const char* what) { EXPECT_EQ(db.contentVersion("Pay"), v) << what; };

    stood("nothing done");
    db::execSql(db, "INSERT INTO Other (x) VALUES (1); UPDATE Other SET x = 2; DELETE FROM Other");
    (void)db::scalar(db, "SELECT sum(Amt) FROM Pay");
    stood("another table written, this one read");
    db::execSql(db, "INSERT INTO Pay (EmpId, Amt) VALUES (3, 30)");
    moved("a row inserted");
    db::execSql(db, "UPDATE Pay SET Amt = 31 WHERE EmpId = 3");
    moved("a row updated");
    db::execSql(db, "DELETE FROM Pay WHERE EmpId = 3");
    moved("a row deleted");
    db::execSql(db, "DELETE FROM Pay");
    moved("every row deleted at once");
    // Tables that take the name with other rows: the engine's row hook sees
    // none of these rows.
    db::execSql(db, "INSERT INTO Other (x) VALUES (7)");
    stood("another table written");
    db::execSql(db, "DROP TABLE Pay");
    moved("the table dropped");
    db::execSql(db, "CREATE TABLE Pay AS SELECT x AS EmpId, x AS Amt FROM Other");
    moved("the table created by a select");
    db::execSql(db, "ALTER TABLE Pay RENAME TO Gone");
    moved("the table renamed away");
    db::execSql(db, "ALTER TABLE Other RENAME TO Pay");
    moved("another table renamed to its name");
    db::execSql(db, "CREATE TABLE Other (x); DROP TABLE Pay; ALTER TABLE Gone RENAME TO Pay");
    moved("the first table renamed back");
    {
        db::Database::Transaction tx(db);
        db::Database::Transaction inner(db);
        db::execSql(db, "INSERT INTO Other (x) VALUES (1)");
        const std::uint64_t inside = db.contentVersion("Pay");
        EXPECT_EQ(inside, v);
        inner.rollback();
        moved("a savepoint rolled back");
        tx.rollback();
        moved("a transaction rolled back");
    }
    db.close();
    db.openFile(":memory:");
    db::execSql(db, "CREATE TABLE Pay (x)");
    moved("another connection");
}

// A commit of another connection to the same file moves the version on.
TEST(DatabaseContentVersion, MovesOnWithAnotherConnectionsCommit) {
    const std::string file = ::testing::TempDir() + "content-version.db";
    std::remove(file.c_str());
    db::Database a, b;
    a.openFile(file);
    b.openFile(file);
    db::execSql(a, "CREATE TABLE Pay (x)");
    const std::uint64_t before = a.contentVersion("Pay");
    EXPECT_EQ(a.contentVersion("Pay"), before);
    db::execSql(b, "INSERT INTO Pay (x) VALUES (1)");
    EXPECT_NE(a.contentVersion("Pay"), before);
    a.close();
    b.close();
    std::remove(file.c_str());
}

// Compress Database's copy holds every Social Security number of the
// database: the user's alone, never written through a link, and an earlier
// copy stays whole when a new one cannot be made.
TEST(DatabaseBackup, CopyIsPrivateReplacesWhateverHadItsNameAndFailsWhole) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("taxloom-backup-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    db::Database db;
    db.open(dir);
    db::execSql(db, "CREATE TABLE Employee (sSSAN TEXT, Filler BLOB)");
    db::execSql(db, "INSERT INTO Employee VALUES ('123-45-6789', zeroblob(300000))");
    const fs::path backup = db.file().string() + ".bak";
    const fs::path pointee = dir / "elsewhere";
    std::ofstream(pointee) << "not a backup";
    ::chmod(pointee.c_str(), 0644);

    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link at the backup's name" : "an earlier backup readable by all");
        fs::remove(backup);
        if (link) {
            fs::create_symlink(pointee, backup);
        } else {
            std::ofstream(backup) << "earlier";
            ::chmod(backup.c_str(), 0644);
        }
        EXPECT_EQ(db::optimizeDatabase(db), backup);
        EXPECT_EQ(modeOf(backup), 0600u);
        EXPECT_FALSE(fs::is_symlink(backup));
        db::Database copy;
        copy.openFile(backup.string());
        EXPECT_EQ(db::scalar(copy, "SELECT sSSAN FROM Employee").asString(), "123-45-6789");
    }
    EXPECT_EQ(readAll(pointee), "not a backup");
    EXPECT_EQ(modeOf(pointee), 0644u);

    // A copy that cannot be finished (the file grows past what is allowed).
    const std::string earlier = readAll(backup);
    {
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit l = saved;
        l.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &l);
        EXPECT_THROW(db::optimizeDatabase(db), db::DatabaseError);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(readAll(backup), earlier);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Taxloom.db", "Taxloom.db.bak", "elsewhere"}));
    db.close();
    fs::remove_all(dir);
}
