// The W-2 data build on a small hand-computed employer.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <random>

#include "PayrollFixture.h"
#include "datastore/CreateTables.h"
#include "import/Matching.h"
#include "reports/w2/W2BuildSteps.h"
#include "reports/w2/W2BuildSums.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom::testing {
namespace {

// 10 Lena Park: New York in March (with New York City and Yonkers local
// tax), New Jersey in September (with SDI and SUI), 401(k) deferrals,
// dependent care, fringe benefits and allocated tips on items whose payments
// are carried negative.
// 11 Sam Ortiz: statutory employee, New York wages only.
// 12 Rich Vance: 250,000 of wages, no state withholding.
class W2Fixture : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        employee(10, "Lena", "Park", "101-01-0101");
        employee(11, "Sam", "Ortiz", "111-01-0101", "", "Statutory");
        employee(12, "Rich", "Vance", "121-01-0101");
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                    "('NY Withholding', 'State Withholding Tax', 'NY', 'SWH', 'NY-123'),\n"
                    "('NJ Withholding', 'State Withholding Tax', 'NJ', 'SWH', 'NJ-456')");

        const char* m = "2021-03-15";
        wages(10, m, "NY", "5000");
        line(10, m, "401k", "401(k)", "Deduction", "NY", "-500");
        line(10, m, "Federal", "Federal", "Federal Withholding", "NY", "-600");
        line(10, m, "SS", "SS Tax", "Social Security", "NY", "-310");
        line(10, m, "Medicare", "Medicare", "Medicare", "NY", "-72.5");
        line(10, m, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-200");
        line(10, m, "NY - City Resident", "Local Income Tax", "Local Tax", "NY", "-300");
        line(10, m, "NY - Yonkers City Resident", "Local Income Tax", "Local Tax", "NY", "-50");

        const char* s = "2021-09-15";
        wages(10, s, "NJ", "4000");
        line(10, s, "401k", "401(k)", "Deduction", "NJ", "-400");
        line(10, s, "DepCare", "Dependent Care FSA", "Deduction", "NJ", "-500");
        line(10, s, "DepCareCo", "Co. Paid Dep. Care", "Company Contribution", "NJ", "300");
        line(10, s, "Fringe", "Fringe Benefits", "Addition", "NJ", "-100");
        line(10, s, "Alloc Tips", "Allocated Tips", "Addition", "NJ", "-40");
        line(10, s, "Federal", "Federal", "Federal Withholding", "NJ", "-500");
        line(10, s, "SS", "SS Tax", "Social Security", "NJ", "-248");
        line(10, s, "Medicare", "Medicare", "Medicare", "NJ", "-58");
        line(10, s, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-150");
        line(10, s, "NJ SDI", "SDI", "Other Tax", "NJ", "-123.4567");
        line(10, s, "NJ SDI", "SDI", "Other Tax", "NJ", "-100");
        line(10, s, "NJ SUI", "SUI", "Other Tax", "NJ", "-57");

        wages(11, m, "NY", "1000");
        line(11, m, "Federal", "Federal", "Federal Withholding", "NY", "-100");
        line(11, m, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-20");

        wages(12, s, "NJ", "250000");
        line(12, s, "SS", "SS Tax", "Social Security", "NJ", "-8853.6");
        line(12, s, "Medicare", "Medicare", "Medicare", "NJ", "-3625");
    }

    Currency rw(int emp, const std::string& column) {
        return money("SELECT " + column + " FROM [W2-RW] WHERE EmpKey = ?", {emp});
    }
    db::Value rwValue(int emp, const std::string& column) {
        return value("SELECT " + column + " FROM [W2-RW] WHERE EmpKey = ?", {emp});
    }
    // Every row of a table as text, in a fixed order.
    std::string dump(const std::string& table) {
        db::Query q(db);
        q.setSql("SELECT * FROM [" + table + "]").open();
        std::vector<std::string> rows;
        for (const auto& r : q.rows()) {
            std::string line;
            for (const auto& v : r.values()) line += (v.isNull() ? "<null>" : v.asString()) + ";";
            rows.push_back(line);
        }
        std::sort(rows.begin(), rows.end());
        std::string all;
        for (const auto& r : rows) all += r + "\n";
        return all;
    }
};

TEST_F(W2Fixture, WageRowOfTheYear) {
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    // Wages 9,000 + the fringe item 100 (its payments carried negative),
    // less the 401(k) deferrals 900 and the dependent care deduction 500.
    EXPECT_EQ(rw(10, "FedWages"), M("7700"));
    EXPECT_EQ(rw(10, "SSWages"), M("8600"));
    EXPECT_EQ(rw(10, "McareWages"), M("8600"));
    EXPECT_EQ(rw(10, "FedTax"), M("1100"));
    EXPECT_EQ(rw(10, "SSTax"), M("558"));
    EXPECT_EQ(rw(10, "McareTax"), M("130.5"));
    // Box 12: the deferral as a positive amount. Box 10: the dependent care
    // benefits of both kinds, the employee's FSA deduction 500 and the
    // company's 300.
    EXPECT_EQ(rw(10, "k401"), M("900"));
    EXPECT_EQ(rw(10, "DepCare"), M("800"));
    EXPECT_EQ(rwValue(10, "RetirePlan").asInt(), 1);
    EXPECT_EQ(rwValue(10, "LoadType").asString(), "E");
    EXPECT_EQ(rwValue(10, "ThirdParty").asString(), "0");
    // Box 14: SDI truncated to cents (223.4567 -> 223.45), SUI, fringe.
    EXPECT_EQ(rwValue(10, "Box14").asString(), " SDI 223.45\r\n SUI 57\r\n Fringe 100\r\n");
    EXPECT_EQ(money("SELECT AllocTips FROM [W2-RO] WHERE EmpKey = 10"), M("40"));

    // Statutory flag and box 12 of their own employee only.
    EXPECT_EQ(rwValue(11, "Statutory").asInt(), 1);
    EXPECT_EQ(rwValue(10, "Statutory").asInt(), 0);
    EXPECT_EQ(rw(11, "k401"), Currency());
    EXPECT_TRUE(rwValue(11, "RetirePlan").isNull());
    EXPECT_TRUE(rwValue(11, "Box14").isNull());
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RO]").asInt(), 1);

    // Box 6 is what was withheld, even where that is too little above
    // 200,000 of Medicare wages (2,900 + 2.35 % of the rest would be 4,075).
    EXPECT_EQ(rw(12, "McareTax"), M("3625"));
    EXPECT_EQ(rw(12, "SSWages"), M("142800"));
    EXPECT_EQ(rw(12, "FedWages"), M("250000"));
}

TEST_F(W2Fixture, StateAndLocalRowsOfTwoStates) {
    auto totals = BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(totals.W2StateWagesTotal, "0");
    auto rs = [&](int emp, const char* state, const char* col) {
        return money(std::string("SELECT ") + col + " FROM [W2-RS] WHERE EmpKey = ? AND State = ?", {emp, state});
    };
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RS] WHERE EmpKey = 10").asInt(), 2);
    // New York: the March wages less the 401(k) deferral.
    EXPECT_EQ(rs(10, "NY", "TaxWages"), M("4500"));
    EXPECT_EQ(rs(10, "NY", "IncomeTax"), M("200"));
    EXPECT_EQ(rs(10, "NY", "NYLocTax"), M("350"));
    EXPECT_EQ(value("SELECT AcctNo FROM [W2-RS] WHERE EmpKey = 10 AND State = 'NY'").asString(), "NY-123");
    // New Jersey: 4,000 - 400 - 500 + the fringe benefit 100.
    EXPECT_EQ(rs(10, "NJ", "TaxWages"), M("3200"));
    EXPECT_EQ(rs(10, "NJ", "IncomeTax"), M("150"));
    EXPECT_EQ(rs(11, "NY", "TaxWages"), M("1000"));
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RS] WHERE EmpKey = 12").asInt(), 0);

    auto local = [&](const char* name, const char* col) {
        return money(std::string("SELECT ") + col + " FROM [W2-Local] WHERE EmpKey = 10 AND LocName = ?", {name});
    };
    EXPECT_EQ(local("NY - City Resident", "LocalTax"), M("300"));
    EXPECT_EQ(local("NY - City Resident", "LocalWage"), M("4500"));
    EXPECT_EQ(local("NY - Yonkers City Resident", "LocalTax"), M("50"));
    EXPECT_EQ(value("SELECT group_concat(DISTINCT LocType) FROM [W2-Local]").asString(), "Local Inco");
    EXPECT_EQ(value("SELECT group_concat(DISTINCT LoadType) FROM [W2-Local]").asString(), "E");
}

