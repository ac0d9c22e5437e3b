#include "reports/iris/IrisXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <sstream>

#include "reports/iris/IrisText.h"

namespace taxloom {

using years::Form1099;

namespace {

// ---- Writing ------------------------------------------------------------------

class Writer {
public:
    explicit Writer(pugi::xml_node node) : node_(node) {}
    Writer group(const char* name) { return Writer(node_.append_child(name)); }
    Writer& text(const char* name, const std::string& value) {
        node_.append_child(name).text().set(value.c_str());
        return *this;
    }
    // An element that carries nothing is left out rather than written empty.
    Writer& optional(const char* name, const std::string& value) {
        if (!value.empty()) text(name, value);
        return *this;
    }

private:
    pugi::xml_node node_;
};

std::string indicator(bool on) { return on ? "1" : "0"; }

void businessName(Writer w, const std::string& line1, const std::string& line2) {
    Writer n = w.group("BusinessName");
    n.text("BusinessNameLine1Txt", line1).optional("BusinessNameLine2Txt", line2);
}

void mailingAddress(Writer w, const IrisAddress& a) {
    if (a.foreign()) {
        Writer f = w.group("MailingAddressGrp").group("ForeignAddress");
        f.text("AddressLine1Txt", a.line1)
            .optional("AddressLine2Txt", a.line2)
            .text("CityNm", a.city)
            .optional("ProvinceOrStateNm", a.province)
            .text("CountryCd", a.country)
            .optional("ForeignPostalCd", a.postal);
        return;
    }
    Writer us = w.group("MailingAddressGrp").group("USAddress");
    us.text("AddressLine1Txt", a.line1)
        .optional("AddressLine2Txt", a.line2)
        .text("CityNm", a.city)
        .text("StateAbbreviationCd", a.state)
        .text("ZIPCd", a.zip);
}

std::string formGroup(const IrisReturns& r, const char* suffix) { return "Form" + r.formTypeCode() + suffix; }

void manifest(Writer root, const IrisReturns& r, const IrisTransmitter& t) {
    Writer m = root.group("IRTransmissionManifest");
    // The schema version leads the manifest; the unique transmission id is
    // UUID, application, TCC, request type (A2A).
    m.text("SchemaVersionNum", t.schemaVersion)
        .text("UniqueTransmissionId", t.uuid + ":IRIS:" + t.tcc + "::A")
        .text("TaxYr", std::to_string(r.year))
        .text("PriorYearDataInd", indicator(r.priorYear))
        .text("TransmissionTypeCd", "O")
        .text("TestCd", r.test ? "T" : "P");
    Writer g = m.group("TransmitterGrp");
    g.text("TIN", t.tin)
        .text("TINSubmittedTypeCd", t.tinType)
        .text("TransmitterControlCd", t.tcc)
        .text("ForeignEntityInd", "0");
    businessName(g, t.companyLine1, t.companyLine2);
    Writer company = g.group("CompanyGrp");
    businessName(company, t.companyLine1, t.companyLine2);
    mailingAddress(company, t.address);
    g.group("ContactNameGrp").text("PersonNm", t.contactName);
    g.text("ContactEmailAddressTxt", t.contactEmail).text("ContactPhoneNum", t.contactPhone);
    // The software is bought from its vendor, not written in house.
    m.text("VendorCd", "V")
        .text("SoftwareId", t.softwareId)
        .text("TotalIssuerFormCnt", "1")
        .text("TotalRecipientFormCnt", std::to_string(r.recipients.size()))
        .text("PaperSubmissionInd", "0")
        .text("MediaSourceCd", "M")
        .text("SubmissionChannelCd", "A2A");
}

void header(Writer grp, const IrisReturns& r, const IrisTransmitter& t) {
    Writer h = grp.group("IRSubmission1Header");
    h.text("SubmissionId", "1").text("TaxYr", std::to_string(r.year));
    Writer issuer = h.group("IssuerDetail");
    issuer.text("ForeignEntityInd", "0").text("TIN", r.issuerTin).text("TINSubmittedTypeCd", "BUSINESS_TIN");
    businessName(issuer, r.issuerLine1, r.issuerLine2);
    mailingAddress(issuer, r.issuerAddress);
    issuer.optional("PhoneNum", r.issuerPhone);
    Writer contact = h.group("ContactPersonInformationGrp");
    contact.text("ContactPersonNm", t.contactName)
        .text("ContactPhoneNum", t.contactPhone)
        .text("ContactEmailAddressTxt", t.contactEmail);
    h.text("FormTypeCd", r.formTypeCode())
        .text("ParentFormTypeCd", "1096")
        .text("CFSFElectionInd", indicator(r.combined))
        .text("TotalReportedRcpntFormCnt", std::to_string(r.recipients.size()));
    Writer totals = h.group("IRSubmission1FormTotals").group(formGroup(r, "TotalAmtGrp").c_str());
    std::vector<const years::IrisElement*> order;
    for (const auto& e : r.elements)
        if (e.totals != 0) order.push_back(&e);
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->totals < b->totals; });
    for (const auto* e : order) {
        auto it = r.totals.find(e->element);
        if (it != r.totals.end() && !it->second.isZero()) totals.text(e->element.c_str(), it->second.toString(2));
    }
}

