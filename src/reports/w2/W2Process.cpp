// The W-2 Process and the EFW2 branch of the unemployment export.
#include "reports/w2/W2Process.h"

#include <exception>
#include <stdexcept>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "platform/db/Query.h"
#include "reports/efw2/Efw2File.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/efw2/W2RecordTables.h"
#include "reports/w2/W2DataBuild.h"
#include "reports/w2/W2ItemCodes.h"
#include "reports/file/RequiredValues.h"
#include "session/TypedValues.h"

namespace taxloom {

namespace {

constexpr int kNewHampshire = 31;

void step(ReportSession& b, ProgressSteps& progress, const std::string& status) {
    b.ShowStatus(status);
    progress.advance();
}

Currency currencyOf(const std::string& text) { return Currency::parse(text).value_or(Currency{}); }

// The state record values of the unemployment export.
Efw2StateArgs exportStateArgs(const ReportSession& b, const std::string& taxYear, const std::string& period,
                              const std::string& target) {
    Efw2StateArgs a;
    a.ReportId = b.CurrentReport;
    a.StateNumCode = b.StateNumCode;
    a.TaxEntityCode = b.TaxEntityCode;
    a.Period = period;
    a.StateAccountNo = b.StateAccountNo;
    a.Target = target;
    a.StateControl = b.GetParamValue("State Control/County No.");
    a.TaxYear = taxYear;
    a.SubmitterEIN = b.submitter.SubmitterEIN;  // the settings file's, not the row's
    return a;
}

// Whether any wage record lacks a first name, a last name or an SSN: the
// column holds nothing but its blank positions. An SSN that is not nine
// digits counts as missing too, and so does one whose dashes show that it
// was not a Social Security number as written (such as "495-085-202", the
// first nine digits of a longer number): the record would carry another
// person's number.
bool wageRecordLacksNameOrSsn(db::Database& db) {
    return db::scalar(db, R"(SELECT count(*)
FROM [MMREF-RW] AS r
LEFT JOIN Employee AS e ON e.nKey = r.EmpKey
WHERE replace(ifnull(r.FirstName, ''), '_', '') = ''
   OR replace(ifnull(r.LastName, ''), '_', '') = ''
   OR ifnull(r.SSN, '') NOT GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]'
   OR (instr(ifnull(e.sSSAN, ''), '-') > 0
       AND trim(e.sSSAN) NOT GLOB '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]'))")
               .asInt() > 0;
}

// A box whose lines net below 0 cannot go on a W-2: the amounts are written
// without a sign, so it would read as a payment.
std::string negativeBoxesMessage(const std::vector<W2NegativeBox>& boxes) {
    std::string text =
        "The W-2 data cannot be processed: a correction or reversal is larger than the amounts it corrects, and "
        "these boxes come out below zero. Correct the payroll and load it again.";
    return text + NegativeBoxLines(boxes);
}

}  // namespace

void ProcessW2Data(ReportSession& b) {
    BusyCursor cursor(b.ui);

    const std::string taxYear = b.GetParamValue("Tax Year");
    const std::string target = b.GetParamValue("W2 File");

    b.W2Processed = false;
    const int savedRSRecordCount = b.RSRecordCount;
    // The employees' data and the eight record kinds.
    ProgressSteps progress(b.ui, 9);
    try {
        // The W-2 tables and every record table are built in one
        // transaction: a failure or a kill part-way leaves all of them as
        // they were, never the wage rows of this run beside the totals of
        // the last.
        db::Database::Transaction tx(b.dbMain);

        step(b, progress, "Processing W2 Data - Getting employee data...");
        // Boxes 3 and 7 are capped at the Social Security wage base of the
        // tax year filed.
        if (const std::string refusal = TaxYearRefusal(100, taxYear); !refusal.empty())
            throw std::runtime_error(refusal);
        const std::string wageBase = SSWageBaseOfYear(*years::YearOf(taxYear));
        // The codes the clerk gave this employer's items and employees.
        LoadW2CodesOfEmployer(b.dbMain, b.iniPath(), b.employer.EmployerFedId);
        const W2BuildTotals totals = BuildW2Data(b.dbMain, "1/1/" + taxYear, "12/31/" + taxYear, target, wageBase);
        if (!totals.NegativeBoxes.empty()) throw std::runtime_error(negativeBoxesMessage(totals.NegativeBoxes));

        W2RecordFill fill;
        fill.submitter = SubmitterArgsFromRows(b.veRpt, "");
        fill.employer = EmployerArgsFromRows(b.veRpt);
        fill.Target = target;
        fill.TaxYear = taxYear;
        fill.Period = "12" + taxYear;
        fill.StateControl = b.GetParamValue("State Control/County No.");
        fill.StateWagesTotal = currencyOf(totals.W2StateWagesTotal);
        fill.StateTaxTotal = currencyOf(totals.W2StateTaxTotal);
        fill.onStep = [&](std::string_view kind) {
            // The state step reads as it does in the unemployment export.
            step(b, progress,
                 (kind == "RS" ? "Processing - EFW2C-" : "Processing W2 Data - EFW2C-") + std::string(kind));
        };
        b.RSRecordCount = FillW2RecordTables(b, fill).RSRecordCount;
        tx.commit();
    } catch (...) {
        // The tables hold the last complete Process, which is not what the
        // user asked for now: nothing that would print or file it stays on.
        b.RSRecordCount = savedRSRecordCount;
        b.ShowStatus("");
        throw;
    }

    progress.finish();
    b.ShowStatus("W2 processing complete");
    b.W2Processed = true;

    if (wageRecordLacksNameOrSsn(b.dbMain))
        b.ui.showMessage(MessageKind::Warning,
                         "One or more employees are missing their first or last names or their SSN. This needs to "
                         "corrected for the file to be accepted. Run the Social Security Summary report to see what "
                         "employees have issues.");

    // SSA asks for a Treasury tipped occupation code (box 14b) beside cash
    // tips reported to the employer (box 12 TP).
    if (const auto year = years::YearOf(taxYear); year && Efw2HasCodesOf2026(*year)) {
        db::Query q(b.dbMain);
        q.setSql(R"(SELECT e.sName
FROM [W2-RW] AS w
JOIN Employee AS e ON e.nKey = w.EmpKey
WHERE ifnull(w.CashTips, 0) <> 0 AND trim(ifnull(w.TipOcc, '')) = ''
ORDER BY e.sName)");
        q.open();
        std::string names;
        for (const auto& r : q.rows()) names += "\n" + r.at(0).asString();
        if (!names.empty())
            b.ui.showMessage(MessageKind::Warning,
                             "These employees have cash tips reported to the employer (box 12 TP) but no Treasury "
                             "tipped occupation code (box 14b), which SSA asks for beside TP. Give their tips items "
                             "or the employees a code on the \"2026 Codes\" page of the W2 Edit window and Process "
                             "again:" +
                                 names);
    }
}