TEST_F(W2Fixture, ASecondBuildGivesTheSameTablesAndLeavesThePayrollAsImported) {
    const auto payroll = value("SELECT group_concat(Amt) FROM QBPayroll").asString();
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    std::vector<std::string> first;
    for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}) first.push_back(dump(t));
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    size_t i = 0;
    for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}) EXPECT_EQ(dump(t), first[i++]) << t;
    EXPECT_EQ(value("SELECT group_concat(Amt) FROM QBPayroll").asString(), payroll);
}

// The load year's sums are taken once and kept for the builds that follow
// (each quarter's Process and the W-2 Process): every build after the first
// gives the tables a build of its own would, and a change to the payroll
// lines or to the item listing in between, or one rolled back, is seen.
TEST_F(W2Fixture, TheYearsSumsKeptFromBuildToBuildFollowEveryChangeOfTheLines) {
    auto tables = [&] {
        std::string all;
        for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}) all += std::string(t) + "\n" + dump(t);
        return all;
    };
    auto tax = [&](int emp, const char* state) {
        return money("SELECT IncomeTax FROM [W2-RS] WHERE EmpKey = ? AND State = ?", {emp, state});
    };
    // The year's build alone, on a connection of its own, as the reference.
    auto alone = [&] {
        std::remove((::testing::TempDir() + "kept-year.db").c_str());
        db::execSql(db, "VACUUM INTO ?", {::testing::TempDir() + "kept-year.db"});
        db::Database other;
        other.openFile(::testing::TempDir() + "kept-year.db");
        w2build::forgetYearSums(other);
        BuildW2Data(other, "1/1/2021", "12/31/2021", "Social Security", "142800");
        std::string all;
        for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}) {
            db::Query q(other);
            q.setSql(std::string("SELECT * FROM [") + t + "]").open();
            std::vector<std::string> rows;
            for (const auto& r : q.rows()) {
                std::string line;
                for (const auto& v : r.values()) line += (v.isNull() ? "<null>" : v.asString()) + ";";
                rows.push_back(line);
            }
            std::sort(rows.begin(), rows.end());
            all += std::string(t) + "\n";
            for (const auto& r : rows) all += r + "\n";
        }
        other.close();
        std::remove((::testing::TempDir() + "kept-year.db").c_str());
        return all;
    };

    // A quarter's build for New York, then the year's: the year's sums of
    // the first serve the second.
    BuildW2Data(db, "1/1/2021", "3/31/2021", "NY", "142800");
    EXPECT_EQ(tax(10, "NY"), Currency::parse("200"));
    EXPECT_EQ(tax(10, "NJ"), Currency());  // a build for New York alone
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(tables(), alone());
    EXPECT_EQ(tax(10, "NJ"), Currency::parse("150"));

    // A line added: the next build counts it.
    line(11, "2021-03-15", "NY Withholding", "SWH", "State Withholding Tax", "NY", "-5");
    line(11, "2021-03-15", "NJ SDI", "SDI", "Other Tax", "NY", "-7");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(tax(11, "NY"), Currency::parse("25"));
    EXPECT_NE(value("SELECT Box14 FROM [W2-RW] WHERE EmpKey = 11").asString().find(" SDI 7"), std::string::npos);
    EXPECT_EQ(tables(), alone());

    // Lines deleted, as the W-2 editor deletes an employee's.
    db::execSql(db, "DELETE FROM QBPayroll WHERE EmpId = 11");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RS] WHERE EmpKey = 11").asInt(), 0);
    EXPECT_EQ(tables(), alone());

    // A change rolled back leaves the sums of the lines as they are.
    const std::string before = tables();
    {
        db::Database::Transaction tx(db);
        line(10, "2021-03-15", "NY Withholding", "SWH", "State Withholding Tax", "NY", "-1000");
        BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
        EXPECT_EQ(tax(10, "NY"), Currency::parse("1200"));
        tx.rollback();
    }
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(tables(), before);

    // Every line emptied at once.
    db::execSql(db, "DELETE FROM QBPayroll");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RS]").asInt(), 0);
}

// The year's sums written with the lines serve a later session (a new
// connection to the file) until a row of the lines or of the listing
// changes, whichever program changes it: another that knows nothing of
// them here. The builds give what they give from the lines alone.
TEST_F(W2Fixture, TheYearsSumsWrittenServeALaterSessionUntilTheLinesChange) {
    BuildW2Data(db, "1/1/2021", "3/31/2021", "NY", "142800");
    const std::string base = ::testing::TempDir() + "written-year.db";
    const std::string file = ::testing::TempDir() + "written-year-case.db";
    std::remove(base.c_str());
    db::execSql(db, "VACUUM INTO ?", {base});
    auto build = [](db::Database& d) {
        BuildW2Data(d, "1/1/2021", "12/31/2021", "Social Security", "142800");
        return typedRows(d, {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}, "*", "");
    };
    const char* changed = "UPDATE QBPayroll SET Amt = -999 WHERE EmpId = 10 AND PayrollItem = 'NY Withholding'";
    const struct {
        const char* what;
        std::string statements;
        bool kept;
    } cases[] = {
        {"nothing changed", "", true},
        {"another table written", "UPDATE Company SET sCompanyName = 'Other'", true},
        {"a change rolled back", std::string("BEGIN; ") + changed + "; ROLLBACK", true},
        {"an amount changed", changed, false},
        {"a line added",
         "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State, Amt)\n"
         "SELECT EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State, Amt FROM QBPayroll\n"
         "WHERE EmpId = 10 AND PayrollItem = 'NY Withholding'",
         false},
        {"a line deleted", "DELETE FROM QBPayroll WHERE EmpId = 10 AND PayrollItem = 'NY Withholding'", false},
        {"every line deleted", "DELETE FROM QBPayroll", false},
        {"an account of the listing changed",
         "UPDATE wrkQBPI SET AccountId = 'NY-999' WHERE PayrollItem = 'NY Withholding'", false},
        {"the lines replaced by a changed copy",
         std::string("CREATE TABLE Copy AS SELECT * FROM QBPayroll; DROP TABLE QBPayroll;\n"
                     "ALTER TABLE Copy RENAME TO QBPayroll; ") +
             changed,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(file.c_str());
        std::filesystem::copy_file(base, file);
        if (!c.statements.empty()) {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(other, c.statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << (error ? error : "");
            sqlite3_free(error);
            sqlite3_close(other);
        }
        db::Database session;
        session.openFile(file);
        EXPECT_EQ(w2build::yearSumsKept(session), c.kept);
        const std::string built = build(session);
        w2build::forgetYearSums(session);
        ASSERT_FALSE(w2build::yearSumsKept(session));
        EXPECT_EQ(built, build(session));
        if (c.statements != "DELETE FROM QBPayroll") {
            EXPECT_NE(built.find("W2-RS"), std::string::npos);
        }
    }
    std::remove(base.c_str());
    std::remove(file.c_str());
}

// A state account changed in the item listing reaches the state rows.
TEST_F(W2Fixture, TheYearsSumsKeptFollowTheItemListing) {
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(value("SELECT AcctNo FROM [W2-RS] WHERE EmpKey = 10 AND State = 'NY'").asString(), "NY-123");
    db::execSql(db, "UPDATE wrkQBPI SET AccountId = 'NY-999' WHERE PayrollItem = 'NY Withholding'");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(value("SELECT AcctNo FROM [W2-RS] WHERE EmpKey = 10 AND State = 'NY'").asString(), "NY-999");
}

TEST_F(W2Fixture, RowsAddedByHandStayAndAreCappedToo) {
    employee(20, "Hand", "Made", "201-01-0101");
    db::execSql(db, "UPDATE Employee SET LoadType = 'M' WHERE nKey = 20");
    db::execSql(db,
                "INSERT INTO [W2-RW] (EmpKey, LoadType, FedWages, SSWages, SSTax, McareTax)\n"
                "VALUES (20, 'M', 150000, 150000, 9300, 2175)");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RW] WHERE EmpKey = 20").asInt(), 1);
    EXPECT_EQ(rw(20, "SSWages"), M("142800"));
    EXPECT_EQ(rwValue(20, "LoadType").asString(), "M");
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RW] WHERE EmpKey = 10").asInt(), 1);
}

