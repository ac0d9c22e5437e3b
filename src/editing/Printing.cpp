#include "editing/Printing.h"

#include <cctype>

#include <map>
#include <stdexcept>
#include <utility>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "reports/file/Withholding1099.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "platform/report/DisplayFormat.h"
#include "platform/db/Database.h"

namespace taxloom {

namespace {

// The report numbers whose payroll tax report never shows interest, penalty
// or a debit/credit (California, New Mexico, Oklahoma), and Kentucky's,
// which adds its surcharge.
bool printsNoInterest(int report) { return report == 5 || report == 33 || report == 37; }
constexpr int kKentucky = 18;

std::filesystem::path& lastTemplateFile() {
    static std::filesystem::path path;
    return path;
}

void setText(report::ReportTemplate& t, const std::string& name, std::string_view value) {
    t.setVariable(name, QuotedText(value));
}

void setSum1099Vars(Board& board, report::ReportTemplate& t, ReportStatement&) {
    setText(t, "CoName", board.employer.EmployerLegalName);
}

std::map<std::string, ReportKindSetter>& kindSetters() {
    static std::map<std::string, ReportKindSetter> setters = {
        {"PayTax", SetPayTaxReportVars},
        {"1099", [](Board& b, report::ReportTemplate& t, ReportStatement&) { Set1099ReportVars(b, t); }},
        {"Sum1099", setSum1099Vars},
        // The instructions print the payees' figures only: no variables.
        {"Instr1099", [](Board&, report::ReportTemplate&, ReportStatement&) {}},
        {"W2Inst", [](Board&, report::ReportTemplate&, ReportStatement&) {}},
    };
    return setters;
}

// Runs a print entry's work; a failure of the database or the report ends
// the print with its message and changes nothing.
template <typename Fn>
void reportingErrors(Board& board, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        board.ShowStatus("");
        board.ui.showMessage(MessageKind::Error, db::CauseText(e));
        return;
    }
    // The preview has closed: "Printing the report..." is over.
    board.ShowStatus("");
}

// The payee's street lines, one a line: every address line the data holds.
// An exported vendor address usually opens with the payee's name again; that
// first line is left out when it repeats a name the form already prints.
constexpr const char* kPayeeStreet =
    R"(trim(iif(ifnull(v.Add1, '') <> '' AND v.Add1 NOT IN (ifnull(v.Name, ''), ifnull(v.CompanyName, ''),
                 ifnull(v.FirstName, '') || ' ' || ifnull(v.LastName, '')), v.Add1 || char(10), '') ||
            iif(ifnull(v.Add2, '') <> '', v.Add2 || char(10), '') ||
            iif(ifnull(v.Add3, '') <> '', v.Add3 || char(10), '') ||
            iif(ifnull(v.Add4, '') <> '', v.Add4, ''), char(10)) AS Street)";

// The payee's city line as the forms' box asks for it: city, state or
// province, the country of an address abroad, and the ZIP or postal code.
constexpr const char* kCityStateCountryZip =
    R"(ifnull(v.City, '') || ', ' || ifnull(v.State, '') ||
       iif(upper(trim(ifnull(v.Country, ''))) NOT IN ('', 'US', 'USA', 'U.S.', 'U.S.A.', 'UNITED STATES',
                                                     'UNITED STATES OF AMERICA', 'PR', 'PUERTO RICO', 'GU', 'GUAM',
                                                     'VI', 'U.S. VIRGIN ISLANDS', 'VIRGIN ISLANDS', 'AS',
                                                     'AMERICAN SAMOA', 'MP', 'NORTHERN MARIANA ISLANDS'),
           ', ' || trim(v.Country), '') ||
       ' ' || ifnull(v.Zip, '') AS CityStZip)";

// The columns every forms statement begins with: the payee and the
// "TIN not verified" mark.
std::string payeeColumns() {
    return std::string(R"(SELECT v.Id,
       iif(ifnull(v.FirstName, '') <> '', v.FirstName || ' ' || ifnull(v.LastName, ''), v.Name) AS Name,
       v.Add1, v.Add2, v.Add3, v.Add4,
       )") +
           kPayeeStreet + R"(,
       )" + std::string(kCityStateCountryZip) +
           R"(,
       v.TaxId,
       iif(m.TINnot, 'X', '') AS TINnot,
)";
}

constexpr const char* kPayeeJoin = R"(
FROM Vendor AS v
JOIN Misc1099 AS m ON v.Id = m.Id)";

}  // namespace

