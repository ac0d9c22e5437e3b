// Exact money in SQL: amounts are REAL in the tables, so the built-in sum and
// total would add binary fractions (five pay lines making 7000.00 would not
// compare equal to 7000). These replacements round every value to
// ten-thousandths and add integers.
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/db/Database.h"
#include "platform/money/Currency.h"

namespace taxloom::db {

namespace {

constexpr double kMaxExact = 9.0e14;

// Ten-thousandths of a value; false for NULL. Text is parsed as a decimal
// (a text that is no number counts as 0, as SQLite's sum does).
bool toRaw(sqlite3_value* v, __int128& raw, bool& isReal) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
        raw = (__int128)sqlite3_value_int64(v) * 10000;
        return true;
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        isReal = true;
        if (std::fabs(d) < kMaxExact) raw = std::llround(d * 10000.0);
        else raw = Currency::fromDouble(d).raw();
        return true;
    }
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        auto c = Currency::parse(t ? t : "");
        isReal = true;
        raw = c ? c->raw() : 0;
        return true;
    }
    }
}

// Lives in SQLite's aggregate context, which is only 8-byte aligned: the
// 128-bit total (16-byte aligned as a type) is kept as bytes and copied in
// and out, never read in place.
struct SumState {
    unsigned char rawBytes[sizeof(__int128)];
    bool any;
    bool real;

    __int128 raw() const {
        __int128 v;
        std::memcpy(&v, rawBytes, sizeof v);
        return v;
    }
    void setRaw(__int128 v) { std::memcpy(rawBytes, &v, sizeof v); }
};
static_assert(alignof(SumState) <= 8);

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s) return;
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) return;
    s->setRaw(s->raw() + raw);
    s->any = true;
    s->real |= real;
}

void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s) return;
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) return;
    s->setRaw(s->raw() - raw);
}

void resultRaw(sqlite3_context* ctx, __int128 raw, bool real) {
    if (!real && raw % 10000 == 0) sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(raw / 10000));
    else sqlite3_result_double(ctx, static_cast<double>(static_cast<std::int64_t>(raw)) / 10000.0);
}

void sumValue(sqlite3_context* ctx) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) { sqlite3_result_null(ctx); return; }
    resultRaw(ctx, s->raw(), s->real);
}

void totalValue(sqlite3_context* ctx) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    __int128 raw = s ? s->raw() : 0;
    sqlite3_result_double(ctx, static_cast<double>(static_cast<std::int64_t>(raw)) / 10000.0);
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
    case SQLITE_INTEGER: return Decimal{sqlite3_value_int64(v), 0};
    case SQLITE_FLOAT: return Decimal::fromDouble(sqlite3_value_double(v));
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return Decimal::parse(t ? t : "").value_or(Decimal{});
    }
    }
}

// money_mul(amount, factor): the product rounded half to even at four decimals.
void moneyMul(sqlite3_context* ctx, int, sqlite3_value** argv) {
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real) || sqlite3_value_type(argv[1]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    Currency c = Currency::fromRaw(static_cast<std::int64_t>(raw)) * factorOf(argv[1]);
    sqlite3_result_double(ctx, c.toDouble());
}

// money_round(amount [, decimals=2]): half away from zero.
void moneyRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) { sqlite3_result_null(ctx); return; }
    std::int64_t unit = pow10(4 - decimalsArg(argc, argv));
    std::int64_t q = roundHalfAwayDiv(raw, unit);
    sqlite3_result_double(ctx, Currency::fromRaw(q * unit).toDouble());
}

// money_trunc(amount [, decimals=2]): toward zero, from the four-decimal value.
void moneyTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) { sqlite3_result_null(ctx); return; }
    std::int64_t unit = pow10(4 - decimalsArg(argc, argv));
    std::int64_t q = static_cast<std::int64_t>(raw / unit);
    sqlite3_result_double(ctx, Currency::fromRaw(q * unit).toDouble());
}

// money_text(amount [, decimals=2]): "1234.50", "." as separator.
void moneyText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) { sqlite3_result_null(ctx); return; }
    std::string s = Currency::fromRaw(static_cast<std::int64_t>(raw)).toString(decimalsArg(argc, argv));
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// money_cents(amount): whole cents, half away from zero, as an integer.
void moneyCents(sqlite3_context* ctx, int, sqlite3_value** argv) {
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int64(ctx, roundHalfAwayDiv(raw, 100));
}

// money(x): the value as an exact amount of four decimals.
void moneyValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
    __int128 raw = 0;
    bool real = false;
    if (!toRaw(argv[0], raw, real)) { sqlite3_result_null(ctx); return; }
    sqlite3_result_double(ctx, Currency::fromRaw(static_cast<std::int64_t>(raw)).toDouble());
}

}  // namespace

void registerMoneyFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    auto check = [db](int rc, const char* name) {
        if (rc != SQLITE_OK) throw DatabaseError(rc, std::string("Cannot register ") + name);
    };
    check(sqlite3_create_window_function(db, "sum", 1, flags, nullptr, sumStep, sumValue, sumValue, sumInverse, nullptr), "sum");
    check(sqlite3_create_window_function(db, "total", 1, flags, nullptr, sumStep, totalValue, totalValue, sumInverse, nullptr), "total");
    check(sqlite3_create_function(db, "money_mul", 2, flags, nullptr, moneyMul, nullptr, nullptr), "money_mul");
    for (int n : {1, 2}) {
        check(sqlite3_create_function(db, "money_round", n, flags, nullptr, moneyRound, nullptr, nullptr), "money_round");
        check(sqlite3_create_function(db, "money_trunc", n, flags, nullptr, moneyTrunc, nullptr, nullptr), "money_trunc");
        check(sqlite3_create_function(db, "money_text", n, flags, nullptr, moneyText, nullptr, nullptr), "money_text");
    }
    check(sqlite3_create_function(db, "money_cents", 1, flags, nullptr, moneyCents, nullptr, nullptr), "money_cents");
    check(sqlite3_create_function(db, "money", 1, flags, nullptr, moneyValue, nullptr, nullptr), "money");
}

}  // namespace taxloom::db
