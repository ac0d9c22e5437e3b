// The years of the loaded payroll read from the index of states and pay
// dates give what one pass over every line gives, for every kind of value
// the state and pay-date columns can hold.
#include <gtest/gtest.h>

#include <random>

#include "datastore/CreateTables.h"
#include "layouts/YearRules.h"
#include "mainwindow/PayrollYears.h"
#include "platform/db/Query.h"

namespace taxloom::testing {

namespace {

// The statement the years were read with before: every line once.
std::vector<std::string> yearsOfEveryLine(db::Database& db) {
    std::vector<std::string> years;
    db::Query q(db);
    q.setSql("SELECT DISTINCT substr(TrxDt, 1, 4) FROM QBPayroll WHERE TrxDt IS NOT NULL ORDER BY 1")
        .forEach([&](const db::Row& r) {
            const std::string y = r.at(0).asString();
            if (years::YearOf(y)) years.push_back(y);
        });
    return years;
}

// The program's own table (text pay dates: a number written there is kept
// as its text), and the table as another program may have left it, whose
// pay dates and states keep numbers as numbers.
enum class Schema { Own, Numeric };

void createPayroll(db::Database& db, Schema schema) {
    if (schema == Schema::Own) CreateAllTables(db);
    else
        db.exec(
            "CREATE TABLE QBPayroll (State, TrxDt DATE);"
            "CREATE INDEX QBPayroll__StateTrxDt ON QBPayroll (State, TrxDt)");
}

struct Line {
    const char* state;  // SQL literals
    const char* date;
};

void insert(db::Database& db, const std::vector<Line>& lines) {
    for (const Line& l : lines)
        db.exec(std::string("INSERT INTO QBPayroll (State, TrxDt) VALUES (") + l.state + ", " + l.date + ")");
}

}  // namespace

TEST(PayrollYearsTest, TheIndexGivesTheYearsOfEveryLine) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no lines", {}, {}},
        {"one state, two years",
         {{"'NY'", "'2020-12-31'"}, {"'NY'", "'2021-01-15'"}, {"'NY'", "'2021-03-31'"}},
         {"2020", "2021"}},
        {"several states, a blank one and lines without a state",
         {{"NULL", "'2019-05-01'"},
          {"'NY'", "'2021-01-01'"},
          {"'CA'", "'2020-01-01'"},
          {"''", "'2022-02-02'"},
          {"NULL", "'2019-07-01'"},
          {"'NY'", "'2021-12-31'"}},
         {"2019", "2020", "2021", "2022"}},
        {"no dates, and dates that are short or begin with no year",
         {{"'NY'", "NULL"},
          {"'NY'", "''"},
          {"'NY'", "'20'"},
          {"'NY'", "'202'"},
          {"'NY'", "' 2023-01-01'"},
          {"'NY'", "'2O24-01-01'"},
          {"'NY'", "'abcd'"},
          {"'NY'", "'2021'"},
          {"'NY'", "'2022-01-01'"},
          {"'CA'", "NULL"}},
         {"2021", "2022"}},
        {"dates going on with bytes that are not ASCII or not UTF-8",
         {{"'NY'", "'2021\u00e9-01'"},
          {"'NY'", "CAST(x'32303231FF' AS TEXT)"},
          {"'NY'", "CAST(x'3230320031' AS TEXT)"},  // "202", a NUL, "1"
          {"'NY'", "CAST(x'3230323200' AS TEXT)"},  // "2022", a NUL
          {"'NY'", "'\u00e92023'"},
          {"'NY'", "'20\u00e94'"},
          {"'NY'", "CAST(x'32303235FF30' AS TEXT)"},  // 2025 only after 0xFF
          {"'NY'", "CAST(x'32303236FFFFFF' AS TEXT)"},
          {"'NY'", "'2027-01-01'"},  // just past a run of 0xFF
          {"'NY'", "CAST(x'FFFFFFFF' AS TEXT)"},
          {"'NY'", "CAST(x'FFFFFFFFFF' AS TEXT)"}},
         {"2021", "2022", "2025", "2026", "2027"}},
        {"dates stored as bytes come after those stored as text",
         {{"'NY'", "x'32303139'"},
          {"'NY'", "'2021-01-01'"},
          {"'CA'", "x'3230323030'"},
          {"'NY'", "x'3230'"},
          {"'NY'", "x''"},
          {"'NY'", "x'FFFF'"},
          {"'NY'", "x'32303139FF'"},
          {"'NY'", "x'32303231'"},
          {"NULL", "x'32303138FFFF'"}},
         {"2021", "2018", "2019", "2020", "2021"}},
        {"dates written as numbers",
         {{"'NY'", "20210101"},
          {"'NY'", "2019.5"},
          {"'NY'", "-2020"},
          {"'NY'", "1e300"},
          {"'NY'", "'2018-01-01'"},
          {"'CA'", "20221231"},
          {"'CA'", "x'32303137'"}},
         {"2018", "2019", "2021", "2022", "2017"}},
        {"states written as numbers and as bytes",
         {{"5", "'2018-01-01'"},
          {"5.5", "'2019-01-01'"},
          {"x'4E59'", "'2020-01-01'"},
          {"x''", "'2016-01-01'"},
          {"'NY'", "'2021-01-01'"},
          {"-1", "x'32303135'"}},
         {"2016", "2018", "2019", "2020", "2021", "2015"}},
    };
    for (Schema schema : {Schema::Own, Schema::Numeric})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (schema == Schema::Own ? "" : ", numbers kept as numbers"));
            db::Database db;
            db.openFile(":memory:");
            createPayroll(db, schema);
            insert(db, c.lines);
            EXPECT_EQ(yearsOfEveryLine(db), c.expected);
            EXPECT_EQ(PayrollYears(db), yearsOfEveryLine(db));
        }
}