// ---- The runner -----------------------------------------------------------------

void RegisterReportKind(const std::string& kind, ReportKindSetter setter) { kindSetters()[kind] = std::move(setter); }

bool IsReportKindKnown(const std::string& kind) { return kindSetters().count(kind) > 0; }

std::string QuotedText(std::string_view text) { return report::quotedText(text); }

std::filesystem::path LastReportTemplateFile() { return lastTemplateFile(); }

void ShowReportTemplate(Board& board, ReportStatement statement, const std::string& templateFile,
                        const std::string& kind, const ReportOutput& output, const std::string& title) {
    auto setter = kindSetters().find(kind);
    if (setter == kindSetters().end())
        throw std::invalid_argument("The report kind \"" + kind + "\" is not part of this build.");

    report::ReportTemplate report = report::ReportTemplate::load(board.folders.ReportsDir, templateFile);
    lastTemplateFile() = report.filePath();
    setter->second(board, report, statement);

    db::Query& q = board.qReport;
    q.close();
    q.setSql(statement.sql);
    if (statement.empty()) {
        report.clearDataset();
    } else {
        q.bindAll(statement.params);
        q.open();
        report.setDataset(q);
    }
    if (output) output(report, title.empty() ? templateFile : title);
}

// ---- The payroll tax report ---------------------------------------------------

std::vector<std::string> QuarterMonthNames(int quarter) {
    static const char* const months[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    if (quarter < 1 || quarter > 4) return {};
    const int first = (quarter - 1) * 3;
    return {months[first], months[first + 1], months[first + 2]};
}

ReportStatement PayTaxStatement(const Board& board) {
    // Page2 keeps the SSN as nine digits, so the mask shows the last four.
    const std::string ssn = board.chkSSN.checked ? "p.SSN" : "'XXX-XX-' || substr(p.SSN, 6)";
    // The state wages of [W2-RS] are summed per employee first, so that an
    // employee with several state rows still prints one line.
    // The names print as they were loaded (UITR, "O'Malley-Ruiz"): Page2
    // holds them folded for the filing files.
    std::string sql = "SELECT DISTINCT p.RecNo,\n       " + ssn + R"( AS SSN,
       CASE WHEN ifnull(u.LastName, p.LastName) IS NULL THEN ' '
            WHEN ifnull(p.MI, '') = ''
                 THEN ifnull(u.LastName, p.LastName) || ', ' || ifnull(ifnull(u.FirstName, p.FirstName), '')
            ELSE ifnull(u.LastName, p.LastName) || ', ' || ifnull(ifnull(u.FirstName, p.FirstName), '') || ' ' || p.MI
       END AS Name,
       p.Amt, p.Dollar, p.Cent, p.Excess,
       money(p.Amt - p.Excess) AS Tax,
       p.ExcessDol, p.ExcessCnt, p.Weeks, p.WithHold, p.Gfield,
       w.TaxWages AS FedWages
FROM Page2 AS p
LEFT JOIN UITR AS u ON u.Id = p.Id
LEFT JOIN (SELECT EmpKey, sum(TaxWages) AS TaxWages
           FROM [W2-RS]
           GROUP BY EmpKey) AS w ON p.Id = w.EmpKey)";
    // The order refers to the columns as printed: a masked SSN sorts as masked.
    // Names in the language's order ("Ødegård" among the O names).
    if (board.mnuSSN.checked) sql += "\nORDER BY SSN, Name COLLATE NAMES";
    else if (board.mnuLastFirst.checked || board.mnuState.checked || board.mnuClass.checked)
        sql += "\nORDER BY Name COLLATE NAMES";
    return {sql, {}};
}

// A row of the state's report grid by the name the printed report knows it
// by: "Account No." is also the numbered "14. Account No." of Iowa, the
// "2. Account No." of Kansas and the agency's "GDOL Account No."; "Interest
// Due" also "7. Interest Due". Without such a row, "".
std::string reportRowValue(const Board& board, const std::string& name) {
    if (board.veRpt.find(name) >= 0) return board.GetParamValue(name);
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = lower(name);
    std::string stem = want;
    if (!stem.empty() && stem.back() == '.') stem.pop_back();
    for (const ParamRow& r : board.veRpt.rows()) {
        std::string caption = lower(Trim(r.caption));
        // "14. Account No." -> "account no."
        size_t i = 0;
        while (i < caption.size() && std::isdigit(static_cast<unsigned char>(caption[i]))) ++i;
        if (i > 0 && i + 1 < caption.size() && caption[i] == '.') caption = Trim(caption.substr(i + 1));
        const bool accountRow = stem == "account no" && caption.size() >= stem.size() &&
                                (caption.ends_with(stem) || caption.ends_with(stem + "."));
        if (caption == want || accountRow) return board.GetParamValue(r.caption);
    }
    return {};
}

