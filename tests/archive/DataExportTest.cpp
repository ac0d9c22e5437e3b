// The comma-separated export: each kind's statement over small tables, the
// written file read back with the db layer's parser.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "editing/DataExport.h"
#include "mainwindow/BoardFixture.h"
#include "platform/db/Delimited.h"

namespace taxloom::testing {

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file's records as texts ("" for an empty field).
std::vector<std::vector<std::string>> readBack(const std::filesystem::path& p, char delimiter) {
    std::vector<std::vector<std::string>> out;
    for (const auto& rec : db::parseDelimited(slurp(p), delimiter)) {
        std::vector<std::string> r;
        for (const auto& f : rec) r.push_back(f.value_or(""));
        out.push_back(r);
    }
    return out;
}

size_t col(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

}  // namespace

class DataExportTest : public BoardTest {
protected:
    void addEmployee(int key, const char* first, const db::Value& mid, const char* last, const char* ssn,
                     const char* cls = "") {
        db::execSql(db,
                    "INSERT INTO Employee (nKey, sName, sFirstName, sMidName, sLastName, sSSAN, sState, ClassName) "
                    "VALUES (?, ?, ?, ?, ?, ?, 'DE', ?)",
                    {key, std::string(first) + " " + last, first, mid, last, ssn, cls});
    }
    void addWages(int key, const char* fedWages) {
        db::execSql(db, "INSERT INTO [W2-RW] (EmpKey, FedWages, Sec457, NQPD) VALUES (?, ?, 0.1, 0.2)",
                    {key, Currency::parse(fedWages)->toDouble()});
    }
    std::filesystem::path file() const { return dir / "export.csv"; }
    ExportOutcome run(ExportKind kind, ExportSort sort = ExportSort::LastFirst, const char* delim = ",") {
        return CreateExportFile(db, kind, sort, "12-345", file(), delim);
    }
};

TEST_F(DataExportTest, Spreadsheet940SplitsTheFederalWageBase) {
    addEmployee(1, "Ann", db::Value(), "Zorn", "111-11-1111");
    addEmployee(2, "Bob", "Q", "Adams", "222-22-2222");
    addEmployee(3, "Cy", "", "Moss", "333-33-3333");
    addWages(1, "12000");
    addWages(2, "5000");
    addWages(3, "1234.56");
    auto out = run(ExportKind::Spreadsheet940);
    ASSERT_TRUE(out.written);
    EXPECT_EQ(out.message, "3 record(s) were found. File created successfully.");
    auto rows = readBack(file(), ',');
    ASSERT_EQ(rows.size(), 4u);
    const auto& h = rows[0];
    EXPECT_EQ(h, (std::vector<std::string>{"FirstName", "LastName", "Name", "SSN", "State", "FedWages", "ExcessWages",
                                           "TaxableWages", "Tax"}));
    // Ordered by last name.
    EXPECT_EQ(rows[1][col(h, "Name")], "Bob Q Adams");
    EXPECT_EQ(rows[2][col(h, "Name")], "Cy Moss");  // empty middle name: no double blank
    EXPECT_EQ(rows[3][col(h, "Name")], "Ann Zorn");
    EXPECT_EQ(rows[3][col(h, "ExcessWages")], "5000");
    EXPECT_EQ(rows[3][col(h, "TaxableWages")], "7000");
    EXPECT_EQ(rows[3][col(h, "Tax")], "42");
    EXPECT_EQ(rows[1][col(h, "ExcessWages")], "0");
    EXPECT_EQ(rows[1][col(h, "TaxableWages")], "5000");
    EXPECT_EQ(rows[1][col(h, "Tax")], "30");
    // 1234.56 * 0.006 = 7.40736, half-even at four decimals.
    EXPECT_EQ(rows[2][col(h, "Tax")], "7.4074");
    // Lines end in CR LF, texts are quoted.
    const std::string text = slurp(file());
    EXPECT_EQ(text.substr(0, 13), "\"FirstName\",\"");
    EXPECT_NE(text.find("\r\n\"Bob\",\"Adams\""), std::string::npos);

    // The SSN order, and a sort choice the kind has no column for.
    run(ExportKind::Spreadsheet940, ExportSort::SSN);
    rows = readBack(file(), ',');
    EXPECT_EQ(rows[1][col(rows[0], "SSN")], "111-11-1111");
    run(ExportKind::YtdStateWages, ExportSort::State);  // no rows, no error
}

TEST_F(DataExportTest, W2RowsPerStateAndLocalityWithChosenDelimiterAndSort) {
    addEmployee(1, "Ann", "B", "Zorn", "111-11-1111", "Office");
    addEmployee(2, "Bob", db::Value(), "Adams", "222-22-2222", "Shop");
    addWages(1, "50000");
    addWages(2, "1000");
    for (const char* st : {"PA", "NY"}) {
        db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax) VALUES (1, ?, 'A|1', 100, 3)",
                    {st});
        for (const char* loc : {"L1", "L2"})
            db::execSql(db,
                        "INSERT INTO [W2-Local] (EmpKey, State, LocName, LocType, LocalWage, LocalTax) VALUES (1, ?, "
                        "?, 'City', 10, 1)",
                        {st, std::string(st) + loc});
    }
    db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, State, TaxWages, IncomeTax) VALUES (2, 'DE', 1000, 20)");

    // ";|" in the delimiter box: ";" alone separates the fields.
    auto out = run(ExportKind::W2, ExportSort::LastFirst, ";|");
    EXPECT_EQ(out.rows, 5);
    auto rows = readBack(file(), ';');
    ASSERT_EQ(rows.size(), 6u);
    const auto h = rows[0];
    EXPECT_EQ(h.size(), 43u);
    EXPECT_EQ(h[col(h, "EmpState")], "EmpState");
    EXPECT_EQ(rows[1][col(h, "Name")], "Bob Adams");
    EXPECT_EQ(rows[1][col(h, "LocName")], "");  // a state without localities: one row, no locality
    EXPECT_EQ(rows[1][col(h, "NQP")], "0.3");   // 0.1 + 0.2 exactly
    std::multiset<std::string> locs;
    for (size_t r = 2; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][col(h, "Name")], "Ann B Zorn");
        EXPECT_EQ(rows[r][col(h, "AcctNo")], "A|1");
        locs.insert(rows[r][col(h, "State")] + "/" + rows[r][col(h, "LocName")]);
    }
    EXPECT_EQ(locs, (std::multiset<std::string>{"NY/NYL1", "NY/NYL2", "PA/PAL1", "PA/PAL2"}));

    // By state: the employee's state column is called State, rows by W-2 state.
    run(ExportKind::W2, ExportSort::State, "\t");
    rows = readBack(file(), '\t');
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][17], "State");
    EXPECT_EQ(rows[1][34], "DE");
    EXPECT_EQ(rows[2][34], "NY");
    EXPECT_EQ(rows[5][34], "PA");

    // By class name: Office before Shop.
    run(ExportKind::W2, ExportSort::ClassName);
    rows = readBack(file(), ',');
    EXPECT_EQ(rows[1][col(rows[0], "LastName")], "Zorn");
    EXPECT_EQ(rows[5][col(rows[0], "LastName")], "Adams");

    // The export holds SSNs: readable by the user alone.
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(DataExportTest, UnemploymentKindsAnd1099) {
    db::execSql(db,
                "INSERT INTO Page2 (Id, SSN, FirstName, MI, LastName, Amt, Excess) VALUES "
                "(1, '111-11-1111', 'Ann', NULL, 'O''Neil \"Jr\"', 1234.5, 234.5),"
                "(2, '222-22-2222', 'Bob', 'Q', 'Adams', 900, 0),"
                "(NULL, '333-33-3333', 'Nobody', 'X', 'Ghost', 5, 0)");
    auto out = run(ExportKind::Unemployment);
    EXPECT_EQ(out.rows, 3);
    auto rows = readBack(file(), ',');
    EXPECT_EQ(rows[0], (std::vector<std::string>{"AccountNo", "SSN", "LastName", "FirstName", "MI", "Amt", "Excess",
                                                 "TaxableWages"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"12-345", "111-11-1111", "O'Neil \"Jr\"", "Ann", "", "1234.5", "234.5",
                                                 "1000"}));

    // Texas: one text per employee with an Id, ordered by the text; a missing
    // middle initial does not lose the line.
    out = run(ExportKind::TexasUnemployment);
    EXPECT_EQ(out.rows, 2);
    EXPECT_EQ(slurp(file()),
              "\"TX\"\r\n\"111111111,Ann,,O'Neil \"\"Jr\"\",1234.5\"\r\n\"222222222,Bob,Q,Adams,900\"\r\n");

    // Year to date: employees whose quarters add up to 0 or less are left out.
    db::execSql(db,
                "INSERT INTO UITR (Id, SSN, FirstName, LastName, Amt1, Amt2, Amt3, Amt4) VALUES "
                "(1, '1', 'A', 'Zed', 100, 200, NULL, 0.5),"
                "(2, '2', 'B', 'Void', 100, -100, 0, 0),"
                "(3, '3', 'C', 'Neg', -5, 0, 0, 0)");
    out = run(ExportKind::YtdStateWages);
    rows = readBack(file(), ',');
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][col(rows[0], "LastName")], "Zed");
    EXPECT_EQ(rows[1][col(rows[0], "Wages")], "300.5");

    // 1099: the company name, else the payee's own name; every amount of
    // the payee, the crop insurance, fish, 409A and interest columns last.
    db::execSql(
        db,
        "INSERT INTO Vendor (Id, Name, CompanyName, City, State, Zip, TaxId) VALUES "
        "(1, 'Jo Payee', NULL, 'Dover', 'DE', '19901', '123'), (2, 'X', 'Acme, Inc.', 'Ames', 'IA', NULL, '9')");
    db::execSql(db,
                "INSERT INTO Misc1099 (Id, Box1, Box7, Box9, Interest) VALUES (1, 10, 600, 75.5, 12.34), "
                "(2, 0, 1200.25, NULL, NULL)");
    out = run(ExportKind::Form1099);
    EXPECT_EQ(out.rows, 2);
    rows = readBack(file(), ',');
    ASSERT_EQ(rows[0].size(), 26u);
    EXPECT_EQ(std::vector<std::string>(rows[0].end() - 4, rows[0].end()),
              (std::vector<std::string>{"Box9", "Box11", "Box12", "Interest"}));
    EXPECT_EQ(rows[0][col(rows[0], "Box18") - 1], "Box17");
    std::map<std::string, std::vector<std::string>> byName;
    for (size_t r = 1; r < rows.size(); ++r) byName[rows[r][0]] = rows[r];
    ASSERT_TRUE(byName.count("Jo Payee"));
    ASSERT_TRUE(byName.count("Acme, Inc."));
    EXPECT_EQ(byName["Jo Payee"][col(rows[0], "CityStZip")], "Dover, DE 19901");
    EXPECT_EQ(byName["Acme, Inc."][col(rows[0], "Box7")], "1200.25");
    EXPECT_EQ(byName["Jo Payee"][col(rows[0], "Box9")], "75.5");
    EXPECT_EQ(byName["Jo Payee"][col(rows[0], "Interest")], "12.34");
}

TEST_F(DataExportTest, NoRowsOrBadDelimiterWriteNothing) {
    { std::ofstream(file()) << "keep"; }
    auto out = run(ExportKind::W2);
    EXPECT_FALSE(out.written);
    EXPECT_EQ(out.message, "No records found, file NOT created");
    EXPECT_EQ(slurp(file()), "keep");
    addEmployee(1, "Ann", db::Value(), "Zorn", "1");
    addWages(1, "10");
    for (const char* bad : {"", "\"", "\n"})
        EXPECT_THROW(run(ExportKind::W2, ExportSort::LastFirst, bad), ExportDelimiterError);
    EXPECT_EQ(slurp(file()), "keep");
    // A folder that does not exist is an engine error, not an outcome.
    EXPECT_THROW(CreateExportFile(db, ExportKind::W2, ExportSort::SSN, "", dir / "no" / "x.csv", ","), std::exception);
}

}  // namespace taxloom::testing
