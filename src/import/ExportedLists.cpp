#include "import/ExportedLists.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "datastore/TableDefs.h"
#include "import/TaxTracking.h"
#include "platform/db/TextFit.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/Utf8.h"

namespace taxloom::import {

namespace {

// Every line of a list passes here: no copy of its texts.
std::string_view trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool filled(const std::optional<std::string>& f) { return f && !trimmed(*f).empty(); }

const std::optional<std::string>* fieldAt(const CsvReader::Record& r, int index) {
    if (index < 0 || static_cast<size_t>(index) >= r.size()) return nullptr;
    return &r[static_cast<size_t>(index)];
}

std::optional<std::string> textAt(const CsvReader::Record& r, int index) {
    auto f = fieldAt(r, index);
    return f ? *f : std::nullopt;
}

bool allEmpty(const CsvReader::Record& r) {
    return std::all_of(r.begin(), r.end(), [](const auto& f) { return !filled(f); });
}

const char* const kCorrect = " Please correct and try the load process again.";

// A list being read: its file name and the log line of its refusals, so that
// every refusal names the file, the line and, for a value, the column.
struct ListPlace {
    const std::string& file;
    const char* logLine;

    std::string at(std::size_t line) const {
        return (file.empty() ? std::string() : file + ", ") + "line " + std::to_string(line) + ": ";
    }
    std::string at(std::size_t line, std::size_t column, std::string_view name) const {
        return (file.empty() ? std::string() : file + ", ") + "line " + std::to_string(line) + ", column " +
               std::to_string(column + 1) + (name.empty() ? std::string() : " (\"" + std::string(name) + "\")") + ": ";
    }
    [[noreturn]] void refuse(const std::string& message) const { throw ListRefusal(logLine, message); }
};

// A text of a list that the field it is stored in cannot hold whole: the
// list is refused naming the file, the line, the column and the limit,
// never loaded cut.
void checkFits(const std::optional<std::string>& text, const char* table, const char* field, std::size_t line,
               std::size_t column, std::string_view columnName, const ListPlace& place) {
    if (!text) return;
    if (auto why = db::whyTextDoesNotFit(db::fieldOf(tableDef(table), field), *text,
                                         "the column \"" + std::string(columnName) + "\""))
        place.refuse(place.at(line, column, columnName) + *why + "." + kCorrect);
}

// The next record; malformed quoting refuses the list at its line.
bool nextRecord(CsvReader& reader, CsvReader::Record& rec, const ListPlace& place) {
    try {
        return reader.next(rec);
    } catch (const CsvFormatError& e) {
        place.refuse(place.at(e.line()) + e.what() + "." + kCorrect);
    }
}

// A workbook given where a comma-separated list belongs.
void refuseWorkbook(std::string_view text, const ListPlace& place, const char* report) {
    if (!IsWorkbook(text)) return;
    place.refuse(place.file + " is an Excel workbook, not a comma-separated (.csv) file, so it cannot be read. In " +
                 "QuickBooks open the " + report +
                 " report, click Excel > Create New Worksheet, choose \"Create a comma separated values (.csv) "
                 "file\" and click Export; or open the workbook in Excel and save it with File > Save As, type "
                 "\"CSV (Comma delimited)\". Then give the .csv file here and try the load process again.");
}

// The header of an exported report: the first record that names the list's
// columns. QuickBooks writes title rows before it (company name, report
// title, date range, a time or date in the last column), so it is found by
// its names, never by its line number.
struct Header {
    CsvReader::Record cells;
    std::size_t line = 0;
    // Whether each column has a name; the ones without are spacer columns,
    // the trailing empty column, or the report's row labels on the left.
    std::vector<bool> named;
    // Columns from here on that have no name must be empty: a value there is
    // one that has moved out of its column.
    std::size_t labelEnd = 0;
    // The rows above the header, each its filled cells joined by blanks.
    std::vector<std::string> above;

    int column(std::string_view name) const {
        int found = -1;
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i] && sameName(*cells[i], name)) {
                if (found >= 0) return -2;
                found = static_cast<int>(i);
            }
        return found;
    }
    std::string_view nameOf(std::size_t column) const {
        return column < cells.size() && cells[column] ? trimmed(*cells[column]) : std::string_view();
    }
    // The row's label: its first value left of the named columns (an item's
    // heading, "Total Salary", "TOTAL").
    std::string_view label(const CsvReader::Record& rec) const {
        for (size_t i = 0; i < labelEnd && i < rec.size(); ++i)
            if (filled(rec[i])) return trimmed(*rec[i]);
        return {};
    }
};

