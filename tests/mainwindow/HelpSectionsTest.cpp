// A message that sends the clerk to the Help names the section to read, and
// that section is there: every `Help, "Section"` in the program's texts is a
// heading of a help page, and no message sends to the Help without naming one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source's string literals of one file joined where they continue on
// the next line ("...the " "payroll..."), escapes kept: a closing quote,
// blanks with a line break among them, and an opening quote go.
std::string joinedLiterals(const std::string& source) {
    std::string out;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '"') {
            std::size_t j = i + 1;
            bool lineBreak = false;
            while (j < source.size() && std::isspace(static_cast<unsigned char>(source[j]))) {
                if (source[j] == '\n') lineBreak = true;
                ++j;
            }
            if (lineBreak && j < source.size() && source[j] == '"') {
                i = j;
                continue;
            }
        }
        out += source[i];
    }
    return out;
}

// The texts of the headings <h1> to <h4> of a page.
std::vector<std::string> headingsOf(const std::string& html) {
    std::vector<std::string> found;
    for (std::size_t at = html.find("<h"); at != std::string::npos; at = html.find("<h", at + 2)) {
        if (at + 2 >= html.size() || html[at + 2] < '1' || html[at + 2] > '4') continue;
        const std::size_t open = html.find('>', at);
        const std::size_t close = html.find('<', open);
        if (open == std::string::npos || close == std::string::npos) break;
        if (html.compare(close, 3, "</h") != 0) continue;
        found.push_back(html.substr(open + 1, close - open - 1));
    }
    return found;
}

// The sections named as `Help, \"Section\"` inside the string literals.
std::vector<std::string> namedSections(const std::string& text) {
    static const std::string lead = "Help, \\\"";
    std::vector<std::string> found;
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        const std::size_t from = at + lead.size();
        const std::size_t end = text.find('\\', from);
        if (end == std::string::npos || end == from || text.compare(end, 2, "\\\"") != 0) continue;
        found.push_back(text.substr(from, end - from));
    }
    return found;
}

// "See Help for", "see the help for", "See Help file for" and the like.
bool sendsToHelpUnnamed(const std::string& text) {
    for (const char* lead : {"See ", "see "}) {
        for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
            std::size_t i = at + 4;
            if (text.compare(i, 4, "the ") == 0) i += 4;
            if (text.compare(i, 4, "Help") != 0 && text.compare(i, 4, "help") != 0) continue;
            i += 4;
            if (text.compare(i, 5, " file") == 0) i += 5;
            if (text.compare(i, 4, " for") == 0) return true;
        }
    }
    return false;
}

TEST(HelpSections, EveryHelpSectionAMessageNamesIsThere) {
    const fs::path root = TAXLOOM_SOURCE_DIR;
    std::set<std::string> headings;
    for (const auto& page : fs::directory_iterator(root / "docs/help")) {
        if (page.path().extension() != ".html") continue;
        const std::string html = readText(page.path());
        for (std::string h : headingsOf(html)) {
            for (auto at = h.find("&amp;"); at != std::string::npos; at = h.find("&amp;")) h.replace(at, 5, "&");
            headings.insert(h);
        }
    }
    ASSERT_FALSE(headings.empty());

    int sections = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = joinedLiterals(readText(entry.path()));
        for (const std::string& section : namedSections(text)) {
            ++sections;
            EXPECT_TRUE(headings.count(section))
                << entry.path().filename() << " names the help section \"" << section << "\", which no help page has";
        }
        EXPECT_FALSE(sendsToHelpUnnamed(text))
            << entry.path().filename() << " sends to the Help without naming the section";
    }
    // The California Wage Plan Code and the parenthesised amounts at least.
    EXPECT_GE(sections, 2);
}

}  // namespace
