// The ICESA-style state UI file builders.
#include "reports/icesa/IcesaStateFiles.h"

#include <algorithm>

#include "datastore/Values.h"
#include "layouts/FieldFormat.h"
#include "layouts/RecordWriter.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "platform/shell/Utf8.h"
#include "reports/efw2/Efw2Fill.h"
#include "reports/file/RequiredValues.h"

namespace taxloom {

namespace {

// Each builder hands a success and a failure status text to UnempFileBuilder. Kentucky, Minnesota
// and Connecticut get these state-named pairs, while the other builders below share
// kFileBuilderTexts or kProcessingBuilderTexts.
constexpr BuilderTexts kKentuckyTexts{"Kentucky data has been built successfully",
                                      "There was an error building Kentucky data"};
constexpr BuilderTexts kMinnesotaTexts{"Minnesota data has been built successfully",
                                       "There was an error building Minnesota data"};
constexpr BuilderTexts kConnecticutTexts{"Connecticut data has been built successfully",
                                         "There was an error building Connecticut data"};

// Counts only the Page2 lines that have an Id and wages above 0. Oklahoma, West Virginia and Ohio
// use this number for their employee totals, but their S records come from their own queries, so
// their trailers are placed through after() rather than by this count alone.
constexpr const char* kPage2PaidCount = "SELECT COUNT(Id) AS RecCnt FROM Page2 WHERE Id IS NOT NULL AND Amt > 0";

// Drops every '-' from the text, so "12-3456-7" becomes "1234567". West Virginia and Ohio strip
// their account numbers this way before the value goes into their records.
std::string withoutDashes(std::string_view text) { return RemoveChar(text, U'-'); }

// A parameter row read as an amount; BuildStepError names the row.
Currency amountRow(const std::string& caption, const std::string& text) {
    // The text is trimmed before parsing, so " 12.50 " reads as 12.50. Anything Currency::parse
    // rejects stops the build with the caption and the raw text as typed, blanks kept.
    auto v = Currency::parse(Trim(text));
    if (!v) throw BuildStepError("The row \"" + caption + "\" (\"" + text + "\") is not a number.");
    return *v;
}

// The sequence number of a record that follows the employee records of
// `layout` (numbered from `firstSeqNo`): the plan's number, or the next one
// after the last employee record when the plan's would fall among them.
std::int64_t after(UnempFileBuilder& b, const char* layout, std::int64_t firstSeqNo, std::int64_t planned) {
    // Counts the rows already written under `layout`. Since they were numbered from firstSeqNo,
    // the first free number is firstSeqNo + written: with 8 S records from 2, a planned 8 becomes
    // 10, while a planned 15 with 10 records from 4 stays 15. It must run after the layout's query
    // has written its rows, or they are not counted.
    const std::int64_t written = b.count("SELECT count(*) FROM wrkFileOut WHERE FileName = ?", {std::string(layout)});
    return std::max(planned, firstSeqNo + written);
}

// The five ZIP digits of an address for a digit field, which would keep the
// last five of a ZIP+4.
std::string zip5(const std::string& zip) { return DigitsOnly(zip).substr(0, 5); }

// The quarter's lines in the order of the names the employee list holds,
// the line's own where the list has none (a line without an employee row).
constexpr const char* kPage2ByListedName = R"(FROM Page2 p
LEFT JOIN Employee e ON e.nKey = p.Id
WHERE p.Id IS NOT NULL
ORDER BY ifnull(e.sLastName, p.LastName), ifnull(e.sFirstName, p.FirstName), p.Id)";

// The names of an address block's fields in a layout of its own.
struct AddressFields {
    // Each member holds a layout's field name, not a value; employerAddress and transmitterAddress
    // pair these names with the name, street, city, state and ZIP values in this order.
    const char* name;
    const char* street;
    const char* city;
    const char* state;
    const char* zip;
};
// The field names shared by the Connecticut E record and the Indiana A and E records; the other
// layouts pass their own set in place.
constexpr AddressFields kNameAdd1{"Name", "Add1", "City", "State", "Zip"};

// The employer's legal name and first address line under a layout's field
// names; `zip` in place of the employer's ZIP where the layout wants it
// shorter.
std::vector<FieldValue> employerAddress(const EmployerValues& e, const AddressFields& f,
                                        const std::string* zip = nullptr) {
    // Only the legal name goes through Required; street, city, state and ZIP go in as stored. Ohio
    // passes its five-digit ZIP through `zip`, which replaces EmployerZip in this list only.
    return {{f.name, Required(e, &EmployerValues::EmployerLegalName)},
            {f.street, e.EmployerAddr1},
            {f.city, e.EmployerCity},
            {f.state, e.EmployerState},
            {f.zip, zip ? *zip : e.EmployerZip}};
}

// The transmitter's name and first address line under a layout's field
// names: the firm typed as Company in the Submitter window, which sends the
// file (an A record's name and address are the transmitter's, the E
// record's the employer's); `zip` in place of its ZIP where the layout wants
// it shorter.
std::vector<FieldValue> transmitterAddress(const SubmitterValues& s, const AddressFields& f,
                                           const std::string* zip = nullptr) {
    // Same shape as employerAddress but built from the submitter values. Only the company name
    // goes through Required, and Ohio's five-digit transmitter ZIP replaces SubmitterZip through
    // `zip`.
    return {{f.name, Required(s, &SubmitterValues::SubmitterCompany)},
            {f.street, s.SubmitterAddr1},
            {f.city, s.SubmitterCity},
            {f.state, s.SubmitterState},
            {f.zip, zip ? *zip : s.SubmitterZip}};
}

}  // namespace

