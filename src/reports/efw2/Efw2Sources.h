#pragma once
// The sources of the EFW2 employee records. The total records sum over the
// very same rows, so that RT and RU always add up to their RW and RO records.

namespace taxloom::efw2 {

// One row per RW record: each employee's [W2-RW] row with the employee's
// name, SSN and address. An employee row missing from Employee gives no record.
inline constexpr const char* kRWSource = R"(SELECT DISTINCT w.EmpKey, e.sSSAN, e.sFirstName, e.sMidName, e.sLastName,
 e.sAddr3, e.sAddr2, e.sCity, e.sState, e.sZip, w.TipOcc,
 w.FedWages, w.FedTax, w.SSWages, w.SSTax, w.McareWages, w.McareTax, w.SSTips, w.AEIC, w.DepCare,
 w.k401, w.b403, w.k408, w.Roth401k, w.Roth403b, w.TermLife, w.RetirePlan, w.b457, w.c501, w.Sec457,
 w.NQPD, w.Statutory, w.ThirdParty, w.HealthSavings, w.HealthCoverage, w.SmallEmpHealth
FROM Employee e
JOIN [W2-RW] w ON e.nKey = w.EmpKey
ORDER BY w.EmpKey)";

// One row per RO record: every [W2-RO] row, in the table's order.
inline constexpr const char* kROSource =
    R"(SELECT EmpKey, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer
FROM [W2-RO]
ORDER BY rowid)";

// The RO records of the layout of 2026, which carries box 12 codes TA, TP
// and TT: every [W2-RO] row with the employee's codes, then an RO for each
// employee with a code but no [W2-RO] row. One [W2-RW] row per employee;
// the sums only guard a second one.
inline constexpr const char* kROSource2026 = R"(WITH codes AS (
 SELECT EmpKey, sum(Sec128) AS Sec128, sum(CashTips) AS CashTips, sum(QualOvertime) AS QualOvertime
 FROM [W2-RW]
 GROUP BY EmpKey)
SELECT EmpKey, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer, Sec128, CashTips, QualOvertime
FROM (
 SELECT o.rowid AS n, o.EmpKey, o.AllocTips, o.MedSav, o.Simple, o.Adoption, o.HIRE, o.QualEquity, o.AggDefer,
  c.Sec128, c.CashTips, c.QualOvertime
 FROM [W2-RO] AS o
 LEFT JOIN codes AS c ON c.EmpKey = o.EmpKey
 UNION ALL
 SELECT (SELECT ifnull(max(rowid), 0) FROM [W2-RO]) + c.EmpKey, c.EmpKey, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  c.Sec128, c.CashTips, c.QualOvertime
 FROM codes AS c
 WHERE (ifnull(c.Sec128, 0) <> 0 OR ifnull(c.CashTips, 0) <> 0 OR ifnull(c.QualOvertime, 0) <> 0)
   AND c.EmpKey NOT IN (SELECT EmpKey FROM [W2-RO] WHERE EmpKey IS NOT NULL))
ORDER BY n)";

}  // namespace taxloom::efw2
