// The iris command of taxloom-scenario, run as a program: the sample company
// and its 1099 Summary imported, then the 1099-NEC filed for tax year 2026
// through IRIS. The files it prints are read back: the XML against the IRIS
// element order of tests/iris, the CSV's returns and totals against the
// 1099 Summary loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../iris/IrisSchemaCheck.h"
#include "platform/ini/IniFile.h"
#include "scenario/ScenarioBinary.h"

namespace fs = std::filesystem;

namespace {

using taxloom::test::RunResult;

class IrisScenario : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("taxloom-iris-scenario-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }
    RunResult run(const std::vector<std::string>& args) {
        return taxloom::test::runScenario(home, args, home / "stderr.txt");
    }
    fs::path home;
};

TEST_F(IrisScenario, The2026NecOfTheSampleGoesOutAsIrisXmlAndCsv) {
    ASSERT_EQ(run({"start"}).exitCode, 0);
    // The submitter, as the Submitter window stores it.
    fs::path ini;
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.path().filename() == "Taxloom.ini") ini = e.path();
    ASSERT_FALSE(ini.empty());
    {
        taxloom::IniFile f(ini);
        f.setAutoSave(false);
        for (auto [k, v] : std::vector<std::pair<const char*, const char*>>{{"Company", "Ledger & Sons"},
                                                                            {"Preparer", "Ann Smith"},
                                                                            {"Add1", "12 Main St"},
                                                                            {"City", "Dover"},
                                                                            {"State", "DE"},
                                                                            {"Zip", "19901"},
                                                                            {"Phone", "302-555-0100"},
                                                                            {"EIN", "271234567"},
                                                                            {"TCC", "12ABC"},
                                                                            {"Email", "ann@ledger.com"}})
            f.writeString("Data", k, v);
        f.save();
    }
    const fs::path samples = fs::path(TAXLOOM_SOURCE_DIR) / "samples";
    // The import moves the lists it read to the trash: it reads copies.
    fs::copy_file(samples / "Payroll Item Listing.csv", home / "items.csv");
    fs::copy_file(samples / "1099 Summary.csv", home / "summary.csv");
    RunResult imported = run({"import", "--company", (samples / "company.qbxml").string(), "--year", "2021", "--items",
                              (home / "items.csv").string(), "--summary1099", (home / "summary.csv").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.out;

    const fs::path out = home / "out";
    RunResult r =
        run({"iris", "--kind", "NEC", "--out", out.string(), "--param", "Tax Year=2026", "--param",
             "IRIS Software ID=26TLS001", "--param", "IRIS Schema Version=1.0", "--param", "Contact Name=Ann Smith",
             "--param", "Contact Phone=302-555-0100", "--param", "Transmitter TIN=27-1234567"});
    ASSERT_EQ(r.exitCode, 0) << r.out << taxloom::test::slurp(home / "stderr.txt");
    std::vector<std::string> files;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) files.push_back(l);
    ASSERT_EQ(files.size(), 2u) << r.out;
    EXPECT_EQ(fs::path(files[0]).filename(), "IRIS-1099NEC-2026.xml");
    EXPECT_EQ(fs::path(files[1]).filename(), "IRIS-1099NEC-2026-portal-1.csv");

    const std::string xml = taxloom::test::slurp(files[0]);
    EXPECT_EQ(taxloom::testing::irischeck::Problems(xml, "1099NEC"), std::vector<std::string>{});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    // The payees and the sum of the 1099 Summary's nonemployee compensation
    // column, read here from the sample file itself.
    long long payees = 0, cents = 0;
    {
        std::istringstream summary(taxloom::test::slurp(samples / "1099 Summary.csv"));
        std::string line;
        std::getline(summary, line);
        while (std::getline(summary, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> f(1);
            bool quoted = false;
            for (char c : line) {
                if (c == '"') quoted = !quoted;
                else if (c == ',' && !quoted) f.emplace_back();
                else f.back().push_back(c);
            }
            if (f.size() < 3 || f[0] == "TOTAL" || f[2].empty()) continue;
            ++payees;
            const auto dot = f[2].find('.');
            cents += std::stoll(f[2].substr(0, dot)) * 100 +
                     (dot == std::string::npos ? 0 : std::stoll((f[2].substr(dot + 1) + "00").substr(0, 2)));
        }
    }
    ASSERT_GT(payees, 0);
    const std::string total =
        std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
    pugi::xml_node header = doc.document_element().child("IRSubmission1Grp").child("IRSubmission1Header");
    EXPECT_EQ(header.child_value("TotalReportedRcpntFormCnt"), std::to_string(payees));
    EXPECT_EQ(header.child("IRSubmission1FormTotals")
                  .child("Form1099NECTotalAmtGrp")
                  .child_value("NonemployeeCompensationAmt"),
              total);
    const std::string csv = taxloom::test::slurp(files[1]);
    long long rows = -1;
    for (char c : csv) rows += c == '\n';
    EXPECT_EQ(rows, payees);
}

}  // namespace