// Turns a percent text into the five digits of Kentucky's surcharge field. "1.2345" has mantissa
// 12345 and scale 4, so unit is 10000 and v is 12345000; q is 1234 with r 5000, and 5000 * 2 >=
// 10000 rounds q up to 1235, written "01235". "0.075" gives 75000 / 1000 = 75, written "00075".
std::string KentuckySurchargeDigits(const std::string& percentText) {
    auto pct = Decimal::parse(Trim(percentText));
    if (!pct) throw BuildStepError("The row \"Surcharge Rate(%)\" (\"" + percentText + "\") is not a number.");
    // percent / 100 in hundred-thousandths = percent * 1000, halves away from zero.
    __int128 unit = 1;
    // The scale's power of ten and mantissa * 1000 are kept in 128 bits, so a long mantissa does
    // not overflow 64-bit arithmetic.
    for (int i = 0; i < pct->scale; ++i) unit *= 10;
    __int128 v = static_cast<__int128>(pct->mantissa) * 1000;
    __int128 q = v / unit, r = v % unit;
    if (r * 2 >= unit) ++q;
    // Negative percents are refused, as are values that round past 99999, such as "100" (100000).
    // After this check q lies between 0 and 99999, so the padding count below is never negative.
    if (pct->mantissa < 0 || q > 99999)
        throw BuildStepError("The surcharge rate \"" + percentText + "\" cannot be written in Kentucky's file.");
    std::string digits = std::to_string(static_cast<long long>(q));
    return std::string(5 - digits.size(), '0') + digits;
}

// Builds the six-digit rate field by padding the text with zeros and taking the six characters
// after the first '.', without rounding: ".027" gives "027000", "0.0275" gives "027500" and
// ".0123456" gives "012345".
std::string OklahomaRateDigits(const std::string& rateText) {
    std::string t = rateText + "000000";
    auto dot = t.find('.');
    if (dot != std::string::npos) t = t.substr(dot + 1);
    return t.substr(0, 6);
}

// The remittance is the contribution plus the taxable total times the admin rate, plus interest,
// penalty and balance. A contribution of 100.00 on 10000.00 taxable at 0.0006, with the three rows
// at 0, gives 106.00. The rate is used as a fraction, not a percent, and a row that is not a
// number stops the build naming that row.
Currency GeorgiaRemittance(Currency contribution, Currency taxable, const std::string& adminRate,
                           const std::string& interest, const std::string& penalty, const std::string& balance) {
    auto rate = Decimal::parse(Trim(adminRate));
    if (!rate) throw BuildStepError("The row \"6. Admin Assessment Rate\" (\"" + adminRate + "\") is not a number.");
    return contribution + taxable * *rate + amountRow("7. Interest on Lines 5 and 6", interest) +
           amountRow("8. Late Penalty", penalty) + amountRow("9. Balance as Of", balance);
}

