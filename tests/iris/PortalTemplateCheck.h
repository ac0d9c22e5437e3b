#pragma once
// A Taxpayer Portal CSV file read back and checked on its own, apart from
// the writer's check: the columns of the portal's template of each form in
// order, as the public copy names them (ubukhari/iris-1099, src/iris.ts:
// "Columns A-BB of the TY2025 1099-NEC template formatting guidelines",
// "Columns A-BL of the ... 1099-MISC"), and each value by the guidelines'
// rules (TIN types and formats, name type B or I, name and address
// characters and lengths, Y/N indicators, amounts). Nothing here is taken
// from src/reports/iris.
#include <regex.h>

#include <string>
#include <vector>

namespace taxloom::testing::portalcheck {

inline std::vector<std::string> Head() {
    return {"Form Type",
            "Tax Year",
            "Payer TIN Type",
            "Payer Taxpayer ID Number",
            "Payer Name Type",
            "Payer Business or Entity Name Line 1",
            "Payer Business or Entity Name Line 2",
            "Payer First Name",
            "Payer Middle Name",
            "Payer Last Name (Surname)",
            "Payer Suffix",
            "Payer Country",
            "Payer Address Line 1",
            "Payer Address Line 2",
            "Payer City/Town",
            "Payer State/Province/Territory",
            "Payer ZIP/Postal Code",
            "Payer Phone Type",
            "Payer Phone",
            "Recipient TIN Type",
            "Recipient Taxpayer ID Number",
            "Recipient Name Type",
            "Recipient Business or Entity Name Line 1",
            "Recipient Business or Entity Name Line 2",
            "Recipient First Name",
            "Recipient Middle Name",
            "Recipient Last Name (Surname)",
            "Recipient Suffix",
            "Recipient Country",
            "Recipient Address Line 1",
            "Recipient Address Line 2",
            "Recipient City/Town",
            "Recipient State/Province/Territory",
            "Recipient ZIP/Postal Code",
            "Office Code",
            "Form Account Number"};
}

inline std::vector<std::string> States() {
    std::vector<std::string> out;
    for (const char* n : {"1", "2"})
        for (const char* tail : {"", " - State Tax Withheld", " - State/Payer state number", " - State income",
                                 " - Local income tax withheld", " - Special Data Entries"})
            out.push_back(std::string("State ") + n + tail);
    return out;
}

// The template's columns of "1099-NEC" or "1099-MISC".
inline std::vector<std::string> Columns(const std::string& form) {
    std::vector<std::string> c = Head();
    if (form == "1099-NEC") {
        for (const char* n :
             {"2nd TIN Notice", "Box 1 - Nonemployee Compensation",
              "Box 2 - Payer made direct sales totaling $5,000 or more of consumer products to a recipient for resale",
              "Box 3 - Excess golden parachute payments", "Box 4 - Federal income tax withheld",
              "Combined Federal/State Filing (CF/SF)"})
            c.push_back(n);
    } else {
        for (const char* n : {"FATCA Filing Requirements", "2nd TIN Notice", "Box 1 - Rents", "Box 2 - Royalties",
                              "Box 3 - Other income", "Box 4 - Federal income tax withheld",
                              "Box 5 - Fishing boat proceeds", "Box 6 - Medical and health care payments",
                              "Box 7 - Direct sales of $5,000 or more of consumer products to a recipient for resale",
                              "Box 8 - Substitute payments in lieu of dividends or interest",
                              "Box 9 - Crop insurance proceeds", "Box 10 - Gross proceeds paid to an attorney",
                              "Box 11 - Fish purchased for resale", "Box 12 - Section 409A deferrals",
                              "Box 15 - Nonqualified deferred compensation", "Combined Federal/State Filing (CF/SF)"})
            c.push_back(n);
    }
    for (const auto& s : States()) c.push_back(s);
    return c;
}

inline bool Matches(const std::string& v, const std::string& ere) {
    regex_t re;
    if (regcomp(&re, ("^(" + ere + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool ok = regexec(&re, v.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return ok;
}

// The guidelines' rule of a column; "" for a column any printable text fits.
inline std::string RuleOf(const std::string& column, const std::string& form) {
    static const std::string business = "[-A-Za-z0-9#()&' ]{1,40}", person = "[-A-Za-z ]{1,20}",
                             street = "[-A-Za-z0-9/ ]{1,35}", city = "[A-Za-z ]{1,40}", yesNo = "Y|N",
                             amount = "[0-9]{1,15}\\.[0-9]{2}";
    if (column == "Form Type") return form;
    if (column == "Tax Year") return "20[0-9]{2}";
    if (column == "Payer TIN Type") return "EIN|SSN";
    if (column == "Recipient TIN Type") return "EIN|SSN|ITIN|ATIN|QI-EIN|UND";
    if (column.find("Taxpayer ID Number") != std::string::npos)
        return "[0-9]{2}-[0-9]{7}|[0-9]{3}-[0-9]{2}-[0-9]{4}|[0-9]{9}";
    if (column.find("Name Type") != std::string::npos) return "B|I";
    if (column.find("Entity Name Line") != std::string::npos) return business;
    if (column.find("First Name") != std::string::npos || column.find("Middle Name") != std::string::npos ||
        column.find("Last Name") != std::string::npos)
        return person;
    if (column.find("Country") != std::string::npos) return "[A-Z]{2}";
    if (column.find("Address Line") != std::string::npos) return street;
    if (column.find("City/Town") != std::string::npos) return city;
    if (column.find("State/Province") != std::string::npos) return "[A-Za-z ]{1,17}";
    if (column.find("ZIP/Postal") != std::string::npos) return "[0-9]{5}|[0-9]{9}|[A-Z0-9][-A-Z0-9 ]{0,14}[A-Z0-9]";
    if (column == "Payer Phone Type") return "D|I";
    if (column == "Payer Phone") return "[0-9]{10}";
    if (column == "2nd TIN Notice" || column == "FATCA Filing Requirements" ||
        column.find("Combined Federal/State") != std::string::npos || column.rfind("Box 2 - Payer made", 0) == 0 ||
        column.rfind("Box 7 - Direct sales", 0) == 0)
        return yesNo;
    if (column.rfind("Box ", 0) == 0 || column.find("Withheld") != std::string::npos) return amount;
    if (column == "State 1" || column == "State 2") return "[A-Z]{2}";
    return "";
}

// Required on every line: the columns the guidelines mark with an asterisk
// that a business payer fills.
inline bool Required(const std::string& column) {
    static const std::vector<std::string> required = {"Form Type",
                                                      "Tax Year",
                                                      "Payer TIN Type",
                                                      "Payer Taxpayer ID Number",
                                                      "Payer Name Type",
                                                      "Payer Business or Entity Name Line 1",
                                                      "Payer Country",
                                                      "Payer Address Line 1",
                                                      "Payer City/Town",
                                                      "Payer State/Province/Territory",
                                                      "Payer ZIP/Postal Code",
                                                      "Recipient Name Type",
                                                      "Recipient Country",
                                                      "Recipient Address Line 1",
                                                      "Recipient City/Town"};
    for (const auto& r : required)
        if (r == column) return true;
    return false;
}

// One CSV line's fields (quotes doubled inside quoted fields).
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"' && out.back().empty()) {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// What is wrong with a portal file of `form` ("1099-NEC", "1099-MISC"): the
// header, the shape of each line, each value; empty when nothing is.
inline std::vector<std::string> Problems(const std::string& text, const std::string& form) {
    std::vector<std::string> out;
    const auto columns = Columns(form);
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") out.push_back("the file does not end with CR LF");
    std::size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        ++lineNo;
        const auto f = Fields(line);
        if (f.size() != columns.size()) {
            out.push_back("line " + std::to_string(lineNo) + ": " + std::to_string(f.size()) + " fields, not " +
                          std::to_string(columns.size()));
            continue;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (lineNo == 1) {
                if (f[i] != columns[i])
                    out.push_back("column " + std::to_string(i + 1) + " is \"" + f[i] + "\", not \"" + columns[i] +
                                  "\"");
                continue;
            }
            const std::string& v = f[i];
            const std::string at = "line " + std::to_string(lineNo) + " \"" + columns[i] + "\" (\"" + v + "\")";
            if (v.empty()) {
                if (Required(columns[i])) out.push_back(at + ": required");
                continue;
            }
            if (v.front() == ' ' || v.back() == ' ' || v.find("  ") != std::string::npos)
                out.push_back(at + ": a leading, trailing or doubled blank");
            const std::string rule = RuleOf(columns[i], form);
            if (!rule.empty() && !Matches(v, rule)) out.push_back(at + ": not of the form " + rule);
        }
        if (lineNo > 1) {
            // A person by first and last name, a business by its name line.
            auto at = [&](const std::string& c) {
                for (std::size_t i = 0; i < columns.size(); ++i)
                    if (columns[i] == c) return f[i];
                return std::string();
            };
            const std::string type = at("Recipient Name Type");
            const bool person = !at("Recipient First Name").empty() && !at("Recipient Last Name (Surname)").empty();
            const bool business = !at("Recipient Business or Entity Name Line 1").empty();
            if ((type == "I") != person || (type == "B") != business)
                out.push_back("line " + std::to_string(lineNo) + ": name type " + type +
                              " does not match the name columns filled");
            // A US address has a state and ZIP; one abroad need not.
            if (at("Recipient Country") == "US" && (!Matches(at("Recipient State/Province/Territory"), "[A-Z]{2}") ||
                                                    !Matches(at("Recipient ZIP/Postal Code"), "[0-9]{5}|[0-9]{9}")))
                out.push_back("line " + std::to_string(lineNo) + ": a US address without its state and ZIP");
        }
    }
    return out;
}

}  // namespace taxloom::testing::portalcheck
