/*
 * Builds the quarterly unemployment wage files of several states as numbered layout records in the
 * wrkFileOut table. Each Build*UnempFile makes an UnempFileBuilder and hands run a body. run
 * clears the format flags, and WriteFileRecords empties wrkFileOut and runs the body in one
 * transaction, so a failed build leaves the table empty. Inside the body, count gives the number
 * of detail rows, values writes one record from a fixed field list, and query writes one record
 * per row of a SELECT that RecordSelect assembles in layout order. Header records take the first
 * sequence numbers, detail rows follow, and trailers sit at n plus an offset.
 * EFW2StyleStateBuilders maps report numbers to the builders.
 */
#include "reports/states/StateUIBuilders.h"

#include <strings.h>

#include <exception>
#include <set>

#include "datastore/Values.h"
#include "layouts/FieldFormat.h"
#include "layouts/RecordWriter.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "reports/file/RequiredValues.h"

namespace taxloom {

namespace {

// Case-insensitive match of field names. Texts of different length never match, so "Zip" does not
// match "Zip2" even though their first three characters agree.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The text up to, not including, its first "-" (the whole text without one).
std::string partBeforeDash(std::string_view text) {
    // Used on account numbers, so "123456-7" gives "123456".
    auto dash = text.find('-');
    return std::string(dash == std::string_view::npos ? text : text.substr(0, dash));
}

// Removes every dash, so "12-3456789" gives "123456789".
std::string withoutDashes(std::string_view text) { return RemoveChar(text, U'-'); }

// The record identifier of the status text: the last part of the layout name.
std::string recordIdOf(std::string_view layout) {
    // Splits at the last dash, so "LA-MMREF-RS" gives "RS" and "VA-RE" gives "RE"; a name with no
    // dash is used whole.
    auto dash = layout.rfind('-');
    return std::string(dash == std::string_view::npos ? layout : layout.substr(dash + 1));
}

}  // namespace

// The quarter index is zero-based. Index 1 gives quarter 2, quarterEndMonth "06", period "06"
// followed by the year text, and quarterDigit "2". Errors are thrown as BuildStepError, so inside
// run they roll the build back.
PeriodTexts MakePeriodTexts(const std::string& yearText, int quarterIndex) {
    // This check must come before the months table is indexed; any index outside 0 to 3 would read
    // past the four entries.
    if (quarterIndex < 0 || quarterIndex > 3) throw BuildStepError("No quarter is chosen.");
    PeriodTexts p;
    p.year = Trim(yearText);
    // The year is trimmed first, so a year text made only of spaces counts as not entered.
    if (p.year.empty()) throw BuildStepError("No report year is entered.");
    p.quarter = quarterIndex + 1;
    static const char* const months[] = {"03", "06", "09", "12"};
    p.quarterEndMonth = months[quarterIndex];
    p.period = p.quarterEndMonth + p.year;
    p.quarterDigit = std::to_string(p.quarter);
    // For a four-digit year this takes its last two digits; a text shorter than four characters is
    // used whole.
    p.twoDigitYear = p.year.size() >= 4 ? p.year.substr(2, 2) : p.year;
    return p;
}

// ---- The shared pattern -----------------------------------------------------

UnempFileBuilder::UnempFileBuilder(ReportSession& s, QuarterRequest q, BuilderTexts texts, bool setsEFW2Format)
    : session(s), quarter(std::move(q)), texts_(texts), setsEFW2_(setsEFW2Format) {}

std::string UnempFileBuilder::param(std::string_view caption) const { return session.GetParamValue(caption); }

// Runs the SQL on the shared qEdit query and reads the first column of the first row as an
// integer; an empty result counts as 0. The query is closed before returning, so qEdit is free for
// the next statement. The builders take n from here before writing any record, because their
// trailer sequence numbers and totals depend on it.
std::int64_t UnempFileBuilder::count(const std::string& sql, std::vector<db::Value> params) {
    session.qEdit.setSql(sql).bindAll(std::move(params)).open();
    std::int64_t n = session.qEdit.isEmpty() ? 0 : session.qEdit.current().at(0).asInt();
    session.qEdit.close();
    return n;
}

// These three fields are appended to the total records of several builders, so those layouts must
// have fields named Mo1, Mo2 and Mo3.
std::vector<FieldValue> UnempFileBuilder::monthCounts() const {
    return {{"Mo1", quarter.monthCounts[0]}, {"Mo2", quarter.monthCounts[1]}, {"Mo3", quarter.monthCounts[2]}};
}

std::vector<FieldValue> UnempFileBuilder::submitterBlock(const SubmitterBlockFields& f, const std::string& zip) const {
    const SubmitterValues& s = session.submitter;
    // The name of the block is the firm that submits the file; its person is
    // the contact.
    return {{f.name, Required(s, &SubmitterValues::SubmitterCompany)},
            {f.locAdd, s.SubmitterAddr2},
            {f.delivAdd, s.SubmitterAddr1},
            {f.city, s.SubmitterCity},
            {f.state, s.SubmitterState},
            {f.zip, zip},
            {f.contact, param("Contact Name")},
            {f.phone, param("Contact Phone")},
            {f.ext, param("Contact Phone Ext.")},
            {f.email, param("Contact E-mail")},
            {f.fax, param("Contact Fax")}};
}

// When no status text is given, a default is built from the layout name: "NY-RS" shows "Building
// RS record...". processEvents lets the status appear while a long build is still running.
void UnempFileBuilder::showRecordStatus(std::string_view layout, const std::string& status) {
    session.ShowStatus(status.empty() ? "Building " + recordIdOf(layout) + " record..." : status);
    session.ui.processEvents();
}

// Writes one record of the layout at seqNo. Each named field is placed at the layout row found by
// LayoutFieldIndex, so the order of fields does not matter. An unknown, ambiguous or repeated
// field throws, and inside run that rolls back the whole file.
void UnempFileBuilder::values(std::string_view layout, std::int64_t seqNo, const std::vector<FieldValue>& fields,
                              const std::string& status) {
    showRecordStatus(layout, status);
    const std::vector<LayoutField> rows = ReadLayout(session.dbMain, layout);
    ValueList list(rows.size());  // every field not named: no value
    std::vector<bool> named(rows.size(), false);
    for (const FieldValue& f : fields) {
        std::size_t i = LayoutFieldIndex(rows, f.field, layout);
        // Two entries that resolve to the same layout row would otherwise overwrite each other
        // without notice. This happens, for example, when a field is named once by name and once
        // by name and position.
        if (named[i])
            throw LayoutError("field \"" + f.field.name + "\" of \"" + std::string(layout) + "\" given twice");
        named[i] = true;
        list[i] = f.value;
    }
    BuildLayoutRecords(session.dbMain, list, layout, seqNo);
}

// Writes one record per row of the assembled SELECT, numbered from firstSeqNo. The callers put
// their trailers at the first number past the detail rows, such as n + 3 for details from 3, so
// their count must match the rows this SELECT returns. The returned SQL text is not used by the
// builders here.
std::string UnempFileBuilder::query(std::string_view layout, std::int64_t firstSeqNo,
                                    const std::vector<FieldColumn>& columns, const RecordQuery& source) {
    showRecordStatus(layout, source.status);
    const SqlSource select = RecordSelect(ReadLayout(session.dbMain, layout), layout, columns, source);
    BuildLayoutRecords(session.dbMain, select, layout, firstSeqNo, 1);
    return select.sql;
}

// A field reference matches on its name, ignoring case. When its start is nonzero, the field's
// start position must match too; a start of 0 accepts any position. Exactly one row must match. In
// SC-RA, "Add1" appears at 95 and at 274, so a plain "Add1" throws and the builder names {"Add1",
// 95}.
std::size_t LayoutFieldIndex(const std::vector<LayoutField>& fields, const FieldRef& ref, std::string_view layout) {
    std::size_t found = fields.size();
    int matches = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!sameName(fields[i].fieldName, ref.name)) continue;
        if (ref.start != 0 && fields[i].fieldStart != ref.start) continue;
        found = i;
        ++matches;
    }
    if (matches == 0)
        throw LayoutError("layout \"" + std::string(layout) + "\" has no field \"" + ref.name + "\"" +
                          (ref.start ? " at " + std::to_string(ref.start) : std::string()));
    if (matches > 1)
        throw LayoutError("layout \"" + std::string(layout) + "\" has several fields \"" + ref.name +
                          "\": name the position");
    return found;
}

