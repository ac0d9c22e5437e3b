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

#include <pugixml.hpp>

namespace taxloom::qbfc::xmlchunks {

// The attribute by which a cut element names its span in the skeleton.
inline constexpr const char* kSpanAttribute = "taxloomSpan";

struct Span {
    std::size_t begin = 0;  // first character of the element's content
    std::size_t end = 0;    // one past its last character (start of the end tag)
};

// Copies `xml` with the content of every element named `tag` removed: each
// such element becomes empty and gains kSpanAttribute="i", where i indexes
// `spans` (the content's position in `xml`). Self-closing elements stay as
// they are. Throws std::runtime_error when an element has no end tag.
std::string cutElements(std::string_view xml, std::string_view tag, std::vector<Span>& spans);

// Parses `content` (the inside of one element) in pieces and calls `onChild`
// for every element at its top level, in order. `childTags` names the
// elements that can start a child; a piece always ends right before one of
// them. Throws std::runtime_error with pugixml's description on bad XML.
void forEachChild(std::string_view content, std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&)>& onChild, std::size_t pieceSize = 4u << 20);

// Parses a complete document, keeping processing instructions.
void parseDocument(pugi::xml_document& doc, std::string_view xml);

}  // namespace taxloom::qbfc::xmlchunks
