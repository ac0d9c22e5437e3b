#pragma once
// Handing a web page or a file to the desktop's own program for it.
#include <filesystem>
#include <string_view>

namespace taxloom::shell {

// Opens a web page ("http://", "https://" or "mailto:" address) in the
// desktop's browser. Throws ShellError for another kind of address, when
// the opener cannot be started, or when it reports that nothing could open
// the page.
void openUrl(std::string_view url);

// Opens an existing file (a report template, a document) in the program the
// desktop associates with it. Throws ShellError when the file does not
// exist, the opener cannot be started, or it reports that no program could
// open the file.
void openFile(const std::filesystem::path& file);

}  // namespace taxloom::shell
