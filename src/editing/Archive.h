#pragma once
// Archive and restore of an employer's W-2 year: the employer row, its
// employees and the four W-2 tables written as "|"-delimited files named by
// the federal id into the archive folder, listed in "Archive.ini" in the base
// folder; a restore brings them back in place of all data, sets archive mode
// and refills the EFW2 record tables and the state W-2 records.
//
// ArchiveForm is the state and the handlers of the "Archive/Restore" window
// without Qt: the window shows it and forwards its events.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/Board.h"
#include "session/ParamGrid.h"

namespace taxloom {

// One archive file: the table, the file name's suffix and the memo lines.
struct ArchiveTableFile {
    const char* table;     // as the database spells it ("W2-Local")
    const char* suffix;    // "-Co.bak"
    const char* archived;  // "Company data archived"
    const char* restored;  // "Company data restored"
};
// Company, Employee, [W2-Local], [W2-RO], [W2-RS], [W2-RW], in this order.
const std::vector<ArchiveTableFile>& ArchiveTableFiles();

// "XX-XXXXXXX": ten characters with "-" as the third. Letters pass, as do
// other printable characters; a control character or a square bracket (which
// the archive list could not hold as a section name) does not.
bool IsFedIdFormat(std::string_view fedId);
// The first two characters and those from the fourth on, as a number
// (12-3456789 gives 123456789); throws std::invalid_argument when they are
// not nine digits.
std::int64_t FedIdToInt(std::string_view fedId);
// The number's digits, padded with zeros to nine, as "XX-XXXXXXX"
// (123456789 gives 12-3456789, 12345678 gives 01-2345678, 1234567 gives
// 00-1234567), so every id of nine digits survives the round trip.
std::string IntToFedId(std::int64_t number);

// The file name part of a federal id: letters, digits and "-" stay; every
// other byte becomes "_" and its two hex digits, so an id holding "/" or ".."
// names a file inside the archive folder, and two ids never share a name.
std::string ArchiveFileStem(std::string_view fedId);
std::filesystem::path ArchiveFilePath(const std::filesystem::path& archiveDir, std::string_view fedId,
                                      std::string_view suffix);
// BaseDir + "Archive.ini".
std::filesystem::path ArchiveListPath(const Board& board);
// "Archive.ini".
std::string ArchiveListName();

// One archive: an employer's W-2 year as six files sharing a name part (the
// stem), listed in a section of the archive list. The first archive of an
// id has the section and the stem of that id ("12-3456789"); a later one is
// written beside the earlier with a stem and a section of its own, so that
// writing it never touches the archive already there.
struct rCompany {
    std::int64_t Id = -1;  // FedIdToInt of FedId; -1 when it is not nine digits
    std::string FedId, CoName, ArchiveDt, TaxYear, TLVersion;
    std::string Section;      // the section of Archive.ini
    std::string FileStem;     // the files' name part: FileStem + "-Co.bak" and so on
    std::string ArchiveTime;  // "hh:mm:ss"; empty for archives of earlier versions
    std::string Stamp;        // "yyyy-mm-dd hh:mm:ss" for ordering; empty for earlier versions
};

// Every archive of the list at `listPath`, in file order. A section names
// its employer by the key FedId, or by its own name; its files by FileStem,
// or by the employer's id.
std::vector<rCompany> ReadArchiveList(const std::filesystem::path& listPath);
// The newest archive of `fedId` for `taxYear`, if any.
std::optional<rCompany> NewestArchive(const std::vector<rCompany>& list, std::string_view fedId,
                                      std::string_view taxYear);
// Whether a stem read from the archive list names files inside the archive
// folder (letters, digits, "-" and "_" only).
bool IsArchiveFileStem(std::string_view stem);

// A refusal of Archive that changes nothing (no W-2 form to archive, a box
// below zero).
class ArchiveRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the current employer's W-2 year as a new archive of `fedId`: the six
// files under a stem no archive uses, then the archive list replaced whole
// with the new section, then (when `replacing` names an archive of the same
// id) the files of the replaced archive removed. A failure or a kill at any
// point leaves every earlier archive listed and whole; a failure removes
// the new files again. `progress` gets each file's memo line. Throws
// ArchiveRefusal when the W-2 year holds no W-2 rows.
rCompany WriteArchive(Board& board, const std::string& fedId, const std::string& coName,
                      const rCompany* replacing = nullptr,
                      const std::function<void(const std::string&)>& progress = nullptr);
// The same with the content already prepared (PrepareArchiveContent, which
// is what the first form does first).
struct ArchiveContent;
rCompany WriteArchive(Board& board, const std::string& fedId, const std::string& coName, const ArchiveContent& content,
                      const rCompany* replacing = nullptr,
                      const std::function<void(const std::string&)>& progress = nullptr);

// The key of an archive's section that holds the digest of the values a
// restore goes by, and that digest for `section` as `ini` holds it now.
inline constexpr const char* kEntryDigestKey = "EntrySHA256";
class IniFile;
std::string EntryDigest(const IniFile& ini, const std::string& section);

// Checks the values of an archive's entry that a restore goes by, before
// any file is read: the entry's digest when it has one; a file name part
// inside the archive folder; a tax year whose W-2 this program files; a
// version number no newer than `programVersion`; rows and digests of every
// file or of none, each a count and a SHA-256 digest. Throws
// ArchiveFileError (ArchiveFiles.h) naming the entry and the value.
void CheckArchiveEntry(const IniFile& ini, const rCompany& entry, const std::string& programVersion);

struct ArchiveListItem {
    std::string caption;  // TaxYear + " - " + FedId + " - " + CoName + " - " + ArchiveDt [+ " " + ArchiveTime]
    std::int64_t key = -1;
    size_t entry = 0;  // index into ArchiveForm::companies
};

class ArchiveForm {
public:
    explicit ArchiveForm(Board& board);

    Board& board;
    Control txtCurrent, txtFedId, txtYear, btnArchive, btnRestore;
    std::vector<ArchiveListItem> lstArchive;  // sorted by caption
    int lstArchiveIndex = -1;
    ParamGrid veParam;
    std::vector<std::string> memInstr;
    std::vector<rCompany> companies;
    // Control that should take the focus ("txtFedId", "lstArchive",
    // "veParam", or "veParam:" and the caption of its row).
    std::string focusRequest;
    // Runs after each memo line (the window repaints it).
    std::function<void()> onMemoChanged;

    void ArchiveStatus(const std::string& text, bool clearFirst = false);

    void FormCreate();
    void btnArchiveClick();
    void lstArchiveClick(int index);
    void btnRestoreClick();
    void FormClose();

private:
    // The current employer and the year of its W-2 data into txtCurrent,
    // txtFedId and txtYear; false when there is no employer row.
    bool showCurrentCompany();
    void takeW2WindowRows();
    void fillList();
    void restore(const rCompany& company);
    void rebuildEfw2Records();
    void runStateW2Builder();
};

// The archive date: the user's short date, month/day/year.
std::string ArchiveDateText(std::chrono::year_month_day date);

}  // namespace taxloom
