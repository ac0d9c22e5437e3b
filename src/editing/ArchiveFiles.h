#pragma once
// Reading and checking one archive file before a restore lets it near the
// database: a restore replaces all data, so a file that was cut, edited or
// damaged must be refused whole, with the file, line and field at fault,
// before anything is emptied.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom {

// An archive file that cannot be restored; what() names the file and the fault.
class ArchiveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of an archive file. A missing file, a folder in its place, an
// unreadable file and an empty file are each refused with their own text.
std::string ReadArchiveFile(const std::filesystem::path& file);

// One field as the archive writes it: texts in double quotes, numbers bare,
// nothing for NULL.
struct ArchiveField {
    std::string text;
    bool quoted = false;
    // An empty field without quotes is NULL; "" is an empty text, restored
    // as one.
    bool null() const { return text.empty() && !quoted; }
};
struct ArchiveRecord {
    std::size_t line = 0;  // 1-based line where the record begins
    std::vector<ArchiveField> fields;
};

// Splits the text strictly as the archive writes it: "|" between fields,
// every record ended by a line end (CR LF or LF), quotes only around a whole
// field with inner quotes doubled. A quote that is never closed, text after
// a closing quote, a quote inside a bare field and a last line without its
// line end (a file cut short) throw ArchiveFileError naming `fileName` and
// the line.
std::vector<ArchiveRecord> SplitArchiveText(std::string_view text, const std::string& fileName);

// Checks the text of the archive file of `table` ("Company", "W2-RW", ...):
// a header naming every column of the table exactly once and nothing else,
// then rows of the header's field count whose every field has its column's
// type (texts quoted, in UTF-8 without control characters; whole numbers,
// amounts and booleans bare and in range), no row standing twice.
// The Company file must hold the employer's row. Returns the number of rows;
// throws ArchiveFileError naming the file, line, column and value.
std::int64_t CheckArchiveText(const std::string& table, std::string_view text, const std::string& fileName);

// One file of an archive, read and checked on its own (CheckArchiveText).
struct ArchiveSetFile {
    std::string table;     // "Company", "Employee", "W2-Local", "W2-RO", "W2-RS", "W2-RW"
    std::string fileName;  // shown in refusals
    std::string text;
};

// Checks the six files of one archive against each other, before a restore
// empties anything: a set whose files were swapped, cut or edited together
// with the digests of the archive list still disagrees with itself.
// - the Company file holds one row, whose federal id is `fedId` (compared by
//   letters and digits; an empty id passes, as an employer without one was
//   archived under the id typed for it);
// - each employee is listed once, and each employee has at most one W-2 row;
// - every W-2, RO, RS and local row names an archived employee;
// - the W-2 file holds at least one row.
// Throws ArchiveFileError naming the file, the line and the key at fault.
void CheckArchiveSet(const std::vector<ArchiveSetFile>& files, const std::string& fedId);

}  // namespace taxloom