void detail(Writer list, const IrisReturns& r, const IrisRecipient& p, std::size_t recordId) {
    Writer d = list.group(formGroup(r, "Detail").c_str());
    d.text("TaxYr", std::to_string(r.year)).text("RecordId", std::to_string(recordId));
    if (p.cfsf) d.text("CFSFElectionStateCd", p.state);
    d.text("VoidInd", "0").text("CorrectedInd", "0");
    Writer who = d.group("RecipientDetail");
    who.text("TIN", p.tin).text("TINSubmittedTypeCd", p.tinType);
    if (p.person) {
        who.group("PersonName").text("PersonFirstNm", p.firstName).text("PersonLastNm", p.lastName);
    } else {
        businessName(who, p.businessLine1, p.businessLine2);
    }
    mailingAddress(who, p.address);
    d.text("SecondTINNoticeInd", indicator(p.secondTinNotice));
    if (r.form != Form1099::Nec) d.text("FATCAFilingRequirementInd", indicator(r.fatca));
    for (const auto& e : r.elements) {
        if (e.detail == 0) continue;
        if (e.directSales) {
            d.text(e.element.c_str(), indicator(p.directSales));
            continue;
        }
        for (const auto& [element, amount] : p.amounts)
            if (element == e.element) d.text(element.c_str(), amount.toString(2));
    }
    if (!p.stateTax.isZero() || p.cfsf) {
        Writer s = d.group("StateLocalTaxGrp");
        s.text("StateAbbreviationCd", p.state);
        s.group("StateTaxGrp").text("StateTaxWithheldAmt", p.stateTax.toString(2));
    }
}

// ---- The element order and types ---------------------------------------------

enum class Type {
    Group,
    Tin,
    TinType,
    Tcc,
    SoftwareId,
    Utid,
    Year,
    Ind,
    Amount,
    Count,
    RecordId,
    State,
    Zip,
    Phone,
    Email,
    Business,
    Person,
    Street,
    City,
    Fixed,
    FormType,
    Province,
    Country,
    Postal,
    NamePart,
    SchemaVersion,
};

struct Rule {
    std::string name;
    int min = 1, max = 1;
    Type type = Type::Group;
    std::vector<Rule> children;       // of a group
    std::vector<Rule> alternatives;   // a choice: exactly one of these names
    std::vector<std::string> values;  // of a fixed value
};

Rule leaf(std::string name, Type type, int min = 1, int max = 1) {
    return Rule{std::move(name), min, max, type, {}, {}, {}};
}
Rule fixed(std::string name, std::vector<std::string> values) {
    Rule r = leaf(std::move(name), Type::Fixed);
    r.values = std::move(values);
    return r;
}
Rule group(std::string name, std::vector<Rule> children, int min = 1, int max = 1) {
    return Rule{std::move(name), min, max, Type::Group, std::move(children), {}, {}};
}
Rule choice(std::vector<Rule> alternatives) {
    Rule r;
    r.alternatives = std::move(alternatives);
    return r;
}

