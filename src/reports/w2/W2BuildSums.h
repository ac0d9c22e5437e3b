#pragma once
// The sums of the W-2 data build: which lines feed which W-2 item, state
// wage and box-14 kind, and the two or three passes over the payroll lines
// that take them all (sumLines).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/db/MoneySum.h"
#include "reports/w2/W2BuildSql.h"

namespace taxloom::w2build {

struct ItemSum {
    const char* recType;
    bool byItem;
    List list;
};

// One sum per employee and W-2 item, in this order. Every sum takes
// all the lines of the period with their signs, so that a reversal nets out
// against the payment it reverses.
const std::vector<ItemSum>& itemSums();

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
// together, so the last key's slot is kept at hand. A year of a large
// payroll has tens of thousands of employees with dozens of sums each: a sum
// is held in 9 bytes (MoneySum::Packed), the rare one beyond 64 bits apart,
// whole.
template <class Key>
class GroupedSums {
public:
    explicit GroupedSums(std::size_t count) : count_(count) {}
    // Room for this many keys at once, rather than grown step by step.
    void reserve(std::size_t keys) {
        raw_.reserve(keys * count_);
        flags_.reserve(keys * count_);
    }
    void add(const Key& key, std::size_t i, const Value& amount) {
        db::MoneySum part;
        part.add(amount);
        add(key, i, part);
    }
    // A part of a sum taken apart.
    void add(const Key& key, std::size_t i, const db::MoneySum& part) {
        const std::size_t at = slot(key) * count_ + i;
        std::uint8_t& f = flags_[at];
        f |= kPresent;
        if (!(f & kWide)) {
            db::MoneySum::Packed p;
            std::int64_t total = 0;
            if (part.pack(p) && !__builtin_add_overflow(raw_[at], p.raw, &total)) {
                raw_[at] = total;
                f |= p.flags;
                return;
            }
            wide_.emplace(at, db::MoneySum::unpack({raw_[at], static_cast<std::uint8_t>(f & kSumFlags)}));
            f |= kWide;
        }
        wide_.at(at).add(part);
    }
    // The sums of `i`, in key order.
    template <class Fn>
    void forEach(std::size_t i, Fn&& fn) const {
        for (const auto& [key, slot] : slots_) {
            const std::size_t at = slot * count_ + i;
            const std::uint8_t f = flags_[at];
            if (!(f & kPresent)) continue;
            if (f & kWide) fn(key, wide_.at(at));
            else fn(key, db::MoneySum::unpack({raw_[at], static_cast<std::uint8_t>(f & kSumFlags)}));
        }
    }

    // Each key in order, with its sums: fn(key, sum) where sum(i) is the
    // sum `i` of the key, empty where no line was added to it.
    template <class Fn>
    void forEachKey(Fn&& fn) const {
        for (const auto& entry : slots_) {
            const std::size_t base = entry.second * count_;
            fn(entry.first, [&](std::size_t i) -> std::optional<db::MoneySum> {
                const std::size_t at = base + i;
                const std::uint8_t f = flags_[at];
                if (!(f & kPresent)) return std::nullopt;
                if (f & kWide) return wide_.at(at);
                return db::MoneySum::unpack({raw_[at], static_cast<std::uint8_t>(f & kSumFlags)});
            });
        }
    }

private:
    static constexpr std::uint8_t kSumFlags = db::MoneySum::kAny | db::MoneySum::kReal, kPresent = 64, kWide = 128;

    std::size_t slot(const Key& key) {
        if (!last_ || !(lastKey_ == key)) {
            auto [it, fresh] = slots_.try_emplace(key, raw_.size() / count_);
            if (fresh) {
                raw_.resize(raw_.size() + count_, 0);
                flags_.resize(flags_.size() + count_, 0);
            }
            lastKey_ = key;
            last_ = true;
            slot_ = it->second;
        }
        return slot_;
    }

