#include "platform/db/Delimited.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/db/Table.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom::db {

std::vector<DelimitedRecord> parseDelimited(std::string_view text, char delimiter, bool emptyQuotedIsText) {
    std::vector<DelimitedRecord> out;
    DelimitedRecord rec;
    std::string field;
    bool quoted = false, inQuotes = false, any = false;
    auto endField = [&] {
        if (field.empty() && !(emptyQuotedIsText && quoted)) rec.emplace_back(std::nullopt);
        else rec.emplace_back(field);
        field.clear();
        quoted = false;
    };
    auto endRecord = [&] {
        endField();
        out.push_back(std::move(rec));
        rec.clear();
        any = false;
    };
    size_t i = 0, n = text.size();
    // A byte-order mark at the start belongs to no field.
    if (n >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    for (; i < n; ++i) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else inQuotes = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !quoted) {
            inQuotes = true;
            quoted = true;
            any = true;
            continue;
        }
        if (c == delimiter) {
            endField();
            any = true;
            continue;
        }
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            if (any || !field.empty() || !rec.empty()) endRecord();
            continue;
        }
        field += c;
        any = true;
    }
    if (any || !field.empty() || !rec.empty()) endRecord();
    return out;
}

std::optional<std::string> normalizeDate(std::string_view text) {
    std::string t(text);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    int a = 0, b = 0, c = 0;
    char s1 = 0, s2 = 0;
    int consumed = 0;
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &consumed) != 5 || consumed != (int)t.size()) {
        // Dates may carry a time part ("1/5/2021 0:00:00"): keep the date only.
        auto sp = t.find(' ');
        if (sp == std::string::npos) return std::nullopt;
        return normalizeDate(std::string_view(t).substr(0, sp));
    }
    int y, m, d;
    if (s1 == '-' && s2 == '-') {
        y = a;
        m = b;
        d = c;
    } else if (s1 == '/' && s2 == '/') {
        m = a;
        d = b;
        y = c;
    } else return std::nullopt;
    if (y < 100) y += 2000;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1] || y < 1 || y > 9999) return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return std::nullopt;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf);
}

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string qualified(const std::string& table) {
    auto dot = table.find('.');
    if (dot != std::string::npos && sameName(table.substr(0, dot), "memory"))
        return "memory." + quoteName(table.substr(dot + 1));
    std::string t = table;
    if (t.size() > 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
    return quoteName(t);
}

}  // namespace

