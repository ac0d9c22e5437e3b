#pragma once
// The lists the user exported from QuickBooks in an import run: read and
// checked before anything changes, so that a bad file refuses the run with
// the data of the last load intact, and written once the tables are
// emptied. Each list the run used goes to the trash after a completed run.
namespace taxloom::import {

struct LoadRun;

// The Payroll Item Listing, the payroll report files of a Large File load
// (the states of their paychecks) and the 1099 Summary. The
// step names are those of the steps that load the lists.
void ReadExportedLists(LoadRun& run);
// The Payroll Item Listing into wrkQBPI.
void WriteItems(LoadRun& run);
// The payroll report files of a Large File load: read and checked with the
// lists, keeping only the states of each paycheck (called by
// ReadExportedLists).
void NotePaychecks(LoadRun& run);
// The payroll report files read again once the tables are emptied, their
// lines matched and written a batch at a time.
void TakeLargeFiles(LoadRun& run);
// The 1099 Summary into Misc1099.
void WriteSummary1099(LoadRun& run);

}  // namespace taxloom::import