QuarterExportStep& IcesaUnemploymentExport() {
    static QuarterExportStep branch;
    return branch;
}

bool ExportUnemploymentFile(ReportSession& b, const QuarterRequest& chosen) {
    if (b.UseEFW2Format) {
        const std::string notify = b.GetParamValue("Preferred Notification");
        // The period is that of the quarter processed: the year typed for the
        // Process. The "Tax Year" row of the Missouri and Mississippi grids
        // starts as the current calendar year and says nothing about the
        // quarter, so it serves only when no year was typed.
        const std::string processedYear = Trim(chosen.year);
        const std::string taxYear = processedYear.empty() ? b.GetParamValue("Tax Year") : processedYear;
        const int quarter = chosen.quarter;
        if (quarter < 1 || quarter > 4) {
            b.ui.showMessage(MessageKind::Error, "You must select a quarter!");
            return false;
        }
        static const char* const lastMonth[] = {"03", "06", "09", "12"};
        const std::string period = lastMonth[quarter - 1] + taxYear;

        Efw2Counts counts;
        Efw2Context ctx{b.dbMain, b.veRpt, b.submitter, b.employer, counts};

        BusyCursor cursor(b.ui);
        const int savedRSRecordCount = b.RSRecordCount;
        ProgressSteps progress(b.ui, b.CurrentReport == kNewHampshire ? 4 : 1);
        try {
            // All the record tables or none: a failure leaves them as they were.
            db::Database::Transaction tx(b.dbMain);
            ClearMMREFTables(b.dbMain);
            if (b.CurrentReport == kNewHampshire) {
                step(b, progress, "Processing - EFW2C-RA");
                b.LoadCompanyInfo();
                Efw2SubmitterArgs ra = SubmitterArgsFromRows(b.veRpt, notify);
                ra.UserId = b.GetParamValue("Account No.");
                // The file's identification, refused by where it is typed
                // (the record tables take blanks: a restore refills them).
                RequiredRow(ra.SubmitterEIN, "Submitter EIN");
                Required(b.submitter, &SubmitterValues::SubmitterCompany);
                Required(b.employer, &EmployerValues::EmployerFedId);
                Required(b.employer, &EmployerValues::EmployerLegalName);
                FillMMREFRA(ctx, ra);
                step(b, progress, "Processing - EFW2C-RE");
                Efw2EmployerArgs re = EmployerArgsFromRows(b.veRpt);
                re.TaxYear = taxYear;
                FillMMREFRE(ctx, re);
                step(b, progress, "Processing - EFW2C-RS");
                FillMMREFRS(ctx, exportStateArgs(b, taxYear, period, "NH"));
                b.RSRecordCount = counts.RSRecordCount;
                step(b, progress, "Processing - EFW2C-RF");
                FillMMREFRF(ctx, b.GetParamValue("W2 File"), b.CurrentReport);
            } else {
                // Missouri and Mississippi: the RS records alone. Their grids
                // have no "W2 File" row; the state fill applies Missouri's own
                // rules for report 25 all the same.
                step(b, progress, "Processing - EFW2C-RS");
                FillMMREFRS(ctx, exportStateArgs(b, taxYear, period, b.GetParamValue("W2 File")));
                b.RSRecordCount = counts.RSRecordCount;
            }
            tx.commit();
        } catch (const std::exception& e) {
            b.RSRecordCount = savedRSRecordCount;
            b.ShowStatus("");
            b.ui.showMessage(MessageKind::Error,
                             std::string("There was an error building the unemployment file:\n") + e.what());
            return false;
        }
        progress.finish();
        b.ShowStatus("Processing complete");
        return true;
    }
    if (b.UseICESAFormat) {
        if (auto& icesa = IcesaUnemploymentExport()) return icesa(b, chosen);
        b.ui.showMessage(MessageKind::Information,
                         "The ICESA file export is not part of this build of " +
                             (b.version.AppCaption.empty() ? std::string("Taxloom") : b.version.AppCaption) + ".");
        return false;
    }
    // Neither flag: the Build File window writes the comma-separated export.
    return true;
}

}  // namespace taxloom
