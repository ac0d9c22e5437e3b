/*
 * Builds the SQL statements and template variables for the W-2 printouts: the Social Security
 * summaries, the state and local detail, the summary by state, the W-3 totals and the W-2 forms.
 * RegisterW2ReportKinds ties each report kind name to a setter that reads the Board (employer
 * values, grid rows, the Sort menu) into template variables and, except for forms, replaces the
 * report statement. PrintW2Reports and PrintW2Forms turn the grid's "Report To Print" into a
 * template file and kind and hand them to ShowReportTemplate. The Sort menu shapes the ORDER BY
 * clauses, and a std::exception thrown while printing becomes an error message.
 */
#include "editing/W2Reports.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "platform/db/Database.h"

namespace taxloom {

namespace {

// Compared with board.CurrentReport; the same number as kW2EditNewYorkReport in the editor, and it
// prints the local detail without looking at the grid.
constexpr int kNewYork = 35;
constexpr int kW2Report = 100;

void setText(report::ReportTemplate& t, const std::string& name, std::string_view value) {
    t.setVariable(name, QuotedText(value));
}

// "Last, First" of an employee; a missing part reads as empty text.
constexpr const char* kLastFirst = "ifnull(e.sLastName, '') || ', ' || ifnull(e.sFirstName, '')";
// The SSN masked to its last four digits (sSSAN holds the dashed form).
constexpr const char* kMaskedSsn = "'XXX-XX-' || substr(e.sSSAN, 8)";

// The sum of amount columns, a missing one (no optional row) counted as 0.
std::string amountSum(std::initializer_list<const char*> columns) {
    // Builds e.g. "money(ifnull(w.Sec457, 0) + ifnull(w.NQPD, 0))" for {"w.Sec457", "w.NQPD"}, so
    // a null column from an employee without an [W2-RO] row adds nothing instead of nulling the
    // sum; an empty list gives "money()".
    std::string s = "money(";
    bool first = true;
    for (const char* c : columns) {
        if (!first) s += " + ";
        s += "ifnull(";
        s += c;
        s += ", 0)";
        first = false;
    }
    return s + ")";
}

// The Sort menu's choice.
enum class SortChoice { None, LastFirst, Ssn, ClassName, State };
// The menu items are tested in a fixed order, so if several are checked the first one wins
// (Last/First before SSN before Class before State); none checked means the statement gets no
// ORDER BY.
SortChoice sortOf(const Board& b) {
    if (b.mnuLastFirst.checked) return SortChoice::LastFirst;
    if (b.mnuSSN.checked) return SortChoice::Ssn;
    if (b.mnuClass.checked) return SortChoice::ClassName;
    if (b.mnuState.checked) return SortChoice::State;
    return SortChoice::None;
}

// The box 12 entries of every employee in the order of their codes, numbered
// per employee: the form has four slots (12a to 12d).
constexpr const char* kBox12Entries = R"(WITH box12 AS (
    SELECT EmpKey, Code, Amt,
           row_number() OVER (PARTITION BY EmpKey ORDER BY Ord) AS Slot
    FROM (SELECT EmpKey, 1 AS Ord, 'C' AS Code, TermLife AS Amt FROM [W2-RW]
          UNION ALL SELECT EmpKey, 2, 'D', k401 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 3, 'E', b403 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 4, 'F', k408 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 5, 'G', b457 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 6, 'H', c501 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 7, 'L', PerDiem FROM [W2-RW]
          UNION ALL SELECT EmpKey, 8, 'P', MovExp FROM [W2-RW]
          UNION ALL SELECT EmpKey, 9, 'Q', NTSP FROM [W2-RW]
          UNION ALL SELECT EmpKey, 10, 'R', MedSav FROM [W2-RO]
          UNION ALL SELECT EmpKey, 11, 'S', Simple FROM [W2-RO]
          UNION ALL SELECT EmpKey, 12, 'T', Adoption FROM [W2-RO]
          UNION ALL SELECT EmpKey, 13, 'W', HealthSavings FROM [W2-RW]
          UNION ALL SELECT EmpKey, 14, 'Y', a409 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 15, 'AA', Roth401k FROM [W2-RW]
          UNION ALL SELECT EmpKey, 16, 'BB', Roth403b FROM [W2-RW]
          UNION ALL SELECT EmpKey, 17, 'CC', HIRE FROM [W2-RO]
          UNION ALL SELECT EmpKey, 18, 'DD', HealthCoverage FROM [W2-RW]
          UNION ALL SELECT EmpKey, 19, 'GG', QualEquity FROM [W2-RO]
          UNION ALL SELECT EmpKey, 20, 'HH', AggDefer FROM [W2-RO]
          UNION ALL SELECT EmpKey, 21, 'TA', Sec128 FROM [W2-RW]
          UNION ALL SELECT EmpKey, 22, 'TP', CashTips FROM [W2-RW]
          UNION ALL SELECT EmpKey, 23, 'TT', QualOvertime FROM [W2-RW])
    WHERE ifnull(Amt, 0) <> 0)
)";

}  // namespace