// The W-2 tables' width triggers are set aside while the build runs: a text
// longer than its field still comes out cut to it (box 14 of an employee
// with every kind of it, longer than its 150 characters, keeps its start),
// and the triggers are there again afterwards.
TEST_F(W2Fixture, TextsLongerThanTheirFieldsAreCutAndTheTriggersComeBack) {
    auto triggers = [&] {
        return value(
                   "SELECT group_concat(name || ':' || sql, ';') FROM (SELECT name, sql FROM sqlite_master\n"
                   "WHERE type = 'trigger' AND tbl_name IN ('W2', 'W2-RW', 'W2-RO', 'W2-RS', 'W2-Local') ORDER BY "
                   "name)")
            .asString();
    };
    const std::string before = triggers();
    ASSERT_NE(before.find("W2-RW__width_upd"), std::string::npos);
    employee(20, "Bo", "Xu", "201-01-0101");
    const char* d = "2021-05-14";
    wages(20, d, "NJ", "90000");
    line(20, d, "NJ SDI", "SDI", "State Tax", "NJ", "-11111.11");
    line(20, d, "NJ SUI", "SUI", "State Tax", "NJ", "-22222.22");
    line(20, d, "Med Premium", "SCorp Pd Med Premium", "Addition", "NJ", "33333.33");
    line(20, d, "Car", "Fringe Benefits", "Addition", "NJ", "44444.44");
    line(20, d, "Head Tax", "Secondary Loc. Tax", "Local Tax", "NJ", "-55555.55");
    line(20, d, "Leave Emp", "National Paid Leave-Emp", "Addition", "NJ", "66666.66");
    line(20, d, "Leave FMLA", "National Paid Leave-FMLA", "Addition", "NJ", "77777.77");
    line(20, d, "Leave Family", "National Paid Leave-Famil", "Addition", "NJ", "88888.88");
    const std::string full =
        " SDI 11111.11\r\n SUI 22222.22\r\n S Corp Medical 33333.33\r\n Fringe 44444.44\r\n"
        " Loc Srv Tax 55555.55\r\n Emp Pd Lv 66666.66\r\n FMLA Pd Lv 77777.77\r\n Famil Pd Lv 88888.88";
    ASSERT_GT(full.size(), 150u);
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(rwValue(20, "Box14").asString(), full.substr(0, 150));
    EXPECT_EQ(value("SELECT LocType FROM [W2-Local] WHERE EmpKey = 20").asString(), "Secondary ");
    EXPECT_EQ(triggers(), before);
}

TEST_F(W2Fixture, OneStateTargetKeepsThatStatesEmployeesAndTotals) {
    auto totals = BuildW2Data(db, "1/1/2021", "12/31/2021", "NJ", "142800");
    EXPECT_EQ(value("SELECT group_concat(DISTINCT State) FROM [W2-RS]").asString(), "NJ");
    EXPECT_EQ(value("SELECT group_concat(EmpKey) FROM (SELECT EmpKey FROM [W2-RW] ORDER BY EmpKey)").asString(), "10");
    EXPECT_EQ(value("SELECT count(*) FROM [W2-Local]").asInt(), 0) << "no New Jersey local tax";
    EXPECT_EQ(totals.W2StateWagesTotal, "3200");
    EXPECT_EQ(totals.W2StateTaxTotal, "150");
}

TEST_F(W2Fixture, MontanaTipsAreTakenOutOnceAndKentuckyPremiumsAddedBack) {
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                "('MT Withholding', 'State Withholding Tax', 'MT', 'SWH', 'MT-1'),\n"
                "('KY Withholding', 'State Withholding Tax', 'KY', 'SWH', 'KY-1')");
    employee(30, "Tia", "Mont", "301-01-0101");
    const char* d = "2021-05-14";
    wages(30, d, "MT", "2000");
    line(30, d, "Tips", "Reported Tips", "Addition", "MT", "300");
    line(30, d, "MT Withholding", "SWH", "State Withholding Tax", "MT", "-60");
    line(30, d, "MT Local", "Local Income Tax", "Local Tax", "MT", "-10");
    line(30, d, "SS", "SS Tax", "Social Security", "MT", "-142.6");
    employee(31, "Kai", "Kent", "311-01-0101");
    wages(31, d, "KY", "3000");
    line(31, d, "POP", "Premium Only/125", "Deduction", "KY", "-200");
    line(31, d, "KY Withholding", "SWH", "State Withholding Tax", "KY", "-90");
    line(31, d, "Louisville", "Local Income Tax", "Local Tax", "KY", "-60");
    line(31, d, "SS", "SS Tax", "Social Security", "KY", "-173.6");
    for (int run = 0; run < 2; ++run) {
        BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
        EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 30"), M("2000"));
        EXPECT_EQ(money("SELECT LocalWage FROM [W2-Local] WHERE EmpKey = 30"), M("2000"));
        EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 31"), M("2800"));
        EXPECT_EQ(money("SELECT LocalWage FROM [W2-Local] WHERE EmpKey = 31"), M("3000"));
    }
}

// Box 12 code W holds the employer's HSA contributions together with the
// employee's pre-tax (cafeteria plan) ones; only the employee's reduce the
// wages.
TEST_F(W2Fixture, HealthSavingsOfEmployeeAndCompanyAddUp) {
    employee(40, "Hal", "Saver", "401-01-0101");
    const char* d = "2021-06-11";
    wages(40, d, "NY", "3000");
    line(40, d, "HSA", "HSA Emp. (Pretax)", "Deduction", "NY", "-250");
    line(40, d, "HSA Co", "HSA Co. (Nontaxable)", "Company Contribution", "NY", "100");
    line(40, d, "SS", "SS Tax", "Social Security", "NY", "-170.5");
    line(40, d, "Medicare", "Medicare", "Medicare", "NY", "-39.88");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(rw(40, "HealthSavings"), M("350"));
    EXPECT_EQ(rw(40, "FedWages"), M("2750"));
    EXPECT_EQ(rw(40, "SSWages"), M("2750"));
    EXPECT_EQ(rw(40, "McareWages"), M("2750"));
}

// The wage base limits Social Security wages and tips together (boxes 3
// and 7): the tips stay, the wages take the rest of the base.
TEST_F(W2Fixture, SocialSecurityWagesAndTipsShareTheWageBase) {
    employee(41, "Tip", "Top", "411-01-0101");
    employee(42, "Tia", "Low", "421-01-0101");
    const char* d = "2021-11-12";
    wages(41, d, "NY", "140000");
    line(41, d, "Tips", "Reported Tips", "Addition", "NY", "10000");
    line(41, d, "SS", "SS Tax", "Social Security", "NY", "-8853.6");
    line(41, d, "Medicare", "Medicare", "Medicare", "NY", "-2175");
    wages(42, d, "NY", "30000");
    line(42, d, "Tips", "Reported Tips", "Addition", "NY", "5000");
    line(42, d, "SS", "SS Tax", "Social Security", "NY", "-2170");
    line(42, d, "Medicare", "Medicare", "Medicare", "NY", "-507.5");
    for (int run = 0; run < 2; ++run) {
        BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
        EXPECT_EQ(rw(41, "SSWages"), M("132800"));
        EXPECT_EQ(rw(41, "SSTips"), M("10000"));
        EXPECT_EQ(rw(41, "McareWages"), M("150000"));
        EXPECT_EQ(rw(41, "FedWages"), M("150000"));
        // Below the base nothing changes.
        EXPECT_EQ(rw(42, "SSWages"), M("30000"));
        EXPECT_EQ(rw(42, "SSTips"), M("5000"));
    }
    // Wages alone above the base are capped as before.
    EXPECT_EQ(rw(12, "SSWages"), M("142800"));
}

