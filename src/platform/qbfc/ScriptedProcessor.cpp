/*
 * Wraps an optional inner RequestProcessor for scripted behaviour. Every call is logged and
 * counted, may throw a scripted QBError, and is then forwarded to the inner processor if there is
 * one. processRequest rebuilds the response when any request in the batch has a script. Scripted
 * requests get their scripted status and body, other requests take the inner response at the same
 * position, or a no-match status when there is none. Scripts are keyed by request element name and
 * a later one replaces an earlier one, while scripted failures accumulate.
 */
#include "platform/qbfc/ScriptedProcessor.h"

#include <sstream>

#include <pugixml.hpp>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBError.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc {

ScriptedProcessor::ScriptedProcessor(std::shared_ptr<RequestProcessor> inner) : inner_(std::move(inner)) {}

// Several failures may be registered for one call. An occurrence of 0 fires on every call, and any
// other value fires only on that numbered call.
void ScriptedProcessor::failCall(const std::string& call, std::int32_t code, int occurrence) {
    failures_.emplace(call, Failure{code, occurrence});
}

void ScriptedProcessor::setStatus(const std::string& requestType, int code, const std::string& severity,
                                  const std::string& message, bool keepDetail) {
    // With no body, the status is written alone; keepDetail additionally copies the inner answer's
    // children under it.
    scripts_[requestType] = Script{code, severity, message, std::nullopt, keepDetail};
}

void ScriptedProcessor::setResponse(const std::string& requestType, const std::string& innerXml, int code,
                                    const std::string& severity, const std::string& message) {
    scripts_[requestType] = Script{code, severity, message, innerXml, false};
}

int ScriptedProcessor::count(const std::string& call) const {
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
}

// The call is logged and counted before the failure check, so a failing call still shows in calls_
// and count(). With failCall(name, code, 2), the first call passes, the second throws, and the
// third passes.
void ScriptedProcessor::record(const std::string& call) {
    calls_.push_back(call);
    int n = ++counts_[call];
    auto range = failures_.equal_range(call);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.occurrence == 0 || it->second.occurrence == n)
            throw QBError(it->second.code, "scripted failure of " + call);
}

void ScriptedProcessor::openConnection(const std::string& appId, const std::string& appName) {
    record(kOpenConnection);
    if (inner_) inner_->openConnection(appId, appName);
}

void ScriptedProcessor::beginSession(const std::string& companyFile, ENOpenMode mode) {
    record(kBeginSession);
    if (inner_) inner_->beginSession(companyFile, mode);
}

std::string ScriptedProcessor::currentCompanyFileName() {
    record(kGetCurrentCompanyFileName);
    // Without an inner processor, returns the stored companyFileName_.
    return inner_ ? inner_->currentCompanyFileName() : companyFileName_;
}

void ScriptedProcessor::endSession() {
    record(kEndSession);
    if (inner_) inner_->endSession();
}

void ScriptedProcessor::closeConnection() {
    record(kCloseConnection);
    if (inner_) inner_->closeConnection();
}

// The request is saved and recorded before parsing, and a parse failure is rethrown as a QBError
// with the request-parse code. The inner processor is still called for scripted batches, so its
// side effects happen.
std::string ScriptedProcessor::processRequest(const std::string& requestXml) {
    requests_.push_back(requestXml);
    record(kProcessRequest);
    pugi::xml_document request;
    try {
        xmlchunks::parseDocument(request, requestXml);
    } catch (const std::exception& e) {
        throw QBError(hr::kRequestParseError, e.what());
    }
    pugi::xml_node msgs = request.child("QBXML").child("QBXMLMsgsRq");
    bool scripted = false;
    for (pugi::xml_node rq : msgs.children())
        if (scripts_.count(rq.name())) scripted = true;
    std::string answer = inner_ ? inner_->processRequest(requestXml) : std::string();
    // Without an inner processor the answer is always rebuilt, so unscripted requests then receive
    // a no-match status.
    if (inner_ && !scripted) return answer;

    // Rebuild the answer: scripted requests from their script, the others
    // from the inner answer (matched by position), or "nothing found".
    pugi::xml_document innerDoc;
    std::vector<pugi::xml_node> innerRs;
    if (inner_) {
        xmlchunks::parseDocument(innerDoc, answer);
        // Only element children are kept, so positions line up with the element-only request index
        // below.
        for (pugi::xml_node rs : innerDoc.child("QBXML").child("QBXMLMsgsRs").children())
            if (rs.type() == pugi::node_element) innerRs.push_back(rs);
    }
    pugi::xml_document out;
    pugi::xml_node decl = out.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node outMsgs = out.append_child("QBXML").append_child("QBXMLMsgsRs");
    std::size_t index = 0;
    for (pugi::xml_node rq : msgs.children()) {
        if (rq.type() != pugi::node_element) continue;
        std::string name = rq.name();
        // Replaces the last two characters with "Rs", so "EmployeeQueryRq" becomes
        // "EmployeeQueryRs". A name shorter than two characters becomes just "Rs".
        std::string rsName = name.substr(0, name.size() >= 2 ? name.size() - 2 : 0) + "Rs";
        pugi::xml_node innerAnswer = index < innerRs.size() ? innerRs[index] : pugi::xml_node();
        ++index;
        auto it = scripts_.find(name);
        if (it == scripts_.end()) {
            if (innerAnswer) {
                outMsgs.append_copy(innerAnswer);
            } else {
                // The no-match answer echoes requestID and carries status code 1 with severity
                // Info.
                pugi::xml_node rs = outMsgs.append_child(rsName.c_str());
                if (auto id = rq.attribute("requestID")) rs.append_attribute("requestID") = id.value();
                rs.append_attribute("statusCode") = "1";
                rs.append_attribute("statusSeverity") = "Info";
                rs.append_attribute("statusMessage") = kStatusNoMatch;
            }
            continue;
        }
        const Script& s = it->second;
        pugi::xml_node rs = outMsgs.append_child(rsName.c_str());
        if (auto id = rq.attribute("requestID")) rs.append_attribute("requestID") = id.value();
        rs.append_attribute("statusCode") = s.code;
        rs.append_attribute("statusSeverity") = s.severity.c_str();
        rs.append_attribute("statusMessage") = s.message.c_str();
        if (s.body) {
            pugi::xml_document body;
            // The body is parsed as a fragment so it may hold several top-level elements.
            // Malformed text fails only when a request uses it, not in setResponse.
            auto result = body.load_buffer(s.body->data(), s.body->size(), pugi::parse_default | pugi::parse_fragment,
                                           pugi::encoding_utf8);
            if (!result) throw QBError(hr::kUnexpected, std::string("bad scripted response: ") + result.description());
            for (pugi::xml_node n : body.children()) rs.append_copy(n);
        } else if (s.keepDetail && innerAnswer) {
            for (pugi::xml_node n : innerAnswer.children()) rs.append_copy(n);
        }
    }
    std::ostringstream text;
    // Raw formatting adds no indentation or line breaks; the declaration added above leads the
    // text.
    out.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.str();
}

}  // namespace taxloom::qbfc
