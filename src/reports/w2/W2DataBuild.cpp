// The W-2 data build. The sums over the payroll lines are taken in the
// program in one or two passes over the lines (sumLines), with the
// statements' own money sum and in the order their grouped statements give;
// where a key is of a type those statements would order their own way, the
// statements take the sums. The steps that work on the W-2 tables are SQL.
#include "reports/w2/W2DataBuild.h"

#include <cctype>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "datastore/Values.h"
#include "platform/db/MoneySum.h"
#include "platform/db/PreparedInsert.h"
#include "platform/db/Query.h"
#include "platform/db/RowReader.h"
#include "platform/money/Currency.h"

namespace taxloom {

using db::Database;
using db::Value;
using List = std::vector<std::string>;

namespace {

// A payroll line's amount as the W-2 sums count it. Payroll items of five
// tax-tracking types may be carried with either sign: a company may set such
// an item up so that its payments show negative. memory.flipItems lists the
// items whose lines net to less than 0 over the load year; their lines count
// with the sign turned, so a payment adds to the boxes and a reversal or
// correction, which has the opposite sign, takes away from them. The sign is
// the item's, never the line's. The imported line itself is never changed.
constexpr const char* kAmt =
    "(CASE WHEN q.TaxTrack IN ('Allocated Tips','SCorp Pd Med Premium','Fringe Benefits',"
    "'Taxable Grp Trm Life','Sec 83i Tax Deferral')"
    " AND (q.PayrollItem, q.TaxTrack) IN (SELECT PayrollItem, TaxTrack FROM memory.flipItems)"
    " THEN -q.Amt ELSE q.Amt END)";

// The W-2 items whose lines are amounts withheld or deducted from pay
// (negative in the payroll): their box shows the employee's net turned
// positive. Every other item's box shows its net as it stands (payments and
// company contributions are positive). A net that goes the wrong way stays
// negative, so that it is refused rather than printed as a positive amount.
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

// Column and table names come from this file's constants; refuse anything
// else so that no outside text can reach a statement as SQL.
const std::string& checkedName(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("empty column name");
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::invalid_argument("bad column name: " + name);
    }
    return name;
}

void exec(Database& db, const std::string& sql, std::vector<Value> params = {}) {
    db::execSql(db, sql, std::move(params));
}

// A typed work table in the in-memory schema, replacing one of that name
// (a table created from a SELECT would lose the declared types).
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

struct ItemSum {
    const char* recType;
    bool byItem;
    List list;
};

// Step 3: one sum per employee and W-2 item, in this order. Every sum takes
// all the lines of the period with their signs, so that a reversal nets out
// against the payment it reverses.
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

// Rows of W2 summed in the program, written with one statement as the
// grouped statements wrote them (a row written alone costs the table's row
// trigger a statement of its own). The waiting table has no column types,
// so each value reaches W2 as it was summed.
class W2Rows {
public:
    explicit W2Rows(Database& db) : db_(db) {
        exec(db_,
             "DROP TABLE IF EXISTS memory.w2Rows;\n"
             "CREATE TABLE memory.w2Rows (EmpKey, RecType, Amount)");
        insert_.emplace(db_, R"(INSERT INTO memory.w2Rows (EmpKey, RecType, Amount)
VALUES (?, ?, ?))");
    }
    void add(const Value& empKey, const std::string& recType, const Value& amount) {
        insert_->value(1, empKey).text(2, recType).value(3, amount);
        insert_->run();
    }
    void write() {
        insert_.reset();
        exec(db_,
             "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
             "SELECT EmpKey, RecType, Amount\n"
             "FROM memory.w2Rows\n"
             "ORDER BY rowid");
        exec(db_, "DROP TABLE memory.w2Rows");
    }

private:
    Database& db_;
    std::optional<db::PreparedInsert> insert_;
};

// An employee key as the grouped statements order it: NULL first, then the
// whole numbers.
struct EmpKey {
    bool null;
    std::int64_t id;
    bool operator<(const EmpKey& o) const { return null != o.null ? null : id < o.id; }
    bool operator==(const EmpKey& o) const { return null == o.null && id == o.id; }
};

// Several money sums per key, taken in one pass: sum `i` of a key exists
// once a line was added to it (a NULL amount too, which leaves it NULL, as
// a group of NULL lines sums to NULL). The lines of one paycheck come
// together, so the last key's slot is kept at hand.
template <class Key>
class GroupedSums {
public:
    explicit GroupedSums(std::size_t count) : count_(count) {}
    void add(const Key& key, std::size_t i, const Value& amount) { at(key, i).add(amount); }
    // A part of a sum taken apart.
    void add(const Key& key, std::size_t i, const db::MoneySum& part) { at(key, i).add(part); }
    // The sums of `i`, in key order.
    template <class Fn>
    void forEach(std::size_t i, Fn&& fn) const {
        for (const auto& [key, slot] : slots_)
            if (present_[slot * count_ + i]) fn(key, sums_[slot * count_ + i]);
    }

private:
    db::MoneySum& at(const Key& key, std::size_t i) {
        if (!last_ || !(lastKey_ == key)) {
            auto [it, fresh] = slots_.try_emplace(key, sums_.size() / count_);
            if (fresh) {
                sums_.resize(sums_.size() + count_);
                present_.resize(present_.size() + count_, 0);
            }
            lastKey_ = key;
            last_ = true;
            slot_ = it->second;
        }
        present_[slot_ * count_ + i] = 1;
        return sums_[slot_ * count_ + i];
    }

