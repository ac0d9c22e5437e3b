// Corrections and reversals in the payroll, from the W-2 Process to the
// EFW2 file on disk and to the printed W-2 reports: both show the signed
// sums of the lines, and a box that nets below zero stops the Process.
#include <algorithm>

#include "Efw2FileCheck.h"
#include "W2Employer.h"
#include "editing/W2Reports.h"

namespace taxloom::test {
namespace {

class W2Corrections : public W2Employer {
protected:
    std::string processAndExport(const std::string& w2File) {
        chooseW2(w2File);
        statesOverride = 1;
        board->btnProcessClick();
        EXPECT_TRUE(board->W2Processed);
        board->btnExportClick();
        EXPECT_TRUE(lastBuild.ok) << lastBuild.message;
        return readBytes(lastBuild.file);
    }

    // Vera: four pay dates in New York with a vehicle fringe benefit of 75,
    // 25 of it reversed on the last (its offset item, tracked as "None",
    // does not count), and reported tips of 10,000 less a correction of 400.
    // Max: 241,000 of wages in New Jersey and only 1.45 % withheld for
    // Medicare (3,494.50), no Additional Medicare Tax.
    void addCorrections() {
        employee(20, "Vera", "", "Fix", "201-01-0101");
        for (const char* d : {"2021-01-15", "2021-02-15", "2021-03-15", "2021-04-15"}) {
            wages(20, d, "NY", "2000");
            line(20, d, "Vehicle Fringe", "Fringe Benefits", "Addition", "NY", "75");
            line(20, d, "Vehicle Fringe Offset", "None", "Deduction", "NY", "-75");
            line(20, d, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-60");
            line(20, d, "Federal", "Federal", "Federal Withholding", "NY", "-150");
            line(20, d, "SS", "SS Tax", "Social Security", "NY", "-128.3");
            line(20, d, "Medicare", "Medicare", "Medicare", "NY", "-30");
        }
        line(20, "2021-04-15", "Vehicle Fringe", "Fringe Benefits", "Addition", "NY", "-25");
        line(20, "2021-04-15", "Vehicle Fringe Offset", "None", "Deduction", "NY", "25");
        line(20, "2021-04-15", "Tips", "Reported Tips", "Addition", "NY", "10000");
        line(20, "2021-04-15", "Tips", "Reported Tips", "Addition", "NY", "-400");

        employee(21, "Max", "", "High", "211-01-0101");
        wages(21, "2021-12-15", "NJ", "241000");
        line(21, "2021-12-15", "SS", "SS Tax", "Social Security", "NJ", "-8853.6");
        line(21, "2021-12-15", "Medicare", "Medicare", "Medicare", "NJ", "-3494.5");
        line(21, "2021-12-15", "NJ Withholding", "SWH", "State Withholding Tax", "NJ", "-12000");
    }

    // The rows of a report statement as the report engine gets them.
    std::vector<db::Row> rowsOf(const ReportStatement& st) {
        db::Query q(db);
        q.setSql(st.sql).bindAll(st.params).open();
        return q.rows();
    }
};

// An amount as the report prints it ("#,##0.00": half away from zero).
Currency shown(const db::Value& v) { return v.asCurrency().roundToCents(); }

// An amount field of a record: unsigned digits with two implied decimals.
Currency fieldAmount(const Line& l, int from, int to) {
    const std::string digits = l.at(from, to);
    EXPECT_TRUE(allDigits(digits)) << digits;
    return Currency::fromCents(std::stoll(digits));
}

TEST_F(W2Corrections, FileAndReportsCarryTheNetOfEachBox) {
    addPayroll();
    addCorrections();
    Efw2FileFacts f = checkEfw2File(processAndExport("Social Security"));

    const Line* vera = rwOf(f, "201010101");
    ASSERT_NE(vera, nullptr);
    // Wages 8,000 + fringe 275 + tips 9,600; Social Security wages leave the
    // tips to box 7; box 5 is box 3 plus box 7.
    EXPECT_EQ(vera->at(188, 198), "00001787500");
    EXPECT_EQ(vera->at(210, 220), "00000827500");
    EXPECT_EQ(vera->at(232, 242), "00001787500");
    EXPECT_EQ(vera->at(254, 264), "00000960000");
    const Line* max = rwOf(f, "211010101");
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->at(232, 242), "00024100000");
    EXPECT_EQ(max->at(243, 253), "00000349450");  // what was withheld

