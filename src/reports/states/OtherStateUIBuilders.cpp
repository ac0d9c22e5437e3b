/*
 * Builds the quarterly unemployment files of ten states, each as a lambda run by
 * UnempFileBuilder::run over the session's main database. Each lambda writes numbered records.
 * Header, employer and total records take fixed values, through b.values for fixed-width layouts
 * or delimitedValues for comma layouts. Detail records come from a query over Page2, joined to
 * UITR in Florida and New Mexico, built by queryRecords from the layout's rows. The values come
 * from the session's employer, its quarter totals (qtr), the builder's period and the parameter
 * rows read through b.param. OtherStateBuilders maps each state's report number to its builder.
 */
#include "reports/states/OtherStateUIBuilders.h"

#include <chrono>
#include <ctime>

#include "datastore/Values.h"
#include "layouts/FieldFormat.h"
#include "layouts/RecordWriter.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "platform/shell/Utf8.h"
#include "reports/file/RequiredValues.h"

namespace taxloom {

namespace {

// How a layout's records become text.
enum class Writer {
    Fixed,         // fixed-width fields
    PaddedCommas,  // fixed-width fields joined by ","
    PlainCommas,   // fields as long as their values, joined by ","
};

// With runMessages false the status text changes but no pending UI events are handled;
// Pennsylvania's first two records use this.
void status(UnempFileBuilder& b, const std::string& text, bool runMessages = true) {
    b.session.ShowStatus(text);
    if (runMessages) b.session.ui.processEvents();
}

// One record from values through a delimited writer (the fixed-width ones
// go through UnempFileBuilder::values).
void delimitedValues(UnempFileBuilder& b, std::string_view layout, std::int64_t seqNo, Writer writer,
                     const std::vector<FieldValue>& fields) {
    // The value list has one slot per layout row, each starting empty, and the named fields are
    // placed by their index in the layout.
    const auto rows = ReadLayout(b.session.dbMain, layout);
    ValueList list(rows.size(), LayoutValue(""));
    for (const FieldValue& f : fields) list[LayoutFieldIndex(rows, f.field, layout)] = f.value;
    // PaddedCommas pads each field to its width before joining; otherwise fields are as long as
    // their values.
    if (writer == Writer::PaddedCommas) BuildPaddedDelimitedRecords(b.session.dbMain, list, layout, ",", seqNo);
    else BuildDelimitedRecords(b.session.dbMain, list, layout, ",", seqNo);
}

// The records of `layout` from a query, numbered from `firstSeqNo` by
// `step`: one column per layout row, named by the row, a blank for the rows
// not given (zeros in number and amount fields).
void queryRecords(UnempFileBuilder& b, std::string_view layout, std::int64_t firstSeqNo, std::int64_t step,
                  Writer writer, const std::vector<FieldColumn>& columns, const RecordQuery& source) {
    // RecordSelect turns the layout, the column expressions and the FROM/ORDER text into one
    // statement with its bound values.
    const SqlSource src = RecordSelect(ReadLayout(b.session.dbMain, layout), layout, columns, source);
    switch (writer) {
        case Writer::Fixed:
            // step lets two queries share one numbering. Arkansas runs 1S from 3 and 2S from 4,
            // both with step 2, so one employee's records are 3 and 4, the next's 5 and 6.
            BuildLayoutRecords(b.session.dbMain, src, layout, firstSeqNo, step);
            break;
        case Writer::PaddedCommas:
            BuildPaddedDelimitedRecords(b.session.dbMain, src, layout, ",", firstSeqNo, step);
            break;
        case Writer::PlainCommas:
            BuildDelimitedRecords(b.session.dbMain, src, layout, ",", firstSeqNo, step);
            break;
    }
}

// "12-345" gives "12345".
std::string withoutDashes(std::string_view text) { return RemoveChar(text, U'-'); }

// An amount typed into a parameter row; BuildStepError names the row.
Currency moneyParam(UnempFileBuilder& b, const char* caption) {
    // The value is trimmed before parsing, but the error quotes the row as typed.
    auto v = Currency::parse(Trim(b.param(caption)));
    if (!v) throw BuildStepError("\"" + std::string(caption) + "\" is not an amount: \"" + b.param(caption) + "\"");
    return *v;
}

// First name, middle initial when there is one, last name, single blanks.
constexpr const char* kFirstMiLast =
    "ifnull(p.FirstName, '') || iif(ifnull(p.MI, '') = '', '', ' ' || p.MI) || ' ' || ifnull(p.LastName, '')";
// Last name, first name and middle initial joined by single blanks.
constexpr const char* kLastFirstMi =
    "ifnull(p.LastName, '') || ' ' || ifnull(p.FirstName, '') || iif(ifnull(p.MI, '') = '', '', ' ' || p.MI)";

// A build whose records are no report to print: Print stays as it was.
StateFileResult printingNothing(StateFileResult r) {
    // Used by Pennsylvania and New Mexico, whose records are not printed.
    r.enablesPrint = false;
    return r;
}

}  // namespace

// Records 1 and 2 hold the employer; the employee records follow from 3, paired as 1S and 2S.
StateFileResult BuildARUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        b.count(kPage2Count);  // counted, not used
        // The quarter's end month followed by the two-digit year, from the builder's period.
        const std::string mmyy = b.period.quarterEndMonth + b.period.twoDigitYear;
        const auto& e = b.session.employer;
        b.values("AR-1E", 1,
                 {{"RecId", "1E"},
                  {"PayYr", b.period.year},
                  {"FedId", Required(e, &EmployerValues::EmployerFedId)},
                  {"EmplrName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"EmplrAdd", e.EmployerAddr1}});
        b.values("AR-2E", 2,
                 {{"RecId", "2E"},
                  {"EmplrCity", e.EmployerCity},
                  {"EmplrState", e.EmployerState},
                  {"EmplrZip", e.EmployerZip}});
        // Both queries read the same rows in the same order, so that each
        // employee's 2S record follows his 1S record.
        const std::string rows = "FROM Page2 p\nWHERE p.Id IS NOT NULL\nORDER BY p.rowid";
        status(b, "Building 1S record...");
        queryRecords(
            b, "AR-1S", 3, 2, Writer::Fixed,
            {{"RecId", "'1S'"}, {"SSN", "replace(p.SSN, '-', '')"}, {"EmpName", kFirstMiLast}, {"StateCode", "'05'"}},
            {rows});
        status(b, "Building 2S record...");
        queryRecords(b, "AR-2S", 4, 2, Writer::Fixed,
                     {{"RecId", "'2S'"},
                      {"AcctNo", "?", {b.param("Account No.")}},
                      {"RptPeriod", "?", {mmyy}},
                      {"Wages", "p.Amt"}},
                     {rows});
    });
}

// The header holds the employee count and the quarter's wage total; B records are numbered from 2.
StateFileResult BuildNJUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t n = b.count(kPage2Count);
        // The quarter digit plus the year's last digit: quarter 2 of a year ending in 4 gives
        // "24".
        const std::string qtrYr = b.period.quarterDigit + b.period.year.substr(b.period.year.size() - 1);
        const auto& e = b.session.employer;
        // The layout has two FEIN fields, told apart by the number given with the name. The first
        // holds the federal id and the TPID joined without dashes, the second the federal id as
        // stored.
        b.values(
            "NJ-M", 1,
            {{"RecId", "M"},
             {{"FEIN", 2},
              withoutDashes(Required(e, &EmployerValues::EmployerFedId)) + withoutDashes(b.param("New Jersey TPID"))},
             {"Name", Required(e, &EmployerValues::EmployerLegalName)},
             {"Add1", e.EmployerAddr1},
             {"City", e.EmployerCity},
             {"State", e.EmployerState},
             {"Zip", e.EmployerZip},
             {"QtrYr", qtrYr},
             {"NoEmp", n},
             {"TtlWages", b.session.qtr.QtrWagesTotal},
             {{"FEIN", 143}, Required(e, &EmployerValues::EmployerFedId)},
             {"MagAuthNo", b.param("Magnetic Authorization No.")}});
        status(b, "Building B record...");
        // Sorted by the built Name column, with Id breaking ties between equal names.
        queryRecords(b, "NJ-B", 2, 1, Writer::Fixed,
                     {{"RecId", "'B'"},
                      {"SSN", "replace(p.SSN, '-', '')"},
                      {"Name", kLastFirstMi},
                      {"Wages", "p.Amt"},
                      {"BaseWeeks", "'13'"}},
                     {"FROM Page2 p\nWHERE p.Id IS NOT NULL\nORDER BY \"Name\", p.Id"});
    });
}

