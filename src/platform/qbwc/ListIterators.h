#pragma once
// Long lists through the Web Connector in pages. A list of thousands of
// employees or vendors answered in one response makes one huge SOAP call
// that the Web Connector and QuickBooks hold whole in memory; qbXML's
// iterators (since qbXML 5.0) answer it a page at a time instead:
//
//   <EmployeeQueryRq requestID="2" iterator="Start"><MaxReturned>500</MaxReturned>...
//   <EmployeeQueryRs ... iteratorRemainingCount="1200" iteratorID="{...}">  (500 of them)
//   <EmployeeQueryRq requestID="2" iterator="Continue" iteratorID="{...}">...
//   <EmployeeQueryRs ... iteratorRemainingCount="700" iteratorID="{...}">   (the next 500)
//   ... until iteratorRemainingCount is 0.
//
// The import may page a list itself (the employees, each page written as
// it arrives): its Start and each Continue then pass through as they are.
// A list the import asks for whole, ListIteration pages here: it turns the
// employee and vendor queries of one request document into iterators and,
// from each response, makes the request for the next pages of every list
// not yet whole. Those pages are joined by the company data file's reader
// (CompanyFile.h), which reads a list in several responses as one.
#include <optional>
#include <string>
#include <vector>

namespace taxloom::qbwc {

// Objects of one list in one response: a few hundred kilobytes of qbXML.
inline constexpr int kListPageSize = 500;

// Whether a query of the request document continues an iterator: its
// answer is a page that is gone from QuickBooks once given, so it is never
// asked for ahead of its turn.
bool ContinuesIterator(const std::string& requestXml);

class ListIteration {
public:
    // `requestXml` a request document CheckQueriesOnly accepted. Its
    // employee and vendor list queries (those that name no ListID, FullName
    // or MaxReturned of their own) become iterators of `pageSize` objects,
    // unless a query of the document starts or continues an iterator of its
    // own: such a document is sent as it stands, each of its answers
    // reaching the caller as QuickBooks gave it. Throws qbfc::QBError for a
    // document that does not read.
    ListIteration(const std::string& requestXml, int pageSize);

    // Whether any list of the request is iterated.
    bool iterates() const { return !lists_.empty(); }
    // The request to send first: the import's own, its lists started as
    // iterators.
    const std::string& firstRequest() const { return first_; }

    // Reads the response to the last request sent and returns the request
    // for the next pages, or nothing once every list is whole. A list whose
    // first page answers with a status other than 0 is whole: the status
    // reaches the import with the rest of the responses. Throws
    // qbfc::QBError with the reason when a later page of a list answers
    // with a status other than 0, or an iterator does not count down.
    std::optional<std::string> next(const std::string& responseXml);

private:
    struct List {
        std::string query;         // the started query element, as text
        std::string rs;            // "EmployeeQueryRs"
        std::string label;         // "employee list"
        long long remaining = -1;  // -1: not yet answered
        std::string iteratorID;
    };
    std::vector<List> lists_;
    // For each request element of the last request sent, in order: the
    // list it asks for, or -1.
    std::vector<int> sent_;
    std::string first_, version_, onError_;
    int pageSize_;
    bool started_ = false;
};

}  // namespace taxloom::qbwc
