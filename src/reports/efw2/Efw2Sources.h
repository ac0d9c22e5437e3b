#pragma once
// The sources of the EFW2 employee records. The total records sum over the
// very same rows, so that RT and RU always add up to their RW and RO records.

namespace taxloom::efw2 {

// One row per RW record: each employee's [W2-RW] row with the employee's
// name, SSN and address. An employee row missing from Employee gives no record.
inline constexpr const char* kRWSource = R"(SELECT DISTINCT w.EmpKey, e.sSSAN, e.sFirstName, e.sMidName, e.sLastName,
 e.sAddr3, e.sAddr2, e.sCity, e.sState, e.sZip,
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

}  // namespace taxloom::efw2
