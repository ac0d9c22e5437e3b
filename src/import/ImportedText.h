#pragma once
// The texts QuickBooks gives, as the tables keep them: cleaned of what the
// forms and files cannot carry, and loaded whole into their column or
// refused, never cut.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace taxloom::import::qbtext {

using Opt = std::optional<std::string>;

// Every line feed is taken out of an employee's values (carriage returns
// stay), as the employee rows have always been written.
std::string noLF(std::string s);
// An absent value reads as "".
std::string clean(const Opt& v);
std::string name(const Opt& v);
std::string noParens(const Opt& v);
std::string payeeName(const Opt& v);
std::string asIs(const Opt& v);
// The payee's company name without its bracketed parts, single quotes kept
// single for a bound value.
std::string strip(const Opt& v);

// `value` as its column keeps it whole; else the run is refused, naming the
// company file (where known), the record, the value and the column's size.
std::string fit(const std::string& companyFile, std::string value, std::string_view table, std::string_view field,
                std::string_view label, const std::string& record);

// QuickBooks keeps a name unique across its lists: of two records of one
// name, which one the lines of that name belong to cannot be told (the
// first would take them, and its SSN or address with them). `seen` maps
// each name to the index of its first record; a second one is refused.
void refuseNameTwice(const std::string& companyFile, std::map<std::string, int>& seen, const std::string& name, int i,
                     const char* kind);

}  // namespace taxloom::import::qbtext
