// Damaged company data and lists: each is loaded exactly or refused with a
// message naming the file and the line (or the XML offset) and the text at
// fault, and a refusal leaves the tables, the flags in Taxloom.ini and the
// lists as they were.
#include "ImportFixture.h"

#include "datastore/Housekeeping.h"

namespace taxloom::testing {
namespace {

using import::LoadQBOutcome;

const char* kPayHeader = ",Type,Date,Name,Payroll Item,Num,Wage Base,Amount\r\n";

class DamagedInputTest : public ImportTest {
public:
    void SetUp() override {
        ImportTest::SetUp();
        large = dir / "large";
        fs::create_directories(large);
        companyXml = readAll(dir / "company.qbxml");
    }
    // A completed load of payroll and 1099 data, marked as a restored year
    // whose W-2 was processed; the lists copied back for the next run.
    void loadOnce() {
        options.load1099 = true;
        ASSERT_TRUE(run().completed()) << logText();
        fs::copy_file(importDataDir() / "items.csv", options.itemListPath);
        fs::copy_file(importDataDir() / "1099.csv", options.summary1099Path);
        SetArchiveFlag(true, board->iniPath(), board->ArchiveMode);
        board->W2Processed = true;
        snapshot = tablesText();
    }
    std::string tablesText() {
        std::string s;
        for (const char* t : {"Company", "Employee", "QBPayroll", "Vendor", "Misc1099", "wrkQBPI", "wrkBigPayFile"})
            s += std::string(t) + "\n" + dump(t);
        return s;
    }
    std::string iniArchive() { return IniFile(board->iniPath()).readString("General", "Archive", ""); }
    // Everything the user is told: the log and every message shown.
    std::string told() {
        std::string s = logText();
        for (const auto& m : ui.messages) s += m.text + "\n";
        return s;
    }
    void putXml(const std::string& from, const std::string& to) {
        auto p = companyXml.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        companyXml.replace(p, from.size(), to);
        writeFile(dir / "company.qbxml", companyXml);
    }

