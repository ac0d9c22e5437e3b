// bench-process: the Process of a state quarter and the W-2 data build of the
// year for synthetic employers of several sizes. Each employer is written
// into a fresh database as an import leaves it (employees, the Payroll Item
// Listing, the matched payroll lines of the year), then the state report is
// chosen and processed through the main window's Process button, and the W-2
// data of the year is built. Prints the time and the peak memory of each
// stage, and how each stage grows from one size to the next.
//
//   bench-process [--employees 100,1000,10000] [--lines-per-check 15] [--state XX] [--keep DIR]
//                 [--profile] [--cache-mib N]
//
// The generator writes about ten lines a check; checks with fewer lines than
// --lines-per-check get their largest wage line split into several lines of
// the same item, so that the totals stay those of the generator.
// The home state (most employees) is processed unless --state names another.
// Each size runs in a child process of its own. The peak memory of a stage is
// the process's resident peak while the stage ran (VmHWM, reset before each
// stage where the kernel allows it). With --profile the statements that took
// the most time in each processing stage are listed after it; --cache-mib sets
// the engine's page cache for the processing stages in place of the
// program's own, to tell the cost of reading pages from the cost of the work.
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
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
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datastore/CreateTables.h"
#include "datastore/TableDefs.h"
#include "import/PreparedInsert.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "synth/SyntheticEmployer.h"
#include "mainwindow/ProcessDrivers.h"
#include "reports/w2/W2DataBuild.h"

namespace fs = std::filesystem;
using namespace taxloom;
namespace synth = taxloom::qbfc::synth;

#include "BenchFloor.h"
#include "BenchMemory.h"

using taxloom::bench::MemorySampler;
using taxloom::bench::plainPass;
using taxloom::bench::statusKiB;

