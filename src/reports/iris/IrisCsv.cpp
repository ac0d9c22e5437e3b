#include "reports/iris/IrisCsv.h"

#include <cctype>
#include <functional>

#include "reports/iris/IrisText.h"

namespace taxloom {

using iris::TextKind;
using years::Form1099;

namespace {

enum class Kind {
    FormType,
    Year,
    PayerTinType,
    RecipientTinType,
    Tin,
    NameType,
    Business,
    Person,
    Country,
    Street,
    City,
    StateOrProvince,
    ZipOrPostal,
    PhoneType,
    Phone,
    YesNo,
    Amount,
    Unused,  // a column of the template this program has nothing for: empty
};

// The template's limits: a business name line 40, a person's name 20, a
// street line 35, a city 40.
constexpr std::size_t kBusinessLine = 40, kPersonName = 20, kStreetLine = 35, kCity = 40;

struct Column {
    std::string name;
    Kind kind;
    bool required;
    std::function<std::string(const IrisReturns&, const IrisRecipient&)> value;
};

std::string amountOf(const IrisRecipient& p, const std::string& element) {
    for (const auto& [e, a] : p.amounts)
        if (e == element) return a.toString(2);
    return {};
}

std::string yesNo(bool on) { return on ? "Y" : "N"; }

// "12-3456789" and "123-45-6789", as the template writes them.
std::string ein(const std::string& nine) { return nine.substr(0, 2) + "-" + nine.substr(2); }
std::string ssn(const std::string& nine) { return nine.substr(0, 3) + "-" + nine.substr(3, 2) + "-" + nine.substr(5); }

std::string recipientTinType(const IrisRecipient& p) {
    if (p.tinType == "BUSINESS_TIN") return "EIN";
    if (p.tinType == "INDIVIDUAL_TIN") return "SSN";
    return "UND";
}

std::string recipientTin(const IrisRecipient& p) {
    if (p.tinType == "BUSINESS_TIN") return ein(p.tin);
    if (p.tinType == "INDIVIDUAL_TIN") return ssn(p.tin);
    return p.tin;
}

// A business name over the template's two lines of 40.
std::pair<std::string, std::string> nameLines(const std::string& line1, const std::string& line2,
                                              const std::string& what) {
    const std::string whole = line2.empty() ? line1 : line1 + " " + line2;
    return iris::TwoLines(whole, kBusinessLine, what);
}

// The template's payment columns of each form, by the payment they carry
// (the direct-sales indicator is no payment); the box words as the public
// copies of the templates spell them.
struct PaymentColumn {
    years::Payment payment;
    bool directSales;
    const char* name;
};

const std::vector<PaymentColumn>& paymentColumns(Form1099 form) {
    using P = years::Payment;
    static const std::vector<PaymentColumn> nec = {
        {P::NonemployeeCompensation, false, "Box 1 - Nonemployee Compensation"},
        {P::Rents, true,
         "Box 2 - Payer made direct sales totaling $5,000 or more of consumer products to a recipient for resale"},
        {P::ExcessGoldenParachute, false, "Box 3 - Excess golden parachute payments"},
        {P::FederalIncomeTaxWithheld, false, "Box 4 - Federal income tax withheld"},
    };
    static const std::vector<PaymentColumn> misc = {
        {P::Rents, false, "Box 1 - Rents"},
        {P::Royalties, false, "Box 2 - Royalties"},
        {P::OtherIncome, false, "Box 3 - Other income"},
        {P::FederalIncomeTaxWithheld, false, "Box 4 - Federal income tax withheld"},
        {P::FishingBoatProceeds, false, "Box 5 - Fishing boat proceeds"},
        {P::MedicalHealthCare, false, "Box 6 - Medical and health care payments"},
        {P::Rents, true, "Box 7 - Direct sales of $5,000 or more of consumer products to a recipient for resale"},
        {P::SubstitutePayments, false, "Box 8 - Substitute payments in lieu of dividends or interest"},
        {P::CropInsurance, false, "Box 9 - Crop insurance proceeds"},
        {P::AttorneyGrossProceeds, false, "Box 10 - Gross proceeds paid to an attorney"},
        {P::FishPurchasedForResale, false, "Box 11 - Fish purchased for resale"},
        {P::Section409ADeferrals, false, "Box 12 - Section 409A deferrals"},
        {P::NonqualifiedDeferredCompensation, false, "Box 15 - Nonqualified deferred compensation"},
    };
    static const std::vector<PaymentColumn> interest = {
        {P::Interest, false, "Box 1 - Interest income"},
        {P::FederalIncomeTaxWithheld, false, "Box 4 - Federal income tax withheld"},
    };
    return form == Form1099::Nec ? nec : form == Form1099::Misc ? misc : interest;
}

// The 1099-INT boxes this program keeps nothing for, in the template's order
// between box 1 and the state columns.
const std::vector<std::pair<int, const char*>>& otherInterestBoxes() {
    static const std::vector<std::pair<int, const char*>> boxes = {
        {2, "Box 2 - Early withdrawal penalty"},
        {3, "Box 3 - Interest on U.S. Savings Bonds and Treasury obligations"},
        {5, "Box 5 - Investment expenses"},
        {6, "Box 6 - Foreign tax paid"},
        {7, "Box 7 - Foreign country or U.S. territory"},
        {8, "Box 8 - Tax-exempt interest"},
        {9, "Box 9 - Specified private activity bond interest"},
        {10, "Box 10 - Market discount"},
        {11, "Box 11 - Bond premium"},
        {12, "Box 12 - Bond premium on Treasury obligations"},
        {13, "Box 13 - Bond premium on tax-exempt bond"},
        {14, "Box 14 - Tax-exempt and tax credit bond CUSIP no."},
    };
    return boxes;
}

std::vector<Column> columns(Form1099 form, int year) {
    using R = const IrisReturns&;
    using P = const IrisRecipient&;
    auto payerLine = [](int n) {
        return [n](R r, P) {
            const auto lines = nameLines(r.issuerLine1, r.issuerLine2, "The employer's legal name");
            return n == 1 ? lines.first : lines.second;
        };
    };
    auto recipientLine = [](int n) {
        return [n](R, P p) {
            if (p.person) return std::string();
            const auto lines = nameLines(p.businessLine1, p.businessLine2, "The name of " + p.who);
            return n == 1 ? lines.first : lines.second;
        };
    };
    std::vector<Column> c = {
        {"Form Type", Kind::FormType, true, [](R r, P) { return std::string("1099-") + years::FormName(r.form); }},
        {"Tax Year", Kind::Year, true, [](R r, P) { return std::to_string(r.year); }},
        {"Payer TIN Type", Kind::PayerTinType, true, [](R, P) { return std::string("EIN"); }},
        {"Payer Taxpayer ID Number", Kind::Tin, true, [](R r, P) { return ein(r.issuerTin); }},
        {"Payer Name Type", Kind::NameType, true, [](R, P) { return std::string("B"); }},
        {"Payer Business or Entity Name Line 1", Kind::Business, true, payerLine(1)},
        {"Payer Business or Entity Name Line 2", Kind::Business, false, payerLine(2)},
        {"Payer First Name", Kind::Unused, false, nullptr},
        {"Payer Middle Name", Kind::Unused, false, nullptr},
        {"Payer Last Name (Surname)", Kind::Unused, false, nullptr},
        {"Payer Suffix", Kind::Unused, false, nullptr},
        {"Payer Country", Kind::Country, true, [](R, P) { return std::string("US"); }},
        {"Payer Address Line 1", Kind::Street, true, [](R r, P) { return r.issuerAddress.line1; }},
        {"Payer Address Line 2", Kind::Street, false, [](R r, P) { return r.issuerAddress.line2; }},
        {"Payer City/Town", Kind::City, true, [](R r, P) { return r.issuerAddress.city; }},
        {"Payer State/Province/Territory", Kind::StateOrProvince, true, [](R r, P) { return r.issuerAddress.state; }},
        {"Payer ZIP/Postal Code", Kind::ZipOrPostal, true, [](R r, P) { return r.issuerAddress.zip; }},
        {"Payer Phone Type", Kind::PhoneType, false,
         [](R r, P) { return r.issuerPhone.empty() ? std::string() : std::string("D"); }},
        {"Payer Phone", Kind::Phone, false, [](R r, P) { return r.issuerPhone; }},
        {"Recipient TIN Type", Kind::RecipientTinType, true, [](R, P p) { return recipientTinType(p); }},
        {"Recipient Taxpayer ID Number", Kind::Tin, true, [](R, P p) { return recipientTin(p); }},
        {"Recipient Name Type", Kind::NameType, true, [](R, P p) { return std::string(p.person ? "I" : "B"); }},
        {"Recipient Business or Entity Name Line 1", Kind::Business, false, recipientLine(1)},
        {"Recipient Business or Entity Name Line 2", Kind::Business, false, recipientLine(2)},
        {"Recipient First Name", Kind::Person, false, [](R, P p) { return p.firstName; }},
        {"Recipient Middle Name", Kind::Unused, false, nullptr},
        {"Recipient Last Name (Surname)", Kind::Person, false, [](R, P p) { return p.lastName; }},
        {"Recipient Suffix", Kind::Unused, false, nullptr},
        {"Recipient Country", Kind::Country, true,
         [](R, P p) { return p.address.foreign() ? p.address.country : std::string("US"); }},
        {"Recipient Address Line 1", Kind::Street, true, [](R, P p) { return p.address.line1; }},
        {"Recipient Address Line 2", Kind::Street, false, [](R, P p) { return p.address.line2; }},
        {"Recipient City/Town", Kind::City, true, [](R, P p) { return p.address.city; }},
        {"Recipient State/Province/Territory", Kind::StateOrProvince, false,
         [](R, P p) { return p.address.foreign() ? p.address.province : p.address.state; }},
        {"Recipient ZIP/Postal Code", Kind::ZipOrPostal, false,
         [](R, P p) { return p.address.foreign() ? p.address.postal : p.address.zip; }},
        {"Office Code", Kind::Unused, false, nullptr},
        {"Form Account Number", Kind::Unused, false, nullptr},
    };
    if (form != Form1099::Nec)
        c.push_back({"FATCA Filing Requirements", Kind::YesNo, true, [](R r, P) { return yesNo(r.fatca); }});
    c.push_back({"2nd TIN Notice", Kind::YesNo, true, [](R, P p) { return yesNo(p.secondTinNotice); }});
    if (form == Form1099::Int) c.push_back({"Payer's RTN", Kind::Unused, false, nullptr});
    // Each payment column carries the amount of the year's IRIS element of
    // that payment, so the CSV and the XML hold the same returns.
    const auto elements = years::IrisElementsOf(form, year);
    for (const PaymentColumn& pc : paymentColumns(form)) {
        if (form == Form1099::Int && pc.payment == years::Payment::FederalIncomeTaxWithheld) {
            // The template's boxes 2 and 3 come between interest and box 4.
            for (const auto& [box, name] : otherInterestBoxes())
                if (box < 4) c.push_back({name, Kind::Unused, false, nullptr});
        }
        if (pc.directSales) {
            c.push_back({pc.name, Kind::YesNo, true, [](R, P p) { return yesNo(p.directSales); }});
            continue;
        }
        std::string element;
        for (const auto& e : elements)
            if (!e.directSales && e.payment == pc.payment) element = e.element;
        if (element.empty()) {
            c.push_back({pc.name, Kind::Unused, false, nullptr});
            continue;
        }
        c.push_back({pc.name, Kind::Amount, false, [element](R, P p) { return amountOf(p, element); }});
    }
    if (form == Form1099::Int)
        for (const auto& [box, name] : otherInterestBoxes())
            if (box > 4) c.push_back({name, Kind::Unused, false, nullptr});
    c.push_back({"Combined Federal/State Filing (CF/SF)", Kind::YesNo, true, [](R, P p) { return yesNo(p.cfsf); }});
    for (int n = 1; n <= 2; ++n) {
        const std::string s = "State " + std::to_string(n);
        if (n == 1) {
            c.push_back({s, Kind::StateOrProvince, false,
                         [](R, P p) { return p.cfsf || !p.stateTax.isZero() ? p.state : std::string(); }});
            c.push_back({s + " - State Tax Withheld", Kind::Amount, false,
                         [](R, P p) { return p.stateTax.isZero() ? std::string() : p.stateTax.toString(2); }});
        } else {
            c.push_back({s, Kind::Unused, false, nullptr});
            c.push_back({s + " - State Tax Withheld", Kind::Unused, false, nullptr});
        }
        for (const char* rest : {" - State/Payer state number", " - State income", " - Local income tax withheld",
                                 " - Special Data Entries"})
            c.push_back({s + rest, Kind::Unused, false, nullptr});
    }
    return c;
}

std::string quoted(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char ch : v) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

std::string line(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + quoted(fields[i]);
    return out + "\r\n";
}

// The fields of one CSV line (quotes as written above).
std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> out(1);
    bool q = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (q) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (ch == '"') {
                q = false;
            } else {
                out.back() += ch;
            }
        } else if (ch == '"' && out.back().empty()) {
            q = true;
        } else if (ch == ',') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

bool allDigits(const std::string& v) {
    if (v.empty()) return false;
    for (char ch : v)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Why a value is not of its column; empty when it is.
std::string kindProblem(const Column& c, const std::string& v, const std::string& formCode, int year) {
    if (c.kind == Kind::Unused) return v.empty() ? "" : "holds a value this program never writes";
    if (v.empty()) return c.required ? "is empty" : "";
    if (v.front() == ' ' || v.back() == ' ' || v.find("  ") != std::string::npos)
        return "has a leading, trailing or doubled blank";
    switch (c.kind) {
        case Kind::FormType:
            return v == formCode ? "" : "is not " + formCode;
        case Kind::Year:
            return v == std::to_string(year) ? "" : "is not " + std::to_string(year);
        case Kind::PayerTinType:
            return v == "EIN" || v == "SSN" ? "" : "is not EIN or SSN";
        case Kind::RecipientTinType:
            return v == "EIN" || v == "SSN" || v == "UND" ? "" : "is not EIN, SSN or UND";
        case Kind::Tin:
            return (v.size() == 10 && v[2] == '-' && allDigits(v.substr(0, 2)) && allDigits(v.substr(3))) ||
                           (v.size() == 11 && v[3] == '-' && v[6] == '-' && allDigits(v.substr(0, 3)) &&
                            allDigits(v.substr(4, 2)) && allDigits(v.substr(7))) ||
                           (v.size() == 9 && allDigits(v))
                       ? ""
                       : "is not a TIN written XX-XXXXXXX, XXX-XX-XXXX or as nine digits";
        case Kind::NameType:
            return v == "B" || v == "I" ? "" : "is not B or I";
        case Kind::Business:
            return iris::IsFilingText(v, TextKind::BusinessName) && v.size() <= kBusinessLine
                       ? ""
                       : "is not a business name line of up to 40 characters";
        case Kind::Person:
            return iris::IsFilingText(v, TextKind::PersonName) && v.size() <= kPersonName
                       ? ""
                       : "is not a person's name of up to 20 letters, hyphens and blanks";
        case Kind::Street:
            return iris::IsFilingText(v, TextKind::Street) && v.size() <= kStreetLine ? ""
                                                                                      : "is not a street address line";
        case Kind::City:
            return iris::IsFilingText(v, TextKind::City) && v.size() <= kCity ? "" : "is not a city";
        case Kind::Country:
        case Kind::StateOrProvince:
            return iris::IsFilingText(v, TextKind::City) && v.size() <= 17 ? "" : "is not a state, province or country";
        case Kind::ZipOrPostal: {
            for (char ch : v)
                if (!std::isupper(static_cast<unsigned char>(ch)) && !std::isdigit(static_cast<unsigned char>(ch)) &&
                    ch != ' ' && ch != '-')
                    return "is not a ZIP or postal code";
            return v.size() <= 16 ? "" : "is not a ZIP or postal code";
        }
        case Kind::PhoneType:
            return v == "D" ? "" : "is not D";
        case Kind::Phone:
            return v.size() == 10 && allDigits(v) ? "" : "is not ten digits";
        case Kind::YesNo:
            return v == "Y" || v == "N" ? "" : "is not Y or N";
        case Kind::Amount: {
            const auto dot = v.find('.');
            return dot != std::string::npos && dot > 0 && v.size() - dot == 3 && allDigits(v.substr(0, dot)) &&
                           allDigits(v.substr(dot + 1)) && v != "0.00"
                       ? ""
                       : "is not an amount above zero in whole cents";
        }
        case Kind::Unused:
            break;
    }
    return "";
}

}  // namespace

std::vector<std::string> IrisCsvColumns(Form1099 form, int year) {
    std::vector<std::string> out;
    for (const auto& c : columns(form, year)) out.push_back(c.name);
    return out;
}

std::vector<std::string> IrisCsvFiles(const IrisReturns& r) {
    const auto cols = columns(r.form, r.year);
    std::vector<std::string> header;
    for (const auto& c : cols) header.push_back(c.name);
    std::vector<std::string> files;
    for (std::size_t i = 0; i < r.recipients.size(); ++i) {
        if (i % kIrisCsvReturnsPerFile == 0) files.push_back(line(header));
        std::vector<std::string> fields;
        for (const auto& c : cols) fields.push_back(c.value ? c.value(r, r.recipients[i]) : std::string());
        files.back() += line(fields);
    }
    if (files.empty()) files.push_back(line(header));
    return files;
}

std::vector<std::string> IrisCsvProblems(const std::vector<std::string>& files, Form1099 form, int year,
                                         std::size_t returns) {
    std::vector<std::string> out;
    const auto cols = columns(form, year);
    const std::string formCode = std::string("1099-") + years::FormName(form);
    std::size_t rows = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string name = "file " + std::to_string(f + 1);
        std::size_t pos = 0, lineNo = 0, fileRows = 0;
        const std::string& text = files[f];
        if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
            out.push_back(name + ": the last line does not end with CR LF");
        while (pos < text.size()) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string l = text.substr(pos, end - pos);
            pos = end + 2;
            ++lineNo;
            if (l.find('\n') != std::string::npos || l.find('\r') != std::string::npos)
                out.push_back(name + " line " + std::to_string(lineNo) + ": a line end other than CR LF");
            for (char ch : l)
                if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) {
                    out.push_back(name + " line " + std::to_string(lineNo) +
                                  ": a character other than printable ASCII");
                    break;
                }
            const auto fields = fieldsOf(l);
            if (lineNo == 1) {
                if (fields.size() != cols.size()) {
                    out.push_back(name + ": the header has " + std::to_string(fields.size()) +
                                  " columns, the template " + std::to_string(cols.size()));
                    break;
                }
                for (std::size_t i = 0; i < cols.size(); ++i)
                    if (fields[i] != cols[i].name)
                        out.push_back(name + ": column " + std::to_string(i + 1) + " is \"" + fields[i] +
                                      "\", the template's \"" + cols[i].name + "\"");
                continue;
            }
            ++fileRows;
            if (fields.size() != cols.size()) {
                out.push_back(name + " line " + std::to_string(lineNo) + ": " + std::to_string(fields.size()) +
                              " fields, the template has " + std::to_string(cols.size()));
                continue;
            }
            bool person = false, business = false, amount = false;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                if (const std::string p = kindProblem(cols[i], fields[i], formCode, year); !p.empty())
                    out.push_back(name + " line " + std::to_string(lineNo) + " column \"" + cols[i].name + "\" (\"" +
                                  fields[i] + "\") " + p);
                if (cols[i].name == "Recipient Last Name (Surname)" && !fields[i].empty()) person = true;
                if (cols[i].name == "Recipient Business or Entity Name Line 1" && !fields[i].empty()) business = true;
                if (cols[i].kind == Kind::Amount && !fields[i].empty()) amount = true;
            }
            if (person == business)
                out.push_back(name + " line " + std::to_string(lineNo) +
                              ": a recipient is named either by first and last name or as a business");
            if (!amount && formCode != "1099-MISC")
                out.push_back(name + " line " + std::to_string(lineNo) + ": a return without an amount");
        }
        if (fileRows == 0) out.push_back(name + ": no return");
        if (fileRows > kIrisCsvReturnsPerFile)
            out.push_back(name + ": " + std::to_string(fileRows) + " returns, more than the portal's " +
                          std::to_string(kIrisCsvReturnsPerFile) + " a file");
        rows += fileRows;
    }
    if (rows != returns)
        out.push_back("the files hold " + std::to_string(rows) + " returns, not the " + std::to_string(returns) +
                      " of the transmission");
    return out;
}

}  // namespace taxloom
