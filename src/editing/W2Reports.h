#pragma once
// The W-2 reports of the year: the Social Security summaries, the state and
// local detail, the summary by state, the W-3, the instructions and the W-2
// forms of chosen employees, printed through the report runner
// (editing/Printing.h). Also the variable setters of the W-2 kinds and the
// print entry of the main window's Print button for the W-2 and for New
// York's "Local Summary".
//
// No Qt here: the "Print Reports" window (editing/gui/W2ReportsWindows.h)
// lists the employees from W2FormEmployees and prints through PrintW2Forms.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editing/Printing.h"

namespace taxloom {

class Board;

// Registers the setters of the kinds "W2", "W2Detail", "W2State", "W3" and
// "W2Form" with the report runner (idempotent).
void RegisterW2ReportKinds();

// ---- Statements ---------------------------------------------------------------

// The Social Security summary (kind W2): the SSN masked to its last four
// digits unless `fullSsn`; ordered by the Sort menu.
ReportStatement W2SummaryStatement(const Board& board, bool fullSsn);
// The state ("state") or local ("local") detail (kind W2Detail), ordered by
// the Sort menu.
ReportStatement W2DetailStatement(const Board& board, const std::string& level);
// The summary by state (kind W2State), whatever the Sort menu.
ReportStatement W2StateStatement();
// The year's totals of the W-3 (kind W3).
ReportStatement W3Statement();

// One employee of the "Print Reports" list: "Last, First" and the key.
struct W2FormEmployee {
    std::string caption;
    std::int64_t key = 0;
};
// The employees with W-2 wages, by last and first name.
std::vector<W2FormEmployee> W2FormEmployees(Board& board);

// The W-2 forms statement: one row per employee, state and locality, with the
// box 12 entries of each employee packed into the columns Box12aCode and
// Box12aAmt to Box12dCode and Box12dAmt (and Box12More for any further ones).
// With `printAll` false only the employees of `keys` are chosen. Ordered by
// the Sort menu.
ReportStatement W2FormsStatement(const Board& board, bool printAll, const std::vector<std::int64_t>& keys);

// ---- Variable setters -----------------------------------------------------------

void SetW2SummaryReportVars(Board& board, report::ReportTemplate& report, ReportStatement& statement);
void SetW2DetailReportVars(Board& board, report::ReportTemplate& report, ReportStatement& statement);
void SetW2FileReportVars(Board& board, report::ReportTemplate& report, ReportStatement& statement);
void SetW3ReportVars(Board& board, report::ReportTemplate& report, ReportStatement& statement);
void SetW2FormReportVars(Board& board, report::ReportTemplate& report);

// ---- Print entries --------------------------------------------------------------

struct W2ReportChoice {
    std::string templateFile;  // empty: the "Print Reports" window chooses the forms
    std::string kind;
    std::string level;  // "state" or "local" for W2Detail
    bool fullSsn = false;
};
// The template and kind of a "Report To Print" entry.
W2ReportChoice W2ReportFor(const std::string& reportToPrint);

// The print preview's title of a "Report To Print" entry, never "W2 W2 ...".
std::string W2PreviewTitle(const std::string& toPrint);

// The template of the W-2 forms of a "Report To Print" entry ("W2 Universal"
// "rptW2Cust.fr3", "W2 2up Preprinted" "rptW2QB2up.fr3"); empty for others.
std::string W2FormTemplateFor(const std::string& reportToPrint);

// Prints the W-2 forms of "Report To Print" for every employee, or for those
// of `keys`. With no employee chosen it says so and prints nothing.
void PrintW2Forms(Board& board, bool printAll, const std::vector<std::int64_t>& keys, const ReportOutput& output);

// Shows the "Print Reports" window for the W-2 forms (modal).
using W2FormSelector = std::function<void(Board& board)>;

// The Print button's entry for the W-2 and New York's "Local Summary".
// Errors become an error message.
void PrintW2Reports(Board& board, const ReportOutput& output, const W2FormSelector& selectForms);

// Sets board.hooks.PrintW2Reports to print to `output`, the forms through
// `selectForms` (tests and the scenario driver pass their own choice).
void InstallW2ReportHooks(Board& board, ReportOutput output, W2FormSelector selectForms);

}  // namespace taxloom