// Builds a SELECT with one column per layout row, in layout order, each aliased to the field name.
// Rows without a column get the constant ' '. The columns may be given in any order, because each
// one is first placed at its layout row.
SqlSource RecordSelect(const std::vector<LayoutField>& rows, std::string_view layout,
                       const std::vector<FieldColumn>& columns, const RecordQuery& source) {
    std::vector<const FieldColumn*> byRow(rows.size(), nullptr);
    for (const FieldColumn& c : columns) {
        std::size_t i = LayoutFieldIndex(rows, c.field, layout);
        if (byRow[i])
            throw LayoutError("field \"" + c.field.name + "\" of \"" + std::string(layout) + "\" given twice");
        byRow[i] = &c;
    }
    std::string sql = source.with + (source.distinct ? "SELECT DISTINCT\n" : "SELECT\n");
    // Parameters are collected in the order their placeholders appear in the text. The WITH clause
    // comes first, then the select list in layout order (not the order of the columns argument),
    // then the FROM part. For AL-RS, QtrYr's value is bound before EmpAcctNo's only if QtrYr comes
    // first in the layout.
    std::vector<db::Value> bound = source.withParams;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A blank constant reaches the writer as no value: blanks, or zeros
        // in a number or amount field.
        sql += "  " + (byRow[i] ? byRow[i]->expr : std::string("' '")) + " AS \"" + rows[i].fieldName + "\"";
        // Every column but the last is followed by a comma, so the list ends cleanly before the
        // FROM text.
        sql += i + 1 < rows.size() ? ",\n" : "\n";
        if (byRow[i]) bound.insert(bound.end(), byRow[i]->params.begin(), byRow[i]->params.end());
    }
    sql += source.from;
    // The FROM part's parameters go last, because that text follows the select list.
    bound.insert(bound.end(), source.params.begin(), source.params.end());
    return SqlSource(std::move(sql), std::move(bound));
}

