// The report set-up: the rows of the parameter grid, the right column of the
// main window, the grid's events and the stored W-2 and 1099 values.
#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "mainwindow/LoadedYear.h"
#include "mainwindow/StateWageBase.h"
#include "platform/ini/IniFile.h"

namespace taxloom {

namespace {

bool inList(const std::string& caption, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* c) { return sameCaption(caption, c); });
}

// Rows whose stored value never replaces the one the set-up gives: the year
// and the submitter's own identification and contact.
bool excludedFromLoad(const std::string& caption) {
    return inList(caption, {"Tax Year", "Submitter EIN", "SSA BSO User ID", "Contact Name", "Contact Phone",
                            "Submitter Name", "Location Address", "Delivery Address", "Contact E-mail",
                            "Transmitter TIN", "Transmitter Control Code"});
}

// Saving also leaves out "City", "State" and "Zip": in section Data they are
// the submitter's keys, which the W-2 rows must not overwrite.
bool excludedFromSave(const std::string& caption) {
    return excludedFromLoad(caption) || inList(caption, {"City", "State", "Zip"});
}

struct ExtraRow {
    const char* caption;
    const char* value;
    const char* kind;
};

// Rows the W-2 grid gets when "W2 File" names a state with a file of its own.
const std::vector<ExtraRow>& w2FileRows(const std::string& code) {
    static const std::map<std::string, std::vector<ExtraRow>> rows = {
        {"IN", {{"IN TID Location", "", "edit"}}},
        {"MD",
         {{"MD MW508 2. Withholding Tax", "0", "edit"},
          {"MD MW508 3a. Credits(500CR)", "0", "edit"},
          {"MD MW508 7. Credit", "0", "edit"},
          {"MD MW508 8. Refund", "0", "edit"},
          {"MD MW508 Rep Name", "", "edit"},
          {"MD MW508 Rep Title", "", "edit"},
          {"MD MW508 Rep Date(YYYYMMDD)", "", "edit"},
          {"MD MW508 Rep Phone(just numbers)", "", "edit"},
          {"MD Central Reg No", "", "YesNo"}}},
        {"GA", {{"GA Withholding Id", "", "edit"}}},
        {"ID",
         {{"State Control/County No.", "", "edit"},
          {"Filing Cycle", "", "FilingCycle"},
          {"Total withholding payments during year", "0", "edit"},
          {"Split monthly filer", "", "edit"},
          {"Calendar year payments (Cycle B)", "0", "edit"},
          {"Penalty on balance due", "0", "edit"},
          {"Interest on balance due", "0", "edit"},
          {"Penalty for late filing", "0", "edit"}}},
        {"IA", {{"Iowa Withholding Permit Number", "", "edit"}, {"Business eFile Number (BEN)", "", "edit"}}},
        {"OK", {{"Oklahoma withholding (WTH) Acct No.", "", "edit"}}},
    };
    static const std::vector<ExtraRow> none;
    auto it = rows.find(code);
    return it == rows.end() ? none : it->second;
}

}  // namespace

std::string RateFromItemAmount(const std::string& amount) {
    std::string text;
    for (char c : amount)
        if (c != '%') text += c;
    auto d = Decimal::parse(text);
    if (!d)
        throw std::invalid_argument("The rate \"" + Trim(text) +
                                    "\" of the state's unemployment item in the Payroll Item Listing is not a number: "
                                    "type the rate in Rate: as a decimal such as 0.0342.");
    if (d->mantissa <= 0) return "0";
    Decimal rate{d->mantissa, d->scale + 2};  // a percentage: times 0.01, exactly
    std::string s = rate.toString();
    return s;
}

