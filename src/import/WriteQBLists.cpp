#include "import/WriteQBLists.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datastore/TextCleaners.h"
#include "datastore/Values.h"
#include "import/ImportedText.h"
#include "import/LoadRun.h"
#include "import/PreparedInsert.h"
#include "import/QBLoadSession.h"
#include "platform/db/Query.h"

namespace taxloom::import {

using qbfc::IResponse;
using namespace qbtext;

namespace {

// The employer facts the company answer lacks, said at the end of the run
// with the place to enter them. An older QuickBooks may answer without a
// legal address or EIN.
void NoteCompanyGaps(LoadRun& run, const qbfc::ICompanyRet* c) {
    auto blank = [](const Opt& v) { return !v || Trim(CleanImportText(*v)).empty(); };
    std::vector<std::string> missing;
    if (blank(c->LegalCompanyName) && blank(c->CompanyName)) missing.push_back("legal name");
    const auto& a = c->LegalAddress;
    if (!a) {
        missing.push_back("legal address");
    } else {
        if (blank(a->Addr1)) missing.push_back("legal address line");
        if (blank(a->City)) missing.push_back("city");
        if (blank(a->State)) missing.push_back("state");
        if (blank(a->PostalCode)) missing.push_back("ZIP code");
    }
    if (blank(c->EIN) && blank(c->SSN)) missing.push_back("federal EIN");
    if (missing.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i)
        list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    run.findings.companyWarnings.push_back(
        "QuickBooks gave the company without its " + list +
        ": what it gave was kept. Enter the missing employer facts in the Employer window "
        "(Edit menu, Employer) before you build a filing file; the forms and files need them.");
}

}  // namespace

void WriteCompany(LoadRun& run, QBLoadSession& qb) {
    run.step = "company";
    run.progress.line("Adding company data...");
    const IResponse& r = qb.response(0);
    qb.checkStatus(r);
    const auto* c = r.DetailAs<qbfc::ICompanyRet>();
    if (!c) return;
    if (c->CompanyName) run.progress.log("Adding company - " + KeepImportText(*c->CompanyName));
    if (run.opt.multipleFiles) return;  // the company row of the earlier load stays
    // What an older QuickBooks gives is kept, and the clerk is told what to
    // enter before filing.
    NoteCompanyGaps(run, c);
    const qbfc::IAddress a = c->LegalAddress.value_or(qbfc::IAddress{});
    auto f = [&](std::string v, const char* field, const char* label) {
        return fit(run.companyFile, std::move(v), "Company", field, label, "the company");
    };
    PreparedInsert ins(run.db,
                       R"(INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalAddr1, sLegalAddr2, sLegalCity,
                     sLegalState, sLegalZip, sPhone, SSN, sFederalNum)
VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    ins.text(1, f(kept(c->CompanyName), "sCompanyName", "CompanyName"))
        .text(2, f(kept(c->LegalCompanyName), "sLegalName", "LegalCompanyName"))
        .text(3, f(kept(a.Addr1), "sLegalAddr1", "LegalAddress Addr1"))
        .text(4, f(kept(a.Addr2), "sLegalAddr2", "LegalAddress Addr2"))
        .text(5, f(kept(a.City), "sLegalCity", "LegalAddress City"))
        .text(6, f(clean(a.State), "sLegalState", "LegalAddress State"))
        .text(7, f(asIs(a.PostalCode), "sLegalZip", "LegalAddress PostalCode"))
        .text(8, f(clean(c->Phone), "sPhone", "Phone"))
        .text(9, f(asIs(c->SSN), "SSN", "SSN"))
        .text(10, f(asIs(c->EIN), "sFederalNum", "EIN"));
    ins.run();
}

// QuickBooks gives none, or a masked one, to a program not allowed to read
// personal data; their filing files will refuse them.
void NoteEmployeesWithoutSsn(LoadRun& run) {
    db::Query q(run.db);
    q.setSql(R"(SELECT sName, trim(ifnull(sSSAN, '')), count(*) OVER ()
FROM Employee
WHERE NOT (trim(ifnull(sSSAN, '')) GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]'
           OR trim(ifnull(sSSAN, '')) GLOB '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')
ORDER BY nKey
LIMIT 5)");
    q.open();
    std::int64_t total = 0;
    std::string names;
    for (const auto& row : q.rows()) {
        total = row.at(2).asInt();
        const std::string ssn = row.at(1).isNull() ? std::string() : row.at(1).asString();
        names += (names.empty() ? " \"" : ", \"") + (row.at(0).isNull() ? std::string() : row.at(0).asString()) +
                 "\" (" + (ssn.empty() ? std::string("no SSN") : "\"" + ssn + "\"") + ")";
    }
    if (total == 0) return;
    const std::int64_t shown = std::min<std::int64_t>(total, 5);
    run.findings.companyWarnings.push_back(
        std::to_string(total) + (total == 1 ? " employee has" : " employees have") +
        " no nine-digit Social Security number from QuickBooks:" + names + (shown < total ? ", and others" : "") +
        ". Every filing file refuses an employee without one. QuickBooks gives Social Security numbers only to a "
        "program allowed to read personal data: in QuickBooks (Edit, Preferences, Integrated Applications, Company "
        "Preferences) allow Taxloom to access personal data such as Social Security numbers, then load again.");
}

