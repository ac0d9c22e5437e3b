#pragma once
// QuickBooks' company, employee and vendor answers of an import run into
// the Company, Employee and Vendor tables, each text cleaned as its forms
// need it and loaded whole or refused; and what those answers lack, told
// at the end of the run.
namespace taxloom::import {

struct LoadRun;
class QBLoadSession;

// The company row (none when "Multiple Files" adds a further company
// file); the employer facts it lacks are noted for the end of the run.
void WriteCompany(LoadRun& run, QBLoadSession& qb);
// Every employee QuickBooks lists, active or not.
void WriteEmployees(LoadRun& run, QBLoadSession& qb);
// The employees loaded without a nine-digit SSN, noted for the end of the
// run.
void NoteEmployeesWithoutSsn(LoadRun& run);
// The vendors eligible for a 1099.
void WriteVendors(LoadRun& run, QBLoadSession& qb);

}  // namespace taxloom::import
