#include "reports/iris/IrisReturns.h"

#include <cctype>

#include "datastore/Values.h"
#include "session/ReportSession.h"
#include "session/TypedValues.h"
#include "platform/db/Query.h"
#include "reports/file/PayeeAddress.h"
#include "reports/file/RequiredValues.h"
#include "reports/file/Withholding1099.h"
#include "reports/iris/IrisText.h"

namespace taxloom {

using iris::FilingText;
using iris::TextKind;
using iris::TwoLines;
using years::Form1099;

namespace {

// Field widths of the IRIS text types: a business name line 75, a street
// line 35, a city 40; a person's first or last name 20, as the IRS's A2A
// software and the portal's template both keep it.
constexpr std::size_t kBusinessLine = 75, kPersonName = 20, kStreetLine = 35, kCity = 40;

Form1099 formOfKind(const std::string& code) {
    if (code == "NE") return Form1099::Nec;
    if (code == "A") return Form1099::Misc;
    if (code == "6") return Form1099::Int;
    throw IrisError("unknown 1099 Report Type \"" + code + "\"");
}

// "12-3456789" is an EIN, "123-45-6789" an SSN; nine digits alone say nothing.
std::string tinTypeOf(const std::string& text) {
    std::string shape;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) shape += '9';
        else if (c == '-') shape += '-';
        else if (c != ' ') shape += c;
    }
    if (shape == "99-9999999") return "BUSINESS_TIN";
    if (shape == "999-99-9999") return "INDIVIDUAL_TIN";
    return "UNKNOWN";
}

// Field widths of the foreign address: province 17, postal code 16.
constexpr std::size_t kProvince = 17, kPostal = 16;

// The street of the address lines, both lines kept: two lines that fit go
// as they are, more (or longer) ones are joined and broken at a blank.
std::pair<std::string, std::string> streetOf(const std::vector<std::string>& lines,
                                             const std::vector<std::string>& names, const std::string& who) {
    std::vector<std::string> street;
    for (const std::string& l : StreetLines(lines, names))
        street.push_back(FilingText(l, TextKind::Street, who + " street address"));
    if (street.empty()) {
        std::string given;
        for (const std::string& l : lines)
            if (!Trim(l).empty()) given += (given.empty() ? "\"" : ", \"") + Trim(l) + "\"";
        throw IrisError(who + " address has no street line" +
                        (given.empty() ? std::string() : " (its only line, " + given + ", repeats the name)") +
                        ": type the street in the Vendor's address in QuickBooks and load again");
    }
    if (street.size() <= 2 && street.front().size() <= kStreetLine &&
        (street.size() == 1 || street.back().size() <= kStreetLine))
        return {street.front(), street.size() == 2 ? street.back() : std::string()};
    std::string joined;
    for (const std::string& l : street) joined += (joined.empty() ? "" : " ") + l;
    return TwoLines(joined, kStreetLine, who + " street address");
}

IrisAddress addressOf(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                      const std::string& city, const std::string& state, const std::string& zip,
                      const std::string& country, const std::string& who) {
    IrisAddress a;
    std::tie(a.line1, a.line2) = streetOf(lines, names, who);
    a.city = FilingText(city, TextKind::City, who + " city");
    if (a.city.size() > kCity) throw IrisError(who + " city \"" + city + "\" is longer than 40 characters");
    if (!IsUnitedStates(country)) {
        const CountryCode* c = CountryOf(country);
        if (!c)
            throw IrisError(who + " country \"" + Trim(country) +
                            "\" is not one whose IRS country code this program knows: type the country's name "
                            "(\"Canada\", \"United Kingdom\") in the Vendor's address in QuickBooks and load again");
        a.country = c->irs;
        a.countryName = c->name;
        if (!Trim(state).empty()) {
            a.province = FilingText(state, TextKind::City, who + " province or state");
            if (a.province.size() > kProvince)
                throw IrisError(who + " province or state \"" + Trim(state) + "\" is longer than 17 characters");
        }
        for (char ch : Trim(zip))
            if (std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '-')
                a.postal += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            else throw IrisError(who + " postal code \"" + Trim(zip) + "\" holds a sign a postal code cannot");
        if (a.postal.size() > kPostal)
            throw IrisError(who + " postal code \"" + Trim(zip) + "\" is longer than 16 characters");
        return a;
    }
    a.state = Trim(state);
    if (a.state.size() != 2 || !std::isalpha(static_cast<unsigned char>(a.state[0])) ||
        !std::isalpha(static_cast<unsigned char>(a.state[1])))
        throw IrisError(who + " state \"" + state + "\" is not a two-letter postal code");
    for (char& c : a.state) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    a.zip = iris::Digits(zip);
    if (a.zip.size() != 5 && a.zip.size() != 9)
        throw IrisError(who + " ZIP code \"" + zip + "\" is not of five or nine digits");
    return a;
}

