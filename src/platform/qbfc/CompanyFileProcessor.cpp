#include "platform/qbfc/CompanyFileProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <numeric>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include <pugixml.hpp>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/TempFile.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc {

namespace {

void openRs(std::string& out, const char* name, const pugi::xml_node& request, int code, const char* severity,
            const std::string& message, bool selfClosing, const std::string& iteratorAttributes = {}) {
    out += '<';
    out += name;
    if (pugi::xml_attribute id = request.attribute("requestID")) {
        out += " requestID=\"";
        appendXmlEscaped(out, id.value());
        out += '"';
    }
    out += " statusCode=\"" + std::to_string(code) + "\" statusSeverity=\"" + severity + "\" statusMessage=\"";
    appendXmlEscaped(out, message);
    out += '"';
    out += iteratorAttributes;
    out += selfClosing ? "/>\n" : ">\n";
}

void closeRs(std::string& out, const char* name) {
    out += "</";
    out += name;
    out += ">\n";
}

void appendNode(std::string& out, const pugi::xml_node& node) {
    struct StringWriter : pugi::xml_writer {
        std::string& out;
        explicit StringWriter(std::string& o) : out(o) {}
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } w(out);
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    out += '\n';
}

std::string rsName(std::string_view rq) { return std::string(rq.substr(0, rq.size() - 2)) + "Rs"; }

std::string iteratorAttributes(std::size_t remaining, const std::string& id) {
    std::string s = " iteratorRemainingCount=\"" + std::to_string(remaining) + '"';
    if (!id.empty()) {
        s += " iteratorID=\"";
        appendXmlEscaped(s, id);
        s += '"';
    }
    return s;
}

}  // namespace

// A session keeps few lists open at once; a caller that starts more loses
// its oldest, so what it can hold is bounded.
constexpr std::size_t kOpenIteratorsMax = 64;

