// The IRS FIRE 1099 file: the records the 1099 Process builds, written as
// the filing file, checked at the positions of Publication 1220.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../mainwindow/BoardFixture.h"
#include "mainwindow/Road1099.h"
#include "mainwindow/BuildFileOfBoard.h"
#include "../mainwindow/ProgressCheck.h"
#include "FireFixture.h"
#include "Pub1220Check.h"
#include "platform/ini/IniFile.h"
#include "reports/fire/Fire1099.h"
#include "support/KilledMidway.h"

namespace taxloom::testing {
namespace {

using namespace pub1220;

long long amountAt(const std::string& b, char code) {
    size_t k = kCodes.find(code);
    return std::stoll(at(b, kBAmount1 + static_cast<int>(k) * kBAmountWidth, kBAmountWidth));
}

// ---- Every kind over the sample company's payees ---------------------------

TEST_F(FireTest, EveryKindOfTheSampleVendorsGivesAPublication1220File) {
    sampleVendors();
    // The payees of each kind: those with an amount that the kind reports.
    const std::map<std::string, std::pair<size_t, std::string>> payees = {
        {"1099-NEC", {5u, "DANA WHITFIELD"}},
        {"1099-MISC", {4u, "HARBORVIEW PROPERTIES"}},
        // Interest alone: the bank's, never the landlords' rents.
        {"1099-INT", {1u, "FIRST HARBOR BANK"}},
    };
    vendor(8, "First Harbor Bank", "", "", "13-5550001", "1 Bank St", "Dover", "DE", "19901");
    db::execSql(db, "INSERT INTO Misc1099 (Id, Interest) VALUES (8, 812.40)");
    for (const auto& [kind, expected] : payees) {
        SCOPED_TRACE(kind);
        set("1099 Report Type", kind);
        FireFile f = CheckPub1220File(processAndWrite());
        ASSERT_EQ(f.of('B').size(), expected.first);

        const std::string& t = f.records[0];
        EXPECT_EQ(at(t, kTPayYr, 4), "2021");
        EXPECT_EQ(at(t, kTTin, 9), "123456789");
        EXPECT_EQ(at(t, kTTcc, 5), "12ABC");
        EXPECT_EQ(trimRight(at(t, kTName, 40)), "LEDGER & SONS");     // the transmitter is the firm
        EXPECT_EQ(trimRight(at(t, kTCompany, 40)), "LEDGER & SONS");  // "&" belongs to a name line
        EXPECT_EQ(trimRight(at(t, kTContact, 40)), "ANN LEE");
        EXPECT_EQ(trimRight(at(t, kTEmail, 50)), "ann.lee@my-firm.com");
        EXPECT_EQ(at(t, kTVendorInd, 1), "V");
        EXPECT_EQ(trimRight(at(t, kTVendorName, 40)), "CORVELL SOFTWARE");

        const std::string& a = f.records[1];
        EXPECT_EQ(at(a, kAType, 2), kind == "1099-NEC" ? "NE" : kind == "1099-MISC" ? "A " : "6 ");
        EXPECT_EQ(at(a, kATin, 9), "512345678");
        EXPECT_EQ(trimRight(at(a, kAName, 40)), "SMITH & SONS INC");  // "," and "." are no name signs
        EXPECT_EQ(at(a, kATransferAgent, 1), "0");
        EXPECT_EQ(trimRight(at(a, kAAddress, 40)), "400 HARBOR RD");
        EXPECT_EQ(trimRight(at(a, kACity, 40)), "DOVER");
        EXPECT_EQ(at(a, kAState, 2), "DE");
        EXPECT_EQ(trimRight(at(a, kAZip, 9)), "19901");
        EXPECT_EQ(trimRight(at(a, kAPhone, 15)), "3025550100");

        EXPECT_EQ(trimRight(at(f.of('B').front(), kBName, 40)), expected.second);
    }
    // A payee's fields: Dana Whitfield of Birmingham, a 1099-NEC payee.
    set("1099 Report Type", "1099-NEC");
    const std::string b = CheckPub1220File(processAndWrite()).of('B').front();
    EXPECT_EQ(at(b, kBTin, 9), "311875844");
    EXPECT_EQ(trimRight(at(b, kBName, 40)), "DANA WHITFIELD");
    EXPECT_EQ(trimRight(at(b, kBAddress, 40)), "7703 SUNSET COURT");
    EXPECT_EQ(trimRight(at(b, kBCity, 40)), "BIRMINGHAM");
    EXPECT_EQ(at(b, kBState, 2), "AL");
    EXPECT_EQ(trimRight(at(b, kBZip, 9)), "35203");
}

// The amounts of each payee's record, by name and amount code, in cents.
std::map<std::string, std::map<char, long long>> amountsByPayee(const FireFile& f) {
    std::map<std::string, std::map<char, long long>> out;
    for (const auto& b : f.of('B'))
        for (char code : kCodes)
            if (long long cents = amountAt(b, code)) out[trimRight(at(b, kBName, 40))][code] = cents;
    return out;
}

// The sample's 1099 Summary has rents in box 1, nonemployee compensation in
// box 7 (the older 1099-MISC layout) and attorneys' proceeds in box 10. For
// 2021 the compensation is reported on the 1099-NEC, box 1, and the rents
// and proceeds on the 1099-MISC; no payee has a return of zeros.
TEST_F(FireTest, SampleVendorsCarryTheirAmountsByKind) {
    sampleVendors();
    set("1099 Report Type", "1099-NEC");
    FireFile nec = CheckPub1220File(processAndWrite());
    EXPECT_EQ(trimRight(at(nec.records[1], kACodes, 18)), "14");
    const std::map<std::string, std::map<char, long long>> necAmounts = {
        {"DANA WHITFIELD", {{'1', 1958074}}},      {"MARCUS OYELARAN", {{'1', 1757467}, {'4', 50000}}},
        {"OMALLEY PLUMBING", {{'1', 3810524}}},    {"RIVERA LANDSCAPING LLC", {{'1', 2231564}}},
        {"SUMMIT IT CONSULTING", {{'1', 388737}}},
    };
    EXPECT_EQ(amountsByPayee(nec), necAmounts);
    const std::string necC = nec.of('C').front();
    EXPECT_EQ(std::stoll(at(necC, kCTotal1, 18)), 10146366);  // the Summary's box 7 total
    EXPECT_EQ(std::stoll(at(necC, kCTotal1 + 3 * kCTotalWidth, 18)), 50000);
    // The main window shows what the file reports.
    EXPECT_EQ(board->lblTotals.text,
              "1099-NEC of 5 payees: nonemployee compensation 101,463.66; federal income tax withheld 500.00.");
    EXPECT_TRUE(board->lblTotals.visible);

    // Marcus Oyelaran's one withholding, with rents and compensation, was
    // asked about at the 1099-NEC's Process (Yes: the 1099-NEC) and is
    // reported there alone.
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("payee \"Marcus Oyelaran\" (vendor 4)"), std::string::npos) << ui.questions[0];
    EXPECT_NE(ui.questions[0].find("federal income tax withheld of 500.00"), std::string::npos);

