// The W-2 data's sums read on a second connection while the program works on
// something else: taken up only where they are those of the build, and the
// tables built with them the same as without.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <tuple>
#include <utility>
#include <random>

#include "PayrollFixture.h"
#include "datastore/Values.h"
#include "reports/w2/W2BuildSums.h"
#include "reports/w2/W2DataBuild.h"
#include "reports/w2/W2SumsAhead.h"

namespace taxloom::testing {
namespace {

// Every row of the W-2 tables, each value with its type.
std::string w2Rows(db::Database& db) { return typedRows(db, {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}, "*", ""); }

// Three employees in New York and New Jersey over the first half of 2021,
// in a database file (a second connection reads only files).
class W2SumsAheadTest : public PayrollFixture {
protected:
    std::filesystem::path dir;

    W2SumsAheadTest() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("taxloom-ahead-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        dbFile = (dir / "Taxloom.db").string();
    }
    ~W2SumsAheadTest() override {
        db.close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void SetUp() override {
        PayrollFixture::SetUp();
        employee(10, "Lena", "Park", "101-01-0101");
        employee(11, "Sam", "Ortiz", "111-01-0101");
        employee(12, "Rich", "Vance", "121-01-0101");
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                    "('NY Withholding', 'State Withholding Tax', 'NY', 'SWH', 'NY-123'),\n"
                    "('NJ Withholding', 'State Withholding Tax', 'NJ', 'SWH', 'NJ-456')");
        for (const char* d : {"2021-02-15", "2021-05-14"}) {
            paycheck(10, d, "NY", "5000");
            paycheck(11, d, "NJ", "3200.55");
        }
        paycheck(12, "2021-03-31", "NY", "7000");
        line(12, "2021-03-31", "Fringe", "Fringe Benefits", "Addition", "NY", "-125");
        line(12, "2021-04-01", "Salary", "Compensation", "Salary", "NY", "-700");  // a reversal
        line(11, "2021-05-14", "NJ SDI", "SDI", "Other Tax", "NJ", "-12.34");
    }

    void paycheck(int emp, const std::string& date, const std::string& state, const std::string& amount) {
        wages(emp, date, state, amount);
        line(emp, date, "Federal", "Federal", "Federal Withholding", state, "-400");
        line(emp, date, "SS", "SS Tax", "Social Security", state, "-210");
        line(emp, date, state + " Withholding", "SWH", "State Withholding Tax", state, "-150");
        line(emp, date, "NY - City Resident", "Local Income Tax", "Local Tax", state, "-60");
    }

