#include "datastore/TableDefs.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>

namespace taxloom {

namespace {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;
using Fields = std::vector<FieldDef>;

FieldDef S(std::string name, int size) { return {std::move(name), FieldType::String, size}; }
FieldDef SI(std::string name) { return {std::move(name), FieldType::SmallInt, 0}; }
FieldDef I(std::string name) { return {std::move(name), FieldType::Integer, 0}; }
FieldDef B(std::string name) { return {std::move(name), FieldType::Boolean, 0}; }
FieldDef C(std::string name) { return {std::move(name), FieldType::Currency, 0}; }
FieldDef F(std::string name) { return {std::move(name), FieldType::Float, 0}; }
FieldDef D(std::string name) { return {std::move(name), FieldType::Date, 0}; }
FieldDef M(std::string name) { return {std::move(name), FieldType::Memo, 0}; }

IndexDef primary(std::vector<std::string> fields) { return {"", std::move(fields), true}; }
IndexDef index(std::string name, std::vector<std::string> fields) {
    return {std::move(name), std::move(fields), false};
}

// Appends fields to a list (so that long runs of one type read as one line).
Fields& add(Fields& f, std::initializer_list<FieldDef> more) {
    f.insert(f.end(), more.begin(), more.end());
    return f;
}
void addCurrencies(Fields& f, std::initializer_list<const char*> names) {
    for (const char* n : names) f.push_back(C(n));
}
// A record table: one text column per record field, as wide as the field.
void addTexts(Fields& f, std::initializer_list<std::pair<const char*, int>> cols) {
    for (const auto& [n, size] : cols) f.push_back(S(n, size));
}
// "Box1".."Box8" style runs.
void addNumbered(Fields& f, const std::string& prefix, int from, int to, FieldType type, int size = 0) {
    for (int i = from; i <= to; ++i) f.push_back({prefix + std::to_string(i), type, size});
}

// Speed indexes beyond the original definitions: the W-2 build, the record
// fills and the state files join these tables on the employee key (and the
// payroll lines on employee and pay date). They change no result.
IndexDef empKeyIndex(const char* field = "EmpKey") { return index(field, {field}); }

std::vector<TableDef> build() {
    std::vector<TableDef> t;

    // Input and reference tables.
    {
        Fields f = {I("nKey"),          S("sName", 31),     S("sFullName", 159), I("nNestLevel"), I("kParent"),
                    S("sAcctType", 12), S("sSpecAcct", 16), S("sDescr", 29),     S("sAcctNum", 7)};
        t.push_back({"Accounts", f, {}});
    }
    t.push_back({"COData", {S("Type", 3), I("Yr2005"), I("Yr2006"), I("Yr2007")}, {}});
    t.push_back({"Company",
                 {I("Id"), S("sCompanyName", 59), S("sLegalName", 59), S("sLegalAddr1", 41), S("sLegalAddr2", 41),
                  S("sLegalCity", 41), S("sLegalState", 2), S("sLegalZip", 10), S("sPhone", 51), S("sFederalNum", 11),
                  S("StateTaxId", 20), S("SSN", 20)},
                 {primary({"Id"})}});
    t.push_back({"DataFiles", {S("Product", 2), S("DataFile", 250), B("LastUsed"), S("FileType", 2)}, {}});
    t.push_back({"Employee",
                 {I("nKey"),           S("sPTKey", 20),   S("sName", 41),   S("sFirstName", 25), S("sMidName", 5),
                  S("sLastName", 25),  S("sAddr2", 41),   S("sAddr3", 41),  S("sAddr4", 41),     S("sCity", 41),
                  S("sState", 2),      S("sZip", 21),     S("sPhone", 21),  S("sSSAN", 11),      B("bQualPensionPlan"),
                  S("ClassName", 159), S("sEmpType", 15), I("iExemptions"), S("LoadType", 1),    S("JobTitle", 41),
                  S("Rate", 40)},
                 // The index named sPTKey is on nKey, not on sPTKey.
                 {primary({"nKey"}), index("sPTKey", {"nKey"}), index("sName", {"sName"})}});

    // IRS FIRE record tables.
    {
        Fields f;
        addTexts(f, {{"RecType", 1},
                     {"PayYr", 4},
                     {"LastYr", 1},
                     {"TIN", 9},
                     {"TransCode", 5},
                     {"Replace", 2},
                     {"Blank1", 5},
                     {"TestFile", 1},
                     {"FrgnEntity", 1},
                     {"TransName1", 40},
                     {"TransName2", 40},
                     {"CoName1", 40},
                     {"CoName2", 40},
                     {"CoAdd", 40},
                     {"CoCity", 4},
                     {"CoState", 4},
                     {"CoZip", 4},
                     {"Blank2", 15},
                     {"TtlPayees", 8},
                     {"Contact", 40},
                     {"ContactPhone", 15},
                     {"ContactEmail", 35},
                     {"CartTape", 2},
                     {"ElecReplaceFile", 15},
                     {"MediaNo", 6},
                     {"Blank3", 83},
                     {"RecSeqNo", 8},
                     {"VendId", 1},
                     {"VendName", 40},
                     {"VendAdd", 40},
                     {"VendCity", 40},
                     {"VendState", 2},
                     {"VendZip", 9},
                     {"VendContact", 40},
                     {"VendContactPhone", 15},
                     {"VendContactEmail", 35},
                     {"VendFrgnId", 1},
                     {"Blank4", 8},
                     {"Blank5", 2}});
        t.push_back({"fireT", f, {}});
    }
    {
        Fields f;
        addTexts(f,
                 {{"RecType", 1},     {"PayYr", 4},       {"Blank1", 6},      {"TIN", 9},           {"PayNameCtrl", 4},
                  {"LastFiling", 1},  {"ComboFedSt", 1},  {"ReturnType", 1},  {"AmtCodes", 14},     {"Blank2", 6},
                  {"OrigFileId", 1},  {"ReplaceFile", 1}, {"CorrectFile", 1}, {"Blank3", 1},        {"FrgnEntity", 1},
                  {"PayerName1", 40}, {"PayerName2", 40}, {"TransAgent", 1},  {"PayerShipAdd", 40}, {"PayerCity", 40},
                  {"PayerState", 2},  {"PayerZip", 9},    {"PayerPhone", 15}, {"Blank4", 260},      {"RecSeqNo", 8},
                  {"Blank5", 241},    {"Blank6", 2}});
        t.push_back({"fireA", f, {}});
    }
    {
        Fields f;
        addTexts(
            f, {{"RecType", 1},       {"PayYr", 4},         {"CorrectReturn", 1}, {"NameCtrl", 4},  {"TINType", 1},
                {"TIN", 9},           {"PayeeAcctNo", 20},  {"PayerOffCode", 4},  {"Blank1", 10},   {"PayAmt1", 12},
                {"PayAmt2", 12},      {"PayAmt3", 12},      {"PayAmt4", 12},      {"PayAmt5", 12},  {"PayAmt6", 12},
                {"PayAmt7", 12},      {"PayAmt8", 12},      {"PayAmt9", 12},      {"PayAmtA", 12},  {"PayAmtB", 12},
                {"PayAmtC", 12},      {"PayAmtD", 12},      {"PayAmtE", 12},      {"Reserved", 24}, {"FrgnCountry", 1},
                {"PayeeName1", 40},   {"PayeeName2", 40},   {"Blank2", 40},       {"PayeeAdd", 40}, {"Blank3", 40},
                {"PayeeCity", 40},    {"PayeeState", 2},    {"PayeeZip", 9},      {"Blank4", 1},    {"RecSeqNo", 8},
                {"TINNotice", 1},     {"Blank5", 2},        {"DirSales", 1},      {"Blank6", 115},  {"SpecData", 60},
                {"StateTaxHeld", 12}, {"LocalTaxHeld", 12}, {"FedStateCode", 2},  {"Blank7", 2}});
        t.push_back({"fireB", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"RecType", 1},  {"NoOfPayee", 8}, {"Blank1", 6},  {"Total1", 18}, {"Total2", 18}, {"Total3", 18},
                     {"Total4", 18},  {"Total5", 18},   {"Total6", 18}, {"Total7", 18}, {"Total8", 18}, {"Total9", 18},
                     {"TotalA", 18},  {"TotalB", 18},   {"TotalC", 18}, {"TotalD", 18}, {"TotalE", 18}, {"Blank2", 232},
                     {"RecSeqNo", 8}, {"Blank3", 241},  {"Blank4", 2}});
        t.push_back({"fireC", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"RecType", 1},
                     {"NoARec", 8},
                     {"Zero", 21},
                     {"Blank1", 19},
                     {"TtlPayees", 8},
                     {"Blank2", 200},
                     {"Blank3", 242},
                     {"RecSeqNo", 8},
                     {"Blank4", 241},
                     {"Blank5", 2}});
        t.push_back({"fireF", f, {}});
    }

