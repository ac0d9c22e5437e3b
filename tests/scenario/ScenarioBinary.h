#pragma once
// The scenario driver as the scenario tests start it: built beside the test
// programs, run through the shell with every argument quoted.
#include <filesystem>
#include <string>

namespace taxloom::test {

inline std::filesystem::path scenarioBinary() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "taxloom-scenario";
}

// One shell word whatever the text holds (blanks, quotes, accented names).
inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace taxloom::test
