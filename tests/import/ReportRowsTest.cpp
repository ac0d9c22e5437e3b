// The payroll item detail report read into QBPayroll: which rows are
// stored, and how their amounts convert.
#include "ImportFixture.h"

#include "mainwindow/HelpPages.h"

namespace taxloom::testing {
namespace {

class ReportRowsTest : public ImportTest {};

// The columns of the payroll item detail report, as QuickBooks describes
// them: the import finds its four by their ColType.
const std::string kColumns =
    R"(<ColDesc colID="1" dataType="STRTYPE"><ColTitle titleRow="1"/><ColType>Blank</ColType></ColDesc>
<ColDesc colID="2" dataType="STRTYPE"><ColTitle titleRow="1" value="Type"/><ColType>TxnType</ColType></ColDesc>
<ColDesc colID="3" dataType="DATETYPE"><ColTitle titleRow="1" value="Date"/><ColType>Date</ColType></ColDesc>
<ColDesc colID="4" dataType="STRTYPE"><ColTitle titleRow="1" value="Name"/><ColType>Name</ColType></ColDesc>
<ColDesc colID="5" dataType="STRTYPE"><ColTitle titleRow="1" value="Payroll Item"/><ColType>PayrollItem</ColType></ColDesc>
<ColDesc colID="7" dataType="AMTTYPE"><ColTitle titleRow="1" value="Wage Base"/><ColType>WageBase</ColType></ColDesc>
<ColDesc colID="8" dataType="AMTTYPE"><ColTitle titleRow="1" value="Amount"/><ColType>Amount</ColType></ColDesc>
)";

TEST_F(ReportRowsTest, OnlyDataRowsWithAllFourColumnsAreStored) {
    const std::string report = R"(<ReportRet><ReportTitle>Payroll Item Detail</ReportTitle><NumRows>7</NumRows>
<NumColumns>8</NumColumns>)" + kColumns +
                               R"(<ReportData>
<TextRow rowNumber="1" value="Salary"/>
<DataRow rowNumber="2"><ColData colID="2" value="Paycheck"/><ColData colID="3" value="2021-01-15"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Salary"/><ColData colID="8" value="2500.10"/></DataRow>
<DataRow rowNumber="3"><ColData colID="3" value="2021-01-15"/><ColData colID="4" value="Ben Cole"/><ColData colID="5" value="Salary"/><ColData colID="7" value="1.00"/></DataRow>
<DataRow rowNumber="4"><ColData colID="3" value="2021-01-15"/><ColData colID="4" value="Dan Eve"/><ColData colID="5" value="Salary"/><ColData colID="8" value=""/></DataRow>
<DataRow rowNumber="5"><ColData colID="3" value="2021-01-22"/><ColData colID="4" value="Dan Eve"/><ColData colID="5" value="Salary"/><ColData colID="8" value="  "/></DataRow>
<SubtotalRow rowNumber="6"><ColData colID="3" value="2021-01-22"/><ColData colID="4" value="Dan Eve"/><ColData colID="5" value="Salary"/><ColData colID="8" value="2500.10"/></SubtotalRow>
<TotalRow rowNumber="7"><ColData colID="3" value="2021-01-22"/><ColData colID="4" value="Dan Eve"/><ColData colID="5" value="Salary"/><ColData colID="8" value="2500.10"/></TotalRow>
</ReportData></ReportRet>)";
    processor->setResponse("PayrollDetailReportQueryRq", report);
    ASSERT_TRUE(run().completed()) << logText();
    db::Query q(db);
    q.setSql("SELECT EmpName, TrxDt, Amt FROM QBPayroll ORDER BY EmpName, TrxDt");
    q.open();
    ASSERT_EQ(q.recordCount(), 3u);  // Ben's row has no column 8
    EXPECT_EQ(q.rows()[0]["EmpName"].asString(), "Ana O'Neil");
    EXPECT_EQ(q.rows()[0]["Amt"].asCurrency(), Currency::parse("2500.10"));
    EXPECT_EQ(q.rows()[1]["TrxDt"].asString(), "2021-01-15");
    EXPECT_TRUE(q.rows()[1]["Amt"].asCurrency().isZero());  // empty
    EXPECT_TRUE(q.rows()[2]["Amt"].asCurrency().isZero());  // blank
    EXPECT_EQ(count("Employee", "sName = 'Ben Cole'"), 0);  // no payroll line left

    // The bar counted every element of the report, text and total rows too.
    auto shown = std::find_if(bars.begin(), bars.end(), [](const auto& b) { return b.visible && b.maximum == 7; });
    ASSERT_NE(shown, bars.end());
    EXPECT_EQ(std::find_if(shown, bars.end(), [](const auto& b) { return !b.visible; })[-1].position, 7);
}