void Board::ResetReportControls() {
    // Edit boxes: tag 1 emptied and hidden, tag 2 emptied.
    for (Control* c : {&txtLateYr, &txtYear, &txtRate, &txtExcess, &txtMo1, &txtMo2, &txtMo3, &txtTop, &txtLeft}) {
        if (c->tag == 1) {
            c->text.clear();
            c->visible = false;
        } else if (c->tag == 2) {
            c->text.clear();
        }
    }
    // Check boxes: tag 1 unchecked and hidden, tag 2 unchecked and disabled.
    for (Control* c : {&chkHeader1, &chkHeader2, &chkPaper, &chkSSN, &chkIgnore, &chkElecFile}) {
        if (c->tag == 1) {
            c->checked = false;
            c->visible = false;
        } else if (c->tag == 2) {
            c->checked = false;
            c->enabled = false;
        }
    }
    lblVal.text.clear();
    lblTotals.text.clear();
    lblTotals.visible = false;
    ShowWageBaseNote(*this, "");
    btnProcess.enabled = btnPrint.enabled = btnExport.enabled = false;
    mnuEdit1099.enabled = false;
    PrevParamValues.Processed1099Rows.clear();
}

void Board::SetParamCaption(const std::string& name) {
    ShowStatus("Enter " + name + " data in the fields as necessary and click Process");
    lblVal.text = name + " Report Parameters:";
}

void Board::AddW2SubmitterRows(bool withSubmitter) {
    const SubmitterValues& s = submitter;
    if (withSubmitter) {
        AddParamRow(veRpt, "Submitter EIN", s.SubmitterEIN);
        AddParamRow(veRpt, "SSA BSO User ID", s.SubmitterPIN);
        // The submitter of the RA record is the firm that files; its contact
        // has rows of its own.
        AddParamRow(veRpt, "Submitter Name",
                    Trim(s.SubmitterCompany).empty() ? s.SubmitterContact : Trim(s.SubmitterCompany));
        AddParamRow(veRpt, "Location Address", s.SubmitterAddr2);
        AddParamRow(veRpt, "Delivery Address", s.SubmitterAddr1);
        AddParamRow(veRpt, "City", s.SubmitterCity);
        AddParamRow(veRpt, "State", s.SubmitterState, "States");
        AddParamRow(veRpt, "Zip", s.SubmitterZip);
        AddParamRow(veRpt, "Contact Name", s.SubmitterContact);
        AddParamRow(veRpt, "Contact Phone", s.SubmitterPhone);
        AddParamRow(veRpt, "Contact Phone Ext.", "");
        AddParamRow(veRpt, "Contact E-mail", s.SubmitterEmail);
        AddParamRow(veRpt, "Preparer Code", "", "Preparer");
        // The answers of most employers, which a bureau would otherwise type
        // for every one of them; an employer's own answers, kept at its
        // Process, take their place.
        AddParamRow(veRpt, "Terminating Business", "No", "YesNo");
        AddParamRow(veRpt, "Employment Code", "Regular", "Employ");
        AddParamRow(veRpt, "Kind of Employer", "None Apply", "KindOfEmp");
        AddParamRow(veRpt, "Tax Jurisdiction Code", "", "TaxJuri");
        AddParamRow(veRpt, "Employer Contact Name", s.SubmitterContact);
        AddParamRow(veRpt, "Employer Contact Phone", s.SubmitterPhone);
        AddParamRow(veRpt, "Employer Contact Phone Ext.", "");
        AddParamRow(veRpt, "Employer Contact Fax", "");
        AddParamRow(veRpt, "Employer Contact E-mail", s.SubmitterEmail);
        // Only an employer that asked SSA for a signature PIN has one (the
        // file of 2026 on carries it); empty, none is filed.
        AddParamRow(veRpt, "Employer Signature PIN", "");
        AddParamRow(veRpt, "W2 File", "", "States");
        AddParamRow(veRpt, "Report To Print", "", "W2Rpt");
    }
    // A state's W-2 records are of the quarter's year; the W-2's of the data loaded.
    AddParamRow(veRpt, "Tax Year",
                CurrentReport != 100 && years::YearOf(txtYear.text) ? Trim(txtYear.text) : DefaultTaxYear());
    UseEFW2Format = true;
}

