// The sums of the W-2 data build, taken in the program in one or two passes
// over the payroll lines, with the statements' own money sum and in the
// order their grouped statements give.
#include "reports/w2/W2BuildSums.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "platform/db/PreparedInsert.h"
#include "platform/db/RowReader.h"

namespace taxloom::w2build {

namespace {

// A period of more than about four months reads most of the year's lines,
// which one pass through the table reads faster than through an index.
bool longPeriod(const std::string& start, const std::string& end) {
    auto days = [](const std::string& d) -> std::optional<long> {
        if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
        for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
            if (d[i] < '0' || d[i] > '9') return std::nullopt;
        const long y = std::stol(d.substr(0, 4)), m = std::stol(d.substr(5, 2)), day = std::stol(d.substr(8, 2));
        return y * 372 + m * 31 + day;
    };
    const auto a = days(start), b = days(end);
    return a && b && *b - *a > 124;
}

// A paycheck: employee and pay date (numbered).
struct Paycheck {
    std::int64_t emp;
    std::uint32_t date;
    bool operator==(const Paycheck& o) const { return emp == o.emp && date == o.date; }
};
struct PaycheckHash {
    std::size_t operator()(const Paycheck& c) const {
        return std::hash<std::int64_t>()(c.emp * 1000003 + static_cast<std::int64_t>(c.date));
    }
};

// Names (states or local items) numbered as they come; ranks() gives each
// number's place among the sorted names (text compared byte by byte, as the
// statements order it).
class Names {
public:
    std::uint32_t id(std::string_view name) {
        auto it = ids_.find(name);
        if (it == ids_.end()) {
            it = ids_.emplace(std::string(name), static_cast<std::uint32_t>(ids_.size())).first;
        }
        return it->second;
    }
    std::vector<std::uint32_t> ranks() const {
        std::vector<std::uint32_t> rank(ids_.size());
        std::uint32_t n = 0;
        for (const auto& entry : ids_) rank[entry.second] = n++;
        return rank;
    }
    std::vector<std::string> sorted() const {
        std::vector<std::string> out;
        for (const auto& entry : ids_) out.push_back(entry.first);
        return out;
    }

private:
    std::map<std::string, std::uint32_t, std::less<>> ids_;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace

const std::vector<ItemSum>& itemSums() {
    static const std::vector<ItemSum> sums = {
        {"FedWage", false, {"Compensation", "Reported Tips", "Fringe Benefits"}},
        {"SSWage", false, {"Compensation", "Fringe Benefits"}},
        {"SSTips", false, {"Reported Tips"}},
        {"FedDed", false, {"Med Care Flex Spend", "Premium Only/125", "Premium Only Plan"}},
        {"AggDefer", false, {"Sec 83i Tax Deferral"}},
        {"TermLife", false, {"Taxable Grp Trm Life"}},
        {"AllocTips", false, {"Allocated Tips"}},
        {"SCorp", false, {"SCorp Pd Med Premium"}},
        {"Simple", false, {"SIMPLE IRA"}},
        {"FedTax", false, {"Federal"}},
        {"SSTax", false, {"SS Tax"}},
        {"McareTax", false, {"Medicare"}},
        {"EarnedIncome", false, {"Advance EIC Payment"}},
        {"DepCare", false, {"Dependent Care FSA"}},
        {"DepCarComp", false, {"Co. Paid Dep. Care"}},
        {"401k", false, {"401(k)"}},
        {"403b", false, {"403(b)"}},
        {"408k", false, {"408(k)(6) SEP"}},
        {"457b", false, {"Elective 457(b)"}},
        {"501c", false, {"501(c)(18)(D)"}},
        {"Roth401k", false, {"Roth 401(k)"}},
        {"Roth403b", false, {"Roth 403(b)"}},
        {"Sec457", false, {"SEC 457 Distribution"}},
        {"NQPD", false, {"Non-qual. Plan Distr"}},
        {"AdoptBnft", false, {"Adoption Benefits"}},
        {"MedSavBnft", false, {"Co. Paid Med Savings"}},
        {"OthMovExp", false, {"Other Moving Expenses"}},
        {"NTSP", false, {"Non-taxable Sick Pay"}},
        {"QualMovExp", false, {"Qual. Moving Expense"}},
        {"HealthSav", false, {"HSA Emp. (Pretax)"}},
        {"HealthSav2", false, {"HSA Co. (Nontaxable)"}},
        {"HealthCoverage", false, {"Health Coverage Cost"}},
        {"PaidLeave", false, {"National Paid Leave-Emp"}},
        {"PaidLeave", false, {"National Paid Leave-FMLA"}},
        {"PaidLeave", false, {"National Paid Leave-Famil"}},
        {"PerDiem", true, {"Per Diem"}},
    };
    return sums;
}

const std::vector<StateSum>& stateSums() {
    static const std::vector<StateSum> sums = {
        {"s.State NOT IN ('PA','TX')",
         {"Compensation", "Reported Tips", "National Paid Leave-Emp", "National Paid Leave-FMLA",
          "National Paid Leave-Famil", "Dependent Care FSA", "Med Care Flex Spend", "Premium Only/125", "401(k)",
          "403(b)", "408(k)(6) SEP", "Elective 457(b)", "SIMPLE IRA", "Other Moving Expenses", "Non-qual. Plan Distr",
          "SEC 457 Distribution", "HSA Emp. (Pretax)"}},
        {"s.State = 'PA'",
         {"Compensation", "Reported Tips", "Dependent Care FSA", "Med Care Flex Spend", "Premium Only/125",
          "Other Moving Expenses", "Non-qual. Plan Distr", "SEC 457 Distribution", "HSA Emp. (Pretax)",
          "HSA Co. (Nontaxable)"}},
        {"s.State = 'PA'", {"Taxable Grp Trm Life"}},
        {"s.State <> 'PA'", {"SCorp Pd Med Premium", "Fringe Benefits", "Taxable Grp Trm Life"}},
    };
    return sums;
}

List localWageTypes(bool oneState) {
    List wageTypes = {"Compensation",
                      "Reported Tips",
                      "Dependent Care FSA",
                      "Med Care Flex Spend",
                      oneState ? "Premium Only Plan" : "Premium Only/125",
                      "401(k)",
                      "403(b)",
                      "408(k)(6) SEP",
                      "Elective 457(b)",
                      "SIMPLE IRA",
                      "Other Moving Expenses",
                      "Non-qual. Plan Distr",
                      "SEC 457 Distribution",
                      "HSA Emp. (Pretax)"};
    if (oneState) wageTypes.push_back("HSA Co. (Nontaxable)");
    for (const char* t : {"SCorp Pd Med Premium", "Fringe Benefits", "Taxable Grp Trm Life"}) wageTypes.push_back(t);
    return wageTypes;
}

const std::vector<Box14Kind>& box14Kinds() {
    static const std::vector<Box14Kind> kinds = {
        {"SDI", true, true, " SDI ", true},
        {"SUI", true, true, " SUI ", true},
        {"SCorp Pd Med Premium", false, true, " S Corp Medical ", true},
        {"Fringe Benefits", false, true, " Fringe ", true},
        {"Secondary Loc. Tax", true, false, " Loc Srv Tax ", true},
        {"National Paid Leave-Emp", false, false, " Emp Pd Lv ", true},
        {"National Paid Leave-FMLA", false, false, " FMLA Pd Lv ", true},
        {"National Paid Leave-Famil", false, false, " Famil Pd Lv ", false},
    };
    return kinds;
}

void sumLines(Database& db, const std::string& start, const std::string& end, bool oneState, PeriodSums* periodOut,
              YearSums* keep, bool employees) {
    YearSums unused;
    YearSums& year = keep ? *keep : unused;
    PeriodSums unusedPeriod;
    PeriodSums& period = periodOut ? *periodOut : unusedPeriod;
    // What each tax tracking feeds: item sums, state sums, the local wages of
    // the period (a list naming a tax tracking twice counts its lines once);
    // the sums of the load year.
    enum Role : std::uint8_t { kBox14 = 1, kRetirement = 2, kWithholding = 4, kLocal = 8, kKentucky = 16 };
    enum PaycheckRole : std::uint8_t { kStateLine = 1, kLocalLine = 2 };
    struct Feeds {
        std::vector<std::size_t> items, states;
        bool local = false;
        bool inPeriod = false;
        std::uint8_t paycheckRole = 0;  // the lines that give a paycheck its states or local items
        std::uint8_t roles = 0;         // of the load year
        std::size_t box14 = 0;
    };
    std::unordered_map<std::string, Feeds, TextHash, std::equal_to<>> feedsOf;
    const auto& items = itemSums();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].byItem) continue;
        for (const auto& taxTrack : items[i].list) {
            auto& f = feedsOf[taxTrack];
            f.inPeriod = true;
            if (f.items.empty() || f.items.back() != i) f.items.push_back(i);
        }
    }
    const auto& states = stateSums();
    std::string conditions;
    for (std::size_t i = 0; i < states.size(); ++i) {
        conditions += std::string(",\n       (") + states[i].stateCondition + ")";
        for (const auto& taxTrack : states[i].types) {
            auto& f = feedsOf[taxTrack];
            f.inPeriod = true;
            if (f.states.empty() || f.states.back() != i) f.states.push_back(i);
        }
    }
    for (const auto& taxTrack : localWageTypes(oneState)) {
        auto& f = feedsOf[taxTrack];
        f.inPeriod = true;
        f.local = true;
    }
    for (const char* taxTrack : {"Local Income Tax", "Secondary Loc. Tax"}) {
        auto& f = feedsOf[taxTrack];
        f.inPeriod = true;
        f.paycheckRole = kLocalLine;
    }
    feedsOf["SWH"].inPeriod = true;
    feedsOf["SWH"].paycheckRole = kStateLine;
    const auto& kinds = box14Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        auto& f = feedsOf[kinds[k].taxTrack];
        f.roles |= kBox14;
        f.box14 = k;
    }
    for (const auto& t : kRetirementTypes) feedsOf[t].roles |= kRetirement;
    feedsOf["SWH"].roles |= kWithholding;
    feedsOf["Local Income Tax"].roles |= kLocal;
    feedsOf["Secondary Loc. Tax"].roles |= kLocal;
    feedsOf["Premium Only/125"].roles |= kKentucky;

    // The state accounts of each withholding item.
    std::map<std::string, std::vector<std::optional<std::string>>, std::less<>> accountsOf;
    if (keep) {
        db::RowReader r(db, "SELECT DISTINCT PayrollItem, AccountId FROM wrkQBPI");
        while (r.next()) {
            if (r.isNull(0)) continue;  // joins no line
            if (!r.isText(0) || !(r.isNull(1) || r.isText(1))) {
                year.plain = false;
                break;
            }
            accountsOf[std::string(r.text(0))].push_back(r.isNull(1) ? std::nullopt
                                                                     : std::optional<std::string>(r.text(1)));
        }
    }

    // Each paycheck's state sums and local wages are known only once all its
    // lines are read: its lines are summed by paycheck and type first, with
    // the states of its state-withholding lines and the items of its local
    // tax lines of the period beside them, and added to the employee's sums
    // after the pass. No line matches a NULL employee or pay date, and no
    // condition holds for no state.
    std::map<std::string, std::uint32_t, std::less<>> dateIds;
    std::vector<const Feeds*> feedsById;
    std::unordered_map<const Feeds*, std::uint32_t> idOfFeeds;
    for (const auto& entry : feedsOf) {
        if (entry.second.states.empty() && !entry.second.local) continue;
        idOfFeeds[&entry.second] = static_cast<std::uint32_t>(feedsById.size());
        feedsById.push_back(&entry.second);
    }
    struct CheckLines {
        std::vector<std::uint32_t> states, locals;                 // numbers of names
        std::vector<std::pair<std::uint32_t, db::MoneySum>> sums;  // by type (number of feeds)
    };
    std::unordered_map<Paycheck, CheckLines, PaycheckHash> checks;
    Names stateNames, localNames;
    auto addName = [](std::vector<std::uint32_t>& list, std::uint32_t id) {
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    };

    // One statement per pass: the columns are the same, the lines and the
    // period's mark differ.
    auto readLines = [&](bool withPeriod, bool withYear, bool throughTable) {
        // The load year's columns are left empty in a pass over the period
        // alone, which has no use for them.
        std::vector<Value> params;
        std::string yearColumns = "NULL, NULL, NULL, NULL";
        if (withYear) yearColumns = "q.Amt, (q.Amt <> 0), (q.State = 'KY'), (q.W2State = 'KY')";
        std::string mark = "1";
        if (withPeriod && withYear) {
            mark = "(q.TrxDt BETWEEN ? AND ?)";
            params.emplace_back(start);
            params.emplace_back(end);
        }
        std::string types;
        for (const auto& [taxTrack, f] : feedsOf) {
            if (!((withPeriod && f.inPeriod) || (withYear && f.roles))) continue;
            types += types.empty() ? "?" : ",?";
            params.emplace_back(taxTrack);
        }
        std::string sql = "SELECT q.EmpId, q.TrxDt, q.TaxTrack, " + std::string(kAmt) +
                          ", q.PayrollItem, q.W2State,\n"
                          "       " +
                          yearColumns + ", " + mark +
                          "\n"
                          "FROM QBPayroll AS q" +
                          (throughTable ? " NOT INDEXED" : "") + "\nWHERE q.TaxTrack IN (" + types + ")";
        if (withPeriod && !withYear) {
            sql += "\n  AND q.TrxDt BETWEEN ? AND ?";
            params.emplace_back(start);
            params.emplace_back(end);
            if (employees) sql += "\n  AND q.EmpId IN (SELECT EmpId FROM memory.w2Emps)";
        }
        db::RowReader r(db, sql, params);
        auto flag = [&](int column) { return !r.isNull(column) && r.integer(column) != 0; };
        auto text = [&](int column) {
            return r.isNull(column) ? std::nullopt : std::optional<std::string>(r.text(column));
        };
        // The lines of a paycheck mostly come together: its date's number
        // and names are kept at hand.
        std::string lastDate;
        std::optional<std::uint32_t> lastDateId;
        Paycheck checkKey{0, 0};
        CheckLines* check = nullptr;
        while (r.next()) {
            const bool plainEmp = r.isNull(0) || r.isInteger(0);
            auto it = feedsOf.find(r.text(2));
            if (it == feedsOf.end()) continue;
            const Feeds& f = it->second;
            const EmpKey emp{r.isNull(0), r.isNull(0) ? 0 : r.integer(0)};

            if (withPeriod && period.plain && f.inPeriod && flag(10)) {
                if (!plainEmp) {
                    period.plain = false;
                } else {
                    const Value amount = r.value(3);
                    for (std::size_t i : f.items) period.items.add(emp, i, amount);
                    const bool swh = f.paycheckRole == kStateLine, local = f.paycheckRole == kLocalLine;
                    if ((swh || local || !f.states.empty() || f.local) && !emp.null && !r.isNull(1)) {
                        if (!r.isText(1)) {
                            // A date of another type: the statements compare it their own way.
                            if (swh || local) period.plain = false;
                        } else {
                            const std::string_view date = r.text(1);
                            if (date != lastDate || !lastDateId) {
                                lastDate.assign(date);
                                auto d = dateIds.find(date);
                                if (d == dateIds.end())
                                    d = dateIds.emplace(std::string(date), static_cast<std::uint32_t>(dateIds.size()))
                                            .first;
                                lastDateId = d->second;
                                check = nullptr;
                            }
                            const Paycheck key{emp.id, *lastDateId};
                            if (!check || !(checkKey == key)) {
                                checkKey = key;
                                check = &checks[key];
                            }
                            if (swh && !r.isNull(5)) {
                                if (!r.isText(5)) period.plain = false;
                                else addName(check->states, stateNames.id(r.text(5)));
                            }
                            if (local) {
                                if (!r.isText(4)) period.localPlain = false;
                                else addName(check->locals, localNames.id(r.text(4)));
                            }
                            if (!f.states.empty() || f.local) {
                                const std::uint32_t id = idOfFeeds.at(&f);
                                auto part = std::find_if(check->sums.begin(), check->sums.end(),
                                                         [&](const auto& p) { return p.first == id; });
                                if (part == check->sums.end()) {
                                    check->sums.emplace_back(id, db::MoneySum());
                                    part = check->sums.end() - 1;
                                }
                                part->second.add(amount);
                            }
                        }
                    }
                }
            }

            if (withYear && year.plain && f.roles) {
                const bool textKeys = (r.isNull(4) || r.isText(4)) && (r.isNull(5) || r.isText(5));
                if (!plainEmp || !textKeys) {
                    year.plain = false;
                } else {
                    const std::optional<std::int64_t> empId =
                        emp.null ? std::nullopt : std::optional<std::int64_t>(emp.id);
                    if (f.roles & kBox14) year.box14.add(emp, f.box14, r.value(3));
                    if ((f.roles & kRetirement) && flag(7)) {
                        if (emp.null) year.retirementNull = true;
                        else year.retirement.insert(emp.id);
                    }
                    if ((f.roles & kKentucky) && flag(8)) year.kentucky.add(emp, 0, r.value(6));
                    if ((f.roles & kKentucky) && flag(9)) year.kentuckyW2.add(emp, 0, r.value(6));
                    if (f.roles & kLocal)
                        year.localTax.add(LocalKey{empId, text(5), text(4), std::string(r.text(2))}, 0, r.value(6));
                    if ((f.roles & kWithholding) && !r.isNull(4)) {
                        auto acct = accountsOf.find(r.text(4));
                        if (acct != accountsOf.end())
                            for (const auto& account : acct->second)
                                year.withholding.add(RsKey{empId, text(5), account}, 0, r.value(6));
                    }
                }
            }
            if (!(withPeriod && period.plain) && !(withYear && year.plain)) break;
        }
    };
    if (longPeriod(start, end) && periodOut && !(keep && employees)) {
        readLines(true, keep != nullptr, true);
    } else {
        if (periodOut && period.plain) readLines(true, false, longPeriod(start, end));
        if (keep && year.plain) readLines(false, true, false);
    }
    if (!periodOut || !period.plain) return;

    // The paychecks' sums, added to each state and local item of the check.
    // A name's number becomes its place among the sorted names, so that the
    // sums come out in the statements' order of employee and name.
    const auto stateRank = stateNames.ranks(), localRank = localNames.ranks();
    std::vector<std::vector<char>> holds;  // per state (by rank), per state sum
    for (const auto& name : stateNames.sorted()) {
        db::RowReader r(db, "SELECT " + conditions.substr(1) + "\nFROM (SELECT ? AS State) AS s", {Value(name)});
        std::vector<char> h(states.size());
        if (r.next())
            for (std::size_t i = 0; i < states.size(); ++i)
                h[i] = !r.isNull(static_cast<int>(i)) && r.integer(static_cast<int>(i)) != 0;
        holds.push_back(std::move(h));
    }
    // By employee, so that an employee's sums are found once for all his
    // paychecks.
    std::vector<const std::pair<const Paycheck, CheckLines>*> byEmployee;
    byEmployee.reserve(checks.size());
    for (const auto& entry : checks) byEmployee.push_back(&entry);
    std::sort(byEmployee.begin(), byEmployee.end(), [](const auto* a, const auto* b) {
        return a->first.emp != b->first.emp ? a->first.emp < b->first.emp : a->first.date < b->first.date;
    });
    for (const auto* entry : byEmployee) {
        const Paycheck& key = entry->first;
        const CheckLines& lines = entry->second;
        for (const auto& [id, sum] : lines.sums) {
            const Feeds& f = *feedsById[id];
            for (std::uint32_t st : lines.states) {
                const std::uint32_t rank = stateRank[st];
                for (std::size_t i : f.states)
                    if (holds[rank][i]) period.states.add(NamedKey{key.emp, rank}, i, sum);
            }
            if (f.local)
                for (std::uint32_t item : lines.locals) period.locals.add(NamedKey{key.emp, localRank[item]}, 0, sum);
        }
    }
    period.stateNames = stateNames.sorted();
    period.localNames = localNames.sorted();
}

