// The state W-2 builders: the records each writes into wrkFileOut, read
// back field by field at the positions of the state layouts, their numbering
// and totals, the failures, and the files the Build File window writes from
// them (a state's own file, or the state parts inside the EFW2 file).
#include <algorithm>
#include <ctime>

#include "efw2file/Efw2FileCheck.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "efw2file/W2Employer.h"
#include "reports/w2/StateW2Builders.h"

namespace taxloom::test {
namespace {

// One record read back from wrkFileOut. seq is its SeqNo, layout its FileName (such as "PA-RS"),
// and empKey its EmpKey, or 0 when that is null. at() takes 1-based positions with both ends
// included, so at(1, 2) is substr(0, 2), the two-letter record id.
struct Rec {
    std::int64_t seq;
    std::string layout;
    std::int64_t empKey;
    std::string text;  // "_" read as a blank, as the file holds it
    // 1-based positions, both ends included.
    std::string at(int from, int to) const { return text.substr(from - 1, to - from + 1); }
};

// A field of n zeros, the form an empty amount takes in these layouts; zeros(12) is
// "000000000000".
std::string zeros(int n) { return std::string(n, '0'); }
// Blank-pads s on the right to n bytes, as the layouts hold a text field; s must be no longer than
// n. padRight("SUITE 4", 22) is "SUITE 4" followed by 15 blanks.
std::string padRight(std::string s, int n) { return s + std::string(n - s.size(), ' '); }
// Fills s on the left to n bytes with c, zeros by default: padLeft("3", 7) is "0000003". With ' '
// it gives the right-aligned account fields of Idaho.
std::string padLeft(std::string s, int n, char c = '0') { return std::string(n - s.size(), c) + s; }

// Adds helpers to the W-2 employer fixture. They choose the report, edit its grid rows, seed the
// [W2-RS], [W2-RW] and [W2-Local] tables directly, and read the builders' wrkFileOut records or
// written EFW2 files back by position.
class StateW2 : public W2Employer {
protected:
    void SetUp() override {
        W2Employer::SetUp();
        // Done after the base SetUp so the board exists. The Process path, and the hook map used
        // at the end of the failure test, run the builders installed here.
        InstallStateW2Builders(*board);
    }

    // The W-2 report with "W2 File" `code` and its rows, without Process.
    void choose(const std::string& code) {
        chooseW2(code);
        // Reads the employer from the database into the board. Tests that change the Company row
        // call it again so the new name reaches the records.
        board->LoadCompanyInfo();
    }
    // Edits a grid row by its caption through the board's row-edit entry. A missing caption fails
    // the ASSERT, which ends only this helper; the test goes on with the row unset.
    void set(const std::string& caption, const std::string& value) {
        int row = board->veRpt.find(caption);
        ASSERT_GE(row, 0) << caption;
        board->veRptEdit(static_cast<size_t>(row), value);
    }
    // An employee with a blank middle name whose sAddr3 is "Apt <key>". The records show this
    // upper-cased as the first address line, "APT 11" for key 11.
    void person(int key, const std::string& first, const std::string& last, const std::string& ssn) {
        employee(key, first, "", last, ssn);
        db::execSql(db, "UPDATE Employee SET sAddr3 = ? WHERE nKey = ?", {"Apt " + std::to_string(key), key});
    }
    // A state W-2 line. The amount text is parsed as Currency and stored as a double, and the
    // builders write it in cents, so "2500.50" later reads "00000250050".
    void rs(int emp, const std::string& state, const std::string& acct, const std::string& wages,
            const std::string& tax) {
        db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax) VALUES (?, ?, ?, ?, ?)",
                    {emp, state, acct, Currency::parse(wages)->toDouble(), Currency::parse(tax)->toDouble()});
    }
    // A federal wage row. Maryland's RS records copy it: Ortiz's "2600" and "260" read back as
    // 00000260000 and 00000026000.
    void rw(int emp, const std::string& fedWages, const std::string& fedTax) {
        db::execSql(db, "INSERT INTO [W2-RW] (EmpKey, FedWages, FedTax) VALUES (?, ?, ?)",
                    {emp, Currency::parse(fedWages)->toDouble(), Currency::parse(fedTax)->toDouble()});
    }
    // A local income tax line. Only the Indiana and Oklahoma total records read these.
    void local(int emp, const std::string& state, const std::string& name, const std::string& wage,
               const std::string& tax) {
        db::execSql(db,
                    "INSERT INTO [W2-Local] (EmpKey, State, LocName, LocType, LocalWage, LocalTax) "
                    "VALUES (?, ?, ?, 'Local Income Tax', ?, ?)",
                    {emp, state, name, Currency::parse(wage)->toDouble(), Currency::parse(tax)->toDouble()});
    }
    // Three employees of `state` (Park, Ortiz, Vance by key; written by
    // last name: Ortiz, Park, Vance), one line of another state, and a line
    // of `state` whose employee row is gone.
    void threeOf(const std::string& state, const std::string& acct) {
        // Keys 10, 11 and 12 are Park, Ortiz and Vance. Builders that sort by last name therefore
        // write key 11 first, then 10, then 12.
        person(10, "Lena", "Park", "101-01-0101");
        person(11, "Sam", "Ortiz", "111-01-0101");
        person(12, "Rich", "Vance", "121-01-0101");
        // The three state lines add up to 1000.00 + 2500.50 + 12.34 = 3512.84 wages and 30.70 +
        // 76.77 + 0.05 = 107.52 tax. These are the 351284 and 10752 the total records are checked
        // against.
        rs(10, state, acct, "1000.00", "30.70");
        rs(11, state, acct, "2500.50", "76.77");
        rs(12, state, acct, "12.34", "0.05");
        // Key 12's second line belongs to New Jersey and must reach no file of the state under
        // test.
        rs(12, "NJ", "NJ-456", "99999.99", "999.99");
        // Key 99 has no Employee row, so its line is left out of records and totals alike.
        rs(99, state, acct, "777.77", "7.77");
        // Federal rows for the same keys, 99 included. Only the layouts that carry federal amounts
        // read them.
        rw(10, "1100", "110");
        rw(11, "2600", "260");
        rw(12, "20", "1");
        rw(99, "800", "8");
    }

    // Every wrkFileOut row in SeqNo order. This is the order Export writes a state's own file in.
    std::vector<Rec> records() {
        std::vector<Rec> out;
        db::Query q(db);
        q.setSql("SELECT SeqNo, FileName, ifnull(EmpKey, 0) AS EmpKey, Record FROM wrkFileOut ORDER BY SeqNo")
            .forEach([&](const db::Row& r) {
                std::string t = r["Record"].asString();
                // The stored records use "_" for a blank. Any real underscore in the data, such as
                // one in an e-mail address, also turns into a blank here, so the test that checks
                // such a value reads the written file instead.
                std::replace(t.begin(), t.end(), '_', ' ');
                out.push_back({r["SeqNo"].asInt(), r["FileName"].asString(), r["EmpKey"].asInt(), t});
            });
        return out;
    }
    // Joins layout and SeqNo, as in "PA-RS@3", so that one vector compare checks the kinds of
    // records, their count and their order together.
    std::vector<std::string> layouts(const std::vector<Rec>& recs) {
        std::vector<std::string> out;
        for (const auto& r : recs) out.push_back(r.layout + "@" + std::to_string(r.seq));
        return out;
    }
    // Every record must be exactly `length` bytes, 512 by default, the EFW2 line width.
    void expectLengths(const std::vector<Rec>& recs, std::size_t length = 512) {
        for (const auto& r : recs) EXPECT_EQ(r.text.size(), length) << r.layout << " " << r.seq;
    }
    // The employee part of an RS record at the EFW2 positions.
    void expectPerson(const Rec& r, const std::string& ssn, const std::string& first, const std::string& last) {
        // The SSN sits at 10-18 as nine digits without dashes, the first name at 19-33
        // blank-padded to 15, and the last name at 49-68 padded to 20.
        EXPECT_EQ(r.at(10, 18), ssn);
        EXPECT_EQ(r.at(19, 33), padRight(first, 15));
        EXPECT_EQ(r.at(49, 68), padRight(last, 20));
    }
    using V = std::vector<std::string>;

