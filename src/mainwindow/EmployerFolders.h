#pragma once
// Where the files of each employer go. A bureau files for many employers:
// their filing files, PDFs and exports stand side by side, each employer
// in its own folder ("Harbor Co 12-3456789") and each period in a folder
// of its own inside it ("2021 2nd Qtr New York"). The settings file keeps
// the folder that holds the employers' folders and, by employer, the folder
// its files last went to, so that the next proposal for a new employer is
// never inside another employer's folder, whatever the last file picked.
#include <filesystem>
#include <map>
#include <string>

namespace taxloom {

class Board;

// What the settings file keeps.
struct EmployerFolderMemory {
    std::filesystem::path employers;                          // holds the employers' folders
    std::map<std::string, std::filesystem::path> byEmployer;  // employer key -> its folder
};

// The folder proposed for a file of the employer `key`, where `filingFolder`
// is its folder's name and the period's folder inside it ("Harbor Co
// 12-3456789/2021 2nd Qtr New York"): its own folder when one is kept and
// still there, else the folder of that name where the employers' folders
// stand (`fallback` when none is kept). The period's folder is always added.
std::filesystem::path ProposedEmployerFolder(const EmployerFolderMemory& memory, const std::string& key,
                                             const std::filesystem::path& filingFolder,
                                             const std::filesystem::path& fallback);

// After a file of the employer `key` was written at `file`: the employer's
// folder is the folder of its own name above the file, else the file's
// folder (the one above it when that one is a period's folder, whose name
// begins with the period's year); the employers' folder is the one above
// that. A file put inside another employer's folder, or in a folder that
// holds employers' folders, changes nothing: such a folder is never taken
// for this employer's, nor for the place of new ones.
void KeepEmployerFolder(EmployerFolderMemory& memory, const std::string& key, const std::filesystem::path& filingFolder,
                        const std::filesystem::path& file);

// The same over the board's settings file and the report chosen on the
// main window. The proposal falls back on the last folder used, taken out
// of any employer's folder it lies in.
std::filesystem::path ProposedReportFolder(const Board& board);
void KeepReportFolder(const Board& board, const std::filesystem::path& file);
// The proposal made on disk, for a dialog that can only open in a folder
// that exists (the save dialogs of PDFs and exports); the folder the file
// would go to without it when it cannot be made.
std::filesystem::path MadeReportFolder(const Board& board);

}  // namespace taxloom