    set("1099 Report Type", "1099-MISC");
    FireFile misc = CheckPub1220File(processAndWrite());
    EXPECT_EQ(ui.questions.size(), 1u);  // placed once, not asked again
    // Rents in 1, attorney proceeds in C; box 7 has no amount code on a
    // current-year 1099-MISC.
    EXPECT_EQ(trimRight(at(misc.records[1], kACodes, 18)), "1C");
    const std::map<std::string, std::map<char, long long>> miscAmounts = {
        {"HARBORVIEW PROPERTIES", {{'1', 1212431}}},
        // The 1099-MISC name lines lost their "," and "'" too (a name line
        // holds letters, digits, "&" and "-", as in the other kinds).
        {"KELLER & BRANDT ATTORNEYS AT LAW", {{'C', 419985}}},
        {"MARCUS OYELARAN", {{'1', 217589}}},
        {"OMALLEY PLUMBING", {{'1', 488523}}},
    };
    EXPECT_EQ(amountsByPayee(misc), miscAmounts);
    const std::string c = misc.of('C').front();
    EXPECT_EQ(std::stoll(at(c, kCTotal1, 18)), 1918543);
    EXPECT_EQ(std::stoll(at(c, kCTotal1 + 11 * kCTotalWidth, 18)), 419985);
    EXPECT_EQ(board->lblTotals.text,
              "1099-MISC of 4 payees: rents 19,185.43; gross proceeds paid to an attorney 4,199.85.");
}

// Direct sales alone make a 1099-MISC return; federal tax withheld alone
// does not select a payee for a kind (it goes with the income of the form).
TEST_F(FireTest, PayeesOfAKindAreThoseWithItsAmounts) {
    vendor(1, "Direct Seller", "", "", "111111111", "1 St", "Dover", "DE", "19901");
    vendor(2, "Contractor", "", "", "222222222", "2 St", "Dover", "DE", "19901");
    vendor(3, "Landlord", "", "", "333333333", "3 St", "Dover", "DE", "19901");
    amounts(1, {}, true);
    amounts(2, {{7, "900"}, {4, "216"}});
    amounts(3, {{1, "1200"}, {14, "50"}});
    set("1099 Report Type", "1099-MISC");
    FireFile misc = CheckPub1220File(processAndWrite());
    ASSERT_EQ(misc.of('B').size(), 2u);
    EXPECT_EQ(trimRight(at(misc.of('B')[0], kBName, 40)), "DIRECT SELLER");
    EXPECT_EQ(at(misc.of('B')[0], kBDirectSales, 1), "1");
    // Box 14, nonqualified deferred compensation on the printed form, is E.
    EXPECT_EQ(trimRight(at(misc.records[1], kACodes, 18)), "1E");
    EXPECT_EQ(amountAt(misc.of('B')[1], 'E'), 5000);

    set("1099 Report Type", "1099-NEC");
    FireFile nec = CheckPub1220File(processAndWrite());
    ASSERT_EQ(nec.of('B').size(), 1u);
    EXPECT_EQ(trimRight(at(nec.of('B')[0], kBName, 40)), "CONTRACTOR");
    EXPECT_EQ(at(nec.records[0], kTPayees, 8), "00000001");
    EXPECT_EQ(at(nec.records.back(), kFPayees, 8), "00000001");
}

// The failures the checks report for a file, one a line.
std::string failuresOf(const std::string& bytes) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        CheckPub1220File(bytes);
    }
    std::string all;
    for (int i = 0; i < results.size(); ++i) all += std::string(results.GetTestPartResult(i).message()) + "\n";
    return all;
}

