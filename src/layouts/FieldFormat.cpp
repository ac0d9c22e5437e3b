#include "layouts/FieldFormat.h"

#include <algorithm>

#include "datastore/Values.h"
#include "layouts/AsciiFold.h"

namespace taxloom {

namespace {

enum class Variant { Standard, KeepDots, Raw, Plain };

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Byte offset of the character number `chars` (or the end).
std::size_t byteOffsetOf(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
        --chars;
    }
    return i;
}

std::string firstChars(std::string_view s, std::size_t n) { return std::string(s.substr(0, byteOffsetOf(s, n))); }

std::string lastChars(std::string_view s, std::size_t n) {
    std::size_t len = Utf8Length(s);
    if (len <= n) return std::string(s);
    return std::string(s.substr(byteOffsetOf(s, len - n)));
}

void upperAscii(std::string& s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

char typeCode(std::string_view fieldType) { return fieldType.empty() ? '\0' : fieldType.front(); }

// Removes every one of `chars`; a sign that stood between two blanks
// ("NUNEZ & SON") takes one of them along, so no double blank is left.
void removeChars(std::string& s, std::string_view chars) {
    std::string out;
    out.reserve(s.size());
    bool removedSinceKept = false;
    for (char c : s) {
        if (chars.find(c) != std::string_view::npos) {
            removedSinceKept = true;
            continue;
        }
        if (c == ' ' && removedSinceKept && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
        removedSinceKept = false;
    }
    s = std::move(out);
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A name as a format's rules allow it (see FormatNameField), not yet padded.
std::string cleanName(const LayoutValue& value, std::string_view keptSigns, bool digits) {
    if (value.isNull()) return {};
    std::string out;
    for (char c : FoldToAscii(value.text())) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
        const bool keep = isAsciiLetter(c) || c == ' ' || (digits && c >= '0' && c <= '9') ||
                          keptSigns.find(c) != std::string_view::npos;
        if (!keep) continue;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    upperAscii(out);
    return out;
}

// Where the first of two name lines of `width` characters ends: after the
// last whole word that fits, or at `width` when the first word is longer.
std::size_t firstLineEnd(const std::string& name, std::size_t width) {
    if (name.size() <= width) return name.size();
    if (name[width] == ' ') return width;
    const std::size_t blank = name.rfind(' ', width);
    return blank == std::string::npos || blank == 0 ? width : blank;
}

std::string padText(std::string s, std::size_t size) {
    if (s.size() < size) s.append(size - s.size(), '_');
    return s;
}

Currency amountOf(const LayoutValue& value, char type) {
    if (value.isNull()) return Currency{};
    auto a = value.amount();
    if (!a)
        throw LayoutError("\"" + OneLine(value.text()) + "\" is not an amount (field type \"" + std::string(1, type) +
                          "\")");
    return *a;
}

struct Padding {
    char fill = '\0';
    bool left = false;
};

Padding paddingFor(Variant v, char t) {
    switch (t) {
        case 'c':
        case 'n':
            return {'0', true};
        case '4':
            return v == Variant::Standard ? Padding{'0', true} : Padding{};
        case 'r':
            return v == Variant::Plain ? Padding{} : Padding{'_', true};
        case 's':
            return {'_', false};
        case 'd':
            return v == Variant::Standard ? Padding{'_', false} : Padding{};
        default:
            return {};
    }
}

void pad(std::string& s, Variant v, char t, std::size_t size) {
    Padding p = paddingFor(v, t);
    if (!p.fill) return;
    std::size_t len = Utf8Length(s);
    if (len >= size) return;
    if (p.left) s.insert(0, size - len, p.fill);
    else s.append(size - len, p.fill);
}

std::string format(const LayoutValue& value, std::string_view fieldType, int fieldSize, Variant v) {
    const char t = typeCode(fieldType);
    const std::size_t size = static_cast<std::size_t>(std::max(fieldSize, 0));
    const bool money4 = v == Variant::Standard && t == '4';

    // Numbers first: amounts are written with their decimals, which the
    // implied-decimal types below turn into digits by removing the point.
    std::string s;
    if (t == 'c') s = FormatMoney2(amountOf(value, t));
    else if (money4) s = FormatMoney4(amountOf(value, t));
    else s = FoldToAscii(value.text());

    if (v != Variant::Raw) s = Trim(s);

    switch (v) {
        case Variant::Standard:
            if (t != 'd') removeChars(s, "-");
            removeChars(s, ".',&$()*");
            break;
        case Variant::KeepDots:
            removeChars(s, "-',");
            break;
        case Variant::Raw:
        case Variant::Plain:
            break;
    }
    // The data's own underscores must not read as blanks in the stored record.
    std::replace(s.begin(), s.end(), '_', kDataUnderscore);

    pad(s, v, t, size);

    if (Utf8Length(s) > size) {
        if (t == 'n') {
            s = lastChars(s, size);
        } else {
            s = firstChars(s, size);
            if (v != Variant::Plain) {
                s = Trim(s);
                pad(s, v, t, size);
            }
        }
    }

    if (v != Variant::Plain) upperAscii(s);
    return s;
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') out += " / ";
        else if (c == '\t') out += ' ';
        else out += c;
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!isContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

static std::string formatMoney(Currency amount, int decimals) {
    std::string s = amount.toString(decimals);
    // "#.00" writes no leading zero: "0.50" is ".50", "-0.50" is "-.50".
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    if (s == "-.00" || s == "-.0000") s.erase(0, 1);
    return s;
}

std::string FormatMoney2(Currency amount) { return formatMoney(amount, 2); }
std::string FormatMoney4(Currency amount) { return formatMoney(amount, 4); }

ContactKind ContactFieldKind(std::string_view fieldName) {
    std::string n(fieldName);
    for (auto& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto endsWith = [&](std::string_view tail) {
        return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (n.find("mail") != std::string::npos) return ContactKind::Email;
    if (n.find("phone") != std::string::npos || n.find("fax") != std::string::npos || endsWith("ph") ||
        endsWith("phext"))
        return ContactKind::Phone;
    return ContactKind::None;
}

namespace {

// The digits of a phone number, refused when they do not fit.
std::string phoneDigitsFitting(const LayoutValue& value, int fieldSize) {
    const std::string typed = value.isNull() ? std::string() : value.text();
    const std::string digits = PhoneDigits(typed);
    const auto size = static_cast<std::size_t>(std::max(fieldSize, 0));
    if (digits.size() > size)
        throw LayoutError("the number \"" + OneLine(Trim(typed)) + "\" has " + std::to_string(digits.size()) +
                          " digits; the field holds " + std::to_string(size));
    return digits;
}

}  // namespace

void CheckEmailFits(const LayoutValue& value, int fieldSize) {
    if (value.isNull()) return;
    const std::string address = Trim(value.text());
    const std::size_t length = Utf8Length(address);
    if (length > static_cast<std::size_t>(std::max(fieldSize, 0)))
        throw LayoutError("the e-mail address \"" + OneLine(address) + "\" is " + std::to_string(length) +
                          " characters long; the field holds " + std::to_string(fieldSize) +
                          ", and a shortened address would reach no one: enter a shorter address");
}

std::string FormatContactAware(std::string_view fieldName, const LayoutValue& value, std::string_view fieldType,
                               int fieldSize, std::string (*format)(const LayoutValue&, std::string_view, int)) {
    return FormatContactAware(ContactFieldKind(fieldName), value, fieldType, fieldSize, format);
}

std::string FormatContactAware(ContactKind kind, const LayoutValue& value, std::string_view fieldType, int fieldSize,
                               std::string (*format)(const LayoutValue&, std::string_view, int)) {
    switch (kind) {
        case ContactKind::Phone:
            return format(LayoutValue(phoneDigitsFitting(value, fieldSize)), fieldType, fieldSize);
        case ContactKind::Email:
            CheckEmailFits(value, fieldSize);
            return format(value, fieldType, fieldSize);
        case ContactKind::None:
            break;
    }
    return format(value, fieldType, fieldSize);
}

std::string FormatLayoutField(const LayoutValue& value, std::string_view fieldType, int fieldSize) {
    return format(value, fieldType, fieldSize, Variant::Standard);
}

std::string FormatNameField(const LayoutValue& value, std::string_view fieldType, int fieldSize,
                            std::string_view keptSigns, bool digits) {
    const auto size = static_cast<std::size_t>(std::max(fieldSize, 0));
    std::string s = cleanName(value, keptSigns, digits);
    if (s.size() > size) s = Trim(s.substr(0, size));
    if (typeCode(fieldType) == 'r') s.insert(0, size - s.size(), '_');
    return padText(s, size);
}

std::string FormatFireNameLine1(const LayoutValue& value, std::string_view, int fieldSize) {
    const auto size = static_cast<std::size_t>(std::max(fieldSize, 0));
    const std::string name = cleanName(value, kFireNameSigns, true);
    return padText(Trim(name.substr(0, firstLineEnd(name, size))), size);
}

std::string FormatFireNameLine2(const LayoutValue& value, std::string_view, int fieldSize) {
    const auto size = static_cast<std::size_t>(std::max(fieldSize, 0));
    const std::string name = cleanName(value, kFireNameSigns, true);
    const std::string rest = Trim(name.substr(firstLineEnd(name, size)));
    if (rest.size() > size)
        throw LayoutError("the name \"" + name + "\" is longer than its two name lines of " + std::to_string(size) +
                          " characters each; shorten it where it is typed");
    return padText(rest, size);
}

std::string FormatLayoutFieldKeepDots(const LayoutValue& value, std::string_view fieldType, int fieldSize) {
    return format(value, fieldType, fieldSize, Variant::KeepDots);
}

std::string FormatLayoutFieldRaw(const LayoutValue& value, std::string_view fieldType, int fieldSize) {
    return format(value, fieldType, fieldSize, Variant::Raw);
}

std::string FormatLayoutFieldPlain(const LayoutValue& value, std::string_view fieldType, int fieldSize) {
    return format(value, fieldType, fieldSize, Variant::Plain);
}

std::string FormatDelimitedField(const LayoutValue& value, std::string_view fieldType, int fieldSize) {
    if (value.isNull()) return {};
    const char t = typeCode(fieldType);
    const std::size_t size = static_cast<std::size_t>(std::max(fieldSize, 0));
    std::string s = FoldToAscii(value.text());
    if (Utf8Length(s) > size) s = t == 'n' ? lastChars(s, size) : Trim(firstChars(s, size));
    if (t == 'c') return FormatMoney2(amountOf(LayoutValue(s), t));
    if (t != 'n') upperAscii(s);
    std::replace(s.begin(), s.end(), '_', kDataUnderscore);
    return s;
}

}  // namespace taxloom
