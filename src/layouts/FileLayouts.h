#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"

namespace taxloom {

// Appends every layout row of every filing format to wrkFiles, in one transaction.
void FillFileLayouts(db::Database& db);

// One field of a record layout, as wrkFiles holds it.
struct LayoutRow {
    std::string fileName;  // layout name, "AL-RS"
    std::string fieldName;
    int fieldStart = 0;     // first position (fixed width) or column number (delimited); 0 for the employee key
    int fieldEnd = 0;       // last position; 0 for delimited layouts and the employee key
    int fieldSize = 0;      // width the writers use
    std::string fieldType;  // "c", "4", "n", "r", "s" or "d"
};

// The compiled-in layout rows, in the order FillFileLayouts appends them:
// layout after layout, each in ascending FieldStart.
const std::vector<LayoutRow>& FileLayoutRows();
// The layout names in that order.
const std::vector<std::string_view>& FileLayoutOrder();

}  // namespace taxloom