// An amount as the files carry it: whole cents. A fraction of a cent is
// refused rather than rounded away unseen.
Currency cents(const db::Value& v, const std::string& who, const char* title) {
    if (v.isNull()) return Currency();
    const Currency c = v.asCurrency();
    if (c.roundToCents() != c)
        throw IrisError(who + " has " + std::string(title) + " of " + c.toString(4) +
                        ", which is not a whole number of cents");
    if (c < Currency())
        throw IrisError(who + " has a negative amount of " + std::string(title) + " (" + c.toString(2) +
                        "); an IRIS return carries no negative amount");
    return c;
}

std::string lowerFirst(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace

std::string NineDigitTin(const std::string& text, const std::string& what) {
    const std::string digits = iris::Digits(text);
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != ' ')
            throw IrisError(what + " \"" + text + "\" is not a taxpayer identification number");
    if (digits.size() != 9) throw IrisError(what + " \"" + text + "\" does not have nine digits");
    return digits;
}

std::string IrisReturns::formTypeCode() const { return std::string("1099") + years::FormName(form); }

std::string IrisReturns::totalsText() const {
    const std::size_t n = recipients.size();
    std::string text = std::string("1099-") + years::FormName(form) + " of " + GroupedCount(static_cast<long long>(n)) +
                       (n == 1 ? " recipient" : " recipients");
    std::string amounts;
    for (const auto& e : elements) {
        if (e.totals == 0) continue;
        auto it = totals.find(e.element);
        if (it == totals.end() || it->second.isZero()) continue;
        amounts += std::string(amounts.empty() ? ": " : "; ") + lowerFirst(years::InfoOf(e.payment).title) + " " +
                   GroupedAmount(it->second);
    }
    if (!stateTaxTotal.isZero())
        amounts += std::string(amounts.empty() ? ": " : "; ") + "state tax withheld " + GroupedAmount(stateTaxTotal);
    return text + amounts + ".";
}

