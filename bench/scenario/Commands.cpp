// The scenario commands' registry, their options and the run of one command
// on a started board: shared by the taxloom-scenario program and the tests
// that drive the same commands inside their own process.
#include <iostream>
#include <map>

#include "Scenario.h"

namespace taxloom::scenario {

namespace {
std::map<std::string, Command>& commands() {
    static std::map<std::string, Command> c;
    return c;
}
}  // namespace

bool registerCommand(const std::string& name, const std::string& usage, CommandFn fn) {
    commands()[name] = Command{usage, std::move(fn)};
    return true;
}

const std::map<std::string, Command>& registeredCommands() { return commands(); }

int runCommand(Scenario& s, const std::string& name, const std::vector<std::string>& args) {
    auto it = commands().find(name);
    if (it == commands().end()) {
        std::cerr << "unknown command: " << name << "\n";
        return 2;
    }
    const std::size_t messagesBefore = s.ui.messages.size();
    try {
        int rc = it->second.fn(s, Args(args));
        // An error message shown to the user fails the command, whatever it returned.
        for (std::size_t i = messagesBefore; i < s.ui.messages.size(); ++i)
            if (s.ui.messages[i].kind == MessageKind::Error && rc == 0) rc = 1;
        return rc;
    } catch (const UsageError& e) {
        std::cerr << "usage error: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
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
