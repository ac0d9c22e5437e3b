#pragma once
// The employee and vendor records of a company data file, kept as the place
// of their text rather than as a tree: a record's text is read again from
// the file, and parsed on its own, each time it is answered, so the lists
// of a payroll of any size take a few bytes a record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/qbfc/companyfile/XmlText.h"

namespace taxloom::qbfc::companyfile {

struct ListRecord {
    // The record's content in the text (between its start and end tags).
    std::size_t begin = 0, end = 0;
    // Its start tag when it is not the bare "<EmployeeRet>" ("" then).
    std::uint32_t startTag = 0;  // an index into the owner's start tags, 0 for none
    bool active = true;
};

// Reads ranges of a text that mostly follow each other with one forward
// reading: a run of records costs one pass over their text, whatever the
// file's encoding.
class ForwardText {
public:
    explicit ForwardText(const XmlText& text) : text_(text) {}
    // The text [from, to), valid until the next call. Throws
    // std::runtime_error when the file ends before it.
    std::string_view get(std::size_t from, std::size_t to);
    // Lets go of the text read so far.
    void clear() {
        reader_.reset();
        std::string().swap(w_);
        base_ = 0;
    }

private:
    const XmlText& text_;
    std::optional<XmlText::Reader> reader_;
    std::string w_;
    std::size_t base_ = 0;  // the position of w_ in the text
};

// A record parsed on its own: its start tag, its content and its end tag.
class RecordDocument {
public:
    // Throws xmlchunks::XmlError with its offset in the parsed text (see
    // contentOffset).
    pugi::xml_node parse(std::string_view name, std::string_view startTag, std::string_view content);
    // Where an offset in the parsed text lies in the record: -1 in its start
    // tag, else the offset in the content (its length for the end tag).
    std::ptrdiff_t contentOffset(std::size_t parsedOffset) const;
    // The offset of a node of the parsed record in the parsed text.
    static std::size_t offsetOf(const pugi::xml_node& node);
    bool holds(const pugi::xml_node& node) const { return node && node.root() == doc_.root(); }

private:
    pugi::xml_document doc_;
    std::string text_;
    std::size_t prefix_ = 0, contentSize_ = 0;
};

}  // namespace taxloom::qbfc::companyfile
