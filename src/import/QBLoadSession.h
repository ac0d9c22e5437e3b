#pragma once
// The QuickBooks session of an import run and its requests: the connection
// and its end, the host question and the qbXML version the rest is asked
// in, the one request for the company, the lists and the year's payroll
// report, the report of one period when it is asked in parts, and the
// check of each answer's status.
#include <functional>
#include <memory>

#include "import/ImportErrors.h"
#include "platform/qbfc/QBSessionManager.h"

namespace taxloom::import {

struct LoadRun;

class QBLoadSession {
public:
    explicit QBLoadSession(LoadRun& run) : run_(run) {}

    // Connects and begins the session, and takes the company file's name
    // and the size the processor keeps its answers within.
    void open();
    // The host question: refuses another country's edition and a version
    // the run cannot be asked in, and picks the version of the requests.
    void checkVersion();
    // The host request is no longer needed once the version is known.
    void dropHostRequest();
    // The company, the employees (with payroll), the year's payroll report
    // (unless it comes from files or in parts) and the vendors (with 1099s)
    // in one request.
    void requestData();
    // Whether the employee list is asked for a page at a time: the first
    // page in requestData's answer, each next one by nextEmployees.
    bool pagesEmployees() const;
    // The next page of the employee list: the answer to a Continue of the
    // iterator QuickBooks named, in a request of its own.
    std::unique_ptr<qbfc::IMsgSetResponse> nextEmployees(const std::string& iteratorID);
    // The answers of requestData, in the order asked.
    const qbfc::IResponse& response(int index) const { return dataRs_->ResponseList.GetAt(index); }
    // Lets go of an answer's objects once its rows are written.
    void dropResponse(int index) { dataRs_->ResponseList.DropDetail(index); }
    // The company answer, where it came without an error status.
    const qbfc::ICompanyRet* company() const;
    // Whether the payroll item detail report of the load year has rows. A
    // report that answers with an error status is left to its own check.
    bool reportHasRows() const;

    // A status other than 0 stops the run, naming the answer it came with.
    void checkStatus(const qbfc::IResponse& response);
    // Stops the run: `line` into the log and `message` shown.
    [[noreturn]] void stop(const std::string& line, const std::string& message);
    // A company file without QuickBooks' payroll service stops the run in
    // words of its own.
    void checkPayrollService(const qbfc::IResponse& response);

    // The request for the payroll report of one period.
    std::unique_ptr<qbfc::IMsgSetRequest> partRequest(const qbfc::QBDate& from, const qbfc::QBDate& to);
    // The answer for one period: nothing when it was too large to take and
    // the period is longer than a day (it is then asked for in halves).
    // `arrived` is told the answer's size before the answer is read; the
    // report's rows go to `rows` a batch at a time as they are read.
    std::unique_ptr<qbfc::IMsgSetResponse> reportPart(const qbfc::QBDate& from, const qbfc::QBDate& to,
                                                      const std::function<void(std::size_t)>& arrived,
                                                      const qbfc::ResponseRowBatch& rows);
    // The report of the next period is asked for while this one is written.
    void sendAhead(const qbfc::QBDate& from, const qbfc::QBDate& to);

    // EndSession and CloseConnection, each at most once. `quiet`: the run
    // stopped, so the session is abandoned first and what fails is passed
    // over (the run's own reason is the one told).
    void end(bool quiet);
    // The session manager is let go when the run ends.
    void release() { session_.reset(); }

private:
    std::unique_ptr<qbfc::IMsgSetResponse> askOtherEditions();
    // The filters of the employee query, the same in its Start and each
    // Continue.
    void employeeFilter(qbfc::IEmployeeQuery& q) const;

    LoadRun& run_;
    QbxmlVersion qbxml_ = kNewestQbxml;  // of the requests after the host's
    std::unique_ptr<qbfc::IQBSessionManager> session_;
    bool connected_ = false;
    bool begun_ = false;
    std::unique_ptr<qbfc::IMsgSetRequest> hostRq_, dataRq_;
    std::unique_ptr<qbfc::IMsgSetResponse> dataRs_;
};

}  // namespace taxloom::import
