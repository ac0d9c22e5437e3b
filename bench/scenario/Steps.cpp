// The steps that several scenario commands share: checked option values, the
// state report processed as a user does it, and the Build File window's work
// without the window.
#include <iostream>
#include <optional>

#include "Scenario.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "mainwindow/UserFolders.h"
#include "platform/db/Query.h"
#include "reports/file/BuildFile.h"

namespace taxloom::scenario {

int quarterArg(const std::string& text) {
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') return text[0] - '0';
    throw UsageError("--quarter must be 1, 2, 3 or 4, not \"" + text + "\"");
}

std::string yearArg(const std::string& text) {
    bool digits = text.size() == 4;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw UsageError("--year must be a four-digit year, not \"" + text + "\"");
    return text;
}

std::string stateArg(const std::string& text) {
    bool letters = text.size() == 2;
    for (char c : text) letters = letters && c >= 'A' && c <= 'Z';
    if (!letters) throw UsageError("--state must be a two-letter state code such as NY, not \"" + text + "\"");
    return text;
}

namespace {

// The error shown to the user since the `from`th message, if any: a step
// that showed one was refused, and the scenario goes no further.
std::optional<std::string> errorSince(Board& b, std::size_t from) {
    auto* ui = dynamic_cast<ScriptedUserInterface*>(&b.ui);
    if (!ui) return std::nullopt;
    for (std::size_t i = from; i < ui->messages.size(); ++i)
        if (ui->messages[i].kind == MessageKind::Error) return ui->messages[i].text;
    return std::nullopt;
}

std::size_t messageCount(Board& b) {
    auto* ui = dynamic_cast<ScriptedUserInterface*>(&b.ui);
    return ui ? ui->messages.size() : 0;
}

}  // namespace

void typeInto(Control& box, const std::string& text) {
    box.text = text;
    box.modified = true;
}

bool processStateReport(Board& b, const Args& args) {
    const std::string state = stateArg(args.require("--state"));
    const int quarter = quarterArg(args.require("--quarter"));
    // Without --year the report keeps the year it shows: the data's own.
    const std::optional<std::string> year =
        args.get("--year") ? std::optional<std::string>(yearArg(*args.get("--year"))) : std::nullopt;

    // The list shows state names; after an import, the payroll's states.
    db::Value name = db::scalar(b.dbMain, "SELECT StateName FROM States WHERE State = ? AND StateId < 100", {state});
    if (name.isNull()) {
        std::cerr << "error: no state has the code " << state << "\n";
        return false;
    }
    if (!b.chooseState(name.asString())) {
        std::cerr << "error: the unemployment list has no " << name.asString()
                  << " (it lists the states of the loaded payroll:";
        for (const auto& item : b.lvUnemploy.items) std::cerr << " " << item.caption;
        std::cerr << ")\n";
        return false;
    }
    if (b.UnempReportId == 0 || b.CurrentState != state) {
        std::cerr << "error: the report of " << name.asString() << " could not be chosen\n";
        return false;
    }
    if (year) {
        typeInto(b.txtYear, *year);
        b.txtYearExit();
    }
    b.cboQtr.itemIndex = quarter - 1;
    b.cboQtrChange();
    if (auto rate = args.get("--rate")) {
        typeInto(b.txtRate, *rate);
        b.txtRateExit();
        if (b.txtRate.modified) return false;  // refused; the message is on standard error
    }
    if (!applyParams(b, args.getAll("--param"))) return false;
    const std::size_t before = messageCount(b);
    b.btnProcessClick();
    if (const auto refusal = errorSince(b, before)) {
        std::cerr << "error: Process was refused: " << *refusal << "\n";
        return false;
    }
    if (b.UnempProcessFailed || !b.btnPrint.enabled) {
        std::cerr << "error: Process did not complete\n";
        return false;
    }
    return true;
}

void buildFileInto(Board& board, const std::filesystem::path& folder, std::optional<bool> states, BuildFileRun& run) {
    const std::size_t before = messageCount(board);
    board.hooks.TfrmBuildW2 = [&run, folder, states, before](Board& b) {
        run.opened = true;
        // A step of the Export that was refused (its message shown) ends
        // the scenario there: the window would only find no records.
        if (const auto refusal = errorSince(b, before)) {
            run.message = "Export was refused: " + *refusal;
            return;
        }
        BuildFileInputs in = BuildFileInputsFromBoard(b);
        FileProposal proposal = ProposeFilingFile(in, folder);
        // A file there already is replaced only when the answer is Yes, as
        // in the window.
        const std::filesystem::path target = TargetFile(proposal, BrowsedPath(proposal, folder));
        if (!ConfirmReplacingFile(b, target)) {
            run.message = "The file " + target.string() + " was kept: nothing was written.";
            std::cerr << run.message << "\n";
            return;
        }
        BuildFileResult r = BuildFilingFile(b.dbMain, in, proposal, BrowsedPath(proposal, folder),
                                            states.value_or(proposal.statesChecked),
                                            [&b](const std::string& text) { b.ShowStatus(text); });
        run.ok = r.ok;
        run.file = r.file;
        run.message = r.message;
        std::cerr << r.message << "\n";
    };
}

bool choose1099Report(Board& b, const Args& args) {
    const std::string kind = args.require("--kind");
    std::string kindRow;
    if (kind == "NEC") kindRow = "1099-NEC";
    else if (kind == "MISC") kindRow = "1099-MISC";
    else if (kind == "INT") kindRow = "1099-INT";
    else throw UsageError("--kind must be NEC, MISC or INT");
    if (!b.chooseYearly("1099")) {
        std::cerr << "error: the yearly list has no 1099 report\n";
        return false;
    }
    std::vector<std::string> params = {"1099 Report Type=" + kindRow};
    if (b.GetParamValue("1099 Report to Print").empty()) params.push_back("1099 Report to Print=Summary");
    if (b.GetParamValue("1099 File").empty()) params.push_back("1099 File=IRS");
    for (const auto& p : args.getAll("--param")) params.push_back(p);
    return applyParams(b, params);
}

bool processAndExportInto(Board& b, const std::filesystem::path& folder, BuildFileRun& run, const std::string& what) {
    b.btnProcessClick();
    if (!b.btnExport.enabled) {
        std::cerr << "error: Process did not enable Export\n";
        return false;
    }
    buildFileInto(b, folder, std::nullopt, run);
    b.btnExportClick();
    if (!run.opened || !run.ok) {
        std::cerr << "error: " << what << " not written\n";
        return false;
    }
    return true;
}

}  // namespace taxloom::scenario
