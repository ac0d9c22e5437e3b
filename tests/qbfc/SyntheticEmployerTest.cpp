// The synthetic employer: deterministic, consistent across its forms, and
// the committed sample company is what the generator writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "synth/SyntheticEmployer.h"
#include "qbfc/TestSupport.h"

using namespace taxloom;
using namespace taxloom::qbfc;

namespace {

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back() += '"', ++i;
            else if (c == '"') quoted = false;
            else fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::vector<std::string>> readCsv(const std::filesystem::path& p) {
    std::string text = qbfctest::readFile(p);
    std::vector<std::vector<std::string>> rows;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF in " << p;
        if (end == std::string::npos) break;
        rows.push_back(splitCsv(text.substr(pos, end - pos)));
        pos = end + 2;
    }
    return rows;
}

}  // namespace

TEST(QbfcSynthetic, SameSeedSameFilesOtherSeedOtherFiles) {
    synth::Options o;
    o.employees = 12;
    std::ostringstream a, b, c;
    synth::Generator(o).writeCompanyFile(a);
    synth::Generator(o).writeCompanyFile(b);
    o.seed = 7;
    synth::Generator(o).writeCompanyFile(c);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_NE(a.str(), c.str());
}

TEST(QbfcSynthetic, TheCommittedSampleIsTheGeneratorsOutput) {
    qbfctest::TempDir dir;
    synth::Summary s = synth::Generator(synth::Options{}).writeAll(dir.path());
    std::filesystem::path samples = std::filesystem::path(TAXLOOM_SOURCE_DIR) / "samples";
    for (const auto& f : s.files) {
        auto relative = std::filesystem::relative(f, dir.path());
        EXPECT_TRUE(qbfctest::readFile(samples / relative) == qbfctest::readFile(f))
            << relative << " differs: regenerate samples/ with taxloom-gen --out samples";
    }
}

TEST(QbfcSynthetic, SampleCompanyHasWhatTheFilingsNeed) {
    synth::Generator g{synth::Options{}};
    EXPECT_EQ(g.employees().size(), 25u);
    std::set<std::string> states;
    int inactive = 0, leftDuringYear = 0;
    for (const auto& e : g.employees()) {
        ASSERT_TRUE(e.EmployeeAddress && e.EmployeeAddress->State && e.SSN && e.Name);
        // Social Security numbers in the NNN-NN-NNNN form the filings need.
        const std::string& ssn = *e.SSN;
        ASSERT_EQ(ssn.size(), 11u) << ssn;
        for (size_t k = 0; k < ssn.size(); ++k) {
            if (k == 3 || k == 6) EXPECT_EQ(ssn[k], '-') << ssn;
            else EXPECT_TRUE(ssn[k] >= '0' && ssn[k] <= '9') << ssn;
        }
        states.insert(*e.EmployeeAddress->State);
        if (!e.IsActive.value_or(true)) {
            ++inactive;
            ASSERT_TRUE(e.ReleasedDate);
            if (e.ReleasedDate->substr(0, 4) == "2021") ++leftDuringYear;
        }
    }
    EXPECT_EQ(states, (std::set<std::string>{"NY", "AL", "KS", "CA", "IA"}));
    EXPECT_GE(inactive, 2);
    EXPECT_GE(leftDuringYear, 1);
    EXPECT_LT(leftDuringYear, inactive);  // someone left before the year and has no pay in it

    int eligible = 0;
    for (const auto& v : g.vendors()) eligible += v.IsVendorEligibleFor1099.value_or(false) ? 1 : 0;
    EXPECT_GT(eligible, 0);
    EXPECT_LT(eligible, static_cast<int>(g.vendors().size()));

    // Payroll lines: signs as the tables expect them, states of every kind.
    std::set<std::string> paid, itemsUsed;
    std::map<std::string, std::set<std::string>> employeeSuiStates;
    std::map<std::string, std::string> trackOf;
    for (const auto& i : g.items()) trackOf[i.name] = i.taxTracking;
    g.forEachLine({2021, 1, 1}, {2021, 12, 31}, [&](const PayrollLine& l) {
        paid.insert(l.employee);
        itemsUsed.insert(l.item);
        ASSERT_TRUE(trackOf.count(l.item)) << l.item << " is missing from the item listing";
        const std::string& t = trackOf[l.item];
        if (t == "Compensation") {
            EXPECT_GT(l.amount, Currency()) << l.item;
        }
        if (t == "Federal" || t == "SWH" || t == "SS Tax" || t == "Local Income Tax") {
            EXPECT_LE(l.amount, Currency()) << l.item;
        }
        if (t == "SUI") {
            EXPECT_GE(l.amount, Currency()) << l.item;
            employeeSuiStates[l.employee].insert(l.item.substr(0, 2));
        }
        EXPECT_EQ(l.date.year, 2021);
    });
    EXPECT_EQ(paid.size() + (inactive - leftDuringYear), g.employees().size());
    for (const char* item :
         {"NY - Withholding", "AL - Unemployment Company", "KS - Withholding", "CA - Disability Employee",
          "IA - Unemployment Company", "NY - City Resident", "NY - Yonkers City Resident",
          "Birmingham Occupational Tax", "Hourly Rate", "Overtime Rate", "Salary", "401k Employee"})
        EXPECT_TRUE(itemsUsed.count(item)) << item;
    bool moved = false;
    for (const auto& [name, sui] : employeeSuiStates) moved |= sui.size() > 1;
    EXPECT_TRUE(moved) << "one employee changes state during the year";
}

