#pragma once
// The statement helpers of the W-2 data build: the amount a line counts
// with, the items withheld from pay, work tables in the in-memory schema and
// the rows summed in the program that wait there for one statement.
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/PreparedInsert.h"
#include "platform/db/Table.h"

namespace taxloom::w2build {

using db::Database;
using db::Value;
using List = std::vector<std::string>;

// A payroll line's amount as the W-2 sums count it. Payroll items of five
// tax-tracking types may be carried with either sign: a company may set such
// an item up so that its payments show negative. memory.flipItems lists the
// items whose lines net to less than 0 over the load year; their lines count
// with the sign turned, so a payment adds to the boxes and a reversal or
// correction, which has the opposite sign, takes away from them. The sign is
// the item's, never the line's. The imported line itself is never changed.
inline constexpr const char* kAmt =
    "(CASE WHEN q.TaxTrack IN ('Allocated Tips','SCorp Pd Med Premium','Fringe Benefits',"
    "'Taxable Grp Trm Life','Sec 83i Tax Deferral')"
    " AND (q.PayrollItem, q.TaxTrack) IN (SELECT PayrollItem, TaxTrack FROM memory.flipItems)"
    " THEN -q.Amt ELSE q.Amt END)";

// The W-2 items whose lines are amounts withheld or deducted from pay
// (negative in the payroll): their box shows the employee's net turned
// positive. Every other item's box shows its net as it stands (payments and
// company contributions are positive). A net that goes the wrong way stays
// negative, so that it is refused rather than printed as a positive amount.
const std::vector<std::string>& withheldItems();

std::string placeholders(size_t n);
void append(std::vector<Value>& params, const List& list);

// Column and table names come from the build's own constants; refuse anything
// else so that no outside text can reach a statement as SQL.
const std::string& checkedName(const std::string& name);

void exec(Database& db, const std::string& sql, std::vector<Value> params = {});

// A typed work table in the in-memory schema, replacing one of that name
// (a table created from a SELECT would lose the declared types).
void memoryTable(Database& db, const std::string& name, const std::string& columns, const std::string& index);

// One W2 row per employee: the signed sum of the period's lines whose
// `field` (TaxTrack or PayrollItem) is in the list.
void insertW2(Database& db, const std::string& start, const std::string& end, const std::string& recType,
              const List& list, const char* field);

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

// The W-2 tables' width triggers (which cut a text longer than its field)
// run for every row each step writes or changes, and the build writes
// almost no text that is too long: they are set aside for the build,
// inside its transaction, and what they would cut is cut by one statement
// per table instead. A table whose texts a later step compares (the state
// and local rows) is cut as soon as its rows are written (cut()); every
// table once more at the end (restore()), where box 14's text, which only
// grows at its end, keeps the same start it would have kept row by row.
// A failure rolls the triggers back with the rest of the build.
class WidthTriggersAside {
public:
    WidthTriggersAside(Database& db, const List& tables);
    // What the triggers would have done to the rows of one of the tables.
    void cut(const std::string& table);
    // Every table cut, then its triggers put back (before the commit).
    void restore();

private:
    std::vector<std::pair<db::Table, bool>> tables_;  // and whether it had triggers
};

// -sum(...) of a statement: the sum with its sign turned, of its own type.
Value negated(const Value& v);
// The sign of a sum as a statement compares it (1, 0 or -1): a money column
// keeps the sign of the value it was given; a text or NULL compares as 0.
int signOf(const Value& v);

Value optionalValue(const std::optional<std::int64_t>& v);
Value optionalValue(const std::optional<std::string>& v);

std::string trimmed(const std::string& s);

}  // namespace taxloom::w2build
