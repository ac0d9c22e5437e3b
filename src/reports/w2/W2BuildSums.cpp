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

namespace {

// What a tax tracking's lines give a paycheck: its states (state
// withholding) or its local items (local tax).
enum PaycheckRole : std::uint8_t { kStateLine = 1, kLocalLine = 2 };

// What each tax tracking feeds: item sums, state sums, the local wages of
// the period (a list naming a tax tracking twice counts its lines once);
// the sums of the load year.
struct Feeds {
    std::vector<std::size_t> items, states;
    bool local = false;
    std::uint8_t paycheckRole = 0;  // the lines that give a paycheck its states or local items
    std::uint8_t roles = 0;         // of the load year
    std::size_t box14 = 0;
    bool sums() const { return !items.empty() || !states.empty() || local; }
};
using FeedsOf = std::unordered_map<std::string, Feeds, TextHash, std::equal_to<>>;

FeedsOf feedsOfTaxTrackings(bool oneState) {
    FeedsOf feedsOf;
    const auto& items = itemSums();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].byItem) continue;
        for (const auto& taxTrack : items[i].list) {
            auto& f = feedsOf[taxTrack];
            if (f.items.empty() || f.items.back() != i) f.items.push_back(i);
        }
    }
    const auto& states = stateSums();
    for (std::size_t i = 0; i < states.size(); ++i) {
        for (const auto& taxTrack : states[i].types) {
            auto& f = feedsOf[taxTrack];
            if (f.states.empty() || f.states.back() != i) f.states.push_back(i);
        }
    }
    for (const auto& taxTrack : localWageTypes(oneState)) feedsOf[taxTrack].local = true;
    for (const char* taxTrack : {"Local Income Tax", "Secondary Loc. Tax"}) feedsOf[taxTrack].paycheckRole = kLocalLine;
    feedsOf["SWH"].paycheckRole = kStateLine;
    markYearRoles(feedsOf);
    return feedsOf;
}

// The state sums' conditions as the columns of one statement, each 1 where
// it holds for the state `s.State`.
std::string stateConditionColumns() {
    std::string conditions;
    for (const auto& sum : stateSums()) conditions += std::string(",\n       (") + sum.stateCondition + ")";
    return conditions.substr(1);
}

// The state accounts of each withholding item; a key of a type the
// statements order their own way leaves the load year's sums to them.
using AccountsOf = std::map<std::string, std::vector<std::optional<std::string>>, std::less<>>;
AccountsOf accountsOfItems(Database& db, YearSums& year) {
    AccountsOf accountsOf;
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
    return accountsOf;
}

bool flag(const db::RowReader& r, int column) { return !r.isNull(column) && r.integer(column) != 0; }
std::optional<std::string> optText(const db::RowReader& r, int column) {
    return r.isNull(column) ? std::nullopt : std::optional<std::string>(r.text(column));
}

// One pass over the payroll lines: the pass of the paychecks reads the
// lines that give paychecks their names; the other, the lines of every
// other sum. It takes the sums of the period, of the load year or both,
// through the indexes or through the table.
struct Pass {
    bool paycheckLines;
    bool withPeriod;
    bool withYear;
    bool throughTable;
};

// The columns of a pass's statement.
enum Column : int {
    kEmp = 0,
    kDate = 1,
    kTaxTrack = 2,
    kAmount = 3,
    kItem = 4,
    kW2State = 5,
    kYearAmount = 6,
    kNonZero = 7,
    kKentucky = 8,
    kKentuckyW2 = 9,
    kInPeriod = 10,
};

// The lines of a paycheck often come together: its date's number and its
// names are kept at hand through a pass.
struct PaycheckAtHand {
    std::string date;
    bool dateRead = false;
    std::optional<std::uint32_t> dateId;
    std::int64_t emp = 0;
    bool checked = false;
    std::pair<const std::uint32_t*, const std::uint32_t*> slots{nullptr, nullptr};
};

// The passes of one sumLines and what they share: a paycheck's state sums
// and local wages take its lines of the state sums' and local wages' types
// only once its states and local items are known: the lines that give them
// (state withholding, local tax) are read first, into PaycheckNames, and
// each wage line read after them is added at once to the sums of its
// paycheck's states and items. No line matches a NULL employee or pay date,
// and no condition holds for no state.
class LineSums {
public:
    LineSums(Database& db, const std::string& start, const std::string& end, bool oneState, bool employees,
             PeriodSums& period, YearSums& year, bool keep)
        : db_(db),
          start_(start),
          end_(end),
          employees_(employees),
          period_(period),
          year_(year),
          feedsOf_(feedsOfTaxTrackings(oneState)),
          stateCount_(stateSums().size()) {
        if (keep) accountsOf_ = accountsOfItems(db, year);
    }