Rule businessNameRule() {
    return group("BusinessName",
                 {leaf("BusinessNameLine1Txt", Type::Business), leaf("BusinessNameLine2Txt", Type::Business, 0)});
}
Rule addressRule() {
    return group("MailingAddressGrp",
                 {choice({group("USAddress", {leaf("AddressLine1Txt", Type::Street),
                                              leaf("AddressLine2Txt", Type::Street, 0), leaf("CityNm", Type::City),
                                              leaf("StateAbbreviationCd", Type::State), leaf("ZIPCd", Type::Zip)}),
                          group("ForeignAddress",
                                {leaf("AddressLine1Txt", Type::Street), leaf("AddressLine2Txt", Type::Street, 0),
                                 leaf("CityNm", Type::City), leaf("ProvinceOrStateNm", Type::Province, 0),
                                 leaf("CountryCd", Type::Country), leaf("ForeignPostalCd", Type::Postal, 0)})})});
}

Rule transmissionRule(Form1099 form, int year) {
    const std::string code = std::string("1099") + years::FormName(form);
    std::vector<Rule> totals, amounts;
    std::vector<const years::IrisElement*> byTotals;
    const auto elements = years::IrisElementsOf(form, year);
    for (const auto& e : elements) {
        if (e.detail == 0) continue;
        amounts.push_back(leaf(e.element, e.directSales ? Type::Ind : Type::Amount, e.directSales ? 1 : 0));
        if (e.totals != 0) byTotals.push_back(&e);
    }
    std::sort(byTotals.begin(), byTotals.end(), [](auto* a, auto* b) { return a->totals < b->totals; });
    for (const auto* e : byTotals) totals.push_back(leaf(e->element, Type::Amount, 0));

    Rule manifest = group(
        "IRTransmissionManifest",
        {leaf("SchemaVersionNum", Type::SchemaVersion), leaf("UniqueTransmissionId", Type::Utid),
         leaf("TaxYr", Type::Year), leaf("PriorYearDataInd", Type::Ind), fixed("TransmissionTypeCd", {"O"}),
         fixed("TestCd", {"T", "P"}),
         group("TransmitterGrp", {leaf("TIN", Type::Tin), leaf("TINSubmittedTypeCd", Type::TinType),
                                  leaf("TransmitterControlCd", Type::Tcc), fixed("ForeignEntityInd", {"0"}),
                                  businessNameRule(), group("CompanyGrp", {businessNameRule(), addressRule()}),
                                  group("ContactNameGrp", {leaf("PersonNm", Type::Person)}),
                                  leaf("ContactEmailAddressTxt", Type::Email), leaf("ContactPhoneNum", Type::Phone)}),
         fixed("VendorCd", {"V", "I"}), leaf("SoftwareId", Type::SoftwareId), fixed("TotalIssuerFormCnt", {"1"}),
         leaf("TotalRecipientFormCnt", Type::Count), fixed("PaperSubmissionInd", {"0"}), fixed("MediaSourceCd", {"M"}),
         fixed("SubmissionChannelCd", {"A2A"})});
    Rule header = group("IRSubmission1Header",
                        {leaf("SubmissionId", Type::RecordId), leaf("TaxYr", Type::Year),
                         group("IssuerDetail", {fixed("ForeignEntityInd", {"0"}), leaf("TIN", Type::Tin),
                                                fixed("TINSubmittedTypeCd", {"BUSINESS_TIN"}), businessNameRule(),
                                                addressRule(), leaf("PhoneNum", Type::Phone, 0)}),
                         group("ContactPersonInformationGrp",
                               {leaf("ContactPersonNm", Type::Person), leaf("ContactPhoneNum", Type::Phone),
                                leaf("ContactEmailAddressTxt", Type::Email)}),
                         fixed("FormTypeCd", {code}), fixed("ParentFormTypeCd", {"1096"}),
                         leaf("CFSFElectionInd", Type::Ind), leaf("TotalReportedRcpntFormCnt", Type::Count),
                         group("IRSubmission1FormTotals", {group("Form" + code + "TotalAmtGrp", totals)})});
    std::vector<Rule> detail = {
        leaf("TaxYr", Type::Year),
        leaf("RecordId", Type::RecordId),
        leaf("CFSFElectionStateCd", Type::State, 0),
        fixed("VoidInd", {"0"}),
        fixed("CorrectedInd", {"0"}),
        group("RecipientDetail",
              {leaf("TIN", Type::Tin), leaf("TINSubmittedTypeCd", Type::TinType),
               choice({businessNameRule(), group("PersonName", {leaf("PersonFirstNm", Type::NamePart),
                                                                leaf("PersonMiddleNm", Type::NamePart, 0),
                                                                leaf("PersonLastNm", Type::NamePart)})}),
               addressRule()}),
        leaf("SecondTINNoticeInd", Type::Ind)};
    if (form != Form1099::Nec) detail.push_back(leaf("FATCAFilingRequirementInd", Type::Ind));
    detail.insert(detail.end(), amounts.begin(), amounts.end());
    detail.push_back(group(
        "StateLocalTaxGrp",
        {leaf("StateAbbreviationCd", Type::State), group("StateTaxGrp", {leaf("StateTaxWithheldAmt", Type::Amount)})},
        0, 2));
    return group(
        "IRTransmission",
        {manifest, group("IRSubmission1Grp", {header, group("IRSubmission1Detail",
                                                            {group("Form" + code + "Detail", detail, 1, 1000000)})})});
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool isAlnum(std::string_view s) {
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

bool isAmount(std::string_view s) {
    auto dot = s.find('.');
    if (dot == std::string_view::npos) return allDigits(s) && s.size() <= 15;
    return allDigits(s.substr(0, dot)) && s.size() - dot - 1 == 2 && allDigits(s.substr(dot + 1)) && dot <= 15;
}

bool isUuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
            return false;
        }
    }
    return true;
}