// The checks themselves notice a broken file.
TEST_F(FireTest, CheckerCatchesBrokenFiles) {
    sampleVendors();
    const std::string good = processAndWrite();
    EXPECT_EQ(failuresOf(good), "");
    std::string bad = good;
    bad[3 * 750 + kBAmount1 + 5] = '9';  // a payee amount that the C total lacks
    EXPECT_NE(failuresOf(bad).find("control total 1"), std::string::npos);
    bad = good;
    bad[2 * 750 + kSeqEnd - 1] = '7';  // a record out of sequence
    EXPECT_NE(failuresOf(bad).find("record 3 (B)"), std::string::npos);
    bad = good.substr(0, good.size() - 1);  // the last line end cut short
    EXPECT_NE(failuresOf(bad).find("750-byte records"), std::string::npos);
    bad = good;
    bad.replace(1 * 750 + kACodes - 1, 3, "14C");  // a code no payee amount fills
    EXPECT_NE(failuresOf(bad).find("amount codes"), std::string::npos);
}

// ---- Amount codes -----------------------------------------------------------

TEST_F(FireTest, NecFileNumbersAndAmountCodes) {
    vendor(1, "Alpha Services", "", "", "111-22-3333", "1 First St", "Dover", "DE", "19901");
    vendor(2, "Beta Repairs", "", "", "222-33-4444", "2 Second St", "Dover", "DE", "19901");
    vendor(3, "Gamma Design", "", "", "333-44-5555", "3 Third St", "Dover", "DE", "19901");
    amounts(1, {{7, "600"}, {4, "144.5"}});
    amounts(2, {{7, "1250.25"}});
    amounts(3, {{7, "700"}, {1, "30"}, {2, "50"}, {8, "25"}});  // boxes a 1099-NEC does not file
    set("1099 Report Type", "1099-NEC");
    FireFile f = CheckPub1220File(processAndWrite());

    // T 1, A 2, B 3-5, C 6, F 7.
    ASSERT_EQ(f.records.size(), 7u);
    EXPECT_EQ(std::string(1, f.records[5][0]) + f.records[6][0], "CF");
    EXPECT_EQ(at(f.records[6], kFPayees, 8), "00000003");
    EXPECT_EQ(trimRight(at(f.records[1], kACodes, 18)), "14");
    const auto bs = f.of('B');
    EXPECT_EQ(at(bs[0], kBAmount1, 12), "000000060000");
    EXPECT_EQ(amountAt(bs[0], '4'), 14450);
    for (const auto& b : bs)
        for (char code : std::string("2356789ABCDEFGHJ")) EXPECT_EQ(amountAt(b, code), 0) << code;
    EXPECT_EQ(at(bs[0], kBStateTax, 12), std::string(12, '0'));
    EXPECT_EQ(at(bs[0], kBLocalTax, 12), std::string(12, '0'));
}

// A 1099-INT carries the interest of its payees and the tax withheld from
// it (box 4, code 4); the rents of box 1 and attorneys' proceeds of other
// payments stay in their own files.
TEST_F(FireTest, IntCarriesInterestAndItsWithholding) {
    vendor(1, "First Bank", "", "", "11-1111111", "1 Bank St", "Dover", "DE", "19901");
    vendor(2, "Landlord", "", "", "22-2222222", "2 Bank St", "Dover", "DE", "19901");
    amounts(1, {{4, "28.90"}});
    db::execSql(db, "UPDATE Misc1099 SET Interest = 120.40 WHERE Id = 1");
    amounts(2, {{1, "80"}, {10, "12.5"}});
    set("1099 Report Type", "1099-INT");
    set("FATCA Filing Requirement", "Yes");
    FireFile f = CheckPub1220File(processAndWrite());
    EXPECT_EQ(trimRight(at(f.records[1], kACodes, 18)), "14");
    const auto bs = f.of('B');
    ASSERT_EQ(bs.size(), 1u);
    EXPECT_EQ(trimRight(at(bs[0], kBName, 40)), "FIRST BANK");
    EXPECT_EQ(amountAt(bs[0], '1'), 12040);
    EXPECT_EQ(amountAt(bs[0], '4'), 2890);
    for (char code : std::string("2356789ABCDEFGHJ")) EXPECT_EQ(amountAt(bs[0], code), 0) << code;
    EXPECT_EQ(at(bs[0], kBIntFatca, 1), "1");
    EXPECT_EQ(at(f.of('C')[0], kCTotal1, 18), "000000000000012040");
}

