// A new database: all 56 tables as created in SQLite (declared types and
// sizes read back from the engine), text widths, re-running the creation,
// and a creation that fails part-way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "datastore/CreateTables.h"
#include "datastore/TableDefs.h"
#include "platform/db/Query.h"

using namespace taxloom;
using db::Value;

namespace {

std::vector<std::string> userTables(db::Database& db) {
    db::Query q(db);
    q.setSql("SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name").open();
    std::vector<std::string> out;
    for (const auto& r : q.rows()) out.push_back(r.at(0).asString());
    return out;
}

std::int64_t countOf(db::Database& db, const std::string& what) {
    return db::scalar(db, "SELECT count(*) FROM main.sqlite_master WHERE type = ?", {what}).asInt();
}

// "Id:I sName:S41 Amt:C ..." from the engine's own column list, so that the
// test reads what was created, not the definitions in memory.
std::string columnsOf(db::Database& db, const std::string& table) {
    db::Query q(db);
    q.setSql("SELECT name, type FROM pragma_table_info(?)").bind(table).open();
    std::ostringstream out;
    for (const auto& r : q.rows()) {
        std::string type = r["type"].asString();
        std::string code;
        if (type.rfind("VARCHAR(", 0) == 0) code = "S" + type.substr(8, type.size() - 9);
        else if (type == "INTEGER") code = "I";
        else if (type == "SMALLINT") code = "SI";
        else if (type == "BOOLEAN INTEGER") code = "B";
        else if (type == "MONEY REAL") code = "C";
        else if (type == "FLOAT") code = "F";
        else if (type == "DATE TEXT") code = "D";
        else if (type == "MEMO TEXT") code = "M";
        else code = "?" + type;
        if (out.tellp() > 0) out << ' ';
        out << r["name"].asString() << ':' << code;
    }
    return out.str();
}

class NewDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        db.openFile(":memory:");
        CreateAllTables(db);
    }
    db::Database db;
};

}  // namespace

