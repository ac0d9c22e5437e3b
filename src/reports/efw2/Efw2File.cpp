// Assembly of the EFW2 filing file from the record tables.
#include "reports/efw2/Efw2File.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "datastore/TableDefs.h"
#include "datastore/Values.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "reports/file/BuildFile.h"

namespace taxloom {

namespace {

constexpr std::size_t kRecordLength = 512;

// The statement that reads a record table as whole records: the employee
// key (0 for the tables without one), then the text columns in column
// order, which RecordRows joins into the record.
std::string recordSql(const std::string& table) {
    const db::TableDef& def = tableDef(table);
    std::string cols;
    bool hasKey = false;
    for (const auto& f : def.fields) {
        if (f.type != db::FieldType::String) {
            hasKey = hasKey || f.name == "EmpKey";
            continue;
        }
        cols += ", " + db::quoteName(f.name);
    }
    std::string sql = "SELECT " + std::string(hasKey ? "EmpKey" : "0") + cols + "\nFROM " + db::quoteName(def.name);
    sql += hasKey ? "\nORDER BY EmpKey, rowid" : "\nORDER BY rowid";
    return sql;
}

// The rows of a statement whose first column is the employee key and whose
// other columns, joined in order, are the stored record. A NULL column
// reads as empty, so that the length check names the record instead of the
// whole record silently vanishing. The record is read straight from the
// engine into one buffer that every row reuses: a table of ten thousand
// records is read without a string or a value object per cell.
class RecordRows {
public:
    // `layout`, when given, is bound to the statement's one parameter.
    RecordRows(db::Database& db, const std::string& sql, const std::optional<std::string>& layout = std::nullopt)
        : db_(db) {
        if (sqlite3_prepare_v2(db_.handle(), sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
            db_.fail(SQLITE_ERROR, "Read the records");
        if (layout) sqlite3_bind_text(st_, 1, layout->data(), static_cast<int>(layout->size()), SQLITE_TRANSIENT);
    }
    ~RecordRows() { sqlite3_finalize(st_); }
    RecordRows(const RecordRows&) = delete;
    RecordRows& operator=(const RecordRows&) = delete;

    // The next row; false after the last.
    bool next() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) db_.fail(rc, "Read the records");
        // The key as the rest of the program reads a stored value (a text
        // that is no number reads as 0).
        switch (sqlite3_column_type(st_, 0)) {
            case SQLITE_INTEGER:
                key_ = sqlite3_column_int64(st_, 0);
                break;
            case SQLITE_NULL:
                key_ = 0;
                break;
            case SQLITE_FLOAT:
                key_ = db::Value(sqlite3_column_double(st_, 0)).asInt();
                break;
            default:
                key_ = db::Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st_, 0)),
                                             static_cast<std::size_t>(sqlite3_column_bytes(st_, 0))))
                           .asInt();
        }
        text_.clear();
        const int n = sqlite3_column_count(st_);
        for (int i = 1; i < n; ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
            if (t) text_.append(t, static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
        }
        return true;
    }
    std::int64_t key() const { return key_; }
    const std::string& text() const { return text_; }

private:
    db::Database& db_;
    sqlite3_stmt* st_ = nullptr;
    std::int64_t key_ = 0;
    std::string text_;
};

// Characters of a UTF-8 text (each becomes one Windows-1252 byte).
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

class Writer {
public:
    Writer(const Efw2RecordSink& sink, const std::function<void(const std::string&)>& progress)
        : sink_(sink), progress_(progress) {}

    void progress(const std::string& text) {
        if (progress_) progress_(text);
    }

    // A stored record as one or more lines (a record that holds CR LF pairs
    // is several lines); every line must be a whole record. `kind` and
    // `who` name the record in the error ("RW record of employee 12").
    void record(std::string_view stored, std::string_view layout, std::string_view kind, const std::string& who = {}) {
        // The file line of the stored text, in a buffer every record reuses
        // (the stored blank positions "_" become blanks; see RecordToFileLine).
        line_.assign(stored);
        for (char& c : line_) c = c == '_' ? ' ' : c == kDataUnderscore ? '_' : c;
        const std::string_view text(line_);
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find("\r\n", start);
            std::string_view line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (const std::size_t n = characters(line); n != kRecordLength) {
                const std::string what = std::string(kind) + " record" + (who.empty() ? "" : " of " + who);
                throw Efw2FileError("The " + what + " is " + std::to_string(n) +
                                    " characters long instead of 512; the file was not completed.");
            }
            sink_(layout, line, who);
            ++lines;
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }

    int lines = 0;

private:
    const Efw2RecordSink& sink_;
    const std::function<void(const std::string&)>& progress_;
    std::string line_;
};

// The first stored record of a table without employee key.
std::optional<std::string> firstRecord(db::Database& db, const std::string& table) {
    RecordRows rows(db, recordSql(table) + "\nLIMIT 1");
    if (!rows.next()) return std::nullopt;
    return rows.text();
}