namespace {

// ---- Statement profile (--profile) -------------------------------------------

// Time spent in each statement text during a stage, from the engine's own
// profile callback; the slowest few are printed after the stage.
struct StatementProfile {
    std::map<std::string, std::pair<double, long>> seconds;  // text -> (seconds, runs)
};
StatementProfile* activeProfile = nullptr;

int profileCallback(unsigned type, void*, void* stmt, void* nanoseconds) {
    if (type != SQLITE_TRACE_PROFILE || !activeProfile) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    auto& entry = activeProfile->seconds[sql ? sql : "?"];
    entry.first += static_cast<double>(*static_cast<sqlite3_int64*>(nanoseconds)) / 1e9;
    entry.second += 1;
    return 0;
}

void printProfile(const StatementProfile& p, int top) {
    std::vector<std::pair<double, std::string>> byTime;
    for (const auto& [sql, v] : p.seconds) {
        std::string oneLine;
        for (char c : sql) oneLine += (c == '\n' ? ' ' : c);
        if (oneLine.size() > 150) oneLine = oneLine.substr(0, 150) + "...";
        byTime.emplace_back(v.first, std::to_string(v.second) + "x " + oneLine);
    }
    std::sort(byTime.rbegin(), byTime.rend());
    for (int i = 0; i < top && i < static_cast<int>(byTime.size()); ++i)
        std::printf("      %8.3f s  %s\n", byTime[static_cast<size_t>(i)].first,
                    byTime[static_cast<size_t>(i)].second.c_str());
}

bool profiling = false;
long cacheMiB = 0;  // 0: the program's own page cache size

// ---- Memory -----------------------------------------------------------------

// Resets the resident peak to the current size ("5" to clear_refs, Linux
// 4.0 and later); false where it cannot, and the peak is then the process's.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    if (!out) return false;
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

long peakKiB() {
    long hwm = statusKiB("VmHWM");
    if (hwm >= 0) return hwm;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct StageResult {
    std::string name;
    double seconds = 0;
    double peakMiB = 0;
    std::string note;
    double anonMiB = 0, fileMiB = 0;
};

StageResult stage(const std::string& name, const std::function<std::string()>& work) {
    resetPeak();
    const long before = statusKiB("VmRSS");
    StatementProfile profile;
    if (profiling) activeProfile = &profile;
    auto sampler = std::make_unique<MemorySampler>();
    auto t0 = std::chrono::steady_clock::now();
    std::string note = work();
    auto t1 = std::chrono::steady_clock::now();
    sampler->stop();
    activeProfile = nullptr;
    StageResult r{name,
                  std::chrono::duration<double>(t1 - t0).count(),
                  peakKiB() / 1024.0,
                  note,
                  sampler->anonMiB(),
                  sampler->fileMiB()};
    sampler.reset();
    std::printf("  %-32s %9.3f s  peak %7.1f MiB (%+7.1f in the stage)  %s\n", name.c_str(), r.seconds, r.peakMiB,
                (peakKiB() - before) / 1024.0, note.c_str());
    std::printf("  %-32s peak of the program's own memory %.1f MiB, of mapped database pages %.1f MiB\n", "", r.anonMiB,
                r.fileMiB);
    if (profiling) printProfile(profile, 12);
    std::fflush(stdout);
    return r;
}

// ---- The employer in the tables ---------------------------------------------

struct Filled {
    std::size_t employees = 0, lines = 0, checks = 0;
};

std::string orEmpty(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// A check of fewer lines than `target` gets its largest compensation line
// split into several lines of the same item (regular, overtime, holiday and
// leave pay are separate lines on a real check). The amounts add up to the
// line's amount to the cent, so every total stays the same; the hours stay
// on the first piece.
template <class Items>
void splitWages(std::vector<qbfc::PayrollLine>& check, const Items& items, std::size_t target) {
    if (check.size() >= target) return;
    std::size_t largest = check.size();
    for (std::size_t i = 0; i < check.size(); ++i) {
        auto it = items.find(check[i].item);
        if (it == items.end() || it->second.taxTrack != "Compensation") continue;
        if (largest == check.size() || check[i].amount.abs() > check[largest].amount.abs()) largest = i;
    }
    if (largest == check.size()) return;
    const std::int64_t pieces = static_cast<std::int64_t>(target - check.size()) + 1;
    const qbfc::PayrollLine whole = check[largest];
    const std::int64_t cents = whole.amount.raw() / 100;  // amounts of a check are in cents
    const std::int64_t rest = whole.amount.raw() - cents * 100;
    std::int64_t given = 0;
    for (std::int64_t p = 0; p < pieces; ++p) {
        qbfc::PayrollLine piece = whole;
        std::int64_t share = p + 1 == pieces ? cents - given : cents / pieces;
        given += share;
        piece.amount = Currency::fromRaw(share * 100 + (p + 1 == pieces ? rest : 0));
        if (p > 0) piece.hours.reset();
        if (p == 0) check[largest] = piece;
        else check.push_back(piece);
    }
}

// Writes the generator's employer as the import and its matching leave it:
// each line's state is the unemployment or tax state of its item, and every
// line of one employee and pay date takes the smallest state of that check's
// items (the withholding state likewise from the withholding items).
Filled fillEmployer(db::Database& db, const synth::Generator& g, std::size_t linesPerCheck) {
    Filled f;
    db::Database::Transaction tx(db);
    // The payroll lines go in as the import writes them: the table's indexes
    // are built once after the bulk write.
    db::Table payroll(db, tableDef("QBPayroll"));
    payroll.dropIndexes();
    db::execSql(db, "INSERT INTO Company (Id, sCompanyName, sLegalName) VALUES (1, ?, ?)",
                {orEmpty(g.company().CompanyName), orEmpty(g.company().LegalCompanyName)});

    std::map<std::string, std::int64_t> keyOf;
    {
        db::Query ins(db);
        ins.setSql(R"(INSERT INTO Employee (nKey, sName, sFirstName, sMidName, sLastName, sState, sSSAN, sEmpType,
                      LoadType)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'E'))");
        std::int64_t key = 0;
        for (const auto& e : g.employees()) {
            ++key;
            keyOf[orEmpty(e.Name)] = key;
            ins.clearParams();
            ins.bind(key)
                .bind(orEmpty(e.Name))
                .bind(orEmpty(e.FirstName))
                .bind(orEmpty(e.MiddleName))
                .bind(orEmpty(e.LastName))
                .bind(e.EmployeeAddress ? orEmpty(e.EmployeeAddress->State) : std::string())
                .bind(orEmpty(e.SSN))
                .bind(e.EmployeeType.value_or("Regular"));
            ins.execSQL();
        }
        f.employees = g.employees().size();
    }

    struct ItemInfo {
        std::string state, taxTrack, type;
        bool swh = false;
    };
    std::map<std::string, ItemInfo> items;
    {
        db::Query ins(db);
        ins.setSql(R"(INSERT INTO wrkQBPI (PayrollItem, Type, Amount, "Limit", State, TaxTrack, AccountId)
VALUES (?, ?, ?, ?, ?, ?, ?))");
        for (const auto& d : g.items()) {
            std::string state = d.state == "(none)" ? std::string() : d.state;
            items[d.name] = {state, d.taxTracking, d.type, d.taxTracking == "SWH"};
            ins.clearParams();
            ins.bind(d.name).bind(d.type).bind(d.amount).bind(d.limit);
            if (state.empty()) ins.bind(db::Value());
            else ins.bind(state);
            ins.bind(d.taxTracking).bind(d.accountId);
            ins.execSQL();
        }
    }

    // The largest table: one prepared statement for all its rows.
    import::PreparedInsert ins(db, R"(INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType,
                       State, W2State, Hours, Amt)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    // The lines come by date, then employee: one check at a time.
    std::vector<qbfc::PayrollLine> check;
    auto flush = [&] {
        if (check.empty()) return;
        splitWages(check, items, linesPerCheck);
        std::string state, w2State;
        for (const auto& l : check) {
            auto it = items.find(l.item);
            if (it == items.end() || it->second.state.empty()) continue;
            std::string& target = it->second.swh ? w2State : state;
            if (target.empty() || it->second.state < target) target = it->second.state;
        }
        auto key = keyOf.find(check.front().employee);
        if (key != keyOf.end()) {
            const std::string date = check.front().date.toString();
            for (const auto& l : check) {
                auto it = items.find(l.item);
                ins.integer(1, key->second).text(2, l.employee).text(3, date).text(4, l.item);
                if (it == items.end()) ins.null(5).null(6);
                else ins.text(5, it->second.taxTrack).text(6, it->second.type);
                if (state.empty()) ins.null(7);
                else ins.text(7, state);
                if (w2State.empty()) ins.null(8);
                else ins.text(8, w2State);
                if (l.hours) ins.money(9, *l.hours);
                else ins.null(9);
                ins.money(10, l.amount);
                ins.run();
                ++f.lines;
            }
            ++f.checks;
        }
        check.clear();
    };
    const int year = g.options().year;
    g.forEachLine({year, 1, 1}, {year, 12, 31}, [&](const qbfc::PayrollLine& l) {
        if (!check.empty() &&
            (check.front().employee != l.employee || check.front().date.toString() != l.date.toString()))
            flush();
        check.push_back(l);
    });
    flush();
    payroll.createIndexes();
    tx.commit();
    return f;
}

// ---- Baselines and exactness ------------------------------------------------

// A digest of a table's rows in a fixed order, every column as text (money
// through the exact text form), to tell whether two builds agree.
std::string tableDigest(db::Database& db, const std::string& table, const std::string& order) {
    std::uint64_t h = 1469598103934665603ull;
    long rows = 0;
    db::Query q(db);
    q.setSql("SELECT * FROM " + table + " ORDER BY " + order);
    q.forEach([&](const db::Row& row) {
        ++rows;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const db::Value& v = row.at(c);
            std::string text = v.isNull()   ? std::string("\x01")
                               : v.isReal() ? v.asCurrency().toString(4)
                                            : v.asString();
            for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
            h = (h ^ 0xff) * 1099511628211ull;
        }
    });
    char buf[40];
    std::snprintf(buf, sizeof buf, "%ld:%016llx", rows, static_cast<unsigned long long>(h));
    return buf;
}