TEST_F(NewDatabase, HoldsTheFiftySixTablesAllEmptyButTheSeeded) {
    auto tables = userTables(db);
    EXPECT_EQ(tables.size(), 56u);
    for (const auto& d : allTableDefs()) {
        EXPECT_TRUE(db.tableExists(d.name)) << d.name;
        std::int64_t rows = db::scalar(db, "SELECT count(*) FROM " + db::quoteName(d.name)).asInt();
        if (d.name == "States") {
            EXPECT_EQ(rows, 57);
        } else if (d.name == "COData") {
            EXPECT_EQ(rows, 16);
        } else if (d.name != "wrkFiles") {
            EXPECT_EQ(rows, 0) << d.name;
        }
    }
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(NewDatabase, TablesHaveThePublishedFieldsTypesAndSizes) {
    EXPECT_EQ(columnsOf(db, "Company"),
              "Id:I sCompanyName:S59 sLegalName:S59 sLegalAddr1:S41 sLegalAddr2:S41 sLegalCity:S41 sLegalState:S2 "
              "sLegalZip:S10 sPhone:S51 sFederalNum:S11 StateTaxId:S20 SSN:S20");
    EXPECT_EQ(columnsOf(db, "Employee"),
              "nKey:I sPTKey:S20 sName:S41 sFirstName:S25 sMidName:S5 sLastName:S25 sAddr2:S41 sAddr3:S41 "
              "sAddr4:S41 sCity:S41 sState:S2 sZip:S21 sPhone:S21 sSSAN:S11 bQualPensionPlan:B ClassName:S159 "
              "sEmpType:S15 iExemptions:I LoadType:S1 JobTitle:S41 Rate:S40");
    EXPECT_EQ(columnsOf(db, "QBPayroll"),
              "PayrollItem:S31 TaxTrack:S25 ItemType:S25 State:S2 W2State:S2 EmpId:I EmpName:S41 TrxDt:D Hours:C "
              "Amt:C");
    EXPECT_EQ(columnsOf(db, "W2-RS"), "EmpKey:I LoadType:S1 State:S2 AcctNo:S20 TaxWages:C IncomeTax:C NYLocTax:C");
    EXPECT_EQ(columnsOf(db, "wrkFileOut"), "SeqNo:I FileName:S25 EmpKey:I Record:M");
    EXPECT_EQ(columnsOf(db, "States"),
              "StateId:SI StateCode:S2 State:S8 StateName:S40 Image:SI Excess:I Available:B Visible:B FedState:S2");
    EXPECT_EQ(columnsOf(db, "zCalcTotals"),
              "dAmt:F TTLWages:C TTLExcess:C TTLTaxable:C TaxDue:C TtlWithHold:C CAWages:C ChkDigit:S30");
    EXPECT_EQ(columnsOf(db, "W2-RW"),
              "EmpKey:I LoadType:S1 FedWages:C FedTax:C SSWages:C SSTax:C McareWages:C McareTax:C SSTips:C AEIC:C "
              "DepCare:C k401:C b403:C k408:C b457:C c501:C Sec457:C NQPD:C TermLife:C Simple:C RetirePlan:SI "
              "Statutory:SI ThirdParty:S1 Box14:S150 MovExp:C HealthSavings:C NTSP:C Roth401k:C Roth403b:C a409:C "
              "HealthCoverage:C PerDiem:C SmallEmpHealth:C CashTips:C QualOvertime:C Sec128:C TipOcc:S7");
    EXPECT_EQ(columnsOf(db, "wrkMisc1099"),
              "Name:S41 Box1:S20 Box2:S20 Box3:S20 Box4:S20 Box5:S20 Box6:S20 Box7:S20 Box8:S20 Box9:B Box10:S20 "
              "Box11:S20 Box12:S20 Box13:S20 Box14:S20 Box15:S20 Box16:S20 Box17:S20 Box18:S20 Total:S20");

    // The EFW2 employee record: the key, then 51 text columns (the tipped
    // occupation codes of 2026 stand where the earlier layouts are blank).
    std::string rw = columnsOf(db, "MMREF-RW");
    EXPECT_EQ(rw.rfind("EmpKey:I RecID:S2 SSN:S9 FirstName:S15 MI:S15 LastName:S20 Suffix:S4 ", 0), 0u) << rw;
    EXPECT_NE(rw.find("Wages:S11 Tax:S11 SSWages:S11"), std::string::npos) << rw;
    EXPECT_NE(rw.find("Def409A:S11 Roth401k:S11"), std::string::npos) << rw;
    EXPECT_TRUE(
        rw.ends_with(" SmallEmpHealth:S11 Blank4:S1 StatutoryEmp:S1 Blank5:S1 Retirement:S1 ThirdParty:S1 TipOcc1:S3 "
                     "TipOcc2:S3 Blank6:S17"))
        << rw;
}

TEST_F(NewDatabase, IndexesAreNamedPerTableAndPrimaryIsUnique) {
    db::Query q(db);
    q.setSql("SELECT name, \"unique\" FROM pragma_index_list('Employee') ORDER BY name").open();
    std::map<std::string, bool> ix;
    for (const auto& r : q.rows()) ix[r.at(0).asString()] = r.at(1).asBool();
    ASSERT_EQ(ix.count("Employee__primary"), 1u);
    EXPECT_TRUE(ix["Employee__primary"]);
    ASSERT_EQ(ix.count("Employee__sPTKey"), 1u);
    EXPECT_FALSE(ix["Employee__sPTKey"]);
    EXPECT_EQ(db::scalar(db, "SELECT name FROM pragma_index_info('Employee__sPTKey')").asString(), "nKey");
    ASSERT_EQ(ix.count("Employee__sName"), 1u);
    EXPECT_EQ(ix.size(), 3u);

    // The primary index refuses a second row with the same key.
    db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (?, ?)", {1, "A"});
    EXPECT_THROW(db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (?, ?)", {1, "B"}), db::DatabaseError);
    // Named indexes allow duplicates.
    db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (?, ?)", {2, "A"});
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Employee WHERE sName = 'A'").asInt(), 2);
}

TEST_F(NewDatabase, TextLongerThanItsFieldIsCutOnEveryWrite) {
    const std::string sixty(60, 'N');
    const std::string fiftyNine(59, 'N');
    db::execSql(db, "INSERT INTO Company (Id, sCompanyName) VALUES (?, ?)", {1, sixty});
    EXPECT_EQ(db::scalar(db, "SELECT sCompanyName FROM Company WHERE Id = 1").asString(), fiftyNine);

    db.exec("CREATE TEMP TABLE src (n TEXT)");
    db::execSql(db, "INSERT INTO src VALUES (?)", {std::string(60, 'S')});
    db::execSql(db, "INSERT INTO Company (Id, sCompanyName) SELECT 2, n FROM src");
    EXPECT_EQ(db::scalar(db, "SELECT sCompanyName FROM Company WHERE Id = 2").asString(), std::string(59, 'S'));

    db::execSql(db, "UPDATE Company SET sLegalName = ? WHERE Id = 2", {std::string(70, 'L')});
    EXPECT_EQ(db::scalar(db, "SELECT length(sLegalName) FROM Company WHERE Id = 2").asInt(), 59);

    // A ten-character field turns "Local Income Tax" into "Local Inco".
    db::execSql(db, "INSERT INTO [W2-Local] (EmpKey, LocType) VALUES (1, 'Local Income Tax')");
    EXPECT_EQ(db::scalar(db, "SELECT LocType FROM [W2-Local]").asString(), "Local Inco");

    // Page2 holds one character of the middle name that UITR holds five of.
    db::execSql(db, "INSERT INTO UITR (Id, MI) VALUES (7, 'Marie')");
    EXPECT_EQ(db::scalar(db, "SELECT MI FROM UITR").asString(), "Marie");
    db::execSql(db, "INSERT INTO Page2 (Id, MI) SELECT Id, MI FROM UITR");
    EXPECT_EQ(db::scalar(db, "SELECT MI FROM Page2").asString(), "M");

    // Characters, not bytes: a name with accents keeps 41 characters.
    std::string accented;
    for (int i = 0; i < 45; ++i) accented += "\xC3\xA9";  // é
    db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (1, ?)", {accented});
    EXPECT_EQ(db::scalar(db, "SELECT length(sName) FROM Employee").asInt(), 41);
}

TEST_F(NewDatabase, ApostropheRoundTripsThroughBoundParameters) {
    const std::string name = "O'Brien, Mary-Kate";
    db::execSql(db, "INSERT INTO Employee (nKey, sName, sLastName) VALUES (?, ?, ?)", {5, name, "O'Brien"});
    EXPECT_EQ(db::scalar(db, "SELECT sName FROM Employee WHERE sLastName = ?", {"O'Brien"}).asString(), name);
    db::Query q(db);
    q.setSql("SELECT nKey FROM Employee WHERE sName = :Name").bind(":Name", name).open();
    ASSERT_EQ(q.recordCount(), 1u);
    EXPECT_EQ(q.fieldByName("nKey").asInt(), 5);
}

TEST_F(NewDatabase, RunningTheCreationAgainOnlyRefillsTheSeedRows) {
    db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (1, 'Kept')");
    db::execSql(db, "UPDATE States SET Visible = 0 WHERE State = 'AK'");
    db.exec("DELETE FROM COData WHERE Type = 'Q1'");
    CreateAllTables(db);
    EXPECT_EQ(userTables(db).size(), 56u);
    EXPECT_EQ(db::scalar(db, "SELECT sName FROM Employee").asString(), "Kept");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States").asInt(), 57);
    EXPECT_EQ(db::scalar(db, "SELECT Visible FROM States WHERE State = 'AK'").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM COData").asInt(), 16);
}

TEST(CreateAllTables, ExistingTableKeepsItsOwnFields) {
    db::Database db;
    db.openFile(":memory:");
    db.exec("CREATE TABLE Accounts (Other TEXT)");
    CreateAllTables(db);
    EXPECT_EQ(columnsOf(db, "Accounts"), "Other:?TEXT");
    EXPECT_EQ(userTables(db).size(), 56u);
}

TEST(CreateAllTables, FailureWhileCreatingLeavesNothingBehind) {
    // An index whose name a later table needs: the creation stops at Vendor,
    // half-way through the tables.
    auto dir = std::filesystem::temp_directory_path() / ("tl_tables_fail_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        db::Database db;
        db.open(dir);
        db.exec("CREATE TABLE Blocker (x INTEGER); CREATE INDEX \"Vendor__Name\" ON Blocker (x);");
        try {
            CreateAllTables(db);
            FAIL() << "creation should have failed";
        } catch (const db::DatabaseError& e) {
            EXPECT_NE(e.code(), 0);
        }
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(userTables(db), std::vector<std::string>{"Blocker"});
        EXPECT_EQ(countOf(db, "trigger"), 0);
        EXPECT_EQ(countOf(db, "index"), 1);

        // Once the obstacle is gone the same connection creates everything.
        db.exec("DROP TABLE Blocker");
        CreateAllTables(db);
        EXPECT_EQ(userTables(db).size(), 56u);
    }
    // Reopened from disk: the database holds what was committed.
    {
        db::Database db;
        db.open(dir);
        EXPECT_EQ(userTables(db).size(), 56u);
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States").asInt(), 57);
    }
    std::filesystem::remove_all(dir);
}

TEST(CreateAllTables, FailureWhileSeedingLeavesNoTableBehind) {
    // A States table of other fields is kept, so the seed rows cannot be
    // written: every table made before must go again.
    db::Database db;
    db.openFile(":memory:");
    db.exec("CREATE TABLE States (StateId INTEGER)");
    EXPECT_THROW(CreateAllTables(db), db::DatabaseError);
    EXPECT_EQ(userTables(db), std::vector<std::string>{"States"});
    EXPECT_EQ(countOf(db, "index"), 0);
}
