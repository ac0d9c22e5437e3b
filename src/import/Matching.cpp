#include "import/Matching.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "datastore/TableDefs.h"
#include "import/ExportedLists.h"
#include "platform/db/Table.h"
#include "platform/qbfc/TempFile.h"
#include "reports/w2/W2BuildSums.h"

namespace taxloom::import {

namespace {

// The item of each name (the last listed when a name is listed twice) and
// the states of each paycheck.
constexpr const char* kPayrollMatching = R"(DROP TABLE IF EXISTS temp.qbItem;
CREATE TEMP TABLE qbItem (PayrollItem TEXT, TaxTrack TEXT, Type TEXT, State TEXT);
INSERT INTO temp.qbItem (PayrollItem, TaxTrack, Type, State)
SELECT PayrollItem, TaxTrack, Type, substr(State, 1, 2)
FROM wrkQBPI
WHERE rowid IN (SELECT max(rowid)
                FROM wrkQBPI
                WHERE PayrollItem IS NOT NULL
                GROUP BY PayrollItem);
CREATE INDEX temp.qbItem__PayrollItem ON qbItem (PayrollItem);
DROP TABLE IF EXISTS temp.qbPaycheck;
CREATE TEMP TABLE qbPaycheck (EmpName TEXT, TrxDt TEXT, State TEXT, W2State TEXT);
INSERT INTO temp.qbPaycheck (EmpName, TrxDt, State, W2State)
SELECT s.EmpName, s.TrxDt,
       min(CASE WHEN i.TaxTrack IS NOT 'SWH' THEN i.State END),
       min(CASE WHEN i.TaxTrack = 'SWH' THEN i.State END)
FROM wrkBigPayFile AS s
JOIN temp.qbItem AS i ON i.PayrollItem = s.PayrollItem
WHERE s.EmpName IS NOT NULL
  AND s.TrxDt IS NOT NULL
GROUP BY s.EmpName, s.TrxDt;
CREATE INDEX temp.qbPaycheck__Key ON qbPaycheck (EmpName, TrxDt))";

// Every staged line written once, in the order it was staged.
constexpr const char* kPayrollLines =
    R"(INSERT INTO QBPayroll (PayrollItem, TaxTrack, ItemType, State, W2State, EmpId, EmpName, TrxDt, Hours, Amt)
SELECT s.PayrollItem, i.TaxTrack, i.Type,
       CASE WHEN s.EmpName IS NULL OR s.TrxDt IS NULL THEN iif(i.TaxTrack IS NOT 'SWH', i.State, NULL)
            ELSE p.State END,
       CASE WHEN s.EmpName IS NULL OR s.TrxDt IS NULL THEN iif(i.TaxTrack = 'SWH', i.State, NULL)
            ELSE p.W2State END,
       e.nKey, s.EmpName, s.TrxDt, money(s.Hours), money(s.Amt)
FROM wrkBigPayFile AS s
JOIN (SELECT sName, min(nKey) AS nKey
      FROM Employee
      GROUP BY sName) AS e ON e.sName = s.EmpName
LEFT JOIN temp.qbItem AS i ON i.PayrollItem = s.PayrollItem
LEFT JOIN temp.qbPaycheck AS p ON p.EmpName = s.EmpName AND p.TrxDt = s.TrxDt
ORDER BY s.rowid)";

constexpr const char* kPayrollMatchingEnd = R"(DELETE FROM wrkBigPayFile;
DELETE FROM wrkQBEmp;
DROP TABLE temp.qbItem;
DROP TABLE temp.qbPaycheck;
DELETE FROM Employee
WHERE nKey NOT IN (SELECT EmpId
                   FROM QBPayroll
                   WHERE EmpId IS NOT NULL))";

// Amounts are REAL in the tables: the sum is rounded to ten-thousandths
// before it is compared with 0, so that 0.10 + 0.20 - 0.30 counts as 0.
std::string vendorMatching() {
    return "DELETE FROM Misc1099\nWHERE " + Misc1099AmountSum() + R"( = 0;
UPDATE Misc1099 AS m
SET Id = v.Id
FROM Vendor AS v
WHERE m.Name = v.MatchName;
DELETE FROM Misc1099
WHERE Id IS NULL)";
}

// A name QuickBooks did not give is stored empty.
constexpr const char* kVendorNames = R"(UPDATE Vendor
SET Name = CompanyName
WHERE trim(ifnull(Name, '')) = ''
  AND ifnull(CompanyName, '') <> '')";

