#pragma once
// A small employer built in the test: a fresh in-memory database with every
// table, a board on it, and helpers that write employees and payroll lines
// as the import leaves them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "datastore/CreateTables.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace taxloom::testing {

// The rows of W-2 tables in their stored order, each value with its type
// (i: whole number, r: real), for comparing two builds exactly: `select`
// is the column list and `where` the condition, if any.
inline std::string typedRows(db::Database& db, std::initializer_list<const char*> tables, const std::string& select,
                             const std::string& where) {
    std::string all;
    for (const char* t : tables) {
        db::Query q(db);
        q.setSql("SELECT " + select + " FROM [" + t + "]" + (where.empty() ? "" : " WHERE " + where) +
                 " ORDER BY rowid")
            .open();
        for (const auto& r : q.rows()) {
            all += t;
            for (const auto& v : r.values())
                all += ";" + (v.isNull() ? "<null>" : v.asString()) + (v.isInteger() ? "i" : v.isReal() ? "r" : "");
            all += "\n";
        }
    }
    return all;
}

class PayrollFixture : public ::testing::Test {
protected:
    db::Database db;
    ScriptedUserInterface ui;
    std::unique_ptr<Board> board;

    // The database: in memory, unless a test needs a file (set before SetUp).
    std::string dbFile = ":memory:";

    void SetUp() override {
        db.openFile(dbFile);
        CreateAllTables(db);
        board = std::make_unique<Board>(ui, db);
        db::execSql(db, "INSERT INTO Company (Id, sCompanyName, sLegalName) VALUES (1, 'Acme', 'Acme Inc')");
    }

    void employee(int key, const std::string& first, const std::string& last, const std::string& ssn,
                  const std::string& mid = "", const std::string& empType = "Regular") {
        db::execSql(db,
                    "INSERT INTO Employee (nKey, sName, sFirstName, sMidName, sLastName, sSSAN, sEmpType, LoadType)\n"
                    "VALUES (?, ?, ?, ?, ?, ?, ?, 'E')",
                    {key, first + " " + last, first, mid, last, ssn, empType});
    }

    // One payroll line; `state` is the line's UI state, `w2State` its state
    // of withholding (the import gives every line of a pay date both).
    void line(int emp, const std::string& date, const std::string& item, const std::string& taxTrack,
              const std::string& itemType, const std::string& state, const std::string& amount,
              const std::string& w2State = "", const std::string& hours = "") {
        db::execSql(db,
                    "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State,\n"
                    "                       Hours, Amt)\n"
                    "VALUES (?, '', ?, ?, ?, ?, ?, ?, ?, ?)",
                    {emp, date, item, taxTrack, itemType, state, w2State.empty() ? state : w2State,
                     hours.empty() ? db::Value() : db::Value(Currency::parse(hours)->toDouble()),
                     db::Value(Currency::parse(amount)->toDouble())});
    }
    void wages(int emp, const std::string& date, const std::string& state, const std::string& amount) {
        line(emp, date, "Salary", "Compensation", "Salary", state, amount);
    }

    // The state report as chosen and filled in by the user.
    void chooseState(int report, const std::string& state, int quarter, const std::string& rate,
                     const std::string& wageBase) {
        board->ReportIsUnemployment = true;
        board->CurrentReport = report;
        board->UnempReportId = report;
        board->CurrentState = state;
        board->cboQtr.items = {"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
        board->cboQtr.itemIndex = quarter - 1;
        board->txtYear.text = "2021";
        board->txtRate.text = rate;
        board->txtExcess.text = wageBase;
        board->chkElecFile.checked = true;
        board->btnProcess.enabled = true;
        board->btnPrint.enabled = false;
        board->btnExport.enabled = false;
    }

    db::Value value(const std::string& sql, std::vector<db::Value> params = {}) {
        return db::scalar(db, sql, std::move(params));
    }
    Currency money(const std::string& sql, std::vector<db::Value> params = {}) {
        return value(sql, std::move(params)).asCurrency();
    }
    static Currency M(const char* text) { return *Currency::parse(text); }
};

}  // namespace taxloom::testing