std::optional<std::vector<std::int64_t>> targetEmployees(Database& db, const std::string& target,
                                                         const YearSums& year) {
    if (!year.plain) return std::nullopt;
    std::set<std::int64_t> employees;
    year.withholding.forEach(0, [&](const RsKey& key, const db::MoneySum&) {
        if (std::get<0>(key) && std::get<1>(key) == target) employees.insert(*std::get<0>(key));
    });
    year.localTax.forEach(0, [&](const LocalKey& key, const db::MoneySum&) {
        if (std::get<0>(key) && std::get<1>(key) == target && std::get<3>(key) == "Local Income Tax")
            employees.insert(*std::get<0>(key));
    });
    db::RowReader r(db,
                    "SELECT EmpKey FROM [W2-RW]\n"
                    "UNION SELECT EmpKey FROM [W2-RO]\n"
                    "UNION SELECT EmpKey FROM [W2-RS]\n"
                    "UNION SELECT EmpKey FROM [W2-Local]");
    while (r.next()) {
        if (r.isNull(0)) continue;  // joins no line
        if (!r.isInteger(0)) return std::nullopt;
        employees.insert(r.integer(0));
    }
    return std::vector<std::int64_t>(employees.begin(), employees.end());
}

void keepEmployees(Database& db, const std::vector<std::int64_t>& employees) {
    exec(db,
         "DROP TABLE IF EXISTS memory.w2Emps;\n"
         "CREATE TABLE memory.w2Emps (EmpId INTEGER PRIMARY KEY)");
    db::PreparedInsert insert(db, "INSERT INTO memory.w2Emps (EmpId)\nVALUES (?)");
    for (std::int64_t emp : employees) {
        insert.integer(1, emp);
        insert.run();
    }
}

}  // namespace taxloom::w2build
