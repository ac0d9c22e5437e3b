#include "reports/fire/Fire1099.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datastore/Values.h"
#include "layouts/FieldFormat.h"
#include "layouts/YearRules.h"
#include "layouts/RecordWriter.h"
#include "session/ReportSession.h"
#include "session/TypedValues.h"
#include "platform/db/Query.h"
#include "reports/file/PayeeAddress.h"
#include "reports/file/RequiredValues.h"
#include "reports/file/Withholding1099.h"

namespace taxloom {

namespace {

class FireBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A build that finds no payee to report: a file of no returns is no filing,
// and the reason (nothing loaded, or nothing of this kind) is the message.
class NothingToReport : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Kind { Misc, Int, Nec };

// The payment amount positions of the payee record in file order; the
// amount code of a position is its character.
constexpr std::array<char, 18> kAmountCodes = {'1', '2', '3', '4', '5', '6', '7', '8', '9',
                                               'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J'};

// The Misc1099 column each amount position of the payee record carries for
// a kind in a tax year (empty: none), from the year rules' form boxes and
// amount codes. Every amount that a payee record carries has its code in
// the payer record, and every declared code has a carried amount (FIRE
// rejects a file whose amounts and codes disagree). A prior-year 1099-MISC
// carries box 7 of Misc1099 (nonemployee compensation, filed on the 1099-MISC
// of the years before the 1099-NEC) as G. A 1099-INT carries interest alone.
struct AmountPositions {
    std::array<std::string, 18> columns{};
    std::array<bool, 18> withheld{};  // a tax withheld: selects no payee
};

years::Form1099 formOf(Kind kind) {
    switch (kind) {
        case Kind::Nec:
            return years::Form1099::Nec;
        case Kind::Int:
            return years::Form1099::Int;
        case Kind::Misc:
            break;
    }
    return years::Form1099::Misc;
}

AmountPositions positionsOf(Kind kind, int year, bool priorYear) {
    AmountPositions out;
    auto set = [&](char code, const years::PaymentInfo& p) {
        for (std::size_t i = 0; i < kAmountCodes.size(); ++i)
            if (kAmountCodes[i] == code) {
                out.columns[i] = p.column;
                out.withheld[i] = p.withheld;
            }
    };
    for (const years::FormBox& b : years::BoxesOf(formOf(kind), year))
        if (!b.amountCode.empty()) set(b.amountCode[0], years::InfoOf(b.payment));
    if (kind == Kind::Misc && priorYear) set('G', years::InfoOf(years::Payment::NonemployeeCompensation));
    return out;
}

// The payments of the kind's form that the year rules give a box but no
// amount code: filing their amounts is refused, never filed under a guess.
std::vector<years::FormBox> boxesWithoutCode(Kind kind, int year) {
    std::vector<years::FormBox> out;
    for (const years::FormBox& b : years::BoxesOf(formOf(kind), year))
        if (b.amountCode.empty() && !years::InfoOf(b.payment).withheld) out.push_back(b);
    return out;
}

std::string boxColumn(const std::string& column) { return "m." + column; }

// One select-list entry of a layout row: the expression and the column name
// (the record writer picks its formatter by some column names).
struct Column {
    std::string expr;
    std::string alias;  // the field name when empty
};
using ColumnMap = std::map<std::string, Column>;

// The select list of a layout, one column per layout row in file order;
// rows without an entry (blanks, fields this file leaves empty) select ' ',
// which the writer takes as no value: blanks, or zeros in amount fields.
std::string selectList(db::Database& db, std::string_view layout, const ColumnMap& columns) {
    std::string list;
    for (const LayoutField& f : ReadLayout(db, layout)) {
        if (!list.empty()) list += ",\n       ";
        auto it = columns.find(f.fieldName);
        if (it == columns.end()) {
            list += "' ' AS \"" + f.fieldName + "\"";
        } else {
            const std::string& alias = it->second.alias.empty() ? f.fieldName : it->second.alias;
            list += it->second.expr + " AS \"" + alias + "\"";
        }
    }
    return list;
}

// The values of a layout filled from values, by field name; "" elsewhere.
ValueList valuesFor(db::Database& db, std::string_view layout, const std::map<std::string, LayoutValue>& values) {
    ValueList out;
    for (const LayoutField& f : ReadLayout(db, layout)) {
        auto it = values.find(f.fieldName);
        out.push_back(it == values.end() ? LayoutValue(std::string()) : it->second);
    }
    return out;
}

std::int64_t countRecords(db::Database& db, std::string_view layout) {
    return db::scalar(db, "SELECT count(*) FROM wrkFileOut WHERE FileName = ?", {std::string(layout)}).asInt();
}

struct Params {
    Kind kind = Kind::Misc;
    std::string kindCode, bLayout;
    std::string taxYear;
    int year = 0;
    bool priorYear = false, testFile = false, lastFiling = false, combined = false, fatca = false;
    std::string fileState;  // empty for the whole-IRS file
    std::string transmitterTin, transmitterCode, contactName, contactPhone, contactEmail;
    // The file is being exported: the transmitter's identities are required.
    // Process builds the records without them, so that printing needs none.
    bool forFiling = false;
    // Process's answer: the payees under the year's threshold are filed too.
    bool fileUnderThreshold = true;
};

// A value the file cannot do without when it is exported; as typed for Process.
std::string identityRow(const Params& p, const std::string& value, std::string_view caption) {
    return p.forFiling ? RequiredRow(value, caption) : value;
}

Params readParams(ReportSession& b, bool forFiling) {
    Params p;
    p.forFiling = forFiling;
    p.fileUnderThreshold = b.File1099UnderThreshold;
    p.kindCode = b.GetParamValue("1099 Report Type");
    if (p.kindCode == "A") {
        p.kind = Kind::Misc;
        p.bLayout = "B-1099Misc";
    } else if (p.kindCode == "6") {
        p.kind = Kind::Int;
        p.bLayout = "B-1099Int";
    } else if (p.kindCode == "NE") {
        p.kind = Kind::Nec;
        p.bLayout = "B-1099NEC";
    } else {
        throw FireBuildError("unknown 1099 Report Type \"" + p.kindCode + "\"");
    }
    p.taxYear = b.GetParamValue("Tax Year");
    if (!years::YearOf(p.taxYear)) throw FireBuildError("the Tax Year must be four digits");
    // The boxes and amount codes are the tax year's.
    if (const std::string refusal = TaxYearRefusal(1099, p.taxYear); !refusal.empty()) throw FireBuildError(refusal);
    p.year = *years::YearOf(p.taxYear);
    p.priorYear = b.GetParamValue("Prior Year") == "1";
    p.testFile = b.GetParamValue("Test File") == "1";
    p.lastFiling = b.GetParamValue("Last year to file 1099s") == "1";
    p.combined = b.GetParamValue("Federal/State Filer") == "1";
    p.fatca = b.GetParamValue("FATCA Filing Requirement") == "1";
    std::string file = b.GetParamValue("1099 File");
    if (!file.empty() && file != "IRS") p.fileState = file;
    p.transmitterTin = identityRow(p, b.GetParamValue("Transmitter TIN"), "Transmitter TIN");
    p.transmitterCode = identityRow(p, b.GetParamValue("Transmitter Control Code"), "Transmitter Control Code");
    p.contactName = identityRow(p, b.GetParamValue("Contact Name"), "Contact Name");
    p.contactPhone = identityRow(p, b.GetParamValue("Contact Phone"), "Contact Phone");
    // The 1099 grid names the row "Contact E-mail".
    p.contactEmail = b.GetParamValue("Contact E-mail");
    if (p.contactEmail.empty()) p.contactEmail = b.GetParamValue("Contact Email");
    return p;
}

class FireBuilder {
public:
    FireBuilder(ReportSession& session, const Params& p) : b_(session), db_(session.dbMain), p_(p) {
        positions_ = positionsOf(p.kind, p.year, p.priorYear);
        withheldHere_ = WithholdingOnFormSql(formOf(p.kind), p.year);
        // The payees of the file: one payee record per row of this join, and
        // every count and total is taken over the same rows. Misc1099 holds
        // the payees of every kind, so a payee belongs to this file only when
        // a payment that this kind reports as income holds an amount: a
        // landlord with rents alone has no 1099-NEC, and a return of zeros
        // would be a return filed in error. A tax withheld rides along with
        // the income it was withheld from and selects no payee.
        std::string hasIncome;
        for (std::size_t i = 0; i < positions_.columns.size(); ++i) {
            if (positions_.columns[i].empty() || positions_.withheld[i]) continue;
            if (!hasIncome.empty()) hasIncome += "\n    OR ";
            hasIncome += "money_round(ifnull(" + boxColumn(positions_.columns[i]) + ", 0), 2) <> 0";
        }
        // Amounts the year's form has a box for but no amount code are
        // looked for too: their payees must not be left out unseen.
        for (const years::FormBox& b : boxesWithoutCode(p.kind, p.year)) {
            if (!hasIncome.empty()) hasIncome += "\n    OR ";
            hasIncome += "money_round(ifnull(" + boxColumn(years::InfoOf(b.payment).column) + ", 0), 2) <> 0";
        }
        // A 1099-MISC may report direct sales of $5,000 or more alone.
        if (p.kind == Kind::Misc) hasIncome += "\n    OR ifnull(m.DirectSales, 0) <> 0";
        if (hasIncome.empty()) hasIncome = "0";
        payeeFrom_ =
            "FROM Misc1099 m\n"
            "JOIN Vendor v ON v.Id = m.Id\n"
            "LEFT JOIN States s ON s.State = v.State\n"
            "WHERE (" +
            hasIncome + ")\n";
        if (!p.fileState.empty()) payeeFrom_ += "  AND v.State = :FileState\n";
        // The payees under the year's threshold, when the clerk said not to file them.
        if (!p.fileUnderThreshold) payeeFrom_ += "  AND NOT " + UnderThresholdSql(formOf(p.kind), p.year) + "\n";
    }

