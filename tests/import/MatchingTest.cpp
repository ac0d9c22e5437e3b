// The matching statements on rows made in the test.
#include <gtest/gtest.h>

#include "datastore/CreateTables.h"
#include "import/LoadSummary.h"
#include "import/Matching.h"
#include "platform/db/Query.h"
#include "platform/qbfc/TempFile.h"

namespace taxloom::testing {
namespace {

class MatchingTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.openFile(":memory:");
        CreateAllTables(db);
    }
    void item(const char* name, const char* type, db::Value state, db::Value track) {
        db::execSql(db, "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack) VALUES (?, ?, ?, ?)",
                    {name, type, state, track});
    }
    void line(const char* emp, const char* date, const char* item, const char* amt) {
        import::PayrollStage stage(db);
        stage.add(date ? std::optional<std::string_view>(date) : std::nullopt, std::string_view(emp), item,
                  std::nullopt, Currency::parse(amt));
    }
    void employee(int key, const char* name, const char* loadType = "E") {
        db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (?, ?, ?)", {key, name, loadType});
    }
    std::string states(const char* emp, const char* date) {
        return db::scalar(db,
                          "SELECT group_concat(PayrollItem || ':' || ifnull(State, '-') || '/' || ifnull(W2State, '-') "
                          "|| '/' || ifnull(ItemType, '-'), ';') FROM (SELECT * FROM QBPayroll WHERE EmpName = ? AND "
                          "TrxDt = ? ORDER BY PayrollItem)",
                          {emp, date})
            .asString();
    }
    db::Database db;
};

TEST_F(MatchingTest, LinesOfAPaycheckTakeItsStatesAndEmployees) {
    item("Wages", "Hourly Wage", db::Value(), "Compensation");
    item("CO - Unemployment", "State Unemployment Tax", "CO", "SUI");
    item("CO Withholding", "State Withholding Tax", "CO", "SWH");
    item("NY - Unemployment", "State Unemployment Tax", "NY", "SUI");
    item("Bonus", "Bonus", "TX", db::Value());  // no tax tracking: counts as not "SWH"
    employee(1, "Ann");
    employee(2, "Bob");
    employee(3, "Cy");
    employee(4, "Typed", "M");  // added by hand, no payroll
    line("Ann", "2021-03-05", "Wages", "1000");
    line("Ann", "2021-03-05", "CO - Unemployment", "17");
    line("Ann", "2021-03-05", "CO Withholding", "-40");
    line("Ann", "2021-03-12", "Wages", "1000");  // another date: no state
    line("Bob", "2021-03-05", "Wages", "500");
    line("Bob", "2021-03-05", "NY - Unemployment", "10");
    line("Bob", "2021-03-05", "CO - Unemployment", "5");  // two states on one date
    line("Cy", "2021-03-05", "Bonus", "50");
    line("Ghost", "2021-03-05", "Wages", "1");
    line("Cy", nullptr, "CO Withholding", "-2");  // no date: its own item's W-2 state only
    // A line of an earlier load keeps its matching.
    db::execSql(db,
                "INSERT INTO QBPayroll (EmpName, TrxDt, PayrollItem, State, EmpId, Amt) VALUES ('Old', "
                "'2020-12-31', 'Wages', 'NY', 9, 1)");
    employee(9, "Old");

    auto indexes = [&] {
        return db::scalar(db,
                          "SELECT group_concat(name || ':' || sql, ';') FROM (SELECT name, sql FROM sqlite_master "
                          "WHERE type = 'index' AND tbl_name = 'QBPayroll' ORDER BY name)")
            .asString();
    };
    const std::string indexesBefore = indexes();
    // An index an earlier version kept on the table goes with the bulk write.
    db::execSql(db, "CREATE INDEX QBPayroll__EmpName ON QBPayroll (EmpName)");

    db::Query q(db);
    import::RunPayrollMatching(q);

    // The indexes set aside for the bulk write are all back, as they were,
    // and the earlier one is gone.
    EXPECT_EQ(indexes(), indexesBefore);
    EXPECT_EQ(indexesBefore.find("QBPayroll__EmpName"), std::string::npos);
    EXPECT_NE(indexesBefore.find("QBPayroll__StateTrxDt"), std::string::npos);

    EXPECT_EQ(states("Ann", "2021-03-05"),
              "CO - Unemployment:CO/CO/State Unemployment Tax;CO Withholding:CO/CO/State Withholding Tax;"
              "Wages:CO/CO/Hourly Wage");
    EXPECT_EQ(states("Ann", "2021-03-12"), "Wages:-/-/Hourly Wage");
    // The smallest state code, every time.
    EXPECT_EQ(states("Bob", "2021-03-05"),
              "CO - Unemployment:CO/-/State Unemployment Tax;NY - Unemployment:CO/-/State Unemployment Tax;"
              "Wages:CO/-/Hourly Wage");
    EXPECT_EQ(states("Cy", "2021-03-05"), "Bonus:TX/-/Bonus");
    EXPECT_EQ(db::scalar(db,
                         "SELECT ifnull(State, '-') || '/' || W2State || '/' || Amt FROM QBPayroll WHERE TrxDt "
                         "IS NULL")
                  .asString(),
              "-/CO/-2.0");
    EXPECT_EQ(db::scalar(db, "SELECT State || EmpId FROM QBPayroll WHERE EmpName = 'Old'").asString(), "NY9");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkBigPayFile").asInt(), 0);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM QBPayroll WHERE EmpName = 'Ghost'").asInt(), 0);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM QBPayroll WHERE EmpId IS NULL").asInt(), 0);
    EXPECT_EQ(db::scalar(db, "SELECT group_concat(nKey) FROM (SELECT nKey FROM Employee ORDER BY nKey)").asString(),
              "1,2,3,9");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkQBEmp").asInt(), 0);
}

