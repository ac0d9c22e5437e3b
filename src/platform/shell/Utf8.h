#pragma once
// UTF-8 is the program's text form; these helpers walk it by code point.
#include <string>
#include <string_view>

namespace taxloom::shell {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The well-formed character at `i` of `bytes`: its length (1 to 4) with the
// code point in `cp`, or 0 when the bytes there are not one (a character
// cut by the end of `bytes` included).
std::size_t decodeUtf8(std::string_view bytes, std::size_t i, char32_t& cp);

// Code points of a UTF-8 text; each byte that is not part of a well-formed
// sequence becomes U+FFFD.
std::u32string utf8ToUtf32(std::string_view text);

// UTF-8 of code points (surrogates and values above U+10FFFF become U+FFFD).
std::string utf32ToUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace taxloom::shell
