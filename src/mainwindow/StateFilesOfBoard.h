#pragma once
// The state file builders on the main window: each runs on the board's
// session and the quarter its controls show, and Print is enabled after a
// build whose records are the report that would print. The installers put
// them into the board's hooks.
#include <map>

#include "reports/states/StateUIBuilders.h"
#include "reports/w2/StateW2Builders.h"

namespace taxloom {

class Board;

// A state UI builder on the board's quarter.
StateFileResult RunStateBuilder(Board& board, StateFileBuilderFn builder);
// A state W-2 builder on the board's W-2 rows.
StateFileResult RunStateW2Builder(Board& board, StateW2BuilderFn builder);

// Plugs builders into the Export button's hooks by report number: a failed
// build shows its error and keeps the Build File window closed.
void InstallStateUIBuilders(Board& board, const std::map<int, StateFileBuilderFn>& builders);
// The EFW2-style builders (StateUIBuilders.h).
void InstallEFW2StyleStateBuilders(Board& board);
// The ICESA-style builders (IcesaStateFiles.h).
void InstallICESAStyleStateBuilders(Board& board);
// The builders of the states with layouts of their own
// (OtherStateUIBuilders.h).
void InstallOtherStateUIBuilders(Board& board);
// Plugs the state W-2 builders into board.hooks.StateW2Builders by "W2 File"
// code. A failed build also shows its error and cause in a message, so that
// a W-2 file without its state records is never taken for a complete one.
void InstallStateW2Builders(Board& board);

}  // namespace taxloom
