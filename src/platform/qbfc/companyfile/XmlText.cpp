#include "platform/qbfc/companyfile/XmlText.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace taxloom::qbfc::companyfile {

namespace {

std::string hexByte(unsigned char b) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The encoding named by the XML declaration at the start of an 8-bit text,
// "" when it names none.
std::string declaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml") return {};
    std::string_view decl = text.substr(0, text.find("?>"));
    auto at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    auto eq = decl.find('=', at);
    if (eq == std::string_view::npos) return {};
    auto q = decl.find_first_of("\"'", eq);
    if (q == std::string_view::npos) return {};
    auto close = decl.find(decl[q], q + 1);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(q + 1, close - q - 1));
}

// The ICU converter name of a declared 8-bit encoding, "" for UTF-8.
std::string converterFor(const std::string& declared) {
    std::string n = lower(declared);
    if (n.empty() || n == "utf-8" || n == "utf8") return {};
    if (n == "windows-1252" || n == "cp1252" || n == "x-cp1252") return "windows-1252";
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "l1") return "ISO-8859-1";
    if (n == "us-ascii" || n == "ascii") return "US-ASCII";
    if (n == "utf-16" || n == "utf-16le" || n == "utf-16be")
        throw std::runtime_error("byte 0 (line 1): the XML declaration names " + declared +
                                 " but the file has no UTF-16 byte-order mark");
    throw std::runtime_error("byte 0 (line 1): the XML declaration names the encoding \"" + declared +
                             "\", which is not one of UTF-8, UTF-16, windows-1252 and ISO-8859-1");
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot read the encoding ") + name);
    return c;
}

// XML forbids these characters anywhere in a document; the C1 controls it
// merely discourages are what a byte undefined in windows-1252 turns into,
// and never a letter of a name.
bool forbidden(UChar32 c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

// U+FEFF belongs only before a file's first byte, as its byte-order mark;
// inside the text it is the mark of another file joined on, and in a name
// an invisible letter that matches no other name.
bool strayMark(UChar32 c) { return c == 0xFEFF; }

std::string forbiddenText(UChar32 c) {
    if (c == 0) return "a NUL byte, which no XML file holds";
    if (strayMark(c))
        return "the character U+FEFF (a byte-order mark) inside the file, where QuickBooks writes none: the file was "
               "joined from pieces or changed, and is damaged";
    char s[16];
    std::snprintf(s, sizeof s, "U+%04X", static_cast<unsigned>(c));
    return std::string("the control character ") + s + ", which no XML file holds";
}

bool isUtf8Name(const std::string& declared) {
    const std::string n = lower(declared);
    return n == "utf-8" || n == "utf8";
}

bool isUtf16Name(const std::string& declared) {
    const std::string n = lower(declared);
    return n == "utf-16" || n == "utf-16le" || n == "utf-16be";
}

// A byte-order mark says how the file was written; a declaration that
// names another encoding means bytes were changed or joined from another
// file, and which of the two is right cannot be told.
void checkDeclarationAgrees(std::string_view text, const std::string& found, bool utf16) {
    const std::string declared = declaredEncoding(text);
    if (declared.empty() || (utf16 ? isUtf16Name(declared) : isUtf8Name(declared))) return;
    throw std::runtime_error("byte 0 (line 1): the file is written in " + found +
                             " (its first bytes say so) but its XML declaration names the encoding \"" + declared +
                             "\": the file is damaged");
}

}  // namespace

std::string placeText(std::uint64_t fileOffset, std::size_t line) {
    return "byte " + std::to_string(fileOffset) + " (line " + std::to_string(line) + ")";
}

// ---- The bytes ------------------------------------------------------------

