// The table definitions against the published table inventory: names and
// creation order, record widths, and the indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "datastore/TableDefs.h"

using namespace taxloom;
using db::FieldType;

namespace {

int recordWidth(const db::TableDef& def) {
    int width = 0;
    for (const auto& f : def.fields) {
        if (f.name == "EmpKey") continue;  // the key column is not part of the record
        EXPECT_EQ(f.type, FieldType::String) << def.name << "." << f.name;
        width += f.size;
    }
    return width;
}

const db::IndexDef* findIndex(const db::TableDef& def, const std::string& name) {
    for (const auto& ix : def.indexes)
        if (ix.name == name) return &ix;
    return nullptr;
}

}  // namespace

TEST(TableDefs, FiftySixTablesInCreationOrder) {
    const std::vector<std::string> expected = {
        "Accounts",   "COData",   "Company",     "DataFiles",  "Employee",    "fireT",       "fireA",
        "fireB",      "fireC",    "fireF",       "ICESA-A",    "ICESA-B",     "ICESA-E",     "ICESA-F",
        "ICESA-S",    "ICESA-T",  "Misc1099",    "MMREF-RA",   "MMREF-RE",    "MMREF-RF",    "MMREF-RO",
        "MMREF-RS",   "MMREF-RT", "MMREF-RU",    "MMREF-RW",   "Page2",       "Preparer",    "PtPayroll",
        "QBPayroll",  "States",   "UITR",        "UITRQtr",    "UITRTotal",   "Vendor",      "W2",
        "W2-Local",   "W2-RO",    "W2-RS",       "W2-RW",      "W2sub",       "wrkAccounts", "wrkBigPayFile",
        "wrkFileOut", "wrkFiles", "wrkMisc1099", "wrkPTEmp",   "wrkPTFields", "wrkPTMatch",  "wrkPTPayroll",
        "wrkPTW2",    "wrkQBEmp", "wrkQBPI",     "wrkW2Codes", "wrkW2Edit",   "zCalcTotals", "zParams"};
    ASSERT_EQ(expected.size(), 56u);
    std::vector<std::string> names;
    for (const auto& d : allTableDefs()) names.push_back(d.name);
    EXPECT_EQ(names, expected);
}

TEST(TableDefs, FieldNamesAreUniqueWithinATable) {
    for (const auto& d : allTableDefs()) {
        std::set<std::string> seen;
        for (const auto& f : d.fields) {
            std::string lower = f.name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_TRUE(seen.insert(lower).second) << d.name << "." << f.name;
            if (f.type == FieldType::String) {
                EXPECT_GT(f.size, 0) << d.name << "." << f.name;
            }
        }
    }
}

TEST(TableDefs, LookupIgnoresCaseAndBrackets) {
    EXPECT_EQ(tableDef("PTPayroll").name, "PtPayroll");
    EXPECT_EQ(tableDef("W2Sub").name, "W2sub");
    EXPECT_EQ(tableDef("[w2-rs]").name, "W2-RS");
    EXPECT_EQ(tableDef("[MMREF-RS]").name, "MMREF-RS");
    EXPECT_TRUE(isDatabaseTable("wrkfileout"));
    EXPECT_FALSE(isDatabaseTable("W2RS"));
    EXPECT_FALSE(isDatabaseTable("tmpW2"));
    EXPECT_THROW(tableDef("NoSuchTable"), std::out_of_range);
}

TEST(TableDefs, RecordTablesAddUpToTheirRecordLength) {
    struct Case {
        const char* table;
        size_t columns;  // as published (of 2026: RE, RW, RO, RU), EmpKey included where present
        int width;
    };
    const Case cases[] = {
        {"MMREF-RA", 39, 512}, {"MMREF-RE", 30, 512}, {"MMREF-RW", 52, 512}, {"MMREF-RO", 37, 512},
        {"MMREF-RS", 40, 512}, {"MMREF-RT", 30, 512}, {"MMREF-RU", 35, 512}, {"MMREF-RF", 5, 512},
        {"ICESA-A", 23, 275},  {"ICESA-B", 20, 275},  {"ICESA-E", 29, 275},  {"ICESA-S", 34, 275},
        {"ICESA-T", 29, 275},  {"ICESA-F", 14, 275},  {"fireT", 39, 701},    {"fireA", 27, 750},
        {"fireB", 44, 714},    {"fireC", 21, 750},    {"fireF", 10, 750},
    };
    for (const auto& c : cases) {
        const auto& d = tableDef(c.table);
        EXPECT_EQ(d.fields.size(), c.columns) << c.table;
        EXPECT_EQ(recordWidth(d), c.width) << c.table;
    }
    // Only the three per-employee EFW2 tables carry the key, first.
    for (const char* t : {"MMREF-RW", "MMREF-RO", "MMREF-RS"}) {
        EXPECT_EQ(tableDef(t).fields.front().name, "EmpKey");
        EXPECT_EQ(tableDef(t).fields.front().type, FieldType::Integer);
    }
}

