#pragma once
// The yearly state W-2 records of the states whose W-2 filing needs records
// of their own, built from the W-2 tables ([W2-RS], [W2-RW], [W2-Local]) of
// the last W-2 Process into wrkFileOut:
//
//   PA, MD, LA   the state's whole W-2 file (written in SeqNo order);
//   ID, ME       each employee's state record, placed in the EFW2 file after
//                that employee's wage records (matched by EmpKey), and for
//                Idaho also the RV total record;
//   IA, IL, IN, OK  the RV total record of the EFW2 file;
//   GA           employee records that no file carries (Georgia's W-2 file is
//                written as comma-separated lines).
//
// Every builder empties wrkFileOut first and writes its records in one
// transaction. Only the builder's own state's lines are read: a line of
// another state left in the W-2 tables never reaches this state's file, and
// every count and total covers exactly the employee records written (lines
// without their Employee row, or without their [W2-RW] row where the records
// need it, are left out of both).
//
// A builder that fails (a statement, a value that cannot become its field, a
// missing state account, an amount row that is not a number) shows its error
// text in the status line, leaves wrkFileOut EMPTY and returns the failure.
// Outside values reach the statements as bound parameters.
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "reports/states/StateUIBuilders.h"

namespace taxloom {

StateFileResult BuildGAW2File(ReportSession& session);
StateFileResult BuildIAW2File(ReportSession& session);
StateFileResult BuildIDW2File(ReportSession& session);
StateFileResult BuildILW2File(ReportSession& session);
StateFileResult BuildINW2File(ReportSession& session);
StateFileResult BuildLAW2File(ReportSession& session);
// `createdAt` is the creation date and time written into every record.
StateFileResult BuildMDW2File(ReportSession& session,
                              std::chrono::system_clock::time_point createdAt = std::chrono::system_clock::now());
StateFileResult BuildMEW2File(ReportSession& session);
StateFileResult BuildOKW2File(ReportSession& session);
StateFileResult BuildPAW2File(ReportSession& session);

// Maryland's creation date "YYYYMMDD" and time "hhmmss" + two digits of the
// millisecond count (its decimal text cut to two characters, "0" before a
// single one: 5 gives "05", 45 "45", 123 "12").
std::pair<std::string, std::string> MarylandCreateStamp(const std::tm& local, int milliseconds);

// Idaho's name control: the employer's legal name without ",", "'", "."
// and blanks, upper case, its first four characters ("O'Brien, Inc." gives
// "OBRI").
std::string IdahoNameControl(const std::string& legalName);

// The builders by "W2 File" code.
using StateW2BuilderFn = StateFileResult (*)(ReportSession&);
const std::map<std::string, StateW2BuilderFn>& StateW2FileBuilders();

}  // namespace taxloom
