#include "import/QBLoadSession.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/ImportedText.h"
#include "import/LoadRun.h"

namespace taxloom::import {

using qbfc::IResponse;
using qbtext::asIs;

void QBLoadSession::open() {
    // A failure before the company file is reached names this step.
    run_.step = "session";
    run_.progress.line("Create the session...");
    session_ = qbfc::createQBSessionManager(qbfc::TempFolder(run_.board.folders.DataDir));
    run_.progress.line("Open the connection...");
    session_->OpenConnection("", run_.board.version.AppCaption);
    connected_ = true;
    run_.progress.line("Begin the session...");
    session_->BeginSession("", qbfc::omDontCare);
    begun_ = true;
    run_.progress.line("Get the company file name...");
    run_.companyFile = session_->GetCurrentCompanyFileName();
    run_.partBytes = session_->ReportPartBytes();
    run_.step = "connect";
}

void QBLoadSession::checkStatus(const IResponse& r) {
    if (r.StatusCode == 0) return;
    run_.progress.log("Error connecting to QuickBooks");
    // The status alone ("Severity: Info Message: Status OK" on a bad code)
    // does not say which of the load's answers it came with.
    const std::string which = r.Type.empty() ? std::string() : "QuickBooks' answer " + r.Type + ": ";
    run_.progress.error(which + "Status Code: " + std::to_string(r.StatusCode) + " Severity: " + r.StatusSeverity +
                        " Message: " + r.StatusMessage);
    end(true);
    throw Stop{};
}

void QBLoadSession::stop(const std::string& line, const std::string& message) {
    run_.progress.log(line);
    run_.progress.error(message);
    end(true);
    throw Stop{};
}

// A company file without QuickBooks' payroll service answers the payroll
// report with a status of its own: the connection is fine, and the
// exported reports load instead.
void QBLoadSession::checkPayrollService(const IResponse& r) {
    if (!NoPayrollServiceStatus(r.StatusCode)) return;
    run_.progress.log("QuickBooks gives no payroll reports for this company file (status " +
                      std::to_string(r.StatusCode) + ")");
    run_.progress.error(NoPayrollServiceText(r.StatusCode, r.StatusMessage));
    end(true);
    throw Stop{};
}

void QBLoadSession::checkVersion() {
    run_.progress.line("Checking QuickBooks version...");
    hostRq_ = session_->CreateMsgSetRequest("US", kHostQueryVersion.major, kHostQueryVersion.minor);
    hostRq_->Attributes.OnError = qbfc::roeContinue;
    hostRq_->AppendHostQueryRq();
    std::unique_ptr<qbfc::IMsgSetResponse> rs;
    try {
        rs = session_->DoRequests(*hostRq_);
    } catch (const qbfc::QBError& e) {
        if (e.code() != qbfc::hr::kUnsupportedQbxmlVersion) throw;
        rs = askOtherEditions();
    }
    const IResponse& r = rs->ResponseList.GetAt(0);
    checkStatus(r);
    const auto* host = r.DetailAs<qbfc::IHostRet>();
    std::string product = host ? asIs(host->ProductName) : std::string();
    std::string major = host ? asIs(host->MajorVersion) : std::string();
    std::string minor = host ? asIs(host->MinorVersion) : std::string();
    run_.progress.line("Product Name: " + product);
    run_.progress.line("Major Version: " + major);
    run_.progress.line("Minor Version: " + minor);
    // A Canadian or UK QuickBooks keeps another country's payroll: its
    // insurance numbers, provinces and postal codes would be filed as SSNs,
    // states and ZIP codes.
    const std::string country = host ? HostCountry(host->Country, host->SupportedQBXMLVersion) : std::string();
    if (!country.empty()) {
        const std::string text = OtherEditionText(product, country, host->SupportedQBXMLVersion);
        run_.progress.log(text);
        run_.progress.error(text);
        end(true);
        throw Stop{};
    }
    // A host that lists the qbXML versions it supports is judged by that
    // list, whatever its major version: the rest of the run is asked in the
    // highest listed version that has every query the run sends (an older
    // QuickBooks in its own version). One that lists none is judged by its
    // major version and asked in the newest version.
    const std::vector<std::string> none;
    const auto& supported = host ? host->SupportedQBXMLVersion : none;
    const QbxmlVersion needed =
        QbxmlVersionNeeded(run_.payroll() || run_.opt.load1099, run_.payroll() && !run_.large());
    const auto chosen =
        supported.empty() ? std::optional<QbxmlVersion>(kNewestQbxml) : ChooseQbxmlVersion(supported, needed);
    if (!chosen || (supported.empty() && !QBVersionSupported(major, run_.board.version.MaxQBVersion))) {
        run_.progress.log("The version of QuickBooks you are using is not supported");
        run_.progress.error(supported.empty()
                                ? std::string("You will need to upgrade Taxloom to use this version of QuickBooks.")
                                : UnsupportedQbxmlText(product, supported, needed));
        end(true);
        throw Stop{};
    }
    qbxml_ = *chosen;
}

// A QuickBooks that refuses the host question in the US edition's first
// version may be a Canadian or UK edition, which lists only its own
// versions: it is asked again in theirs, so that it can be named. One that
// answers none is refused in words.
std::unique_ptr<qbfc::IMsgSetResponse> QBLoadSession::askOtherEditions() {
    std::vector<std::string> asked{kHostQueryVersion.text()};
    for (const auto& [country, major] : {std::pair{"CA", 2}, {"CA", 3}, {"UK", 2}, {"UK", 3}}) {
        auto rq = session_->CreateMsgSetRequest(country, major, 0);
        rq->Attributes.OnError = qbfc::roeContinue;
        rq->AppendHostQueryRq();
        asked.push_back(rq->version());
        try {
            return session_->DoRequests(*rq);
        } catch (const qbfc::QBError& e) {
            if (e.code() != qbfc::hr::kUnsupportedQbxmlVersion) throw;
        }
    }
    run_.progress.log("The version of QuickBooks you are using is not supported");
    run_.progress.error(HostUnansweredText(asked));
    end(true);
    throw Stop{};
}

void QBLoadSession::dropHostRequest() {
    hostRq_->ClearRequests();
    hostRq_.reset();
}

// Quietly (in a stop or an error reporter) a failure of either is passed
// over, so that the run's own line is still written.
void QBLoadSession::end(bool quiet) {
    // Every response the run needs has been read: a year of a large payroll
    // need not stay in memory through the matching.
    dataRs_.reset();
    dataRq_.reset();
    hostRq_.reset();
    if (!session_) return;
    if (begun_) {
        begun_ = false;
        if (quiet) {
            // A quiet end is a run that stopped: QuickBooks' side must not
            // take it for a load that got its data.
            try {
                session_->AbandonSession(qbfc::kStoppedLoad);
            } catch (...) {
            }
            try {
                session_->EndSession();
            } catch (...) {
            }
        } else {
            session_->EndSession();
        }
    }
    if (connected_) {
        connected_ = false;
        if (quiet) {
            try {
                session_->CloseConnection();
            } catch (...) {
            }
        } else {
            session_->CloseConnection();
        }
    }
}

void QBLoadSession::requestData() {
    run_.step = "getData";
    run_.progress.line("Accessing data from QuickBooks...");
    dataRq_ = session_->CreateMsgSetRequest("US", qbxml_.major, qbxml_.minor);
    dataRq_->Attributes.OnError = qbfc::roeContinue;
    dataRq_->AppendCompanyQueryRq();
    if (run_.payroll()) {
        auto& q = dataRq_->AppendEmployeeQueryRq();
        employeeFilter(q);
        // A payroll of tens of thousands would otherwise come as one answer
        // held whole, with its objects, while its rows are written.
        if (pagesEmployees()) q.iterator = qbfc::itStart;
    }
    if (run_.payroll() && !run_.large() && !run_.inParts()) {
        auto& q = dataRq_->AppendPayrollDetailReportQueryRq();
        q.PayrollDetailReportType = qbfc::pdrtPayrollItemDetail;
        q.ORReportPeriod.ReportPeriod.FromReportDate = qbfc::QBDate{run_.year, 1, 1};
        q.ORReportPeriod.ReportPeriod.ToReportDate = qbfc::QBDate{run_.year, 12, 31};
        // The report's columns are found by their type, and only these are
        // read.
        q.IncludeColumnList = {qbfc::icDate, qbfc::icName, qbfc::icPayrollItem, qbfc::icAmount};
    }
    if (run_.opt.load1099) {
        auto& q = dataRq_->AppendVendorQueryRq();
        q.ORVendorListQuery.VendorListFilter.ActiveStatus = qbfc::asAll;
    }
    dataRs_ = session_->DoRequests(*dataRq_);
}

bool QBLoadSession::pagesEmployees() const {
    // Iterators came with qbXML 5.0.
    return run_.opt.employeePageSize > 0 && qbxml_ >= QbxmlVersion{5, 0};
}

void QBLoadSession::employeeFilter(qbfc::IEmployeeQuery& q) const {
    if (pagesEmployees()) q.ORListQuery.ListFilter.MaxReturned = run_.opt.employeePageSize;
    q.ORListQuery.ListFilter.ActiveStatus = qbfc::asAll;
}

std::unique_ptr<qbfc::IMsgSetResponse> QBLoadSession::nextEmployees(const std::string& iteratorID) {
    auto rq = session_->CreateMsgSetRequest("US", qbxml_.major, qbxml_.minor);
    rq->Attributes.OnError = qbfc::roeContinue;
    auto& q = rq->AppendEmployeeQueryRq();
    q.iterator = qbfc::itContinue;
    q.iteratorID = iteratorID;
    employeeFilter(q);
    return session_->DoRequests(*rq);
}

const qbfc::ICompanyRet* QBLoadSession::company() const {
    return response(0).StatusCode == 0 ? response(0).DetailAs<qbfc::ICompanyRet>() : nullptr;
}

bool QBLoadSession::reportHasRows() const {
    const IResponse& r = response(2);
    if (r.StatusCode != 0) return true;
    const auto* report = r.DetailAs<qbfc::IReportRet>();
    if (report && report->NumRows) return *report->NumRows != 0;
    auto data = report ? report->ReportData() : std::nullopt;
    return data && data->ORReportDataList.Count() != 0;
}

std::unique_ptr<qbfc::IMsgSetRequest> QBLoadSession::partRequest(const qbfc::QBDate& from, const qbfc::QBDate& to) {
    auto rq = session_->CreateMsgSetRequest("US", qbxml_.major, qbxml_.minor);
    rq->Attributes.OnError = qbfc::roeContinue;
    auto& q = rq->AppendPayrollDetailReportQueryRq();
    q.PayrollDetailReportType = qbfc::pdrtPayrollItemDetail;
    q.ORReportPeriod.ReportPeriod.FromReportDate = from;
    q.ORReportPeriod.ReportPeriod.ToReportDate = to;
    q.IncludeColumnList = {qbfc::icDate, qbfc::icName, qbfc::icPayrollItem, qbfc::icAmount};
    return rq;
}

std::unique_ptr<qbfc::IMsgSetResponse> QBLoadSession::reportPart(const qbfc::QBDate& from, const qbfc::QBDate& to,
                                                                 const std::function<void(std::size_t)>& arrived,
                                                                 const qbfc::ResponseRowBatch& rows) {
    try {
        return session_->DoRequests(*partRequest(from, to), arrived, rows);
    } catch (const qbfc::AnswerTooLarge&) {
        // A single day cannot be halved: the processor has ended the session.
        if (from == to) throw;
        return nullptr;
    }
}

void QBLoadSession::sendAhead(const qbfc::QBDate& from, const qbfc::QBDate& to) {
    session_->SendAhead(*partRequest(from, to));
}

}  // namespace taxloom::import
