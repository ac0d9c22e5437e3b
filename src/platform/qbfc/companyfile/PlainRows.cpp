#include "platform/qbfc/companyfile/PlainRows.h"

#include <charconv>
#include <utility>

#include "platform/qbfc/QBTypes.h"

namespace taxloom::qbfc::companyfile {

namespace {

bool isNameEnd(char c) { return isXmlSpace(c) || c == '>' || c == '/'; }

// The letters of a value that the plain way does not read as they stand.
struct Letters {
    bool special[256] = {};
    bool nameEnd[256] = {};
    constexpr Letters() {
        for (unsigned char c : {'&', '\t', '\r', '\n', '<'}) special[c] = true;
        for (unsigned char c : {' ', '\t', '\r', '\n', '>', '/', '='}) nameEnd[c] = true;
    }
};
constexpr Letters kLetters;
bool special(char c) { return kLetters.special[static_cast<unsigned char>(c)]; }

// Whether the element name `name` stands at `at` (just past its '<').
bool nameAt(std::string_view text, std::size_t at, std::string_view name) {
    return text.compare(at, name.size(), name) == 0 && at + name.size() < text.size() &&
           isNameEnd(text[at + name.size()]);
}

enum class TagEnd { Bad, Open, Empty };

// Reads the attributes of a start tag from `p` (just past its name) to its
// '>' or "/>", each handed to `onAttribute(name, raw value)`, which may
// refuse it.
template <class F>
TagEnd attributes(std::string_view text, std::size_t& p, F&& onAttribute) {
    while (true) {
        const std::size_t blank = p;
        while (p < text.size() && isXmlSpace(text[p])) ++p;
        if (p >= text.size()) return TagEnd::Bad;
        if (text[p] == '>') {
            ++p;
            return TagEnd::Open;
        }
        if (text[p] == '/') {
            if (p + 1 >= text.size() || text[p + 1] != '>') return TagEnd::Bad;
            p += 2;
            return TagEnd::Empty;
        }
        if (p == blank) return TagEnd::Bad;
        const std::size_t nameStart = p;
        while (p < text.size() && !kLetters.nameEnd[static_cast<unsigned char>(text[p])]) ++p;
        if (p + 1 >= text.size() || text[p] != '=' || (text[p + 1] != '"' && text[p + 1] != '\'')) return TagEnd::Bad;
        const std::string_view name = text.substr(nameStart, p - nameStart);
        const char quote = text[p + 1];
        const std::size_t valueStart = p + 2;
        const std::size_t valueEnd = text.find(quote, valueStart);
        if (valueEnd == std::string_view::npos) return TagEnd::Bad;
        p = valueEnd + 1;
        if (!onAttribute(name, text.substr(valueStart, valueEnd - valueStart))) return TagEnd::Bad;
    }
}

}  // namespace

std::optional<std::string_view> PlainRows::value(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && !special(raw[i])) ++i;
    if (i == raw.size()) return raw;
    // The parser turns a tab or line break into a blank; left to it.
    if (raw[i] != '&') return std::nullopt;
    if (used_ == decoded_.size()) decoded_.emplace_back();
    std::string& out = decoded_[used_++];
    out.assign(raw.data(), i);
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\t' || c == '\r' || c == '\n' || c == '<') return std::nullopt;
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool known = false;
        for (const auto& [entity, letter] : kEntities)
            if (raw.compare(i, entity.size(), entity) == 0) {
                out += letter;
                i += entity.size();
                known = true;
                break;
            }
        // A character reference is left to the parser.
        if (!known) return std::nullopt;
    }
    return std::string_view(out);
}

bool PlainRows::read(std::string_view text, std::size_t& at, RowView& row) {
    if (at >= text.size() || text[at] != '<') return false;
    static constexpr std::pair<std::string_view, RowKind> kRows[] = {{"DataRow", RowKind::DataRow},
                                                                     {"TextRow", RowKind::TextRow},
                                                                     {"SubtotalRow", RowKind::SubtotalRow},
                                                                     {"TotalRow", RowKind::TotalRow}};
    std::string_view tag;
    for (const auto& [name, kind] : kRows)
        if (at + 1 < text.size() && text[at + 1] == name[0] && nameAt(text, at + 1, name)) {
            tag = name;
            row.kind = kind;
            break;
        }
    if (tag.empty()) return false;
    used_ = 0;
    row.date = 0;
    row.value.reset();
    row.rowDataType.reset();
    row.rowDataValue.reset();
    row.cells.clear();

    rowNumber_.reset();
    std::size_t p = at + 1 + tag.size();
    const TagEnd end = attributes(text, p, [&](std::string_view name, std::string_view raw) {
        if (name == "rowNumber" && !rowNumber_) {
            rowNumber_ = raw;
            return true;
        }
        if (name != "value" || row.value) return false;
        row.value = value(raw);
        return row.value.has_value();
    });
    if (end == TagEnd::Bad) return false;
    if (end == TagEnd::Open) {
        bool rowData = false;
        while (true) {
            while (p < text.size() && isXmlSpace(text[p])) ++p;
            if (p + 1 >= text.size() || text[p] != '<') return false;
            if (text[p + 1] == '/') {
                if (text.compare(p + 2, tag.size(), tag) != 0) return false;
                p += 2 + tag.size();
                while (p < text.size() && isXmlSpace(text[p])) ++p;
                if (p >= text.size() || text[p] != '>') return false;
                ++p;
                break;
            }
            if (nameAt(text, p + 1, "ColData")) {
                p += 1 + 7;
                std::optional<int> id;
                std::optional<std::string_view> cellValue;
                bool valueSeen = false, typeSeen = false;
                const TagEnd cellEnd = attributes(text, p, [&](std::string_view name, std::string_view raw) {
                    if (name == "colID" && !id) {
                        int n = 0;
                        auto [q, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
                        if (ec != std::errc() || q != raw.data() + raw.size()) return false;
                        id = n;
                        return true;
                    }
                    if (name == "value" && !std::exchange(valueSeen, true)) {
                        cellValue = value(raw);
                        return cellValue.has_value();
                    }
                    return name == "dataType" && !std::exchange(typeSeen, true);
                });
                if (cellEnd != TagEnd::Empty || !id) return false;
                row.cells.push_back({*id, cellValue});
                if (row.kind == RowKind::DataRow && dateColumn_ && *id == *dateColumn_ && cellValue &&
                    !cellValue->empty()) {
                    const auto date = QBDate::parse(*cellValue);
                    if (!date) return false;
                    row.date = date->key();
                }
            } else if (nameAt(text, p + 1, "RowData") && !std::exchange(rowData, true)) {
                p += 1 + 7;
                const TagEnd dataEnd = attributes(text, p, [&](std::string_view name, std::string_view raw) {
                    std::optional<std::string_view>& target = name == "rowType" ? row.rowDataType : row.rowDataValue;
                    if ((name != "rowType" && name != "value") || target) return false;
                    target = value(raw);
                    return target.has_value();
                });
                if (dataEnd != TagEnd::Empty) return false;
                // The parser reads a RowData without its rowType as an
                // empty one.
                if (!row.rowDataType) row.rowDataType = std::string_view();
            } else {
                return false;
            }
        }
    }
    at = p;
    return true;
}

}  // namespace taxloom::qbfc::companyfile
