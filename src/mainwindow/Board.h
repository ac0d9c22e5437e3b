#pragma once
// The main window's model: everything the other subsystems read or set on the
// main window, and the handlers that work on it. No Qt here: TfrmMain shows
// this state, forwards the user's events to the handlers and redraws from it;
// drivers, builders and tests take the Board, never a widget.
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/HelpPages.h"
#include "session/ParamGrid.h"
#include "mainwindow/ProcessedTotals.h"
#include "session/QuarterTotals.h"
#include "session/ReportSession.h"
#include "session/TypedValues.h"
#include "session/UserInterface.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace taxloom {

// One control that other parts of the program read or set. Edit boxes use
// `text`; labels, buttons, check boxes and group boxes their caption in
// `text`; drop-down lists `items` and `itemIndex` (the shown text follows the
// selection); `modified` is the edit box's "typed since last left" mark.
struct Control {
    std::string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool modified = false;
    bool red = false;  // text drawn in red instead of the window-text colour
    int tag = 0;
    std::vector<std::string> items;
    int itemIndex = -1;

    std::string selectedItem() const {
        return itemIndex >= 0 && itemIndex < static_cast<int>(items.size()) ? items[static_cast<size_t>(itemIndex)]
                                                                            : std::string();
    }
};

struct ListItem {
    std::string caption;
    int imageIndex = -1;
};

// A list view of large icons (the report lists).
struct ListView {
    std::vector<ListItem> items;
    int selected = -1;  // index of the selected item, -1 for none
    bool visible = true;
    bool enabled = false;
    const ListItem* selectedItem() const {
        return selected >= 0 && selected < static_cast<int>(items.size()) ? &items[static_cast<size_t>(selected)]
                                                                          : nullptr;
    }
};

enum class Dock { Top, Bottom, None };

// A header panel of the left column.
struct Panel {
    std::string text;
    Dock dock = Dock::Top;
    bool enabled = true;
};

struct MenuItem {
    std::string caption;
    bool enabled = true;
    bool checked = false;
    // What a greyed item waits for, shown while it is disabled.
    std::string waitsFor;
};

class Board;
using BoardAction = std::function<void(Board&)>;
// A step of Process or Export that can fail: false when it did not build
// the records (it has told the user why). After a failed Export step the
// Build File window stays closed, so that it never writes the records of an
// earlier run; after a failed Process step Print and Export stay disabled.
using ExportStep = std::function<bool(Board&)>;

// Work that other subsystems plug into the main window. A hook left empty is
// work this build does not have: the handler reports that honestly and
// changes nothing.
struct BoardHooks {
    // Quarterly and yearly processing.
    BoardAction ProcessUnemployment;
    BoardAction ProcessW2Data;
    // The 1099's Process (the FIRE records before 2026, the IRIS returns'
    // check after) and its Export step before the Build File window (the
    // FIRE records again, or the IRIS files, with the transmitter's
    // identities required).
    ExportStep Build1099FireFile;
    ExportStep Export1099File;
    // State W-2 builders run after ProcessW2Data, by "W2 File" code
    // ("PA", "IA", "OK", "ID", "IL", "IN", "LA", "ME", "MD").
    std::map<std::string, BoardAction> StateW2Builders;
    // State UI file builders of the states that have their own, by report number.
    std::map<int, ExportStep> StateUIBuilders;
    ExportStep ExportUnemploymentFile;
    // The rows that only a state's electronic file carries, checked at
    // Export before its builder (printing asks for none of them).
    ExportStep CheckStateFile;
    // Printing.
    BoardAction PrintPayTax;
    BoardAction PrintW2Reports;
    BoardAction Print1099Reports;
    // Windows of other subsystems, each shown modally.
    BoardAction TfrmBuildW2;      // "Build File"
    BoardAction TfrmLoadQB;       // "Load Data"
    BoardAction TfrmW2FileSave;   // "Export Data"
    BoardAction TfrmArchive;      // "Archive/Restore W2 Data"
    BoardAction TfrmEditCompany;  // "Employer"
    BoardAction TfrmEdit;         // "Payroll Data"
    BoardAction TfrmW2Edit;       // "W2 Data"
    BoardAction TfrmEdit1099;     // "1099 Data"
    BoardAction EditReport;       // report designer ("Edit Report")
    // Small windows of this subsystem (set by the window layer).
    BoardAction TfrmHideStates;
    BoardAction TfrmOptions;
    BoardAction TfrmAbout;
    // Opens a web page or a local help page in the browser.
    std::function<void(const std::string&)> OpenDocument;
    // Shows a page of the help folder in the program's own help window, at
    // the place `anchor` names ("" for the top): the help is there whether
    // or not the desktop has a browser. Without it, OpenDocument opens it.
    std::function<void(const std::filesystem::path& page, const std::string& anchor)> ShowHelpPage;
};