    // The tables a build leaves, as the quarter's Process runs it: the sums
    // set to be read before its transaction begins, `change` made inside it;
    // and the tables the same build leaves without them, on a copy of the
    // database as it was. `served` says whether the sums read ahead were
    // taken up.
    std::pair<std::string, std::string> builds(const std::string& from, const std::string& to,
                                               const std::string& target, const std::string& change, bool& served) {
        const std::string copy = (dir / "copy.db").string();
        std::filesystem::copy_file(dbFile, copy, std::filesystem::copy_options::overwrite_existing);
        {
            W2SumsAhead ahead(db, from, to, target);
            db::Database::Transaction tx(db);
            if (!change.empty()) db::execSql(db, change);
            BuildW2Data(db, from, to, target, "142800", &ahead);
            tx.commit();
            served = ahead.served();
        }
        db::Database plain;
        plain.openFile(copy);
        if (!change.empty()) db::execSql(plain, change);
        BuildW2Data(plain, from, to, target, "142800");
        return {w2Rows(db), w2Rows(plain)};
    }
    // The load year's sums kept by the last build no longer hold.
    void forgetYearSums() { w2build::forgetYearSums(db); }
};

TEST_F(W2SumsAheadTest, BuildsTheSameTablesWithTheSumsReadAhead) {
    struct Case {
        const char *from, *to, *target;
    } cases[] = {{"1/1/2021", "3/31/2021", "NY"},
                 {"4/1/2021", "6/30/2021", "NJ"},
                 {"1/1/2021", "12/31/2021", "NY"},
                 {"1/1/2021", "12/31/2021", "Social Security"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.target);
        // With the load year's sums read ahead too, then with them kept.
        for (bool keptYear : {false, true}) {
            if (!keptYear) forgetYearSums();
            bool served = false;
            const auto [ahead, plain] = builds(c.from, c.to, c.target, "", served);
            EXPECT_TRUE(served);
            EXPECT_EQ(ahead, plain);
            EXPECT_NE(ahead.find("W2-RW;"), std::string::npos);
        }
    }
}

TEST_F(W2SumsAheadTest, ReadsTheLinesAgainWhereTheirTablesChangedMeanwhile) {
    struct Case {
        const char* what;
        const char* sql;
    } cases[] = {
        {"a payroll line",
         "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, "
         "W2State, Amt) VALUES (10, '', '2021-03-01', 'Salary', 'Compensation', 'Salary', 'NY', "
         "'NY', 999.99)"},
        {"the item listing", "UPDATE wrkQBPI SET AccountId = AccountId || '-9' WHERE State = 'NY'"},
        // Sam has New Jersey lines only: his rows in a New York build are
        // there for the row added by hand.
        {"a W-2 row added by hand",
         "INSERT INTO [W2-RW] (EmpKey, FedWages, LoadType) VALUES (11, 10, 'M');\n"
         "INSERT INTO [W2-RS] (EmpKey, State, TaxWages, LoadType) VALUES (11, 'NY', 10, 'M')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool keptYear : {false, true}) {
            if (!keptYear) forgetYearSums();
            bool served = true;
            const auto [ahead, plain] = builds("1/1/2021", "3/31/2021", "NY", c.sql, served);
            EXPECT_FALSE(served);
            EXPECT_EQ(ahead, plain);
        }
    }
}

TEST_F(W2SumsAheadTest, TakesNothingReadForAnotherBuild) {
    for (const auto& [from, to, target] :
         {std::tuple{"1/1/2021", "3/31/2021", "NJ"}, std::tuple{"1/1/2021", "6/30/2021", "NY"}}) {
        W2SumsAhead ahead(db, "1/1/2021", "3/31/2021", "NY");
        EXPECT_FALSE(ahead.take(db, SQLDateText(from), SQLDateText(to), target).has_value());
        // Once declined, the reading is gone.
        EXPECT_FALSE(ahead.take(db, "2021-01-01", "2021-03-31", "NY").has_value());
    }

    // Inside a transaction another connection would read the lines as they
    // were before it: nothing is read.
    {
        db::Database::Transaction tx(db);
        W2SumsAhead inside(db, "1/1/2021", "3/31/2021", "NY");
        EXPECT_FALSE(inside.take(db, "2021-01-01", "2021-03-31", "NY").has_value());
    }
    // While the other connection reads, this one keeps its changes in its
    // cache (writing them to the file would wait for the reading); a
    // reading let go unused is stopped, and the cache spills again.
    {
        W2SumsAhead unused(db, "1/1/2021", "12/31/2021", "Social Security");
        EXPECT_EQ(value("PRAGMA cache_spill").asInt(), 0);
    }
    EXPECT_NE(value("PRAGMA cache_spill").asInt(), 0);
}

// A reading let go unused is stopped where it is rather than read to its
// end: here one that would never end, the payroll lines being a view whose
// amount is never worked out. Were it not stopped, letting it go would wait
// for ever; the test gives up on it after minutes, far past the moment a
// stopped reading takes.
TEST_F(W2SumsAheadTest, AReadingLetGoIsStoppedPartWay) {
    db::execSql(db,
                "DROP TABLE QBPayroll;\n"
                "CREATE VIEW QBPayroll AS\n"
                "SELECT 10 AS EmpId, '2021-02-15' AS TrxDt, 'Fringe' AS PayrollItem, 'Fringe Benefits' AS TaxTrack,\n"
                "       (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)\n"
                "        SELECT i FROM n WHERE i < 0) AS Amt");
    auto ahead = std::make_unique<W2SumsAhead>(db, "1/1/2021", "12/31/2021", "Social Security");
    auto letGo = std::async(std::launch::async, [&] { ahead.reset(); });
    if (letGo.wait_for(std::chrono::minutes(3)) != std::future_status::ready) {
        ADD_FAILURE() << "the reading let go was not stopped";
        std::_Exit(1);
    }
    letGo.get();
}

}  // namespace
}  // namespace taxloom::testing
