#include "mainwindow/ProcessDrivers.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "mainwindow/QuarterOfBoard.h"
#include "mainwindow/StateWageBase.h"
#include "platform/db/Query.h"
#include "platform/shell/Utf8.h"
#include "reports/w2/W2DataBuild.h"
#include "reports/w2/W2SumsAhead.h"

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

// The checks of the rows that only the state's electronic file carries; an
// empty text when they pass, else the message and the row to go to.
std::pair<std::string, std::string> stateFileRowProblem(Board& b) {
    const int report = b.CurrentReport;
    const std::string account = b.GetParamValue("Account No.");
    if (report == kCA && b.GetParamValue("Wage Plan Code").empty())
        return {
            "You must enter a Wage Plan Code! See Help for details. Also, the account number should be in "
            "the following format 123-4567-8",
            ""};
    if (report == kIL && characters(account) != 7) return {"The Account No. can only be 7 characters!", "veRpt"};
    if (report == kKY && characters(account) != 6)
        return {"The account no. needs to be 6 characters and NOT include the leading 00!", "veRpt"};
    if (report == kLA && characters(account) != 7)
        return {"The account no. is required and needs to be 7 characters!", "veRpt"};
    if (report == kPA && characters(account) != 7)
        return {
            "The Account No. must be seven (7) digits. The Employer Account Number should have no hyphen, "
            "no R or M indicators and no check digits. Do not drop the leading zero, if applicable.",
            "veRpt"};
    if (report == kTX && b.GetParamValue("County Code").empty()) return {"You must enter a county code!", "veRpt"};
    return {};
}

// Checks of the state's own rules that the printed report needs too; each
// clears the status line and restores the cursor before its message. The
// rows only the electronic file carries are checked at Export
// (CheckStateFileRows), so that printing the quarter asks for none of them.
bool stateCheckFails(Board& b) {
    const bool electronic = b.chkElecFile.checked;
    const int report = b.CurrentReport;
    auto fail = [&](const std::string& message, const std::string& focus) {
        b.ShowStatus("");
        b.ui.setBusy(false);
        return failed(b, message, focus);
    };
    const std::string account = b.GetParamValue("Account No.");
    // Illinois' file takes the account as typed in its row.
    if (report == kIL && electronic) b.StateAccountNo = account;
    if (report == kNC) {
        const std::string seasonal = b.GetParamValue("Seasonal Indicator");
        if (seasonal != "N" && seasonal != "S")
            return fail(
                "You must have Seasonal Indicator. Enter N if you are not a seasonal employer and S if you "
                "are.",
                "veRpt");
    }
    if (report == kUT) {
        if (characters(account) > 10) return fail("The Account No. can only be 10 characters or less.", "veRpt");
        b.StateAccountNo = account;
    }
    return false;
}

