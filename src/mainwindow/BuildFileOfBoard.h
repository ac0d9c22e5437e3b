#pragma once
// What the Build File window reads from the main window when it opens: the
// report, the quarter and year chosen, the employer and the parameter rows.
#include "reports/file/BuildFile.h"

namespace taxloom {

class Board;

// The rows are read through the board while the inputs live.
BuildFileInputs BuildFileInputsFromBoard(const Board& board);

}  // namespace taxloom
