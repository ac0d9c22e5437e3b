// RT, RU and RF records: counts and totals checked against the RW and RO
// records themselves, at the positions of the published rules.
#include "Efw2Fixture.h"
#include "efw2file/Efw2FileCheck.h"

namespace taxloom::test {
namespace {

class Totals : public Efw2Test {
protected:
    void addEmployees(int n) {
        for (int k = 1; k <= n; ++k) {
            addEmployee(k, "100-00-" + std::to_string(1000 + k), "First" + std::to_string(k), "", "Last", "1 Road", "",
                        "York", "PA", "17401");
            // Amounts with half cents and four decimals, as rate products leave
            // them: each record rounds, and the totals must add the rounded cents.
            std::string c = std::to_string(k);
            addW2RW(k, {{"FedWages", c + "000.005"},
                        {"FedTax", c + "00.0049"},
                        {"SSWages", c + "000.005"},
                        {"SSTax", "62.0062"},
                        {"McareWages", c + "000.005"},
                        {"McareTax", "14.505"},
                        {"SSTips", "1.115"},
                        {"DepCare", "100"},
                        {"k401", "33.335"},
                        {"b403", "1"},
                        {"k408", "2"},
                        {"b457", "3"},
                        {"c501", "4"},
                        {"Sec457", "5"},
                        {"HealthSavings", "6.665"},
                        {"NQPD", "7"},
                        {"TermLife", "8.885"},
                        {"Roth401k", "9"},
                        {"Roth403b", "10"},
                        {"HealthCoverage", "1234.565"},
                        {"SmallEmpHealth", "11.11"}});
        }
    }
};

TEST_F(Totals, TotalRecordAddsUpItsWageRecords) {
    addEmployees(37);
    // A W-2 row whose employee is gone gives no RW record, so no total either.
    addW2RW(99, {{"FedWages", "5000"}});
    Efw2Context c = ctx();
    FillMMREFRW(c);
    FillMMREFRT(c, "Social Security");
    FillMMREFRF(c, "Social Security");
    auto rw = records(db, "MMREF-RW");
    auto rt = records(db, "MMREF-RT");
    auto rf = records(db, "MMREF-RF");
    ASSERT_EQ(rw.size(), 37u);
    ASSERT_EQ(rt.size(), 1u);
    ASSERT_EQ(rf.size(), 1u);
    const Record& t = rt[0];
    EXPECT_EQ(t.text.size(), 512u);
    EXPECT_EQ(t.at(1, 2), "RT");
    EXPECT_EQ(t.at(3, 9), "0000037");
    for (const auto& p : rtRwPairs()) {
        long long sum = 0;
        for (const auto& w : rw) sum += w.number(p.detailFrom, p.detailFrom + 10);
        EXPECT_EQ(t.number(p.totalFrom, p.totalFrom + 14), sum) << p.name;
    }
    // The half cents of 37 records: 37 x 0.01 more than the exact sum rounded.
    long long wages = 0;
    for (int k = 1; k <= 37; ++k) wages += k * 100000 + 1;
    EXPECT_EQ(t.number(10, 24), wages);
    EXPECT_EQ(t.at(115, 129), blanks(15));
    EXPECT_EQ(t.at(220, 234), blanks(15));
    EXPECT_EQ(t.at(325, 339), zeros(15));
    EXPECT_EQ(t.at(415, 512), blanks(98));

    const Record& f = rf[0];
    EXPECT_EQ(f.text.size(), 512u);
    EXPECT_EQ(f.at(1, 2), "RF");
    EXPECT_EQ(f.at(3, 7), blanks(5));
    EXPECT_EQ(f.at(8, 16), "000000037");
    EXPECT_EQ(f.at(17, 512), blanks(496));
}

TEST_F(Totals, EmptyWageTableGivesZeroTotals) {
    Efw2Context c = ctx();
    FillMMREFRW(c);
    FillMMREFRT(c, "Social Security");
    FillMMREFRF(c, "Social Security");
    const Record t = records(db, "MMREF-RT").at(0);
    EXPECT_EQ(t.at(3, 9), zeros(7));
    for (const auto& p : rtRwPairs()) EXPECT_EQ(t.at(p.totalFrom, p.totalFrom + 14), zeros(15)) << p.name;
    EXPECT_EQ(records(db, "MMREF-RF").at(0).at(8, 16), zeros(9));
}

TEST_F(Totals, OptionalTotalsAddUpTheirOptionalRecords) {
    addEmployees(3);
    addW2RO(1, "10.005", "1", "2", "3", "4", "5");
    addW2RO(2, "20.005", "0", "0.015", "0", "0", "7.77");
    addW2RO(3, "0", "0", "0", "0", "0", "0");
    Efw2Context c = ctx();
    FillMMREFRO(c);
    FillMMREFRU(c);
    auto ro = records(db, "MMREF-RO");
    auto ru = records(db, "MMREF-RU");
    ASSERT_EQ(ro.size(), 3u);
    ASSERT_EQ(ru.size(), 1u);
    const Record& u = ru[0];
    EXPECT_EQ(u.text.size(), 512u);
    EXPECT_EQ(u.at(1, 2), "RU");
    EXPECT_EQ(u.at(3, 9), "0000003");
    for (const auto& p : ruRoPairs()) {
        long long sum = 0;
        for (const auto& o : ro) sum += o.number(p.detailFrom, p.detailFrom + 10);
        EXPECT_EQ(u.number(p.totalFrom, p.totalFrom + 14), sum) << p.name;
    }
    EXPECT_EQ(u.number(10, 24), 1001 + 2001);
    EXPECT_EQ(u.at(85, 129), zeros(45));
    EXPECT_EQ(u.at(130, 144), blanks(15));
    EXPECT_EQ(u.at(145, 159), zeros(15));
    EXPECT_EQ(u.at(190, 354), blanks(165));
    EXPECT_EQ(u.at(355, 489), zeros(135));
    EXPECT_EQ(u.at(490, 512), blanks(23));
}

TEST_F(Totals, NoOptionalRowsGiveAZeroOptionalTotal) {
    Efw2Context c = ctx();
    FillMMREFRO(c);
    FillMMREFRU(c);
    const Record u = records(db, "MMREF-RU").at(0);
    EXPECT_EQ(u.at(3, 9), zeros(7));
    for (const auto& p : ruRoPairs()) EXPECT_EQ(u.at(p.totalFrom, p.totalFrom + 14), zeros(15)) << p.name;
}

TEST_F(Totals, MassachusettsTotalsCarryTheStateWagesAndTax) {
    addEmployees(3);
    addW2RS(1, "MA", "A1", "900.50", "45.25");
    addW2RS(2, "MA", "A1", "1000", "50");
    addW2RS(3, "NH", "A2", "3000", "0");
    Efw2Context c = ctx();
    FillMMREFRW(c);
    FillMMREFRT(c, "MA");
    const Record t = records(db, "MMREF-RT").at(0);
    EXPECT_EQ(t.at(3, 9), "0000003");
    EXPECT_EQ(t.number(10, 24), 90050 + 100000);                 // Massachusetts wages
    EXPECT_EQ(t.number(25, 39), 4525 + 5000);                    // Massachusetts tax
    EXPECT_EQ(t.number(115, 129), (100000 + 1) + (200000 + 1));  // their federal wages
    EXPECT_EQ(t.number(40, 54), (100000 + 1) + (200000 + 1));    // their Social Security wages
    EXPECT_EQ(t.at(100, 114), zeros(15));
    EXPECT_EQ(t.at(295, 309), zeros(15));
    EXPECT_EQ(t.at(400, 414), zeros(15));
}

TEST_F(Totals, PennsylvaniaTotalsCloseTotalAndFinalRecords) {
    addEmployees(2);
    Efw2Context c = ctx();
    c.W2StateWagesTotal = *Currency::parse("250000.5");
    c.W2StateTaxTotal = *Currency::parse("7675.02");
    FillMMREFRW(c);
    counts.RSRecordCount = 12;
    FillMMREFRT(c, "PA");
    FillMMREFRF(c, "PA");
    const std::string pa =
        "0000012"
        "000000025000050"
        "000000000767502";
    const Record t = records(db, "MMREF-RT").at(0);
    const Record f = records(db, "MMREF-RF").at(0);
    EXPECT_EQ(t.at(415, 475), blanks(61));
    EXPECT_EQ(t.at(476, 512), pa);
    EXPECT_EQ(t.at(3, 9), "0000002");
    EXPECT_EQ(f.at(267, 475), blanks(209));
    EXPECT_EQ(f.at(476, 512), pa);
    EXPECT_EQ(f.at(8, 16), "000000002");
    // The totals themselves are unchanged.
    EXPECT_EQ(c.W2StateWagesTotal, *Currency::parse("250000.50"));
}

TEST_F(Totals, SouthCarolinaCountsStateRecords) {
    addEmployees(2);
    Efw2Context c = ctx();
    FillMMREFRW(c);
    for (int n : {123, 7}) {
        db::execSql(db, "DELETE FROM [MMREF-RT]; DELETE FROM [MMREF-RF]");
        counts.RSRecordCount = n;
        FillMMREFRT(c, "", 41);
        FillMMREFRF(c, "", 41);
        const std::string seven = (n == 123) ? "0000123" : "0000007";
        EXPECT_EQ(records(db, "MMREF-RT").at(0).at(3, 9), seven);
        const Record f = records(db, "MMREF-RF").at(0);
        EXPECT_EQ(f.at(3, 9), seven);
        EXPECT_EQ(f.at(10, 16), blanks(7));
    }
}

}  // namespace
}  // namespace taxloom::test