    // The lines of an EFW2 file: every one 512 characters and CR LF, each
    // state record after a wage record of the same SSN, and the RT and RF
    // counts of the wage records.
    std::vector<Line> efw2Lines(const std::string& bytes) {
        std::vector<Line> lines;
        // Each line is 512 characters plus CR LF, so the size must be a multiple of 514. The loop
        // below drops any shorter tail.
        EXPECT_EQ(bytes.size() % 514, 0u);
        for (std::size_t pos = 0; pos + 514 <= bytes.size(); pos += 514) {
            // The message names the 1-based line, so a missing CR LF points at its record.
            EXPECT_EQ(bytes.substr(pos + 512, 2), "\r\n") << "line " << lines.size() + 1;
            lines.push_back(Line{bytes.substr(pos, 512)});
        }
        // Holds the SSN of the latest RW record. An RS record must carry the SSN of the RW before
        // it. An RS record ahead of any RW compares against the empty string and fails.
        std::string lastSsn;
        int rw = 0;
        for (const Line& l : lines) {
            // A CR inside a line would mean a record carried its own line break.
            EXPECT_EQ(l.text.find('\r'), std::string::npos);
            if (l.id() == "RW") {
                lastSsn = l.at(3, 11);
                ++rw;
            }
            if (l.id() == "RS") {
                EXPECT_EQ(l.at(10, 18), lastSsn);
                // The state wages at 276-286 and the state tax at 287-297 are 11 digits each, with
                // no blanks or signs.
                for (int from : {276, 287}) EXPECT_TRUE(allDigits(l.at(from, from + 10))) << l.at(from, from + 10);
            }
            if (l.id() == "RT") {
                // RT holds the number of RW records at 3-9 in seven digits; RF holds the same
                // count at 8-16 in nine.
                EXPECT_EQ(l.at(3, 9), padLeft(std::to_string(rw), 7));
            }
            if (l.id() == "RF") {
                EXPECT_EQ(l.at(8, 16), padLeft(std::to_string(rw), 9));
            }
        }
        return lines;
    }
};

// ---- Pennsylvania -------------------------------------------------------------

TEST_F(StateW2, PennsylvaniaFileRecordsNumberingAndTotals) {
    // Chooses the Pennsylvania W-2 report and loads the employer without running Process, so only
    // the builder below writes to wrkFileOut.
    choose("PA");
    set("Tax Jurisdiction Code", "W-2");
    set("Contact E-mail", "ann.lee@my-firm.com");
    threeOf("PA", "12-345678");
    // The result converts to bool, and its detail explains a failure.
    StateFileResult r = RunStateW2Builder(*board, &BuildPAW2File);
    ASSERT_TRUE(r) << r.detail;
    // A successful build also sets the board: EFW2 format on, ICESA off, Print enabled.
    EXPECT_EQ(ui.statuses.back(), "W2 processing complete");
    EXPECT_TRUE(board->UseEFW2Format);
    EXPECT_FALSE(board->UseICESAFormat);
    EXPECT_TRUE(board->btnPrint.enabled);

    auto recs = records();
    // Only Pennsylvania's lines with their employee: no New Jersey line, no
    // line without its employee; by last name.
    EXPECT_EQ(layouts(recs), (V{"PA-RA@1", "PA-RE@2", "PA-RS@3", "PA-RS@4", "PA-RS@5", "PA-RV@6", "PA-RF@7"}));
    // Seven records of 512 bytes each. There is no RW record: the file holds only the state's own
    // layout.
    expectLengths(recs);

    const Rec& ra = recs[0];
    EXPECT_EQ(ra.at(1, 2), "RA");
    EXPECT_EQ(ra.at(3, 11), "123456789");                     // the "Submitter EIN" row, dash removed
    // Set against Louisiana's "LEDGER & SONS" further down, this layout drops the ampersand and
    // leaves a single blank between the words.
    EXPECT_EQ(ra.at(217, 273), padRight("LEDGER SONS", 57));  // the submitting firm, not its contact
    // The second address line, SUITE 4, fills 274-295, ahead of the street at 296-317.
    EXPECT_EQ(ra.at(274, 295), padRight("SUITE 4", 22));
    EXPECT_EQ(ra.at(296, 317), padRight("12 MAIN ST", 22));
    EXPECT_EQ(ra.at(318, 339), padRight("DOVER", 22));
    EXPECT_EQ(ra.at(340, 341), "DE");
    // The e-mail keeps its lower case, while the names and addresses are upper-cased.
    EXPECT_EQ(ra.at(446, 485), padRight("ann.lee@my-firm.com", 40));  // as typed

    const Rec& re = recs[1];
    EXPECT_EQ(re.at(1, 2), "RE");
    // The tax year comes first, then the employer EIN at 8-16 with its dash removed.
    EXPECT_EQ(re.at(3, 6), "2021");
    EXPECT_EQ(re.at(8, 16), "987654321");
    // The employer's name is upper-cased and its "&" dropped.
    EXPECT_EQ(re.at(40, 96), padRight("ACME TOOL DIE INC", 57));
    EXPECT_EQ(re.at(119, 140), padRight("400 MARKET ST", 22));
    EXPECT_EQ(re.at(141, 162), padRight("NEWARK", 22));
    // State and five-digit ZIP are joined in 163-169.
    EXPECT_EQ(re.at(163, 169), "NJ07102");
    EXPECT_EQ(re.at(170, 173), "    ");  // Zip4
    EXPECT_EQ(re.at(174, 174), "N");     // "None Apply"
    EXPECT_EQ(re.at(219, 219), "R");     // "Regular"
    EXPECT_EQ(re.at(220, 220), " ");     // "W-2"

    const Rec& ortiz = recs[2];
    // "RS" followed by Pennsylvania's state code 42, which repeats at 274-275.
    EXPECT_EQ(ortiz.at(1, 4), "RS42");
    expectPerson(ortiz, "111010101", "SAM", "ORTIZ");
    EXPECT_EQ(ortiz.at(73, 94), padRight("APT 11", 22));
    EXPECT_EQ(ortiz.at(95, 116), padRight("11 ELM ST", 22));
    EXPECT_EQ(ortiz.at(117, 138), padRight("TRENTON", 22));
    // The account "12-345678" without its dash.
    EXPECT_EQ(ortiz.at(248, 255), "12345678");
    EXPECT_EQ(ortiz.at(274, 275), "42");
    // Ortiz's 2500.50 wages are 250050 cents, zero-filled to 11 digits; his 76.77 tax is 7677.
    EXPECT_EQ(ortiz.at(276, 286), "00000250050");
    EXPECT_EQ(ortiz.at(287, 297), "00000007677");
    EXPECT_EQ(ortiz.at(309, 330), zeros(22));
    // Park (key 10) and then Vance (key 12) follow Ortiz, in last-name order and not in key order.
    EXPECT_EQ(recs[3].at(49, 52), "PARK");
    EXPECT_EQ(recs[4].at(49, 53), "VANCE");
    EXPECT_EQ(recs[4].at(276, 297),
              "00000001234"
              "00000000005");

    // Totals: the sums of the three RS records.
    const Rec& rv = recs[5];
    // RV, state code 42 and the tax year, then the account without its dash and the employer EIN.
    EXPECT_EQ(rv.at(1, 8), "RV422021");
    EXPECT_EQ(rv.at(9, 16), "12345678");
    EXPECT_EQ(rv.at(17, 25), "987654321");
    // Three RS records, zero-filled to seven digits. The totals 3512.84 and 107.52 are zero-filled
    // to 15 digits in cents.
    EXPECT_EQ(rv.at(26, 32), "0000003");
    EXPECT_EQ(rv.at(33, 47), "000000000351284");
    EXPECT_EQ(rv.at(48, 62), "000000000010752");
    const Rec& rf = recs[6];
    EXPECT_EQ(rf.at(1, 2), "RF");
    // RF repeats the count and both totals in its last 37 positions.
    EXPECT_EQ(rf.at(476, 482), "0000003");
    EXPECT_EQ(rf.at(483, 497), "000000000351284");
    EXPECT_EQ(rf.at(498, 512), "000000000010752");
}

