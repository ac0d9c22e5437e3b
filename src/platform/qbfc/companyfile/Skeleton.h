#pragma once
// The small part of a company data file, held whole: the document with the
// content of its bulky elements (the report's rows, the earlier form's
// payroll lines) left out, each left-out content named by a span of the
// text, which is read again a piece at a time when it is needed. So a file
// of any size is read in bounded memory.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/qbfc/XmlChunks.h"
#include "platform/qbfc/companyfile/XmlText.h"

namespace taxloom::qbfc::companyfile {

struct Skeleton {
    // The text with the content of every element named to cut removed:
    // each such element is left empty with xmlchunks::kSpanAttribute="i",
    // where i indexes `spans` (positions in the whole text).
    std::string text;
    std::vector<xmlchunks::Span> spans;
};

// Reads the whole text once, a piece at a time: cuts the content of the
// elements named in `cut` and checks every reference outside comments,
// CDATA sections and processing instructions (referenceFault). Throws
// std::runtime_error naming the byte and line: a byte that cannot be read,
// a bad reference, a cut element without its end tag.
Skeleton cutSkeleton(const XmlText& text, std::initializer_list<std::string_view> cut);

// Calls `onChild` for every element at the top level of the content a span
// of cutSkeleton names (text it has checked, which is not checked again),
// in order, with its position in the text; the content is read and
// parsed `pieceBytes` at a time, each piece ending before one of
// `childTags`. Throws xmlchunks::XmlError (its offset a position in the
// text) on bad XML.
void forEachChildOf(const XmlText& text, const xmlchunks::Span& span, std::initializer_list<std::string_view> childTags,
                    const std::function<void(const pugi::xml_node&, std::size_t)>& onChild,
                    std::size_t pieceBytes = 2u << 20);

// The same pieces as forEachChildOf, each handed whole to `onPiece` with
// its position in the text, to be read by forEachChildIn or otherwise.
void forEachPieceOf(const XmlText& text, const xmlchunks::Span& span, std::initializer_list<std::string_view> childTags,
                    const std::function<void(std::string_view, std::size_t)>& onPiece,
                    std::size_t pieceBytes = 2u << 20);
// Parses a piece at `base` in the text as forEachChildOf does.
void forEachChildIn(std::string_view piece, std::size_t base, std::initializer_list<std::string_view> childTags,
                    const std::function<void(const pugi::xml_node&, std::size_t)>& onChild);

}  // namespace taxloom::qbfc::companyfile
