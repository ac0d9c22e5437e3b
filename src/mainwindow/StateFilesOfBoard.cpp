#include "mainwindow/StateFilesOfBoard.h"

#include "mainwindow/Board.h"
#include "mainwindow/QuarterOfBoard.h"
#include "reports/icesa/IcesaStateFiles.h"
#include "reports/states/OtherStateUIBuilders.h"

namespace taxloom {

namespace {

StateFileResult shown(Board& b, StateFileResult r) {
    if (r && r.enablesPrint) b.btnPrint.enabled = true;
    return r;
}

void showFailure(Board& b, const StateFileResult& r) {
    if (!r) b.ui.showMessage(MessageKind::Error, r.message + (r.detail.empty() ? "" : ":\n" + r.detail));
}

}  // namespace

StateFileResult RunStateBuilder(Board& b, StateFileBuilderFn builder) {
    return shown(b, builder(b, QuarterRequestOf(b)));
}

StateFileResult RunStateW2Builder(Board& b, StateW2BuilderFn builder) { return shown(b, builder(b)); }

void InstallStateUIBuilders(Board& board, const std::map<int, StateFileBuilderFn>& builders) {
    for (const auto& [report, fn] : builders) {
        StateFileBuilderFn builder = fn;
        board.hooks.StateUIBuilders[report] = [builder](Board& b) {
            StateFileResult r = RunStateBuilder(b, builder);
            showFailure(b, r);
            return r.ok;
        };
    }
}

void InstallEFW2StyleStateBuilders(Board& board) { InstallStateUIBuilders(board, EFW2StyleStateBuilders()); }

void InstallICESAStyleStateBuilders(Board& board) { InstallStateUIBuilders(board, ICESAStyleStateBuilders()); }

void InstallOtherStateUIBuilders(Board& board) { InstallStateUIBuilders(board, OtherStateBuilders()); }

void InstallStateW2Builders(Board& board) {
    for (const auto& [code, fn] : StateW2FileBuilders()) {
        StateW2BuilderFn builder = fn;
        board.hooks.StateW2Builders[code] = [builder](Board& b) { showFailure(b, RunStateW2Builder(b, builder)); };
    }
}

}  // namespace taxloom
