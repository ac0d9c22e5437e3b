// The W-2 editor's model and handlers.
#include "editing/W2Editor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "datastore/Values.h"
#include "platform/db/Query.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/efw2/W2RecordTables.h"
#include "platform/db/Database.h"

namespace taxloom {

namespace {

constexpr const char* kManualCaption = "Manual Employees";
constexpr const char* kQBCaption = "QuickBooks Employees";
constexpr const char* kQBLockedStatus =
    "The QuickBooks employees are edited after the W2 report's Process (Yearly Reports, W2, Process); manual "
    "employees can be added here";
constexpr const char* kNoPerson = "You must select a person from the list first.";

// The staging row of each W-2 row, with the [W2-RO] amounts beside it and the
// box 13 marks as booleans.
constexpr const char* kFillStaging = R"(DELETE FROM wrkW2Edit;
INSERT INTO wrkW2Edit
 (EmpKey, LoadType, FedWages, FedTax, SSWages, SSTax, McareWages, McareTax, SSTips, AEIC, DepCare,
  k401, b403, k408, b457, c501, Sec457, NQPD, TermLife, Simple, RetirePlan, Statutory, ThirdParty, Box14,
  MovExp, HealthSavings, NTSP, Roth401k, Roth403b, a409, AllocTips, MedSav, Simple2, Adoption, HIRE,
  HealthCoverage, SmallEmpHealth, PerDiem, QualEquity, AggDefer, ChgRec)
SELECT w.EmpKey, w.LoadType, w.FedWages, w.FedTax, w.SSWages, w.SSTax, w.McareWages, w.McareTax, w.SSTips, w.AEIC,
 w.DepCare, w.k401, w.b403, w.k408, w.b457, w.c501, w.Sec457, w.NQPD, w.TermLife, w.Simple,
 CASE WHEN w.RetirePlan = 1 THEN 1 ELSE 0 END,
 CASE WHEN w.Statutory = 1 THEN 1 ELSE 0 END,
 CASE WHEN w.ThirdParty = '1' THEN 1 ELSE 0 END,
 w.Box14, w.MovExp, w.HealthSavings, w.NTSP, w.Roth401k, w.Roth403b, w.a409,
 o.AllocTips, o.MedSav, o.Simple, o.Adoption, o.HIRE,
 w.HealthCoverage, w.SmallEmpHealth, w.PerDiem, o.QualEquity, o.AggDefer, 0
FROM [W2-RW] w
LEFT JOIN [W2-RO] o ON w.EmpKey = o.EmpKey)";

constexpr const char* kPeopleSql = R"(SELECT DISTINCT e.sLastName, e.sFirstName, e.nKey
FROM Employee e
JOIN wrkW2Edit w ON e.nKey = w.EmpKey
WHERE e.LoadType = 'E'
ORDER BY e.sLastName, e.sFirstName)";

constexpr const char* kManualSql = R"(SELECT DISTINCT sLastName, sFirstName, nKey
FROM Employee
WHERE LoadType IN ('M', 'F')
ORDER BY sLastName, sFirstName)";

// The staged boxes go back into the W-2 rows: new employees get their rows,
// saved staging rows overwrite theirs, and a qualified pension plan marks the
// retirement-plan box whether or not the W-2 page was saved.
constexpr const char* kMerge = R"(INSERT INTO [W2-RW]
 (EmpKey, LoadType, FedWages, FedTax, SSWages, SSTax, McareWages, McareTax, SSTips, AEIC, DepCare, k401, b403,
  k408, b457, c501, Sec457, NQPD, TermLife, Simple, RetirePlan, Statutory, ThirdParty, Box14, MovExp,
  HealthSavings, NTSP, Roth401k, Roth403b, a409, HealthCoverage, PerDiem, SmallEmpHealth)
SELECT EmpKey, LoadType, FedWages, FedTax, SSWages, SSTax, McareWages, McareTax, SSTips, AEIC, DepCare, k401, b403,
 k408, b457, c501, Sec457, NQPD, TermLife, Simple, RetirePlan, Statutory,
 CASE WHEN ThirdParty = 1 THEN '1' ELSE '0' END,
 Box14, MovExp, HealthSavings, NTSP, Roth401k, Roth403b, a409, HealthCoverage, PerDiem, SmallEmpHealth
