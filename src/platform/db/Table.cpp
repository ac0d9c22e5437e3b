#include "platform/db/Table.h"

#include <sqlite3.h>

#include <sstream>

#include "platform/db/Query.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom::db {

std::string sqlTypeOf(const FieldDef& f) {
    switch (f.type) {
        case FieldType::String:
            return "VARCHAR(" + std::to_string(f.size) + ")";
        case FieldType::SmallInt:
            return "SMALLINT";
        case FieldType::Integer:
            return "INTEGER";
        case FieldType::Boolean:
            return "BOOLEAN INTEGER";
        case FieldType::Currency:
            return "MONEY REAL";
        case FieldType::Float:
            return "FLOAT";
        case FieldType::Date:
            return "DATE TEXT";
        case FieldType::Memo:
            return "MEMO TEXT";
    }
    return "TEXT";
}

std::string quoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += "\"\"";
        else out += c;
    }
    return out + "\"";
}

Table::Table(Database& db, TableDef def, std::string schema)
    : db_(db), def_(std::move(def)), schema_(std::move(schema)) {}

std::string Table::qualifiedName() const { return quoteName(schema_) + "." + quoteName(def_.name); }

bool Table::exists() const { return db_.tableExists(schema_ == "main" ? def_.name : schema_ + "." + def_.name); }

void Table::create() {
    std::ostringstream sql;
    sql << "CREATE TABLE " << qualifiedName() << " (";
    for (size_t i = 0; i < def_.fields.size(); ++i) {
        if (i) sql << ", ";
        sql << quoteName(def_.fields[i].name) << ' ' << sqlTypeOf(def_.fields[i]);
    }
    sql << ");\n";
    sql << indexStatements(false);
    sql << widthTriggerStatements();
    db_.exec(sql.str());
}

// Width triggers: a value longer than its field is cut to the field's size.
// The condition and the cut are the same for a trigger's row and for
// cutLongTexts' whole table (NEW. or nothing before the column names).
Table::WidthCut Table::widthCut(const std::string& row) const {
    WidthCut cut;
    for (const auto& f : def_.fields) {
        if (f.type != FieldType::String || f.size <= 0) continue;
        const std::string col = quoteName(f.name);
        cut.when +=
            (cut.when.empty() ? "" : " OR ") + std::string("length(") + row + col + ") > " + std::to_string(f.size);
        cut.set += (cut.set.empty() ? "" : ", ") + col + " = substr(" + col + ", 1, " + std::to_string(f.size) + ")";
    }
    return cut;
}

std::string Table::widthTriggerStatements() const {
    const WidthCut cut = widthCut("NEW.");
    if (cut.set.empty()) return {};
    std::ostringstream sql;
    const auto names = widthTriggerNames();
    for (size_t t = 0; t < names.size(); ++t) {
        const char* ev = t == 0 ? "INSERT" : "UPDATE";
        sql << "CREATE TRIGGER " << quoteName(schema_) << '.' << quoteName(names[t]) << " AFTER " << ev << " ON "
            << quoteName(def_.name) << " WHEN " << cut.when << " BEGIN UPDATE " << quoteName(def_.name) << " SET "
            << cut.set << " WHERE rowid = NEW.rowid; END;\n";
    }
    return sql.str();
}

void Table::cutLongTexts() {
    const WidthCut cut = widthCut("");
    if (cut.set.empty()) return;
    db_.exec("UPDATE " + qualifiedName() + " SET " + cut.set + " WHERE " + cut.when);
}

std::vector<std::string> Table::widthTriggerNames() const {
    return {def_.name + "__width_ins", def_.name + "__width_upd"};
}

bool Table::dropWidthTriggers() {
    bool any = false;
    std::string sql;
    for (const auto& name : widthTriggerNames()) {
        any = any || scalar(db_,
                            "SELECT count(*) FROM " + quoteName(schema_) +
                                ".sqlite_master WHERE type = 'trigger' AND name = ?",
                            {name})
                             .asInt() > 0;
        sql += "DROP TRIGGER IF EXISTS " + quoteName(schema_) + "." + quoteName(name) + ";\n";
    }
    db_.exec(sql);
    return any;
}

