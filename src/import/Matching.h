#pragma once
// The set-based matching that ends an import: payroll lines to the states
// of their payroll items, to each other by employee and pay date, and to the
// employees; 1099 Summary rows to the vendors.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/PreparedInsert.h"
#include "platform/db/MoneySum.h"
#include "platform/db/Query.h"

namespace taxloom::qbfc {
class TempFile;
}

namespace taxloom::import {

// Rows of a run that matched no employee (payroll lines) or no vendor (1099
// rows) and so were not loaded.
struct Unmatched {
    std::int64_t rows = 0;
    // The first few names, in the order the lists gave them, with their rows
    // ("" for rows without a name).
    std::vector<std::pair<std::string, std::int64_t>> names;
};

// The payroll lines of a run wait in the work table wrkBigPayFile (whatever
// their source: the report from QuickBooks or the "Large File" report files)
// until the matching writes each of them once into QBPayroll with its
// state, W-2 state, tax tracking, type and employee key. Writing a line
// once, instead of updating a million indexed lines five times, keeps the
// import close to the speed of a plain insert.
class PayrollStage {
public:
    explicit PayrollStage(db::Database& db);
    // One line; an empty optional is NULL.
    void add(const std::optional<std::string_view>& trxDt, const std::optional<std::string_view>& empName,
             std::string_view payrollItem, const std::optional<Currency>& hours, const std::optional<Currency>& amt);

private:
    PreparedInsert insert_;
};

// The payroll matching, in one transaction on `query` (the main window's
// qEdit), for the lines staged by this run:
//  - a line whose item is in the Payroll Item Listing takes its tax
//    tracking and type;
//  - every line of an employee and pay date takes the state of the items
//    of that paycheck whose tax tracking is not "SWH", and the W-2 state of
//    its "SWH" items (the smallest code when a paycheck has two); a line
//    without a date or a name keeps the state of its own item;
//  - each line takes the key of the employee of the same name (the
//    smallest key when two employees share it); lines of no employee are
//    dropped;
//  - every employee without payroll lines is deleted, those added by hand
//    included.
// The lines of an earlier load ("Multiple Files") keep their matching.
void RunPayrollMatching(db::Query& query);

// The payroll lines of a run held in memory while the lists are read, so
// that the matching needs no work table: each line is written once, already
// matched, by MatchPayrollLines. A year of a large payroll is millions of
// lines; each keeps its texts as numbers of the distinct texts of the run
// (a few thousand names, a few hundred dates and items) and its amounts as
// raw amounts, some 20 bytes a line.
class PayrollLines {
public:
    // One line; an empty optional is NULL. The texts are cut to the widths of
    // their columns as the table would cut them.
    void add(const std::optional<std::string_view>& trxDt, const std::optional<std::string_view>& empName,
             std::string_view payrollItem, const std::optional<Currency>& hours, const std::optional<Currency>& amt);
    // The numbers of a line's texts, as add() would keep them, without
    // keeping the line.
    struct Ids {
        std::uint32_t date, name, item;
    };
    Ids ids(const std::optional<std::string_view>& trxDt, const std::optional<std::string_view>& empName,
            std::string_view payrollItem);
    // One line by the numbers of its texts (from ids()) and its raw hours
    // and amount.
    void push(const Ids& ids, const std::optional<std::int64_t>& hours, const std::optional<std::int64_t>& amt);
    // The lines held appended to `file` and let go (their texts stay);
    // returns how many. A year of a large payroll waits there between the
    // check of its files and its write, rather than in memory.
    std::size_t spill(qbfc::TempFile& file);
    // The `count` lines at `offset` of `file` (as spill() wrote them) added
    // to those held; returns the offset after them.
    std::uint64_t readBack(const qbfc::TempFile& file, std::uint64_t offset, std::size_t count);
    std::size_t size() const { return size_; }
    // Lets the lines go (their texts stay).
    void releaseLines() {
        decltype(blocks_)().swap(blocks_);
        decltype(hourBlocks_)().swap(hourBlocks_);
        size_ = 0;
    }

    // Distinct texts by number; number 0 is NULL.
    class Texts {
    public:
        // `width`: the characters of the column the texts are written to
        // (none by default).
        explicit Texts(std::size_t width = SIZE_MAX) : texts_(1), width_(width) {}
        std::uint32_t add(const std::optional<std::string_view>& text);
        // A text as a list gives it: its number when it fits the column as
        // it stands (so it is kept as it is), or `fits` false (it is kept
        // cut, and so may be the other texts of its line). Every distinct
        // text is measured once, however many lines repeat it.
        struct Seen {
            std::uint32_t id;
            bool fits;
        };
        Seen seen(std::string_view text);
        const std::string& at(std::uint32_t id) const { return texts_[id]; }
        std::size_t size() const { return texts_.size(); }

