#pragma once
// The lists the user exports from QuickBooks reports: the Payroll Item
// Listing, the payroll report files of "Large File" and the 1099 Summary.
// They are read into memory as they are: the user's files are never
// rewritten (the column names the import uses are applied in memory).
//
// Each is read as QuickBooks writes a report to a comma-separated file: title
// rows before the header (company name, report title, date range, a time or
// date in the last column), found by the header's column names; empty spacer
// columns between the columns and an empty last column; the report's
// "Total ..." and "TOTAL" rows, which must agree with the lines they add up;
// CR LF or LF; UTF-8 or Windows-1252; amounts quoted with thousands
// separators ("1,234.56"). Every refusal is a ListRefusal naming the file,
// the line (and the column of a value) and the text at fault.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/YearRules.h"
#include "platform/money/Currency.h"

namespace taxloom::import {

// A list that cannot be loaded as it is. The run writes `logLine` into its
// log and shows `message` as an error message; nothing is loaded.
class ListRefusal : public std::runtime_error {
public:
    ListRefusal(std::string logLine, std::string message)
        : std::runtime_error(message), logLine_(std::move(logLine)), message_(std::move(message)) {}
    const std::string& logLine() const { return logLine_; }
    const std::string& message() const { return message_; }

private:
    std::string logLine_;
    std::string message_;
};

// A list file that cannot be read or holds no line at all.
class ListFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that is not well-formed comma-separated data: a quoted field that is
// never closed (reported at the line where it opens) or text after the
// closing quote of a field.
class CsvFormatError : public std::runtime_error {
public:
    CsvFormatError(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// Whether an amount is held exactly by the REAL it is stored as.
bool StoredExactly(Currency amount);

// Whether a file's bytes are an Excel workbook (a ZIP archive, or the
// compound document of Excel 97 to 2003) rather than comma-separated text.
// The readers refuse a workbook saying how to save the report as CSV.
bool IsWorkbook(std::string_view bytes);

// The whole file as UTF-8: as it is when it is valid UTF-8, else read as
// Windows-1252 (a workbook is left as it is, for its reader to refuse).
// Throws ListFileError when it cannot be read or is empty.
std::string ReadListFile(const std::filesystem::path& file);
// The same into `text`, whose memory is used again: a run reads report
// files of tens of megabytes one after the other.
void ReadListFile(const std::filesystem::path& file, std::string& text);

// Comma-separated records read one at a time, so that a file of a million
// lines is never held as a million records: quoted fields may hold commas,
// line breaks and doubled quotes; lines end in CR LF or LF; blank lines are
// no records; an empty field reads as nothing (NULL); a byte-order mark at
// the start is skipped. Malformed quoting throws CsvFormatError rather than
// swallowing the lines after it into one field.
class CsvReader {
public:
    using Record = std::vector<std::optional<std::string>>;
    explicit CsvReader(std::string_view text, char delimiter = ',');
    // The next record into `record` (its strings are reused); false at the end.
    bool next(Record& record);
    // 1-based line number where the last record read began.
    std::size_t line() const { return recordLine_; }

private:
    std::string_view text_;
    char delimiter_;
    std::size_t pos_ = 0;
    std::size_t lineNo_ = 1;
    std::size_t recordLine_ = 0;
};

// ---- Payroll Item Listing ------------------------------------------------

struct PayrollItemRow {
    std::optional<std::string> PayrollItem, Type, Amount, Limit, State, TaxTrack, AccountId;
};

// The columns the import keeps, by their header names (compared without
// regard to case or surrounding blanks), wherever the file puts them; the
// header is the first line with a "Payroll Item" column. The header must
// name "State" or "Account ID" (either one is enough; else the refusal
// kItemFileMissingStateMessage), and "Payroll Item", "Type" and "Tax
// Tracking". A column the header lacks reads as NULL. The state "(none)"
// reads as NULL. A row must fill the header's named columns and nothing
// beyond (a row with more or fewer values would take them from the wrong
// columns), or the list is refused, as is malformed quoting. Refusals are
// ListRefusal with the log line "Error in payroll item file".
// `company` receives the company the report's header rows name above its
// columns (ListCompany), "" when it names none.
std::vector<PayrollItemRow> ReadPayrollItemListing(std::string_view text,
                                                   const std::string& fileName = "Payroll Item Listing",
                                                   std::string* company = nullptr);

inline constexpr const char* kItemFileLogLine = "Error in payroll item file";
inline constexpr const char* kItemFileMissingStateMessage =
    "The payroll items file appears to be missing the State and/or the Account ID field(s). Please correct and try "
    "the load process again";

// ---- "Large File" payroll report files -----------------------------------

// The files of `folder` that the import loads: name beginning with "pay" and
// extension ".csv", both in any case, folders excluded; in name order.
std::vector<std::filesystem::path> PayrollReportFiles(const std::filesystem::path& folder);

// One line of a payroll report file that names a payroll item.
struct PayrollReportRow {
    std::optional<std::string> TrxDt;  // "YYYY-MM-DD"
    std::optional<std::string> EmpName;
    std::string PayrollItem;
    std::optional<Currency> Hours;  // only with "Hours Worked"
    std::optional<Currency> Amt;
    std::size_t line = 0;  // where the line begins in its file
};

// Reads one payroll report file (a Payroll Item Detail report). Its columns
// are found by the header's names "Date" (month/day/year), "Name",
// "Payroll Item", "Amount" and, with `hours`, "Hours"; the others are not
// read. Calls `row` for every line that names a payroll item (item
// headings, total lines and blank lines name none) and returns how many.
// Refuses (ListRefusal, log line "Error in payroll file", the message naming
// the file, the line, the column and the text): an amount written in
// parentheses; a header without one of the names above; a row whose values
// stand outside the header's columns; malformed quoting; a date that is no
// date or, with `loadYear` (0: any year), one outside that year; an amount
// that is no amount, has more than two decimals (four for hours) or cannot
// be held exactly; a "Total ..." or "TOTAL" row that disagrees with the
// lines it adds up; a file whose last row is not the "TOTAL" row (a file
// cut short); a line with an amount but no payroll item, whose amount would
// be lost, but for the net pay line QuickBooks writes for a paycheck paid by
// direct deposit (of the type "Direct Deposit"), which is no wage.
std::size_t ReadPayrollReportFile(std::string_view text, bool hours, int loadYear, const std::string& fileName,
                                  const std::function<void(const PayrollReportRow&)>& row);

inline constexpr const char* kPayrollFileLogLine = "Error in payroll file";
inline constexpr const char* kPayrollFileParenthesesMessage =
    "The payroll file appears to use () for negative amounts. A negative '-' symbol should be used instead. Please "
    "correct for all payroll files and try the load process again. See help file for more details.";

// ---- 1099 Summary ----------------------------------------------------------

struct Summary1099Layout {
    // The payment of each file column after the name (nothing for the total
    // column).
    std::vector<std::optional<years::Payment>> columns;
    // The Misc1099 columns the file's columns fill ("Name,Box1,Box7,Total").
    std::string header;
    // The report's own "Uncategorized" column (payments to accounts mapped
    // to no 1099 box), among `columns` as nothing: its index there.
    std::optional<std::size_t> uncategorized;
};

// Reads the header record of a 1099 Summary: first the vendor's name, then
// one column per payment ("Box 7: Nonemployee Compensation"), then the
// total. A column is mapped by the words of its heading, whatever box number
// it carries: the report has numbered the boxes differently over the years
// (nonemployee compensation is box 7 of the older 1099-MISC and box 1 of the
// 1099-NEC, excess golden parachute payments box 13 or 14 of the 1099-MISC
// and box 3 of the 1099-NEC), and each payment keeps one column of Misc1099
// whatever form and box the tax year files it under. A heading that names
// no payment before the last column, or a payment named twice, is refused
// naming the heading (ListRefusal, log line "Error in 1099 Summary file"):
// loading it would put amounts into the wrong boxes.
Summary1099Layout Read1099SummaryHeader(const CsvReader::Record& header);

struct Summary1099Row {
    std::optional<std::string> Name;
    // The row's amounts by payment; nothing for an empty cell.
    std::map<years::Payment, Currency> amounts;
    std::optional<Currency> amount(years::Payment p) const {
        auto it = amounts.find(p);
        return it == amounts.end() ? std::nullopt : std::optional<Currency>(it->second);
    }
};

// The sum of every amount column of a Misc1099 row, rounded to ten
// thousandths for the comparison with 0 ("money_round(ifnull(Box1, 0) + ...)").
std::string Misc1099AmountSum();

// Reads a 1099 Summary: the header is the first line naming a box, its
// named columns after the first go to Read1099SummaryHeader, the first
// column holds the payee. Refused (ListRefusal naming `fileName`, the line
// and, for a value, the column): a header Read1099SummaryHeader refuses; a
// row whose values stand outside the header's columns; malformed quoting;
// an amount that is no amount, has more than two decimals or cannot be
// held exactly; a payee whose total column differs from the sum of its
// boxes; a "TOTAL" row that differs from the sum of its column; amounts in
// the "Uncategorized" column (naming the payees and the mapping to correct;
// an empty one is passed over); a list whose last row is not its "TOTAL" row (a file cut short). `layout` receives the
// header's layout (columns without a name left out).
std::vector<Summary1099Row> Read1099Summary(std::string_view text, Summary1099Layout* layout = nullptr,
                                            const std::string& fileName = "1099 Summary",
                                            std::string* company = nullptr);

// The company a report names in the header rows QuickBooks writes above its
// columns (the company's name, the report's title, its date or period):
// the first of them, where a later one names the report (`title`); "" for
// a list saved without them.
std::string ListCompany(const std::vector<std::string>& rowsAbove, std::string_view title);

// Whether a company name of a list is the company QuickBooks has open, by
// its name or legal name: compared by letters and digits alone, without
// regard to case, one holding the other ("Silver Creek Farms" and "SILVER
// CREEK FARMS, LLC").
bool SameCompany(std::string_view listCompany, std::string_view companyName, std::string_view legalName);

inline constexpr const char* kSummary1099LogLine = "Error in 1099 Summary file";

}  // namespace taxloom::import
