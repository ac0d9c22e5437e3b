// The parameter rows of each state's quarterly report and the settings of the
// main window that differ by state, as one table.
#include <map>
#include <vector>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "mainwindow/StateReports.h"

namespace taxloom {

namespace {

// A row of a state report. A value beginning with "$" names a value of the
// program; "@" captions stand for a shared group of rows.
struct Row {
    const char* caption;
    const char* value = "";
    const char* kind = "edit";
};

constexpr const char* ACCT = "$Acct";
constexpr const char* CONTACT = "$Contact";
constexpr const char* PHONE = "$Phone";
constexpr const char* EIN = "$EIN";
constexpr const char* PIN = "$PIN";
constexpr const char* EMAIL = "$Email";
constexpr const char* FEDID = "$FedId";
constexpr const char* PROGRAMYEAR = "$ProgramYear";

// Shared groups.
constexpr const char* W2_YEAR = "@W2Year";              // AddW2SubmitterRows without submitter
constexpr const char* EFW2_SUBMITTER = "@EFW2";         // AddEFW2SubmitterRows with submitter
constexpr const char* ICESA_CONTACT = "@ICESAContact";  // AddICESARows with the contact switch
constexpr const char* ICESA_SUFFIX_EMPLOY = "@ICESASuffixEmploy";

enum Flags : unsigned {
    None = 0,
    ShowSSN = 1u << 0,
    ExcelOnly = 1u << 1,
    ReportAdjust = 1u << 2,
    ClearFormats = 1u << 3,  // after its rows, neither EFW2 nor ICESA
    SetCodes = 1u << 4,      // sets StateNumCode and TaxEntityCode
};

struct StateReport {
    std::vector<Row> rows;
    unsigned flags = None;
    const char* stateNumCode = "";
    const char* taxEntityCode = "";
    const char* message = nullptr;  // information shown after the rows
};

const std::vector<Row> kPlain = {
    {"Account No.", ACCT}, {"Interest Due", "0"}, {"Penalty Due", "0"}, {"Debit/Credit", "0"}};

const std::map<int, StateReport>& reports() {
    static const std::map<int, StateReport> t = [] {
        std::map<int, StateReport> m;
        // The states whose form needs only the account and the three amounts.
        for (int r : {1, 8, 9, 12, 22, 27, 29, 42, 43, 47, 48, 49, 51, 52}) m[r] = {kPlain, ShowSSN | ExcelOnly};
        m[43].flags = ShowSSN;  // Tennessee has a file of its own
        m[2] = {kPlain, ShowSSN | SetCodes, "01", "UITAX"};
        m[3] = {{{"Account No.", ACCT},
                 {"7. Amt Due Previous Qtrs", "0"},
                 {"8. Amt Credit Previous Qtrs", "0"},
                 {"Interest Due", "0"},
                 {"Penalty", "0"},
                 {"12. Remittance", "0"},
                 {"Penalty Due", "0"},
                 {"Debit/Credit", "0"}},
                ShowSSN};
        m[4] = {{{"Account No.", ACCT},
                 {"5. Interest Due", "0"},
                 {"6. Late Penalty", "0"},
                 {"7. Training Tax", "0"},
                 {"9. Credit Balance", "0"},
                 {"10. Amount Paid", "0"}},
                SetCodes,
                "04",
                "UITAX"};
        m[5] = {{{"Account No.", ACCT},
                 {"Wage Plan Code"},
                 {"B. Voluntary Plan", "", "YesNo"},
                 {"C. No Payroll", "", "YesNo"},
                 {"D. Out of Business", "", "YesNo"},
                 {"NO PIT", "", "YesNo"},
                 {"Additional Fed Id 1"},
                 {"Additional Fed Id 2"},
                 {"A: No wages paid this year", "", "YesNo"},
                 {"B: Out of Business Date"},
                 {"Contributions and Withholdings", "0"},
                 {"Employment Training Tax"},
                 {"Disability"}}};
        m[6] = {{{"1. Account No.", ACCT},
                 {"5. Corrected Federal Id"},
                 {"6. Change of Address", "", "YesNo"},
                 {"6. Status Change", "", "YesNo"},
                 {"7. UITR", "", "YesNo"},
                 {"7. Media", "", "YesNo"},
                 {"12. Surcharge", ".0000"},
                 {"13. Interest Due", "0"},
                 {"14. Penalty Due", "0"},
                 {"15. Debit/Credit", "0"},
                 {"Preparer", CONTACT},
                 {"Preparer Phone", PHONE},
                 {"Officer Phone"},
                 {"Date Completed"},
                 {"16. Amount Due", "0"},
                 {"Seasonal Wages", "", "chkbox"}}};
        m[7] = {{{"Account No.", ACCT},
                 {"Employment Type", "", "Employ"},
                 {"Remittance Amount", "0"},
                 {"Interest Due", "0"},
                 {"Penalty Due", "0"},
                 {"Debit/Credit", "0"}},
                ShowSSN};
        m[10] = {{{"Account No.", ACCT},
                  {"Employer FEIN", FEDID},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Contact Name"},
                  {"Contact Phone"},
                  {"Contact Email"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[11] = {{{"GDOL Account No.", ACCT},
                  {"6. Admin Assessment Rate", ".0008"},
                  {"7. Interest on Lines 5 and 6", "0"},
                  {"8. Late Penalty", "0"},
                  {"9. Balance as Of", "0"}}};
        m[13] = {{{"Reporting Unit No.", "0001"},
                  {"7. Interest Due", "0"},
                  {"8. Penalty Due", "0"},
                  {"10. Amount Due from Previous Qtr.", "0"},
                  {"11. Credit Due from Previous Qtr.", "0"},
                  {"12. Amount Paid", "0"},
                  {"14. Account No.", ACCT},
                  {"14. Surcharge Rate", "0"},
                  {"15. Payroll Reporting By", "", "IAReporting"},
                  {"23. County No."},
                  {"24. Bonus, Severance, etc. Pay", "0"},
                  {"25 - 1. Seasonal Change", "", "chkbox"},
                  {"25 - 2. Labor Dispute", "", "chkbox"},
                  {"25 - 3. Layoff", "", "chkbox"},
                  {"25 - 4. Recall", "", "chkbox"},
                  {"25 - 5. Worksite Opening", "", "chkbox"},
                  {"25 - 6. Worksite Closing", "", "chkbox"},
                  {"14. Reserve Fund Rate", "0"}}};
        m[14] = {kPlain, ShowSSN};
        m[15] = {{{"Account No.", ACCT},
                  {"6a. Late Payment", "0"},
                  {"6b. Penalty", "0"},
                  {"6c. Underpayment", "0"},
                  {"6d. Overpayment", "0"},
                  {"Interest Date"},
                  {"Penalty Date"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[16] = {{{"Account No.", ACCT},
                  {"Contact Name", CONTACT},
                  {"Contact Phone", PHONE},
                  {"Location No.", "   "},
                  {"Seasonal Indicator"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[17] = {{{"2. Account No.", ACCT},
                  {"16. Over Payment", "0"},
                  {"17. Late Filing Penalty", "0"},
                  {"18. Interest on Late Payment", "0"},
                  {"19. Prior Amt Due", "0"},
                  {"Preparer", CONTACT},
                  {"Preparer Phone", PHONE},
                  {"Date Completed"},
                  {ICESA_SUFFIX_EMPLOY}}};
        m[18] = {{{"Account No.", ACCT},
                  {"Employer Suffix"},
                  {"Contact", CONTACT},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"},
                  {"Surcharge Rate(%)", "0.075"}},
                 ShowSSN};
        m[19] = {{{"Account No.", ACCT},
                  {"12. Overpayment / Delinquency", "0"},
                  {"13. Remittance", "0"},
                  {"Contact Name"},
                  {"Contact Phone"},
                  {"Terminating Business", "", "YesNo"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"},
                  {"Multiple County Industry", "", "YesNo"},
                  {"Multiple Worksite w/BLS 3020", "", "YesNo"},
                  {"Multiple Worksite in lieu of BLS 3020", "", "YesNo"},
                  {"Electronic Funds Transfer", "", "YesNo"},
                  {"Multi-state Emlpoyees", "", "YesNo"}},
                 ShowSSN,
                 "",
                 "",
                 "A Job Title and Wage Rate is required for all employees when electronic filing!"};
        m[20] = {{{"Account No.", ACCT},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"},
                  {ICESA_CONTACT}},
                 ShowSSN};
        m[21] = {kPlain, ShowSSN};
        m[23] = {{{"Account No.", ACCT},
                  {"Prior Account Balance", "0"},
                  {"Phone"},
                  {"Final Report?", "", "chkbox"},
                  {"Title"},
                  {"Multi-Unit"}}};
        m[24] = {{{"Account No.", ACCT},
                  {"Plant Code", "0000"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[25] = {{{"2. Account No.", ACCT},
                  {"8. Interest Assessment", "0"},
                  {"9. Interest Charges", "0"},
                  {"10. Late Penalty Charges", "0"},
                  {"11. Outstanding Amount", "0"},
                  {"12. Adjustment", "0"},
                  {W2_YEAR}},
                 SetCodes,
                 "29",
                 ""};
        m[26] = {{{"Account No.", ACCT}, {"Interest Due", "0"}, {"Penalty Due", "0"}, {"Debit/Credit", "0"}, {W2_YEAR}},
                 ShowSSN | SetCodes,
                 "28",
                 ""};
        m[28] = {{{"Account No.", ACCT},
                  {"6. Interest", "0"},
                  {"7. Penalty-Late Filing", "0"},
                  {"8. Penalty Late Payment", "0"},
                  {"Seasonal Indicator"},
                  {"Remitter Number", "999996"}}};
        m[30] = {{{"1. Account No.", ACCT},
                  {"5. Contribution %", "0"},
                  {"6. SUIT Rate", "0"},
                  {"9. Over Payment", "0"},
                  {"10. Adjustment", "0"},
                  {"Date Completed"},
                  {"Preparer", CONTACT},
                  {"Preparer Phone", PHONE}},
                 ExcelOnly};
        m[31] = {{{"Account No.", ACCT},
                  {"Administrative Contribution"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"},
                  {EFW2_SUBMITTER}},
                 ShowSSN};
        m[32] = {{{"Magnetic Authorization No."},
                  {"New Jersey TPID", "000"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[33] = {{{"Employers No.", ACCT}, {"Workers Compensation Fee", "4.30"}}};
        m[34] = {{{"Account No.", ACCT},
                  {"Submitter EIN", EIN},
                  {"Contact Name", CONTACT},
                  {"Contact Phone", PHONE},
                  {"Contact Phone Ext."},
                  {"Contact Fax"},
                  {"Contact E-mail", EMAIL},
                  {"Preparer Code", "", "Preparer"},
                  {"Terminating Business", "", "YesNo"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[35] = {{{"Account No.", ACCT},
                  {"Submitter EIN", EIN},
                  // No "User ID" row: New York's RA record has no place for
                  // one (its positions 14-216 are blank), and a row that
                  // reaches no record would only make the clerk hunt for it.
                  {"Contact Name", CONTACT},
                  {"Contact Phone", PHONE},
                  {"Contact Phone Ext."},
                  {"Contact Fax"},
                  {"Contact E-mail", EMAIL},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[36] = {{{"Account No.", ACCT},
                  {"Title"},
                  {"Contact"},
                  {"Contact Phone"},
                  {"Extension"},
                  {"Third Party Admin Id"},
                  {"Out of State Wages", "", "YesNo"},
                  {"Credit Weeks", "13"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[37] = {{{"11. Interest", "0"},
                  {"12. 10% Penalty", "0"},
                  {"13. $100.00 Penalty", "0"},
                  {"14. Amt Due From Previous", "0"},
                  {"15. Credit Due From Previous", "0"},
                  {"18. OK Account No", ACCT},
                  {"23. Tape/Disk", "", "YesNo"},
                  {"Title"},
                  {"Phone"},
                  {"Date"}}};
        m[38] = {kPlain, ShowSSN};
        m[39] = {{{"Account No.", ACCT},
                  {"Check Digit"},
                  {"Contact"},
                  {"Contact Email"},
                  {"Contact Phone"},
                  {"Contact Extension"},
                  {"Title"},
                  {"Date"},
                  {"Phone"},
                  {"Preparer", CONTACT},
                  {"7. Interest", "0"},
                  {"8. Penalty Due", "0"},
                  {"11. Paper", "", "YesNo"},
                  {"11. Magnetic Media", "", "YesNo"},
                  {"Credit Weeks", "13"},
                  {"3. Employee Contributions", "0"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN | ReportAdjust};
        m[40] = {{{"Account No.", ACCT},
                  {"Weeks Worked", "13"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[41] = {{{"Account No.", ACCT},
                  {EFW2_SUBMITTER},
                  {"Tax Year", PROGRAMYEAR},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"},
                  {"Contingency Assessment"}},
                 ShowSSN};
        m[44] = {{{"Account No.", ACCT},
                  {"County Code"},
                  {ICESA_CONTACT},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        m[45] = {kPlain, ShowSSN};
        m[46] = {{{"Account No.", ACCT},
                  {"5. Tax Overpayment", "0"},
                  {"6. Interest on Tax", "0"},
                  {"7. Penalty", "0"},
                  {"9. Total Due"},
                  {"Industry"},
                  {"Area"},
                  {"Title"},
                  {"Date"},
                  {"Employers Phone"},
                  {"Bookeepers Phone", PHONE},
                  {W2_YEAR}},
                 ClearFormats | SetCodes,
                 "",
                 "B"};
        m[50] = {{{"Account No.", ACCT},
                  {"Contact Phone"},
                  {"Computer Manufacturer"},
                  {"Interest Due", "0"},
                  {"Penalty Due", "0"},
                  {"Debit/Credit", "0"}},
                 ShowSSN};
        return m;
    }();
    return t;
}

}  // namespace

bool HasStateReport(int report) { return reports().count(report) != 0; }

void Board::applyStateRows(int report) {
    auto it = reports().find(report);
    if (it == reports().end()) return;
    const StateReport& setup = it->second;
    auto valueOf = [this](const std::string& v) -> std::string {
        if (v.empty() || v[0] != '$') return v;
        if (v == ACCT) return StateAccountNo;
        if (v == CONTACT) return submitter.SubmitterContact;
        if (v == PHONE) return submitter.SubmitterPhone;
        if (v == EIN) return submitter.SubmitterEIN;
        if (v == PIN) return submitter.SubmitterPIN;
        if (v == EMAIL) return submitter.SubmitterEmail;
        if (v == FEDID) {
            // The employer values are read on the first Process or Export of
            // a run; a report chosen before that must not show an empty id.
            LoadCompanyInfo();
            return Trim(employer.EmployerFedId);
        }
        // The year of the quarter: its file carries the year it reports.
        if (v == PROGRAMYEAR) return years::YearOf(txtYear.text) ? Trim(txtYear.text) : DefaultTaxYear();
        return v;
    };
    for (const Row& r : setup.rows) {
        const std::string caption = r.caption;
        if (caption == W2_YEAR) AddW2SubmitterRows(false);
        else if (caption == EFW2_SUBMITTER) AddEFW2SubmitterRows(true);
        else if (caption == ICESA_CONTACT) AddICESARows(true, false, false, false, false, false);
        else if (caption == ICESA_SUFFIX_EMPLOY) AddICESARows(false, true, true, false, false, false);
        else AddParamRow(veRpt, caption, valueOf(r.value), r.kind);
    }
    cboReport.items = {"Generic"};
    if (report == 35) cboReport.items.push_back("Local Summary");
    cboReport.itemIndex = 0;
    chkElecFile.visible = true;
    chkSSN.visible = (setup.flags & ShowSSN) != 0;
    chkSSN.checked = false;
    lblExcel.visible = (setup.flags & ExcelOnly) != 0;
    if (setup.flags & ClearFormats) UseEFW2Format = UseICESAFormat = false;
    if (setup.flags & SetCodes) {
        StateNumCode = setup.stateNumCode;
        TaxEntityCode = setup.taxEntityCode;
    }
    ShowReportAdjust = (setup.flags & ReportAdjust) != 0;
    if (setup.message) ui.showMessage(MessageKind::Information, setup.message);
}

}  // namespace taxloom