    private:
        // Looked up by the text itself, without a copy of it.
        struct Hash {
            using is_transparent = void;
            std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        };
        std::vector<std::string> texts_;
        std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
        std::unordered_map<std::string, Seen, Hash, std::equal_to<>> seen_;
        std::size_t width_;
        // Lines come grouped by item and pay date: the last text seen
        // answers most of them.
        std::string lastText_;
        Seen last_{0, false};
        bool hasLast_ = false;
    };

    struct Line {
        std::uint32_t date, name, item;
        bool hasHours, hasAmt;
        std::int64_t hours, amt;
    };

    // Calls `f` with every line (a Line), in the order they were added.
    template <class F>
    void forEachLine(F&& f) const {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const std::size_t n = b + 1 < blocks_.size() ? kBlock : size_ - b * kBlock;
            const Stored* lines = blocks_[b].get();
            const std::int64_t* hours = hourBlocks_[b].get();
            for (std::size_t i = 0; i < n; ++i) {
                const Stored& s = lines[i];
                std::int64_t amt;
                std::memcpy(&amt, s.amt, sizeof amt);
                const bool hasHours = (s.item & kHasHours) != 0;
                f(Line{s.date, s.name, s.item & kItemMask, hasHours, (s.item & kHasAmt) != 0, hasHours ? hours[i] : 0,
                       amt});
            }
        }
    }
    const Texts& dates() const { return dates_; }
    const Texts& names() const { return names_; }
    const Texts& items() const { return items_; }

    PayrollLines();

private:
    Texts dates_, names_, items_;
    // In blocks of a million lines: a vector of millions of lines would be
    // copied as it grows and hold up to twice their memory. A block this
    // large is mapped apart from the heap, so it goes back to the system
    // once the lines are written, and its unused end takes no memory.
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A line as kept: 20 bytes, where a Line takes 32. Whether it has hours
    // and an amount are the top bits of its item's number (a run has a few
    // hundred items); the amount is two halves, so that nothing is padded.
    // Hours are kept in blocks of their own, made only for a block of lines
    // of which one has hours: the "Large File" lists carry none.
    struct Stored {
        std::uint32_t date, name, item;
        std::uint32_t amt[2];
    };
    static constexpr std::uint32_t kHasHours = 1u << 31, kHasAmt = 1u << 30, kItemMask = kHasAmt - 1;
    std::vector<std::unique_ptr<Stored[]>> blocks_;
    std::vector<std::unique_ptr<std::int64_t[]>> hourBlocks_;
    std::size_t size_ = 0;
};

// What MatchPayrollLines wrote, counted as each line was written, so that
// the load's closing lines (SummarizeLoad) and its checks of the Payroll
// Item Listing need not read the lines again.
struct WrittenPayroll {
    // False when a text of the run was too long for its column: the table
    // cut it as it was written, and the counts below are not the table's.
    bool exact = false;
    // Per pay date as written (none for a line without one): the lines and
    // the sum of their amounts.
    std::map<std::optional<std::string>, std::pair<std::int64_t, db::MoneySum>> dates;
    // The distinct states of the lines as written (State; NULL left out).
    std::vector<std::string> states;
    // Per state code: the lines that carry it as their State, or as their
    // W2State where that differs from their State.
    std::map<std::string, std::int64_t> linesOfState;
    // The items the Payroll Item Listing lacks, with their lines, in the
    // order they first came.
    std::vector<std::pair<std::string, std::int64_t>> unlistedItems;
};

// A payroll item as the lines take it from the Payroll Item Listing.
struct ListedItem {
    std::optional<std::string> taxTrack, type, state;
    bool withholding() const { return taxTrack && *taxTrack == "SWH"; }
    bool operator==(const ListedItem& o) const { return taxTrack == o.taxTrack && type == o.type && state == o.state; }
};
// The items by name: the last listed where a name is listed twice.
using ListedItems = std::unordered_map<std::string, ListedItem>;
// The items of wrkQBPI, as the matching reads them.
ListedItems ReadListedItems(db::Database& db);

// The states of every paycheck of a run (the lines of one employee and pay
// date), gathered in a first pass over the lines, so that a second pass can
// write them in batches of any size: the "Large File" reports come grouped
// by payroll item, and a paycheck's unemployment line may come last. A
// paycheck takes the smallest state of its items whose tax tracking is not
// "SWH" and the smallest W-2 state of its "SWH" items. Each paycheck is a
// few bytes; the lines themselves are not kept.
class PaycheckStates {
public:
    explicit PaycheckStates(ListedItems items);

    // Whether an item's tax tracking makes its lines wages in every state's
    // unemployment report.
    static bool wages(const std::optional<std::string>& taxTrack);

