#pragma once
// Reading very large qbXML documents without building one tree of them.
// The bulk of a payroll report (its ReportData rows) or of a company data
// file (its payroll detail lines) is cut out of the text before the rest is
// parsed, then read a few megabytes at a time as XML fragments, so memory
// grows with the compact rows kept and not with a whole document tree.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <stdexcept>

#include <pugixml.hpp>

#include "platform/qbfc/ResponseDocument.h"

namespace taxloom::qbfc::xmlchunks {

// Bad XML, with where it was found: a character offset into the text the
// failing call was given (the content of a cut element for forEachChild,
// the skeleton for parseDocument).
class XmlError : public std::runtime_error {
public:
    XmlError(const std::string& what, std::size_t offset) : std::runtime_error(what), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The attribute by which a cut element names its span in the skeleton.
inline constexpr const char* kSpanAttribute = "taxloomSpan";

struct Span {
    std::size_t begin = 0;        // first character of the element's content
    std::size_t end = 0;          // one past its last character (start of the end tag)
    std::size_t skeletonEnd = 0;  // where the end tag stands in the skeleton
};

// Copies `xml` with the content of every element named `tag` removed: each
// such element becomes empty and gains kSpanAttribute="i", where i indexes
// `spans` (the content's position in `xml`). Self-closing elements stay as
// they are. Throws XmlError (at the start tag) when an element has no end
// tag.
std::string cutElements(std::string_view xml, std::string_view tag, std::vector<Span>& spans);
// The same of a response document, which stays where it is (a large one is
// read from its file a window at a time).
std::string cutElements(const ResponseDocument& doc, std::string_view tag, std::vector<Span>& spans);

// The position in the text given to cutElements of a position in the
// skeleton it returned (a position inside an added attribute maps to the
// end of its start tag).
std::size_t originalOffset(const std::vector<Span>& spans, std::size_t skeletonOffset);

// Parses `content` (the inside of one element) in pieces and calls `onChild`
// for every element at its top level, in order. `childTags` names the
// elements that can start a child; a piece always ends right before one of
// them. Throws XmlError with pugixml's description on bad XML. The second
// form also gives each child's offset in `content`.
void forEachChild(std::string_view content, std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&)>& onChild, std::size_t pieceSize = 4u << 20);
void forEachChild(std::string_view content, std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&, std::size_t offset)>& onChild,
                  std::size_t pieceSize = 4u << 20);

// forEachChild of the content [begin, end) of a response document, read a
// piece at a time.
void forEachChild(const ResponseDocument& doc, std::size_t begin, std::size_t end,
                  std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&)>& onChild, std::size_t pieceSize = 4u << 20);

// Parses a complete document, keeping processing instructions. Throws
// XmlError on bad XML.
void parseDocument(pugi::xml_document& doc, std::string_view xml);
// The same over `xml` itself, without a copy: the document's names and
// values point into it (it must outlive the document) and its bytes are
// changed by the parse.
void parseDocumentInPlace(pugi::xml_document& doc, std::string& xml);

// The version a parsed document's <?qbxml version="15.0"?> names; "" when
// it has none.
std::string qbxmlVersion(const pugi::xml_document& doc);

// Puts <?xml version="1.0" encoding="utf-8"?><?qbxml version="V"?> before
// the document's content, as every qbXML document begins.
void prependQbxmlProlog(pugi::xml_document& doc, const std::string& version);

}  // namespace taxloom::qbfc::xmlchunks
