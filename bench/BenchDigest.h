#pragma once
// One number for the payroll lines a load wrote, taken in a fixed order, so
// that two roads of the same file can be compared without keeping the rows.
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "platform/db/Query.h"

namespace taxloom::bench {

inline std::uint64_t PayrollDigest(db::Database& db) {
    std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
    db::Query q(db);
    q.setSql(R"(SELECT PayrollItem, TaxTrack, ItemType, State, W2State, EmpId, EmpName, TrxDt, money_text(Amt, 4)
FROM QBPayroll
ORDER BY EmpName, TrxDt, PayrollItem, Amt, EmpId, State, W2State, TaxTrack, ItemType)");
    q.forEach([&](const db::Row& row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const db::Value& v = row.at(c);
            const std::string text = v.isNull() ? std::string("\x01") : v.asString();
            for (unsigned char ch : text) digest = (digest ^ ch) * 1099511628211ull;
            digest = (digest ^ 0xff) * 1099511628211ull;
        }
    });
    return digest;
}

// One number for the W-2 tables a W-2 data build writes: every row in rowid
// order, every value with its type (a whole number and a real of the same
// amount differ), so that two builds can be shown to write the same tables.
inline std::uint64_t W2TablesDigest(db::Database& db) {
    std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
    auto mix = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 1099511628211ull;
    };
    for (const char* table : {"W2", "W2-RW", "W2-RO", "W2-RS", "W2-Local", "W2sub"}) {
        mix(table, std::strlen(table) + 1);
        db::Query q(db);
        q.setSql(std::string("SELECT rowid, * FROM \"") + table + "\" ORDER BY rowid");
        q.forEach([&](const db::Row& row) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const auto& v = row.at(c).raw();
                const unsigned char kind = static_cast<unsigned char>(v.index());
                mix(&kind, 1);
                if (const auto* i = std::get_if<std::int64_t>(&v)) mix(i, sizeof *i);
                if (const auto* d = std::get_if<double>(&v)) mix(d, sizeof *d);
                if (const auto* t = std::get_if<std::string>(&v)) mix(t->data(), t->size() + 1);
            }
            mix("\n", 1);
        });
    }
    return digest;
}

}  // namespace taxloom::bench
