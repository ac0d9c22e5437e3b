#pragma once
// The W-2 file's record tables filled from the W-2 rows ([W2-RW], [W2-RO],
// [W2-RS] and [W2-Local]): one routine for the W-2 Process, the W-2 editor
// when it closes and the restore of an archived year, so that all three
// give the same records from the same rows.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/money/Currency.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "session/ReportSession.h"

namespace taxloom {

// What one fill reads besides the W-2 rows and the session.
struct W2RecordFill {
    // The RA and RE records. Left out, the submitter and employer records
    // in the tables stay as they are: the W-2 editor changes employee data
    // only.
    std::optional<Efw2SubmitterArgs> submitter;
    std::optional<Efw2EmployerArgs> employer;
    std::string Target;        // the "W2 File": "Social Security" or a state code
    std::string TaxYear;       // "Tax Year"
    std::string Period;        // of the RS records: the period's last month and the tax year
    std::string StateControl;  // "State Control/County No."
    // The state wage and tax totals that close a Pennsylvania file. Left
    // out, they are summed from the [W2-RS] rows of a state target.
    std::optional<Currency> StateWagesTotal;
    std::optional<Currency> StateTaxTotal;
    // The grid the row "IN TID Location" comes from when it is not veRpt.
    const ParamGrid* tidLocationGrid = nullptr;
    // Runs before each record kind is filled, with its name ("RA" ... "RF").
    std::function<void(std::string_view kind)> onStep;
};

// The RA values from the rows of a parameter grid ("Submitter EIN", "SSA BSO
// User ID", the contact rows, "Preparer Code"), with the notification code
// the caller gives.
Efw2SubmitterArgs SubmitterArgsFromRows(const ParamGrid& grid, std::string notifyCode);
// The RE values from the rows of a parameter grid ("Tax Year", "Terminating
// Business", "Employment Code", "Kind of Employer").
Efw2EmployerArgs EmployerArgsFromRows(const ParamGrid& grid);

// Loads the company values, empties the record tables the fill writes and
// fills RA, RE, RW, RO, RS, RT, RU and RF in order. The state records are
// those of the W-2 (report 100), whichever report the main window shows.
// Returns the record counts; the caller keeps RSRecordCount and holds the
// transaction that makes the fill all or nothing.
Efw2Counts FillW2RecordTables(ReportSession& session, const W2RecordFill& fill);

}  // namespace taxloom