// Kentucky's file is an A record, an E record, one S record per line from number 3, and a T record
// at n + 4. Here n is counted before any record is written, and the T position comes from n alone.
StateFileResult BuildKYUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kKentuckyTexts, false);
    return b.run([](UnempFileBuilder& b) {
        // Computed first, so a surcharge row that is not a number or cannot fit stops the build
        // before any record is written.
        const std::string surcharge = KentuckySurchargeDigits(b.param("Surcharge Rate(%)"));
        const std::int64_t n = b.count(kPage2Count);
        // The last day of the quarter filed, month and day.
        static const char* const lastDay[] = {"0331", "0630", "0930", "1231"};
        // The quarter must be 1 to 4 to index the table. Quarter 2 gives "0630" followed by the
        // year text; operator+ joins the char pointer to the std::string year.
        const std::string lastDayQtr = lastDay[b.period.quarter - 1] + b.period.year;
        const auto& s = b.session.submitter;
        const auto& e = b.session.employer;
        const auto& q = b.session.qtr;
        // The A record carries the submitter's EIN and address as the transmitter, with the
        // contact from the parameter rows and the submitter phone passed through PhoneDigits.
        b.values("KY-ICESA-A", 1,
                 {{"RecType", "A"},
                  {"RptYr", b.period.year},
                  {"FEIN", Required(s, &SubmitterValues::SubmitterEIN)},
                  {"EntityCode", "UTAX"},
                  {"TrxName", Required(s, &SubmitterValues::SubmitterCompany)},
                  {"TrzAdd", s.SubmitterAddr1},
                  {"TrxCity", s.SubmitterCity},
                  {"TrxState", s.SubmitterState},
                  {"Zip", s.SubmitterZip},
                  {"Contact", b.param("Contact")},
                  {"Phone", PhoneDigits(s.SubmitterPhone)},
                  {"LastDayQtr", lastDayQtr}});
        // The employer number and suffix come from the parameter rows as typed. Prefix is always
        // "00" and RptQtr holds the quarter's end month.
        b.values("KY-ICESA-E", 2,
                 {{"RecType", "E"},
                  {"RptYr", b.period.year},
                  {"EmployerName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"Prefix", "00"},
                  {"EmployerNo", b.param("Account No.")},
                  {"Suffix", b.param("Employer Suffix")},
                  {"RptQtr", b.period.quarterEndMonth}});
        // In query() each field maps to an SQL expression over the FROM clause, so constants are
        // written as SQL literals ('S') and Page2 columns as p.SSN, p.Amt and so on.
        b.query("KY-ICESA-S", 3,
                {{"RecType", "'S'"},
                 {"SSN", "p.SSN"},
                 {"LastName", "p.LastName"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"Wages", "p.Amt"},
                 {"Excess", "p.Excess"}},
                {kPage2ByName});
        // Joined appends the builder's monthly counts after the totals. SurchargeDue is always
        // written as "0", whatever the surcharge rate.
        b.values("KY-ICESA-T", n + 4,
                 Joined({{"RecType", "T"},
                         {"GrossWages", q.QtrWagesTotal},
                         {"ExcessWages", q.QtrExcessTotal},
                         {"TaxWages", q.QtrTaxableTotal},
                         {"TaxDue", q.QtrContribution},
                         {"TaxRate", b.quarter.rate},
                         {"SurchargeRate", surcharge},
                         {"SurchargeDue", "0"}},
                        b.monthCounts()));
    });
}

// Colorado's file has only an A record and the S records from 2. The account number, the quarter
// period and the seasonal mark go into every S record rather than into an E record.
StateFileResult BuildCOUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        b.count(kPage2Count);
        const auto& s = b.session.submitter;
        b.values("CO-ICESA-A", 1,
                 {{"RecId", "A"},
                  {"Year", b.period.year},
                  {"TaxEntityCode", "UTAX"},
                  {"Name", Required(s, &SubmitterValues::SubmitterCompany)},
                  {"Add", s.SubmitterAddr1},
                  {"City", s.SubmitterCity},
                  {"State", s.SubmitterState},
                  {"Zip", s.SubmitterZip},
                  {"Contact", b.param("Preparer")},
                  {"Phone", PhoneDigits(b.param("Preparer Phone"))},
                  {"Email", s.SubmitterEmail}});
        // Must follow values(), since it rewrites the Email field of record 1 of CO-ICESA-A, the
        // record just written, with the submitter's e-mail as typed.
        RewriteFieldAsTyped(b.session.dbMain, 1, "CO-ICESA-A", "Email", s.SubmitterEmail);
        // The account number and period reach SQL only as bound "?" parameters. Seasonal becomes
        // 'S' when p.Gfield is true and a blank otherwise.
        b.query("CO-ICESA-S", 2,
                {{"RecID", "'S'"},
                 {"SSN", "p.SSN"},
                 {"LastName", "p.LastName"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"StateCode", "'08'"},
                 {"Wages", "p.Amt"},
                 {"TaxCode", "'UTAX'"},
                 {"AcctNo", "?", {b.param("1. Account No.")}},
                 {"Location", "'000'"},
                 {"Seasonal", "CASE WHEN p.Gfield THEN 'S' ELSE ' ' END"},
                 {"QtrYr", "?", {b.period.period}}},
                {kPage2ByName});
    });
}

