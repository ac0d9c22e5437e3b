#include "reports/quarterly/ProcessDrivers.h"

#include <string>
#include <string_view>

#include "datastore/Values.h"
#include "mainwindow/Board.h"
#include "platform/shell/Utf8.h"
#include "reports/quarterly/QuarterlyUI.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom {

namespace {

size_t characters(const std::string& text) { return shell::utf8ToUtf32(text).size(); }

// Report numbers of the states with checks of their own.
enum : int { kCA = 5, kIL = 15, kKY = 18, kLA = 19, kNC = 28, kNY = 35, kPA = 39, kTX = 44, kUT = 45 };

bool failed(Board& b, const std::string& message, const std::string& focus) {
    b.UnempProcessFailed = true;
    b.focusRequest = focus;
    b.ui.showMessage(MessageKind::Error, message);
    return true;
}

// Checks of the state's own rules; each clears the status line and restores
// the cursor before its message.
bool stateCheckFails(Board& b) {
    const bool electronic = b.chkElecFile.checked;
    const int report = b.CurrentReport;
    auto fail = [&](const std::string& message, const std::string& focus) {
        b.ShowStatus("");
        b.ui.setBusy(false);
        return failed(b, message, focus);
    };
    const std::string account = b.GetParamValue("Account No.");
    if (report == kCA && electronic && b.GetParamValue("Wage Plan Code").empty())
        return fail("You must enter a Wage Plan Code! See Help for details. Also, the account number should be in "
                    "the following format 123-4567-8",
                    "");
    if (report == kIL && electronic) {
        if (characters(account) != 7) return fail("The Account No. can only be 7 characters!", "veRpt");
        b.StateAccountNo = account;
    }
    if (report == kKY && electronic && characters(account) != 6)
        return fail("The account no. needs to be 6 characters and NOT include the leading 00!", "veRpt");
    if (report == kLA && electronic && characters(account) != 7)
        return fail("The account no. is required and needs to be 7 characters!", "veRpt");
    if (report == kNC) {
        const std::string seasonal = b.GetParamValue("Seasonal Indicator");
        if (seasonal != "N" && seasonal != "S")
            return fail("You must have Seasonal Indicator. Enter N if you are not a seasonal employer and S if you "
                        "are.",
                        "veRpt");
    }
    if (report == kPA && electronic && characters(account) != 7)
        return fail("The Account No. must be seven (7) digits. The Employer Account Number should have no hyphen, "
                    "no R or M indicators and no check digits. Do not drop the leading zero, if applicable.",
                    "veRpt");
    if (report == kTX && electronic && b.GetParamValue("County Code").empty())
        return fail("You must enter a county code!", "veRpt");
    if (report == kUT) {
        if (characters(account) > 10) return fail("The Account No. can only be 10 characters or less.", "veRpt");
        b.StateAccountNo = account;
    }
    return false;
}

}  // namespace

void ProcessUnemployment(Board& b) {
    b.UnempProcessFailed = false;

    // Checks of the period and the rate.
    if (b.cboQtr.itemIndex < 0 || b.cboQtr.itemIndex > 3) {
        failed(b, "You must select a quarter!", "cboQtr");
        return;
    }
    const std::string year = Trim(b.txtYear.text);
    if (year.empty()) {
        failed(b, "You must enter a valid year!", "txtYear");
        return;
    }
    if (Trim(b.txtRate.text).empty()) {
        failed(b, "You must enter a valid rate!", "txtRate");
        return;
    }
    if (stateCheckFails(b)) return;

    b.ShowStatus("Processing Data. This may take a few minutes...");
    b.ui.setBusy(true);
    b.ui.processEvents();

    // The computation and the W-2 data of the quarter stand or fall together.
    const QuarterTotals savedTotals = b.qtr;
    const std::string savedMo[3] = {b.txtMo1.text, b.txtMo2.text, b.txtMo3.text};
    const bool savedEdited = b.MonthCountsEdited;
    try {
        db::Database::Transaction tx(b.dbMain);
        CalcUnempWages(b);

        static const char* first[] = {"1/1/", "4/1/", "7/1/", "10/1/"};
        static const char* last[] = {"3/31/", "6/30/", "9/30/", "12/31/"};
        const int q = b.cboQtr.itemIndex;
        std::string from = first[q] + year, to = last[q] + year;
        if (b.CurrentReport == kNY && q == 3) from = "1/1/" + year;
        const std::string& wageBase =
            b.version.CurrentWageBase.empty() ? b.version.SSWageBase : b.version.CurrentWageBase;
        BuildW2Data(b.dbMain, from, to, b.CurrentState, wageBase);
        tx.commit();
    } catch (...) {
        b.qtr = savedTotals;
        b.txtMo1.text = savedMo[0];
        b.txtMo2.text = savedMo[1];
        b.txtMo3.text = savedMo[2];
        b.MonthCountsEdited = savedEdited;
        b.ui.setBusy(false);
        throw;
    }

    b.ui.processEvents();
    b.ShowStatus("Select print options and click print to preview the report(s)");
    b.btnPrint.enabled = true;
    b.cboReport.enabled = true;
    b.chkHeader1.enabled = true;
    b.chkHeader2.enabled = true;
    b.chkPaper.enabled = true;
    b.PayrollData1.enabled = true;
    b.ui.setBusy(false);

    // Negative wages cannot be reported on a wage line: such an employee is
    // left off the report and its totals, which the user must know.
    const std::vector<std::string> negative = NegativeQuarterWages(b, b.cboQtr.itemIndex + 1);
    if (!negative.empty()) {
        std::string names;
        for (const auto& n : negative) names += "\n" + n;
        b.ui.showMessage(MessageKind::Warning,
                         "These employees have negative unemployment wages in this quarter and are not on the "
                         "report or in its totals:" + names +
                         "\nCorrect their wages, or the report of the quarter in which the wages were paid.");
    }
}

void InstallQuarterlyProcessing(Board& b) { b.hooks.ProcessUnemployment = ProcessUnemployment; }

}  // namespace taxloom
