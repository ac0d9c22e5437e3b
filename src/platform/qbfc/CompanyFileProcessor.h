#pragma once
// A request processor that answers from a company data file (CompanyFile.h)
// as QuickBooks would answer from its open company: the host, the company,
// the employee and vendor lists (ActiveStatus honoured; a list that matches
// nothing answers with status 1) and the payroll item detail report of the
// requested period, built from the file's payroll lines.
//
// The file is named by the environment variable TAXLOOM_QB_COMPANY_FILE
// (read when the connection opens) or given to the constructor. Without a
// file, opening the connection fails as "QuickBooks is not running"; a file
// that cannot be read fails the session as "company file not open", a file
// that is not a company data file as an internal QuickBooks error.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/qbfc/CompanyFile.h"
#include "platform/qbfc/RequestProcessor.h"

namespace taxloom::qbfc {

class CompanyFileProcessor : public RequestProcessor {
public:
    static constexpr const char* kEnvironmentVariable = "TAXLOOM_QB_COMPANY_FILE";

    CompanyFileProcessor() = default;  // the file named by the environment
    explicit CompanyFileProcessor(std::filesystem::path file) : file_(std::move(file)) {}

    void openConnection(const std::string& appId, const std::string& appName) override;
    void beginSession(const std::string& companyFile, ENOpenMode mode) override;
    std::string currentCompanyFileName() override;
    std::string processRequest(const std::string& requestXml) override;
    void endSession() override;
    void closeConnection() override;
    // The payroll report is asked for a period at a time, as from QuickBooks
    // through the Web Connector: an answer of the whole year would be the
    // whole report in one string, and again as the objects read from it.
    std::size_t reportPartBytes() const override { return kReportPartBytes; }
    static constexpr std::size_t kReportPartBytes = std::size_t(8) << 20;

    // The data of the session under way (nullptr outside a session).
    const CompanyData* data() const { return data_.get(); }

private:
    std::optional<std::filesystem::path> file_;
    std::filesystem::path connectedFile_;
    bool connected_ = false;
    std::unique_ptr<CompanyData> data_;
};

// The answer to a qbXML request document from the data of a company data
// file, as the processor gives it in a session. Throws QBError for a
// request that cannot be read or names a qbXML version the host does not
// support.
std::string AnswerRequest(const CompanyData& data, const std::string& requestXml);

// The status texts QuickBooks answers with.
inline constexpr const char* kStatusOk = "Status OK";
inline constexpr const char* kStatusNoMatch = "A query request did not find a matching object in QuickBooks";

}  // namespace taxloom::qbfc