fs::path digestFile;                         // --digests FILE
std::map<std::string, std::string> digests;  // "<employees> <stage>" -> digest
int digestMismatches = 0;

// Records a stage's results, or compares them with those a run of an
// earlier build recorded in the same file.
void checkDigest(int employees, const std::string& stageName, const std::string& digest) {
    if (digestFile.empty()) return;
    const std::string key = std::to_string(employees) + " " + stageName;
    std::map<std::string, std::string> recorded;
    {
        std::ifstream in(digestFile);
        for (std::string line; std::getline(in, line);) {
            auto tab = line.find('\t');
            if (tab != std::string::npos) recorded[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    auto it = recorded.find(key);
    if (it == recorded.end()) {
        std::ofstream(digestFile, std::ios::app) << key << '\t' << digest << '\n';
        std::printf("  %-32s results recorded in %s\n", "", digestFile.c_str());
    } else if (it->second == digest) {
        std::printf("  %-32s exact: the same results as the recorded run\n", "");
    } else {
        std::printf("  %-32s DIFFERENT from the recorded run:\n      now  %s\n      then %s\n", "", digest.c_str(),
                    it->second.c_str());
        ++digestMismatches;
    }
}

std::string quarterDigest(db::Database& db, const Board& b) {
    return "wages " + b.qtr.QtrWagesTotal.toString(4) + " excess " + b.qtr.QtrExcessTotal.toString(4) + " withheld " +
           b.qtr.QtrWithholdingTotal.toString(4) + " Page2 " + tableDigest(db, "Page2", "rowid") + " UITR " +
           tableDigest(db, "UITR", "Id") + " W2-RW " + tableDigest(db, "[W2-RW]", "EmpKey") + " W2-RS " +
           tableDigest(db, "[W2-RS]", "EmpKey, State, AcctNo") + " W2-Local " +
           tableDigest(db, "[W2-Local]", "EmpKey, State, LocName, LocType");
}

// ---- The runs -----------------------------------------------------------------

struct SizeResult {
    int employees = 0;
    std::vector<StageResult> stages;
};

// Chooses the state report and processes one quarter as the user would.
std::string processQuarter(Board& b, ScriptedUserInterface& ui, const std::string& stateName, int year, int quarter) {
    if (!b.chooseState(stateName)) throw std::runtime_error("the state list has no " + stateName);
    b.txtYear.text = std::to_string(year);
    b.txtYear.modified = true;
    b.txtYearExit();
    b.cboQtr.itemIndex = quarter - 1;
    b.cboQtrChange();
    // The state's own account rules: values that pass them.
    if (b.veRpt.find("Wage Plan Code") >= 0) b.veRptEdit(static_cast<size_t>(b.veRpt.find("Wage Plan Code")), "S");
    ui.messages.clear();
    b.btnProcessClick();
    for (const auto& m : ui.messages)
        if (m.kind == MessageKind::Error) throw std::runtime_error("Process: " + m.text);
    if (b.UnempProcessFailed || !b.btnPrint.enabled) throw std::runtime_error("Process did not complete");
    std::ostringstream note;
    note << "wages " << b.qtr.QtrWagesTotal.toString(2) << ", Page2 " << b.qtr.Page2Count << ", months "
         << b.txtMo1.text << "/" << b.txtMo2.text << "/" << b.txtMo3.text;
    return note.str();
}

SizeResult runSize(int employees, std::size_t linesPerCheck, const std::string& stateArg, const fs::path& dir) {
    SizeResult result{employees, {}};
    std::printf("employees %d\n", employees);
    fs::remove_all(dir);
    fs::create_directories(dir);

    synth::Options options;
    options.employees = employees;
    options.frequency = synth::PayFrequency::Biweekly;
    std::unique_ptr<synth::Generator> gen;
    db::Database db;
    Filled filled;
    result.stages.push_back(stage("generate and write the tables", [&] {
        gen = std::make_unique<synth::Generator>(options);
        db.open(dir);
        CreateAllTables(db);
        filled = fillEmployer(db, *gen, linesPerCheck);
        gen.reset();  // the stages below work on the tables alone
        ::malloc_trim(0);
        std::ostringstream note;
        note << filled.lines << " lines, " << filled.checks << " checks, "
             << (filled.checks ? static_cast<double>(filled.lines) / static_cast<double>(filled.checks) : 0.0)
             << " lines a check";
        return note.str();
    }));

    const std::string state = stateArg.empty() ? options.states.front() : stateArg;
    std::printf("  (resident before processing: %.1f MiB)\n", statusKiB("VmRSS") / 1024.0);
    if (cacheMiB > 0) db::execSql(db, "PRAGMA cache_size=-" + std::to_string(cacheMiB * 1024));
    if (profiling) sqlite3_trace_v2(db.handle(), SQLITE_TRACE_PROFILE, profileCallback, nullptr);
    ScriptedUserInterface ui;
    Board board(ui, db);
    board.version.ProgramYear = "2021";
    board.txtLateYr.text = "2021";
    InstallQuarterlyProcessing(board);
    board.LoadStateList('Q');
    const std::string stateName = db::scalar(db, "SELECT StateName FROM States WHERE State = ?", {state}).asString();

    const std::string y = std::to_string(options.year);
    for (int quarter : {2, 4}) {
        const std::string last = quarter == 2 ? y + "-06-30" : y + "-12-31";
        const double plain = plainPass(db, state, y + "-01-01", last).wall;
        const std::string name = "Process " + state + " quarter " + std::to_string(quarter);
        result.stages.push_back(
            stage(name, [&] { return processQuarter(board, ui, stateName, options.year, quarter); }));
        std::printf(
            "  %-32s baseline: one plain grouped pass over %s's lines of January to the quarter's end "
            "%.3f s; the Process takes %.1f times it\n",
            "", state.c_str(), plain, result.stages.back().seconds / plain);
        checkDigest(employees, name, quarterDigest(db, board));
    }
    const double plainYear = plainPass(db, "", y + "-01-01", y + "-12-31").wall;
    result.stages.push_back(stage("W-2 data build of the year", [&] {
        W2BuildTotals t = BuildW2Data(db, "1/1/" + y, "12/31/" + y, "Social Security", "142800");
        std::ostringstream note;
        note << db::scalar(db, "SELECT count(*) FROM [W2-RW]").asInt() << " W-2 rows, "
             << db::scalar(db, "SELECT count(*) FROM [W2-RS]").asInt() << " state rows";
        return note.str();
    }));
    std::printf(
        "  %-32s baseline: one plain grouped pass over the year's lines %.3f s; the build takes %.1f times it\n", "",
        plainYear, result.stages.back().seconds / plainYear);
    checkDigest(employees, "W-2 data build",
                "W2-RW " + tableDigest(db, "[W2-RW]", "EmpKey") + " W2-RO " + tableDigest(db, "[W2-RO]", "EmpKey") +
                    " W2-RS " + tableDigest(db, "[W2-RS]", "EmpKey, State, AcctNo") + " W2-Local " +
                    tableDigest(db, "[W2-Local]", "EmpKey, State, LocName, LocType"));
    db.close();
    return result;
}

std::vector<int> sizesOf(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string s; std::getline(in, s, ',');)
        if (!s.empty()) out.push_back(std::stoi(s));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {100, 1000};
    std::string state;
    std::size_t linesPerCheck = 15;
    fs::path keep;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--employees" && i + 1 < argc) sizes = sizesOf(argv[++i]);
        else if (a == "--state" && i + 1 < argc) state = argv[++i];
        else if (a == "--lines-per-check" && i + 1 < argc)
            linesPerCheck = static_cast<std::size_t>(std::stoul(argv[++i]));
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a == "--profile") profiling = true;
        else if (a == "--cache-mib" && i + 1 < argc) cacheMiB = std::stol(argv[++i]);
        else if (a == "--digests" && i + 1 < argc) digestFile = argv[++i];
        else {
            std::cerr << "usage: bench-process [--employees 100,1000,10000] [--lines-per-check 15] [--state XX] "
                         "[--keep DIR] [--profile]\n"
                         "                     [--cache-mib N] [--digests FILE]\n";
            return 2;
        }
    }
    const fs::path base =
        keep.empty() ? fs::temp_directory_path() / ("bench-process-" + std::to_string(::getpid())) : keep;
    if (!resetPeak()) std::printf("(the peak memory of a stage is the process's peak so far)\n");
    // Each size runs in a child process of its own, so that its memory is
    // its own; the child hands its stage results back through a pipe.
    std::vector<SizeResult> results;
    for (int n : sizes) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        std::fflush(stdout);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            int rc = 0;
            try {
                SizeResult r = runSize(n, linesPerCheck, state, base / std::to_string(n));
                std::string text;
                for (const auto& st : r.stages)
                    text += st.name + "\t" + std::to_string(st.seconds) + "\t" + std::to_string(st.peakMiB) + "\n";
                if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) rc = 1;
                if (digestMismatches) rc = 1;
            } catch (const std::exception& e) {
                std::cerr << "bench-process: " << e.what() << "\n";
                rc = 1;
            }
            std::fflush(stdout);
            ::close(fds[1]);
            ::_exit(rc);
        }
        ::close(fds[1]);
        std::string text;
        char buf[4096];
        for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (keep.empty()) fs::remove_all(base);
            return 1;
        }
        SizeResult r{n, {}};
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            StageResult st;
            std::string sec, peak;
            std::getline(f, st.name, '\t');
            std::getline(f, sec, '\t');
            std::getline(f, peak, '\t');
            st.seconds = std::stod(sec);
            st.peakMiB = std::stod(peak);
            r.stages.push_back(st);
        }
        results.push_back(r);
    }
    if (keep.empty()) fs::remove_all(base);

    // Growth from each size to the next: time ratio against size ratio.
    if (results.size() > 1) {
        std::printf("\ngrowth (time ratio / employee ratio; 1.0 is linear)\n");
        for (size_t i = 1; i < results.size(); ++i) {
            const auto& a = results[i - 1];
            const auto& b = results[i];
            double sizeRatio = static_cast<double>(b.employees) / a.employees;
            std::printf("  %d -> %d employees (x%.0f)\n", a.employees, b.employees, sizeRatio);
            for (size_t s = 0; s < b.stages.size() && s < a.stages.size(); ++s) {
                double t = a.stages[s].seconds > 0 ? b.stages[s].seconds / a.stages[s].seconds : 0;
                std::printf("    %-36s time x%-7.2f (%.2f of linear)  peak %.1f -> %.1f MiB\n",
                            b.stages[s].name.c_str(), t, t / sizeRatio, a.stages[s].peakMiB, b.stages[s].peakMiB);
            }
        }
    }
    return 0;
}
