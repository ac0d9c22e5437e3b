#pragma once
// Whether a text QuickBooks gave fits the table column it is written to.
// The tables cut a longer text to their field's size (a 24-character id
// kept as its first 20, a name losing its end); a value taken from
// QuickBooks is loaded whole or refused, never cut.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace taxloom::import {

// One column's size, looked up once for a check made on every row.
class ColumnFit {
public:
    // Throws std::logic_error when `table` has no field `field`.
    ColumnFit(std::string_view table, std::string_view field);
    // Nothing when `value` fits; else why not: "the LastName ... has 30
    // characters, more than the 25 ...". `label` is the value's name as
    // QuickBooks calls it ("LastName").
    std::optional<std::string> tooLong(std::string_view label, std::string_view value) const;

private:
    std::string table_, field_;
    std::size_t limit_ = 0;  // 0: any length (not a sized text field)
};

// The same for a single value.
std::optional<std::string> TooLongFor(std::string_view table, std::string_view field, std::string_view label,
                                      std::string_view value);

}  // namespace taxloom::import
