#pragma once
// The 1099's Process and Export on the main window: the questions asked
// before a Process, the FIRE or IRIS build of the session, and Print, Export,
// Process and the totals shown after it.
namespace taxloom {

class Board;

// The FIRE records of the board's 1099 rows (Build1099FireRecords); after a
// Process that built nothing Print and Export are disabled, Process enabled
// and no totals shown.
bool Build1099FireFile(Board& board, bool forFiling = false);
// The check of the IRIS returns (Process1099IrisReturns), shown the same way.
bool Process1099Iris(Board& board);
// The Export step of the 1099 (Export1099Records).
bool Export1099(Board& board);

// Installs Process and Export of the 1099 on the board's hooks.
void Install1099Road(Board& board);

}  // namespace taxloom