    // One line of list `file` (numbered by the caller), by the numbers of
    // its texts in `run`; a line without a name or a date belongs to no
    // paycheck. Returns the list in which the line's paycheck was first
    // seen.
    std::uint16_t note(const PayrollLines& run, std::uint32_t name, std::uint32_t date, std::uint32_t item, bool hasAmt,
                       std::int64_t amt, std::uint16_t file);

    struct States {
        const std::string* state = nullptr;
        const std::string* w2State = nullptr;
    };
    States of(std::uint32_t name, std::uint32_t date) const;
    // Whether the paycheck has wages and no state, every line of it of an
    // item of the listing: its wages would be in no state's unemployment
    // report. (Lines of items the listing lacks are named apart: the
    // listing may have been cut short.)
    bool wagesWithoutState(std::uint32_t name, std::uint32_t date) const;
    // The paychecks of which that is true.
    std::size_t countWagesWithoutState() const;
    const ListedItems& items() const { return items_; }
    // The item of a text number of `run`, nothing where the listing lacks it.
    const ListedItem* itemOf(const PayrollLines& run, std::uint32_t item);

private:
    struct Entry {
        std::uint32_t date;
        std::uint16_t file;
        std::uint8_t state;    // index into states_, 0 for none; the top bit: it has wages
        std::uint8_t w2State;  // the same; the top bit: a line's item is not listed
    };
    static constexpr std::uint8_t kWages = 0x80, kUnlisted = 0x80, kStateMask = 0x7f;
    const Entry* find(std::uint32_t name, std::uint32_t date) const;
    std::uint8_t stateIndex(const std::optional<std::string>& state);

    ListedItems items_;
    std::vector<const ListedItem*> itemOf_;
    std::vector<std::uint8_t> itemState_;  // per item number: its state's index
    std::uint32_t itemsChecked_ = 1;
    std::vector<std::string> states_;  // [0] unused
    // Per name number, its paychecks in the order of their date numbers.
    std::vector<std::vector<Entry>> byName_;
};

// The matching of MatchPayrollLines for lines that come a period at a time
// (the payroll report asked for in parts): each write matches and writes
// the lines `run` holds, which the caller then lets go (releaseLines) and
// fills with the next period's, the texts staying. A paycheck is of one
// day, so the lines of a period of whole days are matched as the lines of
// the year would be. Everything runs in one transaction (a savepoint of the
// caller's), committed by finish(); a matcher that goes without finishing
// rolls it back, the table's indexes with it.
class PayrollMatcher {
public:
    // Reads the item listing and the employees; `tally`: count what is
    // written for finish()'s WrittenPayroll.
    PayrollMatcher(db::Query& query, bool tally);
    ~PayrollMatcher();
    PayrollMatcher(const PayrollMatcher&) = delete;
    PayrollMatcher& operator=(const PayrollMatcher&) = delete;

    // Writes every line `run` holds now; with `paychecks`, each line takes
    // the states found for its paycheck there, else those of the lines of
    // its paycheck that `run` holds.
    void write(const PayrollLines& run, const PaycheckStates* paychecks = nullptr);
    // The items the matching reads from the Payroll Item Listing.
    const ListedItems& items() const;
    // The indexes built, every employee without payroll lines deleted, the
    // transaction committed. Returns the lines that matched no employee
    // (the first five names in the order they came); `written`, when
    // given, receives what was written (the matcher must have been made
    // with `tally`).
    Unmatched finish(const PayrollLines& run, WrittenPayroll* written);
    // The lines written so far taken back (the matcher's savepoint rolled
    // back); throws where the engine refuses, which destroying it would hide.
    void abandon();

private:
    struct State;
    db::Query& query_;
    std::unique_ptr<State> s_;
};

// The payroll matching of RunPayrollMatching for lines held in memory, with
// the same results line for line: every line of an employee is written once
// into QBPayroll, in the order the lists gave them, with its item's tax
// tracking and type, its paycheck's state and W-2 state and its employee's
// key; every employee without payroll lines is deleted. Returns the lines
// that matched no employee, counted and named in the same pass (the first
// five names, in the order the lists gave them); `written`, when given,
// receives what was written.
Unmatched MatchPayrollLines(db::Query& query, const PayrollLines& lines, WrittenPayroll* written = nullptr);
// The same for lines of no further use: they are let go once written, so
// that their memory is free before the table's indexes are built.
Unmatched MatchPayrollLines(db::Query& query, PayrollLines&& lines, WrittenPayroll* written = nullptr);

// The vendor matching: drops the 1099 rows whose loaded boxes add up to 0,
// gives every other row the Id of the vendor whose MatchName equals its
// name, drops the rows that found no vendor, and gives a vendor without a
// name its company name.
void RunVendorMatching(db::Query& query);

}  // namespace taxloom::import
