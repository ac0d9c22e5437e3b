/*
 * Writes the state W-2 files of ten states (GA, IA, ID, IL, IN, LA, MD, ME, OK, PA) into
 * wrkFileOut. W2Build wraps an UnempFileBuilder created with an empty QuarterRequest and uses it
 * only to write records with values(), query(), param() and submitterBlock(). It runs each
 * builder's body through WriteFileRecords in a frame its W2BuilderStyle sets up: busy cursor,
 * filing-format flags, completion text and Print. Each body reads its totals, account and
 * parameter rows, throws BuildStepError to abort, then writes its records in sequence-number
 * order. StateW2FileBuilders maps the two-letter state code to its builder.
 */
#include "reports/w2/StateW2Builders.h"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "datastore/Values.h"
#include "layouts/RecordWriter.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "reports/file/RequiredValues.h"

namespace taxloom {

namespace {

// Shared by kInsideEfw2 and kOwnFile: shown in the status line on success and returned as the
// result's message.
constexpr const char* kW2Completion = "W2 processing complete";
constexpr const char* kW2Error = "There was an error in the W2 processing";

// How a builder treats the status line, the busy cursor, the file-format
// flags and Print around its records.
struct W2BuilderStyle {
    // EFW2Set turns the EFW2 flag on and ICESA off at the start, BothCleared turns both off, and
    // Untouched leaves both as the session has them.
    enum class Flags { EFW2Set, BothCleared, Untouched };
    // When true, run() turns the busy cursor on before the records and off after a successful
    // build.
    bool hourglass;
    Flags flagsAtStart;
    bool setsEFW2AtEnd;
    bool enablesPrint;
    const char* completion;  // nullptr: the status line is left as it is
    const char* error;
};

// For states whose records travel inside an EFW2 file: EFW2 is set at the start and again on
// success, Print is enabled and the shared W-2 texts are used.
constexpr W2BuilderStyle kInsideEfw2{true, W2BuilderStyle::Flags::EFW2Set, true, true, kW2Completion, kW2Error};
// For LA, MD and PA, which write their own RA/RE records: both flags are cleared at the start,
// EFW2 is set only after a successful build, and Print is enabled.
constexpr W2BuilderStyle kOwnFile{true, W2BuilderStyle::Flags::BothCleared, true, true, kW2Completion, kW2Error};
// Iowa has no busy cursor, leaves the flags alone, does not enable Print and leaves the status
// line as it is on success; only its error text is its own.
constexpr W2BuilderStyle kIowa{
    false, W2BuilderStyle::Flags::Untouched, false, false, nullptr, "There was an error in the IA W2 processing"};
// Oklahoma is framed like Iowa, except that "Processing complete" is shown and returned on
// success.
constexpr W2BuilderStyle kOklahoma{false,
                                   W2BuilderStyle::Flags::Untouched,
                                   false,
                                   false,
                                   "Processing complete",
                                   "There was an error in the OK W2 processing"};

// One state W-2 build: the record writing of UnempFileBuilder (values,
// query, param, count) inside a run of its own, which has no quarter.
class W2Build {
public:
    // The inner builder gets an empty QuarterRequest and setsEFW2Format false, and a null
    // completion becomes "". Its own run() is never called here; W2Build::run supplies the frame
    // instead.
    W2Build(ReportSession& session, W2BuilderStyle style, std::string state)
        : u(session, QuarterRequest{}, BuilderTexts{style.completion ? style.completion : "", style.error}, false),
          session(session),
          style_(style),
          state(std::move(state)) {}

    // The record writer: every record of a W-2 build goes through its values() or query().
    UnempFileBuilder u;
    ReportSession& session;
    const W2BuilderStyle style_;
    const std::string state;  // the two-letter code of the lines read

    // Delegates to UnempFileBuilder::param, which returns "" when the report has no row with this
    // caption.
    std::string param(std::string_view caption) const { return u.param(caption); }
    // The "Tax Year" row feeds the period texts built from it ("12/31/" + year, "12" + year) and
    // every TaxYr field.
    std::string taxYear() const { return param("Tax Year"); }

    // The state's W-2 lines as the employee records read them: joined with
    // Employee, and with [W2-RW] where the record needs the wage row.
    std::string linesFrom(bool withWageRow) const {
        // The one "?" takes the state code, so every caller binds b.state exactly once. The
        // Employee join drops lines whose key has no employee. With withWageRow, lines without a
        // [W2-RW] row are dropped too, so totals(true) counts exactly the rows recordsFrom(true)
        // returns.
        return std::string("FROM [W2-RS] r\nJOIN Employee e ON r.EmpKey = e.nKey\n") +
               (withWageRow ? "JOIN [W2-RW] w ON r.EmpKey = w.EmpKey\n" : "") + "WHERE r.State = ?\n";
    }
    // Sorting by last name, then first name, then key fixes the order in which query() numbers the
    // RS records.
    std::string recordsFrom(bool withWageRow) const {
        return linesFrom(withWageRow) + "ORDER BY e.sLastName, e.sFirstName, r.EmpKey";
    }

