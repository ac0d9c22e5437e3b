// The statement helpers of the W-2 data build.
#include "reports/w2/W2BuildSql.h"

#include <cctype>
#include <stdexcept>

#include "datastore/TableDefs.h"
#include "platform/db/Query.h"

namespace taxloom::w2build {

const std::vector<std::string>& withheldItems() {
    static const std::vector<std::string> items = {"FedTax",   "SSTax",    "McareTax", "Simple", "DepCare",
                                                   "401k",     "403b",     "408k",     "457b",   "501c",
                                                   "Roth401k", "Roth403b", "HealthSav"};
    return items;
}

std::string placeholders(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

void append(std::vector<Value>& params, const List& list) {
    for (const auto& v : list) params.emplace_back(v);
}

const std::string& checkedName(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("empty column name");
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::invalid_argument("bad column name: " + name);
    }
    return name;
}

void exec(Database& db, const std::string& sql, std::vector<Value> params) { db::execSql(db, sql, std::move(params)); }

void memoryTable(Database& db, const std::string& name, const std::string& columns, const std::string& index) {
    exec(db, "DROP TABLE IF EXISTS memory." + name +
                 ";\n"
                 "CREATE TABLE memory." +
                 name + " (" + columns + ")");
    if (!index.empty()) exec(db, "CREATE INDEX memory." + name + "__ix ON " + name + " (" + index + ")");
}

void insertW2(Database& db, const std::string& start, const std::string& end, const std::string& recType,
              const List& list, const char* field) {
    std::string sql =
        "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
        "SELECT q.EmpId, ?, sum(" +
        std::string(kAmt) +
        ")\n"
        "FROM QBPayroll AS q\n"
        "WHERE q." +
        std::string(field) + " IN (" + placeholders(list.size()) +
        ")\n"
        "  AND q.TrxDt BETWEEN ? AND ?\n"
        "GROUP BY q.EmpId";
    std::vector<Value> params{recType};
    append(params, list);
    params.emplace_back(start);
    params.emplace_back(end);
    exec(db, sql, std::move(params));
}

WidthTriggersAside::WidthTriggersAside(Database& db, const List& tables) {
    for (const auto& name : tables) {
        db::Table table(db, tableDef(name));
        const bool had = table.dropWidthTriggers();
        tables_.emplace_back(std::move(table), had);
    }
}

void WidthTriggersAside::cut(const std::string& table) {
    for (auto& [t, had] : tables_)
        if (had && t.def().name == table) t.cutLongTexts();
}

void WidthTriggersAside::restore() {
    for (auto& [t, had] : tables_) {
        if (!had) continue;
        t.cutLongTexts();
        t.createWidthTriggers();
        had = false;
    }
}

int signOf(const Value& v) {
    if (v.isInteger()) return v.asInt() > 0 ? 1 : v.asInt() < 0 ? -1 : 0;
    if (v.isReal()) return v.asDouble() > 0 ? 1 : v.asDouble() < 0 ? -1 : 0;
    return 0;
}

Value negated(const Value& v) {
    if (v.isInteger()) return Value(static_cast<long long>(-v.asInt()));
    if (v.isReal()) return Value(-v.asDouble());
    return v;
}

Value optionalValue(const std::optional<std::int64_t>& v) { return v ? Value(static_cast<long long>(*v)) : Value(); }
Value optionalValue(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace taxloom::w2build