// The same payments filed for each tax year under the year's form and
// amount code: excess golden parachute payments are code B of the 1099-MISC
// until 2024 and leave it in 2025 (box 3 of the 1099-NEC); nonqualified
// deferred compensation stays code E while its box moves from 14 to 15.
TEST_F(FireTest, EachYearFilesAPaymentUnderItsOwnCode) {
    vendor(1, "Former Officer", "", "", "11-1111111", "1 Main St", "Dover", "DE", "19901");
    vendor(2, "Fish Dock", "", "", "22-2222222", "2 Pier Rd", "Dover", "DE", "19901");
    amounts(1, {{13, "5000"}, {14, "700"}, {7, "900"}});
    amounts(2, {{11, "640"}});
    set("1099 Report Type", "1099-MISC");
    struct Case {
        const char* year;
        const char* codes;
        long long goldenParachute;  // amount code B of the payee record
    };
    for (const Case& c : {Case{"2021", "BEF", 500000}, Case{"2023", "BEF", 500000}, Case{"2025", "EF", 0}}) {
        SCOPED_TRACE(c.year);
        set("Tax Year", c.year);
        FireFile f = CheckPub1220File(processAndWrite());
        EXPECT_EQ(at(f.records[0], kTPayYr, 4), c.year);
        EXPECT_EQ(trimRight(at(f.records[1], kACodes, 18)), c.codes);
        const auto bs = f.of('B');
        ASSERT_EQ(bs.size(), 2u);
        EXPECT_EQ(amountAt(bs[0], 'B'), c.goldenParachute);
        EXPECT_EQ(amountAt(bs[0], 'E'), 70000);
        EXPECT_EQ(amountAt(bs[1], 'F'), 64000);
    }
    // The 1099-NEC of 2024 carries compensation alone; its golden parachute
    // payments are the 1099-MISC's.
    set("1099 Report Type", "1099-NEC");
    set("Tax Year", "2024");
    FireFile nec = CheckPub1220File(processAndWrite());
    EXPECT_EQ(trimRight(at(nec.records[1], kACodes, 18)), "1");
    ASSERT_EQ(nec.of('B').size(), 1u);
    EXPECT_EQ(amountAt(nec.of('B')[0], '1'), 90000);
}

TEST_F(FireTest, MiscCombinedFilerWritesOneKRecordPerStateCode) {
    vendor(1, "Alabama One", "", "", "111111111", "1 A St", "Mobile", "AL", "36601");
    vendor(2, "Alabama Two", "", "", "222222222", "2 A St", "Mobile", "AL", "36601");
    vendor(3, "California One", "", "", "333333333", "3 C St", "Fresno", "CA", "93650");
    vendor(4, "Florida One", "", "", "444444444", "4 F St", "Tampa", "FL", "33601");
    amounts(1, {{1, "1000"}, {3, "10"}}, true);
    amounts(2, {{1, "2000"}});
    amounts(3, {{6, "300.33"}, {13, "5"}});
    amounts(4, {{10, "400"}, {9, "1"}, {12, "2"}});
    set("1099 Report Type", "1099-MISC");
    set("Federal/State Filer", "Yes");
    set("FATCA Filing Requirement", "Yes");
    FireFile f = CheckPub1220File(processAndWrite());

    EXPECT_EQ(at(f.records[1], kACombined, 1), "1");
    EXPECT_EQ(trimRight(at(f.records[1], kACodes, 18)), "136ABCD");
    const auto ks = f.of('K');
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(at(ks[0], kKCode, 2), "01");
    EXPECT_EQ(at(ks[0], kCPayees, 8), "00000002");  // the payees coded for Alabama
    EXPECT_EQ(at(ks[1], kKCode, 2), "06");
    EXPECT_EQ(at(ks[1], kCPayees, 8), "00000001");
    // a = 4 payees: K at 8 and 9, F at 10.
    EXPECT_EQ(at(ks[0], kSeqStart, 8), "00000008");
    EXPECT_EQ(at(f.records.back(), kSeqStart, 8), "00000010");
    const auto bs = f.of('B');
    EXPECT_EQ(at(bs[3], kBCombinedCode, 2), "  ");  // Florida has no combined code
    EXPECT_EQ(at(bs[0], kBDirectSales, 1), "1");
    EXPECT_EQ(at(bs[1], kBDirectSales, 1), " ");
    EXPECT_EQ(at(bs[0], kBMiscFatca, 1), "1");
    EXPECT_EQ(trimRight(at(bs[2], kBName, 40)), "CALIFORNIA ONE");
}

