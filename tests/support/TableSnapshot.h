#pragma once
// A table's rows as text, every column with its storage type and quoted
// value, in insertion order: two snapshots are equal only when the rows are
// equal to the byte, types included.
#include <string>

#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace taxloom::test {

inline std::string TableSnapshot(db::Database& db, const std::string& table) {
    db::Query info(db);
    info.setSql("SELECT name FROM pragma_table_info(?) ORDER BY cid").bind(table).open();
    std::string expr;
    for (const auto& r : info.rows()) {
        if (!expr.empty()) expr += " || '|' || ";
        expr += "typeof(" + db::quoteName(r["name"].asString()) + ") || ':' || quote(" +
                db::quoteName(r["name"].asString()) + ")";
    }
    db::Query q(db);
    q.setSql("SELECT " + expr + " FROM " + db::quoteName(table) + " ORDER BY rowid").open();
    std::string out;
    for (const auto& r : q.rows()) out += r.at(0).asString() + "\n";
    return out;
}

}  // namespace taxloom::test