// wrkFileOut is emptied and the body run in one transaction that is committed only when the body
// returns normally. Only std::exception and its subclasses are caught; the returned result carries
// the caller's error text, plus the exception text as detail.
StateFileResult WriteFileRecords(ReportSession& session, const char* errorText, const std::function<void()>& body) {
    try {
        db::Database::Transaction tx(session.dbMain);
        // The old contents are deleted inside the transaction, so the new records never mix with
        // those of an earlier run.
        session.qEdit.setSql("DELETE FROM wrkFileOut").execSQL();
        body();
        tx.commit();
    } catch (const std::exception& e) {
        // The transaction is rolled back; nothing of this run stays, and no
        // records of an earlier run either, so no partial or stale file can
        // be written from wrkFileOut.
        std::string detail = e.what();
        try {
            session.dbMain.exec("DELETE FROM wrkFileOut");
        } catch (const std::exception& cleanup) {
            // A failed cleanup is added to the original error text rather than replacing it, so
            // the cause of the failure stays visible.
            detail += " (and wrkFileOut could not be emptied: " + std::string(cleanup.what()) + ")";
        }
        // The busy state is cleared here because run returns straight away on failure and does not
        // reach its own setBusy(false).
        session.ui.setBusy(false);
        session.ShowStatus(errorText);
        session.ui.processEvents();
        return {false, errorText, detail};
    }
    return {true, {}, {}};
}

// Both format flags are cleared before the build, so after a failure both are false. The EFW2 flag
// is set again only after a successful build, and only for builders made with setsEFW2Format.
StateFileResult UnempFileBuilder::run(const std::function<void(UnempFileBuilder&)>& body) {
    session.ui.setBusy(true);
    session.UseEFW2Format = false;
    session.UseICESAFormat = false;
    StateFileResult written = WriteFileRecords(session, texts_.error, [&] {
        // The period texts are computed inside the transaction so that a missing year or quarter
        // fails like any other step. quarter.quarter counts from 1 and MakePeriodTexts counts from
        // 0, so quarter 1 becomes index 0 and month "03".
        period = MakePeriodTexts(quarter.year, quarter.quarter - 1);
        body(*this);
    });
    if (!written) return written;
    if (setsEFW2_) session.UseEFW2Format = true;
    session.ui.setBusy(false);
    session.ShowStatus(texts_.completion);
    return {true, texts_.completion, {}, true};
}

// ---- The builders -----------------------------------------------------------

namespace {

// Short accessors, so the builder lambdas can write submitter(b) and employer(b) instead of going
// through the session.
const SubmitterValues& submitter(const UnempFileBuilder& b) { return b.session.submitter; }
const EmployerValues& employer(const UnempFileBuilder& b) { return b.session.employer; }

}  // namespace