    fs::path large;
    std::string companyXml;
    std::string snapshot;
};

TEST_F(DamagedInputTest, EachDamageIsRefusedWithItsPlaceAndChangesNothing) {
    struct Case {
        std::string name;
        std::function<void(DamagedInputTest&)> damage;
        bool largeFile;
        std::vector<std::string> told;  // each must be in the log or a message
    };
    const std::string items = readAll(importDataDir() / "items.csv");
    const std::string summary = readAll(importDataDir() / "1099.csv");
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        auto p = text.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) text.replace(p, from.size(), to);
        return text;
    };
    auto payFile = [&](const std::string& body) {
        return [this, body](DamagedInputTest&) { writeFile(large / "pay1.csv", std::string(kPayHeader) + body); };
    };
    const std::string goodPayLine = ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,2500.00\r\n";
    const std::vector<Case> cases = {
        {"1099 amount of 16 digits",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "900.50,1500.50", "\"1000000000000000\",1500.50"));
         },
         false,
         {"Error in 1099 Summary file",
          "1099.csv, line 3, column 3 (\"Box 7: Nonemployee Compensation\"): \"1000000000000000\" is too large to "
          "be held exactly as an amount"}},
        {"1099 amount with an unquoted thousands separator",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "\"Dee O'Hara Consulting\",600.00,900.50",
                                                         "\"Dee O'Hara Consulting\",600.00,19,580.74"));
         },
         false,
         {"Error in 1099 Summary file", "1099.csv, line 3: 5 fields where the header has 4"}},
        {"1099 Summary cut before its TOTAL row",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, summary.substr(0, summary.find("Unknown Payee")));
         },
         false,
         {"Error in 1099 Summary file", "1099.csv, line 4: the list ends without its TOTAL row"}},
        {"1099 Summary with an unclosed quote",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path,
                       replaced(summary, "\"Dee O'Hara Consulting\"", "\"Dee O'Hara Consulting"));
         },
         false,
         {"1099.csv, line 3: a quoted field opens here and is never closed"}},
        {"1099 Summary header naming a box of eleven digits",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "Box 1: Rents", "Box 99999999999: Rents"));
         },
         false,
         {"Box 99999999999: Rents\" for a box that cannot be loaded"}},
        {"empty 1099 Summary",
         [&](DamagedInputTest&) { writeFile(options.summary1099Path, ""); },
         false,
         {"1099.csv is empty: export the report from QuickBooks again"}},
        {"item listing with a header cell deleted",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath, replaced(items, "Liability Account,State", "State"));
         },
         false,
         {"Error in payroll item file", "items.csv, line 2: 9 fields where the header has 8"}},
        {"item listing with an unclosed quote in its fourth line",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath, replaced(items, "4.1%,\"12,000.00\"", "4.1%,\"12,000.00"));
         },
         false,
         {"items.csv, line 5: a quoted field opens here and is never closed"}},
        {"pay file amount of 16 digits",
         payFile(goodPayLine + ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,1000000000000000\r\nTOTAL,,,,,,,1\r\n"),
         true,
         {"Error in payroll file",
          "pay1.csv, line 3, column 8 (\"Amount\"): \"1000000000000000\" is too large to be held exactly as an "
          "amount"}},
        {"pay file amount of 16 digits that the tables cannot keep exactly",
         payFile(",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,99999999999999.99\r\nTOTAL,,,,,,,1\r\n"),
         true,
         {"pay1.csv, line 2, column 8 (\"Amount\"): \"99999999999999.99\" has more digits than an amount can be "
          "stored with exactly"}},
        {"pay file amount with an unquoted thousands separator",
         payFile(",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,2,884.62\r\nTOTAL,,,,,,,2884.62\r\n"),
         true,
         {"Error in payroll file", "pay1.csv, line 2: 9 fields where the header has 8"}},
        {"pay file with an unclosed quote swallowing later lines",
         payFile(goodPayLine + ",Paycheck,01/15/2021,\"Ana O'Neil,Salary,1001,,100.00\r\n" + goodPayLine +
                 "TOTAL,,,,,,,5100.00\r\n"),
         true,
         {"pay1.csv, line 3: a quoted field opens here and is never closed"}},
        {"pay file cut mid-way",
         payFile(goodPayLine + ",Paycheck,01/15/2021,Ana O'Neil,Fed"),
         true,
         {"pay1.csv, line 3: 5 fields where the header has 8"}},
        {"pay file cut at a line end",
         payFile(goodPayLine + goodPayLine),
         true,
         {"pay1.csv, line 3: the list ends without its TOTAL row"}},
        {"pay file with a date that is no date",
         payFile(",Paycheck,02/30/2021,Ana O'Neil,Salary,1001,,2500.00\r\nTOTAL,,,,,,,2500.00\r\n"),
         true,
         {"pay1.csv, line 2, column 3 (\"Date\"): \"02/30/2021\" is not a date"}},
        {"pay file header without its Payroll Item column name",
         [&](DamagedInputTest&) {
             writeFile(large / "pay1.csv",
                       ",Type,Date,Name,Item,Num,Wage Base,Amount\r\n" + goodPayLine + "TOTAL,,,,,,,2500.00\r\n");
         },
         true,
         {"pay1.csv, line 1: the header has no \"Payroll Item\" column"}},
        {"pay file amount that reads as another number",
         payFile(",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,1(2\r\nTOTAL,,,,,,,-12\r\n"),
         true,
         {"Error in payroll file", "pay1.csv, line 2, column 8 (\"Amount\"): \"1(2\" is not an amount"}},
        {"pay file amount with blanks inside",
         payFile(",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,12 .50\r\nTOTAL,,,,,,,12.50\r\n"),
         true,
         {"pay1.csv, line 2, column 8 (\"Amount\"): \"12 .50\" is not an amount"}},
        {"pay file amount of five decimals",
         payFile(",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,12.34567\r\nTOTAL,,,,,,,12.35\r\n"),
         true,
         {"pay1.csv, line 2, column 8 (\"Amount\"): \"12.34567\" has more decimals than the 2 this column holds"}},
        {"pay file line of another year",
         payFile(goodPayLine + ",Paycheck,12/31/2020,Ana O'Neil,Salary,1001,,2500.00\r\nTOTAL,,,,,,,5000.00\r\n"),
         true,
         {"pay1.csv, line 3, column 3 (\"Date\"): the date \"12/31/2020\" (2020-12-31) is not in the load year 2021"}},
        {"pay file date of a one-digit year",
         payFile(",Paycheck,1/8/0,Ana O'Neil,Salary,1001,,2500.00\r\nTOTAL,,,,,,,2500.00\r\n"),
         true,
         {"pay1.csv, line 2, column 3 (\"Date\"): \"1/8/0\" is not a date"}},
        {"pay file with a line duplicated",
         payFile(goodPayLine + goodPayLine + "TOTAL,,,,,,,2500.00\r\n"),
         true,
         {"Error in payroll file",
          "pay1.csv, line 4: the row \"TOTAL\" gives an amount of 2500.00, but the lines it adds up come to 5000.00"}},
        {"pay file with a digit flipped under its item total",
         payFile("Salary,,,,,,,\r\n,Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,2500.00\r\n"
                 ",Paycheck,01/29/2021,Ana O'Neil,Salary,1002,,2050.00\r\nTotal Salary,,,,,,,5000.00\r\n"
                 "TOTAL,,,,,,,5000.00\r\n"),
         true,
         {"pay1.csv, line 5: the row \"Total Salary\" gives an amount of 5000.00, but the lines it adds up come to "
          "4550.00"}},
        {"1099 Summary with a row dropped",
         [&](DamagedInputTest&) {
             std::string s = summary;
             const auto from = s.find("Unknown Payee");
             s.erase(from, s.find('\n', from) + 1 - from);
             writeFile(options.summary1099Path, s);
         },
         false,
         {"Error in 1099 Summary file",
          "1099.csv, line 5: the row \"TOTAL\" gives a total of box 1 of 650.00, but the lines it adds up come to "
          "600.00"}},
        {"1099 Summary with a digit flipped in a box",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "600.00,900.50", "600.00,900.05"));
         },
         false,
         {"1099.csv, line 3: the row \"Dee O'Hara Consulting\" gives a total of 1500.50, but its boxes come to "
          "1500.05"}},
        {"1099 Summary amount of five decimals",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "50.00,,50.00", "0.00001,,50.00"));
         },
         false,
         {"1099.csv, line 5, column 2 (\"Box 1: Rents\"): \"0.00001\" has more decimals"}},
        // A text that does not fit its field is refused naming the field
        // and its limit, never loaded cut; a control character in any field
        // is refused as the company file's are.
        {"item listing with a NUL inside an item's name",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath,
                       replaced(items, "Federal Withholding", std::string("Federal\0 Withholding", 20)));
         },
         false,
         {"Error in payroll item file",
          "items.csv, line 4: column 1 holds \"Federal<NUL> Withholding\", with the control character U+0000 (NUL) "
          "at character 8"}},
        {"item listing with a control character in a title row",
         [&](DamagedInputTest&) { writeFile(options.itemListPath, "Harbor\x1b Co\r\n" + items); },
         false,
         {"items.csv, line 1: column 1 holds \"Harbor<ESC> Co\", with the control character U+001B (ESC)"}},
        // An item of a tax tracking type QuickBooks does not write would
        // leave every report that picks amounts by their type.
        {"item listing with a tax tracking type QuickBooks does not write",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath, replaced(items, ",,,Compensation,1", ",,,Bogus Tracking,1"));
         },
         false,
         {"Error in payroll item file",
          "items.csv, line 2, column 8 (\"Tax Tracking\"): the payroll item \"Salary\" has the tax tracking type "
          "\"Bogus Tracking\", which is not one QuickBooks writes",
          "\"Compensation\", \"Reported Tips\""}},
        {"item listing with an empty tax tracking type",
         [&](DamagedInputTest&) { writeFile(options.itemListPath, replaced(items, ",,,Compensation,2", ",,,,2")); },
         false,
         {"items.csv, line 3, column 8 (\"Tax Tracking\"): the payroll item \"Hourly\" has the tax tracking type "
          "\"\""}},
        {"item listing with an Account ID of 24 characters",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath, replaced(items, "Payroll Liabilities,,Fed,3",
                                                      "Payroll Liabilities,,Fed,ABCDEFGHIJKLMNOPQRSTUVWX"));
         },
         false,
         {"Error in payroll item file",
          "items.csv, line 4, column 9 (\"Account ID\"): \"ABCDEFGHIJKLMNOPQRSTUVWX\" has 24 characters, more than "
          "the 20 that the column \"Account ID\" holds: it would be cut"}},
        {"item listing with a state of three letters",
         [&](DamagedInputTest&) { writeFile(options.itemListPath, replaced(items, ",NY,SUI,4", ",NYC,SUI,4")); },
         false,
         {"items.csv, line 5, column 7 (\"State\"): \"NYC\" has 3 characters, more than the 2"}},
        {"item listing with an item name of 32 characters",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath, replaced(items, "\nSalary,", "\nSalary and Wages of the Officers,"));
         },
         false,
         {"items.csv, line 2, column 1 (\"Payroll Item\"): \"Salary and Wages of the Officers\" has 32 characters, "
          "more than the 31"}},
        {"pay file with an employee name of 42 characters",
         payFile(",Paycheck,01/15/2021,Ana Maria Josefina O'Neil de la Cruz y Rui,Salary,1001,,2500.00\r\n"
                 "TOTAL,,,,,,,2500.00\r\n"),
         true,
         {"Error in payroll file",
          "pay1.csv, line 2, column 4 (\"Name\"): \"Ana Maria Josefina O'Neil de la Cruz y "
          "Rui\" has 42 characters, more than the 41"}},
        {"pay file with an escape byte in an item",
         payFile(",Paycheck,01/15/2021,Ana O'Neil,Sal\x1b"
                 "ary,1001,,2500.00\r\nTOTAL,,,,,,,2500.00\r\n"),
         true,
         {"pay1.csv, line 2: column 5 holds \"Sal<ESC>ary\", with the control character U+001B (ESC) at "
          "character 4"}},
        {"1099 Summary payee of 42 characters",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "\"Dee O'Hara Consulting\"",
                                                         "\"Dee O'Hara Consulting and Advisory Service\""));
         },
         false,
         {"Error in 1099 Summary file", "1099.csv, line 3, column 1",
          "\"Dee O'Hara Consulting and Advisory "
          "Service\" has 42 characters, more than the 41"}},
        {"item listing saved as a workbook",
         [&](DamagedInputTest&) { writeFile(options.itemListPath, std::string("PK\x03\x04", 4) + "xl/workbook.xml"); },
         false,
         {"Error in payroll item file", "items.csv is an Excel workbook, not a comma-separated (.csv) file"}},
        {"company file that is no well-formed XML",
         [&](DamagedInputTest&) { putXml("<CompanyRet>", "<CompanyRet><Broken>"); },
         false,
         {"company.qbxml: byte ", "(line ", "bad XML", "ERROR: "}},
        {"company file report amount of 16 digits",
         [&](DamagedInputTest&) {
             putXml("<ColData colID=\"6\" value=\"1001\"/><ColData colID=\"8\" value=\"2500.00\"/>",
                    "<ColData colID=\"6\" value=\"1001\"/><ColData colID=\"8\" value=\"1000000000000000\"/>");
         },
         false,
         {"company.qbxml: byte ",
          "the amount \"1000000000000000\" of a report row is not an amount that can be held "
          "exactly"}},
        // A company file that breaks part-way is refused whole, with the
        // byte offset from the file's start and the line: never loaded
        // with the rows before the break.
        {"company file with a NUL byte among the report rows",
         [&](DamagedInputTest&) {
             putXml("<DataRow rowNumber=\"4\">", std::string("\0", 1) + "<DataRow rowNumber=\"4\">");
         },
         false,
         {"company.qbxml: byte ", "a NUL byte"}},
        {"company file with a misspelt report row",
         [&](DamagedInputTest&) { putXml("<TextRow rowNumber=\"7\"", "<TextRo rowNumber=\"7\""); },
         false,
         {"company.qbxml: byte ", "an element <TextRo> where the report's rows stand"}},
        {"company file cut in the middle of its report",
         [&](DamagedInputTest&) {
             companyXml = companyXml.substr(0, companyXml.find("<TextRow rowNumber=\"7\""));
             writeFile(dir / "company.qbxml", companyXml);
         },
         false,
         {"company.qbxml: byte ", "without its end tag"}},
        {"company file with a letter in another encoding than it declares",
         [&](DamagedInputTest&) { putXml("<Name>Dan Eve</Name>", "<Name>Dan \xC9ve</Name>"); },
         false,
         {"company.qbxml: byte ", "the byte 0xC9 is not UTF-8"}},
        // QuickBooks leaves out the cell of a blank value; a row with an
        // amount and without its employee, date or item would lose money.
        {"company file report row with an amount and no Name cell",
         [&](DamagedInputTest&) { putXml("<ColData colID=\"4\" value=\"Dan Eve\"/>", ""); },
         false,
         {"company.qbxml: byte ", "(line ", "the amount 1500.00 and no Name cell", "could not be read"}},
        {"company file report row with an amount and no Date cell",
         [&](DamagedInputTest&) {
             putXml("<ColData colID=\"3\" value=\"2021-02-15\"/><ColData colID=\"4\" value=\"Zed Ghost\"/>",
                    "<ColData colID=\"4\" value=\"Zed Ghost\"/>");
         },
         false,
         {"company.qbxml: byte ", "the amount 700.00 and no Date cell"}},
        {"company file report row with an amount and no Payroll Item cell",
         [&](DamagedInputTest&) { putXml("<ColData colID=\"5\" value=\"Hourly\"/>", ""); },
         false,
         {"company.qbxml: byte ", "the amount 1000.00 and no Payroll Item cell"}},
        {"company file with a second payroll report response",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<PayrollDetailReportQueryRs");
             const auto to = companyXml.find("</PayrollDetailReportQueryRs>") + 30;
             putXml("<VendorQueryRs", companyXml.substr(from, to - from) + "<VendorQueryRs");
         },
         false,
         {"company.qbxml: byte ", "a second <PayrollDetailReportQueryRs>"}},
        {"company file with a second employee list response",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<EmployeeQueryRs");
             const auto to = companyXml.find("</EmployeeQueryRs>") + 18;
             putXml("<PayrollDetailReportQueryRs", companyXml.substr(from, to - from) + "<PayrollDetailReportQueryRs");
         },
         false,
         {"company.qbxml: byte ", "a second <EmployeeQueryRs>"}},
        {"company file report row with two cells of the amount column",
         [&](DamagedInputTest&) {
             putXml("<ColData colID=\"8\" value=\"1500.00\"/>",
                    "<ColData colID=\"8\" value=\"1500.00\"/><ColData colID=\"8\" value=\"11500.00\"/>");
         },
         false,
         {"company.qbxml: byte ", "two cells of the column 8"}},
        {"company file amount with a fifth decimal",
         [&](DamagedInputTest&) { putXml("value=\"1500.00\"", "value=\"1500.00005\""); },
         false,
         {"company.qbxml: byte ", "\"1500.00005\" of a report row has more decimals than the 4 an amount keeps"}},
        {"company file amount of a hundred-thousandth",
         [&](DamagedInputTest&) { putXml("value=\"1500.00\"", "value=\"0.00001\""); },
         false,
         {"company.qbxml: byte ", "\"0.00001\" of a report row has more decimals"}},
        {"company file amount written as a reference to a NUL",
         [&](DamagedInputTest&) { putXml("value=\"1500.00\"", "value=\"&#0;\""); },
         false,
         {"company.qbxml: byte ", "the character reference \"&#0;\" stands for a NUL byte"}},
        {"company file status code written with two digits",
         [&](DamagedInputTest&) { putXml("statusCode=\"0\"", "statusCode=\"00\""); },
         false,
         {"company.qbxml: byte ", "statusCode \"00\""}},
        {"company file iterator count that is no number",
         [&](DamagedInputTest&) {
             putXml("<EmployeeQueryRs requestID=\"3\"",
                    "<EmployeeQueryRs requestID=\"3\" iteratorRemainingCount=\"none\"");
         },
         false,
         {"company.qbxml: byte ", "iteratorRemainingCount \"none\""}},
        {"company file with the company record twice",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<CompanyRet>");
             const auto to = companyXml.find("</CompanyRet>") + 13;
             putXml("</CompanyQueryRs>", companyXml.substr(from, to - from) + "</CompanyQueryRs>");
         },
         false,
         {"company.qbxml: byte ", "a second <CompanyRet>"}},
        {"company file with an employee record twice",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<EmployeeRet>");
             const auto to = companyXml.find("</EmployeeRet>") + 14;
             putXml("</EmployeeQueryRs>", companyXml.substr(from, to - from) + "</EmployeeQueryRs>");
         },
         false,
         {"company.qbxml: byte ", "a second <EmployeeRet> with the ListID \"E1\""}},
        // QuickBooks keeps names unique: a second record of one name placed
        // first would take the lines (and give them its SSN).
        {"company file with a second employee of one name before the real one",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<EmployeeRet>");
             std::string twin = companyXml.substr(from, companyXml.find("</EmployeeRet>") + 14 - from);
             twin.replace(twin.find("<ListID>E1<"), 11, "<ListID>E9<");
             twin.replace(twin.find("<SSN>"), 5, "<SSN>9");
             twin.replace(twin.find("</SSN>") - 1, 1, "");
             putXml("<EmployeeRet>", twin + "<EmployeeRet>");
         },
         false,
         {"Error in the QuickBooks data",
          "company.qbxml: employee 1 and employee 2 are both named \"Ana O'Neil\": QuickBooks keeps names unique"}},
        {"company file with a second vendor of one name",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<VendorRet>");
             std::string twin = companyXml.substr(from, companyXml.find("</VendorRet>") + 12 - from);
             twin.replace(twin.find("<ListID>V1<"), 11, "<ListID>V9<");
             putXml("</VendorQueryRs>", twin + "</VendorQueryRs>");
         },
         false,
         {"and vendor ", " are both named \"Acme Rentals\""}},
        {"company file with an undefined entity in a row of another year",
         [&](DamagedInputTest&) {
             putXml("value=\"2020-12-31\"/><ColData colID=\"4\" value=\"Ana O&apos;Neil\"",
                    "value=\"2020-12-31\"/><ColData colID=\"4\" value=\"Ana O&rsquo;Neil\"");
         },
         false,
         {"company.qbxml: byte ", "the entity \"&rsquo;\" is not defined"}},
        // The report's own structure: rows numbered 1 to NumRows, one
        // ReportData, every amount cell with its value.
        {"company file report with a data row removed",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<DataRow rowNumber=\"4\">");
             putXml(companyXml.substr(from, companyXml.find("<DataRow rowNumber=\"5\">") - from), "");
         },
         false,
         {"company.qbxml: byte ", "numbered \"5\" where row 4 stands: a row is missing"}},
        {"company file report with a data row repeated",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<DataRow rowNumber=\"3\">");
             const auto row = companyXml.substr(from, companyXml.find("<DataRow rowNumber=\"4\">") - from);
             putXml(row, row + row);
         },
         false,
         {"company.qbxml: byte ", "numbered \"3\" where row 4 stands: a row is repeated"}},
        {"company file report with a row of another year removed and renumbered after",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<DataRow rowNumber=\"2\">");
             putXml(companyXml.substr(from, companyXml.find("<DataRow rowNumber=\"3\">") - from), "");
             for (int n = 3; n <= 25; ++n)
                 putXml("rowNumber=\"" + std::to_string(n) + "\"", "rowNumber=\"" + std::to_string(n - 1) + "\"");
         },
         false,
         {"company.qbxml: byte ", "the report says NumRows=\"25\" but holds 24 rows"}},
        {"company file report whose NumRows is no number",
         [&](DamagedInputTest&) { putXml("<NumRows>25</NumRows>", "<NumRows>abc</NumRows>"); },
         false,
         {"company.qbxml: byte ", "a report whose NumRows is \"abc\", not a count of rows"}},
        {"company file report whose NumRows is too small",
         [&](DamagedInputTest&) { putXml("<NumRows>25</NumRows>", "<NumRows>5</NumRows>"); },
         false,
         {"company.qbxml: byte ", "the report says NumRows=\"5\" but holds 25 rows"}},
        {"company file report with a misspelt rowNumber",
         [&](DamagedInputTest&) { putXml("<DataRow rowNumber=\"4\">", "<DataRow rowNumbr=\"4\">"); },
         false,
         {"company.qbxml: byte ", "the report row <DataRow> without a rowNumber where row 4 stands"}},
        {"company file report with its ReportData twice",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<ReportData>");
             const auto to = companyXml.find("</ReportData>") + 13;
             putXml("</ReportData>", "</ReportData>" + companyXml.substr(from, to - from));
         },
         false,
         {"company.qbxml: byte ", "a second <ReportData> in one report"}},
        {"company file amount cell with its value attribute misspelt",
         [&](DamagedInputTest&) {
             putXml("<ColData colID=\"8\" value=\"1500.00\"/>", "<ColData colID=\"8\" valeu=\"1500.00\"/>");
         },
         false,
         {"company.qbxml: byte ", "a report cell of the column 8 with the attribute \"valeu\""}},
        {"company file report row with an amount and an empty date",
         [&](DamagedInputTest&) {
             putXml("<ColData colID=\"3\" value=\"2021-02-15\"/><ColData colID=\"4\" value=\"Zed Ghost\"/>",
                    "<ColData colID=\"3\" value=\"\"/><ColData colID=\"4\" value=\"Zed Ghost\"/>");
         },
         false,
         {"company.qbxml: byte ", "the amount 700.00 and an empty Date cell"}},
        {"company file with a bare ampersand",
         [&](DamagedInputTest&) { putXml("Harbor &amp; Sons", "Harbor & Sons"); },
         false,
         {"company.qbxml: byte ", "a \"&\" that begins no reference"}},
        {"company file in UTF-16 whose declaration names utf-8",
         [&](DamagedInputTest&) {
             std::string utf16 = "\xFF\xFE";
             for (char c : companyXml) utf16 += std::string{c, '\0'};
             writeFile(dir / "company.qbxml", utf16);
         },
         false,
         {"company.qbxml: byte 0 (line 1): the file is written in UTF-16LE", "names the encoding \"utf-8\""}},
        {"company file with a UTF-8 byte-order mark declaring UTF-16",
         [&](DamagedInputTest&) {
             writeFile(dir / "company.qbxml", "\xEF\xBB\xBF" + replaced(companyXml, "utf-8", "UTF-16"));
         },
         false,
         {"company.qbxml: byte 0 (line 1): the file is written in UTF-8", "names the encoding \"UTF-16\""}},
        // QuickBooks writes one ListID in a record, no document type, no
        // byte-order mark inside the text and nothing after </QBXML>: each
        // of these is a changed file, never read past.
        {"company file with a ListID twice in one employee",
         [&](DamagedInputTest&) { putXml("<ListID>E1</ListID>", "<ListID>E1</ListID><ListID>E7</ListID>"); },
         false,
         {"company.qbxml: byte ",
          "a second <ListID> in the <EmployeeRet> \"Ana O'Neil\", where QuickBooks writes one"}},
        {"company file with a city twice in a vendor's address",
         [&](DamagedInputTest&) { putXml("<City>Albany</City>", "<City>Albany</City><City>Troy</City>"); },
         false,
         {"company.qbxml: byte ", "a second <City> in the <VendorAddress> of the <VendorRet> \""}},
        {"company file with a second employee of one name after the first",
         [&](DamagedInputTest&) {
             const auto from = companyXml.find("<EmployeeRet>");
             std::string twin = companyXml.substr(from, companyXml.find("</EmployeeRet>") + 14 - from);
             twin.replace(twin.find("<ListID>E1<"), 11, "<ListID>E9<");
             putXml("</EmployeeQueryRs>", twin + "</EmployeeQueryRs>");
         },
         false,
         {"company.qbxml: employee 1 and employee 5 are both named \"Ana O'Neil\""}},
        {"company file with a document type declaring an entity it uses",
         [&](DamagedInputTest&) {
             putXml("<QBXML>", "<!DOCTYPE QBXML [<!ENTITY co \"Harbor\">]>\n<QBXML>");
             putXml("Harbor &amp; Sons", "&co; &amp; Sons");
         },
         false,
         {"company.qbxml: byte 64 (line 3): a document type declaration (<!DOCTYPE ...>), which QuickBooks never "
          "writes"}},
        {"company file in UTF-16 without its byte-order mark or declaration",
         [&](DamagedInputTest&) {
             std::string utf16;
             for (char c : companyXml.substr(companyXml.find("<QBXML>"))) utf16 += std::string{c, '\0'};
             writeFile(dir / "company.qbxml", utf16);
         },
         false,
         {"company.qbxml: byte 0 (line 1): the file is written in UTF-16LE without the byte-order mark and XML "
          "declaration"}},
        {"company file with a byte-order mark inside a name",
         [&](DamagedInputTest&) {
             putXml("<Name>Dan Eve</Name>",
                    "<Name>Dan \xEF\xBB\xBF"
                    "Eve</Name>");
         },
         false,
         {"company.qbxml: byte ", "(line 90): the character U+FEFF (a byte-order mark) inside the file"}},
        {"company file with a byte-order mark in a report cell",
         [&](DamagedInputTest&) {
             putXml("value=\"1500.00\"",
                    "value=\"\xEF\xBB\xBF"
                    "1500.00\"");
         },
         false,
         {"company.qbxml: byte ", "(line 116): the character U+FEFF (a byte-order mark) inside the file"}},
        {"company file with a byte-order mark written as a reference",
         [&](DamagedInputTest&) { putXml("<Name>Dan Eve</Name>", "<Name>Dan&#xFEFF;Eve</Name>"); },
         false,
         {"company.qbxml: byte ", "the character reference \"&#xFEFF;\" stands for U+FEFF"}},
        {"company file with a second document after its end",
         [&](DamagedInputTest&) { putXml("</QBXML>", "</QBXML>\n<QBXML></QBXML>"); },
         false,
         {"company.qbxml: byte ", "an element <QBXML> after the end of <QBXML>, where the file ends"}},
        {"company file with text after its end",
         [&](DamagedInputTest&) { putXml("</QBXML>", "</QBXML>\r\ngarbage\r\n"); },
         false,
         {"company.qbxml: byte ", "\"garbage\" after the end of <QBXML>, where the file ends"}},
        {"1099 Summary with its TOTAL row twice",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, summary + "TOTAL,650.00,\"2,150.50\",\"2,800.50\"\r\n");
         },
         false,
         {"Error in 1099 Summary file", "1099.csv, line 7: a row after the TOTAL row, which closes the report"}},
        {"1099 Summary with a payee after its TOTAL row",
         [&](DamagedInputTest&) { writeFile(options.summary1099Path, summary + "Late Payee,5.00,,5.00\r\n"); },
         false,
         {"1099.csv, line 7: a row after the TOTAL row"}},
        // A broken byte in the line that names the columns is told where it
        // is, not as a list of another kind.
        {"item listing whose header holds a broken byte",
         [&](DamagedInputTest&) {
             writeFile(options.itemListPath, replaced(items, "Payroll Item,", "Payroll \xFFItem,"));
         },
         false,
         {"Error in payroll item file",
          "items.csv, line 1, column 1: \"Payroll \xC3\xBFItem\" holds \"\xC3\xBF\", which no column name of the list "
          "holds"}},
        {"1099 Summary with a byte-order mark inside a payee",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "\"Dee O'Hara", "\"Dee\xEF\xBB\xBF O'Hara"));
         },
         false,
         {"Error in 1099 Summary file", "1099.csv, line 3: column 1 holds",
          "with a byte-order mark (U+FEFF) at character 4"}},
        {"1099 Summary heading \"Cox 1: Rents\"",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "Box 1: Rents", "Cox 1: Rents"));
         },
         false,
         {"Error in 1099 Summary file",
          "1099.csv, line 1: The 1099 Summary file has the column \"Cox 1: Rents\", which is not a heading the report "
          "writes"}},
        {"1099 Summary heading \"Box 78 Nonemployee Compensation\"",
         [&](DamagedInputTest&) {
             writeFile(options.summary1099Path, replaced(summary, "Box 7: Nonemployee", "Box 78 Nonemployee"));
         },
         false,
         {"1099.csv, line 1: The 1099 Summary file has the column \"Box 78 Nonemployee Compensation\", which is not"}},
        // A line lost inside the host record is the file's damage, not a
        // qbXML version this QuickBooks lacks.
        {"company file with the line of its own qbXML version deleted from the host",
         [&](DamagedInputTest&) { putXml("        <SupportedQBXMLVersion>15.0</SupportedQBXMLVersion>\n", ""); },
         false,
         {"company.qbxml: byte ", "does not list qbXML 15.0, the version the file's own responses are written in",
          "could not be read"}},
        {"company file with the host's major version deleted",
         [&](DamagedInputTest&) { putXml("        <MajorVersion>31</MajorVersion>\n", ""); },
         false,
         {"company.qbxml: byte ", "the <HostRet> has no <MajorVersion>"}},
        {"company file with a host version damaged",
         [&](DamagedInputTest&) { putXml("<SupportedQBXMLVersion>14.0<", "<SupportedQBXMLVersion>1 4.0<"); },
         false,
         {"company.qbxml: byte ", "the qbXML version \"1 4.0\", which is no version"}},
        // Texts that the tables would cut are refused, naming the value and
        // the size.
        {"company file employee last name longer than its column",
         [&](DamagedInputTest&) {
             putXml("<LastName>Eve</LastName>", "<LastName>Eve-Abernathy-Fitzwilliams</LastName>");
         },
         false,
         {"company.qbxml: employee 4 (\"Dan Eve\"): the LastName \"Eve-Abernathy-Fitzwilliams\" has 26 characters, "
          "more than the 25 that Employee.sLastName holds"}},
        {"company file legal postal code longer than its column",
         [&](DamagedInputTest&) {
             putXml("<PostalCode>10001-1234</PostalCode>", "<PostalCode>10001-12345</PostalCode>");
         },
         false,
         {"company.qbxml: the company: the LegalAddress PostalCode \"10001-12345\" has 11 characters, more than the "
          "10"}},
    };
    loadOnce();
    const std::string goodXml = companyXml;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        options.largeFile = c.largeFile;
        if (c.largeFile)
            writeFile(large / "pay0.csv", std::string(kPayHeader) +
                                              ",Paycheck,02/26/2021,Ana O'Neil,Salary,1001,,2500.00\r\n"
                                              ",Paycheck,02/26/2021,Ana O'Neil,NY - Unemployment Company,1001,,0.00\r\n"
                                              "TOTAL,,,,,,,2500.00\r\n");
        c.damage(*this);
        const std::string itemsBefore = readAll(options.itemListPath), summaryBefore = readAll(options.summary1099Path);
        auto result = run();
        EXPECT_FALSE(result.completed());
        const std::string all = told();
        for (const auto& t : c.told) EXPECT_NE(all.find(t), std::string::npos) << "missing: " << t << "\n" << all;
        EXPECT_EQ(all.find("Contact Corvell tech support"), std::string::npos) << all;
        EXPECT_EQ(all.find("LOADED"), std::string::npos) << all;
        // A value of a list is never told as a fault of the database.
        if (c.name.rfind("company", 0) != 0) {
            EXPECT_EQ(all.find("database error"), std::string::npos) << all;
        }
        EXPECT_EQ(tablesText(), snapshot);
        EXPECT_TRUE(board->ArchiveMode);
        EXPECT_EQ(iniArchive(), "1");
        EXPECT_TRUE(board->W2Processed);
        EXPECT_EQ(readAll(options.itemListPath), itemsBefore);
        EXPECT_EQ(readAll(options.summary1099Path), summaryBefore);
        // Back to good inputs for the next case.
        writeFile(options.itemListPath, items);
        writeFile(options.summary1099Path, summary);
        fs::remove_all(large);
        fs::create_directories(large);
        companyXml = goodXml;
        writeFile(dir / "company.qbxml", companyXml);
    }
}

