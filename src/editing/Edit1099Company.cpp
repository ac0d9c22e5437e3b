#include "editing/Edit1099Company.h"
#include "mainwindow/Road1099.h"

#include <cctype>
#include <exception>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "platform/db/Database.h"
#include "reports/fire/Fire1099.h"

namespace taxloom {

BoundForm Edit1099Fields() {
    BoundForm f;
    for (const char* n : {"s1_Name", "s1_Add2", "s1_Add3", "s1_City", "s1_State", "s1_Zip", "s1_Contact", "s1_Phone",
                          "s1_TaxId", "k1_Id"})
        f.push_back(BoundControl::edit(n, 1));
    for (const std::string& field : Edit1099AmountFields()) f.push_back(BoundControl::edit("c2_" + field, 2));
    f.push_back(BoundControl::edit("s2_Box16", 2));
    f.push_back(BoundControl::edit("c2_Box17", 2));
    f.push_back(BoundControl::edit("c2_Box18", 2));
    f.push_back(BoundControl::of(BoundClass::CheckBox, "b2_DirectSales", 2));
    f.push_back(BoundControl::of(BoundClass::CheckBox, "b2_TINnot", 2));
    f.push_back(BoundControl::edit("k2_Id", 2));
    return f;
}

std::vector<std::string> Edit1099AmountFields() {
    std::vector<std::string> fields;
    for (const auto& p : years::Payments()) fields.push_back(p.column);
    return fields;
}

std::string Edit1099FieldLabel(const std::string& field, const std::string& taxYear) {
    for (const auto& p : years::Payments())
        if (field == p.column) {
            const auto year = years::YearOf(taxYear);
            return (year ? years::PaymentLabel(p.payment, *year) : std::string(p.title)) + ":";
        }
    if (field == "Box16") return "State/Payer's state no.:";
    if (field == "Box17") return "State income:";
    return BoundFieldCaption("c2_" + field) + ":";
}

std::string Edit1099TaxYear(const Board& board) {
    if (board.CurrentReport == 1099 && years::YearOf(board.GetParamValue("Tax Year")))
        return Trim(board.GetParamValue("Tax Year"));
    return board.DefaultTaxYear();
}

BoundForm EditCompanyFields() {
    BoundForm f;
    for (const char* n : {"s1_sCompanyName", "s1_sLegalName", "s1_sLegalAddr1", "s1_sLegalAddr2", "s1_sLegalCity",
                          "s1_sLegalState", "s1_sLegalZip", "s1_sPhone", "s1_sFederalNum", "k1_Id"})
        f.push_back(BoundControl::edit(n, 1));
    return f;
}

std::string BoundFieldCaption(const std::string& controlName) {
    std::string field = ControlFieldName(controlName);
    if (field.rfind("Box", 0) == 0 && field.size() > 3 && std::isdigit(static_cast<unsigned char>(field[3])))
        return "Box " + field.substr(3);
    return field;
}

namespace {

// Refuses a save whose fields hold texts that are not values of their kind:
// the builder would otherwise write NULL over what the user typed.
bool checkFields(Board& board, const BoundForm& form, int tag) {
    auto bad = InvalidBoundFields(form, tag);
    if (bad.empty()) return true;
    std::string names;
    for (const auto& b : bad) names += (names.empty() ? "" : ", ") + BoundFieldCaption(b);
    board.ui.showMessage(MessageKind::Error,
                         "Please enter a valid amount or value for: " + names + ". Nothing was saved.");
    return false;
}

bool hasKey(const BoundForm& form, const char* keyName) {
    const BoundControl* k = FindBound(form, keyName);
    return k && ControlSQLValue(k->name, k->text, 0).has_value();
}

}  // namespace

// ---- 1099 Edit ---------------------------------------------------------------

Edit1099Editor::Edit1099Editor(Board& b) : board(b) {}

void Edit1099Editor::ShowEdit1099Status(const std::string& panel0, const std::string& panel1) {
    if (panel0 != "nc") sbMain[0] = " " + panel0;
    if (panel1 != "nc") sbMain[1] = "  " + panel1;
}

void Edit1099Editor::FormCreate() {
    lstPeople.clear();
    lstPeopleIndex = -1;
    db::Query& q = board.qEdit;
    q.setSql(R"(SELECT DISTINCT v.Name, v.Id
FROM Vendor v
JOIN Misc1099 m ON v.Id = m.Id
ORDER BY v.Name)");
    q.open();
    for (const auto& row : q.rows()) lstPeople.push_back({row["Name"].asString(), row["Id"].asInt()});
    q.close();
    ShowEdit1099Status(lstPeople.empty() ? "No 1099 data was found" : "Select a person or company from the list", "nc");
    saved_.mark(form);
}

std::vector<std::string> Edit1099Editor::UnsavedChanges() const {
    return saved_.changed(form, {{1, "Demographics"}, {2, "1099"}});
}

bool Edit1099Editor::mayDropUnsaved(const std::string& doing) {
    const std::vector<std::string> changes = UnsavedChanges();
    if (changes.empty()) return true;
    const std::string who =
        lstPeopleIndex >= 0 ? lstPeople[static_cast<size_t>(lstPeopleIndex)].text : std::string("this payee");
    std::string list;
    for (size_t i = 0; i < changes.size(); ++i) list += (i ? "; " : "") + changes[i];
    return board.ui.ask(
        "The changes to " + who + " are not saved (" + list + "). Do you want to " + doing + " and lose them?",
        DefaultAnswer::No);
}

void Edit1099Editor::lstPeopleClick(int index) {
    if (index < 0 || index >= static_cast<int>(lstPeople.size())) return;
    if (index != lstPeopleIndex && !mayDropUnsaved("choose " + lstPeople[static_cast<size_t>(index)].text)) return;
    loadPayee(index);
}

void Edit1099Editor::loadPayee(int index) {
    lstPeopleIndex = index;
    Edit1099VendorId = lstPeople[static_cast<size_t>(index)].key;
    ClearFormFields(form, 1);
    LoadFormFields(form, 1, Edit1099VendorId, "Vendor", "Id", board.qEdit);
    ClearFormFields(form, 2);
    LoadFormFields(form, 2, Edit1099VendorId, "Misc1099", "Id", board.qEdit);
    pgMainPage = 0;
    ShowEdit1099Status("Reviewing 1099 data", lstPeople[static_cast<size_t>(index)].text);
    saved_.mark(form);
}

bool Edit1099Editor::saveTag(int tag, const char* table, const char* done) {
    const char* key = tag == 1 ? "k1_Id" : "k2_Id";
    if (!hasKey(form, key)) return false;
    if (!checkFields(board, form, tag)) return false;
    try {
        BuildUpdateSQL(form, tag, 0, table).exec(board.qEdit);
    } catch (const std::exception& e) {
        board.ui.showMessage(MessageKind::Error, db::CauseText(e));
        return false;
    }
    ShowEdit1099Status(done, "nc");
    saved_.mark(form, tag);
    return true;
}

bool Edit1099Editor::btnDemoSaveClick() {
    bool saved = saveTag(1, "Vendor", "Demographic data has been saved");
    // The list shows the payee's name: keep it in step with the saved row.
    if (saved && lstPeopleIndex >= 0)
        if (const BoundControl* n = FindBound(form, "s1_Name"))
            lstPeople[static_cast<size_t>(lstPeopleIndex)].text = n->text;
    return saved;
}

bool Edit1099Editor::btn1099SaveClick() { return saveTag(2, "Misc1099", "1099 data has been saved"); }

bool Edit1099Editor::FormCloseQuery() {
    if (!mayDropUnsaved("close the window")) return false;
    // The window is only hidden: it shows the payee as saved when it comes back.
    if (!UnsavedChanges().empty() && lstPeopleIndex >= 0) loadPayee(lstPeopleIndex);
    ShowEdit1099Status("Reprocessing report data", "nc");
    board.ui.processEvents();
    // A failed rebuild has shown its reason and left Print and Export
    // disabled; the saved edits stay, and the window may close.
    // The board's 1099 Process: FIRE records, or the IRIS returns' check.
    const bool rebuilt =
        board.hooks.Build1099FireFile ? board.hooks.Build1099FireFile(board) : Build1099FireFile(board);
    if (!rebuilt) {
        ShowEdit1099Status("The 1099 data was not rebuilt", "nc");
        return true;
    }
    ShowEdit1099Status("Processing complete!", "nc");
    return true;
}

// ---- Employer Edit -----------------------------------------------------------

EditCompanyEditor::EditCompanyEditor(Board& b) : board(b) {}

void EditCompanyEditor::FormCreate() {
    ClearFormFields(form, 1);
    LoadFormFields(form, 1, 1, "Company", "Id", board.qEdit);
    saved_.mark(form);
}

bool EditCompanyEditor::FormCloseQuery() {
    const std::vector<std::string> changes = saved_.changed(form, {{1, "Employer"}});
    if (changes.empty()) return true;
    return board.ui.ask("The changes to the employer are not saved (" + changes.front() +
                            "). Do you want to close the window and lose them?",
                        DefaultAnswer::No);
}

bool EditCompanyEditor::btnSaveClick() {
    if (!checkFields(board, form, 1)) return false;
    BoundControl* key = FindBound(form, "k1_Id");
    const std::string keyBefore = key->text;
    try {
        db::Database::Transaction tx(board.dbMain);
        if (hasKey(form, "k1_Id")) {
            BuildUpdateSQL(form, 1, 0, "Company").exec(board.qEdit);
        } else {
            key->text = "1";
            BuildInsertSQL(form, 1, 0, "Company").exec(board.qEdit);
        }
        tx.commit();
    } catch (const std::exception& e) {
        key->text = keyBefore;  // a failed insert has not made the row
        board.ui.showMessage(MessageKind::Error, db::CauseText(e));
        return false;
    }
    board.LoadCompanyInfo();
    return true;
}

}  // namespace taxloom
