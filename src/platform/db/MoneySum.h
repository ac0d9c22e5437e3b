#pragma once
// The money sum of the statements (sum() over amounts, exact in
// ten-thousandths) taken in the program: the same arithmetic and the same
// result type, so that a sum taken here equals the one a statement gives
// over the same values.
#include <cstdint>

#include "platform/db/Value.h"

namespace taxloom::db {

class MoneySum {
public:
    // One value as a statement would read it; NULL is passed over.
    void add(const Value& value);
    // The values of another sum, as if each had been added here.
    void add(const MoneySum& other);
    // What sum() gives: NULL when no value was added, a whole number when
    // every value was one and the total is whole, else a real. Throws
    // DatabaseError on an amount too large to be held exactly.
    Value result() const;

    // The sum in 64 bits of ten-thousandths and a byte of flags, for holding
    // many sums in little room. pack() is false where the sum does not fit
    // (beyond 64 bits, or past an overflow); unpack() gives the sum back.
    struct Packed {
        std::int64_t raw = 0;
        std::uint8_t flags = 0;  // kAny, kReal
    };
    static constexpr std::uint8_t kAny = 1, kReal = 2;
    bool pack(Packed& out) const;
    static MoneySum unpack(const Packed& packed);

private:
    std::uint64_t lo_ = 0;
    std::int64_t hi_ = 0;
    bool any_ = false;
    bool real_ = false;
    bool overflow_ = false;
};

}  // namespace taxloom::db