// "W2Form" wraps the two-argument form setter and ignores the statement, so forms keep the
// statement PrintW2Forms builds; every print entry calls this again before showing a template.
void RegisterW2ReportKinds() {
    RegisterReportKind("W2", SetW2SummaryReportVars);
    RegisterReportKind("W2Detail", SetW2DetailReportVars);
    RegisterReportKind("W2State", SetW2FileReportVars);
    RegisterReportKind("W3", SetW3ReportVars);
    RegisterReportKind("W2Form",
                       [](Board& b, report::ReportTemplate& t, ReportStatement&) { SetW2FormReportVars(b, t); });
}

// ---- Statements -------------------------------------------------------------------

ReportStatement W2SummaryStatement(const Board& board, bool fullSsn) {
    // With fullSsn the raw e.sSSAN is selected, otherwise the masked text aliased to sSSAN, so
    // "ORDER BY sSSAN" works either way. McareAdd is the extra Medicare tax above 200000 of wages:
    // 250000 gives (250000 - 200000) × 0.009 = 450, and 200000 or less gives 0.
    std::string sql = std::string("SELECT DISTINCT ") + kLastFirst + " AS Name,\n       " +
                      (fullSsn ? std::string("e.sSSAN") : std::string(kMaskedSsn) + " AS sSSAN") + R"(,
       w.FedWages, w.FedTax, w.SSWages, w.SSTax, w.McareWages,
       w.McareTax,
       w.SSTips, o.AllocTips,
       iif(w.McareWages > 200000, money_mul(w.McareWages - 200000, '0.009'), 0) AS McareAdd,
       w.DepCare, )" + amountSum({"w.Sec457", "w.NQPD"}) +
                      " AS NQP,\n       " +
                      amountSum({"w.k401", "w.b403", "w.k408", "w.b457", "w.c501", "w.Roth401k", "w.Roth403b"}) +
                      R"( AS Deferred1,
       o.Simple AS Deferred2, e.ClassName
FROM [W2-RW] AS w
JOIN Employee AS e ON w.EmpKey = e.nKey
LEFT JOIN [W2-RO] AS o ON w.EmpKey = o.EmpKey)";
    // The summary has no state column, so a State sort leaves it unordered, like None.
    switch (sortOf(board)) {
        case SortChoice::LastFirst:
            sql += "\nORDER BY Name";
            break;
        case SortChoice::Ssn:
            sql += "\nORDER BY sSSAN";
            break;
        case SortChoice::ClassName:
            sql += "\nORDER BY e.ClassName, Name";
            break;
        case SortChoice::State:
        case SortChoice::None:
            break;
    }
    return {sql, {}};
}

// Any level other than "local" produces the state lines.
ReportStatement W2DetailStatement(const Board& board, const std::string& level) {
    const SortChoice sort = sortOf(board);
    const bool byClass = sort == SortChoice::ClassName;
    std::string sql = std::string("SELECT ") + kLastFirst + " AS Name,\n       " + kMaskedSsn + " AS sSSAN,\n";
    if (level == "local") {
        // The local lines: the wages belong to the state report.
        sql += R"(       l.State || ' -- ' || ifnull(l.LocName, '') AS Loc,
       0 AS Wages,
       l.LocalTax AS Tax)";
        // ClassName is selected only for a class sort, which is the only case whose ORDER BY uses
        // it.
        if (byClass) sql += ",\n       e.ClassName";
        sql += R"(
FROM Employee AS e
JOIN [W2-RS] AS s ON e.nKey = s.EmpKey
JOIN [W2-Local] AS l ON s.State = l.State AND s.EmpKey = l.EmpKey)";
        // An SSN sort orders by the unmasked e.sSSAN, so the order follows the full number even
        // though the masked text is shown.
        if (sort == SortChoice::Ssn) sql += "\nORDER BY e.sSSAN, Loc";
        else if (byClass) sql += "\nORDER BY e.ClassName, Name, Loc";
        else sql += "\nORDER BY Name, Loc";
    } else {
        // One line per [W2-RS] row, so an employee with two states gets two lines and one without
        // a state row gets none.
        sql += R"(       s.State AS Loc,
       s.TaxWages AS Wages,
       s.IncomeTax AS Tax)";
        if (byClass) sql += ",\n       e.ClassName";
        sql += R"(
