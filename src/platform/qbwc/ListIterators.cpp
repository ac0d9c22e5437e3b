#include "platform/qbwc/ListIterators.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include <pugixml.hpp>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbwc {

namespace {

using qbfc::QBError;
namespace hr = qbfc::hr;

// The lists that can be long, and what the user calls them.
const char* labelOf(std::string_view rq) {
    if (rq == "EmployeeQueryRq") return "employee list";
    if (rq == "VendorQueryRq") return "vendor list";
    return nullptr;
}

std::optional<long long> number(const pugi::xml_attribute& a) {
    std::string_view v = a.value();
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (!a || v.empty() || ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

std::string text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

ListIteration::ListIteration(const std::string& requestXml, int pageSize) : pageSize_(pageSize) {
    pugi::xml_document doc;
    try {
        qbfc::xmlchunks::parseDocument(doc, requestXml);
    } catch (const std::exception& e) {
        throw QBError(hr::kRequestParseError, e.what());
    }
    version_ = qbfc::xmlchunks::qbxmlVersion(doc);
    pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRq");
    onError_ = msgs.attribute("onError").value();
    // A caller that pages a list itself reads each page as it comes: the
    // document goes as it stands. Paging its other lists here would answer
    // it from their joined pages, where its own iterator is not QuickBooks'.
    bool callerPages = false;
    for (pugi::xml_node rq : msgs.children())
        callerPages = callerPages || (rq.type() == pugi::node_element && rq.attribute("iterator"));
    for (pugi::xml_node rq : msgs.children()) {
        if (rq.type() != pugi::node_element) continue;
        const char* label = labelOf(rq.name());
        // A query for named objects, of a size of its own, or iterated by
        // the caller is sent as it stands.
        if (!label || callerPages || rq.child("ListID") || rq.child("FullName") || rq.child("MaxReturned")) {
            sent_.push_back(-1);
            continue;
        }
        rq.append_attribute("iterator") = "Start";
        // MaxReturned stands first among the filters.
        rq.prepend_child("MaxReturned").text().set(pageSize_);
        std::ostringstream query;
        rq.print(query, "", pugi::format_raw, pugi::encoding_utf8);
        sent_.push_back(static_cast<int>(lists_.size()));
        const std::string name = rq.name();
        lists_.push_back({query.str(), name.substr(0, name.size() - 2) + "Rs", label, -1, {}});
    }
    first_ = iterates() ? text(doc) : requestXml;
}

bool ContinuesIterator(const std::string& requestXml) {
    pugi::xml_document doc;
    if (!doc.load_string(requestXml.c_str())) return false;
    for (pugi::xml_node rq : doc.child("QBXML").child("QBXMLMsgsRq").children())
        if (std::string_view(rq.attribute("iterator").value()) == "Continue") return true;
    return false;
}

std::optional<std::string> ListIteration::next(const std::string& responseXml) {
    const bool firstPage = !started_;
    started_ = true;
    auto fail = [](const std::string& why) -> QBError {
        return QBError(hr::kUnexpected, why + " Nothing was loaded.");
    };
    // The payroll report beside the lists is passed over unread.
    std::vector<qbfc::xmlchunks::Span> spans;
    pugi::xml_document doc;
    try {
        std::string skeleton = qbfc::xmlchunks::cutElements(responseXml, "ReportData", spans);
        qbfc::xmlchunks::parseDocument(doc, skeleton);
    } catch (const std::exception& e) {
        // The first response goes to the import as it came, which tells
        // what is wrong with it; a later page has no such reader.
        if (firstPage) return std::nullopt;
        throw fail(std::string("QuickBooks' answer for the next page of a list cannot be read: ") + e.what() + ".");
    }
    std::vector<pugi::xml_node> answers;
    for (pugi::xml_node rs : doc.child("QBXML").child("QBXMLMsgsRs").children())
        if (rs.type() == pugi::node_element) answers.push_back(rs);

    for (std::size_t i = 0; i < sent_.size(); ++i) {
        if (sent_[i] < 0) continue;
        List& list = lists_[static_cast<std::size_t>(sent_[i])];
        if (i >= answers.size() || answers[i].name() != list.rs) {
            // QuickBooks stopped at an earlier request's error: the import
            // reads that error from the first response.
            if (firstPage) {
                list.remaining = 0;
                continue;
            }
            throw fail("QuickBooks did not answer the request for the next page of the " + list.label + ".");
        }
        const pugi::xml_node rs = answers[i];
        const auto status = number(rs.attribute("statusCode"));
        if (status != 0) {
            if (firstPage) {
                list.remaining = 0;
                continue;
            }
            throw fail("QuickBooks stopped sending the " + list.label + " part-way: Status Code: " +
                       rs.attribute("statusCode").value() + " Severity: " + rs.attribute("statusSeverity").value() +
                       " Message: " + rs.attribute("statusMessage").value() + ".");
        }
        const auto remaining = number(rs.attribute("iteratorRemainingCount"));
        if (!remaining || *remaining < 0)
            throw fail("QuickBooks answered a page of the " + list.label +
                       " without saying how much of it remains (iteratorRemainingCount).");
        if (!firstPage && *remaining >= list.remaining)
            throw fail("QuickBooks' pages of the " + list.label + " do not count down (iteratorRemainingCount " +
                       std::to_string(list.remaining) + ", then " + std::to_string(*remaining) + ").");
        list.remaining = *remaining;
        if (list.remaining > 0) {
            list.iteratorID = rs.attribute("iteratorID").value();
            if (list.iteratorID.empty())
                throw fail("QuickBooks answered a page of the " + list.label + " without its iteratorID.");
        }
    }

    // The next page of every list not yet whole, in one request.
    pugi::xml_document rq;
    qbfc::xmlchunks::prependQbxmlProlog(rq, version_);
    pugi::xml_node msgs = rq.append_child("QBXML").append_child("QBXMLMsgsRq");
    if (!onError_.empty()) msgs.append_attribute("onError") = onError_.c_str();
    sent_.clear();
    for (std::size_t l = 0; l < lists_.size(); ++l) {
        if (lists_[l].remaining <= 0) continue;
        pugi::xml_document started;
        started.load_string(lists_[l].query.c_str());
        pugi::xml_node q = msgs.append_copy(started.document_element());
        q.attribute("iterator").set_value("Continue");
        q.append_attribute("iteratorID") = lists_[l].iteratorID.c_str();
        sent_.push_back(static_cast<int>(l));
    }
    if (sent_.empty()) return std::nullopt;
    return text(rq);
}

}  // namespace taxloom::qbwc
