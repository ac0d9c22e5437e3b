// bench-road: a payroll bureau's year for one synthetic employer, end to end
// as the windows run it: the QuickBooks import through "Large File", the
// Process of the home state's four quarters, the W-2 Process and the EFW2
// file. Prints each stage's time and memory (the program's own apart from
// the pages of the mapped database file) and the whole road as one line
// "road: N s". The employer is generated first, outside the road.
//
// After the road, in the same run, the floor of each stage (BenchFloor.h):
// the road's payroll lines inserted into a fresh database with the
// program's settings and the table's indexes, and one plain grouped pass
// over the lines each processing stage reads; the EFW2 file's floor is the
// writing of the same bytes to disk. Each stage is printed beside its floor,
// and the road's own time (less the time QuickBooks' stand-in took to
// answer) as a multiple of the sum of the floors: "road/floor: N".
//
//   bench-road [--employees 10000] [--dir DIR] [--keep] [--again]
// With --dir and --keep the generated employer stays in DIR for the next run.
// With --again the road starts after the import, on the database the last
// run with --keep left in DIR: the processing stages alone, in a new
// process, as a bureau comes back to an employer loaded in an earlier
// session (nothing the import worked out is in memory; what the program
// kept it finds in the database), and to measure a change to them without
// waiting for the import each time. Each stage is printed beside its floor,
// quarter 1 from the fresh start among them.
//
// Processor times are those of every thread of the process (a quarter's
// Process reads the W-2 data's sums on a second thread) but the one that
// samples the memory.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datastore/CreateTables.h"
#include "import/LoadQuickBooks.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "synth/SyntheticEmployer.h"
#include "reports/file/BuildFile.h"
#include "mainwindow/ProcessDrivers.h"
#include "mainwindow/ExportDrivers.h"

namespace fs = std::filesystem;
using namespace taxloom;
using clock_type = std::chrono::steady_clock;

#include "BenchDigest.h"
#include "BenchFloor.h"
#include "BenchMemory.h"
#include "BenchW2.h"

using taxloom::bench::MemorySampler;
using taxloom::bench::statusKiB;

