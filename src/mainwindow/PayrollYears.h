#pragma once
// The years of the loaded payroll lines, read from the index of their states
// and pay dates a few entries at a time: a year of a large employer is
// millions of lines, and the year is asked for after every load and at every
// start.
#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace taxloom {

// The distinct first four characters of the payroll lines' pay dates that
// are a year (`years::YearOf`), in the order of the pay dates' text: those
// of text and numeric pay dates first, then those of pay dates stored as
// bytes, each group in ascending order without repeats. Empty without
// payroll lines or without the table.
std::vector<std::string> PayrollYears(db::Database& db);

}  // namespace taxloom