// Process with "W2 File" "PA" runs the builder, and Export writes the
// records as the file: 512 characters and CR LF each, in SeqNo order.
TEST_F(StateW2, PennsylvaniaProcessAndExportWriteTheStateFile) {
    // Maps the payroll item "PA Withholding" to Pennsylvania. Its AccountId "87-654321" becomes
    // the account "87654321" in each RS record.
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) "
                "VALUES ('PA Withholding', 'State Withholding Tax', 'PA', 'SWH', '87-654321')");
    employee(20, "Pia", "", "Adams", "201-01-0101");
    employee(21, "Ole", "", "Berg", "211-01-0101");
    // The withholding lines are stored as negative amounts. The file writes them as positive
    // cents: -92.10 becomes 00000009210.
    wages(20, "2021-02-15", "PA", "3000");
    line(20, "2021-02-15", "PA Withholding", "SWH", "State Withholding Tax", "PA", "-92.10");
    wages(21, "2021-05-15", "PA", "1500.25");
    line(21, "2021-05-15", "PA Withholding", "SWH", "State Withholding Tax", "PA", "-46.06");
    addPayroll();  // New York and New Jersey employees: none of them in the file

    chooseW2("PA");
    set("Contact E-mail", "dana_w@my-firm.com");
    // Process runs the Pennsylvania builder; Export then writes wrkFileOut to the file.
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    EXPECT_EQ(ui.messages.size(), 0u) << ui.messages[0].text;
    EXPECT_EQ(ui.statuses.back(), "W2 processing complete");
    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    EXPECT_EQ(lastBuild.message, "File Complete");

    const std::string bytes = readBytes(lastBuild.file);
    // Six records of 512 characters plus CR LF: 6 × 514 = 3084 bytes.
    ASSERT_EQ(bytes.size(), 6u * 514u);
    std::vector<std::string> lines;
    // The checks below use 0-based substr offsets, so offset 445 is position 446, where the e-mail
    // starts.
    for (std::size_t pos = 0; pos < bytes.size(); pos += 514) {
        EXPECT_EQ(bytes.substr(pos + 512, 2), "\r\n");
        lines.push_back(bytes.substr(pos, 512));
    }
    V ids;
    for (const auto& l : lines) ids.push_back(l.substr(0, 2));
    EXPECT_EQ(ids, (V{"RA", "RE", "RS", "RS", "RV", "RF"}));
    // Read from the file, the underscore in "dana_w" survives.
    EXPECT_EQ(lines[0].substr(445, 40), padRight("dana_w@my-firm.com", 40));
    EXPECT_EQ(lines[2].substr(9, 9), "201010101");
    EXPECT_EQ(lines[2].substr(247, 8), "87654321");
    // Adams: 3000.00 wages and 92.10 tax in cents.
    EXPECT_EQ(lines[2].substr(275, 22),
              "00000300000"
              "00000009210");
    EXPECT_EQ(lines[3].substr(275, 22),
              "00000150025"
              "00000004606");
    EXPECT_EQ(lines[4].substr(25, 7), "0000002");
    // The RV totals: 3000.00 + 1500.25 = 4500.25 wages and 92.10 + 46.06 = 138.16 tax.
    EXPECT_EQ(lines[4].substr(32, 30),
              "000000000450025"
              "000000000013816");
    // RF ends with the count 2 and the same two totals.
    EXPECT_EQ(lines[5].substr(475, 37),
              "0000002"
              "000000000450025"
              "000000000013816");
}

// ---- Maryland -----------------------------------------------------------------

TEST(MarylandStamp, DateAndTimeWithTwoDigitsOfMilliseconds) {
    std::tm t{};
    t.tm_year = 2022 - 1900;
    // tm_mon counts from 0, so 1 is February and the date reads 20220203.
    t.tm_mon = 1;
    t.tm_mday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // The cases show the time as HHMMSS plus the milliseconds zero-padded to two digits and cut to
    // their first two: 5 gives 05, 45 gives 45, 123 gives 12.
    for (auto [ms, time] : {std::pair{45, "14050945"}, {5, "14050905"}, {123, "14050912"}, {0, "14050900"}}) {
        auto [d, tm] = MarylandCreateStamp(t, ms);
        EXPECT_EQ(d, "20220203");
        EXPECT_EQ(tm, time) << ms;
    }
}

// Chooses the Maryland report, fills its MW508 reconciliation rows, and seeds the three Maryland
// employees before each test.
class Maryland : public StateW2 {
protected:
    void SetUp() override {
        StateW2::SetUp();
        choose("MD");
        // The credits 50.00 are the K of the reconciliation. The phone reaches the RV record as
        // its ten digits, 3025550100.
        for (auto [c, v] : {std::pair<std::string, std::string>{"MD MW508 Rep Name", "Ann Smith"},
                            {"MD MW508 Rep Title", "Owner"},
                            {"MD MW508 Rep Date(YYYYMMDD)", "20220131"},
                            {"MD MW508 Rep Phone(just numbers)", "(302) 555-0100"},
                            {"MD MW508 3a. Credits(500CR)", "50.00"},
                            {"MD Central Reg No", "Yes"}})
            set(c, v);
        threeOf("MD", "1234-5678");
    }
    // Builds at a fixed local time, 2022-02-03 14:05:09 plus 45 ms, so every record's stamp reads
    // "2022020314050945". tm_isdst = -1 lets mktime decide whether daylight time applies.
    std::vector<Rec> build() {
        std::tm t{};
        t.tm_year = 2022 - 1900;
        t.tm_mon = 1;
        t.tm_mday = 3;
        t.tm_hour = 14;
        t.tm_min = 5;
        t.tm_sec = 9;
        t.tm_isdst = -1;
        auto at = std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(45);
        // Calls the builder directly, with the time passed in, rather than through
        // RunStateW2Builder.
        StateFileResult r = BuildMDW2File(*board, at);
        // EXPECT and not ASSERT, so whatever the failed run left in wrkFileOut is still returned.
        EXPECT_TRUE(r) << r.detail;
        return records();
    }
};