// A company file in UTF-16 whose XML declaration says so loads the same
// rows whether or not its byte-order mark is there (the declaration's
// "<?" tells the byte order), in either byte order.
TEST_F(DamagedInputTest, AUtf16FileLoadsTheSameRowsWithOrWithoutItsMark) {
    loadOnce();
    std::string utf8 = companyXml;  // ASCII: each byte is one UTF-16 unit
    utf8.replace(utf8.find("encoding=\"utf-8\""), 16, "encoding=\"UTF-16\"");
    struct Form {
        const char* name;
        std::string mark;
        bool littleEndian;
    };
    for (const Form& f :
         {Form{"little-endian with its mark", "\xFF\xFE", true}, Form{"little-endian without its mark", "", true},
          Form{"big-endian without its mark", "", false}}) {
        SCOPED_TRACE(f.name);
        std::string utf16 = f.mark;
        for (char c : utf8) utf16 += f.littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
        writeFile(dir / "company.qbxml", utf16);
        writeFile(options.itemListPath, readAll(importDataDir() / "items.csv"));
        writeFile(options.summary1099Path, readAll(importDataDir() / "1099.csv"));
        freshProcessor();
        ASSERT_TRUE(run().completed()) << logText();
        EXPECT_EQ(tablesText(), snapshot);
    }
}

