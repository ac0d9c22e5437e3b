// fire: the 1099 report of the chosen kind, Process, then Export into a
// folder: the IRS FIRE file "IRSTax.txt" written as the Build File window
// writes it.
#include <filesystem>
#include <iostream>

#include "Scenario.h"

namespace {

using namespace taxloom;
using namespace taxloom::scenario;

int runFire(Scenario& s, const Args& args) {
    Board& b = s.board;
    const std::string kind = args.require("--kind");
    std::string kindRow;
    if (kind == "NEC") kindRow = "1099-NEC";
    else if (kind == "MISC") kindRow = "1099-MISC";
    else if (kind == "INT") kindRow = "1099-INT";
    else throw UsageError("--kind must be NEC, MISC or INT");
    const std::filesystem::path out = args.require("--out");
    std::filesystem::create_directories(out);

    if (!b.chooseYearly("1099")) {
        std::cerr << "error: the yearly list has no 1099 report\n";
        return 1;
    }
    // The kind first: choosing it empties "1099 Report to Print", which a
    // --param may then set.
    std::vector<std::string> params = {"1099 Report Type=" + kindRow};
    if (b.GetParamValue("1099 Report to Print").empty()) params.push_back("1099 Report to Print=Summary");
    if (b.GetParamValue("1099 File").empty()) params.push_back("1099 File=IRS");
    for (const auto& p : args.getAll("--param")) params.push_back(p);
    if (!applyParams(b, params)) return 1;

    b.btnProcessClick();
    if (!b.btnExport.enabled) {
        std::cerr << "error: Process did not enable Export\n";
        return 1;
    }

    BuildFileRun run;
    buildFileInto(b, out, std::nullopt, run);
    b.btnExportClick();
    if (!run.opened || !run.ok) {
        std::cerr << "error: the FIRE file was not written\n";
        return 1;
    }
    std::cout << run.file.string() << "\n";
    return 0;
}

}  // namespace

TAXLOOM_SCENARIO_COMMAND("fire", "--kind NEC|MISC|INT --out DIR [--param \"Caption=Value\"]...", runFire);