// One record per employee, with the employer's name and period repeated on each line as bound
// values.
StateFileResult BuildIDUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        status(b, "Building Idaho 100 byte format...");
        queryRecords(b, "ID-UNEMP", 1, 1, Writer::Fixed,
                     {{"EmprName", "?", {Required(b.session.employer, &EmployerValues::EmployerLegalName)}},
                      {"SSN", "replace(p.SSN, '-', '')"},
                      {"StateEmpNo", "?", {withoutDashes(b.param("Account No."))}},
                      {"Qtr", "?", {b.period.quarterDigit}},
                      {"Year", "?", {b.period.year}},
                      {"LastName", "p.LastName"},
                      {"FirstName", "p.FirstName"},
                      {"MI", "p.MI"},
                      {"Wages", "p.Amt"}},
                     {kPage2ByName});
    });
}

StateFileResult BuildMDUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        status(b, "Building EWAGE Maryland 80 format...");
        // The first three letters of the last name: the punctuation and
        // blanks that the field would drop go first, so "O'Neil" gives ONE.
        std::string letters = "ifnull(p.LastName, '')";
        for (const char* c : {"''", "-", ".", ",", "&", "$", "(", ")", "*", " "})
            letters = "replace(" + letters + ", '" + c + "', '')";
        // A last name shorter than three letters after cleaning keeps what it has; the records
        // sort by this code and then by rowid.
        const std::string firstThree = "substr(" + letters + ", 1, 3)";
        // Wages is a digits field: the amount in whole cents, so that 2500.50
        // is 250050 and not the text "2500.5" without its point.
        queryRecords(b, "MD-80", 1, 1, Writer::Fixed,
                     {{"AcctNo", "?", {withoutDashes(b.param("Account No."))}},
                      {"Period", "?", {b.period.twoDigitYear + b.period.quarterDigit}},
                      {"SSN", "replace(p.SSN, '-', '')"},
                      {"FirstInit", "substr(p.FirstName, 1, 1)"},
                      {"LastName", firstThree},
                      {"Wages", "money_cents(p.Amt)"},
                      {"Constant", "'9999'"}},
                     {"FROM Page2 p\nWHERE p.Id IS NOT NULL\nORDER BY \"LastName\", p.rowid"});
    });
}

