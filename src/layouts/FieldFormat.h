#pragma once
// Field formatters: one value becomes one field of a filing record.
//
// Field types (the first character of wrkFiles.FieldType):
//   "c" money, two implied decimals     "4" amount, four implied decimals
//   "n" digits, zero-filled on the left "r" text, right-aligned
//   "s" text, left-aligned              "d" left-aligned text keeping "-"
// A record keeps "_" wherever a blank belongs; the file writer turns every
// "_" into a blank. Every text is first folded to ASCII (FoldToAscii: "É" to
// "E", "ß" to "ss"), so a field is as wide in the file as in its layout; a
// character without an ASCII form throws AsciiFoldError (a LayoutError).
#include <stdexcept>
#include <string>
#include <string_view>

#include "layouts/LayoutValue.h"

namespace taxloom {

// A value that cannot become its field (an amount field given a text that is
// not a number), a record source that lacks columns, or an unknown layout.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fixed-width field of the filing records: NULL is 0 for "c"/"4" and
// empty otherwise; "c" is written "#.00" and "4" "#.0000" (halves away from
// zero); blanks and control characters trimmed; "-" (except for "d"), ".",
// "'", ",", "&", "$", "(", ")", "*" removed; padded to `fieldSize` ("0" left
// for c/4/n, "_" left for r, "_" right for s/d); too long: "n" keeps its last
// characters, the others their first (trimmed and padded again); a-z
// upper-cased. Throws LayoutError when a "c"/"4" value is not a number.
std::string FormatLayoutField(const LayoutValue& value, std::string_view fieldType, int fieldSize);

// As FormatLayoutField, but only "-", "'" and "," are removed, so dots and
// "&$()*" stay and money keeps its decimal point ("0001234.56"); "4" and "d"
// are plain text without padding.
std::string FormatLayoutFieldKeepDots(const LayoutValue& value, std::string_view fieldType, int fieldSize);

// Keeps every character and does not trim before padding; upper-cases.
// For names whose punctuation belongs to them.
std::string FormatLayoutFieldRaw(const LayoutValue& value, std::string_view fieldType, int fieldSize);

// Keeps every character and the case (e-mail addresses); pads "c"/"n" with
// "0" on the left and "s" with "_" on the right; a longer text keeps its
// first characters ("n": its last).
std::string FormatLayoutFieldPlain(const LayoutValue& value, std::string_view fieldType, int fieldSize);

// A field of a delimited record: NULL is empty; a longer text is cut first
// ("n" keeps its last characters, the others their first, trimmed); then
// "c" is written "#.00" with its point ("1234.50", ".00"), "n" as it is, and
// every other type upper-cased. Nothing is removed or padded.
std::string FormatDelimitedField(const LayoutValue& value, std::string_view fieldType, int fieldSize);

// "#.00" and "#.0000": no thousands separator, no leading zero ("1234.50",
// ".05", "-.50"), halves rounded away from zero from the four-decimal value.
std::string FormatMoney2(Currency amount);
std::string FormatMoney4(Currency amount);

// The number of characters of a UTF-8 text.
std::size_t Utf8Length(std::string_view text);

}  // namespace taxloom
