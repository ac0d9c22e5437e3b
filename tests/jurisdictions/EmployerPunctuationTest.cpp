// The employer's and payees' names and addresses keep their punctuation
// wherever a person reads them, while every filing file stays what it was
// when the import cleaned them itself. The sample company is loaded twice
// through the program's own handlers: once with its legal name "Bluestone
// Provisions, Inc.", a street "418 Harbor St., Unit 2/B", "P.O. Box 12" and
// a payee's "4349 Maple Ave., Apt. #3"; once with those texts cleaned
// beforehand as the import used to clean them. Each filing file of the two
// loads must be the same, byte for byte, and pass its layout check, and the
// printed reports and forms of the first must carry the punctuation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"
#include "jurisdictions/SubmitterHome.h"
#include "datastore/TextCleaners.h"
#include "editing/Printing.h"
#include "editing/W2Reports.h"
#include "efw2file/Efw2FileCheck.h"
#include "fire/Pub1220Check.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "mainwindow/StartUp.h"
#include "platform/ini/IniFile.h"
#include "platform/report/ReportTemplate.h"
#include "wiring/Wiring.h"

namespace fs = std::filesystem;
using taxloom::Board;
using taxloom::ScriptedUserInterface;

namespace {

const fs::path kSamples = fs::path(TAXLOOM_SOURCE_DIR) / "samples";

// A text of the sample company replaced by another, inside the first block
// that opens with `block` (the company, or one vendor) only.
struct Edit {
    std::string block, from, to;
};

const std::vector<Edit> kEdits = {
    {"<CompanyRet>", "<CompanyName>Bluestone Provisions</CompanyName>",
     "<CompanyName>Bluestone/Provisions (Brooklyn)</CompanyName>"},
    // The sample's own legal name: "Bluestone Provisions, Inc." stays.
    {"<CompanyRet>", "<LegalCompanyName>Bluestone Provisions, Inc.</LegalCompanyName>",
     "<LegalCompanyName>Bluestone Provisions, Inc.</LegalCompanyName>"},
    {"<LegalAddress>", "<Addr1>418 Harbor Street</Addr1>", "<Addr1>418 Harbor St., Unit 2/B</Addr1>"},
    {"<LegalAddress>", "<Addr2>Suite 200</Addr2>", "<Addr2>P.O. Box 12</Addr2>"},
    {"<LegalAddress>", "<City>Brooklyn</City>", "<City>Brooklyn Hts.</City>"},
    {"<Name>Harborview Properties</Name>", "<Addr2>4349 Maple Avenue</Addr2>",
     "<Addr2>4349 Maple Ave., Apt. #3</Addr2>"},
    {"<Name>Harborview Properties</Name>", "<City>Wichita</City>", "<City>St. Wichita</City>"},
};

// The element's text of an edit's replacement.
std::string textOf(const std::string& element) {
    const auto open = element.find('>') + 1;
    return element.substr(open, element.rfind('<') - open);
}

// The sample company with the edits; `cleaned` puts each new text in as the
// import of an earlier version left it.
std::string companyFile(bool cleaned) {
    std::string xml = taxloom::test::readBytes(kSamples / "company.qbxml");
    for (const Edit& e : kEdits) {
        const auto block = xml.find(e.block);
        const auto at = xml.find(e.from, block);
        EXPECT_NE(block, std::string::npos) << e.block;
        EXPECT_NE(at, std::string::npos) << e.from;
        if (block == std::string::npos || at == std::string::npos) continue;
        std::string to = e.to;
        if (cleaned) {
            const std::string text = textOf(e.to);
            to.replace(to.find(text), text.size(), taxloom::CleanImportText(text));
        }
        xml.replace(at, e.from.size(), to);
    }
    return xml;
}

// One filing file of the road: the command that writes it and its rows.
struct FileKind {
    std::string name, command;
    std::vector<std::string> args;
};

const std::vector<std::string> kW2Rows = {
    "--param", "Preparer Code=Accounting Firm", "--param", "Terminating Business=No",
    "--param", "Employment Code=Regular",       "--param", "Kind of Employer=None Apply",
    "--param", "Report To Print=W2 Universal"};

std::vector<std::string> w2Args(const std::string& target, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"--target", target, "--year", "2021"};
    a.insert(a.end(), kW2Rows.begin(), kW2Rows.end());
    for (const auto& m : more) a.insert(a.end(), {"--param", m});
    return a;
}

