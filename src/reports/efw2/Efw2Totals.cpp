// The RT (total), RU (total optional) and RF (final) records of an EFW2 file.
#include <string>

#include "platform/db/Query.h"
#include "reports/efw2/Efw2Fill.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/efw2/Efw2Sources.h"

namespace taxloom {

using efw2::RecordRow;

namespace {

// Sums of the cents each record shows: every amount is rounded to cents
// row by row, exactly as the record field writes it, then added exactly.
std::string centsSum(const char* column, const char* alias) {
    return std::string("sum(money_cents(") + column + ")) AS " + alias;
}

// The RW money columns summed by the RT record, over the RW records' own source.
std::string rtSumsSql(bool massachusetts) {
    std::string sql = "SELECT ";
    const char* cols[][2] = {{"r.FedWages", "FedWages"},
                             {"r.FedTax", "FedTax"},
                             {"r.SSWages", "SSWages"},
                             {"r.SSTax", "SSTax"},
                             {"r.McareWages", "McareWages"},
                             {"r.McareTax", "McareTax"},
                             {"r.SSTips", "SSTips"},
                             {"r.DepCare", "DepCare"},
                             {"r.k401", "k401"},
                             {"r.b403", "b403"},
                             {"r.k408", "k408"},
                             {"r.b457", "b457"},
                             {"r.c501", "c501"},
                             {"r.Sec457", "Sec457"},
                             {"r.NQPD", "NQPD"},
                             {"r.HealthSavings", "HealthSavings"},
                             {"r.TermLife", "TermLife"},
                             {"r.Roth401k", "Roth401k"},
                             {"r.Roth403b", "Roth403b"},
                             {"r.HealthCoverage", "HealthCoverage"},
                             {"r.SmallEmpHealth", "SmallEmpHealth"}};
    bool first = true;
    for (const auto& c : cols) {
        sql += (first ? "" : ",\n ") + centsSum(c[0], c[1]);
        first = false;
    }
    if (massachusetts) {
        // The employees with a Massachusetts state row, with their
        // Massachusetts wages and tax.
        sql += ",\n " + centsSum("s.TaxWages", "StateWage") + ",\n " + centsSum("s.IncomeTax", "StateTax");
        sql += "\nFROM (" + std::string(efw2::kRWSource) +
               ") r\nJOIN [W2-RS] s ON s.EmpKey = r.EmpKey\nWHERE s.State = 'MA'";
    } else {
        sql += "\nFROM (" + std::string(efw2::kRWSource) + ") r";
    }
    return sql;
}

// A sum of cents as an amount; an empty sum counts as 0.
LayoutValue sumOf(const db::Row& row, std::string_view name) {
    return LayoutValue(Currency::fromCents(row[name].asInt()));
}

// The Pennsylvania totals at the end of RT and RF: the RS count and the
// state wage and tax totals of the W-2 build.
std::string pennsylvaniaTotals(const Efw2Context& ctx) {
    return FormatLayoutField(ctx.counts.RSRecordCount, "n", 7) + FormatLayoutField(ctx.W2StateWagesTotal, "c", 15) +
           FormatLayoutField(ctx.W2StateTaxTotal, "c", 15);
}

}  // namespace

void FillMMREFRT(const Efw2Context& ctx, std::string_view target, int reportId) {
    const bool ma = target == "MA";
    db::Database::Transaction tx(ctx.db);
    db::Query q(ctx.db);
    q.setSql(rtSumsSql(ma)).open();
    const db::Row& t = q.current();
    const int count = reportId == 41 ? ctx.counts.RSRecordCount : ctx.counts.RWRecordCount;

    RecordRow r(ctx.db, "MMREF-RT");
    r.asIs("RecID", "RT");
    r.field("NoRWRec", count, "n");
    r.field("FedWages", sumOf(t, ma ? "StateWage" : "FedWages"), "c");
    r.field("FedTax", sumOf(t, ma ? "StateTax" : "FedTax"), "c");
    r.field("SSWages", sumOf(t, "SSWages"), "c");
    r.field("SSTax", sumOf(t, "SSTax"), "c");
    r.field("McareWages", sumOf(t, "McareWages"), "c");
    r.field("McareTax", sumOf(t, "McareTax"), "c");
    if (ma) r.zeros("SSTips", "c");
    else r.field("SSTips", sumOf(t, "SSTips"), "c");
    if (ma) r.field("EarnedIncome", sumOf(t, "FedWages"), "c");
    else r.blank("EarnedIncome");
    r.field("DependentCare", sumOf(t, "DepCare"), "c");
    r.field("Comp401K", sumOf(t, "k401"), "c");
    r.field("Comp403b", sumOf(t, "b403"), "c");
    r.field("Comp408k", sumOf(t, "k408"), "c");
    r.field("Comp457b", sumOf(t, "b457"), "c");
    r.field("Comp501c", sumOf(t, "c501"), "c");
    r.blank("CombatPay");
    r.field("Distrib457", sumOf(t, "Sec457"), "c");
    r.field("Blank1", sumOf(t, "HealthSavings"), "c");
    r.field("DistribNot457", sumOf(t, "NQPD"), "c");
    r.zeros("NonTaxCombat");
    if (ma) r.zeros("CostEmpHealth", "c");
    else r.field("CostEmpHealth", sumOf(t, "HealthCoverage"), "c");
    r.field("EmpLife", sumOf(t, "TermLife"), "c");
    r.zeros("ThirdParty");
    r.zeros("Stock");
    r.zeros("Def409a");
    r.field("Roth401k", sumOf(t, "Roth401k"), "c");
    r.field("Roth403b", sumOf(t, "Roth403b"), "c");
    if (ma) r.zeros("SmallEmpHealth", "c");
    else r.field("SmallEmpHealth", sumOf(t, "SmallEmpHealth"), "c");
    if (target == "PA") r.field("Blank3", pennsylvaniaTotals(ctx), "r");
    else r.blank("Blank3");
    r.post();
    tx.commit();
}

void FillMMREFRU(const Efw2Context& ctx) {
    const bool codes2026 = Efw2HasCodesOf2026(ctx.taxYear);
    db::Database::Transaction tx(ctx.db);
    db::Query q(ctx.db);
    q.setSql("SELECT " + centsSum("AllocTips", "AllocTips") + ", " + centsSum("Simple", "Simple") + ", " +
             centsSum("MedSav", "MedSav") + ", " + centsSum("Adoption", "Adoption") + ", " +
             centsSum("QualEquity", "QualEquity") + ", " + centsSum("AggDefer", "AggDefer") +
             (codes2026 ? ", " + centsSum("Sec128", "Sec128") + ", " + centsSum("CashTips", "CashTips") + ", " +
                              centsSum("QualOvertime", "QualOvertime")
                        : std::string()) +
             "\nFROM (" + (codes2026 ? efw2::kROSource2026 : efw2::kROSource) + ")")
        .open();
    const db::Row& u = q.current();

    RecordRow r(ctx.db, "MMREF-RU");
    r.asIs("RecId", "RU");
    r.field("NoRORec", ctx.counts.RORecordCount, "n");
    r.field("AllocTips", sumOf(u, "AllocTips"), "c");
    r.zeros("UncolTips");
    r.field("MedAcct", sumOf(u, "MedSav"), "c");
    r.field("RetireAcct", sumOf(u, "Simple"), "c");
    r.field("AdoptionExp", sumOf(u, "Adoption"), "c");
    r.zeros("UncolSSLifeIns");
    r.zeros("UncolMcareLifeIns");
    r.zeros("Inc409A");
    r.blank("HIREExempt");
    r.zeros("Roth457", "c");
    r.field("QualEquity", sumOf(u, "QualEquity"), "c");
    r.field("AggDefer", sumOf(u, "AggDefer"), "c");
    for (const char* c : {"MedicaidWaiver", "UncolSSTips", "UncolMcareTips", "NonTaxSickPay", "ParachuteTax",
                          "BusExpense", "MovingExp"})
        codes2026 ? r.zeros(c, "c") : r.blank(c);
    if (codes2026) {
        r.field("Sec128", sumOf(u, "Sec128"), "c");
        r.field("CashTips", sumOf(u, "CashTips"), "c");
        r.field("QualOvertime", sumOf(u, "QualOvertime"), "c");
    } else {
        for (const char* c : {"Sec128", "CashTips", "QualOvertime"}) r.blank(c);
    }
    r.blank("Blank1");
    for (const char* c :
         {"PRTaxWages", "PRComm", "PRAllow", "PRTips", "PRTtlWages", "PRTax", "RetireFund", "ISWages", "ISTax"})
        r.zeros(c);
    r.blank("Blank2");
    r.post();
    tx.commit();
}

void FillMMREFRF(const Efw2Context& ctx, std::string_view target, int reportId) {
    db::Database::Transaction tx(ctx.db);
    RecordRow r(ctx.db, "MMREF-RF");
    r.asIs("RecId", "RF");
    if (reportId == 41) {
        // The South Carolina final record counts the RS records in positions 3 to 9.
        const std::string seven = FormatLayoutField(ctx.counts.RSRecordCount, "n", 7);
        r.asIs("Blank1", seven.substr(0, 5));
        r.asIs("NoRWRec", seven.substr(5, 2) + efw2::repeat('_', 7));
    } else {
        r.blank("Blank1");
        r.field("NoRWRec", ctx.counts.RWRecordCount, "n");
    }
    r.blank("Blank2");
    if (target == "PA") r.field("Blank3", pennsylvaniaTotals(ctx), "r");
    else r.blank("Blank3");
    r.post();
    tx.commit();
}

}  // namespace taxloom