// Minnesota's file holds only S records from 1. The inner join with UITR keeps just the Page2
// lines whose Id has a UITR row, and every record carries 1 in each month-employment field and 'X'
// at its end.
StateFileResult BuildMNUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kMinnesotaTexts, false);
    return b.run([](UnempFileBuilder& b) {
        b.query("MN-ICESA-S", 1,
                {{"RecID", "'S'"},
                 {"SSN", "p.SSN"},
                 {"LastName", "p.LastName"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"StateCode", "'27'"},
                 {"Wages", "0"},
                 {"SubjWages", "p.Amt"},
                 {"ExcessWages", "0"},
                 {"TaxWages", "0"},
                 {"DisabilityWages", "0"},
                 {"TipWages", "0"},
                 {"WeeksWorked", "0"},
                 // The quarterly computation keeps Minnesota's hours here.
                 {"HoursWorked", "p.Weeks"},
                 {"EntityCode", "'UTAX'"},
                 {"AccountNo", "?", {b.param("Account No.")}},
                 {"Location", "?", {b.param("Plant Code")}},
                 {"StateTaxWage", "0"},
                 {"TaxWithheld", "0"},
                 {"OfficerCode", "0"},
                 {"Mo1Emp", "1"},
                 {"Mo2Emp", "1"},
                 {"Mo3Emp", "1"},
                 {"QtrYr", "?", {b.period.period}},
                 {"EndOfLine", "'X'"}},
                {R"(FROM Page2 p
JOIN UITR u ON u.Id = p.Id
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.Id)"});
    });
}

