#include "import/ImportedText.h"

#include <algorithm>

#include "datastore/TextCleaners.h"
#include "import/ColumnFit.h"
#include "import/ExportedLists.h"

namespace taxloom::import::qbtext {

std::string noLF(std::string s) {
    std::erase(s, '\n');
    return s;
}
std::string clean(const Opt& v) { return v ? CleanImportText(*v) : std::string(); }
std::string name(const Opt& v) { return v ? CleanImportName(*v) : std::string(); }
std::string noParens(const Opt& v) { return v ? CleanImportTextNoParens(*v) : std::string(); }
std::string payeeName(const Opt& v) { return v ? CleanImportPayeeName(*v) : std::string(); }
std::string asIs(const Opt& v) { return v.value_or(std::string()); }
// StripBracketsQuoted doubles single quotes for a statement literal; a bound
// value keeps them single.
std::string strip(const Opt& v) {
    if (!v) return {};
    std::string s = StripBracketsQuoted(*v), out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
    }
    return out;
}

std::string fit(const std::string& companyFile, std::string value, std::string_view table, std::string_view field,
                std::string_view label, const std::string& record) {
    if (auto why = TooLongFor(table, field, label, value))
        throw ListRefusal("Error in the QuickBooks data",
                          (companyFile.empty() ? "" : companyFile + ": ") + record + ": " + *why + ".");
    return value;
}

void refuseNameTwice(const std::string& companyFile, std::map<std::string, int>& seen, const std::string& name, int i,
                     const char* kind) {
    auto [at, fresh] = seen.emplace(name, i);
    if (!fresh)
        throw ListRefusal("Error in the QuickBooks data",
                          (companyFile.empty() ? "" : companyFile + ": ") + kind + " " +
                              std::to_string(at->second + 1) + " and " + kind + " " + std::to_string(i + 1) +
                              " are both named \"" + name +
                              "\": QuickBooks keeps names unique, so the data holds a record twice or a name "
                              "changed, and which record the name's lines belong to cannot be told.");
}

}  // namespace taxloom::import::qbtext
