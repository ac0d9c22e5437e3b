#pragma once
// Electronic quarterly UI wage files of the states whose records follow a
// layout of the state's own, neither EFW2 nor ICESA: Arkansas, New Jersey,
// Idaho, Maryland, North Carolina, Florida, Pennsylvania, Michigan,
// Tennessee and New Mexico.
//
// They run inside the shared builder pattern (UnempFileBuilder of
// StateUIBuilders.h): one transaction, wrkFileOut emptied first and left
// empty when the build fails, outside values bound. None of them sets a
// filing-format flag; Pennsylvania and New Mexico leave the Print button as
// it was.
#include <map>

#include "reports/states/StateUIBuilders.h"

namespace taxloom {

class Board;

StateFileResult BuildARUnempFile(Board& board);  // report 3
StateFileResult BuildNJUnempFile(Board& board);  // report 32
StateFileResult BuildIDUnempFile(Board& board);  // report 14
StateFileResult BuildMDUnempFile(Board& board);  // report 21
StateFileResult BuildNCUnempFile(Board& board);  // report 28
StateFileResult BuildFLUnempFile(Board& board);  // report 10
StateFileResult BuildPAUnempFile(Board& board);  // report 39
StateFileResult BuildMIUnempFile(Board& board);  // report 23
StateFileResult BuildTNUnempFile(Board& board);  // report 43
StateFileResult BuildNMUnempFile(Board& board);  // report 33

// The builders above by report number.
const std::map<int, StateFileBuilderFn>& OtherStateBuilders();

// Plugs them into the Export button's hooks: a failed build shows its error
// and keeps the Build File window closed.
void InstallOtherStateUIBuilders(Board& board);

}  // namespace taxloom