// The parameter values remembered just before the grid changes.
struct PrevParamValuesT {
    std::string PreparerCode, TerminatingBusiness, EmploymentCode, W2File, ReportToPrint1099;
    // The 1099 rows that Process read, as its last success left them; empty
    // when the 1099 is not processed.
    std::string Processed1099Rows;
};

class ParamGrid;
// The 1099 rows that Process reads, one "caption=value" a line: every row but
// the e-file identities that Export alone asks for and the report to print.
std::string Rows1099ForProcess(const ParamGrid& grid);

class Board : public ReportSession {
public:
    // Owns its database (connected later by the start-up or a test).
    explicit Board(UserInterface& ui);
    // Works on a database that somebody else owns.
    Board(UserInterface& ui, db::Database& database);

    // ---- Values of the main window's module --------------------------------
    BoardHooks hooks;

    int DataSource = 0;
    bool ArchiveMode = false;
    bool MonthCountsEdited = false;
    bool ParamChangeSuspended = false;
    bool UnempProcessFailed = false;

    int UnempReportId = 0;
    bool ShowReportAdjust = false;
    // Where the state quarter's wage base in txtExcess came from: the
    // employer's unemployment item ("Limit"), the year rules' published base
    // of the year (refilled when the year changes), or the user's typing.
    enum class WageBaseFrom { Employer, Published, Typed };
    WageBaseFrom wageBaseFrom = WageBaseFrom::Published;
    std::string wageBaseFilled;  // what the last fill wrote into txtExcess
    PrevParamValuesT PrevParamValues;
    int Mo1Count = 0, Mo2Count = 0, Mo3Count = 0;
    std::string W2SummaryLevel;

    // ---- Controls ----------------------------------------------------------
    std::string Caption;  // window caption
    Panel pnlUnemploy, pnlYearly;
    ListView lvUnemploy, lvYearly;
    Control grpLoad, btnLoadFile, lblQBLoad, lblName, cboFile, lblLateYr, txtLateYr;
    Control lblVal;
    Control grpPrint, cboQtr, txtYear, txtRate, txtExcess;
    Control grpEmployee, txtMo1, txtMo2, txtMo3;
    Control lblReport, cboReport;
    Control chkHeader1, chkHeader2, chkPaper, chkSSN, chkIgnore, chkElecFile;
    Control btnProcess, btnPrint, btnExport, btnEditReport;
    Control lblRptAdj, lblHeight, lblWidth, txtTop, txtLeft;
    Control lblExcel;
    // The figures of the last Process (ProcessedTotals.h); the window shows
    // them while Print is enabled, that is while they are the figures that
    // would print.
    Control lblTotals;
    // Beside "In Excess Of": the employer's Limit when it differs from the
    // published base of the year, or stands in for one (hidden when empty).
    Control lblWageBase;
    Control stbMain;  // the status line; written only through ShowStatus

    // Menus. File
    MenuItem UnLockStates1, mnuCompressDB, mnuExportData, mnuArchive, Exit1;
    // Edit
    MenuItem Options1, mnuEditCo, PayrollData1, mnuBox14, mnuEdit1099;
    // Sort: exactly one of the four is checked
    MenuItem mnuLastFirst, mnuSSN, mnuClass, mnuState;
    // Help
    MenuItem About1, Paymarchhelp1, mnuContact, mnuCheckforUpdates;

    // Name of the control that should take the focus next ("" for none); the
    // window moves the focus there and clears it.
    std::string focusRequest;
    // Set by Exit1Click; the window closes itself when it sees it.
    bool closeRequested = false;
    // Runs after the board changed outside a window event (the window redraws).
    std::function<void()> onChanged;
    void notifyChanged();

    // ---- Today, for the default years (tests set it) -----------------------
    std::optional<std::chrono::year_month_day> todayOverride;
    std::chrono::year_month_day today() const;
    std::string currentYearText() const;

    // ---- Main window (status, lists, report choice, field events) ----------
    void ShowStatus(const std::string& text) override;
    void TogglePanels(Panel& clicked, Panel& other, ListView& show, ListView& hide);
    void LoadStateList(char mode);  // 'A' every visible state, 'Q' those in the payroll
    void ResetMainLists();
    // The yearly reports: "W2", "1099" and "1095-C/1094-C".
    void FillYearlyList();
    // After a restore the data is one employer's W-2 year and nothing else:
    // no state of the payroll that went, the W-2 alone in the yearly list,
    // chosen.
    void ShowRestoredReports();
    void SelectReport(ListView& list);
    void SetDefaultYear(Control& box);  // load-year rule: Jan-Mar last year in red
    // The years, the caption and the status line follow the data loaded
    // (LoadedYear.h): after a start, a load and a restore.
    void ShowLoadedData();
    // "Harbor Co (12-3456789), 2021": the employer loaded and its year, which
    // the main window's caption and every report window's title carry; ""
    // when nothing is loaded.
    std::string EmployerAndYear();
    void RefreshCaption();  // the caption names EmployerAndYear()