// The matching of lines held in memory reads the items and the employees
// once and writes each line once.
constexpr const char* kItemsOfTheRun = R"(SELECT PayrollItem, TaxTrack, Type, substr(State, 1, 2)
FROM wrkQBPI
WHERE rowid IN (SELECT max(rowid)
                FROM wrkQBPI
                WHERE PayrollItem IS NOT NULL
                GROUP BY PayrollItem))";

// The smallest key when two employees share a name.
constexpr const char* kEmployeeKeys = R"(SELECT sName, min(nKey)
FROM Employee
WHERE sName IS NOT NULL
GROUP BY sName)";

constexpr const char* kInsertMatchedLine =
    R"(INSERT INTO QBPayroll (PayrollItem, TaxTrack, ItemType, State, W2State, EmpId, EmpName, TrxDt, Hours, Amt)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";

constexpr const char* kMatchedLinesEnd = R"(DELETE FROM wrkBigPayFile;
DELETE FROM wrkQBEmp;
DELETE FROM Employee
WHERE nKey NOT IN (SELECT EmpId
                   FROM QBPayroll
                   WHERE EmpId IS NOT NULL))";

// The number of characters the engine's length() gives a text (it stops at
// a NUL byte) and the bytes of its first `limit` characters, as substr()
// takes them: a lead byte and the continuation bytes after it are one
// character.
struct SqlChars {
    std::size_t count = 0;
    std::size_t prefixBytes = 0;
};
SqlChars sqlChars(std::string_view s, std::size_t limit) {
    SqlChars r;
    std::size_t i = 0;
    while (i < s.size() && s[i] != '\0') {
        const auto c = static_cast<unsigned char>(s[i++]);
        if (c >= 0xc0)
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
        if (++r.count == limit) r.prefixBytes = i;
    }
    if (r.count < limit) r.prefixBytes = i;
    return r;
}

// The width of a text field: a line is matched with its texts as the
// tables keep them.
std::size_t widthOf(const char* table, const char* field) {
    for (const auto& f : tableDef(table).fields)
        if (f.name == field) return static_cast<std::size_t>(f.size);
    throw std::logic_error(std::string("no field ") + field + " in " + table);
}

std::optional<std::string> textOf(const db::Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.asString();
}

// The smaller of two state codes, NULL counting as none.
void keepSmaller(const std::string*& kept, const std::optional<std::string>& candidate) {
    if (candidate && (!kept || *candidate < *kept)) kept = &*candidate;
}

}  // namespace

ListedItems ReadListedItems(db::Database& db) {
    ListedItems listed;
    db::Query q(db);
    q.setSql(kItemsOfTheRun);
    q.forEach([&](const db::Row& r) {
        listed[r.at(0).asString()] = ListedItem{textOf(r.at(1)), textOf(r.at(2)), textOf(r.at(3))};
    });
    return listed;
}

PaycheckStates::PaycheckStates(ListedItems items) : items_(std::move(items)), states_(1) {}

bool PaycheckStates::wages(const std::optional<std::string>& taxTrack) {
    // The types every state counts as unemployment wages.
    return taxTrack && (*taxTrack == "Compensation" || *taxTrack == "Reported Tips" || *taxTrack == "Fringe Benefits");
}

std::uint8_t PaycheckStates::stateIndex(const std::optional<std::string>& state) {
    if (!state) return 0;
    for (std::size_t i = 1; i < states_.size(); ++i)
        if (states_[i] == *state) return static_cast<std::uint8_t>(i);
    if (states_.size() > kStateMask) throw std::length_error("too many distinct states in one load");
    states_.push_back(*state);
    return static_cast<std::uint8_t>(states_.size() - 1);
}

const ListedItem* PaycheckStates::itemOf(const PayrollLines& run, std::uint32_t item) {
    if (item >= itemOf_.size()) {
        itemOf_.resize(run.items().size(), nullptr);
        itemState_.resize(run.items().size(), 0);
        for (std::uint32_t id = itemsChecked_; id < run.items().size(); ++id) {
            auto it = items_.find(run.items().at(id));
            if (it == items_.end()) continue;
            itemOf_[id] = &it->second;
            itemState_[id] = stateIndex(it->second.state);
        }
        itemsChecked_ = static_cast<std::uint32_t>(std::max<std::size_t>(run.items().size(), 1));
    }
    return item < itemOf_.size() ? itemOf_[item] : nullptr;
}

