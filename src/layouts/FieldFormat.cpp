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

// Blanks and control characters at both ends.

void removeChars(std::string& s, std::string_view chars) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return chars.find(c) != std::string_view::npos; }),
            s.end());
}

void upperAscii(std::string& s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

char typeCode(std::string_view fieldType) { return fieldType.empty() ? '\0' : fieldType.front(); }

Currency amountOf(const LayoutValue& value, char type) {
    if (value.isNull()) return Currency{};
    auto a = value.amount();
    if (!a)
        throw LayoutError("\"" + value.text() + "\" is not an amount (field type \"" + std::string(1, type) + "\")");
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

    // Numbers first: amounts are written with their decimals, which step 5
    // turns into implied decimals by removing the point.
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

std::string FormatLayoutField(const LayoutValue& value, std::string_view fieldType, int fieldSize) {
    return format(value, fieldType, fieldSize, Variant::Standard);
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
