#include "editing/ArchiveFiles.h"

#include <strings.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "datastore/TableDefs.h"
#include "platform/db/Delimited.h"
#include "platform/db/TextFit.h"
#include "platform/money/Currency.h"
#include "platform/shell/Utf8.h"

namespace taxloom {

namespace {

std::string at(const std::string& fileName, std::size_t line) {
    return fileName + ", line " + std::to_string(line) + ": ";
}

// Values are shown as they stand, but never so long that the message
// becomes unreadable.
std::string shown(std::string_view value) {
    std::string v(value.substr(0, 40));
    if (value.size() > 40) v += "...";
    return "\"" + v + "\"";
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "-12", "0": a whole number that fits 64 bits (and `limit` when given).
bool isWholeNumber(std::string_view s, std::int64_t lowest, std::int64_t highest) {
    bool negative = !s.empty() && s.front() == '-';
    std::string_view digits = negative ? s.substr(1) : s;
    if (!allDigits(digits)) return false;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    if (negative) v = -v;
    return v >= lowest && v <= highest;
}

// "-1234.5678", "0.1": a plain decimal as the archive writes a number, whose
// whole part an amount of ten-thousandths in 64 bits can hold.
bool isAmount(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    auto dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    if (!allDigits(whole)) return false;
    if (dot != std::string_view::npos && !allDigits(s.substr(dot + 1))) return false;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    // 922337203685477.5807 is the largest amount; the whole part is checked
    // below it so that rounding the decimals can never carry past it.
    if (whole.size() > 15) return false;
    return whole.size() < 15 || whole < std::string_view("922337203685477");
}

std::string typeError(db::FieldType type) {
    switch (type) {
        case db::FieldType::String:
        case db::FieldType::Memo:
            return "which is not a text in quotes";
        case db::FieldType::SmallInt:
            return "which is not a whole number from -32768 to 32767";
        case db::FieldType::Integer:
            return "which is not a whole number of at most 18 digits";
        case db::FieldType::Boolean:
            return "which is not 0 or 1";
        case db::FieldType::Currency:
        case db::FieldType::Float:
            return "which is not an amount (at most 15 digits before the point, below 922337203685477)";
        case db::FieldType::Date:
            return "which is not a date written yyyy-mm-dd";
    }
    return "which is not of its column's type";
}

bool fits(const ArchiveField& f, db::FieldType type) {
    if (f.null()) return true;
    switch (type) {
        case db::FieldType::String:
        case db::FieldType::Memo:
            return f.quoted;
        case db::FieldType::SmallInt:
            return !f.quoted && isWholeNumber(f.text, -32768, 32767);
        case db::FieldType::Integer:
            return !f.quoted && isWholeNumber(f.text, INT64_MIN + 1, INT64_MAX);
        case db::FieldType::Boolean:
            return !f.quoted && (f.text == "0" || f.text == "1");
        case db::FieldType::Currency:
        case db::FieldType::Float:
            return !f.quoted && isAmount(f.text);
        case db::FieldType::Date: {
            if (!f.quoted) return false;
            auto d = db::normalizeDate(f.text);
            return d && *d == f.text;
        }
    }
    return false;
}

}  // namespace

std::string ReadArchiveFile(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status))
        throw ArchiveFileError("The archive file " + name + " is missing from " + file.parent_path().string());
    if (std::filesystem::is_directory(status))
        throw ArchiveFileError(file.string() + " is a folder where the archive file " + name + " should be");
    if (!std::filesystem::is_regular_file(status))
        throw ArchiveFileError(file.string() + " is not an ordinary file and cannot be an archive file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ArchiveFileError("The archive file " + file.string() + " cannot be opened");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw ArchiveFileError("The archive file " + file.string() + " cannot be read");
    std::string text = ss.str();
    if (text.empty())
        throw ArchiveFileError("The archive file " + name +
                               " is empty: it holds not even the line of column names, so the archive is damaged");
    return text;
}

std::vector<ArchiveRecord> SplitArchiveText(std::string_view text, const std::string& fileName) {
    std::vector<ArchiveRecord> out;
    std::size_t i = 0, line = 1;
    const std::size_t n = text.size();
    if (n >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < n) {
        ArchiveRecord rec;
        rec.line = line;
        bool ended = false;
        while (!ended) {
            ArchiveField f;
            if (i < n && text[i] == '"') {
                const std::size_t opened = line;
                f.quoted = true;
                ++i;
                for (;;) {
                    if (i >= n)
                        throw ArchiveFileError(
                            at(fileName, opened) +
                            "a quote opened here is never closed (the file is cut short or damaged)");
                    const char c = text[i];
                    if (c == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            f.text += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == '\n') ++line;
                    f.text += c;
                    ++i;
                }
                if (i < n && text[i] != '|' && text[i] != '\r' && text[i] != '\n')
                    throw ArchiveFileError(at(fileName, line) + "text follows the closing quote of a field");
            } else {
                while (i < n && text[i] != '|' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"')
                        throw ArchiveFileError(at(fileName, line) + "a quote stands inside the field " +
                                               shown(f.text + '"'));
                    f.text += text[i++];
                }
            }
            rec.fields.push_back(std::move(f));
            if (i >= n)
                throw ArchiveFileError(at(fileName, line) + "the last line has no line end: the file is cut short");
            if (text[i] == '|') {
                ++i;
                continue;
            }
            if (text[i] == '\r') {
                if (i + 1 >= n || text[i + 1] != '\n')
                    throw ArchiveFileError(at(fileName, line) + "a carriage return stands outside quotes");
                ++i;
            }
            ++i;  // the line feed
            ++line;
            ended = true;
        }
        out.push_back(std::move(rec));
    }
    return out;
}

std::int64_t CheckArchiveText(const std::string& table, std::string_view text, const std::string& fileName) {
    if (text.empty()) throw ArchiveFileError("The archive file " + fileName + " is empty");
    const db::TableDef& def = tableDef(table);
    const std::vector<ArchiveRecord> records = SplitArchiveText(text, fileName);
    if (records.empty()) throw ArchiveFileError("The archive file " + fileName + " holds no line of column names");

    // The header names each column of the table once; the rows' fields are
    // checked by the type of the column their header names.
    const ArchiveRecord& header = records.front();
    std::vector<const db::FieldDef*> columns;
    std::vector<bool> seen(def.fields.size(), false);
    for (const ArchiveField& h : header.fields) {
        const db::FieldDef* found = nullptr;
        for (std::size_t k = 0; k < def.fields.size(); ++k) {
            const std::string& name = def.fields[k].name;
            if (name.size() == h.text.size() && strncasecmp(name.data(), h.text.data(), name.size()) == 0) {
                if (seen[k])
                    throw ArchiveFileError(at(fileName, header.line) + "the column " + shown(h.text) +
                                           " is named twice");
                seen[k] = true;
                found = &def.fields[k];
                break;
            }
        }
        if (!found)
            throw ArchiveFileError(at(fileName, header.line) + "the column " + shown(h.text) + " is no column of " +
                                   table);
        columns.push_back(found);
    }
    // The W-2 columns of 2026 (box 12 TA, TP, TT and box 14b) are missing
    // from the archives written before them, which restore with them empty.
    auto addedLater = [&](const std::string& column) {
        if (table != "W2-RW") return false;
        for (const char* c : {"CashTips", "QualOvertime", "Sec128", "TipOcc"})
            if (column == c) return true;
        return false;
    };
    for (std::size_t k = 0; k < def.fields.size(); ++k)
        if (!seen[k] && !addedLater(def.fields[k].name))
            throw ArchiveFileError(at(fileName, header.line) + "the column \"" + def.fields[k].name + "\" of " + table +
                                   " is missing");

    std::unordered_map<std::string, std::size_t> rows;
    // Each amount column's gains and losses added up apart, in cents as the
    // W-2 totals add them: in any order they must stay within the largest
    // total an amount sum holds (9,223,372,036,854.77).
    constexpr __int128 kLargestTotalCents = INT64_MAX / 10000;
    std::vector<std::pair<__int128, __int128>> sums(columns.size());
    for (std::size_t r = 1; r < records.size(); ++r) {
        const ArchiveRecord& rec = records[r];
        if (rec.fields.size() != columns.size())
            throw ArchiveFileError(at(fileName, rec.line) + "the line has " + std::to_string(rec.fields.size()) +
                                   " fields where the column names line has " + std::to_string(columns.size()));
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const ArchiveField& f = rec.fields[k];
            if (!fits(f, columns[k]->type))
                throw ArchiveFileError(at(fileName, rec.line) + "the field \"" + columns[k]->name + "\" holds " +
                                       (f.quoted ? "the text " : "") + shown(f.text) + ", " +
                                       typeError(columns[k]->type));
            // A text is checked as the import checks the lists: UTF-8, no
            // control character (told by the fit), and restored whole or not
            // at all (the table would cut one longer than its field).
            if (f.quoted) {
                if (!shell::isValidUtf8(f.text))
                    throw ArchiveFileError(at(fileName, rec.line) + "the field \"" + columns[k]->name +
                                           "\" holds a byte that is not UTF-8, the text the archive writes: the "
                                           "file is damaged");
                if (auto why = db::whyTextDoesNotFit(*columns[k], f.text, "the field \"" + columns[k]->name + "\""))
                    throw ArchiveFileError(at(fileName, rec.line) + *why);
                // The archive writes no byte-order mark: one inside a text is
                // another file joined on, and an invisible letter in a name.
                if (f.text.find("\xEF\xBB\xBF") != std::string::npos)
                    throw ArchiveFileError(at(fileName, rec.line) + "the field \"" + columns[k]->name +
                                           "\" holds a byte-order mark (U+FEFF), which the archive writes in no "
                                           "text: the file is damaged");
            }
            const db::FieldType type = columns[k]->type;
            if (f.null() || (type != db::FieldType::Currency && type != db::FieldType::Float)) continue;
            const auto amount = Currency::parse(f.text);
            if (!amount) continue;
            auto& [gains, losses] = sums[k];
            (amount->raw() < 0 ? losses : gains) += amount->roundedCents();
            if (gains > kLargestTotalCents || losses < -kLargestTotalCents)
                throw ArchiveFileError(at(fileName, rec.line) + "the amounts of the field \"" + columns[k]->name +
                                       "\" add up, with this line's, to more than the largest total the W-2 "
                                       "records hold (9,223,372,036,854.77): no W-2 year holds such sums, so the "
                                       "file is damaged");
        }
        // The archive writes each row once: a row twice would count its
        // wages and taxes twice. (The employer's file holds one row, which
        // the set's check tells.)
        if (table == "Company") continue;
        std::string whole;
        for (const ArchiveField& f : rec.fields) {
            whole += f.quoted ? '"' : (f.null() ? '-' : '#');
            whole += f.text;
            whole += '\x1f';
        }
        if (auto [first, fresh] = rows.emplace(std::move(whole), rec.line); !fresh)
            throw ArchiveFileError(at(fileName, rec.line) + "the row repeats the row of line " +
                                   std::to_string(first->second) +
                                   " word for word: the archive writes each row once, so the file is damaged");
    }
    const auto count = static_cast<std::int64_t>(records.size() - 1);
    if (table == "Company" && count == 0)
        throw ArchiveFileError("The archive file " + fileName + " holds no employer row");
    return count;
}

