#pragma once
// The EFW2 record tables of the W-2 file and of the EFW2-based state UI
// files: one table per record kind ([MMREF-RA] submitter, [MMREF-RE]
// employer, [MMREF-RW] and [MMREF-RO] employee, [MMREF-RS] state,
// [MMREF-RT] and [MMREF-RU] totals, [MMREF-RF] final). A row holds one
// 512-character record as fixed-width text columns, every blank position
// held as "_"; [MMREF-RW], [MMREF-RO] and [MMREF-RS] begin with the
// employee key, which is not part of the record. The filing file later
// writes each row's columns one after another as one line.
//
// Every fill appends; none empties its table (ClearMMREFTables does). A fill
// runs in one transaction: when it fails, its table is left as it was and
// the error reaches the caller. Values from outside (parameter rows,
// submitter and employer values, account numbers, tax years) only ever go
// to the formatters or to bound parameters, never into statement text.
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "platform/money/Currency.h"
#include "session/ParamGrid.h"
#include "session/ReportSession.h"

namespace taxloom {

// The report number of the W-2. The W-2 file's records are always built as
// for this report, whichever report the main window has selected.
inline constexpr int kW2ReportId = 100;

// Record counts of the last RW, RO and RS fills of one build; the total and
// final records read them, so they run after those fills.
struct Efw2Counts {
    int RWRecordCount = 0;
    int RORecordCount = 0;
    int RSRecordCount = 0;
};

// What the fills read besides their arguments.
struct Efw2Context {
    db::Database& db;
    // The main window's parameter grid, read by caption (GetParamValue).
    const ParamGrid& veRpt;
    // RA company block (SubmitterCompany, addresses, ZIP).
    const SubmitterValues& submitter;
    // RE employer block; EmployerFedId also in the Alabama RS account number.
    // Callers run LoadCompanyInfo first.
    const EmployerValues& employer;
    Efw2Counts& counts;
    // The grid the row "IN TID Location" comes from: the archive window's
    // grid while a restore refills the tables; veRpt when null.
    const ParamGrid* tidLocationGrid = nullptr;
    // The Pennsylvania state wage and tax totals of the last W-2 data build
    // (RT and RF of a "PA" file).
    Currency W2StateWagesTotal{};
    Currency W2StateTaxTotal{};
    // The tax year filed: from 2026 the records take the layout of that
    // year (Efw2HasCodesOf2026); 0 or an earlier year, the layout before it.
    int taxYear = 0;
};

// The first tax year of the EFW2 layout with the RE signature PIN, the RW
// tipped occupation codes and the RO and RU fields of codes A and B apart,
// II, J, K, L, P, TA, TP and TT.
inline constexpr int kFirstEfw2YearOf2026Layout = 2026;
inline bool Efw2HasCodesOf2026(int taxYear) { return taxYear >= kFirstEfw2YearOf2026Layout; }

// Whether a text is an employer signature PIN as SSA issues it:
// "S-" six digits "-" and a check digit by the Luhn algorithm over the six
// ("S-123456-6").
bool IsEmployerSignaturePin(std::string_view pin);

// The values passed to FillMMREFRA: the RA contact block, its identifiers
// and codes. The company and submitter blocks are read by the fill itself.
struct Efw2SubmitterArgs {
    std::string SubmitterEIN{};  // "Submitter EIN" (dash removed by the field format)
    std::string UserId{};        // "SSA BSO User ID"
    std::string ContactName{};
    std::string ContactPhone{};
    std::string ContactPhoneExt{};
    std::string ContactEmail{};  // kept as typed, letter case included
    std::string ContactFax{};
    std::string NotifyCode{};  // "" from the W-2 Process
    std::string PreparerCode{};
};

// The values passed to FillMMREFRE.
struct Efw2EmployerArgs {
    std::string TaxYear{};
    std::string TerminatingBusiness{};
    std::string OtherEIN = " ";
    std::string EmploymentCode{};
    std::string KindOfEmployer{};
};

// The values passed to FillMMREFRS.
struct Efw2StateArgs {
    // Selects the source: 100 the W-2 state rows, 2, 4, 10, 11, 25, 26, 31,
    // 41, 46 the quarter's UI lines (Page2); any other number gives no record.
    int ReportId = kW2ReportId;
    std::string StateNumCode{};
    std::string TaxEntityCode{};
    std::string Period{};  // last month of the period (two digits) and the tax year
    std::string StateAccountNo{};
    std::string Target{};        // the "W2 File" value: "Social Security" or a state code
    std::string StateControl{};  // "State Control/County No."
    std::string TaxYear{};
    std::string SubmitterEIN{};
};

// Empties the eight record tables, RA to RF, in one batch.
void ClearMMREFTables(db::Database& db);

// Appends the one RA (submitter) record.
void FillMMREFRA(const Efw2Context& ctx, const Efw2SubmitterArgs& args);
// Appends the one RE (employer) record.
void FillMMREFRE(const Efw2Context& ctx, const Efw2EmployerArgs& args);
// Appends one RW record per employee with a [W2-RW] row; sets and returns
// ctx.counts.RWRecordCount.
int FillMMREFRW(const Efw2Context& ctx);
// Appends one RO record per [W2-RO] row; sets and returns
// ctx.counts.RORecordCount.
int FillMMREFRO(const Efw2Context& ctx);
// Appends the RS (state) records of the source that args.ReportId selects,
// with the variations of the target state; sets and returns
// ctx.counts.RSRecordCount (the main window keeps it as RSRecordCount).
int FillMMREFRS(const Efw2Context& ctx, const Efw2StateArgs& args);
// Appends the RT record: the count and money totals of the RW records
// (report 41 counts the RS records). Each total is the sum of the cents
// written into the RW records, so the file's totals always add up.
void FillMMREFRT(const Efw2Context& ctx, std::string_view target, int reportId = kW2ReportId);
// Appends the RU record: the count and totals of the RO records.
void FillMMREFRU(const Efw2Context& ctx);
// Appends the RF record with the count of RW records (report 41: of RS).
void FillMMREFRF(const Efw2Context& ctx, std::string_view target, int reportId = kW2ReportId);

// The two-digit numeric code of the EFW2 state records for the 50 states,
// the District of Columbia and Puerto Rico ("01" for "AL" ... "72" for
// "PR"); empty for any other text.
std::string Efw2StateFipsCode(std::string_view stateCode);

}  // namespace taxloom