FROM wrkW2Edit
WHERE EmpKey NOT IN (SELECT EmpKey FROM [W2-RW] WHERE EmpKey IS NOT NULL);
INSERT INTO [W2-RO] (EmpKey, LoadType, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer)
SELECT EmpKey, LoadType, AllocTips, MedSav, Simple2, Adoption, HIRE, QualEquity, AggDefer
FROM wrkW2Edit
WHERE EmpKey NOT IN (SELECT EmpKey FROM [W2-RO] WHERE EmpKey IS NOT NULL)
  AND (AllocTips IS NOT NULL OR MedSav IS NOT NULL OR Simple2 IS NOT NULL OR Adoption IS NOT NULL
       OR HIRE IS NOT NULL OR QualEquity IS NOT NULL OR AggDefer IS NOT NULL);
UPDATE [W2-RW] SET FedWages = w.FedWages, FedTax = w.FedTax, SSWages = w.SSWages, SSTax = w.SSTax,
 McareWages = w.McareWages, McareTax = w.McareTax, SSTips = w.SSTips, AEIC = w.AEIC, DepCare = w.DepCare,
 k401 = w.k401, b403 = w.b403, k408 = w.k408, b457 = w.b457, c501 = w.c501, Sec457 = w.Sec457, NQPD = w.NQPD,
 TermLife = w.TermLife, Simple = w.Simple, RetirePlan = w.RetirePlan, Statutory = w.Statutory,
 ThirdParty = CASE WHEN w.ThirdParty = 1 THEN '1' ELSE '0' END,
 Box14 = w.Box14, MovExp = w.MovExp, HealthSavings = w.HealthSavings, NTSP = w.NTSP, Roth401k = w.Roth401k,
 a409 = w.a409, Roth403b = w.Roth403b, HealthCoverage = w.HealthCoverage, PerDiem = w.PerDiem,
 SmallEmpHealth = w.SmallEmpHealth
FROM wrkW2Edit AS w
WHERE [W2-RW].EmpKey = w.EmpKey
  AND w.ChgRec = 1;
UPDATE [W2-RW] SET RetirePlan = 1
FROM Employee
WHERE [W2-RW].EmpKey = Employee.nKey
  AND Employee.bQualPensionPlan = 1;
UPDATE [W2-RO] AS r SET AllocTips = w.AllocTips, MedSav = w.MedSav, Simple = w.Simple2, Adoption = w.Adoption,
 HIRE = w.HIRE, QualEquity = w.QualEquity, AggDefer = w.AggDefer
FROM wrkW2Edit AS w
WHERE r.EmpKey = w.EmpKey
  AND w.ChgRec = 1)";

// Deleting an employee takes every row of theirs, payroll lines included.
constexpr const char* kDeleteEmployee = R"(DELETE FROM wrkW2Edit WHERE EmpKey = :Key;
DELETE FROM [W2-RW] WHERE EmpKey = :Key;
DELETE FROM [W2-RO] WHERE EmpKey = :Key;
DELETE FROM [W2-RS] WHERE EmpKey = :Key;
DELETE FROM [W2-Local] WHERE EmpKey = :Key;
DELETE FROM QBPayroll WHERE EmpId = :Key;
DELETE FROM Employee WHERE nKey = :Key)";

// The "W2 File" codes whose state W-2 builder the editor reruns.
const std::vector<std::string>& rebuiltStateW2Files() {
    static const std::vector<std::string> codes = {"PA", "MD", "GA", "ID", "IL", "IN", "LA", "ME"};
    return codes;
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Marks the closing as under way while it runs, with the busy cursor.
struct ClosingUnderWay {
    ClosingUnderWay(UserInterface& ui, bool& flag) : cursor(ui), flag(flag) { flag = true; }
    ~ClosingUnderWay() { flag = false; }
    BusyCursor cursor;
    bool& flag;
};

}  // namespace

const std::vector<std::string>& W2EditMoneyFields() {
    static const std::vector<std::string> f = {
        "FedWages",       "FedTax",     "SSWages",  "SSTax",         "McareWages", "McareTax",       "SSTips",
        "AllocTips",      "AEIC",       "DepCare",  "NQPD",          "k401",       "b403",           "k408",
        "b457",           "c501",       "Adoption", "HealthSavings", "MedSav",     "MovExp",         "NTSP",
        "Simple2",        "TermLife",   "Roth401k", "Roth403b",      "a409",       "HealthCoverage", "PerDiem",
        "SmallEmpHealth", "QualEquity", "AggDefer"};
    return f;
}

