// The quarterly UI computation on a small hand-computed employer.
#include <gtest/gtest.h>

#include "PayrollFixture.h"
#include "mainwindow/ProcessDrivers.h"
#include "mainwindow/QuarterOfBoard.h"

namespace taxloom::testing {
namespace {

// Washington (report 48, standard wage class), second quarter of 2021,
// wage base 7,000, rate 2.75 %.
//  1 O'Brien-Smith: 5,000 in Q1, 3,000 in Q2: crosses the base inside Q2.
//  2 Zeller: 8,000 in Q1 (crossed there), 1,900 + 100 tips in Q2.
//  3 Adams: exactly 7,000 in Q2 from five lines.
//  4 Moss: state withholding only.
//  5 Baker: paid in May only (1,300.06 less a fringe reversal of 100).
class StandardQuarter : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        employee(1, "J.R.", "O'Brien-Smith", "111-11-1111", "Quincy");
        employee(2, "Ann", "Zeller", "222-22-2222");
        employee(3, "Bea", "Adams", "333-33-3333");
        employee(4, "Cal", "Moss", "444-44-4444");
        employee(5, "Dee", "Baker", "555-55-5555");
        wages(1, "2021-01-15", "WA", "2000");
        wages(1, "2021-02-15", "WA", "1500");
        wages(1, "2021-03-15", "WA", "1500");
        for (const char* d : {"2021-04-15", "2021-05-14", "2021-06-15"}) {
            wages(1, d, "WA", "1000");
            line(1, d, "WA Withholding", "SWH", "State Withholding Tax", "WA", "-50");
        }
        wages(1, "2021-05-14", "OR", "500");  // another state's wages
        wages(2, "2021-01-15", "WA", "8000");
        wages(2, "2021-04-15", "WA", "1000");
        wages(2, "2021-05-14", "WA", "900");
        line(2, "2021-05-14", "Tips", "Reported Tips", "Addition", "WA", "100");
        wages(3, "2021-04-15", "WA", "1572.37");
        wages(3, "2021-04-30", "WA", "1954.73");
        wages(3, "2021-05-14", "WA", "934.45");
        wages(3, "2021-05-28", "WA", "1501.65");
        wages(3, "2021-06-15", "WA", "1036.80");
        line(4, "2021-04-15", "WA Withholding", "SWH", "State Withholding Tax", "WA", "-30");
        wages(5, "2021-05-14", "WA", "1300.06");
        line(5, "2021-05-14", "Fringe", "Fringe Benefits", "Addition", "WA", "-100");
        chooseState(48, "WA", 2, ".0275", "7,000");
    }

    Currency uitr(int id, const std::string& column) {
        return money("SELECT " + column + " FROM UITR WHERE Id = ?", {id});
    }
    db::Value page2(int id, const std::string& column) {
        return value("SELECT " + column + " FROM Page2 WHERE Id = ?", {id});
    }
};

TEST_F(StandardQuarter, WagesAndExcessOfEveryQuarterUpToTheChosenOne) {
    CalcUnempWages(*board);
    struct Expect {
        int id;
        const char *amt1, *excess1, *amt2, *excess2;
    };
    for (const auto& e : std::vector<Expect>{{1, "5000", "0", "3000", "1000"},
                                             {2, "8000", "1000", "2000", "2000"},
                                             {3, "0", "0", "7000", "0"},
                                             {4, "0", "0", "0", "0"},
                                             {5, "0", "0", "1200.06", "0"}}) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(uitr(e.id, "Amt1"), M(e.amt1));
        EXPECT_EQ(uitr(e.id, "Excess1"), M(e.excess1));
        EXPECT_EQ(uitr(e.id, "Amt2"), M(e.amt2));
        EXPECT_EQ(uitr(e.id, "Excess2"), M(e.excess2));
        // Quarters after the chosen one stay 0.
        EXPECT_EQ(uitr(e.id, "Amt3"), Currency());
        EXPECT_EQ(uitr(e.id, "Excess4"), Currency());
        EXPECT_EQ(value("SELECT Weeks FROM UITR WHERE Id = ?", {e.id}).asString(), "0");
    }
    EXPECT_EQ(value("SELECT MI FROM UITR WHERE Id = 1").asString(), "Quinc");
}