namespace {

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : path_(path), in_(path, std::ios::binary) {
        std::error_code ec;
        size_ = std::filesystem::file_size(path, ec);
        if (!in_ || ec) throw std::runtime_error("cannot read the company file " + path.string());
        written_ = std::filesystem::last_write_time(path, ec);
    }
    std::size_t read(std::uint64_t offset, char* to, std::size_t size) override {
        // The file is read again as the session answers: one changed since
        // it was opened would answer with text that was never checked.
        std::error_code ec;
        if (std::filesystem::file_size(path_, ec) != size_ || ec ||
            std::filesystem::last_write_time(path_, ec) != written_ || ec)
            throw std::runtime_error("the company file " + path_.string() +
                                     " was changed or removed while it was open");
        if (offset >= size_) return 0;
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
        in_.read(to, static_cast<std::streamsize>(want));
        if (static_cast<std::size_t>(in_.gcount()) != want)
            throw std::runtime_error("cannot read the company file " + path_.string());
        return want;
    }
    std::uint64_t size() const override { return size_; }

private:
    std::filesystem::path path_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
    std::filesystem::file_time_type written_;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(std::uint64_t offset, char* to, std::size_t size) override {
        if (offset >= bytes_.size()) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset));
        std::memcpy(to, bytes_.data() + offset, n);
        return n;
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::string bytes_;
};

}  // namespace

std::shared_ptr<ByteSource> ByteSource::file(const std::filesystem::path& path) {
    return std::make_shared<FileSource>(path);
}

std::shared_ptr<ByteSource> ByteSource::bytes(std::string bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}

// ---- The text -------------------------------------------------------------

XmlText::XmlText(std::shared_ptr<ByteSource> source, std::size_t pieceBytes)
    : source_(std::move(source)), pieceBytes_(std::max<std::size_t>(pieceBytes, 16)) {
    // The encoding is told by the first bytes: a byte-order mark, "<?" in
    // UTF-16, or the XML declaration.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(source_->size(), 4096)), '\0');
    head.resize(source_->read(0, head.data(), head.size()));
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    const std::size_t n = head.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        bom_ = 3;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        converter_ = "UTF-16LE";
        bom_ = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        converter_ = "UTF-16BE";
        bom_ = 2;
    } else if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0) {
        converter_ = "UTF-16LE";  // UTF-16 without its mark, told by "<?"
    } else if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?') {
        converter_ = "UTF-16BE";
    } else if (n >= 2 && b[0] == '<' && b[1] == 0) {
        // "<" and a zero byte: UTF-16 without its mark or a declaration,
        // told as such rather than as a NUL byte among UTF-8.
        throw std::runtime_error(
            "byte 0 (line 1): the file is written in UTF-16LE without the byte-order mark and "
            "XML declaration that tell its encoding: save it again from QuickBooks");
    } else if (n >= 2 && b[0] == 0 && b[1] == '<') {
        throw std::runtime_error(
            "byte 0 (line 1): the file is written in UTF-16BE without the byte-order mark and "
            "XML declaration that tell its encoding: save it again from QuickBooks");
    } else {
        converter_ = converterFor(declaredEncoding(head));
    }
    if (converter_.empty()) {
        if (bom_ > 0) checkDeclarationAgrees(std::string_view(head).substr(bom_), "UTF-8", false);
    } else {
        encoding_ = converter_;
        width_ = converter_.rfind("UTF-16", 0) == 0 ? Width::Utf16 : Width::SingleByte;
        if (width_ == Width::Utf16) {
            // The declaration among the first bytes, read apart (a bad byte
            // among them is refused, with its place, as the text is read).
            const bool le = converter_ == "UTF-16LE";
            std::string text;
            for (std::size_t i = bom_; i + 1 < n; i += 2) {
                const unsigned unit = le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]);
                if (unit == 0 || unit >= 0x80) break;  // the declaration is ASCII
                text += static_cast<char>(unit);
            }
            checkDeclarationAgrees(text, converter_, true);
        }
    }
    checkpoints_ = std::make_shared<std::vector<Checkpoint>>(1, Checkpoint{0, bom_, 1});
}

struct XmlText::Reader::State {
    const XmlText* text = nullptr;
    std::uint64_t file = 0;
    std::size_t position = 0;  // of the next text, in the text
    std::size_t line = 1;
    std::size_t skip = 0;  // text still to be passed over before `from`
    bool done = false;
    bool checked = false;  // the text was checked by an earlier reading
    Converter from, to;
    std::string raw, converted;

