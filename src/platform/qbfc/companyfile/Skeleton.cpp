#include "platform/qbfc/companyfile/Skeleton.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace taxloom::qbfc::companyfile {

namespace {

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// The first '<' or '&' at or after `from`: a plain loop, where
// find_first_of would search its set of two once per character. Inside a
// cut element (`cutting`, its name) only a reference, a comment or other
// section and the element's own end tag matter, so there a start tag, and
// an end tag whose name begins with another letter (every row's), is
// passed over.
std::size_t findMarkup(const std::string& w, std::size_t from, std::string_view cutting) {
    const char* s = w.data();
    for (std::size_t i = from, n = w.size(); i < n; ++i) {
        if (s[i] == '&') return i;
        if (s[i] != '<') continue;
        if (cutting.empty() || i + 2 >= n || s[i + 1] == '!' || s[i + 1] == '?') return i;
        if (s[i + 1] == '/' && s[i + 2] == cutting.front()) return i;
    }
    return std::string::npos;
}

class Cutter {
public:
    Cutter(const XmlText& text, std::initializer_list<std::string_view> cut)
        : text_(text), reader_(text.read()), names_(cut) {}

    Skeleton run() {
        while (true) {
            const std::size_t q =
                findMarkup(w_, pos_, cutting_ >= 0 ? names_[static_cast<std::size_t>(cutting_)] : std::string_view());
            if (q == std::string::npos) {
                emit(w_.size());
                if (!more()) break;
                continue;
            }
            emit(q);
            if (w_[pos_] == '&') {
                reference();
                continue;
            }
            have(10);
            if (w_.compare(pos_, 2, "<!") == 0 || w_.compare(pos_, 2, "<?") == 0) {
                section();
                continue;
            }
            if (cutting_ < 0) {
                if (const int k = cutTag(); k >= 0) {
                    startCut(k);
                    continue;
                }
            } else if (endTag(names_[static_cast<std::size_t>(cutting_)])) {
                out_.spans.back().end = base_ + pos_;
                out_.spans.back().skeletonEnd = out_.text.size();
                cutting_ = -1;
            }
            emit(pos_ + 1);
        }
        if (cutting_ >= 0)
            fail(cutStart_, "<" + std::string(names_[static_cast<std::size_t>(cutting_)]) + "> without its end tag");
        return std::move(out_);
    }

private:
    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        throw std::runtime_error(text_.place(at) + ": " + what);
    }
    // Reads the next piece; the text before pos_ (handled) is let go.
    bool more() {
        if (eof_) return false;
        if (pos_ > 0) {
            w_.erase(0, pos_);
            base_ += pos_;
            pos_ = 0;
        }
        if (!reader_.next(w_)) eof_ = true;
        return !eof_;
    }
    // Whether `n` characters from pos_ are read.
    bool have(std::size_t n) {
        while (w_.size() < pos_ + n)
            if (!more()) return false;
        return true;
    }
    // Passes on to `to`: into the skeleton unless inside a cut element.
    void emit(std::size_t to) {
        if (cutting_ < 0) out_.text.append(w_, pos_, to - pos_);
        pos_ = to;
    }

    // "&name;": the first ';' before any character a name cannot hold.
    void reference() {
        std::size_t from = pos_ + 1, end;
        while ((end = w_.find_first_of("; \t\r\n<&\"'", from)) == std::string::npos) {
            from = w_.size() - pos_;
            if (!more()) break;
            from += pos_;
        }
        if (end == std::string::npos || w_[end] != ';' || end == pos_ + 1) {
            have(12);
            fail(base_ + pos_, "a \"&\" that begins no reference (\"" +
                                   w_.substr(pos_, std::min<std::size_t>(12, w_.size() - pos_)) +
                                   "\"): the file is damaged");
        }
        const std::string fault = referenceFault(std::string_view(w_).substr(pos_ + 1, end - pos_ - 1));
        if (!fault.empty()) fail(base_ + pos_, fault);
        emit(end + 1);
    }

    // A comment, CDATA section, processing instruction or declaration: text
    // that is not read, passed on whole to its end.
    void section() {
        std::string close = ">";
        if (w_.compare(pos_, 4, "<!--") == 0) {
            close = "-->";
        } else if (w_.compare(pos_, 9, "<![CDATA[") == 0) {
            close = "]]>";
        } else if (w_.compare(pos_, 2, "<?") == 0) {
            close = "?>";
        } else if (w_.compare(pos_, 9, "<!DOCTYPE") == 0) {
            // QuickBooks writes no document type; one added can declare
            // entities that change what a name or an amount reads.
            fail(base_ + pos_,
                 "a document type declaration (<!DOCTYPE ...>), which QuickBooks never writes: the entities it can "
                 "declare would change what the file's names and amounts read, so the file is refused");
        }
        std::size_t from = pos_ + 2;
        while (true) {
            const std::size_t found = w_.find(close, from);
            if (found != std::string::npos) {
                emit(found + close.size());
                return;
            }
            // All but the last characters, which may begin the close.
            const std::size_t keep = close.size() - 1;
            emit(std::min(w_.size(), std::max(from, w_.size() > keep ? w_.size() - keep : 0)));
            if (!more()) {
                emit(w_.size());
                return;
            }
            from = pos_;
        }
    }