TEST_F(StandardQuarter, QuarterTotalsAndContributionRoundHalfToEven) {
    CalcUnempWages(*board);
    const auto& t = board->qtr;
    EXPECT_EQ(t.QtrWagesTotal, M("13200.06"));
    EXPECT_EQ(t.QtrExcessTotal, M("3000"));
    EXPECT_EQ(t.QtrTaxableTotal, M("10200.06"));
    // 10,200.06 x 0.0275 = 280.50165: half to even at four decimals.
    EXPECT_EQ(t.QtrContribution, M("280.5016"));
    EXPECT_EQ(t.UIWageBase, M("7000"));
    EXPECT_EQ(t.QtrWithholdingTotal, M("-150"));
    EXPECT_EQ(t.Page2Count, 4);
    EXPECT_EQ(money("SELECT Wage1 FROM UITRTotal"), M("13000"));
    EXPECT_EQ(money("SELECT Excess1 FROM UITRTotal"), M("1000"));
    EXPECT_EQ(money("SELECT TTLWage FROM UITRTotal"), M("26200.06"));
    EXPECT_EQ(money("SELECT TTLExcess FROM UITRTotal"), M("4000"));
    EXPECT_EQ(board->employer.EmployerLegalName, "Acme Inc");
}

TEST_F(StandardQuarter, Page2LinesCleanedSplitAndNumberedInSortOrder) {
    CalcUnempWages(*board);
    EXPECT_TRUE(page2(4, "Id").isNull()) << "no wages in the quarter, no line";
    EXPECT_EQ(page2(1, "SSN").asString(), "111111111");
    EXPECT_EQ(page2(1, "LastName").asString(), "OBrienSmith");
    EXPECT_EQ(page2(1, "FirstName").asString(), "JR");
    EXPECT_EQ(page2(1, "MI").asString(), "Q");
    EXPECT_EQ(page2(1, "Dollar").asInt(), 3000);
    EXPECT_EQ(page2(1, "ExcessDol").asInt(), 1000);
    EXPECT_EQ(page2(5, "Dollar").asInt(), 1200);
    EXPECT_EQ(page2(5, "Cent").asInt(), 6);
    EXPECT_EQ(page2(5, "ExcessDol").asInt(), 0);
    EXPECT_EQ(page2(5, "ExcessCnt").asInt(), 0);
    // Withholding and tips of the quarter go to their own employee only.
    EXPECT_EQ(page2(1, "WithHold").asCurrency(), M("-150"));
    EXPECT_TRUE(page2(2, "WithHold").isNull());
    EXPECT_EQ(page2(2, "TipWage").asCurrency(), M("100"));
    EXPECT_TRUE(page2(1, "TipWage").isNull());
    // Last name, first name: Adams, Baker, OBrienSmith, Zeller.
    EXPECT_EQ(page2(3, "RecNo").asInt(), 1);
    EXPECT_EQ(page2(5, "RecNo").asInt(), 2);
    EXPECT_EQ(page2(1, "RecNo").asInt(), 3);
    EXPECT_EQ(page2(2, "RecNo").asInt(), 4);

    board->mnuSSNClick();
    CalcUnempWages(*board);
    EXPECT_EQ(page2(1, "RecNo").asInt(), 1);
    EXPECT_EQ(page2(2, "RecNo").asInt(), 2);
    EXPECT_EQ(page2(3, "RecNo").asInt(), 3);
    EXPECT_EQ(page2(5, "RecNo").asInt(), 4);
}

TEST_F(StandardQuarter, MonthCountsAndMarks) {
    CalcUnempWages(*board);
    EXPECT_EQ(board->txtMo1.text, "3");  // April: 1, 2, 3 (4 has only withholding)
    EXPECT_EQ(board->txtMo2.text, "4");  // May: 1, 2, 3, 5
    EXPECT_EQ(board->txtMo3.text, "2");  // June: 1, 3
    EXPECT_EQ(value("SELECT group_concat(Id) FROM (SELECT Id FROM UITR WHERE Mo1 = 1 ORDER BY Id)").asString(),
              "1,2,3");
    EXPECT_EQ(value("SELECT group_concat(Id) FROM (SELECT Id FROM UITR WHERE Mo2 = 1 ORDER BY Id)").asString(),
              "1,2,3,5");
    EXPECT_EQ(value("SELECT group_concat(Id) FROM (SELECT Id FROM UITR WHERE Mo3 = 1 ORDER BY Id)").asString(), "1,3");
}

