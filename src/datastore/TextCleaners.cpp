#include "datastore/TextCleaners.h"

#include <algorithm>
#include <array>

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

std::string cleanCompanyText(std::string_view text, bool noParens) {
    if (text.empty()) return " ";
    U32 s = shell::utf8ToUtf32(text);
    dropLastPair(s, U'{', U'}');
    if (noParens) dropLastPair(s, U'(', U')');
    trim(s);
    removeAll(s, noParens ? std::u32string_view(U"_.'\",/\\={}()`") : std::u32string_view(U"_.',/\\={}`"));
    // In code page 437 these two bytes are ñ and Ñ.
    replaceAll(s, U'\u00A4', U'\u00F1');
    replaceAll(s, U'\u00A5', U'\u00D1');
    U32 t = s;
    trim(t);
    if (t.empty()) return " ";
    std::erase_if(s, [&](char32_t c) {
        // Hyphens belong to names and house numbers ("Nuñez-Peña", "12-B").
        if (isLatinLetter(c) || isDigit(c) || c == U' ' || c == U'-') return false;
        if (noParens && c == U'&') return false;
        return true;
    });
    trim(s);
    return shell::utf32ToUtf8(s);
}

// The domain words an address must name after a ".".
constexpr std::array<std::string_view, 270> kDomainWords = {
    "AC",   "AD", "AE",     "AERO", "AF",   "AG",     "AI", "AL", "AM",  "AN",   "AO",   "AQ", "AR",  "ARPA", "AS",
    "ASIA", "AT", "AU",     "AW",   "AX",   "AZ",     "BA", "BB", "BD",  "BE",   "BF",   "BG", "BH",  "BI",   "BIZ",
    "BJ",   "BM", "BN",     "BO",   "BR",   "BS",     "BT", "BV", "BW",  "BY",   "BZ",   "CA", "CAT", "CC",   "CD",
    "CF",   "CG", "CH",     "CI",   "CK",   "CL",     "CM", "CN", "CO",  "COM",  "COOP", "CR", "CU",  "CV",   "CW",
    "CX",   "CY", "CZ",     "DE",   "DJ",   "DK",     "DM", "DO", "DZ",  "EC",   "EDU",  "EE", "EG",  "ER",   "ES",
    "ET",   "EU", "FI",     "FJ",   "FK",   "FM",     "FO", "FR", "GA",  "GB",   "GD",   "GE", "GF",  "GG",   "GH",
    "GI",   "GL", "GM",     "GN",   "GOV",  "GP",     "GQ", "GR", "GS",  "GT",   "GU",   "GW", "GY",  "HK",   "HM",
    "HN",   "HR", "HT",     "HU",   "ID",   "IE",     "IL", "IM", "IN",  "INFO", "INT",  "IO", "IQ",  "IR",   "IS",
    "IT",   "JE", "JM",     "JO",   "JOBS", "JP",     "KE", "KG", "KH",  "KI",   "KM",   "KN", "KP",  "KR",   "KW",
    "KY",   "KZ", "LA",     "LB",   "LC",   "LI",     "LK", "LR", "LS",  "LT",   "LU",   "LV", "LY",  "MA",   "MC",
    "MD",   "ME", "MG",     "MH",   "MIL",  "MK",     "ML", "MM", "MN",  "MO",   "MOBI", "MP", "MQ",  "MR",   "MS",
    "MT",   "MU", "MUSEUM", "MV",   "MW",   "MX",     "MY", "MZ", "NA",  "NAME", "NC",   "NE", "NET", "NF",   "NG",
    "NI",   "NL", "NO",     "NP",   "NR",   "NU",     "NZ", "OM", "ORG", "PA",   "PE",   "PF", "PG",  "PH",   "PK",
    "PL",   "PM", "PN",     "PR",   "PRO",  "PS",     "PT", "PW", "PY",  "QA",   "RE",   "RO", "RS",  "RU",   "RW",
    "SA",   "SB", "SC",     "SD",   "SE",   "SG",     "SH", "SI", "SJ",  "SK",   "SL",   "SM", "SN",  "SO",   "SR",
    "ST",   "SU", "SV",     "SX",   "SY",   "SZ",     "TC", "TD", "TEL", "TF",   "TG",   "TH", "TJ",  "TK",   "TL",
    "TM",   "TN", "TO",     "TP",   "TR",   "TRAVEL", "TT", "TV", "TW",  "TZ",   "UA",   "UG", "UK",  "US",   "UY",
    "UZ",   "VA", "VC",     "VE",   "VG",   "VI",     "VN", "VU", "WF",  "WS",   "YE",   "YT", "ZA",  "ZM",   "ZW",
};

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string CleanImportText(std::string_view text) { return cleanCompanyText(text, false); }

std::string CleanImportTextNoParens(std::string_view text) { return cleanCompanyText(text, true); }

std::string CleanImportName(std::string_view text) {
    if (text.empty()) return " ";
    U32 s = shell::utf8ToUtf32(text);
    dropLastPair(s, U'{', U'}');
    dropLastPair(s, U'(', U')');
    trim(s);
    // The hyphen of a double name stays, and so do letters such as ñ.
    removeAll(s, U"_.',/\\={}()#`");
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

std::string CheckEmailAddress(std::string_view address) {
    std::string a(address);
    for (char& c : a)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::string pass = "pass", fail = "fail";

    // 1. Exactly one at sign.
    if (std::count(a.begin(), a.end(), '@') != 1) return fail;
    const size_t at = a.find('@');
    // 2. No "..".  3. No blank.
    if (a.find("..") != std::string::npos) return fail;
    if (a.find(' ') != std::string::npos) return fail;
    // 4. No "." at either end or beside the at sign.
    if (a.front() == '.' || a.back() == '.') return fail;
    if ((at > 0 && a[at - 1] == '.') || (at + 1 < a.size() && a[at + 1] == '.')) return fail;
    // 5. The at sign at neither end.
    if (at == 0 || at + 1 == a.size()) return fail;
    // 6. A listed domain word after a "." anywhere in the address.
    bool listed = false;
    for (auto w : kDomainWords) {
        if (a.find("." + std::string(w)) != std::string::npos) {
            listed = true;
            break;
        }
    }
    if (!listed) return fail;
    // 7. The host: letters, digits, "-" and ".".
    for (size_t i = at + 1; i < a.size(); ++i)
        if (!isAsciiAlnum(a[i]) && a[i] != '-' && a[i] != '.') return fail;
    // 8. No "-" right after the at sign, nor beside a "." from the first "." on.
    if (a[at + 1] == '-') return fail;
    for (size_t i = a.find('.'); i < a.size(); ++i) {
        if (a[i] != '.') continue;
        if ((i > 0 && a[i - 1] == '-') || (i + 1 < a.size() && a[i + 1] == '-')) return fail;
    }
    // 9. The local part: letters, digits and ! # $ % & * + - . / = ? ^ _ ` { | } ~.
    static const std::string_view allowed = "!#$%&*+-./=?^_`{|}~";
    for (size_t i = 0; i < at; ++i)
        if (!isAsciiAlnum(a[i]) && allowed.find(a[i]) == std::string_view::npos) return fail;
    return pass;
}

}  // namespace taxloom