// The same lists with their amounts quoted, their closing rows and Windows
// line ends load exactly, to the cent.
TEST_F(DamagedInputTest, LargeAmountsThatFitLoadExactly) {
    options.largeFile = true;
    options.load1099 = true;
    writeFile(large / "pay1.csv", std::string(kPayHeader) +
                                      ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,\"9,999,999,999,999.99\"\r\n"
                                      ",Paycheck,01/15/2021,Ana O'Neil,Federal Withholding,1001,,-0.01\r\n"
                                      ",Paycheck,01/15/2021,Ana O'Neil,NY - Unemployment Company,1001,,0.00\r\n"
                                      "TOTAL,,,,,,,\"9,999,999,999,999.98\"\r\n");
    writeFile(
        options.summary1099Path,
        ",Box 7: Nonemployee Compensation,TOTAL\r\nBaker Legal (LLP),\"123,456,789,012.34\",\"123,456,789,012.34\"\r\n"
        "TOTAL,\"123,456,789,012.34\",123456789012.34\r\n");
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT money_text(Amt) FROM QBPayroll WHERE PayrollItem = 'Salary'").asString(),
              "9999999999999.99");
    EXPECT_EQ(value("SELECT money_text(sum(Amt)) FROM QBPayroll").asString(), "9999999999999.98");
    EXPECT_EQ(value("SELECT money_text(Box7) FROM Misc1099").asString(), "123456789012.34");
}

