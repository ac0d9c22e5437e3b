// bench-w2: the W-2 Process (W-2 data build and the EFW2 record fills) and
// the EFW2 file (assembly and writing) for employers of several sizes, each
// size in a child process of its own so that its peak memory is its own.
//
//   bench-w2 [--employees 1000,10000] [--paydates 26] [--keep DIR] [--file-runs N]
//
// Prints one line per size and stage (seconds, peak resident memory in MiB)
// and, for each stage, the growth ratio of time from the smallest to the
// largest size (about the ratio of sizes when the work is linear). The
// "records" line is the part of the W-2 Process after the W-2 data build:
// the fill of the EFW2 record tables, from its first step (RA) until the
// Process says it is complete (which takes in the commit of the Process).
// With --file-runs N the file is built N times in a row and the fastest
// build is its time: on a shared machine the others' work (and the disk's
// flush of the file) spreads single runs widely. Every build must write
// the same bytes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "datastore/CreateTables.h"
#include "datastore/TableDefs.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "reports/file/BuildFile.h"
#include "mainwindow/ExportDrivers.h"

#include "BenchW2.h"

using namespace taxloom;

namespace {

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Timer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

// The user of the benchmark notes when the W-2 Process reached its record
// tables, which tells the record fill apart from the W-2 data build.
class TimedUserInterface : public ScriptedUserInterface {
public:
    void showStatus(const std::string& text) override {
        const auto now = std::chrono::steady_clock::now();
        if (!recordsStarted && text.find("EFW2C-") != std::string::npos) {
            recordsStarted = true;
            recordsStart = now;
        }
        if (recordsStarted && text == "W2 processing complete") recordsEnd = now;
        ScriptedUserInterface::showStatus(text);
    }
    double recordsSeconds() const {
        return recordsStarted ? std::chrono::duration<double>(recordsEnd - recordsStart).count() : 0.0;
    }
    bool recordsStarted = false;
    std::chrono::steady_clock::time_point recordsStart, recordsEnd;
};

// A deterministic employer: every employee paid on each pay date in one or
// two states, with federal, Social Security, Medicare and state withholding;
// a third with 401(k) deferrals, a fifth with dependent care, a tenth with
// allocated tips, New York employees with city tax.
void fillEmployer(db::Database& db, int employees, int payDates) {
    static const char* states[] = {"NY", "NJ", "PA", "CA", "IL", "GA", "OH", "MA"};
    db::Database::Transaction tx(db);
    // The payroll lines go in as the import writes them: the table's indexes
    // are built once after the bulk write.
    db::Table payroll(db, tableDef("QBPayroll"));
    payroll.dropIndexes();
    db::execSql(db,
                "INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalAddr1, sLegalCity, sLegalState, sLegalZip, "
                "sFederalNum) VALUES (1, 'Bench', 'Bench Widgets Inc', '1 Main St', 'Albany', 'NY', '12207', "
                "'98-7654321')");
    for (const char* s : states)
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) VALUES (?, 'State "
                    "Withholding Tax', ?, 'SWH', ?)",
                    {std::string(s) + " Withholding", s, std::string(s) + "-12345"});
    db::Query emp(db);
    emp.setSql(
        "INSERT INTO Employee (nKey, sName, sFirstName, sMidName, sLastName, sSSAN, sEmpType, LoadType, sAddr2, "
        "sCity, sState, sZip) VALUES (?, ?, ?, 'Q', ?, ?, 'Regular', 'E', ?, 'Albany', 'NY', '12207-1234')");
    // The payroll lines through one prepared statement, as the import writes them.
    sqlite3_stmt* line = nullptr;
    if (sqlite3_prepare_v2(db.handle(),
                           "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, "
                           "W2State, Amt) VALUES (?, '', ?, ?, ?, ?, ?, ?, ?)",
                           -1, &line, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()));
    auto add = [&](int e, const std::string& date, const char* item, const char* track, const char* type,
                   const std::string& state, double amt) {
        sqlite3_reset(line);
        sqlite3_bind_int(line, 1, e);
        sqlite3_bind_text(line, 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, item, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 4, track, -1, SQLITE_STATIC);
        sqlite3_bind_text(line, 5, type, -1, SQLITE_STATIC);
        sqlite3_bind_text(line, 6, state.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 7, state.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 8, static_cast<double>(static_cast<long long>(amt * 100.0)) / 100.0);
        if (sqlite3_step(line) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
    };
    for (int e = 1; e <= employees; ++e) {
        char ssn[16];
        std::snprintf(ssn, sizeof ssn, "%03d-%02d-%04d", 100 + e % 800, 10 + e % 89, e % 10000);
        emp.clearParams();
        emp.bindAll({e, "Employee " + std::to_string(e), "First" + std::to_string(e), "Last" + std::to_string(e),
                     std::string(ssn), std::to_string(e) + " Elm St"});
        emp.execSQL();
        const std::string home = states[e % 8];
        const std::string second = states[(e + 3) % 8];
        const double pay = 1000.0 + (e % 97) * 13.37;
        for (int d = 0; d < payDates; ++d) {
            const int dayOfYear = 7 + d * (358 / payDates);
            const int month = std::min(12, 1 + dayOfYear / 31), day = 1 + dayOfYear % 28;
            char date[16];
            std::snprintf(date, sizeof date, "2021-%02d-%02d", month, day);
            const std::string st = (e % 7 == 0 && d >= payDates / 2) ? second : home;
            add(e, date, "Salary", "Compensation", "Salary", st, pay);
            add(e, date, "Federal", "Federal", "Federal Withholding", st, -pay * 0.12);
            add(e, date, "SS", "SS Tax", "Social Security", st, -pay * 0.062);
            add(e, date, "Medicare", "Medicare", "Medicare", st, -pay * 0.0145);
            add(e, date, (st + " Withholding").c_str(), "SWH", "State Withholding Tax", st, -pay * 0.04);
            if (e % 3 == 0) add(e, date, "401k", "401(k)", "Deduction", st, -pay * 0.05);
            if (e % 5 == 0) add(e, date, "DepCare", "Dependent Care FSA", "Deduction", st, -50);
            if (e % 10 == 0) add(e, date, "Alloc Tips", "Allocated Tips", "Addition", st, 25);
            if (st == "NY" && e % 2 == 0)
                add(e, date, "NY - City Resident", "Local Income Tax", "Local Tax", st, -pay * 0.03);
        }
    }
    sqlite3_finalize(line);
    payroll.createIndexes();
    tx.commit();
}

// The FNV-1a digest of a file's bytes.
std::uint64_t fileDigest(const std::filesystem::path& file) {
    std::uint64_t digest = 1469598103934665603ull;
    std::ifstream in(file, std::ios::binary);
    for (char c; in.get(c);) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return digest;
}

int runSize(int employees, int payDates, const std::filesystem::path& dir, int fileRuns) {
    std::filesystem::create_directories(dir);
    TimedUserInterface ui;
    db::Database db;
    db.openFile((dir / "bench.db").string());
    CreateAllTables(db);
    Board b(ui, db);
    bench::setUpW2Board(b, dir, "2021");
    InstallW2Processing(b);

    Timer fill;
    fillEmployer(db, employees, payDates);
    const double fillSeconds = fill.seconds();
    const long long lines = db::scalar(db, "SELECT count(*) FROM QBPayroll").asInt();

    Timer process;
    const bool processed = bench::runW2Process(b, "2021");
    const double processSeconds = process.seconds();
    const double recordsSeconds = ui.recordsSeconds();
    const double processPeak = peakMiB();
    if (!processed) {
        std::cerr << "the W-2 Process did not complete\n";
        for (const auto& m : ui.messages) std::cerr << m.text << "\n";
        return 4;
    }

    double fileSeconds = 0;
    BuildFileResult result;
    // The written file's digest: a run of another build on the same
    // employer must print the same one.
    std::uint64_t digest = 0;
    for (int run = 0; run < fileRuns; ++run) {
        Timer file;
        result = bench::buildEfw2File(b, dir);
        const double seconds = file.seconds();
        if (!result.ok) {
            std::cerr << result.message << "\n";
            return 5;
        }
        fileSeconds = run == 0 ? seconds : std::min(fileSeconds, seconds);
        const std::uint64_t d = fileDigest(result.file);
        if (run > 0 && d != digest) {
            std::cerr << "build " << run + 1 << " of the EFW2 file wrote other bytes than the first\n";
            return 6;
        }
        digest = d;
    }
    const auto bytes = std::filesystem::file_size(result.file);
    std::printf("%d employees (%lld payroll lines): fill %.2f s\n", employees, lines, fillSeconds);
    std::printf("RESULT %d process %.3f %.1f\n", employees, processSeconds, processPeak);
    std::printf("RESULT %d records %.3f %.1f\n", employees, recordsSeconds, processPeak);
    std::printf("RESULT %d file %.3f %.1f\n", employees, fileSeconds, peakMiB());
    std::printf("  EFW2 file: %llu lines, %llu bytes, digest %016llx\n", static_cast<unsigned long long>(bytes / 514),
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(digest));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 10000};
    int payDates = 26;
    std::filesystem::path keep;
    int fileRuns = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--employees" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string s; std::getline(list, s, ',');) sizes.push_back(std::stoi(s));
        } else if (a == "--paydates" && i + 1 < argc) {
            payDates = std::stoi(argv[++i]);
        } else if (a == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (a == "--file-runs" && i + 1 < argc) {
            fileRuns = std::max(1, std::stoi(argv[++i]));
        } else {
            std::cerr << "usage: bench-w2 [--employees 1000,10000] [--paydates 26] [--keep DIR] [--file-runs N]\n";
            return 2;
        }
    }
    const std::filesystem::path base =
        keep.empty() ? std::filesystem::temp_directory_path() / ("taxloom-bench-w2-" + std::to_string(getpid())) : keep;

    struct Result {
        int employees;
        std::string stage;
        double seconds, peak;
    };
    std::vector<Result> results;
    for (int n : sizes) {
        std::fflush(stdout);  // a child must not inherit lines still buffered here
        int fd[2];
        if (pipe(fd) != 0) return 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            dup2(fd[1], STDOUT_FILENO);
            int rc = runSize(n, payDates, base / std::to_string(n), fileRuns);
            std::fflush(stdout);
            _exit(rc);
        }
        close(fd[1]);
        std::string out;
        char buf[4096];
        for (ssize_t k; (k = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(k));
        close(fd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        std::stringstream lines(out);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("RESULT ", 0) != 0) {
                std::printf("%s\n", l.c_str());
                continue;
            }
            std::stringstream f(l.substr(7));
            Result r{};
            f >> r.employees >> r.stage >> r.seconds >> r.peak;
            results.push_back(r);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::cerr << "size " << n << " failed\n";
            return 1;
        }
    }
    std::printf("\n%-8s %10s %10s %10s\n", "stage", "employees", "seconds", "peak MiB");
    for (const auto& r : results)
        std::printf("%-8s %10d %10.3f %10.1f\n", r.stage.c_str(), r.employees, r.seconds, r.peak);
    for (const char* stage : {"process", "records", "file"}) {
        const Result *first = nullptr, *last = nullptr;
        for (const auto& r : results)
            if (r.stage == stage) {
                if (!first) first = &r;
                last = &r;
            }
        if (first && last && first != last && first->seconds > 0)
            std::printf("growth %-8s x%.1f time for x%.1f employees (peak MiB x%.2f)\n", stage,
                        last->seconds / first->seconds, static_cast<double>(last->employees) / first->employees,
                        last->peak / first->peak);
    }
    if (keep.empty()) std::filesystem::remove_all(base);
    return 0;
}