FROM Employee AS e
JOIN [W2-RS] AS s ON e.nKey = s.EmpKey)";
        if (sort == SortChoice::Ssn) sql += "\nORDER BY e.sSSAN, s.State";
        else if (byClass) sql += "\nORDER BY e.ClassName, Name, s.State";
        else sql += "\nORDER BY Name, s.State";
    }
    return {sql, {}};
}

// The LEFT JOIN on [W2-RS] gives one line per employee and state; an employee without a state row
// still appears once, with a null State, which sorts ahead of every named state in SQLite's
// ascending order.
ReportStatement W2StateStatement() {
    return {std::string("SELECT DISTINCT ") + kLastFirst + " AS Name,\n       " + kMaskedSsn + R"( AS sSSAN,
       w.FedWages, w.FedTax, w.SSWages, w.SSTax, w.McareWages, w.McareTax, w.SSTips, o.AllocTips,
       w.AEIC, w.DepCare, )" +
                amountSum({"w.Sec457", "w.NQPD"}) + " AS NQP,\n       " +
                amountSum({"w.k401", "w.b403", "w.k408", "w.b457", "w.c501"}) + R"( AS Deferred1,
       o.Simple AS Deferred2,
       s.State, s.TaxWages AS StateWage, s.IncomeTax
FROM [W2-RW] AS w
JOIN Employee AS e ON w.EmpKey = e.nKey
LEFT JOIN [W2-RO] AS o ON w.EmpKey = o.EmpKey
LEFT JOIN [W2-RS] AS s ON w.EmpKey = s.EmpKey
ORDER BY s.State, Name)",
            {}};
}

// All rows collapse into one row of totals; the inner JOIN on Employee leaves out any [W2-RW] row
// whose EmpKey has no employee.
ReportStatement W3Statement() {
    // An employee without optional amounts ([W2-RO]) still counts with all
    // the other deferrals.
    return {R"(SELECT sum(w.FedWages) AS FedWages, sum(w.FedTax) AS FedTax,
       sum(w.SSWages) AS SSWages, sum(w.SSTax) AS SSTax,
       sum(w.McareWages) AS McareWages, sum(w.McareTax) AS McareTax,
       sum(w.SSTips) AS SSTips, sum(o.AllocTips) AS AllocTips,
       sum(w.AEIC) AS AEIC, sum(w.DepCare) AS DepCare,
       sum()" + amountSum({"w.Sec457", "w.NQPD"}) +
                R"() AS NQP,
       sum()" + amountSum({"w.k401", "w.b403", "w.k408", "w.b457", "w.c501", "w.Roth401k", "w.Roth403b", "o.Simple"}) +
                R"() AS Deferred,
       sum(o.HIRE) AS HIRE
FROM [W2-RW] AS w
JOIN Employee AS e ON w.EmpKey = e.nKey
LEFT JOIN [W2-RO] AS o ON w.EmpKey = o.EmpKey)",
            {}};
}