namespace {

// The employee rows of the list, written a page at a time in list order:
// the keys follow on from the table's largest, and a name met on any
// earlier page refuses the list.
class EmployeeRows {
public:
    explicit EmployeeRows(LoadRun& run)
        : run_(run),
          base_(VarNumberOrZero(db::scalar(run.db, "SELECT MAX(nKey) AS Recs FROM Employee")).asInt()),
          ins_(run.db, R"(INSERT INTO Employee (LoadType, nKey, bQualPensionPlan, sName, sFirstName, sMidName,
                      sLastName, sAddr2, sAddr3, sCity, sState, sZip, sPhone, sSSAN, ClassName,
                      sEmpType)
VALUES ('E', ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))") {}

    int written() const { return written_; }

    void write(const qbfc::IEmployeeRetList* list) {
        const int n = list ? list->Count() : 0;
        // The whole page is checked before its first row is written.
        for (int i = 0; i < n; ++i)
            refuseNameTwice(run_.companyFile, names_, asIs(list->GetAt(i).Name), written_ + i, "employee");
        for (int i = 0; i < n; ++i) row(list->GetAt(i));
    }

private:
    void row(const qbfc::IEmployeeRet& e) {
        const int i = written_++;
        const auto& addr = e.EmployeeAddress;
        std::string className;
        if (e.EmployeePayrollInfo && e.EmployeePayrollInfo->ClassRef && e.EmployeePayrollInfo->ClassRef->FullName)
            className = CleanImportText(*e.EmployeePayrollInfo->ClassRef->FullName);
        const std::string who = "employee " + std::to_string(i + 1) + " (\"" + asIs(e.Name) + "\")";
        auto f = [&](std::string v, const char* field, const char* label) {
            return fit(run_.companyFile, noLF(std::move(v)), "Employee", field, label, who);
        };
        ins_.integer(1, base_ + i + 1)
            .text(2, f(asIs(e.Name), "sName", "Name"))
            .text(3, f(name(e.FirstName), "sFirstName", "FirstName"))
            .text(4, f(name(e.MiddleName), "sMidName", "MiddleName"))
            .text(5, f(name(e.LastName), "sLastName", "LastName"))
            .text(6, f(addr ? clean(addr->Addr1) : std::string(), "sAddr2", "EmployeeAddress Addr1"))
            .text(7, f(addr ? clean(addr->Addr2) : std::string(), "sAddr3", "EmployeeAddress Addr2"))
            .text(8, f(addr ? clean(addr->City) : std::string(), "sCity", "EmployeeAddress City"))
            .text(9, f(addr ? clean(addr->State) : std::string(), "sState", "EmployeeAddress State"))
            .text(10, f(addr ? asIs(addr->PostalCode) : std::string(), "sZip", "EmployeeAddress PostalCode"))
            .text(11, f(clean(e.Phone), "sPhone", "Phone"))
            .text(12, f(asIs(e.SSN), "sSSAN", "SSN"))
            .text(13, f(className, "ClassName", "ClassRef FullName"))
            .text(14, f(clean(e.EmployeeType), "sEmpType", "EmployeeType"));
        ins_.run();
        run_.progress.stepBar();
    }