    std::size_t count_;
    std::map<Key, std::size_t> slots_;
    std::vector<db::MoneySum> sums_;
    std::vector<char> present_;
    Key lastKey_{};
    bool last_ = false;
    std::size_t slot_ = 0;
};

// Step 5: absolute columns of [W2-RW].
const std::vector<std::pair<const char*, List>>& absoluteRwColumns() {
    static const std::vector<std::pair<const char*, List>> cols = {
        {"SSTips", {"SSTips"}},
        {"TermLife", {"TermLife"}},
        {"Simple", {"Simple"}},
        {"FedTax", {"FedTax"}},
        {"SSTax", {"SSTax"}},
        {"McareTax", {"McareTax"}},
        {"AEIC", {"EarnedIncome"}},
        {"DepCare", {"DepCare", "DepCarComp"}},
        {"k401", {"401k"}},
        {"b403", {"403b"}},
        {"k408", {"408k"}},
        {"b457", {"457b"}},
        {"c501", {"501c"}},
        {"Roth401k", {"Roth401k"}},
        {"Roth403b", {"Roth403b"}},
        {"Sec457", {"Sec457"}},
        {"NQPD", {"NQPD"}},
        {"MovExp", {"QualMovExp"}},
        {"HealthSavings", {"HealthSav", "HealthSav2"}},
        {"NTSP", {"NTSP"}},
        {"HealthCoverage", {"HealthCoverage"}},
        {"PerDiem", {"PerDiem"}},
    };
    return cols;
}

// Step 9's sums: each employee's state wages, counted on the pay dates on
// which the employee has a state-withholding line for that state.
struct StateSum {
    const char* stateCondition;
    List types;
};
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

// The paychecks of the period with a state-withholding line: employee, pay
// date and state.
void buildStateDates(Database& db, const std::string& start, const std::string& end) {
    memoryTable(db, "state", "EmpId INTEGER, TrxDt DATE TEXT, State VARCHAR(2)", "EmpId, TrxDt");
    exec(db,
         "INSERT INTO memory.state (EmpId, TrxDt, State)\n"
         "SELECT DISTINCT EmpId, TrxDt, W2State\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack = 'SWH'\n"
         "  AND TrxDt BETWEEN ? AND ?",
         {start, end});
}

// The paychecks of the period with a local tax line: employee, pay date and
// local item.
void buildLocalDates(Database& db, const std::string& start, const std::string& end) {
    memoryTable(db, "tmpLoc", "EmpId INTEGER, TrxDt DATE TEXT, PayrollItem VARCHAR(31)", "EmpId, TrxDt");
    exec(db,
         "INSERT INTO memory.tmpLoc (EmpId, TrxDt, PayrollItem)\n"
         "SELECT DISTINCT EmpId, TrxDt, PayrollItem\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack IN ('Local Income Tax','Secondary Loc. Tax')\n"
         "  AND TrxDt BETWEEN ? AND ?",
         {start, end});
}

// The types of the lines that make the local wages of a paycheck.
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

// Sums by employee and the rank of a name (see Names).
using NamedKey = std::pair<std::int64_t, std::uint32_t>;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The box-14 kinds, one after another.
struct Box14Kind {
    const char* taxTrack;
    bool negate;
    bool keepWhenPositive;  // else: kept when not 0
    const char* label;
    bool lineEnd;
};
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

const List kRetirementTypes = {"401(k)", "Roth 403(b)", "Roth 401(k)", "403(b)", "408(k)(6) SEP", "SIMPLE IRA"};

// The sums of the load year's lines (steps 10 to 13): the state withholding
// by employee, state and account, the local tax by employee, state, item and
// type, the Kentucky premiums, the employees with a retirement-plan line and
// the box-14 amounts, in one pass through the table; each would otherwise
// read the year's lines again. Kept as the grouped statements give them:
// per sum, the groups in key order (NULL first), each with the statements'
// money sum.
using RsKey = std::tuple<std::optional<std::int64_t>, std::optional<std::string>, std::optional<std::string>>;
using LocalKey = std::tuple<std::optional<std::int64_t>, std::optional<std::string>, std::optional<std::string>,
                            std::optional<std::string>>;
struct YearSums {
    GroupedSums<RsKey> withholding{1};
    GroupedSums<LocalKey> localTax{1};
    GroupedSums<EmpKey> kentucky{1};
    GroupedSums<EmpKey> box14{box14Kinds().size()};
    std::set<std::int64_t> retirement;
    bool retirementNull = false;
    // False where a key is of a type the statements order their own way:
    // the statements take the sums.
    bool plain = true;
};

// Steps 3, 9 and 11 in one pass over the period's lines: each line is read
// once and added to every W-2 item its tax tracking feeds; on a paycheck
// with state withholding, to every state sum whose types hold its tax
// tracking and whose condition holds for the paycheck's state (the
// conditions are evaluated by a statement); on a paycheck with local tax,
// to the local wages of each of its local items. The rows written later are
// those of one grouped statement per sum, in order: per sum, one row per
// employee (and state or local item) in key order with the signed sum of the
// lines, taken with the statements' own money sum.
struct PeriodSums {
    GroupedSums<EmpKey> items{itemSums().size()};
    GroupedSums<NamedKey> states{stateSums().size()};
    GroupedSums<NamedKey> locals{1};
    std::vector<std::string> stateNames, localNames;
    // False where a key is no whole number or NULL: such keys are left to the
    // grouped statements, which order any value; localPlain likewise for a
    // local item without a name.
    bool plain = true;
    bool localPlain = true;
};

// The payroll lines are read once for all these sums where the period
// reaches beyond four months (a pass through the table reads the lines of
// the period and of the load year alike); for a shorter period, its lines
// and the load year's lines of the types summed over the year are read in
// a pass each, through the indexes.
void sumLines(Database& db, const std::string& start, const std::string& end, const std::string& target, bool oneState,
              PeriodSums& period, YearSums& year) {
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
    if (!oneState) feedsOf["Secondary Loc. Tax"].roles |= kLocal;
    feedsOf["Premium Only/125"].roles |= kKentucky;

    // The state accounts of each withholding item.
    std::map<std::string, std::vector<std::optional<std::string>>, std::less<>> accountsOf;
    {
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
        if (withYear) {
            yearColumns =
                "q.Amt, (q.Amt <> 0), (q." + std::string(oneState ? "W2State" : "State") + " = 'KY'), (q.W2State = ?)";
            params.emplace_back(target);
        }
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
                    if ((f.roles & kLocal) && (!oneState || flag(9)))
                        year.localTax.add(LocalKey{empId, text(5), text(4), std::string(r.text(2))}, 0, r.value(6));
                    if ((f.roles & kWithholding) && (!oneState || flag(9)) && !r.isNull(4)) {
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
    if (longPeriod(start, end)) {
        readLines(true, true, true);
    } else {
        if (period.plain) readLines(true, false, false);
        if (year.plain) readLines(false, true, false);
    }
    if (!period.plain) return;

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

// Step 3: the item sums' rows of W2.
void insertItemSums(Database& db, const std::string& start, const std::string& end, const PeriodSums& period) {
    const auto& sums = itemSums();
    std::optional<W2Rows> rows;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const auto& sum = sums[i];
        if (sum.byItem || !period.plain) {
            if (rows) rows->write();
            rows.reset();
            if (sum.byItem) InsertW2ByItem(db, start, end, sum.recType, sum.list);
            else InsertW2ByTaxTrack(db, start, end, sum.recType, sum.list);
            continue;
        }
        if (!rows) rows.emplace(db);
        period.items.forEach(i, [&](const EmpKey& key, const db::MoneySum& total) {
            rows->add(key.null ? Value() : Value(static_cast<long long>(key.id)), sum.recType, total.result());
        });
    }
    if (rows) rows->write();
}

// SetW2Column for several columns of one table at once: one grouped pass
// over W2 takes each column's sum and the count of its rows, and one
// statement sets each column where the employee has rows of its kinds. The
// sums wait in columns of the money type, as SetW2Column's do, so that each
// column receives the same value.
void setW2Columns(Database& db, const std::vector<std::pair<const char*, List>>& columns, const std::string& table) {
    if (table != "W2-RW" && table != "W2-RO") throw std::invalid_argument("setW2Columns: table " + table);
    const std::string t = "[" + table + "]";
    std::string kept = "EmpKey INTEGER", names = "EmpKey", sums = "EmpKey", sets;
    std::vector<Value> params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string n = "n" + std::to_string(i), a = "s" + std::to_string(i);
        const std::string column = checkedName(columns[i].first);
        kept += ", " + n + " INTEGER, " + a + " MONEY REAL";
        names += ", " + n + ", " + a;
        const std::string kinds = "RecType IN (" + placeholders(columns[i].second.size()) + ")";
        sums += ",\n       count(CASE WHEN " + kinds + " THEN 1 END), sum(CASE WHEN " + kinds +
                " THEN (CASE WHEN RecType IN (" + placeholders(withheldItems().size()) +
                ") THEN -Amount ELSE Amount END) END)";
        append(params, columns[i].second);
        append(params, columns[i].second);
        append(params, withheldItems());
        sets += std::string(sets.empty() ? "" : ",\n    ") + column + " = iif(w2." + n + " > 0, w2." + a + ", " + t +
                "." + column + ")";
    }
    memoryTable(db, "tmpCols", kept, "EmpKey");
    exec(db, "INSERT INTO memory.tmpCols (" + names + ")\nSELECT " + sums + "\nFROM W2\nGROUP BY EmpKey",
         std::move(params));
    exec(db, "UPDATE " + t + " SET " + sets +
                 "\n"
                 "FROM memory.tmpCols AS w2\n"
                 "WHERE w2.EmpKey = " +
                 t + ".EmpKey");
    exec(db, "DROP TABLE memory.tmpCols");
}

// The four W-2 tables.
const List kW2Tables = {"W2-RW", "W2-RO", "W2-RS", "W2-Local"};

// Step 9: the state sums' rows of W2, in place of the item sums'.
void buildStateWages(Database& db, const std::string& start, const std::string& end, const PeriodSums& period) {
    exec(db, "DELETE FROM W2");
    const auto& sums = stateSums();
    if (period.plain) {
        W2Rows rows(db);
        for (std::size_t i = 0; i < sums.size(); ++i)
            period.states.forEach(i, [&](const NamedKey& key, const db::MoneySum& total) {
                rows.add(Value(static_cast<long long>(key.first)), period.stateNames[key.second], total.result());
            });
        rows.write();
        return;
    }
    buildStateDates(db, start, end);
    for (const auto& s : sums) {
        std::string sql =
            "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
            "SELECT q.EmpId, s.State, sum(" +
            std::string(kAmt) +
            ")\n"
            "FROM memory.state AS s\n"
            "JOIN QBPayroll AS q ON q.EmpId = s.EmpId AND q.TrxDt = s.TrxDt\n"
            "WHERE q.TaxTrack IN (" +
            placeholders(s.types.size()) +
            ")\n"
            "  AND " +
            s.stateCondition +
            "\n"
            "GROUP BY q.EmpId, s.State";
        std::vector<Value> params;
        append(params, s.types);
        exec(db, sql, std::move(params));
    }
}

// Rows summed in the program for a table that grouped statements filled,
// written with one statement in the order they were added. The waiting
// table has no column types, so each value reaches the table as it was
// summed, through the same conversions as the statement's.
class StagedRows {
public:
    StagedRows(Database& db, const std::string& table, const std::string& columns, std::size_t count)
        : db_(db), table_(table), columns_(columns) {
        std::string cols, marks;
        for (std::size_t i = 0; i < count; ++i) {
            cols += (i ? ", c" : "c") + std::to_string(i);
            marks += i ? ", ?" : "?";
        }
        cols_ = cols;
        exec(db_,
             "DROP TABLE IF EXISTS memory.staged;\n"
             "CREATE TABLE memory.staged (" +
                 cols + ")");
        insert_.emplace(db_, "INSERT INTO memory.staged (" + cols + ")\nVALUES (" + marks + ")");
    }
    void add(const std::vector<Value>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) insert_->value(static_cast<int>(i) + 1, values[i]);
        insert_->run();
    }
    void write() {
        insert_.reset();
        exec(db_,
             "INSERT INTO " + table_ + " (" + columns_ + ")\nSELECT " + cols_ + "\nFROM memory.staged\nORDER BY rowid");
        exec(db_, "DROP TABLE memory.staged");
    }

private:
    Database& db_;
    std::string table_, columns_, cols_;
    std::optional<db::PreparedInsert> insert_;
};

// -sum(...) of a statement: the sum with its sign turned, of its own type.
Value negated(const Value& v) {
    if (v.isInteger()) return Value(static_cast<long long>(-v.asInt()));
    if (v.isReal()) return Value(-v.asDouble());
    return v;
}

Value optionalValue(const std::optional<std::int64_t>& v) { return v ? Value(static_cast<long long>(*v)) : Value(); }
Value optionalValue(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// Step 10: one [W2-RS] row per employee, state and state account id.
void buildStateRows(Database& db, const std::string& target, bool oneState, const YearSums& year) {
    // The withholding covers every state-withholding line of the load year;
    // withheld tax is negative in the payroll, refunds of it positive.
    if (year.plain) {
        StagedRows rows(db, "[W2-RS]", "EmpKey, State, AcctNo, TaxWages, IncomeTax, NYLocTax", 6);
        year.withholding.forEach(0, [&](const RsKey& key, const db::MoneySum& total) {
            rows.add({optionalValue(std::get<0>(key)), optionalValue(std::get<1>(key)), optionalValue(std::get<2>(key)),
                      Value(0), negated(total.result()), Value(0)});
        });
        rows.write();
    } else {
        memoryTable(db, "acct", "PayrollItem VARCHAR(31), AccountId VARCHAR(20)", "PayrollItem");
        exec(db,
             "INSERT INTO memory.acct (PayrollItem, AccountId)\n"
             "SELECT DISTINCT PayrollItem, AccountId FROM wrkQBPI");
        std::string sql =
            "INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax, NYLocTax)\n"
            "SELECT q.EmpId, q.W2State, a.AccountId, 0, -sum(q.Amt), 0\n"
            "FROM QBPayroll AS q\n"
            "JOIN memory.acct AS a ON a.PayrollItem = q.PayrollItem\n"
            "WHERE q.TaxTrack = 'SWH'\n"
            "GROUP BY q.EmpId, q.W2State, a.AccountId";
        std::vector<Value> params;
        if (oneState) {
            sql += "\nHAVING q.W2State = ?";
            params.emplace_back(target);
        }
        exec(db, sql, std::move(params));
        exec(db, "DROP TABLE memory.acct");
    }
    exec(db, "UPDATE [W2-RS] SET IncomeTax = 0 WHERE IncomeTax IS NULL");

    memoryTable(db, "tmpW2", "EmpKey INTEGER, RecType VARCHAR(40), Amount MONEY REAL", "EmpKey, RecType");
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\n"
         "SELECT EmpKey, RecType, sum(Amount) FROM W2 GROUP BY EmpKey, RecType");
    exec(db,
         "UPDATE [W2-RS] SET TaxWages = t.Amount\n"
         "FROM memory.tmpW2 AS t\n"
         "WHERE t.EmpKey = [W2-RS].EmpKey\n"
         "  AND t.RecType = [W2-RS].State");
    // Montana state wages leave out the tips, once: only this run's rows
    // (their LoadType is still empty) are adjusted.
    exec(db,
         "UPDATE [W2-RS] SET TaxWages = money([W2-RS].TaxWages - w.SSTips)\n"
         "FROM [W2-RW] AS w\n"
         "WHERE w.EmpKey = [W2-RS].EmpKey\n"
         "  AND [W2-RS].State = 'MT'\n"
         "  AND [W2-RS].LoadType IS NULL\n"
         "  AND w.SSTips IS NOT NULL");
}

// Step 11: one [W2-Local] row per employee, state, local item and type.
void buildLocalRows(Database& db, const std::string& start, const std::string& end, const std::string& target,
                    bool oneState, const PeriodSums& period, const YearSums& year) {
    exec(db, "DELETE FROM W2");

    const List wageTypes = localWageTypes(oneState);
    if (period.plain && period.localPlain) {
        W2Rows rows(db);
        period.locals.forEach(0, [&](const NamedKey& key, const db::MoneySum& total) {
            rows.add(Value(static_cast<long long>(key.first)), period.localNames[key.second], total.result());
        });
        rows.write();
    } else {
        buildLocalDates(db, start, end);
        std::string sql =
            "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
            "SELECT q.EmpId, l.PayrollItem, sum(" +
            std::string(kAmt) +
            ")\n"
            "FROM memory.tmpLoc AS l\n"
            "JOIN QBPayroll AS q ON q.EmpId = l.EmpId AND q.TrxDt = l.TrxDt\n"
            "WHERE q.TaxTrack IN (" +
            placeholders(wageTypes.size()) +
            ")\n"
            "GROUP BY q.EmpId, l.PayrollItem";
        std::vector<Value> params;
        append(params, wageTypes);
        exec(db, sql, std::move(params));
    }
    memoryTable(db, "tmpW2", "EmpKey INTEGER, RecType VARCHAR(40), Amount MONEY REAL", "EmpKey, RecType");
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\n"
         "SELECT EmpKey, RecType, sum(Amount) FROM W2 GROUP BY EmpKey, RecType");

