#include "reports/quarterly/QuarterLines.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/MoneySum.h"
#include "platform/db/PreparedInsert.h"
#include "platform/db/Query.h"
#include "platform/db/RowReader.h"

namespace taxloom {

using db::Value;

QuarterLines::QuarterLines(db::Database& db, const QuarterPeriod& period, const QuarterWageClass& wages) : db_(db) {
    // The employee key takes the integer affinity the per-month tables
    // gave it; the sums are kept as the grouping gives them. The wages wait
    // for writeWages() in the same table.
    db::execSql(
        db,
        "DROP TABLE IF EXISTS memory.stateLines;\n"
        "CREATE TABLE memory.stateLines (EmpId INTEGER, Mo1, Mo2, Mo3, WithHold, WithHoldLines, Tips, TipLines,\n"
        "                                Wages, WageLines, SCorp, SCorpLines)");
    lessSCorp_ = wages.lessSCorpPremiums;
    if (groupInProgram(period, wages)) hasWages_ = !wages.taxTracks.empty();
    else groupByStatement(period);
}

QuarterLines::~QuarterLines() {
    try {
        db::execSql(db_, "DROP TABLE IF EXISTS memory.stateLines");
    } catch (...) {
        // A table of the in-memory schema; the next pass replaces it.
    }
}

int QuarterLines::markPaid(int k, const std::string& mark) {
    if (k < 1 || k > 3) throw std::out_of_range("month " + std::to_string(k) + " of a quarter");
    const std::string month = "Mo" + std::to_string(k);
    if (mark != "Mo1" && mark != "Mo2" && mark != "Mo3") throw std::invalid_argument("month mark " + mark);
    db::execSql(db_, "UPDATE UITR SET " + mark + " = 1\nWHERE " + paidIn(k, "Id"));
    return static_cast<int>(db::scalar(db_, "SELECT count(*) FROM memory.stateLines WHERE " + month + " > 0").asInt());
}

std::string QuarterLines::paidIn(int k, const std::string& key) {
    if (k < 1 || k > 3) throw std::out_of_range("month " + std::to_string(k) + " of a quarter");
    return key + " IN (SELECT EmpId FROM memory.stateLines WHERE Mo" + std::to_string(k) + " > 0)";
}

std::array<int, 3> QuarterLines::paidCounts() {
    std::array<int, 3> counts{};
    db::RowReader r(db_,
                    "SELECT count(CASE WHEN Mo1 > 0 THEN 1 END), count(CASE WHEN Mo2 > 0 THEN 1 END),\n"
                    "       count(CASE WHEN Mo3 > 0 THEN 1 END)\n"
                    "FROM memory.stateLines");
    if (r.next())
        for (int k = 0; k < 3; ++k) counts[static_cast<std::size_t>(k)] = static_cast<int>(r.integer(k));
    return counts;
}

void QuarterLines::writeWages() {
    if (!hasWages_) throw std::logic_error("the pass over the quarter's lines took no wages");
    // The rows of the wage statement, in the order of its grouping (NULL
    // first); New York's go through the same table of both sums, so that
    // the premiums are taken off with the statement's own arithmetic.
    if (!lessSCorp_) {
        db::execSql(db_,
                    "INSERT INTO UITRQtr (Id, Amount)\n"
                    "SELECT EmpId, Wages\n"
                    "FROM memory.stateLines\n"
                    "WHERE WageLines > 0\n"
                    "ORDER BY EmpId");
        return;
    }
    db::execSql(db_,
                "DROP TABLE IF EXISTS memory.sub;\n"
                "CREATE TABLE memory.sub (EmpId INTEGER, Amt MONEY REAL);\n"
                "INSERT INTO memory.sub (EmpId, Amt)\n"
                "SELECT EmpId, Wages\n"
                "FROM memory.stateLines\n"
                "WHERE WageLines > 0\n"
                "ORDER BY EmpId;\n"
                "INSERT INTO memory.sub (EmpId, Amt)\n"
                "SELECT EmpId, -SCorp\n"
                "FROM memory.stateLines\n"
                "WHERE SCorpLines > 0\n"
                "ORDER BY EmpId;\n"
                "INSERT INTO UITRQtr (Id, Amount)\n"
                "SELECT EmpId, sum(Amt)\n"
                "FROM memory.sub\n"
                "GROUP BY EmpId;\n"
                "DROP TABLE memory.sub");
}

// The lines read once and grouped by employee here: a statement's own
// grouping would first sort every line of the quarter, which costs more
// than reading them. The sums are the statements' money sums, which do not
// depend on the order of the lines. False, with nothing written, where an
// employee key is neither a whole number nor NULL: the statements group
// such keys their own way.
//
// A quarter holds hundreds of thousands of lines but few distinct pay
// dates and tax trackings, and the lines of one paycheck come together:
// each line's month, its tracking's kinds and its employee's sums are
// taken from the line before where they are the same, and each column is
// read once.
bool QuarterLines::groupInProgram(const QuarterPeriod& period, const QuarterWageClass& wages) {
    struct Group {
        db::MoneySum month[3], withheld, tips, wages, scorp;
        std::int64_t withheldLines = 0, tipLines = 0, wageLines = 0, scorpLines = 0;
    };
    // The comparisons are made here on the texts as the engine holds them:
    // equal bytes, and dates ordered byte by byte, as the statements
    // compare them. A pay date or a type that is no text matches nothing
    // there either (the period admits only texts).
    auto monthOf = [&](std::string_view date) -> int {
        for (std::size_t k = 0; k < period.months.size() && k < 3; ++k)
            if (period.months[k].first <= date && date <= period.months[k].second) return static_cast<int>(k);
        return -1;
    };
    // What a tax tracking counts for, worked out once for each of the first
    // few texts (a payroll has a handful; more are looked at line by line).
    enum : unsigned { kTips = 1, kWages = 2, kSCorp = 4 };
    auto kindsOf = [&](std::string_view track) {
        unsigned kinds = 0;
        if (track == "Reported Tips") kinds |= kTips;
        if (std::find(wages.taxTracks.begin(), wages.taxTracks.end(), track) != wages.taxTracks.end()) kinds |= kWages;
        if (track == "SCorp Pd Med Premium") kinds |= kSCorp;
        return kinds;
    };
    std::vector<std::pair<std::string, unsigned>> trackKinds;
    auto trackKindsOf = [&](std::string_view track) {
        for (const auto& [text, kinds] : trackKinds)
            if (text == track) return kinds;
        if (trackKinds.size() >= 16) return kindsOf(track);
        trackKinds.emplace_back(std::string(track), kindsOf(track));
        return trackKinds.back().second;
    };
    constexpr std::string_view kWithheld = "State Withholding Tax";

    std::unordered_map<std::int64_t, Group> groups;
    std::optional<Group> noEmployee;
    {
        db::RowReader r(db_,
                        "SELECT EmpId, TrxDt, ItemType, TaxTrack, Amt\n"
                        "FROM QBPayroll\n"
                        "WHERE State = ?\n"
                        "  AND TrxDt BETWEEN ? AND ?",
                        {period.state, period.first, period.last});
        std::string lastDate;
        int lastMonth = -1;
        bool haveDate = false;
        std::int64_t lastId = 0;
        Group* lastGroup = nullptr;  // of lastId; elements of the map stay where they are
        while (r.next()) {
            Group* g = nullptr;
            if (r.isInteger(0)) {
                const std::int64_t id = r.integer(0);
                if (!lastGroup || id != lastId) {
                    lastGroup = &groups[id];
                    lastId = id;
                }
                g = lastGroup;
            } else if (r.isNull(0)) {
                g = noEmployee ? &*noEmployee : &noEmployee.emplace();
            } else {
                return false;
            }
            db::MoneySum amount;
            amount.add(r.value(4));
            if (r.isText(1)) {
                const std::string_view date = r.text(1);
                if (!haveDate || date != lastDate) {
                    lastDate.assign(date);
                    lastMonth = monthOf(date);
                    haveDate = true;
                }
                if (lastMonth >= 0) g->month[lastMonth].add(amount);
            }
            if (r.isText(2) && r.text(2) == kWithheld) {
                g->withheld.add(amount);
                ++g->withheldLines;
            }
            if (!r.isText(3)) continue;
            const unsigned kinds = trackKindsOf(r.text(3));
            if (kinds & kTips) {
                g->tips.add(amount);
                ++g->tipLines;
            }
            if (kinds & kWages) {
                g->wages.add(amount);
                ++g->wageLines;
            }
            if (kinds & kSCorp) {
                g->scorp.add(amount);
                ++g->scorpLines;
            }
        }
    }
    db::PreparedInsert insert(db_,
                              "INSERT INTO memory.stateLines (EmpId, Mo1, Mo2, Mo3, WithHold, WithHoldLines, Tips,\n"
                              "                               TipLines, Wages, WageLines, SCorp, SCorpLines)\n"
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto write = [&](const Group& g) {
        for (int k = 0; k < 3; ++k) insert.value(2 + k, g.month[k].result());
        insert.value(5, g.withheld.result()).integer(6, g.withheldLines);
        insert.value(7, g.tips.result()).integer(8, g.tipLines);
        insert.value(9, g.wages.result()).integer(10, g.wageLines);
        insert.value(11, g.scorp.result()).integer(12, g.scorpLines);
        insert.run();
    };
    if (noEmployee) {
        insert.null(1);
        write(*noEmployee);
    }
    for (const auto& entry : groups) {
        insert.integer(1, entry.first);
        write(entry.second);
    }
    return true;
}

// The same sums by the statement's own grouping, without the wages (the
// wage statement takes those).
void QuarterLines::groupByStatement(const QuarterPeriod& period) {
    std::string sql =
        "INSERT INTO memory.stateLines (EmpId, Mo1, Mo2, Mo3, WithHold, WithHoldLines, Tips, TipLines)\n"
        "SELECT EmpId";
    std::vector<Value> params;
    for (std::size_t k = 0; k < 3; ++k) {
        if (k < period.months.size()) {
            sql += ",\n       sum(CASE WHEN TrxDt BETWEEN ? AND ? THEN Amt END)";
            params.emplace_back(period.months[k].first);
            params.emplace_back(period.months[k].second);
        } else {
            sql += ", NULL";
        }
    }
    sql +=
        ",\n"
        "       sum(CASE WHEN ItemType = 'State Withholding Tax' THEN Amt END),\n"
        "       count(CASE WHEN ItemType = 'State Withholding Tax' THEN 1 END),\n"
        "       sum(CASE WHEN TaxTrack = 'Reported Tips' THEN Amt END),\n"
        "       count(CASE WHEN TaxTrack = 'Reported Tips' THEN 1 END)\n"
        "FROM QBPayroll\n"
        "WHERE State = ?\n"
        "  AND TrxDt BETWEEN ? AND ?\n"
        "GROUP BY EmpId";
    params.emplace_back(period.state);
    params.emplace_back(period.first);
    params.emplace_back(period.last);
    db::execSql(db_, sql, std::move(params));
}

}  // namespace taxloom
