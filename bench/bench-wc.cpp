// bench-wc: the QuickBooks import of a synthetic employer through the Web
// Connector, beside the load of the same company data file straight from
// it, in the same run. The Web Connector's side (the simulated Web
// Connector of the tests, with the company data file as QuickBooks) runs in
// a process of its own, so that the import's peak memory is the program's
// own; the service speaks TLS on the loopback address as it does on an
// office network. Each load prints its time and the peak resident memory of
// its process; the Web Connector's load is printed as a multiple of the
// company file's. Both must give the same payroll lines (a digest of the
// table in a fixed order) and the same closing lines of the log.
//
//   bench-wc [--employees 1000] [--dir DIR] [--keep] [--again] [--save FILE]
// With --dir and --keep the generated employer stays in DIR for the next
// run; --again then loads only through the Web Connector and compares it
// with the company file's load of that earlier run. With --save the Web
// Connector's load then saves the session's responses as the company data
// file FILE (as the Load window's Save button does) and prints the save's
// time and the peak of the process's own memory while it ran; the saved
// file is loaded in a process of its own and must give the same payroll
// lines.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchDigest.h"
#include "BenchMemory.h"
#include "datastore/CreateTables.h"
#include "import/LoadQuickBooks.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "platform/qbwc/Certificate.h"
#include "platform/qbwc/Credentials.h"
#include "platform/qbwc/WebConnectorProcessor.h"
#include "qbwc/FakeWebConnector.h"
#include "synth/SyntheticEmployer.h"

namespace fs = std::filesystem;
using namespace taxloom;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench password";

double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The processor time this process has used, in seconds: on a shared
// machine it tells the import's own work from the time it waited.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

template <class F>
pid_t child(F fn) {
    return bench::StartChild("bench-wc", fn);
}

bool waitFor(pid_t pid) { return bench::WaitChild(pid); }

// The payroll lines in a fixed order, as one number.
std::string digestOf(db::Database& db) { return std::to_string(bench::PayrollDigest(db)); }

// One run of the Load QuickBooks logic into a fresh database, straight from
// the company data file, or (`urlPipe` a pipe's end) through the Web
// Connector, whose address goes down the pipe. Writes the time, the peak,
// the digest, the stages and the closing lines into DIR/NAME.txt. A
// completed load through the Web Connector saves its responses to `save`
// (unless empty), with the save's time and memory in DIR/save.txt.
int load(const fs::path& dir, const std::string& name, int urlPipe, const fs::path& company,
         const fs::path& save = {}) {
    const fs::path work = dir / name;
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(dir / "Payroll Item Listing.csv", work / "items.csv");
    ::setenv("XDG_DATA_HOME", (work / "xdg").c_str(), 1);
    ScriptedUserInterface ui;
    db::Database db;
    db.open(work / "data");
    CreateAllTables(db);
    Board board(ui, db);
    board.folders.IniPath = work / "Taxloom.ini";
    board.version.MaxQBVersion = 32;
    board.version.AppCaption = "Taxloom25";
    board.txtLateYr.text = "2021";

    std::shared_ptr<qbfc::RequestProcessor> processor;
    if (urlPipe >= 0) {
        qbwc::WebConnectorOptions o;
        o.service.address = "127.0.0.1";
        o.service.port = 0;
        o.service.tls = true;
        o.service.certificate = {dir / "cert.pem", dir / "key.pem"};
        o.service.userName = kUser;
        o.service.passwordHash = qbwc::HashPassword(kPassword, qbwc::kMinPasswordIterations);
        o.idle = [] { return true; };
        o.listening = [urlPipe](const std::string& url) {
            const std::string line = url + "\n";
            if (::write(urlPipe, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                std::fprintf(stderr, "bench-wc: the address did not reach the Web Connector\n");
            ::close(urlPipe);
        };
        o.connectTimeout = std::chrono::seconds(60);
        processor = std::make_shared<qbwc::WebConnectorProcessor>(o);
    } else {
        processor = std::make_shared<qbfc::CompanyFileProcessor>(company);
    }
    qbfc::ScopedRequestProcessor scoped(processor);

    import::LoadQBOptions o;
    o.itemListPath = (work / "items.csv").string();
    import::LoadQBSink sink;
    std::vector<std::string> log;
    std::vector<clock_type::time_point> at;
    sink.log = [&](const std::string& line) {
        log.push_back(line);
        at.push_back(clock_type::now());
    };
    bench::MemorySampler memory;
    const auto t0 = clock_type::now();
    auto result = import::LoadQuickBooksData(board, o, sink);
    const double took = seconds(t0, clock_type::now());
    memory.stop();
    if (!result.completed()) {
        for (const auto& line : log) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // The stages, as the log's lines mark them: QuickBooks reached (its
    // stand-in reads the company data file), the lists, the payroll report,
    // the matching and the closing lines.
    auto mark = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0) return at[i];
        return t0;
    };
    const std::vector<std::pair<std::string, clock_type::time_point>> stages = {
        {"session", mark("Begin the session")},
        {"lists", mark("Accessing data")},
        {"payroll", mark("Adding payroll data")},
        {"matching", mark("Matching employees")},
        {"end", mark("Moved to the trash")}};
    std::string split;
    for (std::size_t i = 0; i + 1 < stages.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %.2f s; ", stages[i].first.c_str(),
                      seconds(stages[i].second, stages[i + 1].second));
        split += text;
    }
    // The load's figures, before any save.
    const double cpu = cpuSeconds(), peak = peakMiB();
    if (!save.empty()) {
        // The own memory the load leaves, and its peak while the save runs.
        bench::MemorySampler saving;
        const double before = bench::statusKiB("RssAnon") / 1024.0;
        const auto s0 = clock_type::now();
        std::static_pointer_cast<qbwc::WebConnectorProcessor>(processor)->saveResponses(save);
        const double saveTook = seconds(s0, clock_type::now());
        saving.stop();
        std::ofstream(dir / "save.txt") << saveTook << " " << before << " " << saving.anonMiB() << " "
                                        << fs::file_size(save) << "\n";
    }
    std::ofstream out(dir / (name + ".txt"));
    out << took << " " << cpu << "\n"
        << peak << " " << memory.anonMiB() << " " << memory.fileMiB() << "\n"
        << digestOf(db) << "\n"
        << split << "\n";
    for (const auto& line : result.loaded) out << line << "\n";
    return 0;
}

