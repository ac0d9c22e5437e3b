// Whole import runs against the small company file: the log in its order,
// the tables, the end of the session, the lists moved to the trash.
#include "ImportFixture.h"

#include <chrono>

#include "editing/Edit1099Company.h"
#include "import/LoadSummary.h"
#include "platform/shell/Trash.h"

namespace taxloom::testing {
namespace {

using import::LoadQBOutcome;

class LoadRunTest : public ImportTest {};

TEST_F(LoadRunTest, PayrollAnd1099RunWritesEveryLineInOrderAndFillsTheTables) {
    options.loadPayroll = true;
    options.load1099 = true;
    auto result = run();
    ASSERT_EQ(result.outcome, LoadQBOutcome::Loaded) << logText();

    std::vector<std::string> expected = {
        "Create the session...",
        "Open the connection...",
        "Begin the session...",
        "Get the company file name...",
        "Checking QuickBooks version...",
        "Product Name: QuickBooks Enterprise Solutions 21.0",
        "Major Version: 31",
        "Minor Version: 0",
        "Adding payroll item list...",
        "Accessing data from QuickBooks...",
        "Adding company data...",
        "Adding company - Harbor & Sons, Inc.",
        "Adding employee data...",
        "Adding payroll data...",
        "Adding vendor data...",
        "Adding 1099 Summary data...",
        "Matching vendors and transactions...",
        "Matching employees and payroll. This may take several minutes...",
        // A payee that is no vendor of the company is asked about first.
        "1 1099 row matched no vendor and was not loaded: \"Unknown Payee\" (1). The 1099 Summary may be of another "
        "company.",
        "Moved to the trash: " + options.summary1099Path,
        "Moved to the trash: " + options.itemListPath,
    };
    // What was loaded, as the tables hold it, then what matched nothing.
    const std::vector<std::string> loaded = import::SummaryLines(import::SummarizeLoad(db), true, true);
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0], "Employees: " + std::to_string(count("Employee")) + ".");
    EXPECT_EQ(loaded[1].rfind("Payroll lines of 2021: 8, amounts summing to ", 0), 0u) << loaded[1];
    EXPECT_EQ(loaded[2], "States of the payroll: CO, NY.");
    EXPECT_EQ(loaded[3], "Vendors: " + std::to_string(count("Vendor")) +
                             "; 1099 rows: " + std::to_string(count("Misc1099")) + ".");
    expected.insert(expected.end(), loaded.begin(), loaded.end());
    for (const char* line : {"1 payroll line matched no employee and was not loaded: \"Zed Ghost\" (1).",
                             "1 1099 row matched no vendor and was not loaded: \"Unknown Payee\" (1).",
                             "The Data is LOADED! Close this form and select a report..."})
        expected.push_back(line);
    EXPECT_EQ(logLines, expected);

    // Company: names, street lines, postal code and EIN as QuickBooks gives
    // them, punctuation and all; the filing files fold them.
    EXPECT_EQ(value("SELECT sCompanyName || '|' || sLegalAddr1 || '|' || sLegalZip || '|' || sFederalNum || '|' "
                    "|| sLegalState FROM Company WHERE Id = 1")
                  .asString(),
              "Harbor & Sons, Inc.|100 Pier St.|10001-1234|12-3456789|NY");

    // Employees: Cara has no payroll line in 2021 and is deleted; the
    // others keep the keys of their list positions.
    EXPECT_EQ(dump("Employee").find("Cara"), std::string::npos);
    EXPECT_EQ(value("SELECT nKey FROM Employee WHERE sName = ?", {"Ana O'Neil"}).asInt(), 1);
    EXPECT_EQ(value("SELECT nKey FROM Employee WHERE sName = 'Dan Eve'").asInt(), 4);
    EXPECT_EQ(value("SELECT sLastName || '|' || sAddr2 || '|' || sAddr3 || '|' || sZip || '|' || sSSAN || '|' || "
                    "ClassName || '|' || sEmpType || '|' || LoadType FROM Employee WHERE nKey = 1")
                  .asString(),
              "O'Neil|1 First Ave|Apt 4|11201|123-45-6789|Office|Regular|E");  // the name keeps its apostrophe
    // Without a class the class name is empty; without an address the
    // address columns are empty.
    EXPECT_EQ(value("SELECT ClassName || '|' || sAddr2 || '|' || sCity FROM Employee WHERE nKey = 2").asString(),
              "|22 Elm St|Denver");
    EXPECT_EQ(value("SELECT sAddr2 || sAddr3 || sCity || sState || sZip FROM Employee WHERE nKey = 4").asString(), "");