TEST(TableDefs, SameColumnNameKeepsEachTablesWidth) {
    auto sizeOf = [](const char* t, const char* field) {
        for (const auto& f : tableDef(t).fields)
            if (f.name == field) return f.size;
        return -1;
    };
    EXPECT_EQ(sizeOf("MMREF-RW", "FirstName"), 15);
    EXPECT_EQ(sizeOf("ICESA-S", "FirstName"), 12);
    EXPECT_EQ(sizeOf("Page2", "MI"), 1);
    EXPECT_EQ(sizeOf("UITR", "MI"), 5);
    EXPECT_EQ(sizeOf("W2-RW", "Box14"), 150);
    EXPECT_EQ(sizeOf("wrkW2Edit", "Box14"), 100);
    // Column names differ in case between tables and are kept as published.
    EXPECT_EQ(tableDef("MMREF-RA").fields[0].name, "RecId");
    EXPECT_EQ(tableDef("MMREF-RW").fields[1].name, "RecID");
}

TEST(TableDefs, PublishedIndexesArePresent) {
    // table -> (index name, fields); "" is the primary index.
    const std::multimap<std::string, std::pair<std::string, std::vector<std::string>>> published = {
        {"Company", {"", {"Id"}}},
        {"Employee", {"", {"nKey"}}},
        {"Employee", {"sPTKey", {"nKey"}}},
        {"Employee", {"sName", {"sName"}}},
        // The payroll lines keep only the indexes their statements read: an
        // index on EmpId, State or TaxTrack alone would begin one of these.
        {"QBPayroll", {"EmpIdTrxDt", {"EmpId", "TrxDt"}}},
        {"QBPayroll", {"StateTrxDt", {"State", "TrxDt"}}},
        {"QBPayroll", {"TaxTrackTrxDt", {"TaxTrack", "TrxDt"}}},
        {"QBPayroll", {"PayrollItem", {"PayrollItem"}}},
        {"QBPayroll", {"ItemType", {"ItemType"}}},
        {"PtPayroll", {"EmpKey", {"EmpKey"}}},
        {"PtPayroll", {"W2Id", {"StateW2Id"}}},
        {"PtPayroll", {"Qtr", {"Qtr"}}},
        {"Vendor", {"", {"Id"}}},
        {"Vendor", {"Name", {"Name"}}},
        {"Misc1099", {"Id", {"Id"}}},
        {"States", {"", {"StateId"}}},
        {"States", {"StateName", {"StateName"}}},
        {"W2", {"RecType", {"RecType"}}},
        {"UITR", {"", {"Id"}}},
        {"Page2", {"Id", {"Id"}}},
        {"Page2", {"SSN", {"SSN"}}},
        {"Page2", {"Name", {"LastName", "FirstName"}}},
        {"Page2", {"RecNo", {"RecNo"}}},
        {"wrkFiles", {"FileName", {"FileName"}}},
        {"wrkFileOut", {"FileName", {"FileName"}}},
        {"wrkQBPI", {"TaxTrack", {"TaxTrack"}}},
        {"wrkQBEmp", {"EmpName", {"EmpName"}}},
        {"wrkQBEmp", {"TrxDt", {"TrxDt"}}},
        {"wrkQBEmp", {"State", {"State"}}},
        {"wrkPTW2", {"RecType", {"RecType"}}},
        {"wrkAccounts", {"Account", {"Account"}}},
    };
    std::set<std::string> tablesWithIndexes;
    for (const auto& [table, ix] : published) {
        tablesWithIndexes.insert(table);
        const auto& d = tableDef(table);
        const db::IndexDef* found = nullptr;
        if (ix.first.empty()) {
            for (const auto& i : d.indexes)
                if (i.primary) found = &i;
            ASSERT_NE(found, nullptr) << table << " primary";
            EXPECT_EQ(&d.indexes.front(), found) << table << ": the primary index comes first";
        } else {
            found = findIndex(d, ix.first);
            ASSERT_NE(found, nullptr) << table << "." << ix.first;
            EXPECT_FALSE(found->primary);
        }
        EXPECT_EQ(found->fields, ix.second) << table << "." << ix.first;
    }
    EXPECT_EQ(tablesWithIndexes.size(), 16u);
    // The payroll lines are millions on a large load, and every index is
    // built on each load: none begins another, and none is left out above.
    const auto& payroll = tableDef("QBPayroll").indexes;
    EXPECT_EQ(payroll.size(), published.count("QBPayroll"));
    for (const auto& a : payroll)
        for (const auto& b : payroll)
            if (&a != &b && a.fields.size() <= b.fields.size()) {
                EXPECT_FALSE(std::equal(a.fields.begin(), a.fields.end(), b.fields.begin()))
                    << a.name << " begins " << b.name;
            }
    // No other table has a primary (unique) index.
    for (const auto& d : allTableDefs())
        for (const auto& i : d.indexes)
            if (i.primary) {
                EXPECT_TRUE(published.count(d.name)) << d.name;
            }
}