TEST_F(W2Fixture, QuarterBuildForAStateCountsOnlyThePeriodsWages) {
    BuildW2Data(db, "7/1/2021", "9/30/2021", "NJ", "142800");
    EXPECT_EQ(rw(10, "FedWages"), M("3200"));  // 4,000 + 100 - 400 - 500
    EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 10"), M("3200"));
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RW] WHERE EmpKey = 11").asInt(), 0);
}

// Corrections and reversals of the five tax-tracking types whose payroll
// items a company may carry with either sign: four payments of 75 and a
// reversal of 25 net to 275 in every box that counts the type, whichever
// sign the item's payments carry. Wages 4,000 over the same four pay dates,
// with New York, New York City and FICA taxes withheld on each.
TEST_F(W2Fixture, AReversalNetsOutInEveryBoxOfEachType) {
    struct Case {
        const char* taxTrack;
        int paymentSign;
        // Expected: boxes 1, 3 and 5, the New York and local wages, the
        // type's own box, and box 14.
        const char* fed;
        const char* ss;
        const char* mcare;
        const char* state;
        const char* ownColumn;  // "[W2-RW].TermLife" ...; empty: none
        const char* box14;
    };
    const std::vector<Case> cases = {
        {"Fringe Benefits", 1, "4275", "4275", "4275", "4275", "", " Fringe 275\r\n"},
        {"Allocated Tips", 1, "4000", "4000", "4000", "4000", "[W2-RO].AllocTips", ""},
        {"SCorp Pd Med Premium", 1, "4275", "4000", "4000", "4275", "", " S Corp Medical 275\r\n"},
        {"Taxable Grp Trm Life", 1, "4275", "4275", "4275", "4275", "[W2-RW].TermLife", ""},
        {"Sec 83i Tax Deferral", 1, "4000", "4275", "4275", "4000", "[W2-RO].AggDefer", ""},
    };
    int emp = 100;
    std::vector<std::pair<int, Case>> built;
    for (const auto& c0 : cases) {
        for (int sign : {1, -1}) {
            Case c = c0;
            c.paymentSign = sign;
            // Each case has an item of its own: an item's sign is decided
            // over all its lines.
            const std::string item = std::string(c.taxTrack) + (sign > 0 ? " +" : " -");
            employee(emp, "Case", std::to_string(emp), std::to_string(emp) + "-00-0000");
            for (const char* d : {"2021-01-15", "2021-02-15", "2021-03-15", "2021-04-15"}) {
                wages(emp, d, "NY", "1000");
                line(emp, d, item, c.taxTrack, "Addition", "NY", sign > 0 ? "75" : "-75");
                line(emp, d, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-30");
                line(emp, d, "NY - City Resident", "Local Income Tax", "Local Tax", "NY", "-20");
                line(emp, d, "SS", "SS Tax", "Social Security", "NY", "-62");
                line(emp, d, "Medicare", "Medicare", "Medicare", "NY", "-14.5");
            }
            line(emp, "2021-04-15", item, c.taxTrack, "Addition", "NY", sign > 0 ? "-25" : "25");
            built.emplace_back(emp++, c);
        }
    }
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    for (const auto& [e, c] : built) {
        SCOPED_TRACE(std::string(c.taxTrack) + (c.paymentSign > 0 ? ", payments positive" : ", payments negative"));
        EXPECT_EQ(rw(e, "FedWages"), M(c.fed));
        EXPECT_EQ(rw(e, "SSWages"), M(c.ss));
        EXPECT_EQ(rw(e, "McareWages"), M(c.mcare));
        EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = ? AND State = 'NY'", {e}), M(c.state));
        EXPECT_EQ(money("SELECT LocalWage FROM [W2-Local] WHERE EmpKey = ?", {e}), M(c.state));
        EXPECT_EQ(money("SELECT IncomeTax FROM [W2-RS] WHERE EmpKey = ?", {e}), M("120"));
        EXPECT_EQ(money("SELECT LocalTax FROM [W2-Local] WHERE EmpKey = ?", {e}), M("80"));
        if (*c.ownColumn) {
            const std::string col = c.ownColumn;
            const std::string table = col.substr(0, col.find('.'));
            EXPECT_EQ(money("SELECT " + col.substr(col.find('.') + 1) + " FROM " + table + " WHERE EmpKey = ?", {e}),
                      M("275"));
        }
        const db::Value box14 = rwValue(e, "Box14");
        EXPECT_EQ(box14.isNull() ? std::string() : box14.asString(), c.box14);
    }
}

// A correction in March takes back more than March paid (20): the year
// nets to 70, and a build of the first quarter alone counts the same.
TEST_F(W2Fixture, ACorrectionLargerThanTheMonthItCorrects) {
    employee(50, "Cora", "Rect", "501-01-0101");
    const std::vector<std::pair<const char*, const char*>> fringe = {
        {"2021-01-15", "100"}, {"2021-02-15", "100"}, {"2021-03-15", "20"}, {"2021-03-31", "-150"}};
    for (const auto& [d, amt] : fringe) {
        wages(50, d, "NY", "1000");
        line(50, d, "Car Fringe", "Fringe Benefits", "Addition", "NY", amt);
        line(50, d, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-10");
        line(50, d, "SS", "SS Tax", "Social Security", "NY", "-62");
    }
    for (const char* end : {"12/31/2021", "3/31/2021"}) {
        SCOPED_TRACE(end);
        BuildW2Data(db, "1/1/2021", end, "Social Security", "142800");
        EXPECT_EQ(rw(50, "FedWages"), M("4070"));
        EXPECT_EQ(rw(50, "SSWages"), M("4070"));
        EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 50"), M("4070"));
        EXPECT_EQ(rwValue(50, "Box14").asString(), " Fringe 70\r\n");
    }
}

// Reported tips of 10,000 corrected by 400: box 7 is 9,600 like the tips in
// boxes 1 and 5, and box 5 is box 3 plus box 7.
TEST_F(W2Fixture, ATipsCorrectionNetsOutInBoxSeven) {
    employee(51, "Tam", "Tips", "511-01-0101");
    wages(51, "2021-05-14", "NY", "50000");
    line(51, "2021-05-14", "SS", "SS Tax", "Social Security", "NY", "-3100");
    line(51, "2021-05-14", "Medicare", "Medicare", "Medicare", "NY", "-864.2");
    line(51, "2021-05-14", "Tips", "Reported Tips", "Addition", "NY", "10000");
    line(51, "2021-06-11", "Tips", "Reported Tips", "Addition", "NY", "-400");
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(rw(51, "SSTips"), M("9600"));
    EXPECT_EQ(rw(51, "FedWages"), M("59600"));
    EXPECT_EQ(rw(51, "SSWages"), M("50000"));
    EXPECT_EQ(rw(51, "McareWages"), rw(51, "SSWages") + rw(51, "SSTips"));
}

// Box 6 is the Medicare tax withheld, Additional Medicare Tax included,
// whether or not it is what the wages call for.
TEST_F(W2Fixture, BoxSixIsTheMedicareTaxWithheld) {
    struct Case {
        int emp;
        const char* wages;
        std::vector<const char*> medicare;  // the Medicare lines
        const char* box6;
    };
    const std::vector<Case> cases = {
        {60, "241000", {"-3494.5"}, "3494.5"},            // too little: 2,900 + 2.35 % would be 3,863.50
        {61, "250000", {"-3625", "-450"}, "4075"},        // 1.45 % and 0.9 % above 200,000
        {62, "250000", {"-3625", "-500", "50"}, "4075"},  // too much withheld, refunded
        {63, "150000", {"-2175"}, "2175"},
    };
    for (const auto& c : cases) {
        employee(c.emp, "Med", std::to_string(c.emp), std::to_string(c.emp) + "-00-0000");
        wages(c.emp, "2021-12-15", "NJ", c.wages);
        for (const char* m : c.medicare) line(c.emp, "2021-12-15", "Medicare", "Medicare", "Medicare", "NJ", m);
    }
    BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    for (const auto& c : cases) EXPECT_EQ(rw(c.emp, "McareTax"), M(c.box6)) << c.emp;
}

// A net below 0 stays negative and is listed, never shown as a payment:
// Ned's fringe correction (150) and 401(k) refund (300) are larger than
// what they correct, while Ava's payments keep the item's sign positive.
TEST_F(W2Fixture, NetsBelowZeroAreListedNotTurnedPositive) {
    employee(70, "Ava", "Plus", "701-01-0101");
    employee(71, "Ned", "Minus", "711-01-0101");
    const char* d = "2021-06-15";
    wages(70, d, "NY", "1000");
    line(70, d, "Car Fringe", "Fringe Benefits", "Addition", "NY", "200");
    wages(71, d, "NY", "1000");
    line(71, d, "Car Fringe", "Fringe Benefits", "Addition", "NY", "100");
    line(71, d, "Car Fringe", "Fringe Benefits", "Addition", "NY", "-150");
    line(71, d, "401k", "401(k)", "Deduction", "NY", "-100");
    line(71, d, "401k", "401(k)", "Deduction", "NY", "300");
    line(71, d, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-10");
    line(71, d, "NY Withholding", "SWH", "State Withholding Tax", "NY", "25");
    const W2BuildTotals t = BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800");
    EXPECT_EQ(rw(71, "k401"), M("-200"));
    EXPECT_EQ(rw(71, "FedWages"), M("1150"));  // 1,000 - 50 + 200
    std::vector<std::string> found;
    for (const auto& n : t.NegativeBoxes) found.push_back(n.Employee + ": " + n.Box + " " + n.Amount.toString(2));
    ASSERT_EQ(found, (std::vector<std::string>{"Ned Minus: box 12 code D -200.00", "Ned Minus: box 14 (Fringe) -50.00",
                                               "Ned Minus: box 17 (NY) -15.00"}));
    EXPECT_EQ(t.NegativeBoxes.front().EmpKey, 71);
    EXPECT_EQ(rwValue(71, "Box14").isNull(), true);
}

// A box-14 net below 0 is listed when it is the build's only amount below
// 0, and only for an employee the build keeps: a New Jersey build lists
// Zoe's fringe correction, not that of Kim, who works in New York alone
// (Ava's payments keep the item's sign positive).
TEST_F(W2Fixture, ABoxFourteenNetBelowZeroAloneIsListedForTheEmployeesKept) {
    employee(70, "Ava", "Plus", "701-01-0101");
    employee(72, "Kim", "York", "721-01-0101");
    employee(73, "Zoe", "Jersey", "731-01-0101");
    const char* d = "2021-06-15";
    wages(70, d, "NY", "1000");
    line(70, d, "Car Fringe", "Fringe Benefits", "Addition", "NY", "500");
    for (int emp : {72, 73}) {
        const char* state = emp == 72 ? "NY" : "NJ";
        wages(emp, d, state, "1000");
        line(emp, d, "Car Fringe", "Fringe Benefits", "Addition", state, "100");
        line(emp, d, "Car Fringe", "Fringe Benefits", "Addition", state, "-150");
        line(emp, d, std::string(state) + " Withholding", "SWH", "State Withholding Tax", state, "-10");
    }
    auto listed = [](const W2BuildTotals& t) {
        std::vector<std::string> found;
        for (const auto& n : t.NegativeBoxes) found.push_back(n.Employee + ": " + n.Box + " " + n.Amount.toString(2));
        return found;
    };
    EXPECT_EQ(listed(BuildW2Data(db, "1/1/2021", "12/31/2021", "NJ", "142800")),
              (std::vector<std::string>{"Zoe Jersey: box 14 (Fringe) -50.00"}));
    EXPECT_EQ(listed(BuildW2Data(db, "1/1/2021", "12/31/2021", "Social Security", "142800")),
              (std::vector<std::string>{"Kim York: box 14 (Fringe) -50.00", "Zoe Jersey: box 14 (Fringe) -50.00"}));
}

// The sums are taken in one pass over the lines; where a line's employee key
// is no whole number they are left to one grouped statement each. Both ways
// must give the same rows in the same order: here on a paycheck withholding
// for two states, a Pennsylvania paycheck (whose state wages count other
// items), lines without a state and a withholding item of two accounts.
TEST_F(W2Fixture, TheOnePassSumsEqualThoseOfTheGroupedStatements) {
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                "('PA Withholding', 'State Withholding Tax', 'PA', 'SWH', 'PA-789')");
    const char* m = "2021-03-15";
    line(10, m, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-10");
    line(10, m, "Fringe", "Fringe Benefits", "Addition", "NY", "-60");
    const char* p = "2021-06-15";
    wages(11, p, "PA", "2000");
    line(11, p, "GTL", "Taxable Grp Trm Life", "Addition", "PA", "35");
    line(11, p, "HSA Co", "HSA Co. (Nontaxable)", "Company Contribution", "PA", "120");
    line(11, p, "401k", "401(k)", "Deduction", "PA", "-80");
    line(11, p, "PA Withholding", "SWH", "State Withholding Tax", "PA", "-61.4");
    wages(12, p, "", "700");
    line(12, p, "No State", "SWH", "State Withholding Tax", "", "-5");
    line(12, p, "Somewhere Local", "Local Income Tax", "Local Tax", "", "-7");
    line(12, p, "SUI", "SUI", "Other Tax", "", "-3.5");
    db::execSql(db, "UPDATE QBPayroll SET W2State = NULL WHERE EmpId = 12 AND TrxDt = ?", {p});
    // A withholding item kept under two state accounts counts for each.
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                "('NJ Withholding', 'State Withholding Tax', 'NJ', 'SWH', 'NJ-999')");

    auto build = [&](const std::string& from, const std::string& to, const std::string& target) {
        BuildW2Data(db, from, to, target, "142800");
        return typedRows(db, {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}, "*", "EmpKey IN (10, 11, 12)");
    };
    const std::vector<std::array<std::string, 3>> builds = {{"1/1/2021", "12/31/2021", "Social Security"},
                                                            {"1/1/2021", "12/31/2021", "NY"},
                                                            {"1/1/2021", "12/31/2021", "PA"},
                                                            {"4/1/2021", "6/30/2021", "PA"},
                                                            {"1/1/2021", "3/31/2021", ""}};
    std::vector<std::string> onePass;
    for (const auto& b : builds) onePass.push_back(build(b[0], b[1], b[2]));
    // Pennsylvania's wages: 2,000 + the company HSA 120 + the group term life
    // 35; the 401(k) deferral is not taken out there.
    EXPECT_NE(onePass[2].find("W2-RS;11i;E;PA;PA-789;2155r;61.4r;"), std::string::npos) << onePass[2];

    // Lines of an employee key that is no number, in every period: wages
    // and a tax summed over the load year.
    for (const char* date : {"2021-03-15", "2021-06-15"})
        for (const char* taxTrack : {"Compensation", "SUI"})
            db::execSql(
                db,
                "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State,\n"
                "                       Amt)\n"
                "VALUES ('x', '', ?, 'Salary', ?, 'Salary', 'NY', 'NY', 1)",
                {date, taxTrack});
    for (std::size_t i = 0; i < builds.size(); ++i)
        EXPECT_EQ(build(builds[i][0], builds[i][1], builds[i][2]), onePass[i]) << builds[i][2] << " " << builds[i][0];
}

// The same comparison on a year of lines drawn at random: paychecks with
// several states or local items, states in small letters (which sort after
// capitals), lines without an amount, a state, a pay date or an employee,
// and a withholding item kept under a state account and under none.
TEST_F(W2Fixture, TheOnePassSumsEqualThoseOfTheGroupedStatementsOnMixedLines) {
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES\n"
                "('PA Withholding', 'State Withholding Tax', 'PA', 'SWH', 'PA-789'),\n"
                "('KY Withholding', 'State Withholding Tax', 'KY', 'SWH', 'KY-1'),\n"
                "('NJ Withholding', 'State Withholding Tax', 'NJ', 'SWH', NULL)");
    const std::vector<std::string> taxTracks = {"Compensation",
                                                "SWH",
                                                "Local Income Tax",
                                                "Secondary Loc. Tax",
                                                "401(k)",
                                                "SUI",
                                                "SDI",
                                                "Premium Only/125",
                                                "Premium Only Plan",
                                                "Fringe Benefits",
                                                "Federal",
                                                "Roth 401(k)",
                                                "Taxable Grp Trm Life",
                                                "HSA Co. (Nontaxable)",
                                                "SCorp Pd Med Premium",
                                                "Reported Tips",
                                                "National Paid Leave-Emp"};
    const std::vector<std::string> items = {"NY Withholding", "NJ Withholding", "PA Withholding", "KY Withholding",
                                            "Salary",         "NY - City",      "Yonkers",        ""};
    const std::vector<std::string> states = {"NY", "NJ", "PA", "KY", "TX", "", "ny"};
    const std::vector<std::string> dates = {"2021-01-05", "2021-03-31", "2021-04-01", "2021-06-15",
                                            "2021-09-15", "2021-12-31", "2020-12-31"};
    std::mt19937 rng(42);
    auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    // One in `n`.
    auto rarely = [&](unsigned n) { return rng() % n == 0; };
    for (int i = 0; i < 600; ++i) {
        std::vector<db::Value> v;
        if (rarely(40)) v.emplace_back();
        else v.emplace_back(10 + static_cast<int>(rng() % 3));
        if (rarely(30)) v.emplace_back();
        else v.emplace_back(pick(dates));
        const std::string taxTrack = pick(taxTracks);
        v.emplace_back(pick(items));
        v.emplace_back(taxTrack);
        const std::string state = pick(states);
        if (rarely(20)) v.emplace_back();
        else v.emplace_back(state);
        if (rarely(20)) v.emplace_back();
        else v.emplace_back(rarely(4) ? pick(states) : state);
        if (rarely(15)) v.emplace_back();
        else v.emplace_back(static_cast<double>(static_cast<int>(rng() % 200000) - 60000) / 100.0);
        db::execSql(db,
                    "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State,\n"
                    "                       Amt)\n"
                    "VALUES (?, '', ?, ?, ?, 'Other', ?, ?, ?)",
                    v);
    }

    // The rows of the employees; the rows without one (of the lines without
    // an employee) are kept from build to build, so they are left out.
    auto build = [&](const std::string& from, const std::string& to, const std::string& target) {
        BuildW2Data(db, from, to, target, "142800");
        std::vector<std::string> rows;
        for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}) {
            db::Query q(db);
            q.setSql(std::string("SELECT * FROM [") + t + "] WHERE EmpKey IN (10, 11, 12) ORDER BY rowid").open();
            for (const auto& r : q.rows()) {
                std::string row = t;
                for (const auto& x : r.values())
                    row += ";" + (x.isNull() ? "<null>" : x.asString()) + (x.isInteger() ? "i" : x.isReal() ? "r" : "");
                rows.push_back(row);
            }
        }
        return rows;
    };
    const std::vector<std::array<std::string, 3>> builds = {{"1/1/2021", "12/31/2021", "Social Security"},
                                                            {"1/1/2021", "12/31/2021", "NY"},
                                                            {"1/1/2021", "12/31/2021", "KY"},
                                                            {"4/1/2021", "6/30/2021", "PA"},
                                                            {"4/1/2021", "6/30/2021", "NJ"},
                                                            {"1/1/2021", "3/31/2021", ""}};
    std::vector<std::vector<std::string>> onePass;
    for (const auto& b : builds) onePass.push_back(build(b[0], b[1], b[2]));
    // A state-withholding line and a local tax line in every paycheck.
    EXPECT_GT(onePass[0].size(), 60u);

    // An employee key that is no number leaves every sum to the statements.
    for (const char* date : {"2021-03-15", "2021-06-15", "2021-09-15"})
        for (const char* taxTrack : {"Compensation", "SUI", "SWH", "Local Income Tax"})
            db::execSql(
                db,
                "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State,\n"
                "                       Amt)\n"
                "VALUES ('x', '', ?, 'Salary', ?, 'Salary', 'NY', 'NY', 1)",
                {date, taxTrack});
    for (std::size_t i = 0; i < builds.size(); ++i) {
        const auto grouped = build(builds[i][0], builds[i][1], builds[i][2]);
        ASSERT_EQ(grouped.size(), onePass[i].size()) << builds[i][2] << " " << builds[i][0];
        for (std::size_t k = 0; k < grouped.size(); ++k)
            ASSERT_EQ(onePass[i][k], grouped[k]) << builds[i][2] << " " << builds[i][0] << ", row " << k;
    }
}