TEST_F(MatchingTest, VendorMatchingDropsZeroRowsAndRowsOfNoVendor) {
    db::execSql(db, "INSERT INTO Vendor (Id, Name, MatchName, CompanyName) VALUES (2, 'Law', 'Law (LLP)', 'Law Co')");
    db::execSql(db, "INSERT INTO Vendor (Id, Name, MatchName, CompanyName) VALUES (4, '', 'Dee', 'Dee Inc')");
    db::execSql(db, "INSERT INTO Vendor (Id, Name, MatchName, CompanyName) VALUES (5, NULL, 'Eve', '')");
    auto row = [&](db::Value name, const char* b1, const char* b2, const char* b7) {
        auto m = [](const char* t) { return t ? db::Value(*Currency::parse(t)) : db::Value(); };
        db::execSql(db, "INSERT INTO Misc1099 (Name, Box1, Box2, Box7) VALUES (?, ?, ?, ?)",
                    {name, m(b1), m(b2), m(b7)});
    };
    row("Law (LLP)", nullptr, nullptr, "1250");
    row("Dee", "0.10", "0.20", "-0.30");  // adds up to 0
    row("Eve", nullptr, nullptr, "5");
    row("TOTAL", "0.10", "0.20", "1254.70");
    row(db::Value(), nullptr, nullptr, "3");
    db::Query q(db);
    import::RunVendorMatching(q);
    EXPECT_EQ(db::scalar(db, "SELECT group_concat(Id) FROM (SELECT Id FROM Misc1099 ORDER BY Id)").asString(), "2,5");
    EXPECT_EQ(db::scalar(db, "SELECT Name FROM Vendor WHERE Id = 4").asString(), "Dee Inc");
    EXPECT_TRUE(db::scalar(db, "SELECT Name FROM Vendor WHERE Id = 5").isNull());
    EXPECT_EQ(db::scalar(db, "SELECT Name FROM Vendor WHERE Id = 2").asString(), "Law");
}

