// The sums of the W-2 data build, taken in the program in two or three passes
// over the payroll lines, with the statements' own money sum and in the
// order their grouped statements give.
#include "reports/w2/W2BuildSums.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "platform/db/PreparedInsert.h"
#include "platform/db/RowReader.h"
#include "reports/w2/W2Paychecks.h"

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
    enum PaycheckRole : std::uint8_t { kStateLine = 1, kLocalLine = 2 };
    struct Feeds {
        std::vector<std::size_t> items, states;
        bool local = false;
        std::uint8_t paycheckRole = 0;  // the lines that give a paycheck its states or local items
        std::uint8_t roles = 0;         // of the load year
        std::size_t box14 = 0;
        bool sums() const { return !items.empty() || !states.empty() || local; }
    };
    std::unordered_map<std::string, Feeds, TextHash, std::equal_to<>> feedsOf;
    const auto& items = itemSums();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].byItem) continue;
        for (const auto& taxTrack : items[i].list) {
            auto& f = feedsOf[taxTrack];
            if (f.items.empty() || f.items.back() != i) f.items.push_back(i);
        }
    }
    const auto& states = stateSums();
    std::string conditions;
    for (std::size_t i = 0; i < states.size(); ++i) {
        conditions += std::string(",\n       (") + states[i].stateCondition + ")";
        for (const auto& taxTrack : states[i].types) {
            auto& f = feedsOf[taxTrack];
            if (f.states.empty() || f.states.back() != i) f.states.push_back(i);
        }
    }
    for (const auto& taxTrack : localWageTypes(oneState)) feedsOf[taxTrack].local = true;
    for (const char* taxTrack : {"Local Income Tax", "Secondary Loc. Tax"}) feedsOf[taxTrack].paycheckRole = kLocalLine;
    feedsOf["SWH"].paycheckRole = kStateLine;
    markYearRoles(feedsOf);

    // Most employees have lines of the period: their item sums take their
    // room at once.
    if (periodOut) {
        db::RowReader r(db, "SELECT count(*) FROM Employee");
        if (r.next() && r.isInteger(0) && r.integer(0) > 0)
            period.items.reserve(static_cast<std::size_t>(r.integer(0)));
    }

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

    // A paycheck's state sums and local wages take its lines of the state
    // sums' and local wages' types only once its states and local items are
    // known: the lines that give them (state withholding, local tax) are
    // read first, into PaycheckNames, and each wage line read after them is
    // added at once to the sums of its paycheck's states and items. No line
    // matches a NULL employee or pay date, and no condition holds for no
    // state.
    std::map<std::string, std::uint32_t, std::less<>> dateIds;
    Names stateNames, localNames;
    PaycheckNames paychecks;
    std::vector<std::vector<char>> holds;  // per state (by rank), per state sum
    std::vector<db::MoneySum> stateParts, localParts;
    std::vector<char> stateSeen, localSeen;

    // The year's roles of the lines that give paychecks their names are
    // taken in the pass that reads those lines for the period, when it
    // reads the whole table's.
    bool paycheckLinesOfYearRead = false;
    // One statement per pass: the columns are the same, the lines and the
    // period's mark differ. The pass of the paychecks reads the lines that
    // give paychecks their names; the other, the lines of every other sum.
    auto readLines = [&](bool paycheckLines, bool withPeriod, bool withYear, bool throughTable) {
        // What a pass takes of a line of this type in the period, and of the
        // load year.
        auto periodUse = [&](const Feeds& f) { return withPeriod && (paycheckLines ? f.paycheckRole != 0 : f.sums()); };
        auto yearUse = [&](const Feeds& f) {
            return withYear && f.roles &&
                   (paycheckLines ? f.paycheckRole != 0 : !f.paycheckRole || !paycheckLinesOfYearRead);
        };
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
            if (!periodUse(f) && !yearUse(f)) continue;
            types += types.empty() ? "?" : ",?";
            params.emplace_back(taxTrack);
        }
        if (types.empty()) return;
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
        // The lines of a paycheck often come together: its date's number and
        // its names are kept at hand.
        std::string lastDate;
        bool lastDateRead = false;
        std::optional<std::uint32_t> lastDateId;
        std::int64_t lastEmp = 0;
        bool lastCheck = false;
        std::pair<const std::uint32_t*, const std::uint32_t*> slots{nullptr, nullptr};
        auto dateOf = [&](std::string_view date, bool number) {
            if (!lastDateRead || date != lastDate) {
                lastDate.assign(date);
                lastDateRead = true;
                lastCheck = false;
                auto d = dateIds.find(date);
                if (d == dateIds.end() && number)
                    d = dateIds.emplace(std::string(date), static_cast<std::uint32_t>(dateIds.size())).first;
                lastDateId = d == dateIds.end() ? std::nullopt : std::optional<std::uint32_t>(d->second);
            }
            return lastDateId;
        };
        while (r.next()) {
            const bool plainEmp = r.isNull(0) || r.isInteger(0);
            auto it = feedsOf.find(r.text(2));
            if (it == feedsOf.end()) continue;
            const Feeds& f = it->second;
            const EmpKey emp{r.isNull(0), r.isNull(0) ? 0 : r.integer(0)};

            if (period.plain && periodUse(f) && flag(10)) {
                if (!plainEmp) {
                    period.plain = false;
                } else if (paycheckLines) {
                    if (!emp.null && !r.isNull(1)) {
                        // A date of another type: the statements compare it their own way.
                        if (!r.isText(1)) {
                            period.plain = false;
                        } else {
                            const std::uint32_t date = *dateOf(r.text(1), true);
                            if (f.paycheckRole == kStateLine && !r.isNull(5)) {
                                if (!r.isText(5)) period.plain = false;
                                else paychecks.addState(emp.id, date, stateNames.id(r.text(5)));
                            }
                            if (f.paycheckRole == kLocalLine) {
                                if (!r.isText(4)) period.localPlain = false;
                                else paychecks.addLocal(emp.id, date, localNames.id(r.text(4)));
                            }
                        }
                    }
                } else {
                    const Value amount = r.value(3);
                    for (std::size_t i : f.items) period.items.add(emp, i, amount);
                    if ((!f.states.empty() || f.local) && !emp.null && !r.isNull(1) && r.isText(1)) {
                        const auto date = dateOf(r.text(1), false);
                        if (date && (!lastCheck || lastEmp != emp.id)) {
                            slots = paychecks.slotsOf(emp.id, *date);
                            lastEmp = emp.id;
                            lastCheck = true;
                        }
                        if (date)
                            for (const std::uint32_t* s = slots.first; s != slots.second; ++s) {
                                if (*s & PaycheckNames::kLocal) {
                                    if (!f.local) continue;
                                    const std::uint32_t slot = *s & ~PaycheckNames::kLocal;
                                    localParts[slot].add(amount);
                                    localSeen[slot] = 1;
                                } else {
                                    const auto& h = holds[paychecks.stateSlots()[*s].second];
                                    for (std::size_t i : f.states)
                                        if (h[i]) {
                                            stateParts[*s * states.size() + i].add(amount);
                                            stateSeen[*s * states.size() + i] = 1;
                                        }
                                }
                            }
                    }
                }
            }

            if (year.plain && yearUse(f)) {
                const bool textKeys = (r.isNull(4) || r.isText(4)) && (r.isNull(5) || r.isText(5));
                if (!plainEmp || !textKeys) {
                    year.plain = false;
                } else {
                    const std::optional<std::int64_t> empId =
                        emp.null ? std::nullopt : std::optional<std::int64_t>(emp.id);
                    if (f.roles & kYearBox14) year.box14.add(emp, f.box14, r.value(3));
                    if ((f.roles & kYearRetirement) && flag(7)) {
                        if (emp.null) year.retirementNull = true;
                        else year.retirement.insert(emp.id);
                    }
                    if ((f.roles & kYearKentucky) && flag(8)) year.kentucky.add(emp, 0, r.value(6));
                    if ((f.roles & kYearKentucky) && flag(9)) year.kentuckyW2.add(emp, 0, r.value(6));
                    if (f.roles & kYearLocal)
                        year.localTax.add(LocalKey{empId, text(5), text(4), std::string(r.text(2))}, 0, r.value(6));
                    if ((f.roles & kYearWithholding) && !r.isNull(4)) {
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
    // Between the two passes: the names' places among the sorted names, so
    // that the sums come out in the statements' order of employee and name,
    // and the state sums whose condition holds for each state.
    auto namePaychecks = [&] {
        paychecks.finish(stateNames.ranks(), localNames.ranks());
        for (const auto& name : stateNames.sorted()) {
            db::RowReader r(db, "SELECT " + conditions.substr(1) + "\nFROM (SELECT ? AS State) AS s", {Value(name)});
            std::vector<char> h(states.size());
            if (r.next())
                for (std::size_t i = 0; i < states.size(); ++i)
                    h[i] = !r.isNull(static_cast<int>(i)) && r.integer(static_cast<int>(i)) != 0;
            holds.push_back(std::move(h));
        }
        stateParts.resize(paychecks.stateSlots().size() * states.size());
        stateSeen.resize(stateParts.size());
        localParts.resize(paychecks.localSlots().size());
        localSeen.resize(localParts.size());
    };
    if (longPeriod(start, end) && periodOut && !(keep && employees)) {
        // The lines that give paychecks their names are few: read through
        // their index, those of the whole table where the load year's sums
        // are taken; then one pass through the table reads the rest.
        paycheckLinesOfYearRead = keep != nullptr;
        readLines(true, true, keep != nullptr, false);
        if (period.plain) namePaychecks();
        readLines(false, period.plain, keep != nullptr && year.plain, true);
    } else {
        if (periodOut) {
            readLines(true, true, false, false);
            if (period.plain) {
                namePaychecks();
                readLines(false, true, false, longPeriod(start, end));
            }
        }
        if (keep && year.plain) readLines(false, false, true, false);
    }
    if (!periodOut || !period.plain) return;

    // The sums of each employee's states and local items, in the order of
    // employee and name.
    const auto& stateSlots = paychecks.stateSlots();
    for (std::size_t s = 0; s < stateSlots.size(); ++s)
        for (std::size_t i = 0; i < states.size(); ++i)
            if (stateSeen[s * states.size() + i])
                period.states.add(NamedKey{stateSlots[s].first, stateSlots[s].second}, i,
                                  stateParts[s * states.size() + i]);
    const auto& localSlots = paychecks.localSlots();
    for (std::size_t s = 0; s < localSlots.size(); ++s)
        if (localSeen[s]) period.locals.add(NamedKey{localSlots[s].first, localSlots[s].second}, 0, localParts[s]);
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
    // Read before the build's reset as well as after it: the rows it keeps.
    db::RowReader r(db,
                    "SELECT EmpKey FROM [W2-RW] WHERE LoadType IS NOT 'E'\n"
                    "UNION SELECT EmpKey FROM [W2-RO] WHERE LoadType IS NOT 'E'\n"
                    "UNION SELECT EmpKey FROM [W2-RS] WHERE LoadType IS NOT 'E'\n"
                    "UNION SELECT EmpKey FROM [W2-Local] WHERE LoadType IS NOT 'E'");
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

void keepFlipItems(Database& db) {
    memoryTable(db, "flipItems", "PayrollItem VARCHAR(31), TaxTrack VARCHAR(25)", "");
    exec(db,
         "INSERT INTO memory.flipItems (PayrollItem, TaxTrack)\n"
         "SELECT PayrollItem, TaxTrack\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack IN ('Allocated Tips','SCorp Pd Med Premium','Fringe Benefits',"
         "'Taxable Grp Trm Life','Sec 83i Tax Deferral')\n"
         "GROUP BY PayrollItem, TaxTrack\n"
         "HAVING sum(Amt) < 0");
}

BuildSums takeBuildSums(Database& db, const std::string& start, const std::string& end, const std::string& target,
                        std::shared_ptr<const YearSums> kept) {
    BuildSums sums{start, end, target, {}, std::move(kept), false};
    const bool oneState = !target.empty() && target != "Social Security";
    std::shared_ptr<YearSums> fresh;
    if (!sums.year) fresh = std::make_shared<YearSums>();
    keepFlipItems(db);
    if (oneState) {
        // A build for one state keeps the employees of that state alone: the
        // year's sums tell which, and only their lines of the period are read.
        if (fresh) sumLines(db, start, end, oneState, nullptr, fresh.get());
        const auto employees = targetEmployees(db, target, fresh ? *fresh : *sums.year);
        if (employees) keepEmployees(db, *employees);
        sumLines(db, start, end, oneState, &sums.period, nullptr, employees.has_value());
    } else {
        sumLines(db, start, end, oneState, &sums.period, fresh.get());
    }
    if (fresh) {
        sums.year = std::move(fresh);
        sums.freshYear = true;
    }
    return sums;
}

}  // namespace taxloom::w2build