std::string SessionIterators::start(const Iterator& it) {
    if (open_.size() >= kOpenIteratorsMax) {
        auto oldest = std::min_element(open_.begin(), open_.end(),
                                       [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
        open_.erase(oldest);
    }
    if (started_ == 0) {
        std::random_device random;
        seed_ = (std::uint64_t(random()) << 32) | random();
    }
    ++started_;
    char id[48];
    std::snprintf(id, sizeof id, "{%08X-%04X-4%03X-8%03X-%012llX}", static_cast<unsigned>(seed_ >> 32),
                  static_cast<unsigned>((seed_ >> 16) & 0xFFFF), static_cast<unsigned>((seed_ >> 4) & 0xFFF),
                  static_cast<unsigned>(seed_ & 0xF), static_cast<unsigned long long>(started_ & 0xFFFFFFFFFFFFull));
    Iterator stored = it;
    stored.serial = started_;
    open_[id] = stored;
    return id;
}

SessionIterators::Iterator* SessionIterators::find(const std::string& id) {
    auto it = open_.find(id);
    return it == open_.end() ? nullptr : &it->second;
}

// A part answered ahead: its request, and once the thread is joined its
// answer or what answering it threw. Only the thread touches the answer and
// the error until it is joined.
struct CompanyFileProcessor::Ahead {
    std::string request;
    ResponseDocument answer;
    std::exception_ptr error;
    std::thread worker;
    void wait() {
        if (worker.joinable()) worker.join();
    }
    ~Ahead() { wait(); }
};

CompanyFileProcessor::CompanyFileProcessor() = default;
CompanyFileProcessor::CompanyFileProcessor(std::filesystem::path file) : file_(std::move(file)) {}
CompanyFileProcessor::~CompanyFileProcessor() { ahead_.reset(); }

const CompanyData* CompanyFileProcessor::data() {
    if (ahead_) ahead_->wait();
    return data_.get();
}

void CompanyFileProcessor::openConnection(const std::string&, const std::string&) {
    if (connected_) throw QBError(hr::kUnexpected, "the connection is already open");
    std::filesystem::path file;
    if (file_) {
        file = *file_;
    } else {
        const char* env = std::getenv(kEnvironmentVariable);
        if (!env || !*env)
            throw QBError(hr::kQuickBooksNotRunning,
                          std::string("QuickBooks is not running: no company file in ") + kEnvironmentVariable);
        file = env;
    }
    connectedFile_ = file;
    connected_ = true;
}

void CompanyFileProcessor::beginSession(const std::string& companyFile, ENOpenMode) {
    if (!connected_) throw QBError(hr::kUnexpected, "BeginSession before OpenConnection");
    if (data_) throw QBError(hr::kUnexpected, "a session is already under way");
    if (!std::filesystem::is_regular_file(connectedFile_))
        throw QBError(hr::kCompanyFileNotOpen, "the company file is not open: " + connectedFile_.string());
    std::unique_ptr<CompanyData> data;
    try {
        data = CompanyData::load(connectedFile_);
    } catch (const std::bad_alloc&) {
        throw QBError(hr::kOutOfMemory, "not enough memory to open " + connectedFile_.string());
    } catch (const std::exception& e) {
        // The file's own fault, with its place: never told as QuickBooks'.
        throw QBError(hr::kCompanyFileNotOpened, connectedFile_.string() + ": " + e.what());
    }
    if (!companyFile.empty() && companyFile != data->companyFileName() && companyFile != connectedFile_.string())
        throw QBError(hr::kCompanyFileNotOpened, "could not open the company file " + companyFile);
    data_ = std::move(data);
}

std::string CompanyFileProcessor::currentCompanyFileName() {
    if (!data_) throw QBError(hr::kUnexpected, "no session");
    return data_->companyFileName();
}

void CompanyFileProcessor::endSession() {
    if (!data_) throw QBError(hr::kUnexpected, "EndSession without a session");
    ahead_.reset();
    iterators_.clear();
    data_.reset();
}

void CompanyFileProcessor::closeConnection() {
    if (!connected_) throw QBError(hr::kUnexpected, "CloseConnection without a connection");
    ahead_.reset();
    iterators_.clear();
    data_.reset();
    connected_ = false;
}

namespace {

// Runs `answer`, telling its failures in QuickBooks' codes.
void Answering(const std::filesystem::path& file, const std::function<void()>& answer) {
    try {
        answer();
    } catch (const QBError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw QBError(hr::kOutOfMemory, "not enough memory to answer from " + file.string());
    } catch (const std::exception& e) {
        // The report's rows are read when it is first asked for: their
        // damage is the file's fault, with its place.
        throw QBError(hr::kCompanyFileNotOpened, file.string() + ": " + e.what());
    }
}

// The answer to `requestXml` as a document: a report's answer goes into a
// temporary file in `tempFolder` as it is written, a megabyte at a time
// (one day of a large payroll is hundreds of megabytes, which would
// otherwise be held whole, twice over as the string doubles); anything
// smaller stays in memory. Reads nothing of the processor, so that its
// thread can run it.
ResponseDocument AnswerDocument(const CompanyData& data, const std::filesystem::path& file,
                                const std::filesystem::path& tempFolder, const std::string& requestXml,
                                SessionIterators* iterators) {
    std::shared_ptr<TempFile> answerFile;
    const AnswerFlush flush = [&](std::string& text) {
        try {
            if (!answerFile) answerFile = std::make_shared<TempFile>(tempFolder);
            answerFile->append(text);
        } catch (const std::runtime_error& e) {
            // The disk's fault, never the company file's.
            throw QBError(hr::kUnexpected, std::string("QuickBooks' answer could not be set aside: ") + e.what());
        }
        text.clear();
    };
    std::string out;
    Answering(file, [&] {
        AnswerRequest(data, requestXml, iterators, out, flush);
        if (answerFile) flush(out);
    });
    if (!answerFile) return ResponseDocument(std::move(out));
    return ResponseDocument(std::shared_ptr<const TempFile>(std::move(answerFile)));
}

// Whether every message of the request asks for a payroll report, so that
// answering it touches nothing of the session but the company data. A
// request that cannot be read is answered (and refused) when it is asked.
bool AsksOnlyForReports(const std::string& requestXml) {
    pugi::xml_document doc;
    try {
        xmlchunks::parseDocument(doc, requestXml);
    } catch (const std::exception&) {
        return false;
    }
    bool any = false;
    for (pugi::xml_node request : doc.child("QBXML").child("QBXMLMsgsRq").children()) {
        if (request.type() != pugi::node_element) continue;
        if (std::string_view(request.name()) != "PayrollDetailReportQueryRq") return false;
        any = true;
    }
    return any;
}

}  // namespace

std::string CompanyFileProcessor::processRequest(const std::string& requestXml) {
    if (!data_) throw QBError(hr::kUnexpected, "ProcessRequest without a session");
    ahead_.reset();
    std::string out;
    Answering(connectedFile_, [&] { out = AnswerRequest(*data_, requestXml, &iterators_); });
    return out;
}

ResponseDocument CompanyFileProcessor::processRequestDocument(const std::string& requestXml) {
    if (!data_) throw QBError(hr::kUnexpected, "ProcessRequest without a session");
    if (std::unique_ptr<Ahead> ahead = std::move(ahead_)) {
        ahead->wait();
        if (ahead->request == requestXml) {
            if (ahead->error) std::rethrow_exception(ahead->error);
            return std::move(ahead->answer);
        }
    }
    return AnswerDocument(*data_, connectedFile_, tempFolder_, requestXml, &iterators_);
}

void CompanyFileProcessor::sendAhead(const std::string& requestXml) {
    if (!data_) throw QBError(hr::kUnexpected, "SendAhead without a session");
    if (ahead_ || !AsksOnlyForReports(requestXml)) return;
    auto ahead = std::make_unique<Ahead>();
    ahead->request = requestXml;
    // The thread gets its own copies of what it reads of the processor; the
    // company data is left to it alone until it is joined.
    try {
        ahead->worker = std::thread([a = ahead.get(), data = data_.get(), file = connectedFile_, folder = tempFolder_] {
            try {
                a->answer = AnswerDocument(*data, file, folder, a->request, nullptr);
            } catch (...) {
                a->error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return;  // no thread to be had: the part is answered when it is asked for
    }
    ahead_ = std::move(ahead);
}

namespace {

void answerReport(const CompanyData& data, const pugi::xml_node& request, std::string& out, bool& failed,
                  const AnswerFlush& flush);
void answerList(const CompanyData& data, CompanyData::List list, const pugi::xml_node& request, const std::string& rs,
                std::string& out, bool& failed, SessionIterators* iterators);

void answer(const CompanyData& data, const pugi::xml_node& request, std::string& out, bool& failed,
            SessionIterators* iterators, const AnswerFlush& flush) {
    std::string_view name = request.name();
    if (name.size() < 3 || name.substr(name.size() - 2) != "Rq")
        throw QBError(hr::kRequestParseError, "unexpected element <" + std::string(name) + "> in the request");
    std::string rs = rsName(name);
    // A response the file holds with a status other than 0 answers every
    // such request with that status, as QuickBooks answered it.
    if (const CompanyData::Status* status = data.failedStatus(rs)) {
        openRs(out, rs.c_str(), request, status->code, status->severity.c_str(), status->message, true);
        if (status->severity == "Error") failed = true;
        return;
    }
    auto single = [&](const pugi::xml_node& ret) {
        if (!ret) {
            openRs(out, rs.c_str(), request, 1, "Info", kStatusNoMatch, true);
            return;
        }
        openRs(out, rs.c_str(), request, 0, "Info", kStatusOk, false);
        appendNode(out, ret);
        closeRs(out, rs.c_str());
    };
    if (name == "HostQueryRq") {
        if (data.host()) {
            single(data.host());
        } else {
            openRs(out, rs.c_str(), request, 0, "Info", kStatusOk, false);
            out +=
                "<HostRet><ProductName>QuickBooks Desktop Pro 2021</ProductName><MajorVersion>31</MajorVersion>"
                "<MinorVersion>0</MinorVersion><Country>US</Country>";
            for (const char* v : {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "9.0", "10.0", "11.0", "12.0",
                                  "13.0", "14.0", "15.0"})
                out += std::string("<SupportedQBXMLVersion>") + v + "</SupportedQBXMLVersion>";
            out += "<IsAutomaticLogin>false</IsAutomaticLogin><QBFileMode>SingleUser</QBFileMode></HostRet>\n";
            closeRs(out, rs.c_str());
        }
    } else if (name == "CompanyQueryRq") {
        single(data.company());
    } else if (name == "EmployeeQueryRq") {
        answerList(data, CompanyData::List::Employees, request, rs, out, failed, iterators);
    } else if (name == "VendorQueryRq") {
        answerList(data, CompanyData::List::Vendors, request, rs, out, failed, iterators);
    } else if (name == "PayrollDetailReportQueryRq") {
        answerReport(data, request, out, failed, flush);
    } else {
        openRs(out, rs.c_str(), request, 3250, "Error",
               std::string(name) + " is not available from this company data file", true);
        failed = true;
    }
}

void answerList(const CompanyData& data, CompanyData::List list, const pugi::xml_node& request, const std::string& rs,
                std::string& out, bool& failed, SessionIterators* iterators) {
    auto refuse = [&](int code, const std::string& message) {
        openRs(out, rs.c_str(), request, code, "Error", message, true);
        failed = true;
    };
    pugi::xml_attribute iteratorAttribute = request.attribute("iterator");
    const std::string_view iterator = iteratorAttribute.value();
    if (iteratorAttribute && iterator != "Start" && iterator != "Continue") {
        refuse(3210, "The iterator field has an invalid value \"" + std::string(iterator) + "\"");
        return;
    }
    long max = -1;
    if (pugi::xml_node m = request.child("MaxReturned")) {
        max = std::strtol(m.child_value(), nullptr, 10);
        // A page of nothing would never end the list.
        if (iteratorAttribute && max < 1) {
            refuse(3210, "The MaxReturned field has an invalid value \"" + std::string(m.child_value()) + "\"");
            return;
        }
    }
    SessionIterators::Iterator it;
    it.list = list;
    const std::string id = iterator == "Continue" ? request.attribute("iteratorID").value() : "";
    if (iterator == "Continue") {
        // The filters are those the list was started with.
        SessionIterators::Iterator* open = iterators ? iterators->find(id) : nullptr;
        if (!open || open->list != list) {
            refuse(3170, kStatusIteratorLost);
            return;
        }
        it = *open;
    } else {
        std::string_view status = request.child("ActiveStatus").child_value();
        if (status.empty()) status = "ActiveOnly";
        if (status == "ActiveOnly") it.activeStatus = SessionIterators::kActiveOnly;
        else if (status == "InactiveOnly") it.activeStatus = SessionIterators::kInactiveOnly;
        else if (status == "All") it.activeStatus = SessionIterators::kAll;
        else {
            refuse(3210, "The ActiveStatus field has an invalid value \"" + std::string(status) + "\"");
            return;
        }
    }
    auto matches = [&](std::size_t i) {
        return it.activeStatus == SessionIterators::kAll ||
               data.isActive(list, i) == (it.activeStatus == SessionIterators::kActiveOnly);
    };
    const std::size_t count = data.count(list);
    if (iterator == "Start") {
        it.remaining = 0;
        for (std::size_t i = 0; i < count; ++i) it.remaining += matches(i) ? 1 : 0;
        // Without the session's iterators the list is handed out whole.
        if (!iterators) max = -1;
    }
    std::vector<std::size_t> chosen;
    std::size_t i = it.next;
    for (; i < count; ++i) {
        if (max >= 0 && static_cast<long>(chosen.size()) >= max) break;
        if (matches(i)) chosen.push_back(i);
    }
    if (!iteratorAttribute) {
        if (chosen.empty()) {
            openRs(out, rs.c_str(), request, 1, "Info", kStatusNoMatch, true);
            return;
        }
        openRs(out, rs.c_str(), request, 0, "Info", kStatusOk, false);
        data.appendObjects(list, chosen, out);
        closeRs(out, rs.c_str());
        return;
    }
    it.next = i;
    it.remaining -= chosen.size();
    if (chosen.empty()) {  // a Start that matches nothing
        openRs(out, rs.c_str(), request, 1, "Info", kStatusNoMatch, true, iteratorAttributes(0, {}));
        return;
    }
    std::string answeredId = id;
    if (iterator == "Start") {
        // A list handed out on its first page still has its iterator's id,
        // one that is already finished.
        if (iterators) answeredId = iterators->start(it);
        if (iterators && it.remaining == 0) iterators->finish(answeredId);
    } else if (it.remaining == 0) {
        iterators->finish(id);
    } else {
        *iterators->find(id) = it;
    }
    openRs(out, rs.c_str(), request, 0, "Info", kStatusOk, false, iteratorAttributes(it.remaining, answeredId));
    data.appendObjects(list, chosen, out);
    closeRs(out, rs.c_str());
}

void answerReport(const CompanyData& data, const pugi::xml_node& request, std::string& out, bool& failed,
                  const AnswerFlush& flush) {
    const char* rs = "PayrollDetailReportQueryRs";
    auto refuse = [&](const std::string& message) {
        openRs(out, rs, request, 3210, "Error", message, true);
        failed = true;
    };
    std::string_view type = request.child("PayrollDetailReportType").child_value();
    if (type != "PayrollItemDetail") {
        refuse("The PayrollDetailReportType \"" + std::string(type) +
               "\" is not available from this company data file");
        return;
    }
    int from = 0, to = 99991231;
    if (pugi::xml_node macro = request.child("ReportDateMacro")) {
        if (std::string_view(macro.child_value()) != "All") {
            refuse("The ReportDateMacro \"" + std::string(macro.child_value()) +
                   "\" is not available from this company data file");
            return;
        }
    }
    pugi::xml_node period = request.child("ReportPeriod");
    for (auto [name, target] : {std::pair<const char*, int*>{"FromReportDate", &from}, {"ToReportDate", &to}}) {
        pugi::xml_node n = period.child(name);
        if (!n) continue;
        auto d = QBDate::parse(n.child_value());
        if (!d) {
            refuse(std::string("The ") + name + " \"" + n.child_value() + "\" is not a valid date");
            return;
        }
        *target = d->key();
    }

    std::vector<std::string> include;
    for (pugi::xml_node col : request.children("IncludeColumn")) include.emplace_back(col.child_value());
    std::string subtitle;
    if (period.child("FromReportDate") && period.child("ToReportDate"))
        subtitle = companyfile::LongDateText(from) + " through " + companyfile::LongDateText(to);
    else if (period.child("FromReportDate")) subtitle = "From " + companyfile::LongDateText(from);
    else if (period.child("ToReportDate")) subtitle = "Through " + companyfile::LongDateText(to);
    else subtitle = "All Transactions";
    openRs(out, rs, request, 0, "Info", kStatusOk, false);
    data.writeReport(out, from, to, include, subtitle, flush);
    closeRs(out, rs);
}

}  // namespace

std::string AnswerRequest(const CompanyData& data, const std::string& requestXml, SessionIterators* iterators) {
    std::string out;
    AnswerRequest(data, requestXml, iterators, out, {});
    return out;
}

void AnswerRequest(const CompanyData& data, const std::string& requestXml, SessionIterators* iterators,
                   std::string& out, const AnswerFlush& flush) {
    pugi::xml_document doc;
    try {
        xmlchunks::parseDocument(doc, requestXml);
    } catch (const std::exception& e) {
        throw QBError(hr::kRequestParseError, e.what());
    }
    // The qbXML version of the request must be one that the host supports.
    const std::string version = xmlchunks::qbxmlVersion(doc);
    if (version.empty()) throw QBError(hr::kRequestParseError, "the request names no qbXML version");
    if (pugi::xml_node host = data.host()) {
        bool listed = false, supported = false;
        for (pugi::xml_node v : host.children("SupportedQBXMLVersion")) {
            listed = true;
            if (version == v.child_value()) supported = true;
        }
        if (listed && !supported)
            throw QBError(hr::kUnsupportedQbxmlVersion, "qbXML " + version + " is not supported by this QuickBooks");
    }
    pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRq");
    if (!msgs) throw QBError(hr::kRequestParseError, "no QBXMLMsgsRq in the request");
    std::string_view onError = msgs.attribute("onError").value();
    bool stopOnError = onError != "continueOnError";

    out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?qbxml version=\"" + version + "\"?>\n<QBXML>\n<QBXMLMsgsRs>\n";
    for (pugi::xml_node request : msgs.children()) {
        if (request.type() != pugi::node_element) continue;
        bool failed = false;
        answer(data, request, out, failed, iterators, flush);
        if (failed && stopOnError) break;
    }
    out += "</QBXMLMsgsRs>\n</QBXML>\n";
}

}  // namespace taxloom::qbfc
