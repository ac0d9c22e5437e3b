#pragma once
// A board over a new in-memory database (every table, the layouts) with a
// small computed quarter filled in by hand: Employee, UITR, Page2 and the
// state W-2 lines, the quarter totals as the sums of Page2, the period, the
// employer and the submitter. One employee's name holds an apostrophe and
// accented letters. Helpers read a written filing file back by position.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datastore/CreateTables.h"
#include "mainwindow/Board.h"
#include "session/ParamGrid.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "platform/shell/CodePage.h"

namespace taxloom::statefiles {

inline std::filesystem::path freshDir(const std::string& tag) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() /
               ("taxloom-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A filing file split at CR LF; fields read by 1-based positions and decoded
// from Windows-1252.
struct FilingFile {
    explicit FilingFile(std::string b) : bytes(std::move(b)) {
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t end = bytes.find("\r\n", pos);
            if (end == std::string::npos) {
                lines.push_back(bytes.substr(pos));
                openLast = true;
                break;
            }
            lines.push_back(bytes.substr(pos, end - pos));
            pos = end + 2;
        }
    }
    // Positions start..end of line `i` (0-based line), as UTF-8.
    std::string field(size_t i, int start, int end) const {
        return shell::decodeWindows1252(
            lines.at(i).substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start + 1)));
    }
    std::string bytes;
    std::vector<std::string> lines;
    bool openLast = false;
};

// A text field as the file holds it: left-aligned, blank-padded.
inline std::string padRight(const std::string& utf8, size_t width) {
    size_t chars = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++chars;
    return utf8 + std::string(width > chars ? width - chars : 0, ' ');
}
// An amount as the file holds it: cents, zero-filled.
inline std::string cents(Currency amount, size_t width) {
    std::string d = std::to_string(amount.roundedCents() < 0 ? -amount.roundedCents() : amount.roundedCents());
    return std::string(width > d.size() ? width - d.size() : 0, '0') + d;
}
inline std::string zeros(const std::string& digits, size_t width) {
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}
// The amount in a "c" field of the file.
inline Currency amountAt(const FilingFile& f, size_t line, int start, int end) {
    return Currency::fromCents(std::stoll(f.field(line, start, end)));
}

