#include <cstdlib>
#include <iostream>
#include <map>

#include "Scenario.h"
#include "mainwindow/StartUp.h"
#include "wiring/Wiring.h"

namespace taxloom::scenario {

namespace {
struct Command {
    std::string usage;
    CommandFn fn;
};
std::map<std::string, Command>& commands() {
    static std::map<std::string, Command> c;
    return c;
}
}  // namespace

bool registerCommand(const std::string& name, const std::string& usage, CommandFn fn) {
    commands()[name] = Command{usage, std::move(fn)};
    return true;
}

std::optional<std::string> Args::get(const std::string& name) const {
    for (size_t i = 0; i + 1 < args_.size(); ++i)
        if (args_[i] == name) return args_[i + 1];
    return std::nullopt;
}

std::string Args::require(const std::string& name) const {
    auto v = get(name);
    if (!v) throw UsageError("missing " + name);
    return *v;
}

std::vector<std::string> Args::getAll(const std::string& name) const {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < args_.size(); ++i)
        if (args_[i] == name) out.push_back(args_[++i]);
    return out;
}

bool Args::flag(const std::string& name) const {
    for (const auto& a : args_)
        if (a == name) return true;
    return false;
}

bool applyParams(Board& board, const std::vector<std::string>& params) {
    for (const auto& p : params) {
        auto eq = p.find('=');
        if (eq == std::string::npos) throw UsageError("--param needs \"Caption=Value\": " + p);
        std::string caption = p.substr(0, eq), value = p.substr(eq + 1);
        int row = board.veRpt.find(caption);
        if (row < 0) {
            std::cerr << "error: the report has no row \"" << caption << "\"\n";
            return false;
        }
        board.veRptEdit(static_cast<size_t>(row), value);
    }
    return true;
}

}  // namespace taxloom::scenario

using namespace taxloom;
using namespace taxloom::scenario;

static void printUsage(std::ostream& out) {
    out << "usage: taxloom-scenario --home DIR <command> [options]\n"
           "       taxloom-scenario --help\n"
           "Runs the program's own handlers without a window, with DIR in place of the user's home folder.\n"
           "Questions are answered Yes; messages and status lines go to standard error; a failure exits 1,\n"
           "a usage error 2.\n"
           "commands:\n";
    for (const auto& [name, c] : commands()) out << "  " << name << " " << c.usage << "\n";
    out << "On a fresh home, w2 and fire need the submitter's rows (\"Submitter EIN\", \"Contact Name\", ...):\n"
           "give them with --param \"Caption=Value\", or store them once with the program's Submitter window.\n";
}

static int usage() {
    printUsage(std::cerr);
    return 2;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        printUsage(std::cout);
        return 0;
    }
    std::string home;
    if (args.size() >= 2 && args[0] == "--home") {
        home = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (home.empty() || args.empty()) return usage();
    auto it = commands().find(args[0]);
    if (it == commands().end()) {
        std::cerr << "unknown command: " << args[0] << "\n";
        return usage();
    }
    // The home folder in place of the user's: the program's folders, settings
    // and database all live under it.
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("HOMEDRIVE");
    ::unsetenv("HOMEPATH");
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    ScriptedUserInterface ui;
    ui.echo = true;
    try {
        Board board(ui);
        if (!StartUp(board)) {
            std::cerr << "start-up failed\n";
            return 1;
        }
        InstallCoreHooks(board);
        Scenario s{ui, board};
        int rc = it->second.fn(s, Args(std::vector<std::string>(args.begin() + 1, args.end())));
        for (const auto& m : ui.messages)
            if (m.kind == MessageKind::Error && rc == 0) rc = 1;
        FormClose(board);
        return rc;
    } catch (const UsageError& e) {
        std::cerr << "usage error: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