StateFileResult BuildCTUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kConnecticutTexts, false);
    return b.run([](UnempFileBuilder& b) {
        // Read first, so a remittance that is not a number stops the build before any record is
        // written.
        const Currency remittance = amountRow("Remittance Amount", b.param("Remittance Amount"));
        const std::int64_t n = b.count(kPage2Count);
        std::string employment = b.param("Employment Type");
        // Every 'Q' in the typed employment type becomes 'F', so "Q" is written as "F"; other
        // letters pass unchanged.
        std::replace(employment.begin(), employment.end(), 'Q', 'F');
        const std::string account = b.param("Account No.");
        const auto& e = b.session.employer;
        const auto& q = b.session.qtr;
        // Connecticut's state code goes into FIPS and the registration
        // number into CTNumber.
        b.values("CT-E", 1,
                 Joined({{"RecID", "E"},
                         {"Period", b.period.quarterEndMonth},
                         {"Year", b.period.twoDigitYear},
                         {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                         {"Hyphen", "-"},
                         {"FormatCode", "S"},
                         {"EmpType", employment},
                         {"FIPS", "09"},
                         {"CTNumber", account}},
                        employerAddress(e, kNameAdd1)));
        // SQLite's || yields NULL when either side is NULL, so ifnull turns a missing last or
        // first name into empty text and Name still holds the other part. The LEFT JOIN keeps
        // lines without an Employee row, whose address fields are then NULL. Taxable wages are
        // wages less excess, a NULL excess counting as 0.
        b.query("CT-S", 2,
                {{"RecID", "'S'"},
                 {"SSN", "p.SSN"},
                 {"Name", "ifnull(p.LastName, '') || ' ' || ifnull(p.FirstName, '')"},
                 {"Add1", "e.sAddr2"},
                 {"City", "e.sCity"},
                 {"State", "e.sState"},
                 {"Hyphen", "'-'"},
                 {"Zip", "e.sZip"},
                 {"FIPS", "'09'"},
                 {"GrossWages", "p.Amt"},
                 {"TaxWages", "money(p.Amt - ifnull(p.Excess, 0))"}},
                {R"(FROM Page2 p
LEFT JOIN Employee e ON e.nKey = p.Id
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.Id)"});
        // The F record counts n lines and carries the quarter's totals, the remittance read above
        // with two decimals and the appended monthly counts.
        b.values("CT-F", n + 3,
                 Joined({{"RecID", "F"},
                         {"EmpCount", n},
                         {"TaxWages", q.QtrTaxableTotal},
                         {"ExcessWages", q.QtrExcessTotal},
                         {"GrossWages", q.QtrWagesTotal},
                         {"Remittance", remittance.toString(2)}},
                        b.monthCounts()));
    });
}

// Georgia's remittance is worked out before any record, so a bad admin rate or amount row stops
// the build with no record written.
StateFileResult BuildGAUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const auto& q = b.session.qtr;
        const Currency remittance = GeorgiaRemittance(
            q.QtrContribution, q.QtrTaxableTotal, b.param("6. Admin Assessment Rate"),
            b.param("7. Interest on Lines 5 and 6"), b.param("8. Late Penalty"), b.param("9. Balance as Of"));
        const std::string account = b.param("GDOL Account No.");
        // NonTax is wages less taxable, so 50000.00 wages with 30000.00 taxable gives "20000.00".
        // Every amount is written with two decimals, and the status text shows while the N record
        // is built.
        b.values("GA-N", 1,
                 Joined({{"RecId", "N"},
                         {"AcctNo", account},
                         {"Qtr", b.period.quarterDigit},
                         {"Year", b.period.year},
                         {"Wages", q.QtrWagesTotal.toString(2)},
                         {"NonTax", (q.QtrWagesTotal - q.QtrTaxableTotal).toString(2)},
                         {"Tax", q.QtrTaxableTotal.toString(2)},
                         {"Remittance", remittance.toString(2)}},
                        b.monthCounts()),
                 "Building Code N record...");
        // Mo/Yr holds the quarter's last month and the year, as the period
        // field of the other ICESA employee records.
        b.query("GA-S", 2,
                {{"RecId", "'S'"},
                 {"SSN", "p.SSN"},
                 {"Last", "p.LastName"},
                 {"First", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"StateCode", "'13'"},
                 {"Wages", "p.Amt"},
                 {"AccountNo", "?", {account}},
                 {"Mo/Yr", "?", {b.period.period}}},
                {R"(FROM Page2 p
WHERE p.Id IS NOT NULL
ORDER BY p.rowid)",
                 {},
                 false,
                 {},
                 {},
                 "Building Code S record..."});
    });
}

// Rhode Island's file starts with a T record holding the totals, followed by one W record per line
// from 2; no trailer record follows.
StateFileResult BuildRIUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kFileBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const auto& q = b.session.qtr;
        const std::string account = b.param("Account No.");
        const std::string company = Required(b.session.employer, &EmployerValues::EmployerLegalName);
        // The quarter's total goes into two TtlWages entries, told apart by the second element of
        // each pair, both written with two decimals.
        b.values("RI-T", 1,
                 {{{"TtlWages", 2}, q.QtrWagesTotal.toString(2)},
                  {{"TtlWages", 14}, q.QtrWagesTotal.toString(2)},
                  {"RecId", "T"},
                  {"MagCode", "INTERWGR"},
                  {"AcctNo", account},
                  {"Year", b.period.twoDigitYear},
                  {"Qtr", b.period.quarterDigit},
                  {"CoName", company}},
                 "Building T record...");
        // FI keeps only the first character of the first name. The account, two-digit year,
        // quarter digit and company name are bound as parameters into every W record.
        b.query("RI-W", 2,
                {{"RecId", "'W'"},
                 {"MagCode", "'INTERWGR'"},
                 {"SSN", "p.SSN"},
                 {"AcctNo", "?", {account}},
                 {"LastName", "p.LastName"},
                 {"FI", "substr(p.FirstName, 1, 1)"},
                 {"Wages", "p.Amt"},
                 {"Year", "?", {b.period.twoDigitYear}},
                 {"Qtr", "?", {b.period.quarterDigit}},
                 {"CoName", "?", {company}},
                 // The quarterly computation keeps Rhode Island's weeks and hours here.
                 {"NoOfWks", "p.Weeks"},
                 {"Hours", "p.Hours"}},
                {kPage2ByName, {}, false, {}, {}, "Building W records..."});
    });
}

