#include "editing/DataExport.h"

#include "editing/ArchiveYear.h"
#include "editing/LoadedData.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom {

namespace {

// A text column on one line: the lines of a box 14 or an address joined
// by "; " (a line break inside a field would split the export's line).
std::string oneLine(const std::string& expr) {
    return "replace(replace(replace(" + expr + ", char(13) || char(10), '; '), char(10), '; '), char(13), '; ')";
}

// A name of first, middle and last name; the middle name only where there
// is one (an empty middle name gives no double blank).
constexpr const char* kW2Name =
    "CASE WHEN trim(ifnull(Employee.sMidName, '')) <> ''\n"
    "     THEN ifnull(Employee.sFirstName, '') || ' ' || Employee.sMidName || ' ' || ifnull(Employee.sLastName, '')\n"
    "     ELSE ifnull(Employee.sFirstName, '') || ' ' || ifnull(Employee.sLastName, '')\n"
    "END AS Name";

std::string w2Statement(ExportSort sort) {
    const bool byState = sort == ExportSort::State;
    std::string sql = std::string(R"(SELECT DISTINCT Employee.sFirstName AS FirstName, Employee.sLastName AS LastName,
)") + kW2Name + R"(,
Employee.sSSAN AS SSN, [W2-RW].FedWages, [W2-RW].FedTax, [W2-RW].SSWages, [W2-RW].SSTax,
[W2-RW].McareWages, [W2-RW].McareTax, [W2-RW].SSTips, [W2-RO].AllocTips, [W2-RW].AEIC, [W2-RW].DepCare,
)" + oneLine("Employee.sAddr2") +
                      " AS Add1, " + oneLine("Employee.sAddr3") + " AS Add2, " + oneLine("Employee.sCity") +
                      R"( AS City, Employee.sState AS )" + (byState ? "State" : "EmpState") + R"(, Employee.sZip AS Zip,
[W2-RW].RetirePlan, [W2-RW].Statutory, money([W2-RW].Sec457 + [W2-RW].NQPD) AS NQP, [W2-RW].NTSP,
[W2-RW].k401, [W2-RW].b403, [W2-RW].k408, [W2-RW].b457, [W2-RW].c501, )" +
                      oneLine("[W2-RW].Box14") + R"( AS Box14,
[W2-RW].HealthSavings, [W2-RO].Simple, [W2-RW].TermLife, [W2-RW].MovExp, [W2-RO].Adoption,
[W2-RS].State, [W2-RO].MedSav, [W2-RS].AcctNo, [W2-RS].TaxWages AS StateWage, [W2-RS].IncomeTax,
[W2-Local].LocName, [W2-Local].LocType, [W2-Local].LocalWage, [W2-Local].LocalTax
FROM [W2-RW]
JOIN Employee ON [W2-RW].EmpKey = Employee.nKey
LEFT JOIN [W2-RO] ON [W2-RW].EmpKey = [W2-RO].EmpKey
LEFT JOIN [W2-RS] ON [W2-RW].EmpKey = [W2-RS].EmpKey
LEFT JOIN [W2-Local] ON [W2-RS].EmpKey = [W2-Local].EmpKey AND [W2-RS].State = [W2-Local].State
ORDER BY )";
    switch (sort) {
        case ExportSort::SSN:
            return sql + "Employee.sSSAN";
        case ExportSort::State:
            return sql + "[W2-RS].State, Employee.sLastName, Employee.sFirstName";
        case ExportSort::ClassName:
            return sql + "Employee.ClassName, Employee.sLastName, Employee.sFirstName";
        case ExportSort::LastFirst:
            break;
    }
    return sql + "Employee.sLastName, Employee.sFirstName";
}