TEST_F(StandardQuarter, TypedMonthCountsAreKeptByOneProcessOnly) {
    board->txtMo1.text = "9";
    board->MonthCountsEdited = true;
    CalcUnempWages(*board);
    EXPECT_EQ(board->txtMo1.text, "9");
    EXPECT_FALSE(board->MonthCountsEdited);
    EXPECT_EQ(value("SELECT count(*) FROM UITR WHERE Mo1 + Mo2 + Mo3 > 0").asInt(), 0);
    CalcUnempWages(*board);
    EXPECT_EQ(board->txtMo1.text, "3");
}

TEST_F(StandardQuarter, IgnoreStateCountsEveryStatesWagesOnly) {
    board->chkIgnore.checked = true;
    CalcUnempWages(*board);
    EXPECT_EQ(uitr(1, "Amt2"), M("3500"));
    EXPECT_EQ(uitr(1, "Excess2"), M("1500"));
    // Withholding and the counts stay with the chosen state.
    EXPECT_EQ(board->qtr.QtrWithholdingTotal, M("-150"));
    EXPECT_EQ(board->txtMo2.text, "4");
}

TEST_F(StandardQuarter, ExcessOfLaterQuartersFollowsThePreviousQuarter) {
    // 2 had excess in Q2 and a negative Q3: that is excess too. His running
    // total stays far above the base, so his Q4 wages are excess as a whole:
    // a negative quarter never makes later wages taxable again.
    wages(2, "2021-08-13", "WA", "-200");
    wages(2, "2021-11-15", "WA", "300");
    wages(3, "2021-07-15", "WA", "0.01");  // 7,000.01 in the year: 0.01 over
    // Running totals of exactly 7,000 whose binary sums would be a hair
    // above (6) or below (7) the base.
    employee(6, "Eve", "Fox", "666-66-6666");
    employee(7, "Gus", "Hart", "777-77-7777");
    wages(6, "2021-02-15", "WA", "152.26");
    wages(6, "2021-05-14", "WA", "5532.60");
    wages(6, "2021-08-13", "WA", "1315.14");
    wages(6, "2021-11-15", "WA", "100");
    wages(7, "2021-02-15", "WA", "2567.41");
    wages(7, "2021-05-14", "WA", "3841.81");
    wages(7, "2021-08-13", "WA", "590.78");
    wages(7, "2021-11-15", "WA", "100");
    board->cboQtr.itemIndex = 3;
    CalcUnempWages(*board);
    EXPECT_EQ(value("SELECT Excess3 FROM UITR WHERE Id = 6").asDouble(), 0.0);
    EXPECT_EQ(value("SELECT Excess4 FROM UITR WHERE Id = 6").asDouble(), 100.0);
    EXPECT_EQ(value("SELECT Excess3 FROM UITR WHERE Id = 7").asDouble(), 0.0);
    EXPECT_EQ(value("SELECT Excess4 FROM UITR WHERE Id = 7").asDouble(), 100.0);
    EXPECT_EQ(uitr(2, "Excess3"), M("-200"));
    EXPECT_EQ(uitr(2, "Amt4"), M("300"));
    EXPECT_EQ(uitr(2, "Excess4"), M("300"));
    EXPECT_EQ(uitr(3, "Excess3"), M("0.01"));
    EXPECT_EQ(board->qtr.QtrWagesTotal, M("500"));
    EXPECT_EQ(board->qtr.QtrExcessTotal, M("500"));
    EXPECT_EQ(board->qtr.QtrTaxableTotal, Currency());
}

TEST_F(StandardQuarter, ANegativeQuarterBelowTheBaseLeavesLaterWagesTaxable) {
    // 8: 7,500 in Q1 (500 over); a reversal of 1,000 in Q2 takes the running
    // total back to 6,500, below the base; with Q3's 800 it is 7,300, so
    // Q3's excess is the 300 above the base.
    employee(8, "Ida", "Lamb", "888-88-8888");
    wages(8, "2021-02-15", "WA", "7500");
    wages(8, "2021-05-14", "WA", "-1000");
    wages(8, "2021-08-13", "WA", "800");
    board->cboQtr.itemIndex = 2;
    CalcUnempWages(*board);
    EXPECT_EQ(uitr(8, "Excess1"), M("500"));
    EXPECT_EQ(uitr(8, "Excess2"), M("-1000"));
    EXPECT_EQ(uitr(8, "Excess3"), M("300"));
}

