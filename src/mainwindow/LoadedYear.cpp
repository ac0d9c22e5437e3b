#include "mainwindow/LoadedYear.h"

#include <algorithm>
#include <vector>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "mainwindow/PayrollYears.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ini/IniFile.h"

namespace taxloom {

namespace {

std::string settingsYear(Board& b, const char* key) {
    if (b.folders.IniPath.empty()) return {};
    try {
        const std::string y = Trim(IniFile(b.iniPath()).readString("General", key, ""));
        return years::YearOf(y) ? y : std::string();
    } catch (const std::exception&) {
        return {};  // an unreadable settings file keeps no year
    }
}

bool anyRow(Board& b, const char* table) {
    return db::scalar(b.dbMain, "SELECT EXISTS (SELECT 1 FROM " + db::quoteName(table) + ")").asBool();
}

}  // namespace

std::string YearOfLoadedData(Board& b) {
    if (!b.dbMain.isOpen() || !b.dbMain.tableExists("QBPayroll")) return {};
    const std::vector<std::string> payrollYears = PayrollYears(b.dbMain);
    const std::string kept = settingsYear(b, "LoadYear");
    if (!payrollYears.empty())
        return std::find(payrollYears.begin(), payrollYears.end(), kept) != payrollYears.end() ? kept
                                                                                               : payrollYears.back();
    if (b.ArchiveMode)
        if (std::string restored = settingsYear(b, "ArchiveYear"); !restored.empty()) return restored;
    if (anyRow(b, "Company") || anyRow(b, "Misc1099") || anyRow(b, "W2-RW")) return kept;
    return {};
}

void KeepLoadYear(Board& b, int year) {
    if (b.folders.IniPath.empty()) return;
    IniFile(b.iniPath()).writeString("General", "LoadYear", std::to_string(year));
}

std::string LoadedEmployerId(Board& b) {
    if (!b.dbMain.isOpen() || !b.dbMain.tableExists("Company")) return {};
    db::Query q(b.dbMain);
    q.setSql("SELECT sFederalNum, SSN FROM Company ORDER BY Id LIMIT 1").open();
    if (q.isEmpty()) return {};
    std::string id = Trim(NullToBlank(q.fieldByName("sFederalNum")));
    if (id.empty()) id = Trim(NullToBlank(q.fieldByName("SSN")));
    return id;
}

std::string LoadedEmployer(Board& b) {
    if (!b.dbMain.isOpen() || !b.dbMain.tableExists("Company")) return {};
    db::Query q(b.dbMain);
    q.setSql("SELECT sCompanyName, sLegalName, sFederalNum, SSN FROM Company ORDER BY Id LIMIT 1").open();
    if (q.isEmpty()) return {};
    std::string name = Trim(NullToBlank(q.fieldByName("sCompanyName")));
    if (name.empty()) name = Trim(NullToBlank(q.fieldByName("sLegalName")));
    std::string id = Trim(NullToBlank(q.fieldByName("sFederalNum")));
    if (id.empty()) id = Trim(NullToBlank(q.fieldByName("SSN")));
    q.close();
    if (name.empty()) name = "The employer";
    return id.empty() ? name : name + " (" + id + ")";
}

}  // namespace taxloom

namespace taxloom {

std::string Board::EmployerAndYear() {
    const std::string who = LoadedEmployer(*this);
    if (who.empty()) return {};
    const std::string year = Trim(txtLateYr.text);
    return year.empty() ? who : who + ", " + year;
}

void Board::RefreshCaption() {
    const std::string app = version.AppCaption.empty() ? std::string("Taxloom") : version.AppCaption;
    const std::string who = EmployerAndYear();
    Caption = who.empty() ? app : app + " - " + who;
}

void Board::ShowLoadedData() {
    // Another employer's or year's data: nothing computed before is of it.
    ForgetProcessed();
    const std::string year = YearOfLoadedData(*this);
    if (!year.empty())
        for (Control* c : {&txtLateYr, &txtYear}) {
            c->text = year;
            c->red = false;
            c->modified = false;
        }
    RefreshCaption();
    const std::string who = LoadedEmployer(*this);
    if (year.empty() && who.empty()) return;
    const std::string of = year.empty() ? std::string() : " of " + year;
    const std::string what = ArchiveMode ? "the W-2 data" + of + " restored from its archive"
                             : db::scalar(dbMain, "SELECT EXISTS (SELECT 1 FROM QBPayroll)").asBool()
                                 ? "the payroll" + of
                                 : "its data" + of;
    ShowStatus("Loaded: " + (who.empty() ? what : who + ", " + what) +
               ". Choose a report, or Load Data for another employer or year.");
}

}  // namespace taxloom
