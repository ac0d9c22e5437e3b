#pragma once
// The year's payroll report asked for a period at a time, when QuickBooks
// is reached through a processor whose answers must stay small: a month,
// or less where a month's answer would be large, each part's lines written
// as it comes inside the run's transaction.
namespace taxloom::import {

struct LoadRun;
class QBLoadSession;

// Every part of the load year read and written; the run's payroll is found
// when any part has a line.
void ReadReportInParts(LoadRun& run, QBLoadSession& qb);

}  // namespace taxloom::import