// Inputs that are irregular but whole load, and what they load is checked
// line by line against what the file says, read here by hand.
TEST_F(DamagedInputTest, IrregularButWholeListsLoadWhatTheySay) {
    struct Case {
        std::string name, body;
        std::string lines;  // TrxDt|EmpName|PayrollItem|Amt of QBPayroll, in order
    };
    // Every paycheck has its state's unemployment line, 0.00 past the wage
    // base.
    const std::string anaSui = ",Paycheck,01/15/2021,Ana O'Neil,NY - Unemployment Company,1001,,0.00\r\n";
    const std::string ana = "2021-01-15|Ana O'Neil|Salary|2500.00\n";
    const std::string anaSuiLine = "2021-01-15|Ana O'Neil|NY - Unemployment Company|0.00\n";
    const std::vector<Case> cases = {
        {"blank lines and a line of separators between the lines",
         std::string(kPayHeader) + "\r\n,Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,2500.00\r\n,,,,,,,\r\n\r\n" +
             ",Paycheck,01/15/2021,Ben Cole,Salary,1002,,100.00\r\n" + anaSui +
             ",Paycheck,01/15/2021,Ben Cole,CO - Unemployment,1002,,0.00\r\nTOTAL,,,,,,,2600.00\r\n",
         ana + "2021-01-15|Ben Cole|Salary|100.00\n" + anaSuiLine + "2021-01-15|Ben Cole|CO - Unemployment|0.00\n"},
        {"a byte-order mark, title rows and blanks around the values",
         "\xEF\xBB\xBFHarbor & Sons Inc,,,,,,,10:42 AM\r\nPayroll Item Detail,,,,,,,\r\n" + std::string(kPayHeader) +
             ", Paycheck , 1/15/2021 ,Ana O'Neil,Salary,1001,, 2500.00 \r\n" + anaSui + "TOTAL,,,,,,, 2500.00\r\n",
         ana + anaSuiLine},
        {"a line without an item, left out but counted in the total",
         std::string(kPayHeader) + ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,2500.00\r\n" +
             ",Direct Deposit,01/15/2021,Ana O'Neil,,1001,,-2500.00\r\n" + anaSui + "TOTAL,,,,,,,0.00\r\n",
         ana + anaSuiLine},
        {"row labels repeated on every line, and a two-digit year",
         std::string(kPayHeader) + "Salary,,,,,,,\r\nSalary,Paycheck,1/15/21,Ana O'Neil,Salary,1001,,2500.00\r\n" +
             "Total Salary,,,,,,,2500.00\r\n" + anaSui + "TOTAL,,,,,,,2500.00\r\n",
         ana + anaSuiLine},
        {"a line without a date or a name",
         std::string(kPayHeader) + ",Paycheck,,,Salary,1001,,2500.00\r\nTOTAL,,,,,,,2500.00\r\n", "||Salary|2500.00\n"},
    };
    options.largeFile = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(large);
        writeFile(large / "pay1.csv", c.body);
        writeFile(options.itemListPath, readAll(importDataDir() / "items.csv"));
        ASSERT_TRUE(run().completed()) << logText();
        // Lines of no employee are counted and dropped by the matching: the
        // one without a name is compared before it.
        if (c.lines.rfind("||", 0) == 0) {
            EXPECT_TRUE(logHas("1 payroll line matched no employee and was not loaded: (no name) (1).")) << logText();
            continue;
        }
        EXPECT_EQ(value("SELECT group_concat(ifnull(TrxDt, '') || '|' || ifnull(EmpName, '') || '|' || PayrollItem || "
                        "'|' || money_text(Amt) || char(10), '') FROM (SELECT * FROM QBPayroll ORDER BY rowid)")
                      .asString(),
                  c.lines);
    }
}

