#include "import/ColumnFit.h"

#include <stdexcept>

#include "datastore/TableDefs.h"
#include "platform/db/TextFit.h"

namespace taxloom::import {

ColumnFit::ColumnFit(std::string_view table, std::string_view field) : table_(table), field_(field) {
    for (const auto& f : tableDef(table).fields) {
        if (f.name != field) continue;
        if (f.type == db::FieldType::String && f.size > 0) limit_ = static_cast<std::size_t>(f.size);
        return;
    }
    throw std::logic_error("no field " + std::string(field) + " in " + std::string(table));
}

std::optional<std::string> ColumnFit::tooLong(std::string_view label, std::string_view value) const {
    // A text no longer in bytes than the field needs no count.
    if (limit_ == 0 || value.size() <= limit_) return std::nullopt;
    const std::size_t chars = db::textLength(value);
    if (chars <= limit_) return std::nullopt;
    return "the " + std::string(label) + " \"" + std::string(value) + "\" has " + std::to_string(chars) +
           " characters, more than the " + std::to_string(limit_) + " that " + table_ + "." + field_ +
           " holds: it would be cut, so it is not loaded";
}

std::optional<std::string> TooLongFor(std::string_view table, std::string_view field, std::string_view label,
                                      std::string_view value) {
    return ColumnFit(table, field).tooLong(label, value);
}

}  // namespace taxloom::import