// The N record joins the quarter totals with the three monthly counts; W records follow from 2.
StateFileResult BuildNCUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const auto& q = b.session.qtr;
        const std::string account = b.param("Account No.");
        const std::string remitter = b.param("Remitter Number");
        // The account number fills both AcctNo and BranchNo of every W record.
        b.values("NC-ESC-N", 1,
                 Joined({{"RecId", "N"},
                         {"AcctNo", account},
                         {"Qtr", b.period.quarterDigit},
                         {"Year", b.period.year},
                         {"Wages", q.QtrWagesTotal},
                         {"Excess", q.QtrExcessTotal},
                         {"TaxWage", q.QtrTaxableTotal},
                         {"RemitNo", remitter},
                         {"Format", "E"}},
                        b.monthCounts()));
        status(b, "Building Wage Detail records...");
        queryRecords(b, "NC-ESC-W", 2, 1, Writer::Fixed,
                     {{"SSN", "p.SSN"},
                      {"LastName", "p.LastName"},
                      {"Initials", "substr(ifnull(p.FirstName, ''), 1, 1) || substr(ifnull(p.MI, ''), 1, 1)"},
                      {"Wages", "p.Amt"},
                      {"Seasonal", "?", {b.param("Seasonal Indicator")}},
                      {"RemitNo", "?", {remitter}},
                      {"AcctNo", "?", {account}},
                      {"BranchNo", "?", {account}},
                      {"Qtr", "?", {b.period.quarterDigit}},
                      {"Year", "?", {b.period.year}},
                      {"EmplrName", "?", {Required(b.session.employer, &EmployerValues::EmployerLegalName)}}},
                     {kPage2ByName});
    });
}