    // The next piece, decoded and checked; false at the end.
    bool piece(std::string_view& out) {
        if (done) return false;
        const std::uint64_t size = text->source_->size();
        raw.resize(text->pieceBytes_);
        const std::size_t n = text->source_->read(file, raw.data(), raw.size());
        if (n == 0) {
            done = true;
            return false;
        }
        const bool atEnd = file + n >= size;
        std::size_t used = 0;
        if (checked && text->width_ == Width::Utf8) {
            // Text a reading has checked: the same pieces, the bytes not
            // checked again, and no line counted (no message is made here).
            used = wholeCharacters(n, atEnd);
            out = std::string_view(raw).substr(0, used);
            file += used;
            position += out.size();
            if (atEnd && used == n) done = true;
            return true;
        }
        auto& cps = *text->checkpoints_;
        if (position > cps.back().text) cps.push_back(Checkpoint{position, file, line});
        if (text->width_ == Width::Utf8) {
            used = utf8(n, atEnd);
            out = std::string_view(raw).substr(0, used);
        } else {
            used = convert(n, atEnd);
            out = converted;
        }
        file += used;
        position += out.size();
        line += static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
        if (atEnd && used == n) done = true;
        return true;
    }

    std::size_t linesBefore(std::string_view text, std::size_t at) const {
        return line +
               static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }

    // UTF-8: checked in place, every character whole and allowed; a
    // character cut by the piece's end waits for the next piece.
    // The first `n` bytes read less a character the piece's end cuts.
    std::size_t wholeCharacters(std::size_t n, bool atEnd) const {
        const auto* s = reinterpret_cast<const uint8_t*>(raw.data());
        std::size_t complete = n;
        if (!atEnd) {
            std::size_t k = n;
            int continuation = 0;
            while (k > 0 && continuation < 3 && (s[k - 1] & 0xC0) == 0x80) --k, ++continuation;
            if (k > 0) {
                const uint8_t lead = s[k - 1];
                const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (k - 1 + need > n) complete = k - 1;
            }
        }
        return complete;
    }

