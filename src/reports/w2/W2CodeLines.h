#pragma once
// Which payroll lines feed the box 12 codes of 2026 and box 14b, as
// statement text over QBPayroll AS q and the codes of wrkW2Codes.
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

}  // namespace taxloom
