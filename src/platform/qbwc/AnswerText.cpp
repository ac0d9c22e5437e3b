#include "platform/qbwc/AnswerText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/shell/Utf8.h"

namespace taxloom::qbwc {

namespace {

constexpr std::size_t kPiece = std::size_t(1) << 20;

bool forbidden(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

std::string hex(unsigned value, int digits, const char* prefix) {
    char s[16];
    std::snprintf(s, sizeof s, "%s%0*X", prefix, digits, value);
    return s;
}

}  // namespace

void CheckAnswerText(const qbfc::ResponseDocument& answer, const std::string& what) {
    const std::uint64_t size = answer.size();
    std::string piece, text;
    std::uint64_t start = 0;  // the offset of text[0] in the answer
    std::uint64_t line = 1;
    for (std::uint64_t at = 0; at < size || !text.empty();) {
        if (at < size) {
            answer.read(at, kPiece, piece);
            if (piece.empty()) throw std::runtime_error(what + " could not be read back");
            at += piece.size();
            text += piece;
        }
        const bool last = at >= size;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b >= 0x20 && b < 0x7F) {
                ++i;
                continue;
            }
            if (b == '\n') ++line;
            char32_t c = 0;
            const std::size_t n = shell::decodeUtf8(text, i, c);
            // A character cut by the piece's end waits for the next piece.
            if (n == 0 && !last && text.size() - i < 4) {
                const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                if (need > text.size() - i) break;
            }
            if (n == 0 || forbidden(c)) {
                const std::string where = what + " is not text Taxloom can load at byte " + std::to_string(start + i) +
                                          " (line " + std::to_string(line) + "): ";
                if (n == 0) throw std::runtime_error(where + "the byte " + hex(b, 2, "0x") + " is not UTF-8");
                if (c == 0) throw std::runtime_error(where + "a NUL byte, which no XML document holds");
                throw std::runtime_error(where + "the control character " + hex(static_cast<unsigned>(c), 4, "U+") +
                                         ", which no XML document holds");
            }
            i += n;
        }
        start += i;
        text.erase(0, i);
    }
}

}  // namespace taxloom::qbwc