void Table::createWidthTriggers() {
    std::string sql = widthTriggerStatements();
    if (sql.empty()) return;
    dropWidthTriggers();
    db_.exec(sql);
}

// Index names are per table in the original, per database here.
std::string Table::indexName(const IndexDef& ix) const {
    return def_.name + "__" + (ix.primary || ix.name.empty() ? std::string("primary") : ix.name);
}

std::string Table::indexStatements(bool ifNotExists) const {
    std::ostringstream sql;
    for (const auto& ix : def_.indexes) {
        sql << "CREATE " << (ix.primary ? "UNIQUE " : "") << "INDEX " << (ifNotExists ? "IF NOT EXISTS " : "")
            << quoteName(schema_) << '.' << quoteName(indexName(ix)) << " ON " << quoteName(def_.name) << " (";
        for (size_t i = 0; i < ix.fields.size(); ++i) sql << (i ? ", " : "") << quoteName(ix.fields[i]);
        sql << ");\n";
    }
    return sql.str();
}

void Table::dropIndexes() {
    std::string sql;
    for (const auto& ix : def_.indexes)
        sql += "DROP INDEX IF EXISTS " + quoteName(schema_) + "." + quoteName(indexName(ix)) + ";\n";
    // An index of an earlier definition goes too: kept, it would be kept up
    // row by row by every bulk write, and createIndexes does not bring it back.
    Query q(db_);
    q.setSql("SELECT name FROM " + quoteName(schema_) +
             ".sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL");
    q.bind(Value(def_.name));
    q.forEach([&](const Row& r) {
        sql += "DROP INDEX IF EXISTS " + quoteName(schema_) + "." + quoteName(r.at(0).asString()) + ";\n";
    });
    if (!sql.empty()) db_.exec(sql);
}

void Table::createIndexes() {
    std::string sql = indexStatements(true);
    if (!sql.empty()) db_.exec(sql);
}

void Table::recreate() {
    drop();
    create();
}

void Table::drop() { db_.exec("DROP TABLE IF EXISTS " + qualifiedName()); }

void Table::emptyTable() { db_.exec("DELETE FROM " + qualifiedName()); }

void Table::append(const std::vector<Value>& values) {
    std::ostringstream sql;
    sql << "INSERT INTO " << qualifiedName() << " (";
    for (size_t i = 0; i < def_.fields.size(); ++i) sql << (i ? ", " : "") << quoteName(def_.fields[i].name);
    sql << ") VALUES (";
    for (size_t i = 0; i < def_.fields.size(); ++i) sql << (i ? ", ?" : "?");
    sql << ")";
    std::vector<Value> vals = values;
    vals.resize(def_.fields.size());
    execSql(db_, sql.str(), std::move(vals));
}

std::string Table::verify() const {
    Query q(db_);
    q.setSql("PRAGMA " + quoteName(schema_) + ".integrity_check(" + quoteName(def_.name) + ")");
    q.open();
    std::string out;
    for (const auto& r : q.rows()) {
        if (!out.empty()) out += "\n";
        out += r.at(0).asString();
    }
    return out;
}

void Table::repair() { db_.exec("REINDEX " + qualifiedName()); }

std::filesystem::path optimizeDatabase(Database& db) {
    std::filesystem::path file = db.file();
    std::filesystem::path backup = file;
    backup += ".bak";
    // VACUUM INTO writes a consistent copy even while the connection is open.
    // It goes into an empty private file beside the backup, which takes the
    // backup's name only when complete: the earlier backup stays whole until
    // then, and the copy of the Social Security numbers is the user's alone.
    try {
        shell::PrivateFileReplacement copy(backup);
        execSql(db, "VACUUM INTO ?", {copy.temporaryPath().string()});
        copy.commit();
    } catch (const shell::ShellError& e) {
        throw DatabaseError(SQLITE_CANTOPEN, e.what());
    }
    db.exec("VACUUM");
    return backup;
}

}  // namespace taxloom::db
