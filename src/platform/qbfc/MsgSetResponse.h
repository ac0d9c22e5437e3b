#pragma once
// A response set read from a qbXML response document into compact objects:
// one IResponse per answered query, in the order of the queries, each with
// its status and its Detail (nothing when QuickBooks returned no object,
// e.g. a list query that matched nothing answers with status 1).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbfc/ResponseDocument.h"
#include "platform/qbfc/Ret.h"

namespace taxloom::qbfc {

class IResponse {
public:
    int StatusCode = 0;
    std::string StatusSeverity;  // "Info", "Warn" or "Error"
    std::string StatusMessage;
    std::optional<std::string> RequestID;
    // The response element's name ("EmployeeQueryRs").
    std::string Type;
    // The answer to a list query asked a page at a time: how many objects
    // are still to come after this page, and the iterator that a Continue
    // names to get them.
    std::optional<int> iteratorRemainingCount;
    std::optional<std::string> iteratorID;

    // IHostRet, ICompanyRet, IEmployeeRetList, IReportRet or IVendorRetList;
    // nullptr when the response carries none.
    const IQBBase* Detail() const { return detail_.get(); }
    template <class T>
    const T* DetailAs() const {
        return dynamic_cast<const T*>(detail_.get());
    }
    void setDetail(std::shared_ptr<const IQBBase> detail) { detail_ = std::move(detail); }

private:
    std::shared_ptr<const IQBBase> detail_;
};

class IResponseList {
public:
    int Count() const { return static_cast<int>(responses_.size()); }
    // Indexes from 0; throws std::out_of_range past the end.
    const IResponse& GetAt(int index) const;
    void add(IResponse response) { responses_.push_back(std::move(response)); }
    // Not of the SDK: lets go of a response's objects once they are read
    // (its status stays); a long list need not be held while the rest of
    // a load runs. Throws std::out_of_range past the end.
    void DropDetail(int index);

private:
    std::vector<IResponse> responses_;
};

// Not of the SDK: the rows of the report that answers the response
// numbered `response` (from 0) in its set, a batch at a time
// (ReportRowBatch).
using ResponseRowBatch = std::function<void(int response, const IReportRet& report, int first)>;

class IMsgSetResponse {
public:
    IResponseList ResponseList;
    // Not of the SDK: the size of the response document in bytes, which
    // tells how large the next request's answer may be.
    std::size_t Bytes = 0;

    // Reads a qbXML response document. Throws QBError (a parse failure of
    // the response) when it is not a qbXML response or a status is missing.
    static IMsgSetResponse fromXml(std::string_view xml);
    // The same of a document that may be in a temporary file: its report
    // rows are read from the file a piece at a time.
    static IMsgSetResponse fromDocument(const ResponseDocument& doc);
    // The same, spending `doc`: an answer in memory without a report (the
    // company and the lists) is parsed where its text lies, without a copy.
    static IMsgSetResponse fromDocument(ResponseDocument&& doc);
    // The same, each report's rows handed to `rows` a batch at a time as
    // they are read and none kept: an answer of a large payroll is never
    // held whole. An error thrown by `rows` ends the reading as a damaged
    // answer would.
    static IMsgSetResponse fromDocument(ResponseDocument&& doc, const ResponseRowBatch& rows);
};

}  // namespace taxloom::qbfc