// Writes RA at 1, RE at 2, RS records from 3, and then RT at n + 3 and RF at n + 4. The RT total
// wages come from the session's quarter totals, not from the RS rows.
StateFileResult BuildALUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        // The count is taken before any record is written, because the trailer sequence numbers
        // and the RT and RF employee totals depend on it.
        const std::int64_t n = b.count(kPage2Count);
        const std::string account = b.param("Account No.");
        b.values("AL-RA", 1,
                 {{"RecId", "RA"},
                  {"FEIN", Required(submitter(b), &SubmitterValues::SubmitterEIN)},
                  {"TransName", Required(submitter(b), &SubmitterValues::SubmitterCompany)}});
        b.values("AL-RE", 2,
                 {{"RecId", "RE"},
                  {"Year", b.period.year},
                  {"FEIN", Required(employer(b), &EmployerValues::EmployerFedId)},
                  {"EmployerName", Required(employer(b), &EmployerValues::EmployerLegalName)},
                  {"StateCode", "01"}});
        // Rows whose output columns are all equal are written once.
        b.query("AL-RS", 3,
                {{"RecId", "'RS'"},
                 {"SSN", "p.SSN"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"LastName", "p.LastName"},
                 {"StateCode", "'AL'"},
                 {"QtrYr", "?", {b.period.period}},
                 {"Wages", "p.Amt"},
                 {"EmpAcctNo", "?", {account}}},
                {R"(FROM Page2 p
JOIN UITR u ON p.Id = u.Id
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.SSN)",
                 {},
                 true});
        b.values("AL-RT", n + 3, {{"RecId", "RT"}, {"TtlEmployees", n}, {"TtlWages", b.session.qtr.QtrWagesTotal}});
        b.values("AL-RF", n + 4, {{"RecId", "RF"}, {"TtlEmployees", n}});
    });
}

// Writes RA, RE, one RS record per wage row from 3, and RF at n + 3, with no total record.
StateFileResult BuildLAUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t n = b.count(kPage2Count);
        // A parameter counts as set only when it is exactly "1"; any other text, including an
        // empty one, gives "0".
        auto flag = [&](const char* caption) { return std::string(b.param(caption) == "1" ? "1" : "0"); };
        const std::string multiState = b.param("Multi-state Emlpoyees") == "1" ? "Y" : "N";
        const auto& s = submitter(b);
        const auto& e = employer(b);
        b.values("LA-MMREF-RA", 1,
                 {{"RecId", "RA"},
                  {"SubmitName", Required(s, &SubmitterValues::SubmitterCompany)},
                  {"LocAdd", s.SubmitterAddr2},
                  {"DelvryAdd", s.SubmitterAddr1},
                  {"City", s.SubmitterCity},
                  {"StateAbv", s.SubmitterState},
                  {"Zip", s.SubmitterZip},
                  {"ContactName", b.param("Contact Name")},
                  {"ContactPhone", b.param("Contact Phone")}});
        b.values("LA-MMREF-RE", 2,
                 {{"RecId", "RE"},
                  {"RptYr", b.period.year},
                  {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                  {"TermBusInd", flag("Terminating Business")},
                  {"EmplrName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"EmplrAdd", e.EmployerAddr2},
                  {"DeliveryAdd", e.EmployerAddr1},
                  {"EmplrCity", e.EmployerCity},
                  {"EmplrState", e.EmployerState},
                  {"EmplyrZip", e.EmployerZip},
                  {"TaxType", "B"},
                  {"StateCodeId", "22"},
                  {"RptPeriod", b.period.period},
                  {"BlockingFactor", "0"},
                  {"UIEmpNo", b.param("Account No.")},
                  {"MultiCounty", flag("Multiple County Industry")},
                  {"MultiWorksiteLoc", flag("Multiple Worksite w/BLS 3020")},
                  {"MultiWorksiteId", flag("Multiple Worksite in lieu of BLS 3020")},
                  {"ElecTransId", flag("Electronic Funds Transfer")},
                  {{"Blank", 254}, multiState}});
        // StateCode appears twice in this layout, so both occurrences are named by position. Wages
        // are rounded to whole amounts. Taxable wages are Amt minus Excess, with a null Excess
        // read as 0: Amt 1500.40 and no Excess gives 1500.40 before rounding.
        b.query("LA-MMREF-RS", 3,
                {{"RecId", "'RS'"},
                 {{"StateCode", 3}, "'22'"},
                 {"SSN", "p.SSN"},
                 {"LastName", "p.LastName"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"RptPeriod", "?", {b.period.period}},
                 {"Wages", "money_round(p.Amt, 0)"},
                 {"TaxWages", "money_round(money(p.Amt - ifnull(p.Excess, 0)), 0)"},
                 {{"StateCode", 274}, "'22'"},
                 {"StTaxWages", "'0'"},
                 {"StExcessWage", "money_round(p.Excess, 0)"},
                 {"Mo1", "u.Mo1"},
                 {"Mo2", "u.Mo2"},
                 {"Mo3", "u.Mo3"},
                 // The hourly rate is kept as text; a text that is no
                 // number reads as 0.
                 {"HourWages", "money(u.Rate)"},
                 {"JobTitle", "u.JobTitle"}},
                {R"(FROM Page2 p
JOIN UITR u ON p.Id = u.Id
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.SSN)",
                 {},
                 true});
        b.values("LA-MMREF-RF", n + 3, {{"RecId", "RF"}});
    });
}