    // Builds the records; returns what the file reports, for the main
    // window: the form, its payees and the totals its control record holds.
    std::string run() {
        checkAmounts();
        checkCodes();
        // A withholding the data cannot place would go on no return or on two.
        if (const auto unplaced = FindUnplacedWithholding(db_, p_.year); !unplaced.empty())
            throw FireBuildError("the tax withheld from " + unplaced.front().who +
                                 " is in the 1099 Summary once for payments on more than one form: click Process "
                                 "and say which form it was withheld from");
        const std::int64_t payees = payeeCount();
        // A 1099-INT holds interest alone; without any there is no return
        // to file, and a file of other payments as interest would be wrong.
        if (p_.kind == Kind::Int && payees == 0)
            throw FireBuildError(
                "the loaded 1099 data holds no interest amounts, and a 1099-INT reports interest only. Load a 1099 "
                "Summary with an interest column, or enter the interest in 1099 Data, or choose the 1099 Report Type "
                "of the payments loaded");
        if (payees == 0) throw NothingToReport(nothingToReport());
        const std::string amountCodes = amountCodesText();

        // T, A, B, C, the states' K when combined, and F.
        ProgressSteps progress(b_.ui, p_.combined ? 6 : 5);
        progress_ = &progress;
        status("Building T record...");
        buildT(payees);
        status("Building A record...");
        buildA(amountCodes);
        status("Building B record...");
        buildB();
        const std::int64_t written = countRecords(db_, p_.bLayout);
        if (written != payees)
            throw FireBuildError("the payee records (" + std::to_string(written) + ") differ from the payee count (" +
                                 std::to_string(payees) + ")");
        status("Building C record...");
        buildC(payees);
        std::int64_t states = 0;
        if (p_.combined) {
            status("Building K record...");
            buildK(payees + 4);
            states = countRecords(db_, "K-1099Misc");
        }
        status("Building F record...");
        buildF(payees, payees + 4 + states);
        progress.finish();
        progress_ = nullptr;
        return totalsText(payees);
    }

private:
    // A box of the file's amounts; a tax withheld counts only on the return
    // of the form it was withheld from (Withholding1099.h).
    std::string amountOf(const std::string& column) const {
        for (const years::PaymentInfo& info : years::Payments())
            if (info.withheld && column == info.column)
                return "(CASE WHEN " + withheldHere_ + " THEN m." + column + " ELSE 0 END)";
        return boxColumn(column);
    }

