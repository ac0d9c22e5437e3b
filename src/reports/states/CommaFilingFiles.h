#pragma once
// The comma-separated filing files that the Build File window writes from a
// statement of its own instead of prepared records:
//   - the line files of Arizona (report 4), California (5), Illinois (15)
//     and of the Georgia W-2 ("W2 File" "GA"): one line per row, no header;
//   - the exports: the generic wage export "UIWage.csv" of the states
//     without a format of their own (with a line of column names) and the
//     Iowa export (report 13, the same file without the column names).
//
// Parameter rows and employer values reach the statements as bound values,
// so a quote in an account number is an ordinary character. In the line
// files a comma, CR or LF inside a name or address is written as a blank, so
// that no value can shift the fields that follow it or split a line.
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "reports/file/BuildFile.h"

namespace taxloom {

// The lines of each line file, in file order (UTF-8, without line ends).
// `param` gives a parameter row's value (GetParamValue).
std::vector<std::string> ArizonaLines(db::Database& db);
std::vector<std::string> CaliforniaLines(db::Database& db, const std::string& wagePlanCode);
std::vector<std::string> IllinoisLines(db::Database& db);
std::vector<std::string> GeorgiaW2Lines(db::Database& db, const std::string& withholdingId,
                                        const std::string& submitterEin, const std::string& taxYear);

// The text of each export (UTF-8, CR LF line ends); empty when the
// statement finds no row, and then no file is written.
std::string GenericWageExport(db::Database& db);
std::string IowaWageExport(db::Database& db, const std::string& accountNo, const std::string& employerFedId,
                           const std::string& yearQuarter, const std::string& reportingUnitNo);

// Registers the six assemblers in FilingFileAssemblers(). Idempotent.
void RegisterCommaFilingFileAssemblers();

}  // namespace taxloom