TEST_F(FireTest, PriorYearMiscCarriesBox7AsG) {
    vendor(1, "Old Contractor", "", "", "111111111", "1 Old St", "Dover", "DE", "19901");
    vendor(2, "Old Landlord", "", "", "222222222", "2 Old St", "Dover", "DE", "19901");
    amounts(1, {{7, "5000"}});
    amounts(2, {{1, "1200"}});
    set("1099 Report Type", "1099-MISC");
    set("Tax Year", "2021");
    set("Prior Year", "Yes");
    set("Test File", "Yes");
    FireFile f = CheckPub1220File(processAndWrite());
    EXPECT_EQ(at(f.records[0], kTPriorYr, 1), "P");
    EXPECT_EQ(at(f.records[0], kTTest, 1), "T");
    EXPECT_EQ(at(f.records[0], kTPayYr, 4), "2021");
    EXPECT_EQ(trimRight(at(f.records[1], kACodes, 18)), "1G");
    EXPECT_EQ(amountAt(f.of('B')[0], 'G'), 500000);
    EXPECT_EQ(amountAt(f.of('B')[0], '7'), 0);

    // Without box 7 amounts a prior-year file declares no G.
    db::execSql(db, "UPDATE Misc1099 SET Box7 = NULL");
    f = CheckPub1220File(processAndWrite());
    EXPECT_EQ(trimRight(at(f.records[1], kACodes, 18)), "1");
}

TEST_F(FireTest, StateFileCoversThatStatesPayeesOnly) {
    sampleVendors();
    set("1099 Report Type", "1099-MISC");
    set("1099 File", "RI");
    set("Federal/State Filer", "Yes");
    FireFile f = CheckPub1220File(processAndWrite());
    ASSERT_EQ(f.of('B').size(), 1u);
    EXPECT_EQ(trimRight(at(f.of('B')[0], kBName, 40)), "OMALLEY PLUMBING");
    EXPECT_EQ(at(f.records[0], kTPayees, 8), "00000001");
    EXPECT_TRUE(f.of('K').empty());  // Rhode Island has no combined code
}

TEST_F(FireTest, PayeeRowWithoutVendorIsNotCounted) {
    vendor(1, "Real Payee", "", "", "111111111", "1 Real St", "Dover", "DE", "19901");
    amounts(1, {{7, "700"}});
    amounts(99, {{7, "900"}});  // no vendor 99
    FireFile f = CheckPub1220File(processAndWrite());
    EXPECT_EQ(f.of('B').size(), 1u);
    EXPECT_EQ(at(f.of('C')[0], kCTotal1, 18), "000000000000070000");
}

// Names in the file: cleaned first (a name line holds letters, digits,
// blanks, "&" and "-"), then broken between the two 40-character lines after
// the last whole word, the second line left-justified. The transmitter and
// payer names were once cut at 40 before the signs went ("...LODZ OFFIC" /
// "E"), the second payer line began with blanks, and "&" left a double blank.
TEST_F(FireTest, NameLinesAreCleanedThenBrokenOnAWord) {
    constexpr int kBName2 = 328, kTNameCont = 70, kTCompanyCont = 150;
    board->submitter.SubmitterContact = "Ann Smith";
    board->submitter.SubmitterCompany = "Kowalska-Nowak & Sons Payroll Services, Lodz Office";
    db::execSql(db, "UPDATE Company SET sLegalName = 'Baltic Amber Trading House of the Lodz Office, Ltd.'");
    vendor(1, "", "Ann", "O'Neil-Smythe", "111111111", "1 St", "Dover", "DE", "19901");
    vendor(2, "Nunez & Son", "", "", "222222222", "2 St", "Dover", "DE", "19901");
    // 41 characters, as long as a payee name is kept.
    vendor(3, "Keller & Brandt Attorneys at Law Partners", "", "", "333333333", "3 St", "Dover", "DE", "19901");
    // A payee's name as loaded: the file folds its letters and drops the apostrophe.
    vendor(4, "O'Malley-Ødegård Plumbing, Inc.", "", "", "444444444", "4 St", "Dover", "DE", "19901");
    for (int id : {1, 2, 3, 4}) amounts(id, {{1, "800"}, {7, "800"}});
    struct Line {
        const char* record;
        int at;
        const char* expected;
    };
    const Line lines[] = {
        {"T", kTName, "KOWALSKA-NOWAK & SONS PAYROLL SERVICES"},
        {"T", kTNameCont, "LODZ OFFICE"},
        {"T", kTCompany, "KOWALSKA-NOWAK & SONS PAYROLL SERVICES"},
        {"T", kTCompanyCont, "LODZ OFFICE"},
        {"A", kAName, "BALTIC AMBER TRADING HOUSE OF THE LODZ"},
        {"A", kAName2, "OFFICE LTD"},
        {"B1", kBName, "ANN ONEIL-SMYTHE"},
        {"B1", kBName2, ""},
        {"B2", kBName, "NUNEZ & SON"},
        {"B3", kBName, "KELLER & BRANDT ATTORNEYS AT LAW"},
        {"B3", kBName2, "PARTNERS"},
        {"B4", kBName, "OMALLEY-ODEGARD PLUMBING INC"},
    };
    for (const char* kind : {"1099-NEC", "1099-MISC"}) {
        SCOPED_TRACE(kind);
        set("1099 Report Type", kind);
        FireFile f = CheckPub1220File(processAndWrite());
        ASSERT_EQ(f.of('B').size(), 4u);
        for (const auto& l : lines) {
            SCOPED_TRACE(std::string(l.record) + " at " + std::to_string(l.at));
            const std::string r = l.record[0] == 'T'   ? f.records[0]
                                  : l.record[0] == 'A' ? f.records[1]
                                                       : f.of('B')[static_cast<size_t>(l.record[1] - '1')];
            std::string padded = l.expected;
            padded.resize(40, ' ');
            EXPECT_EQ(at(r, l.at, 40), padded);
        }
    }
}

