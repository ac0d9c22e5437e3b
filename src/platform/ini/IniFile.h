#pragma once
// Settings files of named sections and keys, in the Windows INI form:
//
//   [General]
//   Build=788
//
// Sections and keys are matched without regard to case; values are trimmed
// when read; a key may hold "/" and any character but "=", and a value keeps
// its commas. Booleans are written as 1 / 0 and read back from 1 / 0, any
// other integer, or True / False. Comment lines (";" or "#") and unknown
// lines are kept when the file is written again.
//
// The file is read when the object is made (a missing file reads as empty)
// and written back after each change (or on save() when auto-save is off):
// UTF-8 with CR LF line ends, through a temporary file that then replaces the
// old one, so a failed write never leaves half a file. Files are created
// readable and writable by the user alone, since settings files hold the
// submitter's identification numbers. A file written by an older version in
// the Windows-1252 code page is read as such.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    // Reads the file; throws IniError only when an existing file cannot be read.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // Writes after each change (the default); off, changes wait for save().
    void setAutoSave(bool on) { autoSave_ = on; }

    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Decimal ("-12") or hexadecimal ("0x1F", "$1F"); the default for anything else.
    long long readInteger(std::string_view section, std::string_view key, long long def = 0) const;
    // 1 / 0 (any non-zero integer reads true) and True / False in any case.
    bool readBool(std::string_view section, std::string_view key, bool def = false) const;

    // Throws std::invalid_argument for a section holding "]" or a line break,
    // a key holding "=" or a line break or that is empty, a value holding a
    // line break; throws IniError when the file cannot be written.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    // The keys of a section in file order, as the file spells them.
    std::vector<std::string> readSection(std::string_view section) const;
    // The section names in file order.
    std::vector<std::string> readSections() const;
    // How many sections have the name: a file edited by hand can hold one
    // twice, and only the first is read.
    std::size_t sectionCount(std::string_view section) const;
    // The keys that stand more than once in a section (the first section
    // of its name), as the file first spells them; only the first of each
    // is read.
    std::vector<std::string> repeatedKeys(std::string_view section) const;
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    // Writes the file now (atomically). Throws IniError on failure.
    void save() const;

    // What puts a settings file's new text in place: written whole beside
    // it, then renamed over it. Tests put in one that fails (a full disk, a
    // refused rename) or stops the process at a chosen file, to see what
    // such a failure leaves; an empty function puts the real one back.
    using Replace = std::function<void(const std::filesystem::path& file, std::string_view text)>;
    static void setReplaceForTesting(Replace replace);

private:
    struct Line {
        std::optional<std::string> key;  // set for key=value lines
        std::string value;               // the value, or the whole raw line
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    const Line* findKey(std::string_view section, std::string_view key) const;
    void changed();
    void parse(const std::string& text);

    std::filesystem::path path_;
    std::vector<std::string> preamble_;  // lines before the first section
    std::vector<Section> sections_;
    bool autoSave_ = true;
};

}  // namespace taxloom