bool isFourDigitYear(const std::string& text) {
    if (text.size() != 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Empty when the imported payroll has a line of the report's state (of any
// state with "Ignore State") dated in the quarter; otherwise the message
// that says so and which years the loaded payroll covers, so that a year
// typed wrong, or data of another year, is seen before an empty report is.
std::string noPayrollInQuarter(Board& b, int quarter, const std::string& year) {
    namespace chr = std::chrono;
    const int y = std::stoi(year);
    // New York's fourth quarter reports the wages of the whole year.
    const unsigned firstMonth = b.CurrentReport == kNY && quarter == 3 ? 1 : static_cast<unsigned>(quarter) * 3 + 1;
    const unsigned lastMonth = static_cast<unsigned>(quarter) * 3 + 3;
    const chr::year_month_day first{chr::year{y}, chr::month{firstMonth}, chr::day{1}};
    const chr::year_month_day last{chr::year_month_day_last{chr::year{y}, chr::month_day_last{chr::month{lastMonth}}}};
    const bool byState = !b.chkIgnore.checked;
    std::string where = "WHERE TrxDt BETWEEN ? AND ?";
    std::vector<db::Value> params = {SQLDateText(first), SQLDateText(last)};
    if (byState) {
        where += "\n  AND State = ?";
        params.emplace_back(b.CurrentState);
    }
    if (db::scalar(b.dbMain, "SELECT EXISTS (SELECT 1\nFROM QBPayroll\n" + where + ")", params).asBool()) return {};

    static const char* const ordinal[] = {"1st", "2nd", "3rd", "4th"};
    const std::string name = b.CurrentStateName.empty() ? b.CurrentState : b.CurrentStateName;
    std::string message = "No payroll data" + (byState ? " for " + name : std::string()) + " in the " +
                          ordinal[quarter] + " quarter of " + year + "; ";
    db::Query q(b.dbMain);
    q.setSql(std::string(R"(SELECT min(substr(TrxDt, 1, 4)) AS First, max(substr(TrxDt, 1, 4)) AS Last
FROM QBPayroll)") +
             (byState ? "\nWHERE State = ?" : ""));
    if (byState) q.bindAll({b.CurrentState});
    q.open();
    const db::Value from = q.fieldByName("First"), to = q.fieldByName("Last");
    q.close();
    if (from.isNull())
        message += byState ? "no payroll data of " + name + " is loaded." : std::string("no payroll data is loaded.");
    else if (from.asString() == to.asString()) message += "the data loaded is of " + from.asString() + ".";
    else message += "the data loaded is of " + from.asString() + " to " + to.asString() + ".";
    return message;
}

}  // namespace

bool CheckStateFileRows(Board& b) {
    const auto [message, focus] = stateFileRowProblem(b);
    if (message.empty()) return true;
    b.focusRequest = focus;
    b.ui.showMessage(MessageKind::Error, message);
    return false;
}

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
    // The wage base of the year processed: the year's published one, else
    // the employer's Limit, unless the user typed it. Without any, the
    // excess of every employee would be unknown.
    if (b.wageBaseFrom != Board::WageBaseFrom::Typed) ShowWageBaseNote(b, FillStateWageBase(b, year));
    if (b.wageBaseFrom == Board::WageBaseFrom::Typed) ShowWageBaseNote(b, "");
    if (Trim(b.txtExcess.text).empty()) {
        failed(b, NoStateWageBaseMessage(b, year), "txtExcess");
        return;
    }
    if (Trim(b.txtRate.text).empty()) {
        failed(b, "You must enter a valid rate!", "txtRate");
        return;
    }
    if (stateCheckFails(b)) return;
    // A year that is no number fails in the computation, with its own message.
    if (isFourDigitYear(year)) {
        const std::string none = noPayrollInQuarter(b, b.cboQtr.itemIndex, year);
        if (!none.empty()) {
            // An empty report must not be printed or filed, nor its rows edited.
            b.btnPrint.enabled = false;
            b.PayrollData1.enabled = false;
            failed(b, none, "txtYear");
            return;
        }
    }

    b.ShowStatus("Processing Data. This may take a few minutes...");
    b.ui.setBusy(true);
    b.ui.processEvents();
    // The quarter's computation, then its W-2 data.
    ProgressSteps progress(b.ui, CalcUnempWagesSteps(b.cboQtr.itemIndex + 1) + 1);

    // The computation and the W-2 data of the quarter stand or fall
    // together; the board shows the quarter only once both stand.
    static const char* first[] = {"1/1/", "4/1/", "7/1/", "10/1/"};
    static const char* last[] = {"3/31/", "6/30/", "9/30/", "12/31/"};
    const int q = b.cboQtr.itemIndex;
    std::string from = first[q] + year, to = last[q] + year;
    if (b.CurrentReport == kNY && q == 3) from = "1/1/" + year;
    // The W-2 data's sums are read beside the quarter's computation, which
    // does not change what they are read from (where it does, the build
    // reads them again).
    W2SumsAhead w2Sums(b.dbMain, from, to, b.CurrentState);
    QuarterResult quarter;
    try {
        db::Database::Transaction tx(b.dbMain);
        quarter = CalcUnempWages(b, QuarterRequestOf(b), &progress);

        // Social Security wages of the quarter's W-2 data are capped at the
        // base of the year processed.
        const auto taxYear = years::YearOf(year);
        const std::string wageBase = taxYear ? SSWageBaseOfYear(*taxYear) : std::string();
        if (wageBase.empty())
            throw std::runtime_error("The Social Security wage base of " + year +
                                     " is not in the year rules; they hold the years " +
                                     years::YearsText(years::W2Years()) + ".");
        b.ShowStatus("Processing Data - W-2 data of the quarter...");
        progress.advance();
        BuildW2Data(b.dbMain, from, to, b.CurrentState, wageBase, &w2Sums);
        tx.commit();
    } catch (...) {
        b.ui.setBusy(false);
        throw;
    }
    ShowQuarterResult(b, quarter);

    progress.finish();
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
    const std::vector<std::string> negative = NegativeQuarterWages(b.dbMain, b.cboQtr.itemIndex + 1);
    if (!negative.empty()) {
        std::string names;
        for (const auto& n : negative) names += "\n" + n;
        b.ui.showMessage(MessageKind::Warning,
                         "These employees have negative unemployment wages in this quarter and are not on the "
                         "report or in its totals:" +
                             names +
                             "\nCorrect their wages, or the report of the quarter in which the wages were paid.");
    }
}

void InstallQuarterlyProcessing(Board& b) {
    b.hooks.ProcessUnemployment = ProcessUnemployment;
    b.hooks.CheckStateFile = CheckStateFileRows;
}

}  // namespace taxloom
