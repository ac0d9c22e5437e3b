#pragma once
// QuickBooks' payroll item detail report read into the run's payroll
// lines: its columns found by their type, its rows checked for damage
// (numbering, cells, dates, exact amounts) and each data row kept as a
// line of date, employee, item and amount.
#include <exception>
#include <memory>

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
class ReportRowReader;

// The rows of the answer for one part of the report into the run's lines,
// taken a batch at a time while the answer is read, so that no part is
// held whole. What is refused is told by finish(), in the order in which
// reading the whole answer first would tell it.
class ReportPartRows {
public:
    ReportPartRows(LoadRun& run, const ReportPart& part);
    ~ReportPartRows();
    ReportPartRows(const ReportPartRows&) = delete;
    ReportPartRows& operator=(const ReportPartRows&) = delete;

    // A batch: `report`'s store holds the rows from number `first` on.
    void take(const qbfc::IReportRet& report, int first);
    // Once the answer is read and its status checked: `report` is the
    // answer's report (nullptr when it has none). Throws what the rows'
    // reading refused.
    void finish(const qbfc::IReportRet* report);

private:
    LoadRun& run_;
    ReportPart part_;
    std::unique_ptr<ReportRowReader> reader_;
    // The report's columns, or a row, refused while the answer was read.
    std::exception_ptr columnsRefused_, rowRefused_;
    int rows_ = 0;
};

}  // namespace taxloom::import
