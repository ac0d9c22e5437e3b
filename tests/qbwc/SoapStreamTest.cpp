// A large call read as it arrives: the response's text goes to a file and
// reads exactly as the whole-body reader reads it, however the body is cut
// into pieces; what cannot be a call is refused as the whole-body reader
// would refuse it, or more strictly, and never read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qbwc/Soap.h"
#include "platform/qbwc/SoapStream.h"

namespace taxloom::testing {
namespace {

using qbwc::SoapCall;
using qbwc::SoapError;
using qbwc::SoapStream;

const std::string kOpen =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<receiveResponseXML xmlns=\"http://developer.intuit.com/\"><ticket>t1</ticket>";
const std::string kClose = "<hresult/><message>m</message></receiveResponseXML></soap:Body></soap:Envelope>";

std::string text(const qbfc::TempFile& file) {
    std::string out;
    file.read(0, static_cast<std::size_t>(file.size()), out);
    return out;
}

SoapCall streamed(const std::string& body, std::size_t piece, std::size_t maxKept = 1 << 20) {
    SoapStream s("response", maxKept);
    for (std::size_t at = 0; at < body.size(); at += piece) s.feed(std::string_view(body).substr(at, piece));
    return s.finish();
}

TEST(SoapStreamTest, TheResponseReadsAsTheWholeBodyReaderReadsItWhereverTheBodyIsCut) {
    const std::string bigSpaces(300 * 1024, ' ');
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"escaped qbXML",
         kOpen +
             "<response>&lt;?xml version=\"1.0\"?&gt;&lt;QBXML&gt;&lt;A x=&quot;1&quot;&gt;B &amp; C&lt;/A&gt;"
             "&lt;/QBXML&gt;</response>" +
             kClose},
        {"character references", kOpen + "<response>&#65;&#x42;&#x20AC;&#x1F600;&apos;</response>" + kClose},
        {"references that name nothing stand as they are",
         kOpen + "<response>&nbsp; &#65x; &#; &#X41; &amp &lt&gt; &&amp;</response>" + kClose},
        {"CDATA sections", kOpen + "<response>a<![CDATA[<QBXML> ]] ]]]>b<![CDATA[]]></response>" + kClose},
        {"comments and processing instructions in the text",
         kOpen + "<response>a<!-- <x> -->b<?pi data?>c</response>" + kClose},
        {"line ends", kOpen + "<response>a\r\nb\rc\n\rd<![CDATA[e\r\nf\rg]]>&#13;</response>" + kClose},
        {"white space between tags", kOpen + "<response>  <!--x-->\n\t<![CDATA[ ]]> \r\n<?p?>z </response>" + kClose},
        {"a long run of white space",
         kOpen + "<response>" + bigSpaces + "<!---->x" + bigSpaces + "</response>" + kClose},
        {"prefixes, a header and a declaration",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- a comment --><S:Envelope "
         "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header><other>in the header</other>"
         "</S:Header><S:Body><q:receiveResponseXML xmlns:q=\"http://developer.intuit.com/\"><q:ticket>t2</q:ticket>"
         "<q:response a='>'>x&gt;y</q:response></q:receiveResponseXML></S:Body></S:Envelope>"},
        {"no response at all", kOpen + "<response/>" + kClose},
    };
    for (const auto& c : cases) {
        const SoapCall whole = qbwc::parseSoapCall(std::string_view(c.body));
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), c.body.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const SoapCall call = streamed(c.body, piece);
            EXPECT_EQ(call.operation, whole.operation);
            ASSERT_EQ(call.params.size(), whole.params.size());
            for (const auto& [name, value] : whole.params) {
                if (name == "response" && call.spooled) EXPECT_EQ(text(*call.spooled), value);
                else EXPECT_EQ(call.param(name), value) << name;
            }
            EXPECT_EQ(bool(call.spooled), c.body.find("<response/>") == std::string::npos);
        }
    }
}

TEST(SoapStreamTest, WhatCannotBeACallIsRefused) {
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"an element inside the response", kOpen + "<response>a<b>c</b></response>" + kClose},
        {"a document type declaration",
         "<!DOCTYPE x [<!ENTITY e \"boom\">]>" + kOpen + "<response>&e;</response>" + kClose},
        {"the response twice", kOpen + "<response>a</response><response>b</response>" + kClose},
        {"the body ends inside the response", kOpen + "<response>abc"},
        {"the body ends inside a tag", kOpen + "<response>abc</respo"},
        {"another parameter posing as the response's",
         kOpen + "<hresult " + qbwc::kSpooledAttribute + "=\"\"/><response>a</response>" + kClose},
        {"the response outside the call",
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header><response>a"
         "</response></soap:Header><soap:Body><receiveResponseXML xmlns=\"http://developer.intuit.com/\">"
         "</receiveResponseXML></soap:Body></soap:Envelope>"},
        {"not an envelope", "<Envelope><response>a</response></Envelope>"},
        {"an encoding the text is not read in",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kOpen + "<response>\xE9</response>" + kClose},
        {"a reference to no character", kOpen + "<response>a&#0;b</response>" + kClose},
        {"a reference past the last character", kOpen + "<response>&#x110000;</response>" + kClose},
        {"a tag without end", kOpen + "<response>a</response><hresult" + std::string(70 * 1024, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(streamed(c.body, 5), SoapError);
    }
    // Only the response's text may be large: the rest is held to its limit.
    const std::string padded = kOpen + "<message>" + std::string(5000, 'm') + "</message><response>a</response>" +
                               "</receiveResponseXML></soap:Body></soap:Envelope>";
    EXPECT_NO_THROW(streamed(padded, 1000, 8000));
    EXPECT_THROW(streamed(padded, 1000, 4000), SoapError);
    const std::string bigText = kOpen + "<response>" + std::string(50000, 'r') + "</response>" + kClose;
    EXPECT_EQ(text(*streamed(bigText, 999, 4000).spooled), std::string(50000, 'r'));
}

}  // namespace
}  // namespace taxloom::testing