// Upper case of A-Z and of the accented Latin letters, so that a name reads
// the same whichever case the file gives its accented letters.
inline std::string upper(const std::string& utf8) {
    std::string out = utf8;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
        if (c == 0xC3 && i + 1 < out.size()) {
            unsigned char d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
    return out;
}

struct FixtureEmployee {
    int id;
    std::string ssn, first, mi, last;
    std::string amt, excess, tips;
    std::string addr, city, state, zip;
};

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir("statefiles");
        db.openFile(":memory:");
        CreateAllTables(db);
        board = std::make_unique<Board>(ui, db);
        board->version.AppCaption = "Taxloom25";
        board->version.ProgramYear = "2021";
        board->txtLateYr.text = "2021";
        board->folders.BaseDir = dir;
        board->folders.IniPath = dir / "Taxloom.ini";
        auto& s = board->submitter;
        s.SubmitterCompany = "Ledger & Sons";
        s.SubmitterContact = "Ann Smith";
        s.SubmitterAddr1 = "12 Main St";
        s.SubmitterAddr2 = "Suite 4";
        s.SubmitterCity = "Dover";
        s.SubmitterState = "DE";
        s.SubmitterZip = "19901";
        s.SubmitterPhone = "(302) 555-0100";  // written as its ten digits
        s.SubmitterEIN = "123456789";
        s.SubmitterEmail = "ann@ledger.com";
        auto& e = board->employer;
        e.EmployerLegalName = "Acme Tool & Die";
        e.EmployerAddr1 = "500 Forge Rd";
        e.EmployerAddr2 = "Unit B";
        e.EmployerCity = "Reno";
        e.EmployerState = "NV";
        e.EmployerZip = "89501";
        e.EmployerFedId = "98-7654321";
        db::execSql(db,
                    "INSERT INTO Company (sLegalName, sLegalAddr1, sLegalAddr2, sLegalCity, sLegalState, sLegalZip, "
                    "sFederalNum) VALUES ('Acme Tool & Die', '500 Forge Rd', 'Unit B', 'Reno', 'NV', '89501', "
                    "'98-7654321')");
        board->txtYear.text = "2021";
        board->cboQtr.items = {"1st Quarter", "2nd Quarter", "3rd Quarter", "4th Quarter"};
        board->cboQtr.itemIndex = 2;
        board->txtRate.text = ".027";
        board->txtMo1.text = "3";
        board->txtMo2.text = "2";
        board->txtMo3.text = "3";
        board->ReportIsUnemployment = true;
        for (const auto& emp : employees) addEmployee(emp);
        computeTotals();
    }
    void TearDown() override {
        board.reset();
        std::filesystem::remove_all(dir);
    }

    void addEmployee(const FixtureEmployee& e, bool inQuarter = true) {
        db::execSql(db,
                    "INSERT INTO Employee (nKey, sSSAN, sFirstName, sMidName, sLastName, sAddr2, sCity, sState, sZip) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {e.id, e.ssn, e.first, e.mi, e.last, e.addr, e.city, e.state, e.zip});
        if (!inQuarter) return;
        db::execSql(db,
                    "INSERT INTO UITR (Id, SSN, FirstName, MI, LastName, Mo1, Mo2, Mo3, JobTitle, Rate) "
                    "VALUES (?, ?, ?, ?, ?, 1, 0, 1, 'Machinist', '21.5')",
                    {e.id, e.ssn, e.first, e.mi, e.last});
        db::execSql(db,
                    "INSERT INTO Page2 (RecNo, Id, SSN, FirstName, MI, LastName, Amt, Excess, TipWage, Weeks) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '13')",
                    {e.id, e.id, e.ssn, e.first, e.mi, e.last, Currency::parse(e.amt)->toDouble(),
                     Currency::parse(e.excess)->toDouble(), Currency::parse(e.tips)->toDouble()});
    }

    // The quarter totals as the quarterly computation leaves them: the sums
    // of Page2, taxable = wages - excess, contribution = taxable * rate.
    void computeTotals() {
        auto& q = board->qtr;
        q.QtrWagesTotal = db::scalar(db, "SELECT total(Amt) FROM Page2").asCurrency();
        q.QtrExcessTotal = db::scalar(db, "SELECT total(Excess) FROM Page2").asCurrency();
        q.QtrTaxableTotal = q.QtrWagesTotal - q.QtrExcessTotal;
        q.QtrContribution = q.QtrTaxableTotal * *Decimal::parse(board->txtRate.text);
        q.Page2Count = static_cast<int>(db::scalar(db, "SELECT count(*) FROM Page2").asInt());
    }

    void param(const std::string& caption, const std::string& value, const std::string& kind = "edit") {
        if (board->veRpt.find(caption) >= 0) board->veRpt.setValue(caption, value);
        else AddParamRow(board->veRpt, caption, value, kind);
    }

    std::vector<FixtureEmployee> employees = {
        {7, "123-45-6789", "René", "J", "D'Aubigné", "7123.45", "123.45", "40.00", "1 Rue St", "Salem", "OR",
         "97301-1234"},
        {3, "234-56-7890", "Mary", "K", "Adams", "2500.50", "0", "0", "2 Elm St", "Eugene", "OR", "97401"},
        {5, "345-67-8901", "Bob", "", "Zimmer", "10000.00", "3000.00", "0", "3 Oak St", "Bend", "OR", "97701"},
    };

    std::filesystem::path dir;
    db::Database db;
    ScriptedUserInterface ui;
    std::unique_ptr<Board> board;
};

}  // namespace taxloom::statefiles
