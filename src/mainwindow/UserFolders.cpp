#include "mainwindow/UserFolders.h"

#include "datastore/Values.h"
#include "mainwindow/Board.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/Folders.h"

namespace taxloom {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Folders";
constexpr const char* kKey = "LastFolder";

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

fs::path home() {
    try {
        return shell::homeDir();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string ExpandHome(const std::string& typed) {
    std::string t = trimmed(typed);
    if (t == "~" || t.rfind("~/", 0) == 0) {
        const fs::path h = home();
        if (!h.empty()) return (h / t.substr(t.size() > 1 ? 2 : 1)).string();
    }
    return t;
}

fs::path LastFolder(const Board& board) {
    std::error_code ec;
    if (!board.folders.IniPath.empty()) {
        try {
            IniFile ini(board.folders.IniPath);
            const fs::path kept = ini.readString(kSection, kKey);
            if (!kept.empty() && fs::is_directory(kept, ec)) return kept;
        } catch (const std::exception&) {
            // An unreadable settings file: the home folder will do.
        }
    }
    return home();
}

void RememberFolder(const Board& board, const fs::path& path) {
    if (board.folders.IniPath.empty() || path.empty()) return;
    std::error_code ec;
    const fs::path folder = fs::is_directory(path, ec) ? path : path.parent_path();
    if (folder.empty()) return;
    try {
        IniFile ini(board.folders.IniPath);
        if (ini.readString(kSection, kKey) != folder.string()) ini.writeString(kSection, kKey, folder.string());
    } catch (const std::exception&) {
        // Not kept: the next dialog opens in the home folder.
    }
}

bool ConfirmReplacingFile(const Board& board, const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return true;
    return board.ui.ask("The file " + file.string() + " already exists. Do you want to replace it?", DefaultAnswer::No);
}

std::string LeftAsItWas(const fs::path& file) {
    return "The file " + file.string() + " was left as it was; nothing was written.";
}

std::string ProposedFileName(const std::vector<std::string>& parts, const std::string& extension) {
    std::string name;
    for (const auto& part : parts) {
        std::string clean;
        for (char c : part) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) continue;
            if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
            if (c == ' ' && (clean.empty() || clean.back() == ' ')) continue;
            clean += c;
        }
        while (!clean.empty() && clean.back() == ' ') clean.pop_back();
        if (clean.empty()) continue;
        if (!name.empty()) name += ' ';
        name += clean;
    }
    // A name that ends in a dot or blank is refused by some file systems;
    // "Inc." inside the name stays.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) name = "Taxloom";
    return name + extension;
}

std::string ProposedReportFileName(const Board& board, const std::string& what, const std::string& extension) {
    std::string period;
    if (board.ReportIsUnemployment) {
        period = board.cboQtr.selectedItem() + " " + board.txtYear.text;
    } else {
        period = board.GetParamValue("Tax Year");
        if (period.empty()) period = board.txtYear.text;
    }
    // An employer without a legal name is known by its company name.
    std::string employer = Trim(board.employerAsEntered.EmployerLegalName);
    if (employer.empty()) employer = Trim(board.employerAsEntered.EmployerTradeName);
    return ProposedFileName({employer, what, period}, extension);
}

}  // namespace taxloom