std::vector<W2FormEmployee> W2FormEmployees(Board& board) {
    // Borrows the board's shared qEdit, so it is closed first and closed again on both the normal
    // and the rethrown path, leaving it free for the next user.
    db::Query& q = board.qEdit;
    std::vector<W2FormEmployee> out;
    q.close();
    q.setSql(R"(SELECT DISTINCT e.sLastName, e.sFirstName, e.nKey
FROM Employee AS e
JOIN [W2-RW] AS w ON e.nKey = w.EmpKey
ORDER BY e.sLastName, e.sFirstName)");
    try {
        q.open();
        // Each entry carries "Last, First" and the employee's key, one per employee with a W-2
        // row, in last then first name order.
        for (const db::Row& r : q.rows())
            out.push_back({r.at(0).asString() + ", " + r.at(1).asString(), r.at(2).asInt()});
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return out;
}

ReportStatement W2FormsStatement(const Board& board, bool printAll, const std::vector<std::int64_t>& keys) {
    // The box12 CTE lists the nonzero box 12 amounts of each employee in the fixed code order C,
    // D, E, ... TT and numbers them from 1. Slots 1 to 4 are joined as boxes 12a to 12d and any
    // later slot goes into Box12More as "Code amount" joined by "; ". For example, nonzero k401,
    // HealthSavings, Roth401k, HealthCoverage and QualEquity take slots D=1, W=2, AA=3, DD=4 and
    // GG=5, so GG lands in Box12More. Several state or local rows give several output rows per
    // employee; DISTINCT drops only identical ones.
    std::string sql = std::string(kBox12Entries) + R"(SELECT DISTINCT
       CASE WHEN ifnull(e.sMidName, '') <> ''
            THEN ifnull(e.sFirstName, '') || ' ' || e.sMidName || ' ' || ifnull(e.sLastName, '')
            ELSE ifnull(e.sFirstName, '') || ' ' || ifnull(e.sLastName, '')
       END AS Name,
       e.sSSAN AS SSN, e.sAddr2 AS Add1, e.sAddr3 AS Add2,
       ifnull(e.sCity, '') || ', ' || ifnull(e.sState, '') || ' ' || ifnull(e.sZip, '') AS Add3,
       w.FedWages, w.FedTax, w.SSWages, w.SSTax, w.McareWages, w.McareTax, w.SSTips, o.AllocTips,
       w.AEIC, w.DepCare, )" +
                      amountSum({"w.Sec457", "w.NQPD"}) +
                      R"( AS NQP,
       s.State, s.AcctNo, s.TaxWages AS StateWage, s.IncomeTax, w.Box14, w.TipOcc,
       c.LocName, c.LocType, c.LocalWage, c.LocalTax,
       iif(w.RetirePlan = 1, 'X', ' ') AS Retire,
       iif(w.Statutory = 1, 'X', ' ') AS Statutory,
       iif(w.ThirdParty = '1', 'X', ' ') AS ThirdParty,
       w.k401, w.b403, w.k408, w.b457, w.c501, o.Simple, o.Adoption, w.TermLife, w.MovExp,
       w.HealthSavings, o.MedSav, w.NTSP, w.Roth401k, w.Roth403b, w.a409, o.HIRE, w.HealthCoverage,
       w.PerDiem, o.QualEquity, o.AggDefer, e.sLastName, e.sFirstName,
       b1.Code AS Box12aCode, b1.Amt AS Box12aAmt, b2.Code AS Box12bCode, b2.Amt AS Box12bAmt,
       b3.Code AS Box12cCode, b3.Amt AS Box12cAmt, b4.Code AS Box12dCode, b4.Amt AS Box12dAmt,
       (SELECT group_concat(m.Code || ' ' || money_text(m.Amt, 2), '; ')
        FROM box12 AS m
        WHERE m.EmpKey = w.EmpKey AND m.Slot > 4) AS Box12More
FROM [W2-RW] AS w
JOIN Employee AS e ON w.EmpKey = e.nKey
LEFT JOIN [W2-RO] AS o ON w.EmpKey = o.EmpKey
LEFT JOIN [W2-RS] AS s ON w.EmpKey = s.EmpKey
LEFT JOIN [W2-Local] AS c ON s.EmpKey = c.EmpKey AND s.State = c.State
LEFT JOIN box12 AS b1 ON b1.EmpKey = w.EmpKey AND b1.Slot = 1
LEFT JOIN box12 AS b2 ON b2.EmpKey = w.EmpKey AND b2.Slot = 2
LEFT JOIN box12 AS b3 ON b3.EmpKey = w.EmpKey AND b3.Slot = 3
LEFT JOIN box12 AS b4 ON b4.EmpKey = w.EmpKey AND b4.Slot = 4)";
    ReportStatement s{sql, {}};
    // One placeholder per chosen key, each key bound as a parameter: keys {7, 9} give "WHERE
    // w.EmpKey IN (?, ?)". PrintW2Forms turns away an empty list before this is reached.
    if (!printAll) {
        std::string marks;
        for (std::int64_t k : keys) {
            marks += marks.empty() ? "?" : ", ?";
            s.params.emplace_back(k);
        }
        s.sql += "\nWHERE w.EmpKey IN (" + marks + ")";
    }
    // Unlike the summary, forms do sort by state, and every choice ends with last then first name
    // so ties keep a stable order; the SSN sort uses the unmasked SSN column.
    switch (sortOf(board)) {
        case SortChoice::LastFirst:
            s.sql += "\nORDER BY e.sLastName, e.sFirstName";
            break;
        case SortChoice::State:
            s.sql += "\nORDER BY s.State, e.sLastName, e.sFirstName";
            break;
        case SortChoice::Ssn:
            s.sql += "\nORDER BY SSN, e.sLastName, e.sFirstName";
            break;
        case SortChoice::ClassName:
            s.sql += "\nORDER BY e.ClassName, e.sLastName, e.sFirstName";
            break;
        case SortChoice::None:
            break;
    }
    return s;
}

