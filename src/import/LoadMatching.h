#pragma once
// The matching of an import run: the 1099 rows to their vendors and the
// payroll lines to their employees, with what the matching drops and what
// the loaded lines lack from the Payroll Item Listing, kept for the end of
// the run.
namespace taxloom::import {

struct LoadRun;

void MatchVendors(LoadRun& run);
void MatchPayroll(LoadRun& run);

}  // namespace taxloom::import