BoundForm W2EditBoundForm() {
    BoundForm f;
    auto edit = [&](const std::string& name, int tag) { f.push_back(BoundControl::edit(name, tag)); };
    auto check = [&](const std::string& name, int tag) {
        f.push_back(BoundControl::of(BoundClass::CheckBox, name, tag));
    };
    // Demographics: Employee.
    for (const char* n : {"s1_sFirstName", "s1_sMidName", "s1_sLastName", "s1_sAddr2", "s1_sAddr3", "s1_sCity",
                          "s1_sState", "s1_sZip", "s1_sPhone", "s1_sSSAN", "i1_iExemptions"})
        edit(n, 1);
    check("b1_bQualPensionPlan", 1);
    for (const char* n : {"k1_nKey", "s1_LoadType", "s1_sName"}) edit(n, 1);
    // W-2 boxes: wrkW2Edit.
    for (const auto& n : W2EditMoneyFields()) edit("c2_" + n, 2);
    for (const char* n : {"b2_Statutory", "b2_RetirePlan", "b2_ThirdParty"}) check(n, 2);
    f.push_back(BoundControl::of(BoundClass::Memo, "m2_Box14", 2));
    edit("k2_EmpKey", 2);
    edit("s2_LoadType", 2);
    check("b2_ChgRec", 2);
    // State rows: [W2-RS].
    for (const char* n : {"s3_State", "s3_AcctNo", "c3_TaxWages", "c3_IncomeTax", "k3_EmpKey", "s3_LoadType"})
        edit(n, 3);
    // Local rows: [W2-Local].
    for (const char* n :
         {"s4_LocName", "s4_State", "c4_LocalWage", "c4_LocalTax", "k4_EmpKey", "s4_LoadType", "s4_LocType"})
        edit(n, 4);
    return f;
}

W2Editor::W2Editor(Board& b) : board(b), form(W2EditBoundForm()) {
    pnlQB.caption = kQBCaption;
    pnlQB.align = Dock::Top;
    pnlMan.caption = kManualCaption;
    pnlMan.align = Dock::Bottom;
    lstMan.visible = false;
    cboType.items = {kLocalIncomeTax, kSecondaryLocTax};
}

BoundControl& W2Editor::field(std::string_view name) {
    if (BoundControl* c = FindBound(form, name)) return *c;
    throw std::out_of_range("No control " + std::string(name) + " on the W2 Edit window");
}

void W2Editor::markSaved(int tag) { saved_.mark(form, tag); }

std::vector<std::string> W2Editor::UnsavedChanges() const {
    return saved_.changed(form, {{1, "demographics"}, {2, "W2 boxes"}, {3, "state row"}, {4, "local row"}},
                          {"s1_LoadType", "s1_sName", "s2_LoadType", "b2_ChgRec", "s3_LoadType", "s4_LoadType"});
}

bool W2Editor::mayDropUnsaved(const std::string& doing) {
    const std::vector<std::string> changes = UnsavedChanges();
    if (changes.empty()) return true;
    std::string who = Trim(text("s1_sName"));
    if (who.empty()) who = Trim(Trim(text("s1_sFirstName")) + " " + Trim(text("s1_sLastName")));
    std::string list;
    for (size_t i = 0; i < changes.size(); ++i) list += (i ? "; " : "") + changes[i];
    return board.ui.ask("The changes to " + (who.empty() ? std::string("this employee") : who) + " are not saved (" +
                            list + "). Do you want to " + doing + " and lose them?",
                        DefaultAnswer::No);
}

void W2Editor::ShowW2EditStatus(const std::string& panel0, const std::string& panel1) {
    if (panel0 != "nc") sbPanel0 = " " + panel0;
    if (panel1 != "nc") sbPanel1 = "  " + panel1;
}

void W2Editor::ToggleW2EditPanels(W2EditPanel& activate, W2EditPanel& other, W2EditList& show, W2EditList& hide) {
    if (!activate.enabled) return;
    activate.align = Dock::Top;
    other.align = Dock::Bottom;
    show.visible = true;
    hide.visible = false;
    btnNewEmpEnabled = activate.caption == kManualCaption;
}

