#pragma once
// The floor of a stage: what the engine itself needs for the data the stage
// handles, measured in the same run as the stage so that both see the same
// machine. Shared by the tools that print a stage beside its floor.
//
// - A processing stage's floor is one plain grouped pass over the payroll
//   lines it reads (plainPass).
// - The import's floor is the same payroll lines inserted into a fresh
//   database opened with the program's settings, with a prepared statement
//   in one transaction, the table's indexes built once after the lines are
//   in and its text-width triggers set aside, as the import writes them
//   (PayrollCopy::insertFloor).
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datastore/TableDefs.h"
#include "platform/db/Database.h"
#include "platform/db/RowReader.h"
#include "platform/db/Table.h"

namespace taxloom::bench {

// The time a piece of work took: on the clock, and on the processor for
// every thread of the process (the work may hand part of itself to another
// thread; on a machine shared with other work the clock counts the time
// spent waiting for a processor too).
struct Elapsed {
    double wall = 0, cpu = 0;
    Elapsed& operator+=(const Elapsed& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
    Elapsed operator-(const Elapsed& o) const { return {wall - o.wall, cpu - o.cpu}; }
};

inline double seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
// The processor time of every thread of the process so far.
inline double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return seconds(u);
}
// The processor time of the calling thread so far.
inline double threadCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return seconds(u);
}

class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(processCpuSeconds()) {}
    Elapsed elapsed() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                processCpuSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// One plain grouped pass over the lines of a state (every state when empty)
// paid from `first` to `last` ("2021-01-01"): the engine's own speed for
// this much data. A pass that fails is no floor: it throws, rather than
// give the time of the part it read.
inline Elapsed plainPass(db::Database& db, const std::string& state, const std::string& first,
                         const std::string& last) {
    std::string sql = "SELECT EmpId, PayrollItem, sum(Amt) FROM QBPayroll WHERE ";
    if (!state.empty()) sql += "State = ?1 AND ";
    sql += "TrxDt BETWEEN ?2 AND ?3 GROUP BY EmpId, PayrollItem";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()));
    if (!state.empty()) sqlite3_bind_text(st, 1, state.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, last.c_str(), -1, SQLITE_TRANSIENT);
    const Stopwatch watch;
    long groups = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) ++groups;
    const Elapsed e = watch.elapsed();
    const std::string error = sqlite3_errmsg(db.handle());
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error("the plain pass over the lines failed: " + error);
    return e;
}

// The payroll lines of a database held compactly in memory (texts kept
// once), each column with the type the table holds it in, to be written
// again elsewhere.
class PayrollCopy {
public:
    // Reads QBPayroll of `db` in its stored order.
    explicit PayrollCopy(db::Database& db) {
        const auto& fields = tableDef("QBPayroll").fields;
        std::string columns;
        for (const auto& f : fields) columns += (columns.empty() ? "" : ", ") + db::quoteName(f.name);
        columns_ = columns;
        db::RowReader r(db, "SELECT " + columns + " FROM QBPayroll ORDER BY rowid");
        while (r.next()) {
            for (int c = 0; c < static_cast<int>(fields.size()); ++c) {
                Cell cell;
                if (r.isNull(c)) {
                    cell.kind = Cell::Null;
                } else if (r.isInteger(c)) {
                    cell.kind = Cell::Integer;
                    cell.integer = r.integer(c);
                } else if (r.isText(c)) {
                    cell.kind = Cell::Text;
                    cell.text = intern(r.text(c));
                } else {
                    cell.kind = Cell::Real;
                    cell.real = r.value(c).asDouble();
                }
                cells_.push_back(cell);
            }
        }
        width_ = fields.size();
    }

    std::size_t rows() const { return width_ ? cells_.size() / width_ : 0; }

    // Writes the lines into QBPayroll of a fresh database in `dir`, opened
    // with the program's settings and the table's own definition, and
    // returns the time from the transaction's start to its commit.
    Elapsed insertFloor(const std::filesystem::path& dir) const {
        std::filesystem::remove_all(dir);
        db::Database out;
        out.open(dir);
        db::Table payroll(out, tableDef("QBPayroll"));
        payroll.create();
        std::string marks;
        for (std::size_t i = 0; i < width_; ++i) marks += i ? ", ?" : "?";
        const std::string sql = "INSERT INTO QBPayroll (" + columns_ + ") VALUES (" + marks + ")";

        const Stopwatch watch;
        out.exec("BEGIN");
        payroll.dropIndexes();
        const bool triggers = payroll.dropWidthTriggers();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(out.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(out.handle()));
        for (std::size_t row = 0; row < rows(); ++row) {
            for (std::size_t c = 0; c < width_; ++c) {
                const Cell& cell = cells_[row * width_ + c];
                const int i = static_cast<int>(c) + 1;
                switch (cell.kind) {
                    case Cell::Null:
                        sqlite3_bind_null(st, i);
                        break;
                    case Cell::Integer:
                        sqlite3_bind_int64(st, i, cell.integer);
                        break;
                    case Cell::Real:
                        sqlite3_bind_double(st, i, cell.real);
                        break;
                    case Cell::Text:
                        sqlite3_bind_text(st, i, cell.text->data(), static_cast<int>(cell.text->size()), SQLITE_STATIC);
                        break;
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE) {
                const std::string error = sqlite3_errmsg(out.handle());
                sqlite3_finalize(st);
                throw std::runtime_error(error);
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (triggers) payroll.createWidthTriggers();
        payroll.createIndexes();
        out.exec("COMMIT");
        const Elapsed e = watch.elapsed();
        out.close();
        return e;
    }

private:
    struct Cell {
        enum Kind : std::uint8_t { Null, Integer, Real, Text } kind = Null;
        union {
            std::int64_t integer = 0;
            double real;
            const std::string* text;
        };
    };
    const std::string* intern(std::string_view text) {
        auto it = texts_.find(text);
        if (it != texts_.end()) return it->second;
        pool_.emplace_back(text);
        texts_.emplace(pool_.back(), &pool_.back());
        return &pool_.back();
    }

    std::string columns_;
    std::size_t width_ = 0;
    std::vector<Cell> cells_;
    std::deque<std::string> pool_;
    std::unordered_map<std::string_view, const std::string*> texts_;
};

}  // namespace taxloom::bench