// ---- Variable setters -----------------------------------------------------------

void SetW2SummaryReportVars(Board& board, report::ReportTemplate& t, ReportStatement& statement) {
    setText(t, "CoName", board.employer.EmployerLegalName);
    // Only the "(SSN)" choice prints full social security numbers; every other choice gets them
    // masked.
    statement = W2SummaryStatement(board, board.GetParamValue("Report To Print") == "Soc Sec Summary (SSN)");
}

void SetW2DetailReportVars(Board& board, report::ReportTemplate& t, ReportStatement& statement) {
    // W2SummaryLevel is set by PrintW2Reports before the template is shown; "local" switches both
    // the titles and the statement, and any other value gives the state detail.
    const bool local = board.W2SummaryLevel == "local";
    setText(t, "CoName", board.employer.EmployerLegalName);
    setText(t, "ReportName", local ? "W2 Local Detail" : "W2 State Detail");
    setText(t, "WageTitle", local ? "Wage - See State Report" : "Wage");
    statement = W2DetailStatement(board, local ? "local" : "state");
}

void SetW2FileReportVars(Board& board, report::ReportTemplate& t, ReportStatement& statement) {
    setText(t, "CoName", board.employer.EmployerLegalName);
    // The title names the grid's chosen "W2 File".
    setText(t, "Title", "Wages - " + board.GetParamValue("W2 File"));
    statement = W2StateStatement();
}

namespace {
// An amount of a sum as text in the general number format; "0" when null.
std::string sumText(const db::Value& v) { return v.isNull() ? "0" : v.asCurrency().toGeneral(); }
// A row of the grid, a single blank when empty.
std::string rowOrBlank(const Board& b, const char* caption) {
    // An empty grid row prints as a single blank rather than empty text.
    std::string v = b.GetParamValue(caption);
    return v.empty() ? " " : v;
}

// Box b of the W-3: the kind of payer as the grid's "Employment Code"
// names it, with the form's own box ("941", "943", "CT-1", ...).
std::string w3KindOfPayer(const std::string& employmentCode) {
    // A known code prints its form box followed by the code, e.g. "Regular" gives "941 (Regular)";
    // "Military" maps to itself and prints once. An unknown code prints as it is, and an empty one
    // as a single blank.
    static const std::map<std::string, std::string> box = {
        {"Regular", "941"},       {"Agriculture", "943"}, {"Household", "Hshld. emp."},
        {"Military", "Military"}, {"Railroad", "CT-1"},   {"Medicare / Government", "Medicare govt. emp."}};
    const auto it = box.find(employmentCode);
    if (it == box.end()) return employmentCode.empty() ? " " : employmentCode;
    return it->second == employmentCode ? employmentCode : it->second + " (" + employmentCode + ")";
}
}  // namespace