    void status(const std::string& text) {
        b_.ShowStatus(text);
        if (progress_) progress_->advance();
        else b_.ui.processEvents();
    }

    db::Query query(const std::string& sql) {
        db::Query q(db_);
        q.setSql(sql);
        if (!p_.fileState.empty()) q.bind(":FileState", p_.fileState);
        return q;
    }

    // FIRE amounts carry no sign: a negative amount would be filed as a
    // positive one, so the build stops instead.
    void checkAmounts() {
        std::string cond;
        for (const std::string& column : positions_.columns) {
            if (column.empty()) continue;
            if (!cond.empty()) cond += " OR ";
            cond += boxColumn(column) + " < 0";
        }
        if (cond.empty()) return;
        db::Query q =
            query("SELECT count(*) AS Negative\nFROM Misc1099 m\nJOIN Vendor v ON v.Id = m.Id\n" +
                  std::string(p_.fileState.empty() ? "WHERE " : "WHERE v.State = :FileState AND ") + "(" + cond + ")");
        q.open();
        if (q.fieldByName("Negative").asInt() > 0)
            throw FireBuildError("a payee has a negative amount; FIRE amounts cannot be negative");
    }

    // Amounts in a box whose amount code the year rules do not hold cannot
    // be filed: the file would carry them under no code, or a guessed one.
    void checkCodes() {
        for (const years::FormBox& box : boxesWithoutCode(p_.kind, p_.year)) {
            db::Query q = query("SELECT count(*) AS Payees\n" + payeeFrom_ + "  AND money_round(ifnull(" +
                                boxColumn(years::InfoOf(box.payment).column) + ", 0), 2) <> 0");
            q.open();
            if (q.fieldByName("Payees").asInt() > 0)
                throw FireBuildError(std::string(years::InfoOf(box.payment).title) + " (1099-" +
                                     years::FormName(box.form) + " box " + box.box + ") of " + p_.taxYear +
                                     " have no FIRE amount code in the year rules (" + box.note +
                                     "): these amounts cannot be filed electronically by this program");
        }
    }

