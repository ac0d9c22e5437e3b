#include "datastore/TextCleaners.h"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "platform/shell/Utf8.h"

namespace taxloom {

namespace {

using U32 = std::u32string;

// Drops the part from the last `open` through the last `close` when the
// close comes after the open.
void dropLastPair(U32& s, char32_t open, char32_t close) {
    size_t o = s.rfind(open);
    size_t c = s.rfind(close);
    if (o == U32::npos || c == U32::npos || c < o) return;
    s.erase(o, c - o + 1);
}

void trim(U32& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= U' ') ++b;
    while (e > b && s[e - 1] <= U' ') --e;
    s = s.substr(b, e - b);
}

void removeAll(U32& s, std::u32string_view chars) {
    std::erase_if(s, [&](char32_t c) { return chars.find(c) != std::u32string_view::npos; });
}

void replaceAll(U32& s, char32_t from, char32_t to) { std::replace(s.begin(), s.end(), from, to); }

bool isAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
// The letters of the Latin alphabets (Ñ, é, ø, ß, ř ...): names and addresses
// keep them; a filing file folds them to their ASCII letters when it is
// written. The signs among them (× and ÷) are no letters.
bool isLatinLetter(char32_t c) {
    if (isAsciiLetter(c)) return true;
    if (c == U'\u00D7' || c == U'\u00F7') return false;
    return (c >= U'\u00C0' && c <= U'\u024F') || (c >= U'\u1E00' && c <= U'\u1EFF');
}
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
// A letter of any script, or a mark that belongs to one ("Σωκράτης",
// "Дмитрий", "李"): the import keeps it, and a filing file that cannot write
// it refuses the text by name instead of filing what is left of it.
bool isLetterOfAnyScript(char32_t c) {
    if (isLatinLetter(c)) return true;
    if (c < 0x80 || c == U'\u00D7' || c == U'\u00F7') return false;
    const auto u = static_cast<UChar32>(c);
    if (u_isalpha(u)) return true;
    const int8_t type = u_charType(u);
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
}

// Tabs and line breaks inside a text are blanks between its words; a run of
// blanks they leave becomes one.
void controlsToBlanks(U32& s) {
    U32 out;
    bool fromControl = false;
    for (char32_t c : s) {
        const bool control = c < U' ' || c == U'\u007F';
        if (control || c == U' ') {
            if (!out.empty() && out.back() == U' ') {
                if (control || fromControl) {
                    fromControl = fromControl || control;
                    continue;
                }
            }
            out.push_back(U' ');
            fromControl = control;
            continue;
        }
        out.push_back(c);
        fromControl = false;
    }
    s = std::move(out);
}

// A name or text as QuickBooks gives it, its last {note} (and, with
// `parens`, its last (note)) dropped, trimmed, control characters blank.
U32 withoutNotes(std::string_view text, bool parens) {
    U32 s = shell::utf8ToUtf32(text);
    dropLastPair(s, U'{', U'}');
    if (parens) dropLastPair(s, U'(', U')');
    trim(s);
    controlsToBlanks(s);
    return s;
}

// The characters of `s` that `keep` takes, trimmed. A sign removed between
// two blanks ("Harbor & Sons") takes one along, so that no double blank is
// left; blanks typed twice stay.
template <class Keep>
U32 keepOnly(const U32& s, Keep keep) {
    U32 kept;
    bool removedSinceKept = false;
    for (char32_t c : s) {
        if (!keep(c)) {
            removedSinceKept = true;
            continue;
        }
        if (c == U' ' && removedSinceKept && !kept.empty() && kept.back() == U' ') continue;
        kept.push_back(c);
        removedSinceKept = false;
    }
    trim(kept);
    return kept;
}

// The character steps of the company and address cleaning, on a text whose
// notes are gone and whose control characters are blanks already.
std::string foldCompanyText(U32 s, bool noParens) {
    removeAll(s, noParens ? std::u32string_view(U"_.'\",/\\={}()`") : std::u32string_view(U"_.',/\\={}`"));
    // In code page 437 these two bytes are ñ and Ñ.
    replaceAll(s, U'\u00A4', U'\u00F1');
    replaceAll(s, U'\u00A5', U'\u00D1');
    U32 t = s;
    trim(t);
    if (t.empty()) return " ";
    return shell::utf32ToUtf8(keepOnly(s, [&](char32_t c) {
        // Hyphens belong to names and house numbers ("Nuñez-Peña", "12-B").
        return isLetterOfAnyScript(c) || isDigit(c) || c == U' ' || c == U'-' || (noParens && c == U'&');
    }));
}

std::string cleanCompanyText(std::string_view text, bool noParens) {
    if (text.empty()) return " ";
    return foldCompanyText(withoutNotes(text, noParens), noParens);
}

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string CleanImportText(std::string_view text) { return cleanCompanyText(text, false); }

std::string CleanImportTextNoParens(std::string_view text) { return cleanCompanyText(text, true); }

std::string KeepImportText(std::string_view text) {
    U32 s = withoutNotes(text, false);
    replaceAll(s, U'\u00A4', U'\u00F1');
    replaceAll(s, U'\u00A5', U'\u00D1');
    if (s.empty()) return " ";
    return shell::utf32ToUtf8(s);
}

std::string FoldImportedText(std::string_view text) {
    if (text.empty()) return {};
    // No notes are dropped again: the import dropped the last {note}, and a
    // second pass would drop the one before it. Trimming and the blanks of
    // control characters change nothing on a kept text; they are there for
    // a text the clerk typed into the Employer window.
    U32 s = shell::utf8ToUtf32(text);
    trim(s);
    controlsToBlanks(s);
    return foldCompanyText(std::move(s), false);
}

std::string CleanImportPayeeName(std::string_view text) {
    if (text.empty()) return " ";
    U32 s = withoutNotes(text, true);
    replaceAll(s, U'\u00A4', U'\u00F1');
    replaceAll(s, U'\u00A5', U'\u00D1');
    // The signs of a name ("O'Malley-Ødegård & Sons, Inc.") print as
    // loaded; a sign no filing file can write (©, ×) goes here, not when
    // the file is due.
    const U32 kept = keepOnly(s, [](char32_t c) { return isLetterOfAnyScript(c) || (c >= U' ' && c < U'\u007F'); });
    if (kept.empty()) return " ";
    return shell::utf32ToUtf8(kept);
}

std::string CleanImportName(std::string_view text) {
    if (text.empty()) return " ";
    U32 s = withoutNotes(text, true);
    // The hyphen of a double name and the apostrophe of "O'Neil" stay (the
    // W-2 file writes both), and so do letters such as ñ.
    removeAll(s, U"_.,/\\={}()#`");
    std::erase_if(s, isDigit);
    trim(s);
    if (s.empty()) return " ";
    return shell::utf32ToUtf8(s);
}

std::string StripBracketsQuoted(std::string_view text) {
    U32 s = shell::utf8ToUtf32(text);
    dropLastPair(s, U'{', U'}');
    dropLastPair(s, U'(', U')');
    U32 out;
    for (char32_t c : s) {
        out.push_back(c);
        if (c == U'\'') out.push_back(U'\'');
    }
    return shell::utf32ToUtf8(out);
}

std::string EmailAddressProblem(std::string_view address) {
    const std::string a(address);
    if (a.empty()) return "the address is empty";
    const auto ats = std::count(a.begin(), a.end(), '@');
    if (ats == 0) return "it has no at sign (@)";
    if (ats > 1) return "it has more than one at sign (@)";
    if (a.find(' ') != std::string::npos) return "it holds a blank";
    const size_t at = a.find('@');
    if (at == 0) return "nothing stands before the at sign (@)";
    if (at + 1 == a.size()) return "nothing stands after the at sign (@)";
    if (a.find("..") != std::string::npos) return "it holds two dots in a row (..)";
    if (a.front() == '.' || a.back() == '.') return "it begins or ends with a dot";
    if (a[at - 1] == '.' || a[at + 1] == '.') return "a dot stands beside the at sign (@)";
    // The part before the at sign: letters, digits and the signs mail
    // systems allow there.
    static const std::string_view allowed = "!#$%&*+-./=?^_`{|}~";
    for (size_t i = 0; i < at; ++i)
        if (!isAsciiAlnum(a[i]) && allowed.find(a[i]) == std::string_view::npos)
            return std::string("the sign \"") + a[i] + "\" cannot stand before the at sign (@)";
    // The domain: labels of letters, digits and "-", separated by dots.
    for (size_t i = at + 1; i < a.size(); ++i)
        if (!isAsciiAlnum(a[i]) && a[i] != '-' && a[i] != '.')
            return "the domain after the at sign (@) may hold only letters, digits, \"-\" and \".\"";
    if (a[at + 1] == '-') return "the domain begins with \"-\"";
    for (size_t i = a.find('.'); i < a.size(); ++i) {
        if (a[i] != '.') continue;
        if ((i > 0 && a[i - 1] == '-') || (i + 1 < a.size() && a[i + 1] == '-')) return "a \"-\" stands beside a dot";
    }
    if (a.back() == '-') return "the domain ends with \"-\"";
    // The last word of the domain names its top-level domain: any word of
    // two letters or more (".com", ".uk", ".tech", ".app"); new ones come
    // every year, so no list of them is kept.
    const size_t lastDot = a.rfind('.');
    if (lastDot == std::string::npos || lastDot < at) return "the domain has no dot before its last word (.com, .org)";
    const std::string tld = a.substr(lastDot + 1);
    if (tld.size() < 2 ||
        !std::all_of(tld.begin(), tld.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        return "the last word of the domain (\"" + tld + "\") is not two letters or more";
    return {};
}

std::string CheckEmailAddress(std::string_view address) {
    return EmailAddressProblem(address).empty() ? "pass" : "fail";
}

}  // namespace taxloom