TEST_F(StandardQuarter, WageBaseBelowOneDollarMakesEveryWageExcess) {
    board->txtExcess.text = "0.50";
    CalcUnempWages(*board);
    EXPECT_EQ(board->qtr.UIWageBase, Currency());
    EXPECT_EQ(board->qtr.QtrExcessTotal, M("13200.06"));
    EXPECT_EQ(board->qtr.QtrContribution, Currency());
}

TEST_F(StandardQuarter, ARateThatIsNoNumberChangesNothing) {
    CalcUnempWages(*board);
    const auto before = board->qtr;
    board->txtRate.text = "2.75%x";
    EXPECT_THROW(CalcUnempWages(*board), ConversionError);
    board->txtRate.text = ".0275";
    board->txtExcess.text = "seven";
    EXPECT_THROW(CalcUnempWages(*board), ConversionError);
    EXPECT_EQ(board->qtr.QtrContribution, before.QtrContribution);
    EXPECT_EQ(value("SELECT count(*) FROM Page2").asInt(), 4);
}

TEST_F(StandardQuarter, WithholdingStoredByTheEditorReplacesTheImportedOne) {
    CalcUnempWages(*board);
    db::execSql(db, "UPDATE UITR SET WithHold = -20 WHERE Id = 2");
    BuildPage2(*board, 2);
    EXPECT_EQ(page2(2, "WithHold").asCurrency(), M("-20"));
    EXPECT_EQ(page2(1, "WithHold").asCurrency(), M("-150"));
    EXPECT_EQ(board->qtr.QtrWithholdingTotal, M("-170"));
}

TEST_F(StandardQuarter, ASecondProcessGivesTheSameFigures) {
    auto snapshot = [&] {
        return value(
                   "SELECT group_concat(x, '|') FROM (SELECT Id || ':' || money_text(Amt1,4) || ',' || "
                   "money_text(Amt2,4)"
                   " || ',' || money_text(Excess1,4) || ',' || money_text(Excess2,4) AS x FROM UITR ORDER BY Id)")
                   .asString() +
               value(
                   "SELECT group_concat(x, '|') FROM (SELECT RecNo || ':' || Id || ',' || money_text(Amt,4) || ','"
                   " || ifnull(money_text(WithHold,4),'') AS x FROM Page2 ORDER BY RecNo)")
                   .asString();
    };
    ProcessUnemployment(*board);
    ASSERT_FALSE(board->UnempProcessFailed);
    const auto first = snapshot();
    const auto totals = board->qtr;
    const auto payroll = value("SELECT group_concat(Amt) FROM QBPayroll").asString();
    ProcessUnemployment(*board);
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(board->qtr.QtrWagesTotal, totals.QtrWagesTotal);
    EXPECT_EQ(board->qtr.QtrContribution, totals.QtrContribution);
    EXPECT_EQ(value("SELECT group_concat(Amt) FROM QBPayroll").asString(), payroll)
        << "the imported payroll lines stay as imported";
    EXPECT_EQ(uitr(5, "Amt2"), M("1200.06"));
}

// The wages of the quarters before the chosen one are kept from the run
// that worked them out, for as long as the payroll lines stay as they were.
TEST_F(StandardQuarter, TheWagesOfEarlierQuartersFollowEveryChangeOfTheLines) {
    CalcUnempWages(*board);
    ASSERT_EQ(uitr(1, "Amt1"), M("5000"));
    struct Change {
        const char* sql;
        int employee;
        const char* amt1;
    };
    const Change changes[] = {
        {"UPDATE QBPayroll SET Amt = 2500 WHERE EmpId = 1 AND TrxDt = '2021-01-15'", 1, "5500"},
        {"DELETE FROM QBPayroll WHERE EmpId = 2 AND TrxDt = '2021-01-15'", 2, "0"},
        {"INSERT INTO QBPayroll (EmpId, TrxDt, PayrollItem, TaxTrack, ItemType, State, W2State, Amt)\n"
         "VALUES (3, '2021-03-31', 'Salary', 'Compensation', 'Salary', 'WA', 'WA', 12.5)",
         3, "12.5"},
    };
    for (const auto& c : changes) {
        db::execSql(db, c.sql);
        CalcUnempWages(*board);
        EXPECT_EQ(uitr(c.employee, "Amt1"), M(c.amt1)) << c.sql;
    }
    // Lines changed and put back by a rollback, the wages worked out in
    // between included.
    {
        db::Database::Transaction tx(db);
        db::execSql(db, "UPDATE QBPayroll SET Amt = 1 WHERE EmpId = 1 AND TrxDt = '2021-02-15'");
        CalcUnempWages(*board);
        EXPECT_EQ(uitr(1, "Amt1"), M("4001"));
    }
    CalcUnempWages(*board);
    EXPECT_EQ(uitr(1, "Amt1"), M("5500"));
    // The other wage class of the same quarter is not taken for it.
    board->chkIgnore.checked = true;
    CalcUnempWages(*board);
    EXPECT_EQ(uitr(1, "Amt2"), M("3500")) << "Oregon's wages count too";
}

