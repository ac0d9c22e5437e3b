#include "import/ExportedLists.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/db/Database.h"
#include "platform/db/Delimited.h"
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

const std::optional<std::string>* fieldAt(const CsvReader::Record& r, int index) {
    if (index < 0 || static_cast<size_t>(index) >= r.size()) return nullptr;
    return &r[static_cast<size_t>(index)];
}

std::optional<std::string> textAt(const CsvReader::Record& r, int index) {
    auto f = fieldAt(r, index);
    return f ? *f : std::nullopt;
}

bool allEmpty(const CsvReader::Record& r) {
    return std::all_of(r.begin(), r.end(), [](const auto& f) { return !f || trimmed(*f).empty(); });
}

// A conversion error of a list's value: reported as an engine error, as an
// amount or a date that the import statement cannot convert would be.
[[noreturn]] void conversionError(const std::string& file, std::size_t line, const std::string& what) {
    throw db::DatabaseError(
        SQLITE_MISMATCH, (file.empty() ? std::string() : file + ", ") + "line " + std::to_string(line) + ": " + what);
}

// Why a text is not an amount: a number too large to be held exactly is
// told apart from a text that is no number.
std::string notAnAmount(const std::string& text, const char* column) {
    std::size_t digits = 0;
    bool numeric = true;
    for (char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        else if (!std::strchr("$(),.-+ ", c)) numeric = false;
    }
    // Sixteen digits or more exceed the about 922 trillion an amount holds.
    if (numeric && digits >= 16)
        return "\"" + text + "\" is too large to be held exactly as an amount (" + column + ")";
    return "\"" + text + "\" is not an amount (" + column + ")";
}

std::optional<Currency> amountOf(const std::optional<std::string>* field, const std::string& file, std::size_t line,
                                 const char* column) {
    if (!field || !*field) return std::nullopt;
    const std::string_view t = trimmed(**field);
    if (t.empty()) return std::nullopt;
    auto c = Currency::parse(t);
    if (!c) conversionError(file, line, notAnAmount(std::string(t), column));
    if (!StoredExactly(*c))
        conversionError(
            file, line,
            "\"" + std::string(t) + "\" has more digits than an amount can be stored with exactly (" + column + ")");
    return c;
}

std::string place(const std::string& file, std::size_t line) {
    return (file.empty() ? std::string() : file + ", ") + "line " + std::to_string(line) + ": ";
}

const char* const kCorrect = " Please correct and try the load process again.";

// The next record; malformed quoting refuses the list at its line.
bool nextRecord(CsvReader& reader, CsvReader::Record& rec, const std::string& file, const char* logLine) {
    try {
        return reader.next(rec);
    } catch (const CsvFormatError& e) {
        throw ListRefusal(logLine, place(file, e.line()) + e.what() + "." + kCorrect);
    }
}

// A row with more or fewer fields than the header takes its values from the
// wrong columns: an unquoted "19,580.74" reads as 19 in its column and
// shifts every later value.
void checkFieldCount(const CsvReader::Record& rec, std::size_t expected, const std::string& file, std::size_t line,
                     const char* logLine) {
    if (rec.size() == expected) return;
    throw ListRefusal(logLine, place(file, line) + std::to_string(rec.size()) + " fields where the header has " +
                                   std::to_string(expected) +
                                   ". An amount with a comma that is not in quotes, or a missing or extra column, "
                                   "would put values into the wrong columns." +
                                   kCorrect);
}

// The closing row of a report; a list whose last row is not it was cut short.
bool isTotalRow(const CsvReader::Record& rec) { return !rec.empty() && rec[0] && sameName(*rec[0], "TOTAL"); }

[[noreturn]] void refuseCut(const std::string& file, std::size_t line, const char* logLine) {
    throw ListRefusal(logLine, place(file, line) +
                                   "the list ends without its TOTAL row: the file is incomplete (cut "
                                   "short). Please export the report again and try the load process "
                                   "again.");
}

bool parenthesised(const std::optional<std::string>& field) {
    if (!field) return false;
    const std::string_view t = trimmed(*field);
    return !t.empty() && (t.front() == '(' || t.back() == ')');
}

}  // namespace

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