std::uint16_t PaycheckStates::note(const PayrollLines& run, std::uint32_t name, std::uint32_t date, std::uint32_t item,
                                   bool hasAmt, std::int64_t amt, std::uint16_t file) {
    if (name == 0 || date == 0) return file;
    const ListedItem* listed = itemOf(run, item);
    if (name >= byName_.size()) byName_.resize(run.names().size());
    auto& checks = byName_[name];
    auto at = std::lower_bound(checks.begin(), checks.end(), date,
                               [](const Entry& e, std::uint32_t d) { return e.date < d; });
    if (at == checks.end() || at->date != date) at = checks.insert(at, Entry{date, file, 0, 0});
    if (!listed) {
        at->w2State |= kUnlisted;
        return at->file;
    }
    // The smaller code of two, as the texts compare.
    auto keepSmaller = [&](std::uint8_t& kept, std::uint8_t candidate) {
        const std::uint8_t now = kept & kStateMask;
        if (candidate && (!now || states_[candidate] < states_[now]))
            kept = static_cast<std::uint8_t>((kept & kWages) | candidate);
    };
    if (listed->withholding()) keepSmaller(at->w2State, itemState_[item]);
    else keepSmaller(at->state, itemState_[item]);
    if (hasAmt && amt != 0 && wages(listed->taxTrack)) at->state |= kWages;
    return at->file;
}

const PaycheckStates::Entry* PaycheckStates::find(std::uint32_t name, std::uint32_t date) const {
    if (name >= byName_.size()) return nullptr;
    const auto& checks = byName_[name];
    auto at = std::lower_bound(checks.begin(), checks.end(), date,
                               [](const Entry& e, std::uint32_t d) { return e.date < d; });
    return at == checks.end() || at->date != date ? nullptr : &*at;
}

PaycheckStates::States PaycheckStates::of(std::uint32_t name, std::uint32_t date) const {
    States s;
    if (const Entry* e = find(name, date)) {
        if (e->state & kStateMask) s.state = &states_[e->state & kStateMask];
        if (e->w2State & kStateMask) s.w2State = &states_[e->w2State & kStateMask];
    }
    return s;
}

bool PaycheckStates::wagesWithoutState(std::uint32_t name, std::uint32_t date) const {
    const Entry* e = find(name, date);
    return e && e->state == kWages && !(e->w2State & kUnlisted);
}

std::size_t PaycheckStates::countWagesWithoutState() const {
    std::size_t n = 0;
    for (const auto& checks : byName_)
        for (const auto& e : checks) n += e.state == kWages && !(e.w2State & kUnlisted);
    return n;
}

PayrollStage::PayrollStage(db::Database& db)
    : insert_(db, R"(INSERT INTO wrkBigPayFile (TrxDt, EmpName, PayrollItem, Hours, Amt)
VALUES (?, ?, ?, ?, ?))") {}

void PayrollStage::add(const std::optional<std::string_view>& trxDt, const std::optional<std::string_view>& empName,
                       std::string_view payrollItem, const std::optional<Currency>& hours,
                       const std::optional<Currency>& amt) {
    insert_.optText(1, trxDt).optText(2, empName).text(3, payrollItem);
    // Amounts wait as exact decimal text; money() reads them back exactly.
    if (hours) insert_.text(4, hours->toString(4));
    else insert_.null(4);
    if (amt) insert_.text(5, amt->toString(4));
    else insert_.null(5);
    insert_.run();
}

void RunPayrollMatching(db::Query& query) {
    db::Database::Transaction tx(query.database());
    query.setSql(kPayrollMatching);
    query.execSQL();
    // A year of a large payroll is millions of lines: its indexes are built
    // once after the lines are in, not kept up line by line.
    db::Table payroll(query.database(), tableDef("QBPayroll"));
    payroll.dropIndexes();
    query.setSql(kPayrollLines);
    query.execSQL();
    payroll.createIndexes();
    // The clean-up's employee check reads QBPayroll by EmpId.
    query.setSql(kPayrollMatchingEnd);
    query.execSQL();
    tx.commit();
    query.close();
}

