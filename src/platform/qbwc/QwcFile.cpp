#include "platform/qbwc/QwcFile.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "platform/qbwc/Credentials.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom::qbwc {

namespace {

// The host of "scheme://host:port/path" (IPv6 in brackets comes out bare).
std::string hostOf(const std::string& url, std::string& scheme) {
    auto sep = url.find("://");
    if (sep == std::string::npos) return {};
    scheme = url.substr(0, sep);
    std::string rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find('/'));
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

// The port of "scheme://host:port/path" as written ("" when none).
std::string portOf(const std::string& url) {
    auto sep = url.find("://");
    std::string rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find('/'));
    if (!rest.empty() && rest.front() == '[') rest = rest.substr(std::min(rest.size(), rest.find(']') + 1));
    auto colon = rest.find(':');
    return colon == std::string::npos ? std::string() : rest.substr(colon + 1);
}

// An address (IPv4, IPv6) or a name of letters, digits and hyphens between
// dots, as a certificate and the Web Connector can carry it.
bool IsHostName(const std::string& host) {
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1) return true;
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    char before = '.';
    for (char c : host + ".") {
        if (c == '.') {
            if (label == 0 || label > 63 || before == '-') return false;
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || (c == '-' && label > 0)) {
            ++label;
        } else {
            return false;
        }
        before = c;
    }
    return true;
}

}  // namespace

bool IsUnspecifiedAddress(const std::string& host) {
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return a4.s_addr == 0;
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_UNSPECIFIED(&a6);
}

bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

std::string SupportUrlFor(const std::string& appUrl) {
    auto sep = appUrl.find("://");
    auto slash = sep == std::string::npos ? std::string::npos : appUrl.find('/', sep + 3);
    return (slash == std::string::npos ? appUrl : appUrl.substr(0, slash)) + "/support";
}

void CheckAppUrl(const std::string& url) {
    std::string scheme;
    std::string host = hostOf(url, scheme);
    if (host.empty() || (scheme != "https" && !(scheme == "http" && IsLoopback(host))))
        throw std::invalid_argument("the Web Connector needs an https address (http only on this computer): " + url);
    if (!IsHostName(host))
        throw std::invalid_argument("\"" + host +
                                    "\" is not a host name or address (letters, digits, hyphens and dots): " + url);
    if (const std::string port = portOf(url); !port.empty()) {
        const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c));
                            });
        if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
            throw std::invalid_argument("\"" + port + "\" is not a port (1 to 65535): " + url);
    }
    if (IsUnspecifiedAddress(host))
        throw std::invalid_argument("no Web Connector can call " + host +
                                    ", which only tells the service to listen on every address: put this "
                                    "computer's own network address or name in the address (" +
                                    url + ")");
}

std::string QwcText(const QwcInfo& info) {
    CheckAppUrl(info.appUrl);
    std::string scheme;
    std::string host = hostOf(info.appUrl, scheme);
    std::string supportScheme;
    if (hostOf(info.supportUrl, supportScheme) != host || supportScheme != scheme)
        throw std::invalid_argument("the support address must be on the service's own host: " + info.supportUrl);
    if (info.userName.empty()) throw std::invalid_argument("the Web Connector user name is empty");
    if (!IsGuid(info.ownerId) || !IsGuid(info.fileId))
        throw std::invalid_argument("the OwnerID and FileID must be GUIDs like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("QBWCXML");
    auto add = [&](const char* name, const std::string& value) { root.append_child(name).text().set(value.c_str()); };
    add("AppName", kAppName);
    add("AppID", "");
    add("AppURL", info.appUrl);
    add("AppDescription", "Taxloom reads the employer, employees, payroll and vendors for payroll tax filings.");
    add("AppSupport", info.supportUrl);
    add("UserName", info.userName);
    add("OwnerID", info.ownerId);
    add("FileID", info.fileId);
    add("QBType", "QBFS");
    add("Style", "Document");
    add("IsReadOnly", "true");
    // The load reads Social Security numbers: QuickBooks asks its
    // administrator to allow personal data when the file is first added.
    add("PersonalDataPref", "pdpRequired");
    add("UnattendedModePref", "umpOptional");
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

void WriteQwcFile(const std::filesystem::path& file, const QwcInfo& info) {
    std::string text = QwcText(info);
    if (file.has_parent_path()) shell::makePrivateFolders(file.parent_path());
    shell::writePrivateFile(file, text);
}

}  // namespace taxloom::qbwc