IrisReturns CollectIrisReturns(ReportSession& b, bool fileUnderThreshold) {
    IrisReturns r;
    r.form = formOfKind(b.GetParamValue("1099 Report Type"));
    const std::string taxYear = b.GetParamValue("Tax Year");
    if (const std::string refusal = TaxYearRefusal(1099, taxYear); !refusal.empty()) throw IrisError(refusal);
    r.year = *years::YearOf(taxYear);
    r.elements = years::IrisElementsOf(r.form, r.year);
    if (r.elements.empty())
        throw IrisError("the 1099-" + std::string(years::FormName(r.form)) + " of " + taxYear +
                        " has no IRIS elements in the year rules");
    r.threshold = years::FilingThresholdOf(r.form, r.year);
    r.combined = b.GetParamValue("Federal/State Filer") == "1";
    r.fatca = b.GetParamValue("FATCA Filing Requirement") == "1";
    r.priorYear = b.GetParamValue("Prior Year") == "1";
    r.test = b.GetParamValue("Test File") == "1";
    std::string fileState = b.GetParamValue("1099 File");
    if (fileState == "IRS") fileState.clear();

    // The issuer: the employer as the Employer window holds it.
    b.LoadCompanyInfo();
    if (db::scalar(b.dbMain, "SELECT count(*) FROM Company").asInt() == 0)
        throw IrisError("there is no employer (Company) row");
    const EmployerValues& e = b.employer;
    r.issuerTin = NineDigitTin(Required(e, &EmployerValues::EmployerFedId), "The employer's Federal ID");
    const std::string legal = Required(e, &EmployerValues::EmployerLegalName);
    std::tie(r.issuerLine1, r.issuerLine2) =
        TwoLines(FilingText(legal, TextKind::BusinessName, "The employer's legal name"), kBusinessLine,
                 "The employer's legal name");
    r.issuerAddress =
        addressOf({Required(e, &EmployerValues::EmployerAddr1), e.EmployerAddr2}, {legal, e.EmployerTradeName},
                  Required(e, &EmployerValues::EmployerCity), Required(e, &EmployerValues::EmployerState),
                  Required(e, &EmployerValues::EmployerZip), "", "The employer's");
    r.issuerPhone = iris::Digits(e.EmployerPhone);
    if (!r.issuerPhone.empty() && r.issuerPhone.size() != 10)
        throw IrisError("The employer's phone \"" + e.EmployerPhone + "\" is not of ten digits");

    // A withholding that the loaded data cannot place would go on no return
    // or on two; Process asks where it goes.
    if (const auto unplaced = FindUnplacedWithholding(b.dbMain, r.year); !unplaced.empty())
        throw IrisError("the tax withheld from " + unplaced.front().who +
                        " is in the 1099 Summary once for payments on more than one form: click Process and say "
                        "which form it was withheld from");

    // The recipients: the amounts the form files, by the year's elements.
    // A tax withheld goes on this form's return only when it was withheld
    // from this form's payments (Withholding1099.h).
    const std::string withheldHere = WithholdingOnFormSql(r.form, r.year);
    std::string select, hasIncome;
    for (const auto& el : r.elements) {
        if (el.directSales) continue;
        const std::string column = "m." + std::string(years::InfoOf(el.payment).column);
        if (years::InfoOf(el.payment).withheld)
            select += ", CASE WHEN " + withheldHere + " THEN " + column + " END AS \"" + el.element + "\"";
        else select += ", " + column + " AS \"" + el.element + "\"";
        if (!years::InfoOf(el.payment).withheld) {
            if (!hasIncome.empty()) hasIncome += " OR ";
            hasIncome += "money_round(ifnull(" + column + ", 0), 2) <> 0";
        }
    }
    if (r.form == Form1099::Misc)
        hasIncome += std::string(hasIncome.empty() ? "" : " OR ") + "ifnull(m.DirectSales, 0) <> 0";
    if (hasIncome.empty()) hasIncome = "0";
    db::Query q(b.dbMain);
    q.setSql(
        "SELECT v.Id, v.Name, v.CompanyName, v.FirstName, v.MI, v.LastName, v.TaxId, v.Add1, v.Add2, v.Add3, v.Add4,\n"
        "       v.City, v.State, v.Zip, ifnull(v.Country, '') AS Country,\n"
        "       ifnull(m.DirectSales, 0) AS DirectSales, ifnull(m.TINnot, 0) AS TINnot,\n"
        "       ifnull(s.FedState, '') AS FedState" +
        select + "\nFROM Misc1099 m\nJOIN Vendor v ON v.Id = m.Id\nLEFT JOIN States s ON s.State = v.State\nWHERE (" +
        hasIncome + ")" + (fileState.empty() ? std::string() : "\n  AND v.State = ?") + "\nORDER BY v.Id, m.rowid");
    if (!fileState.empty()) q.bind(fileState);
    q.open();
    for (const db::Row& row : q.rows()) {
        IrisRecipient p;
        p.vendorId = row["Id"].asString();
        const std::string name = Trim(row["Name"].asString());
        const std::string first = Trim(row["FirstName"].asString()), last = Trim(row["LastName"].asString());
        const std::string shown = !name.empty() ? name : Trim(first + " " + last);
        p.who = "payee \"" + shown + "\" (vendor " + p.vendorId + ")";
        p.tin = NineDigitTin(row["TaxId"].asString(), "The TIN of " + p.who);
        p.tinType = tinTypeOf(row["TaxId"].asString());
        // A person is named by first and last name when the names are
        // known and the TIN is an SSN; a business, or a payee of unknown
        // kind, by the name QuickBooks shows.
        if (p.tinType == "INDIVIDUAL_TIN" && !first.empty() && !last.empty()) {
            p.person = true;
            p.firstName = FilingText(first, TextKind::PersonName, "The first name of " + p.who);
            p.lastName = FilingText(last, TextKind::PersonName, "The last name of " + p.who);
            for (const auto& [part, text] : {std::pair<const char*, const std::string*>{"first", &p.firstName},
                                             std::pair<const char*, const std::string*>{"last", &p.lastName}})
                if (text->size() > kPersonName)
                    throw IrisError("The " + std::string(part) + " name of " + p.who + ", \"" + *text + "\", has " +
                                    std::to_string(text->size()) +
                                    " characters; IRIS takes a person's name of up to 20: shorten it in the "
                                    "Vendor's name fields in QuickBooks and load again");
        } else {
            if (shown.empty()) throw IrisError("vendor " + p.vendorId + " has no name");
            std::tie(p.businessLine1, p.businessLine2) =
                TwoLines(FilingText(shown, TextKind::BusinessName, "The name of " + p.who), kBusinessLine,
                         "The name of " + p.who);
        }
        p.address =
            addressOf({row["Add1"].asString(), row["Add2"].asString(), row["Add3"].asString(), row["Add4"].asString()},
                      {name, row["CompanyName"].asString(), first + " " + last,
                       first + " " + Trim(row["MI"].asString()) + " " + last},
                      row["City"].asString(), row["State"].asString(), row["Zip"].asString(), row["Country"].asString(),
                      "The " + p.who + "'s");
        p.state = p.address.state;

        p.directSales = row["DirectSales"].asBool() && r.form != Form1099::Int;
        p.secondTinNotice = row["TINnot"].asBool();
        // A province abroad is no state of the combined program.
        p.cfsf = r.combined && !p.address.foreign() && !row["FedState"].asString().empty();
        // The return's amounts first; the totals take them only when the
        // return is filed.
        Currency income;
        bool withheld = false;
        for (const auto& el : r.elements) {
            if (el.directSales) continue;
            const Currency c = cents(row[el.element], p.who, years::InfoOf(el.payment).title);
            if (years::InfoOf(el.payment).withheld) withheld = withheld || !c.isZero();
            else income = income + c;
            if (el.detail == 0) {
                if (!c.isZero() && p.address.foreign())
                    throw IrisError("The " + p.who + " has state tax withheld of " + c.toString(2) +
                                    " but an address abroad, which names no state to report it to");
                p.stateTax = c;
                continue;
            }
            if (c.isZero()) continue;
            p.amounts.emplace_back(el.element, c);
        }
        // A payee under the year's threshold needs no return unless tax was
        // withheld or direct sales are reported; the clerk decides.
        if (r.threshold && income < *r.threshold && !withheld && !p.directSales) {
            r.underThreshold.push_back(p.who + " " + GroupedAmount(income));
            if (!fileUnderThreshold) continue;
        }
        r.stateTaxTotal = r.stateTaxTotal + p.stateTax;
        for (const auto& [element, amount] : p.amounts)
            for (const auto& el : r.elements)
                if (el.element == element && el.totals != 0) r.totals[element] = r.totals[element] + amount;
        r.recipients.push_back(std::move(p));
    }
    return r;
}

}  // namespace taxloom