// A Process that finds no payee to report fails with its reason, never
// "processed successfully"; nothing that would file the empty data is
// enabled, and an Export asked for all the same is refused.
TEST_F(FireTest, NoPayeesIsAFailureWithItsReasonAndNothingToExport) {
    struct Case {
        const char* name;
        std::function<void()> data;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", [] {}, "No 1099 data is loaded: load the 1099 Summary"},
        {"rents alone for a 1099-NEC",
         [&] {
             vendor(1, "Harborview Properties", "", "", "469139860", "9485 Maple Avenue", "Wichita", "KS", "67202");
             amounts(1, {{1, "2400"}});
         },
         "No payee of the loaded 1099 data has an amount to report on the 1099-NEC: choose the \"1099 Report "
         "Type\" of the amounts loaded"},
        {"no payee of the state's file",
         [&] {
             vendor(1, "Ann Lee", "Ann", "Lee", "111111111", "1 St", "Dover", "DE", "19901");
             amounts(1, {{7, "700"}});
             set("1099 File", "RI");
         },
         "No payee of the state RI has an amount to report on the 1099-NEC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::execSql(db, "DELETE FROM Vendor; DELETE FROM Misc1099; DELETE FROM wrkFileOut");
        set("1099 File", "IRS");
        c.data();
        db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (1, 'B-1099NEC', 'an earlier run')");
        ui.messages.clear();
        ui.statuses.clear();
        board->btnProcess.enabled = true;
        board->btnProcessClick();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(ui.messages[0].text.rfind(c.reason, 0), 0u) << ui.messages[0].text;
        for (const auto& st : ui.statuses) EXPECT_EQ(st.find("successfully"), std::string::npos) << st;
        EXPECT_FALSE(board->btnExport.enabled);
        EXPECT_FALSE(board->btnPrint.enabled);
        EXPECT_TRUE(board->btnProcess.enabled);
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);

        bool opened = false;
        board->hooks.TfrmBuildW2 = [&](Board&) { opened = true; };
        EXPECT_FALSE(board->ExportReport());
        EXPECT_FALSE(opened);
        EXPECT_EQ(ui.messages.back().text,
                  "No 1099 data is processed: load the 1099 Summary, then click Process before Export.");
    }
}

// ---- Values from outside stay values ---------------------------------------

TEST_F(FireTest, ParameterTextsAreValuesNotStatements) {
    vendor(1, "Payee'); DELETE FROM Vendor; --", "", "", "111111111", "1 St", "Dover", "DE", "19901");
    amounts(1, {{7, "700"}});
    set("Transmitter TIN", "12'3");
    set("Contact Name", "O'Hara'; DROP TABLE Misc1099; --");
    FireFile f = CheckPub1220File(processAndWrite());
    EXPECT_EQ(trimRight(at(f.records[0], kTContact, 40)), "OHARA; DROP TABLE MISC1099;");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Vendor").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Misc1099").asInt(), 1);
}

// ---- Failures ---------------------------------------------------------------