    std::size_t utf8(std::size_t n, bool atEnd) {
        const auto* s = reinterpret_cast<const uint8_t*>(raw.data());
        const std::size_t complete = wholeCharacters(n, atEnd);
        for (std::size_t i = 0; i < complete;) {
            // Eight printable ASCII letters at a time: no byte with its high
            // bit, none below a blank, no DEL.
            if (i + 8 <= complete) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
                const std::uint64_t del = word ^ (0x7F * ones);
                if (((word | ((word - 0x20 * ones) & ~word) | ((del - ones) & ~del)) & highs) == 0) {
                    i += 8;
                    continue;
                }
            }
            if (s[i] >= 0x20 && s[i] < 0x7F) {
                ++i;
                continue;
            }
            const std::size_t at = i;
            const auto window = static_cast<int32_t>(std::min<std::size_t>(complete - at, 4));
            int32_t k = 0;
            UChar32 c;
            U8_NEXT(s + at, k, window, c);
            i = at + static_cast<std::size_t>(k);
            if (c < 0)
                throw std::runtime_error(placeText(file + at, linesBefore(raw, at)) + ": the byte " + hexByte(s[at]) +
                                         " is not UTF-8; a file in another encoding names it in its XML declaration "
                                         "(encoding=\"windows-1252\")");
            if (forbidden(c) || strayMark(c))
                throw std::runtime_error(placeText(file + at, linesBefore(raw, at)) + ": " + forbiddenText(c));
        }
        return complete;
    }

    // Any other encoding is converted to UTF-8 by ICU, stopping at the
    // first byte it cannot read; a UTF-16 character cut by the piece's end
    // waits for the next piece.
    std::size_t convert(std::size_t n, bool atEnd) {
        const bool utf16 = text->width_ == Width::Utf16;
        std::size_t complete = n;
        if (utf16 && !atEnd) {
            complete = n & ~std::size_t(1);
            if (complete >= 2) {
                const auto* s = reinterpret_cast<const uint8_t*>(raw.data());
                const bool le = text->converter_ == "UTF-16LE";
                const unsigned unit =
                    le ? (s[complete - 2] | (s[complete - 1] << 8)) : ((s[complete - 2] << 8) | s[complete - 1]);
                if (unit >= 0xD800 && unit <= 0xDBFF) complete -= 2;
            }
        }
        if (!from) {
            from = open(text->converter_.c_str());
            to = open("UTF-8");
            UErrorCode status = U_ZERO_ERROR;
            ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        }
        // A byte of windows-1252 takes at most three bytes of UTF-8, a UTF-16
        // unit too.
        converted.resize(complete * 3 + 16);
        char* target = converted.data();
        const char* source = raw.data();
        UChar pivot[4096];
        UChar* pivotSource = pivot;
        UChar* pivotTarget = pivot;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(to.get(), from.get(), &target, converted.data() + converted.size(), &source,
                       raw.data() + complete, pivot, &pivotSource, &pivotTarget, pivot + 4096, true, true, &status);
        const std::size_t written = static_cast<std::size_t>(target - converted.data());
        converted.resize(written);
        if (U_FAILURE(status)) {
            char bad[8];
            int8_t badLength = sizeof bad;
            UErrorCode s2 = U_ZERO_ERROR;
            ucnv_getInvalidChars(from.get(), bad, &badLength, &s2);
            if (U_FAILURE(s2)) badLength = 0;
            const std::uint64_t offset =
                file + static_cast<std::uint64_t>(source - raw.data()) - static_cast<std::uint64_t>(badLength);
            std::string what = badLength > 0 ? "the byte " + hexByte(static_cast<unsigned char>(bad[0])) : "a byte";
            if (utf16 && badLength > 1)
                what = "the UTF-16 unit " + hexByte(static_cast<unsigned char>(bad[0])) + " " +
                       hexByte(static_cast<unsigned char>(bad[1]));
            // The line: of the bytes before the bad one (ICU may hold some
            // of their text back when it stops).
            const std::size_t before = static_cast<std::size_t>(offset - file);
            std::size_t lines = line;
            if (utf16) {
                const bool le = text->converter_ == "UTF-16LE";
                for (std::size_t i = 0; i + 1 < before; i += 2)
                    lines += raw[i + (le ? 0 : 1)] == '\n' && raw[i + (le ? 1 : 0)] == 0;
            } else {
                lines += static_cast<std::size_t>(
                    std::count(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(before), '\n'));
            }
            throw std::runtime_error(placeText(offset, lines) + ": " + what + " is not valid " + text->converter_);
        }
        // The forbidden characters, now in UTF-8.
        const auto* s = reinterpret_cast<const uint8_t*>(converted.data());
        std::uint64_t bytes = file;
        for (std::size_t i = 0; i < written;) {
            const std::size_t at = i;
            int32_t k = 0;
            UChar32 c;
            U8_NEXT(s + at, k, static_cast<int32_t>(std::min<std::size_t>(written - at, 4)), c);
            i = at + static_cast<std::size_t>(k);
            if (c >= 0 && (forbidden(c) || strayMark(c)))
                throw std::runtime_error(placeText(bytes, linesBefore(converted, at)) + ": " + forbiddenText(c));
            bytes += utf16 ? (k == 4 ? 4 : 2) : 1;
        }
        return complete;
    }
};

XmlText::Reader::Reader(std::unique_ptr<State> state) : s_(std::move(state)) {}
XmlText::Reader::Reader(Reader&&) noexcept = default;
XmlText::Reader::~Reader() = default;

bool XmlText::Reader::next(std::string& out) {
    std::string_view piece;
    while (s_->piece(piece)) {
        if (s_->skip >= piece.size()) {
            s_->skip -= piece.size();
            continue;
        }
        out.append(piece.substr(s_->skip));
        s_->skip = 0;
        return true;
    }
    return false;
}

