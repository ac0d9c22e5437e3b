// The federal boxes of the W-2 data build: the W-2 item rows of W2 and the
// columns of [W2-RW] and [W2-RO] set from them.
#include <optional>
#include <stdexcept>

#include "reports/w2/W2BuildSteps.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom {

namespace w2build {

void insertItemSums(Database& db, const std::string& start, const std::string& end, const PeriodSums& period) {
    const auto& sums = itemSums();
    std::optional<W2Rows> rows;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const auto& sum = sums[i];
        if (sum.byItem || !period.plain) {
            if (rows) rows->write();
            rows.reset();
            if (sum.byItem) InsertW2ByItem(db, start, end, sum.recType, sum.list);
            else InsertW2ByTaxTrack(db, start, end, sum.recType, sum.list);
            continue;
        }
        if (!rows) rows.emplace(db);
        period.items.forEach(i, [&](const EmpKey& key, const db::MoneySum& total) {
            rows->add(key.null ? Value() : Value(static_cast<long long>(key.id)), sum.recType, total.result());
        });
    }
    if (rows) rows->write();
}

const std::vector<std::pair<const char*, List>>& absoluteRwColumns() {
    static const std::vector<std::pair<const char*, List>> cols = {
        {"SSTips", {"SSTips"}},
        {"TermLife", {"TermLife"}},
        {"Simple", {"Simple"}},
        {"FedTax", {"FedTax"}},
        {"SSTax", {"SSTax"}},
        {"McareTax", {"McareTax"}},
        {"AEIC", {"EarnedIncome"}},
        {"DepCare", {"DepCare", "DepCarComp"}},
        {"k401", {"401k"}},
        {"b403", {"403b"}},
        {"k408", {"408k"}},
        {"b457", {"457b"}},
        {"c501", {"501c"}},
        {"Roth401k", {"Roth401k"}},
        {"Roth403b", {"Roth403b"}},
        {"Sec457", {"Sec457"}},
        {"NQPD", {"NQPD"}},
        {"MovExp", {"QualMovExp"}},
        {"HealthSavings", {"HealthSav", "HealthSav2"}},
        {"NTSP", {"NTSP"}},
        {"HealthCoverage", {"HealthCoverage"}},
        {"PerDiem", {"PerDiem"}},
    };
    return cols;
}

const std::vector<std::pair<const char*, List>>& rolledUpRwColumns() {
    static const std::vector<std::pair<const char*, List>> cols = {
        {"FedWages",
         {"FedWage", "FedDed", "DepCare", "401k", "403b", "408k", "457b", "NQPD", "PaidLeave", "SCorp", "Sec457",
          "Simple", "TermLife", "OthMovExp", "HealthSav"}},
        {"SSWages",
         {"SSWage", "FedDed", "TermLife", "NQPD", "DepCare", "AdoptBnft", "OthMovExp", "PaidLeave", "HealthSav",
          "AggDefer"}},
        {"McareWages",
         {"FedWage", "FedDed", "TermLife", "NQPD", "DepCare", "AdoptBnft", "OthMovExp", "PaidLeave", "HealthSav",
          "AggDefer"}},
    };
    return cols;
}

const std::vector<std::pair<const char*, List>>& absoluteRoColumns() {
    static const std::vector<std::pair<const char*, List>> cols = {{"AllocTips", {"AllocTips"}},
                                                                   {"MedSav", {"MedSavBnft"}},
                                                                   {"Simple", {"Simple"}},
                                                                   {"Adoption", {"AdoptBnft"}},
                                                                   {"AggDefer", {"AggDefer"}}};
    return cols;
}

const List& roKinds() {
    static const List kinds = {"AllocTips", "Simple", "MedSavBnft", "AdoptBnft", "AggDefer"};
    return kinds;
}

const List& zeroRwColumns() {
    static const List cols = {"FedWages",      "SSWages",  "McareWages", "k401",     "FedTax",  "AEIC",
                              "SSTax",         "McareTax", "SSTips",     "TermLife", "DepCare", "b403",
                              "k408",          "b457",     "c501",       "Sec457",   "NQPD",    "MovExp",
                              "HealthSavings", "NTSP",     "Roth401k",   "Roth403b"};
    return cols;
}

void buildFederalRows(Database& db, const std::string& start, const std::string& end, const PeriodSums& period) {
    // The item sums' rows of W2.
    insertItemSums(db, start, end, period);

    // One wage row per employee, one optional row where needed.
    std::string columns, zeros;
    for (const auto& c : zeroRwColumns()) {
        columns += ", " + checkedName(c);
        zeros += ", 0";
    }
    exec(db,
         "INSERT INTO [W2-RW] (EmpKey" + columns + ")\nSELECT DISTINCT EmpKey" + zeros + "\nFROM W2\nORDER BY EmpKey");
    std::vector<Value> params;
    append(params, roKinds());
    exec(db,
         "INSERT INTO [W2-RO] (EmpKey, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer)\n"
         "SELECT DISTINCT EmpKey, 0, 0, 0, 0, 0, 0, 0\n"
         "FROM W2\n"
         "WHERE RecType IN (" +
             placeholders(roKinds().size()) +
             ")\n"
             "  AND Amount <> 0\n"
             "ORDER BY EmpKey",
         std::move(params));

    // Absolute columns of [W2-RW].
    setW2Columns(db, absoluteRwColumns(), "W2-RW");

    // Signed wage columns.
    for (const auto& [column, kinds] : rolledUpRwColumns()) RollUpW2Column(db, kinds, column);

    // Flags.
    setRwFlags(db);
    exec(db,
         "UPDATE [W2-RW] SET ThirdParty = '1'\n"
         "WHERE EmpKey IN (SELECT EmpKey FROM W2 WHERE RecType = 'NTSP' AND Amount > 0)");

    // Absolute columns of [W2-RO].
    setW2Columns(db, absoluteRoColumns(), "W2-RO");
}

