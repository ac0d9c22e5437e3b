#pragma once
// An IRIS A2A transmission read back and checked on its own, apart from
// the writer's check: the element order of each group as the TY2025 IRIS
// schema gives it (the manifest, the submission header and the form details
// as Microsoft's published IRIS transmission writes them; the amounts of
// each form in the order of its AmountXmlElementsIRIS2025.json), every
// leaf's type, and the counts and totals against the details. Nothing here
// is taken from src/reports/iris.
#include <pugixml.hpp>

#include <regex.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace taxloom::testing::irischeck {

// A group's children in schema order; "?" ends an optional one, "*" one
// that repeats (optional), "+" one that repeats at least once, "|" parts
// alternatives of one place.
inline const std::map<std::string, std::vector<std::string>>& Groups(const std::string& form) {
    static std::map<std::string, std::map<std::string, std::vector<std::string>>> byForm;
    auto& g = byForm[form];
    if (!g.empty()) return g;
    g["IRTransmission"] = {"IRTransmissionManifest", "IRSubmission1Grp+"};
    // The public TY2026 writer opens the manifest with the schema version.
    g["IRTransmissionManifest"] = {"SchemaVersionNum",   "UniqueTransmissionId", "TaxYr",
                                   "PriorYearDataInd",   "TransmissionTypeCd",   "TestCd",
                                   "OriginalReceiptId?", "TransmitterGrp",       "VendorCd",
                                   "SoftwareId",         "TotalIssuerFormCnt",   "TotalRecipientFormCnt",
                                   "PaperSubmissionInd", "MediaSourceCd",        "SubmissionChannelCd"};
    g["TransmitterGrp"] = {
        "TIN",        "TINSubmittedTypeCd", "TransmitterControlCd",   "ForeignEntityInd", "BusinessName",
        "CompanyGrp", "ContactNameGrp",     "ContactEmailAddressTxt", "ContactPhoneNum"};
    g["CompanyGrp"] = {"BusinessName", "MailingAddressGrp"};
    g["ContactNameGrp"] = {"PersonNm"};
    g["BusinessName"] = {"BusinessNameLine1Txt", "BusinessNameLine2Txt?"};
    g["PersonName"] = {"PersonFirstNm", "PersonMiddleNm?", "PersonLastNm"};
    g["MailingAddressGrp"] = {"USAddress|ForeignAddress"};
    g["USAddress"] = {"AddressLine1Txt", "AddressLine2Txt?", "CityNm", "StateAbbreviationCd", "ZIPCd"};
    g["ForeignAddress"] = {"AddressLine1Txt",    "AddressLine2Txt?", "CityNm",
                           "ProvinceOrStateNm?", "CountryCd",        "ForeignPostalCd?"};
    g["IRSubmission1Grp"] = {"IRSubmission1Header", "IRSubmission1Detail"};
    g["IRSubmission1Header"] = {"SubmissionId",
                                "OriginalUniqueSubmissionId?",
                                "TaxYr",
                                "IssuerDetail",
                                "ContactPersonInformationGrp",
                                "FormTypeCd",
                                "ParentFormTypeCd",
                                "CFSFElectionInd",
                                "TotalReportedRcpntFormCnt",
                                "IRSubmission1FormTotals"};
    g["IssuerDetail"] = {
        "ForeignEntityInd",  "TIN",      "TINSubmittedTypeCd", "BusinessNameControlTxt?", "BusinessName",
        "MailingAddressGrp", "PhoneNum?"};
    g["ContactPersonInformationGrp"] = {"ContactPersonNm", "ContactPhoneNum", "ContactEmailAddressTxt"};
    g["IRSubmission1FormTotals"] = {"Form" + form + "TotalAmtGrp"};
    g["IRSubmission1Detail"] = {"Form" + form + "Detail+"};
    g["RecipientDetail"] = {"TIN", "TINSubmittedTypeCd", "BusinessName|PersonName", "MailingAddressGrp"};
    g["StateLocalTaxGrp"] = {"StateAbbreviationCd", "StateTaxGrp"};
    g["StateTaxGrp"] = {"StateIdNum?", "StateTaxWithheldAmt?", "StateIncomeAmt?"};
    std::vector<std::string> detail = {"TaxYr",
                                       "RecordId",
                                       "CFSFElectionStateCd*",
                                       "VoidInd",
                                       "CorrectedInd",
                                       "PrevSubmittedRecRecipientGrp?",
                                       "RecipientDetail",
                                       "RecipientAccountNum?",
                                       "SecondTINNoticeInd"};
    std::vector<std::string> amounts, totals;
    if (form == "1099NEC") {
        amounts = {"NonemployeeCompensationAmt?", "DirectSaleAboveThresholdInd", "ExcessParachutePaymentAmt?",
                   "FederalIncomeTaxWithheldAmt?"};
        totals = {"FederalIncomeTaxWithheldAmt?", "NonemployeeCompensationAmt?", "ExcessParachutePaymentAmt?"};
    } else if (form == "1099MISC") {
        detail.push_back("FATCAFilingRequirementInd");
        amounts = {"RentAmt?",
                   "RoyaltyAmt?",
                   "OtherIncomeAmt?",
                   "FederalIncomeTaxWithheldAmt?",
                   "FishingBoatProceedsAmt?",
                   "MedicalHealthCarePaymentsAmt?",
                   "DirectSaleAboveThresholdInd",
                   "SubstitutePaymentsAmt?",
                   "CropInsuranceProceedsAmt?",
                   "AttorneyGrossProceedsPaidAmt?",
                   "FishPurchasedForResaleAmt?",
                   "Section409ADeferralsAmt?",
                   "NonqlfyDeferredCompensationAmt?"};
        totals = {"FederalIncomeTaxWithheldAmt?",
                  "RentAmt?",
                  "RoyaltyAmt?",
                  "OtherIncomeAmt?",
                  "FishingBoatProceedsAmt?",
                  "MedicalHealthCarePaymentsAmt?",
                  "SubstitutePaymentsAmt?",
                  "CropInsuranceProceedsAmt?",
                  "AttorneyGrossProceedsPaidAmt?",
                  "FishPurchasedForResaleAmt?",
                  "Section409ADeferralsAmt?",
                  "NonqlfyDeferredCompensationAmt?"};
    } else {
        detail.push_back("FATCAFilingRequirementInd");
        amounts = {"InterestIncomeAmt?", "EarlyWithdrawalPenaltyAmt?", "USSavingsBondsTreasObligIntAmt?",
                   "FederalIncomeTaxWithheldAmt?"};
        totals = amounts;
    }
    detail.insert(detail.end(), amounts.begin(), amounts.end());
    detail.push_back("StateLocalTaxGrp*");
    g["Form" + form + "Detail"] = detail;
    g["Form" + form + "TotalAmtGrp"] = totals;
    return g;
}