// An amount that is no number, or one too large to keep exactly, is never
// stored as 0 or as a wrapped number: the run is refused and says where.
TEST_F(ReportRowsTest, AnAmountThatDoesNotConvertRefusesTheRun) {
    for (const std::string amount : {"n/a", "1000000000000000", "99999999999999.99"}) {
        processor->setResponse("PayrollDetailReportQueryRq", R"(<ReportRet><NumRows>2</NumRows>)" + kColumns +
                                                                 R"(<ReportData>
<DataRow rowNumber="1"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Salary"/><ColData colID="8" value="100.00"/></DataRow>
<DataRow rowNumber="2"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Federal Withholding"/><ColData colID="8" value=")" +
                                                                 amount + R"("/></DataRow>
</ReportData></ReportRet>)");
        EXPECT_EQ(run().outcome, import::LoadQBOutcome::Failed) << amount;
        EXPECT_TRUE(logHas("There was a database error. See " +
                           HelpPageAddress(HelpPage::Support, board->folders.AppPath) +
                           " for details. ERROR: TL-20-payroll - payroll item detail report, row 2 (Ana O'Neil, "
                           "Federal Withholding): \"" +
                           amount + "\" is not an amount that can be held exactly (Amt)"))
            << logText();
        EXPECT_EQ(count("QBPayroll"), 0);
    }
}

