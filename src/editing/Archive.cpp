#include "editing/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "datastore/ClearTables.h"
#include "datastore/Housekeeping.h"
#include "datastore/Values.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "editing/ArchiveFiles.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/PrivateFile.h"
#include "platform/shell/Sha256.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/efw2/W2RecordTables.h"
#include "reports/w2/StateW2Builders.h"

namespace taxloom {

namespace {

constexpr const char* kListFile = "Archive.ini";

// The keys of an archive's section that tell each file's rows and digest:
// "EmpRows", "EmpSHA256" for "-Emp.bak". Archives made before these keys
// existed have none and are checked by their content alone.
std::string fileKey(const ArchiveTableFile& f, const char* what) {
    std::string stem = f.suffix;
    stem = stem.substr(1, stem.find('.') - 1);
    return stem + what;
}

}  // namespace

const std::vector<ArchiveTableFile>& ArchiveTableFiles() {
    static const std::vector<ArchiveTableFile> files = {
        {"Company", "-Co.bak", "Company data archived", "Company data restored"},
        {"Employee", "-Emp.bak", "Employee data archived", "Employee data restored"},
        {"W2-Local", "-Local.bak", "Local tax data archived", "Local tax data restored"},
        {"W2-RO", "-RO.bak", "RO data archived", "RO data restored"},
        {"W2-RS", "-RS.bak", "RS data archived", "RS data restored"},
        {"W2-RW", "-RW.bak", "RW data archived", "RW data restored"},
    };
    return files;
}

bool IsFedIdFormat(std::string_view id) {
    if (id.size() != 10 || id[2] != '-') return false;
    for (char c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '[' || c == ']') return false;
    }
    return true;
}

std::int64_t FedIdToInt(std::string_view id) {
    if (id.size() < 4) throw std::invalid_argument("\"" + std::string(id) + "\" is not a federal id");
    std::string digits = std::string(id.substr(0, 2)) + std::string(id.substr(3));
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::invalid_argument("\"" + std::string(id) + "\" is not a federal id");
    return std::stoll(digits);
}

std::string IntToFedId(std::int64_t number) {
    std::string d = std::to_string(number < 0 ? -number : number);
    if (d.size() < 9) d.insert(0, 9 - d.size(), '0');
    return d.substr(0, 2) + "-" + d.substr(2);
}

std::string ArchiveFileStem(std::string_view id) {
    std::string out;
    for (char c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-') {
            out += c;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "_%02X", u);
            out += buf;
        }
    }
    return out.empty() ? std::string("_") : out;
}

std::filesystem::path ArchiveFilePath(const std::filesystem::path& dir, std::string_view id, std::string_view suffix) {
    return dir / (ArchiveFileStem(id) + std::string(suffix));
}

std::filesystem::path ArchiveListPath(const Board& b) { return b.folders.BaseDir / kListFile; }

std::string ArchiveDateText(std::chrono::year_month_day d) {
    return std::to_string(static_cast<unsigned>(d.month())) + "/" + std::to_string(static_cast<unsigned>(d.day())) +
           "/" + std::to_string(static_cast<int>(d.year()));
}

ArchiveForm::ArchiveForm(Board& b) : board(b) {
    txtCurrent.enabled = false;
    txtYear.enabled = false;
    btnArchive.text = "Archive";
    btnRestore.text = "Restore";
}

void ArchiveForm::ArchiveStatus(const std::string& text, bool clearFirst) {
    if (clearFirst) memInstr.clear();
    memInstr.push_back(text);
    if (onMemoChanged) onMemoChanged();
}

