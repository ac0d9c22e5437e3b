#pragma once
// The employer's 1099 information-return file for the IRS FIRE system
// (Publication 1220 record scheme): one transmitter record T, one payer
// record A, one payee record B per payee, the end-of-payer record C, for a
// combined federal/state filer one state totals record K per combined
// federal/state code, and the end-of-transmission record F. The records go
// into wrkFileOut in file order (SeqNo 1, 2, 3 ...); the Build File window
// writes them to "IRSTax.txt", 748 characters and CR LF a record.
#include <string>

namespace taxloom {

class ReportSession;

// What a 1099 build leaves for the main window.
struct Built1099 {
    bool ok = false;
    // What Print and Export take afterwards: the records just built (both
    // enabled, `totals` shown), none (both disabled), or what they took
    // before.
    enum class Records { Built, Gone, AsBefore };
    Records records = Records::AsBefore;
    // The form's payees and control totals, as the main window shows them.
    std::string totals;
};

// The software vendor named in the transmitter record. Widths in the file:
// name 40, mailing address 40, city 40, state 2, ZIP 9, contact 40,
// telephone 15 (longer values are cut by the layout). The e-mail address is
// kept for the product's own use: the transmitter record has no field for
// it (positions 705-739 stay blank).
struct SoftwareVendorInfo {
    std::string name, mailingAddress, city, state, zip, contactName, contactPhone, contactEmail;
};

// The built-in vendor values of this product.
const SoftwareVendorInfo& TheSoftwareVendorInfo();

// Builds the FIRE records of the kind chosen by the row "1099 Report Type"
// ("NE" 1099-NEC, "A" 1099-MISC, "6" 1099-INT) from Vendor and Misc1099,
// reading the 1099 rows of the session. Empties wrkFileOut first.
// Misc1099 holds each payment in a column of its own (layouts/YearRules.h:
// Box7 nonemployee compensation, Box13 excess golden parachute payments,
// Interest the interest of a 1099-INT ...); the "Tax Year"'s rules give the
// form and FIRE amount code each is filed under. A payee has a payee record
// only when a payment the kind files as income holds an amount.
// On success: status "1099 data has been processed successfully", the
// records Built with their totals. On failure: status "There was an error
// building the 1099 data", an error message that adds the reason,
// wrkFileOut left empty (the records of a build that stopped part-way
// would make an incomplete filing file), not ok; the records Gone for a
// Process, as before for an Export (what Process checked still prints).
// Refused as an error: an unknown kind, a "Tax Year" that is not four
// digits or not a year of the year rules, no Company row (the file would
// lack its payer record), a negative amount in a box the kind files (FIRE
// amounts carry no sign), amounts in a box whose amount code the year rules
// do not hold, a 1099-INT when no payee has interest, and no payee to
// report (the message is then the reason alone: "No 1099 data is loaded:
// load the 1099 Summary", or no payee of this kind or state).
// With `forFiling` (Export) the transmitter's identities ("Transmitter
// TIN", "Transmitter Control Code", "Contact Name", "Contact Phone" and the
// Submitter window's Company and Contact) are required, each refused by the
// name of its row or box; Process builds the records with them as typed, so
// that printing the 1099s asks for none of them.
Built1099 Build1099FireRecords(ReportSession& session, bool forFiling = false);

}  // namespace taxloom
