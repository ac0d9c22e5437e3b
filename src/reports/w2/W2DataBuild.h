#pragma once
// The W-2 data build: turns the payroll detail lines of the load year
// (QBPayroll) into the employer's W-2 tables [W2-RW], [W2-RO], [W2-RS] and
// [W2-Local]. Run by the W-2 Process for the whole year and by the Process of
// a state report for the quarter and that state.
//
// The payroll lines are only read. Every box is the signed sum of its lines,
// so a reversal or a correction nets out against what it corrects. A
// payroll item of the tax-tracking types "Allocated Tips", "SCorp Pd Med
// Premium", "Fringe Benefits", "Taxable Grp Trm Life" and "Sec 83i Tax
// Deferral" whose lines net below 0 over the load year is one set up with
// its payments negative: its lines count with the sign turned, item by item,
// never line by line. Boxes of amounts withheld or deducted (taxes, elective
// deferrals) show the net turned positive. A net that comes out below 0
// stays negative in the tables and is listed in NegativeBoxes, never shown
// as a positive amount. The imported lines keep their signs, so that a
// later quarterly computation gives the same figures every time.
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/money/Currency.h"

namespace taxloom {

class W2SumsAhead;

// A W-2 amount that comes out below 0: a correction or reversal larger than
// what it corrects. Box names as the form has them ("box 1", "box 12 code
// D", "box 14 (Fringe)", "box 16 (NY)").
struct W2NegativeBox {
    int EmpKey = 0;
    std::string Employee;  // first and last name
    std::string Box;
    Currency Amount;
};

// The boxes, a line each, for the message that refuses them: each line
// begins with a line break ("\nAnn Lee: Box 1 -12.50").
std::string NegativeBoxLines(const std::vector<W2NegativeBox>& boxes);

// The totals of a build for one state (read by the total and final records of
// a Pennsylvania file), as plain currency text ("12345.6", "0"), and the
// amounts of the built W-2 tables that came out below 0.
struct W2BuildTotals {
    std::string W2StateWagesTotal = "0";
    std::string W2StateTaxTotal = "0";
    std::vector<W2NegativeBox> NegativeBoxes;
};

// Builds the W-2 tables from the payroll lines paid from StartDate to EndDate
// (month/day/year texts such as "1/1/2021" and "12/31/2021").
// Target: "Social Security" builds the data of every state; a two-letter
// state code builds that state's state and local rows only and keeps only the
// employees who have a state row for it; an empty target skips the closing
// clean-ups. CurrentWageBase caps the Social Security wages ("142800").
// Only rows built from QuickBooks data (LoadType "E") are replaced; rows of
// employees added by hand ("M") stay. All or nothing: a failing statement
// rolls the whole build back and its DatabaseError reaches the caller.
// `ahead`: the build's sums, where they were set to be read beforehand.
W2BuildTotals BuildW2Data(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                          const std::string& Target, const std::string& CurrentWageBase, W2SumsAhead* ahead = nullptr);

// The statement routines of the build. Dates are statement dates
// ("2021-01-01"); lists are tax-tracking types or payroll item names.
// One W2 row per employee: the signed sum of the lines of the listed types in
// the period.
void InsertW2ByTaxTrack(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                        const std::string& RecType, const std::vector<std::string>& TaxTrackList);
// The same as InsertW2ByTaxTrack, selecting lines by payroll item name.
void InsertW2ByItem(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                    const std::string& RecType, const std::vector<std::string>& ItemList);
// Column of "W2-RW" or "W2-RO" := the employee's net of the W2 rows of the
// listed kinds, items withheld or deducted from pay turned positive, others
// as they stand (employees without any keep theirs).
void SetW2Column(db::Database& db, const std::vector<std::string>& RecTypeList, const std::string& Column,
                 const std::string& Table);
// Column of [W2-RW] := the signed sum of the employee's W2 rows of the kinds.
void RollUpW2Column(db::Database& db, const std::vector<std::string>& RecTypeList, const std::string& Column);

}  // namespace taxloom
