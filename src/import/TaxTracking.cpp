#include "import/TaxTracking.h"

#include <algorithm>
#include <cctype>

namespace taxloom::import {

const std::vector<std::string>& QuickBooksTaxTrackingTypes() {
    // Wages and other pay first, then deductions and benefits, then taxes.
    static const std::vector<std::string> types = {"Compensation",
                                                   "Reported Tips",
                                                   "Allocated Tips",
                                                   "Non-taxable Sick Pay",
                                                   "Taxable Grp Trm Life",
                                                   "Fringe Benefits",
                                                   "SCorp Pd Med Premium",
                                                   "Per Diem",
                                                   "Other Moving Expenses",
                                                   "Qual. Moving Expense",
                                                   "Co. Paid Dep. Care",
                                                   "Co. Paid Med Savings",
                                                   "Adoption Benefits",
                                                   "Nonqualified Plan",
                                                   "Non-qual. Plan Distr",
                                                   "SEC 457 Distribution",
                                                   "Sec 83i Tax Deferral",
                                                   "Sec 409A Deferral",
                                                   "Sec 409A Income",
                                                   "Health Coverage Cost",
                                                   "HSA Co. (Nontaxable)",
                                                   "HSA Co. (Taxable)",
                                                   "HSA Emp. (Pretax)",
                                                   "HSA Emp. (Taxable)",
                                                   "Premium Only/125",
                                                   "Premium Only Plan",
                                                   "Med Care Flex Spend",
                                                   "Dependent Care FSA",
                                                   "401(k)",
                                                   "403(b)",
                                                   "408(k)(6) SEP",
                                                   "457(b)",
                                                   "Elective 457(b)",
                                                   "501(c)(18)(D)",
                                                   "SIMPLE IRA",
                                                   "Roth 401(k)",
                                                   "Roth 403(b)",
                                                   "Roth 457(b)",
                                                   "Advance EIC Payment",
                                                   "Fed",
                                                   "Federal",
                                                   "FUTA",
                                                   "SS Tax",
                                                   "Comp SS Tax",
                                                   "Medicare",
                                                   "Comp Medicare",
                                                   "SWH",
                                                   "SUI",
                                                   "Comp SUI",
                                                   "SDI",
                                                   "Comp SDI",
                                                   "Local Income Tax",
                                                   "Secondary Loc. Tax",
                                                   "Co. Paid Other Tax",
                                                   "Other Tax",
                                                   "Emp. Paid Other Tax",
                                                   "Workers Compensation Fee",
                                                   "National Paid Leave-Emp",
                                                   "National Paid Leave-FMLA",
                                                   "National Paid Leave-Famil",
                                                   "None"};
    return types;
}

std::optional<std::string> QuickBooksTaxTracking(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    auto same = [&](const std::string& type) {
        return type.size() == text.size() && std::equal(type.begin(), type.end(), text.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto& types = QuickBooksTaxTrackingTypes();
    auto it = std::find_if(types.begin(), types.end(), same);
    if (it == types.end()) return std::nullopt;
    return *it;
}

}  // namespace taxloom::import