// The account parameter loses its dots first, and then everything from the first dash: "123.456-7"
// gives "123456". The NoWages flag is "Y" only when the quarter's total wages are not above zero;
// otherwise it is a single blank.
StateFileResult BuildNVUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, true);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t n = b.count(kPage2Count);
        const std::string preparer = b.param("Preparer Code");
        const std::string termBus = b.param("Terminating Business") == "1" ? "1" : "0";
        const std::string account = partBeforeDash(RemoveChar(b.param("Account No."), U'.'));
        const auto& q = b.session.qtr;
        const std::string noWages = q.QtrWagesTotal > Currency() ? " " : "Y";
        const auto& s = submitter(b);
        const auto& e = employer(b);
        b.values("NV-RA", 1,
                 {{"RecID", "RA"},
                  {"EIN", RequiredRow(b.param("Submitter EIN"), "Submitter EIN")},
                  {"Name", Required(s, &SubmitterValues::SubmitterCompany)},
                  {"LocAdd", s.SubmitterAddr1},
                  {"DelivAdd", s.SubmitterAddr2},
                  {"City", s.SubmitterCity},
                  {"State", s.SubmitterState},
                  {"Zip", s.SubmitterZip},
                  {"Contact", b.param("Contact Name")},
                  {"ContactPh", b.param("Contact Phone")},
                  {"ContactExt", b.param("Contact Phone Ext.")},
                  {"ContactEmail", b.param("Contact E-mail")},
                  {"ContactFax", b.param("Contact Fax")},
                  {"PreparerCode", preparer}});
        // The field formatter drops the dots of an address; it goes in as typed.
        RewriteFieldAsTyped(b.session.dbMain, 1, "NV-RA", "ContactEmail", b.param("Contact E-mail"));
        // The RE record of this layout carries no employer identifier; the federal identifier goes
        // without dashes into the summary record at n + 3.
        b.values("NV-RE", 2,
                 {{"RecId", "RE"},
                  {"TermBus", termBus},
                  {"EmprName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"Add1", e.EmployerAddr1},
                  {"Add2", e.EmployerAddr2},
                  {"City", e.EmployerCity},
                  {"State", e.EmployerState},
                  {"Zip", e.EmployerZip}});
        // The SSN loses its dashes in SQL, and period and account are bound as parameters, so
        // every RS row carries the same values in those fields.
        b.query("NV-RS", 3,
                {{"RecId", "'RS'"},
                 {"StateCode", "'32'"},
                 {"EntityCode", "'WAGE'"},
                 {"SSN", "replace(p.SSN, '-', '')"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"LastName", "p.LastName"},
                 {"Period", "?", {b.period.period}},
                 {"Wages", "p.Amt"},
                 {"AcctNo", "?", {account}},
                 {"Tips", "p.TipWage"}},
                {kPage2ByName});
        // The summary record carries the identifier "RS" and the entity "SUMM".
        b.values("NV-RV", n + 3,
                 Joined({{"RecId", "RS"},
                         {"StateCode", "32"},
                         {"EntityCode", "SUMM"},
                         {"FedId", withoutDashes(Required(e, &EmployerValues::EmployerFedId))},
                         {"AcctNo", account},
                         {"Period", b.period.period},
                         {"TtlRec", n},
                         {"TtlWages", q.QtrWagesTotal},
                         {"NonTaxWages", q.QtrExcessTotal},
                         {"TaxWages", q.QtrTaxableTotal},
                         {"NoWages", noWages}},
                        b.monthCounts()),
                 "Building RS TOTAL record...");
        // RF follows the summary record, so the file ends at n + 4.
        b.values("NV-RF", n + 4, {{"RecId", "RF"}});
    });
}

// In the fourth quarter, the employees are the union of those with Page2 wage rows and those with
// New York W-2 lines. Page2, the summed W-2 figures and Employee are all left-joined to that
// union, so an employee found in only one source still gets a record. In other quarters, only
// Page2 rows are used, and the gross wages and tax are 0.
StateFileResult BuildNYUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, true);
    return b.run([](UnempFileBuilder& b) {
        const bool fourthQuarter = b.period.quarterEndMonth == "12";
        // Every employee with UI wages in the quarter gets a record, whether
        // or not he has a New York withholding line; in the fourth quarter
        // also every employee with New York state W-2 lines, with his annual
        // New York wages and tax summed over those lines (one record per
        // employee, so the UI wages are never counted twice).
        const std::string from = fourthQuarter ? R"(FROM (SELECT EmpKey AS Id FROM r
      UNION
      SELECT Id FROM Page2 WHERE Id IS NOT NULL) k
LEFT JOIN Page2 p ON p.Id = k.Id
LEFT JOIN r ON r.EmpKey = k.Id
LEFT JOIN Employee e ON e.nKey = k.Id
ORDER BY e.sLastName, e.sFirstName, k.Id)"
                                               : R"(FROM Page2 p