void SetW3ReportVars(Board& board, report::ReportTemplate& t, ReportStatement& statement) {
    // The sums run on a query of their own, so the report query stays free.
    db::Query q(board.dbMain);
    q.setSql("SELECT sum(TaxWages) AS Wages, sum(IncomeTax) AS Tax FROM [W2-RS]");
    q.open();
    setText(t, "StateWage", sumText(q.rows().at(0).at(0)));
    setText(t, "StateTax", sumText(q.rows().at(0).at(1)));
    q.close();
    q.setSql("SELECT sum(LocalWage) AS Wages, sum(LocalTax) AS Tax FROM [W2-Local]");
    q.open();
    setText(t, "LocalWage", sumText(q.rows().at(0).at(0)));
    setText(t, "LocalTax", sumText(q.rows().at(0).at(1)));
    q.close();
    q.setSql("SELECT count(EmpKey) AS EmpQty FROM [W2-RW]");
    q.open();
    setText(t, "W2Qty", std::to_string(q.rows().at(0).at(0).asInt()));
    q.close();
    // Box 15 names the one state the W-2s report, with its ID; forms of more
    // than one state put an "X" there and no ID.
    q.setSql("SELECT DISTINCT State, ifnull(AcctNo, '') FROM [W2-RS] WHERE ifnull(State, '') <> '' ORDER BY State");
    q.open();
    // Sets, so repeated rows of the same state collapse; names and IDs are trimmed first, so
    // padding does not count as a second state.
    std::set<std::string> states;
    std::set<std::string> ids;
    for (const auto& row : q.rows()) {
        states.insert(Trim(row.at(0).asString()));
        ids.insert(Trim(row.at(1).asString()));
    }
    q.close();
    // One state prints its name, none a blank, and two or more an "X".
    setText(t, "W3State", states.size() == 1 ? *states.begin() : states.empty() ? " " : "X");
    // The ID prints only when there is one state and all its rows share one non-empty ID: rows
    // (NY, 123) and (NY, 456) leave the ID blank.
    setText(t, "W3StateId", states.size() == 1 && ids.size() == 1 && !ids.begin()->empty() ? *ids.begin() : " ");

    // Reuses the form's employer and box 14 variables, then adds the contact and payer variables
    // the W-3 alone needs.
    SetW2FormReportVars(board, t);
    setText(t, "ConName", rowOrBlank(board, "Employer Contact Name"));
    setText(t, "ConPhone", rowOrBlank(board, "Employer Contact Phone"));
    setText(t, "ConEmail", rowOrBlank(board, "Employer Contact E-mail"));
    setText(t, "ConFax", rowOrBlank(board, "Employer Contact Fax"));
    setText(t, "KindOfPayer", w3KindOfPayer(board.veRpt.value("Employment Code")));
    const std::string kindOfEmployer = board.veRpt.value("Kind of Employer");
    setText(t, "KindOfEmployer", kindOfEmployer.empty() ? " " : kindOfEmployer);
    statement = W3Statement();
}

void SetW2FormReportVars(Board& board, report::ReportTemplate& t) {
    const EmployerValues& e = board.employer;
    setText(t, "FedId", e.EmployerFedId);
    setText(t, "CoName", e.EmployerLegalName);
    setText(t, "CoAdd1", e.EmployerAddr1);
    setText(t, "CoAdd2", e.EmployerAddr2);
    setText(t, "CoAdd3", e.EmployerCityStateZip);
    // The forms print the year they are for.
    setText(t, "TaxYear", board.GetParamValue("Tax Year"));
    // From 2026 the form splits box 14: 14a Other and 14b the Treasury tipped
    // occupation codes.
    const auto year = years::YearOf(board.GetParamValue("Tax Year"));
    // An unreadable "Tax Year" gives no year and thus the single box 14 layout; "2026" or later
    // selects the split, with Box14Whole and Box14Split as "1" or empty flags for the template.
    const bool split = year && *year >= 2026;
    setText(t, "Box14Caption", split ? "14a  Other" : "14  Other");
    setText(t, "Box14Whole", split ? "" : "1");
    setText(t, "Box14Split", split ? "1" : "");
}

// ---- Print entries ----------------------------------------------------------------

W2ReportChoice W2ReportFor(const std::string& r) {
    // Returns template file, kind and detail level; the last flag is set only for the "(SSN)"
    // summary. Any other name, a form choice among them, gives an empty template file, which
    // PrintW2Reports passes on to the form selector.
    if (r == "Soc Sec Summary") return {"rptW2.fr3", "W2", "", false};
    if (r == "Soc Sec Summary (SSN)") return {"rptW2.fr3", "W2", "", true};
    if (r == "Soc Sec Summary by State") return {"rptW2State.fr3", "W2State", "", false};
    if (r == "State Summary") return {"rptW2Detail.fr3", "W2Detail", "state", false};
    if (r == "Local Summary") return {"rptW2Detail.fr3", "W2Detail", "local", false};
    if (r == "Instructions") return {"rptW2Inst.fr3", "W2Inst", "", false};
    if (r == "W3") return {"rptW3.fr3", "W3", "", false};
    return {};
}