// The federal rows worked out in the program from the period's sums must be
// those the statements write through the item rows of W2, value for value
// and type for type: here with per diem (summed by a statement, by item),
// third-party sick pay either way, the kinds of [W2-RO], three paid-leave
// items of one kind, a kind without an amount, lines without an employee
// (a row that joins no sum), and rows added by hand of an employee without
// lines. An employee key that is no number then leaves every sum to the
// statements; its rows sort after all others and are left out.
TEST_F(W2Fixture, TheFederalRowsOfTheProgramAreThoseOfTheStatements) {
    const char* m = "2021-03-15";
    const char* s = "2021-09-15";
    line(11, m, "Per Diem", "Compensation", "Addition", "NY", "45.5");
    line(11, m, "Per Diem", "", "Addition", "NY", "20");
    line(12, s, "Sick", "Non-taxable Sick Pay", "Addition", "NJ", "800");
    line(11, m, "Sick", "Non-taxable Sick Pay", "Addition", "NY", "-20");
    line(11, m, "Simple", "SIMPLE IRA", "Deduction", "NY", "-150");
    line(12, s, "Adopt", "Adoption Benefits", "Company Contribution", "NJ", "1000.25");
    line(12, s, "MSA", "Co. Paid Med Savings", "Company Contribution", "NJ", "75");
    line(12, s, "83i", "Sec 83i Tax Deferral", "Addition", "NJ", "310");
    line(10, m, "HSA", "HSA Emp. (Pretax)", "Deduction", "NY", "-250");
    line(10, m, "HSA Co", "HSA Co. (Nontaxable)", "Company Contribution", "NY", "100");
    line(10, m, "Coverage", "Health Coverage Cost", "Company Contribution", "NY", "300");
    line(10, s, "Leave", "National Paid Leave-Emp", "Addition", "NJ", "10");
    line(10, s, "FMLA", "National Paid Leave-FMLA", "Addition", "NJ", "20.5");
    line(10, s, "Family", "National Paid Leave-Famil", "Addition", "NJ", "30");
    line(11, m, "Roth", "Roth 401(k)", "Deduction", "NY", "-1");
    db::execSql(db, "UPDATE QBPayroll SET Amt = NULL WHERE PayrollItem = 'Roth'");
    line(12, s, "Salary", "Compensation", "Salary", "NJ", "99");
    line(12, s, "Per Diem", "", "Addition", "NJ", "5");
    db::execSql(db, "UPDATE QBPayroll SET EmpId = NULL WHERE EmpId = 12 AND Amt IN (99, 5)");
    employee(20, "Hand", "Made", "201-01-0101", "", "Statutory");
    db::execSql(db, "UPDATE Employee SET LoadType = 'M' WHERE nKey = 20");
    // Every build starts from the same tables: the rows added by hand alone
    // (a build for one state drops those of other states' employees).
    auto handRows = [&] {
        for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"})
            db::execSql(db, std::string("DELETE FROM [") + t + "]");
        db::execSql(db,
                    "INSERT INTO [W2-RW] (EmpKey, LoadType, FedWages, SSWages, SSTax, McareTax, ThirdParty)\n"
                    "VALUES (20, 'M', 1500, 1500, 93, 21.75, '1')");
        db::execSql(db, "INSERT INTO [W2-RO] (EmpKey, LoadType, AllocTips) VALUES (20, 'M', 12)");
    };

    auto tables = [&] { return typedRows(db, {"W2-RW", "W2-RO", "W2sub"}, "rowid, *", "typeof(EmpKey) <> 'text'"); };
    const std::vector<std::array<std::string, 3>> builds = {{"1/1/2021", "12/31/2021", ""},
                                                            {"1/1/2021", "12/31/2021", "Social Security"},
                                                            {"1/1/2021", "3/31/2021", "NY"},
                                                            {"7/1/2021", "9/30/2021", ""}};
    std::vector<std::string> program;
    for (const auto& b : builds) {
        handRows();
        BuildW2Data(db, b[0], b[1], b[2], "142800");
        program.push_back(tables());
        if (program.size() > 1) continue;
        // The row without an employee key keeps the values it starts with
        // and has no flags; the row added by hand has its flags set.
        EXPECT_NE(program[0].find("W2-RW;2i;<null>;<null>;0r;0r;"), std::string::npos) << program[0];
        EXPECT_EQ(value("SELECT PerDiem FROM [W2-RW] WHERE EmpKey = 11").asString(), "65.5");
        EXPECT_TRUE(value("SELECT Roth401k FROM [W2-RW] WHERE EmpKey = 11").isNull());
        EXPECT_EQ(value("SELECT ThirdParty || ',' || Statutory FROM [W2-RW] WHERE EmpKey = 12").asString(), "1,0");
        EXPECT_EQ(value("SELECT ThirdParty || ',' || Statutory FROM [W2-RW] WHERE EmpKey = 20").asString(), "0,1");
        EXPECT_EQ(value("SELECT Adoption FROM [W2-RO] WHERE EmpKey = 12").asString(), "1000.25");
    }

    for (const char* date : {"2021-03-15", "2021-09-15"})
        db::execSql(db,
                    "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State,\n"
                    "                       Amt)\n"
                    "VALUES ('x', '', ?, 'Salary', 'Compensation', 'Salary', 'NY', 'NY', 1)",
                    {date});
    for (std::size_t i = 0; i < builds.size(); ++i) {
        handRows();
        BuildW2Data(db, builds[i][0], builds[i][1], builds[i][2], "142800");
        EXPECT_EQ(tables(), program[i]) << builds[i][2] << " " << builds[i][0];
    }
}