std::vector<PayrollItemRow> ReadPayrollItemListing(std::string_view text, const std::string& fileName) {
    CsvReader reader(text);
    CsvReader::Record rec;
    if (!nextRecord(reader, rec, fileName, kItemFileLogLine))
        throw ListFileError(fileName + " holds no line: export the Payroll Item Listing again");
    auto column = [&](std::string_view name) {
        for (size_t i = 0; i < rec.size(); ++i)
            if (rec[i] && sameName(*rec[i], name)) return static_cast<int>(i);
        return -1;
    };
    const int item = column("Payroll Item"), type = column("Type"), amount = column("Amount"), limit = column("Limit"),
              state = column("State"), track = column("Tax Tracking"), account = column("Account ID");
    if (state < 0 && account < 0) throw ListRefusal(kItemFileLogLine, kItemFileMissingStateMessage);
    for (auto [index, name] : {std::pair{item, "Payroll Item"}, {type, "Type"}, {track, "Tax Tracking"}})
        if (index < 0)
            throw ListRefusal(kItemFileLogLine,
                              place(fileName, reader.line()) + "the header has no \"" + name + "\" column." + kCorrect);
    const size_t fields = rec.size();
    std::vector<PayrollItemRow> rows;
    while (nextRecord(reader, rec, fileName, kItemFileLogLine)) {
        if (allEmpty(rec)) continue;
        checkFieldCount(rec, fields, fileName, reader.line(), kItemFileLogLine);
        PayrollItemRow r;
        r.PayrollItem = textAt(rec, item);
        r.Type = textAt(rec, type);
        r.Amount = textAt(rec, amount);
        r.Limit = textAt(rec, limit);
        r.State = textAt(rec, state);
        if (r.State && *r.State == "(none)") r.State.reset();
        r.TaxTrack = textAt(rec, track);
        r.AccountId = textAt(rec, account);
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

std::size_t ReadPayrollReportFile(std::string_view text, bool hours, const std::string& fileName,
                                  const std::function<void(const PayrollReportRow&)>& row) {
    CsvReader reader(text);
    CsvReader::Record rec;
    if (!nextRecord(reader, rec, fileName, kPayrollFileLogLine))
        throw ListFileError(fileName + " holds no line: export the payroll report again");
    const size_t expected = hours ? 9 : 8;
    if (rec.size() != expected) {
        std::string message = "The payroll file " + fileName + " has " + std::to_string(rec.size()) +
                              " columns where " + std::to_string(expected) + " are expected (" +
                              (hours ? "with" : "without") +
                              " the Hours column). Tick \"Hours Worked\" exactly when the report shows the hours. "
                              "Please correct and try the load process again.";
        throw ListRefusal(kPayrollFileLogLine, message);
    }
    // The columns the import reads must stand where the list has them.
    const int amtIndex = static_cast<int>(expected) - 1;
    std::vector<std::pair<int, const char*>> named = {
        {2, "Date"}, {3, "Name"}, {4, "Payroll Item"}, {amtIndex, "Amount"}};
    if (hours) named.emplace_back(7, "Hours");
    for (auto [index, name] : named) {
        const auto* h = fieldAt(rec, index);
        if (!h || !*h || !sameName(**h, name))
            throw ListRefusal(kPayrollFileLogLine, place(fileName, reader.line()) + "column " +
                                                       std::to_string(index + 1) + " of the header is \"" +
                                                       (h && *h ? **h : std::string()) + "\" where \"" + name +
                                                       "\" is expected." + kCorrect);
    }
    std::size_t count = 0;
    bool lastWasTotal = false;
    std::size_t lastLine = reader.line();
    PayrollReportRow out;
    // The lines of a pay date follow each other: its text is converted once.
    std::string lastDateText, lastDate;
    bool hasLastDate = false;
    while (nextRecord(reader, rec, fileName, kPayrollFileLogLine)) {
        lastLine = reader.line();
        // A line of separators alone is as blank as an empty one.
        if (allEmpty(rec)) continue;
        checkFieldCount(rec, expected, fileName, reader.line(), kPayrollFileLogLine);
        lastWasTotal = isTotalRow(rec);
        const auto* amt = fieldAt(rec, amtIndex);
        if (amt && parenthesised(*amt)) throw ListRefusal(kPayrollFileLogLine, kPayrollFileParenthesesMessage);
        const auto* item = fieldAt(rec, 4);
        if (!item || !*item) continue;
        // The row's strings are assigned into those of the last row.
        out.PayrollItem = **item;
        if (const auto& name = rec[3]) out.EmpName = *name;
        else out.EmpName.reset();
        if (const auto& d = rec[2]) {
            if (!hasLastDate || *d != lastDateText) {
                auto iso = db::normalizeDate(*d);
                if (!iso) conversionError(fileName, reader.line(), "\"" + *d + "\" is not a date (TrxDt)");
                lastDateText = *d;
                lastDate = std::move(*iso);
                hasLastDate = true;
            }
            out.TrxDt = lastDate;
        } else {
            out.TrxDt.reset();
        }
        out.Hours = hours ? amountOf(fieldAt(rec, 7), fileName, reader.line(), "Hours") : std::nullopt;
        out.Amt = amountOf(amt, fileName, reader.line(), "Amt");
        if (row) row(out);
        ++count;
    }
    if (!lastWasTotal) refuseCut(fileName, lastLine, kPayrollFileLogLine);
    return count;
}

// ---- 1099 Summary ----------------------------------------------------------

Summary1099Layout Read1099SummaryHeader(const CsvReader::Record& header) {
    Summary1099Layout layout;
    layout.header = "Name";
    auto refuse = [](const std::string& message) { throw ListRefusal(kSummary1099LogLine, message); };
    const std::string again = " Please correct the report in QuickBooks and try the load process again.";
    std::vector<int> seen;
    for (size_t i = 1; i < header.size(); ++i) {
        std::string h = header[i] ? *header[i] : std::string();
        int box = 0;
        // Any "Box <number>:" names a box, loaded or not.
        for (size_t p = h.find("Box "); p != std::string::npos; p = h.find("Box ", p + 1)) {
            size_t q = p + 4;
            size_t digits = q;
            while (q < h.size() && std::isdigit(static_cast<unsigned char>(h[q]))) ++q;
            if (q == digits || q >= h.size() || h[q] != ':') continue;
            // A number of any length names a box; one beyond the form's
            // boxes is refused below like any box the import does not load.
            box = q - digits > 3 ? 999 : std::stoi(h.substr(digits, q - digits));
            break;
        }
        // Box numbers moved between the layouts of the report: the older
        // 1099-MISC layout has nonemployee compensation in box 7, crop
        // insurance in box 10 and attorneys' proceeds in box 14; the current
        // 1099-MISC has crop insurance in 9 and attorneys' proceeds in 10,
        // and a 1099-NEC summary has nonemployee compensation in box 1. Where
        // the caption names the payment, it decides the column: nonemployee
        // compensation always goes to Box7 (the column the 1099-NEC file and
        // form report it from, apart from the rents of box 1), attorneys'
        // proceeds to Box10, and crop insurance is box 9, which is refused
        // below rather than loaded as attorneys' proceeds.
        if (box != 0) {
            const std::string caption = lower(h);
            if (caption.find("nonemployee compensation") != std::string::npos ||
                caption.find("non-employee compensation") != std::string::npos)
                box = 7;
            else if (caption.find("attorney") != std::string::npos) box = 10;
            else if (caption.find("crop insurance") != std::string::npos) box = 9;
        }
        if (box != 0) {
            if (std::find(kSummary1099Boxes.begin(), kSummary1099Boxes.end(), box) == kSummary1099Boxes.end())
                refuse("The 1099 Summary file has the column \"" + h +
                       "\" for a box that cannot be loaded (the boxes loaded are 1 to 8, 10, 13 and 14). Loading it "
                       "would put the amounts of the columns after it into the wrong boxes." +
                       again);
            if (std::find(seen.begin(), seen.end(), box) != seen.end())
                refuse("The 1099 Summary file has two columns for box " + std::to_string(box) + "." + again);
            seen.push_back(box);
            layout.columnBoxes.push_back(box);
            layout.header += ",Box" + std::to_string(box);
        } else if (i + 1 == header.size()) {
            layout.columnBoxes.push_back(0);
            layout.header += ",Total";
        } else {
            refuse("The 1099 Summary file has the column \"" + h + "\" where a box column is expected." + again);
        }
    }
    return layout;
}

std::vector<Summary1099Row> Read1099Summary(std::string_view text, Summary1099Layout* layoutOut,
                                            const std::string& fileName) {
    CsvReader reader(text);
    CsvReader::Record rec;
    if (!nextRecord(reader, rec, fileName, kSummary1099LogLine))
        throw ListFileError(fileName + " holds no line: export the 1099 Summary again");
    Summary1099Layout layout = Read1099SummaryHeader(rec);
    const size_t fields = rec.size();
    std::vector<Summary1099Row> rows;
    bool lastWasTotal = false;
    std::size_t lastLine = reader.line();
    while (nextRecord(reader, rec, fileName, kSummary1099LogLine)) {
        lastLine = reader.line();
        if (allEmpty(rec)) continue;
        checkFieldCount(rec, fields, fileName, reader.line(), kSummary1099LogLine);
        lastWasTotal = isTotalRow(rec);
        Summary1099Row r;
        r.Name = textAt(rec, 0);
        for (size_t c = 0; c < layout.columnBoxes.size(); ++c) {
            int box = layout.columnBoxes[c];
            if (box == 0) continue;
            r.Box[static_cast<size_t>(box)] = amountOf(fieldAt(rec, static_cast<int>(c + 1)), fileName, reader.line(),
                                                       ("Box" + std::to_string(box)).c_str());
        }
        rows.push_back(std::move(r));
    }
    if (!lastWasTotal) refuseCut(fileName, lastLine, kSummary1099LogLine);
    // The closing row holds the report's totals, no payee.
    rows.pop_back();
    if (layoutOut) *layoutOut = std::move(layout);
    return rows;
}

}  // namespace taxloom::import