TEST_F(Maryland, RecordsWithTheReconciliation) {
    set("MD MW508 2. Withholding Tax", "500.00");
    auto recs = build();
    // Maryland writes no RF record; RV ends the file.
    EXPECT_EQ(layouts(recs), (V{"MD-RA@1", "MD-RE@2", "MD-RS@3", "MD-RS@4", "MD-RS@5", "MD-RV@6"}));
    expectLengths(recs);

    const Rec& ra = recs[0];
    // RA, then the submitter EIN.
    EXPECT_EQ(ra.at(1, 11), "RA123456789");
    EXPECT_EQ(ra.at(12, 19), "LEDG1234");
    EXPECT_EQ(ra.at(29, 29), "0");
    EXPECT_EQ(ra.at(36, 37), "99");
    EXPECT_EQ(ra.at(38, 94), padRight("LEDGER SONS", 57));  // company name: the firm
    EXPECT_EQ(ra.at(95, 116), padRight("SUITE 4", 22));
    EXPECT_EQ(ra.at(117, 138), padRight("12 MAIN ST", 22));
    EXPECT_EQ(ra.at(161, 171), "DE19901    ");                // the five-digit ZIP only
    EXPECT_EQ(ra.at(217, 273), padRight("LEDGER SONS", 57));  // submitter name: the firm
    EXPECT_EQ(ra.at(342, 346), "19901");
    EXPECT_EQ(ra.at(446, 485), padRight("ann@ledger.com", 40));
    EXPECT_EQ(ra.at(500, 500), "L");  // "Self-Prepared"

    const Rec& re = recs[1];
    EXPECT_EQ(re.at(1, 6), "RE2021");
    EXPECT_EQ(re.at(8, 16), "987654321");
    EXPECT_EQ(re.at(26, 26), "0");
    EXPECT_EQ(re.at(221, 229), "012345678");  // third party, the Maryland account
    // The creation stamp built from build()'s clock. It fills 497-512 of RE, of each RS and of RV.
    EXPECT_EQ(re.at(497, 512), "2022020314050945");

    for (int i = 2; i <= 4; ++i) {
        // Every RS record carries Maryland's state code 24 and the account "1234-5678" without its
        // dash at 338-345.
        EXPECT_EQ(recs[i].at(274, 275), "24");
        EXPECT_EQ(recs[i].at(298, 307), zeros(10));
        EXPECT_EQ(recs[i].at(328, 336), "123456789");
        EXPECT_EQ(recs[i].at(338, 345), "12345678");
        EXPECT_EQ(recs[i].at(497, 512), "2022020314050945");
    }
    expectPerson(recs[2], "111010101", "SAM", "ORTIZ");
    EXPECT_EQ(recs[2].at(73, 94), padRight("APT 11", 22));
    EXPECT_EQ(recs[2].at(276, 297),
              "00000250050"
              "00000007677");
    // Ortiz's federal wages and tax from his [W2-RW] row: 2600.00 and 260.00.
    EXPECT_EQ(recs[2].at(346, 367),
              "00000260000"
              "00000026000");  // federal wages and tax

    // X = 107.52 withheld, K = 50.00: T = 57.52; W = 500.00 overpays 442.48.
    const Rec& rv = recs[5];
    // RV, state code 24, the form name MW508 and the tax year.
    EXPECT_EQ(rv.at(1, 13), "RV24MW5082021");
    EXPECT_EQ(rv.at(14, 22), "123456789");
    EXPECT_EQ(rv.at(23, 30), "12345678");
    // Three employees in six digits. Then W, X, K and T in 12-digit cents fields.
    EXPECT_EQ(rv.at(143, 148), "000003");
    EXPECT_EQ(rv.at(149, 160), "000000050000");  // W
    EXPECT_EQ(rv.at(161, 172), "000000010752");  // X
    EXPECT_EQ(rv.at(173, 184), "000000005000");  // K
    EXPECT_EQ(rv.at(185, 196), "000000005752");  // T
    EXPECT_EQ(rv.at(197, 208), zeros(12));       // balance due
    EXPECT_EQ(rv.at(209, 220), "000000044248");  // overpayment
    // The gross wages equal the RS total 3512.84.
    EXPECT_EQ(rv.at(245, 256), "000000351284");  // gross wages
    EXPECT_EQ(rv.at(257, 268), zeros(12));
    // The representative's name, upper-cased. At 312-329 come the date typed in the grid and the
    // phone digits.
    EXPECT_EQ(rv.at(269, 296), padRight("ANN SMITH", 28));
    EXPECT_EQ(rv.at(312, 329), "202201313025550100");
    // "Yes" in "MD Central Reg No" writes Y.
    EXPECT_EQ(rv.at(330, 330), "Y");
    EXPECT_EQ(rv.at(497, 512), "2022020314050945");
}

// T is 57.52 in every case. W = 40.00 leaves 17.52 due. W = 57.52 leaves neither a balance nor an
// overpayment. A blank W counts as zero, so all of 57.52 is due.
TEST_F(Maryland, BalanceDueOverpaymentAndCentralRegistration) {
    struct Case {
        std::string W, central, balance, over, flag;
    };
    // T = 57.52 (107.52 withheld less 50.00 credits).
    for (const Case& c :
         {Case{"40.00", "No", "000000001752", zeros(12), "N"}, Case{"57.52", "Yes", zeros(12), zeros(12), "Y"},
          Case{"", "Yes", "000000005752", zeros(12), "Y"}}) {
        SCOPED_TRACE("W " + c.W);
        set("MD MW508 2. Withholding Tax", c.W);
        set("MD Central Reg No", c.central);
        // Each run leaves exactly six records, so a rebuild replaces the earlier run's records
        // rather than adding to them.
        auto recs = build();
        ASSERT_EQ(recs.size(), 6u);
        EXPECT_EQ(recs[5].at(197, 208), c.balance);
        EXPECT_EQ(recs[5].at(209, 220), c.over);
        EXPECT_EQ(recs[5].at(330, 330), c.flag);
    }
}

// ---- Louisiana ----------------------------------------------------------------

