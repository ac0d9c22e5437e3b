#include "import/Matching.h"

#include "datastore/TableDefs.h"
#include "platform/db/Table.h"

namespace taxloom::import {

namespace {

// The item of each name (the last listed when a name is listed twice) and
// the states of each paycheck.
constexpr const char* kPayrollMatching = R"(DROP TABLE IF EXISTS temp.qbItem;
CREATE TEMP TABLE qbItem (PayrollItem TEXT, TaxTrack TEXT, Type TEXT, State TEXT);
INSERT INTO temp.qbItem (PayrollItem, TaxTrack, Type, State)
SELECT PayrollItem, TaxTrack, Type, substr(State, 1, 2)
FROM wrkQBPI
WHERE rowid IN (SELECT max(rowid)
                FROM wrkQBPI
                WHERE PayrollItem IS NOT NULL
                GROUP BY PayrollItem);
CREATE INDEX temp.qbItem__PayrollItem ON qbItem (PayrollItem);
DROP TABLE IF EXISTS temp.qbPaycheck;
CREATE TEMP TABLE qbPaycheck (EmpName TEXT, TrxDt TEXT, State TEXT, W2State TEXT);
INSERT INTO temp.qbPaycheck (EmpName, TrxDt, State, W2State)
SELECT s.EmpName, s.TrxDt,
       min(CASE WHEN i.TaxTrack IS NOT 'SWH' THEN i.State END),
       min(CASE WHEN i.TaxTrack = 'SWH' THEN i.State END)
FROM wrkBigPayFile AS s
JOIN temp.qbItem AS i ON i.PayrollItem = s.PayrollItem
WHERE s.EmpName IS NOT NULL
  AND s.TrxDt IS NOT NULL
GROUP BY s.EmpName, s.TrxDt;
CREATE INDEX temp.qbPaycheck__Key ON qbPaycheck (EmpName, TrxDt))";

// Every staged line written once, in the order it was staged.
constexpr const char* kPayrollLines =
    R"(INSERT INTO QBPayroll (PayrollItem, TaxTrack, ItemType, State, W2State, EmpId, EmpName, TrxDt, Hours, Amt)
SELECT s.PayrollItem, i.TaxTrack, i.Type,
       CASE WHEN s.EmpName IS NULL OR s.TrxDt IS NULL THEN iif(i.TaxTrack IS NOT 'SWH', i.State, NULL)
            ELSE p.State END,
       CASE WHEN s.EmpName IS NULL OR s.TrxDt IS NULL THEN iif(i.TaxTrack = 'SWH', i.State, NULL)
            ELSE p.W2State END,
       e.nKey, s.EmpName, s.TrxDt, money(s.Hours), money(s.Amt)
FROM wrkBigPayFile AS s
JOIN (SELECT sName, min(nKey) AS nKey
      FROM Employee
      GROUP BY sName) AS e ON e.sName = s.EmpName
LEFT JOIN temp.qbItem AS i ON i.PayrollItem = s.PayrollItem
LEFT JOIN temp.qbPaycheck AS p ON p.EmpName = s.EmpName AND p.TrxDt = s.TrxDt
ORDER BY s.rowid)";

constexpr const char* kPayrollMatchingEnd = R"(DELETE FROM wrkBigPayFile;
DELETE FROM wrkQBEmp;
DROP TABLE temp.qbItem;
DROP TABLE temp.qbPaycheck;
DELETE FROM Employee
WHERE nKey NOT IN (SELECT EmpId
                   FROM QBPayroll
                   WHERE EmpId IS NOT NULL))";

// Amounts are REAL in the tables: the sum is rounded to ten-thousandths
// before it is compared with 0, so that 0.10 + 0.20 - 0.30 counts as 0.
constexpr const char* kVendorMatching = R"(DELETE FROM Misc1099
WHERE money_round(ifnull(Box1, 0) + ifnull(Box2, 0) + ifnull(Box3, 0) + ifnull(Box4, 0)
                  + ifnull(Box5, 0) + ifnull(Box6, 0) + ifnull(Box7, 0) + ifnull(Box8, 0)
                  + ifnull(Box10, 0) + ifnull(Box13, 0) + ifnull(Box14, 0), 4) = 0;
UPDATE Misc1099 AS m
SET Id = v.Id
FROM Vendor AS v
WHERE m.Name = v.MatchName;
DELETE FROM Misc1099
WHERE Id IS NULL)";

// A name QuickBooks did not give is stored empty.
constexpr const char* kVendorNames = R"(UPDATE Vendor
SET Name = CompanyName
WHERE trim(ifnull(Name, '')) = ''
  AND ifnull(CompanyName, '') <> '')";

}  // namespace

PayrollStage::PayrollStage(db::Database& db)
    : insert_(db, R"(INSERT INTO wrkBigPayFile (TrxDt, EmpName, PayrollItem, Hours, Amt)
VALUES (?, ?, ?, ?, ?))") {}

void PayrollStage::add(const std::optional<std::string_view>& trxDt, const std::optional<std::string_view>& empName,
                       std::string_view payrollItem, const std::optional<Currency>& hours,
                       const std::optional<Currency>& amt) {
    insert_.optText(1, trxDt).optText(2, empName).text(3, payrollItem);
    // Amounts wait as exact decimal text; money() reads them back exactly.
    if (hours) insert_.text(4, hours->toString(4));
    else insert_.null(4);
    if (amt) insert_.text(5, amt->toString(4));
    else insert_.null(5);
    insert_.run();
}

void RunPayrollMatching(db::Query& query) {
    db::Database::Transaction tx(query.database());
    query.setSql(kPayrollMatching);
    query.execSQL();
    // A year of a large payroll is millions of lines: its indexes are built
    // once after the lines are in, not kept up line by line.
    db::Table payroll(query.database(), tableDef("QBPayroll"));
    payroll.dropIndexes();
    query.setSql(kPayrollLines);
    query.execSQL();
    payroll.createIndexes();
    // The clean-up's employee check reads QBPayroll by EmpId.
    query.setSql(kPayrollMatchingEnd);
    query.execSQL();
    tx.commit();
    query.close();
}

void RunVendorMatching(db::Query& query) {
    db::Database::Transaction tx(query.database());
    query.setSql(kVendorMatching);
    query.execSQL();
    query.setSql(kVendorNames);
    query.execSQL();
    tx.commit();
    query.close();
}

}  // namespace taxloom::import
