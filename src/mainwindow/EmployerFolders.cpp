#include "mainwindow/EmployerFolders.h"
#include "mainwindow/BuildFileOfBoard.h"

#include <cctype>

#include "datastore/Values.h"
#include "mainwindow/Board.h"
#include "mainwindow/UserFolders.h"
#include "platform/ini/IniFile.h"
#include "reports/file/BuildFile.h"

namespace taxloom {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFoldersSection = "Folders";
constexpr const char* kEmployersKey = "EmployersFolder";
constexpr const char* kByEmployerSection = "EmployerFolders";

fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path abs = p.is_absolute() ? p : fs::absolute(p, ec);
    if (ec) abs = p;
    fs::path n = abs.lexically_normal();
    // "a/b/" and "a/b" are one folder.
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
}

// Whether `path` is `folder` or lies inside it.
bool inside(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) return false;
    const fs::path p = normal(path), f = normal(folder);
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi) return false;
    return true;
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The employer's folder name and the period's below it.
fs::path employerPart(const fs::path& filingFolder) {
    return filingFolder.empty() ? fs::path() : *filingFolder.begin();
}
fs::path periodPart(const fs::path& filingFolder) {
    fs::path out;
    auto it = filingFolder.begin();
    if (it != filingFolder.end()) ++it;
    for (; it != filingFolder.end(); ++it) out /= *it;
    return out;
}

// A folder named as this program names an employer's: it ends with a
// federal id ("12-3456789") or an SSN ("123-45-6789").
bool looksLikeEmployerFolder(const fs::path& folder) {
    const std::string n = folder.filename().string();
    auto tail = [&n](const char* pattern) {
        const size_t len = std::char_traits<char>::length(pattern);
        if (n.size() <= len || n[n.size() - len - 1] != ' ') return false;
        for (size_t i = 0; i < len; ++i) {
            const char c = n[n.size() - len + i];
            if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[i]) return false;
        }
        return true;
    };
    return tail("99-9999999") || tail("999-99-9999");
}

// `base` taken out of every employer's folder it lies in.
fs::path outsideEmployers(const EmployerFolderMemory& memory, fs::path base) {
    bool moved = true;
    while (moved && !base.empty()) {
        moved = false;
        for (const auto& [key, folder] : memory.byEmployer)
            if (inside(base, folder) && normal(folder).has_parent_path() &&
                normal(folder) != normal(folder).root_path()) {
                base = normal(folder).parent_path();
                moved = true;
            }
    }
    // Folders of employers this memory does not know (an older settings
    // file): the outermost one above `base` is left too.
    fs::path outer;
    for (fs::path p = normal(base); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (looksLikeEmployerFolder(p)) outer = p;
    if (!outer.empty()) base = outer.parent_path();
    return base;
}

std::string employerKey(const Board& board) {
    std::string key = Trim(board.employer.EmployerFedId);
    if (key.empty()) key = Trim(board.employer.EmployerLegalName);
    if (key.empty()) key = Trim(board.employer.EmployerTradeName);
    // What the settings file reads as its own syntax cannot stand in a key.
    for (char& c : key)
        if (c == '=' || c == '[' || c == ']' || c == ';' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return key;
}

EmployerFolderMemory readMemory(const Board& board) {
    EmployerFolderMemory m;
    if (board.folders.IniPath.empty()) return m;
    try {
        IniFile ini(board.folders.IniPath);
        m.employers = ini.readString(kFoldersSection, kEmployersKey);
        for (const std::string& key : ini.readSection(kByEmployerSection))
            if (std::string folder = ini.readString(kByEmployerSection, key); !folder.empty())
                m.byEmployer[key] = folder;
    } catch (const std::exception&) {
        // An unreadable settings file: the proposal falls back on the last folder.
    }
    return m;
}

}  // namespace

fs::path ProposedEmployerFolder(const EmployerFolderMemory& memory, const std::string& key,
                                const fs::path& filingFolder, const fs::path& fallback) {
    if (const auto it = memory.byEmployer.find(key); it != memory.byEmployer.end() && isFolder(it->second))
        return normal(it->second) / periodPart(filingFolder);
    const fs::path base = isFolder(memory.employers) ? memory.employers : fallback;
    return normal(outsideEmployers(memory, base)) / filingFolder;
}

void KeepEmployerFolder(EmployerFolderMemory& memory, const std::string& key, const fs::path& filingFolder,
                        const fs::path& file) {
    if (key.empty() || file.empty()) return;
    const fs::path dir = normal(file).parent_path();
    const fs::path name = employerPart(filingFolder);
    fs::path employerDir;
    for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (p.filename() == name) {
            employerDir = p;
            break;
        }
    if (employerDir.empty()) {
        employerDir = dir;
        const fs::path period = periodPart(filingFolder);
        const std::string year = period.empty() ? std::string() : period.begin()->string().substr(0, 4);
        if (year.size() == 4 && dir.filename().string().rfind(year, 0) == 0 && dir.has_parent_path())
            employerDir = dir.parent_path();
    }
    if (employerDir.empty() || employerDir == employerDir.root_path()) return;
    if (!memory.employers.empty() && normal(memory.employers) == employerDir) return;
    for (const auto& [other, folder] : memory.byEmployer) {
        if (other == key) continue;
        // Inside another employer's folder, or above one: not this employer's.
        if (inside(employerDir, folder) || inside(folder, employerDir)) return;
    }
    memory.byEmployer[key] = employerDir;
    memory.employers = employerDir.parent_path();
}

fs::path ProposedReportFolder(const Board& board) {
    return ProposedEmployerFolder(readMemory(board), employerKey(board), FilingFolder(BuildFileInputsFromBoard(board)),
                                  LastFolder(board));
}

void KeepReportFolder(const Board& board, const fs::path& file) {
    if (board.folders.IniPath.empty()) return;
    EmployerFolderMemory m = readMemory(board);
    const EmployerFolderMemory before = m;
    const std::string key = employerKey(board);
    KeepEmployerFolder(m, key, FilingFolder(BuildFileInputsFromBoard(board)), file);
    if (m.employers == before.employers && m.byEmployer == before.byEmployer) return;
    try {
        IniFile ini(board.folders.IniPath);
        ini.setAutoSave(false);
        ini.writeString(kFoldersSection, kEmployersKey, m.employers.string());
        ini.writeString(kByEmployerSection, key, m.byEmployer[key].string());
        ini.save();
    } catch (const std::exception&) {
        // Not kept: the folders are only a convenience.
    }
}

fs::path MadeReportFolder(const Board& board) {
    const fs::path folder = ProposedReportFolder(board);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return isFolder(folder) ? folder : LastFolder(board);
}

}  // namespace taxloom
