#pragma once
// A simulated Web Connector: the SOAP calls of the real one, over TLS (the
// service's own certificate trusted, as the user trusts it on the
// QuickBooks computer), answering each request it is handed from a request
// processor that stands in for QuickBooks.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RequestProcessor.h"
#include "platform/qbwc/Soap.h"
#include "qbwc/QuickBooksIterators.h"

namespace taxloom::testing {

class FakeWebConnector {
public:
    // `url` as the service tells it ("https://127.0.0.1:40123/qbwc").
    // `from`: the loopback address it calls from ("127.0.0.2"), so that a
    // test can tell the office's Web Connector from a stranger; empty: the
    // system's choice (127.0.0.1).
    FakeWebConnector(const std::string& url, const std::filesystem::path& trustedCertificate,
                     const std::string& from = {}) {
        bool tls = url.rfind("https://", 0) == 0;
        std::string rest = url.substr(tls ? 8 : 7);
        host_ = rest.substr(0, rest.find(':'));
        port_ = std::stoi(rest.substr(rest.find(':') + 1));
        if (tls) {
            auto c = std::make_unique<httplib::SSLClient>(host_, port_);
            c->set_ca_cert_path(trustedCertificate.c_str());
            c->enable_server_certificate_verification(true);
            client_ = std::move(c);
        } else {
            client_ = std::make_unique<httplib::ClientImpl>(host_, port_);
        }
        client_->set_read_timeout(std::chrono::seconds(30));
        if (!from.empty())
            client_->set_socket_options([from](socket_t sock) {
                sockaddr_in a{};
                a.sin_family = AF_INET;
                ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
                ::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
            });
    }

    struct Reply {
        int status = 0;  // HTTP status; 0 when the call did not get through
        std::string body;
    };

    Reply post(const std::string& body, const std::string& soapAction = "") {
        httplib::Headers h;
        if (!soapAction.empty()) h.emplace("SOAPAction", "\"http://developer.intuit.com/" + soapAction + "\"");
        auto r = client_->Post("/qbwc", h, body, "text/xml; charset=utf-8");
        if (!r) return {};
        return {r->status, r->body};
    }

    // Written as text in one pass: a response of QuickBooks is tens of
    // megabytes, which the real Web Connector on its own computer sends
    // without building a document of it.
    static std::string envelope(const std::string& op, const std::vector<std::pair<std::string, std::string>>& params) {
        std::size_t size = 256 + 2 * op.size();
        for (const auto& [k, v] : params) size += 2 * k.size() + v.size() + v.size() / 16 + 8;
        std::string out;
        out.reserve(size);
        out += "<soap:Envelope xmlns:soap=\"";
        out += qbwc::kEnvelopeNamespace;
        out += "\"><soap:Body><" + op + " xmlns=\"";
        out += qbwc::kIntuitNamespace;
        out += "\">";
        for (const auto& [k, v] : params) {
            out += "<" + k + ">";
            std::size_t from = 0;
            for (std::size_t i = v.find_first_of("&<>"); i != std::string::npos; i = v.find_first_of("&<>", from)) {
                out.append(v, from, i - from);
                out += v[i] == '&' ? "&amp;" : v[i] == '<' ? "&lt;" : "&gt;";
                from = i + 1;
            }
            out.append(v, from, std::string::npos);
            out += "</" + k + ">";
        }
        out += "</" + op + "></soap:Body></soap:Envelope>";
        return out;
    }

    // The <opResult> element of a successful call; throws on a fault or a
    // failed connection.
    pugi::xml_node call(pugi::xml_document& doc, const std::string& op,
                        const std::vector<std::pair<std::string, std::string>>& params) {
        Reply r = post(envelope(op, params), op);
        if (r.status != 200) throw std::runtime_error(op + ": HTTP " + std::to_string(r.status) + " " + r.body);
        if (!doc.load_string(r.body.c_str())) throw std::runtime_error(op + ": the answer is not XML");
        pugi::xml_node result =
            doc.first_element_by_path(("soap:Envelope/soap:Body/" + op + "Response/" + op + "Result").c_str());
        if (!result) throw std::runtime_error(op + ": no result in " + r.body);
        return result;
    }
    std::string callString(const std::string& op, const std::vector<std::pair<std::string, std::string>>& params = {}) {
        pugi::xml_document doc;
        return call(doc, op, params).child_value();
    }
    int callInt(const std::string& op, const std::vector<std::pair<std::string, std::string>>& params) {
        return std::stoi(callString(op, params));
    }
    std::vector<std::string> authenticate(const std::string& user, const std::string& password) {
        pugi::xml_document doc;
        std::vector<std::string> out;
        for (pugi::xml_node s :
             call(doc, "authenticate", {{"strUserName", user}, {"strPassword", password}}).children("string"))
            out.push_back(s.child_value());
        return out;
    }