void SetPayTaxReportVars(Board& board, report::ReportTemplate& t, ReportStatement& statement) {
    const int quarter = board.cboQtr.itemIndex + 1;
    if (quarter >= 1 && quarter <= 4) {
        const std::string& year = board.txtYear.text;
        setText(t, "QtrYr", std::to_string(quarter) + "/" + (year.size() > 2 ? year.substr(2, 2) : std::string()));
        // "2nd Quarter 2021": the period as a clerk reads it ("2/21" reads as a date).
        static const char* const kOrdinals[] = {"1st", "2nd", "3rd", "4th"};
        setText(t, "Quarter", std::string(kOrdinals[quarter - 1]) + " Quarter " + Trim(year));
        const auto months = QuarterMonthNames(quarter);
        setText(t, "Mo1", months[0]);
        setText(t, "Mo2", months[1]);
        setText(t, "Mo3", months[2]);
        setText(t, "Mo1Qty", board.txtMo1.text);
        setText(t, "Mo2Qty", board.txtMo2.text);
        setText(t, "Mo3Qty", board.txtMo3.text);
    }
    setText(t, "AcctNo", reportRowValue(board, "Account No."));
    setText(t, "Company", board.employer.EmployerLegalName);
    setText(t, "FedId", board.employer.EmployerFedId);
    setText(t, "State", board.CurrentStateName);
    setText(t, "Gross", board.qtr.QtrWagesTotal.toGeneral());
    setText(t, "Excess", board.qtr.QtrExcessTotal.toGeneral());
    setText(t, "Taxable", board.qtr.QtrTaxableTotal.toGeneral());
    setText(t, "Due", board.qtr.QtrContribution.toGeneral());
    if (printsNoInterest(board.CurrentReport)) {
        setText(t, "Interest", "0.00");
        setText(t, "Penalty", "0.00");
        setText(t, "DebitCredit", "0.00");
    } else {
        setText(t, "Interest", reportRowValue(board, "Interest Due"));
        setText(t, "Penalty", reportRowValue(board, "Penalty Due"));
        setText(t, "DebitCredit", reportRowValue(board, "Debit/Credit"));
    }
    setText(t, "Rate", board.txtRate.text);
    if (board.CurrentReport == kKentucky) {
        const std::string rateText = board.GetParamValue("Surcharge Rate(%)");
        auto rate = Decimal::parse(rateText);
        if (!rate)
            throw std::invalid_argument("The Surcharge Rate(%) \"" + rateText +
                                        "\" is not a number: type it as a percentage such as 0.075.");
        // A percentage: the rate divided by 100 is exact as two more decimals.
        const Decimal fraction{rate->mantissa, rate->scale + 2};
        setText(t, "Surcharge", rateText);
        setText(t, "SurchargeAmt", (board.qtr.QtrTaxableTotal * fraction).toGeneral());
    } else {
        setText(t, "Surcharge", "");
        setText(t, "SurchargeAmt", "");
    }
    statement = PayTaxStatement(board);
}

void PrintPayTax(Board& board, const ReportOutput& output) {
    reportingErrors(board, [&] {
        const std::string title =
            board.CurrentStateName.empty() ? "Payroll Tax Report" : board.CurrentStateName + " Payroll Tax Report";
        ShowReportTemplate(board, {}, "rptPayTax.fr3", "PayTax", output, title);
    });
}

// ---- The 1099 reports -----------------------------------------------------------

std::string Payee1099StateFilter(const Board& board) {
    std::string file = board.GetParamValue("1099 File");
    return file == "IRS" ? std::string() : file;
}

namespace {

// Whether the tax year's form carries a payment (a year the rules do not
// hold: the forms of 2021, which the templates print by default).
bool formCarries(years::Form1099 form, years::Payment payment, int taxYear) {
    if (years::BoxesOf(form, taxYear).empty()) taxYear = 2021;
    for (const auto& b : years::BoxesOfPayment(payment, taxYear))
        if (b.form == form) return true;
    return false;
}

}  // namespace

