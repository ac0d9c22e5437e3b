#pragma once
// A request processor for tests: it records every call and every request
// document, fails any named call with any result code, and answers any
// request type with any status or any body. What it is not told about goes
// to an inner processor (e.g. a CompanyFileProcessor over a fixture); with
// no inner processor, the connection calls succeed and an unscripted query
// answers with status 1 (nothing found).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbfc/RequestProcessor.h"

namespace taxloom::qbfc {

class ScriptedProcessor : public RequestProcessor {
public:
    // Names of the calls, as recorded and as given to failCall.
    static constexpr const char* kOpenConnection = "OpenConnection";
    static constexpr const char* kBeginSession = "BeginSession";
    static constexpr const char* kGetCurrentCompanyFileName = "GetCurrentCompanyFileName";
    static constexpr const char* kProcessRequest = "ProcessRequest";
    static constexpr const char* kEndSession = "EndSession";
    static constexpr const char* kCloseConnection = "CloseConnection";

    explicit ScriptedProcessor(std::shared_ptr<RequestProcessor> inner = nullptr);

    // The call `call` fails with `code`: its `occurrence`-th time (1 = the
    // first), or every time with occurrence 0.
    void failCall(const std::string& call, std::int32_t code, int occurrence = 0);
    // Every request of `requestType` ("EmployeeQueryRq") answers with this
    // status; without `keepDetail` the answer carries no object.
    void setStatus(const std::string& requestType, int code, const std::string& severity, const std::string& message,
                   bool keepDetail = false);
    // Every request of `requestType` answers with `innerXml` as the content
    // of its response element ("<HostRet>...</HostRet>") and this status.
    void setResponse(const std::string& requestType, const std::string& innerXml, int code = 0,
                     const std::string& severity = "Info", const std::string& message = "Status OK");
    void setCompanyFileName(const std::string& name) { companyFileName_ = name; }
    // The size its answers should stay within (reportPartBytes): the
    // payroll report is then asked for a period at a time. 0, the default:
    // the year in one request.
    void setReportPartBytes(std::size_t bytes) { reportPartBytes_ = bytes; }
    std::size_t reportPartBytes() const override { return reportPartBytes_; }

    // Every call in order, failed ones included.
    const std::vector<std::string>& calls() const { return calls_; }
    // Every request document received.
    const std::vector<std::string>& requests() const { return requests_; }
    int count(const std::string& call) const;

    void openConnection(const std::string& appId, const std::string& appName) override;
    void beginSession(const std::string& companyFile, ENOpenMode mode) override;
    std::string currentCompanyFileName() override;
    std::string processRequest(const std::string& requestXml) override;
    void endSession() override;
    void closeConnection() override;

private:
    struct Script {
        int code = 0;
        std::string severity, message;
        std::optional<std::string> body;  // replaces the answer's content
        bool keepDetail = false;
    };
    struct Failure {
        std::int32_t code;
        int occurrence;
    };
    void record(const std::string& call);

    std::shared_ptr<RequestProcessor> inner_;
    std::multimap<std::string, Failure> failures_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, int> counts_;
    std::vector<std::string> calls_;
    std::vector<std::string> requests_;
    std::string companyFileName_ = "C:\\Company Files\\Scripted.QBW";
    std::size_t reportPartBytes_ = 0;
};

}  // namespace taxloom::qbfc
