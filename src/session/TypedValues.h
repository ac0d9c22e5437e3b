#pragma once
// Checks of the years and rates a clerk types, by the year rules: shared by
// the main window, which refuses them as they are typed, and by the
// computations, which refuse them again before any table changes.
#include <string>

namespace taxloom {

// The Social Security wage base of a tax year ("" for a year the year rules
// do not hold).
std::string SSWageBaseOfYear(int year);

// Why a W-2 (report 100) or 1099 "Tax Year" cannot be filed: not a year the
// year rules cover (the message names the years they do); "" when it can.
std::string TaxYearRefusal(int report, const std::string& taxYear);

// Whether the rate field's text is a decimal rate (".011" or "0.011"),
// a number throughout.
bool IsDecimalRateText(const std::string& text);
// The refusal of a rate that is no decimal, with the form expected.
std::string RateRefusal(const std::string& text);
// The highest rate taken without a question: unemployment contribution
// rates are a few percent, so a rate above this is a percentage typed as a
// decimal (".5" for half a percent) more often than a real rate.
inline constexpr const char* kPlausibleRateLimit = "0.2";
bool RateAbovePlausible(const std::string& text);

}  // namespace taxloom