// A tax tracking type written in another case or with blanks around it is
// QuickBooks' type: it loads in QuickBooks' spelling, so the reports that
// pick amounts by their type find it.
TEST_F(DamagedInputTest, ATaxTrackingTypeInAnotherSpellingLoadsAsQuickBooksWritesIt) {
    const std::string items = readAll(importDataDir() / "items.csv");
    for (const std::string spelling : {"compensation", "Compensation ", " COMPENSATION", "\" compensation\""}) {
        SCOPED_TRACE(spelling);
        std::string text = items;
        text.replace(text.find(",,,Compensation,1"), 17, ",,," + spelling + ",1");
        writeFile(options.itemListPath, text);
        ASSERT_TRUE(run().completed()) << logText();
        EXPECT_EQ(value("SELECT group_concat(DISTINCT TaxTrack) FROM wrkQBPI WHERE PayrollItem IN ('Salary', 'Hourly')")
                      .asString(),
                  "Compensation");
        EXPECT_EQ(count("QBPayroll", "PayrollItem = 'Salary' AND TaxTrack = 'Compensation'"),
                  count("QBPayroll", "PayrollItem = 'Salary'"));
        EXPECT_GT(count("QBPayroll", "PayrollItem = 'Salary'"), 0);
    }
}

// A restored year stays marked as restored in the settings file until the
// new data is committed: a run killed at any step before leaves the flag and
// the data of the restore together.
TEST_F(DamagedInputTest, TheArchiveFlagChangesOnlyAfterTheCommit) {
    loadOnce();
    std::vector<std::string> seen;
    import::LoadQBSink sink;
    sink.log = [&](const std::string& line) {
        logLines.push_back(line);
        seen.push_back(line + " | ini=" + iniArchive() + " mode=" + (board->ArchiveMode ? "1" : "0") +
                       " w2=" + (board->W2Processed ? "1" : "0"));
    };
    logLines.clear();
    ASSERT_TRUE(import::LoadQuickBooksData(*board, options, sink).completed()) << logText();
    bool matched = false;
    for (const auto& s : seen) {
        if (s.rfind("Matching employees and payroll", 0) == 0) {
            matched = true;
            EXPECT_NE(s.find("ini=1 mode=1 w2=1"), std::string::npos) << s;
        }
        if (s.rfind(import::kDataLoadedLine, 0) == 0) {
            EXPECT_NE(s.find("ini=0 mode=0 w2=0"), std::string::npos) << s;
        }
    }
    EXPECT_TRUE(matched);
    EXPECT_EQ(iniArchive(), "0");
}

