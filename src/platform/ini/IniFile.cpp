#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/shell/CodePage.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom {

namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void checkSection(std::string_view section) {
    if (trim(section).empty() || section.find(']') != std::string_view::npos || hasLineBreak(section))
        throw std::invalid_argument("Not a settings section name: \"" + std::string(section) + "\"");
}

void checkKey(std::string_view key) {
    std::string_view k = trim(key);
    if (k.empty() || key.find('=') != std::string_view::npos || hasLineBreak(key) || k.front() == '[' ||
        k.front() == ';' || k.front() == '#')
        throw std::invalid_argument("Not a settings key: \"" + std::string(key) + "\"");
}

IniFile::Replace& replaceOverride() {
    static IniFile::Replace replace;
    return replace;
}

}  // namespace

void IniFile::setReplaceForTesting(Replace replace) { replaceOverride() = std::move(replace); }

IniFile::IniFile(fs::path path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (fs::exists(path_, ec)) throw IniError("The settings file " + path_.string() + " cannot be read.");
        return;  // a missing file reads as empty
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw IniError("The settings file " + path_.string() + " cannot be read.");
    parse(shell::decodeImportedText(buf.str()));
}

void IniFile::parse(const std::string& text) {
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view line = trim(raw);

        if (!line.empty() && line.front() == '[') {
            size_t close = line.find(']');
            if (close != std::string_view::npos) {
                sections_.push_back(Section{std::string(trim(line.substr(1, close - 1))), {}});
                current = &sections_.back();
                continue;
            }
        }
        Line l;
        size_t eq = line.find('=');
        if (!line.empty() && line.front() != ';' && line.front() != '#' && eq != std::string_view::npos &&
            !trim(line.substr(0, eq)).empty()) {
            l.key = std::string(trim(line.substr(0, eq)));
            l.value = std::string(trim(line.substr(eq + 1)));
        } else {
            l.value = std::string(raw);
        }
        if (current) current->lines.push_back(std::move(l));
        else preamble_.push_back(l.key ? *l.key + "=" + l.value : l.value);
    }
    // Blank lines at the end of a section are written back as one separator.
    for (auto& s : sections_)
        while (!s.lines.empty() && !s.lines.back().key && trim(s.lines.back().value).empty()) s.lines.pop_back();
}

IniFile::Section* IniFile::findSection(std::string_view name) {
    for (auto& s : sections_)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    for (auto& s : sections_)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Line* IniFile::findKey(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    for (auto& l : s->lines)
        if (l.key && sameName(*l.key, key)) return &l;
    return nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const Line* l = findKey(section, key);
    return l ? std::string(trim(l->value)) : std::string(def);
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
    const Line* l = findKey(section, key);
    if (!l) return def;
    std::string s(trim(l->value));
    if (s.empty()) return def;
    int base = 10;
    size_t start = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        start = 1;
    }
    if (s.compare(start, 1, "$") == 0) {
        base = 16;
        start += 1;
    } else if (s.compare(start, 2, "0x") == 0 || s.compare(start, 2, "0X") == 0) {
        base = 16;
        start += 2;
    }
    if (start >= s.size() || s[start] == '-' || s[start] == '+' || isBlank(s[start])) return def;
    errno = 0;
    char* endp = nullptr;
    long long v = std::strtoll(s.c_str() + start, &endp, base);
    if (errno != 0 || *endp != '\0') return def;
    return neg ? -v : v;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    const Line* l = findKey(section, key);
    if (!l) return def;
    if (sameName(l->value, "true")) return true;  // sameName trims
    if (sameName(l->value, "false")) return false;
    long long sentinel = def ? 1 : 0;
    return readInteger(section, key, sentinel) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    checkSection(section);
    checkKey(key);
    if (hasLineBreak(value))
        throw std::invalid_argument("The value of settings key \"" + std::string(key) + "\" holds a line break.");
    Section* s = findSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(trim(section)), {}});
        s = &sections_.back();
    }
    bool found = false;
    for (auto& l : s->lines) {
        if (l.key && sameName(*l.key, key)) {
            l.value = std::string(value);
            found = true;
            break;
        }
    }
    if (!found) {
        // After the last key line, so comments below the keys stay below.
        size_t at = s->lines.size();
        while (at > 0 && !s->lines[at - 1].key) --at;
        if (at == 0) at = s->lines.size();
        s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at),
                        Line{std::string(trim(key)), std::string(value)});
    }
    changed();
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = findSection(section))
        for (auto& l : s->lines)
            if (l.key) keys.push_back(*l.key);
    return keys;
}

std::size_t IniFile::sectionCount(std::string_view section) const {
    return static_cast<std::size_t>(
        std::count_if(sections_.begin(), sections_.end(), [&](const Section& s) { return sameName(s.name, section); }));
}

std::vector<std::string> IniFile::repeatedKeys(std::string_view section) const {
    std::vector<std::string> seen, repeated;
    for (const std::string& key : readSection(section)) {
        auto same = [&](const std::string& k) { return sameName(k, key); };
        if (std::none_of(seen.begin(), seen.end(), same)) seen.push_back(key);
        else if (std::none_of(repeated.begin(), repeated.end(), same)) repeated.push_back(key);
    }
    return repeated;
}

std::vector<std::string> IniFile::readSections() const {
    std::vector<std::string> names;
    for (auto& s : sections_) names.push_back(s.name);
    return names;
}

void IniFile::eraseSection(std::string_view section) {
    bool any = false;
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (sameName(it->name, section)) {
            it = sections_.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any) changed();
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    bool any = false;
    for (auto& s : sections_) {
        if (!sameName(s.name, section)) continue;
        for (auto it = s.lines.begin(); it != s.lines.end();) {
            if (it->key && sameName(*it->key, key)) {
                it = s.lines.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
    }
    if (any) changed();
}

void IniFile::changed() {
    if (autoSave_) save();
}

void IniFile::save() const {
    std::string text;
    for (auto& p : preamble_) text += p + "\r\n";
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0 || !preamble_.empty()) text += "\r\n";
        text += "[" + sections_[i].name + "]\r\n";
        for (auto& l : sections_[i].lines) text += (l.key ? *l.key + "=" + l.value : l.value) + "\r\n";
    }

    // Settings hold the submitter's identity; written like every other
    // private file: whole or not at all.
    try {
        if (replaceOverride()) replaceOverride()(path_, text);
        else shell::writePrivateFile(path_, text);
    } catch (const shell::ShellError& e) {
        throw IniError(e.what());
    }
}

}  // namespace taxloom
