// The load year's sums kept for the builds of the same lines. They change
// only with the payroll lines and the Payroll Item Listing: every quarter's
// Process and the W-2 Process build the W-2 data of the same lines, and the
// year's sums are taken once for all of them, in this session and the next.
//
// In the session they are held beside the connection with the content
// versions of both tables. They are written into the database too, in the
// transaction of the build or load that took them, for a later session: a
// trigger on either table deletes them with any row inserted, updated or
// deleted, whichever program or connection writes it. A table dropped or
// renamed takes its triggers with it, so the written sums count only while
// the triggers stand on the tables of these names.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/Query.h"
#include "reports/w2/W2BuildSums.h"

namespace taxloom::w2build {

namespace {

struct HeldYearSums {
    std::uint64_t lines = 0, items = 0;
    std::shared_ptr<const YearSums> sums;
};

constexpr const char* kTable = "KeptYearSums";
// The layout of the written sums; sums of another layout are taken anew.
constexpr std::int64_t kFormat = 1;

struct Guard {
    const char* name;
    const char* table;
    const char* event;
};
constexpr Guard kGuards[] = {
    {"KeptYearSums_QBPayroll_insert", "QBPayroll", "INSERT"}, {"KeptYearSums_QBPayroll_update", "QBPayroll", "UPDATE"},
    {"KeptYearSums_QBPayroll_delete", "QBPayroll", "DELETE"}, {"KeptYearSums_wrkQBPI_insert", "wrkQBPI", "INSERT"},
    {"KeptYearSums_wrkQBPI_update", "wrkQBPI", "UPDATE"},     {"KeptYearSums_wrkQBPI_delete", "wrkQBPI", "DELETE"},
};

bool guardsStand(Database& db) {
    for (const Guard& g : kGuards) {
        const Value on = scalar(db,
                                "SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' AND name = ?\n"
                                " AND tbl_name = ? COLLATE NOCASE",
                                {std::string(g.name), std::string(g.table)});
        if (on.isNull()) return false;
    }
    return true;
}

// --- The written form: little-endian numbers, texts with their length.

class Writer {
public:
    void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
    void number(std::int64_t n) {
        auto u = static_cast<std::uint64_t>(n);
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void text(const std::optional<std::string>& t) {
        byte(t ? 1 : 0);
        if (!t) return;
        number(static_cast<std::int64_t>(t->size()));
        out_ += *t;
    }
    void id(const std::optional<std::int64_t>& n) {
        byte(n ? 1 : 0);
        if (n) number(*n);
    }
    // False where a sum does not fit the written form (beyond 64 bits).
    template <class Key, class WriteKey>
    bool sums(const GroupedSums<Key>& g, std::size_t count, WriteKey writeKey) {
        std::size_t keys = 0;
        g.forEachKey([&](const Key&, auto) { ++keys; });
        number(static_cast<std::int64_t>(keys));
        bool fits = true;
        g.forEachKey([&](const Key& key, auto sum) {
            writeKey(key);
            for (std::size_t i = 0; i < count; ++i) {
                const std::optional<db::MoneySum> s = sum(i);
                db::MoneySum::Packed p;
                if (!s) {
                    byte(0);
                } else if (s->pack(p)) {
                    byte(static_cast<std::uint8_t>(1 | (p.flags << 1)));
                    number(p.raw);
                } else {
                    fits = false;
                    byte(0);
                }
            }
        });
        return fits;
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && at_ == in_.size(); }
    std::uint8_t byte() {
        if (at_ >= in_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    std::int64_t number() {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return static_cast<std::int64_t>(u);
    }
    std::optional<std::string> text() {
        if (!byte()) return std::nullopt;
        const std::int64_t n = number();
        if (!ok_ || n < 0 || static_cast<std::uint64_t>(n) > in_.size() - at_) {
            ok_ = false;
            return std::string();
        }
        std::string t(in_.substr(at_, static_cast<std::size_t>(n)));
        at_ += static_cast<std::size_t>(n);
        return t;
    }
    std::optional<std::int64_t> id() {
        if (!byte()) return std::nullopt;
        return number();
    }
    // The number of keys that follows, at most one per byte left.
    std::size_t keys() {
        const std::int64_t n = number();
        if (!ok_ || n < 0 || static_cast<std::uint64_t>(n) > in_.size() - at_) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
    template <class Key, class ReadKey>
    void sums(GroupedSums<Key>& g, std::size_t count, ReadKey readKey) {
        const std::size_t keys = this->keys();
        g.reserve(keys);
        for (std::size_t k = 0; k < keys && ok_; ++k) {
            const Key key = readKey();
            for (std::size_t i = 0; i < count && ok_; ++i) {
                const std::uint8_t mark = byte();
                if (!(mark & 1)) continue;
                const std::int64_t raw = number();
                g.add(key, i, db::MoneySum::unpack({raw, static_cast<std::uint8_t>(mark >> 1)}));
            }
        }
    }

private:
    std::string_view in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

void writeEmp(Writer& w, const EmpKey& k) {
    w.byte(k.null ? 1 : 0);
    w.number(k.id);
}
EmpKey readEmp(Reader& r) {
    const bool null = r.byte() != 0;
    return EmpKey{null, r.number()};
}

// None where a sum does not fit the written form.
std::optional<std::string> written(const YearSums& y) {
    Writer w;
    w.byte(y.plain ? 1 : 0);
    w.byte(y.retirementNull ? 1 : 0);
    w.number(static_cast<std::int64_t>(y.retirement.size()));
    for (std::int64_t emp : y.retirement) w.number(emp);
    bool fits = w.sums(y.withholding, 1, [&](const RsKey& k) {
        w.id(std::get<0>(k));
        w.text(std::get<1>(k));
        w.text(std::get<2>(k));
    });
    fits &= w.sums(y.localTax, 1, [&](const LocalKey& k) {
        w.id(std::get<0>(k));
        w.text(std::get<1>(k));
        w.text(std::get<2>(k));
        w.text(std::get<3>(k));
    });
    auto emp = [&](const EmpKey& k) { writeEmp(w, k); };
    fits &= w.sums(y.kentucky, 1, emp);
    fits &= w.sums(y.kentuckyW2, 1, emp);
    fits &= w.sums(y.box14, box14Kinds().size(), emp);
    if (!fits) return std::nullopt;
    return std::move(w.bytes());
}

std::shared_ptr<const YearSums> read(std::string_view bytes) {
    auto y = std::make_shared<YearSums>();
    Reader r(bytes);
    y->plain = r.byte() != 0;
    y->retirementNull = r.byte() != 0;
    const std::size_t retired = r.keys();
    for (std::size_t i = 0; i < retired && r.ok(); ++i) y->retirement.insert(r.number());
    r.sums(y->withholding, 1, [&] {
        auto emp = r.id();
        auto state = r.text();
        auto account = r.text();
        return RsKey{emp, std::move(state), std::move(account)};
    });
    r.sums(y->localTax, 1, [&] {
        auto emp = r.id();
        auto a = r.text();
        auto b = r.text();
        auto c = r.text();
        return LocalKey{emp, std::move(a), std::move(b), std::move(c)};
    });
    auto emp = [&] { return readEmp(r); };
    r.sums(y->kentucky, 1, emp);
    r.sums(y->kentuckyW2, 1, emp);
    r.sums(y->box14, box14Kinds().size(), emp);
    if (!r.atEnd()) return nullptr;
    return y;
}

// The sums written for a later session, where they stand for the tables as
// they are now.
std::shared_ptr<const YearSums> writtenSums(Database& db) {
    if (!db.tableExists(kTable) || !guardsStand(db)) return nullptr;
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT Sums FROM main.") + kTable + " WHERE Format = ?";
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        db.fail(sqlite3_extended_errcode(db.handle()), sql);
    std::shared_ptr<const YearSums> sums;
    sqlite3_bind_int64(st, 1, kFormat);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_BLOB) {
        const auto* at = static_cast<const char*>(sqlite3_column_blob(st, 0));
        sums = read(std::string_view(at, static_cast<std::size_t>(sqlite3_column_bytes(st, 0))));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) db.fail(sqlite3_extended_errcode(db.handle()), sql);
    return sums;
}

void writeSums(Database& db, const YearSums& sums) {
    std::optional<std::string> bytes = written(sums);
    Database::Transaction tx(db);
    db.exec(std::string("CREATE TABLE IF NOT EXISTS main.") + kTable + " (Format INTEGER, Sums BLOB)");
    if (!guardsStand(db)) {
        for (const Guard& g : kGuards)
            db.exec(std::string("DROP TRIGGER IF EXISTS main.") + g.name + ";\nCREATE TRIGGER main." + g.name +
                    " AFTER " + g.event + " ON " + g.table + "\nBEGIN DELETE FROM " + kTable + "; END");
    }
    // The guards delete the sums with the lines, so that none may be written
    // without them.
    db.exec(std::string("DELETE FROM main.") + kTable);
    if (bytes) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("INSERT INTO main.") + kTable + " (Format, Sums) VALUES (?, ?)";
        if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            db.fail(sqlite3_extended_errcode(db.handle()), sql);
        sqlite3_bind_int64(st, 1, kFormat);
        sqlite3_bind_blob64(st, 2, bytes->data(), bytes->size(), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) db.fail(sqlite3_extended_errcode(db.handle()), sql);
    }
    tx.commit();
}

}  // namespace

void keepYearSums(Database& db, std::shared_ptr<const YearSums> sums) {
    if (sums) writeSums(db, *sums);
    db.kept<HeldYearSums>() = HeldYearSums{db.contentVersion("QBPayroll"), db.contentVersion("wrkQBPI"), sums};
}

bool yearSumsKept(Database& db) { return heldYearSums(db) != nullptr; }

std::shared_ptr<const YearSums> heldYearSums(Database& db) {
    HeldYearSums& held = db.kept<HeldYearSums>();
    const std::uint64_t lines = db.contentVersion("QBPayroll"), items = db.contentVersion("wrkQBPI");
    if (held.sums && held.lines == lines && held.items == items) return held.sums;
    held = HeldYearSums{};
    std::shared_ptr<const YearSums> sums = writtenSums(db);
    if (sums) held = HeldYearSums{lines, items, sums};
    return sums;
}

void forgetYearSums(Database& db) {
    db.kept<HeldYearSums>() = HeldYearSums{};
    if (db.tableExists(kTable)) db.exec(std::string("DELETE FROM main.") + kTable);
}

}  // namespace taxloom::w2build