// Oklahoma's count covers only lines with wages above 0, and it feeds NoOfEmp and all three month
// fields of the T record alike.
StateFileResult BuildOKUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t c = b.count(kPage2PaidCount);
        // The quarter's rate text becomes the six-digit field before any record is written,
        // truncated as OklahomaRateDigits does.
        const std::string rate = OklahomaRateDigits(b.quarter.rate);
        const std::string account = b.param("18. OK Account No");
        const auto& e = b.session.employer;
        const auto& q = b.session.qtr;
        b.values("OK-ICESA-E", 1,
                 {{"RecId", "E"},
                  {"Year", b.period.year},
                  {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                  {"CoName", Required(e, &EmployerValues::EmployerLegalName)},
                  {"R", "R"},
                  {"Utax", "UTAX"},
                  {"40", "40"},
                  {"AcctNo", account},
                  {"Qtr", b.period.quarterEndMonth},
                  {"SourceCode", "1"}});
        // Names and SSN come from the Employee row where one exists and from the Page2 line
        // otherwise, with dashes removed from the SSN. Lines are ordered by those same listed
        // names.
        b.query("OK-ICESA-S", 2,
                {{"RecId", "'S'"},
                 {"SSN", "replace(ifnull(e.sSSAN, p.SSN), '-', '')"},
                 {"LastName", "ifnull(e.sLastName, p.LastName)"},
                 {"FirstName", "ifnull(e.sFirstName, p.FirstName)"},
                 {"MI", "ifnull(e.sMidName, p.MI)"},
                 {"State", "'40'"},
                 {"Wages", "p.Amt"},
                 {"TaxWages", "money(p.Amt - ifnull(p.Excess, 0))"},
                 {"EntityCode", "'UTAX'"},
                 {"AcctNo", "?", {account}},
                 {"QtrYr", "?", {b.period.period}}},
                {kPage2ByListedName});
        // The T record goes at c + 3, unless the S records written from 2 reach that far, in which
        // case it follows the last of them.
        b.values("OK-ICESA-T", after(b, "OK-ICESA-S", 2, c + 3),
                 {{"RecId", "T"},
                  {"NoOfEmp", c},
                  {"EntityCode", "UTAX"},
                  {"TtlWages", q.QtrWagesTotal},
                  {"TtlTaxWages", q.QtrTaxableTotal},
                  {"TaxRate", rate},
                  {"TaxesDue", q.QtrContribution},
                  {"Mo1", c},
                  {"Mo2", c},
                  {"Mo3", c}});
    });
}

