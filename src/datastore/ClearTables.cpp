#include "datastore/ClearTables.h"

#include <string>

#include "platform/db/Table.h"

namespace taxloom {

const std::vector<std::string_view>& ClearedTableNames() {
    static const std::vector<std::string_view> names = {
        "Company",       "Employee",   "fireA",       "fireB",     "fireC",       "fireF",
        "fireT",         "ICESA-A",    "ICESA-B",     "ICESA-E",   "ICESA-F",     "ICESA-S",
        "ICESA-T",       "Misc1099",   "MMREF-RA",    "MMREF-RE",  "MMREF-RF",    "MMREF-RO",
        "MMREF-RS",      "MMREF-RT",   "MMREF-RU",    "MMREF-RW",  "Page2",       "PTPayroll",
        "QBPayroll",     "UITR",       "UITRQtr",     "UITRTotal", "Vendor",      "W2",
        "W2-Local",      "W2-RO",      "W2-RS",       "W2-RW",     "W2Sub",       "wrkAccounts",
        "wrkBigPayFile", "wrkFileOut", "wrkMisc1099", "wrkPTEmp",  "wrkPTFields", "wrkPTMatch",
        "wrkPTPayroll",  "wrkPTW2",    "wrkQBEmp",    "wrkQBPI",   "wrkW2Edit",   "zCalcTotals",
        "zParams",
    };
    return names;
}

void ClearAllTables(db::Query& query) {
    std::string sql;
    const auto& names = ClearedTableNames();
    for (size_t i = 0; i < names.size(); ++i) {
        sql += "DELETE FROM " + db::quoteName(std::string(names[i]));
        if (i + 1 < names.size()) sql += ";\n";
    }
    db::Database::Transaction tx(query.database());
    query.setSql(sql);
    query.execSQL();
    tx.commit();
    query.close();
}

}  // namespace taxloom