void Board::AddEFW2SubmitterRows(bool withSubmitter) {
    const SubmitterValues& s = submitter;
    if (withSubmitter) {
        AddParamRow(veRpt, "Submitter EIN", s.SubmitterEIN);
        AddParamRow(veRpt, "PIN", s.SubmitterPIN);
        AddParamRow(veRpt, "Contact Name", s.SubmitterContact);
        AddParamRow(veRpt, "Contact Phone", s.SubmitterPhone);
        AddParamRow(veRpt, "Contact Phone Ext.", "");
        AddParamRow(veRpt, "Contact Fax", "");
        AddParamRow(veRpt, "Contact E-mail", s.SubmitterEmail);
    }
    UseEFW2Format = true;
}

void Board::AddICESARows(bool contact, bool suffix, bool employmentType, bool filingType, bool taxType, bool plantNo) {
    if (suffix) AddParamRow(veRpt, "Suffix Code", "");
    if (contact) {
        AddParamRow(veRpt, "Contact Name", submitter.SubmitterContact);
        AddParamRow(veRpt, "Contact Phone", submitter.SubmitterPhone);
    }
    if (employmentType) AddParamRow(veRpt, "Employment Type", "", "Employ");
    if (filingType) AddParamRow(veRpt, "Filing Type", "", "FilingType");
    if (taxType) AddParamRow(veRpt, "Tax Type", "", "TaxType");
    if (plantNo) AddParamRow(veRpt, "Plant No", "", "Plant");
    UseICESAFormat = true;
}

