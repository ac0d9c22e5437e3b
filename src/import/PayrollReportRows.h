#pragma once
// QuickBooks' payroll item detail report read into the run's payroll
// lines: its columns found by their type, its rows checked for damage
// (numbering, cells, dates, exact amounts) and each data row kept as a
// line of date, employee, item and amount.
#include "platform/qbfc/QBSessionManager.h"

namespace taxloom::import {

struct LoadRun;
class QBLoadSession;

// The period a part of the report was asked for.
struct ReportPart {
    qbfc::QBDate from, to;
    bool firstOfYear;
};

// The year's report of the one data request; none found leaves the run's
// payroll not found.
void ReadPayrollReport(LoadRun& run, QBLoadSession& qb);
// The rows of one answer of the report into the run's lines; `part`: the
// period it was asked for, when in parts.
void ReadReportRows(LoadRun& run, const qbfc::IReportRet& report, const ReportPart* part);

}  // namespace taxloom::import