LEFT JOIN Employee e ON e.nKey = p.Id
WHERE p.Id IS NOT NULL
ORDER BY e.sLastName, e.sFirstName, p.Id)";
        // The WITH text must precede both the count and the RS query, because the fourth-quarter
        // FROM refers to r. In other quarters it is empty, and the FROM does not use r.
        const std::string with = fourthQuarter ? R"(WITH r AS (
  SELECT EmpKey, sum(TaxWages) AS TaxWages, sum(ifnull(IncomeTax, 0)) + sum(ifnull(NYLocTax, 0)) AS Tax
  FROM [W2-RS]
  WHERE EmpKey IS NOT NULL AND State = 'NY'
  GROUP BY EmpKey)
)"
                                               : "";
        // The count is the number of RS records the file holds.
        const std::int64_t n = b.count(with + "SELECT COUNT(*) AS RecCnt\n" + from);
        const auto& s = submitter(b);
        const auto& e = employer(b);
        // The submitter block maps Add2 to the location address and Add1 to the delivery address,
        // with the submitter's own zip.
        b.values("NY-RA", 1,
                 Joined({{"RecId", "RA"}, {"EIN", RequiredRow(b.param("Submitter EIN"), "Submitter EIN")}},
                        b.submitterBlock({"SubmitName", "Add2", "Add1", "City", "State", "Zip", "Contact", "Phone",
                                          "Ext", "Email", "Fax"},
                                         s.SubmitterZip)));
        // The field formatter drops the dots of an address; it goes in as typed.
        RewriteFieldAsTyped(b.session.dbMain, 1, "NY-RA", "Email", b.param("Contact E-mail"));
        // Qtr is the quarter digit followed by the year: in the third quarter, "3" and then the
        // year text.
        b.values("NY-RE", 2,
                 {{"RecId", "RE"},
                  {"EmpEIN", Required(e, &EmployerValues::EmployerFedId)},
                  {"Name", Required(e, &EmployerValues::EmployerLegalName)},
                  {"Add1", e.EmployerAddr1},
                  {"City", e.EmployerCity},
                  {"State", e.EmployerState},
                  {"Zip", e.EmployerZip},
                  {"Qtr", b.period.quarterDigit + b.period.year}});
        // The RS query uses the same from and with texts as the count, with no DISTINCT, so n
        // equals the number of RS rows and NY-RU and NY-RF land right after them.
        b.query("NY-RS", 3,
                {{"RecId", "'RS'"},
                 {"StateCode", "'36'"},
                 {"SSN", "replace(e.sSSAN, '-', '')"},
                 {"First", "e.sFirstName"},
                 {"MI", "e.sMidName"},
                 {"Last", "e.sLastName"},
                 {"UiWages", "p.Amt"},
                 {"WageType", "'W'"},
                 {"GrossWages", fourthQuarter ? "r.TaxWages" : "0"},
                 {"Tax", fourthQuarter ? "r.Tax" : "0"}},
                {from, {}, false, with});
        b.values("NY-RU", n + 3, {{"RecId", "RU"}, {"NoRSRecs", n}});
        b.values("NY-RF", n + 4, {{"RecId", "RF"}});
    });
}

// Writes an RE record at 1 and RS records from 2, with no count and no trailer. Employee address
// fields come through a left join, so an employee without an Employee row gets no address values.
StateFileResult BuildORUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const auto& e = employer(b);
        b.values("OR-MMREF-RE", 1,
                 {{"RecId", "RE"},
                  {"EmplrName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"EmplrAdd", e.EmployerAddr1},
                  {"EmplrCity", e.EmployerCity},
                  {"EmplrState", e.EmployerState},
                  {"EmplyrZip", e.EmployerZip}});
        b.query("OR-MMREF-RS", 2,
                {{"RecId", "'RS'"},
                 {"StateCode", "'41'"},
                 {"SSN", "p.SSN"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"LastName", "p.LastName"},
                 {"Add", "e.sAddr2"},
                 {"City", "e.sCity"},
                 {"State", "e.sState"},
                 {"Zip", "e.sZip"},
                 {"RptPeriod", "?", {b.period.period}},
                 {"Wages", "p.Amt"},
                 {"AccountNo", "?", {b.param("Account No.")}},
                 // The quarterly computation puts Oregon's hours here.
                 {"Hours", "p.Weeks"}},
                {R"(FROM Page2 p
LEFT JOIN Employee e ON p.Id = e.nKey
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.Id)"});
    });
}

