// The ICESA record fills, the ICESA branch of the unemployment export and
// the ICESA file of the Build File writer.
#include "reports/icesa/IcesaRecordTables.h"

#include <ctime>
#include <mutex>

#include "datastore/TableDefs.h"
#include "datastore/Values.h"
#include "layouts/FieldFormat.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/money/Currency.h"
#include "reports/file/BuildFile.h"
#include "reports/efw2/Efw2Fill.h"
#include "reports/quarterly/QuarterlyUI.h"
#include "reports/w2/W2Process.h"
#include "reports/file/RequiredValues.h"

namespace taxloom {

using efw2::RecordRow;

namespace {

// Each record line must come out at exactly this many characters. WriteIcesaFile counts UTF-8
// characters rather than bytes and refuses the whole file when any line differs.
constexpr std::size_t kIcesaRecordLength = 275;
// The order here is the order of the records in the file: A, B, E, S, T, F. The seventh character
// of each name (index 6) is the record id that WriteIcesaFile reads, and ClearICESATables empties
// all six.
const char* const kTables[] = {"ICESA-A", "ICESA-B", "ICESA-E", "ICESA-S", "ICESA-T", "ICESA-F"};

// "03", "06", "09", "12" for the quarter chosen; empty when none is.
std::string periodMonth(const QuarterRequest& q) {
    // The quarter 1 to 4 picks the last month of that quarter, so quarter 2 gives "06".
    static const char* const months[] = {"03", "06", "09", "12"};
    // Quarter 0 or 5 gives an index outside 0..3, hence the empty text, which the E record writes
    // as "__".
    const int i = q.quarter - 1;
    return i >= 0 && i <= 3 ? months[i] : std::string();
}

// The table emptied and refilled with what `fill` posts, in one transaction.
template <typename Fill>
void refill(db::Database& db, const char* table, Fill fill) {
    // The delete and every post share this transaction. Its commit is only reached when `fill`
    // returns without throwing.
    db::Database::Transaction tx(db);
    db.exec(std::string("DELETE FROM ") + db::quoteName(table));
    // One RecordRow bound to the table is reused; `fill` sets its fields and posts once per record
    // it writes.
    RecordRow r(db, table);
    fill(r);
    tx.commit();
}

// A money text passed by the driver as an amount; IcesaFillError names the
// value when it is no number.
std::string moneyText(const std::string& text, const char* what) {
    // The trimmed text is only checked here, not converted: the caller gets the text back and the
    // record field formats it as an amount.
    if (!Currency::parse(Trim(text)))
        throw IcesaFillError(std::string("The ") + what + " \"" + text + "\" is not an amount.");
    return Trim(text);
}

// The employer's legal name and address, the same fields in the A, B and
// E records; a Kansas employer's E record writes the ZIP extension as
// digits.
void employerAddress(RecordRow& r, const EmployerValues& e, bool kansasZipExtension) {
    // Only the legal name goes through Required; the street, city and state are taken as they
    // stand.
    r.field("Name", Required(e, &EmployerValues::EmployerLegalName), "s");
    r.field("Address", e.EmployerAddr1, "s");
    r.field("City", e.EmployerCity, "s");
    r.field("State", e.EmployerState, "s");
    r.field("Zip5", ZipPart(db::Value(e.EmployerZip), "Z"), "s");
    // IcesaZipExtension returns the extension already shaped for the file, so it is written as is,
    // without field formatting.
    r.asIs("Zip4", IcesaZipExtension(e.EmployerZip, kansasZipExtension));
}

// The transmitter's federal id, name and address in the A record: the firm
// typed in the Submitter window, which sends the file; the employer is named
// by the B and E records.
void transmitterAddress(RecordRow& r, const SubmitterValues& s) {
    // The A record names the submitter, not the employer: its EIN and company are the values taken
    // through Required, and the entity code is always "UTAX".
    r.field("FedEIN", Required(s, &SubmitterValues::SubmitterEIN), "s");
    r.asIs("EntityCode", "UTAX");
    r.blank("Blanks1");
    r.field("Name", Required(s, &SubmitterValues::SubmitterCompany), "s");
    r.field("Address", s.SubmitterAddr1, "s");
    r.field("City", s.SubmitterCity, "s");
    r.field("State", s.SubmitterState, "s");
    r.field("Zip5", ZipPart(db::Value(s.SubmitterZip), "Z"), "s");
    r.asIs("Zip4", IcesaZipExtension(s.SubmitterZip, false));
}

}  // namespace

// Only the three ICESA reports have a state code; any other report gets an empty text, which the E
// and S records turn into "__".
std::string IcesaStateCode(int report) {
    switch (report) {
        case kIcesaKansas:
            return "20";
        case kIcesaMassachusetts:
            return "25";
        case kIcesaTexas:
            return "48";
        default:
            return {};
    }
}

std::string IcesaZipExtension(const std::string& zip, bool kansasEmployer) {
    // ZipPart with "E" selects the extension part of the stored ZIP, trimmed before its length is
    // tested.
    const std::string ext = Trim(ZipPart(db::Value(zip), "E"));
    // A Kansas employer writes the extension as a five-wide numeric field, even when it is empty.
    if (kansasEmployer) return FormatLayoutField(LayoutValue(ext), "n", 5);
    // An extension shorter than two characters (none typed, or a stray digit) is written as five
    // underscores.
    if (Utf8Length(ext) < 2) return "_____";
    // Otherwise a dash leads a four-character text field, so the extension "1234" becomes "-1234",
    // five characters like the other two cases.
    return "-" + FormatLayoutField(LayoutValue(ext), "s", 4);
}

std::string IcesaTaxRateText(const std::string& rateText) {
    // A rate that does not parse as a decimal is refused with its own text in the message.
    auto rate = Decimal::parse(Trim(rateText));
    if (!rate) throw IcesaFillError("The rate \"" + rateText + "\" is not a number.");
    // Four decimals, halves away from zero, as an amount is rounded.
    const Currency r = Currency::fromDecimal(*rate);
    // At four decimals the raw value counts ten-thousandths. A negative rate, or one of 1 or more,
    // is refused, which also keeps `digits` to at most four characters.
    if (r.raw() < 0 || r.raw() >= Currency::kScale)
        throw IcesaFillError("The rate \"" + rateText +
                             "\" cannot be written in the ICESA tax rate field, which holds a rate below 1 "
                             "(.027 for 2.7%).");
    std::string digits = std::to_string(r.raw());
    // A rate of .027 rounds to raw 270, which is padded to "0270" and written as ".02700", five
    // decimals with a trailing zero.
    return "." + std::string(4 - digits.size(), '0') + digits + "0";
}

void ClearICESATables(db::Database& db) {
    // All six tables are emptied together, so a failed clear leaves none of them half-emptied.
    db::Database::Transaction tx(db);
    for (const char* t : kTables) db.exec(std::string("DELETE FROM ") + db::quoteName(t));
    tx.commit();
}

// The A record. Kansas writes the contact name (the driver passes the "Preparer" row), other
// states write the contact title. The phone is reduced to its digits, the remittance is zeros, and
// the creation date is today as month, day and four-digit year.
void FillICESAA(ReportSession& b, const QuarterRequest& q, const std::string& contactName,
                const std::string& contactPhone, const std::string& suffixCode, const std::string& contactTitle) {
    refill(b.dbMain, "ICESA-A", [&](RecordRow& r) {
        r.asIs("Ident", "A");
        r.field("Year", Trim(q.year), "s");
        transmitterAddress(r, b.submitter);
        r.blank("Blanks2");
        r.field("Contact", b.CurrentReport == kIcesaKansas ? contactName : contactTitle, "s");
        r.field("Phone", PhoneDigits(contactPhone), "s");
        r.blank("PhoneExt");
        r.blank("AuthNo");
        r.asIs("C3Data", "Y");
        r.field("SuffixCode", suffixCode, "s");
        r.blank("Allocation");
        r.blank("ServiceAgent");
        r.zeros("RemittanceAmt");
        r.asIs("CreateDate", TodayText("%m%d%Y"));
        r.blank("Blanks3");
        r.post();
    });
}

// The B record identifies the employer by its required federal id and the employer address, with
// fixed "PC", "ASC" and "UTAX" codes.
void FillICESAB(ReportSession& b, const QuarterRequest& q, const std::string& /*filingType*/,
                const std::string& /*contactName*/) {
    const EmployerValues& e = b.employer;
    refill(b.dbMain, "ICESA-B", [&](RecordRow& r) {
        r.asIs("Ident", "B");
        r.field("Year", Trim(q.year), "s");
        r.field("FedEIN", Required(e, &EmployerValues::EmployerFedId), "s");
        r.field("Computer", "PC", "s");
        r.blank("Label");
        r.blank("Blanks1");
        r.blank("Density");
        r.asIs("RecordCode", "ASC");
        r.blank("Tracks");
        r.blank("Blocking");
        r.asIs("EntityCode", "UTAX");
        r.blank("Blanks2");
        employerAddress(r, e, false);
        r.blank("Blanks3");
        r.blank("Blanks4");
        r.post();
    });
}

// The E record. It is the only record that passes the Kansas flag to employerAddress, so only here
// is a Kansas ZIP extension written as digits.
void FillICESAE(ReportSession& b, const QuarterRequest& q, const std::string& stateAccountNo,
                const std::string& employmentCode, const std::string& taxType, const std::string& /*plantNo*/) {
    const EmployerValues& e = b.employer;
    const std::string stateId = IcesaStateCode(b.CurrentReport);
    const std::string period = periodMonth(q);
    refill(b.dbMain, "ICESA-E", [&](RecordRow& r) {
        r.asIs("Ident", "E");
        r.field("Year", Trim(q.year), "s");
        r.field("FedEIN", Required(e, &EmployerValues::EmployerFedId), "s");
        r.blank("Blanks1");
        employerAddress(r, e, b.CurrentReport == kIcesaKansas);
        r.blank("Blanks2");
        r.blank("Blanks3");
        r.field("Type", employmentCode, "s");
        r.blank("Blocking");
        r.blank("Coverage");
        r.asIs("EntityCode", "UTAX");
        // An unknown report or an unchosen quarter writes "__" in its place, so the field keeps
        // its width.
        r.asIs("StateId", stateId.empty() ? "__" : stateId);
        r.field("StateAcctNo", stateAccountNo, "s");
        r.asIs("Period", period.empty() ? "__" : period);
        // NoWorkers is "0" when the quarter's employee count is below 1, otherwise "1".
        r.asIs("NoWorkers", b.qtr.Page2Count < 1 ? "0" : "1");
        r.field("TaxType", taxType, "s");
        r.blank("TaxEntity");
        r.blank("StateControlNo");
        r.zeros("UnitNo");
        r.blank("Blanks4");
        r.blank("ForeignId");
        r.blank("Blanks5");
        r.blank("OtherEIN");
        r.blank("Blanks6");
        r.post();
    });
}

int FillICESAS(ReportSession& b, const QuarterRequest& chosen, const std::string& /*stateAccountNo*/,
               const std::string& wagePlanCode) {
    const int quarter = chosen.quarter;
    // The quarter is checked before it is used to build the column names, so those names can only
    // be Amt1..Amt4 and Excess1..Excess4.
    if (quarter < 1 || quarter > 4) throw IcesaFillError("No quarter is chosen.");
    const std::string q = std::to_string(quarter);
    const std::string amountColumn = "Amt" + q;
    const std::string excessColumn = "Excess" + q;
    // This runs before the query below reads UITR and is given the same quarter column.
    FillUitrMonths(b.dbMain, QuarterYear(chosen.year), amountColumn, b.CurrentState);

    const int report = b.CurrentReport;
    const std::string stateCode = IcesaStateCode(report);
    // Quarter 3 gives "09" followed by the trimmed year text.
    const std::string qtrYr = periodMonth(chosen) + Trim(chosen.year);
    int rows = 0;
    // One S record is posted per UITR row with an amount above zero, ordered by last name, first
    // name and Id. `rows` counts the records posted.
    refill(b.dbMain, "ICESA-S", [&](RecordRow& r) {
        db::Query q(b.dbMain);
        // The column names are fixed texts of the quarter number.
        q.setSql("SELECT SSN, LastName, FirstName, MI, [" + amountColumn + "] AS Amt, [" + excessColumn +
                 "] AS Excess, Mo1, Mo2, Mo3, Weeks\nFROM UITR\nWHERE [" + amountColumn +
                 "] > 0\nORDER BY LastName, FirstName, Id");
        q.forEach([&](const db::Row& row) {
            const Currency amt = row["Amt"].asCurrency();
            const Currency excess = row["Excess"].asCurrency();
            const std::string ssn = row["SSN"].isNull() ? std::string() : row["SSN"].asString();
            r.asIs("Ident", "S");
            // A blank SSN is written as a fixed nine-character marker that differs between Kansas
            // and Texas. A present SSN is a text field for those two states and a numeric field
            // for any other.
            if (report == kIcesaKansas && Trim(ssn).empty()) r.asIs("SSN", "I________");
            else if (report == kIcesaTexas && Trim(ssn).empty()) r.asIs("SSN", "_I_______");
            else if (report == kIcesaKansas || report == kIcesaTexas) r.field("SSN", ssn, "s");
            else r.field("SSN", ssn, "n");
            r.field("LastName", LayoutValue(row["LastName"]), "s");
            r.field("FirstName", LayoutValue(row["FirstName"]), "s");
            r.field("MI", LayoutValue(row["MI"]), "s");
            r.asIs("StateCode", stateCode.empty() ? "__" : stateCode);
            r.blank("Blanks1");
            // Gross and total wages are both the quarter amount. The taxable wage subtracts the
            // excess, so 9000 with 1000 excess gives 8000.
            r.field("QTRGrossWage", amt, "c");
            r.field("QTRTaxTTLWage", amt, "c");
            r.field("QTRExcessWage", excess, "c");
            r.field("QTRTaxableWage", amt - excess, "c");
            r.zeros("QTRDisabilityWage");
            r.zeros("QTRTipWage");
            r.field("WeeksWorked", LayoutValue(row["Weeks"]), "s");
            r.blank("HoursWorked");
            r.blank("Blanks2");
            r.asIs("EntityCode", "UTAX");
            // The account number is the session's, which the export driver sets from the report's
            // account row when that row is not empty.
            r.field("AccountNo", b.StateAccountNo, "s");
            r.asIs("PlantCode", "__________00000");
            r.zeros("StateTaxWage");
            r.zeros("TaxWithheld");
            r.blank("Season");
            r.blank("EmployerHealthCode");
            r.blank("EmployeeHealthCode");
            r.blank("ProbationaryCode");
            r.blank("OfficerCode");
            r.field("WagePlanCode", wagePlanCode, "s");
            r.field("Month1", LayoutValue(row["Mo1"]), "n");
            r.field("Month2", LayoutValue(row["Mo2"]), "n");
            r.field("Month3", LayoutValue(row["Mo3"]), "n");
            r.field("ReportQtrYr", qtrYr, "s");
            r.blank("DateEmployed");
            r.blank("DateSeparated");
            r.blank("Blanks3");
            r.post();
            ++rows;
        });
    });
    return rows;
}

void FillICESAT(ReportSession& b, const QuarterRequest& q, const std::string& countyCode,
                const std::string& outsideCounty, const std::string& underpayment, const std::string& interest,
                const std::string& penalty, const std::string& credit, const std::string& paymentDue) {
    const QuarterTotals& t = b.qtr;
    // The rate and every money text are checked before refill. A bad value therefore throws while
    // ICESA-T still holds its earlier contents.
    const std::string rate = IcesaTaxRateText(t.UIRate.toString());
    const std::string under = moneyText(underpayment, "underpayment");
    const std::string inter = moneyText(interest, "interest");
    const std::string pen = moneyText(penalty, "penalty");
    const std::string cred = moneyText(credit, "credit");
    const std::string due = moneyText(paymentDue, "payment due");
    refill(b.dbMain, "ICESA-T", [&](RecordRow& r) {
        r.asIs("Ident", "T");
        r.field("TtlEmployees", t.Page2Count, "n");
        r.asIs("EntityCode", "UTAX");
        r.zeros("GrossWage");
        r.field("UnWage", t.QtrWagesTotal, "c");
        r.field("ExcessWage", t.QtrExcessTotal, "c");
        r.field("TaxableWage", t.QtrTaxableTotal, "c");
        r.zeros("TipWage");
        r.asIs("TaxRate", rate);
        // Texas writes the computed payment due as taxes due; every other state writes the
        // quarter's contribution.
        if (b.CurrentReport == kIcesaTexas) r.field("TaxesDue", due, "c");
        else r.field("TaxesDue", t.QtrContribution, "c");
        r.field("UnderPayment", under, "c");
        r.field("Interest", inter, "c");
        r.field("Penalty", pen, "c");
        r.field("Credit", cred, "c");
        r.blank("EmployerAssRate");
        r.zeros("EmployerAssAmt");
        r.blank("EmployeeAssRate");
        r.zeros("EmployeeAssAmt");
        r.field("PaymentDue", due, "c");
        r.zeros("AllocAmt");
        r.zeros("TaxWage");
        r.zeros("TaxWithheld");
        // The three monthly counts come from the request and are shared with the F record.
        r.field("Month1", q.monthCounts[0], "n");
        r.field("Month2", q.monthCounts[1], "n");
        r.field("Month3", q.monthCounts[2], "n");
        r.field("CountyCode", countyCode, "s");
        r.field("OutsideCounty", outsideCounty, "n");
        r.blank("DocNo");
        r.blank("Blanks");
        r.post();
    });
}

// The F record repeats the T record's employee count and wage totals, with the employer count
// fixed at one.
void FillICESAF(ReportSession& b, const QuarterRequest& q) {
    const QuarterTotals& t = b.qtr;
    refill(b.dbMain, "ICESA-F", [&](RecordRow& r) {
        r.asIs("Ident", "F");
        r.field("TtlEmployees", t.Page2Count, "n");
        r.asIs("TtlEmployers", "0000000001");
        r.asIs("EntityCode", "UTAX");
        r.zeros("GrossWage");
        r.field("UnWage", t.QtrWagesTotal, "c");
        r.field("ExcessWage", t.QtrExcessTotal, "c");
        r.field("TaxWage", t.QtrTaxableTotal, "c");
        r.zeros("DisabilityWage");
        r.zeros("TipWage");
        r.field("Month1", q.monthCounts[0], "n");
        r.field("Month2", q.monthCounts[1], "n");
        r.field("Month3", q.monthCounts[2], "n");
        r.blank("Blanks");
        r.post();
    });
}

// ---- The export driver --------------------------------------------------------

namespace {

void step(ReportSession& b, const std::string& status) {
    b.ShowStatus(status);
    // Processing events after each status lets the window show it between the fill steps, which
    // otherwise run without returning.
    b.ui.processEvents();
}

// A report row read as an amount. When it does not parse, the error names both the row's caption
// and the text it holds.
Currency amountRow(const ReportSession& b, const char* caption) {
    const std::string text = b.GetParamValue(caption);
    auto v = Currency::parse(Trim(text));
    if (!v) throw IcesaFillError(std::string("The row \"") + caption + "\" (\"" + text + "\") is not an amount.");
    return *v;
}

}  // namespace

bool ExportIcesaUnemploymentFile(ReportSession& b, const QuarterRequest& q) {
    // Without a quarter no table is touched and the earlier records stay as they were.
    if (q.quarter < 1 || q.quarter > 4) {
        b.ui.showMessage(MessageKind::Error, "You must select a quarter!");
        return false;
    }
    const int report = b.CurrentReport;
    const bool kansas = report == kIcesaKansas;
    const bool texas = report == kIcesaTexas;
    const std::string suffix = b.GetParamValue("Suffix Code");
    const std::string title = b.GetParamValue("Contact Title");
    // Kansas takes its contact and phone from the preparer rows; other states take them from the
    // contact rows.
    const std::string contact = b.GetParamValue(kansas ? "Preparer" : "Contact Name");
    const std::string phone = b.GetParamValue(kansas ? "Preparer Phone" : "Contact Phone");
    const std::string employment = b.GetParamValue("Employment Type");
    const std::string filing = b.GetParamValue("Filing Type");
    const std::string taxType = b.GetParamValue("Tax Type");
    std::string county, outside;
    if (texas) {
        county = b.GetParamValue("County Code");
        outside = b.GetParamValue("No. of Employees outside county");
    }
    // The account number row of the report (filled from the payroll item's
    // account and open to correction) is the one the file carries, for
    // every state alike.
    const std::string account = Trim(b.GetParamValue(kansas ? "2. Account No." : "Account No."));
    // An empty account row keeps the account number the session already holds.
    if (!account.empty()) b.StateAccountNo = account;

    // The busy cursor lasts for the whole build, including the error path below.
    BusyCursor cursor(b.ui);
    try {
        step(b, "Building ICESA-A data...");
        FillICESAA(b, q, contact, phone, suffix, title);
        step(b, "Building ICESA-B data...");
        FillICESAB(b, q, filing, contact);
        step(b, "Building ICESA-E data...");
        FillICESAE(b, q, b.StateAccountNo, employment, taxType, "");
        step(b, "Building ICESA-S data...");
        FillICESAS(b, q, b.StateAccountNo, "");
        step(b, "Building ICESA-T data...");
        if (texas) {
            const Currency interest = amountRow(b, "Interest Due");
            const Currency penalty = amountRow(b, "Penalty Due");
            const Currency credit = amountRow(b, "Debit/Credit");
            // The credit is added with its own sign, so 500 contribution + 10 interest + 5 penalty
            // + -20 credit gives 495 due.
            const Currency due = b.qtr.QtrContribution + interest + penalty + credit;
            FillICESAT(b, q, county, outside, "0", FormatMoney2(interest), FormatMoney2(penalty), FormatMoney2(credit),
                       FormatMoney2(due));
        } else {
            // Outside Texas every money text is "0", and the county fields stay empty.
            FillICESAT(b, q, county, outside, "0", "0", "0", "0", "0");
        }
        step(b, "Building ICESA-F data...");
        FillICESAF(b, q);
    } catch (const std::exception& e) {
        // Records of this export and of an earlier one must never be mixed
        // in one file.
        try {
            // A failure while clearing is swallowed so that the message still shows the error that
            // stopped the build.
            ClearICESATables(b.dbMain);
        } catch (const std::exception&) {
        }
        // The status line is emptied on failure so it does not keep the last "Building" step.
        b.ShowStatus("");
        b.ui.showMessage(MessageKind::Error,
                         std::string("There was an error building the unemployment file:\n") + e.what());
        return false;
    }
    b.ShowStatus("Processing complete");
    return true;
}

// ---- The file -------------------------------------------------------------------

namespace {

// The record text is every String field of the table definition, in definition order, joined with
// nulls read as empty. Rows come in rowid order, the order they were posted. Fields of other types
// take no part.
std::string recordSql(const char* table) {
    const db::TableDef& def = tableDef(table);
    std::string cols;
    for (const auto& f : def.fields)
        if (f.type == db::FieldType::String)
            cols += (cols.empty() ? "" : " || ") + ("ifnull(" + db::quoteName(f.name) + ", '')");
    return "SELECT " + cols + " AS Rec\nFROM " + db::quoteName(def.name) + "\nORDER BY rowid";
}

// Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte "é"
// counts once.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

int WriteIcesaFile(db::Database& db, int report, const IcesaLineSink& sink,
                   const std::function<void(const std::string&)>& progress) {
    // A Kansas file carries only A, B, E and S records; every other report adds T and F.
    const bool withTotals = report != kIcesaKansas;
    // Read every record first: a file lacking a record is not begun.
    std::vector<std::pair<std::string, std::string>> lines;  // what, line
    for (const char* table : kTables) {
        // "ICESA-S" gives "S".
        const std::string id(1, table[6]);
        if (!withTotals && (id == "T" || id == "F")) continue;
        db::Query q(db);
        q.setSql(recordSql(table)).open();
        // The S table may be empty (no employee with wages in the quarter), but every other record
        // the file needs must be present.
        if (id != "S" && q.isEmpty())
            throw std::runtime_error(
                "The ICESA " + id +
                " record is missing; Process and Export this report again before building the file.");
        int n = 0;
        for (const auto& row : q.rows()) {
            ++n;
            // Employee records are numbered from 1 in their order, so a length error points at the
            // exact one.
            std::string what = id == "S" ? "S record " + std::to_string(n) : id + " record";
            std::string line = RecordToFileLine(row.at(0).asString(), "N");
            if (characters(line) != kIcesaRecordLength)
                throw std::runtime_error("The ICESA " + what + " is " + std::to_string(characters(line)) +
                                         " characters long instead of 275; the file was not written.");
            lines.emplace_back(std::move(what), std::move(line));
            // Only the first row of a non-S table is written.
            if (id != "S") break;  // the first row of the others
        }
    }
    int written = 0;
    std::string current;
    // Writing starts only after every record has been read and measured, so an error above leaves
    // the sink untouched. Progress is reported once each time the record id changes.
    for (const auto& [what, line] : lines) {
        const std::string id = what.substr(0, 1);
        if (id != current) {
            current = id;
            if (progress) progress("Adding ICESA-" + id + " data...");
        }
        sink(line, what);
        ++written;
    }
    return written;
}

void RegisterIcesaExport() {
    // The export entry is set on every call, while the file assembler is registered only once
    // through the once_flag.
    IcesaUnemploymentExport() = ExportIcesaUnemploymentFile;
    static std::once_flag once;
    std::call_once(once, [] {
        FilingFileAssemblers()[FilingFileKind::Icesa] = [](FileAssemblyContext& ctx) -> AssemblyOutcome {
            // The ICESA file is written through ctx.text, so without it the assembly is refused
            // before anything is read.
            if (!ctx.text) throw BuildFileError("The ICESA file has nowhere to be written.");
            // The format is told whether T and F records follow, by the same Kansas rule
            // WriteIcesaFile applies.
            ctx.format = IcesaFileFormat(ctx.inputs.report != kIcesaKansas);
            WriteIcesaFile(
                ctx.db, ctx.inputs.report,
                [&](std::string_view line, std::string_view what) {
                    // An employee record names its employee by the name it holds.
                    std::string who;
                    // For an S line of at least 42 bytes, the trimmed 12 bytes at offset 30 are
                    // placed before the trimmed 20 bytes at offset 10. A shorter line, or any
                    // other record, gets no name.
                    if (what.substr(0, 1) == "S" && line.size() >= 42)
                        who = "employee " + Trim(std::string(line.substr(30, 12))) + " " +
                              Trim(std::string(line.substr(10, 20)));
                    ctx.text->record("ICESA-" + std::string(what.substr(0, 1)), line, who);
                },
                ctx.progress);
            // An empty outcome is returned whenever every line reached the sink without an
            // exception.
            return AssemblyOutcome{};
        };
    });
}

}  // namespace taxloom
