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
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/Board.h"
#include "mainwindow/ParamGrid.h"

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

// One entry of the archive list.
struct rCompany {
    std::int64_t Id = -1;  // FedIdToInt of the section name; -1 when it is not nine digits
    std::string FedId, CoName, ArchiveDt, TaxYear, TLVersion;
};

struct ArchiveListItem {
    std::string caption;  // TaxYear + " - " + FedId + " - " + CoName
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
    // Control that should take the focus ("txtFedId", "lstArchive", "veParam").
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
    void fillList();
    void rebuildEfw2Records();
    void runStateW2Builder();
};

// The archive date: the user's short date, month/day/year.
std::string ArchiveDateText(std::chrono::year_month_day date);

}  // namespace taxloom