std::uint32_t PayrollLines::Texts::add(const std::optional<std::string_view>& text) {
    if (!text) return 0;
    auto it = ids_.find(*text);
    if (it != ids_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(*text);
    ids_.emplace(texts_.back(), id);
    return id;
}

PayrollLines::Texts::Seen PayrollLines::Texts::seen(std::string_view text) {
    if (hasLast_ && text == lastText_) return last_;
    auto it = seen_.find(text);
    if (it == seen_.end()) {
        const bool fits = sqlChars(text, width_).count <= width_;
        it = seen_.emplace(std::string(text), Seen{fits ? add(text) : 0, fits}).first;
    }
    lastText_.assign(text);
    last_ = it->second;
    hasLast_ = true;
    return last_;
}

// The work table's row trigger cuts every text column of a line once one of
// them is too long; the lines are matched with their texts cut as the
// tables would keep them.
PayrollLines::PayrollLines()
    : names_(widthOf("wrkBigPayFile", "EmpName")), items_(widthOf("wrkBigPayFile", "PayrollItem")) {}

PayrollLines::Ids PayrollLines::ids(const std::optional<std::string_view>& trxDt,
                                    const std::optional<std::string_view>& empName, std::string_view payrollItem) {
    const Texts::Seen name = empName ? names_.seen(*empName) : Texts::Seen{0, true};
    const Texts::Seen item = items_.seen(payrollItem);
    std::uint32_t nameId = name.id, itemId = item.id;
    if (!name.fits || !item.fits) {
        // substr() also ends a text at a NUL byte.
        static const std::size_t kEmpNameWidth = widthOf("wrkBigPayFile", "EmpName");
        static const std::size_t kPayrollItemWidth = widthOf("wrkBigPayFile", "PayrollItem");
        std::optional<std::string_view> cutName = empName;
        if (cutName) cutName = cutName->substr(0, sqlChars(*cutName, kEmpNameWidth).prefixBytes);
        nameId = names_.add(cutName);
        itemId = items_.add(payrollItem.substr(0, sqlChars(payrollItem, kPayrollItemWidth).prefixBytes));
    }
    // A date has no width to fit: it is kept as it is.
    const std::uint32_t dateId = trxDt ? dates_.seen(*trxDt).id : 0;
    // Numbers of items above the flags would be mistaken for them.
    if (itemId > kItemMask) throw std::length_error("too many distinct payroll items in one load");
    return Ids{dateId, nameId, itemId};
}

void PayrollLines::add(const std::optional<std::string_view>& trxDt, const std::optional<std::string_view>& empName,
                       std::string_view payrollItem, const std::optional<Currency>& hours,
                       const std::optional<Currency>& amt) {
    push(ids(trxDt, empName, payrollItem), hours ? std::optional<std::int64_t>(hours->raw()) : std::nullopt,
         amt ? std::optional<std::int64_t>(amt->raw()) : std::nullopt);
}

void PayrollLines::push(const Ids& ids, const std::optional<std::int64_t>& hours,
                        const std::optional<std::int64_t>& amt) {
    // A new block is left uninitialised: each line is written once, here.
    if (size_ % kBlock == 0) {
        blocks_.emplace_back(new Stored[kBlock]);
        hourBlocks_.emplace_back();
    }
    Stored& line = blocks_.back()[size_ % kBlock];
    line.date = ids.date;
    line.name = ids.name;
    line.item = ids.item | (hours ? kHasHours : 0) | (amt ? kHasAmt : 0);
    const std::int64_t amount = amt.value_or(0);
    std::memcpy(line.amt, &amount, sizeof amount);
    if (hours) {
        if (!hourBlocks_.back()) hourBlocks_.back().reset(new std::int64_t[kBlock]);
        hourBlocks_.back()[size_ % kBlock] = *hours;
    }
    ++size_;
}

namespace {
// A line as it waits in a file: its numbers, flags and amount, then its
// hours (0 without).
constexpr std::size_t kSpilledLine = 20 + 8;
}  // namespace

std::size_t PayrollLines::spill(qbfc::TempFile& file) {
    std::string bytes;
    const std::size_t n = size_;
    forEachLine([&](const Line& l) {
        if (bytes.size() >= (std::size_t{1} << 20)) {
            file.append(bytes);
            bytes.clear();
        }
        const std::uint32_t item = l.item | (l.hasHours ? kHasHours : 0) | (l.hasAmt ? kHasAmt : 0);
        char record[kSpilledLine];
        std::memcpy(record, &l.date, 4);
        std::memcpy(record + 4, &l.name, 4);
        std::memcpy(record + 8, &item, 4);
        std::memcpy(record + 12, &l.amt, 8);
        std::memcpy(record + 20, &l.hours, 8);
        bytes.append(record, kSpilledLine);
    });
    file.append(bytes);
    releaseLines();
    return n;
}

std::uint64_t PayrollLines::readBack(const qbfc::TempFile& file, std::uint64_t offset, std::size_t count) {
    std::string bytes;
    while (count > 0) {
        const std::size_t n = std::min<std::size_t>(count, std::size_t{1} << 16);
        file.read(offset, n * kSpilledLine, bytes);
        if (bytes.size() != n * kSpilledLine) throw std::runtime_error("the payroll lines set aside were cut short");
        for (std::size_t i = 0; i < n; ++i) {
            const char* record = bytes.data() + i * kSpilledLine;
            Ids ids{};
            std::uint32_t item;
            std::int64_t amt, hours;
            std::memcpy(&ids.date, record, 4);
            std::memcpy(&ids.name, record + 4, 4);
            std::memcpy(&item, record + 8, 4);
            std::memcpy(&amt, record + 12, 8);
            std::memcpy(&hours, record + 20, 8);
            ids.item = item & kItemMask;
            push(ids, (item & kHasHours) ? std::optional<std::int64_t>(hours) : std::nullopt,
                 (item & kHasAmt) ? std::optional<std::int64_t>(amt) : std::nullopt);
        }
        offset += n * kSpilledLine;
        count -= n;
    }
    return offset;
}

namespace {

// The counts of WrittenPayroll, kept by number while the lines are written
// and turned into texts once at the end. The numbers are those of the run's
// texts, which only grow: the tally grows with them.
class WrittenTally {
public:
    explicit WrittenTally(bool wanted) : wanted_(wanted) {}

    // Room for every text the run has so far.
    void grow(const PayrollLines& run) {
        if (!wanted_) return;
        if (ofDate_.size() < run.dates().size()) ofDate_.resize(run.dates().size());
        if (unlistedOfItem_.size() < run.items().size()) unlistedOfItem_.resize(run.items().size(), 0);
    }

    void add(const PayrollLines::Line& l, bool listed, const std::string* state, const std::string* w2State) {
        if (!wanted_) return;
        auto& date = ofDate_[l.date];
        ++date.first;
        if (l.hasAmt) date.second.add(db::Value(Currency::fromRaw(l.amt).toDouble()));
        if (!listed && l.item != 0 && unlistedOfItem_[l.item]++ == 0) unlistedOrder_.push_back(l.item);
        if (state) ++ofState_[state];
        if (w2State && (!state || *w2State != *state)) ++ofW2State_[w2State];
    }

    void result(const PayrollLines& run, bool exact, WrittenPayroll& out) const {
        out = WrittenPayroll{};
        out.exact = exact;
        for (std::uint32_t id = 0; id < ofDate_.size(); ++id) {
            const auto& [lines, sum] = ofDate_[id];
            if (lines == 0) continue;
            auto& date = out.dates[id ? std::optional<std::string>(run.dates().at(id)) : std::nullopt];
            date.first += lines;
            date.second.add(sum);
        }
        std::set<std::string> states;
        for (const auto& [state, lines] : ofState_) {
            states.insert(*state);
            out.linesOfState[*state] += lines;
        }
        for (const auto& [state, lines] : ofW2State_) out.linesOfState[*state] += lines;
        out.states.assign(states.begin(), states.end());
        for (std::uint32_t item : unlistedOrder_)
            out.unlistedItems.emplace_back(run.items().at(item), unlistedOfItem_[item]);
    }

private:
    bool wanted_;
    std::vector<std::pair<std::int64_t, db::MoneySum>> ofDate_;
    std::vector<std::int64_t> unlistedOfItem_;
    std::vector<std::uint32_t> unlistedOrder_;
    // By the item listing's texts: a handful of states.
    std::unordered_map<const std::string*, std::int64_t> ofState_, ofW2State_;
};

}  // namespace

namespace {
// Whether a text fits its QBPayroll field as it stands.
bool fits(const std::optional<std::string>& text, const char* field) {
    const std::size_t width = widthOf("QBPayroll", field);
    return !text || sqlChars(*text, width).count <= width;
}
}  // namespace

struct PayrollMatcher::State {
    State(db::Database& db, bool tally) : tx(db), payroll(db, tableDef("QBPayroll")), tally(tally) {}

    db::Database::Transaction tx;
    // The item of each name (the last listed when a name is listed twice).
    ListedItems listed;
    std::unordered_map<std::string, db::Value> keys;
    // By the numbers of the run's texts, as far as they have been looked up.
    std::vector<const ListedItem*> itemOf;
    std::vector<const db::Value*> keyOf;
    std::uint32_t namesChecked = 1, itemsChecked = 1;
    db::Table payroll;
    bool allFit = true;
    bool triggersSetAside = false;
    WrittenTally tally;
    // The load year's sums of the W-2 data build, where this run writes
    // every line of the table.
    std::optional<w2build::YearTally> year;
    Unmatched unmatched;
    std::vector<std::int64_t> unmatchedOfName;
    std::vector<std::uint32_t> unmatchedNames;  // in the order they came
};

PayrollMatcher::PayrollMatcher(db::Query& query, bool tally) : query_(query) {
    db::Database& db = query.database();
    s_ = std::make_unique<State>(db, tally);
    s_->listed = ReadListedItems(db);
    {
        db::Query q(db);
        q.setSql(kEmployeeKeys);
        q.forEach([&](const db::Row& r) { s_->keys[r.at(0).asString()] = r.at(1); });
    }
    if (db::scalar(db, "SELECT count(*) FROM (SELECT 1 FROM QBPayroll LIMIT 1)").asInt() == 0) s_->year.emplace();
    // A year of a large payroll is millions of lines: its indexes are built
    // once after the lines are in, not kept up line by line.
    s_->payroll.dropIndexes();
    for (const auto& [name, item] : s_->listed)
        s_->allFit = s_->allFit && fits(item.taxTrack, "TaxTrack") && fits(item.type, "ItemType") &&
                     fits(item.state, "State") && fits(item.state, "W2State");
}

PayrollMatcher::~PayrollMatcher() = default;

void PayrollMatcher::abandon() { s_->tx.rollback(); }

const ListedItems& PayrollMatcher::items() const { return s_->listed; }

void PayrollMatcher::write(const PayrollLines& run, const PaycheckStates* known) {
    State& s = *s_;
    // The texts that came since the last write: their items and employees.
    s.itemOf.resize(run.items().size(), nullptr);
    for (std::uint32_t id = s.itemsChecked; id < run.items().size(); ++id) {
        auto it = s.listed.find(run.items().at(id));
        if (it != s.listed.end()) s.itemOf[id] = &it->second;
        s.allFit = s.allFit && fits(run.items().at(id), "PayrollItem");
    }
    s.itemsChecked = static_cast<std::uint32_t>(std::max<std::size_t>(run.items().size(), 1));
    s.keyOf.resize(run.names().size(), nullptr);
    for (std::uint32_t id = s.namesChecked; id < run.names().size(); ++id) {
        auto it = s.keys.find(run.names().at(id));
        if (it != s.keys.end()) s.keyOf[id] = &it->second;
        s.allFit = s.allFit && fits(run.names().at(id), "EmpName");
    }
    s.namesChecked = static_cast<std::uint32_t>(std::max<std::size_t>(run.names().size(), 1));
    s.unmatchedOfName.resize(run.names().size(), 0);
    s.tally.grow(run);

    // The states of each paycheck: the smallest state of its items whose
    // tax tracking is not "SWH", the smallest W-2 state of its "SWH" items.
    // A paycheck is of one day: lines written a period at a time find all
    // of theirs in the same write.
    struct Paycheck {
        const std::string* state = nullptr;
        const std::string* w2State = nullptr;
    };
    auto paycheckKey = [](const PayrollLines::Line& l) { return std::uint64_t{l.name} << 32 | l.date; };
    std::unordered_map<std::uint64_t, Paycheck> paychecks;
    if (!known)
        run.forEachLine([&](const PayrollLines::Line& l) {
            const ListedItem* item = s.itemOf[l.item];
            if (!item || l.name == 0 || l.date == 0) return;
            Paycheck& p = paychecks[paycheckKey(l)];
            if (item->withholding()) keepSmaller(p.w2State, item->state);
            else keepSmaller(p.state, item->state);
        });

    // The row trigger that cuts texts too long for their fields is set aside
    // while every text of the run fits, which is the rule: it would cut
    // nothing and costs as much as the write of the line.
    if (s.allFit && !s.triggersSetAside) s.triggersSetAside = s.payroll.dropWidthTriggers();
    else if (!s.allFit && s.triggersSetAside) {
        s.payroll.createWidthTriggers();
        s.triggersSetAside = false;
    }
    PreparedInsert insert(query_.database(), kInsertMatchedLine);
    run.forEachLine([&](const PayrollLines::Line& l) {
        const db::Value* key = l.name ? s.keyOf[l.name] : nullptr;
        if (!key) {
            if (s.unmatchedOfName[l.name]++ == 0) s.unmatchedNames.push_back(l.name);
            ++s.unmatched.rows;
            return;
        }
        const ListedItem* item = s.itemOf[l.item];
        const std::string* state = nullptr;
        const std::string* w2State = nullptr;
        if (l.date == 0) {
            // A line without a date keeps the state of its own item.
            if (item && item->state) (item->withholding() ? w2State : state) = &*item->state;
        } else if (known) {
            const auto p = known->of(l.name, l.date);
            state = p.state;
            w2State = p.w2State;
        } else {
            auto p = paychecks.find(paycheckKey(l));
            if (p != paychecks.end()) {
                state = p->second.state;
                w2State = p->second.w2State;
            }
        }
        // The texts of the run and of the item listing outlive the insert:
        // they are bound without a copy.
        auto optText = [&](int index, const std::optional<std::string>* text) {
            if (text && *text) insert.textRef(index, **text);
            else insert.null(index);
        };
        insert.textRef(1, run.items().at(l.item));
        optText(2, item ? &item->taxTrack : nullptr);
        optText(3, item ? &item->type : nullptr);
        if (state) insert.textRef(4, *state);
        else insert.null(4);
        if (w2State) insert.textRef(5, *w2State);
        else insert.null(5);
        insert.value(6, *key);
        insert.textRef(7, run.names().at(l.name));
        if (l.date) insert.textRef(8, run.dates().at(l.date));
        else insert.null(8);
        if (l.hasHours) insert.money(9, Currency::fromRaw(l.hours));
        else insert.null(9);
        if (l.hasAmt) insert.money(10, Currency::fromRaw(l.amt));
        else insert.null(10);
        insert.run();
        s.tally.add(l, item != nullptr, state, w2State);
        if (s.year)
            s.year->add(*key, item && item->taxTrack ? &*item->taxTrack : nullptr, run.items().at(l.item), state,
                        w2State, l.hasAmt ? std::optional<std::int64_t>(l.amt) : std::nullopt);
    });
}

Unmatched PayrollMatcher::finish(const PayrollLines& run, WrittenPayroll* written) {
    State& s = *s_;
    if (written) s.tally.result(run, s.allFit, *written);
    if (s.triggersSetAside) s.payroll.createWidthTriggers();
    s.triggersSetAside = false;
    s.payroll.createIndexes();
    // The clean-up's employee check reads QBPayroll by EmpId.
    query_.setSql(kMatchedLinesEnd);
    query_.execSQL();
    s.tx.commit();
    query_.close();
    // Texts cut by the table are not those counted.
    if (s.year && s.allFit) s.year->keep(query_.database());

    Unmatched unmatched = s.unmatched;
    for (std::size_t i = 0; i < s.unmatchedNames.size() && i < 5; ++i) {
        const std::uint32_t id = s.unmatchedNames[i];
        unmatched.names.emplace_back(id ? run.names().at(id) : std::string(), s.unmatchedOfName[id]);
    }
    s_.reset();
    return unmatched;
}

Unmatched MatchPayrollLines(db::Query& query, const PayrollLines& lines, WrittenPayroll* written) {
    PayrollMatcher matcher(query, written != nullptr);
    matcher.write(lines);
    return matcher.finish(lines, written);
}

Unmatched MatchPayrollLines(db::Query& query, PayrollLines&& lines, WrittenPayroll* written) {
    PayrollMatcher matcher(query, written != nullptr);
    matcher.write(lines);
    // Let go once written, so that their memory is free before the table's
    // indexes are built.
    lines.releaseLines();
    return matcher.finish(lines, written);
}

void RunVendorMatching(db::Query& query) {
    db::Database::Transaction tx(query.database());
    query.setSql(vendorMatching());
    query.execSQL();
    query.setSql(kVendorNames);
    query.execSQL();
    tx.commit();
    query.close();
}

}  // namespace taxloom::import
