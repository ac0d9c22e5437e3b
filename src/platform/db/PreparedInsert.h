#pragma once
// One prepared statement run once per row: a writer of many rows (the
// import's row writers, the W-2 sums) prepares its INSERT once and binds
// each row's values, inside the caller's transaction. Every value is a bound
// parameter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "platform/db/Value.h"
#include "platform/money/Currency.h"

struct sqlite3_stmt;

namespace taxloom::db {

class PreparedInsert {
public:
    PreparedInsert(Database& db, const std::string& sql);
    ~PreparedInsert();
    PreparedInsert(const PreparedInsert&) = delete;
    PreparedInsert& operator=(const PreparedInsert&) = delete;

    // Parameters by position from 1.
    PreparedInsert& text(int index, std::string_view value);
    // A text bound without a copy: it must stay as it is until run() returns.
    PreparedInsert& textRef(int index, std::string_view value);
    PreparedInsert& optText(int index, const std::optional<std::string_view>& value);  // nullopt: NULL
    PreparedInsert& integer(int index, std::int64_t value);
    PreparedInsert& money(int index, Currency value);
    PreparedInsert& null(int index);
    // A value read from the database, bound with its own type.
    PreparedInsert& value(int index, const Value& value);
    // Runs the statement with the bound values, then clears them. Throws
    // DatabaseError with the engine's error number.
    void run();

private:
    Database& db_;
    sqlite3_stmt* st_ = nullptr;
    std::string sql_;
};

}  // namespace taxloom::db
