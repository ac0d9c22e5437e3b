#pragma once
// Table objects: create from field and index definitions, exists, empty,
// append, and the verify / repair / optimize of the compaction.
//
// Text fields keep at most their declared number of characters on every
// write, INSERT ... SELECT and UPDATE included: triggers created with the
// table cut longer values, as the original engine did.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"

namespace taxloom::db {

enum class FieldType { String, SmallInt, Integer, Boolean, Currency, Float, Date, Memo };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // characters, for String
};

struct IndexDef {
    std::string name;  // empty for the primary index
    std::vector<std::string> fields;
    bool primary = false;  // primary indexes are unique
};

struct TableDef {
    std::string name;  // as the database spells it, "-" allowed
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};

// The SQLite column type of a field ("VARCHAR(41)", "MONEY REAL", ...).
std::string sqlTypeOf(const FieldDef& f);
// "[W2-RS]" style quoting for statements.
std::string quoteName(const std::string& name);

class Table {
public:
    // `schema` is "main" for the database file or "memory" for work tables
    // that live only while the program runs.
    Table(Database& db, TableDef def, std::string schema = "main");

    const TableDef& def() const { return def_; }
    std::string qualifiedName() const;  // memory."wrkX" or "Employee"

    bool exists() const;
    // Creates the table with its indexes and width triggers (fails when it exists).
    void create();
    // Drops the table if present, then creates it.
    void recreate();
    void drop();
    void emptyTable();
    // Appends one row; `values` follow the field order (missing ones are NULL).
    void append(const std::vector<Value>& values);

    // `PRAGMA integrity_check` of this table: "ok" or the engine's findings.
    std::string verify() const;
    // Rebuilds the table's indexes.
    void repair();
    // A bulk write into a large table is several times faster when its
    // indexes are built once afterwards than when they are kept up row by
    // row: drop them, write, then create them again, all inside the
    // caller's transaction so that a failure leaves them as they were.
    // Every index of the table goes, those of an earlier definition too.
    void dropIndexes();
    void createIndexes();  // those of the definition that are missing
    // The triggers that cut a text longer than its field to the field's size
    // run for every row written. A bulk write whose texts all fit may set
    // them aside the same way, inside the caller's transaction. Drop tells
    // whether the table had them.
    bool dropWidthTriggers();
    void createWidthTriggers();
    // What the triggers do to a row, done to every row of the table at once:
    // each text longer than its field is cut to the field's size.
    void cutLongTexts();

private:
    struct WidthCut {
        std::string when, set;  // the condition on a row, and its SET list
    };
    WidthCut widthCut(const std::string& row) const;
    std::string indexName(const IndexDef& ix) const;
    std::string indexStatements(bool ifNotExists) const;
    std::string widthTriggerStatements() const;
    std::vector<std::string> widthTriggerNames() const;

    Database& db_;
    TableDef def_;
    std::string schema_;
};

// VACUUM of the whole database after a backup copy of its file next to it
// (returns the backup path).
std::filesystem::path optimizeDatabase(Database& db);

}  // namespace taxloom::db