StateFileResult BuildFLUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    // The completion text of file builds is combined with the error text of processing builds.
    UnempFileBuilder b(session, quarter, {kFileBuilderTexts.completion, kProcessingBuilderTexts.error}, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t count = b.count(kPage2Count);
        // The amounts due are checked before any record is written.
        const Currency interest = moneyParam(b, "Interest Due");
        const Currency penalty = moneyParam(b, "Penalty Due");
        const auto& q = b.session.qtr;
        // Example: 10.00 interest + 5.00 penalty + 200.00 contribution gives 215.00.
        const Currency totalDue = interest + penalty + q.QtrContribution;
        // Quarter 3 gives "03".
        const std::string quarterCode = "0" + b.period.quarterDigit;
        const std::string fein = Trim(b.param("Employer FEIN"));
        // Without it the header and employer records would carry nine zeros.
        if (DigitsOnly(fein).empty())
            throw BuildStepError("The row \"Employer FEIN\" is empty: enter the employer's federal id.");
        const std::string account = b.param("Account No.");
        const std::string email = b.param("Contact Email");
        const auto& e = b.session.employer;
        b.values("FL-H", 1, {{"RecType", "00"}, {"FEIN", fein}, {"EmplUT", account}}, "Building Header record...");
        b.values("FL-E", 2,
                 {{"RecType", "01"},
                  {"FEIN", fein},
                  {"EmplUT", account},
                  {"EmplName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"Add", e.EmployerAddr1},
                  {"City", e.EmployerCity},
                  {"State", e.EmployerState},
                  {"Zip", e.EmployerZip},
                  {"Year", b.period.year},
                  {"Quarter", quarterCode},
                  {"Wages", q.QtrWagesTotal},
                  {"Excess", q.QtrExcessTotal},
                  {"Taxable", q.QtrTaxableTotal},
                  {"Due", q.QtrContribution},
                  {"Interest", interest},
                  {"Penalty", penalty},
                  {"TtlDue", totalDue},
                  {"ContactName", b.param("Contact Name")},
                  {"ContactPhone", PhoneDigits(b.param("Contact Phone"))},
                  {"ContactEmail", email}},
                 "Building Employer record...");
        // Writes the typed e-mail into the ContactEmail field of FL-E record 2 after the record is
        // built.
        RewriteFieldAsTyped(b.session.dbMain, 2, "FL-E", "ContactEmail", email);
        status(b, "Building Social record...");
        // The join keeps only the Page2 rows with a UITR row. Taxable counts a NULL excess as 0:
        // Amt 9000.00 with Excess 2000.00 gives 7000.00.
        queryRecords(b, "FL-S", 3, 1, Writer::Fixed,
                     {{"RecType", "'02'"},
                      {"SSN", "p.SSN"},
                      {"FirstName", "p.FirstName"},
                      {"MI", "p.MI"},
                      {"LastName", "p.LastName"},
                      {"Wages", "p.Amt"},
                      {"Taxable", "money(p.Amt - ifnull(p.Excess, 0))"},
                      {"OthStateWages", "0"},
                      {"OthStateTaxable", "0"},
                      {"EduWages", "0"}},
                     {"FROM Page2 p\nJOIN UITR u ON p.Id = u.Id\nWHERE p.Id IS NOT NULL\nORDER BY p.LastName, "
                      "p.FirstName, p.SSN",
                      {},
                      true});
        // The total and trailer records are numbered from the Page2 count, after the Social
        // records that start at 3.
        b.values("FL-T", count + 4, Joined({{"RecType", "03"}}, b.monthCounts()), "Building Total record...");
        // Today's date as eight digits, year first.
        b.values("FL-F", count + 5, {{"RecType", "99"}, {"SubmitDate", TodayText("%Y%m%d")}},
                 "Building Trailer record...");
    });
}

StateFileResult BuildPAUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return printingNothing(b.run([](UnempFileBuilder& b) {
        const auto& q = b.session.qtr;
        const std::string email = b.param("Contact Email");
        // This status and the E record's status skip event handling (false); only the S records'
        // status handles it.
        status(b, "Building A record...", false);
        delimitedValues(b, "PA-CSV-A", 1, Writer::PaddedCommas,
                        {{"RecId", "A"},
                         {"ReportType", "O"},
                         {"ContactName", b.param("Contact")},
                         {"ContactEmail", email},
                         {"ContactPhone", PhoneDigits(b.param("Contact Phone"))},
                         {"ContactExt", b.param("Contact Extension")}});
        RewriteFieldAsTyped(b.session.dbMain, 1, "PA-CSV-A", "ContactEmail", email, true);
        // The employer's contribution: taxable wages times the rate as
        // typed, exact, rounded half to even at four decimals.
        auto rate = Decimal::parse(Trim(b.quarter.rate));
        if (!rate) throw BuildStepError("The rate is not a number: \"" + b.quarter.rate + "\"");
        // Example: taxable 10000.00 at rate 0.0325 gives 325.00. The rate is read from the
        // request, not from the session's totals.
        const Currency due = q.QtrTaxableTotal * *rate;
        status(b, "Building E record...", false);
        delimitedValues(b, "PA-CSV-E", 2, Writer::PaddedCommas,
                        Joined({{"RecId", "E"},
                                {"AcctNo", b.param("Account No.")},
                                {"FEIN", Required(b.session.employer, &EmployerValues::EmployerFedId)},
                                {"Period", b.period.quarterDigit + b.period.year},
                                {"Wages", q.QtrWagesTotal},
                                {"WithHold", q.QtrWithholdingTotal},
                                {"TaxWages", q.QtrTaxableTotal},
                                {"EmplrDue", due}},
                               b.monthCounts()));
        status(b, "Building S records...");
        // The S records use the same padded comma writer as the A and E records.
        queryRecords(b, "PA-CSV-S", 3, 1, Writer::PaddedCommas,
                     {{"RecId", "'S'"},
                      {"AcctNo", "?", {b.param("Account No.")}},
                      {"SSN", "replace(p.SSN, '-', '')"},
                      {"Last", "p.LastName"},
                      {"First", "p.FirstName"},
                      {"MI", "p.MI"},
                      {"Wages", "p.Amt"},
                      {"TaxWages", "money(p.Amt - ifnull(p.Excess, 0))"},
                      {"Weeks", "p.Weeks"}},
                     {kPage2ByName});
    }));
}

