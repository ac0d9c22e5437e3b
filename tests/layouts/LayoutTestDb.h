#pragma once
// A database in memory with the two layout work tables, filled layouts, and
// helpers to read what the writers appended.
#include <string>
#include <vector>

#include "datastore/TableDefs.h"
#include "layouts/FileLayouts.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace taxloom::test {

struct OutRecord {
    std::int64_t seqNo = 0;
    std::string fileName;
    db::Value empKey;
    std::string record;
};

class LayoutTestDb {
public:
    explicit LayoutTestDb(bool fill = true) {
        db.openFile(":memory:");
        db::Table(db, tableDef("wrkFiles")).create();
        db::Table(db, tableDef("wrkFileOut")).create();
        if (fill) FillFileLayouts(db);
    }

    // Adds a layout of its own for a test: (field name, start, size, type) rows.
    void addLayout(const std::string& name, const std::vector<std::tuple<std::string, int, int, std::string>>& rows) {
        for (const auto& [field, start, size, type] : rows)
            db::execSql(db, "INSERT INTO wrkFiles VALUES (?, ?, ?, ?, ?, ?)", {name, field, start, 0, size, type});
    }

    std::vector<OutRecord> out() {
        db::Query q(db);
        q.setSql("SELECT SeqNo, FileName, EmpKey, Record FROM wrkFileOut ORDER BY SeqNo");
        q.open();
        std::vector<OutRecord> result;
        for (const auto& r : q.rows())
            result.push_back({r.at(0).asInt(), r.at(1).asString(), r.at(2), r.at(3).asString()});
        return result;
    }

    std::string onlyRecord() {
        auto o = out();
        return o.size() == 1 ? o[0].record : "<" + std::to_string(o.size()) + " records>";
    }

    void clearOut() { db.exec("DELETE FROM wrkFileOut"); }

    db::Database db;
};

}  // namespace taxloom::test
