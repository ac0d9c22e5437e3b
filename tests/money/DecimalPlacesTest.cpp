// Texts with more decimals than an exact decimal holds: trailing zeros read
// as the value they pad, any other digit past the eighteenth decimal is
// refused rather than scaled past what the arithmetic can hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/money/Currency.h"

namespace {

using taxloom::Currency;
using taxloom::Decimal;

TEST(DecimalPlaces, ZerosPadAndOtherDigitsAreRefused) {
    const std::string zeros(60, '0');
    EXPECT_EQ(Currency::parse("1." + zeros).value().raw(), 10000);
    EXPECT_EQ(Currency::parse("0." + zeros).value().raw(), 0);
    EXPECT_EQ(Currency::parse("8.94" + zeros).value().raw(), 89400);
    EXPECT_EQ(Currency::parse("0.000000000000000001").value().raw(), 0);  // 18 decimals still fit
    for (const std::string& bad : {"0." + zeros + "1", std::string("1.0000000000000000001"), "-0." + zeros + "5"})
        EXPECT_FALSE(Currency::parse(bad)) << bad;
    EXPECT_FALSE(Decimal::parse("0." + zeros + "34"));
    EXPECT_EQ(Decimal::parse(".034" + zeros)->toString(), "0.034");
}

}  // namespace
