#include "platform/qbwc/Settings.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/ini/IniFile.h"
#include "platform/qbfc/TempFile.h"
#include "platform/qbwc/Credentials.h"
#include "platform/qbwc/QwcFile.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom::qbwc {

WebConnectorSettings WebConnectorSettings::read(const IniFile& ini) {
    WebConnectorSettings s;
    const char* sec = kSettingsSection;
    s.address = ini.readString(sec, "Address", s.address);
    if (s.address.empty()) s.address = "127.0.0.1";
    s.port = static_cast<int>(ini.readInteger(sec, "Port", s.port));
    s.plainHttp = ini.readBool(sec, "PlainHttp", false);
    s.certFile = ini.readString(sec, "CertFile");
    s.keyFile = ini.readString(sec, "KeyFile");
    s.userName = ini.readString(sec, "UserName");
    s.passwordHash = ini.readString(sec, "PasswordHash");
    s.ownerId = ini.readString(sec, "OwnerID");
    s.fileId = ini.readString(sec, "FileID");
    s.idleSeconds = static_cast<int>(ini.readInteger(sec, "IdleSeconds", s.idleSeconds));
    s.maxRequestMB = static_cast<int>(ini.readInteger(sec, "MaxRequestMB", s.maxRequestMB));
    return s;
}

void WebConnectorSettings::write(IniFile& ini) const {
    const char* sec = kSettingsSection;
    ini.writeString(sec, "Address", address);
    ini.writeInteger(sec, "Port", port);
    ini.writeBool(sec, "PlainHttp", plainHttp);
    ini.writeString(sec, "CertFile", certFile.string());
    ini.writeString(sec, "KeyFile", keyFile.string());
    ini.writeString(sec, "UserName", userName);
    ini.writeString(sec, "PasswordHash", passwordHash);
    ini.writeString(sec, "OwnerID", ownerId);
    ini.writeString(sec, "FileID", fileId);
    ini.writeInteger(sec, "IdleSeconds", idleSeconds);
    ini.writeInteger(sec, "MaxRequestMB", maxRequestMB);
}

std::string WebConnectorSettings::url() const {
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return std::string(plainHttp ? "http" : "https") + "://" + host + ":" + std::to_string(port) + "/qbwc";
}

std::string WebConnectorSettings::problem() const {
    if (userName.empty() || passwordHash.empty())
        return "No Web Connector user name and password are set. Set them in the Web Connector settings.";
    if (port < 0 || port > 65535) return "The Web Connector port " + std::to_string(port) + " is not a port number.";
    if (plainHttp && !IsLoopback(address))
        return "Plain http is allowed only on this computer's own address (127.0.0.1); the address " + address +
               " needs https.";
    if (idleSeconds < 1) return "The Web Connector idle time must be at least one second.";
    if (maxRequestMB < 1) return "The largest Web Connector request must be at least 1 MB.";
    return {};
}

bool WebConnectorSettings::ensureIds() {
    bool made = false;
    if (!IsGuid(ownerId)) ownerId = NewGuid(), made = true;
    if (!IsGuid(fileId)) fileId = NewGuid(), made = true;
    return made;
}

CertificateFiles WebConnectorSettings::certificateFiles(const std::filesystem::path& dataDir) const {
    if (!certFile.empty() || !keyFile.empty()) return {certFile, keyFile};
    return {dataDir / "Web Connector" / "service-cert.pem", dataDir / "Web Connector" / "service-key.pem"};
}

ServiceConfig WebConnectorSettings::serviceConfig(const std::filesystem::path& dataDir) const {
    if (std::string p = problem(); !p.empty()) throw std::runtime_error(p);
    ServiceConfig c;
    c.address = address;
    c.port = port;
    c.tls = !plainHttp;
    c.certificate = certificateFiles(dataDir);
    c.userName = userName;
    c.passwordHash = passwordHash;
    c.idleTimeout = std::chrono::seconds(idleSeconds);
    c.maxRequestBytes = static_cast<std::size_t>(maxRequestMB) << 20;
    c.tempFolder = qbfc::TempFolder(dataDir);
    if (c.tls && certFile.empty() && keyFile.empty()) EnsureCertificate(c.certificate, {address});
    return c;
}

std::filesystem::path WriteConnectorFiles(const WebConnectorSettings& settings, const std::filesystem::path& dataDir,
                                          const std::filesystem::path& qwcFile, std::string url, std::string userName) {
    if (url.empty()) url = settings.url();
    if (userName.empty()) userName = settings.userName;
    // Everything is checked, and the certificate made, before a file is
    // written: a refused address leaves nothing behind.
    const QwcInfo info{url, SupportUrlFor(url), userName, settings.ownerId, settings.fileId};
    QwcText(info);
    if (url.rfind("https://", 0) != 0) {
        WriteQwcFile(qwcFile, info);
        return {};
    }
    CertificateFiles files = settings.certificateFiles(dataDir);
    std::string host = url.substr(8);
    host = host.front() == '[' ? host.substr(1, host.find(']') - 1) : host.substr(0, host.find_first_of(":/"));
    if (settings.certFile.empty() && settings.keyFile.empty()) EnsureCertificate(files, {host, settings.address});
    std::ifstream in(files.certificate, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the certificate " + files.certificate.string());
    std::ostringstream pem;
    pem << in.rdbuf();
    std::filesystem::path crt = qwcFile;
    crt.replace_extension(".crt");
    WriteQwcFile(qwcFile, info);
    shell::writePrivateFile(crt, pem.str());
    return crt;
}

}  // namespace taxloom::qbwc
