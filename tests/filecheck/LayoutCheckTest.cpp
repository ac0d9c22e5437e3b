// The filing-file check: the layouts it reads against the published record
// positions, and a table of broken records, each refused with its line,
// record, field and employee.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "reports/file/LayoutCheck.h"

namespace taxloom {
namespace {

// Where a field stands in the published layouts: first position, width.
struct Published {
    const char* layout;
    const char* field;
    int start;
    int size;
};

TEST(LayoutCheck, LayoutsStandWhereThePublishedRulesPutThem) {
    // EFW2: 512-character records; RW wages at 188, RT count at 3 and its
    // wage total at 10, RF count at 8. ICESA: 275 characters; S gross
    // wages at 50 and UI total wages at 64; T employee count at 2. FIRE:
    // 750 bytes with the CR LF in 749-750; B payment amount 1 at 55, C
    // control total 1 at 16, F count of A records at 2; sequence at 500.
    const Published fields[] = {
        {"MMREF-RA", "EIN", 3, 9},
        {"MMREF-RE", "TaxYr", 3, 4},
        {"MMREF-RE", "EIN", 8, 9},
        {"MMREF-RW", "SSN", 3, 9},
        {"MMREF-RW", "Wages", 188, 11},
        {"MMREF-RW", "SmallEmpHealth", 474, 11},
        {"MMREF-RT", "NoRWRec", 3, 7},
        {"MMREF-RT", "FedWages", 10, 15},
        {"MMREF-RF", "NoRWRec", 8, 9},
        {"MMREF-RS", "TaxWages", 276, 11},
        {"ICESA-S", "QTRGrossWage", 50, 14},
        {"ICESA-S", "QTRTaxTTLWage", 64, 14},
        {"ICESA-T", "TtlEmployees", 2, 7},
        {"B-1099NEC", "Amt1", 55, 12},
        {"C-1099Misc", "Ttl1", 16, 18},
        {"F-1099Misc", "NoARec", 2, 8},
        {"B-1099Misc", "RecSeqNo", 500, 8},
        // FIRE payee counts, state totals and the sequence number of every record.
        {"T-1099Misc", "TtlNoPayees", 296, 8},
        {"F-1099Misc", "TtlNoPayees", 50, 8},
        {"K-1099Misc", "NoOfPayees", 2, 8},
        {"K-1099Misc", "Ttl1", 16, 18},
        {"K-1099Misc", "TtlJ", 322, 18},
        {"K-1099Misc", "StateTax", 707, 18},
        {"K-1099Misc", "LocTax", 725, 18},
        {"K-1099Misc", "StateCode", 747, 2},
        {"B-1099NEC", "StateIncomeTax", 723, 12},
        {"B-1099NEC", "LocalIncomeTax", 735, 12},
        {"B-1099NEC", "CombineFedStateCd", 747, 2},
        {"B-1099Int", "CombineFedStateCd", 747, 2},
        {"T-1099Misc", "RecSeqNo", 500, 8},
        {"A-1099Misc", "RecSeqNo", 500, 8},
        {"C-1099Misc", "RecSeqNo", 500, 8},
        {"K-1099Misc", "RecSeqNo", 500, 8},
        {"F-1099Misc", "RecSeqNo", 500, 8},
    };
    for (const auto& p : fields) {
        SCOPED_TRACE(std::string(p.layout) + "." + p.field);
        const CheckField* f = LayoutForCheck(p.layout).field(p.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->start, p.start);
        EXPECT_EQ(f->size, p.size);
    }
    for (const char* l :
         {"MMREF-RA", "MMREF-RE", "MMREF-RW", "MMREF-RO", "MMREF-RS", "MMREF-RT", "MMREF-RU", "MMREF-RF"})
        EXPECT_EQ(LayoutForCheck(l).length, 512) << l;
    for (const char* l : {"ICESA-A", "ICESA-B", "ICESA-E", "ICESA-S", "ICESA-T", "ICESA-F"})
        EXPECT_EQ(LayoutForCheck(l).length, 275) << l;
    for (const char* l :
         {"T-1099Misc", "A-1099Misc", "B-1099Misc", "B-1099Int", "B-1099NEC", "C-1099Misc", "K-1099Misc", "F-1099Misc"})
        EXPECT_EQ(LayoutForCheck(l).length + 2, 750) << l;
    EXPECT_THROW(LayoutForCheck("NO-SUCH"), LayoutCheckError);
}

// A record of `layout` with the given field values, every other position
// blank (an employee's SSN a number of nine digits); numbers are
// right-aligned and zero-filled, texts left-aligned.
std::string record(const std::string& layout, std::map<std::string, std::string> values) {
    const CheckLayout& l = LayoutForCheck(layout);
    std::string r(static_cast<std::size_t>(l.length), ' ');
    for (const auto& f : l.fields) {
        auto it = values.find(f.name);
        std::string v;
        if (it != values.end()) v = it->second;
        else if (f.name == "SSN" && layout != "MMREF-RS") v = "555667777";
        // The tipped occupation codes stand blank where an employee has none.
        else if ((f.type == 'c' || f.type == 'n') && f.name.rfind("TipOcc", 0) != 0) v = "0";
        if (v.empty()) continue;
        const auto size = static_cast<std::size_t>(f.size);
        if (f.type == 'c' || f.type == 'n') v = std::string(size > v.size() ? size - v.size() : 0, '0') + v;
        r.replace(static_cast<std::size_t>(f.start - 1), std::min(size, v.size()), v.substr(0, size));
        values.erase(f.name);
    }
    EXPECT_TRUE(values.empty()) << layout << " has no field " << values.begin()->first;
    return r;
}

// A small W-2 file: two employees whose wages add up in RT.
std::vector<FileRecord> w2File() {
    return {
        {"MMREF-RA",
         record("MMREF-RA", {{"RecId", "RA"}, {"EIN", "123456789"}, {"CoName", "ACME"}, {"SubmitName", "ACME"}}), ""},
        {"MMREF-RE",
         record("MMREF-RE", {{"RecId", "RE"}, {"TaxYr", "2021"}, {"EIN", "123456789"}, {"EmployerName", "ACME"}}), ""},
        {"MMREF-RW",
         record("MMREF-RW", {{"RecID", "RW"},
                             {"SSN", "111223333"},
                             {"FirstName", "JOSE"},
                             {"LastName", "NUNEZ"},
                             {"Wages", "100000"},
                             {"SSWages", "100000"}}),
         "employee 7"},
        {"MMREF-RS",
         record("MMREF-RS", {{"RecID", "RS"}, {"StateCode", "36"}, {"FirstName", "JOSE"}, {"LastName", "NUNEZ"}}),
         "employee 7"},
        {"MMREF-RW",
         record("MMREF-RW", {{"RecID", "RW"},
                             {"SSN", "222334444"},
                             {"FirstName", "ZOE"},
                             {"LastName", "DVORAK"},
                             {"Wages", "250050"},
                             {"SSWages", "250050"}}),
         "employee 9"},
        {"MMREF-RT",
         record("MMREF-RT", {{"RecID", "RT"}, {"NoRWRec", "2"}, {"FedWages", "350050"}, {"SSWages", "350050"}}), ""},
        {"MMREF-RF", record("MMREF-RF", {{"RecId", "RF"}, {"NoRWRec", "2"}}), ""},
    };
}

TEST(LayoutCheck, AWellFormedFilePasses) {
    EXPECT_NO_THROW(CheckFilingRecords(w2File(), Efw2W2FileFormat("Social Security")));
    // The signs a name holds under the published rules pass.
    auto file = w2File();
    file[2].text.replace(41, 13, "O'NEIL-SMYTHE");
    EXPECT_NO_THROW(CheckFilingRecords(file, Efw2W2FileFormat("Social Security")));
}

// The layout of a year: from 2026 the new RO money fields are filled (zero
// where there is no amount); before it, every position 2026 took is blank.
TEST(LayoutCheck, EachYearKeepsItsOwnLayout) {
    const auto withRO = [](const std::string& year, std::map<std::string, std::string> ro) {
        auto file = w2File();
        file[1].text =
            record("MMREF-RE", {{"RecId", "RE"}, {"TaxYr", year}, {"EIN", "123456789"}, {"EmployerName", "ACME"}});
        ro["RecId"] = "RO";
        file.insert(file.begin() + 3, {"MMREF-RO", record("MMREF-RO", ro), "employee 7"});
        std::map<std::string, std::string> ru = {{"RecId", "RU"}, {"NoRORec", "1"}};
        for (const char* c : {"Sec128", "CashTips", "QualOvertime"})
            if (ro.count(c)) ru[c] = ro[c];
        file.insert(file.end() - 1, {"MMREF-RU", record("MMREF-RU", ru), ""});
        return file;
    };
    const std::map<std::string, std::string> codes = {{"CashTips", "12000"}, {"QualOvertime", "3050"}};
    EXPECT_NO_THROW(CheckFilingRecords(withRO("2026", codes), Efw2W2FileFormat("Social Security", 2026)));
    struct Case {
        const char* what;
        int year;
        std::function<void(std::vector<FileRecord>&)> breakIt;
        const char* field;
        const char* problem;
    };
    const Case cases[] = {
        {"a TP amount in a file of 2025", 2025, [](auto& f) { f[3].text.replace(231, 11, "00000012000"); }, "CashTips",
         "stands where this year's layout has blanks"},
        {"a tipped occupation code in a file of 2025", 2025, [](auto& f) { f[2].text.replace(489, 3, "101"); },
         "TipOcc1", "stands where this year's layout has blanks"},
        {"a signature PIN in a file of 2025", 2025, [](auto& f) { f[1].text.replace(318, 10, "S-123456-6"); },
         "SignPIN", "stands where this year's layout has blanks"},
        {"a code field of 2026 left blank", 2026, [](auto& f) { f[3].text.replace(154, 11, std::string(11, ' ')); },
         "UncolSSTips", "the field is required but blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = withRO(std::to_string(c.year), {{"AllocTips", "500"}});
        if (c.year == 2025) {
            // An earlier year's RO holds blanks where 2026 put its fields.
            for (std::size_t at = 143; at < 274; ++at) file[3].text[at] = ' ';
            for (std::size_t at = 189; at < 354; ++at) file[file.size() - 2].text[at] = ' ';
        }
        c.breakIt(file);
        try {
            CheckFilingRecords(file, Efw2W2FileFormat("Social Security", c.year));
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.field(), c.field) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

TEST(LayoutCheck, BrokenRecordsAreRefusedNamingLineRecordFieldAndEmployee) {
    using Break = std::function<void(std::vector<FileRecord>&)>;
    auto setAt = [](std::string& text, int pos, const std::string& v) {
        text.replace(static_cast<std::size_t>(pos - 1), v.size(), v);
    };
    struct Case {
        const char* what;
        Break breakIt;
        int line;
        const char* layout;
        const char* field;
        const char* who;
        const char* problem;
    };
    const Case cases[] = {
        {"a record one character short", [](auto& f) { f[2].text.pop_back(); }, 3, "MMREF-RW", "", "employee 7",
         "the record is 511 characters long instead of 512"},
        {"a record one character long", [](auto& f) { f[6].text += ' '; }, 7, "MMREF-RF", "", "",
         "the record is 513 characters long instead of 512"},
        {"a letter in a money field", [&](auto& f) { setAt(f[4].text, 195, "O"); }, 5, "MMREF-RW", "Wages",
         "employee 9", "\"0000025O050\" is not all digits"},
        {"a blank in a count", [&](auto& f) { setAt(f[5].text, 3, " "); }, 6, "MMREF-RT", "NoRWRec", "",
         "\" 000002\" is not all digits"},
        {"a minus sign in a money field", [&](auto& f) { setAt(f[2].text, 188, "-"); }, 3, "MMREF-RW", "Wages",
         "employee 7", "\"-0000100000\" is not all digits"},
        {"a byte outside ASCII", [&](auto& f) { setAt(f[4].text, 42, "\xC9"); }, 5, "MMREF-RW", "LastName",
         "employee 9", "byte 0xC9 at position 42 is not printable ASCII"},
        {"a control character", [&](auto& f) { setAt(f[0].text, 60, "\t"); }, 1, "MMREF-RA", "CoName", "",
         "byte 0x09 at position 60 is not printable ASCII"},
        {"a required name left blank", [&](auto& f) { setAt(f[2].text, 42, std::string(20, ' ')); }, 3, "MMREF-RW",
         "LastName", "employee 7", "the field is required but blank"},
        {"the employer record after the employees", [](auto& f) { std::swap(f[1], f[2]); }, 2, "MMREF-RW", "",
         "employee 7", "this record is out of the W-2 order (expected a MMREF-RE record)"},
        {"a state record before its employee", [](auto& f) { std::swap(f[2], f[3]); }, 3, "MMREF-RS", "", "employee 7",
         "this record is out of the W-2 order (expected a MMREF-RW record)"},
        {"a file without employee records", [](auto& f) { f.erase(f.begin() + 2, f.begin() + 5); }, 3, "MMREF-RT", "",
         "", "this record is out of the W-2 order (expected a MMREF-RW record)"},
        {"a record after the final record", [](auto& f) { f.push_back(f[2]); }, 8, "MMREF-RW", "", "employee 7",
         "this record is out of the W-2 order (expected the end of the file)"},
        {"a total not equal to its records", [&](auto& f) { setAt(f[5].text, 10, "000000000350051"); }, 6, "MMREF-RT",
         "FedWages", "", "the total reads 350051 but its MMREF-RW records add up to 350050 (Wages)"},
        {"a count not equal to its records", [&](auto& f) { setAt(f[6].text, 8, "000000003"); }, 7, "MMREF-RF",
         "NoRWRec", "", "the total reads 3 but its MMREF-RW records number 2"},
        {"an unknown record kind", [](auto& f) { f[3].layout = "XX-RS"; }, 4, "XX-RS", "", "employee 7",
         "no record layout has this name"},
        // The characters an EFW2 employee name may hold: letters, blanks,
        // hyphens and apostrophes, from the field's first position.
        {"a sign no employee name holds", [&](auto& f) { setAt(f[2].text, 42, "O.NEIL"); }, 3, "MMREF-RW", "LastName",
         "employee 7", "\"O.NEIL\" holds \".\", but an EFW2 employee name holds only letters, blanks, \"-\" and \"'\""},
        {"a digit in a state record's name",
         [&](auto& f) { setAt(f[3].text, LayoutForCheck("MMREF-RS").field("FirstName")->start, "JOSE2"); }, 4,
         "MMREF-RS", "FirstName", "employee 7",
         "\"JOSE2\" holds \"2\", but an EFW2 employee name holds only letters, blanks, \"-\" and \"'\""},
        {"a name with two blanks together", [&](auto& f) { setAt(f[4].text, 12, "ANN  MARIE"); }, 5, "MMREF-RW",
         "FirstName", "employee 9", "\"ANN  MARIE\" holds two blanks together"},
        {"a name after a blank", [&](auto& f) { setAt(f[4].text, 42, " DVORAK"); }, 5, "MMREF-RW", "LastName",
         "employee 9", "\" DVORAK\" does not begin at the field's first position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = w2File();
        c.breakIt(file);
        try {
            CheckFilingRecords(file, Efw2W2FileFormat("Social Security"));
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.layout(), c.layout);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(e.who(), c.who);
            std::string want = "Line " + std::to_string(c.line) + " (" + c.layout + " record)" +
                               (*c.field ? std::string(", field ") + c.field : "") +
                               (*c.who ? std::string(", ") + c.who : "") + ": " + c.problem +
                               ". The file was not written.";
            EXPECT_EQ(e.what(), want);
        }
    }
}

// A small FIRE file of one combined federal/state payer: two payees coded
// for Massachusetts (25), one for no state; the C record totals all three,
// the K record the two of its state.
std::vector<FileRecord> fireFile() {
    auto seq = [](int n) { return std::to_string(n); };
    auto payee = [&](int n, const char* amount, const char* stateTax, const char* code) {
        return FileRecord{"B-1099NEC",
                          record("B-1099NEC", {{"RecType", "B"},
                                               {"Amt1", amount},
                                               {"StateIncomeTax", stateTax},
                                               {"CombineFedStateCd", code},
                                               {"RecSeqNo", seq(n)}}),
                          "payee " + seq(n)};
    };
    return {
        {"T-1099Misc", record("T-1099Misc", {{"RecType", "T"}, {"TtlNoPayees", "3"}, {"RecSeqNo", "1"}}), ""},
        {"A-1099Misc", record("A-1099Misc", {{"RecType", "A"}, {"RecSeqNo", "2"}}), ""},
        payee(3, "120000", "5000", "25"),
        payee(4, "30050", "0", "  "),
        payee(5, "7525", "250", "25"),
        {"C-1099Misc",
         record("C-1099Misc", {{"RecType", "C"}, {"NoOfPayees", "3"}, {"Ttl1", "157575"}, {"RecSeqNo", "6"}}), ""},
        {"K-1099Misc",
         record("K-1099Misc", {{"RecType", "K"},
                               {"NoOfPayees", "2"},
                               {"Ttl1", "127525"},
                               {"StateTax", "5250"},
                               {"StateCode", "25"},
                               {"RecSeqNo", "7"}}),
         ""},
        {"F-1099Misc",
         record("F-1099Misc", {{"RecType", "F"}, {"NoARec", "1"}, {"TtlNoPayees", "3"}, {"RecSeqNo", "8"}}), ""},
    };
}

constexpr const char* kLine = "a 1099 name line holds only letters, digits, blanks, \"&\" and \"-\"";

TEST(LayoutCheck, FireFilesNumberTheirRecordsAndTotalTheirPayees) {
    EXPECT_NO_THROW(CheckFilingRecords(fireFile(), FireFileFormat()));
    // Each break writes published positions: sequence number 500-507; T
    // payees 296-303; B state income tax 723-734 and combined code 747-748;
    // C and K payees 2-9 and control total 1 16-33; K state tax 707-724; F
    // count of A records 2-9 and payees 50-57.
    auto setAt = [](std::string& text, int pos, const std::string& v) {
        text.replace(static_cast<std::size_t>(pos - 1), v.size(), v);
    };
    const std::string b = "B-1099Misc|B-1099Int|B-1099NEC";
    struct Case {
        const char* what;
        std::function<void(std::vector<FileRecord>&)> breakIt;
        int line;
        const char* layout;
        const char* field;
        std::string who;
        std::string problem;
    };
    const Case cases[] = {
        {"a payee numbered out of turn", [&](auto& f) { setAt(f[3].text, 500, "00000009"); }, 4, "B-1099NEC",
         "RecSeqNo", "payee 4", "the record sequence number reads 9 instead of 4"},
        {"the transmitter numbered from 0", [&](auto& f) { setAt(f[0].text, 500, "00000000"); }, 1, "T-1099Misc",
         "RecSeqNo", "", "the record sequence number reads 0 instead of 1"},
        {"the final record left unnumbered", [&](auto& f) { setAt(f[7].text, 500, "        "); }, 8, "F-1099Misc",
         "RecSeqNo", "", "\"        \" is not all digits"},
        {"a state's payees miscounted", [&](auto& f) { setAt(f[6].text, 2, "00000003"); }, 7, "K-1099Misc",
         "NoOfPayees", "", "the total reads 3 but its " + b + " records of CombineFedStateCd \"25\" number 2"},
        {"a payee coded for another state", [&](auto& f) { setAt(f[4].text, 747, "34"); }, 7, "K-1099Misc",
         "NoOfPayees", "", "the total reads 2 but its " + b + " records of CombineFedStateCd \"25\" number 1"},
        {"a state control total a cent off", [&](auto& f) { setAt(f[6].text, 16, "000000000000127526"); }, 7,
         "K-1099Misc", "Ttl1", "",
         "the total reads 127526 but its " + b + " records of CombineFedStateCd \"25\" add up to 127525 (Amt1)"},
        {"a payee's state tax not in its state total", [&](auto& f) { setAt(f[2].text, 723, "000000005001"); }, 7,
         "K-1099Misc", "StateTax", "",
         "the total reads 5250 but its " + b + " records of CombineFedStateCd \"25\" add up to 5251 (StateIncomeTax)"},
        {"the payer's payees miscounted", [&](auto& f) { setAt(f[5].text, 2, "00000002"); }, 6, "C-1099Misc",
         "NoOfPayees", "", "the total reads 2 but its " + b + " records number 3"},
        {"the count of payer records", [&](auto& f) { setAt(f[7].text, 2, "00000002"); }, 8, "F-1099Misc", "NoARec", "",
         "the total reads 2 but its A-1099Misc records number 1"},
        {"the final record's payees", [&](auto& f) { setAt(f[7].text, 50, "00000004"); }, 8, "F-1099Misc",
         "TtlNoPayees", "", "the total reads 4 but its " + b + " records number 3"},
        {"the transmitter's payees", [&](auto& f) { setAt(f[0].text, 296, "00000002"); }, 1, "T-1099Misc",
         "TtlNoPayees", "", "the total reads 2 but its " + b + " records number 3"},
        // Name lines hold letters, digits, blanks, "&" and "-"; the second
        // line begins at its first position; a name control is one word.
        {"a comma in a payee name", [&](auto& f) { setAt(f[2].text, 288, "SMITH, JONES"); }, 3, "B-1099NEC", "Name",
         "payee 3", "\"SMITH, JONES\" holds \",\", but " + std::string(kLine)},
        {"the second payer line after blanks", [&](auto& f) { setAt(f[1].text, 93, "  OFFICE"); }, 2, "A-1099Misc",
         "PayerName2", "", "\"  OFFICE\" does not begin at the field's first position"},
        {"an apostrophe in the transmitter name", [&](auto& f) { setAt(f[0].text, 30, "O'HARA"); }, 1, "T-1099Misc",
         "TransmitName", "", "\"O'HARA\" holds \"'\", but " + std::string(kLine)},
        {"a blank inside a name control", [&](auto& f) { setAt(f[3].text, 7, "O NE"); }, 4, "B-1099NEC", "NameCtrl",
         "payee 4", "\"O NE\" holds \" \", but a 1099 name control holds only letters, digits, \"&\" and \"-\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = fireFile();
        c.breakIt(file);
        try {
            CheckFilingRecords(file, FireFileFormat());
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.layout(), c.layout);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(e.who(), c.who);
            EXPECT_EQ(e.what(), "Line " + std::to_string(c.line) + " (" + c.layout + " record), field " + c.field +
                                    (c.who.empty() ? "" : ", " + c.who) + ": " + c.problem +
                                    ". The file was not written.");
        }
    }

    // Two payers, the second with payees in two states: each K record totals
    // the payees of its own payer and state, wherever it stands after the C.
    auto two = fireFile();
    std::vector<FileRecord> second(two.begin() + 1, two.begin() + 7);
    setAt(second[3].text, 747, "34");                 // its third payee: New Jersey
    setAt(second[5].text, 2, "00000001");             // K 25: one payee left
    setAt(second[5].text, 16, "000000000000120000");  // ... its amount
    setAt(second[5].text, 707, "000000000000005000");
    FileRecord k34 = second[5];
    setAt(k34.text, 16, "000000000000007525");
    setAt(k34.text, 707, "000000000000000250");
    setAt(k34.text, 747, "34");
    second.push_back(k34);
    two.insert(two.begin() + 7, second.begin(), second.end());
    auto renumber = [&](std::vector<FileRecord>& f) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            setAt(f[i].text, 500, std::string(8 - n.size(), '0') + n);
        }
    };
    renumber(two);
    setAt(two[0].text, 296, "00000006");
    setAt(two.back().text, 2, "00000002");
    setAt(two.back().text, 50, "00000006");
    EXPECT_NO_THROW(CheckFilingRecords(two, FireFileFormat()));
    std::swap(two[12], two[13]);  // the two K records of the second payer in the other order
    renumber(two);
    EXPECT_NO_THROW(CheckFilingRecords(two, FireFileFormat()));
    setAt(two[12].text, 2, "00000002");
    try {
        CheckFilingRecords(two, FireFileFormat());
        ADD_FAILURE() << "a state count over another payer's payees passed";
    } catch (const LayoutCheckError& e) {
        EXPECT_EQ(e.line(), 13);
        EXPECT_EQ(e.field(), "NoOfPayees");
    }
}

// A record of `layout` that passes every check of its own: numbers zero,
// record identifiers filled.
FileRecord anyRecord(const std::string& layout) {
    const CheckLayout& l = LayoutForCheck(layout);
    std::map<std::string, std::string> ids;
    for (const auto& f : l.fields) {
        if (f.type == '4') ids[f.name] = std::string(static_cast<std::size_t>(f.size), '0');
        for (const char* id : {"RecId", "RecID", "RecType", "Ident", "Id"})
            if (f.name == id && f.type == 's') ids[f.name] = std::string(static_cast<std::size_t>(f.size), 'X');
    }
    return {layout, record(layout, ids), ""};
}

TEST(LayoutCheck, StateRecordFilesKeepTheOrderOfTheirFormat) {
    struct Case {
        int report;
        std::vector<const char*> good, bad;
        int line;  // where the bad file is refused
        std::string problem;
    };
    const Case cases[] = {
        {3,
         {"AR-1E", "AR-2E", "AR-1S", "AR-2S", "AR-1S", "AR-2S"},
         {"AR-1E", "AR-2E", "AR-1S", "AR-1S", "AR-2S", "AR-2S"},
         4,
         "this record is out of the record order (expected a AR-2S record)"},
        {7,
         {"CT-E", "CT-S", "CT-S", "CT-F"},
         {"CT-E", "CT-S", "CT-F", "CT-S"},
         4,
         "this record is out of the record order (expected the end of the file)"},
        {10,
         {"FL-H", "FL-E", "FL-S", "FL-T", "FL-F"},
         {"FL-H", "FL-E", "FL-S", "FL-F", "FL-T"},
         4,
         "this record is out of the record order (expected a FL-T record)"},
        {19,
         {"LA-MMREF-RA", "LA-MMREF-RE", "LA-MMREF-RS", "LA-MMREF-RF"},
         {"LA-MMREF-RA", "LA-MMREF-RE", "LA-MMREF-RS"},
         3,
         "the file ends where a LA-MMREF-RF record belongs (the record file has no such record)"},
        {45,
         {"UT-RE", "UT-RS", "UT-RT"},
         {"UT-RS", "UT-RE", "UT-RT"},
         1,
         "this record is out of the record order (expected a UT-RE record)"},
        {100,
         {"PA-RA", "PA-RE", "PA-RS", "PA-RV", "PA-RF"},
         {"PA-RA", "PA-RE", "PA-RS", "PA-RF", "PA-RV"},
         4,
         "this record is out of the record order (expected a PA-RV record)"},
        {100,
         {"MD-RA", "MD-RE", "MD-RS", "MD-RS", "MD-RV"},
         {"MD-RA", "MD-RS", "MD-RE", "MD-RV"},
         2,
         "this record is out of the record order (expected a MD-RE record)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("report " + std::to_string(c.report) + " " + c.good.front());
        auto file = [](const std::vector<const char*>& layouts) {
            std::vector<FileRecord> f;
            for (const char* l : layouts) f.push_back(anyRecord(l));
            return f;
        };
        // Records with every amount and count zero: only the order is under test here.
        FileFormat format = RecordFileFormat(c.report);
        format.totals.clear();
        EXPECT_NO_THROW(CheckFilingRecords(file(c.good), format));
        try {
            CheckFilingRecords(file(c.bad), format);
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.layout(), c.bad[static_cast<std::size_t>(c.line - 1)]);
            EXPECT_EQ(std::string(e.what()), "Line " + std::to_string(c.line) + " (" + e.layout() +
                                                 " record): " + c.problem + ". The file was not written.");
        }
    }
}

// The total and count records of the state record files: a small correct
// file of each passes; the same file with one total a cent off, or one count
// off by one, is refused at the total record, naming its field.
TEST(LayoutCheck, StateTotalRecordsEqualTheRecordsTheyTotal) {
    struct Rec {
        const char* layout;
        std::map<std::string, std::string> values;
        const char* who = "";
    };
    auto build = [](const std::vector<Rec>& recs) {
        std::vector<FileRecord> f;
        for (const auto& r : recs) {
            auto values = r.values;
            for (const auto& fl : LayoutForCheck(r.layout).fields)
                for (const char* id : {"RecId", "RecID", "RecType", "Ident", "Id"})
                    if (fl.name == id && fl.type == 's' && !values.count(fl.name))
                        values[fl.name] = std::string(static_cast<std::size_t>(fl.size), 'X');
            f.push_back({r.layout, record(r.layout, values), r.who});
        }
        return f;
    };
    const std::vector<Rec> ct = {
        {"CT-E", {}},
        {"CT-S", {{"GrossWages", "1500000"}, {"TaxWages", "1500000"}}, "employee 1"},
        {"CT-S", {{"GrossWages", "2050"}, {"TaxWages", "0"}}, "employee 2"},
        {"CT-F", {{"EmpCount", "2"}, {"GrossWages", "1502050"}, {"TaxWages", "1500000"}}},
    };
    const std::vector<Rec> ut = {
        {"UT-RE", {}},
        {"UT-RS", {{"TtlWages", "700000"}, {"TaxWages", "700000"}}, "employee 1"},
        {"UT-RS", {{"TtlWages", "4000099"}, {"TaxWages", "3990000"}}, "employee 2"},
        {"UT-RT", {{"NoOfRecs", "2"}, {"TtlWages", "4700099"}, {"TaxWages", "4690000"}}},
    };
    const std::vector<Rec> paW2 = {
        {"PA-RA", {}},
        {"PA-RE", {}},
        {"PA-RS", {{"TaxWages", "5200000"}, {"Tax", "159640"}}, "employee 1"},
        {"PA-RS", {{"TaxWages", "100"}, {"Tax", "3"}}, "employee 2"},
        {"PA-RV", {{"NoRSRec", "2"}, {"TtlTaxWages", "5200100"}, {"TtlTax", "159643"}}},
        {"PA-RF", {{"NoRSRec", "2"}, {"TtlWage", "5200100"}, {"TtlTax", "159643"}}},
    };
    const std::vector<Rec> mdW2 = {
        {"MD-RA", {}},
        {"MD-RE", {}},
        {"MD-RS", {{"TaxWages", "3000000"}, {"Tax", "120000"}}, "employee 1"},
        {"MD-RS", {{"TaxWages", "1000000"}, {"Tax", "40001"}}, "employee 2"},
        {"MD-RV", {{"NoOfW2", "2"}, {"GrossWages", "4000000"}, {"TtlWithhold", "160001"}, {"TtlTax", "150000"}}},
    };
    // Headers ahead of the records they total.
    const std::vector<Rec> ga = {
        {"GA-N", {{"Wages", "90050"}, {"Tax", "90000"}}},
        {"GA-S", {{"Wages", "90000"}}, "employee 1"},
        {"GA-S", {{"Wages", "50"}}, "employee 2"},
    };
    const std::vector<Rec> nj = {
        {"NJ-M", {{"NoEmp", "3"}, {"TtlWages", "300"}}},
        {"NJ-B", {{"Wages", "100"}}, "employee 1"},
        {"NJ-B", {{"Wages", "100"}}, "employee 2"},
        {"NJ-B", {{"Wages", "100"}}, "employee 3"},
    };
    const std::vector<Rec> fl = {
        {"FL-H", {}},
        {"FL-E", {{"Wages", "1200000"}, {"Taxable", "700000"}}},
        {"FL-S", {{"Wages", "1200000"}, {"Taxable", "700000"}}, "employee 1"},
        {"FL-T", {{"Mo1", "1"}, {"Mo2", "1"}, {"Mo3", "1"}}},
        {"FL-F", {}},
    };
    const std::vector<Rec> nv = {
        {"NV-RA", {}},
        {"NV-RE", {}},
        {"NV-RS", {{"Wages", "123456"}}, "employee 1"},
        {"NV-RV", {{"TtlRec", "1"}, {"TtlWages", "123456"}, {"TaxWages", "123456"}}},
        {"NV-RF", {}},
    };
    struct Case {
        const char* what;
        int report;
        const std::vector<Rec>* good;
        int line;  // the record changed, and where the file is refused
        const char* field;
        const char* value;
        const char* problem;
    };
    const Case cases[] = {
        {"Connecticut gross wages a cent over", 7, &ct, 4, "GrossWages", "1502051",
         "the total reads 1502051 but its CT-S records add up to 1502050 (GrossWages)"},
        {"Connecticut count one over", 7, &ct, 4, "EmpCount", "3", "the total reads 3 but its CT-S records number 2"},
        {"Utah taxable wages (digits) a cent under", 45, &ut, 4, "TaxWages", "4689999",
         "the total reads 4689999 but its UT-RS records add up to 4690000 (TaxWages)"},
        {"Utah count one under", 45, &ut, 4, "NoOfRecs", "1", "the total reads 1 but its UT-RS records number 2"},
        {"Pennsylvania W-2 state totals tax a cent over", 100, &paW2, 5, "TtlTax", "159644",
         "the total reads 159644 but its PA-RS records add up to 159643 (Tax)"},
        {"Pennsylvania W-2 final record count one over", 100, &paW2, 6, "NoRSRec", "3",
         "the total reads 3 but its PA-RS records number 2"},
        {"Pennsylvania W-2 final record wages a cent under", 100, &paW2, 6, "TtlWage", "5200099",
         "the total reads 5200099 but its PA-RS records add up to 5200100 (TaxWages)"},
        {"Maryland reconciliation withholding a cent under", 100, &mdW2, 5, "TtlWithhold", "160000",
         "the total reads 160000 but its MD-RS records add up to 160001 (Tax)"},
        {"Maryland reconciliation count one under", 100, &mdW2, 5, "NoOfW2", "1",
         "the total reads 1 but its MD-RS records number 2"},
        {"Georgia header wages a cent over", 11, &ga, 1, "Wages", "90051",
         "the total reads 90051 but its GA-S records add up to 90050 (Wages)"},
        {"New Jersey header count one under", 32, &nj, 1, "NoEmp", "2",
         "the total reads 2 but its NJ-B records number 3"},
        {"Florida employer record taxable wages a cent over", 10, &fl, 2, "Taxable", "700001",
         "the total reads 700001 but its FL-S records add up to 700000 (Taxable)"},
        {"Nevada summary count one over", 34, &nv, 4, "TtlRec", "2",
         "the total reads 2 but its NV-RS records number 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(CheckFilingRecords(build(*c.good), RecordFileFormat(c.report)));
        auto bad = *c.good;
        bad[static_cast<std::size_t>(c.line - 1)].values[c.field] = c.value;
        try {
            CheckFilingRecords(build(bad), RecordFileFormat(c.report));
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.layout(), bad[static_cast<std::size_t>(c.line - 1)].layout);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(std::string(e.what()), "Line " + std::to_string(c.line) + " (" + e.layout() + " record), field " +
                                                 c.field + ": " + c.problem + ". The file was not written.");
        }
    }
    // Rhode Island's header states its wage total twice (2-13 and 14-25):
    // a second copy a cent off is refused like the first.
    auto ri = [&](const char* second) {
        auto f = build({{"RI-T", {{"TtlWages", "734920"}}},
                        {"RI-W", {{"Wages", "734900"}}, "employee 1"},
                        {"RI-W", {{"Wages", "20"}}, "employee 2"}});
        f[0].text.replace(13, 12, second);
        return f;
    };
    EXPECT_NO_THROW(CheckFilingRecords(ri("000000734920"), RecordFileFormat(40)));
    try {
        CheckFilingRecords(ri("000000734921"), RecordFileFormat(40));
        ADD_FAILURE() << "not refused";
    } catch (const LayoutCheckError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Line 1 (RI-T record), field TtlWages: the total reads 734921 but its RI-W "
                  "records add up to 734920 (Wages). The file was not written.");
    }

    // A wrong employee amount is refused too: at the header that totals it.
    auto gaBad = ga;
    gaBad[2].values["Wages"] = "49";
    try {
        CheckFilingRecords(build(gaBad), RecordFileFormat(11));
        ADD_FAILURE() << "not refused";
    } catch (const LayoutCheckError& e) {
        EXPECT_EQ(e.line(), 1);
        EXPECT_EQ(e.field(), "Wages");
    }
}

// A state W-2 file in the EFW2 records: the state's own total record after
// RT counts and adds the state records, wherever they stand among the employees.
TEST(LayoutCheck, StateW2TotalRecordsEqualTheStateRecords) {
    auto stateFile = [](const char* rv, std::map<std::string, std::string> rvValues) {
        auto f = w2File();
        f[3].text = record("MMREF-RS", {{"RecID", "RS"},
                                        {"StateCode", "17"},
                                        {"FirstName", "JOSE"},
                                        {"LastName", "NUNEZ"},
                                        {"TaxWages", "100000"},
                                        {"IncomeTax", "4950"}});
        f.insert(f.begin() + 5, {"MMREF-RS",
                                 record("MMREF-RS", {{"RecID", "RS"},
                                                     {"StateCode", "17"},
                                                     {"FirstName", "ZOE"},
                                                     {"LastName", "DVORAK"},
                                                     {"TaxWages", "250050"},
                                                     {"IncomeTax", "12377"}}),
                                 "employee 9"});
        rvValues["RecId"] = "RV";
        f.insert(f.end() - 1, {rv, record(rv, rvValues), ""});
        return f;
    };
    EXPECT_NO_THROW(CheckFilingRecords(
        stateFile("IL-RV", {{"NoRecs", "2"}, {"TtlWages", "350050"}, {"TtlTax", "17327"}}), Efw2W2FileFormat("IL")));
    EXPECT_NO_THROW(CheckFilingRecords(
        stateFile("IA-RV", {{"TotalRS", "2"}, {"TtlWage", "350050"}, {"TtlTax", "17327"}}), Efw2W2FileFormat("IA")));
    struct Case {
        const char* layout;
        std::map<std::string, std::string> values;
        const char* field;
        const char* problem;
    };
    const Case cases[] = {
        {"IL-RV",
         {{"NoRecs", "2"}, {"TtlWages", "350050"}, {"TtlTax", "17328"}},
         "TtlTax",
         "the total reads 17328 but its MMREF-RS records add up to 17327 (IncomeTax)"},
        {"IL-RV",
         {{"NoRecs", "1"}, {"TtlWages", "350050"}, {"TtlTax", "17327"}},
         "NoRecs",
         "the total reads 1 but its MMREF-RS records number 2"},
        {"IA-RV",
         {{"TotalRS", "2"}, {"TtlWage", "350049"}, {"TtlTax", "17327"}},
         "TtlWage",
         "the total reads 350049 but its MMREF-RS records add up to 350050 (TaxWages)"},
        {"IN-RV",
         {{"StateTaxW/H", "17326"}},
         "StateTaxW/H",
         "the total reads 17326 but its MMREF-RS records add up to 17327 (IncomeTax)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.field);
        try {
            CheckFilingRecords(stateFile(c.layout, c.values), Efw2W2FileFormat(std::string(c.layout).substr(0, 2)));
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.line(), 8);
            EXPECT_EQ(e.layout(), c.layout);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(std::string(e.what()), std::string("Line 8 (") + c.layout + " record), field " + c.field + ": " +
                                                 c.problem + ". The file was not written.");
        }
    }
}

TEST(LayoutCheck, CommaSeparatedFilesKeepTheirNumberOfFields) {
    auto lines = [](std::vector<std::string> texts) {
        std::vector<FileRecord> out;
        for (auto& t : texts) out.push_back({"", std::move(t), ""});
        return out;
    };
    // A line file's texts are never quoted: a double quote in a name is a
    // letter, and a comma anywhere is a field more.
    const FileFormat arizona = CommaLineFileFormat(5);
    EXPECT_NO_THROW(CheckFilingRecords(
        lines({"123456789,NUNEZ-PENA,JOSE,1234.50,0.00", "222334444,O\"NEIL,ZOE,10.00,0.00"}), arizona));
    // An export quotes its texts under a header line.
    const FileFormat& exported = CommaExportFileFormat();
    EXPECT_NO_THROW(
        CheckFilingRecords(lines({"\"RecNo\",\"SSN\",\"Name\"", "1,\"123456789\",\"NUNEZ, JOSE\""}), exported));

    struct Case {
        std::vector<std::string> file;
        const FileFormat* format;
        std::string message;
    };
    const Case cases[] = {
        {{"123,45,6789,NUNEZ,JOSE,1234.50,0.00"}, &arizona, "Line 1: the line has 7 fields instead of 5"},
        {{"123456789,NUNEZ,JOSE,1234.50,0.00", "222334444,DVORAK,1234.50,0.00"},
         &arizona,
         "Line 2: the line has 4 fields instead of 5"},
        {{"\"RecNo\",\"SSN\",\"Name\"", "1,\"123456789\",\"NUNEZ\",JOSE"},
         &exported,
         "Line 2: the line has 4 fields instead of 3 (as on its first line)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            CheckFilingRecords(lines(c.file), *c.format);
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(std::string(e.what()), c.message + ". The file was not written.");
        }
    }
}

TEST(LayoutCheck, DelimitedRecordsAndOtherFormats) {
    // New Mexico's comma-separated records: fields counted and sized.
    auto nm = [](const std::string& wages) {
        return FileRecord{"NM-CSV", "0123456,00001,20213,1,1,1,123456789,NUNEZ,JOSE,J," + wages + ",.00,4.30,N,0",
                          "employee 3"};
    };
    FileFormat plain = RecordFileFormat(33);
    EXPECT_NO_THROW(CheckFilingRecords({nm("1234.50")}, plain));
    struct Case {
        FileRecord rec;
        const char* message;
    };
    const Case cases[] = {
        {nm("12A4.50"), "Line 1 (NM-CSV record), field Wages, employee 3: \"12A4.50\" is not all digits"},
        {nm("1234.505"), "Line 1 (NM-CSV record), field Wages, employee 3: \"1234.505\" is not all digits"},
        {nm("1234.50,X"), "Line 1 (NM-CSV record), employee 3: the record has 16 fields instead of 15"},
        {nm("123456789012"),
         "Line 1 (NM-CSV record), field Wages, employee 3: \"123456789012\" is longer than the field's 11 characters"},
    };
    for (const auto& c : cases) {
        try {
            CheckFilingRecords({c.rec}, plain);
            ADD_FAILURE() << c.message;
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + ". The file was not written.");
        }
    }

