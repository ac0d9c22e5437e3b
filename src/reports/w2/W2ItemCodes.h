#pragma once
// The W-2 codes a clerk gives payroll items and employees where QuickBooks'
// Payroll Item Listing has no mark for them, from the W-2 of 2026 on:
//
//   - a box 12 code for an item: "TA" (employer contributions to a section
//     128 account), "TP" (cash tips reported to the employer) or "TT"
//     (qualified overtime compensation: the premium, the half of
//     time-and-a-half above the regular rate). A TT item pays either the
//     premium only (its lines are the premium) or the whole overtime at time
//     and a half (the premium is one third of its lines);
//   - a Treasury tipped occupation code (three digits) for a tips item: the
//     occupation of the employees paid through it, for box 14b;
//   - one or two tipped occupation codes for an employee, which stand in box
//     14b in place of those of the employee's tips items.
//
// The items that QuickBooks marks as "Reported Tips" feed box 12 TP without
// any code. The codes are kept in the settings file, one section per
// employer (by federal id), so that they outlive every load and every new
// database; the W-2 data build reads them from the work table wrkW2Codes,
// filled from the settings before each build of the W-2 data.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/ini/IniFile.h"
#include "platform/money/Currency.h"

namespace taxloom {

struct W2ItemCode {
    std::string item;
    std::string box12;       // "", "TA", "TP" or "TT"
    std::string occupation;  // "" or three digits
    // A TT item that pays the whole overtime at time and a half, not the
    // premium alone (kept as "TT 1.5" in the settings file).
    bool timeAndAHalf = false;
};

struct W2EmployeeOccupation {
    std::string employee;     // the employee's QuickBooks name (Employee.sName)
    std::string occupations;  // "101" or "101 205"
};

struct W2Codes {
    std::vector<W2ItemCode> items;
    std::vector<W2EmployeeOccupation> employees;
};

// The box 12 codes an item can be given.
const std::vector<std::string>& W2ItemBox12Codes();

// Whether a payroll item of this QuickBooks type ("Federal Tax", "State
// Withholding Tax", "Social Security" ...) is a tax: a tax is withheld or
// owed on wages and is no box 12 amount.
bool IsW2TaxItemType(const std::string& type);

// The qualified overtime compensation (box 12 TT) of an employee: the sum of
// the premium-only items' lines, plus one third of the sum of the
// time-and-a-half items' lines. The third is taken once, of the year's sum,
// to the nearest cent (a third of whole cents never falls on a half cent).
Currency QualifiedOvertimePremium(Currency premiumLines, Currency timeAndAHalfLines);

// Why a text is no Treasury tipped occupation code ("" when it is one):
// three digits.
std::string TippedOccupationProblem(const std::string& code);
// Why a text is no box 14b entry: one or two codes, separated by a blank.
std::string TippedOccupationsProblem(const std::string& codes);

// The settings section of an employer's codes.
std::string W2CodesSection(const std::string& employerFedId);

// Reads an employer's codes; an entry that does not read as one is left out
// and named in `problems` (section, key and text).
W2Codes ReadW2Codes(const IniFile& ini, const std::string& employerFedId, std::vector<std::string>* problems = nullptr);
// Replaces an employer's codes with `codes`. Throws std::invalid_argument
// naming the entry for a code that is not one, an item or employee without
// a name or a name that cannot be kept on one line, and IniError when the
// file cannot be written (the file is then as it was).
void WriteW2Codes(IniFile& ini, const std::string& employerFedId, const W2Codes& codes);

// Fills the work table wrkW2Codes with `codes` (emptied first).
void FillW2CodesTable(db::Database& db, const W2Codes& codes);

// Reads the employer's codes from the settings file into wrkW2Codes, for the
// build of the W-2 data; returns the entries that did not read as codes.
std::vector<std::string> LoadW2CodesOfEmployer(db::Database& db, const std::filesystem::path& iniPath,
                                               const std::string& employerFedId);

}  // namespace taxloom
