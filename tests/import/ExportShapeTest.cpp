// The lists as QuickBooks writes a report to a comma-separated file: title
// rows before the header, spacer columns, an empty last column, the
// report's total rows, CR LF, Windows-1252 and quoted thousands, each alone
// and all together, read exactly as the plain list; an Excel workbook
// refused saying how to save the report as CSV; the shape of an amount.
#include "ImportFixture.h"

namespace taxloom::testing {
namespace {

using import::ListRefusal;

// What a written list differs in from the plain one.
struct Traits {
    bool titles = false, spacers = false, trailing = false, subtotals = false, crlf = false, cp1252 = false,
         thousands = false;
    static constexpr int kCount = 7;
    static Traits of(int bits) {
        return {(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0, (bits & 8) != 0,
                (bits & 16) != 0, (bits & 32) != 0, (bits & 64) != 0};
    }
};

// A row of a list as the test writes it: "=1234.56" is an amount (written
// with or without thousands separators), a heading or subtotal row only
// with subtotals.
struct Row {
    enum Kind { Header, Line, Heading, Subtotal, Total } kind;
    std::vector<std::string> cells;
};

std::string amountCell(const std::string& plain, bool thousands) {
    if (!thousands) return plain;
    std::string s = plain;
    const std::size_t point = std::min(s.find('.'), s.size());
    const std::size_t start = s[0] == '-' ? 1 : 0;
    for (std::size_t i = point; i > start + 3; i -= 3) s.insert(i - 3, ",");
    return s == plain ? s : "\"" + s + "\"";
}

std::string cell(const std::string& c, const Traits& t) {
    if (!c.empty() && c[0] == '=') return amountCell(c.substr(1), t.thousands);
    std::string s = c;
    if (t.cp1252)
        for (std::size_t p; (p = s.find("\xC3\xA9")) != std::string::npos;) s.replace(p, 2, "\xE9");
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

// The bytes of a list as QuickBooks' export would write it with `t`.
std::string written(const std::vector<Row>& rows, const Traits& t, const char* title) {
    const std::string eol = t.crlf ? "\r\n" : "\n";
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) {
        if (!t.subtotals && (r.kind == Row::Heading || r.kind == Row::Subtotal)) continue;
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
            cells.push_back(cell(r.cells[i], t));
            if (t.spacers && i + 1 < r.cells.size()) cells.emplace_back();
        }
        if (t.trailing) cells.emplace_back();
        out.push_back(cells);
    }
    const std::size_t width = out.front().size();
    std::string text;
    if (t.titles) {
        // Company, report and period on the left, the time and date of the
        // export in the last column.
        const std::vector<std::vector<std::string>> titles = {
            {"Harbor & Sons Inc", "10:42 AM"}, {title, "12/14/26"}, {"January through December 2021", ""}};
        for (const auto& tr : titles) {
            text += cell(tr[0], t) + std::string(width - 1, ',') + tr[1] + eol;
        }
    }
    for (const auto& cells : out) {
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + cells[i];
        text += eol;
    }
    return text;
}

// The payroll report and what it holds, read independently of the reader.
const std::vector<Row> kPayroll = {
    {Row::Header, {"", "Type", "Date", "Name", "Payroll Item", "Num", "Wage Base", "Hours", "Amount"}},
    {Row::Heading, {"Salary", "", "", "", "", "", "", "", ""}},
    {Row::Line, {"", "Paycheck", "01/15/2021", "Ana O'Neil", "Salary", "1001", "", "=80.00", "=2500.00"}},
    {Row::Line, {"", "Paycheck", "01/29/2021", "Ana O'Neil", "Salary", "1003", "", "=80.00", "=2500.00"}},
    {Row::Subtotal, {"Total Salary", "", "", "", "", "", "", "=160.00", "=5000.00"}},
    {Row::Heading, {"Prime d'\xC3\xA9t\xC3\xA9", "", "", "", "", "", "", "", ""}},
    {Row::Line, {"", "Paycheck", "01/15/2021", "Ben Cole", "Prime d'\xC3\xA9t\xC3\xA9", "1002", "", "", "=1234567.89"}},
    {Row::Subtotal, {"Total Prime d'\xC3\xA9t\xC3\xA9", "", "", "", "", "", "", "", "=1234567.89"}},
    {Row::Heading, {"Federal Withholding", "", "", "", "", "", "", "", ""}},
    {Row::Line, {"", "Paycheck", "01/15/2021", "Ana O'Neil", "Federal Withholding", "1001", "", "", "=-1250.55"}},
    {Row::Line, {"", "Paycheck", "01/15/2021", "Ben Cole", "Federal Withholding", "1002", "", "", "=-300.00"}},
    {Row::Subtotal, {"Total Federal Withholding", "", "", "", "", "", "", "", "=-1550.55"}},
    // Past the wage base the unemployment line is 0.00, but it is there.
    {Row::Heading, {"NY - Unemployment Company", "", "", "", "", "", "", "", ""}},
    {Row::Line, {"", "Paycheck", "01/15/2021", "Ana O'Neil", "NY - Unemployment Company", "1001", "", "", "=0.00"}},
    {Row::Line, {"", "Paycheck", "01/29/2021", "Ana O'Neil", "NY - Unemployment Company", "1003", "", "", "=0.00"}},
    {Row::Line, {"", "Paycheck", "01/15/2021", "Ben Cole", "NY - Unemployment Company", "1002", "", "", "=0.00"}},
    {Row::Subtotal, {"Total NY - Unemployment Company", "", "", "", "", "", "", "", "=0.00"}},
    {Row::Total, {"TOTAL", "", "", "", "", "", "", "=160.00", "=1238017.34"}},
};
const char* const kPayrollLines =
    "2021-01-15|Ana O'Neil|Salary|80.00|2500.00\n"
    "2021-01-29|Ana O'Neil|Salary|80.00|2500.00\n"
    "2021-01-15|Ben Cole|Prime d'\xC3\xA9t\xC3\xA9||1234567.89\n"
    "2021-01-15|Ana O'Neil|Federal Withholding||-1250.55\n"
    "2021-01-15|Ben Cole|Federal Withholding||-300.00\n"
    "2021-01-15|Ana O'Neil|NY - Unemployment Company||0.00\n"
    "2021-01-29|Ana O'Neil|NY - Unemployment Company||0.00\n"
    "2021-01-15|Ben Cole|NY - Unemployment Company||0.00\n";

std::string linesOf(std::string_view text) {
    std::string s;
    import::ReadPayrollReportFile(text, true, 2021, "pay1.csv", [&](const import::PayrollReportRow& r) {
        s += r.TrxDt.value_or("") + "|" + r.EmpName.value_or("") + "|" + r.PayrollItem + "|" +
             (r.Hours ? r.Hours->toString() : "") + "|" + (r.Amt ? r.Amt->toString() : "") + "\n";
});
return s;
}  // namespace

const std::vector<Row> kSummary = {
    {Row::Header, {"", "Box 1: Rents", "Box 7: Nonemployee Compensation", "TOTAL"}},
    {Row::Line, {"Baker Legal (LLP)", "", "=1250.00", "=1250.00"}},
    {Row::Line, {"Caf\xC3\xA9 Luna, Inc.", "=600.00", "=19580.74", "=20180.74"}},
    {Row::Line, {"Dee O'Hara Consulting", "=50.00", "", "=50.00"}},
    {Row::Total, {"TOTAL", "=650.00", "=20830.74", "=21480.74"}},
};
const char* const kSummaryRows =
    "Baker Legal (LLP)||1250.00\n"
    "Caf\xC3\xA9 Luna, Inc.|600.00|19580.74\n"
    "Dee O'Hara Consulting|50.00|\n";

std::string rowsOf(std::string_view text) {
    std::string s;
    for (const auto& r : import::Read1099Summary(text, nullptr, "1099.csv"))
        s += r.Name.value_or("") + "|" +
             (r.amount(years::Payment::Rents) ? r.amount(years::Payment::Rents)->toString() : "") + "|" +
             (r.amount(years::Payment::NonemployeeCompensation)
                  ? r.amount(years::Payment::NonemployeeCompensation)->toString()
                  : "") +
             "\n";
    return s;
}

const std::vector<Row> kItems = {
    {Row::Header,
     {"Payroll Item", "Type", "Amount", "Limit", "Expense Account", "Liability Account", "State", "Tax Tracking",
      "Account ID"}},
    {Row::Line, {"Salary", "Yearly Salary", "", "", "Payroll Expenses", "", "", "Compensation", "1"}},
    {Row::Line, {"Prime d'\xC3\xA9t\xC3\xA9", "Bonus", "", "", "Payroll Expenses", "", "", "Compensation", "2"}},
    {Row::Line, {"Federal Withholding", "Federal Tax", "", "", "", "Payroll Liabilities", "(none)", "Fed", "3"}},
    {Row::Line,
     {"NY - Unemployment Company", "State Unemployment Tax", "4.1%", "=12000.00", "Payroll Expenses",
      "Payroll Liabilities", "NY", "SUI", "4"}},
};

std::string itemsOf(std::string_view text) {
    std::string s;
    for (const auto& r : import::ReadPayrollItemListing(text, "items.csv"))
        s += r.PayrollItem.value_or("") + "|" + r.Type.value_or("") + "|" + r.Amount.value_or("") + "|" +
             r.Limit.value_or("") + "|" + r.State.value_or("") + "|" + r.TaxTrack.value_or("") + "|" +
             r.AccountId.value_or("") + "\n";
    return s;
}

class ExportShapeTest : public ImportTest {
protected:
    // The list as the import reads a file of these bytes.
    std::string viaFile(const std::string& bytes) {
        writeFile(dir / "list.csv", bytes);
        return import::ReadListFile(dir / "list.csv");
    }
};

TEST_F(ExportShapeTest, EveryCombinationOfExportTraitsReadsAsThePlainList) {
    for (int bits = 0; bits < (1 << Traits::kCount); ++bits) {
        const Traits t = Traits::of(bits);
        SCOPED_TRACE("traits " + std::to_string(bits));
        EXPECT_EQ(linesOf(viaFile(written(kPayroll, t, "Payroll Item Detail"))), kPayrollLines);
        // The 1099 Summary and the item list have no subtotal rows.
        if (t.subtotals) continue;
        EXPECT_EQ(rowsOf(viaFile(written(kSummary, t, "1099 Summary"))), kSummaryRows);
        const std::string limit = t.thousands ? "12,000.00" : "12000.00";
        EXPECT_EQ(itemsOf(viaFile(written(kItems, t, "Payroll Item Listing"))),
                  "Salary|Yearly Salary||||Compensation|1\n"
                  "Prime d'\xC3\xA9t\xC3\xA9|Bonus||||Compensation|2\n"
                  "Federal Withholding|Federal Tax||||Fed|3\n"
                  "NY - Unemployment Company|State Unemployment Tax|4.1%|" +
                      limit + "|NY|SUI|4\n");
    }
}

// The same lists, every trait at once, through a whole run: the tables hold
// what the plain lists give them.
TEST_F(ExportShapeTest, AListOfEveryTraitLoadsAsThePlainOne) {
    options.largeFile = true;
    options.hoursWorked = true;
    options.load1099 = true;
    auto load = [&](const Traits& t) {
        writeFile(dir / "large" / "pay1.csv", written(kPayroll, t, "Payroll Item Detail"));
        writeFile(options.summary1099Path, written(kSummary, t, "1099 Summary"));
        writeFile(options.itemListPath, written(kItems, t, "Payroll Item Listing"));
        EXPECT_TRUE(run().completed()) << logText();
        // The item list keeps its limits as texts, as they are written.
        return dump("QBPayroll") + dump("Misc1099") +
               value("SELECT group_concat(PayrollItem, '|') FROM wrkQBPI").asString();
    };
    const std::string plain = load(Traits{});
    EXPECT_EQ(load(Traits::of((1 << Traits::kCount) - 1)), plain);
    EXPECT_EQ(count("QBPayroll"), 8);
    EXPECT_EQ(value("SELECT money_text(sum(Amt)) FROM QBPayroll").asString(), "1238017.34");
    EXPECT_EQ(
        value("SELECT count(*) FROM QBPayroll WHERE PayrollItem = ?", {db::Value("Prime d'\xC3\xA9t\xC3\xA9")}).asInt(),
        1);
    EXPECT_EQ(value("SELECT money_text(Box7) FROM Misc1099 WHERE Id = 2").asString(), "1250.00");
}

// The fixtures beside the tests, written in the shape of QuickBooks' own
// exports, load through a run.
TEST_F(ExportShapeTest, TheQuickBooksShapedFixturesLoad) {
    const fs::path shapes = importDataDir() / "exports";
    options.largeFile = true;
    options.load1099 = true;
    fs::create_directories(dir / "large");
    fs::copy_file(shapes / "Payroll Item Detail.csv", dir / "large" / "payroll-q1.csv");
    fs::copy_file(shapes / "Payroll Item Listing.csv", options.itemListPath, fs::copy_options::overwrite_existing);
    fs::copy_file(shapes / "1099 Summary.csv", options.summary1099Path, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(count("QBPayroll"), 6);
    EXPECT_EQ(value("SELECT money_text(sum(Amt)) FROM QBPayroll").asString(), "4584.45");
    EXPECT_EQ(count("QBPayroll", "State = 'NY'"), 6);
    EXPECT_EQ(count("QBPayroll", "EmpName = 'Cara Diaz'"), 3);
    EXPECT_EQ(count("wrkQBPI"), 6);
    EXPECT_EQ(value("SELECT \"Limit\" FROM wrkQBPI WHERE PayrollItem = 'NY - Unemployment Company'").asString(),
              "12,000.00");
    EXPECT_EQ(value("SELECT money_text(sum(Box7)) FROM Misc1099").asString(), "2150.50");
}

TEST_F(ExportShapeTest, AnExcelWorkbookIsRefusedSayingHowToSaveItAsCsv) {
    const std::string zip = std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml\xFF\xFE rest";
    const std::string xls = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00", 10) + "\x93 old workbook";
    for (const std::string& bytes : {zip, xls}) {
        const std::string text = viaFile(bytes);
        EXPECT_EQ(text, bytes);
        for (const auto& read : std::vector<std::function<void()>>{
                 [&] { import::ReadPayrollItemListing(text, "list.xlsx"); },
                 [&] { import::ReadPayrollReportFile(text, false, 2021, "list.xlsx", nullptr); },
                 [&] { import::Read1099Summary(text, nullptr, "list.xlsx"); }}) {
            try {
                read();
                ADD_FAILURE() << "a workbook was read";
            } catch (const ListRefusal& r) {
                EXPECT_EQ(r.message().rfind("list.xlsx is an Excel workbook, not a comma-separated (.csv) file", 0), 0u)
                    << r.message();
                EXPECT_NE(r.message().find("Create a comma separated values (.csv) file"), std::string::npos);
            }
        }
    }
    // In a run: refused before QuickBooks is reached, the file left as it is.
    writeFile(options.itemListPath, zip);
    EXPECT_EQ(run().outcome, import::LoadQBOutcome::Stopped);
    ASSERT_EQ(logLines.size(), 2u);
    EXPECT_EQ(logLines[0], "Error in payroll item file");
    EXPECT_EQ(logLines[1].rfind("items.csv is an Excel workbook", 0), 0u) << logLines[1];
    EXPECT_TRUE(processor->calls().empty());
    EXPECT_EQ(readAll(options.itemListPath), zip);
}

// The reading of an amount: one sign or one pair of parentheses around the
// whole, "$" in front, commas only between groups of three, no more
// decimals than the column holds (two for amounts). Anything else is
// refused naming the file, the line, the column and the text.
TEST(ListAmountTest, AcceptedAndRefusedTexts) {
    struct Case {
        const char* text;
        const char* value;  // nullptr: refused
    };
    const std::vector<Case> cases = {
        {"2500", "2500.00"},
        {"\"2,500.00\"", "2500.00"},
        {"\"-1,234,567.89\"", "-1234567.89"},
        {"$19.50", "19.50"},
        {"-$12.00", "-12.00"},
        {"$-12.00", "-12.00"},
        {"+7.25", "7.25"},
        {" 12.34 ", "12.34"},
        {".5", "0.50"},
        {"0.10", "0.10"},
        {"12.3400", "12.34"},
        {"\"(1,234.56)\"", "-1234.56"},
        {"($5.00)", "-5.00"},
        {"1(2", nullptr},
        {"12)3", nullptr},
        {"(12", nullptr},
        {"12 34", nullptr},
        {"12\t34", nullptr},
        {"12 .50", nullptr},
        {"19580.7$", nullptr},
        {"$ 12", nullptr},
        {"12.34567", nullptr},
        {"0.00001", nullptr},
        {"12.345", nullptr},
        {"\"1,23.45\"", nullptr},
        {"\"12,3456\"", nullptr},
        {"--12", nullptr},
        {"-(12)", nullptr},
        {"(-12)", nullptr},
        {"12-", nullptr},
        {"$", nullptr},
        {"1.2.3", nullptr},
        {"1e5", nullptr},
        {"abc", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file =
            std::string(",Box 7: Nonemployee Compensation,TOTAL\r\nBaker Legal (LLP),") + c.text + ",\r\nTOTAL,,\r\n";
        if (!c.value) {
            try {
                import::Read1099Summary(file, nullptr, "1099.csv");
                ADD_FAILURE() << "read";
            } catch (const ListRefusal& r) {
                std::string shown = c.text;
                if (shown.front() == '"') shown = shown.substr(1, shown.size() - 2);
                EXPECT_EQ(r.message().rfind(
                              "1099.csv, line 2, column 2 (\"Box 7: Nonemployee Compensation\"): \"" + shown + "\"", 0),
                          0u)
                    << r.message();
            }
            continue;
        }
        auto rows = import::Read1099Summary(file, nullptr, "1099.csv");
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(rows[0].amount(years::Payment::NonemployeeCompensation));
        EXPECT_EQ(rows[0].amount(years::Payment::NonemployeeCompensation)->toString(2), c.value);
    }
}

// A payroll report keeps the rule of its own: an amount in parentheses is
// refused with the message that asks for a minus sign, and its line.
TEST(ListAmountTest, APayrollAmountInParenthesesIsRefusedWithItsLine) {
    try {
        linesOf(
            ",Type,Date,Name,Payroll Item,Num,Wage Base,Hours,Amount\n"
            ",Paycheck,01/15/2021,Ana O'Neil,Salary,1,,,(12.00)\nTOTAL,,,,,,,,-12.00\n");
        FAIL();
    } catch (const ListRefusal& r) {
        EXPECT_EQ(r.message(), std::string("pay1.csv, line 2: ") + import::kPayrollFileParenthesesMessage);
    }
}

}  // namespace taxloom::testing
}  // namespace taxloom::testing
