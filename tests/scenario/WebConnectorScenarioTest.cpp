// The scenario driver's Web Connector road, run as a program: `import
// --web-connector` listens on an ephemeral loopback port, says where, and
// serves one session of the simulated Web Connector; it exits 0 and loads
// what the company-file import loads. `qwc` writes the application file
// and the certificate beside it. `--help` lists both.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "qbwc/FakeWebConnector.h"
#include "scenario/ScenarioBinary.h"

namespace fs = std::filesystem;

namespace {

using taxloom::test::scenarioBinary;
using taxloom::test::shellQuote;

std::string command(const fs::path& home, const std::vector<std::string>& args) {
    std::string cmd = shellQuote(scenarioBinary().string());
    if (!home.empty()) cmd += " --home " + shellQuote(home.string());
    for (const auto& a : args) cmd += " " + shellQuote(a);
    return cmd + " 2>>" + shellQuote((home.empty() ? fs::temp_directory_path() : home).string() + "/stderr.txt");
}

struct ScenarioRun {
    int exitCode = -1;
    std::string out;
};

ScenarioRun finish(FILE* p, std::string out) {
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

ScenarioRun run(const fs::path& home, const std::vector<std::string>& args) {
    FILE* p = ::popen(command(home, args).c_str(), "r");
    if (!p) return {};
    return finish(p, {});
}

class WebConnectorScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root = fs::temp_directory_path() / ("taxloom-wc-scenario-" + std::to_string(rd()));
        fs::create_directories(root);
        ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }
    // A started home with its own copies of the lists.
    fs::path home(const std::string& name) {
        fs::path h = root / name;
        fs::create_directories(h);
        EXPECT_EQ(run(h, {"start"}).exitCode, 0);
        for (const char* f : {"items.csv", "1099.csv"})
            fs::copy_file(fs::path(TAXLOOM_TEST_DATA) / "import" / f, h / f);
        return h;
    }
    std::string stderrOf(const fs::path& h) {
        std::ifstream in(h / "stderr.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path root;
};

TEST_F(WebConnectorScenarioTest, ImportServesOneSessionAndLoadsWhatTheCompanyFileLoads) {
    const fs::path company = fs::path(TAXLOOM_TEST_DATA) / "import" / "company.qbxml";
    fs::path direct = home("direct");
    ScenarioRun expected =
        run(direct, {"import", "--company", company.string(), "--year", "2021", "--items",
                     (direct / "items.csv").string(), "--summary1099", (direct / "1099.csv").string()});
    ASSERT_EQ(expected.exitCode, 0) << stderrOf(direct);

    fs::path h = home("remote");
    {
        std::ofstream pw(h / "password.txt");
        pw << "a long pass phrase\n";
    }
    FILE* p =
        ::popen(command(h, {"import", "--web-connector", "127.0.0.1:0", "--user", "office", "--password-file",
                            (h / "password.txt").string(), "--year", "2021", "--items", (h / "items.csv").string(),
                            "--summary1099", (h / "1099.csv").string(), "--save", (h / "saved.qbxml").string()})
                    .c_str(),
                "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 1024> line{};
    ASSERT_NE(std::fgets(line.data(), line.size(), p), nullptr) << stderrOf(h);
    const std::string first = line.data();
    const std::string prefix = "web connector: listening on ";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    const std::string url = first.substr(prefix.size(), first.find('\n') - prefix.size());
    EXPECT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;

    // The certificate the driver made on first use is the one to trust.
    fs::path cert;
    for (const auto& e : fs::recursive_directory_iterator(h))
        if (e.path().filename() == "service-cert.pem") cert = e.path();
    ASSERT_FALSE(cert.empty());
    taxloom::testing::FakeWebConnector wc(url, cert);
    taxloom::qbfc::CompanyFileProcessor quickBooks(company);
    auto session = wc.runSession(quickBooks, "office", "a long pass phrase");
    EXPECT_EQ(session.failure, "");
    EXPECT_EQ(session.lastPercent, 100);

    ScenarioRun loaded = finish(p, "");
    EXPECT_EQ(loaded.exitCode, 0) << stderrOf(h);
    EXPECT_EQ(loaded.out, expected.out);
    EXPECT_NE(expected.out.find("Employee: "), std::string::npos);

    // The saved responses are a qbXML response document of the session.
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file((h / "saved.qbxml").c_str()));
    EXPECT_TRUE(saved.child("QBXML").child("QBXMLMsgsRs").child("EmployeeQueryRs"));
}

TEST_F(WebConnectorScenarioTest, AWrongPasswordFileIsRefusedAndNothingListens) {
    fs::path h = home("refused");
    { std::ofstream pw(h / "empty.txt"); }
    ScenarioRun r = run(h, {"import", "--web-connector", "127.0.0.1:0", "--user", "office", "--password-file",
                            (h / "empty.txt").string(), "--year", "2021"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
    ScenarioRun plain = run(h, {"import", "--web-connector", "0.0.0.0:0", "--plain-http", "--user", "office",
                                "--password-file", (h / "items.csv").string(), "--year", "2021"});
    EXPECT_EQ(plain.exitCode, 2) << plain.out;
}

TEST_F(WebConnectorScenarioTest, QwcWritesTheApplicationFileWithItsCertificateAndKeepsItsIds) {
    fs::path h = home("qwc");
    ScenarioRun r = run(h, {"qwc", "--url", "https://192.168.1.20:8443/qbwc", "--user", "office", "--out",
                            (h / "out" / "Taxloom25.qwc").string()});
    ASSERT_EQ(r.exitCode, 0) << stderrOf(h);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((h / "out" / "Taxloom25.qwc").c_str()));
    auto q = doc.child("QBWCXML");
    EXPECT_STREQ(q.child_value("AppURL"), "https://192.168.1.20:8443/qbwc");
    EXPECT_STREQ(q.child_value("UserName"), "office");
    EXPECT_STREQ(q.child_value("PersonalDataPref"), "pdpRequired");
    const std::string owner = q.child_value("OwnerID");
    EXPECT_TRUE(fs::exists(h / "out" / "Taxloom25.crt"));

    // A second file for the same program keeps its ids.
    ASSERT_EQ(
        run(h, {"qwc", "--url", "http://127.0.0.1:8080/qbwc", "--user", "office", "--out", (h / "local.qwc").string()})
            .exitCode,
        0);
    pugi::xml_document again;
    ASSERT_TRUE(again.load_file((h / "local.qwc").c_str()));
    EXPECT_EQ(owner, again.child("QBWCXML").child_value("OwnerID"));
    EXPECT_FALSE(fs::exists(h / "local.crt"));
    EXPECT_EQ(
        run(h, {"qwc", "--url", "http://192.168.1.20:8080/qbwc", "--user", "office", "--out", (h / "bad.qwc").string()})
            .exitCode,
        2);
    // An address that only means "listen everywhere" is no address to call,
    // and a host or port no certificate or Web Connector can carry is
    // refused before any file is written.
    for (const char* url : {"https://0.0.0.0:8443/qbwc", "https://[::]:8443/qbwc", "https://bad_host!/qbwc",
                            "https://-office.example/qbwc", "https://office..example/qbwc",
                            "https://192.168.1.20:99999/qbwc", "https://192.168.1.20:84x/qbwc"}) {
        EXPECT_EQ(run(h, {"qwc", "--url", url, "--user", "office", "--out", (h / "anywhere.qwc").string()}).exitCode, 2)
            << url;
        EXPECT_FALSE(fs::exists(h / "anywhere.qwc")) << url;
        EXPECT_FALSE(fs::exists(h / "anywhere.crt")) << url;
    }

    ScenarioRun help = run({}, {"--help"});
    EXPECT_NE(help.out.find("--web-connector HOST:PORT"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("qwc --url URL"), std::string::npos) << help.out;
}

}  // namespace
