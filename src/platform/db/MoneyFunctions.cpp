// Exact money in SQL: amounts are REAL in the tables, so the built-in sum and
// total would add binary fractions (five pay lines making 7000.00 would not
// compare equal to 7000). These replacements round every value to
// ten-thousandths and add integers.
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/MoneySum.h"
#include "platform/money/Currency.h"

namespace taxloom::db {

namespace {

// Below this a value times 10000 stays under 2^53, where llround is exact;
// larger values go through their decimal text.
constexpr double kMaxExact = 9.0e11;

enum class Raw { Null, Ok, Overflow };

// Ten-thousandths of a value. A text that is no number counts as 0, as
// SQLite's sum does; a value too large to be held as an exact amount is an
// overflow, never a wrapped or zeroed amount.
Raw realToRaw(double d, __int128& raw) {
    if (std::fabs(d) < kMaxExact) {
        raw = std::llround(d * 10000.0);
        return Raw::Ok;
    }
    try {
        raw = Currency::fromDouble(d).raw();
    } catch (const std::exception&) {
        return Raw::Overflow;  // also an infinity
    }
    return Raw::Ok;
}

Raw textToRaw(std::string_view text, __int128& raw) {
    auto c = Currency::parse(text);
    if (c) raw = c->raw();
    else raw = 0;
    // A number too large for an amount is not "no number".
    if (!c && Decimal::parse(text)) return Raw::Overflow;
    return Raw::Ok;
}

Raw toRaw(sqlite3_value* v, __int128& raw, bool& isReal) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return Raw::Null;
        case SQLITE_INTEGER:
            raw = (__int128)sqlite3_value_int64(v) * 10000;
            return Raw::Ok;
        case SQLITE_FLOAT:
            isReal = true;
            return realToRaw(sqlite3_value_double(v), raw);
        default: {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            isReal = true;
            return textToRaw(std::string_view(t ? t : ""), raw);
        }
    }
}

// The same for a value read into the program.
Raw toRaw(const Value& v, __int128& raw, bool& isReal) {
    if (v.isNull()) return Raw::Null;
    if (v.isInteger()) {
        raw = (__int128)v.asInt() * 10000;
        return Raw::Ok;
    }
    isReal = true;
    if (v.isReal()) return realToRaw(v.asDouble(), raw);
    return textToRaw(std::get<std::string>(v.raw()).c_str(), raw);
}

constexpr const char* kOverflow = "amount overflow: a value is too large to be held as an exact amount";

bool fitsRaw(__int128 raw) { return raw <= INT64_MAX && raw >= INT64_MIN; }

// The running sum lives in SQLite's aggregate context, which is only 8-byte
// aligned: the 128-bit total is kept as two 64-bit halves.
struct SumState {
    std::uint64_t lo;
    std::int64_t hi;
    bool any;
    bool real;
    bool overflow;
    __int128 get() const { return (__int128)((unsigned __int128)(std::uint64_t)hi << 64 | lo); }
    void set(__int128 v) {
        lo = static_cast<std::uint64_t>(v);
        hi = static_cast<std::int64_t>(v >> 64);
    }
};

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s) return;
    __int128 raw = 0;
    bool real = false;
    Raw r = toRaw(argv[0], raw, real);
    if (r == Raw::Null) return;
    if (r == Raw::Overflow) s->overflow = true;
    else s->set(s->get() + raw);
    s->any = true;
    s->real |= real;
}

void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s) return;
    __int128 raw = 0;
    bool real = false;
    if (toRaw(argv[0], raw, real) != Raw::Ok) return;
    s->set(s->get() - raw);
}

void resultRaw(sqlite3_context* ctx, __int128 raw, bool real) {
    if (!fitsRaw(raw)) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    if (!real && raw % 10000 == 0) sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(raw / 10000));
    else sqlite3_result_double(ctx, static_cast<double>(static_cast<std::int64_t>(raw)) / 10000.0);
}

void sumValue(sqlite3_context* ctx) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        sqlite3_result_null(ctx);
        return;
    }
    if (s->overflow) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    resultRaw(ctx, s->get(), s->real);
}

void totalValue(sqlite3_context* ctx) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (s && s->overflow) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    __int128 raw = s ? s->get() : 0;
    if (!fitsRaw(raw)) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    sqlite3_result_double(ctx, static_cast<double>(static_cast<std::int64_t>(raw)) / 10000.0);
}

// The value of a money function's first argument as an amount: false when
// the result is already set (NULL, or an error for a value out of range).
bool amountArg(sqlite3_context* ctx, sqlite3_value* v, Currency& out) {
    __int128 raw = 0;
    bool real = false;
    Raw r = toRaw(v, raw, real);
    if (r == Raw::Null) {
        sqlite3_result_null(ctx);
        return false;
    }
    if (r == Raw::Overflow || !fitsRaw(raw)) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return false;
    }
    out = Currency::fromRaw(static_cast<std::int64_t>(raw));
    return true;
}

int decimalsArg(int argc, sqlite3_value** argv) {
    if (argc < 2 || sqlite3_value_type(argv[1]) == SQLITE_NULL) return 2;
    int n = sqlite3_value_int(argv[1]);
    return n < 0 ? 0 : (n > 4 ? 4 : n);
}

std::int64_t pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

Decimal factorOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return Decimal{sqlite3_value_int64(v), 0};
        case SQLITE_FLOAT:
            return Decimal::fromDouble(sqlite3_value_double(v));
        default: {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            return Decimal::parse(t ? t : "").value_or(Decimal{});
        }
    }
}

// money_mul(amount, factor): the product rounded half to even at four decimals.
void moneyMul(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Currency amount;
    if (!amountArg(ctx, argv[0], amount)) return;
    try {
        sqlite3_result_double(ctx, (amount * factorOf(argv[1])).toDouble());
    } catch (const std::exception&) {
        sqlite3_result_error(ctx, kOverflow, -1);
    }
}