void W2Editor::fillList(W2EditList& list, const std::string& sql) {
    list.items.clear();
    list.itemIndex = -1;
    db::Query q(board.dbMain);
    q.setSql(sql).forEach([&](const db::Row& r) {
        list.items.push_back({NullToBlank(r.at(0)) + ", " + NullToBlank(r.at(1)), r.at(2).asInt()});
    });
}

void W2Editor::LoadManualEmployees() { fillList(lstMan, kManualSql); }

std::string W2Editor::PanelTitle(const W2EditPanel& panel) const {
    const W2EditList& list = &panel == &pnlMan ? lstMan : lstPeople;
    return std::string(list.visible ? "\u25be " : "\u25b8 ") + panel.caption + " (" +
           std::to_string(list.items.size()) + ")";
}

std::string W2Editor::ManualListHint() const {
    if (!lstMan.items.empty()) return {};
    return "No employee has been added by hand. Click \"Add\" on the Demographics page to add one.";
}

void W2Editor::fillTextList(W2EditTextList& list, const char* sql) {
    list.items.clear();
    list.itemIndex = -1;
    db::Query q(board.dbMain);
    q.setSql(sql).bind(db::Value(static_cast<long long>(W2EditEmpKey))).forEach([&](const db::Row& r) {
        list.items.push_back(NullToBlank(r.at(0)));
    });
}

void W2Editor::LoadEmployeeStates() {
    fillTextList(lstState, "SELECT State FROM [W2-RS] WHERE EmpKey = ? ORDER BY State");
}

void W2Editor::LoadEmployeeLocals() {
    fillTextList(lstLocal, "SELECT LocName FROM [W2-Local] WHERE EmpKey = ? ORDER BY LocName");
}

void W2Editor::FormCreate() {
    veParam.clear();
    // The W-2 chosen in the main window already names its file: closing
    // then needs no second choice of it.
    AddParamRow(veParam, "W2 File", board.CurrentReport == 100 ? board.veRpt.value("W2 File") : std::string(),
                "States");
    // The year of the W-2 being edited: the main grid's when the W-2 is the
    // report chosen there, else the load year.
    AddParamRow(veParam, "Tax Year",
                board.CurrentReport == 100 && !board.GetParamValue("Tax Year").empty() ? board.GetParamValue("Tax Year")
                                                                                       : board.DefaultTaxYear(),
                "TaxYear");  // read-only
    AddParamRow(veParam, "State Control/County No.", "", "edit");

    {
        db::Database::Transaction tx(board.dbMain);
        db::Query q(board.dbMain);
        q.setSql(kFillStaging).execSQL();
        tx.commit();
    }
    fillList(lstPeople, kPeopleSql);
    LoadManualEmployees();

    ShowW2EditStatus("Select a person from the list", "nc");
    pnlMan.caption = kManualCaption;
    pnlQB.caption = kQBCaption;

    const bool qbOpen =
        (board.CurrentReport == kW2ReportId && board.W2Processed) || board.CurrentReport == kW2EditNewYorkReport;
    pnlQB.red = pnlQB.green = false;
    pnlQB.enabled = true;
    if (qbOpen) {
        pnlQBClick();
        pnlQB.green = true;
    } else {
        // The QuickBooks employees' W-2 rows exist only after the W-2
        // Process of the year: the status line says so, and the header is
        // drawn disabled rather than in red.
        pnlManClick();
        pnlQB.enabled = false;
        ShowW2EditStatus(kQBLockedStatus, "nc");
    }
    if (board.ArchiveMode) {
        pnlQB.enabled = true;
        ShowW2EditStatus("Select a person from the list", "nc");
        pnlQB.red = false;
        pnlQB.green = true;
        pnlQBClick();
    }
    // The window opens where the clerk starts: the list of employees to
    // choose from, or Add when the list of employees added by hand is empty.
    focusRequest = lstPeople.visible ? "lstPeople" : !lstMan.items.empty() ? "lstMan" : "btnNewEmp";
    markSaved(0);
}

void W2Editor::clearTag(int tag) { ClearFormFields(form, tag); }

void W2Editor::loadTag(int tag, const std::string& sql, std::vector<db::Value> params) {
    BoundSql st{sql, std::move(params)};
    LoadFormFields(form, tag, W2EditEmpKey, "", "", board.qEdit, st);
}