template <class IsHeader>
Header findHeader(CsvReader& reader, CsvReader::Record& rec, const ListPlace& place, IsHeader&& isHeader,
                  const std::string& missing) {
    bool any = false;
    std::vector<std::string> above;
    // The first row of several columns with a character outside ASCII in
    // one: QuickBooks names its columns in plain letters, so when no header
    // is found this is where a byte of it was broken.
    std::string brokenAt;
    while (nextRecord(reader, rec, place)) {
        any = true;
        if (!isHeader(rec)) {
            if (brokenAt.empty() && std::count_if(rec.begin(), rec.end(), filled) >= 3)
                for (std::size_t i = 0; i < rec.size() && brokenAt.empty(); ++i) {
                    if (!filled(rec[i])) continue;
                    const std::string& cell = *rec[i];
                    const auto odd = std::find_if(cell.begin(), cell.end(),
                                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
                    if (odd == cell.end()) continue;
                    auto end = odd + 1;
                    while (end != cell.end() && (static_cast<unsigned char>(*end) & 0xC0) == 0x80) ++end;
                    brokenAt = place.at(reader.line(), i, "") + "\"" + cell + "\" holds \"" + std::string(odd, end) +
                               "\", which no column name of the list holds: a byte of the line that names the columns "
                               "was changed or damaged, so its columns cannot be told. Please export the report "
                               "again and try the load process again.";
                }
            std::string row;
            for (const auto& f : rec)
                if (filled(f)) row += (row.empty() ? "" : " ") + std::string(trimmed(*f));
            if (!row.empty()) above.push_back(std::move(row));
            continue;
        }
        Header h;
        h.above = std::move(above);
        h.cells = rec;
        h.line = reader.line();
        h.named.resize(rec.size());
        h.labelEnd = rec.size();
        for (size_t i = 0; i < rec.size(); ++i) {
            h.named[i] = filled(rec[i]);
            if (h.named[i] && h.labelEnd == rec.size()) h.labelEnd = i;
        }
        return h;
    }
    if (!any) throw ListFileError(place.file + " holds no line: export the report from QuickBooks again");
    if (!brokenAt.empty()) place.refuse(brokenAt);
    place.refuse(place.file + ": no line names the columns " + missing + kCorrect);
}

// A row with more or fewer values than the header takes its values from the
// wrong columns: an unquoted "19,580.74" reads as 19 in its column and
// shifts every later value. The columns the header names nothing (spacer
// columns, an empty last column) may be missing at the end of a row, and
// must be empty where they are.
void checkShape(const CsvReader::Record& rec, const Header& h, std::size_t line, const ListPlace& place) {
    const size_t n = h.cells.size();
    bool countOk = true;
    for (size_t i = n; i < rec.size(); ++i) countOk = countOk && !filled(rec[i]);
    for (size_t i = rec.size(); i < n; ++i) countOk = countOk && !h.named[i];
    if (!countOk)
        place.refuse(place.at(line) + std::to_string(rec.size()) + " fields where the header has " + std::to_string(n) +
                     ". An amount with a comma that is not in quotes, or a missing or extra column, would put "
                     "values into the wrong columns." +
                     kCorrect);
    for (size_t i = h.labelEnd; i < n && i < rec.size(); ++i)
        if (!h.named[i] && filled(rec[i]))
            place.refuse(place.at(line, i, "") + "\"" + *rec[i] +
                         "\" stands in a column that the header names nothing (line " + std::to_string(h.line) +
                         "), so the values of this line are out of their columns." + kCorrect);
}

bool isGrandTotal(std::string_view label) { return sameName(label, "TOTAL"); }
// "Total Salary" closes the group "Salary"; nothing for any other label.
std::optional<std::string_view> subtotalOf(std::string_view label) {
    if (label.size() > 6 && sameName(label.substr(0, 6), "Total ")) return trimmed(label.substr(6));
    return std::nullopt;
}

// Why a text is not an amount: a number too large to be held exactly is
// told apart from a text that is no number.
std::string notAnAmount(std::string_view text) {
    std::size_t digits = 0;
    bool numeric = true;
    for (char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        else if (!std::strchr("$(),.-+ ", c)) numeric = false;
    }
    // Sixteen digits or more exceed the about 922 trillion an amount holds.
    if (numeric && digits >= 16) return "\"" + std::string(text) + "\" is too large to be held exactly as an amount";
    return "\"" + std::string(text) +
           "\" is not an amount (an amount is digits with one sign or parentheses around it, an optional \"$\" in "
           "front and commas only between groups of three)";
}

// The amount of a list's cell, read exactly with at most `decimals`
// decimals that are not zero; nothing for an empty cell. Anything else
// refuses the list naming the file, line, column and text.
std::optional<Currency> amountAt(const CsvReader::Record& rec, int column, int decimals, const Header& h,
                                 std::size_t line, const ListPlace& place) {
    const auto* field = fieldAt(rec, column);
    if (!field || !*field) return std::nullopt;
    const std::string_view t = trimmed(**field);
    if (t.empty()) return std::nullopt;
    auto where = [&] { return place.at(line, static_cast<size_t>(column), h.nameOf(static_cast<size_t>(column))); };
    auto c = Currency::parse(t);
    if (!c) place.refuse(where() + notAnAmount(t) + "." + kCorrect);
    if (auto point = t.find('.'); point != std::string_view::npos) {
        int places = 0;
        for (size_t i = point + 1; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (++places > decimals && t[i] != '0')
                place.refuse(where() + "\"" + std::string(t) + "\" has more decimals than the " +
                             std::to_string(decimals) + " this column holds: it cannot be loaded exactly." + kCorrect);
    }
    if (!StoredExactly(*c))
        place.refuse(where() + "\"" + std::string(t) + "\" has more digits than an amount can be stored with exactly." +
                     kCorrect);
    return c;
}

// A date of a report line: month/day/year with a year of four digits (or
// two, of this century), or year-month-day; "YYYY-MM-DD", or nothing.
std::optional<std::string> listDate(std::string_view text) {
    text = trimmed(text);
    int part[3] = {0, 0, 0}, len[3] = {0, 0, 0};
    int k = 0;
    char sep = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (++len[k] > 4) return std::nullopt;
            part[k] = part[k] * 10 + (c - '0');
        } else if ((c == '/' || c == '-') && k < 2 && len[k] > 0 && (sep == 0 || sep == c)) {
            sep = c;
            ++k;
        } else {
            return std::nullopt;
        }
    }
    if (k != 2 || len[2] == 0) return std::nullopt;
    int y, m, d;
    if (sep == '-') {
        if (len[0] != 4 || len[1] > 2 || len[2] > 2) return std::nullopt;
        y = part[0], m = part[1], d = part[2];
    } else {
        if (len[0] > 2 || len[1] > 2 || (len[2] != 4 && len[2] != 2)) return std::nullopt;
        m = part[0], d = part[1], y = len[2] == 2 ? 2000 + part[2] : part[2];
    }
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1]) return std::nullopt;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return std::nullopt;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf);
}