    // The local tax covers every local line of the load year, withheld tax
    // (negative in the payroll) turned positive.
    if (year.plain) {
        StagedRows rows(db, "[W2-Local]", "EmpKey, State, LocName, LocType, LocalWage, LocalTax", 6);
        year.localTax.forEach(0, [&](const LocalKey& key, const db::MoneySum& total) {
            rows.add({optionalValue(std::get<0>(key)), optionalValue(std::get<1>(key)), optionalValue(std::get<2>(key)),
                      optionalValue(std::get<3>(key)), Value(0), negated(total.result())});
        });
        rows.write();
    } else {
        std::string sql =
            "INSERT INTO [W2-Local] (EmpKey, State, LocName, LocType, LocalWage, LocalTax)\n"
            "SELECT EmpId, W2State, PayrollItem, TaxTrack, 0, -sum(Amt)\n"
            "FROM QBPayroll\n";
        std::vector<Value> params;
        if (oneState) {
            sql +=
                "WHERE TaxTrack = 'Local Income Tax'\n"
                "  AND W2State = ?\n";
            params.emplace_back(target);
        } else {
            sql += "WHERE TaxTrack IN ('Local Income Tax','Secondary Loc. Tax')\n";
        }
        sql += "GROUP BY EmpId, W2State, PayrollItem, TaxTrack";
        exec(db, sql, std::move(params));
    }
    exec(db, "UPDATE [W2-Local] SET LocalTax = 0 WHERE LocalTax IS NULL");
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = t.Amount\n"
         "FROM memory.tmpW2 AS t\n"
         "WHERE t.EmpKey = [W2-Local].EmpKey\n"
         "  AND t.RecType = [W2-Local].LocName");
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = money([W2-Local].LocalWage - w.SSTips)\n"
         "FROM [W2-RW] AS w\n"
         "WHERE w.EmpKey = [W2-Local].EmpKey\n"
         "  AND [W2-Local].State = 'MT'\n"
         "  AND [W2-Local].LoadType IS NULL\n"
         "  AND w.SSTips IS NOT NULL");

    // Kentucky local wages add back the section-125 premiums (negative lines).
    memoryTable(db, "tmpKY", "EmpId INTEGER, Amount MONEY REAL", "EmpId");
    if (year.plain) {
        db::PreparedInsert insert(db, "INSERT INTO memory.tmpKY (EmpId, Amount)\nVALUES (?, ?)");
        year.kentucky.forEach(0, [&](const EmpKey& key, const db::MoneySum& total) {
            insert.value(1, key.null ? Value() : Value(static_cast<long long>(key.id))).value(2, total.result());
            insert.run();
        });
    } else {
        exec(db, std::string("INSERT INTO memory.tmpKY (EmpId, Amount)\n"
                             "SELECT EmpId, sum(Amt)\n"
                             "FROM QBPayroll\n"
                             "WHERE TaxTrack = 'Premium Only/125'\n"
                             "  AND ") +
                     (oneState ? "W2State" : "State") +
                     " = 'KY'\n"
                     "GROUP BY EmpId");
    }
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = money([W2-Local].LocalWage - k.Amount)\n"
         "FROM memory.tmpKY AS k\n"
         "WHERE k.EmpId = [W2-Local].EmpKey\n"
         "  AND [W2-Local].State = 'KY'\n"
         "  AND k.Amount IS NOT NULL");
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = s.TaxWages\n"
         "FROM [W2-RS] AS s\n"
         "WHERE s.EmpKey = [W2-Local].EmpKey\n"
         "  AND s.State = 'PA'\n"
         "  AND [W2-Local].State = 'PA'");
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Step 13: the box-14 texts, one kind after another.
void buildBox14(Database& db, const YearSums& year) {
    const auto& kinds = box14Kinds();
    memoryTable(db, "negBox14", "EmpKey INTEGER, Box VARCHAR(40), Amount MONEY REAL", "");
    bool first = true;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        const auto& k = kinds[kind];
        memoryTable(db, "Box14", "EmpId INTEGER, Amount MONEY REAL", "EmpId");
        if (year.plain) {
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
        if (!k.negate) {
            exec(db,
                 "INSERT INTO memory.negBox14 (EmpKey, Box, Amount)\n"
                 "SELECT EmpId, ?, Amount FROM memory.Box14 WHERE Amount < 0",
                 {"box 14 (" + trimmed(k.label) + ")"});
        }
        exec(db, std::string("DELETE FROM memory.Box14 WHERE NOT (Amount") + (k.keepWhenPositive ? " > 0)" : " <> 0)"));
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

// Every W-2 amount that comes out below 0, in box order per employee.
std::vector<W2NegativeBox> negativeBoxes(Database& db) {
    struct Box {
        const char* table;
        const char* column;
        const char* box;  // SQL text giving the box's name
    };
    static const std::vector<Box> boxes = {
        {"W2-RW", "FedWages", "'box 1'"},
        {"W2-RW", "FedTax", "'box 2'"},
        {"W2-RW", "SSWages", "'box 3'"},
        {"W2-RW", "SSTax", "'box 4'"},
        {"W2-RW", "McareWages", "'box 5'"},
        {"W2-RW", "McareTax", "'box 6'"},
        {"W2-RW", "SSTips", "'box 7'"},
        {"W2-RO", "AllocTips", "'box 8'"},
        {"W2-RW", "AEIC", "'box 9'"},
        {"W2-RW", "DepCare", "'box 10'"},
        {"W2-RW", "Sec457", "'box 11 (457)'"},
        {"W2-RW", "NQPD", "'box 11'"},
        {"W2-RW", "TermLife", "'box 12 code C'"},
        {"W2-RW", "k401", "'box 12 code D'"},
        {"W2-RW", "b403", "'box 12 code E'"},
        {"W2-RW", "k408", "'box 12 code F'"},
        {"W2-RW", "b457", "'box 12 code G'"},
        {"W2-RW", "c501", "'box 12 code H'"},
        {"W2-RW", "PerDiem", "'box 12 code L'"},
        {"W2-RW", "MovExp", "'box 12 code P'"},
        {"W2-RW", "NTSP", "'box 12 code Q'"},
        {"W2-RO", "MedSav", "'box 12 code R'"},
        {"W2-RW", "Simple", "'box 12 code S'"},
        {"W2-RO", "Adoption", "'box 12 code T'"},
        {"W2-RW", "HealthSavings", "'box 12 code W'"},
        {"W2-RW", "Roth401k", "'box 12 code AA'"},
        {"W2-RW", "Roth403b", "'box 12 code BB'"},
        {"W2-RW", "HealthCoverage", "'box 12 code DD'"},
        {"W2-RO", "AggDefer", "'box 12 code HH'"},
        {nullptr, nullptr, nullptr},  // box 14, noted by buildBox14
        {"W2-RS", "TaxWages", "'box 16 (' || ifnull(State, '') || ')'"},
        {"W2-RS", "IncomeTax", "'box 17 (' || ifnull(State, '') || ')'"},
        {"W2-Local", "LocalWage", "'box 18 (' || ifnull(LocName, '') || ')'"},
        {"W2-Local", "LocalTax", "'box 19 (' || ifnull(LocName, '') || ')'"},
    };
    std::string all;
    int order = 0;
    for (const auto& b : boxes) {
        all += std::string(all.empty() ? "" : "\n  UNION ALL ") + "SELECT EmpKey, " + std::to_string(order++) +
               " AS Ord, ";
        if (b.table)
            all += std::string(b.box) + " AS Box, " + b.column + " AS Amount FROM [" + b.table + "] WHERE " + b.column +
                   " < 0";
        else all += "Box, Amount FROM memory.negBox14 WHERE EmpKey IN (SELECT EmpKey FROM [W2-RW])";
    }
    db::Query q(db);
    q.setSql(
         "SELECT n.EmpKey, n.Box, n.Amount,\n"
         "       ifnull(nullif(trim(ifnull(e.sFirstName, '') || ' ' || ifnull(e.sLastName, '')), ''), e.sName) AS "
         "Name\n"
         "FROM (" +
         all +
         ") AS n\n"
         "LEFT JOIN Employee AS e ON e.nKey = n.EmpKey\n"
         "ORDER BY n.EmpKey, n.Ord, n.Box")
        .open();
    std::vector<W2NegativeBox> found;
    for (const auto& r : q.rows()) {
        found.push_back({static_cast<int>(r["EmpKey"].asInt()),
                         r["Name"].isNull() ? std::string() : r["Name"].asString(), r["Box"].asString(),
                         r["Amount"].asCurrency()});
    }
    return found;
}

}  // namespace

void InsertW2ByTaxTrack(Database& db, const std::string& StartDate, const std::string& EndDate,
                        const std::string& RecType, const List& TaxTrackList) {
    insertW2(db, StartDate, EndDate, RecType, TaxTrackList, "TaxTrack");
}

void InsertW2ByItem(Database& db, const std::string& StartDate, const std::string& EndDate, const std::string& RecType,
                    const List& ItemList) {
    insertW2(db, StartDate, EndDate, RecType, ItemList, "PayrollItem");
}

void SetW2Column(Database& db, const List& RecTypeList, const std::string& Column, const std::string& Table) {
    if (Table != "W2-RW" && Table != "W2-RO") throw std::invalid_argument("SetW2Column: table " + Table);
    const std::string t = "[" + Table + "]";
    memoryTable(db, "tmpW2", "EmpKey INTEGER, Amount MONEY REAL", "EmpKey");
    std::vector<Value> params;
    append(params, withheldItems());
    append(params, RecTypeList);
    // Each item counts by its role: where a box draws on an employee
    // deduction (negative) and a company amount (positive), such as dependent
    // care (box 10) or the HSA contributions of box 12 code W, the box shows
    // both, never their difference; a reversal of either nets out against
    // that item alone.
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, Amount)\n"
         "SELECT EmpKey, sum(CASE WHEN RecType IN (" +
             placeholders(withheldItems().size()) +
             ")\n"
             "                   THEN -Amount ELSE Amount END)\n"
             "FROM W2\n"
             "WHERE RecType IN (" +
             placeholders(RecTypeList.size()) +
             ")\n"
             "GROUP BY EmpKey",
         std::move(params));
    exec(db, "UPDATE " + t + " SET " + checkedName(Column) +
                 " = w2.Amount\n"
                 "FROM memory.tmpW2 AS w2\n"
                 "WHERE w2.EmpKey = " +
                 t + ".EmpKey");
    exec(db, "DROP TABLE memory.tmpW2");
}