TEST_F(FireTest, AFailedBuildShowsItsReasonAndEnablesOnlyProcess) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"empty tax year", [&] { set("Tax Year", ""); }, "the Tax Year must be four digits"},
        {"two-digit tax year", [&] { set("Tax Year", "21"); }, "the Tax Year must be four digits"},
        {"quoted tax year", [&] { set("Tax Year", "2021'"); }, "the Tax Year must be four digits"},
        {"negative amount", [&] { db::execSql(db, "UPDATE Misc1099 SET Box7 = -5"); },
         "a payee has a negative amount; FIRE amounts cannot be negative"},
        {"negative withholding alone", [&] { db::execSql(db, "UPDATE Misc1099 SET Box7 = NULL, Box4 = -5"); },
         "a payee has a negative amount; FIRE amounts cannot be negative"},
        {"no employer row", [&] { db::execSql(db, "DELETE FROM Company"); }, "there is no employer (Company) row"},
        // Letters without an ASCII form were dropped, filing "IT CONSULTING"
        // under the payee's TIN; the payee is now named.
        {"payee name in Greek letters",
         [&] { db::execSql(db, "UPDATE Vendor SET Name = '\u03A3\u03C9\u03BA\u03C1\u03AC\u03C4\u03B7\u03C2 IT'"); },
         "(positions 288-327), payee \"\u03A3\u03C9\u03BA\u03C1\u03AC\u03C4\u03B7\u03C2 IT\" (vendor 1): "},
        // A missing transmitter TIN no longer stops Process (printing needs
        // none); Export refuses it (tests/iris: PrintingAsksForNoEfileIdentity...).
        {"a phone number longer than its field", [&] { set("Contact Phone", "302-555-0199 ext 123456"); },
         "\"ContactPh\" (positions 344-358): the number \"302-555-0199 ext 123456\" has 16 digits; the "
         "field holds 15"},
        {"an e-mail address longer than its field", [&] { set("Contact E-mail", std::string(45, 'a') + "@x.com"); },
         "(positions 359-408): the e-mail address \"" + std::string(45, 'a') + "@x.com\" is 51 characters long"},
        {"a tax year the year rules do not hold", [&] { set("Tax Year", "2027"); },
         "The 1099 Tax Year \"2027\" is not a year of this program's year rules: they cover 2021 to 2026, and the "
         "forms of 2027 are not in them yet. Enter one of those years."},
        // A 1099-INT is built from interest alone: rents or compensation are
        // never filed as interest.
        {"a 1099-INT without interest", [&] { set("1099 Report Type", "1099-INT"); },
         "the loaded 1099 data holds no interest amounts, and a 1099-INT reports interest only."},
        // Box 3 of the 1099-NEC of 2025 has no amount code in the year rules:
        // its amounts are refused rather than filed under a guessed code.
        {"a payment without its amount code",
         [&] {
             set("Tax Year", "2025");
             db::execSql(db, "UPDATE Misc1099 SET Box13 = 100");
         },
         "Excess golden parachute payments (1099-NEC box 3) of 2025 have no FIRE amount code in the year rules ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        vendor(1, "Payee", "", "", "111111111", "1 St", "Dover", "DE", "19901");
        amounts(1, {{7, "700"}});
        // A good build first, so that the failed one has something to undo.
        board->btnProcessClick();
        ASSERT_TRUE(board->btnExport.enabled && board->btnPrint.enabled);
        ASSERT_TRUE(board->lblTotals.visible);
        board->btnProcess.enabled = true;
        c.arrange();
        ui.messages.clear();
        board->btnProcessClick();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(ui.messages[0].text.rfind("There was an error building the 1099 data: ", 0), 0u);
        EXPECT_NE(ui.messages[0].text.find(c.reason), std::string::npos) << ui.messages[0].text;
        EXPECT_EQ(ui.lastStatus(), "There was an error building the 1099 data");
        EXPECT_TRUE(board->btnProcess.enabled);
        EXPECT_FALSE(board->btnExport.enabled);
        EXPECT_FALSE(board->btnPrint.enabled);
        EXPECT_FALSE(ui.busy);
        // The totals of the good build are not shown as this one's.
        EXPECT_FALSE(board->lblTotals.visible);
        // No partial file can be written from what the build left.
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        EXPECT_FALSE(BuildFilingFile(db, in, p, p.path, false).ok);
        TearDown();
    }
}

TEST_F(FireTest, RebuildReplacesEarlierRecords) {
    vendor(1, "Payee", "", "", "111111111", "1 St", "Dover", "DE", "19901");
    amounts(1, {{7, "700"}});
    db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (1, 'AL-RS', 'old')");
    board->UseEFW2Format = board->UseICESAFormat = true;
    Build1099FireFile(*board);
    CheckPub1220File(writtenFileBytes());
    EXPECT_FALSE(board->UseEFW2Format);
    EXPECT_FALSE(board->UseICESAFormat);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut WHERE FileName = 'AL-RS'").asInt(), 0);
}

TEST_F(FireTest, KilledBuildLeavesTheEarlierRecordsAsTheyWere) {
    onDisk = true;
    TearDown();
    SetUp();
    vendor(1, "Payee", "", "", "111111111", "1 St", "Dover", "DE", "19901");
    amounts(1, {{7, "700"}});
    Build1099FireFile(*board);
    auto records = [&] {
        db::Query q(db);
        q.setSql("SELECT SeqNo, FileName, Record FROM wrkFileOut ORDER BY rowid");
        q.open();
        std::string all;
        for (const auto& r : q.rows())
            all += r.at(0).asString() + "|" + r.at(1).asString() + "|" + r.at(2).asString() + "\n";
        return all;
    };
    const std::string before = records();
    ASSERT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut WHERE substr(Record, 1, 1) = 'F'").asInt(), 1) << before;
    vendor(2, "Second Payee", "", "", "222222222", "2 St", "Dover", "DE", "19901");
    amounts(2, {{7, "200"}});
    // Killed as it writes the end-of-transmission record, every other built.
    ASSERT_TRUE(KilledMidway(db,
                             "CREATE TEMP TRIGGER kill_f BEFORE INSERT ON wrkFileOut\n"
                             "WHEN substr(NEW.Record, 1, 1) = 'F'\n"
                             "BEGIN SELECT kill_here(); END",
                             [&] { Build1099FireFile(*board); }));
    EXPECT_EQ(records(), before);
}

// ---- The 1099 Process, Print and Export of the main window -----------------

TEST_F(FireTest, ProcessChecksItsRowsFirst) {
    // The contact rows are the file's, asked for at Export: Process, which
    // printing needs, asks only for these.
    for (const char* caption : {"1099 Report to Print", "1099 Report Type", "1099 File"}) {
        SCOPED_TRACE(caption);
        SetUp();
        set(caption, "");
        board->btnProcessClick();
        EXPECT_TRUE(ui.hasMessage(std::string("The following data is required: ") + caption));
        EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
        EXPECT_TRUE(board->btnProcess.enabled);
        TearDown();
    }
}

