// Assembly of the EFW2 filing file from the record tables.
#include "reports/efw2/Efw2File.h"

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
// key (0 for the tables without one) and the text columns joined in column
// order. A NULL column reads as empty, so that the length check names the
// record instead of the whole record silently vanishing.
std::string recordSql(const std::string& table, std::string_view where = {}) {
    const db::TableDef& def = tableDef(table);
    std::string cols;
    bool hasKey = false;
    for (const auto& f : def.fields) {
        if (f.type != db::FieldType::String) {
            hasKey = hasKey || f.name == "EmpKey";
            continue;
        }
        const std::string c = "ifnull(" + db::quoteName(f.name) + ", '')";
        cols += (cols.empty() ? "" : " || ") + c;
    }
    std::string sql = "SELECT " + std::string(hasKey ? "EmpKey" : "0") + " AS EmpKey, " + cols + " AS Rec\nFROM " +
                      db::quoteName(def.name);
    if (!where.empty()) sql += "\n" + std::string(where);
    sql += hasKey ? "\nORDER BY EmpKey, rowid" : "\nORDER BY rowid";
    return sql;
}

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
    // is several lines); every line must be a whole record.
    void record(std::string_view stored, const std::string& layout, const std::string& what,
                const std::string& who = {}) {
        std::string text = RecordToFileLine(stored, "N");
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find("\r\n", start);
            std::string_view line =
                std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (characters(line) != kRecordLength)
                throw Efw2FileError("The " + what + " is " + std::to_string(characters(line)) +
                                    " characters long instead of 512; the file was not completed.");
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
};

// The first stored record of a table without employee key.
std::optional<std::string> firstRecord(db::Database& db, const std::string& table) {
    db::Query q(db);
    q.setSql(recordSql(table) + "\nLIMIT 1").open();
    if (q.isEmpty()) return std::nullopt;
    return q.fieldByName("Rec").asString();
}

// The state records of the employees, by key, in their stored order.
std::map<std::int64_t, std::vector<std::string>> stateRecordsByEmployee(db::Database& db, const std::string& w2File,
                                                                        bool w2) {
    std::map<std::int64_t, std::vector<std::string>> out;
    db::Query q(db);
    if (w2 && (w2File == "ID" || w2File == "ME")) {
        // Records a state W-2 builder of its own left in wrkFileOut; only its
        // own layout, so that the records of another builder run since can
        // never slip into this file.
        q.setSql(R"(SELECT EmpKey, Record AS Rec
FROM wrkFileOut
WHERE FileName = ?
ORDER BY EmpKey, SeqNo)")
            .bind(w2File + "-RS");
    } else {
        q.setSql(recordSql("MMREF-RS"));
    }
    q.forEach([&](const db::Row& r) { out[r["EmpKey"].asInt()].push_back(r["Rec"].asString()); });
    return out;
}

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
    if (w2 && db::scalar(db, "SELECT count(*) FROM [MMREF-RW]").asInt() == 0)
        throw Efw2FileError(
            "The W2 file has no employee (RW) records: no employee has W-2 wages for " +
            (o.w2File.empty() || o.w2File == "Social Security" ? std::string("this year") : "the state " + o.w2File) +
            ". The file was not written.");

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
    if (ra) out.record(*ra, "MMREF-RA", "RA record");
    out.progress("Adding RE data...");
    if (re) out.record(*re, "MMREF-RE", "RE record");

    // The optional records: the first of each employee.
    out.progress("Adding RW and RO data...");
    std::map<std::int64_t, std::string> firstRO;
    {
        db::Query q(db);
        q.setSql(recordSql("MMREF-RO")).forEach([&](const db::Row& r) {
            firstRO.emplace(r["EmpKey"].asInt(), r["Rec"].asString());
        });
    }
    const bool anyRO = !firstRO.empty();
    std::map<std::int64_t, std::vector<std::string>> states;
    if (withStates) states = stateRecordsByEmployee(db, o.w2File, w2);
    const std::string stateLayout = w2 && (o.w2File == "ID" || o.w2File == "ME") ? o.w2File + "-RS" : "MMREF-RS";
    std::set<std::int64_t> statesWritten;

    {
        db::Query q(db);
        q.setSql(recordSql("MMREF-RW")).forEach([&](const db::Row& r) {
            const std::int64_t key = r["EmpKey"].asInt();
            const std::string employee = "employee " + std::to_string(key);
            const std::string who = " of " + employee;
            out.record(r["Rec"].asString(), "MMREF-RW", "RW record" + who, employee);
            ++summary.rwRecords;
            if (auto it = firstRO.find(key); it != firstRO.end()) {
                out.record(it->second, "MMREF-RO", "RO record" + who, employee);
                ++summary.roRecords;
                firstRO.erase(it);  // one RO per employee, even for a key with two RW rows
            }
            if (withStates && statesWritten.insert(key).second) {
                if (auto it = states.find(key); it != states.end())
                    for (const auto& s : it->second) {
                        out.record(s, stateLayout, "state record" + who, employee);
                        ++summary.stateRecords;
                    }
            }
        });
    }

    // A state UI file: its RS records stand on their own (it has no RW).
    if (!w2) {
        out.progress("Adding RS data...");
        for (const auto& [key, recs] : states) {
            if (statesWritten.count(key)) continue;
            for (const auto& s : recs) {
                out.record(s, stateLayout, "RS record of employee " + std::to_string(key),
                           "employee " + std::to_string(key));
                ++summary.stateRecords;
            }
        }
    }

    out.progress("Adding RT data...");
    if (rt) out.record(*rt, "MMREF-RT", "RT record");
    if (anyRO) {
        out.progress("Adding RU data...");
        if (auto ru = firstRecord(db, "MMREF-RU")) out.record(*ru, "MMREF-RU", "RU record");
    }
    // The state total record of the state W-2 files that have one. It
    // belongs to the state records: a file without them has no RV.
    if (w2 && withStates && summary.stateRecords > 0) {
        static const std::set<std::string> withRV = {"IA", "ID", "IL", "IN", "OK"};
        if (withRV.count(o.w2File)) {
            out.progress("Adding RV data...");
            db::Query q(db);
            q.setSql(R"(SELECT Record
FROM wrkFileOut
WHERE FileName = ?
ORDER BY SeqNo
LIMIT 1)")
                .bind(o.w2File + "-RV")
                .open();
            if (!q.isEmpty()) out.record(q.fieldByName("Record").asString(), o.w2File + "-RV", "RV record");
        }
    }
    out.progress("Adding RF data...");
    if (rf) out.record(*rf, "MMREF-RF", "RF record");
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
            ctx.format = o.report == kW2ReportId ? Efw2W2FileFormat(o.w2File) : Efw2StateUIFileFormat();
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