void RollUpW2Column(Database& db, const List& RecTypeList, const std::string& Column) {
    exec(db, "DELETE FROM W2sub");
    std::vector<Value> params;
    append(params, RecTypeList);
    exec(db,
         "INSERT INTO W2sub (EmpKey, Amount)\n"
         "SELECT EmpKey, sum(Amount)\n"
         "FROM W2\n"
         "WHERE RecType IN (" +
             placeholders(RecTypeList.size()) +
             ")\n"
             "GROUP BY EmpKey",
         std::move(params));
    exec(db, "UPDATE [W2-RW] SET " + checkedName(Column) +
                 " = s.Amount\n"
                 "FROM W2sub AS s\n"
                 "WHERE s.EmpKey = [W2-RW].EmpKey");
}

W2BuildTotals BuildW2Data(Database& db, const std::string& StartDate, const std::string& EndDate,
                          const std::string& Target, const std::string& CurrentWageBase) {
    const std::string start = SQLDateText(StartDate);
    const std::string end = SQLDateText(EndDate);
    const bool oneState = !Target.empty() && Target != "Social Security";
    auto wageBase = Currency::parse(CurrentWageBase);
    if (!wageBase) throw std::invalid_argument("'" + CurrentWageBase + "' is not a valid wage base");

    W2BuildTotals totals;
    Database::Transaction tx(db);

    // 1. Reset: the rows of the last build from QuickBooks data go.
    exec(db, "DELETE FROM W2");
    for (const auto& t : kW2Tables) exec(db, "DELETE FROM [" + t + "] WHERE LoadType = 'E'");
    // The payroll items whose payments are carried negative (see kAmt),
    // decided on every line of the load year so that a quarter's build and
    // the year's count an item the same way.
    memoryTable(db, "flipItems", "PayrollItem VARCHAR(31), TaxTrack VARCHAR(25)", "");
    exec(db,
         "INSERT INTO memory.flipItems (PayrollItem, TaxTrack)\n"
         "SELECT PayrollItem, TaxTrack\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack IN ('Allocated Tips','SCorp Pd Med Premium','Fringe Benefits',"
         "'Taxable Grp Trm Life','Sec 83i Tax Deferral')\n"
         "GROUP BY PayrollItem, TaxTrack\n"
         "HAVING sum(Amt) < 0");

    // 3. W-2 item sums; the state sums of step 9 are taken in the same pass.
    PeriodSums period;
    YearSums year;
    sumLines(db, start, end, Target, oneState, period, year);
    insertItemSums(db, start, end, period);

    // 4. One wage row per employee, one optional row where needed.
    exec(db,
         "INSERT INTO [W2-RW] (EmpKey, FedWages, SSWages, McareWages, k401, FedTax, AEIC, SSTax, McareTax, SSTips,\n"
         "                     TermLife, DepCare, b403, k408, b457, c501, Sec457, NQPD, MovExp, HealthSavings, NTSP,\n"
         "                     Roth401k, Roth403b)\n"
         "SELECT DISTINCT EmpKey, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n"
         "FROM W2\n"
         "ORDER BY EmpKey");
    exec(db,
         "INSERT INTO [W2-RO] (EmpKey, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer)\n"
         "SELECT DISTINCT EmpKey, 0, 0, 0, 0, 0, 0, 0\n"
         "FROM W2\n"
         "WHERE RecType IN ('AllocTips','Simple','MedSavBnft','AdoptBnft','AggDefer')\n"
         "  AND Amount <> 0\n"
         "ORDER BY EmpKey");

    // 5. Absolute columns of [W2-RW].
    setW2Columns(db, absoluteRwColumns(), "W2-RW");

    // 6. Signed wage columns.
    RollUpW2Column(db,
                   {"FedWage", "FedDed", "DepCare", "401k", "403b", "408k", "457b", "NQPD", "PaidLeave", "SCorp",
                    "Sec457", "Simple", "TermLife", "OthMovExp", "HealthSav"},
                   "FedWages");
    RollUpW2Column(db,
                   {"SSWage", "FedDed", "TermLife", "NQPD", "DepCare", "AdoptBnft", "OthMovExp", "PaidLeave",
                    "HealthSav", "AggDefer"},
                   "SSWages");
    RollUpW2Column(db,
                   {"FedWage", "FedDed", "TermLife", "NQPD", "DepCare", "AdoptBnft", "OthMovExp", "PaidLeave",
                    "HealthSav", "AggDefer"},
                   "McareWages");

    // 7. Flags.
    exec(db,
         "UPDATE [W2-RW] SET Statutory = iif(e.sEmpType = 'Statutory', 1, 0)\n"
         "FROM Employee AS e\n"
         "WHERE e.nKey = [W2-RW].EmpKey");
    exec(db, "UPDATE [W2-RW] SET ThirdParty = '0'");
    exec(db,
         "UPDATE [W2-RW] SET ThirdParty = '1'\n"
         "WHERE EmpKey IN (SELECT EmpKey FROM W2 WHERE RecType = 'NTSP' AND Amount > 0)");

    // 8. Absolute columns of [W2-RO].
    setW2Columns(db,
                 {{"AllocTips", {"AllocTips"}},
                  {"MedSav", {"MedSavBnft"}},
                  {"Simple", {"Simple"}},
                  {"Adoption", {"AdoptBnft"}},
                  {"AggDefer", {"AggDefer"}}},
                 "W2-RO");

    // 9.-11. State wages, state rows, local rows.
    buildStateWages(db, start, end, period);
    buildStateRows(db, Target, oneState, year);
    buildLocalRows(db, start, end, Target, oneState, period, year);

    // 12. Retirement plan: any such line of the load year counts.
    if (year.plain) {
        memoryTable(db, "retire", "EmpId INTEGER", "");
        db::PreparedInsert insert(db, "INSERT INTO memory.retire (EmpId)\nVALUES (?)");
        if (year.retirementNull) {
            insert.null(1);
            insert.run();
        }
        for (std::int64_t emp : year.retirement) {
            insert.integer(1, emp);
            insert.run();
        }
        exec(db,
             "UPDATE [W2-RW] SET RetirePlan = 1\n"
             "WHERE EmpKey IN (SELECT EmpId FROM memory.retire)");
        exec(db, "DROP TABLE memory.retire");
    } else {
        std::vector<Value> params;
        append(params, kRetirementTypes);
        exec(db,
             "UPDATE [W2-RW] SET RetirePlan = 1\n"
             "WHERE EmpKey IN (SELECT EmpId FROM QBPayroll\n"
             "                 WHERE TaxTrack IN (" +
                 placeholders(kRetirementTypes.size()) +
                 ")\n"
                 "                   AND Amt <> 0)",
             std::move(params));
    }

    // 13. Box 14.
    buildBox14(db, year);

    // Box 6 is the Medicare tax withheld, Additional Medicare Tax included, as
    // the lines give it: an employer who withheld too little corrects that
    // with the IRS, the W-2 does not show a tax that was never withheld.

    // 15. Social Security wages capped at the year's wage base; load types.
    // The base limits boxes 3 and 7 together: where an employee has Social
    // Security tips, the wages take what the tips leave of the base.
    exec(db, "UPDATE [W2-RW] SET SSWages = iif(money(SSWages) > ?, ?, money(SSWages))", {*wageBase, *wageBase});
    exec(db,
         "UPDATE [W2-RW] SET SSTips = ?\n"
         "WHERE money(SSTips) > ?",
         {*wageBase, *wageBase});
    exec(db,
         "UPDATE [W2-RW] SET SSWages = max(money(? - money(SSTips)), 0)\n"
         "WHERE money(SSTips) > 0\n"
         "  AND money(money(SSWages) + money(SSTips)) > ?",
         {*wageBase, *wageBase});
    for (const auto& t : kW2Tables) {
        exec(db, "UPDATE [" + t +
                     "] SET LoadType = e.LoadType\n"
                     "FROM Employee AS e\n"
                     "WHERE e.nKey = [" +
                     t + "].EmpKey");
    }

    // 16.
    exec(db, "UPDATE Employee SET iExemptions = 0");

    // 17. Clean-ups of a build for a file.
    if (!Target.empty()) {
        exec(db, "DELETE FROM W2");
        exec(db, "INSERT INTO W2 (EmpKey) SELECT DISTINCT EmpKey FROM [W2-RW] WHERE FedWages = 0");
        for (const auto& t : kW2Tables) exec(db, "DELETE FROM [" + t + "] WHERE EmpKey IN (SELECT EmpKey FROM W2)");
        exec(db, "UPDATE [W2-RW] SET SSWages = 0, SSTips = 0 WHERE SSTax = 0");
        exec(db, "UPDATE [W2-RW] SET McareWages = 0 WHERE McareTax = 0");
        memoryTable(db, "tmpNYLoc", "EmpKey INTEGER, Amount MONEY REAL", "EmpKey");
        exec(db,
             "INSERT INTO memory.tmpNYLoc (EmpKey, Amount)\n"
             "SELECT EmpKey, sum(LocalTax)\n"
             "FROM [W2-Local]\n"
             "WHERE LocName IN ('NY - City Resident','NY - Yonkers City Resident')\n"
             "GROUP BY EmpKey");
        exec(db,
             "UPDATE [W2-RS] SET NYLocTax = t.Amount\n"
             "FROM memory.tmpNYLoc AS t\n"
             "WHERE t.EmpKey = [W2-RS].EmpKey\n"
             "  AND [W2-RS].State = 'NY'");
    }

    // 18. A build for one state keeps only that state's employees.
    if (oneState) {
        exec(db, "DELETE FROM W2");
        exec(db, "INSERT INTO W2 (EmpKey) SELECT DISTINCT EmpKey FROM [W2-RS]");
        for (const char* t : {"[W2-RW]", "[W2-RO]"}) {
            exec(db, std::string("DELETE FROM ") + t +
                         "\n"
                         "WHERE NOT EXISTS (SELECT 1 FROM W2 WHERE W2.EmpKey = " +
                         t + ".EmpKey)");
        }
        auto wages = db::scalar(db, "SELECT sum(TaxWages) AS Wages FROM [W2-RS]");
        auto tax = db::scalar(db, "SELECT sum(IncomeTax) AS Tax FROM [W2-RS]");
        totals.W2StateWagesTotal = wages.isNull() ? "0" : wages.asCurrency().toGeneral();
        totals.W2StateTaxTotal = tax.isNull() ? "0" : tax.asCurrency().toGeneral();
    }

    totals.NegativeBoxes = negativeBoxes(db);
    tx.commit();
    return totals;
}

}  // namespace taxloom