    // Why no payee has a record of this file.
    std::string nothingToReport() {
        static const std::map<Kind, const char*> names = {
            {Kind::Misc, "1099-MISC"}, {Kind::Nec, "1099-NEC"}, {Kind::Int, "1099-INT"}};
        const char* kind = names.at(p_.kind);
        if (db::scalar(db_, "SELECT count(*) FROM Misc1099").asInt() == 0)
            return "No 1099 data is loaded: load the 1099 Summary";
        if (!p_.fileState.empty())
            return std::string("No payee of the state ") + p_.fileState + " has an amount to report on the " + kind +
                   ": choose another \"1099 File\" or load the 1099 Summary of its payees";
        return std::string("No payee of the loaded 1099 data has an amount to report on the ") + kind +
               ": choose the \"1099 Report Type\" of the amounts loaded";
    }

    // "1099-NEC of 6 payees: nonemployee compensation 101,463.66." The sums
    // are the control record's; a payment without any amount is left out.
    std::string totalsText(std::int64_t payees) {
        std::string select;
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < positions_.columns.size(); ++i) {
            const std::string& column = positions_.columns[i];
            if (column.empty()) continue;
            std::string label = column;
            for (const years::PaymentInfo& info : years::Payments())
                if (column == info.column) label = info.title;
            if (!label.empty()) label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
            select +=
                std::string(select.empty() ? "" : ", ") + "money_text(ifnull(sum(" + amountOf(column) + "), 0), 4)";
            labels.push_back(label);
        }
        std::string text = std::string("1099-") + years::FormName(formOf(p_.kind)) + " of " + GroupedCount(payees) +
                           (payees == 1 ? " payee" : " payees");
        if (labels.empty()) return text + ".";
        db::Query q = query("SELECT " + select + "\n" + payeeFrom_);
        q.open();
        // The payments the file holds: a 1099-MISC has a dozen kinds, most
        // of them empty for an employer.
        std::string amounts;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Currency sum = Currency::parse(q.rows().at(0).at(i).asString()).value_or(Currency());
            if (sum.isZero()) continue;
            amounts += std::string(amounts.empty() ? ": " : "; ") + labels[i] + " " + GroupedAmount(sum);
        }
        return text + amounts + ".";
    }

