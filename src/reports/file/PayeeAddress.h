#pragma once
// A payee's or issuer's mailing address as the 1099 files take it: the street
// lines of the address (QuickBooks opens a vendor's address with his name
// again; that first line is left out when it repeats a name the return
// already carries, and no other line is), and the country, from the text
// QuickBooks keeps to the IRS's country code.
#include <string>
#include <vector>

namespace taxloom {

// The street lines among `lines` (the address lines in order, empty ones
// skipped): the first is dropped when it repeats one of `names`, compared
// by letters and digits alone.
std::vector<std::string> StreetLines(const std::vector<std::string>& lines, const std::vector<std::string>& names);

struct CountryCode {
    const char* irs;   // the two-letter code the IRS files take (FIPS 10-4)
    const char* iso;   // ISO 3166 two-letter code
    const char* name;  // as it prints
};

// Whether a country text means the United States (empty does, and so do
// the territories that file as states: Puerto Rico, Guam, ...).
bool IsUnitedStates(const std::string& country);

// The country a text names, by name or ISO code, without regard to case;
// null when the list does not hold it.
const CountryCode* CountryOf(const std::string& country);

}  // namespace taxloom