TEST(QbfcSynthetic, LargeFilesAndReportCarryTheSameLines) {
    synth::Options o;
    o.employees = 9;
    o.states = {"TX", "NY"};
    o.frequency = synth::PayFrequency::Semimonthly;
    synth::Generator g(o);
    qbfctest::TempDir dir;
    synth::Summary s = g.writeAll(dir.path());
    EXPECT_EQ(s.payDates, 24u);
    EXPECT_GT(s.companyLines, s.yearLines);  // the file also holds December 2020 and January 2022

    // The year's report from the company file.
    QBSessionManager m(std::make_shared<CompanyFileProcessor>(dir.path() / "company.qbxml"));
    m.OpenConnection("", "Taxloom");
    m.BeginSession("", omDontCare);
    auto set = m.CreateMsgSetRequest("US", 15, 0);
    auto& q = set->AppendPayrollDetailReportQueryRq();
    q.PayrollDetailReportType = pdrtPayrollItemDetail;
    q.ORReportPeriod.ReportPeriod.FromReportDate = QBDate{2021, 1, 1};
    q.ORReportPeriod.ReportPeriod.ToReportDate = QBDate{2021, 12, 31};
    auto r = m.DoRequests(*set);
    auto rows = r->ResponseList.GetAt(0).DetailAs<IReportRet>()->ReportData()->ORReportDataList;
    std::multiset<std::string> fromReport;
    for (int i = 0; i < rows.Count(); ++i)
        if (auto d = rows.GetAt(i).DataRow())
            fromReport.insert(std::string(*d->column(3)) + "|" + std::string(*d->column(4)) + "|" +
                              std::string(*d->column(5)) + "|" + std::string(*d->column(8)));
    EXPECT_EQ(fromReport.size(), s.yearLines);

    for (bool hours : {false, true}) {
        std::multiset<std::string> fromFiles;
        int withHours = 0;
        for (int quarter = 1; quarter <= 4; ++quarter) {
            auto csv = readCsv(dir.path() / (hours ? "large-hours" : "large") /
                               ("payroll_2021_q" + std::to_string(quarter) + ".csv"));
            ASSERT_FALSE(csv.empty());
            const std::size_t columns = hours ? 9 : 8;
            EXPECT_EQ(csv[0].size(), columns);
            for (std::size_t i = 1; i < csv.size(); ++i) {
                const auto& f = csv[i];
                ASSERT_EQ(f.size(), columns) << "line " << i;
                EXPECT_NE(f.back().back(), ')');  // negatives with a leading minus
                if (f[4].empty()) continue;       // item headings and totals: no payroll item
                const std::string& d = f[2];      // mm/dd/yyyy
                ASSERT_EQ(d.size(), 10u);
                fromFiles.insert(d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) + "|" + f[3] + "|" +
                                 f[4] + "|" + f.back());
                if (hours && !f[7].empty()) ++withHours;
            }
        }
        EXPECT_EQ(fromFiles, fromReport) << (hours ? "with hours" : "without hours");
        if (hours) {
            EXPECT_GT(withHours, 0);
        }
    }
}