TEST_F(FireTest, ProcessEnablesExportPrintAndTheEditorAndStoresTheRows) {
    sampleVendors();
    set("1099 Report Type", "1099-MISC");
    set("1099 Report to Print", "MISC Universal");
    board->btnProcessClick();
    EXPECT_EQ(ui.lastStatus(), "1099 data has been processed successfully");
    ExpectProgressRun(ui.progress, true);
    EXPECT_TRUE(board->btnExport.enabled);
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->mnuEdit1099.enabled);
    IniFile ini(board->folders.IniPath);
    EXPECT_EQ(ini.readString("1099", "1099 Report Type"), "1099-MISC");
    EXPECT_EQ(ini.readString("1099", "1099 Report to Print"), "MISC Universal");

    int printed = 0, built = 0;
    board->hooks.Print1099Reports = [&](Board&) { ++printed; };
    board->hooks.TfrmBuildW2 = [&](Board&) { ++built; };
    board->btnPrintClick();
    board->btnExportClick();
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(built, 1);
    // Export leaves the records of Process as they were.
    CheckPub1220File(writtenFileBytes());
}

// The payee record's address: both street lines (the first left out only
// when it repeats the name), and an address abroad with its indicator and
// "city, province, postal code, country" over positions 448-498.
TEST_F(FireTest, EveryStreetLineAndAForeignAddressGoIntoThePayeeRecord) {
    db::execSql(db,
                "INSERT INTO Vendor (Id, Name, TaxId, Add1, Add2, City, State, Zip, Country) VALUES "
                "(1, 'Oak Partners', '31-1111111', '500 Oak Avenue', 'Suite 210', 'Dover', 'DE', '19901', ''), "
                "(2, 'Elm Partners', '31-2222222', 'Elm Partners', '77 Elm St', 'Dover', 'DE', '19901', 'USA'), "
                "(3, 'Maple Leaf Design', '31-3333333', 'Maple Leaf Design', '200 King St W', 'Toronto', 'ON', "
                "'M5V 2T6', 'Canada')");
    for (int id : {1, 2, 3}) amounts(id, {{7, "4100"}});
    set("Tax Year", "2025");
    const FireFile f = CheckPub1220File(processAndWrite());
    std::map<std::string, std::string> byTin;
    for (const auto& b : f.of('B')) byTin[at(b, kBTin, 9)] = b;
    ASSERT_EQ(byTin.size(), 3u);
    const std::string& oak = byTin.at("311111111");
    EXPECT_EQ(trimRight(at(oak, kBAddress, 40)), "500 OAK AVENUE SUITE 210");
    EXPECT_EQ(at(oak, 287, 1), " ");
    EXPECT_EQ(trimRight(at(byTin.at("312222222"), kBAddress, 40)), "77 ELM ST");
    const std::string& maple = byTin.at("313333333");
    EXPECT_EQ(at(maple, 287, 1), "1");
    EXPECT_EQ(trimRight(at(maple, kBAddress, 40)), "200 KING ST W");
    // The 51 positions read as one: city, province, postal code, country.
    const std::string cityArea = trimRight(at(maple, kBCity, 51));
    EXPECT_NE(cityArea.find("TORONTO"), std::string::npos) << cityArea;
    EXPECT_NE(cityArea.find("ON"), std::string::npos) << cityArea;
    EXPECT_NE(cityArea.find("M5V 2T6"), std::string::npos) << cityArea;
    EXPECT_NE(cityArea.find("CANADA"), std::string::npos) << cityArea;
}

// Payees under the year's threshold (600.00 to 2025) are named at Process,
// which files them only when the clerk says so; tax withheld makes a
// return whatever the amount.
TEST_F(FireTest, PayeesUnderTheThresholdAreNamedAndLeftOutWhenTheClerkSaysSo) {
    vendor(1, "Small Job Co", "", "", "31-1111111", "1 Elm St", "Dover", "DE", "19901");
    vendor(2, "Threshold Co", "", "", "31-2222222", "2 Elm St", "Dover", "DE", "19901");
    vendor(3, "Withheld Co", "", "", "31-3333333", "3 Elm St", "Dover", "DE", "19901");
    amounts(1, {{7, "599.99"}});
    amounts(2, {{7, "600"}});
    amounts(3, {{7, "100"}, {4, "24"}});
    set("Tax Year", "2025");
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "Yes" : "No");
        ui.questions.clear();
        ui.answers.push_back(file);
        const FireFile f = CheckPub1220File(processAndWrite());
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_NE(ui.questions[0].find("1 payee was paid less than 600.00 on the 1099-NEC in 2025"), std::string::npos)
            << ui.questions[0];
        EXPECT_NE(ui.questions[0].find("payee \"Small Job Co\" (vendor 1) 599.99"), std::string::npos);
        EXPECT_EQ(f.of('B').size(), file ? 3u : 2u);
        EXPECT_EQ(std::stoll(at(f.of('C').front(), kCTotal1, 18)), file ? 129999 : 70000);
    }
}

}  // namespace
}  // namespace taxloom::testing
