#pragma once
// The comma-separated export of the "CSV File Creation" window: one statement
// per kind of export over the data tables, written by the db layer's
// delimited export. Not a filing file.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Value.h"

namespace taxloom {

class Board;

// The kinds in the order of the window's Type list.
enum class ExportKind {
    Form1099 = 0,
    W2 = 1,
    Unemployment = 2,
    Spreadsheet940 = 3,
    YtdStateWages = 4,
    TexasUnemployment = 5
};

// The Type list's items: "1099", "W2", "Unemployment", "940 Spreadsheet",
// "YTD State Wages (Based on Unemployment)", "Texas Unemployment".
const std::vector<std::string>& ExportKindNames();

// The Sort menu's choice.
enum class ExportSort { LastFirst, SSN, ClassName, State };
// The checked Sort menu item of the board ("Last Name, First Name" when none is).
ExportSort CurrentExportSort(const Board& board);

struct ExportStatement {
    std::string sql;
    std::vector<db::Value> params;  // outside values are bound, never spliced
};

// The statement of a kind. "W2" and "940 Spreadsheet" follow every sort
// choice (class name, then last and first name; state, then last and first
// name); "YTD State Wages" has neither class nor state and orders by name.
ExportStatement ExportStatementFor(ExportKind kind, ExportSort sort, const std::string& stateAccountNo);

// A delimiter box that cannot give a field delimiter: empty, or a first
// character that would break the lines (a double quote, CR, LF).
class ExportDelimiterError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The first character of the delimiter box; throws ExportDelimiterError.
char ExportDelimiter(std::string_view delimiterText);

struct ExportOutcome {
    std::int64_t rows = 0;
    bool written = false;
    std::string message;  // the text the window shows in lblMsg
};

// Runs the kind's statement; with no row writes nothing ("No records found,
// file NOT created"), else replaces `file` (readable by the user alone: the
// exports hold SSNs) with the header line and one line per row. Engine and
// file errors are thrown (db::DatabaseError); a refused delimiter throws
// ExportDelimiterError before anything runs.
ExportOutcome CreateExportFile(db::Database& db, ExportKind kind, ExportSort sort, const std::string& stateAccountNo,
                               const std::filesystem::path& file, std::string_view delimiterText);

// The export of the window. The W-2 export holds the W-2 year of every
// employee: unless the W-2 tables are known to hold the W-2 Process of the
// year (a quarter's Process rebuilds them for one state and quarter), the
// year is built first inside a transaction that is then rolled back, as the
// archive does; a year that cannot be built (no year rules, a box below
// zero) is refused with ExportRefusal naming why.
class ExportRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
ExportOutcome CreateExportFile(Board& board, ExportKind kind, ExportSort sort, const std::string& stateAccountNo,
                               const std::filesystem::path& file, std::string_view delimiterText);

}  // namespace taxloom
