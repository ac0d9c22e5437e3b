// The W-2 build's sums held in little room give what the statements' money
// sum gives over the same values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "reports/w2/W2BuildSums.h"

namespace taxloom::testing {
namespace {

using db::Value;
using w2build::EmpKey;
using w2build::GroupedSums;

std::string shown(const Value& v) {
    return v.isNull() ? "NULL" : v.asString() + (v.isInteger() ? "i" : v.isReal() ? "r" : "t");
}

// The result of a sum, or the error it raises.
template <class Sum>
std::string resultOf(const Sum& sum) {
    try {
        return shown(sum.result());
    } catch (const db::DatabaseError&) {
        return "overflow";
    }
}

TEST(W2GroupedSums, EverySumEqualsTheMoneySumOfItsValues) {
    const std::int64_t nearMax = 900000000000000;  // 9e18 ten-thousandths: two go past 64 bits
    const std::vector<std::vector<Value>> cases = {
        {Value(12), Value(-2)},
        {Value(12.5), Value(0.25)},
        {Value(), Value()},  // NULL lines only: a NULL sum that exists
        {Value(), Value(3)},
        {Value("7.125"), Value(1)},
        {Value(nearMax), Value(nearMax), Value(-nearMax)},  // past 64 bits and back
        {Value(nearMax), Value(nearMax)},                   // past 64 bits at the end
        {Value(1e300)},                                     // too large for an amount
        {Value(-0.00005), Value(0.00005)},
    };
    GroupedSums<EmpKey> sums(2);
    sums.reserve(2);
    for (std::size_t k = 0; k < cases.size(); ++k)
        for (const auto& v : cases[k]) sums.add(EmpKey{false, static_cast<std::int64_t>(k)}, 1, v);
    // A sum taken apart and added whole counts the same.
    db::MoneySum part;
    part.add(Value(nearMax));
    sums.add(EmpKey{false, 0}, 0, part);
    sums.add(EmpKey{false, 0}, 0, part);
    sums.add(EmpKey{true, 0}, 0, Value(5));

    std::vector<std::string> expected, found;
    for (const auto& values : cases) {
        db::MoneySum reference;
        for (const auto& v : values) reference.add(v);
        expected.push_back(resultOf(reference));
    }
    sums.forEach(1, [&](const EmpKey&, const db::MoneySum& total) { found.push_back(resultOf(total)); });
    EXPECT_EQ(found, expected);
    EXPECT_EQ(expected[5], "900000000000000i");
    EXPECT_EQ(expected[2], "NULL");

    // Sum 0 exists for two keys only, the NULL key first.
    std::vector<std::string> first;
    sums.forEach(0, [&](const EmpKey& key, const db::MoneySum& total) {
        first.push_back((key.null ? std::string("NULL") : std::to_string(key.id)) + " " + resultOf(total));
    });
    EXPECT_EQ(first, (std::vector<std::string>{"NULL 5i", "0 overflow"}));
}

}  // namespace
}  // namespace taxloom::testing