    std::int64_t payeeCount() {
        db::Query q = query("SELECT count(m.Id) AS TtlPayee\n" + payeeFrom_);
        q.open();
        return q.eof() ? 0 : q.fieldByName("TtlPayee").asInt();
    }

    // The codes of the amount positions that some payee record of the file
    // fills with a non-zero amount (at cents), in file order.
    std::string amountCodesText() {
        std::string list;
        for (std::size_t i = 0; i < positions_.columns.size(); ++i) {
            if (positions_.columns[i].empty()) continue;
            if (!list.empty()) list += ",\n       ";
            list += "sum(CASE WHEN money_round(ifnull(" + amountOf(positions_.columns[i]) +
                    ", 0), 2) <> 0 THEN 1 ELSE 0 END) AS \"" + std::string(1, kAmountCodes[i]) + "\"";
        }
        std::string codes;
        if (list.empty()) return codes;
        db::Query q = query("SELECT " + list + "\n" + payeeFrom_);
        q.open();
        if (q.eof()) return codes;
        for (std::size_t i = 0; i < positions_.columns.size(); ++i) {
            if (positions_.columns[i].empty()) continue;
            if (q.fieldByName(std::string(1, kAmountCodes[i])).asInt() > 0) codes += kAmountCodes[i];
        }
        return codes;
    }

    void buildT(std::int64_t payees) {
        const SubmitterValues& s = b_.submitter;
        const SoftwareVendorInfo& v = TheSoftwareVendorInfo();
        auto submitterBox = [&](std::string SubmitterValues::*box) { return p_.forFiling ? Required(s, box) : s.*box; };
        std::map<std::string, LayoutValue> values = {
            {"RecType", "T"},
            {"PayYr", p_.taxYear},
            {"PriorYrIndicator", p_.priorYear ? "P" : ""},
            {"TransmitTIN", p_.transmitterTin},
            {"TransmitCtrlCode", p_.transmitterCode},
            {"TestInd", p_.testFile ? "T" : ""},
            // Each pair of name lines is given the whole name: the writer
            // cleans it and breaks it between the lines on a word boundary.
            {"TransmitName", submitterBox(&SubmitterValues::SubmitterCompany)},
            {"TransmitNameCont", submitterBox(&SubmitterValues::SubmitterCompany)},
            {"CoName", submitterBox(&SubmitterValues::SubmitterCompany)},
            {"CoNameCont", submitterBox(&SubmitterValues::SubmitterCompany)},
            {"CoAdd", s.SubmitterAddr1},
            {"CoCity", s.SubmitterCity},
            {"CoState", s.SubmitterState},
            {"CoZip", s.SubmitterZip},
            {"TtlNoPayees", static_cast<long long>(payees)},
            {"ContactName", p_.contactName},
            {"ContactPh", p_.contactPhone},
            {"ContactEmail", p_.contactEmail},
            {"RecSeqNo", 1},
            {"VendorInd", "V"},
            {"VendName", v.name},
            {"VendorAdd", v.mailingAddress},
            {"VendorCity", v.city},
            {"VendorState", v.state},
            {"VendorZip", v.zip},
            {"VendorContact", v.contactName},
            {"VendorContactPh", v.contactPhone},
            // Positions 705-739 are blank in Publication 1220's transmitter
            // record: the vendor's e-mail address has no place in the file.
        };
        BuildLayoutRecords(db_, valuesFor(db_, "T-1099Misc", values), "T-1099Misc", 1);
        RewriteFieldAsTyped(db_, 1, "T-1099Misc", "ContactEmail", p_.contactEmail);
    }

