/*
 * Process, Export and the Build File window's assembler share the table wrkFileOut and must run in
 * that order. Process clears the table, checks the returns and asks whether to file amounts under
 * the threshold, keeping the answer in File1099UnderThreshold. Export then either rebuilds the
 * FIRE records for years before IRIS, or builds and checks the IRIS XML and CSV texts and stores
 * them in sequence order. The assembler reads those rows back ordered by SeqNo and writes the CSV
 * files first and the XML last, refusing rows of any other layout or a set without CSV.
 */
#include "reports/iris/Iris1099.h"

#include <cctype>
#include <mutex>
#include <optional>

#include "datastore/Values.h"
#include "session/ReportSession.h"
#include "platform/db/Query.h"
#include "platform/shell/PrivateFile.h"
#include "reports/file/BuildFile.h"
#include "reports/file/RequiredValues.h"
#include "reports/file/Withholding1099.h"
#include "reports/fire/Fire1099.h"
#include "reports/iris/IrisCsv.h"
#include "reports/iris/IrisText.h"

namespace taxloom {

namespace {

// The layouts under which the IRIS files wait in wrkFileOut for the Build
// File window: the XML first, then the CSV files in order.
constexpr const char* kXmlLayout = "IRIS-XML";
constexpr const char* kCsvLayout = "IRIS-CSV";

// Why no recipient has a return of this form.
std::string nothingToReport(ReportSession& b, const IrisReturns& r) {
    const std::string form = std::string("1099-") + years::FormName(r.form);
    // The reasons are tried from the broadest: no 1099 rows loaded at all, then a state filter
    // that leaves no payee, then a report type that matches none of the loaded amounts.
    if (db::scalar(b.dbMain, "SELECT count(*) FROM Misc1099").asInt() == 0)
        return "No 1099 data is loaded: load the 1099 Summary";
    const std::string state = b.GetParamValue("1099 File");
    // An empty "1099 File" or "IRS" means no state filter, so only another value is named in the
    // message.
    if (!state.empty() && state != "IRS")
        return "No payee of the state " + state + " has an amount to report on the " + form +
               ": choose another \"1099 File\" or load the 1099 Summary of its payees";
    return "No payee of the loaded 1099 data has an amount to report on the " + form +
           ": choose the \"1099 Report Type\" of the amounts loaded";
}

// All rows are replaced in one transaction, so the window never sees a half-stored set. The XML,
// when present, takes SeqNo 1 and the CSV texts follow in order: an XML and two CSV files give 1,
// 2, 3, while two CSV files alone give 1, 2.
void storeFiles(db::Database& db, const std::string& xml, const std::vector<std::string>& csv) {
    db::Database::Transaction tx(db);
    db::execSql(db, "DELETE FROM wrkFileOut");
    long long seq = 1;
    if (!xml.empty())
        db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, EmpKey, Record) VALUES (?, ?, 0, ?)",
                    {seq++, std::string(kXmlLayout), xml});
    for (const std::string& f : csv)
        db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, EmpKey, Record) VALUES (?, ?, 0, ?)",
                    {seq++, std::string(kCsvLayout), f});
    tx.commit();
}

