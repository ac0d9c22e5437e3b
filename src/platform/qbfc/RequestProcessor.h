#pragma once
// The other side of the SDK: whatever answers qbXML request documents. Every
// failing call throws QBError with the SDK's result code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/QBTypes.h"
#include "platform/qbfc/ResponseDocument.h"

namespace taxloom::qbfc {

// QuickBooks' answer to a request was larger than the processor takes, and
// the request can be asked again for less (the payroll report of a period
// of more than one day): the session goes on.
class AnswerTooLarge : public QBError {
public:
    AnswerTooLarge(const std::string& message, std::uint64_t bytes)
        : QBError(hr::kUnexpected, message), bytes_(bytes) {}
    // The answer's size as far as it is known (0: not told).
    std::uint64_t bytes() const { return bytes_; }

private:
    std::uint64_t bytes_;
};

// What a session that the import stopped part-way tells QuickBooks' side.
inline constexpr const char* kStoppedLoad = "Taxloom stopped the load; nothing was loaded.";

class RequestProcessor {
public:
    virtual ~RequestProcessor() = default;
    virtual void openConnection(const std::string& appId, const std::string& appName) = 0;
    // companyFile "" means the file QuickBooks has open.
    virtual void beginSession(const std::string& companyFile, ENOpenMode mode) = 0;
    virtual std::string currentCompanyFileName() = 0;
    // A qbXML request document in, a qbXML response document out.
    virtual std::string processRequest(const std::string& requestXml) = 0;
    // The same, the response as a document that a processor carrying large
    // answers over a network leaves in a temporary file. By default
    // processRequest's text.
    virtual ResponseDocument processRequestDocument(const std::string& requestXml) {
        return ResponseDocument(processRequest(requestXml));
    }
    // The same, telling `arrived` the answer's size as soon as the answer
    // is there, before the processor's own checks of it, so that the
    // caller can hand over its next request (sendAhead) meanwhile. By
    // default once processRequestDocument has returned.
    virtual ResponseDocument processRequestArriving(const std::string& requestXml,
                                                    const std::function<void(std::uint64_t)>& arrived) {
        ResponseDocument answer = processRequestDocument(requestXml);
        if (arrived) arrived(answer.size());
        return answer;
    }
    virtual void endSession() = 0;
    virtual void closeConnection() = 0;
    // The size the answer to one request should stay within: a processor
    // that carries answers over a network asks for the payroll report a
    // period at a time so that no answer is larger. 0: any size, the year
    // in one request.
    virtual std::size_t reportPartBytes() const { return 0; }
    // The next request, handed over before the last answer is read: a
    // processor whose QuickBooks works apart may start it, and then answers
    // processRequest of the same document with it. By default nothing.
    virtual void sendAhead(const std::string& requestXml) {}
    // The caller stops before it has what it asked for: the session ends as
    // a failure, and a peer that can be told is told `reason`. endSession
    // still follows. By default nothing.
    virtual void abandonSession(const std::string& reason) {}
};

}  // namespace taxloom::qbfc