// The state records of the employees, by key, in their stored order.
std::map<std::int64_t, std::vector<std::string>> stateRecordsByEmployee(db::Database& db, const std::string& w2File,
                                                                        bool w2) {
    std::map<std::int64_t, std::vector<std::string>> out;
    if (w2 && (w2File == "ID" || w2File == "ME")) {
        // Records a state W-2 builder of its own left in wrkFileOut; only its
        // own layout, so that the records of another builder run since can
        // never slip into this file.
        RecordRows rows(db, R"(SELECT EmpKey, Record
FROM wrkFileOut
WHERE FileName = ?
ORDER BY EmpKey, SeqNo)",
                        w2File + "-RS");
        while (rows.next()) out[rows.key()].push_back(rows.text());
    } else {
        RecordRows rows(db, recordSql("MMREF-RS"));
        while (rows.next()) out[rows.key()].push_back(rows.text());
    }
    return out;
}

std::string employee(std::int64_t key) { return "employee " + std::to_string(key); }

}  // namespace

Efw2FileSummary WriteEfw2File(db::Database& db, const Efw2FileOptions& o, const Efw2LineSink& sink,
                              const std::function<void(const std::string&)>& progress) {
    return WriteEfw2Records(
        db, o,
        [&](std::string_view layout, std::string_view line, const std::string& who) {
            std::string what(layout.substr(layout.size() - 2));
            sink(line, what + " record" + (who.empty() ? "" : " of " + who));
        },
        progress);
}

bool HasNoWageIncomeTax(std::string_view state) {
    // The states that tax no wages (New Hampshire and Tennessee taxed only
    // interest and dividends, and have since stopped).
    static const std::set<std::string, std::less<>> none = {"AK", "FL", "NV", "NH", "SD", "TN", "TX", "WA", "WY"};
    return none.count(state) > 0;
}

