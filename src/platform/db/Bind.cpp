#include "platform/db/Bind.h"

#include <sqlite3.h>

namespace taxloom::db {

void bindValue(sqlite3_stmt* st, int index, const Value& value, TextBinding text) {
    const auto& r = value.raw();
    if (auto i = std::get_if<std::int64_t>(&r)) sqlite3_bind_int64(st, index, *i);
    else if (auto d = std::get_if<double>(&r)) sqlite3_bind_double(st, index, *d);
    else if (auto s = std::get_if<std::string>(&r))
        sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()),
                          text == TextBinding::InPlace ? SQLITE_STATIC : SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, index);
}

}  // namespace taxloom::db
