#pragma once
// Where a payee's tax withheld is reported. The 1099 Summary gives each
// payee one federal and one state amount withheld, whatever forms his
// payments go on; a withholding is reported once, on the return of the form
// whose payments it was withheld from. A payee with income on one form has
// it there. A payee with income on two or more forms has it where the clerk
// placed it (Misc1099.WithheldOn: "NEC", "MISC" or "INT"), asked at Process.
// The IRIS files and the FIRE file read the same rule, so each return of a
// payee carries the withholding once.
#include <string>
#include <vector>

#include "layouts/YearRules.h"
#include "platform/money/Currency.h"

namespace taxloom {

class ReportSession;
namespace db {
class Database;
}

// An SQL condition over Misc1099 m: the row holds an amount that the form
// of the tax year reports as income (not a tax withheld).
std::string IncomeOnFormSql(years::Form1099 form, int year);

// An SQL condition over Misc1099 m: the form's return of the row carries
// the row's tax withheld.
std::string WithholdingOnFormSql(years::Form1099 form, int year);

// A payee whose withholding the loaded data cannot place: income on two or
// more forms and no placement among them.
struct UnplacedWithholding {
    long long rowId = 0;  // Misc1099 rowid
    std::string who;      // "payee "Dana Whitfield" (vendor 12)"
    std::vector<years::Form1099> forms;
    Currency federal, state;
};
std::vector<UnplacedWithholding> FindUnplacedWithholding(db::Database& db, int year);

// Stores the form whose return carries the row's withholding.
void PlaceWithholding(db::Database& db, long long rowId, years::Form1099 form);

// An SQL condition over Misc1099 m: the row's income on the form is under
// the year's threshold (years::FilingThresholdOf), with no tax withheld on
// the form's return and no direct sales; "0" when the year has none.
std::string UnderThresholdSql(years::Form1099 form, int year);

// The payees of the form under the year's threshold ("payee "A" (vendor
// 3) 599.99"), of one state when `state` is not empty.
std::vector<std::string> PayeesUnderThreshold(db::Database& db, years::Form1099 form, int year,
                                              const std::string& state);

// Process's question about the payees under the threshold: true to file
// them too.
bool AskFilingUnderThreshold(ReportSession& session, const std::vector<std::string>& payees, years::Form1099 form,
                             int year);

// Process's question for each payee FindUnplacedWithholding names: on which
// form's return the tax withheld goes. Answers are kept in Misc1099 until
// the next load. Does nothing for a Tax Year that is not a year.
void AskWithholdingPlaces(ReportSession& session);

}  // namespace taxloom
