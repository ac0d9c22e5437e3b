#include "platform/qbwc/WebConnectorProcessor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBError.h"
#include "platform/qbfc/XmlChunks.h"
#include "platform/qbwc/AnswerText.h"
#include "platform/qbwc/ListIterators.h"

namespace taxloom::qbwc {

namespace {

using qbfc::QBError;
namespace hr = qbfc::hr;

constexpr std::array<std::string_view, 5> kQueries = {"HostQueryRq", "CompanyQueryRq", "EmployeeQueryRq",
                                                      "PayrollDetailReportQueryRq", "VendorQueryRq"};

}  // namespace

void CheckQueriesOnly(const std::string& requestXml) {
    pugi::xml_document doc;
    try {
        qbfc::xmlchunks::parseDocument(doc, requestXml);
    } catch (const std::exception& e) {
        throw QBError(hr::kRequestParseError, e.what());
    }
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "QBXML") throw QBError(hr::kRequestParseError, "not a qbXML request");
    int sets = 0;
    for (pugi::xml_node set : root.children()) {
        if (set.type() != pugi::node_element) continue;
        if (std::string_view(set.name()) != "QBXMLMsgsRq" || ++sets > 1)
            throw QBError(hr::kRequestParseError,
                          "only one set of queries is sent to QuickBooks, not <" + std::string(set.name()) + ">");
        for (pugi::xml_node rq : set.children()) {
            if (rq.type() != pugi::node_element) continue;
            std::string_view name = rq.name();
            if (std::find(kQueries.begin(), kQueries.end(), name) == kQueries.end())
                throw QBError(hr::kRequestParseError, "Taxloom only reads from QuickBooks: the request <" +
                                                          std::string(name) + "> is not sent");
        }
    }
    if (sets == 0) throw QBError(hr::kRequestParseError, "no QBXMLMsgsRq in the request");
}

namespace {

// The only request of a request document when it is the payroll report of a
// period of more than one day (which can be asked for in halves); the
// period's first day and last day, else nothing.
std::optional<std::pair<qbfc::QBDate, qbfc::QBDate>> reportPeriodOf(const std::string& requestXml) {
    pugi::xml_document doc;
    if (!doc.load_string(requestXml.c_str())) return std::nullopt;
    pugi::xml_node only;
    for (pugi::xml_node rq : doc.child("QBXML").child("QBXMLMsgsRq").children()) {
        if (rq.type() != pugi::node_element) continue;
        if (only) return std::nullopt;
        only = rq;
    }
    if (!only || std::string_view(only.name()) != "PayrollDetailReportQueryRq") return std::nullopt;
    pugi::xml_node period = only.child("ReportPeriod");
    auto from = qbfc::QBDate::parse(period.child_value("FromReportDate"));
    auto to = qbfc::QBDate::parse(period.child_value("ToReportDate"));
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
}

// "EmployeeQueryRq", the requests of a request document by name.
std::string requestNames(const std::string& requestXml) {
    pugi::xml_document doc;
    std::string names;
    if (doc.load_string(requestXml.c_str()))
        for (pugi::xml_node rq : doc.child("QBXML").child("QBXMLMsgsRq").children())
            if (rq.type() == pugi::node_element) names += (names.empty() ? "" : ", ") + std::string(rq.name());
    return names.empty() ? "a request" : names;
}

}  // namespace

// The session's responses, each as its length and its bytes, in a
// temporary file.
struct WebConnectorProcessor::Spool {
    explicit Spool(const std::filesystem::path& folder) : file(std::make_shared<qbfc::TempFile>(folder)) {}
    std::shared_ptr<qbfc::TempFile> file;
};

std::string SpoolLine(std::uint64_t bytes, const std::filesystem::path& folder) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / (1u << 20));
    return std::string("QuickBooks' answers (") + size +
           ") are kept for Save Responses in a temporary file without a name in " + folder.string() +
           "; it is deleted when the Load window closes, another load starts or Taxloom ends.";
}

WebConnectorProcessor::WebConnectorProcessor(WebConnectorOptions options) : options_(std::move(options)) {}

std::size_t WebConnectorProcessor::reportPartBytes() const {
    return std::max<std::size_t>(1, std::min(options_.reportPartBytes, options_.service.maxRequestBytes));
}

