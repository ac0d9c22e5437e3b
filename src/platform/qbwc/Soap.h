#pragma once
// The SOAP 1.1 envelopes of the Web Connector's calls: reading one call out
// of a request body, and writing its answer or a fault. The Web Connector
// sends document/literal calls in the namespace http://developer.intuit.com/
// (prefixed or not); every parameter is a plain text element.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbfc/TempFile.h"

namespace taxloom::qbwc {

inline constexpr const char* kIntuitNamespace = "http://developer.intuit.com/";
inline constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// A request body that is not a call we understand: bad XML, no envelope,
// no body, an operation of another namespace. Answered with a SOAP fault.
class SoapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SoapCall {
    std::string operation;                      // "authenticate"
    std::map<std::string, std::string> params;  // by local name, text unescaped
    // The text of a large call's "response" parameter, read into a file as
    // it came (SoapStream.h); its entry in params is then "".
    std::shared_ptr<qbfc::TempFile> spooled;

    // The parameter's text; "" when the call does not carry it.
    const std::string& param(const std::string& name) const;
};

// Reads the one call in the envelope's body. Throws SoapError.
SoapCall parseSoapCall(std::string_view body);
// The same, reading the body in place (a large answer is not copied first);
// the body is left unusable.
SoapCall parseSoapCall(std::string&& body);

// The envelope a SoapStream kept (UTF-8), its marked parameter's text in
// `spooled`. Throws SoapError.
SoapCall parseKeptCall(std::string&& kept, std::shared_ptr<qbfc::TempFile> spooled);

// The text of the first <ticket> element (of any prefix) in the start of a
// request body, without reading the rest as XML: "" when that start holds
// none. It only tells whether a large body may be read at all; the call is
// checked in full once it is.
std::string peekTicket(std::string_view bodyStart);

// "<soap:Envelope>...<opResponse><opResult>text</opResult></opResponse>..."
std::string soapStringResult(const std::string& operation, std::string_view value);
std::string soapIntResult(const std::string& operation, int value);
// The result as an ArrayOfString (authenticate).
std::string soapStringArrayResult(const std::string& operation, const std::vector<std::string>& values);
// A SOAP 1.1 fault: faultcode "soap:Client" (the caller's mistake) or
// "soap:Server".
std::string soapFault(bool clientFault, std::string_view message);

}  // namespace taxloom::qbwc