TEST_F(StateW2, LouisianaWithAndWithoutItsAccount) {
    // Chooses Louisiana and seeds its three employees with the account "LA-1234567".
    choose("LA");
    threeOf("LA", "LA-1234567");
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 0");  // Louisiana reads no wage row
    // Vance keeps his RS record without a wage row, so this builder does not need [W2-RW].
    db::execSql(db, "DELETE FROM [W2-RW] WHERE EmpKey = 12");
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildLAW2File));
    auto recs = records();
    // Louisiana writes RA, RE and RS records under "LA-W2-" names, with no total or final record.
    EXPECT_EQ(layouts(recs), (V{"LA-W2-RA@1", "LA-W2-RE@2", "LA-W2-RS@3", "LA-W2-RS@4", "LA-W2-RS@5"}));
    expectLengths(recs);
    const Rec& ra = recs[0];
    EXPECT_EQ(ra.at(3, 11), "123456789");
    EXPECT_EQ(ra.at(38, 94), padRight("LEDGER & SONS", 57));  // this layout keeps "&" and dots
    EXPECT_EQ(ra.at(217, 273), padRight("LEDGER & SONS", 57));
    EXPECT_EQ(ra.at(296, 317), padRight("12 MAIN ST", 22));
    EXPECT_EQ(ra.at(342, 346), "19901");
    EXPECT_EQ(ra.at(446, 485), padRight("ann@ledger.com", 40));
    const Rec& re = recs[1];
    EXPECT_EQ(re.at(1, 6), "RE2021");
    EXPECT_EQ(re.at(40, 96), padRight("ACME TOOL DIE INC", 57));
    EXPECT_EQ(re.at(174, 174), "N");
    EXPECT_EQ(re.at(219, 219), "R");
    const Rec& rs = recs[4];
    // Vance comes last by last name. "RS" is followed by Louisiana's state code 22.
    EXPECT_EQ(rs.at(1, 4), "RS22");
    expectPerson(rs, "121010101", "RICH", "VANCE");
    EXPECT_EQ(rs.at(95, 116), padRight("12 ELM ST", 22));
    // The account without its dash, left-aligned in 20 positions.
    EXPECT_EQ(rs.at(248, 267), padRight("LA1234567", 20));
    EXPECT_EQ(rs.at(276, 297),
              "00000001234"
              "00000000005");

    // No Louisiana account: the records are built with a blank account.
    db::execSql(db, "UPDATE [W2-RS] SET AcctNo = NULL");
    // Unlike Pennsylvania, Maryland and Idaho, a missing account does not fail Louisiana's build.
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildLAW2File));
    recs = records();
    ASSERT_EQ(recs.size(), 5u);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(recs[i].at(248, 267), std::string(20, ' '));
}

// ---- Idaho --------------------------------------------------------------------

TEST_F(StateW2, IdahoRecordsAndBalanceDue) {
    // Idaho writes only RS records and RV. The grid rows below feed RV's payments, penalties and
    // interest.
    choose("ID");
    set("Filing Cycle", "Split Monthly");
    set("Total withholding payments during year", "800.00");
    set("Split monthly filer", "150.00");
    set("Penalty on balance due", "10.00");
    set("Interest on balance due", "2.50");
    set("Penalty for late filing", "25.00");
    // The doubled quote stores "O'Brien, Inc.". The reload carries it into the name control at
    // 12-15.
    db::execSql(db, "UPDATE Company SET sLegalName = 'O''Brien, Inc.'");
    board->LoadCompanyInfo();
    threeOf("ID", "001-234.56 A");
    // The tax sum 1000.00 over the three lines.
    db::execSql(db, "UPDATE [W2-RS] SET IncomeTax = 1000 - 76.77 - 0.05 WHERE EmpKey = 10");

    ASSERT_TRUE(RunStateW2Builder(*board, &BuildIDW2File));
    auto recs = records();
    // Idaho writes no RA, RE or RF records.
    EXPECT_EQ(layouts(recs), (V{"ID-RS@1", "ID-RS@2", "ID-RS@3", "ID-RV@4"}));
    expectLengths(recs);
    // Records are sorted by last name: Ortiz (11) comes before Park (10).
    EXPECT_EQ(recs[0].empKey, 11);
    EXPECT_EQ(recs[1].empKey, 10);
    const Rec& rs = recs[0];
    EXPECT_EQ(rs.at(1, 4), "RS16");
    expectPerson(rs, "111010101", "SAM", "ORTIZ");
    EXPECT_EQ(rs.at(73, 94), padRight("APT 11", 22));
    EXPECT_EQ(rs.at(95, 116), padRight("11 ELM ST", 22));
    // From "001-234.56 A" only the digits 00123456 are kept, right-aligned in 20 blanks.
    EXPECT_EQ(rs.at(248, 267), padLeft("00123456", 20, ' '));
    // Idaho's state code 16, then Ortiz's wages and tax.
    EXPECT_EQ(rs.at(274, 297),
              "16"
              "00000250050"
              "00000007677");

    const Rec& rv = recs[3];
    EXPECT_EQ(rv.at(1, 11), "RV987654321");
    EXPECT_EQ(rv.at(12, 15), "OBRI");
    EXPECT_EQ(rv.at(16, 24), "000123456");
    EXPECT_EQ(rv.at(25, 31), "B122021");
    // Wages 3512.84 and tax 1000.00, then payments of 800.00 and the split-monthly 150.00, each in
    // cents.
    EXPECT_EQ(rv.at(32, 42), "00000351284");
    EXPECT_EQ(rv.at(43, 53), "00000100000");
    EXPECT_EQ(rv.at(54, 64), "00000080000");
    EXPECT_EQ(rv.at(65, 75), "00000015000");
    EXPECT_EQ(rv.at(87, 98), "00000165000 ");  // 1000 + 800 - 150
    // Penalty 10.00 and interest 2.50. Added to 1650.00 they give 1662.50.
    EXPECT_EQ(rv.at(99, 120),
              "00000001000"
              "00000000250");
    EXPECT_EQ(rv.at(121, 132), "00000166250 ");
    EXPECT_EQ(rv.at(133, 154),
              "0000003"
              "0000000"
              "0"
              "0000003");
    // The late-filing penalty of 25.00 brings 1662.50 to 1687.50.
    EXPECT_EQ(rv.at(155, 177),
              "00000002500"
              "00000168750 ");

    // Quarterly: the split-monthly payments do not count.
    set("Filing Cycle", "Quarterly");
    // Quarterly: the balance is 1000.00 tax + 800.00 payments = 1800.00, without the 150.00
    // split-monthly amount.
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildIDW2File));
    EXPECT_EQ(records()[3].at(87, 98), "00000180000 ");

    // Payments above the tax: the balances carry their sign.
    set("Total withholding payments during year", "-1200");
    // Still quarterly, 1000.00 + -1200.00 gives -200.00. With 12.50 of penalty and interest it is
    // -187.50, and with the 25.00 late-filing penalty -162.50. Each carries a trailing minus where
    // the blank stood.
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildIDW2File));
    const Rec over = records()[3];
    EXPECT_EQ(over.at(87, 98), "00000020000-");    // -200.00
    EXPECT_EQ(over.at(121, 132), "00000018750-");  // -187.50
    EXPECT_EQ(over.at(166, 177), "00000016250-");  // -162.50
}

TEST_F(StateW2, IdahoNameControlTable) {
    // The first four letters, upper-cased, with apostrophes, commas, dots and blanks skipped. A
    // shorter name stays short ("AL"). The lower-case ë of "Zoë's" is left as it is.
    for (auto [name, control] :
         {std::pair{"O'Brien, Inc.", "OBRI"}, {"A. B. C. Co", "ABCC"}, {"Zoë's", "ZOëS"}, {"Al", "AL"}})
        EXPECT_EQ(IdahoNameControl(name), control) << name;
}

// ---- Georgia ------------------------------------------------------------------