// The federal unemployment wage base of 7000 and the rate of 0.6 %.
std::string spreadsheet940Statement(ExportSort sort) {
    std::string sql = R"(SELECT DISTINCT e.sFirstName AS FirstName, e.sLastName AS LastName,
CASE WHEN trim(ifnull(e.sMidName, '')) <> ''
     THEN ifnull(e.sFirstName, '') || ' ' || e.sMidName || ' ' || ifnull(e.sLastName, '')
     ELSE ifnull(e.sFirstName, '') || ' ' || ifnull(e.sLastName, '')
END AS Name,
e.sSSAN AS SSN, e.sState AS State, w.FedWages,
iif(w.FedWages > 7000, money(w.FedWages - 7000), 0) AS ExcessWages,
iif(w.FedWages > 7000, 7000, w.FedWages) AS TaxableWages,
iif(w.FedWages > 7000, money_mul(7000, '0.006'), money_mul(w.FedWages, '0.006')) AS Tax
FROM [W2-RW] w
JOIN Employee e ON w.EmpKey = e.nKey
ORDER BY
)";
    switch (sort) {
        case ExportSort::SSN:
            return sql + "e.sSSAN";
        case ExportSort::State:
            return sql + "e.sState, e.sLastName, e.sFirstName";
        case ExportSort::ClassName:
            return sql + "e.ClassName, e.sLastName, e.sFirstName";
        case ExportSort::LastFirst:
            break;
    }
    return sql + "e.sLastName, e.sFirstName";
}

std::string ytdStatement(ExportSort sort) {
    // A quarter without an amount adds nothing (it does not drop the year).
    std::string sql = R"(SELECT SSN, LastName, FirstName, MI,
sum(ifnull(Amt1, 0) + ifnull(Amt2, 0) + ifnull(Amt3, 0) + ifnull(Amt4, 0)) AS Wages
FROM UITR
GROUP BY SSN, LastName, FirstName, MI
HAVING Wages > 0
ORDER BY
)";
    return sql + (sort == ExportSort::SSN ? "SSN" : "LastName, FirstName");
}

}  // namespace

const std::vector<std::string>& ExportKindNames() {
    static const std::vector<std::string> names = {"1099",
                                                   "W2",
                                                   "Unemployment",
                                                   "940 Spreadsheet",
                                                   "YTD State Wages (Based on Unemployment)",
                                                   "Texas Unemployment"};
    return names;
}

ExportSort CurrentExportSort(const Board& b) {
    if (b.mnuSSN.checked) return ExportSort::SSN;
    if (b.mnuClass.checked) return ExportSort::ClassName;
    if (b.mnuState.checked) return ExportSort::State;
    return ExportSort::LastFirst;
}

ExportStatement ExportStatementFor(ExportKind kind, ExportSort sort, const std::string& stateAccountNo) {
    switch (kind) {
        case ExportKind::Form1099:
            // A payee without a company name is listed by its own name. The
            // crop insurance (Box9), fish (Box11), 409A (Box12) and interest
            // amounts come last, after the columns the export always had, so
            // that a sheet built on those keeps its places.
            return {R"(SELECT iif(trim(ifnull(v.CompanyName, '')) = '', v.Name, v.CompanyName) AS Name,
v.Add1, v.Add2, v.Add3, v.Add4,
ifnull(v.City, '') || ', ' || ifnull(v.State, '') || ' ' || ifnull(v.Zip, '') AS CityStZip, v.TaxId,
m.Box1, m.Box2, m.Box3, m.Box4, m.Box5, m.Box6, m.Box7, m.Box8, m.Box10, m.Box13, m.Box14, m.Box15,
m.Box16, m.Box17, m.Box18, m.Box9, m.Box11, m.Box12, m.Interest
FROM Vendor v
JOIN Misc1099 m ON v.Id = m.Id)",
                    {}};
        case ExportKind::W2:
            return {w2Statement(sort), {}};
        case ExportKind::Unemployment:
            return {R"(SELECT DISTINCT ? AS AccountNo, SSN, LastName, FirstName, MI, Amt, Excess,
money(Amt - Excess) AS TaxableWages
FROM Page2
ORDER BY SSN, LastName, FirstName)",
                    {db::Value(stateAccountNo)}};
        case ExportKind::Spreadsheet940:
            return {spreadsheet940Statement(sort), {}};
        case ExportKind::YtdStateWages:
            return {ytdStatement(sort), {}};
        case ExportKind::TexasUnemployment:
            // The wages as a number without trailing zeros ("1234.5", "1234").
            return {R"(SELECT replace(ifnull(SSN, ''), '-', '') || ',' || ifnull(FirstName, '') || ',' || ifnull(MI, '')
       || ',' || ifnull(LastName, '') || ','
       || rtrim(rtrim(money_text(Amt, 4), '0'), '.') AS TX
FROM Page2
WHERE Id IS NOT NULL
ORDER BY TX)",
                    {}};
    }
    throw std::invalid_argument("Unknown export kind");
}