void WebConnectorProcessor::keep(const qbfc::ResponseDocument& response) {
    try {
        const std::uint64_t size = response.size();
        spool_->file->append(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        if (response.inMemory()) return spool_->file->append(response.text());
        // A piece at a time: a large answer is never whole in memory.
        std::string piece;
        for (std::uint64_t at = 0; at < size; at += piece.size()) {
            response.read(at, std::size_t(1) << 20, piece);
            if (piece.empty()) throw std::runtime_error("the answer's file ended early");
            spool_->file->append(piece);
        }
    } catch (const std::runtime_error&) {
        throw QBError(hr::kUnexpected, "the responses of the session could not be kept in a temporary file");
    }
}

std::vector<qbfc::ResponseDocument> WebConnectorProcessor::responses() const {
    std::vector<qbfc::ResponseDocument> out;
    if (!spool_) return out;
    const std::uint64_t end = spool_->file->size();
    std::string sizeText;
    for (std::uint64_t at = 0; at < end;) {
        spool_->file->read(at, sizeof(std::uint64_t), sizeText);
        std::uint64_t size = 0;
        if (sizeText.size() != sizeof size)
            throw std::runtime_error("the responses of the session could not be read back");
        std::memcpy(&size, sizeText.data(), sizeof size);
        at += sizeof size;
        if (size > end - at) throw std::runtime_error("the responses of the session could not be read back");
        out.emplace_back(spool_->file, at, size);
        at += size;
    }
    return out;
}

void WebConnectorProcessor::saveResponses(const std::filesystem::path& file) const {
    SaveCompanyData(responses(), file);
}

WebConnectorProcessor::~WebConnectorProcessor() {
    if (service_) service_->stop();
}

std::string WebConnectorProcessor::url() const { return service_ ? service_->url() : std::string(); }

void WebConnectorProcessor::openConnection(const std::string&, const std::string&) {
    if (service_) throw QBError(hr::kUnexpected, "the connection is already open");
    auto service = std::make_unique<Service>(options_.service);
    try {
        service->start();
    } catch (const std::exception& e) {
        throw QBError(hr::kUnexpected, std::string("The Web Connector service could not start: ") + e.what());
    }
    service_ = std::move(service);
    try {
        spool_ = std::make_unique<Spool>(options_.service.tempFolder);
    } catch (const std::runtime_error& e) {
        throw QBError(hr::kUnexpected, std::string("no temporary file for the responses of the session: ") + e.what());
    }
    if (options_.listening) options_.listening(service_->url());
}

void WebConnectorProcessor::beginSession(const std::string&, qbfc::ENOpenMode) {
    if (!service_) throw QBError(hr::kUnexpected, "BeginSession before OpenConnection");
    if (session_) throw QBError(hr::kUnexpected, "a session is already under way");
    companyFile_ = service_->waitForConnector(options_.idle, options_.connectTimeout);
    session_ = true;
    abandoned_ = false;
}

std::string WebConnectorProcessor::currentCompanyFileName() {
    if (!session_) throw QBError(hr::kUnexpected, "no session");
    return companyFile_;
}

std::string WebConnectorProcessor::processRequest(const std::string& requestXml) {
    return processRequestDocument(requestXml).wholeText();
}

qbfc::ResponseDocument WebConnectorProcessor::processRequestDocument(const std::string& requestXml) {
    return processRequestArriving(requestXml, {});
}

qbfc::ResponseDocument WebConnectorProcessor::processRequestArriving(
    const std::string& requestXml, const std::function<void(std::uint64_t)>& arrived) {
    if (!session_) throw QBError(hr::kUnexpected, "ProcessRequest without a session");
    CheckQueriesOnly(requestXml);
    if (ahead_) {
        const bool same = *ahead_ == requestXml;
        ahead_.reset();
        if (same) return fetch(requestXml, true, arrived);
        // Another request than the one sent ahead: its answer is waited for
        // and let go, unkept.
        try {
            service_->receiveDocument(options_.idle);
        } catch (const qbfc::AnswerTooLarge&) {
        }
    }
    ListIteration lists(requestXml, options_.listPageSize);
    if (!lists.iterates()) return fetch(requestXml, false, arrived);
    std::vector<std::string> pages;
    std::optional<std::string> request = lists.firstRequest();
    while (request) {
        std::string answer = fetch(*request, false).wholeText();
        try {
            request = lists.next(answer);
        } catch (const QBError& e) {
            // The session ends: the Web Connector is told it failed.
            service_->abandon(e.what());
            throw;
        }
        pages.push_back(std::move(answer));
    }
    // A list's answer is made here, from its pages.
    auto made = [&](qbfc::ResponseDocument answer) {
        if (arrived) arrived(answer.size());
        return answer;
    };
    if (pages.size() == 1) return made(qbfc::ResponseDocument(std::move(pages.back())));
    // A list in several pages: joined as the company data file of these
    // responses joins it, and the request answered from that.
    std::unique_ptr<qbfc::CompanyData> joined;
    try {
        joined = qbfc::CompanyData::parse(CompanyDataFromResponses(pages), companyFile_);
    } catch (const std::exception& e) {
        const std::string why = std::string("QuickBooks' pages of a list cannot be joined: ") + e.what();
        service_->abandon(why);
        throw QBError(hr::kUnexpected, why);
    }
    return made(qbfc::ResponseDocument(qbfc::AnswerRequest(*joined, requestXml)));
}

void WebConnectorProcessor::sendAhead(const std::string& requestXml) {
    if (!session_) throw QBError(hr::kUnexpected, "SendAhead without a session");
    if (ahead_) return;
    CheckQueriesOnly(requestXml);
    if (ListIteration(requestXml, options_.listPageSize).iterates() || ContinuesIterator(requestXml)) return;
    service_->send(requestXml);
    ahead_ = requestXml;
}

qbfc::ResponseDocument WebConnectorProcessor::fetch(const std::string& request, bool sent,
                                                    const std::function<void(std::uint64_t)>& arrived) {
    qbfc::ResponseDocument answer;
    try {
        if (!sent) service_->send(request);
        answer = service_->receiveDocument(options_.idle);
    } catch (const qbfc::AnswerTooLarge& e) {
        const auto period = reportPeriodOf(request);
        // The import asks for the period in halves.
        if (period && period->first.key() < period->second.key()) throw;
        std::string why = e.what();
        if (period)
            why = "The payroll report of one day, " + period->first.toString() +
                  ", cannot be asked for in smaller parts. " + why;
        service_->abandon(why);
        throw QBError(hr::kUnexpected, why);
    }
    // QuickBooks may work on the next request while this answer is checked
    // and kept; an answer that fails its check fails the load all the same.
    if (arrived) arrived(answer.size());
    try {
        CheckAnswerText(answer, "QuickBooks' answer to " + requestNames(request));
    } catch (const std::runtime_error& e) {
        const std::string why = std::string(e.what()) + "; nothing was loaded.";
        service_->abandon(why);
        throw QBError(hr::kUnexpected, why);
    }
    keep(answer);
    return answer;
}

// The Web Connector learns the reason at its next call (getLastError), and
// is never told that Taxloom has the data it asked for.
void WebConnectorProcessor::abandonSession(const std::string& reason) {
    if (!session_ || abandoned_) return;
    abandoned_ = true;
    service_->abandon(reason);
}

void WebConnectorProcessor::endSession() {
    if (!session_) throw QBError(hr::kUnexpected, "EndSession without a session");
    session_ = false;
    if (!abandoned_) service_->finish();
}

void WebConnectorProcessor::closeConnection() {
    if (!service_) throw QBError(hr::kUnexpected, "CloseConnection without a connection");
    if (session_) {
        // Closed without ending: the import stopped part-way.
        session_ = false;
        service_->abandon(qbfc::kStoppedLoad);
    } else {
        service_->waitForClose(options_.idle, options_.closeWait);
    }
    // A session that failed: the Web Connector asks getLastError and closes,
    // and its user reads the reason there too.
    service_->waitForEndedClose(options_.idle, options_.closeWait);
    service_->stop();
    service_.reset();
    if (options_.log && spool_) options_.log(SpoolLine(spool_->file->size(), spool_->file->folder()));
}

}  // namespace taxloom::qbwc