    // Vera's New York record: state wages 8,000 + 275 + 9,600.
    auto rs = std::find_if(f.lines.begin(), f.lines.end(),
                           [](const Line& l) { return l.id() == "RS" && l.at(10, 18) == "201010101"; });
    ASSERT_NE(rs, f.lines.end());
    EXPECT_EQ(rs->at(276, 286), "00001787500");

    // The same employees through the printed Social Security summary and the
    // state detail: the figures of the file, box for box.
    board->mnuSSN.checked = true;
    int seen = 0;
    for (const auto& r : rowsOf(W2SummaryStatement(*board, true))) {
        const std::string ssn = r["sSSAN"].asString();
        const Line* rw = rwOf(f, ssn.substr(0, 3) + ssn.substr(4, 2) + ssn.substr(7, 4));
        ASSERT_NE(rw, nullptr) << ssn;
        SCOPED_TRACE(ssn);
        EXPECT_EQ(shown(r["FedWages"]), fieldAmount(*rw, 188, 198));
        EXPECT_EQ(shown(r["SSWages"]), fieldAmount(*rw, 210, 220));
        EXPECT_EQ(shown(r["McareWages"]), fieldAmount(*rw, 232, 242));
        EXPECT_EQ(shown(r["McareTax"]), fieldAmount(*rw, 243, 253));
        EXPECT_EQ(shown(r["SSTips"]), fieldAmount(*rw, 254, 264));
        ++seen;
    }
    EXPECT_EQ(seen, f.rw);
    bool veraState = false;
    for (const auto& r : rowsOf(W2DetailStatement(*board, "state"))) {
        if (r["Name"].asString() == "Fix, Vera") {
            EXPECT_EQ(shown(r["Wages"]), fieldAmount(*rs, 276, 286));
            veraState = true;
        }
    }
    EXPECT_TRUE(veraState);
}

TEST_F(W2Corrections, ABoxBelowZeroStopsTheProcessNamingEmployeeBoxAndAmount) {
    addPayroll();
    // Ava's fringe benefits are paid; Ned's correction of 150 is larger than
    // the 100 paid to him, and his 401(k) refund of 300 is larger than his
    // deferral of 100.
    employee(22, "Ava", "", "Plus", "221-01-0101");
    employee(23, "Ned", "", "Minus", "231-01-0101");
    const char* d = "2021-06-15";
    wages(22, d, "NY", "1000");
    line(22, d, "Vehicle Fringe", "Fringe Benefits", "Addition", "NY", "100");
    line(22, d, "Vehicle Fringe", "Fringe Benefits", "Addition", "NY", "100");
    wages(23, d, "NY", "1000");
    line(23, d, "Vehicle Fringe", "Fringe Benefits", "Addition", "NY", "100");
    line(23, d, "Vehicle Fringe", "Fringe Benefits", "Addition", "NY", "-150");
    line(23, d, "401k", "401(k)", "Deduction", "NY", "-100");
    line(23, d, "401k", "401(k)", "Deduction", "NY", "300");

    chooseW2("Social Security");
    try {
        board->btnProcessClick();
        ADD_FAILURE() << "the Process went through";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Ned Minus: box 12 code D -200.00"), std::string::npos) << text;
        EXPECT_NE(text.find("Ned Minus: box 14 (Fringe) -50.00"), std::string::npos) << text;
        EXPECT_EQ(text.find("Ava"), std::string::npos) << text;
    }
    EXPECT_FALSE(board->W2Processed);
    EXPECT_FALSE(ui.busy);
    for (const char* t : {"MMREF-RA", "MMREF-RE", "MMREF-RW", "MMREF-RT", "MMREF-RF"})
        EXPECT_EQ(db::scalar(db, std::string("SELECT count(*) FROM [") + t + "]").asInt(), 0) << t;

    // With the payroll corrected the Process goes through.
    db::execSql(db, "DELETE FROM QBPayroll WHERE EmpId = 23 AND Amt IN (-150, 300)");
    board->btnProcess.enabled = true;
    board->btnProcessClick();
    EXPECT_TRUE(board->W2Processed);
}

}  // namespace
}  // namespace taxloom::test
