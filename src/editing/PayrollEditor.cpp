#include "editing/PayrollEditor.h"

#include <charconv>
#include <exception>

#include "datastore/EditorBinding.h"
#include "datastore/Values.h"
#include "platform/db/Query.h"
#include "mainwindow/QuarterOfBoard.h"

namespace taxloom {

namespace {

Currency toCurrency(const std::string& text) {
    std::string t = Trim(text);
    auto c = Currency::parse(t);
    if (!c) throw ConversionError("\"" + text + "\" is not an amount: type it as a number such as 1234.56.");
    return *c;
}

std::string itemText(const rUitr& r) { return r.LastName + ", " + r.FirstName; }

}  // namespace

void UitrExcess(const Currency (&a)[4], const Currency& base, Currency (&x)[4]) {
    const Currency zero;
    Currency y = a[0];
    x[0] = y > base ? y - base : zero;
    for (int q = 1; q < 4; ++q) {
        y = y + a[q];
        if (x[q - 1] > zero) x[q] = a[q];
        else if (x[q - 1] < zero) x[q] = zero;
        else if (!(y > base)) x[q] = zero;
        else x[q] = a[q] >= y - base ? y - base : a[q];
    }
}

PayrollEditor::PayrollEditor(Board& b) : board(b) {
    chkCalc.checked = true;
    btnSave.enabled = false;
}

namespace {

// "XXX-XX-6789": the last four digits, as the printed reports mask it.
std::string maskedSSN(const std::string& ssn) {
    std::string digits;
    for (char c : ssn)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return {};
    return "XXX-XX-" + (digits.size() > 4 ? digits.substr(digits.size() - 4) : digits);
}

// The tables keep withholding as the payroll does, negative; the box shows
// the amount the forms show, positive, and a typed amount is withheld.
Currency shownWithholding(Currency stored) { return Currency() - stored; }
Currency storedWithholding(Currency typed) { return Currency() - typed; }

}  // namespace

bool PayrollEditor::FormCreate() {
    chkSeeSSN.text = "See Complete SSN";
    chkSeeSSN.checked = board.chkSSN.checked;
    // The mark reaches a filing file only as Colorado's seasonal wages; for
    // the other states the box would change nothing, so it is not shown.
    chkGfield.text = "Seasonal Wages";
    chkGfield.visible = board.CurrentReport == 6;
    // The rows are one quarter of one state: with the W-2, the 1099 or no
    // quarter chosen, closing would carry some other quarter's wages into
    // the W-2 rows.
    const int qi = board.cboQtr.itemIndex;
    if (!board.ReportIsUnemployment || qi < 0 || qi > 3) {
        board.ui.showMessage(MessageKind::Information,
                             "Payroll Data edits the quarter of a state report. Choose the state and the quarter, "
                             "click Process, then open Payroll Data.");
        return false;
    }
    quarter_ = qi;
    MaxUitrId = db::scalar(board.dbMain, "SELECT MAX(Id) AS MaxId FROM UITR").asInt();
    // The withholding shown is the quarter's detail-line withholding; UITR's
    // own column is rewritten from it on closing after an edit, so opening
    // leaves the table untouched.
    db::Query q(board.dbMain);
    q.setSql(R"(SELECT DISTINCT u.Id, u.SSN, u.FirstName, u.MI, u.LastName,
  u.Amt1, u.Excess1, u.Amt2, u.Excess2, u.Amt3, u.Excess3, u.Amt4, u.Excess4,
  u.Weeks, u.JobTitle, u.Rate, u.Mo1, u.Mo2, u.Mo3, u.Hours, u.Gfield, p.WithHold
FROM UITR u
JOIN Page2 p ON u.Id = p.Id
ORDER BY u.LastName, u.FirstName)");
    q.open();
    if (q.isEmpty()) {
        board.ui.showMessage(MessageKind::Information, "No records found! Has the Process button been clicked yet?");
        return false;
    }
    UitrRows.clear();
    lstStaffItems.clear();
    for (const auto& row : q.rows()) {
        rUitr r;
        r.Id = row["Id"].asInt();
        r.SSN = VarTrimOrBlank(row["SSN"]);
        r.FirstName = VarTrimOrBlank(row["FirstName"]);
        r.MI = VarTrimOrBlank(row["MI"]);
        r.LastName = VarTrimOrBlank(row["LastName"]);
        r.Weeks = VarTrimOrBlank(row["Weeks"]);
        for (int i = 0; i < 4; ++i) {
            r.Amt[i] = row["Amt" + std::to_string(i + 1)].asCurrency();
            r.Excess[i] = row["Excess" + std::to_string(i + 1)].asCurrency();
        }
        r.WithHold = row["WithHold"].asCurrency();
        r.Gfield = row["Gfield"].asBool();
        r.Mo1 = static_cast<int>(row["Mo1"].asInt());
        r.Mo2 = static_cast<int>(row["Mo2"].asInt());
        r.Mo3 = static_cast<int>(row["Mo3"].asInt());
        r.Hours = row["Hours"].asCurrency();
        if (!row["JobTitle"].isNull()) r.Title = row["JobTitle"].asString();
        if (!row["Rate"].isNull()) {
            auto rate = Currency::parse(Trim(row["Rate"].asString()));
            r.HourRate = rate.value_or(Currency());
        }
        UitrRows.push_back(r);
        lstStaffItems.push_back({itemText(r), static_cast<int>(UitrRows.size() - 1)});
    }
    NewUitrRow = false;
    loadedRows_ = UitrRows;
    return true;
}

void PayrollEditor::showRow(const rUitr& r) {
    txtId.text = std::to_string(r.Id);
    txtSSN.text = ssnShown() ? r.SSN : maskedSSN(r.SSN);
    txtFirst.text = r.FirstName;
    txtMI.text = r.MI;
    txtLast.text = r.LastName;
    Currency ta, tx;
    for (int i = 0; i < 4; ++i) {
        txtAmt[i].text = r.Amt[i].toString(2);
        txtExcess[i].text = r.Excess[i].toString(2);
        ta = ta + r.Amt[i];
        tx = tx + r.Excess[i];
    }
    txtTtlAmt.text = ta.toString(2);
    txtTtlExcess.text = tx.toString(2);
    txtWeeks.text = r.Weeks;
    txtWithHold.text = shownWithholding(r.WithHold).toString(2);
    txtTitle.text = r.Title;
    txtHourRate.text = r.HourRate.toString(2);
    chkGfield.checked = r.Gfield;
    chkMo1.checked = r.Mo1 == 1;
    chkMo2.checked = r.Mo2 == 1;
    chkMo3.checked = r.Mo3 == 1;
}

void PayrollEditor::lstStaffClick(int index) {
    if (index < 0 || index >= static_cast<int>(lstStaffItems.size())) return;
    lstStaffIndex = index;
    CurrentUitrRow = lstStaffItems[static_cast<size_t>(index)].row;
    showRow(UitrRows[static_cast<size_t>(CurrentUitrRow)]);
}

void PayrollEditor::txtLastExit() {
    if (rowShown()) UitrRows[CurrentUitrRow].LastName = txtLast.text;
}
void PayrollEditor::txtFirstExit() {
    if (rowShown()) UitrRows[CurrentUitrRow].FirstName = txtFirst.text;
}
void PayrollEditor::txtMIExit() {
    if (rowShown()) UitrRows[CurrentUitrRow].MI = txtMI.text;
}
void PayrollEditor::txtSSNExit() {
    // A masked box holds no SSN to keep.
    if (rowShown() && ssnShown()) UitrRows[CurrentUitrRow].SSN = txtSSN.text;
}

void PayrollEditor::chkSeeSSNClick() {
    if (rowShown() && !NewUitrRow) showRow(UitrRows[static_cast<size_t>(CurrentUitrRow)]);
}
void PayrollEditor::txtTitleExit() {
    if (rowShown()) UitrRows[CurrentUitrRow].Title = txtTitle.text;
}
void PayrollEditor::txtWeeksExit() {
    if (rowShown()) UitrRows[CurrentUitrRow].Weeks = txtWeeks.text;
}

void PayrollEditor::txtHourRateExit() {
    if (!rowShown()) return;
    // An emptied box reads as 0, as the box of a new row starts.
    Currency c = Trim(txtHourRate.text).empty() ? Currency() : toCurrency(txtHourRate.text);
    UitrRows[CurrentUitrRow].HourRate = c;
}

void PayrollEditor::txtWithHoldExit() {
    if (!rowShown() || Trim(txtWithHold.text).empty()) return;
    UitrRows[CurrentUitrRow].WithHold = storedWithholding(toCurrency(txtWithHold.text));
}

void PayrollEditor::chkGfieldExit() {
    if (rowShown()) UitrRows[CurrentUitrRow].Gfield = chkGfield.checked;
}

void PayrollEditor::chkMoExit(int month) {
    if (!rowShown()) return;
    auto& r = UitrRows[CurrentUitrRow];
    if (month == 1) r.Mo1 = chkMo1.checked ? 1 : 0;
    if (month == 2) r.Mo2 = chkMo2.checked ? 1 : 0;
    if (month == 3) r.Mo3 = chkMo3.checked ? 1 : 0;
}

void PayrollEditor::txtAmtExit(int quarter) {
    if (!rowShown() || quarter < 1 || quarter > 4) return;
    if (Trim(txtAmt[quarter - 1].text).empty()) txtAmt[quarter - 1].text = "0.00";
    CalcUitrExcess(CurrentUitrRow);
}

void PayrollEditor::CalcUitrExcess(int row) {
    if (row < 0 || row >= static_cast<int>(UitrRows.size())) return;
    Currency a[4], x[4];
    for (int i = 0; i < 4; ++i) a[i] = toCurrency(txtAmt[i].text);  // throws before anything changes
    if (chkCalc.checked) UitrExcess(a, board.qtr.UIWageBase, x);
    Currency ta, tx;
    // Amounts show with their two decimals, as on the printed report.
    for (int i = 0; i < 4; ++i) {
        txtAmt[i].text = a[i].toString(2);
        txtExcess[i].text = x[i].toString(2);
        ta = ta + a[i];
        tx = tx + x[i];
    }
    txtTtlAmt.text = ta.toString(2);
    txtTtlExcess.text = tx.toString(2);
    auto& r = UitrRows[static_cast<size_t>(row)];
    for (int i = 0; i < 4; ++i) {
        r.Amt[i] = a[i];
        r.Excess[i] = x[i];
    }
}

void PayrollEditor::ClearEmployeeFields() {
    for (Control* c : {&txtId, &txtLast, &txtFirst, &txtMI, &txtSSN, &txtWeeks, &txtTitle}) c->text.clear();
    for (int i = 0; i < 4; ++i) txtAmt[i].text = txtExcess[i].text = "0.00";
    txtTtlAmt.text = txtTtlExcess.text = txtHourRate.text = "0.00";
    chkGfield.checked = chkMo1.checked = chkMo2.checked = chkMo3.checked = false;
}

void PayrollEditor::setListEnabled(bool on) {
    lstStaff.enabled = btnAdd.enabled = btnDelete.enabled = btnClose.enabled = on;
    btnSave.enabled = !on;
}

void PayrollEditor::btnAddClick() {
    ClearEmployeeFields();
    ++MaxUitrId;
    txtId.text = std::to_string(MaxUitrId);
    txtWeeks.text = board.CurrentReport == 39 ? board.GetParamValue("Credit Weeks") : "0";
    rUitr r;
    r.Id = MaxUitrId;
    UitrRows.push_back(r);
    CurrentUitrRow = static_cast<int>(UitrRows.size() - 1);
    lstStaffItems.push_back({"-- New Employee --", CurrentUitrRow});
    lstStaffIndex = static_cast<int>(lstStaffItems.size() - 1);
    NewUitrRow = true;
    setListEnabled(false);
    focusRequest = "txtLast";
}

bool PayrollEditor::btnSaveClick() {
    if (!NewUitrRow || !rowShown()) return false;
    if (Trim(txtLast.text).empty()) {
        board.ui.showMessage(MessageKind::Error, "You must enter a last name!");
        focusRequest = "txtLast";
        return false;
    }
    // Convert first, so that a bad number changes nothing.
    std::optional<Currency> withHold, rate;
    if (!Trim(txtWithHold.text).empty()) withHold = toCurrency(txtWithHold.text);
    if (!Trim(txtHourRate.text).empty()) rate = toCurrency(txtHourRate.text);
    auto& r = UitrRows[CurrentUitrRow];
    r.Id = std::stoll(txtId.text);
    r.SSN = TrimOrBlank(txtSSN.text);
    r.FirstName = TrimOrBlank(txtFirst.text);
    r.MI = TrimOrBlank(txtMI.text);
    r.LastName = TrimOrBlank(txtLast.text);
    r.Title = TrimOrBlank(txtTitle.text);
    r.Weeks = txtWeeks.text;
    if (withHold) r.WithHold = storedWithholding(*withHold);
    if (rate) r.HourRate = *rate;
    r.Del = false;
    r.Gfield = chkGfield.checked;
    r.Mo1 = chkMo1.checked ? 1 : 0;
    r.Mo2 = chkMo2.checked ? 1 : 0;
    r.Mo3 = chkMo3.checked ? 1 : 0;
    for (auto& item : lstStaffItems)
        if (item.row == CurrentUitrRow) item.text = itemText(r);
    NewUitrRow = false;
    setListEnabled(true);
    return true;
}

void PayrollEditor::btnDeleteClick() {
    if (lstStaffIndex < 0 || lstStaffIndex >= static_cast<int>(lstStaffItems.size())) {
        board.ui.showMessage(MessageKind::Information, "You must select a person from the list to delete first.");
        focusRequest = "lstStaff";
        return;
    }
    const rUitr& r = UitrRows[static_cast<size_t>(lstStaffItems[static_cast<size_t>(lstStaffIndex)].row)];
    // Nothing undoes a removal once the window closes: the user says so first.
    const std::string name = Trim(r.FirstName + " " + r.LastName);
    const std::string ssn = Trim(r.SSN);
    std::string months;
    for (auto [flag, n] : {std::pair{r.Mo1, 1}, std::pair{r.Mo2, 2}, std::pair{r.Mo3, 3}})
        if (flag == 1) months += std::string(months.empty() ? "" : ", ") + "month " + std::to_string(n);
    if (!board.ui.ask("This removes " + (name.empty() ? std::string("this employee") : name) +
                          (ssn.empty() ? "" : " (SSN " + ssn + ")") + " from the quarter's report: wages of " +
                          r.Amt[quarter_].toGeneral() + " with excess of " + r.Excess[quarter_].toGeneral() +
                          (months.empty() ? "" : ", counted as paid in " + months) +
                          ". The removal is written when the window closes and cannot be undone. Do you want to "
                          "remove this employee?",
                      DefaultAnswer::No))
        return;
    UitrRows[static_cast<size_t>(lstStaffItems[static_cast<size_t>(lstStaffIndex)].row)].Del = true;
    lstStaffItems.erase(lstStaffItems.begin() + lstStaffIndex);
    lstStaffIndex = -1;
    CurrentUitrRow = -1;
    ClearEmployeeFields();
}

bool PayrollEditor::FormClose() {
    lstStaffItems.clear();
    lstStaffIndex = -1;
    CurrentUitrRow = -1;
    ClearEmployeeFields();
    lstStaff.enabled = true;
    if (!edited()) {
        // Nothing to write back: UITR, the W-2 rows and the totals stay as
        // the last Process left them.
        UitrRows.clear();
        loadedRows_.clear();
        return true;
    }
    try {
        {
            db::Database::Transaction tx(board.dbMain);
            db::execSql(board.dbMain, "DELETE FROM UITR");
            db::Query ins(board.dbMain);
            const std::string insertSql = R"(INSERT INTO UITR
  (Id, SSN, FirstName, MI, LastName, Amt1, Excess1, Amt2, Excess2, Amt3, Excess3, Amt4, Excess4,
   Weeks, WithHold, Gfield, Mo1, Mo2, Mo3, Hours, JobTitle, Rate)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
            for (const auto& r : UitrRows) {
                if (r.Del) continue;
                Currency wh = r.WithHold > Currency() ? Currency() - r.WithHold : r.WithHold;
                ins.setSql(insertSql);
                ins.bindAll({static_cast<long long>(r.Id),
                             r.SSN,
                             r.FirstName,
                             r.MI,
                             r.LastName,
                             r.Amt[0],
                             r.Excess[0],
                             r.Amt[1],
                             r.Excess[1],
                             r.Amt[2],
                             r.Excess[2],
                             r.Amt[3],
                             r.Excess[3],
                             r.Weeks,
                             wh,
                             r.Gfield,
                             r.Mo1,
                             r.Mo2,
                             r.Mo3,
                             r.Hours,
                             r.Title,
                             r.HourRate.toGeneral()});
                ins.execSQL();
            }
            const std::string column = "Amt" + std::to_string(quarter_ + 1);
            db::execSql(board.dbMain, R"(INSERT INTO [W2-RW] (EmpKey, FedWages)
SELECT Id, 0 FROM UITR
WHERE Id NOT IN (SELECT EmpKey FROM [W2-RW] WHERE EmpKey IS NOT NULL))");
            db::execSql(board.dbMain, R"(INSERT INTO [W2-RS] (EmpKey, TaxWages)
SELECT Id, 0 FROM UITR
WHERE Id NOT IN (SELECT EmpKey FROM [W2-RS] WHERE EmpKey IS NOT NULL))");
            db::execSql(board.dbMain,
                        "UPDATE [W2-RW] SET FedWages = u." + column + "\nFROM UITR AS u\nWHERE [W2-RW].EmpKey = u.Id");
            db::execSql(board.dbMain,
                        "UPDATE [W2-RS] SET TaxWages = u." + column + "\nFROM UITR AS u\nWHERE [W2-RS].EmpKey = u.Id");
            db::Query emp(board.dbMain);
            for (const auto& r : UitrRows) {
                if (r.Del) continue;
                emp.setSql("UPDATE Employee SET JobTitle = ?, Rate = ?\nWHERE nKey = ?");
                emp.bindAll({r.Title, r.HourRate.toGeneral(), static_cast<long long>(r.Id)});
                emp.execSQL();
            }
            tx.commit();
        }
        // A removed employee is no longer among those paid in the quarter's
        // months: the counts printed and filed lose them too (a row added
        // here was never counted).
        Control* counts[3] = {&board.txtMo1, &board.txtMo2, &board.txtMo3};
        for (size_t i = 0; i < UitrRows.size() && i < loadedRows_.size(); ++i) {
            if (!UitrRows[i].Del) continue;
            const rUitr& r = loadedRows_[i];
            const int flags[3] = {r.Mo1, r.Mo2, r.Mo3};
            for (int m = 0; m < 3; ++m) {
                if (flags[m] != 1) continue;
                const std::string t = Trim(counts[m]->text);
                long long n = 0;
                auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
                if (!t.empty() && ec == std::errc() && end == t.data() + t.size() && n > 0)
                    counts[m]->text = std::to_string(n - 1);
            }
        }
        UitrRows.clear();
        loadedRows_.clear();
        CalcUITRTotals(board);
        BuildPage2(board);
    } catch (const std::exception&) {
        board.ui.showMessage(MessageKind::Error, "The new employee data was incomplete and the data did not save!");
        return false;
    }
    if (board.CurrentReport == 4) {
        bool was = board.ParamChangeSuspended;
        board.ParamChangeSuspended = true;
        Currency training = board.qtr.QtrTaxableTotal * *Decimal::parse(".001");
        board.veRpt.setValue("7. Training Tax", FormatMoneyHashDot00(training));
        Currency readBack = Currency::parse(board.veRpt.value("7. Training Tax")).value_or(Currency());
        board.veRpt.setValue("9. Credit Balance", FormatMoneyHashDot00(board.qtr.QtrContribution + readBack));
        board.ParamChangeSuspended = was;
    }
    return true;
}

}  // namespace taxloom
