#pragma once
// The 1099 returns of one form and tax year as IRIS takes them (the IRS's
// Information Returns Intake System, which replaces FIRE from tax year
// 2026): the issuer, one return per recipient with its amounts under the
// IRIS elements of the year rules (layouts/YearRules.h, iris1099.csv), and
// the form's totals. Both IRIS files are written from this one collection:
// the Taxpayer Portal's CSV (IrisCsv.h) and the A2A XML transmission
// (IrisXml.h), so that their returns, counts and totals are the same.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "layouts/YearRules.h"
#include "platform/money/Currency.h"

namespace taxloom {

class ReportSession;

// A return that cannot be filed as it stands (a negative amount, a TIN that
// is not nine digits, a name with nothing to file): the message names the
// payee.
class IrisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IrisAddress {
    std::string line1, line2, city, state, zip;  // filing text: ASCII, the IRS's signs only
    // An address abroad: the IRS's country code, the country's name as it
    // prints, the province or state and the postal code; `state` and `zip`
    // stay empty.
    std::string country, countryName, province, postal;
    bool foreign() const { return !country.empty(); }
};

struct IrisRecipient {
    std::string vendorId;
    std::string who;      // "payee "Dana Whitfield" (vendor 1)", for messages
    std::string tin;      // nine digits
    std::string tinType;  // "BUSINESS_TIN", "INDIVIDUAL_TIN" or "UNKNOWN"
    bool person = false;  // named by first and last name, not as a business
    std::string firstName, lastName;
    std::string businessLine1, businessLine2;
    IrisAddress address;
    bool directSales = false;
    bool secondTinNotice = false;
    // The return's amounts, element by element in the order of the year's
    // elements; zero amounts are left out.
    std::vector<std::pair<std::string, Currency>> amounts;
    Currency stateTax;  // inside the state tax group
    std::string state;  // the recipient's state (postal code)
    bool cfsf = false;  // filed to the state too (combined federal/state)
};

struct IrisReturns {
    years::Form1099 form = years::Form1099::Nec;
    int year = 0;
    std::vector<years::IrisElement> elements;
    // The issuer: the employer.
    std::string issuerTin;  // nine digits
    std::string issuerLine1, issuerLine2;
    IrisAddress issuerAddress;
    std::string issuerPhone;  // ten digits, or empty
    bool combined = false;    // "Federal/State Filer"
    bool fatca = false;       // "FATCA Filing Requirement"
    bool priorYear = false;   // "Prior Year"
    bool test = false;        // "Test File"
    std::vector<IrisRecipient> recipients;
    // The payees paid less than the year's threshold of the form, with no
    // tax withheld on it ("payee "A" (vendor 3) 599.99"); filed among the
    // recipients, or left out, as the collection was asked.
    std::vector<std::string> underThreshold;
    std::optional<Currency> threshold;
    // The form's totals by element (every element with a total place), and
    // the state tax withheld of all returns.
    std::map<std::string, Currency> totals;
    Currency stateTaxTotal;

    // "1099NEC", "1099MISC", "1099INT"
    std::string formTypeCode() const;
    // "1099-NEC of 6 recipients: nonemployee compensation 101,463.66." for
    // the main window; the totals are those of the files.
    std::string totalsText() const;
};

// The returns of the 1099 report of the session's rows ("1099 Report Type",
// "Tax Year", "1099 File", "Federal/State Filer", ...) from Vendor and
// Misc1099: a recipient has a return when an amount its form files as
// income (not a tax withheld) is not zero at cents, or, on a 1099-NEC or
// 1099-MISC, when direct sales are marked. Throws IrisError for what cannot
// be filed. Reads the employer through session.LoadCompanyInfo().
// `fileUnderThreshold` false leaves the payees under the year's threshold
// out of the returns (they stay named in underThreshold).
IrisReturns CollectIrisReturns(ReportSession& session, bool fileUnderThreshold = true);

// The employer's and recipients' identification: "12-3456789" and
// "123-45-6789" give nine digits; anything else is refused naming `what`.
std::string NineDigitTin(const std::string& text, const std::string& what);

}  // namespace taxloom