namespace {

// The records of one file with its columns found by name.
struct ParsedFile {
    const ArchiveSetFile* file = nullptr;
    std::vector<ArchiveRecord> records;
    std::size_t column(const std::string& name) const {
        const auto& header = records.front().fields;
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k].text.size() == name.size() &&
                strncasecmp(header[k].text.data(), name.data(), name.size()) == 0)
                return k;
        throw ArchiveFileError(at(file->fileName, 1) + "the column \"" + name + "\" is missing");
    }
};

std::string lettersAndDigits(std::string_view s) {
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

void CheckArchiveSet(const std::vector<ArchiveSetFile>& files, const std::string& fedId) {
    std::map<std::string, ParsedFile> parsed;
    for (const ArchiveSetFile& f : files) {
        ParsedFile p;
        p.file = &f;
        p.records = SplitArchiveText(f.text, f.fileName);
        if (p.records.empty())
            throw ArchiveFileError("The archive file " + f.fileName + " holds no line of column names");
        parsed[f.table] = std::move(p);
    }
    auto of = [&](const char* table) -> const ParsedFile& {
        auto it = parsed.find(table);
        if (it == parsed.end()) throw ArchiveFileError(std::string("The archive has no file of ") + table);
        return it->second;
    };

    const ParsedFile& co = of("Company");
    if (co.records.size() != 2)
        throw ArchiveFileError("The archive file " + co.file->fileName + " holds " +
                               std::to_string(co.records.size() - 1) +
                               " employer rows where an archive holds one: it is not the file of this archive");
    const std::string coId = co.records[1].fields[co.column("sFederalNum")].text;
    if (!lettersAndDigits(coId).empty() && lettersAndDigits(coId) != lettersAndDigits(fedId))
        throw ArchiveFileError("The archive file " + co.file->fileName + " holds the employer of the federal id " +
                               coId + ", not " + fedId + ": the files of another employer are in this archive");

    const ParsedFile& emp = of("Employee");
    std::set<std::string> employees;
    const std::size_t nKey = emp.column("nKey");
    for (std::size_t r = 1; r < emp.records.size(); ++r) {
        const std::string& key = emp.records[r].fields[nKey].text;
        if (!employees.insert(key).second)
            throw ArchiveFileError(at(emp.file->fileName, emp.records[r].line) + "the employee " + shown(key) +
                                   " is listed a second time");
    }
    for (const char* table : {"W2-Local", "W2-RO", "W2-RS", "W2-RW"}) {
        const ParsedFile& w = of(table);
        const std::size_t empKey = w.column("EmpKey");
        std::set<std::string> seen;
        for (std::size_t r = 1; r < w.records.size(); ++r) {
            const std::string& key = w.records[r].fields[empKey].text;
            if (!employees.count(key))
                throw ArchiveFileError(at(w.file->fileName, w.records[r].line) + "the row names the employee " +
                                       shown(key) + ", whom the archive's employee file " + emp.file->fileName +
                                       " does not hold");
            if (std::string(table) == "W2-RW" && !seen.insert(key).second)
                throw ArchiveFileError(at(w.file->fileName, w.records[r].line) + "the employee " + shown(key) +
                                       " has a second W-2 row");
        }
        if (std::string(table) == "W2-RW" && w.records.size() < 2)
            throw ArchiveFileError("The archive file " + w.file->fileName +
                                   " holds no W-2 row: there is no W-2 year in this archive to restore");
    }
}

}  // namespace taxloom
