// The codes of the employer's payroll items and employees for the W-2 of 2026.
#include "editing/W2CodesEditor.h"

#include <map>
#include <stdexcept>

#include "datastore/Values.h"
#include "platform/db/RowReader.h"
#include "platform/ini/IniFile.h"
#include "reports/w2/W2ItemCodes.h"
#include "platform/db/Database.h"

namespace taxloom {

W2CodesEditor::W2CodesEditor(Board& board) : board_(board) {
    board_.LoadCompanyInfo();
    employerId_ = board_.employer.EmployerFedId;
    W2Codes kept;
    if (!Trim(employerId_).empty()) kept = ReadW2Codes(IniFile(board_.iniPath()), employerId_);

    std::map<std::string, W2CodesItemRow> byName;
    {
        db::RowReader r(board_.dbMain,
                        "SELECT PayrollItem, max(TaxTrack), max(Type) FROM (\n"
                        "  SELECT PayrollItem, TaxTrack, Type FROM wrkQBPI\n"
                        "  UNION ALL SELECT PayrollItem, TaxTrack, ItemType FROM QBPayroll)\n"
                        "WHERE ifnull(trim(PayrollItem), '') <> ''\n"
                        "GROUP BY PayrollItem");
        while (r.next()) {
            const std::string name = Trim(std::string(r.text(0)));
            W2CodesItemRow row;
            row.item = name;
            row.taxTrack = r.isNull(1) ? std::string() : std::string(r.text(1));
            row.type = r.isNull(2) ? std::string() : std::string(r.text(2));
            row.taxItem = IsW2TaxItemType(row.type);
            byName[name] = row;
        }
    }
    // A code kept for an item of another load stays, so that it is not lost.
    for (const auto& c : kept.items) {
        auto& row = byName[c.item];
        row.item = c.item;
        row.box12 = c.box12;
        row.occupation = c.occupation;
        row.timeAndAHalf = c.timeAndAHalf;
    }
    for (auto& [name, row] : byName) items.push_back(row);

    std::map<std::string, std::string> own;
    for (const auto& e : kept.employees) own[e.employee] = e.occupations;
    {
        db::RowReader r(board_.dbMain,
                        "SELECT DISTINCT sName FROM Employee WHERE ifnull(trim(sName), '') <> '' ORDER BY sName");
        while (r.next()) {
            const std::string name = Trim(std::string(r.text(0)));
            employees.push_back({name, own.count(name) ? own[name] : std::string()});
            own.erase(name);
        }
    }
    for (const auto& [name, codes] : own) employees.push_back({name, codes});
}

bool W2CodesEditor::save() {
    if (Trim(employerId_).empty()) {
        board_.ui.showMessage(MessageKind::Error,
                              "The employer has no federal id to keep its W-2 codes under. Click Edit and then "
                              "Employer from the menu to enter it.");
        return false;
    }
    W2Codes codes;
    for (const auto& r : items) {
        if (Trim(r.box12).empty() && Trim(r.occupation).empty()) continue;
        if (r.taxItem && !Trim(r.box12).empty()) {
            board_.ui.showMessage(MessageKind::Error, "The W-2 codes were not saved: the payroll item \"" + r.item +
                                                          "\" is a tax (" + Trim(r.type) +
                                                          "), and a tax takes no box 12 code. Clear its code.");
            return false;
        }
        const bool tt = Trim(r.box12) == "TT";
        codes.items.push_back({r.item, Trim(r.box12), Trim(r.occupation), tt && r.timeAndAHalf});
    }
    for (const auto& e : employees)
        if (!Trim(e.occupations).empty()) codes.employees.push_back({e.employee, Trim(e.occupations)});
    try {
        IniFile ini(board_.iniPath());
        WriteW2Codes(ini, employerId_, codes);
    } catch (const std::exception& e) {
        board_.ui.showMessage(MessageKind::Error, std::string("The W-2 codes were not saved: ") + db::CauseText(e));
        return false;
    }
    board_.ui.showMessage(MessageKind::Information,
                          "The W-2 codes of " + Trim(board_.employer.EmployerLegalName) +
                              " are saved. Process the W-2 again for them to reach the W-2 data.");
    return true;
}

}  // namespace taxloom