TEST(PayrollYearsTest, ManyLinesOfMixedValuesGiveTheYearsOfEveryLine) {
    const std::vector<std::string> states = {"NULL", "'NY'", "'CA'", "''", "'N'", "'NYC'", "7", "x'4E59'", "x''"};
    const std::vector<std::string> dates = {
        "NULL",
        "''",
        "'2'",
        "'20'",
        "'201'",
        "'2019'",
        "'2019-12-31'",
        "'2020-01-01'",
        "'2020-06-30'",
        "'2021-03-31'",
        "'2021\u00e9'",
        "'20211231'",
        "' 2022'",
        "'x2023'",
        "CAST(x'32303234FF' AS TEXT)",
        "CAST(x'32303234FFFF31' AS TEXT)",
        "CAST(x'3230323500' AS TEXT)",
        "CAST(x'FFFF' AS TEXT)",
        "20260101",
        "2027.25",
        "-2028",
        "x'32303239'",
        "x'3230323031'",
        "x'32303330FF'",
        "x'FF'",
        "x''",
    };
    std::mt19937 random(20261214);
    for (Schema schema : {Schema::Own, Schema::Numeric})
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            db::Database db;
            db.openFile(":memory:");
            createPayroll(db, schema);
            // Each round draws from a part of the values, so that some
            // years are missing and others come from one kind of value only.
            std::vector<Line> lines;
            const unsigned keepOneIn = 1 + round % 4;
            for (int i = 0; i < 300; ++i) {
                const std::string& d = dates[random() % dates.size()];
                if (random() % keepOneIn != 0) continue;
                lines.push_back({states[random() % states.size()].c_str(), d.c_str()});
            }
            insert(db, lines);
            EXPECT_EQ(PayrollYears(db), yearsOfEveryLine(db));
        }
}

TEST(PayrollYearsTest, NoTableGivesNoYears) {
    db::Database db;
    db.openFile(":memory:");
    EXPECT_TRUE(PayrollYears(db).empty());
}

}  // namespace taxloom::testing