// Why a leaf's text is not of its type; empty when it is.
std::string typeProblem(const Rule& r, const std::string& v) {
    using iris::IsFilingText;
    using iris::TextKind;
    switch (r.type) {
        case Type::Tin:
            return v.size() == 9 && allDigits(v) ? "" : "not nine digits";
        case Type::TinType:
            return v == "BUSINESS_TIN" || v == "INDIVIDUAL_TIN" || v == "UNKNOWN" ? "" : "not a TIN type";
        case Type::Tcc:
            return v.size() == 5 && isAlnum(v) ? "" : "not a five-character TCC";
        case Type::SoftwareId:
            return isAlnum(v) && v.size() >= 3 && v.size() <= 10 ? ""
                                                                 : "not a software id of 3 to 10 letters and digits";
        case Type::Utid: {
            // UUID:IRIS:TCC::A
            const auto colon = v.find(':');
            if (colon == std::string::npos || !isUuid(std::string_view(v).substr(0, colon)))
                return "does not begin with a UUID";
            const std::string rest = v.substr(colon);
            return rest.size() == 14 && rest.rfind(":IRIS:", 0) == 0 && isAlnum(rest.substr(6, 5)) &&
                           rest.substr(11) == "::A"
                       ? ""
                       : "not of the form UUID:IRIS:TCC::A";
        }
        case Type::Year:
            return v.size() == 4 && allDigits(v) ? "" : "not a four-digit year";
        case Type::Ind:
            return v == "0" || v == "1" ? "" : "not 0 or 1";
        case Type::Amount:
            return isAmount(v) ? "" : "not an amount of whole cents without sign";
        case Type::Count:
            return allDigits(v) && v.front() != '0' ? "" : "not a count above 0";
        case Type::RecordId:
            return allDigits(v) && v.front() != '0' && v.size() <= 20 ? "" : "not a record number";
        case Type::State:
            return v.size() == 2 && std::isupper(static_cast<unsigned char>(v[0])) &&
                           std::isupper(static_cast<unsigned char>(v[1]))
                       ? ""
                       : "not a state code";
        case Type::Zip:
            return allDigits(v) && (v.size() == 5 || v.size() == 9) ? "" : "not a ZIP code of five or nine digits";
        case Type::Phone:
            return v.size() == 10 && allDigits(v) ? "" : "not ten digits";
        case Type::Email: {
            const auto at = v.find('@');
            return at != std::string::npos && at > 0 && v.find('.', at) != std::string::npos && v.size() <= 75 &&
                           v.find(' ') == std::string::npos
                       ? ""
                       : "not an e-mail address";
        }
        case Type::Business:
            return IsFilingText(v, TextKind::BusinessName) && v.size() <= 75 ? "" : "not a business name line";
        case Type::Person:
            return IsFilingText(v, TextKind::PersonName) && v.size() <= 35 ? "" : "not a person's name";
        case Type::Street:
            return IsFilingText(v, TextKind::Street) && v.size() <= 35 ? "" : "not a street address line";
        case Type::City:
            return IsFilingText(v, TextKind::City) && v.size() <= 40 ? "" : "not a city name";
        case Type::NamePart:
            return IsFilingText(v, TextKind::PersonName) && v.size() <= 20
                       ? ""
                       : "not a name of up to 20 letters, hyphens and blanks";
        case Type::SchemaVersion: {
            bool ok = !v.empty() && v.size() <= 20;
            for (char c : v)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') ok = false;
            return ok ? "" : "not a schema version";
        }
        case Type::Province:
            return IsFilingText(v, TextKind::City) && v.size() <= 17 ? "" : "not a province or state name";
        case Type::Country:
            return v.size() == 2 && std::isupper(static_cast<unsigned char>(v[0])) &&
                           std::isupper(static_cast<unsigned char>(v[1])) && v != "US"
                       ? ""
                       : "not the code of a country abroad";
        case Type::Postal: {
            bool ok = !v.empty() && v.size() <= 16 && v.front() != ' ' && v.back() != ' ';
            for (char c : v)
                if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) &&
                    c != ' ' && c != '-')
                    ok = false;
            return ok ? "" : "not a postal code";
        }
        case Type::Fixed:
        case Type::FormType:
            for (const auto& allowed : r.values)
                if (v == allowed) return "";
            return "not one of its values";
        case Type::Group:
            break;
    }
    return "";
}