void setRwFlags(Database& db) {
    exec(db,
         "UPDATE [W2-RW] SET Statutory = iif(e.sEmpType = 'Statutory', 1, 0)\n"
         "FROM Employee AS e\n"
         "WHERE e.nKey = [W2-RW].EmpKey");
    exec(db, "UPDATE [W2-RW] SET ThirdParty = '0'");
}

void setW2Columns(Database& db, const std::vector<std::pair<const char*, List>>& columns, const std::string& table) {
    if (table != "W2-RW" && table != "W2-RO") throw std::invalid_argument("setW2Columns: table " + table);
    const std::string t = "[" + table + "]";
    std::string kept = "EmpKey INTEGER", names = "EmpKey", sums = "EmpKey", sets;
    std::vector<Value> params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string n = "n" + std::to_string(i), a = "s" + std::to_string(i);
        const std::string column = checkedName(columns[i].first);
        kept += ", " + n + " INTEGER, " + a + " MONEY REAL";
        names += ", " + n + ", " + a;
        const std::string kinds = "RecType IN (" + placeholders(columns[i].second.size()) + ")";
        sums += ",\n       count(CASE WHEN " + kinds + " THEN 1 END), sum(CASE WHEN " + kinds +
                " THEN (CASE WHEN RecType IN (" + placeholders(withheldItems().size()) +
                ") THEN -Amount ELSE Amount END) END)";
        append(params, columns[i].second);
        append(params, columns[i].second);
        append(params, withheldItems());
        sets += std::string(sets.empty() ? "" : ",\n    ") + column + " = iif(w2." + n + " > 0, w2." + a + ", " + t +
                "." + column + ")";
    }
    memoryTable(db, "tmpCols", kept, "EmpKey");
    exec(db, "INSERT INTO memory.tmpCols (" + names + ")\nSELECT " + sums + "\nFROM W2\nGROUP BY EmpKey",
         std::move(params));
    exec(db, "UPDATE " + t + " SET " + sets +
                 "\n"
                 "FROM memory.tmpCols AS w2\n"
                 "WHERE w2.EmpKey = " +
                 t + ".EmpKey");
    exec(db, "DROP TABLE memory.tmpCols");
}

}  // namespace w2build

using namespace w2build;

void InsertW2ByTaxTrack(Database& db, const std::string& StartDate, const std::string& EndDate,
                        const std::string& RecType, const List& TaxTrackList) {
    insertW2(db, StartDate, EndDate, RecType, TaxTrackList, "TaxTrack");
}

void InsertW2ByItem(Database& db, const std::string& StartDate, const std::string& EndDate, const std::string& RecType,
                    const List& ItemList) {
    insertW2(db, StartDate, EndDate, RecType, ItemList, "PayrollItem");
}

void SetW2Column(Database& db, const List& RecTypeList, const std::string& Column, const std::string& Table) {
    if (Table != "W2-RW" && Table != "W2-RO") throw std::invalid_argument("SetW2Column: table " + Table);
    const std::string t = "[" + Table + "]";
    memoryTable(db, "tmpW2", "EmpKey INTEGER, Amount MONEY REAL", "EmpKey");
    std::vector<Value> params;
    append(params, withheldItems());
    append(params, RecTypeList);
    // Each item counts by its role: where a box draws on an employee
    // deduction (negative) and a company amount (positive), such as dependent
    // care (box 10) or the HSA contributions of box 12 code W, the box shows
    // both, never their difference; a reversal of either nets out against
    // that item alone.
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, Amount)\n"
         "SELECT EmpKey, sum(CASE WHEN RecType IN (" +
             placeholders(withheldItems().size()) +
             ")\n"
             "                   THEN -Amount ELSE Amount END)\n"
             "FROM W2\n"
             "WHERE RecType IN (" +
             placeholders(RecTypeList.size()) +
             ")\n"
             "GROUP BY EmpKey",
         std::move(params));
    exec(db, "UPDATE " + t + " SET " + checkedName(Column) +
                 " = w2.Amount\n"
                 "FROM memory.tmpW2 AS w2\n"
                 "WHERE w2.EmpKey = " +
                 t + ".EmpKey");
    exec(db, "DROP TABLE memory.tmpW2");
}

void RollUpW2Column(Database& db, const List& RecTypeList, const std::string& Column) {
    exec(db, "DELETE FROM W2sub");
    std::vector<Value> params;
    append(params, RecTypeList);
    exec(db,
         "INSERT INTO W2sub (EmpKey, Amount)\n"
         "SELECT EmpKey, sum(Amount)\n"
         "FROM W2\n"
         "WHERE RecType IN (" +
             placeholders(RecTypeList.size()) +
             ")\n"
             "GROUP BY EmpKey",
         std::move(params));
    exec(db, "UPDATE [W2-RW] SET " + checkedName(Column) +
                 " = s.Amount\n"
                 "FROM W2sub AS s\n"
                 "WHERE s.EmpKey = [W2-RW].EmpKey");
}

}  // namespace taxloom