TEST_F(StateW2, GeorgiaRecordsWithTheEmployerPart) {
    choose("GA");
    // The entity code appears at position 5 of each RS record, after "RS" and Georgia's state code
    // 13.
    board->TaxEntityCode = "B";
    // The apostrophe of "O'Hara Feed" is dropped in the employer name at 340-396.
    db::execSql(db, "UPDATE Company SET sLegalName = 'O''Hara Feed'");
    board->LoadCompanyInfo();
    threeOf("GA", "GA-1");
    StateFileResult r = RunStateW2Builder(*board, &BuildGAW2File);
    ASSERT_TRUE(r) << r.detail;
    EXPECT_EQ(r.message, "W2 processing complete");
    auto recs = records();
    // Georgia writes only RS records, sorted by last name.
    EXPECT_EQ(layouts(recs), (V{"GA-RS@1", "GA-RS@2", "GA-RS@3"}));
    expectLengths(recs);
    EXPECT_EQ(recs[0].empKey, 11);
    const Rec& rs = recs[0];
    EXPECT_EQ(rs.at(1, 9), "RS13B    ");
    expectPerson(rs, "111010101", "SAM", "ORTIZ");
    EXPECT_EQ(rs.at(73, 94), padRight("APT 11", 22));
    EXPECT_EQ(rs.at(95, 116), padRight("11 ELM ST", 22));
    // The W-2 grid has no account or control number rows: blank.
    EXPECT_EQ(rs.at(248, 267), std::string(20, ' '));
    EXPECT_EQ(rs.at(331, 339), std::string(9, ' '));
    EXPECT_EQ(rs.at(274, 297),
              "13"
              "00000250050"
              "00000007677");
    // The last day of the tax year, as MM/DD/YYYY.
    EXPECT_EQ(rs.at(298, 307), "12/31/2021");
    EXPECT_EQ(rs.at(340, 396), padRight("OHARA FEED", 57));
    EXPECT_EQ(rs.at(419, 440), padRight("400 MARKET ST", 22));
    // The employer's city blank-padded to 22, then state and ZIP.
    EXPECT_EQ(rs.at(441, 469), padRight("NEWARK", 22) + "NJ07102");
    EXPECT_EQ(rs.at(474, 482), "123456789");
}

// ---- The builders that fail ---------------------------------------------------

TEST_F(StateW2, MissingStateAccountOrBadAmountFailsAndLeavesNoRecords) {
    struct Case {
        std::string code;
        StateW2BuilderFn fn;
        std::string error;
        // What UseEFW2Format must be after the failure: Idaho is expected to leave it set,
        // Pennsylvania and Maryland not.
        bool efw2After;
    };
    const std::vector<Case> cases = {
        {"PA", &BuildPAW2File, "There was an error in the W2 processing", false},
        {"MD", [](ReportSession& b) { return BuildMDW2File(b); }, "There was an error in the W2 processing", false},
        {"ID", &BuildIDW2File, "There was an error in the W2 processing", true},
    };
    // Two ways to have no account: no line of the state at all (the MD and
    // PA files once blamed a missing account number), or lines without one.
    struct Lines {
        const char* what;
        bool ofTheState;
        std::string named;  // in the detail; "CODE" stands for the state
    };
    const Lines lineCases[] = {
        {"no employee in the state", false,
         "No employee has CODE wages or CODE income tax withheld in the W-2 data of 2021"},
        {"lines without an account", true, "No CODE state W2 line has a state account number. Type the CODE account"},
    };
    for (const Case& c : cases)
        for (const Lines& l : lineCases) {
            SCOPED_TRACE(c.code + ", " + l.what);
            // Clears the W-2 data and the employees so that each combination starts with nothing.
            db::execSql(db, "DELETE FROM [W2-RS]");
            db::execSql(db, "DELETE FROM [W2-RW]");
            db::execSql(db, "DELETE FROM Employee");
            choose(c.code);
            // Records of an earlier run must not survive a failed one.
            db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, EmpKey, Record) VALUES (1, 'XX-RS', 0, 'old')");
            // In the first case all three lines go to New Jersey with an account. In the second
            // they belong to the state under test with an empty account.
            threeOf(l.ofTheState ? c.code : "NJ", l.ofTheState ? "" : "NJ-456");
            StateFileResult r = RunStateW2Builder(*board, c.fn);
            EXPECT_FALSE(r);
            EXPECT_EQ(r.message, c.error);
            std::string named = l.named;
            // Replaces each "CODE" with the state code. The search restarts from the beginning,
            // and ends because no state code contains "CODE".
            for (auto at = named.find("CODE"); at != std::string::npos; at = named.find("CODE"))
                named.replace(at, 4, c.code);
            EXPECT_NE(r.detail.find(named), std::string::npos) << r.detail;
            EXPECT_EQ(ui.statuses.back(), c.error);
            // The busy state is cleared on the failure path too.
            EXPECT_FALSE(ui.busy);
            // The planted 'old' row is gone as well, so a failure also clears earlier records.
            EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
            EXPECT_EQ(board->UseEFW2Format, c.efw2After);
        }

    // An amount row that is not a number.
    db::execSql(db, "DELETE FROM [W2-RS]");
    db::execSql(db, "DELETE FROM Employee");
    // Then a run that fails on a grid row: "ten" is no amount, and the detail names the row.
    choose("ID");
    set("Filing Cycle", "Quarterly");
    set("Penalty for late filing", "ten");
    threeOf("ID", "123");
    StateFileResult r = RunStateW2Builder(*board, &BuildIDW2File);
    EXPECT_FALSE(r);
    EXPECT_NE(r.detail.find("Penalty for late filing"), std::string::npos) << r.detail;
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);

    // Through the hook, the failure is shown.
    ui.messages.clear();
    // The hook entry for "ID", called as Process would. at() throws if no hook is registered for
    // ID. This path shows the failure as an error message.
    board->hooks.StateW2Builders.at("ID")(*board);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_NE(ui.messages[0].text.find("There was an error in the W2 processing"), std::string::npos);
}

// ---- The total records of the EFW2 file ---------------------------------------