void check(const Rule& rule, pugi::xml_node node, const std::string& path, std::vector<std::string>& out) {
    const std::string here = path + "/" + rule.name;
    if (rule.type != Type::Group) {
        if (node.first_child() && node.first_child().type() != pugi::node_pcdata)
            out.push_back(here + ": holds elements where a value belongs");
        const std::string v = node.child_value();
        if (const std::string p = typeProblem(rule, v); !p.empty()) out.push_back(here + ": \"" + v + "\" is " + p);
        return;
    }
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element) children.push_back(c);
        else if (c.type() == pugi::node_pcdata &&
                 std::string(c.value()).find_first_not_of(" \t\r\n") != std::string::npos)
            out.push_back(here + ": holds text where elements belong");
    }
    std::size_t i = 0;
    for (const Rule& r : rule.children) {
        if (!r.alternatives.empty()) {
            const Rule* matched = nullptr;
            if (i < children.size())
                for (const Rule& a : r.alternatives)
                    if (a.name == children[i].name()) matched = &a;
            if (!matched) {
                out.push_back(here + ": expected one of " + r.alternatives.front().name + " or " +
                              r.alternatives.back().name +
                              (i < children.size() ? std::string(", found ") + children[i].name() : std::string()));
                continue;
            }
            check(*matched, children[i], here, out);
            ++i;
            continue;
        }
        int n = 0;
        while (i < children.size() && r.name == children[i].name() && n < r.max) {
            check(r, children[i], here, out);
            ++i;
            ++n;
        }
        if (n < r.min)
            out.push_back(here + ": " + r.name + " is missing" +
                          (i < children.size() ? std::string(" (found ") + children[i].name() + ")" : std::string()));
    }
    for (; i < children.size(); ++i)
        out.push_back(here + ": " + children[i].name() + " is not in its place (or does not belong here)");
}

}  // namespace

