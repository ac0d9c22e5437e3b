/*
 * Sets up the main window's controls and menus, then handles the window's events by changing
 * fields of those controls. The window draws the result. Choosing a report clears or sets up the
 * report's parameters, and recalls the last state Process if it applies. Changing the year, rate,
 * excess, month counts, the Ignore State box or the sort order re-enables Process and disables
 * Print and Export until the report is processed again. The payroll editor's menu item stays
 * greyed until a state report is processed, and leaving the state or changing the quarter, the
 * year or the chosen report greys it again. Menu items and help run pluggable hooks from `hooks`;
 * an empty hook produces a message instead of an action.
 */
#include "mainwindow/Board.h"

#include <ctime>
#include <stdexcept>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/StateWageBase.h"

namespace taxloom {

// Both constructors end in initControls, so the controls start the same whether the Board owns its
// database or works on one it was given.
Board::Board(UserInterface& userInterface) : ReportSession(userInterface) { initControls(); }

Board::Board(UserInterface& userInterface, db::Database& database) : ReportSession(userInterface, database) {
    initControls();
}

// Only the Unemployment list starts visible, and both lists start disabled. The parameter grid,
// Additional Data, No. of Employees and the Process, Print and Export buttons start hidden until a
// report set-up shows them.
void Board::initControls() {
    pnlUnemploy.text = "Unemployment";
    pnlUnemploy.dock = Dock::Top;
    pnlYearly.text = "Yearly Reports";
    pnlYearly.dock = Dock::Bottom;
    lvUnemploy.enabled = false;
    lvYearly.enabled = false;
    lvYearly.visible = false;

    grpLoad.text = "QuickBooks Files";
    btnLoadFile.text = "Load Data";
    lblQBLoad.text = "Verify the Load Year before clicking Load Data to start the process.";
    lblName.text = "File Name:";
    lblLateYr.text = "Load Year:";

    lblVal.text = "Report Parameters:";
    lblVal.visible = false;
    veRpt.visible = false;

    grpPrint.text = "Additional Data";
    grpPrint.visible = false;
    cboQtr.items = {"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
    grpEmployee.text = "No. of Employees";
    grpEmployee.visible = false;
    txtMo1.tag = txtMo2.tag = txtMo3.tag = 2;
    lblReport.text = "Report:";
    cboReport.tag = 2;
    chkHeader1.text = "Print Header 1";
    chkHeader2.text = "Print Header 2";
    chkPaper.text = "Plain Paper";
    chkHeader1.tag = chkHeader2.tag = chkPaper.tag = 2;
    chkSSN.text = "See Complete SSN";
    chkSSN.checked = true;
    chkSSN.tag = 1;
    chkIgnore.text = "Ignore State";
    chkIgnore.visible = false;
    chkElecFile.text = "Create Electronic File";
    chkElecFile.visible = false;
    btnProcess.text = "Process";
    btnPrint.text = "Print";
    btnExport.text = "Export";
    btnProcess.visible = btnPrint.visible = btnExport.visible = false;
    // Nothing has been processed yet, so Print and Export start disabled and only a Process
    // enables them.
    btnPrint.enabled = btnExport.enabled = false;
    btnEditReport.text = "Edit Report";
    lblRptAdj.text = "Report Adjustment:";
    lblHeight.text = "Height:";
    lblWidth.text = "Width:";
    txtTop.text = "0";
    txtLeft.text = "0";
    for (Control* c : {&lblRptAdj, &lblHeight, &lblWidth, &txtTop, &txtLeft}) c->visible = false;
    lblExcel.text = "ONLY CREATES EXCEL FILES";
    lblExcel.visible = false;
    lblTotals.visible = false;
    lblWageBase.visible = false;

    UnLockStates1.caption = "Hide States";
    mnuCompressDB.caption = "Compress Database";
    // The braces set caption, enabled = false, checked = false and an empty waitsFor, so these
    // items start greyed; their waitsFor texts are filled in below.
    mnuExportData = {"Export Data", false, false, {}};
    mnuArchive = {"Archive/Restore W2 Data", false, false, {}};
    Exit1.caption = "E&xit";
    Options1.caption = "Submitter";
    mnuEditCo = {"Employer", false, false, {}};
    PayrollData1 = {"Payroll Data", false, false, {}};
    mnuBox14 = {"W2 Data", false, false, {}};
    mnuEdit1099 = {"1099 Data", false, false, {}};
    // The editors of computed data open once there is data computed to edit.
    PayrollData1.waitsFor =
        "Waits for a state report's Process: choose a state and a quarter and click Process; the payroll of that "
        "quarter can then be edited.";
    mnuEdit1099.waitsFor = "Waits for the 1099 Process: choose 1099 in Yearly Reports and click Process.";
    for (MenuItem* m : {&mnuExportData, &mnuArchive, &mnuEditCo, &mnuBox14})
        m->waitsFor = "Waits for the program's start to open the database; see the message shown at start.";
    // Last Name, First Name starts enabled and checked as the sort in force. SortChosen keeps
    // exactly one of the four sort items checked from then on.
    mnuLastFirst = {"Last Name, First Name", true, true, {}};
    mnuSSN.caption = "SSN";
    mnuClass.caption = "Class Name (W2 Only)";
    mnuState.caption = "State (W2 only)";
    About1.caption = "About";
    Paymarchhelp1.caption = "Taxloom Help";
    mnuContact.caption = "Contact Information";
    mnuCheckforUpdates.caption = "Check for Updates";

    // The default help opener calls the namespace-level OpenDocument function and not this hook,
    // so there is no recursion; another subsystem may replace it.
    hooks.OpenDocument = [](const std::string& address) { OpenDocument(address); };
    wireGrid();
}

// The grid's change events capture `this`, so they reach the handlers of the Board that wired
// them.
void Board::wireGrid() {
    veRpt.onChanging = [this] { veRptStringsChanging(); };
    veRpt.onChange = [this] { veRptStringsChange(); };
}

void Board::notifyChanged() {
    // Does nothing when no window has set onChanged, for example in a test.
    if (onChanged) onChanged();
}

std::chrono::year_month_day Board::today() const {
    // A test's fixed day wins over the clock. Otherwise tm_year counts from 1900 and tm_mon from
    // 0, which is why 1900 and 1 are added.
    if (todayOverride) return *todayOverride;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

// Built on today(), so todayOverride governs this text as well.
std::string Board::currentYearText() const { return std::to_string(static_cast<int>(today().year())); }

// ---- Status line and lists -------------------------------------------------

void Board::ShowStatus(const std::string& text) {
    // The status line gets two leading spaces of padding, while the base class gets the text
    // without them.
    stbMain.text = "  " + text;
    ReportSession::ShowStatus(text);
}

// Case by case: with Unemployment on top and Yearly at the bottom, clicking Yearly moves it to the
// top and shows its list, leaving both at the top. Clicking Unemployment then sends Yearly back to
// the bottom. Clicking Yearly while both are on top changes nothing, because it is not at the
// bottom.
void Board::TogglePanels(Panel& clicked, Panel& other, ListView& show, ListView& hide) {
    // A header docked to the top lies above one docked to the bottom; of two
    // headers docked to the top, "Unemployment" is the upper one (it never
    // leaves the top of the column).
    auto above = [this](const Panel& a, const Panel& b) {
        if (a.dock == Dock::Top && b.dock == Dock::Bottom) return true;
        return a.dock == Dock::Top && b.dock == Dock::Top && &a == &pnlUnemploy;
    };
    if (above(clicked, other)) {
        other.dock = Dock::Bottom;
        show.visible = true;
        hide.visible = false;
    }
    // Runs after the first branch may have moved `other` to the bottom, so this branch sees the
    // new docks and never undoes that move.
    if (above(other, clicked) && clicked.dock == Dock::Bottom) {
        clicked.dock = Dock::Top;
        show.visible = true;
        hide.visible = false;
    }
}

void Board::LoadStateList(char mode) {
    // The list and its selection are cleared first, so an old index never points into the new
    // list.
    lvUnemploy.items.clear();
    lvUnemploy.selected = -1;
    // Any mode other than 'A' runs the payroll query, not only 'Q'.
    if (mode == 'A')
        qEdit.setSql(R"(SELECT StateName, Image
FROM States
WHERE Visible = 1
ORDER BY StateName)");
    else
        // The states with payroll lines: one look into the index of the
        // lines' states for each state of the list, never the lines
        // themselves.
        qEdit.setSql(R"(SELECT DISTINCT StateName, Image
FROM States s
WHERE Visible = 1
  AND EXISTS (SELECT 1 FROM QBPayroll q WHERE s.State = q.State)
ORDER BY StateName)");
    qEdit.open();
    for (const auto& r : qEdit.rows())
        lvUnemploy.items.push_back(
            {r["StateName"].asString(), r["Image"].isNull() ? -1 : static_cast<int>(r["Image"].asInt())});
    qEdit.close();
}

void Board::SetDefaultYear(Control& box) {
    auto d = today();
    unsigned month = static_cast<unsigned>(d.month());
    // Worked example: in months 1 to 3 the box shows the previous year in red, so a month of 2
    // gives year − 1; from month 4 it shows the current year in the normal colour.
    if (month <= 3) {
        box.text = std::to_string(static_cast<int>(d.year()) - 1);
        box.red = true;
    } else {
        box.text = std::to_string(static_cast<int>(d.year()));
        box.red = false;
    }
    // Clearing modified stops txtYearExit from treating this fill as the user's typing.
    box.modified = false;
}

void Board::ResetMainLists() {
    pnlUnemploy.enabled = false;
    pnlYearly.enabled = false;
    lvYearly.items.clear();
    lvYearly.selected = -1;
    cboFile.text.clear();
    cboQtr.itemIndex = -1;
    SetDefaultYear(txtYear);
    pnlUnemploy.enabled = pnlYearly.enabled = true;
    lvUnemploy.enabled = lvYearly.enabled = true;
    // The yearly list is refilled before TogglePanels opens the Unemployment panel, and the new
    // selection index (-1) means no yearly report is chosen.
    FillYearlyList();
    TogglePanels(pnlUnemploy, pnlYearly, lvUnemploy, lvYearly);
    ShowStatus("Follow the load instructions to load the data");
}

void Board::FillYearlyList() {
    lvYearly.items.clear();
    lvYearly.selected = -1;
    for (auto [caption, image] : {std::pair{"W2", 2}, std::pair{"1099", 1}, std::pair{"1095-C/1094-C", 0}})
        lvYearly.items.push_back({caption, image});
}

void Board::ShowRestoredReports() {
    // The last Process is forgotten first, so figures of the data that was replaced never come
    // back. 'Q' keeps only the states that the restored payroll has.
    ForgetProcessed();
    LoadStateList('Q');
    lvYearly.items = {{"W2", 2}};
    lvYearly.selected = 0;
    TogglePanels(pnlYearly, pnlUnemploy, lvYearly, lvUnemploy);
    SelectReport(lvYearly);
}

bool Board::chooseState(const std::string& stateName) {
    // The first item with the caption wins. The choice goes through the click handler, so it sets
    // up the report exactly as a click would.
    for (size_t i = 0; i < lvUnemploy.items.size(); ++i)
        if (lvUnemploy.items[i].caption == stateName) {
            lvUnemploy.selected = static_cast<int>(i);
            lvUnemployClick();
            return true;
        }
    return false;
}

bool Board::chooseYearly(const std::string& caption) {
    for (size_t i = 0; i < lvYearly.items.size(); ++i)
        if (lvYearly.items[i].caption == caption) {
            lvYearly.selected = static_cast<int>(i);
            lvYearlyClick();
            return true;
        }
    return false;
}

void Board::SelectReport(ListView& list) {
    // These controls are hidden before the selection is checked, so they stay hidden even when
    // nothing is selected.
    for (Control* c : {&lblRptAdj, &lblHeight, &lblWidth, &txtTop, &txtLeft, &chkIgnore, &chkElecFile, &btnExport})
        c->visible = false;
    const ListItem* item = list.selectedItem();
    if (!item) return;
    // The payroll editor works on the quarter that the last state Process
    // computed; another report has no such quarter until it is processed.
    PayrollData1.enabled = false;
    if (&list == &lvUnemploy) {
        btnExport.enabled = false;
        ReportIsUnemployment = true;
        UseEFW2Format = UseICESAFormat = ShowReportAdjust = false;
        // The state's id is looked up by the list caption. A name that is missing from States
        // leaves the status message and no report set-up.
        db::Value id = db::scalar(dbMain, "SELECT StateId FROM States WHERE StateName = ?", {item->caption});
        if (id.isNull()) {
            ShowStatus("The report " + item->caption + " is not in the list of states");
            return;
        }
        SetupReportParams(static_cast<int>(id.asInt()));
        // This comes after SetupReportParams, so a recalled Process can put its figures back over
        // the fresh set-up.
        RestoreProcessedQuarter();
        return;
    }
    btnExport.enabled = false;
    ReportIsUnemployment = false;
    const std::string caption = item->caption;
    if (caption == "W2") {
        SetupReportParams(100);
        LoadParamsFromIni(veRpt, "Data");
        // Probes for a single row. When W2-RW holds any row, Print and Export are disabled.
        qEdit.setSql("SELECT 1 FROM [W2-RW] LIMIT 1");
        qEdit.open();
        if (!qEdit.isEmpty()) {
            btnExport.enabled = false;
            btnPrint.enabled = false;
        }
        qEdit.close();
        // Runs after the probe, so in archive mode Print and Export end up enabled and Process
        // disabled whatever the probe found.
        if (ArchiveMode) {
            btnExport.enabled = true;
            btnPrint.enabled = true;
            btnProcess.enabled = false;
            LoadCompanyInfo();
        }
    } else if (caption == "1099") {
        SetupReportParams(1099);
        LoadParamsFromIni(veRpt, "1099");
    }
    // "1095-C/1094-C" has no report set-up.
}

// ---- Field events ----------------------------------------------------------

void Board::btnLoadFileClick() {
    // If the load window is not in this build, the selection, Process and the busy state are left
    // as they were.
    if (!runHook(hooks.TfrmLoadQB, "The Load QuickBooks window")) return;
    lvUnemploy.selected = -1;
    btnProcess.enabled = false;
    ui.setBusy(false);
}

void Board::cboQtrChange() {
    btnProcess.enabled = true;
    btnPrint.enabled = btnExport.enabled = false;
    cboReport.enabled = chkHeader1.enabled = chkHeader2.enabled = chkPaper.enabled = false;
    // The computed rows are of the quarter processed before, not this one.
    PayrollData1.enabled = false;
    txtMo1.text.clear();
    txtMo2.text.clear();
    txtMo3.text.clear();
    ShowStatus("Enter data in the fields as necessary and click Process");
}

void Board::txtYearExit() {
    // Only typing counts. Clearing the mark means that leaving the field again without typing does
    // nothing.
    if (!txtYear.modified) return;
    txtYear.modified = false;
    btnProcess.enabled = true;
    // The figures computed are of the year processed: printed or filed
    // under another year they would be wrong, so they wait for a Process.
    btnExport.enabled = btnPrint.enabled = false;
    PayrollData1.enabled = false;
    lblTotals.text.clear();
    lblTotals.visible = false;
    std::string status = "The year may have changed. You must re-process the report";
    // A published wage base is the year's: another year has its own.
    if (ReportIsUnemployment) {
        // Only a state report carries a wage base, so only then is the published base for the new
        // year filled in and its note shown.
        ShowWageBaseNote(*this, FillStateWageBase(*this, txtYear.text));
    }
    ShowStatus(status);
}

void Board::txtRateExit() {
    if (!txtRate.modified) return;
    // A blank rate is accepted as it is. Any other text must pass IsDecimalRateText, or it is
    // refused and the focus is sent back to the field.
    if (!Trim(txtRate.text).empty() && !IsDecimalRateText(txtRate.text)) {
        ui.showMessage(MessageKind::Error, RateRefusal(txtRate.text));
        focusRequest = "txtRate";
        return;  // stays modified: leaving the field again checks again
    }
    txtRate.modified = false;
    btnProcess.enabled = true;
    btnExport.enabled = btnPrint.enabled = false;
    ShowStatus("The rate may have changed. You must re-process the report");
}

void Board::txtExcessExit() {
    if (!txtExcess.modified) return;
    txtExcess.modified = false;
    // A typed excess stops the year change from overwriting it with the published base, and the
    // note beside it is cleared.
    wageBaseFrom = WageBaseFrom::Typed;
    ShowWageBaseNote(*this, "");
    btnProcess.enabled = true;
    btnExport.enabled = btnPrint.enabled = false;
    ShowStatus("The excess may have changed. You must re-process the report");
}

void Board::txtMoExit(Control& box) {
    if (!box.modified) return;
    box.modified = false;
    // Records that the user typed a month count, so the counts are no longer only those the
    // program filled in.
    MonthCountsEdited = true;
    btnProcess.enabled = true;
    btnExport.enabled = btnPrint.enabled = false;
    ShowStatus("The No. of Employees may have changed. You must re-process the report");
}

void Board::chkIgnoreClick() {
    // There is no modified mark here, so every click of the box calls for a new Process.
    btnProcess.enabled = true;
    btnExport.enabled = btnPrint.enabled = false;
    ShowStatus("The Ignore State checkbox was changed. You must re-process the report");
}

// An empty report choice gives "", so chkSSN is hidden until "Generic" is chosen.
void Board::cboReportChange() { chkSSN.visible = cboReport.selectedItem() == "Generic"; }

void Board::SortChosen(MenuItem& item) {
    // Compares the items by address, so exactly the item passed ends up checked.
    for (MenuItem* m : {&mnuLastFirst, &mnuSSN, &mnuClass, &mnuState}) m->checked = (m == &item);
    btnProcess.enabled = true;
    btnExport.enabled = btnPrint.enabled = false;
}

// ---- Menus -----------------------------------------------------------------

bool Board::runHook(const BoardAction& hook, const std::string& what) {
    if (!hook) {
        // An empty AppCaption falls back to the "Taxloom" name in the message. Nothing else
        // changes, and the caller sees false.
        ui.showMessage(MessageKind::Information,
                       what + " is not part of this build of " +
                           (version.AppCaption.empty() ? std::string("Taxloom") : version.AppCaption) + ".");
        return false;
    }
    hook(*this);
    return true;
}

void Board::UnLockStates1Click() { runHook(hooks.TfrmHideStates, "The Hide States window"); }
void Board::mnuExportDataClick() { runHook(hooks.TfrmW2FileSave, "The CSV File Creation window"); }
void Board::mnuArchiveClick() { runHook(hooks.TfrmArchive, "The archive window"); }
void Board::Options1Click() { runHook(hooks.TfrmOptions, "The Submitter window"); }
void Board::mnuEditCoClick() { runHook(hooks.TfrmEditCompany, "The employer editor"); }
void Board::PayrollData1Click() {
    ShowStatus("");
    // The editor changes the quarter's rows: a state left and chosen again
    // is processed again.
    processedQuarter.reset();
    runHook(hooks.TfrmEdit, "The payroll editor");
}
void Board::mnuBox14Click() {
    processedQuarter.reset();
    runHook(hooks.TfrmW2Edit, "The W2 editor");
}
void Board::mnuEdit1099Click() { runHook(hooks.TfrmEdit1099, "The 1099 editor"); }
void Board::About1Click() { runHook(hooks.TfrmAbout, "The About window"); }
void Board::btnEditReportClick() { runHook(hooks.EditReport, "The report designer"); }

void Board::openHelpFile(const std::filesystem::path& page, const std::string& anchor) {
    if (hooks.ShowHelpPage) {
        std::error_code ec;
        // The error_code overload reports a failure as "not a file" instead of throwing, so a page
        // that cannot be read gets the same message as a missing one.
        if (!std::filesystem::is_regular_file(page, ec)) {
            ui.showMessage(MessageKind::Error, "The help page " + page.string() + " does not exist.");
            return;
        }
        hooks.ShowHelpPage(page, anchor);
        return;
    }
    if (!hooks.OpenDocument) {
        // With neither hook set, an empty action makes runHook show its "not part of this build"
        // message.
        runHook(BoardAction(), "Opening help pages");
        return;
    }
    try {
        // This browser path has no existence check and drops `anchor`. An exception it throws is
        // shown as an error message.
        hooks.OpenDocument(page.string());
    } catch (const std::exception& e) {
        ui.showMessage(MessageKind::Error, e.what());
    }
}

void Board::ShowHelpFor(const std::string& windowName) {
    const HelpTopic topic = HelpTopicOfWindow(windowName);
    // The page is looked up under AppPath's help folder, for example AppPath/help/<topic.file>, at
    // the topic's anchor.
    openHelpFile(folders.AppPath / "help" / topic.file, topic.anchor);
}

void Board::openHelp(HelpPage page) {
    if (hooks.ShowHelpPage) {
        // Going through openHelpFile gives the in-program window the same existence check. The
        // browser path below opens the address without that check.
        openHelpFile(HelpPageAddress(page, folders.AppPath), "");
        return;
    }
    if (!hooks.OpenDocument) {
        runHook(BoardAction(), "Opening help pages");
        return;
    }
    try {
        hooks.OpenDocument(HelpPageAddress(page, folders.AppPath));
    } catch (const std::exception& e) {
        ui.showMessage(MessageKind::Error, e.what());
    }
}

void Board::Paymarchhelp1Click() { openHelp(HelpPage::Support); }
void Board::mnuContactClick() { openHelp(HelpPage::Contact); }
void Board::mnuCheckforUpdatesClick() { openHelp(HelpPage::Updates); }

// Only sets the flag; the window closes itself when it sees the flag.
void Board::Exit1Click() { closeRequested = true; }

// ---- Helpers ---------------------------------------------------------------

}  // namespace taxloom