    void buildA(const std::string& amountCodes) {
        ColumnMap cols = {
            {"RecType", {"'A'", ""}},
            {"PayYr", {":TaxYear", ""}},
            {"FedState", {":FedState", ""}},
            {"PayerTIN", {":PayerTIN", ""}},
            {"LastFilingInd", {":LastFiling", ""}},
            {"ReturnType", {":ReturnType", ""}},
            {"AmtCodes", {":AmtCodes", ""}},
            // Both name lines are given the whole name (see buildT).
            {"PayerName", {"sLegalName", ""}},
            {"PayerName2", {"sLegalName", ""}},
            {"TransAgentInd", {"0", ""}},
            {"PayerShipAdd", {"sLegalAddr1", ""}},
            {"PayerCity", {"sLegalCity", ""}},
            {"PayerState", {"sLegalState", ""}},
            {"PayerZip", {"sLegalZip", ""}},
            {"PayerPh", {"sPhone", ""}},
            {"RecSeqNo", {"2", ""}},
        };
        db::Query q(db_);
        q.setSql("SELECT " + selectList(db_, "A-1099Misc", cols) + "\nFROM Company\nORDER BY Id\nLIMIT 1");
        q.bind(":TaxYear", p_.taxYear)
            .bind(":FedState", p_.combined ? "1" : " ")
            .bind(":PayerTIN", Required(b_.employer, &EmployerValues::EmployerFedId))
            .bind(":LastFiling", p_.lastFiling ? "1" : " ")
            .bind(":ReturnType", p_.kindCode)
            .bind(":AmtCodes", amountCodes.empty() ? std::string(" ") : amountCodes);
        BuildLayoutRecords(db_, q, "A-1099Misc", 2);
        if (countRecords(db_, "A-1099Misc") != 1) throw FireBuildError("there is no employer (Company) row");
    }

    // The amount columns of a layout: `prefix` "Amt" for the payee record,
    // "Ttl" for the totals records (their sums).
    void addAmounts(ColumnMap& cols, const std::string& prefix, bool sums) const {
        for (std::size_t i = 0; i < positions_.columns.size(); ++i) {
            if (positions_.columns[i].empty()) continue;
            std::string col = amountOf(positions_.columns[i]);
            cols[prefix + kAmountCodes[i]] = {sums ? "ifnull(sum(" + col + "), 0)" : "ifnull(" + col + ", 0)", ""};
        }
    }

    // The payees' mailing addresses as the payee record takes them, worked
    // out once into a temporary table: every street line but a first one
    // that repeats the name, and an address abroad with its indicator and
    // "city, province, postal code, country" over the city, state and ZIP
    // positions (448-498), as Publication 1220 lays out a foreign address.
    void fillAddresses() {
        db::execSql(db_,
                    "CREATE TEMP TABLE IF NOT EXISTS tmpFireAddress (Id INTEGER PRIMARY KEY, Street TEXT, "
                    "ForeignInd TEXT, City TEXT, State TEXT, Zip TEXT)");
        db::execSql(db_, "DELETE FROM tmpFireAddress");
        db::Query q = query(
            "SELECT DISTINCT v.Id, v.Name, v.CompanyName, v.FirstName, v.MI, v.LastName, v.Add1, v.Add2, v.Add3, "
            "v.Add4, v.City, v.State, v.Zip, ifnull(v.Country, '') AS Country\n" +
            payeeFrom_);
        q.open();
        for (const db::Row& row : q.rows()) {
            auto t = [&](const char* c) { return Trim(row[c].asString()); };
            const std::string first = t("FirstName"), last = t("LastName");
            const std::string who =
                "payee \"" + (t("Name").empty() ? Trim(first + " " + last) : t("Name")) + "\" (vendor " + t("Id") + ")";
            std::string street;
            for (const std::string& l :
                 StreetLines({t("Add1"), t("Add2"), t("Add3"), t("Add4")},
                             {t("Name"), t("CompanyName"), first + " " + last, first + " " + t("MI") + " " + last}))
                street += (street.empty() ? "" : " ") + l;
            if (street.empty())
                throw FireBuildError("the address of " + who +
                                     " has no street line: type the street in the Vendor's address in QuickBooks and "
                                     "load again");
            if (street.size() > 40)
                throw FireBuildError("the street address of " + who + ", \"" + street +
                                     "\", is longer than the 40 positions of the payee record");
            std::string foreign = " ", city = t("City"), state = t("State"), zip = t("Zip");
            if (!IsUnitedStates(row["Country"].asString())) {
                const CountryCode* c = CountryOf(row["Country"].asString());
                std::string line;
                for (const std::string& part : {city, state, zip, std::string(c ? c->name : t("Country"))})
                    if (!part.empty()) line += (line.empty() ? "" : ", ") + part;
                if (line.size() > 51)
                    throw FireBuildError("the foreign address of " + who + ", \"" + line +
                                         "\", is longer than the 51 positions of the payee record");
                foreign = "1";
                city = line.substr(0, 40);
                state = line.size() > 40 ? line.substr(40, 2) : std::string();
                zip = line.size() > 42 ? line.substr(42) : std::string();
            }
            db::execSql(db_,
                        "INSERT INTO tmpFireAddress (Id, Street, ForeignInd, City, State, Zip) VALUES (?, ?, ?, ?, "
                        "?, ?)",
                        {row["Id"].asInt(), street, foreign, city, state, zip});
        }
    }