StateFileResult BuildINUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        // The SUTA text joins the account and location numbers, cut by efw2::firstChars to 6 and 8
        // characters, with one blank between. The same text goes into the E record and every S
        // record.
        const std::string suta =
            efw2::firstChars(b.param("Account No."), 6) + " " + efw2::firstChars(b.param("Location No."), 8);
        const auto& e = b.session.employer;
        const auto& s = b.session.submitter;
        const auto& q = b.session.qtr;
        // A holds the transmitter from the submitter values, and B and E hold the employer's
        // address under their own field names; the S records follow from 4.
        b.values("IN-A", 1,
                 Joined({{"RecId", "A"},
                         {"EIN", Required(s, &SubmitterValues::SubmitterEIN)},
                         {"Contact", b.param("Contact Name")},
                         {"ContactPhone", PhoneDigits(b.param("Contact Phone"))}},
                        transmitterAddress(s, kNameAdd1)));
        b.values("IN-B", 2, Joined({{"RecId", "B"}}, employerAddress(e, {"OrgName", "Add1", "City", "State", "Zip"})));
        b.values("IN-E", 3,
                 Joined({{"RecId", "E"},
                         {"Year", b.period.year},
                         {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                         {"SUTA", suta},
                         {"Period", b.period.quarterEndMonth}},
                        employerAddress(e, kNameAdd1)));
        b.query("IN-S", 4,
                {{"RecId", "'S'"},
                 {"SSN", "replace(ifnull(e.sSSAN, p.SSN), '-', '')"},
                 {"Last", "ifnull(e.sLastName, p.LastName)"},
                 {"First", "ifnull(e.sFirstName, p.FirstName)"},
                 {"MI", "ifnull(e.sMidName, p.MI)"},
                 {"StateCode", "'18'"},
                 {"GrossWages", "p.Amt"},
                 {"ExcessWages", "p.Excess"},
                 {"TaxWages", "money(p.Amt - ifnull(p.Excess, 0))"},
                 {"SUTA", "?", {suta}},
                 {"Seasonal", "?", {b.param("Seasonal Indicator")}},
                 {"Qtr", "?", {b.period.period}}},
                {kPage2ByListedName});
        // The totals count the employee records the file holds.
        const std::int64_t m = b.count("SELECT count(*) FROM wrkFileOut WHERE FileName = 'IN-S'");
        // Because m is counted from the same IN-S rows, after() gives max(m + 5, 4 + m) = m + 5. T
        // therefore lands at m + 5 and F at m + 6, so with 10 S records T is 15 and F is 16.
        const std::int64_t t = after(b, "IN-S", 4, m + 5);
        b.values("IN-T", t,
                 {{"RecId", "T"},
                  {"TtlEmp", m},
                  {"GrossWages", q.QtrWagesTotal},
                  {"ExcessWages", q.QtrExcessTotal},
                  {"TaxWages", q.QtrTaxableTotal}});
        // The F record repeats the employee count and totals of the T record and reports a single
        // employer.
        b.values("IN-F", t + 1,
                 {{"RecId", "F"},
                  {"TtlEmployees", m},
                  {"TtlEmployers", 1},
                  {"GrossWages", q.QtrWagesTotal},
                  {"ExcessWages", q.QtrExcessTotal},
                  {"TaxWages", q.QtrTaxableTotal}});
    });
}

StateFileResult BuildWVUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        // The paid-line count feeds only the F record's TtlEmp and the planned T position. The S
        // query below reads every Page2 row, so after() moves T past the S records when they
        // outnumber that count.
        const std::int64_t count = b.count(kPage2PaidCount);
        const std::string account = withoutDashes(b.param("Account No."));
        const auto& e = b.session.employer;
        const auto& q = b.session.qtr;
        // A holds the transmitter with the contact phone from the parameter rows. B holds the
        // employer's address with the typed computer maker and "ASC" as character set. E holds the
        // state id "54" and the account without dashes.
        b.values(
            "WV-A", 1,
            Joined({{"RecId", "A"}, {"Year", b.period.year}, {"TransPhone", PhoneDigits(b.param("Contact Phone"))}},
                   transmitterAddress(b.session.submitter,
                                      {"TransName", "TransAdd", "TransCity", "TransState", "TransZip"})));
        b.values("WV-B", 2,
                 Joined({{"RecId", "B"},
                         {"Year", b.period.year},
                         {"Computer", b.param("Computer Manufacturer")},
                         {"ChrSet", "ASC"}},
                        employerAddress(e, {"OrgName", "Add", "City", "State", "Zip"})));
        b.values("WV-E", 3,
                 {{"RecId", "E"},
                  {"Year", b.period.year},
                  {"StateId", "54"},
                  {"AcctNo", account},
                  {"Period", b.period.quarterEndMonth}});
        b.query("WV-S", 4,
                {{"RecId", "'S'"},
                 {"SSN", "replace(p.SSN, '-', '')"},
                 {"LastName", "p.LastName"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"StateId", "'54'"},
                 {"Wages", "p.Amt"},
                 {"AcctNo", "?", {account}},
                 {"RptPeriod", "?", {b.period.period}}},
                {R"(FROM Page2 p
ORDER BY p.LastName, p.FirstName, p.Id)"});
        const std::int64_t t = after(b, "WV-S", 4, count + 5);
        // T and F both carry the quarter's gross wages, and F takes the number right after T.
        b.values("WV-T", t, {{"RecId", "T"}, {"Wages", q.QtrWagesTotal}});
        b.values("WV-F", t + 1, {{"RecId", "F"}, {"TtlEmp", count}, {"TtlEmployers", 1}, {"Wages", q.QtrWagesTotal}});
    });
}

