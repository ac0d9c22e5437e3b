#include "platform/db/PreparedInsert.h"

#include <sqlite3.h>

namespace taxloom::db {

PreparedInsert::PreparedInsert(Database& db, const std::string& sql) : db_(db), sql_(sql) {
    if (sqlite3_prepare_v2(db_.handle(), sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
        db_.fail(SQLITE_ERROR, "Prepare [" + sql_.substr(0, 120) + "]");
}

PreparedInsert::~PreparedInsert() {
    if (st_) sqlite3_finalize(st_);
}

PreparedInsert& PreparedInsert::text(int index, std::string_view value) {
    sqlite3_bind_text(st_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

PreparedInsert& PreparedInsert::textRef(int index, std::string_view value) {
    sqlite3_bind_text(st_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    return *this;
}

PreparedInsert& PreparedInsert::optText(int index, const std::optional<std::string_view>& value) {
    return value ? text(index, *value) : null(index);
}

PreparedInsert& PreparedInsert::integer(int index, std::int64_t value) {
    sqlite3_bind_int64(st_, index, value);
    return *this;
}

PreparedInsert& PreparedInsert::money(int index, Currency value) {
    sqlite3_bind_double(st_, index, value.toDouble());
    return *this;
}

PreparedInsert& PreparedInsert::null(int index) {
    sqlite3_bind_null(st_, index);
    return *this;
}

PreparedInsert& PreparedInsert::value(int index, const Value& value) {
    if (value.isInteger()) return integer(index, value.asInt());
    if (value.isReal()) {
        sqlite3_bind_double(st_, index, value.asDouble());
        return *this;
    }
    if (value.isText()) return text(index, std::get<std::string>(value.raw()));
    return null(index);
}

void PreparedInsert::run() {
    int rc = sqlite3_step(st_);
    if (rc != SQLITE_DONE) {
        sqlite3* h = db_.handle();
        int code = sqlite3_extended_errcode(h);
        std::string message = db_.statementErrorText(code ? code : rc, sqlite3_errmsg(h), sql_.substr(0, 120));
        std::string reason = db_.statementErrorText(code ? code : rc, sqlite3_errmsg(h), {});
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        throw DatabaseError(code ? code : rc, message, reason);
    }
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

}  // namespace taxloom::db