    std::size_t count_;
    std::map<Key, std::size_t> slots_;
    std::vector<std::int64_t> raw_;
    std::vector<std::uint8_t> flags_;
    std::map<std::size_t, db::MoneySum> wide_;
    Key lastKey_{};
    bool last_ = false;
    std::size_t slot_ = 0;
};

// The state wage sums: each employee's state wages, counted on the pay dates on
// which the employee has a state-withholding line for that state.
struct StateSum {
    const char* stateCondition;
    List types;
};
const std::vector<StateSum>& stateSums();

// The types of the lines that make the local wages of a paycheck.
List localWageTypes(bool oneState);

// Sums by employee and the rank of a name (see Names).
using NamedKey = std::pair<std::int64_t, std::uint32_t>;

// The box-14 kinds, one after another.
struct Box14Kind {
    const char* taxTrack;
    bool negate;
    bool keepWhenPositive;  // else: kept when not 0
    const char* label;
    bool lineEnd;
};
const std::vector<Box14Kind>& box14Kinds();

inline const List kRetirementTypes = {"401(k)", "Roth 403(b)", "Roth 401(k)", "403(b)", "408(k)(6) SEP", "SIMPLE IRA"};

// The sums of the load year a tax tracking feeds, as a set of roles.
enum YearRole : std::uint8_t {
    kYearBox14 = 1,
    kYearRetirement = 2,
    kYearWithholding = 4,
    kYearLocal = 8,
    kYearKentucky = 16,
};
// Marks in `feeds` (a map from tax tracking to a value with `roles` and
// `box14`) which of the load year's sums each tax tracking feeds, so the
// build's own pass and the load's tally count the same lines.
template <class Feeds>
void markYearRoles(Feeds& feeds) {
    const auto& kinds = box14Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        auto& f = feeds[kinds[k].taxTrack];
        f.roles |= kYearBox14;
        f.box14 = k;
    }
    for (const auto& t : kRetirementTypes) feeds[t].roles |= kYearRetirement;
    feeds["SWH"].roles |= kYearWithholding;
    feeds["Local Income Tax"].roles |= kYearLocal;
    feeds["Secondary Loc. Tax"].roles |= kYearLocal;
    feeds["Premium Only/125"].roles |= kYearKentucky;
}

// The sums of the load year's lines (the state, local, retirement and box-14 rows): the state withholding
// by employee, state and account, the local tax by employee, state, item and
// type, the Kentucky premiums, the employees with a retirement-plan line and
// the box-14 amounts, in one pass through the table; each would otherwise
// read the year's lines again. Kept as the grouped statements give them:
// per sum, the groups in key order (NULL first), each with the statements'
// money sum. They are those of every state and both local tax types (a
// build for one state takes its own), so that they serve every build of
// the same lines.
using RsKey = std::tuple<std::optional<std::int64_t>, std::optional<std::string>, std::optional<std::string>>;
using LocalKey = std::tuple<std::optional<std::int64_t>, std::optional<std::string>, std::optional<std::string>,
                            std::optional<std::string>>;
struct YearSums {
    GroupedSums<RsKey> withholding{1};
    GroupedSums<LocalKey> localTax{1};
    GroupedSums<EmpKey> kentucky{1};    // the lines of State "KY"
    GroupedSums<EmpKey> kentuckyW2{1};  // the lines of W2State "KY"
    GroupedSums<EmpKey> box14{box14Kinds().size()};
    std::set<std::int64_t> retirement;
    bool retirementNull = false;
    // False where a key is of a type the statements order their own way:
    // the statements take the sums.
    bool plain = true;
};

// The load year's sums counted while a load writes the payroll lines, so
// that no build has to read the year's lines for them. They hold only
// where the lines counted are every line of the table, as written (keep()
// is for the caller to call then), with the Payroll Item Listing as it is
// when they are kept.
class YearTally {
public:
    YearTally();
    ~YearTally();
    YearTally(const YearTally&) = delete;
    YearTally& operator=(const YearTally&) = delete;
    // One line as written: the employee key, the line's tax tracking, item,
    // state and W-2 state (nullptr for NULL) and its amount (raw, in
    // ten-thousandths; none for NULL).
    void add(const Value& emp, const std::string* taxTrack, const std::string& item, const std::string* state,
             const std::string* w2State, std::optional<std::int64_t> amount);
    // Hands the sums to the W-2 data build for the lines as they are now.
    void keep(Database& db);

private:
    struct Counts;
    std::unique_ptr<Counts> c_;
};