TEST_F(StateW2, TotalRecordsOfIowaIllinoisIndianaAndOklahoma) {
    // Iowa.
    choose("IA");
    set("Business eFile Number (BEN)", "12345678");
    threeOf("IA", "IA-1");
    // Set by hand because no Process runs here. The RV count below is expected to be 3.
    board->RSRecordCount = 3;
    board->UseEFW2Format = true;
    // Cleared so that the exact list of statuses can be compared.
    ui.statuses.clear();
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildIAW2File));
    auto recs = records();
    EXPECT_EQ(layouts(recs), (V{"IA-RV@1"}));
    expectLengths(recs);
    // RV, then the count of three in seven digits, then wages 3512.84 and tax 107.52 in 15 digits
    // each.
    EXPECT_EQ(recs[0].at(1, 9), "RV0000003");
    EXPECT_EQ(recs[0].at(10, 39),
              "000000000351284"
              "000000000010752");
    // The BEN, then ten zeros.
    EXPECT_EQ(recs[0].at(40, 57),
              "12345678"
              "0000000000");
    EXPECT_TRUE(board->UseEFW2Format);  // left as it was
    EXPECT_EQ(ui.statuses, (V{"Building RV record..."}));
    set("Business eFile Number (BEN)", "1234567");
    // A seven-digit BEN is zero-filled to eight.
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildIAW2File));
    EXPECT_EQ(records()[0].at(40, 47), "01234567");
    set("Business eFile Number (BEN)", "12-34");
    // "12-34" is refused, and the message names IA.
    StateFileResult bad = RunStateW2Builder(*board, &BuildIAW2File);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.message, "There was an error in the IA W2 processing");

    // Illinois.
    db::execSql(db, "UPDATE [W2-RS] SET State = 'IL' WHERE State = 'IA'");
    // The same lines moved to Illinois. Its RV has the same count and totals, and blanks to the
    // end.
    choose("IL");
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildILW2File));
    recs = records();
    EXPECT_EQ(layouts(recs), (V{"IL-RV@1"}));
    EXPECT_EQ(recs[0].at(1, 39),
              "RV0000003"
              "000000000351284"
              "000000000010752");
    // 512 - 39 = 473 blanks.
    EXPECT_EQ(recs[0].at(40, 512), std::string(473, ' '));

    // Indiana, first without local lines, then with county tax.
    db::execSql(db, "UPDATE [W2-RS] SET State = 'IN' WHERE State = 'IL'");
    // Indiana: RV18, the count at 5-17, the tax at 18-30, then 26 positions of local totals.
    choose("IN");
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildINW2File));
    recs = records();
    EXPECT_EQ(recs[0].at(1, 4), "RV18");
    EXPECT_EQ(recs[0].at(5, 17), "0000000000300");  // the count in an amount field
    // Indiana's tax field is 13 digits, and its RV holds no wage total.
    EXPECT_EQ(recs[0].at(18, 30), "0000000010752");
    EXPECT_EQ(recs[0].at(31, 56), zeros(26));
    // County tax: 20.20 + 37.51 = 57.71 becomes 5771. Key 99's 9.99 is not added.
    local(10, "IN", "Marion", "1000", "20.20");
    local(11, "IN", "Allen", "2500.50", "37.51");
    local(99, "IN", "Allen", "777", "9.99");  // no employee row: no RS record, not totalled
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildINW2File));
    EXPECT_EQ(records()[0].at(31, 43), "0000000005771");

    // Oklahoma: each employee's local amounts once, however many localities.
    db::execSql(db, "UPDATE [W2-RS] SET State = 'OK' WHERE State = 'IN'");
    db::execSql(db, "UPDATE [W2-Local] SET State = 'OK'");
    local(10, "OK", "Tulsa", "1000", "5.00");
    choose("OK");
    ui.statuses.clear();
    ASSERT_TRUE(RunStateW2Builder(*board, &BuildOKW2File));
    recs = records();
    EXPECT_EQ(layouts(recs), (V{"OK-RV@1"}));
    expectLengths(recs);
    // RV, Oklahoma's code 40, the count and the employer EIN.
    EXPECT_EQ(recs[0].at(1, 20),
              "RV40"
              "0000003"
              "987654321");
    EXPECT_EQ(recs[0].at(42, 71),
              "000000000351284"
              "000000000010752");
    // Key 10 counts in both its localities: wages 1000 + 1000 + 2500.50 = 4500.50, tax 20.20 +
    // 5.00 + 37.51 = 62.71. Key 99 is left out.
    EXPECT_EQ(recs[0].at(72, 101),
              "000000000450050"
              "000000000006271");
    // Oklahoma's final status differs from the "W2 processing complete" of the other builders.
    EXPECT_EQ(ui.statuses.back(), "Processing complete");
}

// ---- Inside the EFW2 file -----------------------------------------------------

// Maine's records fill the 512-character line: each after its employee's
// wage record, in a file that follows the published rules.
TEST_F(StateW2, MaineRecordsInsideTheW2File) {
    // Maps Maine's withholding item so that Process finds the employees' Maine tax.
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) "
                "VALUES ('ME Withholding', 'State Withholding Tax', 'ME', 'SWH', 'ME-77')");
    employee(30, "Ada", "", "Lowe", "301-01-0101");
    employee(31, "Bo", "", "Kent", "311-01-0101");
    wages(30, "2021-03-15", "ME", "4000");
    line(30, "2021-03-15", "ME Withholding", "SWH", "State Withholding Tax", "ME", "-120.40");
    wages(31, "2021-04-15", "ME", "2000.5");
    line(31, "2021-04-15", "ME Withholding", "SWH", "State Withholding Tax", "ME", "-60.02");
    // The 11-digit "Submitter EIN" reaches each RS record at 338-348.
    chooseW2("ME");
    set("Submitter EIN", "12345678901");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_EQ(ui.messages.size(), 0u) << ui.messages[0].text;

    auto recs = records();
    EXPECT_EQ(layouts(recs), (V{"ME-RS@1", "ME-RS@2"}));
    expectLengths(recs);
    EXPECT_EQ(recs[0].empKey, 31);  // Kent before Lowe
    EXPECT_EQ(recs[0].at(1, 4), "RS23");
    // Month and year, 12 and 2021, at 197-202.
    EXPECT_EQ(recs[0].at(197, 202), "122021");
    // Kent: code 23, 2000.50 wages as 200050 and 60.02 tax as 6002.
    EXPECT_EQ(recs[0].at(274, 297),
              "23"
              "00000200050"
              "00000006002");
    EXPECT_EQ(recs[0].at(338, 348), "12345678901");
    // Maine fills its record only to 348; 164 blanks follow.
    EXPECT_EQ(recs[0].at(349, 512), std::string(164, ' '));

    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;
    const std::vector<Line> lines = efw2Lines(readBytes(lastBuild.file));
    V ids;
    for (const auto& l : lines) ids.push_back(l.id());
    // Each RS record follows its own employee's RW record. Lowe's RS record comes first in the
    // file even though it is second in wrkFileOut.
    EXPECT_EQ(ids, (V{"RA", "RE", "RW", "RS", "RW", "RS", "RT", "RF"}));
    // The wage records stand in key order: Lowe (30), then Kent (31).
    EXPECT_EQ(lines[3].at(10, 18), "301010101");
    EXPECT_EQ(lines[3].at(276, 297),
              "00000400000"
              "00000012040");
    EXPECT_EQ(lines[3].at(338, 348), "12345678901");
    EXPECT_EQ(lines[5].at(10, 18), "311010101");
    EXPECT_EQ(lines[5].at(276, 297),
              "00000200050"
              "00000006002");
}