ReportStatement Forms1099Statement(const std::string& reportType, const std::string& state, int taxYear) {
    std::string sql = payeeColumns();
    std::string where;
    using years::Form1099;
    using years::Payment;
    if (reportType == "A") {
        // Excess golden parachute payments leave the 1099-MISC in 2025.
        const bool golden = formCarries(Form1099::Misc, Payment::ExcessGoldenParachute, taxYear);
        const std::string here = WithholdingOnFormSql(Form1099::Misc, taxYear);
        sql += std::string(R"(       m.Box1, m.Box2, m.Box3, iif()") + here +
               R"(, m.Box4, NULL) AS Box4, m.Box5, m.Box6, m.Box8,
       iif(m.DirectSales, 'X', '') AS DirectSales,
       m.Box9, m.Box10, m.Box11, m.Box12, )" +
               (golden ? "m.Box13" : "NULL AS Box13") + ", m.Box14, iif(" + here +
               ", m.Box15, NULL) AS Box15, m.Box16, m.Box17";
        // The forms of the payees the 1099-MISC file reports: an amount of
        // the form (other than the tax withheld) or direct sales.
        where =
            "(ifnull(m.Box1, 0) <> 0 OR ifnull(m.Box2, 0) <> 0 OR ifnull(m.Box3, 0) <> 0"
            " OR ifnull(m.Box5, 0) <> 0 OR ifnull(m.Box6, 0) <> 0 OR ifnull(m.Box8, 0) <> 0"
            " OR ifnull(m.Box9, 0) <> 0 OR ifnull(m.Box10, 0) <> 0 OR ifnull(m.Box11, 0) <> 0"
            " OR ifnull(m.Box12, 0) <> 0" +
            std::string(golden ? " OR ifnull(m.Box13, 0) <> 0" : "") +
            " OR ifnull(m.Box14, 0) <> 0 OR ifnull(m.DirectSales, 0) <> 0)";
    } else if (reportType == "6") {
        // Interest only, kept apart from the 1099-MISC boxes (box 1 there is
        // rents): the other boxes of the form are printed empty.
        // The tax withheld from the interest in boxes 4 and 17.
        const std::string here = WithholdingOnFormSql(Form1099::Int, taxYear);
        sql += R"(       m.Interest AS Box1, 0 AS Box2, 0 AS Box3, iif()" + here +
               R"(, m.Box4, NULL) AS Box4, 0 AS Box5,
       0 AS Box6, 0 AS Box7, 0 AS Box8, 0 AS Box9, 0 AS Box10, 0 AS Box13, 0 AS Box14,
       iif()" + here +
               R"( AND ifnull(m.Box15, 0) <> 0, v.State, '') AS Box15, '' AS Box16,
       iif()" + here +
               R"(, m.Box15, NULL) AS Box17)";
        where = "ifnull(m.Interest, 0) > 0";
    } else if (reportType == "NE") {
        // Nonemployee compensation is kept in Box7 (apart from the rents of
        // Box1); the state boxes 5 to 7 of the form come from the state
        // fields the 1099-MISC form prints (Box15 to Box17). The columns
        // carry the 1099-NEC form's own box numbers. Only payees with
        // nonemployee compensation get the form, as in the 1099-NEC file.
        // From 2025 its box 3 holds the excess golden parachute payments.
        const bool golden = formCarries(Form1099::Nec, Payment::ExcessGoldenParachute, taxYear);
        const std::string here = WithholdingOnFormSql(Form1099::Nec, taxYear);
        sql += std::string("       m.Box7 AS Box1, ") + (golden ? "m.Box13" : "NULL") + " AS Box3, iif(" + here +
               ", m.Box4, NULL) AS Box4, iif(" + here + ", m.Box15, NULL) AS Box5, m.Box16 AS Box6, m.Box17 AS Box7";
        where = golden ? "(ifnull(m.Box7, 0) <> 0 OR ifnull(m.Box13, 0) <> 0)" : "ifnull(m.Box7, 0) <> 0";
    } else {
        return {};
    }
    sql += kPayeeJoin;
    ReportStatement s{sql, {}};
    if (!state.empty()) {
        where += where.empty() ? "v.State = ?" : "\n  AND v.State = ?";
        s.params.emplace_back(state);
    }
    if (!where.empty()) s.sql += "\nWHERE " + where;
    return s;
}