// The lines of a run held in memory are matched exactly as the staged lines
// are: the same rows in the same order with the same values and types, the
// same employees kept, and the unmatched lines the count of the staged
// table gives. Both roads run on the same fixture, each in its own database.
TEST(MatchingInMemory, GivesTheStagedMatchingRowForRow) {
    struct Line {
        std::optional<std::string> date, name;
        std::string item;
        std::optional<std::string> hours, amt;
    };
    const std::string longName = "Maximiliana Wolfeschlegelsteinhausen-Bergerdorff";         // over 41 characters
    const std::string accented = std::string(38, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 42 characters
    const std::string longItem = "Employee Stock Purchase Plan Deduction";                   // over 31 characters
    const std::string withNul = std::string("Ann\0Hidden", 10);
    const std::vector<Line> lines = {
        {"2021-03-05", "Ann", "Wages", "8", "1000"},
        {"2021-03-05", "Ann", "CO - Unemployment", std::nullopt, "17.0001"},
        {"2021-03-05", "Ann", "CO Withholding", std::nullopt, "-40"},
        {"2021-03-05", "Ann", "NY Withholding", std::nullopt, "-3"},  // two W-2 states: the smaller
        {"2021-03-12", "Ann", "Unlisted", std::nullopt, "5"},         // no listed item on the paycheck
        {"2021-03-05", "Bob", "NY - Unemployment", std::nullopt, "10"},
        {"2021-03-05", "Bob", "CO - Unemployment", std::nullopt, std::nullopt},
        {std::nullopt, "Bob", "CO Withholding", std::nullopt, "-2"},  // no date: its own item's state
        {std::nullopt, "Bob", "Wages", std::nullopt, "2"},
        {"2021-03-05", "Twin", "Wages", std::nullopt, "1"},  // two employees of that name: the smaller key
        {"2021-03-05", longName, "Wages", std::nullopt, "3"},
        {"2021-03-05", longName.substr(0, 41), "Bonus", std::nullopt, "4"},  // the same name as the table keeps it
        {"2021-03-05", accented, "Wages", std::nullopt, "6"},
        {"2021-03-05", "Cy", longItem, std::nullopt, "7"},  // the item is cut, so are the other texts
        {"2021-03-05", withNul, longItem, std::nullopt, "9"},
        {"2021-03-05", withNul, "Wages", std::nullopt, "11"},
        {"2021-03-05", "", "Wages", std::nullopt, "12"},  // an empty name is a name
        {"2021-03-05", std::nullopt, "Wages", std::nullopt, "13"},
        {"2021-03-05", "Ghost", "Wages", std::nullopt, "14"},
        {"2021-03-06", "Ghost", "Wages", std::nullopt, "15"},
        {"2021-03-05", "Zed", "Wages", std::nullopt, "16"},
        {"2021-03-05", "Yan", "Wages", std::nullopt, "17"},
        {"2021-03-05", "Xi", "Wages", std::nullopt, "18"},
        {"2021-03-05", "Wu", "Wages", std::nullopt, "19"},
    };
    auto setUp = [&](db::Database& db) {
        db.openFile(":memory:");
        CreateAllTables(db);
        auto item = [&](const char* name, db::Value state, db::Value track) {
            db::execSql(db, "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack) VALUES (?, 'T', ?, ?)",
                        {name, state, track});
        };
        item("Wages", db::Value(), "Compensation");
        item("Bonus", "NYC", "Compensation");  // a state of more than two letters counts by its first two
        item("CO - Unemployment", "CO", "SUI");
        item("CO Withholding", "CO", "SWH");
        item("NY Withholding", "NY", "SWH");
        item("NY - Unemployment", "NY", "SUI");
        item("NY - Unemployment", "NJ", "SUI");  // listed twice: the last counts
        item(longItem.c_str(), "PA", "Other");
        // The twins come in with the larger key first; "Ann" twice too.
        const std::vector<std::pair<int, std::string>> employees = {
            {1, "Ann"},    {2, "Bob"}, {8, "Twin"}, {7, "Twin"},        {3, longName},
            {4, accented}, {5, "Cy"},  {6, "Ann"},  {9, std::string()}, {10, "Nobody"}};
        for (const auto& [key, name] : employees)
            db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (?, ?, 'E')", {key, name});
        // A line of an earlier load ("Multiple Files") keeps its matching.
        db::execSql(db,
                    "INSERT INTO QBPayroll (EmpName, TrxDt, PayrollItem, State, EmpId, Amt) VALUES ('Old', "
                    "'2020-12-31', 'Wages', 'NY', 99, 1)");
        db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (99, 'Old', 'E')");
    };
    auto opt = [](const std::optional<std::string>& s) {
        return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    auto money = [](const std::optional<std::string>& s) {
        return s ? Currency::parse(*s) : std::optional<Currency>();
    };
    auto contents = [](db::Database& db) {
        return db::scalar(db,
                          "SELECT group_concat(r, char(10)) FROM (SELECT rowid || '|' || quote(PayrollItem) || '|' || "
                          "quote(TaxTrack) || '|' || quote(ItemType) || '|' || quote(State) || '|' || quote(W2State) "
                          "|| '|' || quote(EmpId) || '|' || quote(EmpName) || '|' || quote(TrxDt) || '|' || "
                          "quote(Hours) || '|' || quote(Amt) AS r FROM QBPayroll ORDER BY rowid) UNION ALL "
                          "SELECT group_concat(quote(nKey) || quote(sName), ',') FROM Employee UNION ALL "
                          "SELECT group_concat(name || sql, char(10)) FROM (SELECT name, sql FROM sqlite_master "
                          "WHERE tbl_name = 'QBPayroll' ORDER BY name)")
            .asString();
    };

    db::Database staged;
    setUp(staged);
    {
        import::PayrollStage stage(staged);
        for (const auto& l : lines) stage.add(opt(l.date), opt(l.name), l.item, money(l.hours), money(l.amt));
    }
    const char* unmatchedSql = R"(FROM wrkBigPayFile
WHERE EmpName IS NULL
   OR EmpName NOT IN (SELECT sName
                      FROM Employee
                      WHERE sName IS NOT NULL))";
    const std::int64_t unmatchedRows = db::scalar(staged, std::string("SELECT count(*) ") + unmatchedSql).asInt();
    const std::string unmatchedNames =
        db::scalar(staged, std::string("SELECT group_concat(ifnull(EmpName, '') || ':' || n, ',') FROM (SELECT "
                                       "EmpName, count(*) AS n, min(rowid) AS first ") +
                               unmatchedSql + " GROUP BY EmpName ORDER BY first LIMIT 5)")
            .asString();
    db::Query stagedQuery(staged);
    import::RunPayrollMatching(stagedQuery);

    db::Database held;
    setUp(held);
    import::PayrollLines run;
    for (const auto& l : lines) run.add(opt(l.date), opt(l.name), l.item, money(l.hours), money(l.amt));
    db::Query heldQuery(held);
    const import::Unmatched unmatched = import::MatchPayrollLines(heldQuery, run);

    // The "Large File" way: a first pass keeps each paycheck's states and
    // sets the lines aside in a file, a second writes them back three at a
    // time, each with its paycheck's states (a paycheck's lines fall into
    // different batches).
    db::Database batched;
    setUp(batched);
    {
        db::Query batchedQuery(batched);
        import::PaycheckStates paychecks(import::ReadListedItems(batched));
        import::PayrollLines lines3;
        qbfc::TempFile aside;
        for (const auto& l : lines) {
            const auto ids = lines3.ids(opt(l.date), opt(l.name), l.item);
            const auto amt = money(l.amt), hours = money(l.hours);
            paychecks.note(lines3, ids.name, ids.date, ids.item, amt.has_value(), amt ? amt->raw() : 0, 0);
            lines3.push(ids, hours ? std::optional<std::int64_t>(hours->raw()) : std::nullopt,
                        amt ? std::optional<std::int64_t>(amt->raw()) : std::nullopt);
            if (lines3.size() == 5) lines3.spill(aside);
        }
        lines3.spill(aside);
        import::PayrollMatcher matcher(batchedQuery, false);
        std::uint64_t offset = 0;
        for (std::size_t done = 0; done < lines.size(); done += 3) {
            offset = lines3.readBack(aside, offset, std::min<std::size_t>(3, lines.size() - done));
            matcher.write(lines3, &paychecks);
            lines3.releaseLines();
        }
        const import::Unmatched batchedUnmatched = matcher.finish(lines3, nullptr);
        EXPECT_EQ(batchedUnmatched.rows, 8);
    }

    const std::string expected = contents(staged);
    EXPECT_EQ(contents(held), expected);
    EXPECT_EQ(contents(batched), expected);
    // The fixture reaches what it is meant to: cut names and items, the
    // smaller W-2 state, the key of the smaller twin, NULL amounts.
    EXPECT_NE(expected.find("'" + longName.substr(0, 41) + "'"), std::string::npos);
    EXPECT_NE(expected.find("'Employee Stock Purchase Plan De'"), std::string::npos);
    EXPECT_NE(expected.find("'Ann'|'2021-03-05'"), std::string::npos);
    EXPECT_NE(expected.find("'CO Withholding'|'SWH'|'T'|'CO'|'CO'"), std::string::npos);
    EXPECT_NE(expected.find("'Wages'|'Compensation'|'T'|NULL|NULL|7|'Twin'"), std::string::npos);

    EXPECT_EQ(unmatched.rows, unmatchedRows);
    std::string names;
    for (const auto& [name, rows] : unmatched.names)
        names += (names.empty() ? "" : ",") + name + ":" + std::to_string(rows);
    EXPECT_EQ(names, unmatchedNames);
    // No name, "Ghost" twice, four others, and the name with a NUL whose
    // line was not cut (the cut one ends at the NUL and is "Ann").
    EXPECT_EQ(unmatched.rows, 8);
}

// What the matching counts while it writes the lines gives the load's
// closing lines and its checks of the item listing exactly as reading the
// written table gives them: years (and lines without a date), exact sums,
// amounts left empty, states as the closing line spells them, the first
// five unlisted items in the order they came, the states without an
// unemployment item.
TEST(MatchingInMemory, CountsWhatItWritesAsTheTableReadsIt) {
    struct Line {
        std::optional<std::string> date;
        std::string name, item;
        std::optional<std::string> amt;
    };
    const std::vector<Line> lines = {
        {"2021-03-05", "Ann", "Wages", "1000.0001"},
        {"2021-03-05", "Ann", "co - Unemployment", "17"},
        {"2021-03-05", "Ann", "NJ Withholding", "-40.10"},  // W-2 state apart from the state
        {"2021-03-05", "Bob", "Wages", "0.1"},
        {"2021-03-05", "Bob", "NY - Unemployment", "0.2"},
        {"2021-03-05", "Bob", "NY Withholding", "-0.3"},  // W-2 state equal to the state
        {"2020-12-31", "Bob", "Wages", std::nullopt},     // a year whose amounts are all empty
        {std::nullopt, "Bob", "NY Withholding", "-2"},    // no date: its own item's W-2 state
        {std::nullopt, "Ann", "Wages", "3"},
        {"", "Ann", "Wages", "4"},  // an empty date is a date
        {"2022-01-07", "Cy", "Spaced - Unemployment", "5"},
        {"2022-01-21", "Cy", "Bonus", "6"},  // a paycheck of PA alone
        {"2022-01-07", "Cy", "Unlisted 1", "1"},
        {"2022-01-07", "Cy", "Unlisted 2", "2"},
        {"2022-01-14", "Cy", "Unlisted 1", "1"},
        {"2022-01-14", "Cy", "Unlisted 3", "3"},
        {"2022-01-14", "Cy", "Unlisted 4", "4"},
        {"2022-01-14", "Cy", "Unlisted 5", std::nullopt},
        {"2022-01-14", "Cy", "Unlisted 6", "6"},
        {"2022-01-14", "Ghost", "Unlisted 0", "9"},  // not written: no employee
        {"2021-06-30", "Ann", "Wages", "922337203.6854"},
        {"2021-06-30", "Ann", "Wages", "-0.0001"},
    };
    auto summaryText = [](const import::LoadSummary& s) {
        std::string t =
            std::to_string(s.employees) + "|" + std::to_string(s.vendors) + "|" + std::to_string(s.rows1099);
        for (const auto& y : s.payroll) t += "|" + y.year + ":" + std::to_string(y.lines) + ":" + y.total.toString(4);
        for (const auto& st : s.states) t += "|" + st;
        return t;
    };
    auto gapsText = [](const import::ListingGaps& g) {
        std::string t = std::to_string(g.unlistedLines);
        for (const auto& [item, n] : g.unlistedItems) t += "|" + item + ":" + std::to_string(n);
        for (const auto& [state, n] : g.statesWithoutUnemployment) t += "|" + state + ":" + std::to_string(n);
        return t;
    };
    auto load = [&](const std::vector<Line>& run, import::WrittenPayroll& written, db::Database& db) {
        db.openFile(":memory:");
        CreateAllTables(db);
        auto item = [&](const char* name, const char* type, db::Value state, db::Value track) {
            db::execSql(db, "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack) VALUES (?, ?, ?, ?)",
                        {name, type, state, track});
        };
        item("Wages", "Hourly Wage", db::Value(), "Compensation");
        item("co - Unemployment", "State Unemployment Tax", "co", "SUI");  // spelt in small letters
        item("NJ Withholding", "State Withholding Tax", "NJ", "SWH");      // no unemployment item of NJ
        item("NY - Unemployment", "State Unemployment Tax", "NY", "SUI");
        item("NY Withholding", "State Withholding Tax", "NY", "SWH");
        item("Spaced - Unemployment", "State Unemployment Tax", " T", "SUI");  // trimmed in the closing line
        item("Bonus", "Bonus", "PA", db::Value());                             // PA has no unemployment item
        for (const auto& [key, name] : std::vector<std::pair<int, std::string>>{{1, "Ann"}, {2, "Bob"}, {3, "Cy"}})
            db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (?, ?, 'E')", {key, name});
        import::PayrollLines held;
        for (const auto& l : run)
            held.add(l.date ? std::optional<std::string_view>(*l.date) : std::nullopt, std::string_view(l.name), l.item,
                     std::nullopt, l.amt ? Currency::parse(*l.amt) : std::optional<Currency>());
        db::Query q(db);
        import::MatchPayrollLines(q, std::move(held), &written);
    };

    import::WrittenPayroll written;
    db::Database db;
    load(lines, written, db);
    ASSERT_TRUE(written.exact);
    const std::string summary = summaryText(import::SummarizeLoad(db));
    EXPECT_EQ(summaryText(import::SummarizeLoad(db, written, true)), summary);
    const std::string gaps = gapsText(import::FindListingGaps(db, 1));
    EXPECT_EQ(gapsText(import::FindListingGaps(db, written)), gaps);
    // The fixture reaches what it is meant to.
    EXPECT_EQ(summary, "3|0|0|:2:1.0000|:1:4.0000|2020:1:0.0000|2021:8:922338180.5854|2022:9:28.0000|CO|NY|PA|T");
    EXPECT_EQ(gaps, "7|Unlisted 1:2|Unlisted 2:1|Unlisted 3:1|Unlisted 4:1|Unlisted 5:1|NJ:3|PA:1");

    // Lines of an earlier load are read from the table.
    db::execSql(db,
                "INSERT INTO QBPayroll (EmpName, TrxDt, PayrollItem, State, EmpId, Amt) VALUES ('Ann', "
                "'2019-12-31', 'Wages', 'WY', 1, 1)");
    EXPECT_EQ(summaryText(import::SummarizeLoad(db, written, false)), summaryText(import::SummarizeLoad(db)));
    EXPECT_NE(summaryText(import::SummarizeLoad(db)), summary);

    // Counts that are not the table's (a text the table cut) are not used.
    EXPECT_EQ(summaryText(import::SummarizeLoad(db, import::WrittenPayroll{}, true)),
              summaryText(import::SummarizeLoad(db)));
}

}  // namespace
}  // namespace taxloom::testing
