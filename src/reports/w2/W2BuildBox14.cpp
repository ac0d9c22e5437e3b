// Box 14 of the W-2 data build: the texts of each employee's box-14 kinds.
#include <optional>
#include <unordered_set>

#include "platform/db/RowReader.h"
#include "reports/w2/W2BuildSteps.h"

namespace taxloom::w2build {

namespace {

// The employees of [W2-RW], whose rows alone the box-14 texts go to; none
// where a key is no whole number (added by hand), so that every sum is
// written as the statements would see it.
std::optional<std::unordered_set<std::int64_t>> wageRowKeys(Database& db) {
    std::unordered_set<std::int64_t> keys;
    db::RowReader r(db, "SELECT EmpKey FROM [W2-RW]");
    while (r.next()) {
        if (r.isInteger(0)) keys.insert(r.integer(0));
        else if (!r.isNull(0)) return std::nullopt;
    }
    return keys;
}

}  // namespace

void buildBox14(Database& db, const YearSums& year) {
    const auto& kinds = box14Kinds();
    memoryTable(db, "negBox14", "EmpKey INTEGER, Box VARCHAR(40), Amount MONEY REAL", "");
    const auto employees = year.plain ? wageRowKeys(db) : std::nullopt;
    // The sums of the employees kept, checked and noted below 0 here.
    const bool keptHere = year.plain && employees;
    bool first = true;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        const auto& k = kinds[kind];
        memoryTable(db, "Box14", "EmpId INTEGER, Amount MONEY REAL", "EmpId");
        if (keptHere) {
            // The sums of the employees of [W2-RW] that the statements below
            // would keep, the nets below 0 noted as they would note them: a
            // sum of anyone else joins no row and is noted for no row.
            db::PreparedInsert insert(db, "INSERT INTO memory.Box14 (EmpId, Amount)\nVALUES (?, ?)");
            std::optional<db::PreparedInsert> below0;
            const Value label("box 14 (" + trimmed(k.label) + ")");
            if (!k.negate) below0.emplace(db, "INSERT INTO memory.negBox14 (EmpKey, Box, Amount)\nVALUES (?, ?, ?)");
            year.box14.forEach(kind, [&](const EmpKey& key, const db::MoneySum& total) {
                if (key.null || !employees->count(key.id)) return;
                const Value sum = k.negate ? negated(total.result()) : total.result();
                const int sign = signOf(sum);
                const Value emp(static_cast<long long>(key.id));
                if (below0 && sign < 0) {
                    below0->value(1, emp).value(2, label).value(3, sum);
                    below0->run();
                }
                if (k.keepWhenPositive ? sign > 0 : sign != 0) {
                    insert.value(1, emp).value(2, sum);
                    insert.run();
                }
            });
        } else if (year.plain) {
            db::PreparedInsert insert(db, "INSERT INTO memory.Box14 (EmpId, Amount)\nVALUES (?, ?)");
            year.box14.forEach(kind, [&](const EmpKey& key, const db::MoneySum& total) {
                const Value sum = total.result();
                insert.value(1, key.null ? Value() : Value(static_cast<long long>(key.id)))
                    .value(2, k.negate ? negated(sum) : sum);
                insert.run();
            });
        } else {
            std::string amount = std::string(k.negate ? "-" : "") + "sum(" + kAmt + ")";
            exec(db,
                 "INSERT INTO memory.Box14 (EmpId, Amount)\n"
                 "SELECT q.EmpId, " +
                     amount +
                     "\n"
                     "FROM QBPayroll AS q\n"
                     "WHERE q.TaxTrack = ?\n"
                     "GROUP BY q.EmpId",
                 {k.taxTrack});
        }
        // A benefit whose net is below 0 (a correction larger than what it
        // corrects) is noted for the W-2 Process to refuse. A tax kind below
        // 0 is the company's share of that tax, which box 14 leaves out.
        if (!k.negate && !keptHere) {
            exec(db,
                 "INSERT INTO memory.negBox14 (EmpKey, Box, Amount)\n"
                 "SELECT EmpId, ?, Amount FROM memory.Box14 WHERE Amount < 0",
                 {"box 14 (" + trimmed(k.label) + ")"});
        }
        if (!keptHere)
            exec(db,
                 std::string("DELETE FROM memory.Box14 WHERE NOT (Amount") + (k.keepWhenPositive ? " > 0)" : " <> 0)"));
        // The amount truncated to cents: "1250", "12.50", "12.34".
        const char* text =
            "(CASE WHEN substr(money_text(money_trunc(b.Amount, 2), 2), -3) = '.00'"
            " THEN substr(money_text(money_trunc(b.Amount, 2), 2), 1, length(money_text(money_trunc(b.Amount, 2), 2)) "
            "- 3)"
            " ELSE money_text(money_trunc(b.Amount, 2), 2) END)";
        exec(db,
             std::string("UPDATE [W2-RW] SET Box14 = ") + (first ? "" : "ifnull([W2-RW].Box14, '') || ") + "? || " +
                 text + (k.lineEnd ? " || char(13, 10)" : "") +
                 "\n"
                 "FROM memory.Box14 AS b\n"
                 "WHERE b.EmpId = [W2-RW].EmpKey",
             {k.label});
        exec(db, "DROP TABLE memory.Box14");
        first = false;
    }
}

}  // namespace taxloom::w2build
