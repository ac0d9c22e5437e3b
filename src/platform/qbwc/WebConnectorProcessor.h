#pragma once
// A request processor that relays the import's requests to QuickBooks on
// another computer through the Web Connector: the connection starts the
// service (Service.h), the session waits for the Web Connector to log in,
// each request document goes out on its next call and the call after it
// brings QuickBooks' response back; ending the session tells the Web
// Connector the work is done, closing the connection stops the service.
//
// Only the import's own queries are ever sent (host, company, employees,
// payroll item detail report, vendors): a request document holding any
// other element (an Add, Mod or Delete above all) is refused before it
// leaves. A list the import pages itself (the employees) passes through a
// page a round trip, each page reaching the import as QuickBooks sent it;
// a list it asks for whole is asked for in pages here (ListIterators.h),
// and when it took several, the import gets one answer read from the pages
// as the company data file of them would be read, so a live load and the
// load of its saved responses are the same. The payroll
// report is asked for a period at a time (reportPartBytes: the import
// chooses the periods); an answer too large to take, to a report request
// of more than one day, leaves the session live so that the import can ask
// for the period in halves; any other answer too large ends the session
// with its reason, which the Web Connector's getLastError tells too.
// The response documents of a session, every page and part of them, are
// kept in a private temporary file (not in memory) until the processor
// goes, so that a completed load can be saved as a company data file
// (SavedResponses.h), read from that file as it is written.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/qbfc/RequestProcessor.h"
#include "platform/qbwc/ListIterators.h"
#include "platform/qbwc/SavedResponses.h"
#include "platform/qbwc/Service.h"

namespace taxloom::qbwc {

// The payroll report's parts aim at answers of this size: some 75,000
// lines, which QuickBooks, the Web Connector and the import each hold whole
// for a moment (a part is never less than a day, whatever its size).
inline constexpr std::size_t kReportPartBytes = std::size_t(32) << 20;

struct WebConnectorOptions {
    ServiceConfig service;
    // Lets the window's events run while the import waits; false cancels.
    IdleFn idle;
    // Told once the service listens: "web connector: listening on URL".
    std::function<void(const std::string& url)> listening;
    // Told what stays behind a load: where the session's responses are
    // kept, and how large they are.
    std::function<void(const std::string& line)> log;
    // How long to wait for a Web Connector to log in (zero: until cancelled).
    std::chrono::milliseconds connectTimeout{0};
    // How long the end of a session waits for the Web Connector's close.
    std::chrono::milliseconds closeWait = std::chrono::seconds(10);
    // Objects of the employee or vendor list asked for in one response
    // (ListIterators.h).
    int listPageSize = kListPageSize;
    // The size the payroll report's parts aim at (reportPartBytes), at most
    // the largest answer taken.
    std::size_t reportPartBytes = kReportPartBytes;
};

class WebConnectorProcessor : public qbfc::RequestProcessor {
public:
    explicit WebConnectorProcessor(WebConnectorOptions options);
    ~WebConnectorProcessor() override;

    void openConnection(const std::string& appId, const std::string& appName) override;
    void beginSession(const std::string& companyFile, qbfc::ENOpenMode mode) override;
    std::string currentCompanyFileName() override;
    std::string processRequest(const std::string& requestXml) override;
    // A large answer (a part of the payroll report) stays in the temporary
    // file it was received into.
    qbfc::ResponseDocument processRequestDocument(const std::string& requestXml) override;
    qbfc::ResponseDocument processRequestArriving(const std::string& requestXml,
                                                  const std::function<void(std::uint64_t)>& arrived) override;
    void endSession() override;
    void closeConnection() override;
    std::size_t reportPartBytes() const override;
    // A request without a list to page through goes to the Web Connector at
    // once; processRequest of the same document takes its answer.
    void sendAhead(const std::string& requestXml) override;
    void abandonSession(const std::string& reason) override;

    // The address the service listens on ("" before the connection).
    std::string url() const;
    // The response documents of the session, in order, each page of a list
    // and each part of the payroll report as QuickBooks sent it, each read
    // from the temporary file as it is asked for.
    std::vector<qbfc::ResponseDocument> responses() const;
    // Saves the responses as one company data file (SavedResponses.h),
    // written as they are read, whole or not at all. Throws
    // std::runtime_error with the reason.
    void saveResponses(const std::filesystem::path& file) const;

private:
    // Keeps a response document in the temporary file.
    void keep(const qbfc::ResponseDocument& response);
    // The answer to `request`, sent now or ahead.
    // QuickBooks' answer to `request` (already sent when `sent`), checked
    // and kept; `arrived` is told its size before the checks.
    qbfc::ResponseDocument fetch(const std::string& request, bool sent,
                                 const std::function<void(std::uint64_t)>& arrived = {});
    std::optional<std::string> ahead_;

    WebConnectorOptions options_;
    std::unique_ptr<Service> service_;
    std::string companyFile_;
    bool session_ = false;
    // The import stopped part-way: its session ends as a failure.
    bool abandoned_ = false;
    struct Spool;
    std::unique_ptr<Spool> spool_;
};

// The log's line on the session's responses: `bytes` in a file in `folder`.
std::string SpoolLine(std::uint64_t bytes, const std::filesystem::path& folder);

// Throws qbfc::QBError unless `requestXml` is a qbXML request document
// whose every request is one of the import's queries.
void CheckQueriesOnly(const std::string& requestXml);

}  // namespace taxloom::qbwc
