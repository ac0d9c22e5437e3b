#include "platform/report/DisplayFormat.h"

#include <optional>
#include <vector>

namespace taxloom::report {

namespace {

// One section of a number picture, taken apart.
struct Picture {
    std::string prefix;
    std::string suffix;
    int minIntDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
    bool literal = false;  // a section without digits prints as it stands
};

bool isPlaceholder(char c) { return c == '0' || c == '#' || c == ',' || c == '.'; }

Picture parsePicture(std::string_view s) {
    Picture p;
    size_t first = 0;
    while (first < s.size() && !isPlaceholder(s[first])) ++first;
    size_t last = s.size();
    while (last > first && !isPlaceholder(s[last - 1])) --last;
    p.prefix = std::string(s.substr(0, first));
    if (s.find_first_of("0#") == std::string_view::npos) {
        p.prefix = std::string(s);
        p.literal = true;
        return p;
    }
    p.suffix = std::string(s.substr(last));
    bool point = false;
    for (size_t i = first; i < last; ++i) {
        char c = s[i];
        if (c == '.') {
            point = true;
        } else if (c == ',') {
            if (!point) p.grouping = true;
        } else if (c == '0' || c == '#') {
            if (point) {
                ++p.maxDecimals;
                if (c == '0') p.minDecimals = p.maxDecimals;
            } else if (c == '0') {
                ++p.minIntDigits;
            }
        }
    }
    if (p.maxDecimals > 4) p.maxDecimals = 4;
    if (p.minDecimals > 4) p.minDecimals = 4;
    return p;
}

std::int64_t pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// The absolute value of `amount` through the picture; `amount` is already
// rounded to the picture's decimals (in units of 10^-maxDecimals).
std::string applyPicture(const Picture& p, std::int64_t scaled) {
    if (p.literal) return p.prefix;
    std::int64_t unit = pow10(p.maxDecimals);
    std::uint64_t absScaled =
        scaled < 0 ? static_cast<std::uint64_t>(-(scaled + 1)) + 1 : static_cast<std::uint64_t>(scaled);
    std::uint64_t whole = absScaled / static_cast<std::uint64_t>(unit);
    std::uint64_t frac = absScaled % static_cast<std::uint64_t>(unit);

    std::string intDigits = whole == 0 ? std::string() : std::to_string(whole);
    if (static_cast<int>(intDigits.size()) < p.minIntDigits)
        intDigits.insert(0, p.minIntDigits - intDigits.size(), '0');
    if (p.grouping && intDigits.size() > 3) {
        std::string grouped;
        int lead = static_cast<int>(intDigits.size() % 3);
        for (size_t i = 0; i < intDigits.size(); ++i) {
            if (i != 0 && (static_cast<int>(i) - lead) % 3 == 0) grouped.push_back(',');
            grouped.push_back(intDigits[i]);
        }
        intDigits = grouped;
    }

    std::string decimals;
    if (p.maxDecimals > 0) {
        decimals = std::to_string(frac);
        decimals.insert(0, p.maxDecimals - decimals.size(), '0');
        while (static_cast<int>(decimals.size()) > p.minDecimals && decimals.back() == '0') decimals.pop_back();
    }
    std::string body = intDigits;
    if (!decimals.empty()) body += "." + decimals;
    if (body.empty()) body.push_back('0');  // "#" of zero with no required digit still shows something
    return p.prefix + body + p.suffix;
}

std::string formatCurrency(Currency amount, std::string_view format) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t i = 0; i <= format.size(); ++i) {
        if (i == format.size() || format[i] == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    Picture pos = parsePicture(sections[0]);
    // Round with the decimals of the section that will be used; positive and
    // negative sections normally agree, so round by the positive one first.
    std::int64_t scaled = roundHalfAwayDiv(amount.raw(), pow10(4 - pos.maxDecimals));
    if (scaled == 0 && sections.size() >= 3) {
        Picture zero = parsePicture(sections[2]);
        if (sections[2].empty()) return {};
        return applyPicture(zero, roundHalfAwayDiv(amount.raw(), pow10(4 - zero.maxDecimals)));
    }
    if (amount.raw() < 0 && sections.size() >= 2 && !sections[1].empty()) {
        Picture neg = parsePicture(sections[1]);
        std::int64_t s = roundHalfAwayDiv(amount.raw(), pow10(4 - neg.maxDecimals));
        if (s != 0) return applyPicture(neg, s);
        return applyPicture(pos, 0);
    }
    std::string text = applyPicture(pos, scaled);
    return scaled < 0 ? "-" + text : text;
}

std::optional<Currency> numberOf(const db::Value& value) {
    if (value.isNull()) return std::nullopt;
    if (value.isInteger()) return Currency::fromUnits(std::get<std::int64_t>(value.raw()));
    if (value.isReal()) return Currency::fromDouble(std::get<double>(value.raw()));
    const std::string& s = std::get<std::string>(value.raw());
    // Currency::parse ignores blanks inside; a text such as "12 34" is not a number here.
    bool sawDigit = false, gap = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (gap && sawDigit) return std::nullopt;
            sawDigit = true;
        } else if (c == ' ' || c == '\t') {
            gap = true;
        }
    }
    return Currency::parse(s);
}

}  // namespace

std::string formatValue(const db::Value& value, std::string_view format) {
    if (format.empty()) return value.asString();
    if (auto amount = numberOf(value)) return formatCurrency(*amount, format);
    return value.asString();
}

std::string formatText(std::string_view text, std::string_view format) { return formatValue(db::Value(text), format); }

std::string quotedText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "''";
        else out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string expressionText(std::string_view expr) {
    if (expr.size() >= 2 && expr.front() == '\'' && expr.back() == '\'') {
        std::string_view inner = expr.substr(1, expr.size() - 2);
        std::string out;
        for (size_t i = 0; i < inner.size(); ++i) {
            out.push_back(inner[i]);
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
        }
        return out;
    }
    return std::string(expr);
}

}  // namespace taxloom::report
