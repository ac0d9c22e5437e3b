#pragma once
// The ICESA record tables of the quarterly UI wage files of Kansas,
// Massachusetts and Texas, which file plain ICESA records without a builder
// of their own: [ICESA-A] transmitter, [ICESA-B] authorization, [ICESA-E]
// employer, [ICESA-S] employee wages (one row per employee), [ICESA-T]
// employer totals and [ICESA-F] final. A row holds one 275-character record
// as fixed-width text columns, every blank position held as "_"; the Build
// File window joins the columns of a row into one line.
//
// Each fill empties its table and writes its row or rows in one transaction:
// when it fails, the error reaches the caller. The export driver then
// empties all six tables, so that no half-built file can be written.
// Outside values (parameter rows, employer values, account numbers) only
// ever reach the formatters or bound parameters.
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "reports/quarterly/QuarterlyUI.h"
#include "session/ReportSession.h"

namespace taxloom {

// The report numbers that file through the ICESA record tables.
inline constexpr int kIcesaKansas = 17;
inline constexpr int kIcesaMassachusetts = 20;
inline constexpr int kIcesaTexas = 44;

// A value that cannot become its ICESA field: a money text that is not a
// number, a tax rate the six-position rate field cannot hold, no quarter.
class IcesaFillError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two-digit state code of the records: "20" Kansas, "25" Massachusetts,
// "48" Texas; empty for any other report.
std::string IcesaStateCode(int report);

// The ZIP extension field of the A, B and E records: blanks when the
// extension has fewer than 2 characters, else "-" and the extension in four
// text positions; `kansasEmployer` gives the extension zero-filled to five
// digits (the Kansas E record).
std::string IcesaZipExtension(const std::string& zip, bool kansasEmployer = false);

// The tax rate field of the T record: the rate rounded to four decimals and
// written ".00000" (0.027 gives ".02700"). Throws IcesaFillError for a rate
// of 1 or more or below 0, which six positions cannot hold.
std::string IcesaTaxRateText(const std::string& rate);

// Empties the six tables.
void ClearICESATables(db::Database& db);

void FillICESAA(ReportSession& session, const QuarterRequest& quarter, const std::string& contactName,
                const std::string& contactPhone, const std::string& suffixCode, const std::string& contactTitle);
// Neither value reaches the record.
void FillICESAB(ReportSession& session, const QuarterRequest& quarter, const std::string& filingType,
                const std::string& contactName);
// The plant number does not reach the record.
void FillICESAE(ReportSession& session, const QuarterRequest& quarter, const std::string& stateAccountNo,
                const std::string& employmentCode, const std::string& taxType, const std::string& plantNo);
// One row per UITR employee with wages above 0 in the quarter chosen, by
// last and first name, after the month marks of the quarter are set; the
// records carry StateAccountNo. Returns the number of rows.
int FillICESAS(ReportSession& session, const QuarterRequest& quarter, const std::string& stateAccountNo,
               const std::string& wagePlanCode);
// The five money values are texts of amounts ("0", "12.50").
void FillICESAT(ReportSession& session, const QuarterRequest& quarter, const std::string& countyCode,
                const std::string& outsideCounty, const std::string& underpayment, const std::string& interest,
                const std::string& penalty, const std::string& credit, const std::string& paymentDue);
void FillICESAF(ReportSession& session, const QuarterRequest& quarter);

// The ICESA branch of the Export of Kansas, Massachusetts and Texas: reads
// the report's rows and runs the six fills with their status texts for the
// quarter processed. On failure (no quarter chosen among them) the tables
// are emptied, the error is shown and false returned.
bool ExportIcesaUnemploymentFile(ReportSession& session, const QuarterRequest& quarter);

// The lines of the ICESA file in file order (A, B, E, every S, T, F; Kansas
// without T and F), each 275 characters without line end, "_" written as a
// blank. Throws std::runtime_error when a record is missing or of another
// length; nothing is passed on for a missing record.
using IcesaLineSink = std::function<void(std::string_view line, std::string_view what)>;
int WriteIcesaFile(db::Database& db, int report, const IcesaLineSink& sink,
                   const std::function<void(const std::string&)>& progress = {});

// Sets IcesaUnemploymentExport() and the ICESA assembler of the Build File
// writer. Idempotent.
void RegisterIcesaExport();

}  // namespace taxloom