void ArchiveForm::FormCreate() {
    const SubmitterValues& s = board.submitter;
    txtYear.text = board.version.ProgramYear;
    veParam.clear();
    AddParamRow(veParam, "State Account No.", "");
    AddParamRow(veParam, "Submitter EIN", s.SubmitterEIN);
    AddParamRow(veParam, "SSA BSO User ID", s.SubmitterPIN);
    AddParamRow(veParam, "Contact Name", s.SubmitterContact);
    AddParamRow(veParam, "Contact Phone", s.SubmitterPhone);
    AddParamRow(veParam, "Contact Phone Ext.", "");
    AddParamRow(veParam, "Contact Fax", "");
    AddParamRow(veParam, "Contact E-mail", s.SubmitterEmail);
    AddParamRow(veParam, "Preferred Notification", "", "Notifi");
    AddParamRow(veParam, "Preparer Code", "", "Preparer");
    AddParamRow(veParam, "Terminating Business", "", "YesNo");
    AddParamRow(veParam, "Employment Code", "", "Employ");
    AddParamRow(veParam, "Kind of Employer", "", "KindOfEmp");
    AddParamRow(veParam, "W2 File", "", "States");
    AddParamRow(veParam, "Tax Year", board.version.ProgramYear);  // shown read-only by the window
    AddParamRow(veParam, "State Control/County No.", "");
    AddParamRow(veParam, "IN TID Location", "");

    db::Query q(board.dbMain);
    q.setSql("SELECT sFederalNum, sCompanyName FROM Company").open();
    if (q.isEmpty() || q.fieldByName("sFederalNum").isNull()) {
        ArchiveStatus("No current company was found", true);
    } else {
        txtCurrent.text = q.fieldByName("sCompanyName").asString();
        txtFedId.text = q.fieldByName("sFederalNum").asString();
        ArchiveStatus("A current company was found", true);
    }
    q.close();

    fillList();
    if (lstArchive.empty()) ArchiveStatus("No archived companies were found");
    else ArchiveStatus(std::to_string(lstArchive.size()) + " archived companies were found");
    btnRestore.enabled = false;
}

void ArchiveForm::fillList() {
    companies.clear();
    lstArchive.clear();
    lstArchiveIndex = -1;
    IniFile ini(ArchiveListPath(board));
    for (const std::string& section : ini.readSections()) {
        if (ini.readString(section, "TaxYear") != txtYear.text) continue;
        rCompany c;
        c.FedId = section;
        try {
            c.Id = FedIdToInt(section);
        } catch (const std::invalid_argument&) {
            c.Id = -1;  // listed all the same: the restore goes by the section name
        }
        c.CoName = ini.readString(section, "CoName");
        c.ArchiveDt = ini.readString(section, "ArchiveDate");
        c.TaxYear = ini.readString(section, "TaxYear");
        c.TLVersion = ini.readString(section, "TLVersion");
        companies.push_back(c);
        lstArchive.push_back({c.TaxYear + " - " + section + " - " + c.CoName, c.Id, companies.size() - 1});
    }
    std::stable_sort(lstArchive.begin(), lstArchive.end(),
                     [](const ArchiveListItem& a, const ArchiveListItem& b) { return a.caption < b.caption; });
}

void ArchiveForm::btnArchiveClick() {
    const std::string id = txtFedId.text;
    if (!IsFedIdFormat(id)) {
        board.ui.showMessage(MessageKind::Error,
                             "The Federal Id appears to be incorrect. The format needs to be XX-XXXXXXX");
        focusRequest = "txtFedId";
        return;
    }
    BusyCursor cursor(board.ui);
    // The six files are written beside their final names first and take their
    // places only when all six are written, so that a failed archive never
    // leaves an archive of mixed dates behind.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> written;
    auto dropTemporaries = [&] {
        std::error_code ec;
        for (const auto& [tmp, final] : written) std::filesystem::remove(tmp, ec);
    };
    try {
        ArchiveStatus("Archiving data for " + id + "...", true);
        board.ui.processEvents();
        IniFile ini(ArchiveListPath(board));
        ini.setAutoSave(false);
        if (ini.sectionExists(id)) ArchiveStatus("Removed old archive information", true);

        const std::filesystem::path dir = board.folders.ArchiveDir;
        shell::makePrivateFolders(dir);
        db::ExportOptions opt;
        opt.delimiter = '|';
        opt.header = true;
        // Each file's rows and digest go into the archive list, so that a
        // restore can tell a file cut or changed since from the one written.
        std::vector<std::pair<std::int64_t, std::string>> checks;
        for (const ArchiveTableFile& f : ArchiveTableFiles()) {
            const std::filesystem::path final = ArchiveFilePath(dir, id, f.suffix);
            std::filesystem::path tmp = final;
            tmp += ".tmp";
            board.qEdit.setSql("SELECT * FROM " + db::quoteName(f.table));
            const std::string text = db::exportDelimitedText(board.qEdit, opt);
            board.qEdit.close();
            // What the restore could not read back is never archived.
            const std::int64_t rows = CheckArchiveText(f.table, text, final.filename().string());
            written.emplace_back(tmp, final);
            shell::writePrivateFile(tmp, text);
            checks.emplace_back(rows, shell::Sha256Hex(text));
            ArchiveStatus(f.archived);
            board.ui.processEvents();
        }
        for (const auto& [tmp, final] : written) std::filesystem::rename(tmp, final);
        written.clear();

        ini.eraseSection(id);
        ini.writeString(id, "CoName", txtCurrent.text.empty() ? std::string(" ") : txtCurrent.text);
        ini.writeString(id, "ArchiveDate", ArchiveDateText(board.today()));
        ini.writeString(id, "TaxYear", txtYear.text);
        ini.writeString(id, "TLVersion", board.version.AppVersion);
        for (size_t i = 0; i < checks.size(); ++i) {
            ini.writeString(id, fileKey(ArchiveTableFiles()[i], "Rows"), std::to_string(checks[i].first));
            ini.writeString(id, fileKey(ArchiveTableFiles()[i], "SHA256"), checks[i].second);
        }
        ini.save();
        // The new archive is offered for restore at once.
        fillList();
        ArchiveStatus("Archive complete!");
    } catch (const std::exception& e) {
        board.qEdit.close();
        dropTemporaries();
        // What failed and where (a full disk, a folder that cannot be written).
        ArchiveStatus(e.what());
        ArchiveStatus("Archive Error!");
    }
}