std::string amountText(__int128 raw) {
    // Sums of a list stay far inside 64 bits unless the list is damaged.
    if (raw > INT64_MAX || raw < INT64_MIN) return "more than an amount can hold";
    return Currency::fromRaw(static_cast<std::int64_t>(raw)).toString(2);
}

// A total row of a report that disagrees with the lines it adds up.
[[noreturn]] void refuseTotal(const ListPlace& place, std::size_t line, std::string_view label, const char* what,
                              __int128 sum, Currency total, const char* parts = "the lines it adds up") {
    place.refuse(place.at(line) + "the row \"" + std::string(label) + "\" gives " + what + " of " + total.toString(2) +
                 ", but " + parts + " come to " + amountText(sum) +
                 ": lines are missing, repeated or changed. Please export the report again and try the load "
                 "process again.");
}

[[noreturn]] void refuseCut(const ListPlace& place, std::size_t line) {
    place.refuse(place.at(line) +
                 "the list ends without its TOTAL row: the file is incomplete (cut short). Please export the report "
                 "again and try the load process again.");
}

}  // namespace

bool IsWorkbook(std::string_view bytes) {
    // A workbook of today is a ZIP archive; one of Excel 97 to 2003 a
    // compound document.
    return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
           bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// Every amount of fewer than sixteen digits (ten-thousandths included) is
// held exactly by a double, which keeps fifteen significant decimal digits
// through a round trip; only longer ones need the round trip itself.
bool StoredExactly(Currency amount) {
    constexpr std::int64_t kBound = 1'000'000'000'000'000;
    return (amount.raw() < kBound && amount.raw() > -kBound) || amount.fitsDouble();
}

std::string ReadListFile(const std::filesystem::path& file) {
    std::string text;
    ReadListFile(file, text);
    return text;
}

void ReadListFile(const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    // The system's reason ("Permission denied") tells the user what to fix.
    if (!in) throw ListFileError("Cannot open " + file.string() + ": " + std::strerror(errno));
    text.clear();
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(text.data(), size);
    }
    if (!in) throw ListFileError("Cannot read " + file.string() + ": " + std::strerror(errno));
    if (text.empty()) throw ListFileError(file.string() + " is empty: export the report from QuickBooks again");
    // A workbook is refused by the reader of its list, which says how to save
    // it as a comma-separated file: its bytes are left as they are.
    if (IsWorkbook(text)) return;
    std::string_view body(text);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (shell::isValidUtf8(body)) return;  // the reader skips the byte-order mark
    text = shell::decodeImportedText(text);
}

// ---- CsvReader -------------------------------------------------------------