// The rows are worked out in the program only where no row added by hand
// is of an employee whose columns the statements would set too: such a
// row is left to them, with nothing written.
TEST_F(W2Fixture, TheProgramLeavesTheFederalRowsOfAnEmployeeWithRowsAddedByHandToTheStatements) {
    BuildW2Data(db, "1/1/2021", "12/31/2021", "", "142800");
    auto reset = [&] {
        db::execSql(db, "DELETE FROM W2");
        for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"})
            db::execSql(db, std::string("DELETE FROM [") + t + "] WHERE LoadType IS NOT 'M'");
    };
    auto fromSums = [&] {
        reset();
        w2build::PeriodSums period;
        w2build::sumLines(db, "2021-01-01", "2021-12-31", false, &period, nullptr);
        return w2build::federalRowsFromSums(db, "2021-01-01", "2021-12-31", period);
    };
    EXPECT_TRUE(fromSums());
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RW]").asInt(), 3);

    db::execSql(db, "INSERT INTO [W2-RO] (EmpKey, LoadType, AllocTips) VALUES (10, 'M', 12)");
    EXPECT_FALSE(fromSums());
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RW]").asInt(), 0);
    EXPECT_EQ(value("SELECT count(*) FROM W2").asInt(), 0);
    EXPECT_EQ(value("SELECT count(*) || ',' || AllocTips FROM [W2-RO]").asString(), "1,12.0");
}