namespace {

using bench::Elapsed;

double peakAnon = 0, peakFile = 0;
Elapsed total;
MemorySampler* currentSampler = nullptr;

// Each stage's time, for the floors printed after the road.
struct StageTime {
    std::string name;
    Elapsed time;
};
std::vector<StageTime> stageTimes;

void stage(const std::string& name, const std::function<std::string()>& work) {
    // What the generator of the employer freed is given back first: a
    // stage's peak is its own.
    ::malloc_trim(0);
    MemorySampler sampler;
    currentSampler = &sampler;
    const bench::Stopwatch watch;
    std::string note = work();
    Elapsed e = watch.elapsed();
    sampler.stop();
    // The processor time is that of every thread but the sampler's.
    e.cpu -= sampler.cpuSeconds();
    currentSampler = nullptr;
    total += e;
    stageTimes.push_back({name, e});
    peakAnon = std::max(peakAnon, sampler.anonMiB());
    peakFile = std::max(peakFile, sampler.fileMiB());
    std::printf("  %-26s %8.2f s (processor %6.2f s)  own memory %6.1f MiB, mapped database pages %6.1f MiB  %s\n",
                name.c_str(), e.wall, e.cpu, sampler.anonMiB(), sampler.fileMiB(), note.c_str());
    std::fflush(stdout);
}

// The floor of the file: the same bytes written and flushed to disk.
Elapsed writeFloor(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bench::Stopwatch watch;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + to.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    const Elapsed e = watch.elapsed();
    fs::remove(to);
    return e;
}

// The W-2 tables a stage left, outside its time: two builds that print the
// same number wrote the same rows.
void printW2Digest(db::Database& db) {
    std::printf("  %-26s %016llx\n", "  W-2 tables digest", static_cast<unsigned long long>(bench::W2TablesDigest(db)));
    std::fflush(stdout);
}

void fail(const std::string& what, const ScriptedUserInterface& ui) {
    std::string text = what;
    for (const auto& m : ui.messages) text += "\n  " + m.text;
    throw std::runtime_error(text);
}

int road(int employees, const fs::path& base, bool again) {
    qbfc::synth::Options options;
    options.employees = employees;
    const int year = options.year;
    // The employer is generated once per size and kept with --keep; each run
    // works on a copy, as the import moves the lists it read to the trash.
    const fs::path employer = base / ("employer-" + std::to_string(employees));
    if (!fs::exists(employer / "done")) {
        auto t0 = clock_type::now();
        fs::remove_all(employer);
        qbfc::synth::Generator g(options);
        auto s = g.writeAll(employer);
        std::ofstream(employer / "done") << s.yearLines;
        std::printf("generated %zu employees, %zu payroll lines of the year in %.1f s (not part of the road)\n",
                    s.employees, s.yearLines, std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    const fs::path dir = base / "run";
    if (again && !fs::exists(dir / "data"))
        throw std::runtime_error("--again needs the database of a run with --keep in " + dir.string());
    if (!again) {
        fs::remove_all(dir);
        fs::copy(employer, dir, fs::copy_options::recursive);
    }
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    ScriptedUserInterface ui;
    db::Database db;
    db.open(dir / "data");
    if (!again) CreateAllTables(db);
    Board b(ui, db);
    bench::setUpW2Board(b, dir, std::to_string(year));
    b.version.MaxQBVersion = 32;
    b.txtLateYr.text = std::to_string(year);

    Elapsed quickBooksWait;
    if (!again)
        stage("import (Large File)", [&] {
            qbfc::ScopedRequestProcessor processor(std::make_shared<qbfc::CompanyFileProcessor>(dir / "company.qbxml"));
            import::LoadQBOptions o;
            o.largeFile = true;
            o.itemListPath = (dir / "Payroll Item Listing.csv").string();
            o.payDetailPath = (dir / "large").string();
            std::vector<std::string> log;
            import::LoadQBSink sink;
            std::string quickBooksPhase, listsPhase;
            // The stand-in reads the company file as the session begins and
            // answers the requests of the data step.
            const bench::Stopwatch importWatch;
            Elapsed begin, opened, asked, answered;
            sink.log = [&](const std::string& line) {
                log.push_back(line);
                const Elapsed now = importWatch.elapsed();
                // The lists are read and checked before QuickBooks is
                // reached: their memory is told apart from the stand-in's.
                if (line.rfind("Create the session", 0) == 0 && currentSampler) {
                    char text[96];
                    std::snprintf(text, sizeof text, "; the lists read and checked: own memory %.1f MiB",
                                  currentSampler->anonMiB());
                    listsPhase = text;
                }
                if (line.rfind("Begin the session", 0) == 0) begin = now;
                if (line.rfind("Get the company file name", 0) == 0) opened = now;
                if (line.rfind("Accessing data", 0) == 0) asked = now;
                if (line.rfind("Adding company data", 0) == 0) answered = now;
                // QuickBooks is a program of its own; here its stand-in answers
                // from the company data file inside this process, holding its
                // lists while the session is open. Its memory is told
                // apart: the peaks start again once the session has ended.
                if (line.rfind("Adding payroll data", 0) == 0 && currentSampler) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "; while QuickBooks answered: own memory %.1f MiB with its stand-in",
                                  currentSampler->anonMiB());
                    quickBooksPhase = text;
                    ::malloc_trim(0);
                    currentSampler->restart();
                }
            };
            auto result = import::LoadQuickBooksData(b, o, sink);
            if (!result.completed()) {
                std::string text = "the import did not complete";
                for (const auto& l : log) text += "\n  " + l;
                throw std::runtime_error(text);
            }
            quickBooksWait = (opened - begin);
            quickBooksWait += (answered - asked);
            char wait[80];
            std::snprintf(wait, sizeof wait, " (%.1f s of it waiting for QuickBooks)", quickBooksWait.wall);
            return std::to_string(db::scalar(db, "SELECT count(*) FROM QBPayroll").asInt()) + " lines" + wait +
                   listsPhase + quickBooksPhase;
        });

    InstallQuarterlyProcessing(b);
    b.LoadStateList('Q');
    const std::string state = options.states.front();
    const std::string stateName = db::scalar(db, "SELECT StateName FROM States WHERE State = ?", {state}).asString();
    for (int quarter = 1; quarter <= 4; ++quarter) {
        stage("Process " + state + " quarter " + std::to_string(quarter), [&] {
            if (!b.chooseState(stateName)) throw std::runtime_error("the state list has no " + stateName);
            b.txtYear.text = std::to_string(year);
            b.txtYear.modified = true;
            b.txtYearExit();
            b.cboQtr.itemIndex = quarter - 1;
            b.cboQtrChange();
            if (b.veRpt.find("Wage Plan Code") >= 0)
                b.veRptEdit(static_cast<size_t>(b.veRpt.find("Wage Plan Code")), "S");
            ui.messages.clear();
            b.btnProcessClick();
            for (const auto& m : ui.messages)
                if (m.kind == MessageKind::Error) fail("Process", ui);
            if (b.UnempProcessFailed || !b.btnPrint.enabled) fail("Process did not complete", ui);
            return "wages " + b.qtr.QtrWagesTotal.toString(2) + ", Page2 " + std::to_string(b.qtr.Page2Count);
        });
        printW2Digest(db);
    }

    InstallW2Processing(b);
    stage("W-2 Process", [&] {
        ui.messages.clear();
        if (!bench::runW2Process(b, std::to_string(year))) fail("the W-2 Process did not complete", ui);
        return std::to_string(db::scalar(db, "SELECT count(*) FROM [W2-RW]").asInt()) + " W-2 rows";
    });
    printW2Digest(db);

    fs::path efw2File;
    stage("EFW2 file", [&] {
        BuildFileResult result = bench::buildEfw2File(b, dir);
        if (!result.ok) throw std::runtime_error(result.message);
        efw2File = result.file;
        return std::to_string(fs::file_size(result.file) / 514) + " records";
    });

    std::printf("  peak of the program's own memory %.1f MiB; of mapped database pages %.1f MiB\n", peakAnon, peakFile);
    std::printf("road: %.1f s\n", total.wall);
    std::fflush(stdout);

    // The floors, in the same run.
    std::vector<Elapsed> floors;
    if (!again) {
        const bench::PayrollCopy lines(db);
        floors.push_back(lines.insertFloor(dir / "floor"));
        fs::remove_all(dir / "floor");
    }
    const std::string y = std::to_string(year);
    static const char* quarterEnd[] = {"-03-31", "-06-30", "-09-30", "-12-31"};
    for (int quarter = 0; quarter < 4; ++quarter)
        floors.push_back(bench::plainPass(db, state, y + "-01-01", y + quarterEnd[quarter]));
    floors.push_back(bench::plainPass(db, "", y + "-01-01", y + "-12-31"));
    floors.push_back(writeFloor(efw2File, dir / "floor.txt"));

    // The import's own time leaves out QuickBooks' (its stand-in answers
    // inside this process; in real use QuickBooks does that work).
    std::printf("floors (the same run; processor time in brackets):\n");
    Elapsed floorTotal, own;
    for (std::size_t i = 0; i < floors.size() && i < stageTimes.size(); ++i) {
        const bool import = i == 0 && !again;
        const Elapsed stageOwn = import ? stageTimes[i].time - quickBooksWait : stageTimes[i].time;
        floorTotal += floors[i];
        own += stageOwn;
        std::printf("  %-26s %8.2f s (%6.2f s)  floor %7.2f s (%6.2f s)  x%.2f (x%.2f)%s\n", stageTimes[i].name.c_str(),
                    stageOwn.wall, stageOwn.cpu, floors[i].wall, floors[i].cpu, stageOwn.wall / floors[i].wall,
                    stageOwn.cpu / floors[i].cpu, import ? "  less the wait for QuickBooks" : "");
    }
    if (!again)
        std::printf("  floor: %.1f s (the lines and their indexes %.1f s, the passes and the file %.1f s)\n",
                    floorTotal.wall, floors[0].wall, floorTotal.wall - floors[0].wall);
    std::printf(
        "road/floor: %.2f (processor time %.2f); the road's own %.1f s: %.1f s less %.1f s waiting for "
        "QuickBooks\n",
        own.wall / floorTotal.wall, own.cpu / floorTotal.cpu, own.wall, total.wall, quickBooksWait.wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int employees = 10000;
    fs::path dir = fs::temp_directory_path() / ("taxloom-bench-road-" + std::to_string(::getpid()));
    bool keep = false, again = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--employees" && i + 1 < argc) employees = std::stoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--keep") keep = true;
        else if (a == "--again") again = true;
        else {
            std::cerr << "usage: bench-road [--employees 10000] [--dir DIR] [--keep] [--again]\n";
            return 2;
        }
    }
    fs::create_directories(dir);
    int rc = 1;
    try {
        rc = road(employees, dir, again);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-road: %s\n", e.what());
    }
    if (!keep) fs::remove_all(dir);
    return rc;
}
