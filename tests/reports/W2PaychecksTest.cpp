// The paychecks' states and local items, held apart from the wage lines.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "reports/w2/W2Paychecks.h"

namespace taxloom::testing {
namespace {

using w2build::PaycheckNames;

// The names of a paycheck as "S<emp>/<place>" and "L<emp>/<place>", from its
// slots.
std::vector<std::string> namesOf(const PaycheckNames& p, std::int64_t emp, std::uint32_t date) {
    std::vector<std::string> out;
    const auto [begin, end] = p.slotsOf(emp, date);
    for (const std::uint32_t* s = begin; s != end; ++s) {
        const bool local = *s & PaycheckNames::kLocal;
        const auto& slot = (local ? p.localSlots() : p.stateSlots()).at(*s & ~PaycheckNames::kLocal);
        out.push_back((local ? "L" : "S") + std::to_string(slot.first) + "/" + std::to_string(slot.second));
    }
    return out;
}

TEST(W2Paychecks, EachPaycheckFindsItsOwnNamesWhateverTheOrderTheyCameIn) {
    PaycheckNames p;
    // Name numbers as they came: states 0 "NY", 1 "NJ", 2 "KY"; local items
    // 0 "Yonkers", 1 "NY - City". Sorted: states KY, NJ, NY; items
    // "NY - City", "Yonkers".
    const std::vector<std::uint32_t> stateRank = {2, 1, 0}, localRank = {1, 0};
    p.addState(12, 3, 0);
    p.addLocal(10, 1, 0);
    p.addState(10, 1, 0);
    p.addState(-5, 1, 1);
    p.addState(10, 1, 0);  // a second withholding line of the same state
    p.addLocal(10, 1, 1);
    p.addState(10, 2, 1);
    p.addState(10, 1, 2);
    p.addState(12, 1, 1);
    p.finish(stateRank, localRank);

    using Slots = std::vector<std::pair<std::int64_t, std::uint32_t>>;
    EXPECT_EQ(p.stateSlots(), (Slots{{-5, 1}, {10, 0}, {10, 1}, {10, 2}, {12, 1}, {12, 2}}));
    EXPECT_EQ(p.localSlots(), (Slots{{10, 0}, {10, 1}}));

    const std::vector<std::tuple<std::int64_t, std::uint32_t, std::vector<std::string>>> cases = {
        {10, 1, {"S10/0", "S10/2", "L10/0", "L10/1"}},
        {10, 2, {"S10/1"}},
        {12, 1, {"S12/1"}},
        {12, 3, {"S12/2"}},
        {-5, 1, {"S-5/1"}},
        {10, 3, {}},  // a pay date the employee has no paycheck with names on
        {12, 2, {}},
        {11, 1, {}},  // an employee without any
    };
    for (const auto& [emp, date, names] : cases) EXPECT_EQ(namesOf(p, emp, date), names) << emp << " " << date;
}

TEST(W2Paychecks, NoPaycheckWithNames) {
    PaycheckNames p;
    p.finish({}, {});
    EXPECT_TRUE(p.stateSlots().empty());
    EXPECT_TRUE(namesOf(p, 1, 0).empty());
}

}  // namespace
}  // namespace taxloom::testing