std::string W2FormTemplateFor(const std::string& reportToPrint) {
    // Any other choice gives no template, and PrintW2Forms then does nothing.
    if (reportToPrint == "W2 Universal") return "rptW2Cust.fr3";
    if (reportToPrint == "W2 2up Preprinted") return "rptW2QB2up.fr3";
    return {};
}

namespace {
template <typename Fn>
void reportingErrors(Board& board, Fn&& fn) {
    // Only std::exception is caught and shown through db::CauseText; any other thrown type still
    // propagates to the caller.
    try {
        fn();
    } catch (const std::exception& e) {
        board.ui.showMessage(MessageKind::Error, db::CauseText(e));
    }
}
}  // namespace

// The preview's title: "W2 Universal" stays as it is, "W3" becomes "W2 W3".
std::string W2PreviewTitle(const std::string& toPrint) {
    // rfind at position 0 is a starts-with test, so "W2 Universal" keeps its name and "W3" gets
    // the prefix.
    return toPrint.rfind("W2", 0) == 0 ? toPrint : "W2 " + toPrint;
}

void PrintW2Forms(Board& board, bool printAll, const std::vector<std::int64_t>& keys, const ReportOutput& output) {
    reportingErrors(board, [&] {
        const std::string toPrint = board.GetParamValue("Report To Print");
        const std::string file = W2FormTemplateFor(toPrint);
        // The template is chosen before the ticked keys are checked, so a non-form choice returns
        // silently with no message.
        if (file.empty()) return;
        if (!printAll && keys.empty()) {
            board.ui.showMessage(MessageKind::Information,
                                 "No employee is ticked. Tick the employees whose W2 forms you want to print, or "
                                 "tick Print ALL.");
            return;
        }
        RegisterW2ReportKinds();
        ShowReportTemplate(board, W2FormsStatement(board, printAll, keys), file, "W2Form", output,
                           W2PreviewTitle(toPrint));
    });
}

void PrintW2Reports(Board& board, const ReportOutput& output, const W2FormSelector& selectForms) {
    reportingErrors(board, [&] {
        RegisterW2ReportKinds();
        // Sets the level before showing so the W2Detail setter picks the local layout; the grid is
        // not read here.
        if (board.CurrentReport == kNewYork) {
            board.W2SummaryLevel = "local";
            ShowReportTemplate(board, {}, "rptW2Detail.fr3", "W2Detail", output, "W2 Local Detail");
            return;
        }
        // Any other current report prints nothing.
        if (board.CurrentReport != kW2Report) return;
        const std::string w2File = board.GetParamValue("W2 File");
        const std::string toPrint = board.GetParamValue("Report To Print");
        if (w2File.empty() || toPrint.empty()) {
            board.ui.showMessage(MessageKind::Error, "You must select a W2 File and a Report To Print");
            return;
        }
        const W2ReportChoice choice = W2ReportFor(toPrint);
        // An empty template file means the choice is not one of the listed reports, so the forms
        // selector takes over if one was given.
        if (choice.templateFile.empty()) {
            if (selectForms) selectForms(board);
            return;
        }
        // The level is set only for the detail choices; otherwise W2SummaryLevel keeps its earlier
        // value, which only the W2Detail setter reads.
        if (!choice.level.empty()) board.W2SummaryLevel = choice.level;
        ShowReportTemplate(board, {}, choice.templateFile, choice.kind, output, W2PreviewTitle(toPrint));
    });
}

void InstallW2ReportHooks(Board& board, ReportOutput output, W2FormSelector selectForms) {
    RegisterW2ReportKinds();
    // The hook owns moved copies of the output and the selector and prints for whichever board it
    // is called with.
    board.hooks.PrintW2Reports = [output = std::move(output), selectForms = std::move(selectForms)](Board& b) {
        PrintW2Reports(b, output, selectForms);
    };
}

}  // namespace taxloom
