#include <gtest/gtest.h>

#include "platform/report/DisplayFormat.h"

using taxloom::db::Value;
using namespace taxloom::report;

namespace {

struct FormatCase {
    const char* value;
    const char* format;
    const char* expected;
};

class TextFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextFormat, FormatsTextValues) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatText(c.value, c.format), c.expected) << "value \"" << c.value << "\" format \"" << c.format << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, TextFormat,
    ::testing::Values(
        // Grouping and fixed decimals, as amounts print on reports.
        FormatCase{"1234.5", "#,##0.00", "1,234.50"}, FormatCase{"1234567.891", "#,##0.00", "1,234,567.89"},
        FormatCase{"100", "#,##0.00", "100.00"}, FormatCase{"999", "#,##0.00", "999.00"},
        FormatCase{"0", "#,##0.00", "0.00"}, FormatCase{"-1234.5", "#,##0.00", "-1,234.50"},
        // Halves round away from zero from the four-decimal amount, never through binary floats.
        FormatCase{"2.345", "#,##0.00", "2.35"}, FormatCase{"0.005", "#,##0.00", "0.01"},
        FormatCase{"-0.005", "#,##0.00", "-0.01"}, FormatCase{"732.6315", "#,##0.00", "732.63"},
        FormatCase{"1.0049", "#,##0.00", "1.00"}, FormatCase{"999999999.995", "#,##0.00", "1,000,000,000.00"},
        FormatCase{"-0.004", "#,##0.00", "0.00"},  // no "-0.00"
        // Sections: negative in parentheses, empty zero section leaves a blank box.
        FormatCase{"-12.5", "#,##0.00;(#,##0.00)", "(12.50)"}, FormatCase{"12.5", "#,##0.00;(#,##0.00)", "12.50"},
        FormatCase{"0", "#,##0.00;-#,##0.00;", ""}, FormatCase{"0.004", "#,##0.00;-#,##0.00;", ""},
        FormatCase{"0.005", "#,##0.00;-#,##0.00;", "0.01"}, FormatCase{"0", "#,##0.00;-#,##0.00;-", "-"},
        // Literals, optional digits, integers.
        FormatCase{"100", "$#,##0.00", "$100.00"}, FormatCase{"0.5", "#.00", ".50"}, FormatCase{"74.5", "0", "75"},
        FormatCase{"12.3456", "0.####", "12.3456"}, FormatCase{"12.3", "0.0#", "12.3"},
        FormatCase{"12", "0.0#", "12.0"}, FormatCase{"12345", "#.####;-#.####;", "12345"},
        FormatCase{"1234567", "0", "1234567"},
        // Texts in the general number format come back formatted; texts that are no number stay as they are.
        FormatCase{"1,234.5", "#,##0.00", "1,234.50"}, FormatCase{"Acme", "#,##0.00", "Acme"},
        FormatCase{"", "#,##0.00", ""}, FormatCase{"XXX-XX-6789", "#,##0.00", "XXX-XX-6789"},
        FormatCase{"12-3456789", "#,##0.00", "12-3456789"}, FormatCase{"1 234", "#,##0.00", "1 234"},
        // No format: the text as it stands.
        FormatCase{"0.075", "", "0.075"}));

TEST(ValueFormat, DatabaseValuesAreExact) {
    EXPECT_EQ(formatValue(Value(1234), "#,##0.00"), "1,234.00");
    EXPECT_EQ(formatValue(Value(0.1 + 0.2), "#,##0.00"), "0.30");
    EXPECT_EQ(formatValue(Value(2.675), "#,##0.00"), "2.68");  // the double 2.67499... is read as the amount 2.675
    EXPECT_EQ(formatValue(Value(-15.0), "#,##0.00;(#,##0.00);"), "(15.00)");
    EXPECT_EQ(formatValue(Value(), "#,##0.00"), "");
    EXPECT_EQ(formatValue(Value(1234.5), ""), "1234.5");
    EXPECT_EQ(formatValue(Value(7), ""), "7");
    EXPECT_EQ(formatValue(Value("X"), "#,##0.00"), "X");
}

TEST(QuotedText, RoundTripsThroughTheStringExpression) {
    EXPECT_EQ(quotedText("Acme Inc."), "'Acme Inc.'");
    EXPECT_EQ(quotedText(""), "''");
    EXPECT_EQ(quotedText("O'Brien's Feed"), "'O''Brien''s Feed'");
    for (const char* text : {"Acme Inc.", "", "O'Brien's Feed", "'", "''", "4/21", "75"})
        EXPECT_EQ(expressionText(quotedText(text)), text) << text;
}

TEST(QuotedText, ExpressionsThatAreNoStringConstant) {
    EXPECT_EQ(expressionText("plain"), "plain");
    EXPECT_EQ(expressionText("12.5"), "12.5");
    // A quote left undoubled inside still shows what the constant holds.
    EXPECT_EQ(expressionText("'O'Brien'"), "O'Brien");
    EXPECT_EQ(expressionText("'"), "'");
}

}  // namespace