// The account is cut at its first dash. NoWageReport is "0" when there are no wage rows and "1"
// otherwise.
StateFileResult BuildSCUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, true);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t n = b.count(kPage2Count);
        const std::string account = partBeforeDash(b.param("Account No."));
        const std::string wageReport = n < 1 ? "0" : "1";
        const auto& s = submitter(b);
        const auto& e = employer(b);
        const auto& q = b.session.qtr;
        // The employer and submitter addresses share field names in this layout, so each address
        // field is named with its start position: the employer at 95 to 163, the submitter at 274
        // to 342.
        b.values("SC-RA", 1,
                 {{"Id", "RA"},
                  {"FEIN", Required(e, &EmployerValues::EmployerFedId)},
                  {"ResubInd", "0"},
                  {"BusName", Required(e, &EmployerValues::EmployerLegalName)},
                  {{"Add1", 95}, e.EmployerAddr1},
                  {{"Add2", 117}, e.EmployerAddr2},
                  {{"City", 139}, e.EmployerCity},
                  {{"State", 161}, e.EmployerState},
                  {{"Zip", 163}, e.EmployerZip},
                  {"SubmitName", Required(s, &SubmitterValues::SubmitterCompany)},
                  {{"Add1", 274}, s.SubmitterAddr1},
                  {{"Add2", 296}, s.SubmitterAddr2},
                  {{"City", 318}, s.SubmitterCity},
                  {{"State", 340}, s.SubmitterState},
                  {{"Zip", 342}, s.SubmitterZip},
                  {"ContactName", b.param("Contact Name")},
                  {"ContactEmail", b.param("Contact E-mail")}});
        b.values("SC-RE", 2,
                 {{"Id", "RE"},
                  {"Year", b.period.year},
                  {"AccountNo", account},
                  {"Name", Required(e, &EmployerValues::EmployerLegalName)},
                  {"LocAdd", e.EmployerAddr1},
                  {"DelAdd", e.EmployerAddr2},
                  {"City", e.EmployerCity},
                  {"State", e.EmployerState},
                  {"Zip", e.EmployerZip},
                  {"EmpCtctName", b.param("Contact Name")},
                  {"NoWageReport", wageReport},
                  {"ReportQtr", b.period.quarterEndMonth}});
        // AdjReason is named at position 180 because the layout has more than one field of that
        // name. Taxable wages per worker are written as 0; the taxable total goes in the RT
        // record.
        b.query("SC-RW", 3,
                {{"Id", "'RW'"},
                 {"SSN", "replace(p.SSN, '-', '')"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"LastName", "p.LastName"},
                 {{"AdjReason", 180}, "0"},
                 {"RptPeriod", "?", {b.period.period}},
                 {"Wages", "p.Amt"},
                 {"TaxWages", "0"},
                 {"AcctNo", "?", {account}},
                 {"Owner", "p.Weeks"}},
                {kPage2ByName});
        b.values("SC-RT", n + 3,
                 Joined({{"Id", "RT"},
                         {"AcctNo", account},
                         {"RptPeriod", b.period.period},
                         {"Wages", q.QtrWagesTotal},
                         {"TaxWages", q.QtrTaxableTotal},
                         {"Excess", q.QtrExcessTotal}},
                        b.monthCounts()));
        // RF carries the count of RW records and the quarter's total wages, and it ends the file
        // at n + 4.
        b.values("SC-RF", n + 4, {{"Id", "RF"}, {"NoRWRec", n}, {"Wages", q.QtrWagesTotal}});
    });
}

// The rate is written as thousandths in five digits. ".027" parses to mantissa 27 with scale 3,
// which gives 27000 / 1000 = 27 and "00027". "0.0275" is mantissa 275 with scale 4, which gives
// 275000 % 10000 = 5000, not whole, so it throws. Values above 99999 throw because they would not
// fit five digits.
std::string UtahRateDigits(const std::string& rateText) {
    auto rate = Decimal::parse(Trim(rateText));
    if (!rate) throw BuildStepError("The rate \"" + rateText + "\" is not a number.");
    if (rate->mantissa < 0) throw BuildStepError("The rate \"" + rateText + "\" is negative.");
    // Thousandths: mantissa * 1000 / 10^scale must be whole.
    __int128 value = static_cast<__int128>(rate->mantissa) * 1000;
    __int128 unit = 1;
    for (int i = 0; i < rate->scale; ++i) unit *= 10;
    if (value % unit != 0)
        throw BuildStepError("The rate \"" + rateText +
                             "\" cannot be written in Utah's rate field, which holds "
                             "thousandths (.027 for 2.7%).");
    __int128 thousandths = value / unit;
    if (thousandths > 99999) throw BuildStepError("The rate \"" + rateText + "\" is too large.");
    std::string digits = std::to_string(static_cast<long long>(thousandths));
    // Left-pads with zeros to five characters. The check above keeps the digits at five or fewer,
    // so the count of zeros is never negative.
    return std::string(5 - digits.size(), '0') + digits;
}

