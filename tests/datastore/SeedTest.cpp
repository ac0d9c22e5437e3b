// The seed rows of a new database: the report list and COData.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "datastore/CreateTables.h"
#include "datastore/Seed.h"
#include "platform/db/Query.h"

using namespace taxloom;

namespace {

class Seeded : public ::testing::Test {
protected:
    void SetUp() override {
        db.openFile(":memory:");
        CreateAllTables(db);
    }
    db::Row state(int id) {
        db::Query q(db);
        q.setSql("SELECT * FROM States WHERE StateId = ?").bind(id).open();
        EXPECT_EQ(q.recordCount(), 1u) << id;
        return q.current();
    }
    std::vector<db::Row> rows(const std::string& sql) {
        db::Query q(db);
        q.setSql(sql).open();
        return q.rows();
    }
    db::Database db;
};

}  // namespace

TEST_F(Seeded, ReportNumbersFollowThePostalCodes) {
    auto all = rows("SELECT StateId, State FROM States ORDER BY rowid");
    ASSERT_EQ(all.size(), 57u);
    const char* codes[] = {"AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA",
                           "ID", "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS",
                           "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY", "OH", "OK", "OR", "PA",
                           "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY", "PR"};
    std::vector<std::string> stateCodes;
    for (int i = 0; i < 52; ++i) {
        EXPECT_EQ(all[i]["StateId"].asInt(), i + 1);
        EXPECT_EQ(all[i]["State"].asString(), codes[i]) << i + 1;
        if (i < 51) stateCodes.push_back(all[i]["State"].asString());
    }
    EXPECT_TRUE(std::is_sorted(stateCodes.begin(), stateCodes.end()));
    const int yearly[] = {100, 101, 102, 103, 1099};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(all[52 + k]["StateId"].asInt(), yearly[k]);
}

TEST_F(Seeded, StateRowsCarryTheirCodesWageBasesAndFilingCodes) {
    struct Expect {
        int id;
        const char* code;
        const char* state;
        const char* name;
        int image;
        int excess;
        const char* fed;
    };
    const Expect cases[] = {
        {1, "02", "AK", "Alaska", 1, 39500, ""},        {2, "01", "AL", "Alabama", 0, 8000, "01"},
        {6, "08", "CO", "Colorado", 5, 12600, "07"},  // FIPS and combined filing code differ
        {7, "09", "CT", "Connecticut", 6, 15000, "08"}, {8, "11", "DC", "District of Columbia", 48, 9000, ""},
        {15, "17", "IL", "Illinois", 12, 12960, ""},    {35, "36", "NY", "New York", 31, 11100, ""},
        {44, "48", "TX", "Texas", 43, 9000, ""},        {46, "51", "VA", "Virginia", 46, 8000, "51"},
        {47, "50", "VT", "Vermont", 45, 17600, "50"},   {48, "53", "WA", "Washington", 47, 47300, ""},
        {51, "56", "WY", "Wyoming", 51, 24700, ""},     {52, "PR", "PR", "Puerto Rico", 38, 7000, ""},
    };
    for (const auto& c : cases) {
        auto r = state(c.id);
        EXPECT_EQ(r["StateCode"].asString(), c.code) << c.id;
        EXPECT_EQ(r["State"].asString(), c.state) << c.id;
        EXPECT_EQ(r["StateName"].asString(), c.name) << c.id;
        EXPECT_EQ(r["Image"].asInt(), c.image) << c.id;
        EXPECT_EQ(r["Excess"].asInt(), c.excess) << c.id;
        EXPECT_EQ(r["FedState"].asString(), c.fed) << c.id;
        EXPECT_TRUE(r["Available"].asBool()) << c.id;
        EXPECT_TRUE(r["Visible"].asBool()) << c.id;
    }
    // A state without a combined filing code has none at all, so both ways
    // of asking agree.
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States WHERE FedState <> ''").asInt(),
              db::scalar(db, "SELECT count(*) FROM States WHERE FedState IS NOT NULL").asInt());
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States WHERE FedState IS NOT NULL").asInt(), 31);
}

TEST_F(Seeded, WageBaseExtremes) {
    auto low = rows(
        "SELECT State FROM States WHERE StateId <= 52 AND Excess = "
        "(SELECT min(Excess) FROM States WHERE StateId <= 52) ORDER BY State");
    std::vector<std::string> lowCodes;
    for (const auto& r : low) lowCodes.push_back(r["State"].asString());
    EXPECT_EQ(lowCodes, (std::vector<std::string>{"AZ", "CA", "FL", "PR", "TN"}));
    EXPECT_EQ(db::scalar(db, "SELECT min(Excess) FROM States WHERE StateId <= 52").asInt(), 7000);
    EXPECT_EQ(db::scalar(db, "SELECT State FROM States ORDER BY Excess DESC LIMIT 1").asString(), "WA");
}