    void buildB() {
        fillAddresses();
        ColumnMap cols = {
            {"RecType", {"'B'", ""}},
            {"PayYr", {":TaxYear", ""}},
            {"PayeeTIN", {"v.TaxId", ""}},
            {"ForeignInd", {"a.ForeignInd", ""}},
            {"Add", {"a.Street", ""}},
            {"City", {"a.City", ""}},
            {"State", {"a.State", ""}},
            {"Zip", {"a.Zip", ""}},
            {"RecSeqNo", {"'iRecSeq'", ""}},
            {"StateIncomeTax", {"0", ""}},
            {"LocalIncomeTax", {"0", ""}},
            {"CombineFedStateCd", {p_.combined ? "ifnull(s.FedState, '')" : "' '", ""}},
        };
        const std::string name =
            "CASE WHEN ifnull(v.Name, '') <> '' THEN v.Name\n"
            "     WHEN ifnull(v.FirstName, '') <> '' THEN v.FirstName || ' ' || ifnull(v.LastName, '')\n"
            "     ELSE '' END";
        // Both name lines are given the whole name (see buildT).
        cols["Name"] = {name, ""};
        cols["Name2"] = {name, ""};
        addAmounts(cols, "Amt", false);
        if (p_.kind != Kind::Int) cols["DirectSalesInd"] = {"CASE WHEN m.DirectSales THEN '1' ELSE ' ' END", ""};
        if (p_.kind != Kind::Nec) cols["FATCA"] = {":Fatca", ""};
        // The payee by name and vendor id, for a message about the record.
        const std::string who = "'payee \"' || " + name + " || '\" (vendor ' || v.Id || ')'";
        std::string from = payeeFrom_;
        from.replace(from.find("LEFT JOIN States"), 0, "JOIN temp.tmpFireAddress a ON a.Id = v.Id\n");
        db::Query q = query("SELECT " + selectList(db_, p_.bLayout, cols) + ",\n       " + who + " AS Who\n" + from +
                            "ORDER BY v.Id, m.rowid");
        q.bind(":TaxYear", p_.taxYear);
        if (p_.kind != Kind::Nec) q.bind(":Fatca", p_.fatca ? "1" : " ");
        BuildLayoutRecords(db_, q, p_.bLayout, 3, 1);
    }

    void buildC(std::int64_t payees) {
        ColumnMap cols = {
            {"RecType", {"'C'", ""}},
            {"NoOfPayees", {":Payees", ""}},
            {"RecSeqNo", {":SeqNo", ""}},
        };
        addAmounts(cols, "Ttl", true);
        db::Query q = query("SELECT " + selectList(db_, "C-1099Misc", cols) + "\n" + payeeFrom_);
        q.bind(":Payees", static_cast<long long>(payees)).bind(":SeqNo", static_cast<long long>(payees + 3));
        BuildLayoutRecords(db_, q, "C-1099Misc", payees + 3);
    }

