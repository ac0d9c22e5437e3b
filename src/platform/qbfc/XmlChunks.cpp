#include "platform/qbfc/XmlChunks.h"

#include <algorithm>
#include <stdexcept>

namespace taxloom::qbfc::xmlchunks {

namespace {

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// The text the cuts and pieces are read from: a string in memory, or a
// range of a document in a temporary file read through a window.
struct ViewText {
    std::string_view s;
    std::size_t size() const { return s.size(); }
    char at(std::size_t i) { return s[i]; }
    std::size_t find(std::string_view pattern, std::size_t from) { return s.find(pattern, from); }
    std::size_t find(char c, std::size_t from) { return s.find(c, from); }
    bool startsWith(std::size_t pos, std::string_view t) { return s.compare(pos, t.size(), t) == 0; }
    void append(std::string& out, std::size_t pos, std::size_t n) { out.append(s.substr(pos, n)); }
};

class FileText {
public:
    FileText(const ResponseDocument& doc, std::size_t begin, std::size_t end)
        : doc_(doc), base_(begin), size_(end - begin) {}
    std::size_t size() const { return size_; }
    char at(std::size_t i) {
        if (i < start_ || i >= start_ + window_.size()) load(i);
        return window_[i - start_];
    }
    std::size_t find(std::string_view pattern, std::size_t from) {
        while (from + pattern.size() <= size_) {
            if (from < start_ || from + pattern.size() > start_ + window_.size()) load(from);
            const std::size_t p = std::string_view(window_).find(pattern, from - start_);
            if (p != std::string_view::npos) return start_ + p;
            if (start_ + window_.size() >= size_) break;
            // The next window overlaps this one by all but one character of
            // the pattern, so that no match across the two is missed.
            from = std::max(from + 1, start_ + window_.size() - (pattern.size() - 1));
        }
        return std::string_view::npos;
    }
    std::size_t find(char c, std::size_t from) { return find(std::string_view(&c, 1), from); }
    bool startsWith(std::size_t pos, std::string_view t) {
        if (pos + t.size() > size_) return false;
        if (pos < start_ || pos + t.size() > start_ + window_.size()) load(pos);
        return std::string_view(window_).substr(pos - start_, t.size()) == t;
    }
    void append(std::string& out, std::size_t pos, std::size_t n) {
        n = std::min(n, size_ - std::min(pos, size_));
        doc_.read(base_ + pos, n, piece_);
        out.append(piece_);
    }

private:
    void load(std::size_t at) {
        start_ = at;
        doc_.read(base_ + at, std::min(kWindow, size_ - at), window_);
    }
    static constexpr std::size_t kWindow = 1u << 20;
    const ResponseDocument& doc_;
    std::size_t base_, size_;
    std::size_t start_ = 0;
    std::string window_, piece_;
};

// Position of the next start tag "<tag" (followed by a name end) at or after
// `from`, or npos.
template <class Text>
std::size_t findStartTag(Text& xml, std::string_view tag, std::size_t from) {
    std::string open = "<" + std::string(tag);
    while (true) {
        std::size_t p = xml.find(open, from);
        if (p == std::string_view::npos) return p;
        std::size_t after = p + open.size();
        if (after < xml.size() && isNameEnd(xml.at(after))) return p;
        from = p + 1;
    }
}

// The end of a tag that starts at `p` ('<'): the position of its '>'.
// Attribute values may hold '>' inside quotes.
template <class Text>
std::size_t tagEnd(Text& xml, std::size_t p) {
    char quote = 0;
    for (std::size_t i = p + 1; i < xml.size(); ++i) {
        char c = xml.at(i);
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

template <class Text>
std::string cutElementsIn(Text& xml, std::string_view tag, std::vector<Span>& spans) {
    std::string out;
    out.reserve(xml.size() < (1u << 20) ? xml.size() : (1u << 20));
    std::string close = "</" + std::string(tag);
    std::size_t pos = 0;
    while (true) {
        std::size_t start = findStartTag(xml, tag, pos);
        if (start == std::string_view::npos) break;
        std::size_t gt = tagEnd(xml, start);
        if (gt == std::string_view::npos) throw XmlError("unterminated <" + std::string(tag) + "> tag", start);
        if (xml.at(gt - 1) == '/') {  // <tag ... /> has no content
            xml.append(out, pos, gt + 1 - pos);
            pos = gt + 1;
            continue;
        }
        std::size_t endTag = xml.find(close, gt + 1);
        while (endTag != std::string_view::npos && endTag + close.size() < xml.size() &&
               !isNameEnd(xml.at(endTag + close.size())))
            endTag = xml.find(close, endTag + 1);
        if (endTag == std::string_view::npos) throw XmlError("<" + std::string(tag) + "> without its end tag", start);
        xml.append(out, pos, gt - pos);
        out.append(" ").append(kSpanAttribute).append("=\"").append(std::to_string(spans.size())).append("\">");
        spans.push_back(Span{gt + 1, endTag, out.size()});
        pos = endTag;  // the end tag itself is copied with the rest
    }
    xml.append(out, pos, xml.size() - pos);
    return out;
}

template <class Text>
void forEachChildIn(Text& content, std::initializer_list<std::string_view> childTags,
                    const std::function<void(const pugi::xml_node&, std::size_t)>& onChild, std::size_t pieceSize) {
    std::size_t pos = 0;
    // One buffer for every piece, parsed in place: no fresh allocation (and
    // no fresh pages to fault in) per piece.
    std::string buffer;
    while (pos < content.size()) {
        std::size_t end = content.size();
        if (content.size() - pos > pieceSize) {
            // The first start tag of a child after the piece's size: a scan
            // from '<' to '<' that stops there (searching for each tag to the
            // end would read the rest of the text once per piece).
            for (std::size_t p = content.find('<', pos + pieceSize); p != std::string_view::npos;
                 p = content.find('<', p + 1)) {
                bool isChild = false;
                for (auto tag : childTags)
                    if (content.startsWith(p + 1, tag) && p + 1 + tag.size() < content.size() &&
                        isNameEnd(content.at(p + 1 + tag.size())))
                        isChild = true;
                if (isChild) {
                    end = p;
                    break;
                }
            }
        }
        buffer.clear();
        content.append(buffer, pos, end - pos);
        pugi::xml_document piece;
        auto result = piece.load_buffer_inplace(buffer.data(), buffer.size(),
                                                pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
        if (!result)
            throw XmlError(std::string("bad XML: ") + result.description(),
                           pos + static_cast<std::size_t>(result.offset));
        for (pugi::xml_node child : piece.children()) {
            // Text between the children is only white space: anything else
            // is a broken element (a "<" lost) and never skipped unseen.
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                std::string_view v = child.value();
                if (v.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                    std::ptrdiff_t at = child.offset_debug();
                    throw XmlError("text \"" + std::string(v.substr(0, 40)) + "\" where elements are expected",
                                   pos + (at < 0 ? 0 : static_cast<std::size_t>(at)));
                }
                continue;
            }
            if (child.type() != pugi::node_element) continue;
            std::ptrdiff_t at = child.offset_debug();
            // offset_debug points at the name; the element starts at its "<".
            onChild(child, pos + (at > 0 ? static_cast<std::size_t>(at) - 1 : 0));
        }
        pos = end;
    }
}

}  // namespace

std::string cutElements(std::string_view xml, std::string_view tag, std::vector<Span>& spans) {
    ViewText text{xml};
    return cutElementsIn(text, tag, spans);
}

std::string cutElements(const ResponseDocument& doc, std::string_view tag, std::vector<Span>& spans) {
    if (doc.inMemory()) return cutElements(doc.text(), tag, spans);
    FileText text(doc, 0, static_cast<std::size_t>(doc.size()));
    return cutElementsIn(text, tag, spans);
}

std::size_t originalOffset(const std::vector<Span>& spans, std::size_t s) {
    // The last cut whose end tag stands at or before s, and the one after.
    std::size_t base = 0, skeletonBase = 0, limit = std::string::npos;
    for (const Span& span : spans) {
        if (span.skeletonEnd <= s) {
            base = span.end;
            skeletonBase = span.skeletonEnd;
        } else {
            limit = span.begin;  // the end of the next cut's start tag
            break;
        }
    }
    std::size_t original = base + (s - skeletonBase);
    return limit != std::string::npos && original > limit ? limit : original;
}

void forEachChild(std::string_view content, std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&)>& onChild, std::size_t pieceSize) {
    forEachChild(
        content, childTags, [&](const pugi::xml_node& n, std::size_t) { onChild(n); }, pieceSize);
}

void forEachChild(std::string_view content, std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&, std::size_t)>& onChild, std::size_t pieceSize) {
    ViewText text{content};
    forEachChildIn(text, childTags, onChild, pieceSize);
}

void forEachChild(const ResponseDocument& doc, std::size_t begin, std::size_t end,
                  std::initializer_list<std::string_view> childTags,
                  const std::function<void(const pugi::xml_node&)>& onChild, std::size_t pieceSize) {
    auto each = [&](const pugi::xml_node& n, std::size_t) { onChild(n); };
    if (doc.inMemory()) {
        ViewText text{std::string_view(doc.text()).substr(begin, end - begin)};
        return forEachChildIn(text, childTags, each, pieceSize);
    }
    FileText text(doc, begin, end);
    forEachChildIn(text, childTags, each, pieceSize);
}

void parseDocument(pugi::xml_document& doc, std::string_view xml) {
    auto result = doc.load_buffer(xml.data(), xml.size(),
                                  pugi::parse_default | pugi::parse_pi | pugi::parse_declaration, pugi::encoding_utf8);
    if (!result)
        throw XmlError(std::string("bad XML: ") + result.description(), static_cast<std::size_t>(result.offset));
}

void parseDocumentInPlace(pugi::xml_document& doc, std::string& xml) {
    // The string's terminating zero is taken in, as parseDocument's copy
    // ends with one: the parse, and the offset of an error, stay the same.
    // The parser writes only a zero there.
    auto result =
        doc.load_buffer_inplace(xml.data(), xml.size() + 1,
                                pugi::parse_default | pugi::parse_pi | pugi::parse_declaration, pugi::encoding_utf8);
    if (!result)
        throw XmlError(std::string("bad XML: ") + result.description(), static_cast<std::size_t>(result.offset));
}

void prependQbxmlProlog(pugi::xml_document& doc, const std::string& version) {
    pugi::xml_node pi = doc.prepend_child(pugi::node_pi);
    pi.set_name("qbxml");
    pi.set_value(("version=\"" + version + "\"").c_str());
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
}

std::string qbxmlVersion(const pugi::xml_document& doc) {
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_pi && std::string_view(n.name()) == "qbxml") {
            std::string_view v = n.value();
            auto q1 = v.find('"');
            auto q2 = q1 == std::string_view::npos ? q1 : v.find('"', q1 + 1);
            if (q2 != std::string_view::npos) return std::string(v.substr(q1 + 1, q2 - q1 - 1));
        }
    return {};
}

}  // namespace taxloom::qbfc::xmlchunks