StateFileResult BuildOHUnempFile(ReportSession& session, const QuarterRequest& quarter) {
    UnempFileBuilder b(session, quarter, kProcessingBuilderTexts, false);
    return b.run([](UnempFileBuilder& b) {
        const std::int64_t c = b.count(kPage2PaidCount);
        const std::string account = withoutDashes(b.param("Account No."));
        // Only the exact text "1" marks out-of-state wages. It sets the E record's flag to "Y" and
        // decides whether the T record carries taxable wages.
        const bool outOfState = b.param("Out of State Wages") == "1";
        const auto& e = b.session.employer;
        const auto& q = b.session.qtr;
        // Both Ohio addresses get at most five characters taken from the start of what DigitsOnly
        // returns for their ZIP, for the digit fields of the A and E records.
        const std::string zip = zip5(e.EmployerZip);
        const auto& s = b.session.submitter;
        const std::string transmitterZip = zip5(s.SubmitterZip);
        b.values("OH-A", 1,
                 Joined({{"RecId", "A"},
                         {"FEIN", Required(s, &SubmitterValues::SubmitterEIN)},
                         {"AcctNo", account},
                         {"Contact", b.param("Contact")},
                         {"Phone", PhoneDigits(b.param("Contact Phone"))},
                         {"PhoneExt", b.param("Extension")},
                         {"TPAId", b.param("Third Party Admin Id")}},
                        transmitterAddress(s, {"TrxName", "Add", "City", "State", "Zip"}, &transmitterZip)));
        b.values("OH-E", 2,
                 Joined({{"RecId", "E"},
                         {"Year", b.period.year},
                         {"FEIN", Required(e, &EmployerValues::EmployerFedId)},
                         {"OutOfState", outOfState ? "Y" : " "},
                         {"StateId", "39"},
                         {"AcctNo", account},
                         {"RptPeriod", b.period.quarterEndMonth},
                         {"NoWorkers", "1"}},
                        employerAddress(e, {"EmpName", "Add", "City", "State", "Zip"}, &zip)));
        // Ohio reads every Page2 row for its S records, ordered by name, with dashes removed from
        // the SSN; Weeks comes from p.Weeks.
        b.query("OH-S", 3,
                {{"RecId", "'S'"},
                 {"SSN", "replace(p.SSN, '-', '')"},
                 {"LastName", "p.LastName"},
                 {"FirstName", "p.FirstName"},
                 {"MI", "p.MI"},
                 {"Wages", "p.Amt"},
                 // Ohio's credit weeks, kept here by the quarterly computation.
                 {"Weeks", "p.Weeks"}},
                {R"(FROM Page2 p
ORDER BY p.LastName, p.FirstName, p.Id)"});
        // T follows the S records written from 3. It goes at c + 4, unless more S records were
        // written than there are paid lines, and F takes the next number.
        const std::int64_t t = after(b, "OH-S", 3, c + 4);
        // TaxWages carries the taxable total only when out-of-state wages are marked, and a
        // default Currency otherwise. AllocAmt is fixed at "0.00".
        b.values("OH-T", t,
                 Joined({{"RecId", "T"},
                         {"NoOfEmp", c},
                         {"Wages", q.QtrWagesTotal},
                         {"TaxWages", outOfState ? q.QtrTaxableTotal : Currency{}},
                         {"AllocAmt", "0.00"}},
                        b.monthCounts()));
        b.values("OH-F", t + 1, {{"RecId", "F"}, {"AmtPaid", "0.00"}, {"AcctType", "0"}});
    });
}

// Maps each report number to its builder: 18 Kentucky, 6 Colorado, 24 Minnesota, 7 Connecticut, 11
// Georgia, 40 Rhode Island, 37 Oklahoma, 16 Indiana, 50 West Virginia and 36 Ohio. The
// function-local static is built once, on the first call, and the returned reference stays valid
// for the rest of the program.
const std::map<int, StateFileBuilderFn>& ICESAStyleStateBuilders() {
    static const std::map<int, StateFileBuilderFn> m = {
        {18, &BuildKYUnempFile}, {6, &BuildCOUnempFile},  {24, &BuildMNUnempFile}, {7, &BuildCTUnempFile},
        {11, &BuildGAUnempFile}, {40, &BuildRIUnempFile}, {37, &BuildOKUnempFile}, {16, &BuildINUnempFile},
        {50, &BuildWVUnempFile}, {36, &BuildOHUnempFile}};
    return m;
}

}  // namespace taxloom