void ArchiveForm::lstArchiveClick(int index) {
    lstArchiveIndex = (index >= 0 && index < static_cast<int>(lstArchive.size())) ? index : -1;
    btnRestore.enabled = lstArchiveIndex >= 0;
}

void ArchiveForm::rebuildEfw2Records() {
    Board& b = board;
    auto row = [&](std::string_view caption) { return GetParamValue(veParam, caption); };
    static const char* const lastMonth[] = {"03", "06", "09", "12"};
    const int q = b.cboQtr.itemIndex;
    // Without a chosen quarter the period is the year's end, as for the W-2.
    const std::string period = std::string(q >= 0 && q < 4 ? lastMonth[q] : "12") + row("Tax Year");

    W2RecordFill fill;
    fill.submitter = SubmitterArgsFromRows(veParam, row("Preferred Notification"));
    fill.employer = EmployerArgsFromRows(veParam);
    fill.Target = row("W2 File");
    fill.TaxYear = row("Tax Year");
    fill.Period = period;
    fill.StateControl = row("State Control/County No.");
    fill.tidLocationGrid = &veParam;
    try {
        b.RSRecordCount = FillW2RecordTables(b, fill).RSRecordCount;
    } catch (...) {
        // Half-filled record tables must never reach a file.
        try {
            ClearMMREFTables(b.dbMain);
        } catch (const std::exception&) {
        }
        throw;
    }
}

void ArchiveForm::runStateW2Builder() {
    Board& b = board;
    const std::string target = GetParamValue(veParam, "W2 File");
    static const char* const kBuilt[] = {"PA", "GA", "ID", "IL", "IN", "LA", "ME", "MD"};
    if (std::find(std::begin(kBuilt), std::end(kBuilt), target) == std::end(kBuilt)) return;
    auto refuse = [&](const std::string& text) { b.ui.showMessage(MessageKind::Error, text); };
    if (target == "ID")
        if (const std::string missing = RequiredDataMessage(b.veRpt, {"Filing Cycle"}); !missing.empty())
            return refuse(missing);
    if (target == "ME" && GetParamValue(veParam, "Submitter EIN").size() != 11)
        return refuse("The Submitter EIN field must be 11 characters (Maine account number and two digit suffix).");
    if (target == "MD")
        if (const std::string missing =
                RequiredDataMessage(b.veRpt, {"MD MW508 Rep Name", "MD MW508 Rep Title", "MD MW508 Rep Date(YYYYMMDD)",
                                              "MD MW508 Rep Phone(just numbers)", "MD Central Reg No"});
            !missing.empty())
            return refuse(missing);
    const auto& builders = StateW2FileBuilders();
    auto it = builders.find(target);
    if (it == builders.end()) return;
    // A state file that cannot be built fails the whole restore: its records
    // would otherwise stand half-built beside the restored data.
    StateFileResult r = it->second(b);
    if (!r) throw std::runtime_error(r.message + (r.detail.empty() ? "" : ":\n" + r.detail));
}

