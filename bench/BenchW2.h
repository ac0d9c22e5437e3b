#pragma once
// The W-2 steps the benchmarks run as the windows run them, shared so that
// bench-road and bench-w2 measure the same thing: the board of a bureau
// filing one employer's year, the W-2 Process ("Social Security") and the
// EFW2 file with the state records.
#include <filesystem>
#include <string>
#include <utility>

#include "mainwindow/Board.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "reports/file/BuildFile.h"

namespace taxloom::bench {

// The bureau's settings: folders under `dir`, the program year and wage
// base, the submitter.
inline void setUpW2Board(Board& b, const std::filesystem::path& dir, const std::string& year) {
    b.folders.BaseDir = dir;
    b.folders.IniPath = dir / "Taxloom.ini";
    b.version.AppCaption = "Taxloom25";
    b.version.ProgramYear = year;
    b.txtLateYr.text = year;
    b.submitter.SubmitterCompany = "Bench Payroll";
    b.submitter.SubmitterEIN = "12-3456789";
}

// Chooses the W-2 report, types its settings and presses Process. False
// when the report cannot be chosen or the Process did not complete.
inline bool runW2Process(Board& b, const std::string& year) {
    b.ResetMainLists();
    if (!b.chooseYearly("W2")) return false;
    for (auto [c, v] : {std::pair<const char*, const char*>{"W2 File", "Social Security"},
                        {"Report To Print", "W3"},
                        {"Submitter EIN", "12-3456789"},
                        {"SSA BSO User ID", "BENCH123"},
                        {"Submitter Name", "Bench Payroll"},
                        {"Location Address", "Suite 1"},
                        {"Delivery Address", "1 Main St"},
                        {"City", "Albany"},
                        {"State", "NY"},
                        {"Zip", "12207"},
                        {"Contact Name", "Pat Bench"},
                        {"Contact Phone", "5185550100"},
                        {"Contact E-mail", "pat@benchpayroll.com"},
                        {"Preparer Code", "Self-Prepared"},
                        {"Terminating Business", "No"},
                        {"Employment Code", "Regular"},
                        {"Kind of Employer", "None Apply"},
                        {"Tax Year", year.c_str()}})
        b.veRpt.setValue(c, v);
    b.btnProcessClick();
    return b.W2Processed;
}

// Export of the processed W-2: the EFW2 file with the state records, written
// into `dir`.
inline BuildFileResult buildEfw2File(Board& b, const std::filesystem::path& dir) {
    BuildFileResult result;
    b.hooks.TfrmBuildW2 = [&](Board& bd) {
        BuildFileInputs in = BuildFileInputsFromBoard(bd);
        FileProposal p = ProposeFilingFile(in, dir);
        result = BuildFilingFile(bd.dbMain, in, p, p.path, true);
    };
    b.btnExportClick();
    return result;
}

}  // namespace taxloom::bench
