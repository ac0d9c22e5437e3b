#pragma once
// The paychecks of a period that carry state withholding or local tax, with
// the states and local items each carries: a paycheck's wages count toward
// every state it withholds for and every local item it carries. They are
// read before the wage lines, so that each wage line is added at once to
// the sums of its employee's states and local items, and no paycheck's
// lines wait in memory for its withholding line (a year of a large payroll
// has about a million paychecks, and its lines come grouped by payroll item,
// not by paycheck).
//
// Held as flat arrays: a paycheck is its pay date's number and where its
// names begin, an (employee, name) pair is a slot with its own sums.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace taxloom::w2build {

class PaycheckNames {
public:
    // A state or a local item of a paycheck, by the numbers the caller gives
    // pay dates and names. The same name twice on one paycheck counts once.
    void addState(std::int64_t emp, std::uint32_t date, std::uint32_t name) { raw_.push_back({emp, date, name}); }
    void addLocal(std::int64_t emp, std::uint32_t date, std::uint32_t name) {
        raw_.push_back({emp, date, name | kLocal});
    }

    // Done adding: `stateRank` and `localRank` give each name number its
    // place among the sorted names. The slots are numbered in the order of
    // employee and that place, states and local items apart.
    void finish(const std::vector<std::uint32_t>& stateRank, const std::vector<std::uint32_t>& localRank);

    // The slots of a paycheck, each with kLocal set for a local item's; an
    // empty range when the paycheck carries no name.
    std::pair<const std::uint32_t*, const std::uint32_t*> slotsOf(std::int64_t emp, std::uint32_t date) const;

    // Employee and name place of each slot, in slot order.
    const std::vector<std::pair<std::int64_t, std::uint32_t>>& stateSlots() const { return stateSlots_; }
    const std::vector<std::pair<std::int64_t, std::uint32_t>>& localSlots() const { return localSlots_; }

    static constexpr std::uint32_t kLocal = 0x80000000u;

private:
    struct Raw {
        std::int64_t emp;
        std::uint32_t date, code;
    };
    struct Check {
        std::uint32_t date, first;  // first: where its slots begin in slots_
    };
    std::vector<Raw> raw_;
    std::vector<std::pair<std::int64_t, std::uint32_t>> stateSlots_, localSlots_;
    std::unordered_map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> checksOf_;  // employee: [begin, end)
    std::vector<Check> checks_;  // by employee, then pay date; one past the last closes the slots
    std::vector<std::uint32_t> slots_;
};

}  // namespace taxloom::w2build