    // ICESA: the T record's employee count and wages total its S records.
    auto s = [](const char* ssn, const char* wages) {
        return FileRecord{"ICESA-S", record("ICESA-S", {{"Ident", "S"}, {"SSN", ssn}, {"QTRTaxTTLWage", wages}}), ""};
    };
    std::vector<FileRecord> icesa = {
        {"ICESA-A", record("ICESA-A", {{"Ident", "A"}, {"Year", "2021"}, {"FedEIN", "123456789"}}), ""},
        {"ICESA-E", record("ICESA-E", {{"Ident", "E"}, {"Year", "2021"}, {"FedEIN", "123456789"}}), ""},
        s("111223333", "700000"),
        s("222334444", "150"),
        {"ICESA-T", record("ICESA-T", {{"Ident", "T"}, {"TtlEmployees", "2"}, {"UnWage", "700150"}}), ""},
        {"ICESA-F",
         record("ICESA-F", {{"Ident", "F"}, {"TtlEmployees", "2"}, {"TtlEmployers", "1"}, {"UnWage", "700150"}}), ""},
    };
    EXPECT_NO_THROW(CheckFilingRecords(icesa, IcesaFileFormat()));
    icesa[3] = s("222334444", "151");
    EXPECT_THROW(CheckFilingRecords(icesa, IcesaFileFormat()), LayoutCheckError);
    icesa.erase(icesa.begin() + 3);
    try {
        CheckFilingRecords(icesa, IcesaFileFormat());
        ADD_FAILURE() << "a count of 2 over one record passed";
    } catch (const LayoutCheckError& e) {
        EXPECT_EQ(e.line(), 4);
        EXPECT_EQ(e.field(), "TtlEmployees");
    }