// The detail lines' withholding and tips and the monthly counts are taken
// from one grouped pass over the state's lines of the quarter; each must
// equal the statement of its own that reads only its lines.
TEST_F(StandardQuarter, OnePassOverTheQuarterGivesWhatEachStatementOfItsOwnGives) {
    // Lines that group or sum unusually: wages that net to 0, a month that nets to 0, a
    // withholding reversal, tips of an employee with no wages, lines of no
    // employee, an amount left empty, another state's withholding and a
    // line just outside the quarter.
    line(3, "2021-06-30", "WA Withholding", "SWH", "State Withholding Tax", "WA", "-40");
    line(3, "2021-06-30", "WA Withholding", "SWH", "State Withholding Tax", "WA", "40");
    line(4, "2021-06-01", "Tips", "Reported Tips", "Addition", "WA", "25.5");
    line(4, "2021-06-01", "Tips", "Reported Tips", "Addition", "WA", "-25.5");
    wages(5, "2021-04-10", "WA", "300");
    wages(5, "2021-04-20", "WA", "-300");
    line(1, "2021-06-15", "OR Withholding", "SWH", "State Withholding Tax", "OR", "-9");
    wages(2, "2021-07-01", "WA", "77");
    // A date after the 31st of May that is not yet June, and a tax
    // tracking written in another case.
    wages(4, "2021-05-31 ", "WA", "10");
    line(1, "2021-06-11", "Tips", "reported tips", "Addition", "WA", "7");
    db::execSql(db,
                "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, Amt)\n"
                "VALUES (NULL, '', '2021-05-03', 'Salary', 'Compensation', 'Salary', 'WA', 15),\n"
                "       (NULL, '', '2021-05-03', 'WA Withholding', 'SWH', 'State Withholding Tax', 'WA', -1),\n"
                "       (2, '', '2021-06-11', 'Salary', 'Compensation', 'Salary', 'WA', NULL)");
    auto text = [&](const std::string& sql, std::vector<db::Value> params = {}) {
        return value("SELECT ifnull(group_concat(x, '|'), '') FROM (" + sql + ")", std::move(params)).asString();
    };
    auto sameAsTheirOwnStatements = [&] {
        CalcUnempWages(*board);
        // The wages of the quarter, as the wage statement gives them.
        const std::string taken =
            text("SELECT Id || ':' || money_text(Amt2, 4) AS x FROM UITR WHERE Amt2 <> 0 ORDER BY Id");
        db::execSql(db, "DELETE FROM UITRQtr");
        const BoundStatement wageStatement = UIGrossWageSQL(QuarterRequestOf(*board), "4/1/2021", "6/30/2021", 48);
        db::execSql(db, wageStatement.sql, wageStatement.params);
        EXPECT_EQ(taken, text("SELECT Id || ':' || money_text(Amount, 4) AS x FROM UITRQtr\n"
                              "WHERE Id IN (SELECT Id FROM UITR) AND Amount <> 0 ORDER BY Id"));
        const std::vector<db::Value> quarter = {"WA", "2021-04-01", "2021-06-30"};
        EXPECT_EQ(
            text("SELECT Id || ':' || money_text(WithHold, 4) AS x FROM Page2 WHERE WithHold IS NOT NULL ORDER BY Id"),
            text("SELECT p.Id || ':' || ifnull(money_text(sum(q.Amt), 4), '-') AS x\n"
                 "FROM Page2 AS p JOIN QBPayroll AS q ON q.EmpId = p.Id\n"
                 "WHERE q.ItemType = 'State Withholding Tax' AND q.State = ? AND q.TrxDt BETWEEN ? AND ?\n"
                 "GROUP BY p.Id ORDER BY p.Id",
                 quarter));
        EXPECT_EQ(
            text("SELECT Id || ':' || money_text(TipWage, 4) AS x FROM Page2 WHERE TipWage IS NOT NULL ORDER BY Id"),
            text("SELECT p.Id || ':' || money_text(sum(q.Amt), 4) AS x\n"
                 "FROM Page2 AS p JOIN QBPayroll AS q ON q.EmpId = p.Id\n"
                 "WHERE q.TaxTrack = 'Reported Tips' AND q.State = ? AND q.TrxDt BETWEEN ? AND ?\n"
                 "GROUP BY p.Id ORDER BY p.Id",
                 quarter));
        const char* months[][3] = {{"Mo1", "2021-04-01", "2021-04-30"},
                                   {"Mo2", "2021-05-01", "2021-05-31"},
                                   {"Mo3", "2021-06-01", "2021-06-30"}};
        const std::string counted[] = {board->txtMo1.text, board->txtMo2.text, board->txtMo3.text};
        for (int k = 0; k < 3; ++k) {
            const std::string paid =
                "SELECT EmpId FROM QBPayroll WHERE State = 'WA' AND TrxDt BETWEEN ? AND ?\n"
                "GROUP BY EmpId HAVING sum(Amt) > 0";
            const std::vector<db::Value> month = {months[k][1], months[k][2]};
            EXPECT_EQ(counted[k], std::to_string(value("SELECT count(*) FROM (" + paid + ")", month).asInt()))
                << months[k][0];
            EXPECT_EQ(text(std::string("SELECT Id AS x FROM UITR WHERE ") + months[k][0] + " = 1 ORDER BY Id"),
                      text("SELECT EmpId AS x FROM (" + paid + ") WHERE EmpId IN (SELECT Id FROM UITR) ORDER BY EmpId",
                           month))
                << months[k][0];
        }
        return std::vector<std::string>(std::begin(counted), std::end(counted));
    };
    // The counts of May and June, with the line of no employee paid in May.
    auto counted = sameAsTheirOwnStatements();
    EXPECT_EQ(counted[1], "5");
    EXPECT_EQ(counted[2], "2");
    // A key that is no whole number is grouped as the statements group it.
    db::execSql(db,
                "INSERT INTO QBPayroll (EmpId, EmpName, TrxDt, PayrollItem, TaxTrack, ItemType, State, Amt)\n"
                "VALUES ('x', '', '2021-05-03', 'Salary', 'Compensation', 'Salary', 'WA', 5)");
    counted = sameAsTheirOwnStatements();
    EXPECT_EQ(counted[1], "6");
    EXPECT_EQ(counted[2], "2");
    EXPECT_EQ(value("SELECT count(*) FROM memory.sqlite_master WHERE name = 'stateLines'").asInt(), 0);
}