// The rate is converted before any record is written, so a rate that does not fit stops the build
// with a readable error. Records are RE at 1, RS from 2 and RT at n + 2, with no RF.
StateFileResult BuildUTUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t n = b.count(kPage2Count);
        const std::string account = b.param("Account No.");
        const std::string rate = UtahRateDigits(b.quarter.rate);
        const auto& e = employer(b);
        const auto& q = b.session.qtr;
        b.values("UT-RE", 1,
                 {{"RecId", "RE"},
                  {"TaxYr", b.period.year},
                  {"FEIN", Required(e, &EmployerValues::EmployerFedId)},
                  {"CoName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"Add1", e.EmployerAddr1},
                  {"Add2", e.EmployerAddr2},
                  {"City", e.EmployerCity},
                  {"State", e.EmployerState},
                  {"Zip", e.EmployerZip},
                  {"Qtr", b.period.quarterEndMonth},
                  {"RegNo", account}});
        // Taxable wages are Amt minus Excess, with a null Excess read as 0: Amt 9000 and Excess
        // 1000 give 8000.
        b.query("UT-RS", 2,
                {{"RecId", "'RS'"},
                 {"StateCode", "'49'"},
                 {"SSN", "replace(p.SSN, '-', '')"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"LastName", "p.LastName"},
                 {"Qtr", "?", {b.period.period}},
                 {"TtlWages", "p.Amt"},
                 {"TaxWages", "money(p.Amt - ifnull(p.Excess, 0))"},
                 {"AcctNo", "?", {account}}},
                {R"(FROM Page2 p
LEFT JOIN Employee e ON p.Id = e.nKey
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.Id)"});
        // The totals are digit fields: the amounts go in written with two
        // decimals, and the field drops the point.
        b.values("UT-RT", n + 2,
                 Joined({{"RecId", "RT"},
                         {"NoOfRecs", n},
                         {"TtlWages", q.QtrWagesTotal.toString(2)},
                         {"ExcessWages", q.QtrExcessTotal.toString(2)},
                         {"TaxWages", q.QtrTaxableTotal.toString(2)},
                         {"TaxRate", rate},
                         {"TaxDue", q.QtrContribution.toString(2)}},
                        b.monthCounts()));
    });
}

// Writes RE at 1 and one RS record per Page2 row from 2, with no trailer.
StateFileResult BuildVAUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, true);
    return b.run([](UnempFileBuilder& b) {
        const auto& e = employer(b);
        b.values("VA-RE", 1,
                 {{"Id", "RE"},
                  {"FEIN", Required(e, &EmployerValues::EmployerFedId)},
                  {"Name", Required(e, &EmployerValues::EmployerLegalName)}});
        // An SSN that is null or blank after trimming is written as nine 9s; otherwise its dashes
        // are removed.
        b.query("VA-RS", 2,
                {{"Id", "'RS'"},
                 {"StateCode", "'51'"},
                 {"TaxCode", "'B'"},
                 {"SSN", "CASE WHEN trim(ifnull(p.SSN, '')) = '' THEN '999999999' ELSE replace(p.SSN, '-', '') END"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"LastName", "p.LastName"},
                 {"State", "e.sState"},
                 {"Zip", "e.sZip"},
                 {"Period", "?", {b.period.period}},
                 {"Wages", "p.Amt"},
                 {"AcctNo", "?", {b.param("Account No.")}}},
                {R"(FROM Page2 p
LEFT JOIN Employee e ON p.Id = e.nKey
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.Id)"});
    });
}

// Maps report numbers to builders. The map is a function-local static, built once on the first
// call and shared by all later calls.
const std::map<int, StateFileBuilderFn>& EFW2StyleStateBuilders() {
    static const std::map<int, StateFileBuilderFn> m = {
        {2, &BuildALUnempFile},  {19, &BuildLAUnempFile}, {34, &BuildNVUnempFile}, {35, &BuildNYUnempFile},
        {38, &BuildORUnempFile}, {41, &BuildSCUnempFile}, {45, &BuildUTUnempFile}, {46, &BuildVAUnempFile}};
    return m;
}

}  // namespace taxloom