    // One record per combined federal/state code; its number of payees is
    // the number of payee records coded for that state.
    void buildK(std::int64_t firstSeqNo) {
        ColumnMap cols = {
            {"RecType", {"'K'", ""}},        {"NoOfPayees", {"count(m.Id)", ""}},
            {"RecSeqNo", {"'iRecSeq'", ""}}, {"StateTax", {"0", ""}},
            {"LocTax", {"0", ""}},           {"StateCode", {"s.FedState", ""}},
        };
        addAmounts(cols, "Ttl", true);
        db::Query q = query("SELECT " + selectList(db_, "K-1099Misc", cols) + "\n" + payeeFrom_ +
                            "  AND ifnull(s.FedState, '') <> ''\n"
                            "GROUP BY s.FedState\n"
                            "ORDER BY s.FedState");
        BuildLayoutRecords(db_, q, "K-1099Misc", firstSeqNo, 1);
    }

    void buildF(std::int64_t payees, std::int64_t seqNo) {
        std::map<std::string, LayoutValue> values = {
            {"RecType", "F"},
            {"NoARec", 1},
            {"Zero", 0},
            {"TtlNoPayees", static_cast<long long>(payees)},
            {"RecSeqNo", static_cast<long long>(seqNo)},
        };
        BuildLayoutRecords(db_, valuesFor(db_, "F-1099Misc", values), "F-1099Misc", seqNo);
    }

    ReportSession& b_;
    db::Database& db_;
    ProgressSteps* progress_ = nullptr;  // the bar of the running build
    const Params& p_;
    AmountPositions positions_;
    std::string payeeFrom_;
    std::string withheldHere_;  // the rows whose tax withheld this form reports
};

}  // namespace

const SoftwareVendorInfo& TheSoftwareVendorInfo() {
    static const SoftwareVendorInfo info{
        "Corvell Software",             // name
        "1200 Harbor Point Drive",      // mailing address
        "Annapolis",                    // city
        "MD",                           // state
        "21401",                        // ZIP code
        "Taxloom Support",              // contact name
        "4105550142",                   // contact telephone
        "support@corvellsoftware.com",  // contact e-mail
    };
    return info;
}

Built1099 Build1099FireRecords(ReportSession& session, bool forFiling) {
    Built1099 built;
    session.ui.setBusy(true);
    session.UseEFW2Format = false;
    session.UseICESAFormat = false;
    try {
        // The records are built in one transaction: a failure or a kill
        // part-way leaves the output table as it was, never a FIRE file
        // without all its records.
        db::Database::Transaction tx(session.dbMain);
        db::execSql(session.dbMain, "DELETE FROM wrkFileOut");
        session.LoadCompanyInfo();
        const Params params = readParams(session, forFiling);
        built.totals = FireBuilder(session, params).run();
        tx.commit();
    } catch (const std::exception& e) {
        built.totals.clear();
        const bool nothing = dynamic_cast<const NothingToReport*>(&e) != nullptr;
        // Rolled back whole; what the output table held before belongs to
        // another build and must not be exported as this one's, so it goes.
        try {
            db::execSql(session.dbMain, "DELETE FROM wrkFileOut");
        } catch (const std::exception&) {
            // The build's own failure is the one reported.
        }
        session.ui.setBusy(false);
        if (forFiling) {
            // Export refused: what Process checked still prints, and Export
            // may be clicked again once the missing value is typed.
            session.ShowStatus("The 1099 file was not built");
            session.ui.showMessage(MessageKind::Error, std::string("The 1099 file was not built: ") + e.what());
            return built;
        }
        // Nothing built: no Print or Export of records that are not there.
        built.records = Built1099::Records::Gone;
        if (nothing) {
            session.ShowStatus("No 1099 data was processed");
            session.ui.showMessage(MessageKind::Error, e.what());
            return built;
        }
        session.ShowStatus("There was an error building the 1099 data");
        session.ui.showMessage(MessageKind::Error,
                               std::string("There was an error building the 1099 data: ") + e.what());
        return built;
    }
    session.ui.setBusy(false);
    session.ShowStatus("1099 data has been processed successfully");
    built.ok = true;
    built.records = Built1099::Records::Built;
    return built;
}

}  // namespace taxloom