// The Web Connector on the QuickBooks computer: answers from the company
// data file every request the service hands it, until the load is done.
int webConnector(const fs::path& dir, int urlPipe) {
    std::string url;
    char c = 0;
    while (::read(urlPipe, &c, 1) == 1 && c != '\n') url += c;
    ::close(urlPipe);
    if (url.empty()) return 1;
    qbfc::CompanyFileProcessor quickBooks(dir / "company.qbxml");
    testing::FakeWebConnector wc(url, dir / "cert.pem");
    auto session = wc.runSession(quickBooks, kUser, kPassword);
    if (!session.failure.empty() || session.lastPercent != 100) {
        std::fprintf(stderr, "bench-wc: the Web Connector's session failed: %s %s\n", session.failure.c_str(),
                     session.lastError.c_str());
        return 1;
    }
    std::ofstream(dir / "requests.txt") << session.requests.size() << " " << cpuSeconds() << "\n";
    return 0;
}

struct Loaded {
    double seconds = 0, cpu = 0, peak = 0, own = 0, mapped = 0;
    std::string digest, stages;
    std::vector<std::string> lines;
};
Loaded readLoaded(const fs::path& file) {
    Loaded l;
    std::ifstream in(file);
    in >> l.seconds >> l.cpu >> l.peak >> l.own >> l.mapped >> l.digest;
    std::string line;
    std::getline(in, line);
    std::getline(in, l.stages);
    while (std::getline(in, line)) l.lines.push_back(line);
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    int employees = 1000;
    fs::path dir = fs::temp_directory_path() / ("taxloom-bench-wc-" + std::to_string(::getpid()));
    bool keep = false, again = false;
    fs::path save;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--employees" && i + 1 < argc) employees = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--keep") keep = true;
        else if (a == "--again") again = true;
        else if (a == "--save" && i + 1 < argc) save = fs::absolute(argv[++i]);
        else {
            std::cerr << "usage: bench-wc [--employees N] [--dir DIR] [--keep] [--again] [--save FILE]\n";
            return 2;
        }
    }
    dir /= std::to_string(employees);
    fs::create_directories(dir);
    if (!(keep && fs::exists(dir / "company.qbxml"))) {
        const auto t0 = clock_type::now();
        if (!waitFor(child([&] {
                qbfc::synth::Options o;
                o.employees = employees;
                o.vendors = 10;
                auto s = qbfc::synth::Generator(o).writeAll(dir);
                std::printf("%zu employees, %zu payroll lines of the year\n", s.employees, s.yearLines);
                return 0;
            })))
            return 1;
        std::printf("  generated in %.1f s\n", seconds(t0, clock_type::now()));
    }
    if (!fs::exists(dir / "cert.pem"))
        qbwc::MakeSelfSignedCertificate({dir / "cert.pem", dir / "key.pem"}, {"127.0.0.1"});

    std::printf("load 1: %s",
                [] {
                    std::ifstream in("/proc/loadavg");
                    std::string l;
                    std::getline(in, l);
                    return l + "\n";
                }()
                    .c_str());
    if (!(again && keep && fs::exists(dir / "company-file.txt")) &&
        !waitFor(child([&] { return load(dir, "company-file", -1, dir / "company.qbxml"); })))
        return 1;
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    pid_t importer = child([&] {
        ::close(fds[0]);
        return load(dir, "web-connector", fds[1], {}, save);
    });
    pid_t connector = child([&] {
        ::close(fds[1]);
        return webConnector(dir, fds[0]);
    });
    ::close(fds[0]);
    ::close(fds[1]);
    const bool imported = waitFor(importer);
    const bool served = waitFor(connector);
    if (!imported || !served) return 1;

    const Loaded file = readLoaded(dir / "company-file.txt");
    const Loaded wc = readLoaded(dir / "web-connector.txt");
    int requests = 0;
    double connectorCpu = 0;
    std::ifstream(dir / "requests.txt") >> requests >> connectorCpu;
    std::printf("  company file   %8.2f s (cpu %.2f s)  peak %6.0f MiB, own %6.0f MiB, mapped file %6.0f MiB  (%s)\n",
                file.seconds, file.cpu, file.peak, file.own, file.mapped, file.stages.c_str());
    std::printf(
        "  Web Connector  %8.2f s (cpu %.2f s)  peak %6.0f MiB, own %6.0f MiB, mapped file %6.0f MiB  (%d "
        "requests; %s)\n",
        wc.seconds, wc.cpu, wc.peak, wc.own, wc.mapped, requests, wc.stages.c_str());
    std::printf("  the simulated Web Connector and QuickBooks: cpu %.2f s\n", connectorCpu);
    std::printf("  web connector/company file: %.2f\n", wc.seconds / file.seconds);
    int rc = 0;
    if (wc.digest != file.digest || wc.lines != file.lines) {
        std::printf("  DIFFERENT: the two loads did not load the same lines\n");
        rc = 1;
    } else {
        std::printf("  the same payroll lines and closing lines\n");
    }
    if (!save.empty()) {
        double took = 0, before = 0, peak = 0;
        std::uintmax_t bytes = 0;
        std::ifstream(dir / "save.txt") >> took >> before >> peak >> bytes;
        std::printf(
            "  save           %8.2f s  own memory %6.0f MiB before, peak %6.0f MiB while saving  (%.0f MiB "
            "written to %s)\n",
            took, before, peak, static_cast<double>(bytes) / (1024.0 * 1024.0), save.c_str());
        if (!waitFor(child([&] { return load(dir, "saved", -1, save); }))) return 1;
        const Loaded saved = readLoaded(dir / "saved.txt");
        std::printf("  saved file     %8.2f s (cpu %.2f s)  peak %6.0f MiB, own %6.0f MiB, mapped file %6.0f MiB\n",
                    saved.seconds, saved.cpu, saved.peak, saved.own, saved.mapped);
        if (saved.digest != file.digest || saved.lines != file.lines) {
            std::printf("  DIFFERENT: the saved file did not load the same lines\n");
            rc = 1;
        } else {
            std::printf("  the saved file loads the same payroll lines and closing lines\n");
        }
    }
    if (!keep) fs::remove_all(dir);
    return rc;
}