    // Payroll: the lines of 2021 whose employee exists; Zed Ghost's line
    // and the line of 2020 are not there.
    EXPECT_EQ(count("QBPayroll"), 8);
    EXPECT_EQ(count("QBPayroll", "EmpName = 'Zed Ghost' OR TrxDt < '2021-01-01'"), 0);
    // Every line of Ana's paycheck takes NY (from the unemployment item)
    // and the W-2 state NY (from the withholding item).
    EXPECT_EQ(count("QBPayroll", "EmpId = 1 AND State = 'NY' AND W2State = 'NY'"), 4);
    EXPECT_EQ(count("QBPayroll", "EmpId = 2 AND State = 'CO' AND W2State = 'CO'"), 3);
    EXPECT_EQ(
        value("SELECT TaxTrack || '|' || ItemType FROM QBPayroll WHERE PayrollItem = 'NY Withholding'").asString(),
        "SWH|State Withholding Tax");
    EXPECT_EQ(value("SELECT Amt FROM QBPayroll WHERE PayrollItem = 'NY - Unemployment Company'").asCurrency(),
              Currency::parse("102.50"));
    EXPECT_TRUE(value("SELECT State FROM QBPayroll WHERE EmpId = 4").isNull());

    // The item list by its header names; "(none)" is no state.
    EXPECT_EQ(count("wrkQBPI"), 8);
    EXPECT_TRUE(value("SELECT State FROM wrkQBPI WHERE PayrollItem = 'Health Ins'").isNull());
    EXPECT_EQ(value("SELECT Amount || '|' || \"Limit\" || '|' || AccountId FROM wrkQBPI WHERE TaxTrack = 'SUI' AND "
                    "State = 'NY'")
                  .asString(),
              "4.1%|12,000.00|4");

    // 1099: the eligible vendors keep the Ids of their list positions; the
    // zero row and the rows of no vendor are gone.
    EXPECT_EQ(dump("Vendor").find("Acme"), std::string::npos);
    EXPECT_EQ(value("SELECT Id FROM Vendor WHERE MatchName = 'Baker Legal (LLP)'").asInt(), 2);
    EXPECT_EQ(value("SELECT Name || '|' || CompanyName || '|' || CoNameFile || '|' || Zip || '|' || TaxId FROM "
                    "Vendor WHERE Id = 2")
                  .asString(),
              "Baker Legal|Baker Legal  LLP|Baker Legal  LLP|12207|98-7654321");
    EXPECT_EQ(value("SELECT MatchName || '|' || LastName || '|' || AccountNo FROM Vendor WHERE Id = 4").asString(),
              "Dee O'Hara Consulting|O'Hara|A-17");  // a last name keeps its apostrophe
    EXPECT_EQ(count("Misc1099"), 2);
    EXPECT_EQ(value("SELECT Box7 FROM Misc1099 WHERE Id = 2").asCurrency(), Currency::parse("1250"));
    EXPECT_EQ(value("SELECT Box1 FROM Misc1099 WHERE Id = 4").asCurrency(), Currency::parse("600"));
    EXPECT_EQ(value("SELECT Box7 FROM Misc1099 WHERE Id = 4").asCurrency(), Currency::parse("900.50"));
    EXPECT_EQ(count("Misc1099", "Box2 IS NOT NULL OR Box10 IS NOT NULL"), 0);

    // The session ended once; the lists went to the trash.
    EXPECT_EQ(processor->count(qbfc::ScriptedProcessor::kEndSession), 1);
    EXPECT_EQ(processor->count(qbfc::ScriptedProcessor::kCloseConnection), 1);
    EXPECT_FALSE(fs::exists(options.itemListPath));
    EXPECT_FALSE(fs::exists(options.summary1099Path));
    EXPECT_EQ(result.trashed.size(), 2u);
    EXPECT_TRUE(fs::exists(shell::trashDir() / "files" / "items.csv"));