TEST_F(StandardQuarter, LeapYearFebruaryEndsOnThe29th) {
    wages(5, "2024-02-29", "WA", "10");
    wages(4, "2024-03-01", "WA", "10");
    EXPECT_EQ(CountPaidInMonth(db, "WA", 2024, 2), 1);
    EXPECT_EQ(CountPaidInMonth(db, "WA", 2024, 3), 1);
}

TEST_F(StandardQuarter, FillUitrMonthsKeepsMarksOfEmployeesWithoutLines) {
    CalcUnempWages(*board);
    db::execSql(db, "UPDATE UITR SET Mo1 = 1 WHERE Id = 4");
    db::execSql(db, "UPDATE UITR SET Mo3 = 1 WHERE Id = 2");
    FillUitrMonths(db, 2021, "Amt2", "WA");
    EXPECT_EQ(value("SELECT Mo1 FROM UITR WHERE Id = 4").asInt(), 1);
    EXPECT_EQ(value("SELECT Mo2 FROM UITR WHERE Id = 5").asInt(), 1);
    // Nobody is paid in the third quarter: each month clears its mark.
    FillUitrMonths(db, 2021, "Amt3", "WA");
    EXPECT_EQ(value("SELECT count(*) FROM UITR WHERE Mo1 + Mo2 + Mo3 > 0").asInt(), 0);
}

// ---- Wage classes and the state columns ------------------------------------

class StateColumns : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        employee(1, "Amy", "Ross", "111-11-1111");
        employee(2, "Bob", "Hale", "222-22-2222");
    }
};

