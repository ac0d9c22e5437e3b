#pragma once
// The IRIS Taxpayer Portal's upload of a form's returns: comma-separated
// files of one header line and one line per return, no more returns a file
// than the portal takes (kIrisCsvReturnsPerFile), split into as many files
// as that needs.
//
// The portal hands out its CSV template of each form only inside the portal.
// The columns, their order and their codes here are those of the public
// copies of the templates (the README names the copy): "Form Type"
// "1099-NEC", "Payer TIN Type" "EIN", the TINs written XX-XXXXXXX and
// XXX-XX-XXXX, "Recipient Name Type" B or I, the country "US" or the IRS's
// code of the country abroad, indicators Y or N, amounts with two decimals,
// and every column the program has nothing for present and empty.
#include <string>
#include <vector>

#include "reports/iris/IrisReturns.h"

namespace taxloom {

// The portal's limit of returns a CSV file from tax year 2025 (100 before):
// IRIS-CSV-LIMIT in the year rules' sources.
inline constexpr std::size_t kIrisCsvReturnsPerFile = 250;

// The columns of a form's CSV in a tax year, in order.
std::vector<std::string> IrisCsvColumns(years::Form1099 form, int year);

// The CSV files of the returns, each with its header line; CR LF line ends.
// One file when there are no more returns than a file takes.
std::vector<std::string> IrisCsvFiles(const IrisReturns& returns);

// What is wrong with a set of CSV files of a form and year, one line each
// ("file 2 line 14 column "Recipient TIN": ..."): a header other than the
// template's, a line of another width, a value not of its column's kind, a
// file over the limit, a count of returns other than `returns`.
std::vector<std::string> IrisCsvProblems(const std::vector<std::string>& files, years::Form1099 form, int year,
                                         std::size_t returns);

}  // namespace taxloom
