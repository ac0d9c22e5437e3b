#pragma once
// A statement or a ";"-separated script with bound parameters. open() runs it
// and reads the rows of the last statement that returns rows; execSQL() runs
// it for its changes. Parameters are named (":Name") or positional ("?"); a
// named parameter binds in every statement of the script that uses it, and
// positional ones are taken in order across the script.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"

namespace taxloom::db {

class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}
    // Field by name, without regard to case; throws DatabaseError for a name the row lacks.
    const Value& operator[](std::string_view name) const;
    const Value& at(size_t index) const { return values_.at(index); }
    bool has(std::string_view name) const { return indexOf(name) >= 0; }
    int indexOf(std::string_view name) const;
    size_t size() const { return values_.size(); }
    const std::vector<Value>& values() const { return values_; }
    const std::vector<std::string>& columns() const { return *columns_; }

private:
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Value> values_;
};

class Query {
public:
    explicit Query(Database& db) : db_(&db) {}

    Database& database() const { return *db_; }

    // Replaces the statement text and forgets bound parameters and results.
    Query& setSql(std::string sql);
    const std::string& sql() const { return sql_; }
    Query& clearParams();
    // Positional parameters, in order ("?").
    Query& bind(Value v);
    Query& bindAll(std::vector<Value> values);
    // Named parameters (":Name"; the colon is optional here).
    Query& bind(std::string name, Value v);

    // Runs the script; keeps the rows of the last statement that returns rows.
    Query& open();
    // Runs the script; returns the number of rows changed by all statements.
    std::int64_t execSQL();
    // Runs the script and hands each row of its last statement to `fn`
    // without keeping them (for large result sets).
    void forEach(const std::function<void(const Row&)>& fn);

    // Results of open().
    bool eof() const { return pos_ >= rows_.size(); }
    void next() {
        if (pos_ < rows_.size()) ++pos_;
    }
    void first() { pos_ = 0; }
    size_t recordCount() const { return rows_.size(); }
    bool isEmpty() const { return rows_.empty(); }
    const Row& current() const;
    const Value& fieldByName(std::string_view name) const { return current()[name]; }
    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<std::string>& columnNames() const { return *columns_; }
    void close();

private:
    void run(const std::function<void(const Row&)>* sink, bool keep, std::int64_t* changes);
    Database* db_;
    std::string sql_;
    std::vector<Value> positional_;
    std::map<std::string, Value> named_;
    std::vector<Row> rows_;
    std::shared_ptr<const std::vector<std::string>> columns_ = std::make_shared<std::vector<std::string>>();
    size_t pos_ = 0;
};

// Convenience: runs one statement with positional parameters.
std::int64_t execSql(Database& db, std::string sql, std::vector<Value> params = {});
// Convenience: the first column of the first row, or NULL.
Value scalar(Database& db, std::string sql, std::vector<Value> params = {});

}  // namespace taxloom::db