    // The index of the cut element whose start tag stands at pos_, or -1.
    int cutTag() {
        for (std::size_t k = 0; k < names_.size(); ++k) {
            const std::string_view name = names_[k];
            have(name.size() + 2);
            if (w_.compare(pos_ + 1, name.size(), name) == 0 && pos_ + 1 + name.size() < w_.size() &&
                isNameEnd(w_[pos_ + 1 + name.size()]))
                return static_cast<int>(k);
        }
        return -1;
    }
    bool endTag(std::string_view name) {
        have(name.size() + 3);
        return w_.compare(pos_, 2, "</") == 0 && w_.compare(pos_ + 2, name.size(), name) == 0 &&
               (pos_ + 2 + name.size() >= w_.size() || isNameEnd(w_[pos_ + 2 + name.size()]));
    }

    void startCut(int k) {
        const std::string_view name = names_[static_cast<std::size_t>(k)];
        // The end of the start tag; attribute values may hold '>'.
        std::size_t gt = std::string::npos;
        char quote = 0;
        for (std::size_t i = pos_ + 1;; ++i) {
            if (i >= w_.size()) {
                const std::size_t at = i - pos_;
                if (!more()) break;
                i = pos_ + at;
            }
            const char c = w_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                gt = i;
                break;
            }
        }
        if (gt == std::string::npos) fail(base_ + pos_, "unterminated <" + std::string(name) + "> tag");
        // Its attributes' references, checked as everywhere else.
        for (std::size_t amp = w_.find('&', pos_); amp < gt; amp = w_.find('&', amp + 1)) {
            const std::size_t end = w_.find_first_of("; \t\r\n<&\"'", amp + 1);
            if (end == std::string::npos || w_[end] != ';' || end == amp + 1)
                fail(base_ + amp, "a \"&\" that begins no reference (\"" +
                                      w_.substr(amp, std::min<std::size_t>(12, w_.size() - amp)) +
                                      "\"): the file is damaged");
            const std::string fault = referenceFault(std::string_view(w_).substr(amp + 1, end - amp - 1));
            if (!fault.empty()) fail(base_ + amp, fault);
        }
        if (w_[gt - 1] == '/') {  // <tag ... /> has no content
            emit(gt + 1);
            return;
        }
        out_.text.append(w_, pos_, gt - pos_);
        out_.text.append(" ").append(xmlchunks::kSpanAttribute).append("=\"");
        out_.text.append(std::to_string(out_.spans.size())).append("\">");
        out_.spans.push_back(xmlchunks::Span{base_ + gt + 1, base_ + gt + 1, out_.text.size()});
        cutting_ = k;
        cutStart_ = base_ + pos_;
        pos_ = gt + 1;
    }

    const XmlText& text_;
    XmlText::Reader reader_;
    std::vector<std::string_view> names_;
    std::string w_;         // the text read and not yet let go
    std::size_t base_ = 0;  // the position of w_ in the text
    std::size_t pos_ = 0;   // the next character to handle, in w_
    bool eof_ = false;
    int cutting_ = -1;  // the element whose content is being cut
    std::size_t cutStart_ = 0;
    Skeleton out_;
};

}  // namespace

Skeleton cutSkeleton(const XmlText& text, std::initializer_list<std::string_view> cut) {
    return Cutter(text, cut).run();
}

void forEachPieceOf(const XmlText& text, const xmlchunks::Span& span, std::initializer_list<std::string_view> childTags,
                    const std::function<void(std::string_view, std::size_t)>& onPiece, std::size_t pieceBytes) {
    // cutSkeleton has read and checked the whole text, spans and all.
    XmlText::Reader reader = text.readChecked(span.begin);
    std::string w;
    std::size_t base = span.begin;
    bool end = span.end <= span.begin;
    // Whether a child's start tag stands at `p`.
    auto childAt = [&](std::size_t p) {
        for (auto tag : childTags)
            if (w.compare(p + 1, tag.size(), tag) == 0 && p + 1 + tag.size() < w.size() &&
                isNameEnd(w[p + 1 + tag.size()]))
                return true;
        return false;
    };
    while (true) {
        while (!end && w.size() < pieceBytes) {
            if (!reader.next(w)) end = true;
            if (base + w.size() >= span.end) {
                w.resize(span.end - base);
                end = true;
            }
        }
        std::size_t cut = w.size();
        if (!end) {
            // The last child that starts in the piece waits for the next.
            cut = 0;
            for (std::size_t p = w.rfind('<'); p != std::string::npos && p > 0; p = w.rfind('<', p - 1))
                if (childAt(p)) {
                    cut = p;
                    break;
                }
            if (cut == 0) {  // one child larger than a piece: read on
                pieceBytes = w.size() * 2;
                continue;
            }
        }
        onPiece(std::string_view(w).substr(0, cut), base);
        w.erase(0, cut);
        base += cut;
        if (end && w.empty()) return;
    }
}

void forEachChildIn(std::string_view piece, std::size_t base, std::initializer_list<std::string_view> childTags,
                    const std::function<void(const pugi::xml_node&, std::size_t)>& onChild) {
    try {
        xmlchunks::forEachChild(
            piece, childTags, [&](const pugi::xml_node& child, std::size_t at) { onChild(child, base + at); },
            std::size_t(-1));
    } catch (const xmlchunks::XmlError& e) {
        throw xmlchunks::XmlError(e.what(), base + e.offset());
    }
}

void forEachChildOf(const XmlText& text, const xmlchunks::Span& span, std::initializer_list<std::string_view> childTags,
                    const std::function<void(const pugi::xml_node&, std::size_t)>& onChild, std::size_t pieceBytes) {
    forEachPieceOf(
        text, span, childTags,
        [&](std::string_view piece, std::size_t base) { forEachChildIn(piece, base, childTags, onChild); }, pieceBytes);
}

}  // namespace taxloom::qbfc::companyfile
