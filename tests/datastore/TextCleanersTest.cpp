#include "datastore/TextCleaners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace taxloom;

namespace {
struct Case {
    const char* in;
    const char* out;
};
}  // namespace

TEST(TextCleaners, CleanImportText) {
    const std::vector<Case> cases = {
        {"ACME{2}, Inc.", "ACME Inc"},
        {"Smith&Sons", "SmithSons"},
        {"", " "},
        {"   ", " "},
        {"{only braces}", " "},
        {"Main St. (Suite 5)", "Main St Suite 5"},  // parentheses are not a dropped part here
        {"O'Brien-Smith, LLC", "OBrien-Smith LLC"},
        {"Pe\u00A4a Corp", "Peña Corp"},  // code page 437's ñ
        {"\u00A5u\u00A4ez", "Ñuñez"},
        {"418 Peña Street", "418 Peña Street"},  // letters with diacritics stay
        {"Dvořák Straße 12-B", "Dvořák Straße 12-B"},
        {"Café #1 ©×", "Café 1"},                // signs go
        {"&&", ""},                              // not empty before the last step, empty after
        {"A{x}B{y}C", "AxBC"},                   // only the last pair goes; other braces are removed as characters
        {"Tail} then {head", "Tail then head"},  // closing before opening: nothing dropped
    };
    for (const auto& c : cases) EXPECT_EQ(CleanImportText(c.in), c.out) << c.in;
}

TEST(TextCleaners, CleanImportTextNoParens) {
    const std::vector<Case> cases = {
        {"Smith&Sons (USA)", "Smith&Sons"},
        {"Jones-Lee {old} (2019)", "Jones-Lee"},
        {"\"Quoted\" Name", "Quoted Name"},
        {"Ann's Cafe/Bar", "Anns CafeBar"},
        {"(all)", " "},
        {"", " "},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanImportTextNoParens(c.in), c.out) << c.in;
}

TEST(TextCleaners, CleanImportName) {
    const std::vector<Case> cases = {
        {"Jo-Ann (2nd)", "Jo-Ann"}, {"Nuñez-Peña", "Nuñez-Peña"}, {"123", " "},   {"A {x}BC", "A BC"}, {"", " "},
        {"Muñoz", "Muñoz"},         {"ÑANDU", "ÑANDU"},           {"Zoë", "Zoë"},  // other letters stay
        {"O'Neil #3", "ONeil"},     {"Smith Jr.", "Smith Jr"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanImportName(c.in), c.out) << c.in;
}

TEST(TextCleaners, StripBracketsQuoted) {
    EXPECT_EQ(StripBracketsQuoted("O'Neil Co (old)"), "O''Neil Co ");
    EXPECT_EQ(StripBracketsQuoted(""), "");
    EXPECT_EQ(StripBracketsQuoted(" A {b} (c) "), " A   ");
    EXPECT_EQ(StripBracketsQuoted("x) (y"), "x) (y");
}

TEST(TextCleaners, CheckEmailAddress) {
    const std::vector<Case> cases = {
        {"john.smith@example.com", "pass"},
        {"Payroll@Corp-Name.CO.UK", "pass"},
        {"a+b_c{x}~@host.org", "pass"},
        {"john@host.com.xyz", "pass"},  // an unlisted last word after a listed one
        {"john.us@host", "pass"},       // the listed word may stand before the at sign
        {"john@@example.com", "fail"},
        {"john@ex@ample.com", "fail"},
        {"johnexample.com", "fail"},
        {"john..smith@example.com", "fail"},
        {"john smith@example.com", "fail"},
        {".john@example.com", "fail"},
        {"john.@example.com", "fail"},
        {"john@.example.com", "fail"},
        {"john@example.com.", "fail"},
        {"@example.com", "fail"},
        {"john@-example.com", "fail"},
        {"john@example-.com", "fail"},
        {"john@example.-co.uk", "fail"},
        {"john-.smith@example.com", "fail"},  // the rule holds before the at sign too
        {"o'neil@example.com", "fail"},
        {"john@example.xyz", "fail"},  // the only domain word is not listed
        {"john@exa_mple.com", "fail"},
        {"jo(hn)@example.com", "fail"},
        {"", "fail"},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckEmailAddress(c.in), c.out) << c.in;
}
