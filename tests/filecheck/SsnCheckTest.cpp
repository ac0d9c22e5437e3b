// Every filing file refuses an employee without a nine-digit SSN before it
// is written: each record layout with an SSN field (state UI files of every
// format, state W-2 files, the EFW2 wage record), the payee TIN of an
// individual in the 1099 file, and the comma-separated line files and
// exports, with blank, masked and cut numbers as QuickBooks gives them to a
// program without the personal-data permission.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "layouts/FileLayouts.h"
#include "reports/file/LayoutCheck.h"

namespace taxloom {
namespace {

// A record of the layout that passes its own checks: zeros in the number
// fields, "A" in the texts, `ssn` in the SSN field (and "2", an individual,
// in a TIN type field).
std::string recordOf(const CheckLayout& l, const std::string& ssnField, const std::string& ssn,
                     const std::map<std::string, std::string>& values = {}) {
    std::string text;
    for (std::size_t k = 0; k < l.fields.size(); ++k) {
        const CheckField& f = l.fields[k];
        std::string v;
        if (f.name == ssnField) v = ssn;
        else if (values.count(f.name)) v = values.at(f.name);
        else if (f.name == "TINType") v = "2";
        else if (f.type == 'c' || f.type == 'n' || f.type == '4') v = l.delimited ? "0" : std::string(f.size, '0');
        else v = "A";
        if (l.delimited) {
            text += (k ? "," : "") + v;
        } else {
            v.resize(static_cast<std::size_t>(f.size), ' ');
            text += v;
        }
    }
    return text;
}

struct SsnLayout {
    std::string layout, field;
};

// Every compiled-in layout with an SSN field, the EFW2 wage record and the
// 1099 payee records.
std::vector<SsnLayout> ssnLayouts() {
    std::vector<SsnLayout> out;
    for (std::string_view name : FileLayoutOrder()) {
        const CheckLayout& l = LayoutForCheck(name);
        if (l.field("SSN")) out.push_back({std::string(name), "SSN"});
        else if (l.field("PayeeTIN")) out.push_back({std::string(name), "PayeeTIN"});
    }
    out.push_back({"MMREF-RW", "SSN"});
    return out;
}

TEST(SsnCheck, EveryLayoutWithAnSsnRefusesAnEmployeeWithoutANineDigitOne) {
    const auto layouts = ssnLayouts();
    // The state UI and W-2 layouts of every format and the 1099 payees.
    for (const char* expected :
         {"AL-RS", "NY-RS", "CO-ICESA-S", "FL-S", "PA-CSV-S", "IL-CSV-S", "TN-58", "PA-RS", "B-1099NEC", "MMREF-RW"})
        EXPECT_TRUE(std::any_of(layouts.begin(), layouts.end(), [&](const SsnLayout& s) {
            return s.layout == expected;
        })) << expected;
    FileFormat format;
    format.name = "test";
    for (const auto& [name, field] : layouts) {
        SCOPED_TRACE(name);
        const CheckLayout& l = LayoutForCheck(name);
        const CheckField& f = *l.field(field);
        // A good number passes, written as the field is.
        const std::string good = f.size >= 11 ? "123-45-6789" : "123456789";
        EXPECT_NO_THROW(CheckFilingRecords({{name, recordOf(l, field, good), "employee 7"}}, format));
        struct Bad {
            std::string ssn, shown;
        };
        for (const Bad& bad : std::vector<Bad>{{"", "is blank"},
                                               {"XXXXX4871", "\"XXXXX4871\" is not a nine-digit"},
                                               {"XXX-XX-4871", "\"XXX-XX-4871\""},
                                               {"046454", "\"046454\" is not a nine-digit"}}) {
            if (static_cast<int>(bad.ssn.size()) > f.size) continue;
            SCOPED_TRACE(bad.ssn);
            try {
                CheckFilingRecords(
                    {{name, recordOf(l, field, good), "employee 6"}, {name, recordOf(l, field, bad.ssn), "employee 7"}},
                    format);
                ADD_FAILURE() << "not refused";
            } catch (const LayoutCheckError& e) {
                EXPECT_EQ(e.line(), 2);
                EXPECT_EQ(e.field(), field);
                EXPECT_EQ(e.who(), "employee 7");
                const std::string m = e.what();
                EXPECT_NE(m.find(bad.shown), std::string::npos) << m;
                EXPECT_NE(m.find("employee 7"), std::string::npos) << m;
                if (field == "SSN") {
                    EXPECT_NE(m.find("personal data"), std::string::npos) << m;
                }
                EXPECT_NE(m.find("The file was not written."), std::string::npos) << m;
            }
        }
    }
}

TEST(SsnCheck, ThePersonIsNamedFromTheRecordsNameFields) {
    FileFormat format;
    struct Case {
        const char* layout;
        std::map<std::string, std::string> names;
        const char* shown;
    };
    for (const Case& c : {Case{"NY-RS", {{"First", "ANN"}, {"MI", "Q"}, {"Last", "LEE"}}, "(ANN Q LEE)"},
                          Case{"MMREF-RW", {{"FirstName", "BO"}, {"MI", "J"}, {"LastName", "OH"}}, "(BO J OH)"}}) {
        SCOPED_TRACE(c.layout);
        const CheckLayout& l = LayoutForCheck(c.layout);
        // Every other text field of the test record holds "A".
        std::map<std::string, std::string> values = c.names;
        for (const auto& f : l.fields)
            if (!values.count(f.name) && f.name.find("Name") != std::string::npos) values[f.name] = "";
        try {
            CheckFilingRecords({{c.layout, recordOf(l, "SSN", "XXXXX4871", values), "employee 3"}}, format);
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"XXXXX4871\" is not a nine-digit SSN ") + c.shown),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(SsnCheck, ABusinessPayeeWithoutATinIsNotAnSsnRefusal) {
    const CheckLayout& l = LayoutForCheck("B-1099NEC");
    std::string rec = recordOf(l, "PayeeTIN", "         ");
    const CheckField& type = *l.field("TINType");
    rec[static_cast<std::size_t>(type.start - 1)] = '1';
    FileFormat format;
    EXPECT_NO_THROW(CheckFilingRecords({{"B-1099NEC", rec, "payee 2"}}, format));
    // An EIN that is not nine digits is refused all the same.
    const CheckField& tin = *l.field("PayeeTIN");
    rec.replace(static_cast<std::size_t>(tin.start - 1), 9, "12345    ");
    EXPECT_THROW(CheckFilingRecords({{"B-1099NEC", rec, "payee 2"}}, format), LayoutCheckError);
}

TEST(SsnCheck, LineFilesAndExportsRefuseTheLineOfAnEmployeeWithoutAnSsn) {
    struct Case {
        FileFormat format;
        std::vector<std::string> lines;
        int badLine;  // 0: accepted
    };
    FileFormat arizona = CommaLineFileFormat(5);
    arizona.ssnField = 0;
    FileFormat georgia = CommaLineFileFormat(5);
    georgia.ssnField = 4;
    FileFormat generic = CommaExportFileFormat();
    generic.ssnHeader = true;
    const std::vector<Case> cases = {
        {arizona, {"123456789,LEE,ANN,100.00,0.00", "987654321,OH,BO,5.00,0.00"}, 0},
        {arizona, {"123456789,LEE,ANN,100.00,0.00", ",OH,BO,5.00,0.00"}, 2},
        {arizona, {"XXXXX4871,LEE,ANN,100.00,0.00"}, 1},
        {georgia, {"1,2,,2021,123456789", "1,2,,2021,0464542"}, 2},
        {generic, {"\"RecNo\",\"SSN\",\"Name\"", "1,\"123-45-6789\",\"ANN LEE\"", "2,\"XXX-XX-4871\",\"BO, OH\""}, 3},
        {generic, {"\"RecNo\",\"SSN\",\"Name\"", "1,\"123456789\",\"ANN LEE\""}, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<FileRecord> records;
        for (const auto& l : cases[i].lines) records.push_back({"", l, {}});
        if (cases[i].badLine == 0) {
            EXPECT_NO_THROW(CheckFilingRecords(records, cases[i].format));
            continue;
        }
        try {
            CheckFilingRecords(records, cases[i].format);
            ADD_FAILURE() << "not refused";
        } catch (const LayoutCheckError& e) {
            EXPECT_EQ(e.line(), cases[i].badLine);
            EXPECT_EQ(e.field(), "SSN");
            // The line itself names the employee.
            EXPECT_NE(std::string(e.what()).find(cases[i].lines[static_cast<std::size_t>(cases[i].badLine - 1)]),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(SsnCheck, NineDigitsOrTheHyphenedForm) {
    for (const char* ok : {"123456789", " 123456789 ", "123-45-6789", "\"123-45-6789\""})
        EXPECT_TRUE(IsNineDigitSsn(ok)) << ok;
    for (const char* bad : {"", "         ", "12345678", "1234567890", "XXXXX4871", "XXX-XX-4871", "123-456-789",
                            "046 454 286", "12345678A"})
        EXPECT_FALSE(IsNineDigitSsn(bad)) << bad;
}

}  // namespace
}  // namespace taxloom