    LoadRun& run_;
    const std::int64_t base_;
    PreparedInsert ins_;
    std::map<std::string, int> names_;
    int written_ = 0;
};

// What a page of the employee list says of the rest, checked so that no
// page is lost or read twice: the employees it says remain are those still
// to come.
class EmployeePages {
public:
    explicit EmployeePages(QBLoadSession& qb) : qb_(qb) {}

    // The first page's answer (requestData's); the whole list when it is
    // not asked for in pages. Returns the number of employees of the list.
    int first(const IResponse& r) {
        const int n = count(r);
        if (!qb_.pagesEmployees()) return n;
        remaining_ = remainingOf(r, n);
        if (remaining_ > std::numeric_limits<int>::max() - n)
            refuse("QuickBooks said " + std::to_string(remaining_) + " employees remain after the first " +
                   std::to_string(n) + ", more than a list can hold");
        return n + remaining_;
    }
    // The answer to a Continue, after the `earlier` employees of the pages
    // before it: the next page's response.
    const IResponse& next(const qbfc::IMsgSetResponse& answer, int earlier) {
        if (answer.ResponseList.Count() != 1 || answer.ResponseList.GetAt(0).Type != "EmployeeQueryRs")
            refuse("QuickBooks did not answer the request for the employees after the first " +
                   std::to_string(earlier));
        const IResponse& r = answer.ResponseList.GetAt(0);
        qb_.checkStatus(r);
        const int n = count(r);
        const int left = remainingOf(r, earlier + n);
        if (left >= remaining_ || std::int64_t{n} + left != remaining_)
            refuse("after " + std::to_string(earlier) + " employees QuickBooks said " + std::to_string(remaining_) +
                   " remained, then sent " + std::to_string(n) + " saying " + std::to_string(left) +
                   " remain: a page of the list was lost or sent twice");
        remaining_ = left;
        return r;
    }
    bool more() const { return remaining_ > 0; }
    const std::string& iteratorID() const { return iteratorID_; }

private:
    static int count(const IResponse& r) {
        const auto* list = r.DetailAs<qbfc::IEmployeeRetList>();
        return list ? list->Count() : 0;
    }
    int remainingOf(const IResponse& r, int sent) {
        if (!r.iteratorRemainingCount)
            refuse("QuickBooks sent " + std::to_string(sent) +
                   " employees without saying how many remain (iteratorRemainingCount)");
        if (*r.iteratorRemainingCount > 0) {
            if (r.iteratorID && !r.iteratorID->empty()) iteratorID_ = *r.iteratorID;
            if (iteratorID_.empty())
                refuse("QuickBooks said " + std::to_string(*r.iteratorRemainingCount) +
                       " employees remain without naming the iterator that gives them (iteratorID)");
        }
        return *r.iteratorRemainingCount;
    }
    [[noreturn]] void refuse(const std::string& why) {
        qb_.stop("Error in the QuickBooks data",
                 "QuickBooks' employee list cannot be loaded: " + why + ". Nothing was loaded; load again.");
    }

    QBLoadSession& qb_;
    int remaining_ = 0;
    std::string iteratorID_;
};

}  // namespace

void WriteEmployees(LoadRun& run, QBLoadSession& qb) {
    run.step = "employee";
    run.progress.line("Adding employee data...");
    EmployeeRows rows(run);
    const IResponse& r = qb.response(1);
    qb.checkStatus(r);
    EmployeePages pages(qb);
    const int n = pages.first(r);
    run.pay.employeeCount = n;
    run.progress.setupBar(n);
    db::Database::Transaction tx(run.db);
    rows.write(r.DetailAs<qbfc::IEmployeeRetList>());
    // The employees are read from the table from here on: their objects
    // would be held through the rest of the list and the year's payroll for
    // nothing.
    qb.dropResponse(1);
    while (pages.more()) {
        const auto page = qb.nextEmployees(pages.iteratorID());
        rows.write(pages.next(*page, rows.written()).DetailAs<qbfc::IEmployeeRetList>());
    }
    tx.commit();
}

