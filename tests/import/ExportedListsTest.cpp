// The exported lists read in memory: records, the item list by header
// names, the 1099 Summary header, the 1099 refusal in a run.
#include "ImportFixture.h"

#include "import/ExportedLists.h"
#include "import/ListFileText.h"
#include "platform/shell/CodePage.h"

#include <random>

namespace taxloom::testing {
namespace {

using import::CsvReader;
using import::ListRefusal;

std::vector<CsvReader::Record> records(std::string_view text) {
    CsvReader r(text);
    std::vector<CsvReader::Record> out;
    CsvReader::Record rec;
    while (r.next(rec)) out.push_back(rec);
    return out;
}

TEST(CsvReaderTest, QuotesBlankLinesAndLineEnds) {
    auto recs = records(
        "\xEF\xBB\xBF"
        "a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n,\"two\nlines\",\r\nlast,\"\"");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0], (CsvReader::Record{"a", "b,c", "say \"hi\""}));
    EXPECT_EQ(recs[1], (CsvReader::Record{std::nullopt, "two\nlines", std::nullopt}));
    EXPECT_EQ(recs[2], (CsvReader::Record{"last", std::nullopt}));
    // Line numbers count the line inside the quoted field.
    CsvReader r("h\n\"x\ny\"\nz\n");
    CsvReader::Record rec;
    r.next(rec);
    r.next(rec);
    r.next(rec);
    EXPECT_EQ(rec, (CsvReader::Record{"z"}));
    EXPECT_EQ(r.line(), 4u);
}