// The E header holds the employee count and wage total; S records are numbered from 2.
StateFileResult BuildMIUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t n = b.count(kPage2Count);
        const std::string account = b.param("Account No.");
        const std::string unit = b.param("Multi-Unit");
        b.values("MI-1028-HEAD", 1,
                 {{"RecId", "E"},
                  {"EmployerNo", account},
                  {"LocationNo", unit},
                  {"Year", b.period.year},
                  {"Qtr", b.period.quarterDigit},
                  {"NoOfEmp", n},
                  {"TtlWage", b.session.qtr.QtrWagesTotal}},
                 "Building Employer record...");
        status(b, "Building Employee record...");
        queryRecords(b, "MI-1028-EMP", 2, 1, Writer::Fixed,
                     {{"RecId", "'S'"},
                      {"EmployerNo", "?", {account}},
                      {"LocationNo", "?", {unit}},
                      {"Year", "?", {b.period.year}},
                      {"Qtr", "?", {b.period.quarterDigit}},
                      {"SSN", "replace(p.SSN, '-', '')"},
                      {"LastName", "p.LastName"},
                      {"FirstName", "p.FirstName"},
                      {"MI", "p.MI"},
                      {"Wages", "p.Amt"}},
                     {kPage2ByName});
    });
}

StateFileResult BuildTNUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        status(b, "Building file...");
        // Takes every Page2 row, with no Id filter, sorted by the built Name and then by rowid.
        queryRecords(b, "TN-58", 1, 1, Writer::Fixed,
                     {{"SSN", "replace(p.SSN, '-', '')"},
                      {"Name", kLastFirstMi},
                      {"Wages", "p.Amt"},
                      {"QtrYr", "?", {b.period.quarterDigit + b.period.twoDigitYear}},
                      {"AcctNo", "?", {withoutDashes(b.param("Account No."))}}},
                     {"FROM Page2 p\nORDER BY \"Name\", p.rowid"});
    });
}

StateFileResult BuildNMUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return printingNothing(b.run([](UnempFileBuilder& b) {
        status(b, "Building records...");
        // Mo1 to Mo3 are the month marks of UITR. Owner is Y only when Weeks is '1' or 'Y', and
        // Taxes is the absolute value of WithHold.
        queryRecords(b, "NM-CSV", 1, 1, Writer::PlainCommas,
                     {{"AcctNo", "?", {b.param("Employers No.")}},
                      {"UnitNo", "'00001'"},
                      {"YrQtr", "?", {b.period.year + b.period.quarterDigit}},
                      {"Mo1", "u.Mo1"},
                      {"Mo2", "u.Mo2"},
                      {"Mo3", "u.Mo3"},
                      {"SSN", "replace(p.SSN, '-', '')"},
                      {"LastName", "p.LastName"},
                      {"FirstName", "p.FirstName"},
                      {"MI", "p.MI"},
                      {"Wages", "p.Amt"},
                      {"Taxes", "abs(p.WithHold)"},
                      {"WCFee", "?", {b.param("Workers Compensation Fee")}},
                      {"Owner", "iif(p.Weeks IN ('1', 'Y'), 'Y', 'N')"},
                      {"AdjCode", "'0'"}},
                     {"FROM Page2 p\nJOIN UITR u ON p.Id = u.Id\nWHERE p.Id IS NOT NULL\nORDER BY p.LastName, "
                      "p.FirstName, p.Id"});
    }));
}

// Built once, on the first call, and keyed by the state's report number.
const std::map<int, StateFileBuilderFn>& OtherStateBuilders() {
    static const std::map<int, StateFileBuilderFn> m = {
        {3, BuildARUnempFile},  {10, BuildFLUnempFile}, {14, BuildIDUnempFile}, {21, BuildMDUnempFile},
        {23, BuildMIUnempFile}, {28, BuildNCUnempFile}, {32, BuildNJUnempFile}, {33, BuildNMUnempFile},
        {39, BuildPAUnempFile}, {43, BuildTNUnempFile},
    };
    return m;
}

}  // namespace taxloom