    void lvUnemployClick() { SelectReport(lvUnemploy); }
    void lvYearlyClick() { SelectReport(lvYearly); }
    void pnlUnemployClick() { TogglePanels(pnlUnemploy, pnlYearly, lvUnemploy, lvYearly); }
    void pnlYearlyClick() { TogglePanels(pnlYearly, pnlUnemploy, lvYearly, lvUnemploy); }
    void btnLoadFileClick();
    void cboQtrChange();
    void txtYearExit();
    void txtRateExit();
    void txtExcessExit();
    void txtMoExit(Control& box);
    void txtMo1Exit() { txtMoExit(txtMo1); }
    void txtMo2Exit() { txtMoExit(txtMo2); }
    void txtMo3Exit() { txtMoExit(txtMo3); }
    void chkIgnoreClick();
    void cboReportChange();
    void SortChosen(MenuItem& item);
    void mnuLastFirstClick() { SortChosen(mnuLastFirst); }
    void mnuSSNClick() { SortChosen(mnuSSN); }
    void mnuClassClick() { SortChosen(mnuClass); }
    void mnuStateClick() { SortChosen(mnuState); }
    void UnLockStates1Click();
    void mnuCompressDBClick();
    void mnuExportDataClick();
    void mnuArchiveClick();
    void Options1Click();
    void mnuEditCoClick();
    void PayrollData1Click();
    void mnuBox14Click();
    void mnuEdit1099Click();
    void About1Click();
    void Paymarchhelp1Click();
    // F1 in a window: the help page of that window (by its object name).
    void ShowHelpFor(const std::string& windowName);
    void mnuContactClick();
    void mnuCheckforUpdatesClick();
    void btnEditReportClick();
    void Exit1Click();

    // Chooses a report by its caption as a user's click would; false when the
    // list holds no such item.
    bool chooseState(const std::string& stateName);
    bool chooseYearly(const std::string& caption);

    // ---- Report set-up and the parameter grid ------------------------------
    void SetupReportParams(int reportNumber);
    void AddW2SubmitterRows(bool withSubmitter);
    void AddEFW2SubmitterRows(bool withSubmitter);
    void AddICESARows(bool contact, bool suffix, bool employmentType, bool filingType, bool taxType, bool plantNo);
    void ResetReportControls();
    void SetParamCaption(const std::string& name);
    void LoadCompanyInfo() override;
    void LoadParamsFromIni(ParamGrid& grid, const std::string& section);
    void SaveParamsToIni(const ParamGrid& grid, const std::string& section);
    // The rows of `grid` as the facts of the employer loaded now (a
    // restored one): they replace the earlier employer's in `section`.
    void StoreEmployerParams(const ParamGrid& grid, const std::string& section);
    // Grid events.
    std::vector<std::string> veRptGetPickList(const std::string& caption);
    void veRptStringsChanging();
    void veRptStringsChange();
    void veRptValidate(const std::string& caption, const std::string& value);
    // The W-2 and 1099 "Tax Year" a report starts with: the load year.
    std::string DefaultTaxYear() const;
    // The user's edit of a row's value (runs the change hooks, then the check).
    void veRptEdit(size_t row, const std::string& value);

    // ---- Process, Export, Print --------------------------------------------
    void btnProcessClick();
    void showTotals(const std::string& text);
    // The last state Process (ProcessedTotals.h): kept after it succeeded,
    // given back when its state is chosen again in the same year, and
    // forgotten, with every figure it showed, when the data or the employer
    // changes.
    std::optional<ProcessedQuarter> processedQuarter;
    void KeepProcessedQuarter();
    bool RestoreProcessedQuarter();
    void ForgetProcessed();
    // Asks before a W-2 of a tax year whose form has boxes the data build
    // cannot fill; true to go on (and for every earlier year).
    void WarnUnreadW2Codes(const std::string& taxYear);
    // focusRequest "veRpt:<caption>": the grid's row of that caption.
    void showFirstEmptyRow(std::initializer_list<std::string_view> captions);
    void btnExportClick() { ExportReport(); }
    // The Export button's work; returns whether the Build File window opened.
    bool ExportReport();
    void btnPrintClick();

private:
    void initControls();
    void wireGrid();
    void applyStateRows(int report);  // rows and settings of a state report
    bool runHook(const BoardAction& hook, const std::string& what);
    void openHelp(HelpPage page);
    void openHelpFile(const std::filesystem::path& page, const std::string& anchor);
};

// The rate text of an unemployment tax item's amount ("3.4%" -> "0.034");
// throws std::invalid_argument for text that is not a number.
std::string RateFromItemAmount(const std::string& amount);

// Whether a state report has an electronic-file builder of its own (else the
// generic unemployment export runs), and whether a "W2 File" code has a state
// W-2 builder after the W-2 data build.
bool HasOwnUIBuilder(int report);
bool HasOwnW2Builder(const std::string& w2File);

}  // namespace taxloom