    // The year's roles of the lines that give paychecks their names are
    // taken in the pass that reads those lines for the period, when it
    // reads the whole table's.
    void paycheckLinesOfYearRead() { paycheckLinesOfYearRead_ = true; }
    void read(const Pass& pass);
    // Between the two passes: the names' places among the sorted names, so
    // that the sums come out in the statements' order of employee and name,
    // and the state sums whose condition holds for each state.
    void namePaychecks();
    // The sums of each employee's states and local items, in the order of
    // employee and name.
    void finishPeriod();

private:
    // What a pass takes of a line of this type in the period, and of the
    // load year.
    bool periodUse(const Pass& pass, const Feeds& f) const {
        return pass.withPeriod && (pass.paycheckLines ? f.paycheckRole != 0 : f.sums());
    }
    bool yearUse(const Pass& pass, const Feeds& f) const {
        return pass.withYear && f.roles &&
               (pass.paycheckLines ? f.paycheckRole != 0 : !f.paycheckRole || !paycheckLinesOfYearRead_);
    }
    // The pass's statement and its parameters; "" when it reads no type.
    std::string statement(const Pass& pass, std::vector<Value>& params) const;
    std::optional<std::uint32_t> dateOf(PaycheckAtHand& hand, std::string_view date, bool number);
    // A line of state withholding or local tax names its paycheck's state or
    // local item.
    void namePaycheck(const db::RowReader& r, const Feeds& f, const EmpKey& emp, PaycheckAtHand& hand);
    // A line of any other sum of the period: to the employee's item sums and
    // to the sums of his paycheck's states and local items.
    void addToPeriod(const db::RowReader& r, const Feeds& f, const EmpKey& emp, PaycheckAtHand& hand);
    void addToPaycheckNames(const Feeds& f, const Value& amount, const PaycheckAtHand& hand);
    void addToYear(const db::RowReader& r, const Feeds& f, const EmpKey& emp);

    Database& db_;
    const std::string& start_;
    const std::string& end_;
    const bool employees_;
    PeriodSums& period_;
    YearSums& year_;
    const FeedsOf feedsOf_;
    const std::size_t stateCount_;
    AccountsOf accountsOf_;
    bool paycheckLinesOfYearRead_ = false;

    std::map<std::string, std::uint32_t, std::less<>> dateIds_;
    Names stateNames_, localNames_;
    PaycheckNames paychecks_;
    std::vector<std::vector<char>> holds_;  // per state (by rank), per state sum
    std::vector<db::MoneySum> stateParts_, localParts_;
    std::vector<char> stateSeen_, localSeen_;
};

// One statement per pass: the columns are the same, the lines and the
// period's mark differ.
std::string LineSums::statement(const Pass& pass, std::vector<Value>& params) const {
    // The load year's columns are left empty in a pass over the period
    // alone, which has no use for them.
    std::string yearColumns = "NULL, NULL, NULL, NULL";
    if (pass.withYear) yearColumns = "q.Amt, (q.Amt <> 0), (q.State = 'KY'), (q.W2State = 'KY')";
    std::string mark = "1";
    if (pass.withPeriod && pass.withYear) {
        mark = "(q.TrxDt BETWEEN ? AND ?)";
        params.emplace_back(start_);
        params.emplace_back(end_);
    }
    std::string types;
    for (const auto& [taxTrack, f] : feedsOf_) {
        if (!periodUse(pass, f) && !yearUse(pass, f)) continue;
        types += types.empty() ? "?" : ",?";
        params.emplace_back(taxTrack);
    }
    if (types.empty()) return {};
    std::string sql = "SELECT q.EmpId, q.TrxDt, q.TaxTrack, " + std::string(kAmt) +
                      ", q.PayrollItem, q.W2State,\n"
                      "       " +
                      yearColumns + ", " + mark +
                      "\n"
                      "FROM QBPayroll AS q" +
                      (pass.throughTable ? " NOT INDEXED" : "") + "\nWHERE q.TaxTrack IN (" + types + ")";
    if (pass.withPeriod && !pass.withYear) {
        sql += "\n  AND q.TrxDt BETWEEN ? AND ?";
        params.emplace_back(start_);
        params.emplace_back(end_);
        if (employees_) sql += "\n  AND q.EmpId IN (SELECT EmpId FROM memory.w2Emps)";
    }
    return sql;
}