    // An empty file is refused, except a line file of a quarter without lines.
    EXPECT_THROW(CheckFilingRecords({}, FireFileFormat()), LayoutCheckError);
    EXPECT_NO_THROW(CheckFilingRecords({}, CommaFileFormat()));
    EXPECT_THROW(CheckFilingRecords({{"",
                                      "123,NU\xC3\x91"
                                      "EZ",
                                      ""}},
                                    CommaFileFormat()),
                 LayoutCheckError);
}

// Each employer's total record adds the wage records of its own employer,
// the final record those of all employers: a wrong total in either group is
// refused at its own line with the sum of its own records.
TEST(LayoutCheck, EachGroupTotalAddsOnlyItsOwnRecords) {
    auto s = [](const char* wages) {
        return FileRecord{"ICESA-S",
                          record("ICESA-S", {{"Ident", "S"}, {"SSN", "111223333"}, {"QTRTaxTTLWage", wages}}),
                          "employee 1"};
    };
    auto e = [] {
        return FileRecord{"ICESA-E", record("ICESA-E", {{"Ident", "E"}, {"Year", "2021"}, {"FedEIN", "123456789"}}),
                          ""};
    };
    auto t = [](const char* count, const char* wages) {
        return FileRecord{"ICESA-T", record("ICESA-T", {{"Ident", "T"}, {"TtlEmployees", count}, {"UnWage", wages}}),
                          ""};
    };
    auto file = [&](const char* firstTotal, const char* secondCount, const char* secondTotal) {
        return std::vector<FileRecord>{
            {"ICESA-A", record("ICESA-A", {{"Ident", "A"}, {"Year", "2021"}, {"FedEIN", "123456789"}}), ""},
            e(),
            s("100"),
            s("200"),
            t("2", firstTotal),
            e(),
            s("4000"),
            t(secondCount, secondTotal),
            {"ICESA-F",
             record("ICESA-F", {{"Ident", "F"}, {"TtlEmployees", "3"}, {"TtlEmployers", "2"}, {"UnWage", "4300"}}), ""},
        };
    };
    EXPECT_NO_THROW(CheckFilingRecords(file("300", "1", "4000"), IcesaFileFormat()));
    struct Case {
        const char* firstTotal;
        const char* secondCount;
        const char* secondTotal;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"301", "1", "4000", 5,
         "Line 5 (ICESA-T record), field UnWage: the total reads 301 but its ICESA-S records add up to 300 "
         "(QTRTaxTTLWage)"},
        {"300", "1", "4300", 8,
         "Line 8 (ICESA-T record), field UnWage: the total reads 4300 but its ICESA-S records add up to 4000 "
         "(QTRTaxTTLWage)"},
        {"300", "3", "4000", 8,
         "Line 8 (ICESA-T record), field TtlEmployees: the total reads 3 but its ICESA-S records number 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            CheckFilingRecords(file(c.firstTotal, c.secondCount, c.secondTotal), IcesaFileFormat());
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& err) {
            EXPECT_EQ(err.line(), c.line);
            EXPECT_EQ(std::string(err.what()), std::string(c.message) + ". The file was not written.");
        }
    }
}

}  // namespace
}  // namespace taxloom
