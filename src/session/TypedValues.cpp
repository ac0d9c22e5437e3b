#include "session/TypedValues.h"

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "platform/money/Currency.h"

namespace taxloom {

std::string SSWageBaseOfYear(int year) {
    const years::SocialSecurityYear* y = years::SocialSecurityOf(year);
    return y ? y->wageBase.toGeneral() : std::string();
}

std::string TaxYearRefusal(int report, const std::string& taxYear) {
    const bool w2 = report == 100;
    const std::pair<int, int> covered = w2 ? years::W2Years() : years::Form1099Years();
    const auto year = years::YearOf(taxYear);
    if (year && covered.first <= *year && *year <= covered.second) return {};
    // A year after the rules is one whose forms are not in them yet: the
    // clerk learns it is the program, not the typing.
    const std::string later =
        year && *year > covered.second ? ", and the forms of " + std::to_string(*year) + " are not in them yet" : "";
    return std::string("The ") + (w2 ? "W-2" : "1099") + " Tax Year \"" + Trim(taxYear) +
           "\" is not a year of this program's year rules: they cover " + years::YearsText(covered) + later +
           ". Enter one of those years.";
}

bool IsDecimalRateText(const std::string& text) {
    const std::string t = Trim(text);
    if (!Decimal::parse(t)) return false;
    // The set-up writes rates as "0.034"; users type ".034". Both are decimals.
    return t.rfind(".", 0) == 0 || t.rfind("0.", 0) == 0;
}

std::string RateRefusal(const std::string& text) {
    return "\"" + Trim(text) + "\" is not a valid rate: type it as a decimal such as 0.0342 (1.1% is .011).";
}

bool RateAbovePlausible(const std::string& text) {
    const auto rate = Decimal::parse(Trim(text));
    const auto limit = Decimal::parse(kPlausibleRateLimit);
    return rate && limit && rate->toDouble() > limit->toDouble();
}

}  // namespace taxloom