namespace {
template <class Checkpoints>
auto lastAtOrBefore(const Checkpoints& cps, std::size_t textOffset) {
    auto cp =
        std::upper_bound(cps.begin(), cps.end(), textOffset, [](std::size_t t, const auto& c) { return t < c.text; });
    return *(cp - 1);
}
}  // namespace

XmlText::Reader XmlText::read(std::size_t from) const {
    const Checkpoint start = lastAtOrBefore(*checkpoints_, from);
    auto state = std::make_unique<Reader::State>();
    state->text = this;
    state->file = start.file;
    state->position = start.text;
    state->line = start.line;
    state->skip = from - start.text;
    return Reader(std::move(state));
}

XmlText::Reader XmlText::readChecked(std::size_t from) const {
    Reader reader = read(from);
    reader.s_->checked = true;
    return reader;
}

void XmlText::copyChecked(std::size_t from, std::size_t to, std::string& out) const {
    if (!inPlace()) throw std::logic_error("a converted text is read through a Reader");
    const std::size_t at = out.size();
    out.resize(at + (to - from));
    if (source_->read(bom_ + from, out.data() + at, to - from) != to - from)
        throw std::runtime_error("the company file ended before the text read from it");
}

std::pair<std::uint64_t, std::size_t> XmlText::locate(std::size_t textOffset) const {
    const Checkpoint start = lastAtOrBefore(*checkpoints_, textOffset);
    Reader reader = read(start.text);
    std::uint64_t file = start.file;
    std::size_t line = start.line;
    std::size_t remaining = textOffset - start.text;
    std::string piece;
    while (remaining > 0 && reader.next(piece)) {
        const std::string_view v = std::string_view(piece).substr(0, std::min(remaining, piece.size()));
        line += static_cast<std::size_t>(std::count(v.begin(), v.end(), '\n'));
        if (width_ == Width::Utf8) {
            file += v.size();
        } else {
            for (std::size_t i = 0; i < v.size(); ++i) {
                const auto c = static_cast<unsigned char>(v[i]);
                if ((c & 0xC0) == 0x80) continue;  // a continuation byte
                file += width_ == Width::SingleByte ? 1 : (c >= 0xF0 ? 4 : 2);
            }
        }
        remaining -= v.size();
        piece.clear();
    }
    return {file, line};
}

std::size_t XmlText::fileOffset(std::size_t textOffset) const {
    if (width_ == Width::Utf8) return bom_ + textOffset;
    return static_cast<std::size_t>(locate(textOffset).first);
}

std::size_t XmlText::line(std::size_t textOffset) const { return locate(textOffset).second; }

std::string XmlText::place(std::size_t textOffset) const {
    const auto [file, line] = locate(textOffset);
    return placeText(file, line);
}

namespace {

// The character a reference's name ("#48", "#x30") stands for; -1 when the
// name is no number.
long referencedCharacter(std::string_view name) {
    const bool hex = name.size() > 1 && (name[1] == 'x');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return -1;
    long value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        value = value * (hex ? 16 : 10) + d;
    }
    return value;
}

}  // namespace

std::string referenceFault(std::string_view name) {
    const std::string reference = "\"&" + std::string(name) + ";\"";
    if (!name.empty() && name[0] == '#') {
        const long c = referencedCharacter(name);
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return "the character reference " + reference + " names no character: the file is damaged";
        if (forbidden(static_cast<UChar32>(c)))
            return "the character reference " + reference + " stands for " + forbiddenText(static_cast<UChar32>(c)) +
                   ": the file is damaged";
        if (strayMark(static_cast<UChar32>(c)))
            return "the character reference " + reference +
                   " stands for U+FEFF (a byte-order mark), which QuickBooks writes in no text: the file is damaged";
        return {};
    }
    if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
        return "the entity " + reference +
               " is not defined (XML defines &amp; &lt; &gt; &quot; &apos;): the file is damaged";
    return {};
}

}  // namespace taxloom::qbfc::companyfile