std::string W2Editor::currentLoadType() { return text("s1_LoadType"); }

bool W2Editor::refuseInvalid(int tag, W2EditPage p) {
    const std::vector<std::string> bad = InvalidBoundFields(form, tag);
    if (bad.empty()) return false;
    const BoundControl& c = field(bad.front());
    board.ui.showMessage(MessageKind::Error, "\"" + c.text + "\" is not a valid value for " +
                                                 (captionOf ? captionOf(c.name) : ControlFieldName(c.name)) + ".");
    page = p;
    focusRequest = c.name;
    return true;
}

void W2Editor::SelectW2Employee(W2EditList& list) {
    const KeyedItem* item = list.selected();
    if (!item) return;
    NewW2Employee = NewW2StateRow = NewW2LocalRow = false;
    W2EditEmpKey = item->key;
    W2EditLocName.clear();
    W2EditStateName.clear();
    for (int tag = 1; tag <= 4; ++tag) clearTag(tag);
    cboType.itemIndex = -1;
    LoadFormFields(form, 1, W2EditEmpKey, "Employee", "nKey", board.qEdit);
    LoadFormFields(form, 2, W2EditEmpKey, "wrkW2Edit", "EmpKey", board.qEdit);
    // Box 9 has carried no amount since 2011 (the form keeps it for a
    // verification code): a zero there is shown as the blank box the form
    // prints, not as an amount.
    if (auto v = ControlSQLValue("c2_AEIC", text("c2_AEIC"), 0); v && !v->isNull() && v->asCurrency() == Currency())
        text("c2_AEIC").clear();
    LoadEmployeeStates();
    LoadEmployeeLocals();
    page = W2EditPage::Demographics;
    ShowW2EditStatus("Reviewing W2 data", item->text);
    markSaved(0);
}

void W2Editor::lstPeopleClick(int index) {
    if (index < 0 || index >= static_cast<int>(lstPeople.items.size())) return;
    const KeyedItem& item = lstPeople.items[static_cast<size_t>(index)];
    if (item.key != W2EditEmpKey && !mayDropUnsaved("choose " + item.text)) return;
    lstPeople.itemIndex = index;
    SelectW2Employee(lstPeople);
}

void W2Editor::lstManClick(int index) {
    if (index < 0 || index >= static_cast<int>(lstMan.items.size())) return;
    const KeyedItem& item = lstMan.items[static_cast<size_t>(index)];
    if (item.key != W2EditEmpKey && !mayDropUnsaved("choose " + item.text)) return;
    lstMan.itemIndex = index;
    SelectW2Employee(lstMan);
}

void W2Editor::btnNewEmpClick() {
    if (!mayDropUnsaved("add a new employee")) return;
    const std::int64_t next =
        db::scalar(board.dbMain, "SELECT ifnull(MAX(nKey), 0) + 1 AS NextKey FROM Employee").asInt();
    for (int tag = 1; tag <= 4; ++tag) clearTag(tag);
    cboType.itemIndex = -1;
    lstState.items.clear();
    lstState.itemIndex = -1;
    lstLocal.items.clear();
    lstLocal.itemIndex = -1;
    lstMan.itemIndex = -1;
    lstPeople.itemIndex = -1;
    // The W-2, state and local rows entered before the demographics are
    // saved belong to the new key too.
    W2EditEmpKey = next;
    W2EditLocName.clear();
    W2EditStateName.clear();
    text("k1_nKey") = std::to_string(next);
    text("s1_LoadType") = "M";
    NewW2Employee = true;
    NewW2StateRow = NewW2LocalRow = false;
    page = W2EditPage::Demographics;
    focusRequest = "s1_sFirstName";
    markSaved(0);
}

void W2Editor::btnDemoSaveClick() {
    if (noPersonChosen()) return;
    if (refuseInvalid(1, W2EditPage::Demographics)) return;
    db::Query& q = board.qEdit;
    if (NewW2Employee) {
        const std::string first = Trim(text("s1_sFirstName"));
        const std::string mid = Trim(text("s1_sMidName"));
        const std::string last = Trim(text("s1_sLastName"));
        text("s1_sName") = mid.empty() ? first + " " + last : first + " " + mid + " " + last;
        BuildInsertSQL(form, 1, 0, "Employee").exec(q);
        LoadManualEmployees();
        lstMan.itemIndex = -1;
        for (size_t i = 0; i < lstMan.items.size(); ++i)
            if (lstMan.items[i].key == W2EditEmpKey) lstMan.itemIndex = static_cast<int>(i);
    } else {
        BuildUpdateSQL(form, 1, 0, "Employee").exec(q);
    }
    NewW2Employee = false;
    edited = true;
    ShowW2EditStatus("Demographic data has been saved", "nc");
    markSaved(1);
}

