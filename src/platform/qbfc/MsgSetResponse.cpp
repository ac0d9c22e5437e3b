#include "platform/qbfc/MsgSetResponse.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>
#include <stdexcept>

#include <pugixml.hpp>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RetXml.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc {

const IResponse& IResponseList::GetAt(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("response index out of range");
    return responses_[static_cast<size_t>(index)];
}

void IResponseList::DropDetail(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("response index out of range");
    responses_[static_cast<size_t>(index)].setDetail(nullptr);
}

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Reads a report's rows cut out of the document; `response`: the index of
// its response in the set.
using ReadReport = std::function<void(const pugi::xml_node& reportRet, IReportRet& report, int response)>;

// A record with a field it is read by written twice: which of the two is
// QuickBooks' cannot be told.
const pugi::xml_node& once(const pugi::xml_node& record) {
    if (pugi::xml_node twice = retxml::repeatedField(record))
        throw std::runtime_error("a second <" + std::string(twice.name()) + "> in a <" + record.name() +
                                 ">, where QuickBooks writes one: the answer is damaged");
    return record;
}

std::shared_ptr<const IQBBase> readDetail(const pugi::xml_node& rs, std::string_view type, int index,
                                          const ReadReport& readReport) {
    if (type == "HostQueryRs") {
        if (pugi::xml_node n = rs.child("HostRet")) return std::make_shared<IHostRet>(retxml::readHost(once(n)));
        return nullptr;
    }
    if (type == "CompanyQueryRs") {
        if (pugi::xml_node n = rs.child("CompanyRet"))
            return std::make_shared<ICompanyRet>(retxml::readCompany(once(n)));
        return nullptr;
    }
    if (type == "EmployeeQueryRs") {
        if (!rs.child("EmployeeRet")) return nullptr;
        auto list = std::make_shared<IEmployeeRetList>();
        for (pugi::xml_node n : rs.children("EmployeeRet")) list->add(retxml::readEmployee(once(n)));
        return list;
    }
    if (type == "VendorQueryRs") {
        if (!rs.child("VendorRet")) return nullptr;
        auto list = std::make_shared<IVendorRetList>();
        for (pugi::xml_node n : rs.children("VendorRet")) list->add(retxml::readVendor(once(n)));
        return list;
    }
    if (endsWith(type, "ReportQueryRs")) {
        pugi::xml_node n = rs.child("ReportRet");
        if (!n) return nullptr;
        auto report = std::make_shared<IReportRet>();
        readReport(n, *report, index);
        return report;
    }
    return nullptr;
}

}  // namespace

namespace {

// QuickBooks answers with one <QBXML> and nothing after it, and with no
// document type (whose entities would change what a name reads): either is
// an answer changed on its way, which the parser would pass over unseen.
// The text is looked at before it is parsed (the parse reuses its bytes);
// what is wrong is told after the parse, in this order, so that bad XML
// still speaks first.
class WholeCheck {
public:
    WholeCheck(const std::string& skeleton, const std::vector<xmlchunks::Span>& spans) : spans_(spans) {
        doctype_ = skeleton.find("<!DOCTYPE");
        const std::size_t end = skeleton.rfind("</QBXML");
        const std::size_t gt = end == std::string::npos ? end : skeleton.find('>', end);
        after_ = gt == std::string::npos ? gt : skeleton.find_first_not_of(" \t\r\n", gt + 1);
    }