    // The employee of a state line as an RS record reads them: the SSN, the
    // name and the address from the employee list, the third address line
    // as the location address and the second as the delivery address.
    struct AddressFields {
        // Left empty (std::nullopt, as Louisiana passes) when no location column is written at
        // all.
        std::optional<FieldRef> locAdd;  // none where the layout has no location line
        FieldRef delivAdd, city, state, zip;
    };
    // Always emits SSN, FirstName, MI and LastName under those fixed names, so every layout used
    // here must have them. Then come the optional location line (sAddr3), the delivery line
    // (sAddr2), city, state and ZIP, named as the caller gives.
    static std::vector<FieldColumn> employeeColumns(const AddressFields& f) {
        std::vector<FieldColumn> c = {
            {"SSN", "e.sSSAN"}, {"FirstName", "e.sFirstName"}, {"MI", "e.sMidName"}, {"LastName", "e.sLastName"}};
        if (f.locAdd) c.emplace_back(*f.locAdd, "e.sAddr3");
        // Each pair holds a pointer into f, so the FieldRefs are read from the caller's
        // AddressFields while f is alive.
        for (auto [field, expr] :
             {std::pair{&f.delivAdd, "e.sAddr2"}, {&f.city, "e.sCity"}, {&f.state, "e.sState"}, {&f.zip, "e.sZip"}})
            c.emplace_back(*field, expr);
        return c;
    }

    // The state's line count and sums as one aggregate row returns them.
    struct Totals {
        std::int64_t count = 0;
        db::Value wages, tax;  // NULL when there is no line
    };
    // Without GROUP BY the aggregate always yields exactly one row. With no lines, count(*) is 0
    // and both sums are NULL, which required() then turns into the no-lines error.
    Totals totals(bool withWageRow) {
        session.qEdit
            .setSql("SELECT count(*) AS RecCnt, sum(r.TaxWages) AS ttlWage, sum(r.IncomeTax) AS ttlTax\n" +
                    linesFrom(withWageRow))
            .bind(state)
            .open();
        Totals t;
        t.count = session.qEdit.fieldByName("RecCnt").asInt();
        t.wages = session.qEdit.fieldByName("ttlWage");
        t.tax = session.qEdit.fieldByName("ttlTax");
        // Closed before returning so that qEdit can take the next statement; stateAccount() and
        // the Oklahoma builder reuse it.
        session.qEdit.close();
        return t;
    }

    // Why a state without W-2 lines has no file, and what the clerk can do.
    std::string noLinesMessage() const {
        // The state code and the "Tax Year" row are put into a fixed text, so the message names
        // the state and year the clerk chose.
        return "No employee has " + state + " wages or " + state + " income tax withheld in the W-2 data of " +
               taxYear() + ", so the " + state +
               " state W-2 file has no one to report. Check that the payroll loaded holds the " + state +
               " withholding payroll items, then Process the W2 again; or choose another \"W2 File\".";
    }

    // A sum that must exist: a state without lines has nothing to total.
    Currency required(const db::Value& sum) const {
        // A SUM over zero rows is NULL, so a NULL here means the state has no lines. Throwing
        // aborts the whole build, and WriteFileRecords empties wrkFileOut.
        if (sum.isNull()) throw BuildStepError(noLinesMessage());
        return sum.asCurrency();
    }

    // The state account of the state's lines: the first one recorded.
    // Without one, Louisiana writes a blank; the others cannot build.
    std::string stateAccount(bool required) {
        // This check counts [W2-RS] lines without the Employee join, so a state with lines but no
        // account still reaches the account message below rather than the no-lines one.
        if (required &&
            db::scalar(session.dbMain, "SELECT count(*) FROM [W2-RS] WHERE State = ?", {state}).asInt() == 0)
            throw BuildStepError(noLinesMessage());
        // The first line, in rowid order, whose AcctNo is not empty or blanks only; later lines
        // with other account numbers are not looked at.
        session.qEdit
            .setSql(R"(SELECT AcctNo
FROM [W2-RS]
WHERE State = ?
  AND trim(ifnull(AcctNo, '')) <> ''
ORDER BY rowid
LIMIT 1)")
            .bind(state)
            .open();
        // No qualifying line gives an empty account.
        std::string acct = session.qEdit.isEmpty() ? std::string() : session.qEdit.fieldByName("AcctNo").asString();
        session.qEdit.close();
        // Only builders that pass required=true stop here; Louisiana continues with no account.
        if (acct.empty() && required)
            throw BuildStepError("No " + state + " state W2 line has a state account number. Type the " + state +
                                 " account number on the " + state +
                                 " withholding payroll item in the payroll program, load the payroll again and "
                                 "Process the W2.");
        // An empty account comes back as one space, so Louisiana binds a blank rather than an
        // empty string.
        return acct.empty() ? std::string(" ") : acct;
    }