// A response whose rows do not keep QuickBooks' own structure (numbered 1
// to NumRows, one ReportData, an amount cell with its value, a dated
// amount) is refused whole.
TEST_F(ReportRowsTest, AResponseOutOfItsOwnStructureIsRefused) {
    auto row = [](int n, const std::string& date, const std::string& amountCell) {
        return "<DataRow rowNumber=\"" + std::to_string(n) + "\"><ColData colID=\"3\" value=\"" + date +
               "\"/><ColData colID=\"4\" value=\"Ana O'Neil\"/><ColData colID=\"5\" value=\"Salary\"/>" + amountCell +
               "</DataRow>";
    };
    const std::string a = R"(<ColData colID="8" value="100.00"/>)";
    const struct {
        std::string name, numRows, data, told;
    } cases[] = {
        {"a row repeated", "2", "<ReportData>" + row(1, "2021-03-31", a) + row(1, "2021-03-31", a) + "</ReportData>",
         "row 2: numbered 1 where row 2 stands"},
        {"a row removed", "3", "<ReportData>" + row(1, "2021-03-31", a) + row(3, "2021-03-31", a) + "</ReportData>",
         "NumRows=\"3\" but holds 2 rows"},
        {"a count that is no number", "abc", "<ReportData>" + row(1, "2021-03-31", a) + "</ReportData>",
         "NumRows=\"\" but holds 1 rows"},
        {"ReportData twice", "1",
         "<ReportData>" + row(1, "2021-03-31", a) + "</ReportData><ReportData>" + row(1, "2021-03-31", a) +
             "</ReportData>",
         "a second <ReportData>"},
        {"an amount cell without its value", "1",
         "<ReportData>" + row(1, "2021-03-31", R"(<ColData colID="8" valu="100.00"/>)") + "</ReportData>",
         "a cell of the Amount column without its value"},
        {"an amount with an empty date", "1", "<ReportData>" + row(1, "", a) + "</ReportData>",
         "the amount 100.00 has an empty Date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(importDataDir() / "items.csv", options.itemListPath, fs::copy_options::overwrite_existing);
        processor->setResponse("PayrollDetailReportQueryRq",
                               "<ReportRet><NumRows>" + c.numRows + "</NumRows>" + kColumns + c.data + "</ReportRet>");
        EXPECT_EQ(run().outcome, import::LoadQBOutcome::Failed);
        EXPECT_NE(logText().find(c.told), std::string::npos) << logText();
        EXPECT_EQ(count("QBPayroll"), 0);
    }
}

// A name or item longer than its QBPayroll column would be cut: it is
// refused with its row, and nothing is stored. The size counts characters,
// so a name that fills its column with letters of several bytes loads whole.
TEST_F(ReportRowsTest, ATextLongerThanItsColumnIsRefusedNotCut) {
    auto report = [](const std::string& name, const std::string& item) {
        return R"(<ReportRet><NumRows>1</NumRows>)" + kColumns + R"(<ReportData>
<DataRow rowNumber="1"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value=")" +
               name + R"("/><ColData colID="5" value=")" + item + R"("/><ColData colID="8" value="100.00"/></DataRow>
</ReportData></ReportRet>)";
    };
    // 41 characters in 45 bytes: the column's size exactly.
    const std::string fits =
        "Ana Mar\xC3\xAD"
        "a Jos\xC3\xA9"
        "fina O'Neil de la Cruz R\xC3\xBA\xC3\xAD"
        "z";
    const std::string name42 = "Ana Maria Josefina O'Neil de la Cruz y Rui";
    const std::string item32 = "Salary and Wages of the Officers";
    const struct {
        std::string name, item, told;
    } refused[] = {
        {name42, "Salary",
         "payroll item detail report, row 1 (" + name42 + ", Salary): the Name \"" + name42 +
             "\" has 42 characters, more than the 41 that QBPayroll.EmpName holds: it would be cut, so it is not "
             "loaded."},
        {"Ana O'Neil", item32,
         "payroll item detail report, row 1 (Ana O'Neil, " + item32 + "): the Payroll Item \"" + item32 +
             "\" has 32 characters, more than the 31 that QBPayroll.PayrollItem holds: it would be cut, so it is "
             "not loaded."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.told);
        fs::copy_file(importDataDir() / "items.csv", options.itemListPath, fs::copy_options::overwrite_existing);
        processor->setResponse("PayrollDetailReportQueryRq", report(c.name, c.item));
        EXPECT_EQ(run().outcome, import::LoadQBOutcome::Stopped);
        EXPECT_NE(logText().find("Error in the QuickBooks data"), std::string::npos) << logText();
        EXPECT_NE(logText().find(c.told), std::string::npos) << logText();
        EXPECT_EQ(count("QBPayroll"), 0);
    }
    fs::copy_file(importDataDir() / "items.csv", options.itemListPath, fs::copy_options::overwrite_existing);
    processor->setResponse("PayrollDetailReportQueryRq", report(fits, "Salary"));
    // No employee has the name: its line reaches the matching whole.
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_TRUE(logHas("1 payroll line matched no employee and was not loaded: \"" + fits + "\" (1).")) << logText();
}