// Whether all of `v` matches the POSIX extended expression `ere`. The C
// library's matcher, not <regex>: GCC 12 warns falsely inside <regex> at -O1
// under the sanitizers, and the suite builds with warnings as errors.
inline bool FullMatch(const std::string& v, const std::string& ere) {
    regex_t re;
    if (regcomp(&re, ("^(" + ere + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool ok = v.find('\0') == std::string::npos && regexec(&re, v.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return ok;
}

// The type of a leaf by its name.
inline bool LeafOk(const std::string& name, const std::string& v) {
    static const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
    static const std::string business = "([-A-Za-z0-9()&']+ ?)*[-A-Za-z0-9()&']";
    static const std::string person = "([-A-Za-z]+ ?)*[-A-Za-z]";
    static const std::string address = "[A-Za-z0-9]( ?[-A-Za-z0-9/])*";
    static const std::map<std::string, std::string> types = {
        {"TIN", "[0-9]{9}"},
        {"TINSubmittedTypeCd", "BUSINESS_TIN|INDIVIDUAL_TIN|UNKNOWN"},
        {"TransmitterControlCd", "[A-Z0-9]{5}"},
        {"UniqueTransmissionId", uuid + ":IRIS:[A-Z0-9]{5}::A"},
        {"TaxYr", "20[0-9]{2}"},
        {"TransmissionTypeCd", "O|C|R"},
        {"TestCd", "T|P"},
        {"VendorCd", "I|V"},
        {"SoftwareId", "[0-9]{2}[A-Za-z0-9]{1,8}"},
        {"SchemaVersionNum", "[A-Za-z0-9.-]{1,20}"},
        {"CountryCd", "[A-Z]{2}"},
        {"ProvinceOrStateNm", "([A-Za-z] ?)*[A-Za-z]"},
        {"ForeignPostalCd", "[A-Z0-9]([-A-Z0-9 ]*[A-Z0-9])?"},
        {"TotalIssuerFormCnt", "[1-9][0-9]*"},
        {"TotalRecipientFormCnt", "[1-9][0-9]*"},
        {"TotalReportedRcpntFormCnt", "[1-9][0-9]*"},
        {"SubmissionId", "[1-9][0-9]*"},
        {"RecordId", "[1-9][0-9]*"},
        {"FormTypeCd", "1099NEC|1099MISC|1099INT"},
        {"ParentFormTypeCd", "1096"},
        {"SubmissionChannelCd", "A2A"},
        {"StateAbbreviationCd", "[A-Z]{2}"},
        {"CFSFElectionStateCd", "[A-Z]{2}"},
        {"ZIPCd", "[0-9]{5}([0-9]{4})?"},
        {"PhoneNum", "[0-9]{10}"},
        {"ContactPhoneNum", "[0-9]{10}"},
        {"ContactEmailAddressTxt", "[^@ ]+@[^@ ]+[.][^@ ]+"},
        {"BusinessNameLine1Txt", business},
        {"BusinessNameLine2Txt", business},
        {"PersonNm", person},
        {"ContactPersonNm", person},
        {"PersonFirstNm", person},
        {"PersonLastNm", person},
        {"AddressLine1Txt", address},
        {"AddressLine2Txt", address},
        {"CityNm", "([A-Za-z] ?)*[A-Za-z]"},
    };
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Amt") == 0) return FullMatch(v, "[0-9]{1,15}[.][0-9]{2}");
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Ind") == 0) return v == "0" || v == "1";
    auto it = types.find(name);
    if (it == types.end()) return !v.empty();
    if (!FullMatch(v, it->second)) return false;
    // The lengths of the text types.
    static const std::map<std::string, std::size_t> widths = {{"BusinessNameLine1Txt", 75},
                                                              {"BusinessNameLine2Txt", 75},
                                                              {"AddressLine1Txt", 35},
                                                              {"AddressLine2Txt", 35},
                                                              {"CityNm", 40},
                                                              {"PersonFirstNm", 20},
                                                              {"PersonLastNm", 20},
                                                              {"ProvinceOrStateNm", 17},
                                                              {"ForeignPostalCd", 16},
                                                              {"PersonNm", 35},
                                                              {"ContactPersonNm", 35}};
    auto w = widths.find(name);
    return w == widths.end() || v.size() <= w->second;
}

inline void CheckNode(const std::string& form, pugi::xml_node node, const std::string& path,
                      std::vector<std::string>& out) {
    const auto& groups = Groups(form);
    const std::string name = node.name();
    auto g = groups.find(name);
    if (g == groups.end()) {
        if (node.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
            out.push_back(path + ": " + name + " holds elements");
        else if (!LeafOk(name, node.child_value()))
            out.push_back(path + ": " + name + " \"" + node.child_value() + "\" is not of its type");
        return;
    }
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element) kids.push_back(c);
    std::size_t k = 0;
    for (const std::string& particle : g->second) {
        const char last = particle.back();
        const bool optional = last == '?' || last == '*';
        const bool repeats = last == '*' || last == '+';
        const std::string base =
            (last == '?' || last == '*' || last == '+') ? particle.substr(0, particle.size() - 1) : particle;
        std::set<std::string> names;
        for (std::size_t b = 0, e; b <= base.size(); b = e + 1) {
            e = base.find('|', b);
            if (e == std::string::npos) e = base.size();
            names.insert(base.substr(b, e - b));
        }
        int seen = 0;
        while (k < kids.size() && names.count(kids[k].name()) && (repeats || seen == 0)) {
            CheckNode(form, kids[k], path + "/" + kids[k].name(), out);
            ++k;
            ++seen;
        }
        if (!optional && seen == 0) out.push_back(path + ": " + base + " missing");
    }
    for (; k < kids.size(); ++k) out.push_back(path + ": " + kids[k].name() + " out of order or unknown");
}

// Every problem of the transmission of `form` ("1099NEC"); empty when none.
inline std::vector<std::string> Problems(const std::string& xml, const std::string& form) {
    std::vector<std::string> out;
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str())) return {"not XML"};
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "IRTransmission") return {"root is not IRTransmission"};
    if (std::string(root.attribute("xmlns").value()) != "urn:us:gov:treasury:irs:ir") out.push_back("namespace");
    CheckNode(form, root, "IRTransmission", out);
    // The counts and totals say what the details hold.
    pugi::xml_node grp = root.child("IRSubmission1Grp");
    std::size_t details = 0;
    std::map<std::string, long long> cents;
    const std::string detailName = "Form" + form + "Detail";
    for (pugi::xml_node d : grp.child("IRSubmission1Detail").children(detailName.c_str())) {
        ++details;
        for (pugi::xml_node a : d.children()) {
            const std::string n = a.name(), v = a.child_value();
            if (n.size() > 3 && n.compare(n.size() - 3, 3, "Amt") == 0 && FullMatch(v, "[0-9]+[.][0-9]{2}"))
                cents[n] += std::stoll(v.substr(0, v.size() - 3)) * 100 + std::stoll(v.substr(v.size() - 2));
        }
    }
    if (root.child("IRTransmissionManifest").child_value("TotalRecipientFormCnt") != std::to_string(details))
        out.push_back("TotalRecipientFormCnt is not the number of details");
    pugi::xml_node header = grp.child("IRSubmission1Header");
    if (header.child_value("TotalReportedRcpntFormCnt") != std::to_string(details))
        out.push_back("TotalReportedRcpntFormCnt is not the number of details");
    for (pugi::xml_node t : header.child("IRSubmission1FormTotals").first_child().children()) {
        const std::string v = t.child_value();
        const long long total = std::stoll(v.substr(0, v.size() - 3)) * 100 + std::stoll(v.substr(v.size() - 2));
        if (total != cents[t.name()]) out.push_back(std::string("the total ") + t.name() + " is not the details' sum");
    }
    return out;
}

}  // namespace taxloom::testing::irischeck
