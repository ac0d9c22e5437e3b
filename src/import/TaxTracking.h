#pragma once
// The tax tracking types QuickBooks gives its payroll items. The reports
// pick an item's amounts by its type ("Compensation" for wages, "SUI" for
// unemployment, ...), so an item of a type outside this list would leave
// every report without a word: it is refused at load instead.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom::import {

// QuickBooks' own spelling of `text`, compared without regard to case and
// to blanks around it; nothing when it names no type QuickBooks writes.
std::optional<std::string> QuickBooksTaxTracking(std::string_view text);

// Every type, in QuickBooks' spelling, for a message that names them.
const std::vector<std::string>& QuickBooksTaxTrackingTypes();

}  // namespace taxloom::import
