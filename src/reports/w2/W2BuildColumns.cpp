// The federal boxes of the W-2 data build worked out in the program from the
// period's item sums: each [W2-RW] and [W2-RO] row is written once with the
// values the statements of buildFederalRows leave in it, rather than the
// item rows written to W2 and pivoted back by grouped statements and one
// UPDATE per column.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/db/RowReader.h"
#include "reports/w2/W2BuildSteps.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom::w2build {

namespace {

// An item sum as W2 holds it: the amount column is of the money type, kept
// as a real, so a whole-number sum reads back as a real. The statements
// sum what they read.
Value asStored(const Value& v) { return v.isInteger() ? Value(static_cast<double>(v.asInt())) : v; }

// Each employee's sums: those of the absolute [W2-RW] columns, the rolled-up
// wage columns and the [W2-RO] columns, each kind with the sign the
// statements give it, and one that every row of W2 adds to (the employees
// of W2, who receive a [W2-RW] row).
class FederalSums {
public:
    FederalSums()
        : rolledAt_(absoluteRwColumns().size()),
          roAt_(rolledAt_ + rolledUpRwColumns().size()),
          anyAt_(roAt_ + absoluteRoColumns().size()),
          sums_(anyAt_ + 1) {
        const auto& withheld = withheldItems();
        auto feed = [&](std::size_t at, const List& kinds, bool signedByRole) {
            for (const auto& kind : kinds) {
                auto& feeds = feeds_[kind];
                if (std::none_of(feeds.begin(), feeds.end(), [&](const Feed& f) { return f.sum == at; }))
                    feeds.push_back(
                        {at, signedByRole && std::find(withheld.begin(), withheld.end(), kind) != withheld.end()});
            }
        };
        for (std::size_t i = 0; i < absoluteRwColumns().size(); ++i) feed(i, absoluteRwColumns()[i].second, true);
        for (std::size_t i = 0; i < rolledUpRwColumns().size(); ++i)
            feed(rolledAt_ + i, rolledUpRwColumns()[i].second, false);
        for (std::size_t i = 0; i < absoluteRoColumns().size(); ++i)
            feed(roAt_ + i, absoluteRoColumns()[i].second, true);
    }

    // One row of W2 as the statements would read it.
    void add(const EmpKey& key, const std::string& recType, const Value& amount) {
        sums_.add(key, anyAt_, Value());
        if (auto it = feeds_.find(recType); it != feeds_.end())
            for (const Feed& f : it->second) sums_.add(key, f.sum, f.negate ? negated(amount) : amount);
        if (recType == "NTSP" && signOf(amount) > 0 && !key.null) thirdParty_.insert(key.id);
        if (signOf(amount) != 0 && std::find(roKinds().begin(), roKinds().end(), recType) != roKinds().end())
            roRows_.insert(key);
    }

    std::size_t rolledAt() const { return rolledAt_; }
    std::size_t roAt() const { return roAt_; }
    const GroupedSums<EmpKey>& sums() const { return sums_; }
    bool thirdParty(const EmpKey& key) const { return !key.null && thirdParty_.count(key.id) > 0; }
    bool hasRoRow(const EmpKey& key) const { return roRows_.count(key) > 0; }

private:
    struct Feed {
        std::size_t sum;
        bool negate;
    };
    std::size_t rolledAt_, roAt_, anyAt_;
    GroupedSums<EmpKey> sums_;
    std::unordered_map<std::string, std::vector<Feed>> feeds_;
    std::set<std::int64_t> thirdParty_;
    std::set<EmpKey> roRows_;
};

// A column written with the row: the sum that sets it (none for a column of
// the statements' own), and its value where the sum is not set.
struct Column {
    std::string name;
    std::optional<std::size_t> sum;
    bool zero;
};

}  // namespace

