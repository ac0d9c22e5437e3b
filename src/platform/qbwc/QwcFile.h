#pragma once
// The Web Connector's application file (.qwc), added once in the Web
// Connector on the QuickBooks computer: where the service is, who logs in,
// and that the application only reads.
#include <filesystem>
#include <string>

namespace taxloom::qbwc {

inline constexpr const char* kAppName = "Taxloom25";

struct QwcInfo {
    std::string appUrl;      // "https://192.168.1.20:8443/qbwc"
    std::string supportUrl;  // same scheme, host and port as appUrl
    std::string userName;
    std::string ownerId;  // "{GUID}", kept in the settings
    std::string fileId;   // "{GUID}", kept in the settings
};

// Throws std::invalid_argument for an address the Web Connector cannot be
// given (as QwcText below).
void CheckAppUrl(const std::string& url);

// The file's text. Throws std::invalid_argument for a URL that is neither
// https nor http on the loopback address, a URL on the address of "every
// address" (0.0.0.0, ::), which no Web Connector can call, an empty user
// name, or an id that is not a GUID. A host must be an address or a name of
// letters, digits and hyphens between dots, a port a number up to 65535.
std::string QwcText(const QwcInfo& info);

// Writes the file whole (0600 like every file of ours).
void WriteQwcFile(const std::filesystem::path& file, const QwcInfo& info);

// "https://host:port/support" for "https://host:port/qbwc".
std::string SupportUrlFor(const std::string& appUrl);

// True for 0.0.0.0 and :: (in any spelling): listen on every address.
bool IsUnspecifiedAddress(const std::string& host);

// True for 127.0.0.1 (any 127.x.y.z), ::1 and "localhost".
bool IsLoopback(const std::string& host);

}  // namespace taxloom::qbwc
