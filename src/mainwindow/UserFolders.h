#pragma once
// The folders a user types and picks: "~" stands for the home folder, as
// in a shell, and the folder of the last file picked or written is kept in
// the settings file, so that the next file dialog opens there.
#include <filesystem>
#include <string>
#include <vector>

namespace taxloom {

class Board;

// "~" and "~/..." become the home folder ($HOME); any other text is
// returned as it is (leading and trailing blanks taken away).
std::string ExpandHome(const std::string& typed);

// The folder kept by RememberFolder; the home folder when none is kept or
// the kept one no longer exists.
std::filesystem::path LastFolder(const Board& board);
// Keeps the folder of `path` (the path itself when it is a folder). A
// settings file that cannot be written keeps nothing: the folder is only a
// convenience.
void RememberFolder(const Board& board, const std::filesystem::path& path);

// Asks before a file that exists is replaced, naming it, with No offered
// first; true when `file` does not exist or the user said Yes. Every file
// the program writes where the user chose (a filing file, an export, a PDF)
// goes through it: two reports may well propose the same name.
bool ConfirmReplacingFile(const Board& board, const std::filesystem::path& file);
// What a window says after the user answered No: "The file ... was left as
// it was; nothing was written."
std::string LeftAsItWas(const std::filesystem::path& file);

// A file name made of its parts: "Bluestone Provisions, Inc. W2 2021.pdf".
// The names keep their punctuation; only a letter that no file name may hold
// (/ \ : * ? " < > |) becomes "_", control characters are left out, runs of
// blanks become one, empty parts are skipped.
std::string ProposedFileName(const std::vector<std::string>& parts, const std::string& extension);

// The name proposed for a report of the current employer saved to a file:
// the employer, `what` (the report), the period of the report chosen on the
// main window (quarter and year, or the tax year) and the extension.
std::string ProposedReportFileName(const Board& board, const std::string& what, const std::string& extension);

}  // namespace taxloom
