#pragma once
// The "2026 Codes" page of the W2 Edit window: the codes a clerk gives the
// employer's payroll items and employees where QuickBooks has no mark (box
// 12 TA, TP, TT; tipped occupation codes for box 14b), kept per employer in
// the settings file (reports/w2/W2ItemCodes.h). The next W-2 Process builds
// the W-2 data with them. No Qt here.
#include <string>
#include <vector>

#include "mainwindow/Board.h"

namespace taxloom {

// A payroll item of the loaded lists or payroll, with its codes.
struct W2CodesItemRow {
    std::string item;
    std::string taxTrack;    // QuickBooks' mark, as the Payroll Item Listing gives it
    std::string box12;       // "", "TA", "TP" or "TT"
    std::string occupation;  // "" or a three-digit tipped occupation code
    // A TT item: pays the whole overtime at time and a half (TT is a third
    // of its lines), not the premium only.
    bool timeAndAHalf = false;
    // A tax (withheld or owed on wages): takes no box 12 code.
    bool taxItem = false;
    std::string type{};  // QuickBooks' item type
};

// An employee with the tipped occupation codes of his own ("" for none).
struct W2CodesEmployeeRow {
    std::string employee;  // the QuickBooks name
    std::string occupations;
};

class W2CodesEditor {
public:
    // Reads the items (the Payroll Item Listing's and those of the payroll
    // lines), the employees and the employer's codes.
    explicit W2CodesEditor(Board& board);

    const std::string& employerId() const { return employerId_; }
    std::vector<W2CodesItemRow> items;
    std::vector<W2CodesEmployeeRow> employees;

    // Writes the codes of every row to the settings file. A code that is not
    // one is refused with the row it stands on, and nothing is written; so
    // is a box 12 code on a tax item, and an employer without a federal id.
    // True when written.
    bool save();

private:
    Board& board_;
    std::string employerId_;
};

}  // namespace taxloom