// The item, state wage and local wage sums in the passes over the period's lines: each line is
// read once and added to every W-2 item its tax tracking feeds; on a
// paycheck with state withholding, to every state sum whose types hold its
// tax tracking and whose condition holds for the paycheck's state (the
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

// The lines of state withholding and local tax are read first, through
// their index, so that each wage line read after them goes at once to the
// sums of its paycheck's states and local items (PaycheckNames): no
// paycheck's lines are held. Where the period reaches beyond four months the
// other lines are read in one pass through the table (which reads the lines
// of the period and of the load year alike), and the first pass reads the
// withholding and local tax lines of the load year for its sums too; for a
// shorter period, the period's other lines and the load year's lines of the
// types summed over the year are read in a pass each, through the indexes.
// Without `period` the load year's sums
// alone are taken; without `year` (sums of the same lines kept from an
// earlier build) the period's alone. With `employees` (numbers of
// memory.w2Emps, see keepEmployees) the period's sums are those of these
// employees only, and the period's lines of the others are not read.
void sumLines(Database& db, const std::string& start, const std::string& end, bool oneState, PeriodSums* period,
              YearSums* year, bool employees = false);

// The employees whose rows a build for the one state `target` can keep,
// from the load year's sums and the rows the build leaves in the W-2 tables
// (those whose load type is not "E": added by hand): those with a
// state-withholding or local income tax line of that state in the year, and
// those of the rows left. Every other
// employee's rows go at the end of such a build (it keeps the employees of
// the state rows), and each employee's rows are worked out from his own
// lines alone, so that his lines of the period need not be read. Empty
// where this cannot be told (sums left to the statements, or a row left
// whose key is no whole number).
std::optional<std::vector<std::int64_t>> targetEmployees(Database& db, const std::string& target, const YearSums& year);
// Writes `employees` into memory.w2Emps, which sumLines reads.
void keepEmployees(Database& db, const std::vector<std::int64_t>& employees);

// Keeps `sums` for the builds of the payroll lines and the Payroll Item
// Listing as they are now, in this session and, written into the database
// in the transaction open, in the next (W2KeptYearSums).
void keepYearSums(Database& db, std::shared_ptr<const YearSums> sums);
inline void keepYearSums(Database& db, YearSums&& sums) {
    keepYearSums(db, std::make_shared<const YearSums>(std::move(sums)));
}
// Whether sums kept hold for the lines and the listing as they are now.
bool yearSumsKept(Database& db);
// The sums kept for `db`'s lines and listing as they are now; none where
// they must be taken anew.
std::shared_ptr<const YearSums> heldYearSums(Database& db);
// Forgets the sums kept, here and in the database.
void forgetYearSums(Database& db);

// Writes memory.flipItems (kAmt): the payroll items whose payments are
// carried negative, decided on every line of the load year so that a
// quarter's build and the year's count an item the same way.
void keepFlipItems(Database& db);

// What a build reads of the payroll lines before it writes a row: the
// period's sums and, where none were kept, the load year's. They depend on
// the payroll lines, the Payroll Item Listing and the W-2 rows added by
// hand alone, so they may be taken on another connection to the same
// database (W2SumsAhead) while the program works on something else.
struct BuildSums {
    std::string start, end, target;  // statement dates; the build's target
    PeriodSums period;
    std::shared_ptr<const YearSums> year;
    bool freshYear = false;  // taken here rather than kept from an earlier build
};
// Takes them on `db` (memory.flipItems written): `kept` are the load year's
// sums kept for the lines (heldYearSums), or none.
BuildSums takeBuildSums(Database& db, const std::string& start, const std::string& end, const std::string& target,
                        std::shared_ptr<const YearSums> kept);

}  // namespace taxloom::w2build