ReportStatement Summary1099Statement(const std::string& state, bool fullTaxId) {
    // Masked: a TaxId with a dash in its fourth place is an SSN and shows its
    // last four digits; an EIN stays whole.
    const std::string taxId =
        fullTaxId ? "v.TaxId" : "iif(substr(v.TaxId, 4, 1) = '-', 'XXX-XX-' || substr(v.TaxId, 8), v.TaxId)";
    ReportStatement s{R"(SELECT v.Id,
       CASE WHEN ifnull(v.CompanyName, '') <> '' THEN v.CompanyName
            WHEN ifnull(v.FirstName, '') = '' THEN v.Name
            ELSE v.FirstName || ' ' || ifnull(v.LastName, '')
       END AS Name,
       v.Add1, v.Add2, v.Add3, v.Add4,
       )" + std::string(kPayeeStreet) +
                          R"(,
       )" + std::string(kCityStateCountryZip) +
                          R"(,
       )" + taxId + R"( AS TaxId,
       iif(m.TINnot, 'X', '') AS TINnot,
       m.Box1, m.Box2, m.Box3, m.Box4, m.Box5, m.Box6, m.Box7, m.Box8, m.Box9, m.Box10,
       m.Box13, m.Box14, m.Box15, m.Box16, m.Box17, m.Box18)" +
                          kPayeeJoin,
                      {}};
    if (!state.empty()) {
        s.sql += "\nWHERE v.State = ?";
        s.params.emplace_back(state);
    }
    return s;
}

void Set1099ReportVars(Board& board, report::ReportTemplate& t) {
    const EmployerValues& e = board.employer;
    setText(t, "Title1", "Copy 2 For Recipient State");
    setText(t, "Title2", "Copy B For Recipient");
    setText(t, "CoName", e.EmployerLegalName);
    setText(t, "CoAdd1", e.EmployerAddr1);
    setText(t, "CoAdd2", e.EmployerAddr2);
    setText(t, "CoCityStZip", e.EmployerCity + ", " + e.EmployerState + " " + e.EmployerZip);
    setText(t, "CoPhone", e.EmployerPhone);
    setText(t, "CoFedId", e.EmployerFedId);
    // The forms on blank paper print their calendar year, which a preprinted
    // form would carry.
    setText(t, "TaxYear", board.GetParamValue("Tax Year"));
    // The 1099-MISC boxes whose numbers moved: labelled as the year's form.
    for (const auto& [name, label] : Misc1099BoxLabels(years::YearOf(board.GetParamValue("Tax Year")).value_or(0)))
        setText(t, name, label);
}

std::vector<std::pair<std::string, std::string>> Misc1099BoxLabels(int taxYear) {
    using years::Form1099;
    using years::Payment;
    if (years::BoxesOf(Form1099::Misc, taxYear).empty()) taxYear = 2021;
    auto boxOf = [&](Payment p) {
        for (const auto& b : years::BoxesOfPayment(p, taxYear))
            if (b.form == Form1099::Misc) return std::stoi(b.box);
        return 0;
    };
    const int nqdc = boxOf(Payment::NonqualifiedDeferredCompensation);
    const int golden = boxOf(Payment::ExcessGoldenParachute);
    const int stateTax = boxOf(Payment::StateTaxWithheld);
    auto n = [](int box) { return std::to_string(box) + " "; };
    std::string necBox1 = "1";
    for (const auto& b : years::BoxesOfPayment(Payment::NonemployeeCompensation, taxYear))
        if (b.form == Form1099::Nec) necBox1 = b.box;
    // The boxes the 2026 revisions added (tips, occupation codes, overtime).
    std::vector<std::pair<std::string, std::string>> added = {
        {"LabelNec1b", ""},   {"LabelNec1c", ""},   {"LabelNec1d", ""},
        {"LabelMisc13a", ""}, {"LabelMisc13b", ""}, {"LabelMisc14", ""},
    };
    bool necParts = false, miscParts = false;
    for (Form1099 form : {Form1099::Nec, Form1099::Misc})
        for (const years::OtherBox& b : years::OtherBoxesOf(form, taxYear)) {
            const std::string name = std::string(form == Form1099::Nec ? "LabelNec" : "LabelMisc") + b.box;
            for (auto& [key, label] : added)
                if (key == name) label = b.box + " " + b.title;
            (form == Form1099::Nec ? necParts : miscParts) = true;
        }
    std::vector<std::pair<std::string, std::string>> labels = {
        // Without golden parachute payments the box before deferred
        // compensation is reserved (1099-MISC from 2025).
        {"LabelGolden", golden ? n(golden) + "Excess golden parachute payments" : n(nqdc - 1) + "Reserved"},
        {"LabelNqdc", n(nqdc) + "Nonqualified deferred compensation"},
        {"LabelStateTax", n(stateTax) + "State tax withheld"},
        {"LabelStateNo", n(stateTax + 1) + "State/Payer's state no."},
        {"LabelStateIncome", n(stateTax + 2) + "State income"},
        // The 1099-NEC's box 3 is unnamed until the form carries golden
        // parachute payments (2025).
        {"LabelNecBox3", formCarries(Form1099::Nec, Payment::ExcessGoldenParachute, taxYear)
                             ? "3 Excess golden parachute payments"
                             : "3"},
        {"LabelNecBox1", necBox1 + " Nonemployee compensation"},
        {"NecBox1Whole", necParts ? "" : "X"},
        {"MiscBox13Whole", miscParts ? "" : "X"},
    };
    labels.insert(labels.end(), added.begin(), added.end());
    return labels;
}

