#pragma once
// The W-2 data build: turns the payroll detail lines of the load year
// (QBPayroll) into the employer's W-2 tables [W2-RW], [W2-RO], [W2-RS] and
// [W2-Local]. Run by the W-2 Process for the whole year and by the Process of
// a state report for the quarter and that state.
//
// The payroll lines are only read. Lines of the tax-tracking types
// "Allocated Tips", "SCorp Pd Med Premium", "Fringe Benefits", "Taxable Grp
// Trm Life" and "Sec 83i Tax Deferral" count with their absolute value in
// every W-2 sum, so a negative line of these types adds to the box like a
// positive one. The imported lines keep their signs, so that a later
// quarterly computation (whose wages include fringe benefits and, for New
// York, subtract S corporation premiums) gives the same figures every time.
#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace taxloom {

// The totals of a build for one state (read by the total and final records of
// a Pennsylvania file), as plain currency text ("12345.6", "0").
struct W2BuildTotals {
    std::string W2StateWagesTotal = "0";
    std::string W2StateTaxTotal = "0";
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
W2BuildTotals BuildW2Data(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                          const std::string& Target, const std::string& CurrentWageBase);

// The statement routines of the build. Dates are statement dates
// ("2021-01-01"); lists are tax-tracking types or payroll item names.
// One W2 row per employee: the signed sum of the lines of the listed types in
// the period.
void InsertW2ByTaxTrack(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                        const std::string& RecType, const std::vector<std::string>& TaxTrackList);
// The same, summing only the lines above 0.
void InsertW2ByTaxTrackPositive(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                                const std::string& RecType, const std::vector<std::string>& TaxTrackList);
// The same as InsertW2ByTaxTrack, selecting lines by payroll item name.
void InsertW2ByItem(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                    const std::string& RecType, const std::vector<std::string>& ItemList);
// Column of "W2-RW" or "W2-RO" := the absolute value of the sum of the
// employee's W2 rows of the listed kinds (employees without any keep theirs).
void SetW2Column(db::Database& db, const std::vector<std::string>& RecTypeList, const std::string& Column,
                 const std::string& Table);
// Column of [W2-RW] := the signed sum of the employee's W2 rows of the kinds.
void RollUpW2Column(db::Database& db, const std::vector<std::string>& RecTypeList, const std::string& Column);

}  // namespace taxloom