// True only for exactly five ASCII letters or digits; case is not checked here, so the caller
// upper-cases the code first.
bool isTcc(const std::string& v) {
    if (v.size() != 5) return false;
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// A Tax Year that does not parse counts as not an IRIS year, so such a session takes the FIRE path
// in Export.
bool Is1099IrisYear(const ReportSession& board) {
    const auto year = years::YearOf(board.GetParamValue("Tax Year"));
    return year && *year >= years::FirstIrisYear();
}

// Both filing-format flags are cleared before any work, so they are cleared whichever way this
// returns.
Built1099 Process1099IrisReturns(ReportSession& b) {
    Built1099 built;
    b.ui.setBusy(true);
    b.UseEFW2Format = false;
    b.UseICESAFormat = false;
    try {
        // Records of an earlier build are not this one's: nothing waits for
        // Export until Export builds the IRIS files.
        db::execSql(b.dbMain, "DELETE FROM wrkFileOut");
        b.ShowStatus("Checking the 1099 returns...");
        IrisReturns r = CollectIrisReturns(b, true);
        // True by default, so the first collection includes returns under the threshold; only a No
        // from the user leads to collecting again without them.
        b.File1099UnderThreshold = true;
        if (!r.underThreshold.empty()) {
            // The busy state is dropped around the question so that the dialog can be answered,
            // then restored.
            b.ui.setBusy(false);
            b.File1099UnderThreshold = AskFilingUnderThreshold(b, r.underThreshold, r.form, r.year);
            b.ui.setBusy(true);
            if (!b.File1099UnderThreshold) r = CollectIrisReturns(b, false);
        }
        // Records::Gone tells the caller that nothing waits, and nothingToReport gives the user
        // the most likely cause.
        if (r.recipients.empty()) {
            built.records = Built1099::Records::Gone;
            b.ui.setBusy(false);
            b.ShowStatus("No 1099 data was processed");
            b.ui.showMessage(MessageKind::Error, nothingToReport(b, r));
            return built;
        }
        b.ui.setBusy(false);
        b.ShowStatus("1099 data has been processed successfully");
        built.ok = true;
        built.records = Built1099::Records::Built;
        built.totals = r.totalsText() + " Export writes the IRIS files.";
        return built;
    } catch (const std::exception& e) {
        built.records = Built1099::Records::Gone;
        b.ui.setBusy(false);
        b.ShowStatus("There was an error building the 1099 data");
        b.ui.showMessage(MessageKind::Error, std::string("There was an error building the 1099 data: ") + e.what());
        return built;
    }
}

IrisTransmitter IrisTransmitterOf(ReportSession& b) {
    IrisTransmitter t;
    const std::string tin = RequiredRow(b.GetParamValue("Transmitter TIN"), "Transmitter TIN");
    t.tin = NineDigitTin(tin, "The Transmitter TIN");
    // Only the dash's position decides: "123-45-6789" gives INDIVIDUAL_TIN, while "12-3456789" or
    // undashed digits give BUSINESS_TIN.
    t.tinType = tin.find('-') == 3 ? "INDIVIDUAL_TIN" : "BUSINESS_TIN";
    t.tcc = Trim(RequiredRow(b.GetParamValue("Transmitter Control Code"), "Transmitter Control Code"));
    // The code is upper-cased before the check, so "ab1c2" is accepted and stored as "AB1C2".
    for (char& c : t.tcc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!isTcc(t.tcc))
        throw IrisError("The Transmitter Control Code \"" + t.tcc +
                        "\" is not the five letters and digits of an IRIS TCC");
    t.softwareId = Trim(RequiredRow(b.GetParamValue("IRIS Software ID"), "IRIS Software ID"));
    // The IRS gives a Software ID for one tax year: 3 to 10 letters and
    // digits, beginning with the year's last two digits.
    const auto year = years::YearOf(b.GetParamValue("Tax Year"));
    // Adding 100 keeps a leading zero: 2025 gives 125, then "25", and 2005 gives 105, then "05".
    // An unparsed year leaves yy empty, and the prefix comparison then fails for any ID of three
    // or more characters.
    const std::string yy = year ? std::to_string(*year % 100 + 100).substr(1) : std::string();
    bool idOk = t.softwareId.size() >= 3 && t.softwareId.size() <= 10 && t.softwareId.compare(0, 2, yy) == 0;
    for (char c : t.softwareId)
        if (!std::isalnum(static_cast<unsigned char>(c))) idOk = false;
    if (!idOk)
        throw IrisError("The IRIS Software ID \"" + t.softwareId +
                        "\" is not the IRS's Software ID of the tax year: 3 to 10 letters and digits beginning with " +
                        yy + ". Type the ID the IRS gave for " + b.GetParamValue("Tax Year") +
                        " in the row \"IRIS Software ID\"");
    t.schemaVersion = Trim(RequiredRow(b.GetParamValue("IRIS Schema Version"), "IRIS Schema Version"));
    // Letters, digits, '.' and '-' are allowed, up to 20 characters; the length test sits inside
    // the loop, so a bad length is reported together with the first character checked.
    for (char c : t.schemaVersion)
        if ((!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') || t.schemaVersion.size() > 20)
            throw IrisError("The IRIS Schema Version \"" + t.schemaVersion +
                            "\" is not a version number (\"1.0\"): type the version of the IRIS schema package "
                            "of your A2A registration");
    const SubmitterValues& s = b.submitter;
    const std::string company = Required(s, &SubmitterValues::SubmitterCompany);
    // The cleaned company name is split into two lines of at most 75 characters; the split reports
    // a failure under the label "The submitter's Company".
    std::tie(t.companyLine1, t.companyLine2) =
        iris::TwoLines(iris::FilingText(company, iris::TextKind::BusinessName, "The submitter's Company"), 75,
                       "The submitter's Company");
    IrisAddress& a = t.address;
    // Both lines of the submitter's address go out, each as it fits.
    a.line1 = iris::FilingText(Required(s, &SubmitterValues::SubmitterAddr1), iris::TextKind::Street,
                               "The submitter's Address");
    if (!Trim(s.SubmitterAddr2).empty())
        a.line1 += " " + iris::FilingText(s.SubmitterAddr2, iris::TextKind::Street, "The submitter's Address 2");
    // Both address lines are joined first, then split again at 35 characters, so a long first line
    // can spill into the second.
    std::tie(a.line1, a.line2) = iris::TwoLines(a.line1, 35, "The submitter's Address");
    a.city =
        iris::FilingText(Required(s, &SubmitterValues::SubmitterCity), iris::TextKind::City, "The submitter's City");
    a.state = Trim(Required(s, &SubmitterValues::SubmitterState));
    // Only digits are kept, so "80202-1234" gives nine digits and passes.
    a.zip = iris::Digits(Required(s, &SubmitterValues::SubmitterZip));
    if (a.zip.size() != 5 && a.zip.size() != 9)
        throw IrisError("The submitter's Zip \"" + s.SubmitterZip + "\" is not of five or nine digits");
    t.contactName = iris::FilingText(RequiredRow(b.GetParamValue("Contact Name"), "Contact Name"),
                                     iris::TextKind::PersonName, "The Contact Name");
    // "(303) 555-0100" keeps ten digits and passes; the error quotes the row as it was typed.
    t.contactPhone = iris::Digits(RequiredRow(b.GetParamValue("Contact Phone"), "Contact Phone"));
    if (t.contactPhone.size() != 10)
        throw IrisError("The Contact Phone \"" + b.GetParamValue("Contact Phone") + "\" is not of ten digits");
    // The IRS refuses a transmission of 2026 on without the contact's e-mail.
    t.contactEmail = Trim(RequiredRow(b.GetParamValue("Contact E-mail"), "Contact E-mail"));
    // An '@' that is not the first character, a '.' somewhere after it, no space and at most 75
    // characters are all that is required.
    if (const auto at = t.contactEmail.find('@');
        at == std::string::npos || at == 0 || t.contactEmail.find('.', at) == std::string::npos ||
        t.contactEmail.find(' ') != std::string::npos || t.contactEmail.size() > 75)
        throw IrisError("The Contact E-mail \"" + t.contactEmail + "\" is not an e-mail address");
    // A fresh UUID on each call, so each Export gives its transmission a new identifier.
    t.uuid = NewUuid();
    return t;
}

Built1099 Export1099Records(ReportSession& b) {
    Built1099 built;
    if (!Is1099IrisYear(b)) {
        // FIRE: the records of Process again, now with the transmitter's
        // identities. Without a payee record Process built nothing to file.
        if (db::scalar(b.dbMain, "SELECT count(*) FROM wrkFileOut WHERE FileName LIKE 'B-%'").asInt() == 0) {
            b.ui.showMessage(MessageKind::Error,
                             "No 1099 data is processed: load the 1099 Summary, then click Process before Export.");
            built.records = Built1099::Records::Gone;
            return built;
        }
        // The second argument asks the FIRE build for the transmitter's identities that Process
        // left out.
        return Build1099FireRecords(b, true);
    }
    try {
        b.ShowStatus("Building the IRIS files...");
        // The answer given in Process decides whether returns under the threshold go out.
        const IrisReturns r = CollectIrisReturns(b, b.File1099UnderThreshold);
        if (r.recipients.empty()) throw IrisError(nothingToReport(b, r));
        // The A2A XML needs the Software ID the IRS gives A2A transmitters;
        // the Taxpayer Portal's CSV files need no e-file identity at all.
        std::optional<IrisTransmitter> t;
        // With no Software ID, a Yes writes the CSV files alone and a No returns with ok still
        // false and nothing stored.
        if (Trim(b.GetParamValue("IRIS Software ID")).empty()) {
            if (!b.ui.ask("No \"IRIS Software ID\" is typed. The IRS gives it, with an IRIS A2A TCC, to "
                          "transmitters that send the XML through an A2A connection; the Taxpayer Portal's CSV "
                          "files need neither.\n\nWrite the Taxpayer Portal CSV files alone? Yes writes them "
                          "without the XML; No stops, so that you can type the Software ID in its row and click "
                          "Export again.",
                          DefaultAnswer::Yes)) {
                b.ShowStatus("The IRIS files were not built");
                return built;
            }
        } else {
            t = IrisTransmitterOf(b);
        }
        std::string xml;
        // The XML is built only with a transmitter, and only the first schema problem is reported.
        if (t) {
            xml = IrisXmlText(r, *t);
            if (const auto problems = IrisXmlProblems(xml, r.form, r.year); !problems.empty())
                throw IrisError("the IRIS XML does not follow its schema: " + problems.front());
        }
        std::vector<std::string> csv = IrisCsvFiles(r);
        // The CSV check is also given the number of recipients, so files that leave out a return
        // are refused.
        if (const auto problems = IrisCsvProblems(csv, r.form, r.year, r.recipients.size()); !problems.empty())
            throw IrisError("the IRIS CSV does not follow its template: " + problems.front());
        // Nothing is stored unless both checks passed, so the window never gets a set that failed
        // them.
        storeFiles(b.dbMain, xml, csv);
        // Nothing is written yet: the Build File window writes the files.
        b.ShowStatus(std::string(t ? "The IRIS files are checked" : "The Taxpayer Portal CSV files are checked") +
                     " and wait for the Build File window: " + r.totalsText());
        built.ok = true;
        return built;
    } catch (const std::exception& e) {
        // Rows from an earlier step are removed, so the window has nothing stale to write after a
        // failed Export.
        try {
            db::execSql(b.dbMain, "DELETE FROM wrkFileOut");
        } catch (const std::exception&) {
            // The build's own failure is the one reported.
        }
        b.ShowStatus("The IRIS files were not built");
        b.ui.showMessage(MessageKind::Error, std::string("The IRIS files were not built: ") + e.what());
        return built;
    }
}

// "/out/irs.xml" with a count of 2 gives irs.xml, irs-portal-1.csv and irs-portal-2.csv. Index 0
// is always the XML path, even when no XML is written.
std::vector<std::filesystem::path> IrisFileNames(const std::filesystem::path& xml, std::size_t count) {
    std::vector<std::filesystem::path> out = {xml};
    const std::string stem = xml.stem().string();
    for (std::size_t i = 1; i <= count; ++i)
        out.push_back(xml.parent_path() / (stem + "-portal-" + std::to_string(i) + ".csv"));
    return out;
}

// Registration runs once however often this is called, so later calls cannot replace the
// assembler.
void RegisterIrisFileAssembler() {
    static std::once_flag once;
    std::call_once(once, [] {
        FilingFileAssemblers()[FilingFileKind::Iris] = [](FileAssemblyContext& ctx) -> AssemblyOutcome {
            db::Query q(ctx.db);
            // Ordering by SeqNo keeps the CSV files in the order storeFiles gave them, which fixes
            // their numbers in the file names.
            q.setSql("SELECT FileName, Record FROM wrkFileOut ORDER BY SeqNo").open();
            std::string xml;
            std::vector<std::string> csv;
            for (const db::Row& row : q.rows()) {
                const std::string layout = row.at(0).asString();
                if (layout == kXmlLayout) xml = row.at(1).asString();
                else if (layout == kCsvLayout) csv.push_back(row.at(1).asString());
                else throw BuildFileError("The records waiting belong to another report. Process and Export again.");
            }
            // A set without CSV is refused even if an XML row is present.
            if (csv.empty())
                throw BuildFileError("There are no IRIS files to write. Process and Export this report again.");
            const auto names = IrisFileNames(ctx.file, csv.size());
            // The CSV files go with their XML: a file of that name that the
            // window did not just ask about (the XML) is never replaced, nor
            // any when the XML is not written.
            std::error_code ec;
            // Passing an error code makes a failed existence check count as absent instead of
            // throwing.
            const bool xmlExists = !xml.empty() && std::filesystem::exists(ctx.file, ec);
            for (std::size_t i = 1; i < names.size(); ++i)
                if (!xmlExists && std::filesystem::exists(names[i], ec))
                    throw BuildFileError("The file " + names[i].string() +
                                         " already exists and belongs to no transmission being replaced: choose "
                                         "another name or folder for the IRIS files.");
            // A set that had more CSV files than this one would leave one of
            // the old returns behind to be uploaded by mistake.
            const auto stale = IrisFileNames(ctx.file, csv.size() + 1).back();
            if (std::filesystem::exists(stale, ec))
                throw BuildFileError("The file " + stale.string() +
                                     " of an earlier, larger transmission is in the folder: remove it or choose "
                                     "another name, so that no old return is uploaded.");
            // Each is written whole or not at all, 0600, never through a link.
            try {
                // The CSV files are written before the XML, so a failed CSV write leaves the XML
                // unwritten.
                for (std::size_t i = 0; i < csv.size(); ++i) {
                    ctx.progress("Writing " + names[i + 1].filename().string() + "...");
                    shell::writePrivateFile(names[i + 1], csv[i]);
                }
                if (!xml.empty()) {
                    ctx.progress("Writing " + names[0].filename().string() + "...");
                    shell::writePrivateFile(names[0], xml);
                }
            } catch (const shell::ShellError& e) {
                // A shell failure is passed on as a BuildFileError, the type of error this
                // assembler raises for every other refusal.
                throw BuildFileError(e.what());
            }
            std::string written;
            // The message lists only the CSV file names, joined by commas.
            for (std::size_t i = 1; i < names.size(); ++i)
                written += (i > 1 ? ", " : "") + names[i].filename().string();
            AssemblyOutcome out;
            out.message = (xml.empty() ? "The IRIS Taxpayer Portal files are written (no A2A XML: no IRIS Software ID "
                                         "was typed). "
                                       : "The IRIS files are complete. " + names[0].filename().string() +
                                             " is the A2A transmission: send it through your IRIS A2A connection. ") +
                          written + (csv.size() == 1 ? " is" : " are") +
                          " for the IRIS Taxpayer Portal: upload each with \"Upload CSV with form data\".";
            return out;
        };
    });
}

}  // namespace taxloom
