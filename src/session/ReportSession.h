#pragma once
// What the report computations and the filing-file builders work with that
// is no control of a window: the database and its shared queries, the
// parameter rows of the chosen report, the employer, the submitter, the
// program's folders, the quarter's totals and the report's set-up, and the
// port to the user. The main window's Board is one; builders and tests take
// a ReportSession, so that nothing below the main window reads or writes a
// control.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "session/ParamGrid.h"
#include "session/QuarterTotals.h"
#include "session/UserInterface.h"

namespace taxloom {

struct VersionValues {
    std::string AppVersion;  // "25.1.0.788"
    std::string AppCaption;  // "Taxloom25"
    // The year this version was first written for. The W-2 and 1099 "Tax
    // Year" is any year of the year rules (layouts/YearRules.h) instead.
    std::string ProgramYear;  // "2021"
    int MaxQBVersion = 0;     // 32
    static constexpr int Build = 788;
};

struct Folders {
    std::filesystem::path AppPath;     // folder of the running program
    std::filesystem::path BaseDir;     // <home>/Corvell Software/
    std::filesystem::path DataDir;     // BaseDir/Taxloom Data/
    std::filesystem::path ReportsDir;  // AppPath/Reports/
    std::filesystem::path ArchiveDir;  // BaseDir/Taxloom Archive/
    std::filesystem::path IniPath;     // BaseDir/Taxloom.ini
    std::filesystem::path TempDir;     // private folder of the session
};

struct SubmitterValues {
    std::string SubmitterCompany, SubmitterContact, SubmitterAddr1, SubmitterAddr2, SubmitterCity, SubmitterState,
        SubmitterZip, SubmitterPhone, SubmitterEIN, SubmitterPIN, SubmitterTCC, SubmitterEmail;
};

struct EmployerValues {
    std::string EmployerLegalName, EmployerTradeName, EmployerAddr1, EmployerAddr2, EmployerCity, EmployerState,
        EmployerZip, EmployerCityStateZip, EmployerFedId, EmployerStateTaxId, EmployerPhone;
};

class ReportSession {
public:
    // Owns its database (connected later by the start-up or a test).
    explicit ReportSession(UserInterface& ui);
    // Works on a database that somebody else owns.
    ReportSession(UserInterface& ui, db::Database& database);
    ReportSession(const ReportSession&) = delete;
    ReportSession& operator=(const ReportSession&) = delete;
    virtual ~ReportSession();

    UserInterface& ui;
    db::Database& dbMain;
    db::Query qEdit, qData, qFile, qOut, qReport;

    VersionValues version;
    Folders folders;
    SubmitterValues submitter;
    EmployerValues employer;
    QuarterTotals qtr;

    // The parameter rows of the chosen report.
    ParamGrid veRpt;

    // The chosen report and how its file is made.
    int CurrentReport = 0;
    bool ReportIsUnemployment = false;
    bool UseEFW2Format = false;
    bool UseICESAFormat = false;
    std::string CurrentState, CurrentStateName, StateAccountNo;
    std::string StateNumCode, TaxEntityCode;
    // What the last Process left for Print and Export.
    bool W2Processed = false;
    int RSRecordCount = 0;
    // The clerk's answer at the 1099 Process: whether the payees paid less
    // than the year's threshold are filed too.
    bool File1099UnderThreshold = true;

    // The value of a row of the parameter rows, mapped to its filing code.
    std::string GetParamValue(std::string_view caption) const { return taxloom::GetParamValue(veRpt, caption); }

    // The status line; a window that shows it keeps the text too.
    virtual void ShowStatus(const std::string& text);
    // Reads the employer's values from the company row of the database.
    virtual void LoadCompanyInfo();

    std::filesystem::path iniPath() const { return folders.IniPath; }

private:
    std::unique_ptr<db::Database> ownedDb_;
};

}  // namespace taxloom