// A build for one state reads the period's lines of that state's employees
// alone (those with its state withholding or local income tax in the year,
// and those of the rows added by hand). Its rows must be those of the
// grouped statements, which read every employee's lines: here with an
// employee who has only local income tax of the state, one who has only
// lines of another state, and rows added by hand for an employee without
// lines of the state, whose built wages decide whether his rows stay.
TEST_F(W2Fixture, AOneStateBuildGivesTheRowsOfTheBuildOfEveryEmployee) {
    employee(13, "Lou", "Local", "131-01-0101");
    employee(14, "Jo", "Jersey", "141-01-0101");
    employee(15, "Hal", "Hand", "151-01-0101");
    db::execSql(db, "UPDATE Employee SET LoadType = 'M' WHERE nKey = 15");
    const char* m = "2021-02-15";
    wages(13, m, "NY", "800");
    line(13, m, "NY - City Resident", "Local Income Tax", "Local Tax", "NY", "-12");
    line(13, m, "SUI", "SUI", "Other Tax", "NY", "-4");
    wages(14, m, "NJ", "900");
    line(14, m, "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-30");
    wages(15, m, "NJ", "700");
    line(15, m, "401k", "401(k)", "Deduction", "NJ", "-70");
    line(15, m, "NJ SDI", "SDI", "Other Tax", "NJ", "-6");

    auto build = [&](const std::string& from, const std::string& to, const std::string& target) {
        // The hand rows as the user left them, before every build.
        for (const char* t : {"W2-RW", "W2-RO", "W2-RS", "W2-Local"})
            db::execSql(db, std::string("DELETE FROM [") + t + "] WHERE EmpKey = 15");
        db::execSql(db,
                    "INSERT INTO [W2-RW] (EmpKey, LoadType, FedWages, SSWages) VALUES (15, 'M', 0, 0);\n"
                    "INSERT INTO [W2-RS] (EmpKey, LoadType, State, AcctNo, TaxWages, IncomeTax)\n"
                    "VALUES (15, 'M', 'NY', 'NY-123', 0, 0);\n"
                    "INSERT INTO [W2-Local] (EmpKey, LoadType, State, LocName, LocType, LocalWage, LocalTax)\n"
                    "VALUES (15, 'M', 'NJ', 'Newark', 'Local Income Tax', 0, 5)");
        const auto totals = BuildW2Data(db, from, to, target, "142800");
        std::string all = totals.W2StateWagesTotal + ";" + totals.W2StateTaxTotal + "\n";
        for (const auto& n : totals.NegativeBoxes) all += std::to_string(n.EmpKey) + " " + n.Box + "\n";
        return all + typedRows(db, {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}, "*", "EmpKey IS NOT NULL");
    };
    const std::vector<std::array<std::string, 3>> builds = {
        {"1/1/2021", "3/31/2021", "NY"}, {"1/1/2021", "12/31/2021", "NY"}, {"7/1/2021", "9/30/2021", "NJ"}};
    std::vector<std::string> onePass;
    for (const auto& b : builds) onePass.push_back(build(b[0], b[1], b[2]));
    // New York's build keeps the employee of its local tax alone, and the
    // one whose rows were added by hand, with the wages built for him.
    EXPECT_NE(onePass[0].find("W2-Local;13i;E;NY;NY - City Resident;Local Inco;800r"), std::string::npos) << onePass[0];
    EXPECT_NE(onePass[0].find("W2-RW;15i;M;630"), std::string::npos) << onePass[0];
    EXPECT_EQ(onePass[0].find("W2-RW;14i"), std::string::npos) << onePass[0];

    // Lines whose employee key is no number, in every period, leave every
    // sum to the statements, which read the lines of every employee.
    for (const char* date : {"2021-02-15", "2021-08-15"})
        for (const char* taxTrack : {"Compensation", "SUI"})
            db::execSql(db,
                        "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State,\n"
                        "                       W2State, Amt)\n"
                        "VALUES ('x', '', ?, 'Salary', ?, 'Salary', 'TX', 'TX', 1)",
                        {date, taxTrack});
    for (std::size_t i = 0; i < builds.size(); ++i)
        EXPECT_EQ(build(builds[i][0], builds[i][1], builds[i][2]), onePass[i]) << builds[i][2] << " " << builds[i][0];
}