const std::vector<FileKind> kFiles = {
    {"New York UI (EFW2)", "export-state", {"--state", "NY", "--quarter", "2", "--year", "2021"}},
    {"Alabama UI (EFW2)", "export-state", {"--state", "AL", "--quarter", "3", "--year", "2021"}},
    {"Kansas UI (ICESA)", "export-state", {"--state", "KS", "--quarter", "2", "--year", "2021"}},
    {"California UI (comma-separated)",
     "export-state",
     {"--state", "CA", "--quarter", "2", "--year", "2021", "--param", "Account No.=123-4567-8", "--param",
      "Wage Plan Code=S"}},
    {"Iowa UI", "export-state", {"--state", "IA", "--quarter", "2", "--year", "2021"}},
    {"W-2 EFW2 file", "w2", w2Args("Social Security")},
    {"Alabama W-2 file", "w2", w2Args("AL")},
    {"Kansas W-2 file", "w2", w2Args("KS")},
    {"Iowa W-2 file", "w2",
     w2Args("IA", {"Iowa Withholding Permit Number=123456789", "Business eFile Number (BEN)=12345"})},
    {"FIRE 1099-NEC",
     "fire",
     {"--kind", "NEC", "--param", "Transmitter TIN=271234567", "--param", "Transmitter Control Code=12ABC"}},
    {"FIRE 1099-MISC",
     "fire",
     {"--kind", "MISC", "--param", "Transmitter TIN=271234567", "--param", "Transmitter Control Code=12ABC", "--param",
      "1099 Report to Print=MISC Universal"}},
    {"IRIS 1099-NEC",
     "iris",
     {"--kind", "NEC", "--param", "Tax Year=2026", "--param", "IRIS Software ID=26TLS001", "--param",
      "IRIS Schema Version=1.0", "--param", "Contact Name=Ann Smith", "--param", "Contact Phone=302-555-0100",
      "--param", "Transmitter TIN=27-1234567"}},
};

// The texts a printed page carries, by the report's name.
using PrintedTexts = std::map<std::string, std::string>;

struct RoadResult {
    std::map<std::string, std::vector<std::string>> files;  // kind: the bytes of each file written
    PrintedTexts printed;
    std::string failure;
};

class Road {
public:
    explicit Road(const std::string& name) {
        home_ = fs::temp_directory_path() / ("taxloom-punctuation-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        taxloom::testing::UseHome(home_);
        // The submitter as the settings window stores it.
        if (!taxloom::testing::StoreSubmitter({{"Company", "Ledger & Sons, CPAs"},
                                               {"Preparer", "Ann Smith"},
                                               {"Add1", "12 Main St."},
                                               {"Add2", "Suite 4"},
                                               {"City", "Dover"},
                                               {"State", "DE"},
                                               {"Zip", "19901"},
                                               {"Phone", "(302) 555-0100"},
                                               {"EIN", "271234567"},
                                               {"PIN", "ABCD1234"},
                                               {"TCC", "12ABC"},
                                               {"Email", "ann@ledger-cpa.com"}}))
            return;
        ui_ = std::make_unique<ScriptedUserInterface>();
        board_ = std::make_unique<Board>(*ui_);
        if (!taxloom::StartUp(*board_)) return;
        taxloom::InstallCoreHooks(*board_);
        board_->folders.ReportsDir = fs::path(TAXLOOM_SOURCE_DIR) / "templates";
        scenario_ = std::make_unique<taxloom::scenario::Scenario>(taxloom::scenario::Scenario{*ui_, *board_});
    }
    ~Road() {
        if (board_) taxloom::FormClose(*board_);
        scenario_.reset();
        board_.reset();
        ui_.reset();
        fs::remove_all(home_);
    }

    RoadResult run(bool cleaned) {
        RoadResult result;
        if (!scenario_) {
            result.failure = "the program did not start";
            return result;
        }
        {
            std::ofstream f(home_ / "company.qbxml", std::ios::binary);
            f << companyFile(cleaned);
        }
        fs::copy_file(kSamples / "Payroll Item Listing.csv", home_ / "items.csv");
        fs::copy_file(kSamples / "1099 Summary.csv", home_ / "summary.csv");
        std::string out;
        if (command("import",
                    {"--company", (home_ / "company.qbxml").string(), "--year", "2021", "--items",
                     (home_ / "items.csv").string(), "--summary1099", (home_ / "summary.csv").string()},
                    out) != 0) {
            result.failure = "the import failed: " + out;
            return result;
        }
        int n = 0;
        for (const FileKind& k : kFiles) {
            std::vector<std::string> args = k.args;
            args.insert(args.end(), {"--out", (home_ / "out" / std::to_string(++n)).string()});
            if (command(k.command, args, out) != 0) {
                result.failure = k.name + " was refused: " + out;
                return result;
            }
            for (const fs::path& f : filesOf(out)) result.files[k.name].push_back(taxloom::test::readBytes(f));
            print(k, result.printed);
        }
        return result;
    }

private:
    int command(const std::string& name, const std::vector<std::string>& args, std::string& printed) {
        std::ostringstream o, e;
        std::streambuf* savedOut = std::cout.rdbuf(o.rdbuf());
        std::streambuf* savedErr = std::cerr.rdbuf(e.rdbuf());
        const int code = taxloom::scenario::runCommand(*scenario_, name, args);
        std::cout.rdbuf(savedOut);
        std::cerr.rdbuf(savedErr);
        printed = o.str() + e.str();
        return code;
    }

    // The files a command names: "File: PATH" lines, or lines that are paths.
    static std::vector<fs::path> filesOf(const std::string& out) {
        std::vector<fs::path> files;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("File: ", 0) == 0) line = line.substr(6);
            if (!line.empty() && line.front() == '/' && fs::is_regular_file(line)) files.emplace_back(line);
        }
        return files;
    }

    // What the board prints after the file of `k` was built: the quarter's
    // payroll tax report, the W-2 forms, the 1099 forms.
    void print(const FileKind& k, PrintedTexts& printed) {
        std::vector<std::string> texts;
        taxloom::ReportOutput capture = [&](const taxloom::report::ReportTemplate& r, const std::string&) {
            texts.push_back(r.render().allText());
        };
        Board& b = *board_;
        if (k.name == "New York UI (EFW2)") taxloom::PrintPayTax(b, capture);
        else if (k.name == "W-2 EFW2 file") taxloom::PrintW2Forms(b, true, {}, capture);
        else if (k.name == "FIRE 1099-MISC") taxloom::Print1099Reports(b, capture);
        else return;
        for (const std::string& t : texts) printed[k.name] += t;
        if (texts.empty())
            printed[k.name] = "<nothing printed: " + (ui_->messages.empty() ? "" : ui_->messages.back().text) + ">";
    }

    fs::path home_;
    std::unique_ptr<ScriptedUserInterface> ui_;
    std::unique_ptr<Board> board_;
    std::unique_ptr<taxloom::scenario::Scenario> scenario_;
};

