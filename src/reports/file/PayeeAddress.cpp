#include "reports/file/PayeeAddress.h"

#include <cctype>

#include "datastore/Values.h"

namespace taxloom {

namespace {

// Letters and digits, upper case: "Smith & Sons, Inc." and "SMITH SONS INC"
// are one name.
std::string key(const std::string& s) {
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (static_cast<unsigned char>(c) >= 0x80) out += c;
    return out;
}

// The countries a small employer's payees are found in, with the codes of
// the IRS's country code list (FIPS 10-4, which differs from ISO for many:
// Germany GM, the United Kingdom UK, Ireland EI, Australia AS).
const CountryCode kCountries[] = {
    {"AR", "AR", "Argentina"},
    {"AS", "AU", "Australia"},
    {"AU", "AT", "Austria"},
    {"BF", "BS", "Bahamas"},
    {"BG", "BD", "Bangladesh"},
    {"BB", "BB", "Barbados"},
    {"BE", "BE", "Belgium"},
    {"BH", "BZ", "Belize"},
    {"BD", "BM", "Bermuda"},
    {"BL", "BO", "Bolivia"},
    {"BR", "BR", "Brazil"},
    {"BU", "BG", "Bulgaria"},
    {"CA", "CA", "Canada"},
    {"CJ", "KY", "Cayman Islands"},
    {"CI", "CL", "Chile"},
    {"CH", "CN", "China"},
    {"CO", "CO", "Colombia"},
    {"CS", "CR", "Costa Rica"},
    {"HR", "HR", "Croatia"},
    {"CY", "CY", "Cyprus"},
    {"EZ", "CZ", "Czech Republic"},
    {"DA", "DK", "Denmark"},
    {"DR", "DO", "Dominican Republic"},
    {"EC", "EC", "Ecuador"},
    {"EG", "EG", "Egypt"},
    {"ES", "SV", "El Salvador"},
    {"EN", "EE", "Estonia"},
    {"FI", "FI", "Finland"},
    {"FR", "FR", "France"},
    {"GM", "DE", "Germany"},
    {"GH", "GH", "Ghana"},
    {"GR", "GR", "Greece"},
    {"GT", "GT", "Guatemala"},
    {"HA", "HT", "Haiti"},
    {"HO", "HN", "Honduras"},
    {"HK", "HK", "Hong Kong"},
    {"HU", "HU", "Hungary"},
    {"IC", "IS", "Iceland"},
    {"IN", "IN", "India"},
    {"ID", "ID", "Indonesia"},
    {"EI", "IE", "Ireland"},
    {"IS", "IL", "Israel"},
    {"IT", "IT", "Italy"},
    {"JM", "JM", "Jamaica"},
    {"JA", "JP", "Japan"},
    {"KZ", "KZ", "Kazakhstan"},
    {"KE", "KE", "Kenya"},
    {"KS", "KR", "South Korea"},
    {"LG", "LV", "Latvia"},
    {"LH", "LT", "Lithuania"},
    {"LU", "LU", "Luxembourg"},
    {"MY", "MY", "Malaysia"},
    {"MT", "MT", "Malta"},
    {"MX", "MX", "Mexico"},
    {"MO", "MA", "Morocco"},
    {"NP", "NP", "Nepal"},
    {"NL", "NL", "Netherlands"},
    {"NZ", "NZ", "New Zealand"},
    {"NU", "NI", "Nicaragua"},
    {"NI", "NG", "Nigeria"},
    {"NO", "NO", "Norway"},
    {"PK", "PK", "Pakistan"},
    {"PM", "PA", "Panama"},
    {"PA", "PY", "Paraguay"},
    {"PE", "PE", "Peru"},
    {"RP", "PH", "Philippines"},
    {"PL", "PL", "Poland"},
    {"PO", "PT", "Portugal"},
    {"RO", "RO", "Romania"},
    {"RS", "RU", "Russia"},
    {"SA", "SA", "Saudi Arabia"},
    {"RI", "RS", "Serbia"},
    {"SN", "SG", "Singapore"},
    {"LO", "SK", "Slovakia"},
    {"SI", "SI", "Slovenia"},
    {"SF", "ZA", "South Africa"},
    {"SP", "ES", "Spain"},
    {"CE", "LK", "Sri Lanka"},
    {"SW", "SE", "Sweden"},
    {"SZ", "CH", "Switzerland"},
    {"TW", "TW", "Taiwan"},
    {"TH", "TH", "Thailand"},
    {"TD", "TT", "Trinidad and Tobago"},
    {"TU", "TR", "Turkey"},
    {"UP", "UA", "Ukraine"},
    {"AE", "AE", "United Arab Emirates"},
    {"UK", "GB", "United Kingdom"},
    {"UY", "UY", "Uruguay"},
    {"VE", "VE", "Venezuela"},
    {"VM", "VN", "Vietnam"},
};

// Other names QuickBooks users type for a country of the list.
const std::pair<const char*, const char*> kOtherNames[] = {
    {"GREAT BRITAIN", "United Kingdom"},  {"ENGLAND", "United Kingdom"},   {"SCOTLAND", "United Kingdom"},
    {"WALES", "United Kingdom"},          {"UK", "United Kingdom"},        {"KOREA", "South Korea"},
    {"REPUBLIC OF KOREA", "South Korea"}, {"CZECHIA", "Czech Republic"},   {"HOLLAND", "Netherlands"},
    {"THE NETHERLANDS", "Netherlands"},   {"UAE", "United Arab Emirates"}, {"TURKIYE", "Turkey"},
    {"RUSSIAN FEDERATION", "Russia"},     {"VIET NAM", "Vietnam"},         {"THE BAHAMAS", "Bahamas"},
};

}  // namespace

std::vector<std::string> StreetLines(const std::vector<std::string>& lines, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!Trim(l).empty()) out.push_back(Trim(l));
    if (!out.empty()) {
        const std::string first = key(out.front());
        for (const std::string& n : names)
            if (!key(n).empty() && key(n) == first) {
                out.erase(out.begin());
                break;
            }
    }
    return out;
}

bool IsUnitedStates(const std::string& country) {
    const std::string k = key(country);
    static const char* const kUs[] = {"",
                                      "US",
                                      "USA",
                                      "UNITEDSTATES",
                                      "UNITEDSTATESOFAMERICA",
                                      "PR",
                                      "PUERTORICO",
                                      "GU",
                                      "GUAM",
                                      "VI",
                                      "USVIRGINISLANDS",
                                      "VIRGINISLANDS",
                                      "AS",
                                      "AMERICANSAMOA",
                                      "MP",
                                      "NORTHERNMARIANAISLANDS"};
    for (const char* u : kUs)
        if (k == u) return true;
    return false;
}

const CountryCode* CountryOf(const std::string& country) {
    std::string k = key(country);
    for (const auto& [other, name] : kOtherNames)
        if (k == key(other)) k = key(name);
    for (const CountryCode& c : kCountries)
        if (k == key(c.name) || k == c.iso) return &c;
    return nullptr;
}

}  // namespace taxloom