// A load year without payroll is found out before a table is emptied or a
// list moved to the trash.
TEST_F(DamagedInputTest, ALoadYearWithoutPayrollChangesNothing) {
    loadOnce();
    board->txtLateYr.text = "2019";
    auto result = run();
    EXPECT_EQ(result.outcome, LoadQBOutcome::NoPayrollFound);
    EXPECT_EQ(logLines.back(), import::kNoPayrollLine);
    EXPECT_FALSE(logHas(import::kDataLoadedLine));
    EXPECT_TRUE(result.trashed.empty());
    EXPECT_EQ(tablesText(), snapshot);
    EXPECT_EQ(iniArchive(), "1");
    EXPECT_TRUE(board->W2Processed);
    EXPECT_EQ(readAll(options.itemListPath), readAll(importDataDir() / "items.csv"));
}

// Lines of names that match no employee, and 1099 rows of no vendor, are
// counted and named; the matching itself is unchanged.
TEST_F(DamagedInputTest, UnmatchedLinesAreCountedAndNamed) {
    options.largeFile = true;
    options.load1099 = true;
    // "Chloé" written in Windows-1252 while QuickBooks knows no such
    // employee: its lines are not loaded, and the run says so.
    writeFile(large / "pay1.csv", std::string(kPayHeader) +
                                      ",Paycheck,01/15/2021,Ana O'Neil,Salary,1001,,2500.00\r\n"
                                      ",Paycheck,01/15/2021,Chlo\xE9 Haddad,Salary,1002,,2884.62\r\n"
                                      ",Paycheck,01/15/2021,Chlo\xE9 Haddad,Federal Withholding,1002,,-300.00\r\n"
                                      ",Paycheck,01/15/2021,Zed Unknown,Salary,1003,,10.00\r\n"
                                      ",Paycheck,01/15/2021,Ana O'Neil,NY - Unemployment Company,1001,,0.00\r\n"
                                      ",Paycheck,01/15/2021,Chlo\xE9 Haddad,NY - Unemployment Company,1002,,0.00\r\n"
                                      ",Paycheck,01/15/2021,Zed Unknown,NY - Unemployment Company,1003,,0.00\r\n"
                                      "TOTAL,,,,,,,5094.62\r\n");
    auto result = run();
    ASSERT_TRUE(result.completed()) << logText();
    EXPECT_EQ(result.unmatchedPayroll.rows, 5);
    ASSERT_EQ(result.unmatchedPayroll.names.size(), 2u);
    EXPECT_EQ(result.unmatchedPayroll.names[0], (std::pair<std::string, std::int64_t>{"Chlo\xC3\xA9 Haddad", 3}));
    const std::string payLine =
        "5 payroll lines matched no employee and were not loaded: \"Chlo\xC3\xA9 Haddad\" (3), \"Zed Unknown\" (2).";
    EXPECT_TRUE(logHas(payLine)) << logText();
    // The fixture's "Unknown Payee" has an amount and no vendor; "Acme
    // Rentals" adds up to 0 and the TOTAL row closes the list: neither counts.
    EXPECT_EQ(result.unmatched1099.rows, 1);
    const std::string line1099 = "1 1099 row matched no vendor and was not loaded: \"Unknown Payee\" (1).";
    EXPECT_TRUE(logHas(line1099)) << logText();
    EXPECT_EQ(logLines.back(), import::kDataLoadedLine);
    EXPECT_TRUE(ui.hasMessage(payLine + "\n\n" + line1099));
    EXPECT_EQ(count("QBPayroll"), 2);
}

