// "Large File": the payroll report files of a folder in place of the
// report from QuickBooks.
#include <map>

#include "ImportFixture.h"
#include "import/LoadSummary.h"

namespace taxloom::testing {
namespace {

using import::LoadQBOutcome;

const char* kHeader = ",Type,Date,Name,Payroll Item,Num,Wage Base,Amount\r\n";
const char* kHeaderHours = ",Type,Date,Name,Payroll Item,Num,Wage Base,Hours,Amount\r\n";

class LargeFileTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        options.largeFile = true;
        large = dir / "large";
        fs::create_directories(large);
    }
    void writeFiles(bool hours) {
        std::string h = hours ? kHeaderHours : kHeader;
        std::string pay1 = h;
        pay1 += hours ? "Salary,,,,,,,,\r\n" : "Salary,,,,,,,\r\n";
        pay1 += hours ? ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,80,\"2,500.00\"\r\n"
                      : ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,\"2,500.00\"\r\n";
        pay1 += hours ? ",Paycheck,1/15/2021,Ana O'Neil,NY - Unemployment Company,1001,,,102.50\r\n"
                      : ",Paycheck,1/15/2021,Ana O'Neil,NY - Unemployment Company,1001,,102.50\r\n";
        pay1 += hours ? "Total Salary,,,,,,,,2602.50\r\nTOTAL,,,,,,,,2602.50\r\n\r\n"
                      : "Total Salary,,,,,,,2602.50\r\nTOTAL,,,,,,,2602.50\r\n\r\n";
        writeFile(large / "pay1.csv", pay1);
        std::string pay2 = h;
        pay2 += hours ? ",Paycheck,01/15/2021,Ben Cole,Hourly,1002,,40.5,1000.00\r\n"
                      : ",Paycheck,01/15/2021,Ben Cole,Hourly,1002,,1000.00\r\n";
        pay2 += hours ? ",Paycheck,01/15/2021,Ben Cole,CO Withholding,1002,,,-40.00\r\n"
                      : ",Paycheck,01/15/2021,Ben Cole,CO Withholding,1002,,-40.00\r\n";
        // Past the wage base QuickBooks still writes the unemployment line.
        pay2 += hours ? ",Paycheck,01/15/2021,Ben Cole,CO - Unemployment,1002,,,0.00\r\n"
                      : ",Paycheck,01/15/2021,Ben Cole,CO - Unemployment,1002,,0.00\r\n";
        pay2 += hours ? "TOTAL,,,,,,,,960.00\r\n" : "TOTAL,,,,,,,960.00\r\n";
        writeFile(large / "Payroll2.CSV", pay2);
        writeFile(large / "other.csv", "not a payroll file (1.00)\r\n");
        fs::create_directories(large / "pay-folder.csv");
    }
    fs::path large;
};

TEST_F(LargeFileTest, FilesNamedPayAreLoadedInOrderAndTheSessionEndsFirst) {
    writeFiles(false);
    auto result = run();
    ASSERT_EQ(result.outcome, LoadQBOutcome::Loaded) << logText();
    std::vector<std::string> expected = {"Create the session...",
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
                                         "Adding company - Harbor Sons Inc",
                                         "Adding employee data...",
                                         "Adding payroll data...",
                                         "Loading file Payroll2.CSV...",
                                         "Loading file pay1.csv...",
                                         "Processing initial phase of matching...",
                                         "Matching employees and payroll. This may take several minutes...",
                                         "Moved to the trash: " + (large / "Payroll2.CSV").string(),
                                         "Moved to the trash: " + (large / "pay1.csv").string(),
                                         "Moved to the trash: " + options.itemListPath};
    for (const auto& line : import::SummaryLines(import::SummarizeLoad(db), true, false)) expected.push_back(line);
    expected.push_back(import::kNothingUnmatchedLine);
    expected.push_back(import::kDataLoadedLine);
    EXPECT_EQ(logLines, expected);

    // No report was asked for; the session ended before the files.
    EXPECT_EQ(processor->requests().back().find("PayrollDetailReportQueryRq"), std::string::npos);
    EXPECT_EQ(processor->calls().back(), qbfc::ScriptedProcessor::kCloseConnection);

    EXPECT_EQ(count("QBPayroll"), 5);
    EXPECT_EQ(count("QBPayroll", "Hours IS NOT NULL"), 0);
    EXPECT_EQ(value("SELECT Amt FROM QBPayroll WHERE PayrollItem = 'Salary'").asCurrency(), Currency::parse("2500"));
    EXPECT_EQ(value("SELECT TrxDt FROM QBPayroll WHERE PayrollItem = 'NY - Unemployment Company'").asString(),
              "2021-01-15");
    EXPECT_EQ(count("QBPayroll", "EmpId = 1 AND State = 'NY'"), 2);
    EXPECT_EQ(count("QBPayroll", "EmpId = 2 AND State = 'CO' AND W2State = 'CO'"), 3);
    EXPECT_EQ(count("wrkBigPayFile"), 0);
    EXPECT_FALSE(fs::exists(large / "pay1.csv"));
    EXPECT_FALSE(fs::exists(large / "Payroll2.CSV"));
    EXPECT_TRUE(fs::exists(large / "other.csv"));
}