// A part of the report asked for a period at a time is read a batch of
// rows at a time as its answer arrives; what is refused is refused as the
// whole answer read first would refuse it: the rows counted across the
// batches, a damaged answer, its status, its columns and its count told
// before a refused row, and nothing loaded.
TEST_F(ReportRowsTest, APartReadInBatchesIsRefusedAsTheWholeAnswerWouldBe) {
    processor->setReportPartBytes(std::size_t{1} << 30);
    constexpr int kRows = 10000;  // three batches and some
    struct Damage {
        std::map<int, std::string> rows;  // row number -> the row as it stands
        std::string numRows = std::to_string(kRows), columns = kColumns;
        int status = 0;
    };
    auto row = [](int n, const std::string& amount) {
        return "<DataRow rowNumber=\"" + std::to_string(n) +
               "\"><ColData colID=\"3\" value=\"2021-01-15\"/><ColData colID=\"4\" value=\"Ana O'Neil\"/>"
               "<ColData colID=\"5\" value=\"Salary\"/><ColData colID=\"8\" value=\"" +
               amount + "\"/></DataRow>\n";
    };
    const std::string badAmount = row(10, "n/a");
    const std::string amountRefused = "\"n/a\" is not an amount that can be held exactly";
    const std::string noAmountColumn = kColumns.substr(0, kColumns.find("<ColDesc colID=\"8\""));
    const struct {
        std::string name;
        Damage damage;
        std::string told, notTold;
    } cases[] = {
        {"an amount in the second batch",
         {{{5000, row(5000, "n/a")}}},
         "row 5000 (Ana O'Neil, Salary): " + amountRefused,
         "NumRows"},
        {"a row repeated in the third batch",
         {{{9000, row(8999, "1.00")}}},
         "row 9000: numbered 8999 where row 9000 stands",
         "NumRows"},
        {"the count, after a refused amount",
         {{{10, badAmount}}, std::to_string(kRows + 1)},
         "NumRows=\"10001\" but holds 10000 rows",
         amountRefused},
        {"bad XML late, after a refused amount",
         {{{10, badAmount}, {9000, "<DataRow rowNumber=\"9000\"><ColData value=\"1\"/></DataRow>"}}},
         "a report cell <ColData> without a numeric colID",
         amountRefused},
        {"an error status, after a refused amount",
         {{{10, badAmount}}, std::to_string(kRows), kColumns, 3120},
         "Status Code: 3120",
         amountRefused},
        {"the columns, before a wrong count",
         {{}, std::to_string(kRows + 1), noAmountColumn},
         "no \"Amount\" column",
         "NumRows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        for (int n = 1; n <= kRows; ++n) {
            auto damaged = c.damage.rows.find(n);
            data += damaged != c.damage.rows.end() ? damaged->second : row(n, "100.00");
        }
        fs::copy_file(importDataDir() / "items.csv", options.itemListPath, fs::copy_options::overwrite_existing);
        processor->setResponse("PayrollDetailReportQueryRq",
                               "<ReportRet><NumRows>" + c.damage.numRows + "</NumRows>" + c.damage.columns +
                                   "<ReportData>" + data + "</ReportData></ReportRet>",
                               c.damage.status, c.damage.status ? "Error" : "Info");
        ui.messages.clear();
        EXPECT_FALSE(run().completed());
        std::string told = logText();
        for (const auto& m : ui.messages) told += m.text + "\n";
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_EQ(told.find(c.notTold), std::string::npos) << told;
        EXPECT_EQ(count("QBPayroll"), 0);
    }
}

TEST_F(ReportRowsTest, ThousandsSeparatorsAndNegativesConvertExactly) {
    processor->setResponse("PayrollDetailReportQueryRq",
                           R"(<ReportRet><NumRows>2</NumRows>)" + kColumns + R"(<ReportData>
<DataRow rowNumber="1"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Salary"/><ColData colID="8" value="12,345.6789"/></DataRow>
<DataRow rowNumber="2"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Federal Withholding"/><ColData colID="8" value="-0.01"/></DataRow>
</ReportData></ReportRet>)");
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(value("SELECT Amt FROM QBPayroll WHERE PayrollItem = 'Salary'").asCurrency(),
              Currency::parse("12345.6789"));
    EXPECT_EQ(value("SELECT Amt FROM QBPayroll WHERE PayrollItem = 'Federal Withholding'").asCurrency(),
              Currency::parse("-0.01"));
}