    void check(const pugi::xml_document& doc) const {
        if (doctype_ != std::string::npos)
            damaged(doctype_, "a document type declaration, which QuickBooks never writes");
        int elements = 0;
        for (pugi::xml_node n : doc.children())
            if (n.type() == pugi::node_element && ++elements == 2)
                damaged(static_cast<std::size_t>(std::max<std::ptrdiff_t>(n.offset_debug() - 1, 0)),
                        "a second element <" + std::string(n.name()) + "> after the answer's end");
        if (after_ != std::string::npos) damaged(after_, "text after </QBXML>, where the answer ends");
    }

private:
    [[noreturn]] void damaged(std::size_t at, const std::string& what) const {
        throw std::runtime_error("byte " + std::to_string(xmlchunks::originalOffset(spans_, at)) + ": " + what +
                                 ": the answer is damaged");
    }
    const std::vector<xmlchunks::Span>& spans_;
    std::size_t doctype_ = std::string::npos, after_ = std::string::npos;
};

// A status attribute's whole number; anything else names the attribute
// and its text.
int wholeNumber(const std::string& type, const pugi::xml_attribute& a) {
    std::string_view text = a.value();
    int value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        throw std::runtime_error(type + " with " + a.name() + " \"" + std::string(text) + "\"");
    return value;
}

// The response set of a document whose report rows were cut out
// (`skeleton`, the cuts at `spans`), `readReport` reading them. A response
// that cannot be read is named, with the byte where bad XML stands. The
// skeleton is parsed where it lies, so a long list's text is not held
// twice while its objects are made; it is spent by the call.
IMsgSetResponse readSet(std::string& skeleton, const std::vector<xmlchunks::Span>& spans,
                        const ReadReport& readReport) {
    IMsgSetResponse set;
    try {
        const WholeCheck whole(skeleton, spans);
        pugi::xml_document doc;
        try {
            xmlchunks::parseDocumentInPlace(doc, skeleton);
        } catch (const xmlchunks::XmlError& e) {
            throw std::runtime_error("byte " + std::to_string(xmlchunks::originalOffset(spans, e.offset())) + ": " +
                                     e.what());
        }
        whole.check(doc);
        pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRs");
        if (!msgs) throw std::runtime_error("not a qbXML response (no QBXMLMsgsRs)");
        for (pugi::xml_node rs : msgs.children()) {
            if (rs.type() != pugi::node_element) continue;
            std::string_view type = rs.name();
            if (!endsWith(type, "Rs")) continue;
            IResponse response;
            response.Type = std::string(type);
            pugi::xml_attribute code = rs.attribute("statusCode");
            if (!code) throw std::runtime_error(response.Type + " without statusCode");
            response.StatusCode = wholeNumber(response.Type, code);
            // A count that is not a whole number cannot tell whether a page
            // is the last: the list could end early without a word.
            if (pugi::xml_attribute left = rs.attribute("iteratorRemainingCount")) {
                response.iteratorRemainingCount = wholeNumber(response.Type, left);
                if (*response.iteratorRemainingCount < 0)
                    throw std::runtime_error(response.Type + " with iteratorRemainingCount \"" + left.value() + "\"");
            }
            if (pugi::xml_attribute it = rs.attribute("iteratorID")) response.iteratorID = std::string(it.value());
            response.StatusSeverity = rs.attribute("statusSeverity").value();
            response.StatusMessage = rs.attribute("statusMessage").value();
            if (pugi::xml_attribute id = rs.attribute("requestID")) response.RequestID = std::string(id.value());
            try {
                response.setDetail(readDetail(rs, type, set.ResponseList.Count(), readReport));
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                throw std::runtime_error(
                    "the <" + response.Type + ">" +
                    (response.RequestID ? " answering request " + *response.RequestID : std::string()) + ": " +
                    e.what());
            }
            set.ResponseList.add(std::move(response));
        }
    } catch (const QBError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;  // reported as lack of memory by the session manager
    } catch (const std::exception& e) {
        throw QBError(hr::kUnexpected, std::string("unreadable qbXML response: ") + e.what());
    }
    return set;
}

// The report rows are cut out and read in pieces; the rest is small. With
// `rows`, they are handed there a batch at a time.
template <class Source>
IMsgSetResponse readCut(const Source& source, const ResponseRowBatch& rows = {}) {
    std::vector<xmlchunks::Span> spans;
    std::string skeleton;
    try {
        skeleton = xmlchunks::cutElements(source, "ReportData", spans);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const xmlchunks::XmlError& e) {
        throw QBError(hr::kUnexpected,
                      "unreadable qbXML response: byte " + std::to_string(e.offset()) + ": " + std::string(e.what()));
    } catch (const std::exception& e) {
        throw QBError(hr::kUnexpected, std::string("unreadable qbXML response: ") + e.what());
    }
    return readSet(skeleton, spans, [&](const pugi::xml_node& n, IReportRet& report, int response) {
        ReportRowBatch batch;
        if (rows) batch = [&](const IReportRet& r, int first) { rows(response, r, first); };
        const ReportRowBatch* batches = rows ? &batch : nullptr;
        if constexpr (std::is_same_v<Source, std::string_view>) retxml::readReport(n, report, source, &spans, batches);
        else retxml::readReport(n, report, source, spans, batches);
    });
}

}  // namespace

IMsgSetResponse IMsgSetResponse::fromXml(std::string_view xml) { return readCut(xml); }

IMsgSetResponse IMsgSetResponse::fromDocument(const ResponseDocument& doc) {
    if (doc.inMemory()) return fromXml(doc.text());
    return readCut(doc);
}

IMsgSetResponse IMsgSetResponse::fromDocument(ResponseDocument&& doc, const ResponseRowBatch& rows) {
    if (!rows) return fromDocument(std::move(doc));
    if (doc.inMemory()) return readCut(std::string_view(doc.text()), rows);
    return readCut(static_cast<const ResponseDocument&>(doc), rows);
}

IMsgSetResponse IMsgSetResponse::fromDocument(ResponseDocument&& doc) {
    // Only a report is cut out of an answer; without one the cut would
    // give a copy of the whole text, which is read as it stands instead.
    if (!doc.inMemory() || doc.text().find("<Report") != std::string::npos) return fromDocument(doc);
    std::string text = doc.takeText();
    const std::vector<xmlchunks::Span> none;
    return readSet(text, none, [](const pugi::xml_node&, IReportRet&, int) {
        throw std::logic_error("a report in an answer that has none");
    });
}

}  // namespace taxloom::qbfc
