#include "datastore/TextCleaners.h"

#include <gtest/gtest.h>

#include <random>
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
        // Letters of other scripts stay for the filing file to refuse by
        // name; dropping them filed "IT Consulting" under the payee's TIN.
        {"Σωκράτης IT Consulting", "Σωκράτης IT Consulting"},
        {"ул. Ленина 5", "ул Ленина 5"},
        {"北京 Trading", "北京 Trading"},
        // A tab or line break is a blank between words, never a joined word.
        {"12\tMain St", "12 Main St"},
        {"Suite 4 \t\r\n Floor 2", "Suite 4 Floor 2"},
        {"Two  blanks typed", "Two  blanks typed"},  // blanks as typed stay
        {"Harbor & Sons, Inc.", "Harbor Sons Inc"},  // "&" goes with one of its blanks
    };
    for (const auto& c : cases) EXPECT_EQ(CleanImportText(c.in), c.out) << c.in;
}

// The import keeps a name or address as people read it; the filing files
// fold it back to exactly what the import used to store, so they are
// written as before.
TEST(TextCleaners, KeptTextsFoldToWhatTheImportCleanedBefore) {
    const std::vector<Case> kept = {
        {"Bluestone Provisions, Inc.", "Bluestone Provisions, Inc."},
        {"P.O. Box 12", "P.O. Box 12"},
        {"Wholesale/Distributor Sample File", "Wholesale/Distributor Sample File"},
        {"ACME{2}, Inc.", "ACME, Inc."},  // the note goes
        {"  Line\r\nbreak\t ", "Line break"},
        {"Pe\u00A4a", "Pe\u00F1a"},
        {"", " "},
        {"{note}", " "},
    };
    for (const Case& c : kept) EXPECT_EQ(KeepImportText(c.in), c.out) << c.in;

    // Texts that try the steps where keeping and folding could part: notes
    // kept inside a text, signs between blanks, control characters, letters
    // of other scripts, signs no filing file writes.
    const std::vector<std::string> inputs = {"Bluestone Provisions, Inc.",
                                             "A{1}B{2}C",
                                             "x{y}z}",
                                             "{a}{b}",
                                             "Smith & Sons",
                                             "Smith  &  Sons",
                                             " . , ",
                                             "A . \u00A9 B",
                                             "A \u00A9 .B",
                                             "O'Malley-\u00D8deg\u00E5rd",
                                             "\u041C\u0438\u0440 & Co.",
                                             "a\x01\x02b",
                                             "\t",
                                             "P.O.\tBox\n\n12",
                                             "#12-B, Bldg. =7=",
                                             "\u00A4\u00A5",
                                             "\u00D7 x \u00F7",
                                             "a`b\\c",
                                             "{}"};
    for (const std::string& in : inputs) EXPECT_EQ(FoldImportedText(KeepImportText(in)), CleanImportText(in)) << in;
    std::mt19937 random(2026);
    const std::vector<std::string> pieces = {
        "A", "z", "7", " ", "  ", ".",  ",",  "'",  "/",    "\\",     "_",      "=",      "`",      "&",      "-",
        "#", "(", ")", "{", "}",  "\t", "\n", "\r", "\x7F", "\u00A4", "\u00F1", "\u00A9", "\u00D7", "\u03A3", "\u0301"};
    for (int i = 0; i < 20000; ++i) {
        std::string in;
        const int n = static_cast<int>(random() % 12);
        for (int k = 0; k < n; ++k) in += pieces[random() % pieces.size()];
        ASSERT_EQ(FoldImportedText(KeepImportText(in)), CleanImportText(in)) << "\"" << in << "\"";
    }

    // A text an earlier version cleaned already is filed as it stands; an
    // empty one stays empty.
    for (const std::string& in : inputs) {
        const std::string old = CleanImportText(in);
        EXPECT_EQ(FoldImportedText(old), old.empty() ? std::string() : old) << in;
    }
    EXPECT_EQ(FoldImportedText(""), "");
    // A name typed into the Employer window is folded the same way.
    EXPECT_EQ(FoldImportedText(" Smith & O'Neil, Inc.\n"), "Smith ONeil Inc");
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

// The payee's name keeps what a reader of the form needs; only the
// bracketed notes and the signs no filing file writes go.
TEST(TextCleaners, CleanImportPayeeName) {
    const std::vector<Case> cases = {
        {"O'Malley-Ødegård Plumbing", "O'Malley-Ødegård Plumbing"},
        {"Smith & Sons, Inc. (1099)", "Smith & Sons, Inc."},
        {"Jones-Lee {old} (2019)", "Jones-Lee"},
        {"\"Quoted\" Name", "\"Quoted\" Name"},
        {"Ann's Cafe/Bar #2", "Ann's Cafe/Bar #2"},
        {"Acme © Tools×", "Acme Tools"},   // no double blank where a sign went
        {"Pe\u00A4a\tCorp", "Peña Corp"},  // code page 437's ñ; a tab is a blank
        {"Σωκράτης IT", "Σωκράτης IT"},
        {"(all)", " "},
        {"", " "},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanImportPayeeName(c.in), c.out) << c.in;
}

TEST(TextCleaners, CleanImportName) {
    const std::vector<Case> cases = {
        {"Jo-Ann (2nd)", "Jo-Ann"},
        {"Nuñez-Peña", "Nuñez-Peña"},
        {"123", " "},
        {"A {x}BC", "A BC"},
        {"", " "},
        {"Muñoz", "Muñoz"},
        {"ÑANDU", "ÑANDU"},
        {"Zoë", "Zoë"},  // other letters stay
        {"O'Neil #3", "O'Neil"},
        {"Smith Jr.", "Smith Jr"},
        {"Ann\tMarie", "Ann Marie"},
        {"O'Neil-Smythe", "O'Neil-Smythe"},  // both signs of a name stay for the W-2 file
    };
    for (const auto& c : cases) EXPECT_EQ(CleanImportName(c.in), c.out) << c.in;
}

TEST(TextCleaners, StripBracketsQuoted) {
    EXPECT_EQ(StripBracketsQuoted("O'Neil Co (old)"), "O''Neil Co ");
    EXPECT_EQ(StripBracketsQuoted(""), "");
    EXPECT_EQ(StripBracketsQuoted(" A {b} (c) "), " A   ");
    EXPECT_EQ(StripBracketsQuoted("x) (y"), "x) (y");
}

TEST(TextCleaners, EmailAddressesAcceptedAndTheRuleARefusalBreaks) {
    // "" where the address is valid, else a word of the rule it breaks.
    const std::vector<Case> cases = {
        {"john.smith@example.com", ""},
        {"Payroll@Corp-Name.CO.UK", ""},
        {"a+b_c{x}~@host.org", ""},
        {"john@host.com.xyz", ""},
        // Today's top-level domains, which a fixed list refused.
        {"zoe@payroll.tech", ""},
        {"billing@ledger.app", ""},
        {"info@example.xyz", ""},
        {"ops@sub.domain.photography", ""},
        {"john.us@host", "no dot before its last word"},
        {"john@example.c", "not two letters or more"},
        {"john@example.c0m", "not two letters or more"},
        {"john@@example.com", "more than one at sign"},
        {"john@ex@ample.com", "more than one at sign"},
        {"johnexample.com", "no at sign"},
        {"john..smith@example.com", "two dots in a row"},
        {"john smith@example.com", "holds a blank"},
        {".john@example.com", "begins or ends with a dot"},
        {"john.@example.com", "beside the at sign"},
        {"john@.example.com", "beside the at sign"},
        {"john@example.com.", "begins or ends with a dot"},
        {"@example.com", "nothing stands before"},
        {"john@", "nothing stands after"},
        {"john@-example.com", "domain begins with"},
        {"john@example-.com", "beside a dot"},
        {"john@example.-co.uk", "beside a dot"},
        {"john-.smith@example.com", "beside a dot"},  // the rule holds before the at sign too
        {"o'neil@example.com", "sign \"'\" cannot stand"},
        {"john@exa_mple.com", "only letters, digits"},
        {"jo(hn)@example.com", "sign \"(\" cannot stand"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string problem = EmailAddressProblem(c.in);
        if (std::string(c.out).empty()) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(CheckEmailAddress(c.in), "pass");
        } else {
            EXPECT_NE(problem.find(c.out), std::string::npos) << problem;
            EXPECT_EQ(CheckEmailAddress(c.in), "fail");
        }
    }
}