// Columns are found by their type, never by their place: the same report
// with its columns in another order, under other ids, loads the same rows;
// a report without one of the four is refused, naming it.
TEST_F(ReportRowsTest, ColumnsAreFoundByTheirTypeNotTheirPlace) {
    const std::string rows[] = {
        R"(<DataRow rowNumber="1"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Salary"/><ColData colID="6" value="1001"/><ColData colID="8" value="100.00"/></DataRow>)",
        R"(<DataRow rowNumber="2"><ColData colID="3" value="2021-03-31"/><ColData colID="4" value="Ana O'Neil"/><ColData colID="5" value="Federal Withholding"/><ColData colID="6" value="1001"/><ColData colID="8" value="-12.50"/></DataRow>)"};
    auto load = [&](const std::string& columns, const std::string& data) {
        processor->setResponse("PayrollDetailReportQueryRq", "<ReportRet><NumRows>2</NumRows>" + columns +
                                                                 "<ReportData>" + data + "</ReportData></ReportRet>");
        return run();
    };
    ASSERT_TRUE(
        load(
            kColumns +
                R"(<ColDesc colID="6" dataType="STRTYPE"><ColTitle titleRow="1" value="Num"/><ColType>RefNumber</ColType></ColDesc>)",
            rows[0] + rows[1])
            .completed())
        << logText();
    const std::string expected = dump("QBPayroll");
    ASSERT_NE(expected.find("Federal Withholding"), std::string::npos);

    // Amount first, the cheque number where the name stood, the date last.
    const std::string reordered =
        R"(<ColDesc colID="1" dataType="AMTTYPE"><ColTitle titleRow="1" value="Amount"/><ColType>Amount</ColType></ColDesc>
<ColDesc colID="4" dataType="STRTYPE"><ColTitle titleRow="1" value="Num"/><ColType>RefNumber</ColType></ColDesc>
<ColDesc colID="2" dataType="STRTYPE"><ColTitle titleRow="1" value="Payroll Item"/><ColType>PayrollItem</ColType></ColDesc>
<ColDesc colID="6" dataType="STRTYPE"><ColTitle titleRow="1" value="Name"/><ColType>Name</ColType></ColDesc>
<ColDesc colID="9" dataType="DATETYPE"><ColTitle titleRow="1" value="Date"/><ColType>Date</ColType></ColDesc>)";
    std::string data;
    for (const auto& [item, amount] : {std::pair{"Salary", "100.00"}, std::pair{"Federal Withholding", "-12.50"}})
        data += R"(<DataRow rowNumber=")" + std::to_string(data.empty() ? 1 : 2) + R"("><ColData colID="1" value=")" +
                amount + R"("/><ColData colID="4" value="1001"/><ColData colID="2" value=")" + item +
                R"("/><ColData colID="6" value="Ana O'Neil"/><ColData colID="9" value="2021-03-31"/></DataRow>)";
    fs::copy_file(importDataDir() / "items.csv", options.itemListPath, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(load(reordered, data).completed()) << logText();
    EXPECT_EQ(dump("QBPayroll"), expected);

    // Without its Amount column the report is refused, and says so.
    fs::copy_file(importDataDir() / "items.csv", options.itemListPath, fs::copy_options::overwrite_existing);
    std::string noAmount = kColumns;
    noAmount.erase(noAmount.find(R"(<ColDesc colID="8")"));
    EXPECT_EQ(load(noAmount, rows[0] + rows[1]).outcome, import::LoadQBOutcome::Failed);
    EXPECT_TRUE(
        logHasPrefix("There was an ERROR loading the data. Error: payroll - the payroll item detail report "
                     "has no \"Amount\" column (ColType Amount)"))
        << logText();
    EXPECT_EQ(dump("QBPayroll"), expected);
}

}  // namespace
}  // namespace taxloom::testing