void LineSums::read(const Pass& pass) {
    std::vector<Value> params;
    const std::string sql = statement(pass, params);
    if (sql.empty()) return;
    db::RowReader r(db_, sql, params);
    PaycheckAtHand hand;
    while (r.next()) {
        const bool plainEmp = r.isNull(kEmp) || r.isInteger(kEmp);
        auto it = feedsOf_.find(r.text(kTaxTrack));
        if (it == feedsOf_.end()) continue;
        const Feeds& f = it->second;
        const EmpKey emp{r.isNull(kEmp), r.isNull(kEmp) ? 0 : r.integer(kEmp)};

        if (period_.plain && periodUse(pass, f) && flag(r, kInPeriod)) {
            if (!plainEmp) period_.plain = false;
            else if (pass.paycheckLines) namePaycheck(r, f, emp, hand);
            else addToPeriod(r, f, emp, hand);
        }
        if (year_.plain && yearUse(pass, f)) {
            const bool textKeys = (r.isNull(kItem) || r.isText(kItem)) && (r.isNull(kW2State) || r.isText(kW2State));
            if (!plainEmp || !textKeys) year_.plain = false;
            else addToYear(r, f, emp);
        }
        if (!(pass.withPeriod && period_.plain) && !(pass.withYear && year_.plain)) break;
    }
}

std::optional<std::uint32_t> LineSums::dateOf(PaycheckAtHand& hand, std::string_view date, bool number) {
    if (!hand.dateRead || date != hand.date) {
        hand.date.assign(date);
        hand.dateRead = true;
        hand.checked = false;
        auto d = dateIds_.find(date);
        if (d == dateIds_.end() && number)
            d = dateIds_.emplace(std::string(date), static_cast<std::uint32_t>(dateIds_.size())).first;
        hand.dateId = d == dateIds_.end() ? std::nullopt : std::optional<std::uint32_t>(d->second);
    }
    return hand.dateId;
}

void LineSums::namePaycheck(const db::RowReader& r, const Feeds& f, const EmpKey& emp, PaycheckAtHand& hand) {
    if (emp.null || r.isNull(kDate)) return;
    // A date of another type: the statements compare it their own way.
    if (!r.isText(kDate)) {
        period_.plain = false;
        return;
    }
    const std::uint32_t date = *dateOf(hand, r.text(kDate), true);
    if (f.paycheckRole == kStateLine && !r.isNull(kW2State)) {
        if (!r.isText(kW2State)) period_.plain = false;
        else paychecks_.addState(emp.id, date, stateNames_.id(r.text(kW2State)));
    }
    if (f.paycheckRole == kLocalLine) {
        if (!r.isText(kItem)) period_.localPlain = false;
        else paychecks_.addLocal(emp.id, date, localNames_.id(r.text(kItem)));
    }
}

void LineSums::addToPeriod(const db::RowReader& r, const Feeds& f, const EmpKey& emp, PaycheckAtHand& hand) {
    const Value amount = r.value(kAmount);
    for (std::size_t i : f.items) period_.items.add(emp, i, amount);
    if ((f.states.empty() && !f.local) || emp.null || r.isNull(kDate) || !r.isText(kDate)) return;
    const auto date = dateOf(hand, r.text(kDate), false);
    if (!date) return;
    if (!hand.checked || hand.emp != emp.id) {
        hand.slots = paychecks_.slotsOf(emp.id, *date);
        hand.emp = emp.id;
        hand.checked = true;
    }
    addToPaycheckNames(f, amount, hand);
}

void LineSums::addToPaycheckNames(const Feeds& f, const Value& amount, const PaycheckAtHand& hand) {
    for (const std::uint32_t* s = hand.slots.first; s != hand.slots.second; ++s) {
        if (*s & PaycheckNames::kLocal) {
            if (!f.local) continue;
            const std::uint32_t slot = *s & ~PaycheckNames::kLocal;
            localParts_[slot].add(amount);
            localSeen_[slot] = 1;
        } else {
            const auto& h = holds_[paychecks_.stateSlots()[*s].second];
            for (std::size_t i : f.states)
                if (h[i]) {
                    stateParts_[*s * stateCount_ + i].add(amount);
                    stateSeen_[*s * stateCount_ + i] = 1;
                }
        }
    }
}

