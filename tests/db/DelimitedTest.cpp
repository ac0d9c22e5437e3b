#include <gtest/gtest.h>

#include "platform/db/Delimited.h"
#include "platform/db/Table.h"

using namespace taxloom;
using namespace taxloom::db;

namespace {

struct DelimitedFixture : ::testing::Test {
    Database db;
    void SetUp() override {
        db.openFile(":memory:");
        Table t(db,
                TableDef{"Pay",
                         {{"Name", FieldType::String, 10}, {"TrxDt", FieldType::Date}, {"Amt", FieldType::Currency}},
                         {}});
        t.create();
    }
};

TEST(Delimited, ParsesQuotesDelimitersAndLineEnds) {
    auto recs = parseDelimited("a,\"b,c\",\"say \"\"hi\"\"\"\r\n,\"\",x\nlast,\"multi\nline\",", ',');
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0][1].value(), "b,c");
    EXPECT_EQ(recs[0][2].value(), "say \"hi\"");
    EXPECT_FALSE(recs[1][0].has_value());
    EXPECT_FALSE(recs[1][1].has_value());
    EXPECT_EQ(recs[1][2].value(), "x");
    EXPECT_EQ(recs[2][1].value(), "multi\nline");
    ASSERT_EQ(recs[2].size(), 3u);
    EXPECT_FALSE(recs[2][2].has_value());
}

TEST_F(DelimitedFixture, ImportsByHeaderNameWithDatesAndWidthCut) {
    ImportOptions o;
    o.byHeaderName = true;
    o.columns = {"Name", "TrxDt", "Amt"};
    o.dateColumns = {"TrxDt"};
    auto n =
        importDelimitedText(db, "Pay", "Amt,Name,TrxDt\r\n1572.37,O'Brien Longname,1/5/2021\r\n,x,12/31/2021\r\n", o);
    EXPECT_EQ(n, 2);
    Query q(db);
    q.setSql("SELECT Name, TrxDt, Amt FROM Pay ORDER BY TrxDt").open();
    ASSERT_EQ(q.recordCount(), 2u);
    EXPECT_EQ(q.rows()[0]["Name"].asString(), "O'Brien Lo");
    EXPECT_EQ(q.rows()[0]["TrxDt"].asString(), "2021-01-05");
    EXPECT_EQ(q.rows()[0]["Amt"].asCurrency(), Currency::parse("1572.37"));
    EXPECT_TRUE(q.rows()[1]["Amt"].isNull());
}

TEST_F(DelimitedFixture, BadDateRollsBackTheWholeImport) {
    ImportOptions o;
    o.columns = {"Name", "TrxDt", "Amt"};
    o.dateColumns = {"TrxDt"};
    EXPECT_THROW(importDelimitedText(db, "Pay", "h1,h2,h3\na,1/5/2021,1\nb,2/30/2021,2\n", o), DatabaseError);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM Pay").asInt(), 0);
}

TEST_F(DelimitedFixture, MissingHeaderColumnIsAnError) {
    ImportOptions o;
    o.byHeaderName = true;
    o.columns = {"Name", "Amt"};
    EXPECT_THROW(importDelimitedText(db, "Pay", "Name,Amount\na,1\n", o), DatabaseError);
}

TEST_F(DelimitedFixture, ExportQuotesTextsAndWritesPlainNumbers) {
    execSql(db, "INSERT INTO Pay VALUES (?, ?, ?)", {"Say \"A\"", "2021-03-31", 7000.0});
    execSql(db, "INSERT INTO Pay VALUES (?, ?, ?)", {Value(), "2021-04-01", 0.1});
    Query q(db);
    q.setSql("SELECT Name, TrxDt, Amt, 3 AS N FROM Pay ORDER BY TrxDt");
    EXPECT_EQ(
        exportDelimitedText(q, {'|', true}),
        "\"Name\"|\"TrxDt\"|\"Amt\"|\"N\"\r\n\"Say \"\"A\"\"\"|\"2021-03-31\"|7000|3\r\n|\"2021-04-01\"|0.1|3\r\n");
    q.setSql("SELECT Name FROM Pay WHERE 0");
    EXPECT_EQ(exportDelimitedText(q, {',', true}), "\"Name\"\r\n");
}

TEST(Delimited, NormalizesDates) {
    EXPECT_EQ(normalizeDate("1/5/2021").value(), "2021-01-05");
    EXPECT_EQ(normalizeDate("2021-1-5").value(), "2021-01-05");
    EXPECT_EQ(normalizeDate("12/31/2021 0:00:00").value(), "2021-12-31");
    EXPECT_EQ(normalizeDate("2/29/2020").value(), "2020-02-29");
    EXPECT_FALSE(normalizeDate("2/29/2021"));
    EXPECT_FALSE(normalizeDate("13/1/2021"));
    EXPECT_FALSE(normalizeDate("abc"));
}

}  // namespace