char ExportDelimiter(std::string_view text) {
    if (text.empty()) throw ExportDelimiterError("Enter the character that separates the fields in the Delimiter box.");
    const char c = text.front();
    if (c == '"' || c == '\r' || c == '\n')
        throw ExportDelimiterError(
            "A double quote or a line break cannot separate the fields. Enter another delimiter.");
    return c;
}

ExportOutcome CreateExportFile(db::Database& db, ExportKind kind, ExportSort sort, const std::string& stateAccountNo,
                               const std::filesystem::path& file, std::string_view delimiterText) {
    const char delimiter = ExportDelimiter(delimiterText);
    const ExportStatement st = ExportStatementFor(kind, sort, stateAccountNo);
    db::Query q(db);
    q.setSql(st.sql).bindAll(st.params).open();
    ExportOutcome out;
    out.rows = static_cast<std::int64_t>(q.recordCount());
    if (out.rows < 1) {
        out.message = "No records found, file NOT created";
        return out;
    }
    db::ExportOptions opt;
    opt.delimiter = delimiter;
    opt.header = true;
    db::exportDelimitedFile(q, file, opt);
    q.close();
    out.written = true;
    out.message = std::to_string(out.rows) + " record(s) were found. File created successfully.";
    return out;
}

ExportOutcome CreateExportFile(Board& b, ExportKind kind, ExportSort sort, const std::string& stateAccountNo,
                               const std::filesystem::path& file, std::string_view delimiterText) {
    if (kind != ExportKind::W2) return CreateExportFile(b.dbMain, kind, sort, stateAccountNo, file, delimiterText);
    ExportDelimiter(delimiterText);
    const std::string year = W2DataYear(b);
    b.qEdit.close();
    // Lines of the year are what a W-2 is built from; without any (a
    // restored year, W-2 data typed by hand) the tables are exported as
    // they stand.
    const bool linesOfYear =
        db::scalar(b.dbMain, "SELECT EXISTS (SELECT 1 FROM QBPayroll WHERE substr(TrxDt, 1, 4) = ?)", {year}).asBool();
    if (!linesOfYear || W2TablesHoldYear(b, year))
        return CreateExportFile(b.dbMain, kind, sort, stateAccountNo, file, delimiterText);
    const auto y = years::YearOf(year);
    const std::string wageBase = y ? SSWageBaseOfYear(*y) : std::string();
    if (wageBase.empty())
        throw ExportRefusal("The W-2 data of " + year +
                            " cannot be built for the export: the Social Security wage base of " + year +
                            " is not in the year rules; they hold the years " + years::YearsText(years::W2Years()) +
                            ". Nothing was written.");
    // Built, exported and undone: the export never changes what is loaded.
    db::Database::Transaction tx(b.dbMain);
    const W2BuildTotals totals = BuildW2Data(b.dbMain, "1/1/" + year, "12/31/" + year, "Social Security", wageBase);
    if (!totals.NegativeBoxes.empty())
        throw ExportRefusal("The W-2 data of " + year +
                            " cannot be exported: a correction or reversal is larger than the amounts it corrects, "
                            "and these boxes come out below zero. Correct the payroll and load it again." +
                            NegativeBoxLines(totals.NegativeBoxes));
    ExportOutcome out = CreateExportFile(b.dbMain, kind, sort, stateAccountNo, file, delimiterText);
    tx.rollback();
    return out;
}

}  // namespace taxloom