std::string NewUuid() {
    std::random_device rd;
    std::array<unsigned char, 16> b{};
    for (auto& c : b) c = static_cast<unsigned char>(rd() & 0xFF);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0F];
    }
    return out;
}

std::string IrisXmlText(const IrisReturns& r, const IrisTransmitter& t) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("IRTransmission");
    root.append_attribute("xmlns") = kIrisNamespace;
    Writer w(root);
    manifest(w, r, t);
    Writer grp = w.group("IRSubmission1Grp");
    header(grp, r, t);
    Writer list = grp.group("IRSubmission1Detail");
    for (std::size_t i = 0; i < r.recipients.size(); ++i) detail(list, r, r.recipients[i], i + 1);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::vector<std::string> IrisXmlProblems(const std::string& xml, Form1099 form, int year) {
    std::vector<std::string> out;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        out.push_back(std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
        return out;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "IRTransmission") {
        out.push_back(std::string("the root is ") + root.name() + ", not IRTransmission");
        return out;
    }
    if (std::string(root.attribute("xmlns").value()) != kIrisNamespace)
        out.push_back(std::string("IRTransmission: the namespace is not ") + kIrisNamespace);
    check(transmissionRule(form, year), root, "", out);
    // The IRS gives a Software ID for one tax year: it begins with the
    // year's last two digits.
    const std::string softwareId = root.child("IRTransmissionManifest").child_value("SoftwareId");
    const std::string yy = std::to_string(year % 100 + 100).substr(1);
    if (softwareId.compare(0, 2, yy) != 0)
        out.push_back("IRTransmission/IRTransmissionManifest/SoftwareId: \"" + softwareId + "\" does not begin with " +
                      yy + ", the digits of the tax year " + std::to_string(year));
    // The counts say what the file holds.
    const std::string code = std::string("Form1099") + years::FormName(form) + "Detail";
    std::size_t details = 0, recordId = 0;
    bool ordered = true;
    for (pugi::xml_node d : root.child("IRSubmission1Grp").child("IRSubmission1Detail").children(code.c_str())) {
        ++details;
        if (std::string(d.child_value("RecordId")) != std::to_string(++recordId)) ordered = false;
    }
    if (!ordered) out.push_back("the RecordId of the details do not run 1, 2, 3 ...");
    const std::string n = std::to_string(details);
    if (std::string(root.child("IRTransmissionManifest").child_value("TotalRecipientFormCnt")) != n)
        out.push_back("TotalRecipientFormCnt differs from the " + n + " details");
    if (std::string(
            root.child("IRSubmission1Grp").child("IRSubmission1Header").child_value("TotalReportedRcpntFormCnt")) != n)
        out.push_back("TotalReportedRcpntFormCnt differs from the " + n + " details");
    // Each total is the sum of its element over the details.
    const std::string totalsGroup = std::string("Form1099") + years::FormName(form) + "TotalAmtGrp";
    pugi::xml_node totals = root.child("IRSubmission1Grp")
                                .child("IRSubmission1Header")
                                .child("IRSubmission1FormTotals")
                                .child(totalsGroup.c_str());
    for (const auto& e : years::IrisElementsOf(form, year)) {
        if (e.totals == 0) continue;
        Currency sum;
        for (pugi::xml_node d : root.child("IRSubmission1Grp").child("IRSubmission1Detail").children(code.c_str()))
            if (pugi::xml_node a = d.child(e.element.c_str()))
                sum = sum + Currency::parse(a.child_value()).value_or(Currency());
        pugi::xml_node t = totals.child(e.element.c_str());
        const Currency total = t ? Currency::parse(t.child_value()).value_or(Currency()) : Currency();
        if (total != sum)
            out.push_back(totalsGroup + "/" + e.element + ": " + total.toString(2) + " differs from the details' sum " +
                          sum.toString(2));
    }
    return out;
}

}  // namespace taxloom
