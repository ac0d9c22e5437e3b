#pragma once
// The W-2 editor's model: the year's W-2 data employee by employee. The
// demographics (tag 1, Employee), the W-2 boxes (tag 2, staged in wrkW2Edit),
// the state rows (tag 3, [W2-RS]) and the local rows (tag 4, [W2-Local]) are
// bound controls (datastore/EditorBinding.h); the window shows them and
// forwards its events to the handlers here. No Qt here.
//
// Demographics, state rows, local rows and deletions are written at once; the
// W-2 boxes are staged in wrkW2Edit and merged into [W2-RW] and [W2-RO] when
// the window closes, after which the EFW2 employee, state, total and final
// record tables are refilled and the state W-2 builder of the "W2 File" runs.
// Every value reaches SQL as a bound parameter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datastore/EditorBinding.h"
#include "editing/SavedFields.h"
#include "mainwindow/Board.h"
#include "session/ParamGrid.h"

namespace taxloom {

// Report numbers the editor looks at.
inline constexpr int kW2EditNewYorkReport = 35;

// The captions of the local type choice `cboType`, and what each stores in
// the ten-character LocType field.
inline constexpr const char* kLocalIncomeTax = "Local Income Tax";
inline constexpr const char* kSecondaryLocTax = "Secondary Loc. Tax";
inline constexpr const char* kLocTypeIncome = "Local Inco";
inline constexpr const char* kLocTypeSecondary = "Secondary";

// Pages of pgMain.
enum class W2EditPage { Demographics = 0, W2 = 1, StateLocal = 2, RequiredParameters = 3 };

// One of the two employee lists of the left column.
struct W2EditList {
    std::vector<KeyedItem> items;
    int itemIndex = -1;
    bool visible = true;
    const KeyedItem* selected() const {
        return itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? &items[static_cast<size_t>(itemIndex)]
                                                                            : nullptr;
    }
};

// A header panel of the left column.
struct W2EditPanel {
    std::string caption;
    Dock align = Dock::Top;
    bool enabled = true;
    bool red = false;    // header text in red (QuickBooks list locked)
    bool green = false;  // header text in green (QuickBooks list open for editing)
};

// A plain list of texts (the state and local lists).
struct W2EditTextList {
    std::vector<std::string> items;
    int itemIndex = -1;
    std::string selected() const {
        return itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? items[static_cast<size_t>(itemIndex)]
                                                                            : std::string();
    }
};

// The bound controls of the four tags, in form order.
BoundForm W2EditBoundForm();

// The money fields of the W-2 page (box 1 to 11 and the box 12 amounts), in
// form order, without their "c2_" prefix.
const std::vector<std::string>& W2EditMoneyFields();

class W2Editor {
public:
    explicit W2Editor(Board& board);

    Board& board;

    // The caption the window shows beside a bound control ("2. Fed Tax"),
    // for messages about its value; the field's name when not set.
    std::function<std::string(const std::string& controlName)> captionOf;

    // Something was saved or deleted since the window opened: closing then
    // merges the staged rows and rebuilds the W-2 records.
    bool edited = false;

    // ---- Controls ------------------------------------------------------------
    BoundForm form;  // every bound control (tags 1 to 4)
    W2EditList lstPeople, lstMan;
    W2EditPanel pnlQB, pnlMan;
    bool btnNewEmpEnabled = false;
    W2EditTextList lstState, lstLocal;
    Control cboType;  // items kLocalIncomeTax, kSecondaryLocTax
    ParamGrid veParam;
    std::string sbPanel0, sbPanel1;  // the two panels of sbMain
    W2EditPage page = W2EditPage::Demographics;
    std::string focusRequest;  // control to focus next ("" none); the window clears it
    bool busy = false;

    // ---- Module values -------------------------------------------------------
    std::int64_t W2EditEmpKey = 0;
    bool NewW2Employee = false;
    bool NewW2StateRow = false;
    bool NewW2LocalRow = false;
    std::string W2EditLocName;
    // The state of the state row as loaded: an update of that row is limited
    // by it, so a state changed in its box moves the row instead of missing it.
    std::string W2EditStateName;

    // ---- Access to bound controls ------------------------------------------
    BoundControl& field(std::string_view name);
    std::string& text(std::string_view name) { return field(name).text; }
    bool& checked(std::string_view name) { return field(name).checked; }

    // ---- Handlers ------------------------------------------------------------
    // Fills the grid, the staging table and the lists and sets up the panels.
    void FormCreate();
    void ShowW2EditStatus(const std::string& panel0, const std::string& panel1);
    void ToggleW2EditPanels(W2EditPanel& activate, W2EditPanel& other, W2EditList& show, W2EditList& hide);
    void pnlManClick() { ToggleW2EditPanels(pnlMan, pnlQB, lstMan, lstPeople); }
    void pnlQBClick() { ToggleW2EditPanels(pnlQB, pnlMan, lstPeople, lstMan); }
    void LoadManualEmployees();
    // The header of a panel as the window shows it: its caption, the number
    // of employees of its list, and a mark telling whether its list is the one
    // open below it ("▾ QuickBooks Employees (24)") or opens on a click
    // ("▸ Manual Employees (0)").
    std::string PanelTitle(const W2EditPanel& panel) const;
    // What the manual list says while it holds no employee: how one is added.
    // Empty when it holds some.
    std::string ManualListHint() const;
    void LoadEmployeeStates();
    void LoadEmployeeLocals();
    void SelectW2Employee(W2EditList& list);
    void lstPeopleClick(int index);
    void lstManClick(int index);
    void btnNewEmpClick();
    void btnDemoSaveClick();
    void btnW2SaveClick();
    void btnDeleteClick();
    void qClick(int index);  // click of lstState
    void btnStateAddClick();
    void btnStateSaveClick();
    void lstLocalClick(int index);
    void cboTypeClick(int index);
    void btnLocalAddClick();
    void btnLocalSaveClick();
    // Merges the staged boxes and refills the record tables; false when the
    // window must stay open (no "W2 File", an error that was shown, or
    // changes not saved that the user keeps).
    bool FormCloseQuery();
    // The fields typed into since they were loaded or saved, as
    // "W2 boxes: FedTax, SSTax"; empty when every change is saved.
    std::vector<std::string> UnsavedChanges() const;

private:
    // What each bound control held when its tag was last loaded or saved;
    // tag 0 marks every tag.
    void markSaved(int tag);
    // True when nothing typed would be lost by `doing` ("close the window"),
    // or the user says to go on without it.
    bool mayDropUnsaved(const std::string& doing);
    SavedFields saved_;
    void clearTag(int tag);
    void loadTag(int tag, const std::string& sql, std::vector<db::Value> params);
    bool refuseInvalid(int tag, W2EditPage p);
    void fillList(W2EditList& list, const std::string& sql);
    // The first column of `sql` for the chosen employee (its one parameter).
    void fillTextList(W2EditTextList& list, const char* sql);
    void mergeAndRefill();
    std::string currentLoadType();
    bool noPersonChosen();
    void saveEmployeeRow(int tag, const char* table, bool isNew, const char* keyColumn, const std::string& oldKey);
    void startNewRow(int tag, W2EditTextList& list, const char* focus);
    static void selectText(W2EditTextList& list, const std::string& item);
};

}  // namespace taxloom
