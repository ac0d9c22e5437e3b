#include "editing/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "datastore/ClearTables.h"
#include "datastore/Housekeeping.h"
#include "datastore/Values.h"
#include "platform/db/Database.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "editing/ArchiveFiles.h"
#include "editing/ArchiveYear.h"
#include "editing/LoadedData.h"
#include "layouts/YearRules.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/PrivateFile.h"
#include "platform/shell/Sha256.h"
#include "reports/efw2/Efw2RecordTables.h"
#include "reports/efw2/W2RecordTables.h"
#include "reports/w2/StateW2Builders.h"

namespace taxloom {

namespace {

constexpr const char* kListFile = "Archive.ini";
// The memo's last line when the user kept the loaded data.
constexpr const char* kRestoreKept = "Restore cancelled: the loaded data was kept, nothing was changed";

// The keys of an archive's section that tell each file's rows and digest:
// "EmpRows", "EmpSHA256" for "-Emp.bak". Archives made before these keys
// existed have none and are checked by their content alone.
std::string fileKey(const ArchiveTableFile& f, const char* what) {
    std::string stem = f.suffix;
    stem = stem.substr(1, stem.find('.') - 1);
    return stem + what;
}

// The first version that lists each file's rows and digest and the entry's
// own digest in the archive list; archives of earlier versions have none.
constexpr const char* kFirstVersionWithDigests = "25.1.0.788";

// "25.1.0.788" as its numbers; nothing when it is not numbers joined by dots.
std::optional<std::vector<long long>> versionNumbers(std::string_view text) {
    std::vector<long long> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        out.push_back(std::stoll(std::string(part)));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

}  // namespace

std::string EntryDigest(const IniFile& ini, const std::string& section) {
    // Every value the restore goes by, as the section holds it: a key added
    // later (a FileStem pointing elsewhere) changes the digest as much as an
    // edited one.
    std::string text = "Section=" + section + "\n";
    for (const char* key : {"FedId", "CoFedId", "FileStem", "TaxYear", "TLVersion"})
        text += std::string(key) + "=" + ini.readString(section, key) + "\n";
    for (const ArchiveTableFile& f : ArchiveTableFiles())
        for (const char* what : {"Rows", "SHA256"}) {
            const std::string key = fileKey(f, what);
            text += key + "=" + ini.readString(section, key) + "\n";
        }
    return shell::Sha256Hex(text);
}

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

std::string ArchiveListName() { return kListFile; }

std::string ArchiveDateText(std::chrono::year_month_day d) {
    return std::to_string(static_cast<unsigned>(d.month())) + "/" + std::to_string(static_cast<unsigned>(d.day())) +
           "/" + std::to_string(static_cast<int>(d.year()));
}

namespace {

// The local time of day, "hh:mm:ss".
std::string timeOfDay() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string isoDate(std::chrono::year_month_day d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

bool filesExist(const std::filesystem::path& dir, const std::string& stem) {
    for (const ArchiveTableFile& f : ArchiveTableFiles()) {
        std::error_code ec;
        // A link or a file that cannot be looked at takes the name too.
        const auto st = std::filesystem::symlink_status(dir / (stem + f.suffix), ec);
        if (st.type() == std::filesystem::file_type::not_found) continue;
        if (ec || std::filesystem::exists(st)) return true;
    }
    return false;
}

}  // namespace

bool IsArchiveFileStem(std::string_view stem) {
    if (stem.empty()) return false;
    for (char c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::vector<rCompany> ReadArchiveList(const std::filesystem::path& listPath) {
    std::vector<rCompany> out;
    IniFile ini(listPath);
    for (const std::string& section : ini.readSections()) {
        rCompany c;
        c.Section = section;
        c.FedId = ini.readString(section, "FedId", section);
        try {
            c.Id = FedIdToInt(c.FedId);
        } catch (const std::invalid_argument&) {
            c.Id = -1;  // listed all the same: the restore goes by the section
        }
        c.FileStem = ini.readString(section, "FileStem", ArchiveFileStem(c.FedId));
        c.CoName = ini.readString(section, "CoName");
        c.ArchiveDt = ini.readString(section, "ArchiveDate");
        c.TaxYear = ini.readString(section, "TaxYear");
        c.TLVersion = ini.readString(section, "TLVersion");
        c.ArchiveTime = ini.readString(section, "ArchiveTime");
        c.Stamp = ini.readString(section, "Archived");
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<rCompany> NewestArchive(const std::vector<rCompany>& list, std::string_view fedId,
                                      std::string_view taxYear) {
    std::optional<rCompany> newest;
    for (const rCompany& c : list)
        if (c.FedId == fedId && c.TaxYear == taxYear && (!newest || c.Stamp >= newest->Stamp)) newest = c;
    return newest;
}

rCompany WriteArchive(Board& b, const std::string& id, const std::string& coName, const rCompany* replacing,
                      const std::function<void(const std::string&)>& progress) {
    return WriteArchive(b, id, coName, PrepareArchiveContent(b), replacing, progress);
}

rCompany WriteArchive(Board& b, const std::string& id, const std::string& coName, const ArchiveContent& content,
                      const rCompany* replacing, const std::function<void(const std::string&)>& progress) {
    const std::filesystem::path dir = b.folders.ArchiveDir;
    if (dir.empty() || b.folders.BaseDir.empty()) throw std::runtime_error("No archive folder is set up");
    shell::makePrivateFolders(dir);
    IniFile ini(ArchiveListPath(b));
    ini.setAutoSave(false);
    const std::vector<rCompany> list = ReadArchiveList(ArchiveListPath(b));
    auto stemTaken = [&](const std::string& stem) {
        for (const rCompany& c : list)
            if (c.FileStem == stem) return true;
        return filesExist(dir, stem);
    };
    auto sectionTaken = [&](const std::string& name) { return ini.sectionExists(name); };

    rCompany entry;
    entry.FedId = id;
    entry.CoName = coName.empty() ? std::string(" ") : coName;
    entry.ArchiveDt = ArchiveDateText(b.today());
    entry.TaxYear = content.year;
    entry.TLVersion = b.version.AppVersion;
    entry.ArchiveTime = timeOfDay();
    entry.Stamp = isoDate(b.today()) + " " + entry.ArchiveTime;
    try {
        entry.Id = FedIdToInt(id);
    } catch (const std::invalid_argument&) {
        entry.Id = -1;
    }
    // The first archive of an id is named by the id alone, as archives have
    // always been; any other gets names of its own beside those.
    const std::string plain = ArchiveFileStem(id);
    if (!replacing && !sectionTaken(id) && !stemTaken(plain)) {
        entry.Section = id;
        entry.FileStem = plain;
    } else {
        std::string stamp = entry.Stamp;
        std::replace(stamp.begin(), stamp.end(), ' ', '-');
        std::erase(stamp, ':');
        for (int n = 1;; ++n) {
            const std::string suffix = n == 1 ? stamp : stamp + "-" + std::to_string(n);
            entry.FileStem = plain + "-" + suffix;
            entry.Section = replacing ? replacing->Section : id + " " + suffix;
            if (!stemTaken(entry.FileStem) && (replacing || !sectionTaken(entry.Section))) break;
        }
    }

    // The new files go beside every earlier archive; a failure takes back
    // the new files and leaves the list as it was.
    std::vector<std::filesystem::path> written;
    auto dropWritten = [&] {
        std::error_code ec;
        for (const auto& f : written) std::filesystem::remove(f, ec);
    };
    try {
        // Each file's rows and digest go into the archive list, so that a
        // restore can tell a file cut or changed since from the one written.
        std::vector<std::pair<std::int64_t, std::string>> checks;
        for (size_t i = 0; i < ArchiveTableFiles().size(); ++i) {
            const ArchiveTableFile& f = ArchiveTableFiles()[i];
            const std::filesystem::path file = dir / (entry.FileStem + f.suffix);
            written.push_back(file);
            // A full disk says so, naming the file (ShellError).
            shell::writePrivateFile(file, content.texts.at(i));
            checks.emplace_back(content.rows.at(i), shell::Sha256Hex(content.texts[i]));
            if (progress) progress(f.archived);
            b.ui.processEvents();
        }

        if (replacing) ini.eraseSection(replacing->Section);
        const std::string& s = entry.Section;
        ini.writeString(s, "CoName", entry.CoName);
        ini.writeString(s, "ArchiveDate", entry.ArchiveDt);
        ini.writeString(s, "TaxYear", entry.TaxYear);
        ini.writeString(s, "TLVersion", entry.TLVersion);
        if (s != id) ini.writeString(s, "FedId", id);
        if (entry.FileStem != plain) ini.writeString(s, "FileStem", entry.FileStem);
        ini.writeString(s, "ArchiveTime", entry.ArchiveTime);
        ini.writeString(s, "Archived", entry.Stamp);
        // The employer's own id, which the restore compares with the
        // employer row of the files.
        ini.writeString(s, "CoFedId",
                        Trim(db::scalar(b.dbMain, "SELECT ifnull(max(sFederalNum), '') FROM Company").asString()));
        for (size_t i = 0; i < checks.size(); ++i) {
            ini.writeString(s, fileKey(ArchiveTableFiles()[i], "Rows"), std::to_string(checks[i].first));
            ini.writeString(s, fileKey(ArchiveTableFiles()[i], "SHA256"), checks[i].second);
        }
        // The values a restore goes by (the year, the files' name, the rows,
        // the version) under one digest: an entry edited since is refused.
        ini.writeString(s, kEntryDigestKey, EntryDigest(ini, s));
        // The one step that makes the new archive the listed one.
        ini.save();
    } catch (...) {
        b.qEdit.close();
        dropWritten();
        throw;
    }
    // The replaced archive's files go only once the list no longer names them.
    if (replacing && replacing->FileStem != entry.FileStem && IsArchiveFileStem(replacing->FileStem)) {
        std::error_code ec;
        for (const ArchiveTableFile& f : ArchiveTableFiles())
            std::filesystem::remove(dir / (replacing->FileStem + f.suffix), ec);
    }
    return entry;
}

void CheckArchiveEntry(const IniFile& ini, const rCompany& c, const std::string& programVersion) {
    const std::string& id = c.FedId;
    const std::string& section = c.Section;
    auto refuse = [&](const std::string& why) {
        throw ArchiveFileError("The archive list's entry of " + id + " (" + ArchiveListName() + ", section [" +
                               section + "]) " + why + ", so the archive is not restored");
    };
    // The list is read by its first section of a name and a section by the
    // first of its keys: a second one, which a later reading (or the user)
    // may take for the archive's, leaves the entry in doubt.
    if (ini.sectionCount(section) > 1)
        refuse("stands twice in the list: which of the two is the archive's cannot be told");
    if (const auto twice = ini.repeatedKeys(section); !twice.empty())
        refuse("holds the key \"" + twice.front() + "\" twice: which of its values is the archive's cannot be told");
    // An entry of a version that writes digests without them had them
    // taken out: checked by content alone it would restore edited files.
    const auto madeBy = versionNumbers(Trim(c.TLVersion));
    const bool writesDigests = madeBy && *madeBy >= *versionNumbers(kFirstVersionWithDigests);
    const std::string entryDigest = ini.readString(section, kEntryDigestKey);
    if (!entryDigest.empty() && entryDigest != EntryDigest(ini, section))
        refuse(
            "has been changed since the archive was made: its tax year, file names, rows or version are not the "
            "ones archived");
    if (!IsArchiveFileStem(c.FileStem))
        refuse("names the files \"" + c.FileStem +
               "\", which is no archive file name (letters, digits, \"-\" and "
               "\"_\" only)");
    if (!years::YearOf(Trim(c.TaxYear)) || !TaxYearRefusal(kW2ReportId, Trim(c.TaxYear)).empty())
        refuse("gives the tax year \"" + c.TaxYear + "\", which is no tax year of the W-2 this program files (" +
               years::YearsText(years::W2Years()) + ")");
    const auto made = versionNumbers(Trim(c.TLVersion));
    if (!made) refuse("gives the program version \"" + c.TLVersion + "\", which is no version number");
    if (const auto ours = versionNumbers(programVersion); ours && *made > *ours)
        refuse("says it was made by version " + c.TLVersion + ", newer than this one (" + programVersion +
               "): its files may hold what this version cannot read");
    if (writesDigests && entryDigest.empty())
        refuse("says it was made by version " + Trim(c.TLVersion) +
               ", which lists the digests of an archive, but holds no digest of its own: they were taken out since "
               "the archive was made");
    // The rows and digests of the files: all of them or, for archives of
    // earlier versions, none.
    int listed = 0;
    for (const ArchiveTableFile& f : ArchiveTableFiles())
        for (const char* what : {"Rows", "SHA256"}) listed += ini.valueExists(section, fileKey(f, what)) ? 1 : 0;
    if (listed != 0 && listed != 2 * static_cast<int>(ArchiveTableFiles().size()))
        refuse("names the rows and digests of only some files: the archive has been changed since it was made");
    if (listed == 0 && writesDigests)
        refuse("says it was made by version " + Trim(c.TLVersion) +
               ", which lists the rows and digests of an archive's files, but names none: they were taken out since "
               "the archive was made");
    if (listed == 0) return;
    for (const ArchiveTableFile& f : ArchiveTableFiles()) {
        const std::string rows = ini.readString(section, fileKey(f, "Rows"));
        const std::string digest = ini.readString(section, fileKey(f, "SHA256"));
        const std::string file = c.FileStem + f.suffix;
        if (rows.empty() || rows.size() > 18 ||
            !std::all_of(rows.begin(), rows.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            refuse("gives \"" + rows + "\" as the rows of " + file + ", which is no count of rows");
        if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(),
                                                [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
            refuse("gives \"" + digest + "\" as the digest of " + file + ", which is no SHA-256 digest");
    }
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
    txtYear.text = W2DataYear(board);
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
    AddParamRow(veParam, "Tax Year", txtYear.text);  // shown read-only by the window
    AddParamRow(veParam, "State Control/County No.", "");
    AddParamRow(veParam, "IN TID Location", "");
    takeW2WindowRows();

    ArchiveStatus(showCurrentCompany() ? "A current company was found" : "No current company was found", true);
    fillList();
    if (lstArchive.empty()) ArchiveStatus("No archived companies were found");
    else if (lstArchive.size() == 1) ArchiveStatus("1 archived company was found");
    else ArchiveStatus(std::to_string(lstArchive.size()) + " archived companies were found");
    btnRestore.enabled = false;
}

bool ArchiveForm::showCurrentCompany() {
    txtYear.text = W2DataYear(board);
    txtCurrent.text.clear();
    db::Query q(board.dbMain);
    q.setSql("SELECT sFederalNum, sCompanyName FROM Company").open();
    const bool found = !q.isEmpty() && !q.fieldByName("sFederalNum").isNull();
    if (found) {
        txtCurrent.text = q.fieldByName("sCompanyName").asString();
        txtFedId.text = q.fieldByName("sFederalNum").asString();
    }
    q.close();
    return found;
}

// The rows a restore needs that the W-2 window already has: typed there now
// (the W-2 chosen in the main window), else kept by its last Process. The
// year is the archive's own and is never taken.
void ArchiveForm::takeW2WindowRows() {
    const bool w2Shown = board.CurrentReport == kW2ReportId;
    std::optional<IniFile> saved;
    if (!board.folders.IniPath.empty()) saved.emplace(board.iniPath());
    for (std::size_t i = 0; i < veParam.rowCount(); ++i) {
        const std::string caption = veParam.rows()[i].caption;
        if (sameCaption(caption, "Tax Year")) continue;
        std::string value = w2Shown ? Trim(board.veRpt.value(caption)) : std::string();
        if (value.empty() && saved) value = Trim(saved->readString("Data", caption));
        if (!value.empty()) veParam.setValueAt(i, value);
    }
}

void ArchiveForm::fillList() {
    companies.clear();
    lstArchive.clear();
    lstArchiveIndex = -1;
    // The archives of every year, each captioned with its year: a clerk
    // restores last year's W-2 data while this year's payroll is loaded.
    for (rCompany& c : ReadArchiveList(ArchiveListPath(board))) {
        // Each archive with its date: an employer may have several.
        std::string caption = c.TaxYear + " - " + c.FedId + " - " + c.CoName + " - " + c.ArchiveDt;
        if (!c.ArchiveTime.empty()) caption += " " + c.ArchiveTime;
        companies.push_back(std::move(c));
        lstArchive.push_back({caption, companies.back().Id, companies.size() - 1});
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
    // What the archive will hold: the W-2 year of every employee, built
    // from the payroll when the tables hold a quarter's.
    std::optional<ArchiveContent> content;
    std::optional<rCompany> earlier;
    try {
        BusyCursor cursor(board.ui);
        content = PrepareArchiveContent(board);
        // An archive of this employer and year is kept unless the user says
        // to replace it; the new one is then written beside it.
        earlier = NewestArchive(ReadArchiveList(ArchiveListPath(board)), id, content->year);
    } catch (const ArchiveRefusal& e) {
        ArchiveStatus(db::CauseText(e), true);
        board.ui.showMessage(MessageKind::Error, db::CauseText(e));
        return;
    } catch (const std::exception& e) {
        ArchiveStatus(db::CauseText(e), true);
        ArchiveStatus("Archive Error!");
        return;
    }
    const std::string who = Trim(txtCurrent.text).empty() ? id : Trim(txtCurrent.text) + " (" + id + ")";
    const bool replace = earlier && AskToReplaceArchive(board, who, *earlier, content->w2Forms);
    BusyCursor cursor(board.ui);
    try {
        ArchiveStatus("Archiving data for " + id + "...", true);
        board.ui.processEvents();
        WriteArchive(board, id, txtCurrent.text, *content, replace ? &*earlier : nullptr,
                     [this](const std::string& line) { ArchiveStatus(line); });
        // The tables held a quarter's W-2 data (or none): the archive says
        // what it holds instead.
        if (content->builtForArchive)
            ArchiveStatus("Archived " + W2FormsText(content->w2Forms) + " for " + content->year +
                          ", built from the payroll lines of the whole year");
        if (replace) ArchiveStatus("Removed old archive information");
        else if (earlier) ArchiveStatus("The archive of " + earlier->ArchiveDt + " is kept beside the new one");
        // The new archive is offered for restore at once.
        fillList();
        ArchiveStatus("Archive complete!");
    } catch (const std::exception& e) {
        // What failed and where (a full disk, a folder that cannot be written).
        ArchiveStatus(db::CauseText(e));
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
    const std::initializer_list<std::string_view> kRequired = {
        "Submitter EIN", "SSA BSO User ID",      "Contact Name",    "Contact Phone",    "Preferred Notification",
        "Preparer Code", "Terminating Business", "Employment Code", "Kind of Employer", "W2 File"};
    if (const std::string missing = RequiredDataMessage(veParam, kRequired); !missing.empty()) {
        b.ui.showMessage(MessageKind::Error, missing);
        // The focus goes to the first row the message names.
        focusRequest = "veParam";
        for (std::string_view c : kRequired)
            if (Trim(veParam.value(c)).empty()) {
                focusRequest = "veParam:" + std::string(c);
                break;
            }
        return;
    }
    const rCompany company = companies.at(lstArchive[static_cast<size_t>(lstArchiveIndex)].entry);
    std::string error;
    {
        BusyCursor cursor(b.ui);
        try {
            restore(company);
        } catch (const db::DatabaseError& e) {
            // The tables refused what the archive holds; the restore was
            // undone with them.
            error = "The archive of " + company.FedId + " could not be restored: " + e.reason() +
                    ". The data is as it was before the restore.";
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!memInstr.empty() && memInstr.back() == kRestoreKept) {
            // The user kept the loaded data: nothing was tried.
        } else {
            ArchiveStatus(error.empty() ? "Restore complete!" : "Restore Error!");
        }
        // The window shows what is loaded now and every archive, the one a
        // restore made of the data it replaced included.
        try {
            showCurrentCompany();
            fillList();
        } catch (const std::exception& e) {
            ArchiveStatus(db::CauseText(e));
        }
        b.ui.processEvents();
        btnRestore.enabled = false;
    }
    if (!error.empty()) b.ui.showMessage(MessageKind::Error, error);
    b.notifyChanged();
}

void ArchiveForm::restore(const rCompany& company) {
    Board& b = board;
    const std::string& id = company.FedId;
    ArchiveStatus("Restoring data for " + id + "...", true);

    // Every file is read and checked, on its own and against the others,
    // before anything is emptied: a missing, cut, damaged or mixed set
    // leaves the data as it was.
    IniFile ini(ArchiveListPath(b));
    const std::string& section = company.Section;
    CheckArchiveEntry(ini, company, b.version.AppVersion);
    // Archives of earlier versions list no rows and digests of their files.
    const bool listed = ini.valueExists(section, fileKey(ArchiveTableFiles().front(), "Rows"));
    std::vector<ArchiveSetFile> files;
    std::vector<std::int64_t> rows;
    for (const ArchiveTableFile& f : ArchiveTableFiles()) {
        const std::filesystem::path path = b.folders.ArchiveDir / (company.FileStem + f.suffix);
        const std::string name = path.filename().string();
        std::string text = ReadArchiveFile(path);
        const std::string digest = ini.readString(section, fileKey(f, "SHA256"));
        if (listed && shell::Sha256Hex(text) != digest)
            throw ArchiveFileError("The archive file " + name +
                                   " is not the file that was archived: it has been changed or cut since");
        const std::int64_t n = CheckArchiveText(f.table, text, name);
        const std::string count = ini.readString(section, fileKey(f, "Rows"));
        if (listed && count != std::to_string(n))
            throw ArchiveFileError("The archive file " + name + " holds " + std::to_string(n) +
                                   " rows where the archive list says " + count);
        files.push_back({f.table, name, std::move(text)});
        rows.push_back(n);
    }
    CheckArchiveSet(files, ini.readString(section, "CoFedId", id));

    // Nothing loaded goes without the user's word, and the employer loaded
    // now may be archived first.
    if (!ConfirmReplacingLoadedData(
            b, "Restore replaces all loaded data with the archive of " + id + " made on " + company.ArchiveDt + ".",
            nullptr, &company)) {
        ArchiveStatus(kRestoreKept);
        return;
    }

    // The emptying, the six imports, the rebuilt records and the archive
    // flag in the settings file are one step: the tables are committed only
    // once the settings file holds the flag, and a failure anywhere leaves
    // the tables and the settings as they were.
    const bool wasArchiveMode = b.ArchiveMode;
    bool flagWritten = false;
    try {
        db::Database::Transaction tx(b.dbMain);
        ClearAllTables(b.qEdit);
        db::ImportOptions opt;
        opt.delimiter = '|';
        opt.hasHeader = true;
        opt.byHeaderName = true;
        opt.emptyQuotedIsText = true;
        for (size_t i = 0; i < files.size(); ++i) {
            const ArchiveTableFile& f = ArchiveTableFiles()[i];
            const std::int64_t n = db::importDelimitedText(b.dbMain, f.table, files[i].text, opt);
            if (n != rows[i])
                throw ArchiveFileError(std::string("Only ") + std::to_string(n) + " of the " + std::to_string(rows[i]) +
                                       " rows of " + f.table + " could be restored");
            ArchiveStatus(f.restored);
            b.ui.processEvents();
        }
        // An archive holds the W-2 year of every employee; a state's W-2
        // file is of that state's employees, as the W-2 Process of one state
        // keeps them: its state and local rows, and the employees who have one.
        if (const std::string target = GetParamValue(veParam, "W2 File"); target.size() == 2) {
            db::execSql(b.dbMain, "DELETE FROM [W2-RS] WHERE State IS NOT ?", {target});
            db::execSql(b.dbMain, "DELETE FROM [W2-Local] WHERE State IS NOT ?", {target});
            for (const char* t : {"[W2-RW]", "[W2-RO]"})
                db::execSql(b.dbMain,
                            std::string("DELETE FROM ") + t + " WHERE EmpKey NOT IN (SELECT EmpKey FROM [W2-RS])");
        }
        // The records carry the archive's own tax year.
        if (years::YearOf(company.TaxYear)) veParam.setValue("Tax Year", Trim(company.TaxYear));
        rebuildEfw2Records();
        runStateW2Builder();
        bool mode = wasArchiveMode;
        SetArchiveFlag(true, b.iniPath(), mode);
        flagWritten = true;
        // What year the restored W-2 data is of, after a restart too.
        IniFile(b.iniPath()).writeString("General", "ArchiveYear", Trim(company.TaxYear));
        tx.commit();
    } catch (...) {
        veParam.setValue("Tax Year", txtYear.text);
        if (flagWritten) {
            // The tables were not committed: the settings say what they hold.
            try {
                bool mode = true;
                SetArchiveFlag(wasArchiveMode, b.iniPath(), mode);
            } catch (const std::exception&) {
            }
        }
        // The employer values shown are those of the data kept.
        try {
            b.LoadCompanyInfo();
        } catch (const std::exception&) {
        }
        throw;
    }
    b.ArchiveMode = true;
    b.W2Processed = false;
    // The W-2 rows the restore was given ("Terminating Business", "W2 File",
    // ...) are the restored employer's: the W-2 report shows them again.
    try {
        b.StoreEmployerParams(veParam, "Data");
    } catch (const std::exception& e) {
        ArchiveStatus("The W-2 rows given for the restore could not be kept in the settings file: " + db::CauseText(e));
    }
    // The data loaded now is of the archive's year: the W-2's Tax Year
    // and a later archive follow it.
    if (years::YearOf(company.TaxYear)) b.txtLateYr.text = Trim(company.TaxYear);
    b.LoadCompanyInfo();
    // The main window offers what the restored data can report: the W-2
    // alone, chosen, with no state of a payroll that is gone.
    b.veRpt.visible = false;
    for (Control* c : {&b.lblVal, &b.grpPrint, &b.grpEmployee, &b.btnProcess, &b.btnPrint, &b.btnExport, &b.chkElecFile,
                       &b.chkIgnore, &b.lblRptAdj, &b.lblHeight, &b.lblWidth, &b.txtTop, &b.txtLeft})
        c->visible = false;
    b.ShowRestoredReports();
    b.CurrentReport = kW2ReportId;
    // The W-2 is the report now: no state quarter for the payroll editor.
    b.ReportIsUnemployment = false;
    b.PayrollData1.enabled = false;
}

void ArchiveForm::FormClose() {
    companies.clear();
    lstArchive.clear();
    lstArchiveIndex = -1;
}

}  // namespace taxloom
