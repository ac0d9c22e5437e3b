// Box 12 codes TA, TP and TT and box 14b of the W-2 data build, from the W-2
// of 2026 on: the form of earlier years has no place for them, so their
// data is left as it was.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/RowReader.h"
#include "reports/w2/W2BuildSteps.h"
#include "reports/w2/W2CodeLines.h"
#include "reports/w2/W2ItemCodes.h"

namespace taxloom::w2build {

namespace {

bool before2026(const std::string& start) { return start.size() < 4 || start.substr(0, 4) < "2026"; }

}  // namespace

void buildCodes2026(Database& db, const std::string& start, const std::string& end) {
    if (before2026(start)) return;

    // Each code's box: the signed sum of its lines in the period, so that a
    // reversal nets out; an employee whose lines net to 0 has no entry.
    static const std::vector<std::pair<const char*, const char*>> boxes = {{"TA", "Sec128"}, {"TP", "CashTips"}};
    for (const auto& [code, column] : boxes) {
        memoryTable(db, "codeSums", "EmpId INTEGER, Amount MONEY REAL", "EmpId");
        exec(db,
             "INSERT INTO memory.codeSums (EmpId, Amount)\n"
             "SELECT q.EmpId, sum(" +
                 std::string(kAmt) +
                 ")\n"
                 "FROM QBPayroll AS q\n"
                 "WHERE q.TrxDt BETWEEN ? AND ?\n"
                 "  AND " +
                 W2CodeLineCondition(code) + "\nGROUP BY q.EmpId",
             {start, end});
        exec(db, std::string("UPDATE [W2-RW] SET ") + checkedName(column) +
                     " = s.Amount\n"
                     "FROM memory.codeSums AS s\n"
                     "WHERE s.EmpId = [W2-RW].EmpKey\n"
                     "  AND s.Amount <> 0");
        exec(db, "DROP TABLE memory.codeSums");
    }

    // Box 12 TT is the overtime premium: the lines of a premium-only item,
    // one third of those of an item paying the whole overtime at time and a
    // half (1.5 = 1 + 0.5; the premium 0.5 is a third of it).
    {
        db::RowReader r(db,
                        "SELECT q.EmpId,\n"
                        " sum(CASE WHEN c.Overtime = 'W' THEN 0 ELSE " +
                            std::string(kAmt) +
                            " END),\n"
                            " sum(CASE WHEN c.Overtime = 'W' THEN " +
                            kAmt +
                            " ELSE 0 END)\n"
                            "FROM QBPayroll AS q\n"
                            "JOIN (SELECT Name, max(ifnull(Overtime, '')) AS Overtime FROM wrkW2Codes\n"
                            "      WHERE Kind = 'I' AND Box12 = 'TT' GROUP BY Name) AS c ON c.Name = q.PayrollItem\n"
                            "WHERE q.TrxDt BETWEEN ? AND ? AND q.EmpId IS NOT NULL\n"
                            "GROUP BY q.EmpId",
                        {Value(start), Value(end)});
        while (r.next()) {
            const Currency premium = QualifiedOvertimePremium(r.value(1).asCurrency(), r.value(2).asCurrency());
            if (premium == Currency{}) continue;
            exec(db, "UPDATE [W2-RW] SET QualOvertime = ? WHERE EmpKey = ?",
                 {Value(premium), Value(static_cast<long long>(r.integer(0)))});
        }
    }

    // Box 14b: the employee's own codes, else those of the tips items he was
    // paid through, the larger amounts first; the form has room for two.
    std::map<std::int64_t, std::string> own;
    {
        db::RowReader r(db,
                        "SELECT e.nKey, c.Occupation FROM Employee AS e\n"
                        "JOIN wrkW2Codes AS c ON c.Kind = 'E' AND c.Name = e.sName\n"
                        "WHERE e.nKey IS NOT NULL");
        while (r.next()) own[r.integer(0)] = std::string(r.text(1));
    }
    std::map<std::int64_t, std::vector<std::string>> byItems;
    {
        db::RowReader r(db,
                        "SELECT q.EmpId, c.Occupation FROM QBPayroll AS q\n"
                        "JOIN wrkW2Codes AS c ON c.Kind = 'I' AND c.Occupation <> '' AND c.Name = q.PayrollItem\n"
                        "WHERE q.TrxDt BETWEEN ? AND ? AND q.EmpId IS NOT NULL\n"
                        "GROUP BY q.EmpId, c.Occupation\n"
                        "HAVING sum(q.Amt) <> 0\n"
                        "ORDER BY q.EmpId, abs(sum(q.Amt)) DESC, c.Occupation",
                        {Value(start), Value(end)});
        while (r.next()) {
            auto& codes = byItems[r.integer(0)];
            if (codes.size() < 2) codes.emplace_back(r.text(1));
        }
    }
    // An employee's own codes stand in place of his items', whether or not
    // he was paid through a tips item: the clerk gave them to him.
    std::map<std::int64_t, std::string> box14b;
    for (const auto& [emp, codes] : byItems) box14b[emp] = codes.size() == 1 ? codes[0] : codes[0] + " " + codes[1];
    for (const auto& [emp, codes] : own) box14b[emp] = codes;
    for (const auto& [emp, codes] : box14b)
        exec(db, "UPDATE [W2-RW] SET TipOcc = ? WHERE EmpKey = ?", {Value(codes), Value(static_cast<long long>(emp))});
}

}  // namespace taxloom::w2build
