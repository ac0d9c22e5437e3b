// bench-import: the QuickBooks import of a large payroll, end to end as the
// Load QuickBooks window runs it, through qbXML (the payroll item detail
// report from the company data file) and through "Large File" (the payroll
// report files), and in the same run a bare prepared-statement insert of the
// same rows into the same table, the rate the import is measured against.
// Each measure runs in a process of its own, so that its peak memory is its
// own.
//
//   bench-import [--rows N ...] [--dir DIR] [--keep] [--profile] [--no-bare] [--only qbxml|large]
//   (default: 10000, 100000 and 1000000 rows; --no-bare leaves out the bare
//   inserts, for profiling the imports alone; --only runs one road; with
//   --dir DIR --keep the generated employer is kept and reused)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchDigest.h"
#include "datastore/CreateTables.h"
#include "datastore/TableDefs.h"
#include "import/LoadQuickBooks.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "synth/SyntheticEmployer.h"

namespace fs = std::filesystem;
using namespace taxloom;
using clock_type = std::chrono::steady_clock;

namespace {

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// --profile: the time of each statement text of an import, from the
// engine's own profile callback; the slowest are printed after the run.
bool profiling = false;
std::map<std::string, std::pair<double, long>> statementSeconds;

int profileCallback(unsigned type, void*, void* stmt, void* nanoseconds) {
    if (type != SQLITE_TRACE_PROFILE) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    auto& entry = statementSeconds[sql ? sql : "?"];
    entry.first += static_cast<double>(*static_cast<sqlite3_int64*>(nanoseconds)) / 1e9;
    entry.second += 1;
    return 0;
}

void printProfile() {
    std::vector<std::pair<double, std::string>> byTime;
    for (const auto& [sql, v] : statementSeconds) {
        std::string oneLine;
        for (char c : sql) oneLine += (c == '\n' ? ' ' : c);
        if (oneLine.size() > 140) oneLine = oneLine.substr(0, 140) + "...";
        byTime.emplace_back(v.first, std::to_string(v.second) + "x " + oneLine);
    }
    std::sort(byTime.rbegin(), byTime.rend());
    double all = 0;
    for (const auto& t : byTime) all += t.first;
    for (std::size_t i = 0; i < 12 && i < byTime.size(); ++i)
        std::printf("      %8.3f s  %s\n", byTime[i].first, byTime[i].second.c_str());
    std::printf("      %8.3f s  in all statements\n", all);
}

double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

qbfc::synth::Options optionsFor(long rows) {
    qbfc::synth::Options o;
    o.vendors = 10;
    qbfc::synth::Options probe = o;
    probe.employees = 40;
    qbfc::synth::Generator g(probe);
    std::size_t lines = 0;
    g.forEachLine({o.year, 1, 1}, {o.year, 12, 31}, [&](const qbfc::PayrollLine&) { ++lines; });
    double perEmployee = static_cast<double>(lines) / probe.employees;
    o.employees = std::max(1, static_cast<int>(std::lround(static_cast<double>(rows) / perEmployee)));
    return o;
}

// QuickBooks' stand-in with the time the import waits for its answers:
// besides opening the company file as the session begins, it answers every
// request, the report's parts among them, inside the import's stages. A
// part sent ahead is answered while the import reads the one before, and
// counts only as long as the import still waits for it.
class TimedProcessor : public qbfc::RequestProcessor {
public:
    explicit TimedProcessor(std::shared_ptr<qbfc::RequestProcessor> inner) : inner_(std::move(inner)) {}
    double answering = 0;  // seconds inside processRequest