std::int64_t importDelimitedText(Database& db, const std::string& table, std::string_view text,
                                 const ImportOptions& options) {
    auto records = parseDelimited(text, options.delimiter, options.emptyQuotedIsText);
    std::vector<std::string> header;
    size_t first = 0;
    if (options.hasHeader && !records.empty()) {
        for (const auto& f : records[0]) header.push_back(f.value_or(""));
        for (auto& h : header) {
            while (!h.empty() && (h.back() == ' ')) h.pop_back();
            while (!h.empty() && (h.front() == ' ')) h.erase(0, 1);
        }
        first = 1;
    }
    std::vector<std::string> cols;
    std::vector<int> source;  // file column of each target column
    if (options.byHeaderName) {
        if (!options.hasHeader) throw DatabaseError(SQLITE_MISUSE, "Import by column name needs a header line");
        cols = options.columns.empty() ? header : options.columns;
        for (const auto& c : cols) {
            int idx = -1;
            for (size_t k = 0; k < header.size(); ++k)
                if (sameName(header[k], c)) {
                    idx = static_cast<int>(k);
                    break;
                }
            if (idx < 0) throw DatabaseError(SQLITE_ERROR, "The file has no column named \"" + c + "\"");
            source.push_back(idx);
        }
    } else {
        cols = options.columns;
        if (cols.empty()) throw DatabaseError(SQLITE_MISUSE, "Import by position needs the target columns");
        for (size_t k = 0; k < cols.size(); ++k) source.push_back(static_cast<int>(k));
    }
    std::vector<bool> isDate(cols.size(), false);
    for (size_t k = 0; k < cols.size(); ++k)
        for (const auto& d : options.dateColumns)
            if (sameName(cols[k], d)) isDate[k] = true;

    std::ostringstream sql;
    sql << "INSERT INTO " << qualified(table) << " (";
    for (size_t k = 0; k < cols.size(); ++k) sql << (k ? ", " : "") << quoteName(cols[k]);
    sql << ") VALUES (";
    for (size_t k = 0; k < cols.size(); ++k) sql << (k ? ", ?" : "?");
    sql << ")";
    std::string stmtText = sql.str();

    sqlite3* h = db.handle();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, stmtText.c_str(), -1, &st, nullptr) != SQLITE_OK)
        db.fail(SQLITE_ERROR, "Import into " + table);
    std::int64_t count = 0;
    try {
        Database::Transaction tx(db);
        for (size_t r = first; r < records.size(); ++r) {
            const auto& rec = records[r];
            sqlite3_reset(st);
            for (size_t k = 0; k < cols.size(); ++k) {
                size_t s = static_cast<size_t>(source[k]);
                const DelimitedField* f = s < rec.size() ? &rec[s] : nullptr;
                if (!f || !f->has_value()) {
                    sqlite3_bind_null(st, static_cast<int>(k + 1));
                    continue;
                }
                std::string v = **f;
                if (isDate[k]) {
                    auto d = normalizeDate(v);
                    if (!d)
                        throw DatabaseError(SQLITE_MISMATCH, "Line " + std::to_string(r + 1) + ": \"" + v +
                                                                 "\" is not a date (" + cols[k] + ")");
                    v = *d;
                }
                sqlite3_bind_text(st, static_cast<int>(k + 1), v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) != SQLITE_DONE)
                db.fail(SQLITE_ERROR, "Import into " + table + ", line " + std::to_string(r + 1));
            ++count;
        }
        tx.commit();
    } catch (...) {
        sqlite3_finalize(st);
        throw;
    }
    sqlite3_finalize(st);
    return count;
}

std::int64_t importDelimitedFile(Database& db, const std::string& table, const std::filesystem::path& file,
                                 const ImportOptions& options) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw DatabaseError(SQLITE_CANTOPEN, "Cannot open " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return importDelimitedText(db, table, ss.str(), options);
}

std::string formatDelimitedField(const Value& v, char delimiter) {
    const auto& r = v.raw();
    if (std::holds_alternative<std::monostate>(r)) return {};
    if (auto i = std::get_if<std::int64_t>(&r)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&r)) return Decimal::fromDouble(*d).toString();
    const std::string& s = std::get<std::string>(r);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += "\"\"";
        else out += c;
    }
    out += '"';
    (void)delimiter;
    return out;
}

std::string exportDelimitedText(Query& query, const ExportOptions& options) {
    std::string out;
    bool headerDone = false;
    auto writeHeader = [&](const std::vector<std::string>& cols) {
        if (!options.header || headerDone) return;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k) out += options.delimiter;
            out += formatDelimitedField(Value(cols[k]), options.delimiter);
        }
        out += "\r\n";
        headerDone = true;
    };
    query.forEach([&](const Row& row) {
        writeHeader(row.columns());
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) out += options.delimiter;
            out += formatDelimitedField(row.at(k), options.delimiter);
        }
        out += "\r\n";
    });
    if (!headerDone && options.header) {
        // No rows: the header still names the columns.
        query.open();
        writeHeader(query.columnNames());
    }
    return out;
}

void exportDelimitedFile(Query& query, const std::filesystem::path& file, const ExportOptions& options) {
    std::string text = exportDelimitedText(query, options);
    try {
        shell::writePrivateFile(file, text);
    } catch (const shell::ShellError& e) {
        throw DatabaseError(SQLITE_CANTOPEN, e.what());
    }
}

}  // namespace taxloom::db