// Idaho's RS records follow their employees' wage records and its RV total
// stands before the final record.
TEST_F(StateW2, IdahoRecordsInsideTheW2File) {
    // The AccountId "000-987654" becomes the right-aligned account 000987654.
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) "
                "VALUES ('ID Withholding', 'State Withholding Tax', 'ID', 'SWH', '000-987654')");
    employee(40, "Cy", "", "Moss", "401-01-0101");
    employee(41, "Di", "", "Hale", "411-01-0101");
    wages(40, "2021-03-15", "ID", "5000");
    line(40, "2021-03-15", "ID Withholding", "SWH", "State Withholding Tax", "ID", "-250");
    wages(41, "2021-06-15", "ID", "1000");
    line(41, "2021-06-15", "ID Withholding", "SWH", "State Withholding Tax", "ID", "-40.5");
    chooseW2("ID");
    set("Filing Cycle", "Quarterly");
    set("Total withholding payments during year", "290.50");
    board->btnProcessClick();
    ASSERT_TRUE(board->W2Processed);
    ASSERT_EQ(ui.messages.size(), 0u) << ui.messages[0].text;
    board->btnExportClick();
    ASSERT_TRUE(lastBuild.ok) << lastBuild.message;

    const std::string bytes = readBytes(lastBuild.file);
    const std::vector<Line> lines = efw2Lines(bytes);
    V ids;
    for (const auto& l : lines) ids.push_back(l.id());
    // Idaho's RV record stands between RT and RF.
    EXPECT_EQ(ids, (V{"RA", "RE", "RW", "RS", "RW", "RS", "RT", "RV", "RF"}));
    // Nine lines of 514 bytes.
    EXPECT_EQ(bytes.size(), 9u * 514u);
    // Each RS record belongs to the wage record before it.
    EXPECT_EQ(lines[3].at(10, 18), lines[2].at(3, 11));
    EXPECT_EQ(lines[5].at(10, 18), lines[4].at(3, 11));
    EXPECT_EQ(lines[3].at(248, 267), padLeft("000987654", 20, ' '));
    const Line& rv = lines[7];
    // Wages 5000 + 1000 = 6000.00 and tax 250.00 + 40.50 = 290.50, in 11-digit cents fields.
    EXPECT_EQ(rv.at(32, 53),
              "00000600000"
              "00000029050");
    EXPECT_EQ(rv.at(87, 98), "00000058100 ");  // 290.50 tax + 290.50 paid
    // Two Idaho RS records.
    EXPECT_EQ(rv.at(133, 139), "0000002");
}

// A state build that fails is shown, and the W-2 file is then refused
// rather than written without the state's records.
TEST_F(StateW2, FailedStateBuildKeepsTheW2FileFromBeingWritten) {
    db::execSql(db,
                "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) "
                "VALUES ('ID Withholding', 'State Withholding Tax', 'ID', 'SWH', '000-987654')");
    employee(40, "Cy", "", "Moss", "401-01-0101");
    wages(40, "2021-03-15", "ID", "5000");
    line(40, "2021-03-15", "ID Withholding", "SWH", "State Withholding Tax", "ID", "-250");
    chooseW2("ID");
    set("Filing Cycle", "Quarterly");
    set("Penalty for late filing", "ten");
    // Process shows the builder's failure, with the row it rejected, as an error message.
    board->btnProcessClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_NE(ui.messages[0].text.find("Penalty for late filing"), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(ui.statuses.back(), "There was an error in the W2 processing");
    // The export is refused because the Idaho records are missing, and no file is written.
    board->btnExportClick();
    EXPECT_FALSE(lastBuild.ok);
    EXPECT_NE(lastBuild.message.find("ID state W2 records are missing"), std::string::npos) << lastBuild.message;
    EXPECT_FALSE(std::filesystem::exists(lastBuild.file));

    // Without "Build State W2 File" the federal part alone may be written.
    statesOverride = 0;
    // With the state part turned off, the same export writes the federal file.
    board->btnExportClick();
    EXPECT_TRUE(lastBuild.ok) << lastBuild.message;
}

// Iowa, Illinois, Indiana and Oklahoma through Process and Export: the
// state's total record stands before the final record, and its count and
// totals are those of the file's RS records.
TEST_F(StateW2, TotalRecordOfTheW2FileMatchesItsStateRecords) {
    struct Case {
        std::string code;
        int countFrom, countTo, wageFrom, taxFrom;  // RV positions
        bool countAsAmount;                         // Indiana: two implied decimals
    };
    // Indiana has no wage total, so wageFrom is 0 and its count is written as an amount: 3 becomes
    // 300.
    for (const Case& c : {Case{"IA", 3, 9, 10, 25, false}, Case{"IL", 3, 9, 10, 25, false},
                          Case{"IN", 5, 17, 0, 18, true}, Case{"OK", 5, 11, 42, 57, false}}) {
        SCOPED_TRACE(c.code);
        // Clears the payroll, the employees and the earlier case's records, so each state's file
        // holds only its own three employees.
        for (const char* t : {"QBPayroll", "Employee", "wrkFileOut"}) db::execSql(db, std::string("DELETE FROM ") + t);
        // Keeps the New York and New Jersey items and replaces the withholding item of any other
        // state.
        db::execSql(db, "DELETE FROM wrkQBPI WHERE State NOT IN ('NY', 'NJ')");
        db::execSql(db,
                    "INSERT INTO wrkQBPI (PayrollItem, Type, State, TaxTrack, AccountId) "
                    "VALUES (?, 'State Withholding Tax', ?, 'SWH', '55-1234')",
                    {c.code + " Withholding", c.code});
        employee(50, "Eve", "", "Nash", "501-01-0101");
        employee(51, "Flo", "", "Mack", "511-01-0101");
        employee(52, "Gus", "", "Lind", "521-01-0101");
        // Wages 3100.10 + 2200.20 + 999.99 = 6300.29, checked below as 630029. Tax 101.01 + 60.60
        // + 0.05 = 161.66, checked as 16166.
        const std::vector<std::pair<std::string, std::string>> amounts = {
            {"3100.10", "-101.01"}, {"2200.20", "-60.60"}, {"999.99", "-0.05"}};
        for (int i = 0; i < 3; ++i) {
            wages(50 + i, "2021-04-15", c.code, amounts[i].first);
            line(50 + i, "2021-04-15", c.code + " Withholding", "SWH", "State Withholding Tax", c.code,
                 amounts[i].second);
        }
        ui.messages.clear();
        chooseW2(c.code);
        // Iowa's builder needs its permit number and a valid BEN.
        if (c.code == "IA") {
            set("Iowa Withholding Permit Number", "123456789012");
            set("Business eFile Number (BEN)", "87654321");
        }
        board->btnProcessClick();
        ASSERT_TRUE(board->W2Processed);
        ASSERT_EQ(ui.messages.size(), 0u) << ui.messages[0].text;
        board->btnExportClick();
        ASSERT_TRUE(lastBuild.ok) << lastBuild.message;

        const std::vector<Line> lines = efw2Lines(readBytes(lastBuild.file));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2].id(), "RV");
        EXPECT_EQ(lines.back().id(), "RF");
        std::int64_t rs = 0, wageSum = 0, taxSum = 0;
        for (const Line& l : lines)
            if (l.id() == "RS") {
                ++rs;
                wageSum += std::stoll(l.at(276, 286));
                taxSum += std::stoll(l.at(287, 297));
            }
        EXPECT_EQ(rs, 3);
        EXPECT_EQ(wageSum, 630029);
        EXPECT_EQ(taxSum, 16166);
        const Line& rv = lines[lines.size() - 2];
        const int width = c.countTo - c.countFrom + 1;
        // The count is right-aligned with zeros in its field: 3 gives "0000003", or 300 in 13
        // digits for Indiana.
        EXPECT_EQ(rv.at(c.countFrom, c.countTo), padLeft(std::to_string(c.countAsAmount ? rs * 100 : rs), width));
        if (c.wageFrom) {
            EXPECT_EQ(rv.at(c.wageFrom, c.wageFrom + 14), padLeft(std::to_string(wageSum), 15));
        }
        // Indiana's tax total is 13 digits; the others use 15.
        const int taxWidth = c.code == "IN" ? 13 : 15;
        EXPECT_EQ(rv.at(c.taxFrom, c.taxFrom + taxWidth - 1), padLeft(std::to_string(taxSum), taxWidth));
    }
}

}  // namespace
}  // namespace taxloom::test