void Board::SetupReportParams(int n) {
    ResetReportControls();
    cboReport.visible = lblReport.visible = true;
    lblExcel.visible = false;
    ShowReportAdjust = false;

    qEdit.setSql(R"(SELECT State, StateName
FROM States
WHERE StateId = ?)");
    qEdit.bind(n);
    qEdit.open();
    if (!qEdit.isEmpty()) {
        CurrentState = qEdit.fieldByName("State").asString();
        CurrentStateName = qEdit.fieldByName("StateName").asString();
    }
    qEdit.close();

    CurrentReport = n;
    UnempReportId = n;

    auto showReportArea = [this](bool on) {
        lblVal.visible = veRpt.visible = on;
        btnProcess.visible = btnPrint.visible = btnExport.visible = on;
    };

    if (ReportIsUnemployment) {
        qEdit.setSql(R"(SELECT AccountId, Amount
FROM wrkQBPI
WHERE Type = 'State Unemployment Tax'
  AND State = ?)");
        qEdit.bind(CurrentState);
        qEdit.open();
        if (qEdit.isEmpty()) {
            qEdit.close();
            ui.showMessage(MessageKind::Information, "DATA for this state does not exist in this QuickBooks file!");
            UnempReportId = 0;
            grpPrint.visible = grpEmployee.visible = false;
            showReportArea(false);
            // The hidden grid would otherwise still answer lookups with the
            // rows of the report chosen before.
            veRpt.clear();
            ShowStatus("");
            return;
        }
        db::Value account = qEdit.fieldByName("AccountId");
        db::Value amount = qEdit.fieldByName("Amount");
        qEdit.close();
        std::string acct = Trim(account.asString());
        StateAccountNo = acct.empty() ? " " : acct;
        if (amount.isNull()) {
            txtRate.text = "0";
        } else {
            try {
                txtRate.text = RateFromItemAmount(amount.asString());
            } catch (const std::invalid_argument& e) {
                ui.showMessage(MessageKind::Error, e.what());
                return;
            }
        }
        txtRate.modified = false;
        // The published wage base of the year, else the employer's Limit.
        wageBaseFrom = WageBaseFrom::Published;
        wageBaseFilled = txtExcess.text;
        ShowWageBaseNote(*this, FillStateWageBase(*this, txtYear.text));
        grpPrint.visible = grpEmployee.visible = true;
        showReportArea(true);
        chkIgnore.visible = true;
    } else if (n == 100 || n == 1099) {
        grpPrint.visible = grpEmployee.visible = false;
        showReportArea(true);
    }

    veRpt.clear();
    if (ReportIsUnemployment) {
        applyStateRows(n);
    } else if (n == 100) {
        StateNumCode.clear();
        AddW2SubmitterRows(true);
        btnExport.visible = true;
    } else if (n == 1099) {
        const SubmitterValues& s = submitter;
        AddParamRow(veRpt, "Tax Year", DefaultTaxYear());
        AddParamRow(veRpt, "Prior Year", "", "YesNo");
        AddParamRow(veRpt, "Test File", "", "YesNo");
        AddParamRow(veRpt, "Transmitter TIN", s.SubmitterEIN);
        AddParamRow(veRpt, "Transmitter Control Code", s.SubmitterTCC);
        AddParamRow(veRpt, "Contact Name", s.SubmitterContact);
        AddParamRow(veRpt, "Contact Phone", s.SubmitterPhone);
        AddParamRow(veRpt, "Contact E-mail", s.SubmitterEmail);
        AddParamRow(veRpt, "Federal/State Filer", "", "YesNo");
        AddParamRow(veRpt, "Last year to file 1099s", "", "YesNo");
        AddParamRow(veRpt, "FATCA Filing Requirement", "", "YesNo");
        AddParamRow(veRpt, "1099 File", "", "1099States");
        AddParamRow(veRpt, "1099 Report Type", "", "1099Type");
        AddParamRow(veRpt, "1099 Report to Print", "", "EmptyPick");
        // From tax year 2026 the 1099s go through IRIS: an A2A transmission
        // names the Software ID the IRS gave the transmitter's software.
        AddParamRow(veRpt, "IRIS Software ID", "");
        // The version of the IRIS A2A schema package the transmitter
        // received; the XML's manifest names it.
        AddParamRow(veRpt, "IRIS Schema Version", "");
    }

    chkPaper.visible = chkHeader1.visible = chkHeader2.visible = false;
    SetParamCaption(CurrentStateName);
    if (n == 100) lblVal.text = "W2 Filing Parameters:";
    btnProcess.enabled = true;
    cboQtr.itemIndex = -1;
    for (Control* c : {&lblRptAdj, &lblHeight, &lblWidth, &txtTop, &txtLeft}) c->visible = ShowReportAdjust;
    if (UseICESAFormat && n != 100) chkElecFile.visible = true;
    if (chkElecFile.visible || n == 100 || n == 1099) {
        chkElecFile.checked = true;
        btnExport.visible = true;
    } else {
        btnExport.visible = false;
    }
}

void Board::LoadCompanyInfo() {
    ReportSession::LoadCompanyInfo();
    // The caption names the employer whose values these are.
    RefreshCaption();
}

namespace {

// The settings section that names the employer whose Process stored a
// section's rows.
constexpr const char* kStoredForSection = "StoredFor";

// Rows that are the preparer's choices, not facts of an employer: they carry
// over to the next employer.
bool carriesOver(const std::string& caption) {
    return inList(caption, {"Preparer Code", "Report To Print", "1099 Report Type", "1099 Report to Print", "Test File",
                            "Prior Year"});
}

}  // namespace

namespace {
bool hasCommonAnswer(const std::string& caption) {
    for (const char* c : {"Terminating Business", "Employment Code", "Kind of Employer"})
        if (caption == c) return true;
    return false;
}
}  // namespace

