// The W-2 codes a clerk gives items and employees: kept per employer in the
// settings file, read back as written, and refused where they are no codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "platform/ini/IniFile.h"
#include "reports/w2/W2ItemCodes.h"

namespace taxloom::test {
namespace {

class W2ItemCodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        file = std::filesystem::temp_directory_path() /
               ("taxloom-w2codes-" + std::to_string(::getpid()) + "-" + std::to_string(rd()) + ".ini");
    }
    void TearDown() override { std::filesystem::remove(file); }
    std::filesystem::path file;
};

TEST_F(W2ItemCodesTest, EachEmployerKeepsItsOwnCodes) {
    W2Codes a;
    a.items = {{"OT Premium | 1.5x", "TT", ""},
               {"Tips In", "", "101"},
               {"Cash Tips 26", "TP", "205"},
               {"Overtime", "TT", "", true}};
    a.employees = {{"Omar Lee", "205 101"}};
    W2Codes b;
    b.items = {{"Trump Acct", "TA", ""}};
    {
        IniFile ini(file);
        WriteW2Codes(ini, "12-3456789", a);
        WriteW2Codes(ini, "98-7654321", b);
    }
    IniFile ini(file);
    std::vector<std::string> problems;
    W2Codes r = ReadW2Codes(ini, "12-3456789", &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].item, "OT Premium | 1.5x");  // a bar in the name is kept
    EXPECT_EQ(r.items[0].box12, "TT");
    EXPECT_FALSE(r.items[0].timeAndAHalf);  // the premium only
    EXPECT_EQ(r.items[3].box12, "TT");
    EXPECT_TRUE(r.items[3].timeAndAHalf);
    EXPECT_EQ(r.items[1].occupation, "101");
    EXPECT_EQ(r.items[2].box12, "TP");
    EXPECT_EQ(r.items[2].occupation, "205");
    ASSERT_EQ(r.employees.size(), 1u);
    EXPECT_EQ(r.employees[0].occupations, "205 101");
    ASSERT_EQ(ReadW2Codes(ini, "98-7654321").items.size(), 1u);
    EXPECT_TRUE(ReadW2Codes(ini, "11-1111111").items.empty());

    // Writing again replaces the employer's codes, and only his.
    IniFile again(file);
    WriteW2Codes(again, "12-3456789", W2Codes{});
    EXPECT_TRUE(ReadW2Codes(IniFile(file), "12-3456789").items.empty());
    EXPECT_EQ(ReadW2Codes(IniFile(file), "98-7654321").items.size(), 1u);
}

TEST_F(W2ItemCodesTest, WhatIsNoCodeIsRefusedOnWritingAndLeftOutOnReading) {
    struct Case {
        W2Codes codes;
        const char* why;
    };
    const std::vector<Case> refused = {
        {{{{"OT", "TS", ""}}, {}}, "no box 12 code"},
        {{{{"Tips", "", "10"}}, {}}, "three digits"},
        {{{{"Tips", "", "1O1"}}, {}}, "three digits"},
        {{{{"", "TP", ""}}, {}}, "a name of one line"},
        {{{{"Tips\nIn", "TP", ""}}, {}}, "a name of one line"},
        {{{}, {{"Omar", "205 101 310"}}}, "one or two"},
        {{{}, {{"Omar", "205 205"}}}, "named twice"},
        {{{}, {{"Omar", ""}}}, "three digits"},
        {{{{"Tips", "TP", "", true}}, {}}, "only an overtime item (TT)"},
    };
    for (const auto& c : refused) {
        IniFile ini(file);
        try {
            WriteW2Codes(ini, "12-3456789", c.codes);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing was written
    EXPECT_THROW(
        {
            IniFile ini(file);
            WriteW2Codes(ini, " ", W2Codes{});
        },
        std::invalid_argument);

    // Entries typed into the file by hand that are no codes are named.
    {
        IniFile ini(file);
        ini.writeString("W2 Codes 12-3456789", "Item1", "TT||OT Premium");
        ini.writeString("W2 Codes 12-3456789", "Item2", "XX||Bonus");
        ini.writeString("W2 Codes 12-3456789", "Item3", "TP");
        ini.writeString("W2 Codes 12-3456789", "Employee1", "12|Omar Lee");
    }
    std::vector<std::string> problems;
    W2Codes r = ReadW2Codes(IniFile(file), "12-3456789", &problems);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].item, "OT Premium");
    EXPECT_TRUE(r.employees.empty());
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("Item2=XX||Bonus"), std::string::npos) << problems[0];
}

// Box 12 TT is the premium: a premium-only item's lines whole, one third of
// a time-and-a-half item's, taken once of the year's sum to the nearest cent.
TEST(QualifiedOvertime, ThePremiumOfEachKindOfItem) {
    struct Case {
        const char *premium, *whole, *tt;
    };
    for (const Case& c : {Case{"180.50", "0", "180.50"}, Case{"0", "831.69", "277.23"}, Case{"0", "100", "33.33"},
                          Case{"0", "200", "66.67"}, Case{"0", "0.05", "0.02"}, Case{"0", "0.04", "0.01"},
                          Case{"10", "931.69", "320.56"}, Case{"0", "-100", "-33.33"}}) {
        EXPECT_EQ(QualifiedOvertimePremium(*Currency::parse(c.premium), *Currency::parse(c.whole)),
                  *Currency::parse(c.tt))
            << c.premium << " + a third of " << c.whole;
    }
}

TEST(QualifiedOvertime, TaxItemTypes) {
    for (const char* t : {"Federal Tax", "State Withholding Tax", "State Unemployment Tax", "Other Tax", "Local Tax",
                          "State Disability Tax", "Social Security", "Medicare", "Federal Withholding"})
        EXPECT_TRUE(IsW2TaxItemType(t)) << t;
    for (const char* t : {"Hourly Wage", "Yearly Salary", "Addition", "Deduction", "Company Contribution", "Bonus", ""})
        EXPECT_FALSE(IsW2TaxItemType(t)) << t;
}

}  // namespace
}  // namespace taxloom::test
