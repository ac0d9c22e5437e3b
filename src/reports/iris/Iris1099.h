#pragma once
// The 1099 road of the tax years filed through IRIS (from 2026; FIRE stays
// for 2025 and earlier):
//
//   Process  checks the returns of the chosen form (amounts, TINs, names,
//            addresses) and shows the form, its recipients and totals; it
//            asks for no e-file identity, so the 1099 forms and Summary
//            print without one.
//   Export   asks for the transmitter's identities (Transmitter TIN, TCC,
//            IRIS Software ID, contact, the submitter's company and
//            address), each refused by the name of its row or box, builds
//            the A2A XML and the Taxpayer Portal CSV files of the same
//            returns into wrkFileOut, checks both, and the Build File window
//            writes them: the XML at the path chosen, the CSV files beside
//            it ("<name>-portal-1.csv", ...).
#include <filesystem>
#include <string>
#include <vector>

#include "reports/fire/Fire1099.h"
#include "reports/iris/IrisXml.h"

namespace taxloom {

class ReportSession;

// Whether the session's 1099 "Tax Year" is filed through IRIS.
bool Is1099IrisYear(const ReportSession& session);

// Process of an IRIS year: ok, with the returns' totals, when the chosen
// form has returns to file; otherwise the reason was shown and the records
// are Gone. Asks whether the payees under the year's threshold are filed
// and keeps the answer in session.File1099UnderThreshold.
Built1099 Process1099IrisReturns(ReportSession& session);

// The transmitter of the session's 1099 rows and Submitter window; throws
// MissingValueError naming the row or box of a value missing, IrisError for
// one that is not of its kind.
IrisTransmitter IrisTransmitterOf(ReportSession& session);

// The Export step of the 1099: for an IRIS year the IRIS files into
// wrkFileOut, for a FIRE year the FIRE records again with the transmitter's
// identities required (without a payee record Process built nothing to
// file: the records are Gone). Not ok when refused (the reason was shown).
Built1099 Export1099Records(ReportSession& session);

// The names of the IRIS files for the XML at `xml`: the XML itself first,
// then `count` CSV files beside it.
std::vector<std::filesystem::path> IrisFileNames(const std::filesystem::path& xml, std::size_t count);

// Registers the Build File window's writer of the IRIS files.
void RegisterIrisFileAssembler();

}  // namespace taxloom