TEST_F(StateColumns, NewYorkSubtractsSCorpPremiumsAndKeepsBothRows) {
    // 1: wages 500 and a premium line of -500: both rows are 500 and both count.
    wages(1, "2021-10-15", "NY", "500");
    line(1, "2021-10-15", "SCorp Med", "SCorp Pd Med Premium", "Addition", "NY", "-500");
    // 2: wages and premiums of equal amounts: no UI wages.
    wages(2, "2021-10-15", "NY", "1000");
    line(2, "2021-10-15", "SCorp Med", "SCorp Pd Med Premium", "Addition", "NY", "1000");
    chooseState(35, "NY", 4, ".041", "11800");
    CalcUnempWages(*board);
    EXPECT_EQ(money("SELECT Amt4 FROM UITR WHERE Id = 1"), M("1000"));
    EXPECT_EQ(money("SELECT Amt4 FROM UITR WHERE Id = 2"), Currency());
    EXPECT_EQ(board->qtr.Page2Count, 1);
    EXPECT_FALSE(db.tableExists("memory.sub"));
}

TEST_F(StateColumns, NewYorkFourthQuarterProcessBuildsTheWholeYearsStateWages) {
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId)\n"
                "VALUES ('NY Withholding', 'State Withholding Tax', 'NY', 'SWH', '12-34567')");
    for (const char* d : {"2021-03-15", "2021-10-15"}) {
        wages(1, d, "NY", "2000");
        line(1, d, "NY Withholding", "SWH", "State Withholding Tax", "NY", "-80");
    }
    line(1, "2021-10-15", "SCorp Med", "SCorp Pd Med Premium", "Addition", "NY", "-250");
    chooseState(35, "NY", 4, ".041", "11800");
    ProcessUnemployment(*board);
    ASSERT_FALSE(board->UnempProcessFailed);
    EXPECT_EQ(board->qtr.QtrWagesTotal, M("2250"));
    EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 1 AND State = 'NY'"), M("4250"));
    EXPECT_EQ(money("SELECT IncomeTax FROM [W2-RS] WHERE EmpKey = 1"), M("160"));
    // The third quarter builds the quarter only.
    wages(1, "2021-08-16", "NY", "500");
    line(1, "2021-08-16", "NY Withholding", "SWH", "State Withholding Tax", "NY", "-20");
    chooseState(35, "NY", 3, ".041", "11800");
    ProcessUnemployment(*board);
    ASSERT_FALSE(board->UnempProcessFailed);
    EXPECT_EQ(value("SELECT count(*) FROM [W2-RS]").asInt(), 1);
    EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 1"), M("500"));
    // A second fourth-quarter Process gives the same quarter wages: the
    // premium line keeps its sign.
    chooseState(35, "NY", 4, ".041", "11800");
    ProcessUnemployment(*board);
    EXPECT_EQ(board->qtr.QtrWagesTotal, M("2250"));
    EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 1 AND State = 'NY'"), M("4750"));

    // New York's fourth quarter reports the year's wages: a year whose
    // fourth quarter paid nothing in New York is still processed.
    db::execSql(db, "DELETE FROM QBPayroll WHERE TrxDt >= '2021-10-01'");
    ui.messages.clear();
    ProcessUnemployment(*board);
    EXPECT_FALSE(board->UnempProcessFailed) << ui.messages.front().text;
    EXPECT_EQ(money("SELECT TaxWages FROM [W2-RS] WHERE EmpKey = 1 AND State = 'NY'"), M("2500"));
}

TEST_F(StateColumns, ColoradoWageClassAndSeasonalMark) {
    wages(1, "2021-04-15", "CO", "1000");
    line(1, "2021-04-15", "HSA", "HSA Emp. (Pretax)", "Deduction", "CO", "-100");
    line(1, "2021-04-15", "401k", "401(k)", "Deduction", "CO", "-50");  // not in Colorado's class
    chooseState(6, "CO", 2, ".017", "13600");
    AddParamRow(board->veRpt, "Seasonal Wages", "Yes", "YesNo");
    CalcUnempWages(*board);
    EXPECT_EQ(money("SELECT Amt2 FROM UITR WHERE Id = 1"), M("900"));
    EXPECT_EQ(value("SELECT Gfield FROM UITR WHERE Id = 1").asInt(), 1);
    EXPECT_EQ(value("SELECT Gfield FROM Page2 WHERE Id = 1").asInt(), 1);
    board->veRpt.setValue("Seasonal Wages", "No");
    CalcUnempWages(*board);
    EXPECT_EQ(value("SELECT Gfield FROM UITR WHERE Id = 1").asInt(), 0);
    EXPECT_EQ(value("SELECT Gfield FROM Page2 WHERE Id = 1").asInt(), 0);
}