// A file as compared: the IRIS transmission's id is new in every file
// written (a random UUID), so it stands as "*" in both.
std::string comparable(std::string bytes) {
    const std::string open = "<UniqueTransmissionId>", close = "</UniqueTransmissionId>";
    const auto from = bytes.find(open);
    const auto to = from == std::string::npos ? from : bytes.find(close, from);
    if (to != std::string::npos) bytes.replace(from + open.size(), to - from - open.size(), "*");
    return bytes;
}

// The lines of a file, their line ends taken off.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(EmployerPunctuation, PrintedFormsKeepItAndEveryFilingFileIsAsBefore) {
    RoadResult kept, cleaned;
    {
        Road road("kept");
        kept = road.run(false);
    }
    {
        Road road("cleaned");
        cleaned = road.run(true);
    }
    ASSERT_EQ(kept.failure, "");
    ASSERT_EQ(cleaned.failure, "");

    // (a) People read the names and addresses as QuickBooks gives them.
    const struct {
        const char* report;
        std::vector<std::string> texts;
    } printedCases[] = {
        {"New York UI (EFW2)", {"Bluestone Provisions, Inc."}},
        {"W-2 EFW2 file", {"Bluestone Provisions, Inc.", "418 Harbor St., Unit 2/B", "P.O. Box 12", "Brooklyn Hts."}},
        {"FIRE 1099-MISC",
         {"Bluestone Provisions, Inc.", "418 Harbor St., Unit 2/B", "P.O. Box 12", "Harborview Properties",
          "4349 Maple Ave., Apt. #3", "St. Wichita"}},
    };
    for (const auto& c : printedCases) {
        SCOPED_TRACE(c.report);
        const std::string& text = kept.printed[c.report];
        for (const std::string& t : c.texts) EXPECT_NE(text.find(t), std::string::npos) << t << " in:\n" << text;
        EXPECT_EQ(cleaned.printed[c.report].find("Bluestone Provisions, Inc."), std::string::npos);
    }

    // (b) Every filing file is byte for byte the one written from the
    // cleaned texts.
    for (const FileKind& k : kFiles) {
        SCOPED_TRACE(k.name);
        const auto& a = kept.files[k.name];
        const auto& b = cleaned.files[k.name];
        ASSERT_FALSE(a.empty()) << "no file written";
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (comparable(a[i]) == comparable(b[i])) continue;
            const auto la = linesOf(comparable(a[i])), lb = linesOf(comparable(b[i]));
            std::size_t l = 0;
            while (l < la.size() && l < lb.size() && la[l] == lb[l]) ++l;
            ADD_FAILURE() << "file " << i + 1 << " differs from line " << l + 1 << ":\n"
                          << (l < la.size() ? la[l] : "<end>") << "\n"
                          << (l < lb.size() ? lb[l] : "<end>");
        }
    }

    // (c) The files still pass the published rules they are checked by.
    taxloom::test::checkEfw2File(kept.files["W-2 EFW2 file"].front(), {});
    const taxloom::testing::FireFile fire = taxloom::testing::CheckPub1220File(kept.files["FIRE 1099-NEC"].front());
    EXPECT_FALSE(fire.of('B').empty());
    // And they carry the folded name where the employer is named.
    EXPECT_NE(kept.files["W-2 EFW2 file"].front().find("BLUESTONE PROVISIONS INC"), std::string::npos);
    EXPECT_NE(kept.files["W-2 EFW2 file"].front().find("PO BOX 12"), std::string::npos);
}

}  // namespace
