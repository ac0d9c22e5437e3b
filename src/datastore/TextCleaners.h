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

// Company and address fields: drops the braces part; makes a tab or line
// break a blank (one blank for a run of them and their neighbours); removes
// _ . ' , / \ = { } `; turns U+00A4 into "ñ" and U+00A5 into "Ñ" (the ñ and
// Ñ of code page 437); then keeps only letters (of every script: the
// filing files refuse by name what they cannot write, rather than file what
// is left), digits, "-" and blanks, trimmed. An empty input, or one with nothing left before the last
// step, gives a single blank; the last step may leave an empty text.
std::string CleanImportText(std::string_view text);

// The employer's names and street and city lines, and the payees' street and
// city lines, as the tables keep them for the people who read them (printed
// forms, titles, folder names): drops the braces part; makes a tab or line
// break a blank (one blank for a run of them and their neighbours); turns
// U+00A4 and U+00A5 into "ñ" and "Ñ"; trims. Every other character stays
// ("Bluestone Provisions, Inc.", "P.O. Box 12"). Nothing left gives a single
// blank. The filing files take FoldImportedText of it.
std::string KeepImportText(std::string_view text);

// A name or address kept by KeepImportText as the filing files take it:
// exactly what CleanImportText gives for the text QuickBooks gave, so the
// files are as they were when the import cleaned these fields itself.
// A text cleaned by that older import comes back unchanged; an empty text
// stays empty.
std::string FoldImportedText(std::string_view text);

// The payee's company name as the vendor table keeps it for the files
// (CoNameFile): like CleanImportText, but drops the parenthesis part as well,
// removes _ . ' " , / \ = { } ( ) `, and keeps "&" too.
std::string CleanImportTextNoParens(std::string_view text);

// The payee's name as the 1099 editor shows it and the forms print it:
// drops both bracketed parts; makes a tab or line break a blank; turns
// U+00A4 and U+00A5 into "ñ" and "Ñ"; keeps letters of every script, digits,
// blanks and every printable ASCII sign (the apostrophe, hyphen, "&", "."
// and "," of "O'Malley-Ødegård & Sons, Inc."), and removes any other sign;
// trims. Nothing left gives a single blank. The filing files fold the name
// as their formats demand when they are written.
std::string CleanImportPayeeName(std::string_view text);

// First, middle and last names: drops both bracketed parts; makes a tab or
// line break a blank; removes _ . , / \ = { } ( ) # ` (the apostrophe of
// "O'Neil" stays); removes digits; trims. Letters of any alphabet and
// the hyphen of a double name stay. Nothing left gives a single blank.
std::string CleanImportName(std::string_view text);

// The payee's company name for a statement: drops both bracketed parts and
// doubles every single quote; nothing else changes (no trimming).
std::string StripBracketsQuoted(std::string_view text);

// The rule an e-mail address breaks, as a clerk reads it ("it has no at
// sign (@)"), or empty when it is valid: one at sign, the usual characters
// before it, a domain of letters, digits, "-" and "." that ends in a word of
// two letters or more (any top-level domain: ".com", ".tech", ".app"), no
// blank, no "..", no "." or "-" where it cannot stand.
std::string EmailAddressProblem(std::string_view address);

// "pass" or "fail": whether EmailAddressProblem finds nothing.
std::string CheckEmailAddress(std::string_view address);

}  // namespace taxloom