// The import checks an amount's round trip through a double only from
// sixteen digits on: every shorter amount must come back exactly, of any
// magnitude and sign, and at and beyond the bound the round trip decides.
// A report file in Windows-1252 is turned into UTF-8 a piece at a time:
// the characters that stand across the pieces' edges, and the bytes the
// code page leaves undefined, read as the whole file read at once.
TEST(ListFileTextTest, AWindowsCodePageFileReadsAsTheWholeFileConvertedAtOnce) {
    const fs::path dir = fs::temp_directory_path() / ("taxloom-listtext-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string bytes;
    std::mt19937 random(7);
    const std::string tricky = "\x80\x81\x8D\x9D\x9F\xA0\xE9\xFF";
    while (bytes.size() < (std::size_t{5} << 19) + 3) {
        bytes += "Chlo\xE9 Haddad,\x93quoted\x94,";
        bytes += tricky[random() % tricky.size()];
        bytes += "\r\n";
    }
    // Put the code page's own bytes on both sides of each 1 MiB edge.
    for (std::size_t edge : {std::size_t{1} << 20, std::size_t{2} << 20}) {
        bytes[edge - 1] = '\x80';
        bytes[edge] = '\xE9';
    }
    writeFile(dir / "pay.csv", bytes);
    const import::ListFileText text(dir / "pay.csv");
    const std::string whole = shell::decodeImportedText(bytes);
    ASSERT_EQ(text.text().size(), whole.size());
    EXPECT_TRUE(text.text() == whole);

    // A UTF-8 file is read as it lies, its byte-order mark left for the reader.
    const std::string utf8 =
        "\xEF\xBB\xBF"
        "Chlo\xC3\xA9,1\r\n";
    writeFile(dir / "utf8.csv", utf8);
    EXPECT_EQ(import::ListFileText(dir / "utf8.csv").text(), utf8);
    EXPECT_THROW(import::ListFileText(dir / "missing.csv"), import::ListFileError);
    fs::remove_all(dir);
}

TEST(StoredExactlyTest, ShortAmountsSkipTheRoundTripAndLongOnesTakeIt) {
    constexpr std::int64_t kBound = 1'000'000'000'000'000;
    std::mt19937_64 rng(17);
    for (int i = 0; i < 200000; ++i) {
        // Magnitudes from one ten-thousandth to the bound.
        const std::int64_t limit = std::int64_t{1} << (rng() % 50 + 1);
        std::int64_t raw = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(std::min(limit, kBound)));
        if (rng() & 1) raw = -raw;
        const Currency c = Currency::fromRaw(raw);
        ASSERT_TRUE(c.fitsDouble()) << c.toString(4);
        ASSERT_TRUE(import::StoredExactly(c)) << c.toString(4);
    }
    for (std::int64_t raw : {kBound - 1, kBound, kBound + 1, 9'999'999'999'999'999, (std::int64_t{1} << 53) + 1,
                             999'999'999'999'999'900, -kBound, -(std::int64_t{1} << 53) - 1}) {
        const Currency c = Currency::fromRaw(raw);
        EXPECT_EQ(import::StoredExactly(c), c.fitsDouble()) << raw;
    }
    EXPECT_FALSE(import::StoredExactly(Currency::fromRaw(999'999'999'999'999'900)));
}

TEST(PayrollItemListingTest, ColumnsAreTakenByTheirHeaderNames) {
    // No State column, the columns in another order, names in capitals.
    auto rows = import::ReadPayrollItemListing(
        "TAX TRACKING,Payroll Item,Account ID,Type\r\nSUI,CO - Unemployment,6,State Unemployment Tax\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].PayrollItem, "CO - Unemployment");
    EXPECT_EQ(rows[0].TaxTrack, "SUI");
    EXPECT_EQ(rows[0].AccountId, "6");
    EXPECT_EQ(rows[0].Type, "State Unemployment Tax");
    EXPECT_FALSE(rows[0].State);
    EXPECT_FALSE(rows[0].Amount);

    auto withState = import::ReadPayrollItemListing(
        "Payroll Item,Type,STATE,Tax Tracking\r\nHealth,Deduction,(none),None\r\nCO SUI,Tax,CO,SUI\r\n");
    ASSERT_EQ(withState.size(), 2u);
    EXPECT_FALSE(withState[0].State);
    EXPECT_EQ(withState[1].State, "CO");
    // A state is a two-letter code on every payroll line: one with blanks
    // around it would be cut to " C" there, so it is refused.
    try {
        import::ReadPayrollItemListing("Payroll Item,Type,STATE,Tax Tracking\r\nCO SUI,Tax, CO ,SUI\r\n");
        ADD_FAILURE() << "a state of four characters was read";
    } catch (const import::ListRefusal& r) {
        EXPECT_EQ(r.message(),
                  "Payroll Item Listing, line 2, column 3 (\"STATE\"): \" CO \" has 4 characters, more than the 2 that "
                  "the column \"STATE\" holds: it would be cut. Please correct and try the load process again.");
    }
}

TEST(PayrollItemListingTest, AHeaderWithoutStateAndAccountIdOrWithoutItemIsRefused) {
    try {
        import::ReadPayrollItemListing("Payroll Item,Type,Tax Tracking\r\nSalary,Wage,Comp\r\n");
        FAIL();
    } catch (const ListRefusal& r) {
        EXPECT_EQ(r.logLine(), "Error in payroll item file");
        EXPECT_EQ(r.message(), std::string("Payroll Item Listing, line 1: ") + import::kItemFileMissingStateMessage);
    }
    EXPECT_THROW(import::ReadPayrollItemListing("Item,Type,State,Tax Tracking\r\n"), ListRefusal);
    EXPECT_THROW(import::ReadPayrollItemListing("Payroll Item,Type,State\r\n"), ListRefusal);
}

CsvReader::Record header(std::string_view line) { return records(line).at(0); }

TEST(Summary1099Test, HeaderNamesTheColumnsOfItsPayments) {
    auto l = import::Read1099SummaryHeader(header(",Box 1: Rents,Box 7: Nonemployee Compensation,TOTAL"));
    EXPECT_EQ(l.header, "Name,Box1,Box7,Total");
    ASSERT_EQ(l.columns.size(), 3u);
    EXPECT_EQ(l.columns[0], years::Payment::Rents);
    EXPECT_EQ(l.columns[1], years::Payment::NonemployeeCompensation);
    EXPECT_FALSE(l.columns[2]);
}

// Each numbering the report has used maps every payment to the one column
// Misc1099 keeps it in, whatever its box number: nonemployee compensation
// of a 1099-NEC summary (box 1 there) never lands among the rents of box 1,
// attorneys' proceeds of the older 1099-MISC (box 14) never in the column of
// nonqualified deferred compensation, and the current numbering's "Box 14:
// Excess Golden Parachute" never as deferred compensation.
TEST(Summary1099Test, EveryNumberingOfTheReportLoadsEachPaymentIntoItsColumn) {
    struct Case {
        const char* what;
        const char* header;
        const char* columns;
    };
    for (const Case& c : {
             Case{
                 "1099-MISC before 2020",
                 ",Box 1: Rents,Box 2: Royalties,Box 3: Other Income,Box 4: Federal Income Tax Withheld,Box 5: Fishing "
                 "Boat Proceeds,Box 6: Medical and Health Care Payments,Box 7: Nonemployee Compensation,Box 8: "
                 "Substitute Payments in Lieu of Dividends or Interest,Box 10: Crop Insurance Proceeds,Box 13: Excess "
                 "Golden Parachute Payments,Box 14: Gross Proceeds Paid to an Attorney,Box 15a: Section 409A "
                 "Deferrals,TOTAL",
                 "Name,Box1,Box2,Box3,Box4,Box5,Box6,Box7,Box8,Box9,Box13,Box10,Box12,Total"},
             Case{
                 "1099-MISC of 2021",
                 ",Box 1: Rents,Box 9: Crop Insurance Proceeds,Box 10: Gross Proceeds Paid to an Attorney,Box 11: Fish "
                 "Purchased for Resale,Box 12: Section 409A Deferrals,Box 13: Excess Golden Parachute Payments,Box 14: "
                 "Nonqualified Deferred Compensation,Box 15: State Tax Withheld,TOTAL",
                 "Name,Box1,Box9,Box10,Box11,Box12,Box13,Box14,Box15,Total"},
             Case{"1099-MISC from 2022",
                  ",Box 1: Rents,Box 14: Excess Golden Parachute Payments,Box 15: Nonqualified Deferred "
                  "Compensation,Box 16: State Tax Withheld,TOTAL",
                  "Name,Box1,Box13,Box14,Box15,Total"},
             Case{"1099-NEC", ",Box 1: Nonemployee Compensation,Box 4: Federal Income Tax Withheld,TOTAL",
                  "Name,Box7,Box4,Total"},
             Case{"1099-NEC from 2025",
                  ",Box 1: Nonemployee Compensation,Box 3: Excess Golden Parachute Payments,TOTAL",
                  "Name,Box7,Box13,Total"},
             Case{"1099-INT", ",Box 1: Interest Income,TOTAL", "Name,Interest,Total"},
         })
        EXPECT_EQ(import::Read1099SummaryHeader(header(c.header)).header, c.columns) << c.what;

    auto nec = import::Read1099Summary(
        ",Box 1: Nonemployee Compensation,Box 4: Federal Income Tax Withheld,TOTAL\r\n"
        "Rivera Landscaping LLC,\"22,315.64\",100.00,\"22,415.64\"\r\nTOTAL,\"22,315.64\",100.00,\"22,415.64\"\r\n");
    ASSERT_EQ(nec.size(), 1u);
    EXPECT_FALSE(nec[0].amount(years::Payment::Rents));
    EXPECT_EQ(nec[0].amount(years::Payment::NonemployeeCompensation), Currency::parse("22315.64"));
    EXPECT_EQ(nec[0].amount(years::Payment::FederalIncomeTaxWithheld), Currency::parse("100"));

    // A payment named twice is refused, naming the heading.
    try {
        import::Read1099SummaryHeader(header(",Box 1: Nonemployee Compensation,Box 7: Nonemployee Compensation,TOTAL"));
        ADD_FAILURE();
    } catch (const ListRefusal& r) {
        EXPECT_NE(r.message().find("\"Box 7: Nonemployee Compensation\""), std::string::npos) << r.message();
    }
}

TEST(Summary1099Test, AColumnOfAnotherBoxIsRefused) {
    for (const char* line :
         {",Box 1: Rents,Box 9: Direct Sales,Box 10: Attorney,TOTAL", ",Box 1: Rents,Box 15: Section 409A,TOTAL",
          ",Box 1: Rents,Memo,Box 7: NEC,TOTAL", ",Box 7: NEC,Box 7: Again,TOTAL"}) {
        try {
            import::Read1099SummaryHeader(header(line));
            ADD_FAILURE() << line;
        } catch (const ListRefusal& r) {
            EXPECT_EQ(r.logLine(), "Error in 1099 Summary file");
        }
    }
}

TEST(Summary1099Test, RowsTakeTheirAmountsByColumn) {
    auto rows = import::Read1099Summary(
        ",Box 7: Nonemployee Compensation,Box 10: Attorney,TOTAL\r\nLaw,,\"1,000.00\",1000.00\r\nTOTAL,,\"1,000.00\","
        "1000.00\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].amount(years::Payment::NonemployeeCompensation));
    EXPECT_EQ(rows[0].amount(years::Payment::AttorneyGrossProceeds), Currency::parse("1000"));
    EXPECT_THROW(import::Read1099Summary(",Box 7: Nonemployee Compensation,TOTAL\r\nLaw,abc,1\r\nTOTAL,1,1\r\n"),
                 ListRefusal);
}

// QuickBooks' own "Uncategorized" column holds payments to accounts mapped
// to no 1099 box: empty, it is passed over; with amounts, the list is
// refused naming the payees and the mapping to correct, never loaded with
// the amounts dropped.
TEST(Summary1099Test, AnEmptyUncategorizedColumnPassesAndOneWithAmountsIsRefused) {
    const std::string head = ",Box 1: Rents,Box 7: Nonemployee Compensation,Uncategorized,TOTAL\r\n";
    import::Summary1099Layout layout;
    auto rows = import::Read1099Summary(
        head + "Law,,100.00,,100.00\r\nAcme,5.00,,,5.00\r\nTOTAL,5.00,100.00,,105.00\r\n", &layout);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(layout.header, "Name,Box1,Box7,Uncategorized,Total");
    EXPECT_EQ(rows[0].amounts.size(), 1u);
    EXPECT_EQ(rows[1].amounts.size(), 1u);
    // Zero amounts are no payment either.
    EXPECT_NO_THROW(import::Read1099Summary(head + "Law,,100.00,0.00,100.00\r\nTOTAL,,100.00,0.00,100.00\r\n"));
    try {
        import::Read1099Summary(head +
                                    "Law,,100.00,,100.00\r\nAcme,5.00,,40.00,45.00\r\nBo Lee,,,\"1,200.00\","
                                    "\"1,200.00\"\r\nTOTAL,5.00,100.00,\"1,240.00\",\"1,345.00\"\r\n",
                                nullptr, "1099.csv");
        FAIL() << "not refused";
    } catch (const ListRefusal& r) {
        EXPECT_EQ(r.logLine(), "Error in 1099 Summary file");
        EXPECT_NE(r.message().find("1099.csv, line 3: "), std::string::npos) << r.message();
        EXPECT_NE(r.message().find("\"Acme\" (40.00), \"Bo Lee\" (1200.00)"), std::string::npos) << r.message();
        EXPECT_NE(r.message().find("map each of those accounts to its 1099 box"), std::string::npos) << r.message();
    }
}

// The company a list names in the header rows QuickBooks writes above its
// columns, and whether it is the company open in QuickBooks.
TEST(ListCompanyTest, TheHeaderRowsNameTheCompanyOnlyAboveTheReportsTitle) {
    EXPECT_EQ(
        import::ListCompany({"Red Maple Nursery", "Payroll Item Listing", "December 2021"}, "Payroll Item Listing"),
        "Red Maple Nursery");
    EXPECT_EQ(import::ListCompany({"Payroll Item Listing"}, "Payroll Item Listing"), "");
    EXPECT_EQ(import::ListCompany({"Red Maple Nursery"}, "Payroll Item Listing"), "");
    EXPECT_EQ(import::ListCompany({}, "1099 Summary"), "");
    EXPECT_TRUE(import::SameCompany("SILVER CREEK FARMS", "Silver Creek Farms, LLC", ""));
    EXPECT_TRUE(import::SameCompany("10:15 AM Silver Creek Farms", "Silver Creek Farms", ""));
    EXPECT_TRUE(import::SameCompany("Silver Creek Farms LLC", "SC Farms", "Silver Creek Farms"));
    EXPECT_FALSE(import::SameCompany("Red Maple Nursery", "Silver Creek Farms", "Silver Creek Farms LLC"));
    auto rows = import::ReadPayrollItemListing(
        "Red Maple Nursery\r\nPayroll Item Listing\r\n\r\nPayroll Item,Type,State,Tax "
        "Tracking\r\nSalary,Wage,,Compensation\r\n",
        "items.csv", nullptr);
    std::string company;
    rows = import::ReadPayrollItemListing(
        "Red Maple Nursery\r\nPayroll Item Listing\r\n\r\nPayroll Item,Type,State,Tax "
        "Tracking\r\nSalary,Wage,,Compensation\r\n",
        "items.csv", &company);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(company, "Red Maple Nursery");
}

class Summary1099RunTest : public ImportTest {};

TEST_F(Summary1099RunTest, AnUnknownBoxColumnRefusesTheRunAndLeavesTheFile) {
    options.loadPayroll = false;
    options.load1099 = true;
    std::string bad =
        ",Box 7: Nonemployee Compensation,Box 9: Direct Sales,TOTAL\r\nBaker Legal (LLP),100.00,1,100\r\n";
    writeFile(options.summary1099Path, bad);
    EXPECT_EQ(run().outcome, import::LoadQBOutcome::Stopped);
    ASSERT_EQ(logLines.size(), 2u);
    EXPECT_EQ(logLines[0], "Error in 1099 Summary file");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("Box 9: Direct Sales"), std::string::npos);
    EXPECT_EQ(readAll(options.summary1099Path), bad);
    EXPECT_TRUE(processor->calls().empty());
}

TEST_F(Summary1099RunTest, A1099SummaryInWindowsCodePageLoads) {
    options.loadPayroll = false;
    options.load1099 = true;
    // "Baker Legal (LLP)" in the file, and a name with an e acute in
    // Windows-1252 that matches no vendor.
    writeFile(options.summary1099Path,
              ",Box 7: Nonemployee Compensation,TOTAL\r\nBaker Legal (LLP),10.00,10.00\r\nCaf\xE9,5.00,5.00\r\nTOTAL,"
              "15.00,15.00\r\n");
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(count("Misc1099"), 1);
    EXPECT_EQ(value("SELECT Box7 FROM Misc1099 WHERE Id = 2").asCurrency(), Currency::parse("10"));
}

}  // namespace
}  // namespace taxloom::testing