// More 1099 payees without a vendor than the message names: the count is of
// every dropped row, the names are the first five in the list's order.
TEST_F(DamagedInputTest, Unmatched1099RowsAreAllCountedBeyondTheFiveNamed) {
    options.load1099 = true;
    std::string summary = ",Box 1: Rents,Box 7: Nonemployee Compensation,TOTAL\r\n";
    for (const char* payee : {"Payee A", "Payee B", "Payee A", "Payee C", "Payee D", "Payee E", "Payee F"})
        summary += std::string(payee) + ",10.00,,10.00\r\n";
    writeFile(options.summary1099Path, summary + "TOTAL,70.00,,70.00\r\n");
    auto result = run();
    ASSERT_TRUE(result.completed()) << logText();
    EXPECT_EQ(result.unmatched1099.rows, 7);
    ASSERT_EQ(result.unmatched1099.names.size(), 5u);
    EXPECT_EQ(result.unmatched1099.names[0], (std::pair<std::string, std::int64_t>{"Payee A", 2}));
    EXPECT_EQ(result.unmatched1099.names[4].first, "Payee E");
}

// A database that cannot grow (a full disk) fails the run with a line that
// says so, and the data stays as it was.
TEST_F(DamagedInputTest, AFullDiskSaysSo) {
    loadOnce();
    // More lines than the pages the emptied tables give back.
    options.largeFile = true;
    std::string pay = kPayHeader;
    for (int i = 0; i < 3000; ++i)
        pay += ",Paycheck,01/15/2021,Ana O'Neil,Salary," + std::to_string(1000 + i) + ",,1.00\r\n";
    pay += ",Paycheck,01/15/2021,Ana O'Neil,NY - Unemployment Company,1001,,0.00\r\n";
    writeFile(large / "pay1.csv", pay + "TOTAL,,,,,,,3000.00\r\n");
    const auto pages = value("PRAGMA page_count").asInt();
    db.exec("PRAGMA max_page_count = " + std::to_string(pages));
    EXPECT_EQ(run().outcome, LoadQBOutcome::Failed);
    EXPECT_NE(logText().find("ERROR: TL-13-"), std::string::npos) << logText();
    EXPECT_NE(logText().find("The disk is full"), std::string::npos) << logText();
    db.exec("PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(tablesText(), snapshot);
    EXPECT_EQ(iniArchive(), "1");
}

TEST(UnmatchedLineTest, NamesTheFirstFewAndSaysWhenThereAreMore) {
    import::Unmatched u;
    EXPECT_EQ(import::UnmatchedLine(u, "payroll line", "payroll lines", "employee"), "");
    u.rows = 9;
    u.names = {{"", 2}, {"A", 1}};
    EXPECT_EQ(import::UnmatchedLine(u, "payroll line", "payroll lines", "employee"),
              "9 payroll lines matched no employee and were not loaded: (no name) (2), \"A\" (1), and others.");
}

TEST(DatabaseErrorReasonTest, AFullDiskAndAMissingPermissionSaySo) {
    EXPECT_EQ(import::DatabaseErrorReason(13, "database or disk is full").find("The disk is full"), 0u);
    EXPECT_EQ(import::DatabaseErrorReason(8, "attempt to write a readonly database").find("No permission"), 0u);
    EXPECT_EQ(import::DatabaseErrorReason(3338, "disk I/O error").find("The disk could not be written"), 0u);
    EXPECT_EQ(import::DatabaseErrorReason(1811, "no"), "no");
}

}  // namespace
}  // namespace taxloom::testing
