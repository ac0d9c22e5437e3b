#pragma once
// The W-2 Process and the export of the EFW2-based state UI files: the
// computations behind the main window's Process button for the W-2 and
// behind its Export button for Missouri, Mississippi and New Hampshire.
#include <functional>
#include <string>

#include "reports/quarterly/QuarterlyUI.h"
#include "session/ReportSession.h"

namespace taxloom {

// The W-2 Process of the year: builds the W-2 tables for the "Tax Year" and
// the "W2 File" target, then fills the EFW2 record tables RA to RF, showing
// each step in the status line. On success sets W2Processed, keeps the RS
// count in session.RSRecordCount and warns when a wage record lacks a first
// name, last name or SSN. The state records of the W-2 file are always
// those of the W-2 (report 100), whichever report is selected.
// When a W-2 amount nets below zero (a correction larger than what it
// corrects) the Process stops with a message naming each employee, box and
// amount. When a step fails the record tables are as they were, W2Processed
// is cleared, the RS count kept, the status line cleared, and the error
// reaches the caller.
void ProcessW2Data(ReportSession& session);

// The Export of a state report without a builder of its own, for the
// quarter processed. Without a quarter chosen it refuses with a message.
// With the EFW2 flag (Missouri, Mississippi, New Hampshire) it empties the
// EFW2 record tables and fills New Hampshire's RA, RE, RS and RF records,
// or the RS records alone for the others. With the ICESA flag it runs
// IcesaUnemploymentExport() (reported as not part of the build when no
// module has set it). With neither flag it fills nothing: the Build File
// window writes the comma-separated export.
bool ExportUnemploymentFile(ReportSession& session, const QuarterRequest& quarter);

// The ICESA branch of ExportUnemploymentFile, set by the module that fills
// the ICESA record tables.
using QuarterExportStep = std::function<bool(ReportSession&, const QuarterRequest&)>;
QuarterExportStep& IcesaUnemploymentExport();

}  // namespace taxloom
