#pragma once
// The checks and questions of an import run: the load year and the lists'
// paths, the employees added by hand, the loaded data a load replaces, and
// the lists that may be another employer's. A check that fails and a No
// stop the run with nothing changed.
namespace taxloom::import {

struct LoadRun;
class QBLoadSession;

// The load year and the paths; false after the message and the focus.
bool CheckLoadYearAndPaths(LoadRun& run);
// Employees not loaded from QuickBooks are lost by a load: false when the
// user keeps them.
bool AskAboutHandAddedEmployees(LoadRun& run);
// A load empties every data table (unless it adds a further company file):
// false when the user keeps what is loaded.
bool AskBeforeReplacing(LoadRun& run);
// A list whose header rows name another company than the one QuickBooks
// has open is refused.
void CheckListsCompany(LoadRun& run, const QBLoadSession& qb);
// The employer loaded before this run, where QuickBooks has another one
// open, and its states' unemployment account numbers.
void ReadLoadedEmployer(LoadRun& run, const QBLoadSession& qb);
// What tells that the lists are of another employer is named, and the
// user's No stops the run.
void AskAboutAnotherEmployer(LoadRun& run);

}  // namespace taxloom::import
