#pragma once
// Binding one value to a statement parameter, kept in one place so every
// writer stores a value with the same type.
#include "platform/db/Value.h"

struct sqlite3_stmt;

namespace taxloom::db {

// How a text is bound: copied by the engine, or read in place where the
// caller keeps the value alive until the statement has run.
enum class TextBinding { Copy, InPlace };

void bindValue(sqlite3_stmt* st, int index, const Value& value, TextBinding text = TextBinding::Copy);

}  // namespace taxloom::db