TEST_F(LargeFileTest, HoursWorkedFillsHours) {
    writeFiles(true);
    options.hoursWorked = true;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT Hours FROM QBPayroll WHERE PayrollItem = 'Hourly'").asCurrency(), Currency::parse("40.5"));
    EXPECT_EQ(value("SELECT Hours FROM QBPayroll WHERE PayrollItem = 'Salary'").asCurrency(), Currency::parse("80"));
    EXPECT_TRUE(value("SELECT Hours FROM QBPayroll WHERE PayrollItem = 'CO Withholding'").isNull());
    EXPECT_EQ(value("SELECT Amt FROM QBPayroll WHERE PayrollItem = 'CO Withholding'").asCurrency(),
              Currency::parse("-40"));
}

TEST_F(LargeFileTest, ParenthesisedAmountsAreRefusedBeforeAnythingChanges) {
    writeFiles(false);
    db::execSql(db, "INSERT INTO QBPayroll (EmpName, PayrollItem, Amt) VALUES ('Earlier', 'Salary', 5)");
    // Quoted and with a thousands separator: the raw line ends with a
    // quote, the amount itself is in parentheses.
    for (const std::string amount : {"\"(1,234.56)\"", "(40.00)"}) {
        std::string bad = std::string(kHeader) + ",Paycheck,01/29/2021,Ana O'Neil,Salary,1001,,2500.00\r\n" +
                          ",Paycheck,01/29/2021,Ana O'Neil,Federal Withholding,1001,," + amount + "\r\n";
        writeFile(large / "pay3.csv", bad);
        ui.messages.clear();
        EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped) << amount;
        const std::string message = std::string("pay3.csv, line 3: ") + import::kPayrollFileParenthesesMessage;
        EXPECT_EQ(logLines, (std::vector<std::string>{import::kPayrollFileLogLine, message})) << logText();
        EXPECT_TRUE(ui.hasMessage(message));
        EXPECT_EQ(readAll(large / "pay3.csv"), bad);
        EXPECT_TRUE(fs::exists(large / "pay1.csv"));
        EXPECT_EQ(count("QBPayroll"), 1);
        EXPECT_TRUE(processor->calls().empty());
    }
    // The same amount with a leading minus, and a name that ends with ")",
    // load.
    writeFile(large / "pay3.csv", std::string(kHeader) +
                                      ",Paycheck,01/29/2021,Dan Eve (temp),Salary,1001,,2500.00\r\n"
                                      ",Paycheck,01/29/2021,Dan Eve (temp),NY - Unemployment Company,1001,,0.00\r\n"
                                      ",Paycheck,01/29/2021,Ana O'Neil,Federal Withholding,1001,,\"-1,234.56\"\r\n"
                                      "TOTAL,,,,,,,1265.44\r\n");
    EXPECT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT Amt FROM QBPayroll WHERE PayrollItem = 'Federal Withholding'").asCurrency(),
              Currency::parse("-1234.56"));
}