TEST(QbfcSynthetic, ItemListingAndSummaryAddUp) {
    synth::Generator g{synth::Options{}};
    qbfctest::TempDir dir;
    g.writeAll(dir.path());
    auto items = readCsv(dir.path() / "Payroll Item Listing.csv");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], (std::vector<std::string>{"Payroll Item", "Type", "Amount", "Limit", "Expense Account",
                                                  "Liability Account", "State", "Tax Tracking", "Account ID"}));
    EXPECT_EQ(items.size(), g.items().size() + 1);
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].size(), 9u);
        EXPECT_LE(items[i][0].size(), 31u) << items[i][0];  // the item column of the listing is 31 wide
    }

    auto summary = readCsv(dir.path() / "1099 Summary.csv");
    ASSERT_GE(summary.size(), 3u);
    const auto& header = summary[0];
    EXPECT_EQ(header.front(), "");
    EXPECT_EQ(header.back(), "TOTAL");
    for (std::size_t c = 1; c + 1 < header.size(); ++c) EXPECT_EQ(header[c].rfind("Box ", 0), 0u) << header[c];
    std::vector<Currency> columnSums(header.size());
    for (std::size_t r = 1; r + 1 < summary.size(); ++r) {
        Currency rowSum;
        for (std::size_t c = 1; c + 1 < header.size(); ++c) {
            Currency v = summary[r][c].empty() ? Currency() : *Currency::parse(summary[r][c]);
            rowSum += v;
            columnSums[c] += v;
        }
        EXPECT_EQ(rowSum, *Currency::parse(summary[r].back()));
    }
    const auto& total = summary.back();
    EXPECT_EQ(total[0], "TOTAL");
    for (std::size_t c = 1; c + 1 < header.size(); ++c) EXPECT_EQ(columnSums[c], *Currency::parse(total[c]));
    // Only vendors eligible for 1099 are listed, by their names as QuickBooks spells them.
    std::set<std::string> eligible;
    for (const auto& v : g.vendors())
        if (v.IsVendorEligibleFor1099.value_or(false)) eligible.insert(*v.Name);
    for (std::size_t r = 1; r + 1 < summary.size(); ++r) EXPECT_TRUE(eligible.count(summary[r][0])) << summary[r][0];
}

TEST(QbfcSynthetic, RefusesStatesItHasNoProfileFor) {
    synth::Options o;
    o.states = {"NY", "ZZ"};
    EXPECT_THROW(synth::Generator{o}, std::invalid_argument);
}

