#include "mainwindow/PayrollYears.h"

#include <algorithm>
#include <set>

#include "layouts/YearRules.h"
#include "platform/db/Query.h"

namespace taxloom {

namespace {

// The index of states and pay dates (StateTrxDt) holds each state's lines in
// the order of their pay dates: NULL first, then numbers, then text, then
// bytes. Each step below asks for the first entry past the last one seen,
// which the engine finds in a few pages, so the cost is one step per state
// and per year rather than one per line.
class YearSteps {
public:
    explicit YearSteps(db::Database& db) : q_(db) {}

    void ofState(const std::string& stateTerm, const std::vector<db::Value>& state) {
        // A number's first four characters do not mark out a range of the
        // index (2021 and 20215 share them, 2022 lies between), so numeric
        // pay dates, which a load never writes, are read one by one.
        q_.setSql("SELECT DISTINCT substr(TrxDt, 1, 4) FROM QBPayroll WHERE " + stateTerm + " AND TrxDt < ''")
            .bindAll(state)
            .forEach([&](const db::Row& r) { keep(r.at(0), false); });
        std::string past = "TrxDt >= ''";
        std::vector<db::Value> params = state;
        for (;;) {
            q_.setSql("SELECT TrxDt, typeof(TrxDt) = 'blob', substr(TrxDt, 1, 4) FROM QBPayroll WHERE " + stateTerm +
                      " AND " + past + " ORDER BY TrxDt LIMIT 1")
                .bindAll(params)
                .open();
            if (q_.isEmpty()) break;
            const db::Row& r = q_.rows().front();
            std::string date = r.at(0).asString();
            const bool bytes = r.at(1).asBool();
            keep(r.at(2), bytes);
            // Every later date that begins with the same four bytes sorts
            // before those bytes followed by 0xFF (which no UTF-8 text
            // holds) and can give no other year: a year is four ASCII
            // digits, one byte each. A shorter date is passed by itself
            // alone, for "20" comes before "2021-01-01".
            if (date.size() >= 4) date = std::max(date, date.substr(0, 4) + '\xFF');
            past = bytes ? "TrxDt > CAST(? AS BLOB)" : "TrxDt > ?";
            params = state;
            params.emplace_back(std::move(date));
        }
        q_.close();
    }

    std::vector<std::string> years() const {
        std::vector<std::string> all(ofText_.begin(), ofText_.end());
        all.insert(all.end(), ofBytes_.begin(), ofBytes_.end());
        return all;
    }

private:
    void keep(const db::Value& prefix, bool bytes) {
        std::string y = prefix.asString();
        if (years::YearOf(y)) (bytes ? ofBytes_ : ofText_).insert(std::move(y));
    }

    db::Query q_;
    // In the order of their sort: text before bytes, as the dates sort.
    std::set<std::string> ofText_, ofBytes_;
};

}  // namespace

std::vector<std::string> PayrollYears(db::Database& db) {
    if (!db.isOpen() || !db.tableExists("QBPayroll")) return {};
    YearSteps steps(db);
    if (db::scalar(db, "SELECT EXISTS (SELECT 1 FROM QBPayroll WHERE State IS NULL)").asBool())
        steps.ofState("State IS NULL", {});
    // Each state in the order of the index, bound back with its own type
    // (bytes go through the statement's text and are turned back into bytes).
    db::Query q(db);
    std::string past = "State IS NOT NULL";
    std::vector<db::Value> params;
    for (;;) {
        q.setSql("SELECT State, typeof(State) = 'blob' FROM QBPayroll WHERE " + past + " ORDER BY State LIMIT 1")
            .bindAll(params)
            .open();
        if (q.isEmpty()) break;
        const db::Value state = q.rows().front().at(0);
        const bool bytes = q.rows().front().at(1).asBool();
        q.close();
        steps.ofState(bytes ? "State = CAST(? AS BLOB)" : "State = ?", {state});
        past = bytes ? "State > CAST(? AS BLOB)" : "State > ?";
        params = {state};
    }
    return steps.years();
}

}  // namespace taxloom
