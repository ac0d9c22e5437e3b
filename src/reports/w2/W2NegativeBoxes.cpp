// The W-2 amounts that come out below 0, which the W-2 Process refuses.
#include <map>

#include "platform/db/Query.h"
#include "reports/w2/W2BuildSteps.h"

namespace taxloom::w2build {

std::vector<W2NegativeBox> negativeBoxes(Database& db) {
    struct Box {
        const char* table;
        const char* column;
        const char* box;  // SQL text giving the box's name
    };
    static const std::vector<Box> boxes = {
        {"W2-RW", "FedWages", "'box 1'"},
        {"W2-RW", "FedTax", "'box 2'"},
        {"W2-RW", "SSWages", "'box 3'"},
        {"W2-RW", "SSTax", "'box 4'"},
        {"W2-RW", "McareWages", "'box 5'"},
        {"W2-RW", "McareTax", "'box 6'"},
        {"W2-RW", "SSTips", "'box 7'"},
        {"W2-RO", "AllocTips", "'box 8'"},
        {"W2-RW", "AEIC", "'box 9'"},
        {"W2-RW", "DepCare", "'box 10'"},
        {"W2-RW", "Sec457", "'box 11 (457)'"},
        {"W2-RW", "NQPD", "'box 11'"},
        {"W2-RW", "TermLife", "'box 12 code C'"},
        {"W2-RW", "k401", "'box 12 code D'"},
        {"W2-RW", "b403", "'box 12 code E'"},
        {"W2-RW", "k408", "'box 12 code F'"},
        {"W2-RW", "b457", "'box 12 code G'"},
        {"W2-RW", "c501", "'box 12 code H'"},
        {"W2-RW", "PerDiem", "'box 12 code L'"},
        {"W2-RW", "MovExp", "'box 12 code P'"},
        {"W2-RW", "NTSP", "'box 12 code Q'"},
        {"W2-RO", "MedSav", "'box 12 code R'"},
        {"W2-RW", "Simple", "'box 12 code S'"},
        {"W2-RO", "Adoption", "'box 12 code T'"},
        {"W2-RW", "HealthSavings", "'box 12 code W'"},
        {"W2-RW", "Roth401k", "'box 12 code AA'"},
        {"W2-RW", "Roth403b", "'box 12 code BB'"},
        {"W2-RW", "HealthCoverage", "'box 12 code DD'"},
        {"W2-RO", "AggDefer", "'box 12 code HH'"},
        {"W2-RW", "Sec128", "'box 12 code TA'"},
        {"W2-RW", "CashTips", "'box 12 code TP'"},
        {"W2-RW", "QualOvertime", "'box 12 code TT'"},
        {nullptr, nullptr, nullptr},  // box 14, noted by buildBox14
        {"W2-RS", "TaxWages", "'box 16 (' || ifnull(State, '') || ')'"},
        {"W2-RS", "IncomeTax", "'box 17 (' || ifnull(State, '') || ')'"},
        {"W2-Local", "LocalWage", "'box 18 (' || ifnull(LocName, '') || ')'"},
        {"W2-Local", "LocalTax", "'box 19 (' || ifnull(LocName, '') || ')'"},
    };
    // Most builds have no amount below 0: one pass over each table tells,
    // rather than the statement below passing over it once per box.
    std::map<std::string, std::string> below0;
    for (const auto& b : boxes)
        if (b.table) below0[b.table] += std::string(below0[b.table].empty() ? "" : " OR ") + b.column + " < 0";
    std::string any = "SELECT EXISTS (SELECT 1 FROM memory.negBox14 WHERE EmpKey IN (SELECT EmpKey FROM [W2-RW]))";
    for (const auto& [table, condition] : below0)
        any += "\n    OR EXISTS (SELECT 1 FROM [" + table + "] WHERE " + condition + ")";
    if (db::scalar(db, any).asInt() == 0) return {};

    std::string all;
    int order = 0;
    for (const auto& b : boxes) {
        all += std::string(all.empty() ? "" : "\n  UNION ALL ") + "SELECT EmpKey, " + std::to_string(order++) +
               " AS Ord, ";
        if (b.table)
            all += std::string(b.box) + " AS Box, " + b.column + " AS Amount FROM [" + b.table + "] WHERE " + b.column +
                   " < 0";
        else all += "Box, Amount FROM memory.negBox14 WHERE EmpKey IN (SELECT EmpKey FROM [W2-RW])";
    }
    db::Query q(db);
    q.setSql(
         "SELECT n.EmpKey, n.Box, n.Amount,\n"
         "       ifnull(nullif(trim(ifnull(e.sFirstName, '') || ' ' || ifnull(e.sLastName, '')), ''), e.sName) AS "
         "Name\n"
         "FROM (" +
         all +
         ") AS n\n"
         "LEFT JOIN Employee AS e ON e.nKey = n.EmpKey\n"
         "ORDER BY n.EmpKey, n.Ord, n.Box")
        .open();
    std::vector<W2NegativeBox> found;
    for (const auto& r : q.rows()) {
        found.push_back({static_cast<int>(r["EmpKey"].asInt()),
                         r["Name"].isNull() ? std::string() : r["Name"].asString(), r["Box"].asString(),
                         r["Amount"].asCurrency()});
    }
    return found;
}

}  // namespace taxloom::w2build

namespace taxloom {

std::string NegativeBoxLines(const std::vector<W2NegativeBox>& boxes) {
    std::string text;
    for (const auto& n : boxes)
        text += "\n" + (n.Employee.empty() ? "Employee " + std::to_string(n.EmpKey) : n.Employee) + ": " + n.Box + " " +
                n.Amount.toString(2);
    return text;
}

}  // namespace taxloom
