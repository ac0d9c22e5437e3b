#include "datastore/Seed.h"

#include "datastore/TableDefs.h"
#include "platform/db/Table.h"

namespace taxloom {

namespace {

struct StateRow {
    int id;
    const char* code;   // FIPS state number ("PR" for Puerto Rico)
    const char* state;  // postal code
    const char* name;
    int image;             // picture index: states by name, PR at 38, DC after WA
    int excess;            // default taxable UI wage base, whole dollars
    const char* fedState;  // combined federal/state filing code, "" for none
};

// Numbered by postal code, so DC (8) sits between CT and DE.
constexpr StateRow kStates[] = {
    {1, "02", "AK", "Alaska", 1, 39500, ""},
    {2, "01", "AL", "Alabama", 0, 8000, "01"},
    {3, "05", "AR", "Arkansas", 3, 10000, "05"},
    {4, "04", "AZ", "Arizona", 2, 7000, "04"},
    {5, "06", "CA", "California", 4, 7000, "06"},
    {6, "08", "CO", "Colorado", 5, 12600, "07"},
    {7, "09", "CT", "Connecticut", 6, 15000, "08"},
    {8, "11", "DC", "District of Columbia", 48, 9000, ""},
    {9, "10", "DE", "Delaware", 7, 16500, "10"},
    {10, "12", "FL", "Florida", 8, 7000, ""},
    {11, "13", "GA", "Georgia", 9, 9500, "13"},
    {12, "15", "HI", "Hawaii", 10, 45900, "15"},
    {13, "19", "IA", "Iowa", 14, 29900, ""},
    {14, "16", "ID", "Idaho", 11, 38200, "16"},
    {15, "17", "IL", "Illinois", 12, 12960, ""},
    {16, "18", "IN", "Indiana", 13, 9500, "18"},
    {17, "20", "KS", "Kansas", 15, 14000, "20"},
    {18, "21", "KY", "Kentucky", 16, 10200, ""},
    {19, "22", "LA", "Louisiana", 17, 7700, "22"},
    {20, "25", "MA", "Massachusetts", 20, 15000, "25"},
    {21, "24", "MD", "Maryland", 19, 8500, "24"},
    {22, "23", "ME", "Maine", 18, 12000, "23"},
    {23, "26", "MI", "Michigan", 21, 9000, "26"},
    {24, "27", "MN", "Minnesota", 22, 32000, "27"},
    {25, "29", "MO", "Missouri", 24, 12500, "29"},
    {26, "28", "MS", "Mississippi", 23, 14000, "28"},
    {27, "30", "MT", "Montana", 25, 32000, "30"},
    {28, "37", "NC", "North Carolina", 32, 23500, "37"},
    {29, "38", "ND", "North Dakota", 33, 35500, "38"},
    {30, "31", "NE", "Nebraska", 26, 9000, "31"},
    {31, "33", "NH", "New Hampshire", 28, 14000, ""},
    {32, "34", "NJ", "New Jersey", 29, 33700, "34"},
    {33, "35", "NM", "New Mexico", 30, 24200, "35"},
    {34, "32", "NV", "Nevada", 27, 30500, ""},
    {35, "36", "NY", "New York", 31, 11100, ""},
    {36, "39", "OH", "Ohio", 34, 9500, "39"},
    {37, "40", "OK", "Oklahoma", 35, 17600, ""},
    {38, "41", "OR", "Oregon", 36, 39300, ""},
    {39, "42", "PA", "Pennsylvania", 37, 10000, ""},
    {40, "44", "RI", "Rhode Island", 39, 23000, ""},
    {41, "45", "SC", "South Carolina", 40, 14000, "45"},
    {42, "46", "SD", "South Dakota", 41, 15000, ""},
    {43, "47", "TN", "Tennessee", 42, 7000, ""},
    {44, "48", "TX", "Texas", 43, 9000, ""},
    {45, "49", "UT", "Utah", 44, 34300, ""},
    {46, "51", "VA", "Virginia", 46, 8000, "51"},
    {47, "50", "VT", "Vermont", 45, 17600, "50"},
    {48, "53", "WA", "Washington", 47, 47300, ""},
    {49, "55", "WI", "Wisconsin", 50, 14000, "55"},
    {50, "54", "WV", "West Virginia", 49, 12000, ""},
    {51, "56", "WY", "Wyoming", 51, 24700, ""},
    {52, "PR", "PR", "Puerto Rico", 38, 7000, ""},
};

struct YearlyRow {
    int id;
    const char* code;
    const char* state;
    const char* name;
};

constexpr YearlyRow kYearly[] = {
    {100, "W2", "W2", "W2 Reports"},  {101, "EZ", "EZ", "940-EZ"},           {102, "C3", "Co1093", "CO 1093"},
    {103, "C4", "Co1094", "CO 1094"}, {1099, "M1", "Misc1099", "1099 Misc"},
};

struct CODataRow {
    const char* type;
    int yr2005, yr2006, yr2007;
};

constexpr CODataRow kCOData[] = {
    {"Q1", 3, 1, 9},  {"Q2", 7, 5, 3},  {"Q3", 1, 9, 7},  {"Q4", 1, 9, 7},  {"Jan", 1, 0, 9}, {"Feb", 0, 9, 8},
    {"Mar", 9, 8, 7}, {"Apr", 8, 7, 6}, {"May", 7, 6, 5}, {"Jun", 6, 5, 4}, {"Jul", 5, 4, 3}, {"Aug", 4, 3, 2},
    {"Sep", 3, 2, 1}, {"Oct", 0, 9, 8}, {"Nov", 9, 8, 7}, {"Dec", 8, 7, 6},
};

// An empty text is stored as NULL, as the original engine stored empty
// strings: "FedState <> ''" and "FedState IS NOT NULL" then agree.
db::Value textOrNull(const char* s) { return (s && *s) ? db::Value(s) : db::Value(); }

}  // namespace

void FillStates(db::Database& db) {
    db::Database::Transaction tx(db);
    db::Table table(db, tableDef("States"));
    table.emptyTable();
    // StateId, StateCode, State, StateName, Image, Excess, Available, Visible, FedState
    for (const auto& s : kStates)
        table.append({s.id, s.code, s.state, s.name, s.image, s.excess, true, true, textOrNull(s.fedState)});
    for (const auto& y : kYearly)
        table.append({y.id, y.code, y.state, y.name, db::Value(), 0, false, false, db::Value()});
    tx.commit();
}

void FillCOData(db::Database& db) {
    db::Database::Transaction tx(db);
    db::Table table(db, tableDef("COData"));
    table.emptyTable();
    for (const auto& r : kCOData) table.append({r.type, r.yr2005, r.yr2006, r.yr2007});
    tx.commit();
}

}  // namespace taxloom