    void openConnection(const std::string& appId, const std::string& appName) override {
        inner_->openConnection(appId, appName);
    }
    void beginSession(const std::string& companyFile, qbfc::ENOpenMode mode) override {
        inner_->beginSession(companyFile, mode);
    }
    std::string currentCompanyFileName() override { return inner_->currentCompanyFileName(); }
    std::string processRequest(const std::string& requestXml) override {
        auto t0 = clock_type::now();
        std::string answer = inner_->processRequest(requestXml);
        answering += std::chrono::duration<double>(clock_type::now() - t0).count();
        return answer;
    }
    qbfc::ResponseDocument processRequestDocument(const std::string& requestXml) override {
        auto t0 = clock_type::now();
        qbfc::ResponseDocument answer = inner_->processRequestDocument(requestXml);
        answering += std::chrono::duration<double>(clock_type::now() - t0).count();
        return answer;
    }
    void endSession() override { inner_->endSession(); }
    void closeConnection() override { inner_->closeConnection(); }
    std::size_t reportPartBytes() const override { return inner_->reportPartBytes(); }
    void sendAhead(const std::string& requestXml) override { inner_->sendAhead(requestXml); }

private:
    std::shared_ptr<qbfc::RequestProcessor> inner_;
};

// Runs `fn` in a child process and waits for it; false when it failed.
template <class F>
bool inChild(F fn) {
    return bench::WaitChild(bench::StartChild("bench-import", fn));
}

int generate(long rows, const fs::path& dir) {
    auto t0 = clock_type::now();
    qbfc::synth::Generator g(optionsFor(rows));
    auto s = g.writeAll(dir);
    std::printf("  generated %zu employees, %zu payroll rows of the year in %.1f s\n", s.employees, s.yearLines,
                seconds(t0, clock_type::now()));
    std::ofstream(dir / "rows.txt") << s.yearLines;
    // What both imports must give: the generator's lines and their exact total.
    std::size_t lines = 0;
    Currency total;
    g.forEachLine({2021, 1, 1}, {2021, 12, 31}, [&](const qbfc::PayrollLine& l) {
        ++lines;
        total += l.amount;
    });
    std::ofstream(dir / "total.txt") << lines << ' ' << total.toString(4);
    return 0;
}

// The references: the same rows, already in memory, inserted with one
// prepared statement in one transaction into QBPayroll of a new database,
// once with the table's indexes kept up row by row and once without them.
int bareInsert(long rows, const fs::path& dir, bool withIndexes) {
    qbfc::synth::Generator g(optionsFor(rows));
    struct Row {
        std::string date, employee, item;
        Currency amount;
    };
    std::vector<Row> all;
    g.forEachLine({2021, 1, 1}, {2021, 12, 31}, [&](const qbfc::PayrollLine& l) {
        all.push_back({l.date.toString(), l.employee, l.item, l.amount});
    });
    fs::path dbDir = dir / "bare";
    fs::remove_all(dbDir);
    db::Database db;
    db.open(dbDir);
    CreateAllTables(db);
    if (!withIndexes) db::Table(db, tableDef("QBPayroll")).dropIndexes();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.handle(), "INSERT INTO QBPayroll (TrxDt, EmpName, PayrollItem, Amt) VALUES (?, ?, ?, ?)", -1,
                       &st, nullptr);
    auto t0 = clock_type::now();
    {
        db::Database::Transaction tx(db);
        for (const auto& r : all) {
            sqlite3_bind_text(st, 1, r.date.data(), static_cast<int>(r.date.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, r.employee.data(), static_cast<int>(r.employee.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 3, r.item.data(), static_cast<int>(r.item.size()), SQLITE_STATIC);
            sqlite3_bind_double(st, 4, r.amount.toDouble());
            if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
            sqlite3_reset(st);
        }
        tx.commit();
    }
    double t = seconds(t0, clock_type::now());
    sqlite3_finalize(st);
    std::printf("  %-10s %9zu rows %8.2f s %10.0f rows/s  peak %6.0f MiB\n", withIndexes ? "bare" : "bare, no ix",
                all.size(), t, all.size() / t, peakMiB());
    std::ofstream(dir / (withIndexes ? "bare-rate.txt" : "bare-noix-rate.txt")) << all.size() / t;
    return 0;
}

// One whole run of the Load QuickBooks logic, with the times of its stages
// taken from its log lines.
int importRun(bool large, const fs::path& dir) {
    fs::path work = dir / (large ? "run-large" : "run-qbxml");
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(dir / "large", work / "large");
    fs::copy_file(dir / "Payroll Item Listing.csv", work / "items.csv");
    ::setenv("XDG_DATA_HOME", (work / "xdg").c_str(), 1);
    ScriptedUserInterface ui;
    db::Database db;
    db.open(work / "data");
    CreateAllTables(db);
    if (profiling) sqlite3_trace_v2(db.handle(), SQLITE_TRACE_PROFILE, profileCallback, nullptr);
    Board board(ui, db);
    board.folders.IniPath = work / "Taxloom.ini";
    board.version.MaxQBVersion = 32;
    board.version.AppCaption = "Taxloom25";
    board.txtLateYr.text = "2021";
    auto timed = std::make_shared<TimedProcessor>(std::make_shared<qbfc::CompanyFileProcessor>(dir / "company.qbxml"));
    qbfc::ScopedRequestProcessor processor(timed);

    import::LoadQBOptions o;
    o.largeFile = large;
    o.itemListPath = (work / "items.csv").string();
    o.payDetailPath = (work / "large").string();
    std::vector<std::pair<std::string, clock_type::time_point>> marks;
    import::LoadQBSink sink;
    sink.log = [&](const std::string& line) { marks.emplace_back(line, clock_type::now()); };
    auto t0 = clock_type::now();
    auto result = import::LoadQuickBooksData(board, o, sink);
    auto t1 = clock_type::now();
    if (!result.completed()) {
        for (const auto& m : marks) std::fprintf(stderr, "%s\n", m.first.c_str());
        return 1;
    }
    auto at = [&](const std::string& prefix) {
        for (const auto& m : marks)
            if (m.first.rfind(prefix, 0) == 0) return m.second;
        return t1;
    };
    double total = seconds(t0, t1);
    // QuickBooks is a program of its own: its stand-in reads the company file
    // as the session begins and answers each request, the report's parts
    // while the payroll is written among them. Its time is told apart, and
    // the import's rate without it beside the whole.
    const double answering = timed->answering;
    double fetch = seconds(at("Begin the session"), at("Get the company file name")) + answering;
    double own = total - fetch;
    // "Large File" reads and checks its lists before anything changes.
    double lists = seconds(t0, at("Create the session"));
    double load = seconds(at("Adding payroll data"), large ? at("Processing initial") : at("Matching employees"));
    double match = seconds(at("Matching employees"), at("Moved to the trash"));
    long rows = db::scalar(db, "SELECT count(*) FROM QBPayroll").asInt();
    double bare = 0, bareNoIx = 0;
    std::ifstream(dir / "bare-rate.txt") >> bare;
    std::ifstream(dir / "bare-noix-rate.txt") >> bareNoIx;
    std::printf(
        "  %-10s %9ld rows %8.2f s %10.0f rows/s  peak %6.0f MiB   (QuickBooks %.2f s, of it answering %.2f s; "
        "without it %.2f s, %.0f rows/s; lists %.2f s, rows %.2f s, matching %.2f s; %.2f of the bare rate, %.2f of "
        "the bare rate without indexes)\n",
        large ? "Large File" : "qbXML", rows, total, rows / total, peakMiB(), fetch, answering, own, rows / own, lists,
        load, match, bare > 0 ? (rows / total) / bare : 0.0, bareNoIx > 0 ? (rows / total) / bareNoIx : 0.0);
    if (profiling) {
        // The run's own steps, as its log lines mark them.
        auto last = t0;
        for (const auto& [line, at] : marks) {
            std::printf("      %8.3f s  before \"%s\"\n", seconds(last, at), line.substr(0, 60).c_str());
            last = at;
        }
        std::printf("      %8.3f s  to the end\n", seconds(last, t1));
        printProfile();
    }

    // Exactness: every line of the generator is in, with its exact amount,
    // and both roads give the same table, line by line and column by column
    // (hours aside: the payroll item detail report of qbXML has none; the
    // report and the files list the lines in different orders).
    long expectRows = 0;
    std::string expectTotal;
    std::ifstream(dir / "total.txt") >> expectRows >> expectTotal;
    const std::string gotTotal = db::scalar(db, "SELECT money_text(sum(Amt), 4) FROM QBPayroll").asString();
    const std::uint64_t digest = bench::PayrollDigest(db);
    std::ofstream(dir / (large ? "digest-large.txt" : "digest-qbxml.txt")) << digest;
    if (rows != expectRows || gotTotal != expectTotal) {
        std::fprintf(stderr, "bench-import: %ld rows totalling %s, the generator made %ld totalling %s\n", rows,
                     gotTotal.c_str(), expectRows, expectTotal.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    fs::path base = fs::temp_directory_path() / ("taxloom-bench-import-" + std::to_string(::getpid()));
    bool keep = false, bare = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc) sizes.push_back(std::atol(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) base = argv[++i];
        else if (a == "--keep") keep = true;
        else if (a == "--profile") profiling = true;
        else if (a == "--no-bare") bare = false;
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else {
            std::cerr << "usage: bench-import [--rows N ...] [--dir DIR] [--keep] [--profile] [--no-bare] [--only "
                         "qbxml|large]\n";
            return 2;
        }
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    int failures = 0;
    for (long n : sizes) {
        fs::path dir = base / std::to_string(n);
        fs::create_directories(dir);
        std::printf("%ld rows\n", n);
        // A kept employer of the same size is used again.
        const bool generated = keep && fs::exists(dir / "total.txt") && fs::exists(dir / "company.qbxml");
        if (!generated && !inChild([&] { return generate(n, dir); })) return 1;
        if (bare && !inChild([&] { return bareInsert(n, dir, true); })) ++failures;
        if (bare && !inChild([&] { return bareInsert(n, dir, false); })) ++failures;
        // A road that runs writes its digest anew; with --only the other
        // road's digest is the one kept from an earlier run, if any.
        if (only != "large") fs::remove(dir / "digest-qbxml.txt");
        if (only != "qbxml") fs::remove(dir / "digest-large.txt");
        if (only != "large" && !inChild([&] { return importRun(false, dir); })) ++failures;
        if (only != "qbxml" && !inChild([&] { return importRun(true, dir); })) ++failures;
        std::string a, b;
        std::ifstream(dir / "digest-qbxml.txt") >> a;
        std::ifstream(dir / "digest-large.txt") >> b;
        if (!only.empty() && (a.empty() || b.empty())) {
            std::printf("  one road only, and no digest of the other kept: the roads were not compared\n");
        } else if (a.empty() || a != b) {
            std::printf("  the two roads gave different payroll tables\n");
            ++failures;
        } else {
            std::printf("  exact: both roads give the same %s lines and the generator's total\n",
                        std::to_string(n).c_str());
        }
        if (!keep) fs::remove_all(dir);
    }
    if (!keep) fs::remove_all(base);
    return failures ? 1 : 0;
}