// money_round(amount [, decimals=2]): half away from zero.
void moneyRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Currency amount;
    if (!amountArg(ctx, argv[0], amount)) return;
    std::int64_t unit = pow10(4 - decimalsArg(argc, argv));
    try {
        std::int64_t q = roundHalfAwayDiv(amount.raw(), unit);
        sqlite3_result_double(ctx, (Currency::fromRaw(q) * unit).toDouble());
    } catch (const std::exception&) {
        sqlite3_result_error(ctx, kOverflow, -1);
    }
}

// money_trunc(amount [, decimals=2]): toward zero, from the four-decimal value.
void moneyTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Currency amount;
    if (!amountArg(ctx, argv[0], amount)) return;
    std::int64_t unit = pow10(4 - decimalsArg(argc, argv));
    sqlite3_result_double(ctx, Currency::fromRaw(amount.raw() / unit * unit).toDouble());
}

// money_text(amount [, decimals=2]): "1234.50", "." as separator.
void moneyText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Currency amount;
    if (!amountArg(ctx, argv[0], amount)) return;
    try {
        std::string s = amount.toString(decimalsArg(argc, argv));
        sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } catch (const std::exception&) {
        sqlite3_result_error(ctx, kOverflow, -1);
    }
}

// money_cents(amount): whole cents, half away from zero, as an integer.
void moneyCents(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Currency amount;
    if (!amountArg(ctx, argv[0], amount)) return;
    sqlite3_result_int64(ctx, amount.roundedCents());
}

// money(x): the value as an exact amount of four decimals.
void moneyValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Currency amount;
    if (!amountArg(ctx, argv[0], amount)) return;
    sqlite3_result_double(ctx, amount.toDouble());
}

}  // namespace

void MoneySum::add(const Value& value) {
    __int128 raw = 0;
    bool real = false;
    Raw r = toRaw(value, raw, real);
    if (r == Raw::Null) return;
    if (r == Raw::Overflow) {
        overflow_ = true;
    } else {
        __int128 total = (__int128)((unsigned __int128)(std::uint64_t)hi_ << 64 | lo_) + raw;
        lo_ = static_cast<std::uint64_t>(total);
        hi_ = static_cast<std::int64_t>(total >> 64);
    }
    any_ = true;
    real_ |= real;
}

void MoneySum::add(const MoneySum& other) {
    const __int128 mine = (__int128)((unsigned __int128)(std::uint64_t)hi_ << 64 | lo_);
    const __int128 theirs = (__int128)((unsigned __int128)(std::uint64_t)other.hi_ << 64 | other.lo_);
    const __int128 total = mine + theirs;
    lo_ = static_cast<std::uint64_t>(total);
    hi_ = static_cast<std::int64_t>(total >> 64);
    any_ |= other.any_;
    real_ |= other.real_;
    overflow_ |= other.overflow_;
}

Value MoneySum::result() const {
    if (!any_) return Value();
    const __int128 raw = (__int128)((unsigned __int128)(std::uint64_t)hi_ << 64 | lo_);
    if (overflow_ || !fitsRaw(raw)) throw DatabaseError(SQLITE_ERROR, kOverflow);
    if (!real_ && raw % 10000 == 0) return Value(static_cast<long long>(raw / 10000));
    return Value(static_cast<double>(static_cast<std::int64_t>(raw)) / 10000.0);
}

bool MoneySum::pack(Packed& out) const {
    const __int128 raw = (__int128)((unsigned __int128)(std::uint64_t)hi_ << 64 | lo_);
    if (overflow_ || !fitsRaw(raw)) return false;
    out.raw = static_cast<std::int64_t>(raw);
    out.flags = static_cast<std::uint8_t>((any_ ? kAny : 0) | (real_ ? kReal : 0));
    return true;
}

MoneySum MoneySum::unpack(const Packed& packed) {
    MoneySum sum;
    const __int128 raw = packed.raw;
    sum.lo_ = static_cast<std::uint64_t>(raw);
    sum.hi_ = static_cast<std::int64_t>(raw >> 64);
    sum.any_ = packed.flags & kAny;
    sum.real_ = packed.flags & kReal;
    return sum;
}

void registerMoneyFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    auto check = [](int rc, const char* name) {
        if (rc != SQLITE_OK) throw DatabaseError(rc, std::string("Cannot register ") + name);
    };
    check(
        sqlite3_create_window_function(db, "sum", 1, flags, nullptr, sumStep, sumValue, sumValue, sumInverse, nullptr),
        "sum");
    check(sqlite3_create_window_function(db, "total", 1, flags, nullptr, sumStep, totalValue, totalValue, sumInverse,
                                         nullptr),
          "total");
    check(sqlite3_create_function(db, "money_mul", 2, flags, nullptr, moneyMul, nullptr, nullptr), "money_mul");
    for (int n : {1, 2}) {
        check(sqlite3_create_function(db, "money_round", n, flags, nullptr, moneyRound, nullptr, nullptr),
              "money_round");
        check(sqlite3_create_function(db, "money_trunc", n, flags, nullptr, moneyTrunc, nullptr, nullptr),
              "money_trunc");
        check(sqlite3_create_function(db, "money_text", n, flags, nullptr, moneyText, nullptr, nullptr), "money_text");
    }
    check(sqlite3_create_function(db, "money_cents", 1, flags, nullptr, moneyCents, nullptr, nullptr), "money_cents");
    check(sqlite3_create_function(db, "money", 1, flags, nullptr, moneyValue, nullptr, nullptr), "money");
}

}  // namespace taxloom::db
