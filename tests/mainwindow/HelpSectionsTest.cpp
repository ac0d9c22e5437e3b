// A message that sends the clerk to the Help names the section to read, and
// that section is there: every `Help, "Section"` in the program's texts is a
// heading of a help page, and no message sends to the Help without naming one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source's string literals of one file joined where they continue on
// the next line ("...the " "payroll..."), escapes kept.
std::string joinedLiterals(const std::string& source) {
    static const std::regex continuation("\"\\s*\\n\\s*\"");
    return std::regex_replace(source, continuation, "");
}

TEST(HelpSections, EveryHelpSectionAMessageNamesIsThere) {
    const fs::path root = TAXLOOM_SOURCE_DIR;
    std::set<std::string> headings;
    static const std::regex heading("<h[1-4][^>]*>([^<]+)</h[1-4]>");
    for (const auto& page : fs::directory_iterator(root / "docs/help")) {
        if (page.path().extension() != ".html") continue;
        const std::string html = readText(page.path());
        for (auto it = std::sregex_iterator(html.begin(), html.end(), heading); it != std::sregex_iterator(); ++it) {
            std::string h = (*it)[1];
            for (auto at = h.find("&amp;"); at != std::string::npos; at = h.find("&amp;")) h.replace(at, 5, "&");
            headings.insert(h);
        }
    }
    ASSERT_FALSE(headings.empty());

    static const std::regex named("Help, \\\\\"([^\\\\]+)\\\\\"");
    static const std::regex unnamed("[Ss]ee (the )?[Hh]elp( file)? for");
    int sections = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = joinedLiterals(readText(entry.path()));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            ++sections;
            EXPECT_TRUE(headings.count((*it)[1]))
                << entry.path().filename() << " names the help section \"" << (*it)[1] << "\", which no help page has";
        }
        EXPECT_FALSE(std::regex_search(text, unnamed))
            << entry.path().filename() << " sends to the Help without naming the section";
    }
    // The California Wage Plan Code and the parenthesised amounts at least.
    EXPECT_GE(sections, 2);
}

}  // namespace
