#pragma once
// A small employer for the EFW2 record tests: a few employees with W-2 rows,
// and helpers that read a record table back as 512-character records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datastore/CreateTables.h"
#include "datastore/TableDefs.h"
#include "mainwindow/Board.h"
#include "session/ParamGrid.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/efw2/Efw2RecordTables.h"

namespace taxloom::test {

struct Record {
    std::int64_t empKey = 0;
    std::string text;  // the record with "_" for blanks, as stored
    // Positions as the published EFW2 rules count them: from 1, inclusive.
    std::string at(int from, int to) const {
        return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
    }
    long long number(int from, int to) const { return std::stoll(at(from, to)); }
};

// The rows of a record table as records, in the order they were appended.
inline std::vector<Record> records(db::Database& db, const std::string& table) {
    const db::TableDef& def = tableDef(table);
    std::string sql = "SELECT ";
    bool hasKey = false;
    std::string cols;
    for (const auto& f : def.fields) {
        if (f.type == db::FieldType::String) cols += (cols.empty() ? "" : " || ") + db::quoteName(f.name);
        else hasKey = true;
    }
    sql +=
        (hasKey ? "EmpKey, " : "0 AS EmpKey, ") + cols + " AS Rec FROM " + db::quoteName(def.name) + " ORDER BY rowid";
    db::Query q(db);
    q.setSql(sql).open();
    std::vector<Record> out;
    for (const auto& r : q.rows()) out.push_back({r["EmpKey"].asInt(), r["Rec"].asString()});
    return out;
}

inline std::string blanks(int n) { return std::string(static_cast<size_t>(n), '_'); }
inline std::string zeros(int n) { return std::string(static_cast<size_t>(n), '0'); }

class Efw2Test : public ::testing::Test {
protected:
    void SetUp() override {
        db.openFile(":memory:");
        for (const char* t : {"Employee", "W2-RW", "W2-RO", "W2-RS", "W2-Local", "Page2", "MMREF-RA", "MMREF-RE",
                              "MMREF-RW", "MMREF-RO", "MMREF-RS", "MMREF-RT", "MMREF-RU", "MMREF-RF"})
            CreateTable(db, t);

        submitter.SubmitterCompany = "Ledger & Sons, Inc.";
        submitter.SubmitterAddr1 = "12 River Rd.";
        submitter.SubmitterAddr2 = "Suite 300";
        submitter.SubmitterCity = "Harrisburg";
        submitter.SubmitterState = "PA";
        submitter.SubmitterZip = "17101-1234";
        submitter.SubmitterEIN = "23-1234567";

        employer.EmployerLegalName = "Keystone Widgets (PA) Co.";
        employer.EmployerAddr1 = "400 Market St";
        employer.EmployerAddr2 = " ";
        employer.EmployerCity = "York";
        employer.EmployerState = "PA";
        employer.EmployerZip = "17401";
        employer.EmployerFedId = "98-7654321";
    }

    Efw2Context ctx() { return Efw2Context{db, veRpt, submitter, employer, counts}; }

    void addEmployee(int key, const std::string& ssn, const std::string& first, const std::string& mid,
                     const std::string& last, const std::string& addr2, const std::string& addr3,
                     const std::string& city, const std::string& state, const std::string& zip) {
        db::execSql(
            db,
            "INSERT INTO Employee (nKey, sSSAN, sFirstName, sMidName, sLastName, sAddr2, sAddr3, sCity, sState, sZip)"
            " VALUES (?,?,?,?,?,?,?,?,?,?)",
            {key, ssn, first, mid, last, addr2, addr3, city, state, zip});
    }

    // A W-2 wage row; amounts given as exact decimal texts.
    void addW2RW(int key, const std::vector<std::pair<std::string, std::string>>& amounts, int retire = 0,
                 int statutory = 0, const std::string& thirdParty = "0") {
        std::string cols = "EmpKey, LoadType, RetirePlan, Statutory, ThirdParty";
        std::string marks = "?, 'E', ?, ?, ?";
        std::vector<db::Value> vals{key, retire, statutory, thirdParty};
        for (const auto& [c, v] : amounts) {
            cols += ", " + c;
            marks += ", ?";
            vals.emplace_back(Currency::parse(v).value());
        }
        db::execSql(db, "INSERT INTO [W2-RW] (" + cols + ") VALUES (" + marks + ")", vals);
    }

    void addW2RS(int key, const std::string& state, const std::string& acct, const std::string& wages,
                 const std::string& tax, const std::string& nyLocal = "0") {
        db::execSql(db,
                    "INSERT INTO [W2-RS] (EmpKey, LoadType, State, AcctNo, TaxWages, IncomeTax, NYLocTax)"
                    " VALUES (?, 'E', ?, ?, ?, ?, ?)",
                    {key, state, acct, db::Value(*Currency::parse(wages)), db::Value(*Currency::parse(tax)),
                     db::Value(*Currency::parse(nyLocal))});
    }

    void addLocal(int key, const std::string& state, const std::string& name, const std::string& wage,
                  const std::string& tax) {
        db::execSql(db,
                    "INSERT INTO [W2-Local] (EmpKey, LoadType, State, LocName, LocType, LocalWage, LocalTax)"
                    " VALUES (?, 'E', ?, ?, 'Local', ?, ?)",
                    {key, state, name, db::Value(*Currency::parse(wage)), db::Value(*Currency::parse(tax))});
    }

    void addW2RO(int key, const std::string& alloc, const std::string& medSav, const std::string& simple,
                 const std::string& adoption, const std::string& qualEq, const std::string& aggDefer) {
        db::execSql(
            db,
            "INSERT INTO [W2-RO] (EmpKey, LoadType, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer)"
            " VALUES (?, 'E', ?, ?, ?, ?, 0, ?, ?)",
            {key, db::Value(*Currency::parse(alloc)), db::Value(*Currency::parse(medSav)),
             db::Value(*Currency::parse(simple)), db::Value(*Currency::parse(adoption)),
             db::Value(*Currency::parse(qualEq)), db::Value(*Currency::parse(aggDefer))});
    }

    void addPage2(int key, const std::string& ssn, const std::string& first, const std::string& mi,
                  const std::string& last, const std::string& amt, const std::string& excess) {
        db::execSql(db, "INSERT INTO Page2 (Id, SSN, FirstName, MI, LastName, Amt, Excess) VALUES (?,?,?,?,?,?,?)",
                    {key, ssn, first, mi, last, db::Value(*Currency::parse(amt)), db::Value(*Currency::parse(excess))});
    }

    db::Database db;
    ParamGrid veRpt;
    SubmitterValues submitter;
    EmployerValues employer;
    Efw2Counts counts;
};

}  // namespace taxloom::test
