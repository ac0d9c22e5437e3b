#pragma once
// A request processor that answers from a company data file (CompanyFile.h)
// as QuickBooks would answer from its open company: the host, the company,
// the employee and vendor lists (ActiveStatus honoured; a list that matches
// nothing answers with status 1; a list asked for through an iterator is
// handed out MaxReturned objects at a time) and the payroll item detail
// report of the requested period, built from the file's payroll lines.
//
// The file is named by the environment variable TAXLOOM_QB_COMPANY_FILE
// (read when the connection opens) or given to the constructor. Without a
// file, opening the connection fails as "QuickBooks is not running"; a file
// that cannot be read fails the session as "company file not open", a file
// that is not a company data file as an internal QuickBooks error.
//
// QuickBooks is a program of its own and works on a request handed over
// early (sendAhead) while the import reads the answer before it: so does
// this processor, answering such a payroll report part on a thread of its
// own into a temporary file. One part at most is answered ahead; the thread
// is the only one that touches the company data while it runs, and every
// other call waits for it first.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/qbfc/CompanyFile.h"
#include "platform/qbfc/RequestProcessor.h"

namespace taxloom::qbfc {

// The lists a session is handing out a page at a time: each iterator is a
// position in a list of the company data file and the filter it was started
// with, never a copy of the objects. An iterator ends with its last page
// (a Continue after that is refused) and with the session.
class SessionIterators {
public:
    enum ActiveStatus { kActiveOnly, kInactiveOnly, kAll };
    struct Iterator {
        CompanyData::List list = CompanyData::List::Employees;
        ActiveStatus activeStatus = kActiveOnly;
        std::size_t next = 0;       // the first object not yet looked at
        std::size_t remaining = 0;  // the matching objects from `next` on
        std::uint64_t serial = 0;   // the order iterators were started in
    };
    // A new iterator's id, never given before by this object.
    std::string start(const Iterator& it);
    // nullptr for an id never given, or whose list has been handed out.
    Iterator* find(const std::string& id);
    void finish(const std::string& id) { open_.erase(id); }
    // Every iterator of the session ends (the ids stay used).
    void clear() { open_.clear(); }
    std::size_t open() const { return open_.size(); }

private:
    std::map<std::string, Iterator, std::less<>> open_;
    std::uint64_t started_ = 0, seed_ = 0;
};

class CompanyFileProcessor : public RequestProcessor {
public:
    static constexpr const char* kEnvironmentVariable = "TAXLOOM_QB_COMPANY_FILE";

    CompanyFileProcessor();  // the file named by the environment
    explicit CompanyFileProcessor(std::filesystem::path file);
    // Waits for a part answered ahead, and drops it.
    ~CompanyFileProcessor() override;
    CompanyFileProcessor(const CompanyFileProcessor&) = delete;
    CompanyFileProcessor& operator=(const CompanyFileProcessor&) = delete;

    void openConnection(const std::string& appId, const std::string& appName) override;
    void beginSession(const std::string& companyFile, ENOpenMode mode) override;
    std::string currentCompanyFileName() override;
    // Any request first waits for the part answered ahead; a document
    // request of the very same text is answered with it (or fails as it
    // failed), anything else drops it and is answered then.
    std::string processRequest(const std::string& requestXml) override;
    ResponseDocument processRequestDocument(const std::string& requestXml) override;
    // Both wait for the part answered ahead, and drop it.
    void endSession() override;
    void closeConnection() override;
    // Starts answering a request that asks only for payroll report parts
    // on the processor's thread. Does nothing while an answer made ahead
    // is under way or unclaimed, or for any other request (a list's pages
    // follow the session's iterators, which only the caller's thread
    // moves).
    void sendAhead(const std::string& requestXml) override;
    // The payroll report is asked for a period at a time, as from QuickBooks
    // through the Web Connector: an answer of the whole year would be the
    // whole report in one string, and again as the objects read from it.
    std::size_t reportPartBytes() const override { return kReportPartBytes; }
    static constexpr std::size_t kReportPartBytes = std::size_t(8) << 20;

    // The folder a report's answer is written into as it is made (empty:
    // TempFolder()).
    void setTempFolder(std::filesystem::path folder) { tempFolder_ = std::move(folder); }

    // The data of the session under way (nullptr outside a session),
    // once a part answered ahead is done with it.
    const CompanyData* data();

private:
    struct Ahead;
    std::optional<std::filesystem::path> file_;
    std::filesystem::path connectedFile_;
    bool connected_ = false;
    std::unique_ptr<CompanyData> data_;
    SessionIterators iterators_;
    std::filesystem::path tempFolder_;
    // The part answered ahead. Declared last, so that it is gone (its
    // thread joined) before the data it reads.
    std::unique_ptr<Ahead> ahead_;
};

// The answer to a qbXML request document from the data of a company data
// file, as the processor gives it in a session. Throws QBError for a
// request that cannot be read or names a qbXML version the host does not
// support. The iterators of the session continue the lists it started;
// without them a list asked for through an iterator is answered whole, on
// one page that leaves nothing to continue.
std::string AnswerRequest(const CompanyData& data, const std::string& requestXml,
                          SessionIterators* iterators = nullptr);
// The same into `out`, handing a report's text to `flush` as it grows (the
// callback takes what `out` holds and empties it); what is left at the end
// stays in `out`.
using AnswerFlush = std::function<void(std::string&)>;
void AnswerRequest(const CompanyData& data, const std::string& requestXml, SessionIterators* iterators,
                   std::string& out, const AnswerFlush& flush);

// The status texts QuickBooks answers with.
inline constexpr const char* kStatusOk = "Status OK";
inline constexpr const char* kStatusNoMatch = "A query request did not find a matching object in QuickBooks";
inline constexpr const char* kStatusIteratorLost = "The iterator could not be continued";

}  // namespace taxloom::qbfc