    // ICESA record tables (275 characters a record).
    {
        Fields f;
        addTexts(f,
                 {{"Ident", 1},          {"Year", 4},       {"FedEIN", 9},     {"EntityCode", 4}, {"Blanks1", 5},
                  {"Name", 50},          {"Address", 40},   {"City", 25},      {"State", 2},      {"Blanks2", 13},
                  {"Zip5", 5},           {"Zip4", 5},       {"Contact", 30},   {"Phone", 10},     {"PhoneExt", 4},
                  {"AuthNo", 6},         {"C3Data", 1},     {"SuffixCode", 5}, {"Allocation", 1}, {"ServiceAgent", 9},
                  {"RemittanceAmt", 13}, {"CreateDate", 8}, {"Blanks3", 25}});
        t.push_back({"ICESA-A", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"Ident", 1},      {"Year", 4},      {"FedEIN", 9},     {"Computer", 8}, {"Label", 2},
                     {"Blanks1", 1},    {"Density", 2},   {"RecordCode", 3}, {"Tracks", 2},   {"Blocking", 2},
                     {"EntityCode", 4}, {"Blanks2", 108}, {"Name", 44},      {"Address", 35}, {"City", 20},
                     {"State", 2},      {"Blanks3", 5},   {"Zip5", 5},       {"Zip4", 5},     {"Blanks4", 13}});
        t.push_back({"ICESA-B", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"Ident", 1},      {"Year", 4},      {"FedEIN", 9},         {"Blanks1", 9},  {"Name", 50},
                     {"Address", 40},   {"City", 25},     {"State", 2},          {"Blanks2", 8},  {"Zip4", 5},
                     {"Zip5", 5},       {"Blanks3", 1},   {"Type", 1},           {"Blocking", 2}, {"Coverage", 4},
                     {"EntityCode", 4}, {"StateId", 2},   {"StateAcctNo", 15},   {"Period", 2},   {"NoWorkers", 1},
                     {"TaxType", 1},    {"TaxEntity", 5}, {"StateControlNo", 7}, {"UnitNo", 5},   {"Blanks4", 47},
                     {"ForeignId", 1},  {"Blanks5", 1},   {"OtherEIN", 9},       {"Blanks6", 9}});
        t.push_back({"ICESA-E", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"Ident", 1},
                     {"TtlEmployees", 10},
                     {"TtlEmployers", 10},
                     {"EntityCode", 4},
                     {"GrossWage", 15},
                     {"UnWage", 15},
                     {"ExcessWage", 15},
                     {"TaxWage", 15},
                     {"DisabilityWage", 15},
                     {"TipWage", 15},
                     {"Month1", 8},
                     {"Month2", 8},
                     {"Month3", 8},
                     {"Blanks", 136}});
        t.push_back({"ICESA-F", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"Ident", 1},
                     {"SSN", 9},
                     {"LastName", 20},
                     {"FirstName", 12},
                     {"MI", 1},
                     {"StateCode", 2},
                     {"Blanks1", 4},
                     {"QTRGrossWage", 14},
                     {"QTRTaxTTLWage", 14},
                     {"QTRExcessWage", 14},
                     {"QTRTaxableWage", 14},
                     {"QTRDisabilityWage", 15},
                     {"QTRTipWage", 9},
                     {"WeeksWorked", 2},
                     {"HoursWorked", 3},
                     {"Blanks2", 8},
                     {"EntityCode", 4},
                     {"AccountNo", 15},
                     {"PlantCode", 15},
                     {"StateTaxWage", 14},
                     {"TaxWithheld", 14},
                     {"Season", 2},
                     {"EmployerHealthCode", 1},
                     {"EmployeeHealthCode", 1},
                     {"ProbationaryCode", 1},
                     {"OfficerCode", 1},
                     {"WagePlanCode", 1},
                     {"Month1", 1},
                     {"Month2", 1},
                     {"Month3", 1},
                     {"ReportQtrYr", 6},
                     {"DateEmployed", 6},
                     {"DateSeparated", 6},
                     {"Blanks3", 43}});
        t.push_back({"ICESA-S", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"Ident", 1},           {"TtlEmployees", 7},    {"EntityCode", 4},      {"GrossWage", 14},
                     {"UnWage", 14},         {"ExcessWage", 14},     {"TaxableWage", 14},    {"TipWage", 13},
                     {"TaxRate", 6},         {"TaxesDue", 13},       {"UnderPayment", 11},   {"Interest", 11},
                     {"Penalty", 11},        {"Credit", 11},         {"EmployerAssRate", 4}, {"EmployerAssAmt", 11},
                     {"EmployeeAssRate", 4}, {"EmployeeAssAmt", 11}, {"PaymentDue", 11},     {"AllocAmt", 13},
                     {"TaxWage", 14},        {"TaxWithheld", 14},    {"Month1", 7},          {"Month2", 7},
                     {"Month3", 7},          {"CountyCode", 3},      {"OutsideCounty", 7},   {"DocNo", 10},
                     {"Blanks", 8}});
        t.push_back({"ICESA-T", f, {}});
    }

    {
        Fields f = {I("Id"), S("Name", 41), B("TINnot"), B("DirectSales")};
        addNumbered(f, "Box", 1, 15, FieldType::Currency);
        // Interest is kept apart from the boxes: a 1099-INT is built from it alone.
        add(f, {S("Box16", 20), C("Box17"), C("Box18"), C("Interest")});
        // The form whose return carries the payee's tax withheld when his
        // payments go on more than one ("NEC", "MISC", "INT"); empty until
        // the clerk places it.
        add(f, {S("WithheldOn", 4)});
        t.push_back({"Misc1099", f, {index("Id", {"Id"})}});
    }

    // EFW2 record tables (512 characters a record; RW, RO and RS begin with
    // the employee key, which is not part of the record). The fields the
    // layout of tax year 2026 added (RE signature PIN, RW tipped occupation
    // codes, RO and RU codes A and B apart, II, J, K, L, P, TA, TP, TT) stand
    // where the earlier layouts have blanks, which the fills of an earlier
    // year write there.
    {
        Fields f;
        addTexts(f, {{"RecId", 2},        {"EIN", 9},           {"PIN", 8},           {"Blank6", 9},
                     {"ResubIn", 1},      {"ResubTLCN", 6},     {"SoftCode", 2},      {"CoName", 57},
                     {"LocAdd", 22},      {"DelivAdd", 22},     {"City", 22},         {"State", 2},
                     {"Zip", 5},          {"ZipExt", 4},        {"Blank1", 5},        {"ForState", 23},
                     {"ForPostCode", 15}, {"Country", 2},       {"SubmitName", 57},   {"SubLocAdd", 22},
                     {"SubDelivAdd", 22}, {"SubCity", 22},      {"SubState", 2},      {"SubZip", 5},
                     {"SubZipExt", 4},    {"Blank2", 5},        {"SubForState", 23},  {"SubForPostCode", 15},
                     {"SubCountry", 2},   {"ContactName", 27},  {"ContactPhone", 15}, {"ContactPhoneExt", 5},
                     {"Blank3", 3},       {"ContactEmail", 40}, {"Blank4", 3},        {"ContactFax", 10},
                     {"Notify", 1},       {"Preparer", 1},      {"Blank5", 12}});
        t.push_back({"MMREF-RA", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"RecId", 2},          {"TaxYr", 4},      {"AgentIn", 1},      {"EIN", 9},
                     {"EINAgent", 9},       {"TermBus", 1},    {"EstabNo", 4},      {"OtherEIN", 9},
                     {"EmployerName", 57},  {"LocAdd", 22},    {"DelivAdd", 22},    {"City", 22},
                     {"State", 2},          {"Zip", 5},        {"ZipExt", 4},       {"KindOfEmp", 1},
                     {"Blank1", 4},         {"ForState", 23},  {"ForPostCode", 15}, {"Country", 2},
                     {"EmploymentCode", 1}, {"TaxJurCode", 1}, {"SickPay", 1},      {"Contact", 27},
                     {"ContactPhone", 15},  {"ContactExt", 5}, {"ContactFax", 10},  {"ContactEmail", 40},
                     {"SignPIN", 10},       {"Blank3", 184}});
        t.push_back({"MMREF-RE", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"RecId", 2}, {"Blank1", 5}, {"NoRWRec", 9}, {"Blank2", 250}, {"Blank3", 246}});
        t.push_back({"MMREF-RF", f, {}});
    }
    {
        Fields f = {I("EmpKey")};
        addTexts(f, {{"RecId", 2},         {"Blank1", 9},          {"AllocTips", 11},
                     {"UncolTips", 11},    {"MedAcct", 11},        {"RetireAcct", 11},
                     {"AdoptionExp", 11},  {"UncolSSLifeIns", 11}, {"UncolMcareLifeIns", 11},
                     {"Inc409A", 11},      {"HIREExempt", 11},     {"Roth457", 11},
                     {"QualEquity", 11},   {"AggDefer", 11},       {"MedicaidWaiver", 11},
                     {"UncolSSTips", 11},  {"UncolMcareTips", 11}, {"NonTaxSickPay", 11},
                     {"ParachuteTax", 11}, {"BusExpense", 11},     {"MovingExp", 11},
                     {"Sec128", 11},       {"CashTips", 11},       {"QualOvertime", 11},
                     {"Blank2", 21},       {"PRTaxWages", 11},     {"PRComm", 11},
                     {"PRAllow", 11},      {"PRTips", 11},         {"PRTtlWages", 11},
                     {"PRTax", 11},        {"RetireFund", 11},     {"Blank3", 11},
                     {"ISWages", 11},      {"ISTax", 11},          {"Blank4", 128}});
        t.push_back({"MMREF-RO", f, {empKeyIndex()}});
    }
    {
        Fields f = {I("EmpKey")};
        addTexts(f, {{"RecID", 2},      {"StateCode", 2},    {"TaxEntity", 5}, {"SSN", 9},          {"FirstName", 15},
                     {"MI", 15},        {"LastName", 20},    {"Suffix", 4},    {"LocAdd", 22},      {"DelivAdd", 22},
                     {"City", 22},      {"State", 2},        {"Zip", 5},       {"ZipExt", 4},       {"Blank1", 5},
                     {"ForState", 23},  {"ForPostCode", 15}, {"Country", 2},   {"OptCode", 2},      {"RptPeriod", 6},
                     {"TtlWages", 11},  {"TtlTaxWages", 11}, {"WksWorked", 2}, {"FirstEmpDate", 8}, {"SepDate", 8},
                     {"Blank2", 5},     {"AcctNo", 20},      {"Blank3", 6},    {"InStateCode", 2},  {"TaxWages", 11},
                     {"IncomeTax", 11}, {"OtherData", 10},   {"TaxType", 1},   {"LocTaxWages", 11}, {"LocTax", 11},
                     {"StateConNo", 7}, {"SupData1", 75},    {"SupData2", 75}, {"Blank4", 25}});
        t.push_back({"MMREF-RS", f, {empKeyIndex()}});
    }
    {
        Fields f;
        addTexts(f, {{"RecID", 2},           {"NoRWRec", 7},        {"FedWages", 15},      {"FedTax", 15},
                     {"SSWages", 15},        {"SSTax", 15},         {"McareWages", 15},    {"McareTax", 15},
                     {"SSTips", 15},         {"EarnedIncome", 15},  {"DependentCare", 15}, {"Comp401K", 15},
                     {"Comp403b", 15},       {"Comp408k", 15},      {"Comp457b", 15},      {"Comp501c", 15},
                     {"CombatPay", 15},      {"Distrib457", 15},    {"Blank1", 15},        {"DistribNot457", 15},
                     {"NonTaxCombat", 15},   {"CostEmpHealth", 15}, {"EmpLife", 15},       {"ThirdParty", 15},
                     {"Stock", 15},          {"Def409a", 15},       {"Roth401k", 15},      {"Roth403b", 15},
                     {"SmallEmpHealth", 15}, {"Blank3", 98}});
        t.push_back({"MMREF-RT", f, {}});
    }
    {
        Fields f;
        addTexts(f, {{"RecId", 2},         {"NoRORec", 7},         {"AllocTips", 15},
                     {"UncolTips", 15},    {"MedAcct", 15},        {"RetireAcct", 15},
                     {"AdoptionExp", 15},  {"UncolSSLifeIns", 15}, {"UncolMcareLifeIns", 15},
                     {"Inc409A", 15},      {"HIREExempt", 15},     {"Roth457", 15},
                     {"QualEquity", 15},   {"AggDefer", 15},       {"MedicaidWaiver", 15},
                     {"UncolSSTips", 15},  {"UncolMcareTips", 15}, {"NonTaxSickPay", 15},
                     {"ParachuteTax", 15}, {"BusExpense", 15},     {"MovingExp", 15},
                     {"Sec128", 15},       {"CashTips", 15},       {"QualOvertime", 15},
                     {"Blank1", 15},       {"PRTaxWages", 15},     {"PRComm", 15},
                     {"PRAllow", 15},      {"PRTips", 15},         {"PRTtlWages", 15},
                     {"PRTax", 15},        {"RetireFund", 15},     {"ISWages", 15},
                     {"ISTax", 15},        {"Blank2", 23}});
        t.push_back({"MMREF-RU", f, {}});
    }
    {
        Fields f = {I("EmpKey")};
        addTexts(f, {{"RecID", 2},
                     {"SSN", 9},
                     {"FirstName", 15},
                     {"MI", 15},
                     {"LastName", 20},
                     {"Suffix", 4},
                     {"LocAdd", 22},
                     {"DelivAdd", 22},
                     {"City", 22},
                     {"State", 2},
                     {"Zip", 5},
                     {"ZipExt", 4},
                     {"Blank1", 5},
                     {"ForState", 23},
                     {"ForPostCode", 15},
                     {"Country", 2},
                     {"Wages", 11},
                     {"Tax", 11},
                     {"SSWages", 11},
                     {"SSTax", 11},
                     {"McareWages", 11},
                     {"McareTax", 11},
                     {"SSTips", 11},
                     {"EarnedIncome", 11},
                     {"DependentCare", 11},
                     {"Comp401k", 11},
                     {"Comp403b", 11},
                     {"Comp408k", 11},
                     {"Comp457b", 11},
                     {"Comp501c", 11},
                     {"CombatPay", 11},
                     {"Distrib457", 11},
                     {"Blank2", 11},
                     {"DistribNot457", 11},
                     {"NonTaxCombat", 11},
                     {"Blank3", 11},
                     {"EmpLife", 11},
                     {"Stock", 11},
                     {"Def409A", 11},
                     {"Roth401k", 11},
                     {"Roth403b", 11},
                     {"CostEmpHealth", 11},
                     {"SmallEmpHealth", 11},
                     {"Blank4", 1},
                     {"StatutoryEmp", 1},
                     {"Blank5", 1},
                     {"Retirement", 1},
                     {"ThirdParty", 1},
                     {"TipOcc1", 3},
                     {"TipOcc2", 3},
                     {"Blank6", 17}});
        t.push_back({"MMREF-RW", f, {empKeyIndex()}});
    }

    // Quarterly report lines.
    t.push_back({"Page2",
                 {I("RecNo"), I("Id"), S("SSN", 11), S("FirstName", 25), S("MI", 1), S("LastName", 25), C("Amt"),
                  C("TipWage"), I("Dollar"), SI("Cent"), C("Excess"), I("ExcessDol"), SI("ExcessCnt"), S("Weeks", 15),
                  C("WithHold"), B("Gfield"), C("Hours")},
                 {index("Id", {"Id"}), index("SSN", {"SSN"}), index("Name", {"LastName", "FirstName"}),
                  index("RecNo", {"RecNo"})}});

    t.push_back({"Preparer",
                 {S("Preparer", 50), S("Add1", 50), S("Add2", 50), S("City", 30), S("State", 2), S("Zip", 10),
                  S("Phone", 20), S("EIN", 20), S("PIN", 20), S("Email", 150)},
                 {}});

    {
        Fields f = {S("EmpKey", 20), S("StateW2Id", 2), SI("Qtr")};
        addCurrencies(f,
                      {"Gross",     "K401",          "FedIncome",  "FEIC",      "SocSec",    "Medicare",  "State",
                       "Local",     "SocSecEr",      "MedicareEr", "SuiEr",     "Sec125Dnt", "Sec125Med", "Sec125Oth",
                       "SSTips",    "TermLife",      "AllocTips",  "SCorp",     "Simple",    "DepCare",   "b403",
                       "k408",      "b457",          "c501",       "Sec457",    "NQPD",      "AdoptBnft", "MedSavBnft",
                       "OthMovExp", "HealthSavings", "HSA",        "FamHealth", "PenPlan",   "Phone",     "Clothing",
                       "Car",       "HealthCoverage"});
        t.push_back(
            {"PtPayroll", f, {index("EmpKey", {"EmpKey"}), index("W2Id", {"StateW2Id"}), index("Qtr", {"Qtr"})}});
    }

    t.push_back({"QBPayroll",
                 {S("PayrollItem", 31), S("TaxTrack", 25), S("ItemType", 25), S("State", 2), S("W2State", 2),
                  I("EmpId"), S("EmpName", 41), D("TrxDt"), C("Hours"), C("Amt")},
                 // Only the indexes the statements read: each is built once the
                 // lines of a load are in, and a year of a large payroll is
                 // millions of lines. An index whose columns begin another's
                 // serves no statement the longer one does not.
                 {// An employee's lines by pay date (the state wages of a paycheck,
                  // an employee's lines in the W-2 editor, employees with lines).
                  index("EmpIdTrxDt", {"EmpId", "TrxDt"}),
                  // A state's lines by pay date (the quarter's and the month's
                  // statements, the states of the payroll).
                  index("StateTrxDt", {"State", "TrxDt"}),
                  // The lines of a tax tracking by pay date (the W-2 sums).
                  index("TaxTrackTrxDt", {"TaxTrack", "TrxDt"}),
                  // The lines of one payroll item (Per Diem in every W-2 build).
                  index("PayrollItem", {"PayrollItem"}),
                  // The lines of one item type (hours of Minnesota, Oregon and Rhode
                  // Island, the quarter's state withholding).
                  index("ItemType", {"ItemType"})}});

    t.push_back({"States",
                 {SI("StateId"), S("StateCode", 2), S("State", 8), S("StateName", 40), SI("Image"), I("Excess"),
                  B("Available"), B("Visible"), S("FedState", 2)},
                 {primary({"StateId"}), index("StateName", {"StateName"})}});

    {
        Fields f = {I("Id"), S("SSN", 11), S("FirstName", 25), S("MI", 5), S("LastName", 25)};
        for (int q = 1; q <= 4; ++q) {
            std::string d = std::to_string(q);
            add(f, {C("Amt" + d), C("ezExempt" + d), C("Excess" + d)});
        }
        add(f, {SI("Mo1"), SI("Mo2"), SI("Mo3"), S("Weeks", 15), B("Gfield"), C("Hours"), C("WithHold"),
                S("JobTitle", 41), S("Rate", 40)});
        t.push_back({"UITR", f, {primary({"Id"})}});
    }
    t.push_back({"UITRQtr", {I("Id"), C("Amount")}, {empKeyIndex("Id")}});
    {
        Fields f;
        for (int q = 1; q <= 4; ++q) {
            std::string d = std::to_string(q);
            add(f, {C("Wage" + d), C("ezExempt" + d), C("Excess" + d)});
        }
        add(f, {C("TTLWage"), C("TTLezExempt"), C("TTLExcess")});
        t.push_back({"UITRTotal", f, {}});
    }

    t.push_back(
        {"Vendor",
         {I("Id"), S("Name", 41), S("MatchName", 41), S("CompanyName", 41), S("CoNameFile", 41), S("FirstName", 25),
          S("MI", 5), S("LastName", 25), S("Add1", 41), S("Add2", 41), S("Add3", 41), S("Add4", 41), S("City", 31),
          S("State", 21), S("Zip", 13), S("Contact", 41), S("Phone", 21), S("AccountNo", 99), S("TaxId", 15),
          // The address's country as QuickBooks gives it; empty for the
          // United States.
          S("Country", 31)},
         {primary({"Id"}), index("Name", {"Name"})}});

    // W-2 tables.
    t.push_back({"W2", {I("EmpKey"), S("RecType", 40), C("Amount")}, {index("RecType", {"RecType"}), empKeyIndex()}});
    t.push_back({"W2-Local",
                 {I("EmpKey"), S("LoadType", 1), S("State", 2), S("LocName", 31), S("LocType", 10), C("LocalWage"),
                  C("LocalTax")},
                 {empKeyIndex()}});
    {
        Fields f = {I("EmpKey"), S("LoadType", 1)};
        addCurrencies(f, {"AllocTips", "MedSav", "Simple", "Adoption", "HIRE", "QualEquity", "AggDefer"});
        t.push_back({"W2-RO", f, {empKeyIndex()}});
    }
    t.push_back(
        {"W2-RS",
         {I("EmpKey"), S("LoadType", 1), S("State", 2), S("AcctNo", 20), C("TaxWages"), C("IncomeTax"), C("NYLocTax")},
         {empKeyIndex()}});
    {
        Fields f = {I("EmpKey"), S("LoadType", 1)};
        addCurrencies(f, {"FedWages", "FedTax", "SSWages", "SSTax", "McareWages", "McareTax", "SSTips", "AEIC",
                          "DepCare", "k401", "b403", "k408", "b457", "c501", "Sec457", "NQPD", "TermLife", "Simple"});
        add(f, {SI("RetirePlan"), SI("Statutory"), S("ThirdParty", 1), S("Box14", 150)});
        addCurrencies(f, {"MovExp", "HealthSavings", "NTSP", "Roth401k", "Roth403b", "a409", "HealthCoverage",
                          "PerDiem", "SmallEmpHealth"});
        // The W-2 of 2026 on: box 12 codes TP (cash tips reported to the
        // employer), TT (qualified overtime compensation), TA (section 128
        // account contributions) and box 14b (tipped occupation codes).
        addCurrencies(f, {"CashTips", "QualOvertime", "Sec128"});
        add(f, {S("TipOcc", 7)});
        t.push_back({"W2-RW", f, {empKeyIndex()}});
    }
    t.push_back({"W2sub", {I("EmpKey"), C("Amount")}, {empKeyIndex()}});

    // Work tables.
    t.push_back({"wrkAccounts", {S("Account", 50), B("Include")}, {index("Account", {"Account"})}});
    t.push_back({"wrkBigPayFile",
                 {S("NaOne", 1), S("NaTwo", 40), D("TrxDt"), S("EmpName", 41), S("PayrollItem", 31), S("PayType", 41),
                  S("WageBase", 20), S("Hours", 20), S("Amt", 20)},
                 {}});
    t.push_back(
        {"wrkFileOut", {I("SeqNo"), S("FileName", 25), I("EmpKey"), M("Record")}, {index("FileName", {"FileName"})}});
    t.push_back(
        {"wrkFiles",
         {S("FileName", 25), S("FieldName", 25), SI("FieldStart"), SI("FieldEnd"), SI("FieldSize"), S("FieldType", 10)},
         {index("FileName", {"FileName"})}});
    {
        Fields f = {S("Name", 41)};
        addNumbered(f, "Box", 1, 8, FieldType::String, 20);
        f.push_back(B("Box9"));
        addNumbered(f, "Box", 10, 18, FieldType::String, 20);
        f.push_back(S("Total", 20));
        t.push_back({"wrkMisc1099", f, {}});
    }
    t.push_back({"wrkPTEmp",
                 {I("Id"), S("PTKey", 20), S("FirstName", 25), S("MI", 5), S("LastName", 25), S("Add1", 41),
                  S("Add2", 41), S("City", 41), S("State", 2), S("Zip", 21), S("SSN", 11), B("QualPensionPlan"),
                  S("ResState", 2), S("ResCity", 41)},
                 {}});
    {
        Fields f = {S("PTKey", 20)};
        addNumbered(f, "EmpField", 1, 40, FieldType::String, 30);
        t.push_back({"wrkPTFields", f, {}});
    }
    t.push_back({"wrkPTMatch", {S("PayFieldName", 30), S("MatchName", 30)}, {}});
    t.push_back({"wrkPTPayroll",
                 {S("PTKey", 20), S("EmpName", 75), S("ChkNo", 20), D("ChkDate"), D("PayPeriodEnd"), I("PeriodWks"),
                  I("PayField"), C("PayFieldAmt"), S("PayFieldName", 30)},
                 {}});
    t.push_back({"wrkPTW2",
                 {I("EmpKey"), S("RecType", 40), S("StateW2Id", 2), SI("Qtr"), C("Amount")},
                 {index("RecType", {"RecType"})}});
    t.push_back({"wrkQBEmp",
                 {S("EmpName", 41), D("TrxDt"), S("State", 2)},
                 {index("EmpName", {"EmpName"}), index("TrxDt", {"TrxDt"}), index("State", {"State"})}});
    t.push_back({"wrkQBPI",
                 {S("PayrollItem", 31), S("Type", 25), S("Amount", 30), S("Limit", 30), S("State", 10),
                  S("TaxTrack", 25), S("AccountId", 20)},
                 {index("TaxTrack", {"TaxTrack"})}});
    // The W-2 codes the clerk gave payroll items ("I") and employees ("E").
    // Overtime "W": a TT item that pays the whole overtime at time and a half.
    t.push_back({"wrkW2Codes", {S("Kind", 1), S("Name", 41), S("Box12", 2), S("Occupation", 7), S("Overtime", 1)}, {}});
    {
        Fields f = {I("EmpKey"), S("LoadType", 1)};
        addCurrencies(f, {"FedWages", "FedTax", "SSWages", "SSTax", "McareWages", "McareTax", "SSTips", "AEIC",
                          "DepCare", "k401", "b403", "k408", "b457", "c501", "Sec457", "NQPD", "TermLife", "Simple"});
        add(f, {B("RetirePlan"), B("Statutory"), B("ThirdParty"), S("Box14", 100)});
        addCurrencies(
            f, {"MovExp", "HealthSavings", "NTSP", "Roth401k", "Roth403b", "a409", "AllocTips", "MedSav", "Simple2",
                "Adoption", "HIRE", "HealthCoverage", "SmallEmpHealth", "PerDiem", "QualEquity", "AggDefer"});
        f.push_back(B("ChgRec"));
        t.push_back({"wrkW2Edit", f, {empKeyIndex()}});
    }
    t.push_back({"zCalcTotals",
                 {F("dAmt"), C("TTLWages"), C("TTLExcess"), C("TTLTaxable"), C("TaxDue"), C("TtlWithHold"),
                  C("CAWages"), S("ChkDigit", 30)},
                 {}});
    {
        Fields f;
        addNumbered(f, "Param", 1, 30, FieldType::String, 30);
        t.push_back({"zParams", f, {}});
    }
    return t;
}

std::string_view unbracketed(std::string_view name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    return name;
}

bool sameName(std::string_view a, std::string_view b) {
    a = unbracketed(a);
    b = unbracketed(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Looked up for every row some writers check, so without copying a name.
const TableDef* find(std::string_view name) {
    for (const auto& d : allTableDefs())
        if (sameName(d.name, name)) return &d;
    return nullptr;
}

}  // namespace

const std::vector<db::TableDef>& allTableDefs() {
    static const std::vector<db::TableDef> defs = build();
    return defs;
}

const db::TableDef& tableDef(std::string_view name) {
    if (const TableDef* d = find(name)) return *d;
    throw std::out_of_range("No table " + std::string(name) + " in the database");
}

bool isDatabaseTable(std::string_view name) { return find(name) != nullptr; }

}  // namespace taxloom
