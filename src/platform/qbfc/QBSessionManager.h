#pragma once
// The session manager of the SDK: connection, session, request sets. It
// writes each request set as a qbXML document, hands it to a
// RequestProcessor and reads the answer back into an IMsgSetResponse.
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/qbfc/MsgSetRequest.h"
#include "platform/qbfc/MsgSetResponse.h"
#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RequestProcessor.h"

namespace taxloom::qbfc {

class IQBSessionManager {
public:
    virtual ~IQBSessionManager() = default;
    virtual void OpenConnection(const std::string& appID, const std::string& appName) = 0;
    virtual void BeginSession(const std::string& qbFile, ENOpenMode openMode) = 0;
    virtual std::string GetCurrentCompanyFileName() = 0;
    virtual std::unique_ptr<IMsgSetRequest> CreateMsgSetRequest(const std::string& country, int qbXMLMajorVersion,
                                                                int qbXMLMinorVersion) = 0;
    virtual std::unique_ptr<IMsgSetResponse> DoRequests(const IMsgSetRequest& request) = 0;
    // Not of the SDK: DoRequests that tells `arrived` the answer's size in
    // bytes once it is there and before it is read, so that the caller can
    // hand over its next request (SendAhead) while this answer is read;
    // with `rows`, each report's rows go there a batch at a time as they
    // are read, and the response keeps none of them (a manager that cannot
    // read in batches hands a report's rows over in one).
    virtual std::unique_ptr<IMsgSetResponse> DoRequests(const IMsgSetRequest& request,
                                                        const std::function<void(std::size_t)>& arrived,
                                                        const ResponseRowBatch& rows) {
        auto response = DoRequests(request);
        if (arrived) arrived(response->Bytes);
        if (rows)
            for (int i = 0; i < response->ResponseList.Count(); ++i)
                if (const auto* report = response->ResponseList.GetAt(i).DetailAs<IReportRet>())
                    if (report->store().rowCount() > 0) rows(i, *report, 0);
        return response;
    }
    virtual void EndSession() = 0;
    virtual void CloseConnection() = 0;
    // Not of the SDK: the size one answer should stay within
    // (RequestProcessor::reportPartBytes); 0: any.
    virtual std::size_t ReportPartBytes() const { return 0; }
    // Not of the SDK: the request set that DoRequests will be given next,
    // handed over early (RequestProcessor::sendAhead).
    virtual void SendAhead(const IMsgSetRequest& request) {}
    // Not of the SDK: the caller stops part-way; its session is to end as a
    // failure, not as a load that got its data (RequestProcessor::
    // abandonSession). EndSession still follows.
    virtual void AbandonSession(const std::string& reason) {}
};

class QBSessionManager : public IQBSessionManager {
public:
    explicit QBSessionManager(std::shared_ptr<RequestProcessor> processor);

    // Calls out of order (a session before the connection, requests without
    // a session, ending what was not begun) throw QBError hr::kUnexpected.
    void OpenConnection(const std::string& appID, const std::string& appName) override;
    void BeginSession(const std::string& qbFile, ENOpenMode openMode) override;
    std::string GetCurrentCompanyFileName() override;
    std::unique_ptr<IMsgSetRequest> CreateMsgSetRequest(const std::string& country, int qbXMLMajorVersion,
                                                        int qbXMLMinorVersion) override;
    std::unique_ptr<IMsgSetResponse> DoRequests(const IMsgSetRequest& request) override;
    std::unique_ptr<IMsgSetResponse> DoRequests(const IMsgSetRequest& request,
                                                const std::function<void(std::size_t)>& arrived,
                                                const ResponseRowBatch& rows) override;
    void EndSession() override;
    void CloseConnection() override;
    std::size_t ReportPartBytes() const override { return processor_->reportPartBytes(); }
    void SendAhead(const IMsgSetRequest& request) override;
    void AbandonSession(const std::string& reason) override;

    bool connected() const { return connected_; }
    bool sessionBegun() const { return session_; }

private:
    std::shared_ptr<RequestProcessor> processor_;
    bool connected_ = false;
    bool session_ = false;
};

// Where new session managers get their request processor. The default is a
// CompanyFileProcessor over the file named by TAXLOOM_QB_COMPANY_FILE;
// tests and tools install their own (nullptr restores the default).
using RequestProcessorFactory = std::function<std::shared_ptr<RequestProcessor>()>;
void setRequestProcessorFactory(RequestProcessorFactory factory);
// `tempFolder`: where the company data file's processor puts a large answer
// as it writes it (empty: TempFolder()).
std::unique_ptr<IQBSessionManager> createQBSessionManager(const std::filesystem::path& tempFolder = {});

// Installs a factory for the lifetime of the object (tests).
class ScopedRequestProcessor {
public:
    explicit ScopedRequestProcessor(std::shared_ptr<RequestProcessor> processor);
    ~ScopedRequestProcessor();
    ScopedRequestProcessor(const ScopedRequestProcessor&) = delete;
    ScopedRequestProcessor& operator=(const ScopedRequestProcessor&) = delete;
};

}  // namespace taxloom::qbfc