    // An amount row: empty is 0; anything else must be a number.
    Currency amountRow(std::string_view caption) const {
        // The row is trimmed first, so blanks alone count as empty. "12.50" gives 12.50; "abc"
        // throws with the caption named in the message.
        const std::string text = Trim(param(caption));
        if (text.empty()) return Currency{};
        auto v = Currency::parse(text);
        if (!v) throw BuildStepError("\"" + std::string(caption) + "\" must be an amount, not \"" + text + "\".");
        return *v;
    }

    // Steps run in a fixed order: cursor, flags, then WriteFileRecords, which empties wrkFileOut
    // and runs the body inside one transaction, then the success steps.
    StateFileResult run(const std::function<void(W2Build&)>& body) {
        if (style_.hourglass) session.ui.setBusy(true);
        if (style_.flagsAtStart == W2BuilderStyle::Flags::EFW2Set) {
            session.UseEFW2Format = true;
            session.UseICESAFormat = false;
        } else if (style_.flagsAtStart == W2BuilderStyle::Flags::BothCleared) {
            session.UseEFW2Format = false;
            session.UseICESAFormat = false;
        }
        StateFileResult written = WriteFileRecords(session, style_.error, [&] { body(*this); });
        // On failure WriteFileRecords has already rolled back, emptied wrkFileOut, cleared the
        // cursor and shown the error. Returning here skips the end-of-build EFW2 flag and the
        // completion text.
        if (!written) return written;
        if (style_.setsEFW2AtEnd) session.UseEFW2Format = true;
        if (style_.hourglass) session.ui.setBusy(false);
        if (style_.completion) session.ShowStatus(style_.completion);
        // The result carries the completion text (or "" for Iowa), no detail, and enablesPrint as
        // the style gives it.
        return {true, style_.completion ? style_.completion : "", {}, style_.enablesPrint};
    }
};

// Keeps each character of text that is not in chars, in order: ("A.B, C", ",. ") gives "ABC".
std::string withoutChars(std::string text, std::string_view chars) {
    std::string out;
    for (char c : text)
        if (chars.find(c) == std::string_view::npos) out += c;
    return out;
}

// Pads values 0 to 9 with a leading zero (7 gives "07"); 10 and above are returned unchanged.
std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The "c" fields write amounts without their sign; the sign goes to its
// own one-position field of a stored record (positions are 1-based).
void setRecordChar(ReportSession& session, std::string_view layout, std::int64_t seqNo, int position, char c) {
    // Splices one character into a stored record using 1-based positions. For position 98 it keeps
    // substr(Record, 1, 97), inserts c, then keeps everything from 99 on, so the record length is
    // unchanged. The record is found by layout name and sequence number, so it must already be
    // written.
    db::execSql(session.dbMain,
                "UPDATE wrkFileOut SET Record = substr(Record, 1, ?) || ? || substr(Record, ?)\n"
                "WHERE FileName = ? AND SeqNo = ?",
                {position - 1, std::string(1, c), position + 1, std::string(layout), seqNo});
}

// The record writer takes the e-mail address through the formatter of its
// layout, which removes dots and hyphens ("ann.lee@my-firm.com" would become
// "ANNLEE@MYFIRMCOM"); the address is put back as typed, padded to its field.
void keepEmailAddress(ReportSession& session, std::string_view layout, std::int64_t seqNo, std::string_view field,
                      const std::string& address) {
    // Must run after the values() call that wrote this record, since it overwrites the field of
    // the stored row; the address is trimmed first.
    RewriteFieldAsTyped(session.dbMain, seqNo, layout, field, Trim(address));
}

}  // namespace

// The date is year, month and day as eight digits: tm_year is offset by 1900 and tm_mon by 1. The
// time is hour, minute and second as two digits each, then two digits of the milliseconds.
std::pair<std::string, std::string> MarylandCreateStamp(const std::tm& t, int milliseconds) {
    // Takes the first two characters of the millisecond count as text: 345 gives "34", 45 gives
    // "45", and 7 gives "7", which the next line pads to "07".
    std::string ms = std::to_string(milliseconds).substr(0, 2);
    if (ms.size() == 1) ms = "0" + ms;
    std::string date = std::to_string(t.tm_year + 1900) + twoDigits(t.tm_mon + 1) + twoDigits(t.tm_mday);
    std::string time = twoDigits(t.tm_hour) + twoDigits(t.tm_min) + twoDigits(t.tm_sec) + ms;
    return {date, time};
}

// Drops commas, apostrophes, dots and spaces, uppercases ASCII a-z only, and keeps the first four
// characters. "Blue Oak Co." becomes "BLUEOAKCO" and then "BLUE"; a name shorter than four
// characters comes back whole.
std::string IdahoNameControl(const std::string& legalName) {
    std::string s = withoutChars(legalName, ",'. ");
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // First four characters, not bytes.
    std::size_t i = 0, chars = 0;
    // Each pass steps over one lead byte plus any bytes of the form 10xxxxxx after it, so a
    // multi-byte UTF-8 character counts once and is never cut in half.
    while (i < s.size() && chars < 4) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return s.substr(0, i);
}

// Georgia writes only RS records, numbered from 1, over the lines that have a wage row. Both
// StateCode fields (at 3 and 274) hold "13", and the employer's name and address fill a block of
// their own.
StateFileResult BuildGAW2File(ReportSession& session) {
    W2Build b(session, kInsideEfw2, "GA");
    return b.run([](W2Build& b) {
        const auto& e = b.session.employer;
        // Each parameter value is bound to its column's "?" and so repeats in every RS row; the
        // employee address fields use positions because the layout names them twice.
        b.u.query("GA-RS", 1,
                  Joined({{"EmpKey", "r.EmpKey"},
                          {"RecId", "'RS'"},
                          {{"StateCode", 3}, "'13'"},
                          {"EntityCode", "?", {b.session.TaxEntityCode}},
                          {"AcctNo", "?", {b.param("Account No.")}},
                          {{"StateCode", 274}, "'13'"},
                          {"Wages", "r.TaxWages"},
                          {"Tax", "r.IncomeTax"},
                          {"PeriodEnd", "?", {"12/31/" + b.taxYear()}},
                          {"ControlNo", "?", {b.param("State Control/Withholding No.")}},
                          {"EmployerName", "?", {Required(e, &EmployerValues::EmployerLegalName)}},
                          {{"LocAdd", 397}, "?", {e.EmployerAddr2}},
                          {"DelAdd", "?", {e.EmployerAddr1}},
                          {{"City", 441}, "?", {e.EmployerCity}},
                          {{"State", 463}, "?", {e.EmployerState}},
                          {{"Zip", 465}, "?", {ZipPart(db::Value(e.EmployerZip), "Z")}},
                          {"EIN", "?", {RequiredRow(b.param("Submitter EIN"), "Submitter EIN")}}},
                         W2Build::employeeColumns(
                             {{{"LocAdd", 73}}, "DelivAdd", {"City", 117}, {"State", 139}, {"Zip", 141}})),
                  {b.recordsFrom(true), {b.state}, false, {}, {}, "Building RS record..."});
    });
}

// Iowa writes a single RV record. Its RS count comes from session.RSRecordCount, not from the line
// count of totals().
StateFileResult BuildIAW2File(ReportSession& session) {
    W2Build b(session, kIowa, "IA");
    return b.run([](W2Build& b) {
        const W2Build::Totals t = b.totals(true);
        // The BEN is a number of eight digits; the amount field takes it as
        // hundredths, so that its digits stand right-aligned in the field.
        const std::string benText = Trim(b.param("Business eFile Number (BEN)"));
        // Rejects an empty value, more than eight characters, or anything but digits: "1234-567"
        // fails because DigitsOnly gives "1234567", which differs from the text.
        if (benText.empty() || benText.size() > 8 || DigitsOnly(benText) != benText)
            throw BuildStepError("\"Business eFile Number (BEN)\" must be a number of at most eight digits, not \"" +
                                 benText + "\".");
        // "12345678" becomes 12345678 × 0.01 = 123456.78, which the amount field writes as the
        // digits 12345678. The parse cannot fail here because the text was checked to be digits
        // only.
        const Currency benDigits = *Currency::parse(benText) * *Decimal::parse("0.01");
        b.u.values("IA-RV", 1,
                   {{"RecId", "RV"},
                    {"TotalRS", b.session.RSRecordCount},
                    {"TtlWage", b.required(t.wages)},
                    {"TtlTax", b.required(t.tax)},
                    {"BEN", benDigits},
                    {"IowaConfNo", "0000000000"}});
    });
}

// Every value, including the ones that can fail, is read before any record is written. The RS
// records take 1 to n and the RV takes n + 1, because totals(true) and recordsFrom(true) select
// the same lines.
StateFileResult BuildIDW2File(ReportSession& session) {
    W2Build b(session, kInsideEfw2, "ID");
    return b.run([](W2Build& b) {
        const W2Build::Totals t = b.totals(true);
        const std::int64_t n = t.count;
        // The account read before any record: an Idaho file cannot go without it.
        const std::string account = DigitsOnly(RemoveChar(b.stateAccount(true), U'-'));
        const std::string taxPeriod = "12" + b.taxYear();
        const std::string cycle = b.param("Filing Cycle");
        const Currency P = b.amountRow("Total withholding payments during year");
        const Currency S = b.amountRow("Split monthly filer");
        const Currency calendar = b.amountRow("Calendar year payments (Cycle B)");
        const Currency PB = b.amountRow("Penalty on balance due");
        const Currency IB = b.amountRow("Interest on balance due");
        const Currency PL = b.amountRow("Penalty for late filing");
        const Currency wages = b.required(t.wages);
        const Currency tax = b.required(t.tax);
        // D = tax + P, less S for cycle "B"; T1 = D + PB + IB; T2 = T1 + PL. Example: tax 1000, P
        // 200, S 300, cycle B gives D 900; with PB 10, IB 5 and PL 20, T1 is 915 and T2 is 935.
        Currency D = tax + P;
        if (cycle == "B") D = D - S;
        const Currency T1 = D + PB + IB;
        const Currency T2 = T1 + PL;
        const auto& e = b.session.employer;

        // Only the state's lines that have a wage row, so the count n read above matches the
        // records written.
        b.u.query("ID-RS", 1,
                  Joined({{"EmpKey", "r.EmpKey"},
                          {"RecId", "'RS'"},
                          {{"StateCode", 3}, "'16'"},
                          {"StAcctNo", "?", {account}},
                          {{"StateCode", 274}, "'16'"},
                          {"StateWages", "r.TaxWages"},
                          {"StIncTax", "r.IncomeTax"}},
                         W2Build::employeeColumns({"Add1", "Add2", "City", "State", "Zip"})),
                  {b.recordsFrom(true), {b.state}, false, {}, {}, "Building RS record..."});
        // TotalDue appears twice in the layout: position 121 takes T1 and position 166 takes T2.
        // TotalW2 and TotalStatements both take n.
        b.u.values("ID-RV", n + 1,
                   {{"RecId", "RV"},
                    {"FedID", Required(e, &EmployerValues::EmployerFedId)},
                    {"NameControl", IdahoNameControl(Required(e, &EmployerValues::EmployerLegalName))},
                    {"StAcctNo", account},
                    {"FilingPer", cycle},
                    {"TaxPer", taxPeriod},
                    {"StateWages", wages},
                    {"StIncTax", tax},
                    {"TotalPmts", P},
                    {"SplitMoFiler", S},
                    {"CalenYrPmt", calendar},
                    {"TaxDue", D},
                    {"PenaltyDue", PB},
                    {"InterestDue", IB},
                    {{"TotalDue", 121}, T1},
                    {"TotalW2", n},
                    {"TotalStatements", n},
                    {"Penalty", PL},
                    {{"TotalDue", 166}, T2}});
        // An overpayment keeps its sign: the amount fields hold the digits,
        // the sign field after each the "-".
        for (auto [pos, amount] : {std::pair{98, D}, std::pair{132, T1}, std::pair{177, T2}})
            if (amount < Currency{}) setRecordChar(b.session, "ID-RV", n + 1, pos, '-');
    });
}

// Illinois writes a single RV record with the line count and the two sums; a state without lines
// fails through required().
StateFileResult BuildILW2File(ReportSession& session) {
    W2Build b(session, kInsideEfw2, "IL");
    return b.run([](W2Build& b) {
        const W2Build::Totals t = b.totals(true);
        b.u.values(
            "IL-RV", 1,
            {{"RecId", "RV"}, {"NoRecs", t.count}, {"TtlWages", b.required(t.wages)}, {"TtlTax", b.required(t.tax)}});
    });
}

// Indiana writes a single RV record. State tax and county tax become zero when there is nothing to
// sum, instead of failing.
StateFileResult BuildINW2File(ReportSession& session) {
    W2Build b(session, kInsideEfw2, "IN");
    return b.run([](W2Build& b) {
        const W2Build::Totals t = b.totals(true);
        // The county tax of the employees whose state lines are totalled.
        const db::Value local = db::scalar(b.session.dbMain, R"(SELECT sum(L.LocalTax)
FROM [W2-Local] L
WHERE L.State = ?
  AND L.LocalTax IS NOT NULL
  AND L.EmpKey IN (SELECT r.EmpKey
                   FROM [W2-RS] r
                   JOIN Employee e ON r.EmpKey = e.nKey
                   JOIN [W2-RW] w ON r.EmpKey = w.EmpKey
                   WHERE r.State = ?))",
                                           {b.state, b.state});
        // A NULL sum (no lines) becomes zero.
        auto orZero = [](const db::Value& v) { return v.isNull() ? Currency{} : v.asCurrency(); };
        b.u.values("IN-RV", 1,
                   {{"RecId", "RV"},
                    {"StateCode", "18"},
                    {"TotalRS", t.count},
                    {"StateTaxW/H", orZero(t.tax)},
                    {"CountyTaxW/H", orZero(local)},
                    {"AvdEIC", "0"}});
    });
}

