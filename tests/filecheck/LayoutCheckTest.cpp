// The filing-file check: the layouts it reads against the published record
// positions, and a table of broken records, each refused with its line,
// record, field and employee.
#include <gtest/gtest.h>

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
        {"MMREF-RA", "EIN", 3, 9},         {"MMREF-RE", "TaxYr", 3, 4},         {"MMREF-RE", "EIN", 8, 9},
        {"MMREF-RW", "SSN", 3, 9},         {"MMREF-RW", "Wages", 188, 11},      {"MMREF-RW", "SmallEmpHealth", 474, 11},
        {"MMREF-RT", "NoRWRec", 3, 7},     {"MMREF-RT", "FedWages", 10, 15},    {"MMREF-RF", "NoRWRec", 8, 9},
        {"MMREF-RS", "TaxWages", 276, 11}, {"ICESA-S", "QTRGrossWage", 50, 14}, {"ICESA-S", "QTRTaxTTLWage", 64, 14},
        {"ICESA-T", "TtlEmployees", 2, 7}, {"B-1099NEC", "Amt1", 55, 12},       {"C-1099Misc", "Ttl1", 16, 18},
        {"F-1099Misc", "NoARec", 2, 8},    {"B-1099Misc", "RecSeqNo", 500, 8},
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
// blank; numbers are right-aligned and zero-filled, texts left-aligned.
std::string record(const std::string& layout, std::map<std::string, std::string> values) {
    const CheckLayout& l = LayoutForCheck(layout);
    std::string r(static_cast<std::size_t>(l.length), ' ');
    for (const auto& f : l.fields) {
        auto it = values.find(f.name);
        std::string v;
        if (it != values.end()) v = it->second;
        else if (f.type == 'c' || f.type == 'n') v = "0";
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

}  // namespace
}  // namespace taxloom