    std::string sendRequestXML(const std::string& ticket) {
        return callString("sendRequestXML", {{"ticket", ticket},
                                             {"strHCPResponse", ""},
                                             {"strCompanyFileName", "C:\\Company Files\\Harbor Point.QBW"},
                                             {"qbXMLCountry", "US"},
                                             {"qbXMLMajorVers", "15"},
                                             {"qbXMLMinorVers", "0"}});
    }
    int receiveResponseXML(const std::string& ticket, const std::string& response, const std::string& hresult = "",
                           const std::string& message = "") {
        return callInt("receiveResponseXML",
                       {{"ticket", ticket}, {"response", response}, {"hresult", hresult}, {"message", message}});
    }
    std::string getLastError(const std::string& ticket) { return callString("getLastError", {{"ticket", ticket}}); }
    std::string closeConnection(const std::string& ticket) {
        return callString("closeConnection", {{"ticket", ticket}});
    }

    struct Session {
        std::vector<std::string> authenticated;  // authenticate's answer
        std::vector<std::string> requests;       // as received
        int lastPercent = 0;
        std::string lastError;  // getLastError's answer that ended it
        std::string closed;     // closeConnection's answer
        std::string failure;    // an exception of the run
    };

    // What the Web Connector does on "Update Selected": log in, then fetch
    // and answer requests until told 100 % or an error, then close. With
    // `stopAfter` >= 0 it fetches that many requests more and then goes
    // silent without answering the last one (a client that stops half-way).
    Session runSession(qbfc::RequestProcessor& quickBooks, const std::string& user, const std::string& password,
                       int stopAfter = -1, std::optional<std::string> hresultOnRequest = std::nullopt) {
        Session s;
        try {
            callString("serverVersion");
            callString("clientVersion", {{"strVersion", "2.3.0.215"}});
            s.authenticated = authenticate(user, password);
            if (s.authenticated.size() < 2 || !s.authenticated[1].empty()) return s;
            const std::string ticket = s.authenticated[0];
            quickBooks.openConnection("", "Taxloom25");
            quickBooks.beginSession("", qbfc::omDontCare);
            for (int noOps = 0; noOps < 1000;) {
                std::string request = sendRequestXML(ticket);
                if (request.empty()) {
                    s.lastError = getLastError(ticket);
                    if (s.lastError == "NoOp") {
                        ++noOps;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;
                    }
                    break;
                }
                s.requests.push_back(request);
                if (stopAfter >= 0 && static_cast<int>(s.requests.size()) > stopAfter) return s;
                if (hresultOnRequest) {
                    s.lastPercent = receiveResponseXML(ticket, "", *hresultOnRequest, "QuickBooks is not running");
                } else {
                    std::string response;
                    try {
                        response = quickBooksIterators.answer(quickBooks, request);
                    } catch (const qbfc::QBError& e) {
                        s.lastPercent = receiveResponseXML(ticket, "", qbfc::hexCode(e.code()), e.what());
                        s.lastError = getLastError(ticket);
                        break;
                    }
                    s.lastPercent = receiveResponseXML(ticket, response);
                }
                if (s.lastPercent < 0) {
                    s.lastError = getLastError(ticket);
                    break;
                }
                if (s.lastPercent >= 100) break;
            }
            quickBooks.endSession();
            quickBooks.closeConnection();
            s.closed = closeConnection(ticket);
        } catch (const std::exception& e) {
            s.failure = e.what();
            // The service went away: QuickBooks' side ends too.
            for (auto end : {&qbfc::RequestProcessor::endSession, &qbfc::RequestProcessor::closeConnection}) {
                try {
                    (quickBooks.*end)();
                } catch (const std::exception&) {
                }
            }
        }
        return s;
    }

    // How QuickBooks answers the iterators of the requests it is handed.
    QuickBooksIterators quickBooksIterators;

private:
    std::string host_;
    int port_ = 0;
    std::unique_ptr<httplib::ClientImpl> client_;
};

}  // namespace taxloom::testing
