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
#include "platform/ini/IniFile.h"
#include "platform/shell/PrivateFile.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/w2/StateW2Builders.h"

namespace taxloom {

namespace {

constexpr const char* kListFile = "Archive.ini";

std::string readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw db::DatabaseError(14 /* SQLITE_CANTOPEN */, "Cannot open the archive file " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw db::DatabaseError(10 /* SQLITE_IOERR */, "Cannot read the archive file " + file.string());
    return ss.str();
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
        for (const ArchiveTableFile& f : ArchiveTableFiles()) {
            const std::filesystem::path final = ArchiveFilePath(dir, id, f.suffix);
            std::filesystem::path tmp = final;
            tmp += ".tmp";
            board.qEdit.setSql("SELECT * FROM " + db::quoteName(f.table));
            written.emplace_back(tmp, final);
            db::exportDelimitedFile(board.qEdit, tmp, opt);
            board.qEdit.close();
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
        ini.save();
        ArchiveStatus("Archive complete!");
    } catch (const std::exception& e) {
        board.qEdit.close();
        dropTemporaries();
        ArchiveStatus("Archive Error!");
        // What failed and where (a full disk, a folder that cannot be written).
        ArchiveStatus(e.what());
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
    b.CurrentReport = kW2ReportId;
    // The W-2 is the report now: no state quarter for the payroll editor.
    b.ReportIsUnemployment = false;
    b.PayrollData1.enabled = false;
    SetArchiveFlag(true, b.iniPath(), b.ArchiveMode);

    const std::string target = row("W2 File");
    Efw2Counts counts;
    Efw2Context ctx{b.dbMain, b.veRpt, b.submitter, b.employer, counts};
    ctx.tidLocationGrid = &veParam;
    // A state target's totals are those of its own state lines, as the W-2
    // data build leaves them for a state file.
    if (target.size() == 2) {
        ctx.W2StateWagesTotal = VarNumberOrZero(db::scalar(b.dbMain, "SELECT sum(TaxWages) FROM [W2-RS] WHERE State = ?", {target})).asCurrency();
        ctx.W2StateTaxTotal = VarNumberOrZero(db::scalar(b.dbMain, "SELECT sum(IncomeTax) FROM [W2-RS] WHERE State = ?", {target})).asCurrency();
    }
    try {
        ClearMMREFTables(b.dbMain);
        Efw2SubmitterArgs ra;
        ra.SubmitterEIN = row("Submitter EIN");
        ra.UserId = row("SSA BSO User ID");
        ra.ContactName = row("Contact Name");
        ra.ContactPhone = row("Contact Phone");
        ra.ContactPhoneExt = row("Contact Phone Ext.");
        ra.ContactEmail = row("Contact E-mail");
        ra.ContactFax = row("Contact Fax");
        ra.NotifyCode = row("Preferred Notification");
        ra.PreparerCode = row("Preparer Code");
        FillMMREFRA(ctx, ra);
        Efw2EmployerArgs re;
        re.TaxYear = row("Tax Year");
        re.TerminatingBusiness = row("Terminating Business");
        re.OtherEIN = " ";
        re.EmploymentCode = row("Employment Code");
        re.KindOfEmployer = row("Kind of Employer");
        FillMMREFRE(ctx, re);
        FillMMREFRW(ctx);
        FillMMREFRO(ctx);
        Efw2StateArgs rs;
        rs.ReportId = kW2ReportId;
        rs.StateNumCode = b.StateNumCode;
        rs.TaxEntityCode = b.TaxEntityCode;
        rs.Period = period;
        rs.StateAccountNo = b.StateAccountNo;
        rs.Target = target;
        rs.StateControl = row("State Control/County No.");
        rs.TaxYear = row("Tax Year");
        rs.SubmitterEIN = b.submitter.SubmitterEIN;
        FillMMREFRS(ctx, rs);
        b.RSRecordCount = counts.RSRecordCount;
        FillMMREFRT(ctx, target, kW2ReportId);
        FillMMREFRU(ctx);
        FillMMREFRF(ctx, target, kW2ReportId);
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
        if (const std::string missing = RequiredDataMessage(
                b.veRpt, {"MD MW508 Rep Name", "MD MW508 Rep Title", "MD MW508 Rep Date(YYYYMMDD)",
                          "MD MW508 Rep Phone(just numbers)", "MD Central Reg No"});
            !missing.empty())
            return refuse(missing);
    const auto& builders = StateW2FileBuilders();
    auto it = builders.find(target);
    if (it == builders.end()) return;
    StateFileResult r = it->second(b);
    if (!r) refuse(r.message + (r.detail.empty() ? "" : ":\n" + r.detail));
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
    for (Control* c : {&b.lblVal, &b.grpPrint, &b.grpEmployee, &b.btnProcess, &b.btnPrint, &b.btnExport,
                       &b.chkElecFile, &b.chkIgnore, &b.lblRptAdj, &b.lblHeight, &b.lblWidth, &b.txtTop, &b.txtLeft})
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
            // Every file is read before anything is emptied, and the emptying
            // and the six imports are one transaction: a missing or broken
            // archive file leaves the tables as they were.
            std::vector<std::string> texts;
            for (const ArchiveTableFile& f : ArchiveTableFiles())
                texts.push_back(readWholeFile(ArchiveFilePath(b.folders.ArchiveDir, id, f.suffix)));
            {
                db::Database::Transaction tx(b.dbMain);
                ClearAllTables(b.qEdit);
                db::ImportOptions opt;
                opt.delimiter = '|';
                opt.hasHeader = true;
                opt.byHeaderName = true;
                for (size_t i = 0; i < texts.size(); ++i) {
                    const ArchiveTableFile& f = ArchiveTableFiles()[i];
                    db::importDelimitedText(b.dbMain, f.table, texts[i], opt);
                    ArchiveStatus(f.restored);
                    b.ui.processEvents();
                }
                tx.commit();
            }
            b.LoadCompanyInfo();
            rebuildEfw2Records();
            runStateW2Builder();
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
