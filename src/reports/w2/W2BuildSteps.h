#pragma once
// The steps of the W-2 data build that write the W-2 tables, one file per
// stage: the federal boxes (W2BuildFederal), the state and local rows
// (W2BuildStates), box 14 (W2BuildBox14), the codes of 2026
// (W2BuildCodes) and the list of amounts below 0
// (W2NegativeBoxes). BuildW2Data runs them in order.
#include <string>
#include <utility>
#include <vector>

#include "reports/w2/W2BuildSums.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom::w2build {

// The federal boxes, through the rows of W2: the item sums'
// rows (insertItemSums), one [W2-RW] row per employee of them with the
// columns of zeroRwColumns() at 0, one [W2-RO] row per employee with an
// amount of roKinds(), then the columns of each set from the rows of W2 by
// statements (setW2Columns, RollUpW2Column) and the flags.
void buildFederalRows(Database& db, const std::string& start, const std::string& end, const PeriodSums& period);

// The same steps from the period's item sums taken in the program
// (W2BuildColumns): each employee's columns worked out as the statements of
// buildFederalRows would set them, each row written once with its values.
// W2 receives only the rows the program did not sum (per diem) and holds no
// item rows afterwards: nothing reads them before the state wages empty W2. False,
// with nothing written, where the statements must do it: the period's sums
// left to them, a per diem row of an employee key that is no whole number,
// or a row left in [W2-RW] or [W2-RO] (added by hand) of an employee whose
// columns the statements would set too.
bool federalRowsFromSums(Database& db, const std::string& start, const std::string& end, const PeriodSums& period);

// The flags of every [W2-RW] row: statutory employee, and no
// third-party sick pay (set afterwards for the employees who have it).
void setRwFlags(Database& db);

// The item sums' rows of W2.
void insertItemSums(Database& db, const std::string& start, const std::string& end, const PeriodSums& period);

// The [W2-RW] columns a new row starts with at 0 (the others are
// NULL), and the kinds whose amount gives an employee a [W2-RO] row.
const List& zeroRwColumns();
const List& roKinds();

// The absolute columns of [W2-RW]; the wage columns, each the signed sum
// of its kinds; the absolute columns of [W2-RO].
const std::vector<std::pair<const char*, List>>& absoluteRwColumns();
const std::vector<std::pair<const char*, List>>& rolledUpRwColumns();
const std::vector<std::pair<const char*, List>>& absoluteRoColumns();

// SetW2Column for several columns of one table at once: one grouped pass
// over W2 takes each column's sum and the count of its rows, and one
// statement sets each column where the employee has rows of its kinds. The
// sums wait in columns of the money type, as SetW2Column's do, so that each
// column receives the same value.
void setW2Columns(Database& db, const std::vector<std::pair<const char*, List>>& columns, const std::string& table);

// Each employee's wages of each state in memory.tmpW2, the sum of
// the state sums' rows of W2 (written in place of the item sums' where the
// statements take the sums; summed in the program where it took them).
void buildStateWages(Database& db, const std::string& start, const std::string& end, const PeriodSums& period);

// One [W2-RS] row per employee, state and state account id; their
// texts cut to their fields before a statement compares them.
void buildStateRows(Database& db, const std::string& target, bool oneState, const YearSums& year,
                    WidthTriggersAside& triggers);

// One [W2-Local] row per employee, state, local item and type;
// their texts cut as those of the state rows.
void buildLocalRows(Database& db, const std::string& start, const std::string& end, const std::string& target,
                    bool oneState, const PeriodSums& period, const YearSums& year, WidthTriggersAside& triggers);

// The box-14 texts, one kind after another.
void buildBox14(Database& db, const YearSums& year);

// Box 12 codes TA, TP, TT and box 14b of the W-2 of 2026 on (W2BuildCodes),
// from the lines and the codes of wrkW2Codes; nothing before 2026.
void buildCodes2026(Database& db, const std::string& start, const std::string& end);

// Every W-2 amount that comes out below 0, in box order per employee.
std::vector<W2NegativeBox> negativeBoxes(Database& db);

}  // namespace taxloom::w2build
