// The Process, Export and Print buttons: the checks each makes before it
// starts, and the dispatch by report to the work other subsystems plug into
// the board's hooks.
#include <set>

#include "datastore/Values.h"
#include "datastore/TextCleaners.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "mainwindow/ProcessedTotals.h"
#include "reports/w2/W2ItemCodes.h"

namespace taxloom {

namespace {

// State reports whose electronic file has a builder of its own.
const std::set<int>& ownUIBuilders() {
    static const std::set<int> s = {2,  3,  6,  7,  10, 11, 14, 16, 18, 19, 21, 23, 24, 28,
                                    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43, 45, 46, 50};
    return s;
}

// "W2 File" codes whose state W-2 file has a builder after ProcessW2Data.
const std::set<std::string>& ownW2Builders() {
    static const std::set<std::string> s = {"PA", "IA", "OK", "ID", "IL", "IN", "LA", "ME", "MD"};
    return s;
}

}  // namespace

bool HasOwnUIBuilder(int report) { return ownUIBuilders().count(report) != 0; }
bool HasOwnW2Builder(const std::string& w2File) { return ownW2Builders().count(w2File) != 0; }

// The grid row to fill first comes into view with the focus on it: on a
// small screen the W2's last rows lie below the fold.
void Board::showFirstEmptyRow(std::initializer_list<std::string_view> captions) {
    for (std::string_view c : captions)
        if (veRpt.value(c).find_first_not_of(" \t") == std::string::npos) {
            focusRequest = "veRpt:" + std::string(c);
            return;
        }
}

void Board::showTotals(const std::string& text) {
    lblTotals.text = text;
    lblTotals.visible = !text.empty();
}

void Board::KeepProcessedQuarter() {
    if (!ReportIsUnemployment || UnempProcessFailed || !btnPrint.enabled) return;
    ProcessedQuarter p;
    p.report = CurrentReport;
    p.quarter = cboQtr.itemIndex;
    p.year = Trim(txtYear.text);
    p.rate = txtRate.text;
    p.wageBase = txtExcess.text;
    p.mo1 = txtMo1.text;
    p.mo2 = txtMo2.text;
    p.mo3 = txtMo3.text;
    p.monthCountsEdited = MonthCountsEdited;
    p.totals = lblTotals.text;
    p.qtr = qtr;
    p.print = btnPrint.enabled;
    p.exportFile = btnExport.enabled;
    processedQuarter = p;
}

bool Board::RestoreProcessedQuarter() {
    if (!processedQuarter || !ReportIsUnemployment) return false;
    const ProcessedQuarter& p = *processedQuarter;
    // Another year typed since: the figures are not of this one.
    if (p.report != CurrentReport || p.year != Trim(txtYear.text)) return false;
    cboQtr.itemIndex = p.quarter;
    txtRate.text = p.rate;
    txtExcess.text = p.wageBase;
    txtMo1.text = p.mo1;
    txtMo2.text = p.mo2;
    txtMo3.text = p.mo3;
    MonthCountsEdited = p.monthCountsEdited;
    qtr = p.qtr;
    showTotals(p.totals);
    btnPrint.enabled = p.print;
    btnExport.enabled = p.exportFile;
    btnProcess.enabled = false;
    cboReport.enabled = chkHeader1.enabled = chkHeader2.enabled = chkPaper.enabled = true;
    PayrollData1.enabled = true;
    ShowStatus("Processed before: select print options and click print, or Export");
    return true;
}

void Board::ForgetProcessed() {
    processedQuarter.reset();
    qtr = QuarterTotals();
    lblTotals.text.clear();
    lblTotals.visible = false;
    btnPrint.enabled = btnExport.enabled = false;
    PayrollData1.enabled = false;
    txtMo1.text.clear();
    txtMo2.text.clear();
    txtMo3.text.clear();
    MonthCountsEdited = false;
}

void Board::btnProcessClick() {
    // Whatever runs now changes the tables the kept state's figures came from.
    processedQuarter.reset();
    bool processed = false;
    if (ReportIsUnemployment) processed = processQuarter();
    else if (CurrentReport == 100) processed = processW2();
    else if (CurrentReport == 1099) process1099();
    if (processed) closeProcess();
}

bool Board::rateAccepted() {
    std::string rate = Trim(txtRate.text);
    if (rate.empty() || rate == "0") {
        ui.showMessage(MessageKind::Error,
                       "You must enter a valid rate other than 0. The Rate must be entered as a decimal. 1.1% "
                       "would be .011");
        focusRequest = "txtRate";
        return false;
    }
    if (!IsDecimalRateText(rate)) {
        ui.showMessage(MessageKind::Error, RateRefusal(rate));
        focusRequest = "txtRate";
        return false;
    }
    if (RateAbovePlausible(rate) &&
        !ui.ask("The rate " + rate + " is more than " + kPlausibleRateLimit +
                    " (20%). Unemployment rates are typed as decimals: 3.42% is 0.0342. Process with the rate " + rate +
                    "?",
                DefaultAnswer::No)) {
        focusRequest = "txtRate";
        return false;
    }
    return true;
}

bool Board::processQuarter() {
    if (!rateAccepted()) return false;
    qEdit.setSql("select count(*) as SSNCnt from Employee where length(sSSAN) > 2");
    qEdit.open();
    long long ssnCount = qEdit.fieldByName("SSNCnt").asInt();
    qEdit.close();
    if (ssnCount == 0 &&
        !ui.ask("It appears that no employees have SSNs. Check to see that the option to load SSNs is set in "
                "QuickBooks and try loading the data again. Do you want to continue with no data?",
                DefaultAnswer::No))
        return false;
    if (!runHook(hooks.ProcessUnemployment, "The quarterly computation")) return false;
    if (!UnempProcessFailed) showTotals(QuarterTotalsText(*this));
    return true;
}

bool Board::w2EmployeesAccepted() {
    long long recCount = db::scalar(dbMain, "select count(*) as RecCnt from Employee").asInt();
    if (recCount == 0)
        return ui.ask(
            "It appears that there is no employee data loaded in Taxloom. Try loading the data again. Do "
            "you want to continue with no data?",
            DefaultAnswer::No);
    long long ssnCount = db::scalar(dbMain, "select count(*) as SSNCnt from Employee where length(sSSAN) > 2").asInt();
    return ssnCount != 0 ||
           ui.ask(
               "It appears that no employees have SSNs or no data exists. Check to see that the option to "
               "load SSNs is set in QuickBooks and try loading the data again. Do you want to continue "
               "with no data?",
               DefaultAnswer::No);
}

bool Board::w2RowsAccepted() {
    // "Location Address" is the submitter's optional second address line
    // (attention, suite, room); the delivery address is the one the
    // file needs, so an empty location is no reason to refuse.
    const std::initializer_list<std::string_view> required = {"Submitter EIN",
                                                              "SSA BSO User ID",
                                                              "Submitter Name",
                                                              "Delivery Address",
                                                              "City",
                                                              "State",
                                                              "Zip",
                                                              "Contact Name",
                                                              "Contact Phone",
                                                              "Contact E-mail",
                                                              "Preparer Code",
                                                              "Terminating Business",
                                                              "Employment Code",
                                                              "Kind of Employer",
                                                              "W2 File",
                                                              "Report To Print"};
    if (const std::string missing = RequiredDataMessage(veRpt, required); !missing.empty()) {
        ui.showMessage(MessageKind::Error, missing);
        showFirstEmptyRow(required);
        return false;
    }
    if (const std::string problem = EmailAddressProblem(GetParamValue("Contact E-mail")); !problem.empty()) {
        ui.showMessage(MessageKind::Error,
                       "The Contact E-mail \"" + GetParamValue("Contact E-mail") + "\" is not valid: " + problem +
                           ". Please click on the Edit menu and then Submitter to correct the address. Click on "
                           "the W2 report again, after fixing it, to reload the parameters.");
        return false;
    }
    std::string employerEmail = GetParamValue("Employer Contact E-mail");
    if (const std::string problem = employerEmail.empty() ? "" : EmailAddressProblem(employerEmail); !problem.empty()) {
        ui.showMessage(MessageKind::Error, "The Employer Contact E-mail \"" + employerEmail +
                                               "\" is not valid: " + problem + ". Please correct the address.");
        return false;
    }
    if (GetParamValue("Tax Year").empty()) {
        ui.showMessage(MessageKind::Error, "You must enter a valid year!");
        focusRequest = "veRpt";
        return false;
    }
    if (const std::string refusal = TaxYearRefusal(100, GetParamValue("Tax Year")); !refusal.empty()) {
        ui.showMessage(MessageKind::Error, refusal);
        focusRequest = "veRpt";
        return false;
    }
    return true;
}

// The rows a state's own W-2 file needs beyond the federal ones.
bool Board::stateW2RowsAccepted(const std::string& w2File) {
    if (w2File == "NY") {
        ui.showMessage(MessageKind::Information, "Use the NY unemployment electronic file for W2 electronic filing.");
        return false;
    }
    std::string missing;
    if (w2File == "IA")
        missing = RequiredDataMessage(veRpt, {"Iowa Withholding Permit Number", "Business eFile Number (BEN)"});
    else if (w2File == "ID") missing = RequiredDataMessage(veRpt, {"Filing Cycle"});
    else if (w2File == "MD")
        missing = RequiredDataMessage(veRpt, {"MD MW508 Rep Name", "MD MW508 Rep Title", "MD MW508 Rep Date(YYYYMMDD)",
                                              "MD MW508 Rep Phone(just numbers)", "MD Central Reg No"});
    if (!missing.empty()) {
        ui.showMessage(MessageKind::Error, missing);
        return false;
    }
    if (w2File == "ME" && GetParamValue("Submitter EIN").size() != 11) {
        ui.showMessage(MessageKind::Error,
                       "The Submitter EIN field must be 11 characters (Maine account number and two digit "
                       "suffix).");
        return false;
    }
    return true;
}

bool Board::processW2() {
    if (!w2EmployeesAccepted() || !w2RowsAccepted()) return false;
    WarnUnreadW2Codes(GetParamValue("Tax Year"));
    const std::string w2File = GetParamValue("W2 File");
    if (!stateW2RowsAccepted(w2File)) return false;
    if (!runHook(hooks.ProcessW2Data, "The W2 data build")) return false;
    showTotals(W2TotalsText(dbMain));
    if (HasOwnW2Builder(w2File)) {
        auto it = hooks.StateW2Builders.find(w2File);
        if (!runHook(it == hooks.StateW2Builders.end() ? BoardAction() : it->second,
                     "The " + w2File + " W2 file builder"))
            return false;
    }
    SaveParamsToIni(veRpt, "Data");
    return true;
}

void Board::process1099() {
    // Printing needs no e-file identity: the contact and the transmitter
    // are asked for at Export, which writes the file.
    const std::initializer_list<std::string_view> required = {"1099 File", "1099 Report Type", "1099 Report to Print"};
    if (const std::string missing = RequiredDataMessage(veRpt, required); !missing.empty()) {
        ui.showMessage(MessageKind::Error, missing);
        showFirstEmptyRow(required);
        return;
    }
    // The builder refuses a "Tax Year" the year rules do not hold.
    if (!hooks.Build1099FireFile) {
        runHook(BoardAction(), "The 1099 file builder");
        return;
    }
    PrevParamValues.Processed1099Rows.clear();
    if (!hooks.Build1099FireFile(*this)) {
        // The builder said why; nothing was built to print or export.
        btnExport.enabled = btnPrint.enabled = false;
        btnProcess.enabled = true;
        return;
    }
    btnExport.enabled = btnPrint.enabled = true;
    btnProcess.enabled = false;
    mnuEdit1099.enabled = true;
    PrevParamValues.Processed1099Rows = Rows1099ForProcess(veRpt);
    SaveParamsToIni(veRpt, "1099");
}

// Closing step of the state report and the W-2.
void Board::closeProcess() {
    if (chkElecFile.checked) btnExport.enabled = true;
    if (!chkElecFile.checked && CurrentReport != 100) btnExport.enabled = false;
    if (UnempProcessFailed) btnExport.enabled = false;
    if (CurrentReport == 100) btnExport.enabled = true;
    btnProcess.enabled = false;
    KeepProcessedQuarter();
}

// The codes of the settings file that are not codes are named before the
// W-2 data is built without them.
void Board::WarnUnreadW2Codes(const std::string& taxYear) {
    const auto year = years::YearOf(taxYear);
    if (!year || *year < 2026) return;
    LoadCompanyInfo();
    const std::vector<std::string> unread = LoadW2CodesOfEmployer(dbMain, iniPath(), employer.EmployerFedId);
    if (unread.empty()) return;
    std::string text = "These W-2 codes of the settings file are not codes and are left out:";
    for (const auto& u : unread) text += "\n" + u;
    ui.showMessage(MessageKind::Warning, text);
}

bool Board::ExportReport() {
    LoadCompanyInfo();
    if (Trim(employer.EmployerLegalName).empty()) {
        ui.showMessage(MessageKind::Error,
                       "The Employer legal name is blank or missing. Click Edit and then Employer from the menu to "
                       "correct the data.");
        return false;
    }
    if (CurrentReport == 13 && GetParamValue("Reporting Unit No.").empty()) {
        ui.showMessage(MessageKind::Error, "You must enter a Reporting Unit Number.");
        return false;
    }
    if (CurrentReport == 43 && Trim(GetParamValue("Account No.")).size() != 8) {
        ui.showMessage(MessageKind::Error, "The account number must be 8 characters! All hyphens need to be removed.");
        return false;
    }
    if (CurrentReport == 100 && GetParamValue("W2 File") == "GA") {
        std::string id = GetParamValue("GA Withholding Id");
        if (id.empty()) {
            ui.showMessage(MessageKind::Error,
                           "A GA Withholding ID is required: type it in the parameter row \"GA Withholding Id\" as "
                           "seven digits and two letters, without a hyphen or blank (1234567AB).");
            return false;
        }
        if (id.size() > 9) {
            ui.showMessage(MessageKind::Error,
                           "The GA Withholding ID \"" + id + "\" is " + std::to_string(id.size()) +
                               " characters long; it can be no more than 9: seven digits and two letters, without "
                               "a hyphen or blank (1234567AB). Correct the parameter row \"GA Withholding Id\".");
            return false;
        }
    }
    if (ReportIsUnemployment) {
        if (hooks.CheckStateFile && !hooks.CheckStateFile(*this)) return false;
        ExportStep step;
        std::string what;
        if (HasOwnUIBuilder(CurrentReport)) {
            auto it = hooks.StateUIBuilders.find(CurrentReport);
            if (it != hooks.StateUIBuilders.end()) step = it->second;
            what = "The " + CurrentStateName + " file builder";
        } else {
            step = hooks.ExportUnemploymentFile;
            what = "The unemployment file export";
        }
        if (!step) {
            runHook(BoardAction(), what);
            return false;
        }
        if (!step(*this)) return false;
    }
    // The 1099 file is built now, with the transmitter's identities that
    // Process did not ask for (FIRE records, or the IRIS files).
    if (CurrentReport == 1099 && hooks.Export1099File && !hooks.Export1099File(*this)) return false;
    // The W-2 records were built by Process. A 1099 file without a payee
    // record would be a filing of no returns.
    if (CurrentReport == 1099 &&
        db::scalar(dbMain,
                   "SELECT count(*) FROM wrkFileOut WHERE FileName LIKE 'B-%' OR FileName IN ('IRIS-XML', 'IRIS-CSV')")
                .asInt() == 0) {
        ui.showMessage(MessageKind::Error,
                       "No 1099 data is processed: load the 1099 Summary, then click Process before Export.");
        btnExport.enabled = btnPrint.enabled = false;
        return false;
    }
    return runHook(hooks.TfrmBuildW2, "The Build File window");
}

void Board::btnPrintClick() {
    if (ReportIsUnemployment) {
        const std::string variant = cboReport.selectedItem();
        if (CurrentReport == 35 && variant == "Local Summary")
            runHook(hooks.PrintW2Reports, "Printing of the W2 reports");
        else if (cboReport.itemIndex == 0) runHook(hooks.PrintPayTax, "Printing of the payroll tax report");
    } else if (CurrentReport == 100) {
        runHook(hooks.PrintW2Reports, "Printing of the W2 reports");
    } else if (CurrentReport == 1099) {
        runHook(hooks.Print1099Reports, "Printing of the 1099 reports");
    }
}

}  // namespace taxloom
