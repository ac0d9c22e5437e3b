#pragma once
// Delimited text import into a table and export of a query's rows: the
// layer's form of the engine's IMPORT TABLE and export-to-text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace taxloom::db {

using DelimitedField = std::optional<std::string>;  // nullopt: empty field (NULL)
using DelimitedRecord = std::vector<DelimitedField>;

// Splits text into records: fields in double quotes may hold the delimiter,
// line breaks and doubled quotes; lines end in CR LF or LF; an empty field
// (quoted "" included) reads as NULL. A final empty line is ignored.
// With `emptyQuotedIsText`, a quoted "" reads as an empty text and only an
// empty field without quotes as NULL, so that what the export wrote comes
// back exactly.
std::vector<DelimitedRecord> parseDelimited(std::string_view text, char delimiter, bool emptyQuotedIsText = false);

struct ImportOptions {
    char delimiter = ',';
    bool hasHeader = true;
    // Target columns. By position (default): the file's columns in order fill
    // these columns (extra file columns are ignored). By header: each listed
    // column takes the file column whose header has the same name (without
    // regard to case); an empty list means every header names a column.
    std::vector<std::string> columns;
    bool byHeaderName = false;
    // Columns whose texts are dates written month/day/year (or already
    // year-month-day): stored as zero-padded "YYYY-MM-DD".
    std::vector<std::string> dateColumns;
    // A quoted "" is an empty text, not NULL (see parseDelimited).
    bool emptyQuotedIsText = false;
};

// Imports the rows of `text` into `table` ("memory.x" allowed) with one
// prepared statement inside one transaction; returns the rows imported.
std::int64_t importDelimitedText(Database& db, const std::string& table, std::string_view text,
                                 const ImportOptions& options);
std::int64_t importDelimitedFile(Database& db, const std::string& table, const std::filesystem::path& file,
                                 const ImportOptions& options);

struct ExportOptions {
    char delimiter = ',';
    bool header = true;
};

// One field as the export writes it: texts in double quotes with inner
// quotes doubled, NULL empty, numbers with "." and no trailing zeros.
std::string formatDelimitedField(const Value& v, char delimiter);
// Runs `query` and writes its rows: header line of column names, CR LF ends.
std::string exportDelimitedText(Query& query, const ExportOptions& options);
// Same, into a file readable by the user alone (exports hold SSNs).
void exportDelimitedFile(Query& query, const std::filesystem::path& file, const ExportOptions& options);

// "1/5/2021", "01/05/2021", "2021-1-5" -> "2021-01-05"; nullopt when not a date.
std::optional<std::string> normalizeDate(std::string_view text);

}  // namespace taxloom::db