TEST_F(StateColumns, MinnesotaAndOregonWeeksHoldTheHoursOfTheLatestHourlyLine) {
    for (auto [report, state] : {std::pair{24, "MN"}, std::pair{38, "OR"}}) {
        SCOPED_TRACE(state);
        db::execSql(db, "DELETE FROM QBPayroll");
        line(1, "2021-04-15", "Hourly", "Compensation", "Hourly Wage", state, "800", "", "40");
        line(1, "2021-06-15", "Hourly", "Compensation", "Hourly Wage", state, "750", "", "37.5");
        wages(2, "2021-04-15", state, "900");
        chooseState(report, state, 2, ".01", "40000");
        CalcUnempWages(*board);
        EXPECT_EQ(value("SELECT Weeks FROM UITR WHERE Id = 1").asString(), "37.5");
        EXPECT_EQ(value("SELECT Weeks FROM UITR WHERE Id = 2").asString(), "0");
        EXPECT_EQ(value("SELECT Weeks FROM Page2 WHERE Id = 1").asString(), "37.5");
    }
}

TEST_F(StateColumns, RhodeIslandHoursAndWeeksWorked) {
    line(1, "2021-04-15", "Hourly", "Compensation", "Hourly Wage", "RI", "800", "", "40");
    wages(2, "2021-04-15", "RI", "900");
    chooseState(40, "RI", 2, ".0099", "24600");
    AddParamRow(board->veRpt, "Weeks Worked", "13");
    CalcUnempWages(*board);
    EXPECT_EQ(money("SELECT Hours FROM UITR WHERE Id = 1"), M("40"));
    EXPECT_TRUE(value("SELECT Hours FROM UITR WHERE Id = 2").isNull());
    EXPECT_EQ(value("SELECT Weeks FROM UITR WHERE Id = 2").asString(), "13");
    EXPECT_EQ(money("SELECT Hours FROM Page2 WHERE Id = 1"), M("40"));
}

TEST_F(StateColumns, TypedParameterValuesAreStoredAsTyped) {
    // A quote or SQL in a typed value is data, never part of a statement.
    const std::vector<std::tuple<int, const char*, const char*, const char*>> cases = {
        {33, "NM", "Workers Compensation Fee", "O'Neil'; --"},
        {39, "PA", "Credit Weeks", "13' OR '1'='1"},
        {36, "OH", "Credit Weeks", "12"},
    };
    for (const auto& [report, state, caption, typed] : cases) {
        SCOPED_TRACE(state);
        db::execSql(db, "DELETE FROM QBPayroll");
        wages(1, "2021-04-15", state, "900");
        chooseState(report, state, 2, ".01", "10000");
        board->veRpt.clear();
        AddParamRow(board->veRpt, caption, typed);
        CalcUnempWages(*board);
        EXPECT_EQ(value("SELECT Weeks FROM UITR WHERE Id = 2").asString(), typed);
        EXPECT_EQ(value("SELECT Weeks FROM Page2 WHERE Id = 1").asString(), typed);
    }
}

TEST_F(StateColumns, WageClassesByReportNumber) {
    // One line of each type that some class counts; each class sums its own.
    const std::vector<std::pair<const char*, const char*>> lines = {
        {"Compensation", "1000"},
        {"Reported Tips", "100"},
        {"Fringe Benefits", "10"},
        {"Dependent Care FSA", "-1"},
        {"Med Care Flex Spend", "-2"},
        {"Premium Only/125", "-4"},
        {"403(b)", "-8"},
        {"401(k)", "-16"},
        {"HSA Emp. (Pretax)", "-32"},
        {"SIMPLE IRA", "-64"},
    };
    for (const auto& [track, amount] : lines) line(1, "2021-04-15", track, track, "x", "XX", amount);
    const std::vector<std::tuple<int, const char*>> cases = {
        {2, "1110"},   // basic
        {4, "1106"},   // Arizona
        {5, "1085"},   // California
        {6, "1071"},   // Colorado
        {26, "1008"},  // Mississippi
        {34, "1107"},  // Nevada
        {48, "1103"},  // standard
    };
    for (const auto& [report, expected] : cases) {
        SCOPED_TRACE(report);
        chooseState(report, "XX", 2, ".01", "99999");
        CalcUnempWages(*board);
        EXPECT_EQ(money("SELECT Amt2 FROM UITR WHERE Id = 1"), M(expected));
    }
}

}  // namespace
}  // namespace taxloom::testing