void ArchiveForm::btnRestoreClick() {
    Board& b = board;
    if (lstArchiveIndex < 0 || lstArchiveIndex >= static_cast<int>(lstArchive.size())) {
        b.ui.showMessage(MessageKind::Error,
                         "You must select an item from the Archived Companies list before clicking Restore.");
        focusRequest = "lstArchive";
        return;
    }
    if (const std::string missing = RequiredDataMessage(
            veParam, {"Submitter EIN", "SSA BSO User ID", "Contact Name", "Contact Phone", "Preferred Notification",
                      "Preparer Code", "Terminating Business", "Employment Code", "Kind of Employer", "W2 File"});
        !missing.empty()) {
        b.ui.showMessage(MessageKind::Error, missing);
        focusRequest = "veParam";
        return;
    }

    // The report controls of the main window go away until a report is chosen.
    b.veRpt.visible = false;
    for (Control* c : {&b.lblVal, &b.grpPrint, &b.grpEmployee, &b.btnProcess, &b.btnPrint, &b.btnExport, &b.chkElecFile,
                       &b.chkIgnore, &b.lblRptAdj, &b.lblHeight, &b.lblWidth, &b.txtTop, &b.txtLeft})
        c->visible = false;
    b.W2Processed = false;

    std::string error;
    {
        BusyCursor cursor(b.ui);
        const rCompany& company = companies.at(lstArchive[static_cast<size_t>(lstArchiveIndex)].entry);
        // The section name itself names the files: an id whose digits begin
        // with zeros, or that holds letters, finds its own files.
        const std::string id = company.FedId;
        try {
            ArchiveStatus("Restoring data for " + id + "...", true);
            // Every file is read and checked before anything is emptied: a
            // missing, cut or damaged file leaves the data as it was.
            IniFile ini(ArchiveListPath(b));
            std::vector<std::pair<std::string, std::int64_t>> files;
            for (const ArchiveTableFile& f : ArchiveTableFiles()) {
                const std::filesystem::path path = ArchiveFilePath(b.folders.ArchiveDir, id, f.suffix);
                const std::string name = path.filename().string();
                std::string text = ReadArchiveFile(path);
                const std::string digest = ini.readString(id, fileKey(f, "SHA256"));
                if (!digest.empty() && shell::Sha256Hex(text) != digest)
                    throw ArchiveFileError("The archive file " + name +
                                           " is not the file that was archived: it has been changed or cut since");
                const std::int64_t rows = CheckArchiveText(f.table, text, name);
                const std::string listed = ini.readString(id, fileKey(f, "Rows"));
                if (!listed.empty() && listed != std::to_string(rows))
                    throw ArchiveFileError("The archive file " + name + " holds " + std::to_string(rows) +
                                           " rows where the archive list says " + listed);
                files.emplace_back(std::move(text), rows);
            }
            // The emptying, the six imports and the rebuilt records are one
            // transaction: a failure in any step, the last included, leaves
            // every table as it was.
            try {
                db::Database::Transaction tx(b.dbMain);
                ClearAllTables(b.qEdit);
                db::ImportOptions opt;
                opt.delimiter = '|';
                opt.hasHeader = true;
                opt.byHeaderName = true;
                for (size_t i = 0; i < files.size(); ++i) {
                    const ArchiveTableFile& f = ArchiveTableFiles()[i];
                    const std::int64_t n = db::importDelimitedText(b.dbMain, f.table, files[i].first, opt);
                    if (n != files[i].second)
                        throw ArchiveFileError(std::string("Only ") + std::to_string(n) + " of the " +
                                               std::to_string(files[i].second) + " rows of " + f.table +
                                               " could be restored");
                    ArchiveStatus(f.restored);
                    b.ui.processEvents();
                }
                rebuildEfw2Records();
                runStateW2Builder();
                tx.commit();
            } catch (...) {
                // The employer values shown are those of the data kept.
                try {
                    b.LoadCompanyInfo();
                } catch (const std::exception&) {
                }
                throw;
            }
            // Archive mode and the W-2 as the report only once the data is in.
            b.CurrentReport = kW2ReportId;
            // The W-2 is the report now: no state quarter for the payroll editor.
            b.ReportIsUnemployment = false;
            b.PayrollData1.enabled = false;
            SetArchiveFlag(true, b.iniPath(), b.ArchiveMode);
        } catch (const std::exception& e) {
            error = e.what();
        }
        ArchiveStatus(error.empty() ? "Restore complete!" : "Restore Error!");
        b.ui.processEvents();
        btnRestore.enabled = false;
    }
    if (!error.empty()) b.ui.showMessage(MessageKind::Error, error);
    b.notifyChanged();
}

void ArchiveForm::FormClose() {
    companies.clear();
    lstArchive.clear();
    lstArchiveIndex = -1;
}

}  // namespace taxloom
