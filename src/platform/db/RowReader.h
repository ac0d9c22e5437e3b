#pragma once
// One SELECT stepped row by row with its columns read in place: for passes
// over many rows (the W-2 sums read every payroll line of a year), where a
// row copied into Values costs more than the engine's own reading of it.
// Positional parameters are bound as given; a failing step throws
// DatabaseError with the engine's error number.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"

struct sqlite3_stmt;

namespace taxloom::db {

class RowReader {
public:
    RowReader(Database& db, const std::string& sql, const std::vector<Value>& params = {});
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Moves to the next row; false after the last.
    bool next();

    // Columns of the current row, from 0, as the engine holds them.
    bool isNull(int column) const;
    bool isInteger(int column) const;
    bool isText(int column) const;
    std::int64_t integer(int column) const;
    // Valid until the next call of next().
    std::string_view text(int column) const;
    // The column with its own type, as Query would give it.
    Value value(int column) const;

private:
    int type(int column) const;
    Database& db_;
    sqlite3_stmt* st_ = nullptr;
    std::string sql_;
};

}  // namespace taxloom::db
