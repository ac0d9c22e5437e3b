#include "platform/shell/CodePage.h"

#include <algorithm>
#include <cstdio>

#include "platform/shell/Utf8.h"

namespace taxloom::shell {

namespace {

// Code points of the bytes 0x80..0x9F; the undefined ones map to C1 controls.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for a code point, or -1 when the code page lacks it.
int byteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cp) return 0x80 + k;
    return -1;
}

std::string describe(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

std::string encodeWindows1252(std::string_view utf8, std::string_view field) {
    // Plain ASCII is its own Windows-1252 text; a filing file is mostly
    // that, line after line, and needs no decoding.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(utf8);
    if (!isValidUtf8(utf8))
        throw EncodeError(std::string(field), 0xFFFD,
                          "The text of " + std::string(field) + " is not valid UTF-8 and cannot be written.");
    std::string out;
    out.reserve(utf8.size());
    for (char32_t cp : utf8ToUtf32(utf8)) {
        int b = byteOf(cp);
        if (b < 0) {
            std::string ch;
            appendUtf8(ch, cp);
            throw EncodeError(std::string(field), cp,
                              "The character \"" + ch + "\" (" + describe(cp) + ") in " + std::string(field) +
                                  " cannot be written in the Windows-1252 code page of the file. "
                                  "Change it and try again.");
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

bool fitsWindows1252(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return false;
    for (char32_t cp : utf8ToUtf32(utf8))
        if (byteOf(cp) < 0) return false;
    return true;
}

std::string decodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        appendUtf8(out, (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char32_t{b});
    }
    return out;
}

std::string decodeImportedText(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return decodeWindows1252(bytes);
}

}  // namespace taxloom::shell
