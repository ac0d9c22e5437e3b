// The W-2 file's record tables from the W-2 rows.
#include "reports/efw2/W2RecordTables.h"

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "platform/db/Query.h"

namespace taxloom {

namespace {

void step(const W2RecordFill& f, std::string_view kind) {
    if (f.onStep) f.onStep(kind);
}

// Only the tables about to be filled are emptied: a fill without RA and RE
// keeps the submitter and employer records it does not rebuild.
void clearFilledTables(db::Database& db, bool submitter, bool employer) {
    if (submitter) db::execSql(db, "DELETE FROM [MMREF-RA]");
    if (employer) db::execSql(db, "DELETE FROM [MMREF-RE]");
    db::execSql(db, R"(DELETE FROM [MMREF-RW];
DELETE FROM [MMREF-RO];
DELETE FROM [MMREF-RS];
DELETE FROM [MMREF-RT];
DELETE FROM [MMREF-RU];
DELETE FROM [MMREF-RF])");
}

Currency stateSum(db::Database& db, const char* sql, const std::string& target) {
    return VarNumberOrZero(db::scalar(db, sql, {target})).asCurrency();
}

}  // namespace

Efw2SubmitterArgs SubmitterArgsFromRows(const ParamGrid& grid, std::string notifyCode) {
    Efw2SubmitterArgs a;
    a.SubmitterEIN = GetParamValue(grid, "Submitter EIN");
    a.UserId = GetParamValue(grid, "SSA BSO User ID");
    a.ContactName = GetParamValue(grid, "Contact Name");
    a.ContactPhone = GetParamValue(grid, "Contact Phone");
    a.ContactPhoneExt = GetParamValue(grid, "Contact Phone Ext.");
    a.ContactEmail = GetParamValue(grid, "Contact E-mail");
    a.ContactFax = GetParamValue(grid, "Contact Fax");
    a.NotifyCode = std::move(notifyCode);
    a.PreparerCode = GetParamValue(grid, "Preparer Code");
    return a;
}

Efw2EmployerArgs EmployerArgsFromRows(const ParamGrid& grid) {
    Efw2EmployerArgs a;
    a.TaxYear = GetParamValue(grid, "Tax Year");
    a.TerminatingBusiness = GetParamValue(grid, "Terminating Business");
    a.EmploymentCode = GetParamValue(grid, "Employment Code");
    a.KindOfEmployer = GetParamValue(grid, "Kind of Employer");
    return a;
}

Efw2Counts FillW2RecordTables(ReportSession& b, const W2RecordFill& f) {
    db::Database& db = b.dbMain;
    b.LoadCompanyInfo();
    clearFilledTables(db, f.submitter.has_value(), f.employer.has_value());

    Efw2Counts counts;
    Efw2Context ctx{db, b.veRpt, b.submitter, b.employer, counts};
    ctx.tidLocationGrid = f.tidLocationGrid;
    if (const auto year = years::YearOf(f.TaxYear)) ctx.taxYear = *year;
    // A state target's totals are those of its own state lines, as the W-2
    // data build leaves them for a state file.
    const bool stateTarget = f.Target.size() == 2;
    ctx.W2StateWagesTotal = f.StateWagesTotal ? *f.StateWagesTotal
                            : stateTarget ? stateSum(db, "SELECT sum(TaxWages) FROM [W2-RS] WHERE State = ?", f.Target)
                                          : Currency{};
    ctx.W2StateTaxTotal = f.StateTaxTotal ? *f.StateTaxTotal
                          : stateTarget   ? stateSum(db, "SELECT sum(IncomeTax) FROM [W2-RS] WHERE State = ?", f.Target)
                                          : Currency{};

    if (f.submitter) {
        step(f, "RA");
        FillMMREFRA(ctx, *f.submitter);
    }
    if (f.employer) {
        step(f, "RE");
        FillMMREFRE(ctx, *f.employer);
    }
    step(f, "RW");
    FillMMREFRW(ctx);
    step(f, "RO");
    FillMMREFRO(ctx);
    step(f, "RS");
    Efw2StateArgs rs;
    rs.ReportId = kW2ReportId;
    rs.StateNumCode = b.StateNumCode;
    rs.TaxEntityCode = b.TaxEntityCode;
    rs.Period = f.Period;
    rs.StateAccountNo = b.StateAccountNo;
    rs.Target = f.Target;
    rs.StateControl = f.StateControl;
    rs.TaxYear = f.TaxYear;
    rs.SubmitterEIN = b.submitter.SubmitterEIN;  // the settings file's, not the grid's
    FillMMREFRS(ctx, rs);
    step(f, "RT");
    FillMMREFRT(ctx, f.Target, kW2ReportId);
    step(f, "RU");
    FillMMREFRU(ctx);
    step(f, "RF");
    FillMMREFRF(ctx, f.Target, kW2ReportId);
    return counts;
}

}  // namespace taxloom
