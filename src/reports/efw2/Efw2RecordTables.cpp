// Emptying of the EFW2 record tables and the RA, RE, RW and RO fills.
#include "reports/efw2/Efw2RecordTables.h"

#include <stdexcept>
#include <utility>

#include "datastore/Values.h"
#include "platform/db/Query.h"
#include "reports/efw2/Efw2Fill.h"
#include "reports/efw2/Efw2Sources.h"

namespace taxloom {

using efw2::RecordRow;

bool IsEmployerSignaturePin(std::string_view pin) {
    if (pin.size() != 10 || pin[0] != 'S' || pin[1] != '-' || pin[8] != '-') return false;
    for (std::size_t i : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        if (pin[i] < '0' || pin[i] > '9') return false;
    // Luhn over the six digits: from the right, every first digit doubled
    // (less 9 above 9); the check digit brings the sum to a multiple of 10.
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        int d = pin[7 - i] - '0';
        if (i % 2 == 0) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10 == pin[9] - '0';
}

void ClearMMREFTables(db::Database& db) {
    db::Query q(db);
    q.setSql(R"(DELETE FROM [MMREF-RA];
DELETE FROM [MMREF-RE];
DELETE FROM [MMREF-RW];
DELETE FROM [MMREF-RO];
DELETE FROM [MMREF-RS];
DELETE FROM [MMREF-RT];
DELETE FROM [MMREF-RU];
DELETE FROM [MMREF-RF])");
    db::Database::Transaction tx(db);
    q.execSQL();
    tx.commit();
}

void FillMMREFRA(const Efw2Context& ctx, const Efw2SubmitterArgs& a) {
    const SubmitterValues& s = ctx.submitter;
    auto row = [&](std::string_view caption) { return GetParamValue(ctx.veRpt, caption); };
    const std::string subZip = row("Zip");

    db::Database::Transaction tx(ctx.db);
    RecordRow r(ctx.db, "MMREF-RA");
    r.asIs("RecId", "RA");
    r.field("EIN", a.SubmitterEIN, "s");
    r.field("PIN", a.UserId, "s");
    r.blank("Blank6");
    r.field("ResubIn", "0", "s");
    r.blank("ResubTLCN");
    r.field("SoftCode", "99", "s");
    // Company block: the submitter of the settings file.
    r.field("CoName", s.SubmitterCompany, "s");
    r.field("LocAdd", s.SubmitterAddr2, "s");
    r.field("DelivAdd", s.SubmitterAddr1, "s");
    r.field("City", s.SubmitterCity, "s");
    r.field("State", s.SubmitterState, "s");
    r.field("Zip", ZipPart(db::Value(s.SubmitterZip), "Z"), "s");
    r.field("ZipExt", ZipPart(db::Value(s.SubmitterZip), "E"), "s");
    r.blank("Blank1");
    r.blank("ForState");
    r.blank("ForPostCode");
    r.blank("Country");
    // Submitter block: the report's parameter rows.
    r.field("SubmitName", row("Submitter Name"), "s");
    r.field("SubLocAdd", row("Location Address"), "s");
    r.field("SubDelivAdd", row("Delivery Address"), "s");
    r.field("SubCity", row("City"), "s");
    r.field("SubState", row("State"), "s");
    r.field("SubZip", ZipPart(db::Value(subZip), "Z"), "s");
    r.field("SubZipExt", ZipPart(db::Value(subZip), "E"), "s");
    r.blank("Blank2");
    r.blank("SubForState");
    r.blank("SubForPostCode");
    r.blank("SubCountry");
    // Contact block: what the caller passes.
    r.field("ContactName", a.ContactName, "s");
    r.field("ContactPhone", a.ContactPhone, "s");
    r.field("ContactPhoneExt", a.ContactPhoneExt, "s");
    r.blank("Blank3");
    r.plain("ContactEmail", a.ContactEmail, "s");
    r.blank("Blank4");
    r.field("ContactFax", a.ContactFax, "s");
    r.field("Notify", a.NotifyCode, "s");
    r.field("Preparer", a.PreparerCode, "s");
    r.blank("Blank5");
    r.post();
    tx.commit();
}

void FillMMREFRE(const Efw2Context& ctx, const Efw2EmployerArgs& a) {
    const EmployerValues& e = ctx.employer;
    auto row = [&](std::string_view caption) { return GetParamValue(ctx.veRpt, caption); };

    db::Database::Transaction tx(ctx.db);
    RecordRow r(ctx.db, "MMREF-RE");
    r.asIs("RecId", "RE");
    r.field("TaxYr", a.TaxYear, "s");
    r.blank("AgentIn");
    r.field("EIN", e.EmployerFedId, "s");
    r.blank("EINAgent");
    r.field("TermBus", a.TerminatingBusiness, "s");
    r.blank("EstabNo");
    r.field("OtherEIN", a.OtherEIN, "s");
    r.field("EmployerName", e.EmployerLegalName, "s");
    r.field("LocAdd", e.EmployerAddr2, "s");
    r.field("DelivAdd", e.EmployerAddr1, "s");
    r.field("City", e.EmployerCity, "s");
    r.field("State", e.EmployerState, "s");
    r.field("Zip", ZipPart(db::Value(e.EmployerZip), "Z"), "s");
    r.field("ZipExt", ZipPart(db::Value(e.EmployerZip), "E"), "s");
    r.field("KindOfEmp", a.KindOfEmployer, "s");
    r.blank("Blank1");
    r.blank("ForState");
    r.blank("ForPostCode");
    r.blank("Country");
    r.field("EmploymentCode", a.EmploymentCode, "s");
    r.field("TaxJurCode", row("Tax Jurisdiction Code"), "s");
    r.field("SickPay", 0, "n");
    r.field("Contact", row("Employer Contact Name"), "s");
    r.field("ContactPhone", row("Employer Contact Phone"), "s");
    r.field("ContactExt", row("Employer Contact Phone Ext."), "s");
    r.field("ContactFax", row("Employer Contact Fax"), "s");
    r.raw("ContactEmail", row("Employer Contact E-mail"), "s");
    // The signature PIN an employer may ask SSA for; without one the field
    // stays blank, and an earlier year's layout has no such field.
    const std::string pin = Trim(row("Employer Signature PIN"));
    if (Efw2HasCodesOf2026(ctx.taxYear) && !pin.empty()) {
        if (!IsEmployerSignaturePin(pin))
            throw std::runtime_error("The \"Employer Signature PIN\" \"" + pin +
                                     "\" is not a PIN as SSA issues it: the letter S, a hyphen, six digits, a "
                                     "hyphen and the check digit (S-123456-6). Correct the row, or leave it empty "
                                     "to file without one.");
        r.asIs("SignPIN", pin);
    } else {
        r.blank("SignPIN");
    }
    r.blank("Blank3");
    r.post();
    tx.commit();
}

int FillMMREFRW(const Efw2Context& ctx) {
    ctx.counts.RWRecordCount = 0;
    const bool codes2026 = Efw2HasCodesOf2026(ctx.taxYear);
    int count = 0;
    db::Database::Transaction tx(ctx.db);
    efw2::WidthTriggersAside triggers(ctx.db, "MMREF-RW");
    RecordRow r(ctx.db, "MMREF-RW");
    db::Query src(ctx.db);
    src.setSql(efw2::kRWSource);
    src.forEach([&](const db::Row& w) {
        const db::Value& zip = w["sZip"];
        // "No" as the state marks an address outside the states: the city and
        // the postal code move to the foreign-address fields.
        const bool foreign = w["sState"].asString() == "No";
        r.empKey(w["EmpKey"]);
        r.asIs("RecID", "RW");
        r.field("SSN", w["sSSAN"], "s");
        // Names hold letters, blanks, hyphens and apostrophes ("O'NEIL-SMYTHE").
        r.name("FirstName", w["sFirstName"], kEfw2NameSigns);
        r.name("MI", w["sMidName"], kEfw2NameSigns);
        r.name("LastName", w["sLastName"], kEfw2NameSigns);
        r.blank("Suffix");
        r.field("LocAdd", w["sAddr3"], "s");
        r.field("DelivAdd", w["sAddr2"], "s");
        r.field("City", w["sCity"], "s");
        if (foreign) r.blank("State");
        else r.field("State", w["sState"], "s");
        r.field("Zip", ZipPart(zip, "Z"), "s");
        r.field("ZipExt", ZipPart(zip, "E"), "s");
        r.blank("Blank1");
        if (foreign) {
            r.field("ForState", w["sCity"], "s");
            r.field("ForPostCode", ZipPart(zip, "Z"), "s");
        } else {
            r.blank("ForState");
            r.blank("ForPostCode");
        }
        r.blank("Country");
        r.field("Wages", w["FedWages"], "c");
        r.field("Tax", w["FedTax"], "c");
        r.field("SSWages", w["SSWages"], "c");
        r.field("SSTax", w["SSTax"], "c");
        r.field("McareWages", w["McareWages"], "c");
        r.field("McareTax", w["McareTax"], "c");
        r.field("SSTips", w["SSTips"], "c");
        r.blank("EarnedIncome");
        r.field("DependentCare", w["DepCare"], "c");
        r.field("Comp401k", w["k401"], "c");
        r.field("Comp403b", w["b403"], "c");
        r.field("Comp408k", w["k408"], "c");
        r.field("Comp457b", w["b457"], "c");
        r.field("Comp501c", w["c501"], "c");
        r.blank("CombatPay");
        r.field("Distrib457", w["Sec457"], "c");
        // Employer contributions to a health savings account (code W) sit at
        // positions 364-374, the column the table names Blank2.
        r.field("Blank2", w["HealthSavings"], "c");
        r.field("DistribNot457", w["NQPD"], "c");
        r.zeros("NonTaxCombat");
        r.blank("Blank3");
        r.field("EmpLife", w["TermLife"], "c");
        r.zeros("Stock");
        r.zeros("Def409A");
        r.field("Roth401k", w["Roth401k"], "c");
        r.field("Roth403b", w["Roth403b"], "c");
        r.field("CostEmpHealth", w["HealthCoverage"], "c");
        r.field("SmallEmpHealth", w["SmallEmpHealth"], "c");
        r.blank("Blank4");
        r.field("StatutoryEmp", w["Statutory"], "n");
        r.blank("Blank5");
        // One position of a money text: 1 gives "1.00" of which "1" stays,
        // 0 or no value gives "0".
        r.field("Retirement", w["RetirePlan"], "c");
        // The third-party sick pay indicator is always "0".
        r.field("ThirdParty", 0, "n");
        // Box 14b: up to two three-digit Treasury tipped occupation codes,
        // kept as "101 310".
        const std::string occupations = codes2026 ? w["TipOcc"].asString() : std::string();
        const std::size_t gap = occupations.find(' ');
        const std::string first = Trim(occupations.substr(0, gap));
        const std::string second = gap == std::string::npos ? std::string() : Trim(occupations.substr(gap + 1));
        for (const auto& [column, code] :
             {std::pair<const char*, const std::string*>{"TipOcc1", &first}, {"TipOcc2", &second}}) {
            if (code->empty()) {
                r.blank(column);
                continue;
            }
            if (code->size() != 3 || code->find_first_not_of("0123456789") != std::string::npos)
                throw std::runtime_error("The tipped occupation code \"" + *code + "\" of " +
                                         w["sFirstName"].asString() + " " + w["sLastName"].asString() +
                                         " is not three digits; correct it on the \"2026 Codes\" page.");
            r.asIs(column, *code);
        }
        r.blank("Blank6");
        r.post();
        ++count;
    });
    triggers.restore();
    tx.commit();
    ctx.counts.RWRecordCount = count;
    return count;
}

int FillMMREFRO(const Efw2Context& ctx) {
    ctx.counts.RORecordCount = 0;
    int count = 0;
    const bool codes2026 = Efw2HasCodesOf2026(ctx.taxYear);
    db::Database::Transaction tx(ctx.db);
    efw2::WidthTriggersAside triggers(ctx.db, "MMREF-RO");
    RecordRow r(ctx.db, "MMREF-RO");
    db::Query src(ctx.db);
    src.setSql(codes2026 ? efw2::kROSource2026 : efw2::kROSource);
    src.forEach([&](const db::Row& o) {
        r.empKey(o["EmpKey"]);
        r.asIs("RecId", "RO");
        r.blank("Blank1");
        r.field("AllocTips", o["AllocTips"], "c");
        r.zeros("UncolTips");
        r.field("MedAcct", o["MedSav"], "c");
        r.field("RetireAcct", o["Simple"], "c");
        r.field("AdoptionExp", o["Adoption"], "c");
        r.zeros("UncolSSLifeIns");
        r.zeros("UncolMcareLifeIns");
        r.zeros("Inc409A");
        r.blank("HIREExempt");
        r.zeros("Roth457", "c");
        r.field("QualEquity", o["QualEquity"], "c");
        r.field("AggDefer", o["AggDefer"], "c");
        // The fields of 2026: money fields, zero where the program keeps no
        // amount; blanks in the layout before it.
        for (const char* c : {"MedicaidWaiver", "UncolSSTips", "UncolMcareTips", "NonTaxSickPay", "ParachuteTax",
                              "BusExpense", "MovingExp"})
            codes2026 ? r.zeros(c, "c") : r.blank(c);
        if (codes2026) {
            r.field("Sec128", o["Sec128"], "c");
            r.field("CashTips", o["CashTips"], "c");
            r.field("QualOvertime", o["QualOvertime"], "c");
        } else {
            for (const char* c : {"Sec128", "CashTips", "QualOvertime"}) r.blank(c);
        }
        r.blank("Blank2");
        r.zeros("PRTaxWages");
        r.zeros("PRComm");
        r.zeros("PRAllow");
        r.zeros("PRTips");
        r.zeros("PRTtlWages");
        r.zeros("PRTax");
        r.zeros("RetireFund");
        r.blank("Blank3");
        r.zeros("ISWages");
        r.zeros("ISTax");
        r.blank("Blank4");
        r.post();
        ++count;
    });
    triggers.restore();
    tx.commit();
    ctx.counts.RORecordCount = count;
    return count;
}

}  // namespace taxloom