void Board::LoadParamsFromIni(ParamGrid& grid, const std::string& section) {
    IniFile ini(folders.IniPath);
    // Rows stored by the Process of another employer (Terminating Business,
    // Kind of Employer, the W2 File ...) are facts of that employer: they
    // keep their initial values here, and the status line says so. Rows
    // stored before the employer was kept with them load as they are.
    const std::string storedFor = Trim(ini.readString(kStoredForSection, section, ""));
    const std::string current = Trim(LoadedEmployerId(*this));
    const bool otherEmployer = !storedFor.empty() && !current.empty() && storedFor != current;
    std::vector<std::string> left;
    // Only the rows present now: rows that a loaded value appends (the extra
    // "W2 File" rows) keep their initial values.
    const size_t count = grid.rowCount();
    for (size_t i = 0; i < count && i < grid.rowCount(); ++i) {
        const std::string caption = grid.rows()[i].caption;
        if (excludedFromLoad(caption)) continue;
        const std::string stored = ini.readString(section, caption, "");
        if (otherEmployer && !carriesOver(caption)) {
            if (!Trim(stored).empty() && Trim(stored) != Trim(grid.rows()[i].value)) left.push_back(caption);
            continue;
        }
        // A row never answered keeps the common answer it starts with.
        if (Trim(stored).empty() && hasCommonAnswer(caption)) continue;
        grid.setValueAt(i, stored);
    }
    if (!left.empty()) {
        std::string list;
        for (size_t i = 0; i < left.size(); ++i) list += (i ? ", " : "") + left[i];
        ShowStatus("The rows kept from the Process of " + storedFor + " were not filled in for " + current +
                   ": check " + list);
    }
}

void Board::SaveParamsToIni(const ParamGrid& grid, const std::string& section) {
    IniFile ini(folders.IniPath);
    ini.setAutoSave(false);
    for (const auto& row : grid.rows()) {
        if (excludedFromSave(row.caption)) continue;
        ini.writeString(section, row.caption, row.value);
    }
    ini.writeString(kStoredForSection, section, Trim(LoadedEmployerId(*this)));
    ini.save();
}

void Board::StoreEmployerParams(const ParamGrid& grid, const std::string& section) {
    IniFile ini(folders.IniPath);
    ini.setAutoSave(false);
    // The earlier employer's facts go; the preparer's choices stay.
    for (const std::string& key : ini.readSection(section))
        if (!carriesOver(key) && !excludedFromSave(key)) ini.deleteKey(section, key);
    for (const auto& row : grid.rows()) {
        if (excludedFromSave(row.caption)) continue;
        ini.writeString(section, row.caption, row.value);
    }
    ini.writeString(kStoredForSection, section, Trim(LoadedEmployerId(*this)));
    ini.save();
}

// ---- Grid events -----------------------------------------------------------

std::vector<std::string> Board::veRptGetPickList(const std::string& caption) {
    int i = veRpt.find(caption);
    if (i < 0) return {};
    if (sameCaption(caption, "1099 Report Type")) {
        veRpt.setValue("1099 Report to Print", "");
    } else if (sameCaption(caption, "1099 Report to Print")) {
        std::vector<std::string> list;
        std::string type = GetParamValue("1099 Report Type");
        if (type == "6") list = {"Summary", "Summary (SSN)", "Interest Universal"};
        else if (type == "A") list = {"Summary", "Summary (SSN)", "MISC Universal", "MISC 2UP"};
        else if (type == "NE") list = {"Summary", "Summary (SSN)", "NEC Universal", "NEC 2UP"};
        veRpt.setPickList(static_cast<size_t>(i), list);
    }
    return veRpt.rows()[static_cast<size_t>(i)].pickList;
}

void Board::veRptStringsChanging() {
    PrevParamValues.PreparerCode = GetParamValue("Preparer Code");
    PrevParamValues.TerminatingBusiness = GetParamValue("Terminating Business");
    PrevParamValues.EmploymentCode = GetParamValue("Employment Code");
    PrevParamValues.W2File = GetParamValue("W2 File");
    PrevParamValues.ReportToPrint1099 = GetParamValue("1099 Report to Print");
}