void W2Editor::btnW2SaveClick() {
    if (noPersonChosen()) return;
    if (refuseInvalid(2, W2EditPage::W2)) return;
    const db::Value key(static_cast<long long>(W2EditEmpKey));
    // A staging row that exists is updated, also for a new employee whose W-2
    // page is saved a second time: two staging rows would give two wage rows.
    const bool staged = db::scalar(board.dbMain, "SELECT count(*) FROM wrkW2Edit WHERE EmpKey = ?", {key}).asInt() > 0;
    if (!staged) {
        text("k2_EmpKey") = std::to_string(W2EditEmpKey);
        text("s2_LoadType") = currentLoadType();
        BuildInsertSQL(form, 2, 0, "wrkW2Edit").exec(board.qEdit);
    } else {
        text("k2_EmpKey") = std::to_string(W2EditEmpKey);
        if (text("s2_LoadType").empty()) text("s2_LoadType") = currentLoadType();
        checked("b2_ChgRec") = true;
        BuildUpdateSQL(form, 2, 0, "wrkW2Edit").exec(board.qEdit);
    }
    edited = true;
    ShowW2EditStatus("W2 data has been saved", "nc");
    markSaved(2);
}

void W2Editor::btnDeleteClick() {
    if (noPersonChosen()) return;
    const std::string name = text("s1_sName");
    // What goes, row by row: nothing brings it back but a new load.
    const db::Value key(static_cast<long long>(W2EditEmpKey));
    auto rows = [&](const char* sql) { return db::scalar(board.dbMain, sql, {key}).asInt(); };
    std::string what;
    auto add = [&](std::int64_t n, const char* one, const char* many) {
        if (n == 0) return;
        what += (what.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    add(rows("SELECT count(*) FROM [W2-RW] WHERE EmpKey = ?"), "W-2 row", "W-2 rows");
    add(rows("SELECT count(*) FROM [W2-RS] WHERE EmpKey = ?"), "state row", "state rows");
    add(rows("SELECT count(*) FROM [W2-Local] WHERE EmpKey = ?"), "local row", "local rows");
    add(rows("SELECT count(*) FROM QBPayroll WHERE EmpId = ?"), "payroll line", "payroll lines");
    if (!board.ui.ask("This will DELETE all of " + name + " W2 data" + (what.empty() ? "" : " (" + what + ")") +
                          ". Do you want to proceed?",
                      DefaultAnswer::No))
        return;
    {
        db::Database::Transaction tx(board.dbMain);
        db::Query q(board.dbMain);
        q.setSql(kDeleteEmployee).bind(":Key", db::Value(static_cast<long long>(W2EditEmpKey))).execSQL();
        tx.commit();
    }
    for (int tag = 1; tag <= 4; ++tag) clearTag(tag);
    cboType.itemIndex = -1;
    lstState.items.clear();
    lstState.itemIndex = -1;
    lstLocal.items.clear();
    lstLocal.itemIndex = -1;
    W2EditEmpKey = 0;
    W2EditLocName.clear();
    W2EditStateName.clear();
    NewW2Employee = NewW2StateRow = NewW2LocalRow = false;
    fillList(lstPeople, kPeopleSql);
    LoadManualEmployees();
    edited = true;
    ShowW2EditStatus(name + " and their W2 data have been deleted", "nc");
    markSaved(0);
}

bool W2Editor::noPersonChosen() {
    if (W2EditEmpKey > 0) return false;
    board.ui.showMessage(MessageKind::Information, kNoPerson);
    return true;
}

// A state or local row of the chosen employee: a new row is inserted, an
// existing one is updated where its key column still holds the old value.
void W2Editor::saveEmployeeRow(int tag, const char* table, bool isNew, const char* keyColumn,
                               const std::string& oldKey) {
    text("k" + std::to_string(tag) + "_EmpKey") = std::to_string(W2EditEmpKey);
    if (isNew) {
        BuildInsertSQL(form, tag, 0, table).exec(board.qEdit);
        return;
    }
    BoundSql st = BuildUpdateSQL(form, tag, 0, table);
    st.sql += std::string(" AND ") + keyColumn + " = ?";
    st.params.emplace_back(oldKey);
    st.exec(board.qEdit);
}

// Empty state or local fields of the chosen employee, ready for a new row.
void W2Editor::startNewRow(int tag, W2EditTextList& list, const char* focus) {
    clearTag(tag);
    list.itemIndex = -1;
    const std::string t = std::to_string(tag);
    text("s" + t + "_LoadType") = currentLoadType();
    text("k" + t + "_EmpKey") = std::to_string(W2EditEmpKey);
    page = W2EditPage::StateLocal;
    focusRequest = focus;
}

void W2Editor::selectText(W2EditTextList& list, const std::string& item) {
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.items[i] == item) list.itemIndex = static_cast<int>(i);
}

void W2Editor::qClick(int index) {
    if (index < 0 || index >= static_cast<int>(lstState.items.size())) return;
    lstState.itemIndex = index;
    clearTag(3);
    NewW2StateRow = false;
    W2EditStateName = lstState.items[static_cast<size_t>(index)];
    loadTag(3,
            "SELECT EmpKey, LoadType, State, AcctNo, TaxWages, IncomeTax FROM [W2-RS] WHERE EmpKey = ? AND State = ?",
            {db::Value(static_cast<long long>(W2EditEmpKey)), db::Value(W2EditStateName)});
    markSaved(3);
}

void W2Editor::btnStateAddClick() {
    if (noPersonChosen()) return;
    startNewRow(3, lstState, "s3_State");
    NewW2StateRow = true;
    W2EditStateName.clear();
    markSaved(3);
}

void W2Editor::btnStateSaveClick() {
    if (noPersonChosen()) return;
    if (!NewW2StateRow && W2EditStateName.empty()) {
        board.ui.showMessage(MessageKind::Information, "Choose a state from the list, or click Add for a new one.");
        return;
    }
    std::string& state = text("s3_State");
    state = upper(Trim(state));
    if (state.empty()) {
        board.ui.showMessage(MessageKind::Error, "A state is required!");
        page = W2EditPage::StateLocal;
        focusRequest = "s3_State";
        return;
    }
    if (refuseInvalid(3, W2EditPage::StateLocal)) return;
    saveEmployeeRow(3, "[W2-RS]", NewW2StateRow, "State", W2EditStateName);
    LoadEmployeeStates();
    W2EditStateName = state;
    selectText(lstState, state);
    NewW2StateRow = false;
    edited = true;
    ShowW2EditStatus("State data has been saved", "nc");
    markSaved(3);
}

void W2Editor::lstLocalClick(int index) {
    if (index < 0 || index >= static_cast<int>(lstLocal.items.size())) return;
    lstLocal.itemIndex = index;
    clearTag(4);
    cboType.itemIndex = -1;
    NewW2LocalRow = false;
    loadTag(4,
            "SELECT EmpKey, LoadType, LocName, State, LocType, LocalWage, LocalTax FROM [W2-Local] "
            "WHERE EmpKey = ? AND LocName = ?",
            {db::Value(static_cast<long long>(W2EditEmpKey)), db::Value(lstLocal.items[static_cast<size_t>(index)])});
    if (!text("k4_EmpKey").empty()) cboType.itemIndex = text("s4_LocType") == kLocTypeIncome ? 0 : 1;
    W2EditLocName = text("s4_LocName");
    markSaved(4);
}

void W2Editor::cboTypeClick(int index) {
    if (index < 0 || index > 1) return;
    cboType.itemIndex = index;
    text("s4_LocType") = index == 0 ? kLocTypeIncome : kLocTypeSecondary;
}

void W2Editor::btnLocalAddClick() {
    if (noPersonChosen()) return;
    startNewRow(4, lstLocal, "s4_LocName");
    cboType.itemIndex = -1;
    NewW2LocalRow = true;
    W2EditLocName.clear();
    markSaved(4);
}

void W2Editor::btnLocalSaveClick() {
    if (noPersonChosen()) return;
    if (!NewW2LocalRow && W2EditLocName.empty()) {
        board.ui.showMessage(MessageKind::Information, "Choose a location from the list, or click Add for a new one.");
        return;
    }
    auto refuse = [&](const char* message, const char* control) {
        board.ui.showMessage(MessageKind::Error, message);
        page = W2EditPage::StateLocal;
        focusRequest = control;
    };
    const db::Value key(static_cast<long long>(W2EditEmpKey));
    std::string& name = text("s4_LocName");
    name = Trim(name);
    // The name is what later loads and updates pick the row by: a second row
    // of the same name would be changed together with the first.
    const bool nameTaken =
        !name.empty() && name != W2EditLocName &&
        db::scalar(board.dbMain, "SELECT count(*) FROM [W2-Local] WHERE EmpKey = ? AND LocName = ?", {key, name})
                .asInt() > 0;
    if (name.empty() || nameTaken) return refuse("A UNIQUE location name is required!", "s4_LocName");
    std::string& state = text("s4_State");
    state = upper(Trim(state));
    if (state.empty() || std::find(lstState.items.begin(), lstState.items.end(), state) == lstState.items.end())
        return refuse("A state that is also in the state tax list is required!", "s4_State");
    if (refuseInvalid(4, W2EditPage::StateLocal)) return;
    saveEmployeeRow(4, "[W2-Local]", NewW2LocalRow, "LocName", W2EditLocName);
    LoadEmployeeLocals();
    W2EditLocName = name;
    selectText(lstLocal, name);
    NewW2LocalRow = false;
    edited = true;
    ShowW2EditStatus("Local data has been saved", "nc");
    markSaved(4);
}

void W2Editor::mergeAndRefill() {
    const std::string target = GetParamValue(veParam, "W2 File");
    const std::string taxYear = GetParamValue(veParam, "Tax Year");
    db::Database& db = board.dbMain;

    db::Database::Transaction tx(db);
    db::Query merge(db);
    merge.setSql(kMerge).execSQL();

    if (board.CurrentReport != kW2EditNewYorkReport) {
        // The submitter and employer records stay: only employee data changed.
        W2RecordFill fill;
        fill.Target = target;
        fill.TaxYear = taxYear;
        fill.Period = "12" + taxYear;
        fill.StateControl = GetParamValue(veParam, "State Control/County No.");
        const Efw2Counts counts = FillW2RecordTables(board, fill);
        tx.commit();
        board.RSRecordCount = counts.RSRecordCount;
    } else {
        tx.commit();
    }
}

bool W2Editor::FormCloseQuery() {
    // Nothing was saved since the window opened: there is nothing to merge
    // and no record to rebuild, so no "W2 File" is needed to close.
    // Escape, the title bar and Close all come here: typing not saved is
    // lost only on the user's word.
    if (!mayDropUnsaved("close the window")) return false;
    if (!edited) return true;
    const std::string target = GetParamValue(veParam, "W2 File");
    if (target.empty() && board.CurrentReport != kW2EditNewYorkReport) {
        board.ui.showMessage(MessageKind::Error,
                             "You must select a W2 File! The W-2 records are rebuilt for it as the window closes: "
                             "choose it on the Required Parameters page.");
        page = W2EditPage::RequiredParameters;
        focusRequest = "veParam";
        return false;
    }
    {
        ClosingUnderWay underWay(board.ui, busy);
        ShowW2EditStatus("Updating EFW2...", "nc");
        board.ui.processEvents();
        try {
            mergeAndRefill();
        } catch (const std::exception& e) {
            // All or nothing: the staged rows and the record tables are as
            // they were, and the window stays open.
            ShowW2EditStatus("", "nc");
            board.ui.showMessage(MessageKind::Error, db::CauseText(e));
            return false;
        }
        if (board.CurrentReport != kW2EditNewYorkReport) {
            const auto& codes = rebuiltStateW2Files();
            if (std::find(codes.begin(), codes.end(), target) != codes.end()) {
                auto it = board.hooks.StateW2Builders.find(target);
                if (it != board.hooks.StateW2Builders.end() && it->second) it->second(board);
                else board.ShowStatus("The " + target + " state W-2 file is not part of this build.");
            }
        }
        ShowW2EditStatus("Update complete", "nc");
    }
    return true;
}

}  // namespace taxloom