bool federalRowsFromSums(Database& db, const std::string& start, const std::string& end, const PeriodSums& period) {
    if (!period.plain) return false;

    // The rows the reset left (added by hand): the statements set the columns
    // of those of an employee of W2, and the flags of every [W2-RW] row.
    std::set<std::int64_t> leftKeys;
    bool leftRw = false;
    {
        db::RowReader r(db, "SELECT EmpKey, 1 FROM [W2-RW]\nUNION ALL\nSELECT EmpKey, 0 FROM [W2-RO]");
        while (r.next()) {
            if (r.integer(1)) leftRw = true;
            if (r.isInteger(0)) leftKeys.insert(r.integer(0));
        }
    }

    FederalSums sums;
    const auto& items = itemSums();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].byItem) continue;
        period.items.forEach(i, [&](const EmpKey& key, const db::MoneySum& total) {
            sums.add(key, items[i].recType, asStored(total.result()));
        });
    }
    // The sums by payroll item are the statements': their rows of W2 are
    // read back as they stand.
    bool plainKeys = true;
    for (const auto& sum : items)
        if (sum.byItem) InsertW2ByItem(db, start, end, sum.recType, sum.list);
    {
        db::RowReader r(db, "SELECT EmpKey, RecType, Amount FROM W2 ORDER BY rowid");
        while (plainKeys && r.next()) {
            if (!(r.isNull(0) || r.isInteger(0)) || !r.isText(1)) plainKeys = false;
            else sums.add(EmpKey{r.isNull(0), r.isNull(0) ? 0 : r.integer(0)}, std::string(r.text(1)), r.value(2));
        }
    }
    bool left = false;
    sums.sums().forEachKey(
        [&](const EmpKey& key, const auto&) { left = left || (!key.null && leftKeys.count(key.id)); });
    // Each employee's statutory flag as the statements set it, and the load
    // type the build gives his rows (written with them, so that the build leaves
    // them as they are); an employee key held twice is left to the
    // statements.
    std::map<std::int64_t, std::pair<Value, Value>> employees;
    bool oneFlag = true;
    {
        db::RowReader r(db,
                        "SELECT nKey, iif(sEmpType = 'Statutory', 1, 0), LoadType FROM Employee\n"
                        "WHERE nKey IS NOT NULL");
        while (r.next()) {
            if (!r.isInteger(0)) continue;  // no row's key equals it
            oneFlag = oneFlag && employees.emplace(r.integer(0), std::pair{r.value(1), r.value(2)}).second;
        }
    }
    if (!plainKeys || left || !oneFlag) {
        exec(db, "DELETE FROM W2");
        return false;
    }

    // The flags of the rows left, which have no rows of W2.
    if (leftRw) setRwFlags(db);

    std::vector<Column> rwColumns;
    auto sumOf = [&](const std::string& name) -> std::optional<std::size_t> {
        const auto& absolute = absoluteRwColumns();
        for (std::size_t i = 0; i < absolute.size(); ++i)
            if (name == absolute[i].first) return i;
        const auto& rolled = rolledUpRwColumns();
        for (std::size_t i = 0; i < rolled.size(); ++i)
            if (name == rolled[i].first) return sums.rolledAt() + i;
        return std::nullopt;
    };
    const List& zeros = zeroRwColumns();
    for (const auto& name : zeros) rwColumns.push_back({name, sumOf(name), true});
    for (const auto* columns : {&absoluteRwColumns(), &rolledUpRwColumns()})
        for (const auto& [name, kinds] : *columns)
            if (std::find(zeros.begin(), zeros.end(), name) == zeros.end())
                rwColumns.push_back({name, sumOf(name), false});
    std::vector<Column> roColumns;
    for (std::size_t i = 0; i < absoluteRoColumns().size(); ++i)
        roColumns.push_back({absoluteRoColumns()[i].first, sums.roAt() + i, true});
    for (const char* name : {"HIRE", "QualEquity"}) roColumns.push_back({name, std::nullopt, true});
    auto names = [](const std::vector<Column>& columns) {
        std::string list = "EmpKey";
        for (const auto& c : columns) list += ", " + checkedName(c.name);
        return list;
    };

    // The rows in the order of the employee keys, as the statements write
    // them. A row without an employee key joins none of the statements'
    // sums: it keeps the values it starts with.
    std::vector<std::vector<Value>> rwRows, roRows, subRows;
    const std::size_t mcare = sums.rolledAt() + rolledUpRwColumns().size() - 1;
    sums.sums().forEachKey([&](const EmpKey& key, const auto& sum) {
        const Value empKey = key.null ? Value() : Value(static_cast<long long>(key.id));
        auto row = [&](const std::vector<Column>& columns) {
            std::vector<Value> values{empKey};
            for (const auto& c : columns) {
                std::optional<db::MoneySum> s;
                if (c.sum && !key.null) s = sum(*c.sum);
                values.push_back(s ? s->result() : c.zero ? Value(0) : Value());
            }
            return values;
        };
        const auto employee = key.null ? employees.end() : employees.find(key.id);
        const Value statutory = employee == employees.end() ? Value() : employee->second.first;
        const Value loadType = employee == employees.end() ? Value() : employee->second.second;
        std::vector<Value> rw = row(rwColumns);
        rw.push_back(statutory);
        rw.push_back(Value(sums.thirdParty(key) ? "1" : "0"));
        rw.push_back(loadType);
        rwRows.push_back(std::move(rw));
        if (sums.hasRoRow(key)) {
            roRows.push_back(row(roColumns));
            roRows.back().push_back(loadType);
        }
        // W2sub keeps the sums of the last wage column rolled up.
        if (auto s = sum(mcare)) subRows.push_back({empKey, s->result()});
    });

    auto write = [&](const std::string& table, const std::string& columns, std::vector<std::vector<Value>>& rows) {
        if (rows.empty()) return;
        StagedRows staged(db, table, columns, rows.front().size());
        for (const auto& r : rows) staged.add(r);
        rows.clear();
        rows.shrink_to_fit();
        staged.write();
    };
    write("[W2-RW]", names(rwColumns) + ", Statutory, ThirdParty, LoadType", rwRows);
    write("[W2-RO]", names(roColumns) + ", LoadType", roRows);
    exec(db, "DELETE FROM W2sub");
    write("W2sub", "EmpKey, Amount", subRows);
    return true;
}

}  // namespace taxloom::w2build