Efw2FileSummary WriteEfw2Records(db::Database& db, const Efw2FileOptions& o, const Efw2RecordSink& sink,
                                 const std::function<void(const std::string&)>& progress) {
    const bool w2 = o.report == kW2ReportId;
    const bool withStates = !w2 || o.includeStateRecords;
    Efw2FileSummary summary;

    const auto ra = firstRecord(db, "MMREF-RA");
    const auto re = firstRecord(db, "MMREF-RE");
    const auto rt = firstRecord(db, "MMREF-RT");
    const auto rf = firstRecord(db, "MMREF-RF");
    if (w2 && !(ra && re && rt && rf))
        throw Efw2FileError(
            "The W2 records are incomplete (the submitter, employer, total or final record is missing). Run Process "
            "for the W2 again before building the file.");

    // A W-2 file files employees: without a single employee record (no
    // employee has W-2 wages for this target) there is nothing to file.
    if (w2 && db::scalar(db, "SELECT count(*) FROM [MMREF-RW]").asInt() == 0) {
        const bool federal = o.w2File.empty() || o.w2File == "Social Security";
        std::string why = "The W2 file has no employee (RW) records: no employee has W-2 wages for " +
                          (federal ? std::string("this year") : "the state " + o.w2File) + ".";
        if (!federal && HasNoWageIncomeTax(o.w2File))
            why += " " + o.w2File +
                   " has no state income tax on wages, so it takes no state W-2 file: choose "
                   "\"Social Security\" as the \"W2 File\" to file the W-2s with the SSA.";
        throw Efw2FileError(why + " The file was not written.");
    }

    // A state W-2 file whose state parts come from a builder of its own:
    // without them (the builder failed or never ran) the file would pass
    // for complete while lacking what the state asks for.
    if (w2 && withStates) {
        static const std::set<std::string> withRV = {"IA", "ID", "IL", "IN", "OK"};
        auto builderRecords = [&](const std::string& layout) {
            return db::scalar(db, "SELECT count(*) FROM wrkFileOut WHERE FileName = ?", {layout}).asInt();
        };
        const bool missingRV = withRV.count(o.w2File) && builderRecords(o.w2File + "-RV") == 0;
        const bool missingRS = (o.w2File == "ID" || o.w2File == "ME") && builderRecords(o.w2File + "-RS") == 0 &&
                               db::scalar(db, "SELECT count(*) FROM [MMREF-RS]").asInt() > 0;
        if (missingRV || missingRS)
            throw Efw2FileError("The " + o.w2File +
                                " state W2 records are missing (the state W2 build did not complete). Run Process "
                                "for the W2 again before building the file.");
    }

    Writer out(sink, progress);
    out.progress("Adding RA data...");
    if (ra) out.record(*ra, "MMREF-RA", "RA");
    out.progress("Adding RE data...");
    if (re) out.record(*re, "MMREF-RE", "RE");

    // The optional records: the first of each employee.
    out.progress("Adding RW and RO data...");
    std::map<std::int64_t, std::string> firstRO;
    {
        RecordRows rows(db, recordSql("MMREF-RO"));
        while (rows.next())
            if (firstRO.find(rows.key()) == firstRO.end()) firstRO.emplace(rows.key(), rows.text());
    }
    const bool anyRO = !firstRO.empty();
    std::map<std::int64_t, std::vector<std::string>> states;
    if (withStates) states = stateRecordsByEmployee(db, o.w2File, w2);
    const std::string stateLayout = w2 && (o.w2File == "ID" || o.w2File == "ME") ? o.w2File + "-RS" : "MMREF-RS";
    std::set<std::int64_t> statesWritten;

    {
        RecordRows rows(db, recordSql("MMREF-RW"));
        while (rows.next()) {
            const std::int64_t key = rows.key();
            const std::string who = employee(key);
            out.record(rows.text(), "MMREF-RW", "RW", who);
            ++summary.rwRecords;
            if (auto it = firstRO.find(key); it != firstRO.end()) {
                out.record(it->second, "MMREF-RO", "RO", who);
                ++summary.roRecords;
                firstRO.erase(it);  // one RO per employee, even for a key with two RW rows
            }
            if (withStates && statesWritten.insert(key).second) {
                if (auto it = states.find(key); it != states.end())
                    for (const auto& s : it->second) {
                        out.record(s, stateLayout, "state", who);
                        ++summary.stateRecords;
                    }
            }
        }
    }

    // A state UI file: its RS records stand on their own (it has no RW).
    if (!w2) {
        out.progress("Adding RS data...");
        for (const auto& [key, recs] : states) {
            if (statesWritten.count(key)) continue;
            const std::string who = employee(key);
            for (const auto& s : recs) {
                out.record(s, stateLayout, "RS", who);
                ++summary.stateRecords;
            }
        }
    }

    out.progress("Adding RT data...");
    if (rt) out.record(*rt, "MMREF-RT", "RT");
    if (anyRO) {
        out.progress("Adding RU data...");
        if (auto ru = firstRecord(db, "MMREF-RU")) out.record(*ru, "MMREF-RU", "RU");
    }
    // The state total record of the state W-2 files that have one. It
    // belongs to the state records: a file without them has no RV.
    if (w2 && withStates && summary.stateRecords > 0) {
        static const std::set<std::string> withRV = {"IA", "ID", "IL", "IN", "OK"};
        if (withRV.count(o.w2File)) {
            out.progress("Adding RV data...");
            RecordRows rows(db, R"(SELECT 0, Record
FROM wrkFileOut
WHERE FileName = ?
ORDER BY SeqNo
LIMIT 1)",
                            o.w2File + "-RV");
            if (rows.next()) out.record(rows.text(), o.w2File + "-RV", "RV");
        }
    }
    out.progress("Adding RF data...");
    if (rf) out.record(*rf, "MMREF-RF", "RF");
    summary.lines = out.lines;
    return summary;
}

void RegisterEfw2FileAssembler() {
    static std::once_flag once;
    std::call_once(once, [] {
        FilingFileAssemblers()[FilingFileKind::Efw2] = [](FileAssemblyContext& ctx) -> AssemblyOutcome {
            if (!ctx.text) throw BuildFileError("The EFW2 file has nowhere to be written.");
            Efw2FileOptions o;
            o.report = ctx.inputs.report;
            o.w2File = ctx.inputs.param ? ctx.inputs.param("W2 File") : std::string();
            o.includeStateRecords = ctx.includeStateRecords;
            // The year the employer record carries chooses the W-2 layout.
            const int taxYear =
                static_cast<int>(db::scalar(ctx.db, "SELECT CAST(TaxYr AS INTEGER) FROM [MMREF-RE] LIMIT 1").asInt());
            ctx.format = o.report == kW2ReportId ? Efw2W2FileFormat(o.w2File, taxYear) : Efw2StateUIFileFormat();
            // About as many lines as the record tables hold (a few more or
            // fewer only cost the text a copy as it grows).
            const auto stored =
                db::scalar(ctx.db, R"(SELECT (SELECT count(*) FROM [MMREF-RW]) + (SELECT count(*) FROM [MMREF-RO]) +
 (SELECT count(*) FROM [MMREF-RS]))")
                    .asInt();
            ctx.text->reserve(static_cast<std::size_t>(std::max<std::int64_t>(stored, 0)) + 8, kRecordLength);
            try {
                WriteEfw2Records(
                    ctx.db, o,
                    [&](std::string_view layout, std::string_view line, const std::string& who) {
                        ctx.text->record(layout, line, who);
                    },
                    ctx.progress);
            } catch (const Efw2FileError& e) {
                throw BuildFileError(e.what());
            }
            return AssemblyOutcome{};
        };
    });
}

}  // namespace taxloom