void LineSums::addToYear(const db::RowReader& r, const Feeds& f, const EmpKey& emp) {
    const std::optional<std::int64_t> empId = emp.null ? std::nullopt : std::optional<std::int64_t>(emp.id);
    if (f.roles & kYearBox14) year_.box14.add(emp, f.box14, r.value(kAmount));
    if ((f.roles & kYearRetirement) && flag(r, kNonZero)) {
        if (emp.null) year_.retirementNull = true;
        else year_.retirement.insert(emp.id);
    }
    if ((f.roles & kYearKentucky) && flag(r, kKentucky)) year_.kentucky.add(emp, 0, r.value(kYearAmount));
    if ((f.roles & kYearKentucky) && flag(r, kKentuckyW2)) year_.kentuckyW2.add(emp, 0, r.value(kYearAmount));
    if (f.roles & kYearLocal)
        year_.localTax.add(LocalKey{empId, optText(r, kW2State), optText(r, kItem), std::string(r.text(kTaxTrack))}, 0,
                           r.value(kYearAmount));
    if ((f.roles & kYearWithholding) && !r.isNull(kItem)) {
        auto acct = accountsOf_.find(r.text(kItem));
        if (acct != accountsOf_.end())
            for (const auto& account : acct->second)
                year_.withholding.add(RsKey{empId, optText(r, kW2State), account}, 0, r.value(kYearAmount));
    }
}

void LineSums::namePaychecks() {
    paychecks_.finish(stateNames_.ranks(), localNames_.ranks());
    const std::string conditions = stateConditionColumns();
    for (const auto& name : stateNames_.sorted()) {
        db::RowReader r(db_, "SELECT " + conditions + "\nFROM (SELECT ? AS State) AS s", {Value(name)});
        std::vector<char> h(stateCount_);
        if (r.next())
            for (std::size_t i = 0; i < stateCount_; ++i)
                h[i] = !r.isNull(static_cast<int>(i)) && r.integer(static_cast<int>(i)) != 0;
        holds_.push_back(std::move(h));
    }
    stateParts_.resize(paychecks_.stateSlots().size() * stateCount_);
    stateSeen_.resize(stateParts_.size());
    localParts_.resize(paychecks_.localSlots().size());
    localSeen_.resize(localParts_.size());
}

void LineSums::finishPeriod() {
    const auto& stateSlots = paychecks_.stateSlots();
    for (std::size_t s = 0; s < stateSlots.size(); ++s)
        for (std::size_t i = 0; i < stateCount_; ++i)
            if (stateSeen_[s * stateCount_ + i])
                period_.states.add(NamedKey{stateSlots[s].first, stateSlots[s].second}, i,
                                   stateParts_[s * stateCount_ + i]);
    const auto& localSlots = paychecks_.localSlots();
    for (std::size_t s = 0; s < localSlots.size(); ++s)
        if (localSeen_[s]) period_.locals.add(NamedKey{localSlots[s].first, localSlots[s].second}, 0, localParts_[s]);
    period_.stateNames = stateNames_.sorted();
    period_.localNames = localNames_.sorted();
}

// Most employees have lines of the period: their item sums take their room
// at once.
void reserveEmployees(Database& db, PeriodSums& period) {
    db::RowReader r(db, "SELECT count(*) FROM Employee");
    if (r.next() && r.isInteger(0) && r.integer(0) > 0) period.items.reserve(static_cast<std::size_t>(r.integer(0)));
}

}  // namespace

void sumLines(Database& db, const std::string& start, const std::string& end, bool oneState, PeriodSums* periodOut,
              YearSums* keep, bool employees) {
    YearSums unused;
    YearSums& year = keep ? *keep : unused;
    PeriodSums unusedPeriod;
    PeriodSums& period = periodOut ? *periodOut : unusedPeriod;
    if (periodOut) reserveEmployees(db, period);
    LineSums sums(db, start, end, oneState, employees, period, year, keep != nullptr);
    const bool withYear = keep != nullptr;
    if (longPeriod(start, end) && periodOut && !(keep && employees)) {
        // The lines that give paychecks their names are few: read through
        // their index, those of the whole table where the load year's sums
        // are taken; then one pass through the table reads the rest.
        if (withYear) sums.paycheckLinesOfYearRead();
        sums.read({true, true, withYear, false});
        if (period.plain) sums.namePaychecks();
        sums.read({false, period.plain, withYear && year.plain, true});
    } else {
        if (periodOut) {
            sums.read({true, true, false, false});
            if (period.plain) {
                sums.namePaychecks();
                sums.read({false, true, false, longPeriod(start, end)});
            }
        }
        if (keep && year.plain) sums.read({false, false, true, false});
    }
    if (!periodOut || !period.plain) return;
    sums.finishPeriod();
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