CsvReader::CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CsvReader::next(Record& rec) {
    const size_t n = text_.size();
    // Blank lines are no records.
    while (pos_ < n && (text_[pos_] == '\r' || text_[pos_] == '\n')) {
        if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++lineNo_;
    }
    if (pos_ >= n) return false;
    recordLine_ = lineNo_;
    size_t count = 0;
    while (true) {
        if (count == rec.size()) rec.emplace_back();
        auto& f = rec[count++];
        if (!f) f.emplace();
        f->clear();
        if (pos_ < n && text_[pos_] == '"') {
            const size_t openedAt = lineNo_;
            bool closed = false;
            ++pos_;
            while (pos_ < n) {
                char c = text_[pos_];
                if (c == '"') {
                    if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
                        f->push_back('"');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    closed = true;
                    break;
                }
                if (c == '\n') ++lineNo_;
                f->push_back(c);
                ++pos_;
            }
            // An unclosed quote would swallow every later line into one field.
            if (!closed) throw CsvFormatError(openedAt, "a quoted field opens here and is never closed");
            if (pos_ < n && text_[pos_] != delimiter_ && text_[pos_] != '\r' && text_[pos_] != '\n') {
                // Across lines this is the opening quote of a later field
                // taken as the close of one left open further up.
                if (lineNo_ != openedAt)
                    throw CsvFormatError(openedAt, "a quoted field opens here and is never closed");
                throw CsvFormatError(lineNo_, "text follows the closing quote of a field");
            }
        }
        size_t start = pos_;
        while (pos_ < n) {
            char c = text_[pos_];
            if (c == delimiter_ || c == '\r' || c == '\n') break;
            ++pos_;
        }
        f->append(text_.substr(start, pos_ - start));
        // A control character is no part of any text QuickBooks exports: a
        // NUL inside a name would end it for the database and lose the rest.
        if (const std::size_t at = db::controlCharacterAt(*f); at != std::string_view::npos)
            throw CsvFormatError(recordLine_,
                                 "column " + std::to_string(count) + " holds " + db::shownText(*f) +
                                     ", with the control character " +
                                     db::controlCharacterName(static_cast<unsigned char>((*f)[at])) + " at character " +
                                     std::to_string(db::textLength(std::string_view(*f).substr(0, at)) + 1) +
                                     ", which is part of no name, item or amount: the file is damaged");
        // U+FEFF belongs only before the first byte, as the byte-order mark:
        // inside a name it is an invisible letter that matches no employee,
        // item or vendor, and it marks another file joined on.
        if (const std::size_t at = f->find("\xEF\xBB\xBF"); at != std::string::npos)
            throw CsvFormatError(recordLine_,
                                 "column " + std::to_string(count) + " holds " + db::shownText(*f) +
                                     ", with a byte-order mark (U+FEFF) at character " +
                                     std::to_string(db::textLength(std::string_view(*f).substr(0, at)) + 1) +
                                     ", which QuickBooks writes only before the file's first line: the file was "
                                     "joined from pieces or changed");
        if (f->empty()) f.reset();
        if (pos_ >= n) break;
        char c = text_[pos_];
        if (c == delimiter_) {
            ++pos_;
            if (pos_ >= n) {  // a delimiter at the very end: one more empty field
                if (count == rec.size()) rec.emplace_back();
                rec[count++].reset();
                break;
            }
            continue;
        }
        if (c == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++lineNo_;
        break;
    }
    rec.resize(count);
    return true;
}

// ---- Payroll Item Listing --------------------------------------------------

std::vector<PayrollItemRow> ReadPayrollItemListing(std::string_view text, const std::string& fileName,
                                                   std::string* company) {
    const ListPlace place{fileName, kItemFileLogLine};
    refuseWorkbook(text, place, "Payroll Item Listing");
    CsvReader reader(text);
    CsvReader::Record rec;
    const Header h = findHeader(
        reader, rec, place,
        [](const CsvReader::Record& r) {
            return std::any_of(r.begin(), r.end(), [](const auto& f) { return f && sameName(*f, "Payroll Item"); });
        },
        "\"Payroll Item\", \"Type\", \"Tax Tracking\" and \"State\" or \"Account ID\": it is not the Payroll Item "
        "Listing saved as a comma-separated file.");
    if (company) *company = ListCompany(h.above, "Payroll Item Listing");
    auto column = [&](const char* name, bool required) {
        const int i = h.column(name);
        if (i == -2) place.refuse(place.at(h.line) + "the header names the column \"" + name + "\" twice." + kCorrect);
        if (i < 0 && required) place.refuse(place.at(h.line) + "the header has no \"" + name + "\" column." + kCorrect);
        return i;
    };
    const int state = column("State", false), account = column("Account ID", false);
    if (state < 0 && account < 0) place.refuse(place.at(h.line) + kItemFileMissingStateMessage);
    const int item = column("Payroll Item", true), type = column("Type", true), track = column("Tax Tracking", true),
              amount = column("Amount", false), limit = column("Limit", false);
    std::vector<PayrollItemRow> rows;
    while (nextRecord(reader, rec, place)) {
        if (allEmpty(rec)) continue;
        checkShape(rec, h, reader.line(), place);
        PayrollItemRow r;
        r.PayrollItem = textAt(rec, item);
        r.Type = textAt(rec, type);
        r.Amount = textAt(rec, amount);
        r.Limit = textAt(rec, limit);
        r.State = textAt(rec, state);
        if (r.State && *r.State == "(none)") r.State.reset();
        r.TaxTrack = textAt(rec, track);
        r.AccountId = textAt(rec, account);
        // The reports find an item's amounts by its type, in QuickBooks'
        // spelling: a type of another spelling is stored as QuickBooks
        // writes it, one QuickBooks does not write is refused.
        auto tracking = QuickBooksTaxTracking(r.TaxTrack.value_or(""));
        if (!tracking) {
            std::string allowed;
            for (const auto& t : QuickBooksTaxTrackingTypes()) allowed += (allowed.empty() ? "\"" : ", \"") + t + "\"";
            place.refuse(
                place.at(reader.line(), static_cast<std::size_t>(track), h.nameOf(static_cast<std::size_t>(track))) +
                "the payroll item \"" + r.PayrollItem.value_or("") + "\" has the tax tracking type \"" +
                r.TaxTrack.value_or("") +
                "\", which is not one QuickBooks writes: its amounts would be left out of every report. "
                "The types QuickBooks writes are " +
                allowed + "." + kCorrect);
        }
        r.TaxTrack = *tracking;
        // Each value as the table it is written to holds it; the state goes
        // on to the payroll lines, whose state is a two-letter code.
        const std::size_t line = reader.line();
        auto fits = [&](const std::optional<std::string>& text, int column, const char* table, const char* field) {
            if (column >= 0)
                checkFits(text, table, field, line, static_cast<std::size_t>(column),
                          h.nameOf(static_cast<std::size_t>(column)), place);
        };
        fits(r.PayrollItem, item, "wrkQBPI", "PayrollItem");
        fits(r.Type, type, "QBPayroll", "ItemType");
        fits(r.Amount, amount, "wrkQBPI", "Amount");
        fits(r.Limit, limit, "wrkQBPI", "Limit");
        fits(r.State, state, "QBPayroll", "State");
        fits(r.TaxTrack, track, "QBPayroll", "TaxTrack");
        fits(r.AccountId, account, "wrkQBPI", "AccountId");
        rows.push_back(std::move(r));
    }
    return rows;
}

// ---- Payroll report files --------------------------------------------------

std::vector<std::filesystem::path> PayrollReportFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string name = lower(entry.path().filename().string());
        if (name.size() >= 4 && name.rfind("pay", 0) == 0 && entry.path().extension().string().size() == 4 &&
            lower(entry.path().extension().string()) == ".csv")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::size_t ReadPayrollReportFile(std::string_view text, bool hours, int loadYear, const std::string& fileName,
                                  const std::function<void(const PayrollReportRow&)>& row) {
    const ListPlace place{fileName, kPayrollFileLogLine};
    refuseWorkbook(text, place, "Payroll Item Detail");
    CsvReader reader(text);
    CsvReader::Record rec;
    static constexpr const char* kNames[] = {"Date", "Name", "Payroll Item", "Amount", "Hours"};
    const Header h = findHeader(
        reader, rec, place,
        [](const CsvReader::Record& r) {
            int names = 0;
            for (const auto& f : r)
                if (f)
                    for (const char* n : kNames) names += sameName(*f, n);
            return names >= 2;
        },
        std::string("\"Date\", \"Name\", \"Payroll Item\"") + (hours ? ", \"Hours\"" : "") +
            " and \"Amount\": it is not a Payroll Item Detail report saved as a comma-separated file.");
    auto column = [&](const char* name) {
        const int i = h.column(name);
        if (i == -2) place.refuse(place.at(h.line) + "the header names the column \"" + name + "\" twice." + kCorrect);
        if (i < 0)
            place.refuse(place.at(h.line) + "the header has no \"" + name + "\" column" +
                         (std::string_view(name) == "Hours"
                              ? ", but \"Hours Worked\" is ticked. Add the Hours column to the report, or untick "
                                "\"Hours Worked\", and try the load process again."
                              : std::string(".") + kCorrect));
        return i;
    };
    const int dateCol = column("Date"), nameCol = column("Name"), itemCol = column("Payroll Item"),
              amtCol = column("Amount"), hoursCol = hours ? column("Hours") : -1;
    // The transaction type is read only to tell a direct deposit's line.
    const int typeCol = h.column("Type");

    // The report's totals: each item's "Total ..." row adds up the lines
    // since its heading, the "TOTAL" row every line. Sums are kept in raw
    // ten-thousandths, wide enough for any number of lines.
    struct Group {
        std::string name;
        __int128 amtAt, hoursAt;
    };
    std::vector<Group> groups;
    __int128 sumAmt = 0, sumHours = 0;
    auto checkTotal = [&](std::string_view label, __int128 amt, __int128 hrs, const std::optional<Currency>& total,
                          const std::optional<Currency>& totalHours) {
        // (value_or: the compiler cannot see that an empty total is never
        // compared.)
        if (total && total->raw() != amt)
            refuseTotal(place, reader.line(), label, "an amount", amt, total.value_or(Currency()));
        if (totalHours && totalHours->raw() != hrs)
            refuseTotal(place, reader.line(), label, "hours", hrs, totalHours.value_or(Currency()));
    };

    // A text of no more bytes than its field has characters fits: only
    // longer ones are counted, so a million lines cost no extra pass.
    static const std::size_t kItemBytesAlwaysFit =
        static_cast<std::size_t>(db::fieldOf(tableDef("QBPayroll"), "PayrollItem").size);
    static const std::size_t kNameBytesAlwaysFit =
        static_cast<std::size_t>(db::fieldOf(tableDef("QBPayroll"), "EmpName").size);
    std::size_t count = 0;
    bool lastWasTotal = false;
    std::size_t lastLine = h.line;
    PayrollReportRow out;
    // The lines of a pay date follow each other: its text is converted and
    // checked once.
    std::string lastDateText, lastDate;
    bool hasLastDate = false;
    while (nextRecord(reader, rec, place)) {
        const std::size_t line = reader.line();
        lastLine = line;
        // A line of separators alone is as blank as an empty one.
        if (allEmpty(rec)) continue;
        checkShape(rec, h, line, place);
        lastWasTotal = false;
        if (const auto* amtField = fieldAt(rec, amtCol); amtField && filled(*amtField)) {
            const std::string_view a = trimmed(**amtField);
            if (a.front() == '(' || a.back() == ')') place.refuse(place.at(line) + kPayrollFileParenthesesMessage);
        }
        const auto* item = fieldAt(rec, itemCol);
        if (!item || !*item) {
            // A heading, a total, or a line that names no item: such a line
            // is not loaded, but its amount is part of the report's totals.
            const std::string_view label = h.label(rec);
            const auto amt = amountAt(rec, amtCol, 2, h, line, place);
            // Without "Hours Worked" the column is -1: no hours.
            const auto hrs = amountAt(rec, hoursCol, 4, h, line, place);
            if (isGrandTotal(label)) {
                checkTotal(label, sumAmt, sumHours, amt, hrs);
                groups.clear();
                lastWasTotal = true;
            } else if (auto group = subtotalOf(label); group && amt) {
                for (size_t k = groups.size(); k-- > 0;)
                    if (sameName(groups[k].name, *group)) {
                        checkTotal(label, sumAmt - groups[k].amtAt, sumHours - groups[k].hoursAt, amt, hrs);
                        groups.resize(k);
                        break;
                    }
            } else if (!amt && !label.empty()) {
                groups.push_back({std::string(label), sumAmt, sumHours});
            } else {
                // A paycheck paid by direct deposit carries its net pay on a
                // line of that type and no item: it pays out what the other
                // lines add up to and is no wage. Any other amount without
                // an item would be left out of every report.
                const auto type = typeCol >= 0 ? textAt(rec, typeCol) : std::nullopt;
                if (amt && !amt->isZero() && !(type && sameName(*type, "Direct Deposit"))) {
                    const auto name = textAt(rec, nameCol), date = textAt(rec, dateCol);
                    place.refuse(
                        place.at(line, static_cast<std::size_t>(itemCol), h.nameOf(static_cast<std::size_t>(itemCol))) +
                        "the line of " + (name ? "\"" + *name + "\"" : std::string("no employee")) +
                        (date ? " of " + std::string(trimmed(*date)) : std::string()) + " has the amount " +
                        amt->toString(2) +
                        " but no payroll item, so it would be left out of every report. Export the "
                        "report again with every line's payroll item and try the load process again.");
                }
                if (amt) sumAmt += amt->raw();
                if (hrs) sumHours += hrs->raw();
            }
            continue;
        }
        // The row's strings are assigned into those of the last row.
        out.PayrollItem = **item;
        if (const auto& name = rec[nameCol]) out.EmpName = *name;
        else out.EmpName.reset();
        // The payroll lines keep the item and the name whole or not at all.
        if (out.PayrollItem.size() > kItemBytesAlwaysFit)
            checkFits(out.PayrollItem, "QBPayroll", "PayrollItem", line, static_cast<std::size_t>(itemCol),
                      h.nameOf(itemCol), place);
        if (out.EmpName && out.EmpName->size() > kNameBytesAlwaysFit)
            checkFits(out.EmpName, "QBPayroll", "EmpName", line, static_cast<std::size_t>(nameCol), h.nameOf(nameCol),
                      place);
        if (const auto& d = rec[dateCol]) {
            if (!hasLastDate || *d != lastDateText) {
                auto iso = listDate(*d);
                if (!iso)
                    place.refuse(place.at(line, dateCol, h.nameOf(dateCol)) + "\"" + *d +
                                 "\" is not a date (month/day/year)." + kCorrect);
                // A line of another year would change that year's figures
                // and this one's; a two-digit year such as "1/8/0" is no
                // date at all.
                if (loadYear > 0 && std::stoi(iso->substr(0, 4)) != loadYear)
                    place.refuse(place.at(line, dateCol, h.nameOf(dateCol)) + "the date \"" + *d + "\" (" + *iso +
                                 ") is not in the load year " + std::to_string(loadYear) +
                                 ". Export the report for the dates of " + std::to_string(loadYear) +
                                 " only, or correct the Load Year, and try the load process again.");
                lastDateText = *d;
                lastDate = std::move(*iso);
                hasLastDate = true;
            }
            out.TrxDt = lastDate;
        } else {
            out.TrxDt.reset();
        }
        out.Hours = amountAt(rec, hoursCol, 4, h, line, place);
        out.Amt = amountAt(rec, amtCol, 2, h, line, place);
        if (out.Amt) sumAmt += out.Amt->raw();
        if (out.Hours) sumHours += out.Hours->raw();
        out.line = line;
        if (row) row(out);
        ++count;
    }
    if (!lastWasTotal) refuseCut(place, lastLine);
    return count;
}

// ---- 1099 Summary ----------------------------------------------------------

namespace {

// "Box 7: Nonemployee Compensation": a column of a box.
bool namesABox(std::string_view cell) {
    for (size_t p = cell.find("Box "); p != std::string_view::npos; p = cell.find("Box ", p + 1)) {
        size_t q = p + 4;
        while (q < cell.size() && std::isdigit(static_cast<unsigned char>(cell[q]))) ++q;
        if (q > p + 4 && q < cell.size() && cell[q] == ':') return true;
    }
    return false;
}

// Whether a heading names its box as the report does: "Box", a number of
// one or two digits (a letter may follow: "Box 15a") and a colon.
bool headsABox(std::string_view heading) {
    for (std::size_t at = heading.find("Box "); at != std::string_view::npos; at = heading.find("Box ", at + 1)) {
        std::size_t p = at + 4;
        const std::size_t digits = p;
        while (p < heading.size() && std::isdigit(static_cast<unsigned char>(heading[p]))) ++p;
        if (p == digits || p - digits > 2) continue;
        if (p < heading.size() && std::islower(static_cast<unsigned char>(heading[p]))) ++p;
        if (p < heading.size() && heading[p] == ':') return true;
    }
    return false;
}

}  // namespace

namespace {

// "Uncategorized": the 1099 Summary's column of payments whose account is
// mapped to no 1099 box.
bool isUncategorized(std::string_view heading) {
    std::string h;
    for (char c : heading)
        if (c != ' ') h += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h.rfind("uncategorized", 0) == 0 || h.rfind("uncategorised", 0) == 0;
}

}  // namespace

Summary1099Layout Read1099SummaryHeader(const CsvReader::Record& header) {
    Summary1099Layout layout;
    layout.header = "Name";
    auto refuse = [](const std::string& message) { throw ListRefusal(kSummary1099LogLine, message); };
    const std::string again = " Please correct the report in QuickBooks and try the load process again.";
    std::vector<years::Payment> seen;
    for (size_t i = 1; i < header.size(); ++i) {
        const std::string h = header[i] ? *header[i] : std::string();
        // No 1099 form has more than 18 boxes: a heading naming another box
        // is no heading the report writes, whatever its words say.
        for (size_t p = h.find("Box "); p != std::string::npos; p = h.find("Box ", p + 1)) {
            size_t q = p + 4;
            while (q < h.size() && std::isdigit(static_cast<unsigned char>(h[q]))) ++q;
            if (q == p + 4 || q >= h.size() || h[q] != ':') continue;
            if (q - (p + 4) > 2 || std::stoi(h.substr(p + 4, q - p - 4)) > 18)
                refuse("The 1099 Summary file has the column \"" + h +
                       "\" for a box that cannot be loaded: no 1099 form has that box." + again);
        }
        const std::optional<years::Payment> payment = years::PaymentOfHeading(h);
        if (!payment && i + 1 < header.size() && isUncategorized(h)) {
            // QuickBooks' column of the accounts mapped to no box: read, so
            // that amounts in it are refused rather than lost.
            layout.uncategorized = layout.columns.size();
            layout.columns.push_back(std::nullopt);
            layout.header += ",Uncategorized";
        } else if (payment) {
            // The report heads each payment "Box 7: Nonemployee
            // Compensation"; a heading whose box word, number or colon is
            // changed ("Cox 1: Rents", "Box 78 Nonemployee Compensation") is
            // no heading of the report, and its box would only be guessed
            // from the words.
            if (!headsABox(h))
                refuse("The 1099 Summary file has the column \"" + h +
                       "\", which is not a heading the report writes: the report names each payment's box as \"Box\", "
                       "its number and a colon (\"Box 1: Rents\"), so the file was changed after QuickBooks saved "
                       "it. Please export the report again and try the load process again.");
            if (std::find(seen.begin(), seen.end(), *payment) != seen.end())
                refuse("The 1099 Summary file has two columns of " + std::string(years::InfoOf(*payment).title) +
                       " (the second is \"" + h + "\")." + again);
            seen.push_back(*payment);
            layout.columns.push_back(payment);
            layout.header += std::string(",") + years::InfoOf(*payment).column;
        } else if (i + 1 == header.size()) {
            layout.columns.push_back(std::nullopt);
            layout.header += ",Total";
        } else {
            std::string known;
            for (const auto& p : years::Payments()) known += (known.empty() ? "" : ", ") + std::string(p.title);
            refuse("The 1099 Summary file has the column \"" + h +
                   "\", which names no 1099 payment this program files (" + known +
                   "). Loading it would put its amounts into the wrong boxes." + again);
        }
    }
    return layout;
}

std::string Misc1099AmountSum() {
    std::string sum;
    for (const auto& p : years::Payments())
        sum += (sum.empty() ? "" : " + ") + std::string("ifnull(") + p.column + ", 0)";
    return "money_round(" + sum + ", 4)";
}

std::vector<Summary1099Row> Read1099Summary(std::string_view text, Summary1099Layout* layoutOut,
                                            const std::string& fileName, std::string* company) {
    const ListPlace place{fileName, kSummary1099LogLine};
    refuseWorkbook(text, place, "1099 Summary");
    CsvReader reader(text);
    CsvReader::Record rec;
    Header h = findHeader(
        reader, rec, place,
        [](const CsvReader::Record& r) {
            return std::any_of(r.begin(), r.end(), [](const auto& f) { return f && namesABox(*f); });
        },
        "of the 1099 boxes (\"Box 1: Rents\", \"Box 7: Nonemployee Compensation\" ...): it is not the 1099 Summary "
        "saved as a comma-separated file.");
    if (company) *company = ListCompany(h.above, "1099 Summary");
    // The payee's name is the first column; every other column the header
    // names nothing is a spacer column and stays empty.
    h.labelEnd = 1;
    CsvReader::Record named{h.cells.empty() ? std::nullopt : h.cells[0]};
    std::vector<int> fileColumn{0};
    for (size_t i = 1; i < h.cells.size(); ++i)
        if (h.named[i]) {
            named.push_back(h.cells[i]);
            fileColumn.push_back(static_cast<int>(i));
        }
    Summary1099Layout layout;
    try {
        layout = Read1099SummaryHeader(named);
    } catch (const ListRefusal& r) {
        place.refuse(place.at(h.line) + r.message());
    }
    const size_t columns = layout.columns.size();
    // A column by the box its heading names ("box 1"), else by its payment.
    auto columnName = [&](size_t c) -> std::string {
        const auto& payment = layout.columns[c];
        if (!payment) return "the total";
        const std::string heading = named[c + 1] ? *named[c + 1] : std::string();
        const size_t p = heading.find("Box ");
        size_t q = p == std::string::npos ? p : p + 4;
        while (q != std::string::npos && q < heading.size() && std::isdigit(static_cast<unsigned char>(heading[q])))
            ++q;
        if (p != std::string::npos && q > p + 4) return "box " + heading.substr(p + 4, q - p - 4);
        return years::InfoOf(*payment).title;
    };
    std::vector<__int128> columnSums(columns);
    // The payees with an amount in the "Uncategorized" column, and the lines.
    std::vector<std::pair<std::string, Currency>> uncategorized;
    std::size_t uncategorizedLine = 0;
    std::vector<Summary1099Row> rows;
    bool lastWasTotal = false;
    std::size_t lastLine = h.line;
    while (nextRecord(reader, rec, place)) {
        const std::size_t line = reader.line();
        lastLine = line;
        if (allEmpty(rec)) continue;
        // The TOTAL row closes the report: a row after it (a second TOTAL
        // among them) was added to the file.
        if (lastWasTotal)
            place.refuse(place.at(line) +
                         "a row after the TOTAL row, which closes the report: rows were added or repeated after "
                         "QuickBooks saved the file. Please export the report again and try the load process "
                         "again.");
        checkShape(rec, h, line, place);
        Summary1099Row r;
        r.Name = textAt(rec, 0);
        checkFits(r.Name, "Misc1099", "Name", line, 0, h.nameOf(0).empty() ? "payee" : h.nameOf(0), place);
        std::vector<std::optional<Currency>> amounts(columns);
        for (size_t c = 0; c < columns; ++c) amounts[c] = amountAt(rec, fileColumn[c + 1], 2, h, line, place);
        // The closing row holds the report's totals, no payee: each must be
        // the sum of its column.
        lastWasTotal = r.Name && isGrandTotal(trimmed(*r.Name));
        if (lastWasTotal) {
            for (size_t c = 0; c < columns; ++c)
                if (amounts[c] && amounts[c]->raw() != columnSums[c])
                    refuseTotal(place, line, "TOTAL", ("a total of " + columnName(c)).c_str(), columnSums[c],
                                *amounts[c]);
            continue;
        }
        __int128 boxes = 0;
        std::optional<Currency> total;
        for (size_t c = 0; c < columns; ++c) {
            const auto& payment = layout.columns[c];
            if (amounts[c]) columnSums[c] += amounts[c]->raw();
            if (layout.uncategorized == c) {
                if (amounts[c] && amounts[c]->raw() != 0) {
                    if (uncategorized.empty()) uncategorizedLine = line;
                    uncategorized.emplace_back(r.Name ? std::string(trimmed(*r.Name)) : std::string(), *amounts[c]);
                    boxes += amounts[c]->raw();
                }
                continue;
            }
            if (!payment) {
                total = amounts[c];
                continue;
            }
            if (amounts[c]) {
                r.amounts.emplace(*payment, *amounts[c]);
                boxes += amounts[c]->raw();
            }
        }
        // A payee's total is the sum of its boxes.
        if (total && total->raw() != boxes)
            refuseTotal(place, line, r.Name ? trimmed(*r.Name) : std::string_view(), "a total", boxes, *total,
                        "its boxes");
        rows.push_back(std::move(r));
    }
    if (!lastWasTotal) refuseCut(place, lastLine);
    if (!uncategorized.empty()) {
        std::string names;
        for (std::size_t i = 0; i < uncategorized.size() && i < 5; ++i)
            names += (i ? ", \"" : "\"") + uncategorized[i].first + "\" (" + uncategorized[i].second.toString(2) + ")";
        if (uncategorized.size() > 5) names += ", and " + std::to_string(uncategorized.size() - 5) + " more";
        place.refuse(place.at(uncategorizedLine) +
                     "the 1099 Summary has amounts in its \"Uncategorized\" column, which QuickBooks fills with "
                     "payments to accounts that are mapped to no 1099 box: " +
                     names +
                     ". Which box they belong to cannot be told, so nothing was loaded. In QuickBooks map each of "
                     "those accounts to its 1099 box (Edit, Preferences, Tax: 1099, Company Preferences, the 1099 "
                     "account mapping), run the 1099 Summary again, save it as a comma-separated file and load "
                     "again.");
    }
    if (layoutOut) *layoutOut = std::move(layout);
    return rows;
}

namespace {

std::string letters(std::string_view s) {
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string ListCompany(const std::vector<std::string>& rowsAbove, std::string_view title) {
    const std::string t = letters(title);
    for (std::size_t i = 1; i < rowsAbove.size(); ++i)
        if (letters(rowsAbove[i]).find(t) != std::string::npos) return rowsAbove[0];
    return {};
}

bool SameCompany(std::string_view listCompany, std::string_view companyName, std::string_view legalName) {
    const std::string list = letters(listCompany);
    if (list.empty()) return true;
    for (std::string_view n : {companyName, legalName}) {
        const std::string name = letters(n);
        if (!name.empty() && (name.find(list) != std::string::npos || list.find(name) != std::string::npos))
            return true;
    }
    // A company QuickBooks names nothing cannot be told apart.
    return letters(companyName).empty() && letters(legalName).empty();
}

}  // namespace taxloom::import