TEST_F(LargeFileTest, AFileWithoutTheHoursColumnIsRefusedWhenHoursAreTicked) {
    writeFiles(false);
    options.hoursWorked = true;
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines[0], "Error in payroll file");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("Payroll2.CSV, line 1: the header has no \"Hours\" column, but \"Hours "
                                       "Worked\" is ticked"),
              std::string::npos)
        << ui.messages[0].text;
}

// A Payroll Item Listing cut at a line end loads, but the lines of the items
// it lost, and a state left without its unemployment item, are named.
TEST_F(LargeFileTest, LinesOfItemsTheListingLacksAreCountedAndNamed) {
    const std::string items = readAll(importDataDir() / "items.csv");
    const std::string again = " If the Payroll Item Listing was cut short, export it again and load again.";
    writeFiles(false);
    writeFile(options.itemListPath, items.substr(0, items.find("CO - Unemployment")));
    ASSERT_TRUE(run().completed()) << logText();
    const std::string itemLine =
        "2 payroll lines name items that the Payroll Item Listing does not hold, so they have no state or tax "
        "tracking: \"CO Withholding\" (1), \"CO - Unemployment\" (1)." +
        again;
    EXPECT_TRUE(logHas(itemLine)) << logText();
    EXPECT_EQ(logLines.back(), import::kDataLoadedLine);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, itemLine);
    EXPECT_EQ(count("QBPayroll", "PayrollItem = 'CO Withholding' AND TaxTrack IS NULL AND W2State IS NULL"), 1);

    // Without its unemployment item, Colorado's lines are still there and
    // the state is named.
    std::string withoutUnemployment = items;
    const auto at = withoutUnemployment.find("CO - Unemployment");
    withoutUnemployment.erase(at, withoutUnemployment.find('\n', at) + 1 - at);
    writeFiles(false);
    writeFile(options.itemListPath, withoutUnemployment);
    ui.messages.clear();
    ASSERT_TRUE(run().completed()) << logText();
    const std::string stateLine =
        "The Payroll Item Listing holds no unemployment item (type \"State Unemployment Tax\") of CO, which has 3 "
        "payroll lines: its quarterly report cannot be made." +
        again;
    EXPECT_TRUE(logHas(stateLine)) << logText();
    EXPECT_TRUE(
        logHasPrefix("1 payroll line names an item that the Payroll Item Listing does not hold, so it has "
                     "no state or tax tracking: \"CO - Unemployment\" (1)."))
        << logText();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(stateLine), std::string::npos) << ui.messages[0].text;
}

TEST_F(LargeFileTest, AnEmptyFolderLoadsNoPayroll) {
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(count("QBPayroll"), 0);
    EXPECT_EQ(count("Employee"), 0);
}

TEST_F(LargeFileTest, AMissingFolderIsAGenericErrorOfItsStep) {
    options.payDetailPath = (dir / "nowhere").string();
    EXPECT_EQ(run().outcome, LoadQBOutcome::Failed);
    // The line says why: the folder is missing.
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0].rfind("There was an ERROR loading the data. Error: payroll-large - ", 0), 0u) << logLines[0];
    EXPECT_NE(logLines[0].find("nowhere"), std::string::npos) << logLines[0];
}

TEST_F(LargeFileTest, ADateThatIsNoDateIsRefusedWithItsPlace) {
    writeFile(large / "pay1.csv", std::string(kHeader) + ",Paycheck,13/45/2021,Ana O'Neil,Salary,1001,,2500.00\r\n");
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_EQ(logLines, (std::vector<std::string>{import::kPayrollFileLogLine,
                                                  "pay1.csv, line 2, column 3 (\"Date\"): \"13/45/2021\" is not a date "
                                                  "(month/day/year). Please correct and try the load process again."}));
}