std::string Forms1099PrintRefusal(const std::string& reportType, const std::string& taxYear, const std::string& kind) {
    const auto year = years::YearOf(taxYear);
    if (kind != "1099" || !year) return {};
    const years::Form1099 form = reportType == "A"   ? years::Form1099::Misc
                                 : reportType == "6" ? years::Form1099::Int
                                                     : years::Form1099::Nec;
    if (*year < years::FirstIrisYear() || years::FormBoxesKnown(form, *year)) return {};
    return "The box numbers of the " + taxYear + " Form 1099-" + years::FormName(form) +
           " are not in this program's year rules (the form was revised for " + taxYear +
           " and no source giving its boxes was found), so its forms cannot be printed: they would carry another "
           "year's box numbers. Print the 1099 Summary; the IRIS files of Export do not need the box numbers.";
}

Report1099Choice Report1099For(const std::string& reportToPrint) {
    static const std::map<std::string, Report1099Choice> choices = {
        {"NEC Universal", {"rptNec1099.fr3", "1099"}},
        {"NEC 2UP", {"rptNec10992up.fr3", "1099"}},
        {"MISC Universal", {"rptMisc1099.fr3", "1099"}},
        {"Interest Universal", {"rptInt1099.fr3", "1099"}},
        {"MISC 2UP", {"rptMisc10992up.fr3", "1099"}},
        {"Summary", {"rptSum1099.fr3", "Sum1099"}},
        {"Summary (SSN)", {"rptSum1099.fr3", "Sum1099"}},
        {"NEC Instructions", {"rptInstr1099.fr3", "Instr1099"}},
        {"MISC Instructions", {"rptInstr1099.fr3", "Instr1099"}},
        {"INT Instructions", {"rptInstr1099.fr3", "Instr1099"}},
    };
    auto it = choices.find(reportToPrint);
    return it == choices.end() ? Report1099Choice{} : it->second;
}

void Print1099Reports(Board& board, const ReportOutput& output) {
    reportingErrors(board, [&] {
        board.ShowStatus("Building the report...");
        board.ui.processEvents();
        const std::string state = Payee1099StateFilter(board);
        board.LoadCompanyInfo();
        ReportStatement forms = Forms1099Statement(board.GetParamValue("1099 Report Type"), state,
                                                   years::YearOf(board.GetParamValue("Tax Year")).value_or(0));
        board.ShowStatus("Printing the report...");
        board.ui.processEvents();

        const std::string toPrint = board.GetParamValue("1099 Report to Print");
        const Report1099Choice choice = Report1099For(toPrint);
        if (choice.templateFile.empty()) return;  // nothing to print
        // A form whose boxes the year rules lack would print under another
        // year's box numbers: the Summary prints, the form does not.
        if (const std::string refusal = Forms1099PrintRefusal(board.GetParamValue("1099 Report Type"),
                                                              board.GetParamValue("Tax Year"), choice.kind);
            !refusal.empty()) {
            board.ShowStatus("");
            board.ui.showMessage(MessageKind::Error, refusal);
            return;
        }
        ReportStatement statement =
            choice.kind == "Sum1099" ? Summary1099Statement(state, toPrint == "Summary (SSN)") : forms;
        ShowReportTemplate(board, std::move(statement), choice.templateFile, choice.kind, output, "1099 " + toPrint);
    });
}

// ---- Wiring ---------------------------------------------------------------------

void InstallPrintingHooks(Board& board, ReportOutput output) {
    board.hooks.PrintPayTax = [output](Board& b) { PrintPayTax(b, output); };
    board.hooks.Print1099Reports = [output](Board& b) { Print1099Reports(b, output); };
}

}  // namespace taxloom