    // The states of the payroll are listed on the main window.
    std::vector<std::string> states;
    for (const auto& i : board->lvUnemploy.items) states.push_back(i.caption);
    EXPECT_EQ(states, (std::vector<std::string>{"Colorado", "New York"}));
    EXPECT_FALSE(ui.busy);
}

// The state reports default to the loaded year, not to today's: in June
// 2026 a load of 2021 leaves 2021 in the Year box, in the window-text colour.
TEST_F(LoadRunTest, TheYearBoxShowsTheLoadedYear) {
    board->todayOverride = std::chrono::year{2026} / 6 / 15;
    board->ResetMainLists();
    ASSERT_EQ(board->txtYear.text, "2026");
    board->txtYear.red = true;
    options.loadPayroll = true;
    ASSERT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();
    EXPECT_EQ(board->txtYear.text, "2021");
    EXPECT_FALSE(board->txtYear.red);
    EXPECT_FALSE(board->txtYear.modified);
}

TEST_F(LoadRunTest, TheRequestsAreQbxmlOfTheOptionsAndTheYear) {
    options.load1099 = true;
    ASSERT_TRUE(run().completed()) << logText();
    const auto& rq = processor->requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_NE(rq[0].find("<HostQueryRq"), std::string::npos);
    EXPECT_NE(rq[0].find("onError=\"continueOnError\""), std::string::npos);
    const std::string& data = rq[1];
    EXPECT_NE(data.find("version=\"15.0\""), std::string::npos);
    size_t company = data.find("<CompanyQueryRq"), employee = data.find("<EmployeeQueryRq"),
           report = data.find("<PayrollDetailReportQueryRq"), vendor = data.find("<VendorQueryRq");
    ASSERT_NE(vendor, std::string::npos);
    EXPECT_LT(company, employee);
    EXPECT_LT(employee, report);
    EXPECT_LT(report, vendor);
    EXPECT_NE(data.find("<ActiveStatus>All</ActiveStatus>"), std::string::npos);
    EXPECT_NE(data.find("<PayrollDetailReportType>PayrollItemDetail</PayrollDetailReportType>"), std::string::npos);
    EXPECT_NE(data.find("<FromReportDate>2021-01-01</FromReportDate>"), std::string::npos);
    EXPECT_NE(data.find("<ToReportDate>2021-12-31</ToReportDate>"), std::string::npos);
}

TEST_F(LoadRunTest, NeitherPayrollNor1099WritesOnlyTheCompany) {
    options.loadPayroll = false;
    options.load1099 = false;
    ASSERT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();
    EXPECT_EQ(logLines.back(), import::kDataLoadedLine);
    EXPECT_FALSE(logHas("Adding employee data..."));
    EXPECT_EQ(count("Company"), 1);
    EXPECT_EQ(count("Employee") + count("QBPayroll") + count("Vendor"), 0);
    EXPECT_EQ(processor->count(qbfc::ScriptedProcessor::kEndSession), 1);
    // The lists of this run were not used and stay where they are.
    EXPECT_TRUE(fs::exists(options.itemListPath));
    EXPECT_TRUE(fs::exists(options.summary1099Path));
}

TEST_F(LoadRunTest, Only1099KeepsEmployeesAddedBefore) {
    db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (7, 'Kept', 'E')");
    options.loadPayroll = false;
    options.load1099 = true;
    options.multipleFiles = true;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(count("Employee"), 1);
    EXPECT_EQ(count("Misc1099"), 2);
    // Vendors are the list's positions: the request held only the vendors.
    EXPECT_EQ(value("SELECT group_concat(Id) FROM (SELECT Id FROM Vendor ORDER BY Id)").asString(), "2,4");
}

