// The matching statements on rows made in the test.
#include <gtest/gtest.h>

#include "datastore/CreateTables.h"
#include "import/Matching.h"
#include "platform/db/Query.h"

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

    db::Query q(db);
    import::RunPayrollMatching(q);

    // The indexes set aside for the bulk write are all back, as they were.
    EXPECT_EQ(indexes(), indexesBefore);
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

}  // namespace
}  // namespace taxloom::testing
