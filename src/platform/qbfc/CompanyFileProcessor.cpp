#include "platform/qbfc/CompanyFileProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include <pugixml.hpp>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc {

namespace {

struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void openRs(std::string& out, const char* name, const pugi::xml_node& request, int code, const char* severity,
            const std::string& message, bool selfClosing) {
    out += '<';
    out += name;
    if (pugi::xml_attribute id = request.attribute("requestID")) {
        out += " requestID=\"";
        appendXmlEscaped(out, id.value());
        out += '"';
    }
    out += " statusCode=\"" + std::to_string(code) + "\" statusSeverity=\"" + severity + "\" statusMessage=\"";
    appendXmlEscaped(out, message);
    out += selfClosing ? "\"/>\n" : "\">\n";
}

void closeRs(std::string& out, const char* name) {
    out += "</";
    out += name;
    out += ">\n";
}

void appendNode(std::string& out, const pugi::xml_node& node) {
    StringWriter w(out);
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    out += '\n';
}

std::string rsName(std::string_view rq) { return std::string(rq.substr(0, rq.size() - 2)) + "Rs"; }

bool isActive(const pugi::xml_node& ret) {
    pugi::xml_node a = ret.child("IsActive");
    if (!a) return true;
    std::string_view v = a.child_value();
    return v != "false" && v != "0";
}

}  // namespace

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
    data_.reset();
}

void CompanyFileProcessor::closeConnection() {
    if (!connected_) throw QBError(hr::kUnexpected, "CloseConnection without a connection");
    data_.reset();
    connected_ = false;
}

std::string CompanyFileProcessor::processRequest(const std::string& requestXml) {
    if (!data_) throw QBError(hr::kUnexpected, "ProcessRequest without a session");
    try {
        return AnswerRequest(*data_, requestXml);
    } catch (const QBError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw QBError(hr::kOutOfMemory, "not enough memory to answer from " + connectedFile_.string());
    } catch (const std::exception& e) {
        // The report's rows are read when it is first asked for: their
        // damage is the file's fault, with its place.
        throw QBError(hr::kCompanyFileNotOpened, connectedFile_.string() + ": " + e.what());
    }
}

namespace {

void answerReport(const CompanyData& data, const pugi::xml_node& request, std::string& out, bool& failed);

void answer(const CompanyData& data, const pugi::xml_node& request, std::string& out, bool& failed) {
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
    auto list = [&](const std::vector<pugi::xml_node>& rets) {
        std::string_view status = request.child("ActiveStatus").child_value();
        if (status.empty()) status = "ActiveOnly";
        if (status != "ActiveOnly" && status != "InactiveOnly" && status != "All") {
            openRs(out, rs.c_str(), request, 3210, "Error",
                   "The ActiveStatus field has an invalid value \"" + std::string(status) + "\"", true);
            failed = true;
            return;
        }
        long max = -1;
        if (pugi::xml_node m = request.child("MaxReturned")) max = std::strtol(m.child_value(), nullptr, 10);
        std::vector<pugi::xml_node> chosen;
        for (const auto& ret : rets) {
            bool active = isActive(ret);
            if ((status == "ActiveOnly" && !active) || (status == "InactiveOnly" && active)) continue;
            if (max >= 0 && static_cast<long>(chosen.size()) >= max) break;
            chosen.push_back(ret);
        }
        if (chosen.empty()) {
            openRs(out, rs.c_str(), request, 1, "Info", kStatusNoMatch, true);
            return;
        }
        openRs(out, rs.c_str(), request, 0, "Info", kStatusOk, false);
        for (const auto& ret : chosen) appendNode(out, ret);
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
        list(data.employees());
    } else if (name == "VendorQueryRq") {
        list(data.vendors());
    } else if (name == "PayrollDetailReportQueryRq") {
        answerReport(data, request, out, failed);
    } else {
        openRs(out, rs.c_str(), request, 3250, "Error",
               std::string(name) + " is not available from this company data file", true);
        failed = true;
    }
}

void answerReport(const CompanyData& data, const pugi::xml_node& request, std::string& out, bool& failed) {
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
    data.writeReport(out, from, to, include, subtitle);
    closeRs(out, rs);
}

}  // namespace

std::string AnswerRequest(const CompanyData& data, const std::string& requestXml) {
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

    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?qbxml version=\"" + version + "\"?>\n<QBXML>\n<QBXMLMsgsRs>\n";
    for (pugi::xml_node request : msgs.children()) {
        if (request.type() != pugi::node_element) continue;
        bool failed = false;
        answer(data, request, out, failed);
        if (failed && stopOnError) break;
    }
    out += "</QBXMLMsgsRs>\n</QBXML>\n";
    return out;
}

}  // namespace taxloom::qbfc