// A load that writes every payroll line of the table counts the year's
// sums as it writes them, so that no build reads the lines for them. The
// builds must give what they give when they take the sums themselves: on a
// year of lines drawn at random, with items carried negative, a withholding
// item of two state accounts and one of none, local taxes, Kentucky
// premiums, retirement plans and lines without an amount or a date.
TEST(W2YearTally, TheSumsCountedByTheLoadAreThoseTheBuildTakes) {
    auto load = [](db::Database& db) {
        db.openFile(":memory:");
        CreateAllTables(db);
        const std::vector<std::array<const char*, 4>> items = {
            {"Salary", "Yearly Salary", "", "Compensation"},
            {"NY Withholding", "State Withholding Tax", "NY", "SWH"},
            {"KY Withholding", "State Withholding Tax", "KY", "SWH"},
            {"PA Withholding", "State Withholding Tax", "PA", "SWH"},
            {"NY - City", "Local Tax", "NY", "Local Income Tax"},
            {"PA - LST", "Local Tax", "PA", "Secondary Loc. Tax"},
            {"NY SDI", "State Disability Tax", "NY", "SDI"},
            {"KY SUI", "State Unemployment Tax", "KY", "SUI"},
            {"Fringe", "Addition", "", "Fringe Benefits"},
            {"SCorp", "Addition", "", "SCorp Pd Med Premium"},
            {"401k", "Deduction", "", "401(k)"},
            {"Roth", "Deduction", "", "Roth 401(k)"},
            {"Cafeteria", "Deduction", "", "Premium Only/125"},
            {"Leave", "Addition", "", "National Paid Leave-Emp"},
        };
        for (const auto& [name, type, state, track] : items)
            db::execSql(db,
                        "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId)\n"
                        "VALUES (?, ?, ?, ?, ?)",
                        {name, type, state, track,
                         std::string(state).empty() ? db::Value() : db::Value(state + std::string("-1"))});
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId)\n"
                    "VALUES ('NY Withholding', 'State Withholding Tax', 'NY', 'SWH', 'NY-2'),\n"
                    "       ('PA Withholding', 'State Withholding Tax', 'PA', 'SWH', NULL)");
        const std::vector<std::string> names = {"Ann", "Bob", "Cy", "Di"};
        for (std::size_t i = 0; i < names.size(); ++i)
            db::execSql(db,
                        "INSERT INTO Employee (nKey, sName, sFirstName, sLastName, LoadType) VALUES (?, ?, ?, ?, 'E')",
                        {static_cast<int>(i) + 1, names[i], names[i], names[i]});
        const std::vector<std::string> dates = {"2021-01-15", "2021-03-31", "2021-05-14", "2021-08-13", "2021-12-31"};
        std::mt19937 rng(7);
        import::PayrollLines held;
        // Each employee withholds for a state of his own: the W-2 state of a
        // paycheck is the smallest of its withholding items'.
        const std::vector<std::string> withholding = {"NY Withholding", "KY Withholding", "PA Withholding",
                                                      "NY Withholding"};
        for (int i = 0; i < 500; ++i) {
            const std::size_t emp = rng() % names.size();
            std::string item = items[rng() % items.size()][0];
            if (item.find("Withholding") != std::string::npos) item = withholding[emp];
            const std::optional<std::string_view> date =
                rng() % 40 == 0 ? std::nullopt : std::optional<std::string_view>(dates[rng() % dates.size()]);
            std::optional<Currency> amount;
            if (rng() % 25 != 0) amount = Currency::fromRaw((static_cast<std::int64_t>(rng() % 400000) - 150000) * 100);
            // Fringe benefits are carried negative: their sign is turned.
            if (item == "Fringe" && amount) amount = Currency() - *amount;
            held.add(date, names[emp], item, std::nullopt, amount);
        }
        db::Query q(db);
        import::MatchPayrollLines(q, std::move(held));
    };
    auto tables = [](db::Database& db, const W2BuildTotals& totals) {
        std::string all = totals.W2StateWagesTotal + ";" + totals.W2StateTaxTotal + "\n";
        for (const auto& n : totals.NegativeBoxes) all += std::to_string(n.EmpKey) + " " + n.Box + "\n";
        return all + typedRows(db, {"W2-RW", "W2-RO", "W2-RS", "W2-Local"}, "*", "");
    };
    const std::vector<std::array<std::string, 3>> builds = {{"1/1/2021", "12/31/2021", "Social Security"},
                                                            {"1/1/2021", "3/31/2021", "NY"},
                                                            {"4/1/2021", "6/30/2021", "KY"},
                                                            {"1/1/2021", "12/31/2021", "PA"}};
    for (const auto& [from, to, target] : builds) {
        db::Database db;
        load(db);
        ASSERT_TRUE(w2build::yearSumsKept(db)) << "the load counted the year's sums";
        // The sums the load wrote with the lines serve a later session.
        const std::string file = ::testing::TempDir() + "year-tally.db";
        std::remove(file.c_str());
        db::execSql(db, "VACUUM INTO ?", {file});
        std::string later;
        {
            db::Database session;
            session.openFile(file);
            ASSERT_TRUE(w2build::yearSumsKept(session));
            later = tables(session, BuildW2Data(session, from, to, target, "142800"));
        }
        std::remove(file.c_str());
        const std::string counted = tables(db, BuildW2Data(db, from, to, target, "142800"));
        EXPECT_EQ(later, counted);
        // A row of the lines written again: the build takes the sums again
        // from the lines.
        db::execSql(db, "UPDATE QBPayroll SET Amt = Amt WHERE rowid = (SELECT min(rowid) FROM QBPayroll)");
        ASSERT_FALSE(w2build::yearSumsKept(db));
        EXPECT_EQ(tables(db, BuildW2Data(db, from, to, target, "142800")), counted) << target << " " << from;
        EXPECT_GT(counted.size(), 400u) << counted;
    }
    // Lines of an earlier load stay: the load counts only its own, so it
    // keeps nothing.
    db::Database db;
    load(db);
    import::PayrollLines more;
    more.add(std::string_view("2021-02-26"), std::string_view("Ann"), "NY SDI", std::nullopt, Currency::parse("-5"));
    db::Query q(db);
    import::MatchPayrollLines(q, std::move(more));
    EXPECT_FALSE(w2build::yearSumsKept(db));
}

TEST_F(W2Fixture, HotStatementsUseTheEmployeeIndexes) {
    auto plan = [&](const std::string& sql) {
        db::Query q(db);
        q.setSql("EXPLAIN QUERY PLAN " + sql).open();
        std::string all;
        for (const auto& r : q.rows()) all += r["detail"].asString() + "\n";
        return all;
    };
    db::execSql(db, "CREATE TABLE memory.state (EmpId INTEGER, TrxDt DATE TEXT, State VARCHAR(2))");
    db::execSql(db, "CREATE INDEX memory.state__ix ON state (EmpId, TrxDt)");
    // The state wages join the payroll lines on employee and pay date.
    std::string p = plan(
        "SELECT q.EmpId, s.State, sum(q.Amt) FROM memory.state AS s\n"
        "JOIN QBPayroll AS q ON q.EmpId = s.EmpId AND q.TrxDt = s.TrxDt\n"
        "WHERE q.TaxTrack IN ('Compensation') GROUP BY q.EmpId, s.State");
    EXPECT_NE(p.find("INDEX"), std::string::npos) << p;
    EXPECT_EQ(p.find("SCAN q"), std::string::npos) << p;
    p = plan("UPDATE [W2-RW] SET k401 = s.Amount FROM W2sub AS s WHERE s.EmpKey = [W2-RW].EmpKey");
    EXPECT_NE(p.find("INDEX"), std::string::npos) << p;
}

}  // namespace
}  // namespace taxloom::testing
