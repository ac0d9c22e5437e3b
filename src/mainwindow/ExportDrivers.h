#pragma once
// The W-2 Process and the Export of the state reports without a builder of
// their own, on the main window's controls: the report adjustment fields,
// Print and Export follow the W-2 Process, and a refused quarter takes the
// focus to the quarter.
namespace taxloom {

class Board;

// ProcessW2Data of the board's rows: shows the adjustment fields of the
// preprinted two-up form, enables Print after a success; after a failure
// Print and Export stay disabled and the error reaches the caller.
void ProcessW2Data(Board& board);

// ExportUnemploymentFile of the board's quarter; without a quarter chosen
// the focus goes to it.
bool ExportUnemploymentFile(Board& board);

// Plugs ProcessW2Data and ExportUnemploymentFile into the board's hooks and
// the EFW2 assembly into the Build File writer.
void InstallW2Processing(Board& board);

}  // namespace taxloom