TEST_F(Seeded, PicturesFollowTheStateNamesWithDistrictAfterWashington) {
    // The picture list: states and Puerto Rico by name, then the District of
    // Columbia right after Washington.
    auto all = rows("SELECT StateName, Image FROM States WHERE StateId <= 52");
    ASSERT_EQ(all.size(), 52u);
    std::vector<std::string> names;
    for (const auto& r : all)
        if (r["StateName"].asString() != "District of Columbia") names.push_back(r["StateName"].asString());
    std::sort(names.begin(), names.end());
    auto wa = std::find(names.begin(), names.end(), "Washington");
    names.insert(wa + 1, "District of Columbia");
    for (const auto& r : all) {
        auto pos = std::find(names.begin(), names.end(), r["StateName"].asString()) - names.begin();
        EXPECT_EQ(r["Image"].asInt(), pos) << r["StateName"].asString();
    }
}

TEST_F(Seeded, YearlyRowsAreNeitherAvailableNorVisible) {
    struct Expect {
        int id;
        const char* code;
        const char* state;
        const char* name;
    };
    const Expect cases[] = {{100, "W2", "W2", "W2 Reports"},
                            {101, "EZ", "EZ", "940-EZ"},
                            {102, "C3", "Co1093", "CO 1093"},
                            {103, "C4", "Co1094", "CO 1094"},
                            {1099, "M1", "Misc1099", "1099 Misc"}};
    for (const auto& c : cases) {
        auto r = state(c.id);
        EXPECT_EQ(r["StateCode"].asString(), c.code);
        EXPECT_EQ(r["State"].asString(), c.state);
        EXPECT_EQ(r["StateName"].asString(), c.name);
        EXPECT_TRUE(r["Image"].isNull()) << c.id;
        EXPECT_EQ(r["Excess"].asInt(), 0);
        EXPECT_FALSE(r["Available"].asBool());
        EXPECT_FALSE(r["Visible"].asBool());
        EXPECT_TRUE(r["FedState"].isNull());
    }
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States WHERE Visible = 1").asInt(), 52);
    EXPECT_EQ(db::scalar(db, "SELECT max(StateId) FROM States WHERE Visible = 1").asInt(), 52);
    EXPECT_EQ(db::scalar(db, "SELECT count(DISTINCT Image) FROM States").asInt(), 52);
}

TEST_F(Seeded, CODataHoldsItsSixteenRowsInOrder) {
    auto all = rows("SELECT Type, Yr2005, Yr2006, Yr2007 FROM COData ORDER BY rowid");
    ASSERT_EQ(all.size(), 16u);
    struct Expect {
        const char* type;
        int a, b, c;
    };
    const Expect expect[] = {{"Q1", 3, 1, 9},  {"Q2", 7, 5, 3},  {"Q3", 1, 9, 7},  {"Q4", 1, 9, 7},
                             {"Jan", 1, 0, 9}, {"Feb", 0, 9, 8}, {"Mar", 9, 8, 7}, {"Apr", 8, 7, 6},
                             {"May", 7, 6, 5}, {"Jun", 6, 5, 4}, {"Jul", 5, 4, 3}, {"Aug", 4, 3, 2},
                             {"Sep", 3, 2, 1}, {"Oct", 0, 9, 8}, {"Nov", 9, 8, 7}, {"Dec", 8, 7, 6}};
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(all[i]["Type"].asString(), expect[i].type);
        EXPECT_EQ(all[i]["Yr2005"].asInt(), expect[i].a) << expect[i].type;
        EXPECT_EQ(all[i]["Yr2006"].asInt(), expect[i].b) << expect[i].type;
        EXPECT_EQ(all[i]["Yr2007"].asInt(), expect[i].c) << expect[i].type;
    }
}

TEST_F(Seeded, FillingAgainReplacesTheRows) {
    db.exec("UPDATE States SET Visible = 0; INSERT INTO COData (Type) VALUES ('X');");
    FillCOData(db);
    FillStates(db);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM COData").asInt(), 16);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States").asInt(), 57);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM States WHERE Visible = 1").asInt(), 52);
}