// A report file that would lose wages or load them twice is refused before
// anything changes, naming the file, the line, the employee and the date:
// the totals of each file agree, so nothing else would tell.
TEST_F(LargeFileTest, ReportsThatWouldLoseOrDoubleWagesAreRefusedNamingTheirPlace) {
    writeFiles(false);
    ASSERT_TRUE(run().completed()) << logText();
    fs::copy_file(importDataDir() / "items.csv", options.itemListPath);  // the load moved it to the trash
    const std::string before = tablesText();
    const std::string ana = ",Paycheck,01/15/2021,Ana O'Neil,";
    const std::string paycheck = std::string(kHeader) + ana + "Salary,1001,,2500.00\r\n" + ana +
                                 "NY Withholding,1001,,-100.00\r\n" + ana + "NY - Unemployment Company,1001,,0.00\r\n";
    struct Case {
        std::string name;
        std::map<std::string, std::string> files;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"a paycheck whose 0.00 unemployment line was removed",
         {{"pay1.csv", std::string(kHeader) + ana + "Salary,1001,,2500.00\r\n" + ana +
                           "NY Withholding,1001,,-100.00\r\nTOTAL,,,,,,,2400.00\r\n"}},
         "pay1.csv, line 2: the paycheck of \"Ana O'Neil\" of 01/15/2021 has wages (\"Salary\" 2500.00) but no line "
         "of an item with a state"},
        {"a paycheck whose unemployment line comes last in another file",
         {{"pay1.csv", std::string(kHeader) + ana + "Salary,1001,,2500.00\r\nTOTAL,,,,,,,2500.00\r\n"},
          {"pay2.csv", std::string(kHeader) + ana + "NY - Unemployment Company,1001,,0.00\r\nTOTAL,,,,,,,0.00\r\n"}},
         "pay2.csv, line 2: the paycheck of \"Ana O'Neil\" of 01/15/2021 is also in pay1.csv"},
        {"a line with an amount and no payroll item",
         {{"pay1.csv", paycheck + ",Paycheck,01/15/2021,Ana O'Neil,,1001,,4538.46\r\nTOTAL,,,,,,,6938.46\r\n"}},
         "pay1.csv, line 5, column 5 (\"Payroll Item\"): the line of \"Ana O'Neil\" of 01/15/2021 has the amount "
         "4538.46 but no payroll item"},
        {"a quarter present twice",
         {{"pay1.csv", paycheck + "TOTAL,,,,,,,2400.00\r\n"}, {"pay2.csv", paycheck + "TOTAL,,,,,,,2400.00\r\n"}},
         "pay2.csv, line 2: the paycheck of \"Ana O'Neil\" of 01/15/2021 is also in pay1.csv: the two files hold the "
         "same pay dates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(large);
        for (const auto& [name, text] : c.files) writeFile(large / name, text);
        ui.messages.clear();
        EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
        ASSERT_EQ(logLines.size(), 2u) << logText();
        EXPECT_EQ(logLines[0], import::kPayrollFileLogLine);
        EXPECT_EQ(logLines[1].rfind(c.told, 0), 0u) << logLines[1];
        EXPECT_TRUE(ui.hasMessage(logLines[1]));
        EXPECT_EQ(tablesText(), before);
        for (const auto& [name, text] : c.files) EXPECT_EQ(readAll(large / name), text);
    }

    // What QuickBooks writes loads: a direct deposit's net pay line without
    // an item, and a paycheck without wages and without a state (a
    // withholding alone).
    fs::remove_all(large);
    writeFile(large / "pay1.csv", paycheck + ",Direct Deposit,01/15/2021,Ana O'Neil,,1001,,-2400.00\r\n" +
                                      ",Paycheck,01/29/2021,Ana O'Neil,Federal Withholding,1001,,-5.00\r\n" +
                                      "TOTAL,,,,,,,-5.00\r\n");
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(count("QBPayroll", "TrxDt = '2021-01-15' AND State = 'NY' AND W2State = 'NY'"), 3);
    EXPECT_EQ(count("QBPayroll", "TrxDt = '2021-01-29' AND State IS NULL"), 1);
}

}  // namespace
}  // namespace taxloom::testing
