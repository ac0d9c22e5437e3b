#pragma once
// Cleaners for the names and addresses read from the payroll program, so
// that they are safe in statements and in the fixed-width filing files, and
// the e-mail address check of the submitter and W-2 set-up.
//
// Bracketed parts: the braces part of a text runs from its last "{" through
// its last "}", and is dropped when both exist and the "}" comes after the
// "{"; the parenthesis part ("(" ... ")") likewise, looked for in what
// remains after the braces part. Only the last pair of each kind goes.
#include <string>
#include <string_view>

namespace taxloom {

// Company and address fields: drops the braces part; removes _ . ' , / \ =
// { } `; turns U+00A4 into "ñ" and U+00A5 into "Ñ" (the ñ and Ñ of code
// page 437); then keeps only letters of the Latin alphabets (with their
// diacritics), digits, "-" and blanks, trimmed. An empty input, or one with nothing left before the last
// step, gives a single blank; the last step may leave an empty text.
std::string CleanImportText(std::string_view text);

// Payee names: like CleanImportText, but drops the parenthesis part as well,
// removes _ . ' " , / \ = { } ( ) `, and keeps "&" too.
std::string CleanImportTextNoParens(std::string_view text);

// First, middle and last names: drops both bracketed parts; removes _ . '
// , / \ = { } ( ) # `; removes digits; trims. Letters of any alphabet and
// the hyphen of a double name stay. Nothing left gives a single blank.
std::string CleanImportName(std::string_view text);

// The payee's company name for a statement: drops both bracketed parts and
// doubles every single quote; nothing else changes (no trimming).
std::string StripBracketsQuoted(std::string_view text);

// "pass" or "fail": one at sign, a host of letters, digits, "-" and ".", a
// listed domain word after a ".", the usual characters before the at sign,
// no blank, no "..", no "." or "-" where it cannot stand.
std::string CheckEmailAddress(std::string_view address);

}  // namespace taxloom
