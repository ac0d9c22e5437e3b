#pragma once
// The lists the user exported from QuickBooks in an import run: read and
// checked before anything changes, so that a bad file refuses the run with
// the data of the last load intact, and written once the tables are
// emptied. Each list the run used goes to the trash after a completed run.
namespace taxloom::import {

struct LoadRun;

// The Payroll Item Listing, the payroll report files of a Large File load
// (their lines into the run's payroll lines) and the 1099 Summary. The
// step names are those of the steps that load the lists.
void ReadExportedLists(LoadRun& run);
// The Payroll Item Listing into wrkQBPI.
void WriteItems(LoadRun& run);
// The payroll report files, whose lines were read with the lists.
void TakeLargeFiles(LoadRun& run);
// The 1099 Summary into Misc1099.
void WriteSummary1099(LoadRun& run);

}  // namespace taxloom::import
