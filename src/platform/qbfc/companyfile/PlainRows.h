#pragma once
// The report's rows as QuickBooks writes them, read without the XML parser:
// a row element with its rowNumber and value, its ColData and RowData cells
// empty elements with their known attributes in double or single quotes,
// blanks between them, values that hold no reference but the five named
// entities and no tab or line break. The rows an answer writes were parsed
// and checked when the report was first asked for; reading them again the
// plain way gives the same row, and anything in another form is left to
// the parser, which reads it as it always has.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qbfc/companyfile/StoredReport.h"

namespace taxloom::qbfc::companyfile {

class PlainRows {
public:
    // `dateColumn`: the colID whose value is a data row's date.
    explicit PlainRows(std::optional<int> dateColumn) : dateColumn_(dateColumn) {}

    // The row whose start tag stands at `at` in `text`: true with `row`
    // filled (its texts valid until the next call) and `at` past the row's
    // end; false, `at` unchanged, when the row is in any other form.
    bool read(std::string_view text, std::size_t& at, RowView& row);
    // The rowNumber of the row read last as it is written; nothing when
    // it has none.
    const std::optional<std::string_view>& rowNumber() const { return rowNumber_; }

private:
    std::optional<std::string_view> value(std::string_view raw);
    std::optional<int> dateColumn_;
    std::optional<std::string_view> rowNumber_;
    // Values with entities, told apart: a deque keeps each string where it
    // is while more are added.
    std::deque<std::string> decoded_;
    std::size_t used_ = 0;
};

// Whether `c` is a blank of XML.
inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace taxloom::qbfc::companyfile