// A payee's name reaches the 1099 editor and the forms as QuickBooks shows
// it, apostrophe, hyphen and letters kept; only its bracketed note goes.
// The 1099 Summary still finds it by the name as given.
TEST_F(LoadRunTest, APayeeNameKeepsItsSignsAndLettersAndStillMatchesItsSummaryRow) {
    auto swap = [](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // QuickBooks repeats the name on the first address line.
    writeFile(dir / "company.qbxml", swap(swap(readAll(dir / "company.qbxml"), "<Name>Baker Legal (LLP)</Name>",
                                               "<Name>O'Malley-Ødegård Plumbing (LLP)</Name>"),
                                          "<Addr1>9 Court St</Addr1>",
                                          "<Addr1>O'Malley-Ødegård Plumbing</Addr1><Addr2>Suite 4, Bldg. B</Addr2>"));
    // The exported summary in the Windows code page, as QuickBooks saves it.
    writeFile(dir / "1099.csv", swap(readAll(dir / "1099.csv"), "Baker Legal (LLP),",
                                     "O'Malley-\xD8"
                                     "deg\xE5rd Plumbing (LLP),"));
    options.load1099 = true;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT Name || '|' || MatchName FROM Vendor WHERE Id = 2").asString(),
              "O'Malley-Ødegård Plumbing|O'Malley-Ødegård Plumbing (LLP)");
    EXPECT_EQ(value("SELECT Box7 FROM Misc1099 WHERE Id = 2").asCurrency(), Currency::parse("1250"));
    // The name line is the name as kept, so the forms leave the repeat out;
    // an address line is kept as QuickBooks gives it.
    EXPECT_EQ(value("SELECT Add1 = Name FROM Vendor WHERE Id = 2").asInt(), 1);
    EXPECT_EQ(value("SELECT Add2 FROM Vendor WHERE Id = 2").asString(), "Suite 4, Bldg. B");

    Edit1099Editor ed(*board);
    ed.FormCreate();
    ASSERT_EQ(ed.lstPeople.size(), 2u);
    EXPECT_EQ(ed.lstPeople[1].text, "O'Malley-Ødegård Plumbing");
    ed.lstPeopleClick(1);
    const BoundControl* name = FindBound(ed.form, "s1_Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "O'Malley-Ødegård Plumbing");
}

TEST_F(LoadRunTest, MultipleFilesContinuesKeysAndKeepsTheCompanyRow) {
    db::execSql(db, "INSERT INTO Company (Id, sCompanyName) VALUES (1, 'Earlier Load')");
    db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (41, 'Ana O''Neil', 'E')");
    db::execSql(db, "INSERT INTO Vendor (Id, Name, MatchName) VALUES (10, 'Old', 'Old')");
    options.multipleFiles = true;
    options.load1099 = true;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT sCompanyName FROM Company").asString(), "Earlier Load");
    EXPECT_EQ(count("Company"), 1);
    // The second employee of the list gets 41 + 2.
    EXPECT_EQ(value("SELECT nKey FROM Employee WHERE sName = 'Ben Cole'").asInt(), 43);
    EXPECT_EQ(value("SELECT group_concat(Id) FROM (SELECT Id FROM Vendor WHERE Id > 10 ORDER BY Id)").asString(),
              "12,14");
    EXPECT_EQ(count("Misc1099", "Id = 12"), 1);
}

TEST_F(LoadRunTest, AnEmptyReportEndsWithTheLoadYearLine) {
    board->txtLateYr.text = "2019";
    auto result = run();
    EXPECT_EQ(result.outcome, LoadQBOutcome::NoPayrollFound);
    EXPECT_EQ(logLines.back(), "Check the Load Year. Issues:  No payroll data found");
    EXPECT_FALSE(logHas("Adding payroll data..."));
    EXPECT_TRUE(board->lvUnemploy.items.empty());
}

TEST_F(LoadRunTest, ValuesReachTheTablesAsTheyAreWithoutBreakingStatements) {
    // Quotes in values written "as is" (postal code, SSN, EIN) and a line
    // feed in an employee's name: bound values, never SQL text.
    std::string xml = readAll(dir / "company.qbxml");
    auto put = [&](const std::string& from, const std::string& to) {
        auto p = xml.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        xml.replace(p, from.size(), to);
    };
    put("<PostalCode>10001-1234</PostalCode>", "<PostalCode>1');DROP--</PostalCode>");
    put("<SSN>222-33-4444</SSN>", "<SSN>222'33</SSN>");
    put("<EIN>12-3456789</EIN>", "<EIN>12'34</EIN>");
    writeFile(dir / "company.qbxml", xml);
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT sLegalZip FROM Company").asString(), "1');DROP--");
    EXPECT_EQ(value("SELECT sFederalNum FROM Company").asString(), "12'34");
    EXPECT_EQ(value("SELECT sSSAN FROM Employee WHERE nKey = 2").asString(), "222'33");
    EXPECT_TRUE(db.tableExists("Employee"));
}

}  // namespace
}  // namespace taxloom::testing