// Louisiana writes its own file: RA at 1, RE at 2, then RS from 3, over the lines without
// requiring a wage row. A missing account is written as a blank.
StateFileResult BuildLAW2File(ReportSession& session) {
    W2Build b(session, kOwnFile, "LA");
    return b.run([](W2Build& b) {
        // Read with required=false, so a state without lines or accounts still builds.
        const std::string account = b.stateAccount(false);
        const auto& s = b.session.submitter;
        const auto& e = b.session.employer;
        b.u.values("LA-W2-RA", 1,
                   {{"RecID", "RA"},
                    {"EIN", RequiredRow(b.param("Submitter EIN"), "Submitter EIN")},
                    {{"Name", 38}, Required(s, &SubmitterValues::SubmitterCompany)},
                    {{"Name", 217}, Required(s, &SubmitterValues::SubmitterCompany)},
                    {"Add", s.SubmitterAddr1},
                    {"City", s.SubmitterCity},
                    {"State", s.SubmitterState},
                    {"Zip", s.SubmitterZip},
                    {"Email", b.param("Contact E-mail")}});
        // Must follow the RA values() call above, since it rewrites the Email field of the stored
        // record at sequence 1.
        keepEmailAddress(b.session, "LA-W2-RA", 1, "Email", b.param("Contact E-mail"));
        b.u.values("LA-W2-RE", 2,
                   {{"RecId", "RE"},
                    {"TaxYr", b.taxYear()},
                    {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                    {"Name", Required(e, &EmployerValues::EmployerLegalName)},
                    {"Add", e.EmployerAddr1},
                    {"City", e.EmployerCity},
                    {"State", e.EmployerState},
                    {"Zip", e.EmployerZip},
                    {"KindOfEmp", b.param("Kind of Employer")},
                    {"EmpCode", b.param("Employment Code")}});
        b.u.query("LA-W2-RS", 3,
                  Joined({{"RecId", "'RS'"},
                          {"StateCode", "'22'"},
                          {"AcctNo", "?", {account}},
                          {"Wages", "r.TaxWages"},
                          {"Tax", "r.IncomeTax"}},
                         W2Build::employeeColumns({std::nullopt, "Add", "City", "State", "Zip"})),
                  {b.recordsFrom(false), {b.state}, false, {}, {}, "Building RS record..."});
    });
}

// One timestamp serves the whole file, so RE, RS and RV carry the same CreateDate and CreateTime.
StateFileResult BuildMDW2File(ReportSession& session, std::chrono::system_clock::time_point createdAt) {
    W2Build b(session, kOwnFile, "MD");
    return b.run([createdAt](W2Build& b) {
        const std::time_t secs = std::chrono::system_clock::to_time_t(createdAt);
        std::tm local{};
        localtime_r(&secs, &local);
        // Before the epoch the count is negative and % gives a negative remainder; the +1000 below
        // brings it back into 0 to 999.
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(createdAt.time_since_epoch()).count() % 1000);
        const auto [createDate, createTime] = MarylandCreateStamp(local, ms < 0 ? ms + 1000 : ms);

        // The account and totals are read before any record, so a failure leaves nothing written.
        const std::string account = b.stateAccount(true);
        const W2Build::Totals t = b.totals(true);
        const std::int64_t C = t.count;
        const Currency W = b.amountRow("MD MW508 2. Withholding Tax");
        const Currency K = b.amountRow("MD MW508 3a. Credits(500CR)");
        const Currency credit = b.amountRow("MD MW508 7. Credit");
        const Currency refund = b.amountRow("MD MW508 8. Refund");
        // Only "1" gives "Y"; any other value, an empty one included, gives "N".
        const std::string central = b.param("MD Central Reg No") == "1" ? "Y" : "N";
        const Currency G = b.required(t.wages);
        const Currency X = b.required(t.tax);
        // T = X - K. B5 is T - W when W < T, and B6 is W - T when W > T; when they are equal both
        // are zero. Example: X 5000 and K 200 give T 4800; W 4500 gives B5 300 and B6 0.
        const Currency T = X - K;
        const Currency B5 = W < T ? T - W : Currency{};
        const Currency B6 = W > T ? W - T : Currency{};

        const auto& s = b.session.submitter;
        const auto& e = b.session.employer;
        // Computed once and used for both ZIP fields of the RA record.
        const std::string subZip = ZipPart(db::Value(s.SubmitterZip), "Z");
        // Its own fields come first, then the submitter block. LocAdd, DelivAdd, City, State and
        // Zip occur twice in MD-RA, so each is named with its position.
        b.u.values("MD-RA", 1,
                   Joined({{"RecID", "RA"},
                           {"EIN", RequiredRow(b.param("Submitter EIN"), "Submitter EIN")},
                           {"PIN", b.param("SSA BSO User ID")},
                           {"ResubInd", "0"},
                           {"SoftCode", "99"},
                           {"CoName", Required(s, &SubmitterValues::SubmitterCompany)},
                           {{"LocAdd", 95}, s.SubmitterAddr2},
                           {{"DelivAdd", 117}, s.SubmitterAddr1},
                           {{"City", 139}, s.SubmitterCity},
                           {{"State", 161}, s.SubmitterState},
                           {{"Zip", 163}, subZip},
                           {"PrefNotif", b.param("Preferred Notification")},
                           {"PreparerCode", b.param("Preparer Code")}},
                          b.u.submitterBlock({"Name",
                                              {"LocAdd", 274},
                                              {"DelivAdd", 296},
                                              {"City", 318},
                                              {"State", 340},
                                              {"Zip", 342},
                                              "Contact",
                                              "ContactPh",
                                              "ContactExt",
                                              "ContactEmail",
                                              "ContactFax"},
                                             subZip)));
        keepEmailAddress(b.session, "MD-RA", 1, "ContactEmail", b.param("Contact E-mail"));
        b.u.values("MD-RE", 2,
                   {{"RecID", "RE"},
                    {"TaxYr", b.taxYear()},
                    {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                    {"TermBus", "0"},
                    {"Employer", Required(e, &EmployerValues::EmployerLegalName)},
                    {"LocAdd", e.EmployerAddr2},
                    {"DelivAdd", e.EmployerAddr1},
                    {"City", e.EmployerCity},
                    {"State", e.EmployerState},
                    {"Zip", ZipPart(db::Value(e.EmployerZip), "Z")},
                    {"ThirdParty", "0"},
                    {"MARegNo", account},
                    {"CreateDate", createDate},
                    {"CreateTime", createTime}});
        // RS records take 3 to C + 2 in name order, which is why the RV below sits at C + 3.
        b.u.query("MD-RS", 3,
                  Joined({{"RecId", "'RS'"},
                          {"StateCode", "'24'"},
                          {"TaxWages", "r.TaxWages"},
                          {"Tax", "r.IncomeTax"},
                          {"EIN", "?", {RequiredRow(b.param("Submitter EIN"), "Submitter EIN")}},
                          {"MARegNo", "?", {account}},
                          {"FedWages", "w.FedWages"},
                          {"FedTax", "w.FedTax"},
                          {"CreateDate", "?", {createDate}},
                          {"CreateTime", "?", {createTime}}},
                         W2Build::employeeColumns({"LocAdd", "DelivAdd", "City", "State", "Zip"})),
                  {b.recordsFrom(true), {b.state}, false, {}, {}, "Building RS record..."});
        b.u.values("MD-RV", C + 3,
                   {{"RecId", "RV"},
                    {"StateCode", "24"},
                    {"RecType", "MW508"},
                    {"TaxYr", b.taxYear()},
                    {"EmpIdNo", RequiredRow(b.param("Submitter EIN"), "Submitter EIN")},
                    {"RegNo", account},
                    {"EmpName", Required(e, &EmployerValues::EmployerLegalName)},
                    {"EmpAdd", e.EmployerAddr1},
                    {"City", e.EmployerCity},
                    {"State", e.EmployerState},
                    {"Zip", e.EmployerZip},
                    {"NoOfW2", C},
                    {"TtlTax", W},
                    {"TtlWithhold", X},
                    {"TaxExempt", K},
                    {"TaxDue", T},
                    {"Overpay5", B5},
                    {"Overpay6", B6},
                    {"OverpayCredit", credit},
                    {"OverpayRefund", refund},
                    {"GrossWages", G},
                    {"RepName", b.param("MD MW508 Rep Name")},
                    {"RepTitle", b.param("MD MW508 Rep Title")},
                    {"RepDate", b.param("MD MW508 Rep Date(YYYYMMDD)")},
                    {"RepPhone", PhoneDigits(b.param("MD MW508 Rep Phone(just numbers)"))},
                    {"MARegNo", central},
                    {"CreateDate", createDate},
                    {"CreateTime", createTime}});
    });
}

// Maine writes only RS records, numbered from 1, over the lines that have a wage row; the update
// below then pads each record to 512 characters.
StateFileResult BuildMEW2File(ReportSession& session) {
    W2Build b(session, kInsideEfw2, "ME");
    return b.run([](W2Build& b) {
        b.u.query("ME-RS", 1,
                  Joined({{"EmpKey", "r.EmpKey"},
                          {"RecId", "'RS'"},
                          {{"StateCode", 3}, "'23'"},
                          {"RptPeriod", "?", {"12" + b.taxYear()}},
                          {{"StateCode", 274}, "'23'"},
                          {"TaxWages", "r.TaxWages"},
                          {"MaineTax", "r.IncomeTax"},
                          // The Maine account number with its two-digit suffix.
                          {"AcctNo", "?", {RequiredRow(b.param("Submitter EIN"), "Submitter EIN")}}},
                         W2Build::employeeColumns({"Add2", "Add1", "City", "State", "Zip"})),
                  {b.recordsFrom(true), {b.state}, false, {}, {}, "Building RS record..."});
        // The layout ends at 348; the record stands among the 512-character
        // EFW2 records, so the rest of its line is blank.
        db::execSql(b.session.dbMain,
                    "UPDATE wrkFileOut SET Record = Record || substr(?, 1, 512 - length(Record))\n"
                    "WHERE FileName = 'ME-RS'",
                    {std::string(512, '_')});
    });
}

// Oklahoma writes a single RV record with the state totals and the employees' local wages and tax.
StateFileResult BuildOKW2File(ReportSession& session) {
    W2Build b(session, kOklahoma, "OK");
    return b.run([](W2Build& b) {
        const W2Build::Totals t = b.totals(true);
        // Each employee's local wages and tax of the state, counted once
        // whatever the number of localities.
        b.session.qEdit
            .setSql(R"(SELECT sum(L.LocalWage) AS LocalWage, sum(L.LocalTax) AS LocalTax
FROM [W2-Local] L
WHERE L.State = ?
  AND L.EmpKey IN (SELECT r.EmpKey
                   FROM [W2-RS] r
                   JOIN Employee e ON r.EmpKey = e.nKey
                   JOIN [W2-RW] w ON r.EmpKey = w.EmpKey
                   WHERE r.State = ?))")
            .bind(b.state)
            .bind(b.state)
            .open();
        const db::Value localWage = VarNumberOrZero(b.session.qEdit.fieldByName("LocalWage"));
        const db::Value localTax = VarNumberOrZero(b.session.qEdit.fieldByName("LocalTax"));
        b.session.qEdit.close();
        b.u.values("OK-RV", 1,
                   {{"RecId", "RV"},
                    {"StateCode", "40"},
                    {"TtlRec", t.count},
                    {"AcctId", Required(b.session.employer, &EmployerValues::EmployerFedId)},
                    {"TtlWage", b.required(t.wages)},
                    {"TtlTax", b.required(t.tax)},
                    {"LocalWage", localWage.asCurrency()},
                    {"LocalTax", localTax.asCurrency()}});
    });
}

// Pennsylvania writes RA 1, RE 2, RS 3 to a + 2, RV a + 3 and RF a + 4. The totals count the lines
// without requiring a wage row, matching recordsFrom(false).
StateFileResult BuildPAW2File(ReportSession& session) {
    W2Build b(session, kOwnFile, "PA");
    return b.run([](W2Build& b) {
        const W2Build::Totals t = b.totals(false);
        const std::int64_t a = t.count;
        const std::string account = b.stateAccount(true);
        // The RV and RF totals become zero instead of failing when a sum is NULL.
        const auto orZero = [](const db::Value& v) { return v.isNull() ? Currency{} : v.asCurrency(); };
        const auto& s = b.session.submitter;
        const auto& e = b.session.employer;
        // The submitter ZIP is passed as stored, unlike Maryland, which passes its ZipPart.
        b.u.values("PA-RA", 1,
                   Joined({{"RecID", "RA"}, {"EIN", RequiredRow(b.param("Submitter EIN"), "Submitter EIN")}},
                          b.u.submitterBlock({"Name", "LocAdd", "DelivAdd", "City", "State", "Zip", "Contact",
                                              "ContactPh", "ContactExt", "ContactEmail", "ContactFax"},
                                             s.SubmitterZip)));
        keepEmailAddress(b.session, "PA-RA", 1, "ContactEmail", b.param("Contact E-mail"));
        b.u.values("PA-RE", 2,
                   {{"RecID", "RE"},
                    {"TaxYr", b.taxYear()},
                    {"EIN", Required(e, &EmployerValues::EmployerFedId)},
                    {"Employer", Required(e, &EmployerValues::EmployerLegalName)},
                    {"LocAdd", e.EmployerAddr2},
                    {"DelivAdd", e.EmployerAddr1},
                    {"City", e.EmployerCity},
                    {"State", e.EmployerState},
                    {"Zip", e.EmployerZip},
                    {"EmployerKind", b.param("Kind of Employer")},
                    {"EmploymentCode", b.param("Employment Code")},
                    {"TaxJurisdiction", b.param("Tax Jurisdiction Code")}});
        b.u.query("PA-RS", 3,
                  Joined({{"RecId", "'RS'"},
                          {{"StateCode", 3}, "'42'"},
                          {"EmployerAcctId", "?", {account}},
                          {{"StateCode", 274}, "'42'"},
                          {"TaxWages", "r.TaxWages"},
                          {"Tax", "r.IncomeTax"},
                          {"LocalWages", "0"},
                          {"LocalTax", "0"}},
                         W2Build::employeeColumns({"LocAdd", "DelivAdd", "City", "State", "Zip"})),
                  {b.recordsFrom(false), {b.state}, false, {}, {}, "Building RS record..."});
        b.u.values("PA-RV", a + 3,
                   {{"RecId", "RV"},
                    {"StateCode", "42"},
                    {"TaxYr", b.taxYear()},
                    {"PAEmpAcctId", account},
                    {"EmployerEntityId", Required(e, &EmployerValues::EmployerFedId)},
                    {"NoRSRec", a},
                    {"TtlTaxWages", orZero(t.wages)},
                    {"TtlTax", orZero(t.tax)}});
        b.u.values("PA-RF", a + 4,
                   {{"RecId", "RF"}, {"NoRSRec", a}, {"TtlWage", orZero(t.wages)}, {"TtlTax", orZero(t.tax)}});
    });
}

// Built once on first use. The Maryland entry is a lambda without captures, which converts to a
// StateW2BuilderFn and calls the two-parameter builder with the session alone.
const std::map<std::string, StateW2BuilderFn>& StateW2FileBuilders() {
    static const std::map<std::string, StateW2BuilderFn> m = {{"GA", &BuildGAW2File},
                                                              {"IA", &BuildIAW2File},
                                                              {"ID", &BuildIDW2File},
                                                              {"IL", &BuildILW2File},
                                                              {"IN", &BuildINW2File},
                                                              {"LA", &BuildLAW2File},
                                                              {"MD", [](ReportSession& s) { return BuildMDW2File(s); }},
                                                              {"ME", &BuildMEW2File},
                                                              {"OK", &BuildOKW2File},
                                                              {"PA", &BuildPAW2File}};
    return m;
}

}  // namespace taxloom
