#pragma once
// A call of the Web Connector read as its body arrives, never whole in
// memory: the text of one parameter (QuickBooks' answer, "response", tens of
// megabytes) goes unescaped into a temporary file as it comes; the rest of
// the envelope, small, is kept and read as parseSoapCall reads a whole
// body, with every check of it. The parameter's text is read as the
// whole-body reader reads it: entity and character references replaced,
// CDATA sections taken as they stand, comments and processing instructions
// passed over, line ends made "\n", and a run of text between two tags
// that is only white space dropped.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/qbfc/TempFile.h"
#include "platform/qbwc/Soap.h"

namespace taxloom::qbwc {

class SoapStream {
public:
    // `textParam`: the local name of the parameter whose text goes to the
    // file; `maxKept`: the most bytes of the rest kept in memory;
    // `tempFolder`: where the file goes (empty: qbfc::TempFolder()).
    SoapStream(std::string textParam, std::size_t maxKept, std::filesystem::path tempFolder = {});
    // The next bytes of the body. Throws SoapError when they cannot belong
    // to a call (a document type declaration, markup inside the parameter,
    // more than maxKept bytes besides it), std::runtime_error when the file
    // cannot be written.
    void feed(std::string_view bytes);
    // After the body's last bytes: the call, its parameter's text in
    // `SoapCall::spooled` when the body carried it. Throws SoapError.
    SoapCall finish();

private:
    enum class State {
        Text,       // between tags, kept
        Tag,        // a tag begun, gathered in tag_
        Comment,    // kept, up to "-->"
        CData,      // kept, up to "]]>"
        Pi,         // kept, up to "?>"
        Param,      // the parameter's text
        Entity,     // a reference in it, gathered in tag_
        ParamTag,   // markup begun in it, gathered in tag_
        ParamSkip,  // a comment or processing instruction in it
        ParamCData  // a CDATA section in it
    };
    void keep(std::string_view bytes);
    void tagDone();
    void paramMarkup(char c);
    void paramChar(char c);
    void emit(char c);
    void endTextRun();
    void entityDone(bool complete);

    std::string textParam_;
    std::size_t maxKept_;
    std::filesystem::path tempFolder_;
    State state_ = State::Text;
    std::string kept_;  // the envelope without the parameter's text
    std::string tag_;
    char quote_ = 0;
    std::string tail_;       // the last characters of a comment, CDATA or PI
    std::string skipEnd_;    // what ends the markup passed over in the text
    bool sawParam_ = false;  // the parameter's start tag was read
    bool crPending_ = false;
    // The text run now read: where it began in the file, and whether it
    // holds anything but white space.
    std::uint64_t runStart_ = 0;
    bool runHasText_ = false;
    std::string out_;  // decoded text not yet in the file
    std::shared_ptr<qbfc::TempFile> file_;
};

// The attribute the kept envelope marks the parameter's element with.
inline constexpr const char* kSpooledAttribute = "taxloomSpooledText";

}  // namespace taxloom::qbwc