// Another seed is another employer: its own name and federal id (the
// default seed stays the sample company), the same seed the same one.
TEST(QbfcSynthetic, ASeedIsAnotherEmployerWithItsOwnNameAndFederalId) {
    auto identity = [](std::uint64_t seed) {
        synth::Options o;
        o.seed = seed;
        o.employees = 3;
        o.vendors = 1;
        synth::Generator g(o);
        return std::pair{g.company().CompanyName.value_or(""), g.company().EIN.value_or("")};
    };
    EXPECT_EQ(identity(2021), (std::pair<std::string, std::string>{"Bluestone Provisions", "27-4418093"}));
    std::set<std::string> names, ids;
    for (std::uint64_t seed : {1ull, 7ull, 42ull, 2022ull, 99991ull}) {
        const auto [name, ein] = identity(seed);
        EXPECT_EQ(identity(seed), (std::pair{name, ein})) << seed;
        EXPECT_NE(name, "Bluestone Provisions") << seed;
        // "NN-NNNNNNN", as the filings carry a federal id.
        ASSERT_EQ(ein.size(), 10u) << ein;
        for (std::size_t k = 0; k < ein.size(); ++k)
            EXPECT_TRUE(k == 2 ? ein[k] == '-' : ein[k] >= '0' && ein[k] <= '9') << ein;
        names.insert(name);
        ids.insert(ein);
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_GE(names.size(), 4u);
    // The company file, in the form that names its file, names the
    // employer's own.
    synth::Options o;
    o.seed = 7;
    o.employees = 2;
    std::ostringstream file;
    synth::Generator(o).writeCompanyFile(file, CompanyFileWriter::Form::Lines);
    EXPECT_NE(file.str().find(identity(7).first + ".QBW</CompanyFileName>"), std::string::npos);
}

// The year's limits: the Payroll Item Listing shows, and the pay applies,
// the Social Security and unemployment wage bases published for the year
// (Social Security Administration; the states' agencies: Kentucky 10,800.00
// in 2022 by H.B. 144, Nevada 40,100.00 in 2023, New York 17,600.00 in
// 2026); a state the year rules have no base for keeps its profile's.
TEST(QbfcSynthetic, AYearWritesTheLimitsOfThatYear) {
    struct Case {
        int year;
        const char* state;
        const char* sui;  // the listing's Limit
        const char* ss;
    };
    for (const Case& c : {Case{2021, "NY", "11,800.00", "142,800.00"}, Case{2022, "KY", "10,800.00", "147,000.00"},
                          Case{2023, "NV", "40,100.00", "160,200.00"}, Case{2025, "WA", "72,800.00", "176,100.00"},
                          Case{2026, "NY", "17,600.00", "184,500.00"}, Case{2026, "MN", "44,000.00", "184,500.00"},
                          Case{2026, "PR", "7,000.00", "184,500.00"}}) {
        SCOPED_TRACE(std::to_string(c.year) + " " + c.state);
        synth::Options o;
        o.year = c.year;
        o.states = {c.state};
        o.employees = 6;
        o.vendors = 1;
        synth::Generator g(o);
        std::map<std::string, std::string> limitOf;
        for (const auto& i : g.items()) limitOf[i.name] = i.limit;
        EXPECT_EQ(limitOf[std::string(c.state) + " - Unemployment Company"], c.sui);
        EXPECT_EQ(limitOf["Social Security Employee"], c.ss);
        EXPECT_EQ(limitOf["Social Security Company"], c.ss);
        if (std::string(c.state) == "NY") {
            EXPECT_EQ(limitOf["NY - Re-employment Svc Fund"], c.sui);
        }

        // No employee's unemployment wages of the year pass the base, and
        // the best paid reach a base as low as these.
        std::map<std::string, Currency> suiWages, ssWages;
        g.forEachLine({c.year, 1, 1}, {c.year, 12, 31}, [&](const PayrollLine& l) {
            if (l.item == std::string(c.state) + " - Unemployment Company" && l.wageBase)
                suiWages[l.employee] += *l.wageBase;
            if (l.item == "Social Security Employee" && l.wageBase) ssWages[l.employee] += *l.wageBase;
        });
        std::string sui = c.sui;
        sui.erase(std::remove(sui.begin(), sui.end(), ','), sui.end());
        const Currency base = *Currency::parse(sui);
        Currency most;
        for (const auto& [name, w] : suiWages) {
            EXPECT_LE(w, base) << name;
            if (most < w) most = w;
        }
        if (base <= *Currency::parse("20000")) {
            EXPECT_EQ(most, base);
        }
        std::string ss = c.ss;
        ss.erase(std::remove(ss.begin(), ss.end(), ','), ss.end());
        for (const auto& [name, w] : ssWages) EXPECT_LE(w, *Currency::parse(ss)) << name;
    }
}
