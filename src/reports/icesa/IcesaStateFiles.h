#pragma once
// Electronic quarterly UI wage files of the states whose records follow the
// ICESA record scheme with layouts of their own: Kentucky, Colorado,
// Minnesota, Connecticut, Georgia, Rhode Island, Oklahoma, Indiana, West
// Virginia and Ohio. Each builder runs inside UnempFileBuilder (one
// transaction; on failure wrkFileOut is left empty and the error text
// shown) and leaves both filing-format flags cleared.
//
// Records written after the employee records take the sequence number the
// state's plan gives them, or the next number after the last employee
// record when the plan's count is smaller than the number of employee
// records (a total record must never land among the employee records).
#include <map>
#include <string>

#include "reports/states/StateUIBuilders.h"

namespace taxloom {

StateFileResult BuildKYUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildCOUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildMNUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildCTUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildGAUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildRIUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildOKUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildINUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildWVUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildOHUnempFile(ReportSession& session, const QuarterRequest& quarter);

// The builders above by report number (18 KY, 6 CO, 24 MN, 7 CT, 11 GA,
// 40 RI, 37 OK, 16 IN, 50 WV, 36 OH).
const std::map<int, StateFileBuilderFn>& ICESAStyleStateBuilders();

// Kentucky's surcharge rate field: the percentage divided by 100, five
// decimals, the digits after the point ("0.075" gives "00075"). Throws
// BuildStepError for a text that is no number, negative, or 100 or more.
std::string KentuckySurchargeDigits(const std::string& percentText);

// Oklahoma's rate field: the digits after the first "." of the rate with
// "000000" appended, the first six (".027" gives "027000").
std::string OklahomaRateDigits(const std::string& rateText);

// Georgia's remittance: contribution + admin rate x taxable wages +
// interest + penalty + balance, exact. Throws BuildStepError naming the row
// that is no number.
Currency GeorgiaRemittance(Currency contribution, Currency taxable, const std::string& adminRate,
                           const std::string& interest, const std::string& penalty, const std::string& balance);

}  // namespace taxloom