void WriteVendors(LoadRun& run, QBLoadSession& qb) {
    run.step = "vendor";
    run.progress.line("Adding vendor data...");
    const std::int64_t base = VarNumberOrZero(db::scalar(run.db, "SELECT MAX(Id) AS Recs FROM Vendor")).asInt();
    const int index = run.payroll() ? (run.large() || run.inParts() ? 2 : 3) : 1;
    const IResponse& r = qb.response(index);
    qb.checkStatus(r);
    const auto* list = r.DetailAs<qbfc::IVendorRetList>();
    const int n = list ? list->Count() : 0;
    std::map<std::string, int> names;
    for (int i = 0; i < n; ++i) refuseNameTwice(run.companyFile, names, asIs(list->GetAt(i).Name), i, "vendor");
    run.progress.setupBar(n);
    db::Database::Transaction tx(run.db);
    PreparedInsert ins(run.db,
                       R"(INSERT INTO Vendor (Id, Name, MatchName, CompanyName, CoNameFile, FirstName, MI, LastName,
                    Add1, Add2, Add3, Add4, City, State, Zip, Contact, Phone, AccountNo, TaxId, Country)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
    for (int i = 0; i < n; ++i) {
        const auto& v = list->GetAt(i);
        if (v.IsVendorEligibleFor1099.value_or(false)) {
            const auto& a = v.VendorAddress;
            const std::string who = "vendor " + std::to_string(i + 1) + " (\"" + asIs(v.Name) + "\")";
            auto f = [&](std::string t, const char* field, const char* label) {
                return fit(run.companyFile, std::move(t), "Vendor", field, label, who);
            };
            // QuickBooks repeats the payee's name on the first address line.
            // Such a line is kept as the name is, so that the forms know it
            // for the name and leave it out; any other line is an address,
            // kept as given for the forms and folded by the filing files.
            std::vector<std::string> names;
            for (const Opt& n : {v.Name, v.CompanyName, Opt(payeeName(v.Name))})
                if (n && !Trim(CleanImportText(*n)).empty()) names.push_back(CleanImportText(*n));
            auto line = [&](const Opt& l) -> std::string {
                if (!a || !l) return {};
                const std::string cleaned = CleanImportText(*l);
                return std::find(names.begin(), names.end(), cleaned) != names.end() ? CleanImportPayeeName(*l)
                                                                                     : KeepImportText(*l);
            };
            ins.integer(1, base + i + 1)
                .text(2, f(payeeName(v.Name), "Name", "Name"))
                .text(3, f(asIs(v.Name), "MatchName", "Name"))
                .text(4, f(strip(v.CompanyName), "CompanyName", "CompanyName"))
                .text(5, f(noParens(v.CompanyName), "CoNameFile", "CompanyName"))
                .text(6, f(name(v.FirstName), "FirstName", "FirstName"))
                .text(7, f(name(v.MiddleName), "MI", "MiddleName"))
                .text(8, f(name(v.LastName), "LastName", "LastName"))
                .text(9, f(a ? line(a->Addr1) : std::string(), "Add1", "VendorAddress Addr1"))
                .text(10, f(a ? line(a->Addr2) : std::string(), "Add2", "VendorAddress Addr2"))
                .text(11, f(a ? line(a->Addr3) : std::string(), "Add3", "VendorAddress Addr3"))
                .text(12, f(a ? line(a->Addr4) : std::string(), "Add4", "VendorAddress Addr4"))
                .text(13, f(a ? kept(a->City) : std::string(), "City", "VendorAddress City"))
                .text(14, f(a ? clean(a->State) : std::string(), "State", "VendorAddress State"))
                .text(15, f(a ? asIs(a->PostalCode) : std::string(), "Zip", "VendorAddress PostalCode"))
                .text(16, f(name(v.Contact), "Contact", "Contact"))
                .text(17, f(clean(v.Phone), "Phone", "Phone"))
                .text(18, f(asIs(v.AccountNumber), "AccountNo", "AccountNumber"))
                .text(19, f(asIs(v.VendorTaxIdent), "TaxId", "VendorTaxIdent"))
                // A payee abroad files with his country: without it the
                // address would go out as a United States one.
                .text(20, f(a ? clean(a->Country) : std::string(), "Country", "VendorAddress Country"));
            ins.run();
        }
        run.progress.stepBar();
    }
    tx.commit();
    run.progress.hideBar();
}

}  // namespace taxloom::import