// The 1099 rows that Process reads, one "caption=value" a line: every row
// but the e-file identities that Export alone asks for and the report to
// print.
std::string Rows1099ForProcess(const ParamGrid& grid) {
    static const char* const kExportOnly[] = {"Transmitter TIN",     "Transmitter Control Code", "Contact Name",
                                              "Contact Phone",       "Contact E-mail",           "IRIS Software ID",
                                              "IRIS Schema Version", "1099 Report to Print"};
    std::string out;
    for (const ParamRow& r : grid.rows()) {
        bool exportOnly = false;
        for (const char* c : kExportOnly)
            if (sameCaption(r.caption, c)) exportOnly = true;
        if (!exportOnly) out += r.caption + "=" + r.value + "\n";
    }
    return out;
}

void Board::veRptStringsChange() {
    if (ParamChangeSuspended) return;
    const bool processWasEnabled = btnProcess.enabled;
    auto archiveRule = [this] {
        if (ArchiveMode) {
            btnProcess.enabled = false;
            btnPrint.enabled = btnExport.enabled = true;
        }
    };
    if (CurrentReport == 1099) {
        btnProcess.enabled = true;
        btnPrint.enabled = btnExport.enabled = false;
        // Another report to print, or an e-file identity typed for Export,
        // needs no new Process.
        if (!processWasEnabled && !PrevParamValues.Processed1099Rows.empty() &&
            Rows1099ForProcess(veRpt) == PrevParamValues.Processed1099Rows) {
            btnProcess.enabled = false;
            btnPrint.enabled = btnExport.enabled = true;
        } else {
            PrevParamValues.Processed1099Rows.clear();
        }
    } else if (CurrentReport == 100) {
        const PrevParamValuesT prev = PrevParamValues;
        const std::string w2File = GetParamValue("W2 File");
        if (w2File == prev.W2File && GetParamValue("Preparer Code") == prev.PreparerCode &&
            GetParamValue("Terminating Business") == prev.TerminatingBusiness &&
            GetParamValue("Employment Code") == prev.EmploymentCode) {
            archiveRule();
            return;
        }
        btnProcess.enabled = true;
        btnPrint.enabled = btnExport.enabled = false;
        // Only the rows that are missing: changing "W2 File" back and forth
        // must not leave duplicate rows whose later copies no lookup reads.
        for (const ExtraRow& r : w2FileRows(w2File))
            if (veRpt.find(r.caption) < 0) AddParamRow(veRpt, r.caption, r.value, r.kind);
        archiveRule();
    } else if (ReportIsUnemployment && UnempProcessFailed) {
        // A state's own check stopped the last Process at a row (a missing
        // wage plan code, an account number of the wrong length): mending a
        // row lets Process run again, as a change of the period would.
        btnProcess.enabled = true;
    }
}

void Board::veRptValidate(const std::string& caption, const std::string& value) {
    if ((CurrentReport != 100 && CurrentReport != 1099) || !sameCaption(caption, "Tax Year")) return;
    std::string t = Trim(value);
    bool ok = !t.empty() && t.size() < 10;
    for (size_t i = 0; ok && i < t.size(); ++i)
        if (!(std::isdigit(static_cast<unsigned char>(t[i])) || (i == 0 && (t[i] == '-' || t[i] == '+')))) ok = false;
    if (!ok) {
        ui.showMessage(MessageKind::Error,
                       "\"" + value + "\" is not a valid year: type it with four digits such as 2021.");
        return;
    }
    // The year's rules (wage base, box numbers, amount codes) must exist:
    // a W-2 or 1099 of a year they do not hold would be filed by another
    // year's rules. Process refuses it too, so the value may stay as typed.
    if (const std::string refusal = TaxYearRefusal(CurrentReport, t); !refusal.empty())
        ui.showMessage(MessageKind::Error, refusal);
}

std::string Board::DefaultTaxYear() const {
    const std::string load = Trim(txtLateYr.text);
    return years::YearOf(load) ? load : currentYearText();
}

void Board::veRptEdit(size_t row, const std::string& value) {
    if (row >= veRpt.rowCount()) return;
    const std::string caption = veRpt.rows()[row].caption;
    veRpt.setValueAt(row, value);
    veRptValidate(caption, value);
}

}  // namespace taxloom
