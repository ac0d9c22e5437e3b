// The W-2 codes of payroll items and employees, kept per employer.
#include "reports/w2/W2ItemCodes.h"

#include <cctype>
#include <stdexcept>

#include "platform/db/Query.h"

namespace taxloom {

namespace {

bool threeDigits(const std::string& s) {
    if (s.size() != 3) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

bool oneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::string trimmedText(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool isItemKey(const std::string& key) { return key.size() > 4 && key.compare(0, 4, "Item") == 0; }
bool isEmployeeKey(const std::string& key) { return key.size() > 8 && key.compare(0, 8, "Employee") == 0; }

}  // namespace

const std::vector<std::string>& W2ItemBox12Codes() {
    static const std::vector<std::string> codes = {"TA", "TP", "TT"};
    return codes;
}

bool IsW2TaxItemType(const std::string& type) {
    const std::string t = trimmedText(type);
    static const char* const taxes[] = {"Federal Withholding", "Social Security", "Medicare", "Federal Unemployment"};
    for (const char* x : taxes)
        if (t == x) return true;
    // "Federal Tax", "State Withholding Tax", "Local Tax", "Other Tax" ...
    return t.size() >= 3 && t.compare(t.size() - 3, 3, "Tax") == 0;
}

Currency QualifiedOvertimePremium(Currency premiumLines, Currency timeAndAHalfLines) {
    const std::int64_t third = roundHalfAwayDiv(static_cast<__int128>(timeAndAHalfLines.roundedCents()), 3);
    return premiumLines.roundToCents() + Currency::fromCents(third);
}

std::string TippedOccupationProblem(const std::string& code) {
    return threeDigits(code) ? std::string() : "a Treasury tipped occupation code is three digits";
}

std::string TippedOccupationsProblem(const std::string& codes) {
    const std::string t = trimmedText(codes);
    const auto blank = t.find(' ');
    if (blank == std::string::npos) return TippedOccupationProblem(t);
    const std::string first = t.substr(0, blank), second = trimmedText(t.substr(blank + 1));
    if (!threeDigits(first) || !threeDigits(second))
        return "box 14b holds one or two Treasury tipped occupation codes of three digits, separated by a blank";
    if (first == second) return "the same tipped occupation code is named twice";
    return {};
}

std::string W2CodesSection(const std::string& employerFedId) { return "W2 Codes " + trimmedText(employerFedId); }

W2Codes ReadW2Codes(const IniFile& ini, const std::string& employerFedId, std::vector<std::string>* problems) {
    W2Codes codes;
    const std::string section = W2CodesSection(employerFedId);
    auto refuse = [&](const std::string& key, const std::string& value, const std::string& why) {
        if (problems) problems->push_back("[" + section + "] " + key + "=" + value + ": " + why);
    };
    for (const std::string& key : ini.readSection(section)) {
        const std::string value = ini.readString(section, key);
        if (isItemKey(key)) {
            // box 12 code | occupation | item name
            const auto a = value.find('|');
            const auto b = a == std::string::npos ? a : value.find('|', a + 1);
            if (b == std::string::npos) {
                refuse(key, value, "not of the form code|occupation|item");
                continue;
            }
            W2ItemCode c{trimmedText(value.substr(b + 1)), trimmedText(value.substr(0, a)),
                         trimmedText(value.substr(a + 1, b - a - 1))};
            if (c.box12 == "TT 1.5") {
                c.box12 = "TT";
                c.timeAndAHalf = true;
            }
            bool known = c.box12.empty();
            for (const auto& k : W2ItemBox12Codes()) known = known || c.box12 == k;
            if (c.item.empty() || !known || (!c.occupation.empty() && !threeDigits(c.occupation)) ||
                (c.box12.empty() && c.occupation.empty())) {
                refuse(key, value, "no payroll item with a box 12 code TA, TP or TT or a tipped occupation code");
                continue;
            }
            codes.items.push_back(std::move(c));
        } else if (isEmployeeKey(key)) {
            const auto a = value.find('|');
            if (a == std::string::npos) {
                refuse(key, value, "not of the form codes|employee");
                continue;
            }
            W2EmployeeOccupation e{trimmedText(value.substr(a + 1)), trimmedText(value.substr(0, a))};
            if (e.employee.empty() || !TippedOccupationsProblem(e.occupations).empty()) {
                refuse(key, value, "no employee with one or two tipped occupation codes");
                continue;
            }
            codes.employees.push_back(std::move(e));
        }
    }
    return codes;
}

void WriteW2Codes(IniFile& ini, const std::string& employerFedId, const W2Codes& codes) {
    if (trimmedText(employerFedId).empty())
        throw std::invalid_argument("the employer has no federal id to keep its W-2 codes under");
    for (const auto& c : codes.items) {
        const std::string name = trimmedText(c.item);
        if (name.empty() || !oneLine(name)) throw std::invalid_argument("a payroll item needs a name of one line");
        bool known = c.box12.empty();
        for (const auto& k : W2ItemBox12Codes()) known = known || c.box12 == k;
        if (!known)
            throw std::invalid_argument("\"" + c.box12 + "\" of the item \"" + name +
                                        "\" is no box 12 code TA, TP or TT");
        if (!c.occupation.empty() && !threeDigits(c.occupation))
            throw std::invalid_argument("\"" + c.occupation + "\" of the item \"" + name +
                                        "\": " + TippedOccupationProblem(c.occupation));
        if (c.timeAndAHalf && c.box12 != "TT")
            throw std::invalid_argument("the item \"" + name +
                                        "\" is said to pay time and a half, which only an overtime item (TT) does");
    }
    for (const auto& e : codes.employees) {
        const std::string name = trimmedText(e.employee);
        if (name.empty() || !oneLine(name)) throw std::invalid_argument("an employee needs a name of one line");
        if (const std::string why = TippedOccupationsProblem(e.occupations); !why.empty())
            throw std::invalid_argument("\"" + e.occupations + "\" of the employee \"" + name + "\": " + why);
    }
    const std::string section = W2CodesSection(employerFedId);
    ini.setAutoSave(false);
    ini.eraseSection(section);
    int n = 0;
    for (const auto& c : codes.items) {
        if (c.box12.empty() && c.occupation.empty()) continue;
        ini.writeString(section, "Item" + std::to_string(++n),
                        c.box12 + (c.timeAndAHalf ? " 1.5" : "") + "|" + c.occupation + "|" + trimmedText(c.item));
    }
    n = 0;
    for (const auto& e : codes.employees)
        ini.writeString(section, "Employee" + std::to_string(++n),
                        trimmedText(e.occupations) + "|" + trimmedText(e.employee));
    ini.save();
}

void FillW2CodesTable(db::Database& db, const W2Codes& codes) {
    db::Database::Transaction tx(db);
    db::execSql(db, "DELETE FROM wrkW2Codes");
    for (const auto& c : codes.items)
        db::execSql(db, "INSERT INTO wrkW2Codes (Kind, Name, Box12, Occupation, Overtime) VALUES ('I', ?, ?, ?, ?)",
                    {db::Value(trimmedText(c.item)), db::Value(c.box12), db::Value(c.occupation),
                     db::Value(std::string(c.timeAndAHalf ? "W" : ""))});
    for (const auto& e : codes.employees)
        db::execSql(db, "INSERT INTO wrkW2Codes (Kind, Name, Box12, Occupation) VALUES ('E', ?, '', ?)",
                    {db::Value(trimmedText(e.employee)), db::Value(trimmedText(e.occupations))});
    tx.commit();
}

std::vector<std::string> LoadW2CodesOfEmployer(db::Database& db, const std::filesystem::path& iniPath,
                                               const std::string& employerFedId) {
    std::vector<std::string> problems;
    W2Codes codes;
    if (!trimmedText(employerFedId).empty()) codes = ReadW2Codes(IniFile(iniPath), employerFedId, &problems);
    FillW2CodesTable(db, codes);
    return problems;
}

}  // namespace taxloom
