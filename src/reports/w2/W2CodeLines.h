#pragma once
// Which payroll lines feed the box 12 codes of 2026 and box 14b, as
// statement text over QBPayroll AS q and the codes of wrkW2Codes. The W-2
// data build and the question before a W-2 Process use the same text, so
// that the question is asked exactly when the W-2s carry such an amount.
#include <stdexcept>
#include <string>

namespace taxloom {

// The lines of box 12 `code` ("TA", "TP" or "TT"). QuickBooks marks the cash
// tips an employee reports to the employer with the tax tracking type
// "Reported Tips"; items without such a mark count where the clerk gave
// them the code.
inline std::string W2CodeLineCondition(const std::string& code) {
    if (code != "TA" && code != "TP" && code != "TT") throw std::invalid_argument("no box 12 code of 2026: " + code);
    const std::string assigned =
        "q.PayrollItem IN (SELECT Name FROM wrkW2Codes WHERE Kind = 'I' AND Box12 = '" + code + "')";
    if (code == "TP") return "(q.TaxTrack = 'Reported Tips' OR " + assigned + ")";
    return assigned;
}

// The employees whose W-2 carries a box 14b entry: those paid through an
// item with a tipped occupation code, and those with a code of their own
// paid in the period. Two bound dates (start, end) per pass; the statement
// takes them twice.
inline std::string W2OccupationEmployeesSql() {
    return "SELECT q.EmpId FROM QBPayroll AS q\n"
           "JOIN wrkW2Codes AS c ON c.Kind = 'I' AND c.Occupation <> '' AND c.Name = q.PayrollItem\n"
           "WHERE q.TrxDt BETWEEN ? AND ?\n"
           "GROUP BY q.EmpId HAVING sum(q.Amt) <> 0\n"
           "UNION\n"
           "SELECT q.EmpId FROM QBPayroll AS q\n"
           "JOIN Employee AS e ON e.nKey = q.EmpId\n"
           "JOIN wrkW2Codes AS c ON c.Kind = 'E' AND c.Name = e.sName\n"
           "WHERE q.TrxDt BETWEEN ? AND ?\nGROUP BY q.EmpId";
}

}  // namespace taxloom
