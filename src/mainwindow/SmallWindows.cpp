#include "mainwindow/SmallWindows.h"

#include <map>

#include "datastore/Values.h"
#include "datastore/TextCleaners.h"
#include "platform/db/Table.h"
#include "platform/ini/IniFile.h"

namespace taxloom {

namespace {

struct SubmitterField {
    std::string SubmitterEntries::*box;
    const char* key;
    std::string SubmitterValues::*value;
};

constexpr SubmitterField kFields[] = {
    {&SubmitterEntries::txtCompany, "Company", &SubmitterValues::SubmitterCompany},
    {&SubmitterEntries::txtAdd1, "Add1", &SubmitterValues::SubmitterAddr1},
    {&SubmitterEntries::txtAdd2, "Add2", &SubmitterValues::SubmitterAddr2},
    {&SubmitterEntries::txtCity, "City", &SubmitterValues::SubmitterCity},
    {&SubmitterEntries::txtState, "State", &SubmitterValues::SubmitterState},
    {&SubmitterEntries::txtZip, "Zip", &SubmitterValues::SubmitterZip},
    {&SubmitterEntries::txtTCC, "TCC", &SubmitterValues::SubmitterTCC},
    {&SubmitterEntries::txtPhone, "Phone", &SubmitterValues::SubmitterPhone},
    {&SubmitterEntries::txtPIN, "PIN", &SubmitterValues::SubmitterPIN},
    {&SubmitterEntries::txtEIN, "EIN", &SubmitterValues::SubmitterEIN},
    {&SubmitterEntries::txtEmail, "Email", &SubmitterValues::SubmitterEmail},
    {&SubmitterEntries::txtName, "Preparer", &SubmitterValues::SubmitterContact},
};

}  // namespace

std::vector<HideStatesItem> ReadHideStates(Board& b) {
    std::vector<HideStatesItem> items;
    b.qEdit.setSql(R"(SELECT StateName, Visible
FROM States
WHERE Available = 1
ORDER BY StateName)");
    b.qEdit.open();
    for (const auto& r : b.qEdit.rows()) items.push_back({r["StateName"].asString(), r["Visible"].asBool()});
    b.qEdit.close();
    return items;
}

void SaveHideStates(Board& b, const std::vector<HideStatesItem>& items) {
    {
        db::Database::Transaction tx(b.dbMain);
        for (const auto& item : items)
            db::execSql(b.dbMain, "UPDATE States SET Visible = ? WHERE StateName = ?", {item.Visible, item.StateName});
        tx.commit();
    }
    b.LoadStateList('A');
}

SubmitterEntries ReadSubmitterEntries(const Board& b) {
    SubmitterEntries e;
    IniFile ini(b.folders.IniPath);
    for (const auto& f : kFields) e.*f.box = ini.readString("Data", f.key, "");
    return e;
}

bool SaveSubmitterEntries(Board& b, const SubmitterEntries& e) {
    // Checked when the user confirms, not when the box is left: an empty box
    // on the first start must not hold the focus. An address is optional
    // here; the W-2 Process insists on a valid one.
    if (const std::string problem = Trim(e.txtEmail).empty() ? "" : EmailAddressProblem(Trim(e.txtEmail));
        !problem.empty()) {
        b.ui.showMessage(MessageKind::Error, "The Contact E-mail \"" + Trim(e.txtEmail) +
                                                 "\" is not valid: " + problem + ". Please correct the address.");
        b.focusRequest = "txtEmail";
        return false;
    }
    IniFile ini(b.folders.IniPath);
    ini.setAutoSave(false);
    for (const auto& f : kFields) {
        const std::string& text = e.*f.box;
        ini.writeString("Data", f.key, text.empty() ? " " : text);
    }
    ini.save();
    for (const auto& f : kFields) {
        std::string t = Trim(e.*f.box);
        b.submitter.*f.value = t.empty() ? " " : t;
    }
    return true;
}

std::string SubmitterBoxRequirement(const std::string& box) {
    static const std::map<std::string, std::string> required = {
        {"txtCompany", "Required: the firm that files, named in every file's submitter record."},
        {"txtEIN",
         "Required for the W-2 files, and for the transmitter record of the Indiana, Kansas, Kentucky, "
         "Massachusetts, Ohio and Texas UI files: the submitter's federal id."},
        {"txtPIN",
         "Required for the W-2 files: the User ID of the SSA's Business Services Online. No state UI file "
         "carries it (New York's RA record has no place for one), so no state report asks for it."},
        {"txtEmail", "Required for the W-2 files: where the SSA writes about the file."},
        {"txtTCC", "Required for the electronic 1099 file: the IRS Transmitter Control Code."},
    };
    auto it = required.find(box);
    return it == required.end() ? std::string() : it->second;
}

AboutTexts ReadAboutTexts(const Board& b) {
    return {b.version.AppCaption, b.version.AppVersion, "Corvell Software",
            "Warning: this computer program is protected by copyright law and international treaties. Unauthorized "
            "reproduction or distribution of this program, or any portion of it, may result in severe civil and "
            "criminal penalties, and will be prosecuted to the maximum extent possible under the law."};
}

const std::vector<std::string>& CompactedTables() {
    static const std::vector<std::string> t = {
        "Accounts",    "COData",        "Company",    "DataFiles", "Employee",    "fireA",    "fireB",    "fireC",
        "fireF",       "fireT",         "ICESA-A",    "ICESA-B",   "ICESA-E",     "ICESA-F",  "ICESA-S",  "ICESA-T",
        "Misc1099",    "MMREF-RA",      "MMREF-RE",   "MMREF-RF",  "MMREF-RO",    "MMREF-RS", "MMREF-RT", "MMREF-RU",
        "MMREF-RW",    "Page2",         "Preparer",   "PtPayroll", "QBPayroll",   "States",   "UITR",     "UITRQtr",
        "UITRTotal",   "Vendor",        "W2",         "W2-Local",  "W2-RO",       "W2-RS",    "W2-RW",    "W2sub",
        "wrkAccounts", "wrkBigPayFile", "wrkFileOut", "wrkFiles",  "wrkMisc1099", "wrkQBEmp", "wrkQBPI",  "wrkW2Edit",
        "zCalcTotals", "zParams"};
    return t;
}

void Board::mnuCompressDBClick() {
    ShowStatus("Repairing and compacting the database...");
    ui.setBusy(true);
    ui.processEvents();
    qReport.close();
    qEdit.close();
    try {
        for (const std::string& name : CompactedTables()) {
            if (!dbMain.tableExists(name)) continue;
            db::Table table(dbMain, db::TableDef{name, {}, {}});
            const bool sound = table.verify() == "ok";
            ShowStatus(name + (sound ? " is valid" : " is corrupt"));
            ui.processEvents();
            if (sound) {
                ShowStatus(name + " was valid");
            } else {
                // Rebuilding the indexes mends what an index got wrong; a
                // fault in the table's own pages stays and is said so.
                table.repair();
                const bool mended = table.verify() == "ok";
                ShowStatus(name + (mended ? " was corrupted" : " is corrupt and could not be repaired"));
                if (!mended) {
                    ui.setBusy(false);
                    ui.showMessage(MessageKind::Error, "The table " + name +
                                                           " is damaged beyond what rebuilding its indexes mends. "
                                                           "Restore it from an archive or load the data again.");
                    return;
                }
            }
            ui.processEvents();
            table.repair();  // the indexes rebuilt afresh
            ShowStatus(name + " optimized");
        }
        // The file itself is compacted once, after a backup copy beside it.
        std::filesystem::path backup = db::optimizeDatabase(dbMain);
        ShowStatus("Database file compacted; the copy made before is " + backup.filename().string());
        ui.processEvents();
    } catch (const std::exception& e) {
        ui.setBusy(false);
        ui.showMessage(MessageKind::Error, e.what());
        return;
    }
    ui.setBusy(false);
    ShowStatus("Process complete");
}

}  // namespace taxloom
