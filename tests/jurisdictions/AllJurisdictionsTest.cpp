// Every jurisdiction tried as a user would: a generated employer with
// employees in all 52 jurisdictions and names with diacritics (some outside
// Windows-1252) is imported, then every state's UI file, the W-2 file for
// "Social Security" and for every state target, and the three FIRE files are
// written through the program's own handlers (the scenario driver's
// commands, run in this process on one started board). Any refusal fails the
// test. Each file is then read back from the disk and checked apart from the
// writer: printable ASCII with CR LF line ends, the published record lengths
// and rules (EFW2, ICESA, FIRE) or its layout's length, and the file's records
// run once more through the layout checker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"
#include "jurisdictions/SubmitterHome.h"
#include "efw2file/Efw2FileCheck.h"
#include "fire/Pub1220Check.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "mainwindow/StartUp.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "synth/SyntheticEmployer.h"
#include "reports/file/LayoutCheck.h"
#include "wiring/Wiring.h"

namespace fs = std::filesystem;
namespace db = taxloom::db;
namespace synth = taxloom::qbfc::synth;
using taxloom::Board;
using taxloom::CheckFilingRecords;
using taxloom::FileFormat;
using taxloom::FileRecord;
using taxloom::LayoutCheckError;
using taxloom::ScriptedUserInterface;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// The fields "Name: value" a command prints.
std::map<std::string, std::string> fieldsOf(const std::string& out) {
    std::map<std::string, std::string> f;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(": ");
        if (colon != std::string::npos) f[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return f;
}

// The lines of a filing file without their CR LF. Fails the test for a byte
// outside printable ASCII, a CR without LF or an LF without CR. The last line
// may stand without a line end (Florida's trailer does).
std::vector<std::string> checkedLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
                ADD_FAILURE() << "line " << lines.size() + 1 << " has a CR without LF";
                return lines;
            }
            lines.push_back(line);
            line.clear();
            ++i;
        } else if (c == '\n') {
            ADD_FAILURE() << "line " << lines.size() + 1 << " ends in LF without CR";
            return lines;
        } else if (c < 0x20 || c > 0x7E) {
            ADD_FAILURE() << "line " << lines.size() + 1 << " position " << line.size() + 1 << " holds byte 0x"
                          << std::hex << int(c) << std::dec << ": " << line;
            return lines;
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The fields of a comma-separated line, quotes honoured.
size_t commaFields(const std::string& line) {
    size_t n = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) ++n;
    }
    return n;
}

// The checker once more over the file as read back; its refusal fails the test.
void recheck(const std::vector<FileRecord>& records, const FileFormat& format) {
    try {
        CheckFilingRecords(records, format);
    } catch (const LayoutCheckError& e) {
        ADD_FAILURE() << "the file as written does not pass the layout check: " << e.what();
    }
}

// The parameter rows each state's report needs filled before its file can
// be built, as a user types them.
std::vector<std::string> stateParams(const std::string& state) {
    static const std::map<std::string, std::vector<std::string>> rows = {
        {"CA", {"Account No.=123-4567-8", "Wage Plan Code=S"}},
        {"KY", {"Account No.=123456"}},
        {"NC", {"Seasonal Indicator=N"}},
        {"TN", {"Account No.=12345678"}},
        {"TX", {"County Code=227"}},
    };
    auto it = rows.find(state);
    return it == rows.end() ? std::vector<std::string>{} : it->second;
}

// The W-2 rows the submitter settings leave empty, and the rows of the
// states whose W-2 file asks for more.
std::vector<std::string> w2Params(const std::string& target) {
    std::vector<std::string> rows = {"Preparer Code=Accounting Firm", "Terminating Business=No",
                                     "Employment Code=Regular", "Kind of Employer=None Apply", "Report To Print=W3"};
    static const std::map<std::string, std::vector<std::string>> more = {
        {"GA", {"GA Withholding Id=12345678"}},
        {"ME", {"Submitter EIN=12345678901"}},
        {"IN", {"IN TID Location=1"}},
        {"IA", {"Iowa Withholding Permit Number=123456789", "Business eFile Number (BEN)=12345"}},
        {"OK", {"Oklahoma withholding (WTH) Acct No.=OK-778"}},
        {"ID", {"State Control/County No.=1234", "Filing Cycle=Monthly"}},
        {"MD",
         {"MD MW508 Rep Name=Renée Dvořák", "MD MW508 Rep Title=Owner", "MD MW508 Rep Date(YYYYMMDD)=20220131",
          "MD MW508 Rep Phone(just numbers)=(410) 555-0142", "MD Central Reg No=No"}},
    };
    auto it = more.find(target);
    if (it != more.end()) rows.insert(rows.end(), it->second.begin(), it->second.end());
    return rows;
}

class AllJurisdictions : public ::testing::Test {
protected:
    static inline fs::path home, gen, out;
    static inline std::unique_ptr<ScriptedUserInterface> ui;
    static inline std::unique_ptr<Board> board;
    static inline std::unique_ptr<taxloom::scenario::Scenario> scenario;
    static inline bool imported = false;
    static inline std::string importLog;

    static void SetUpTestSuite() {
        home = fs::temp_directory_path() / ("taxloom-all-jurisdictions-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        gen = home / "gen";
        out = home / "out";
        // The program's folders, settings and database live under the home folder.
        taxloom::testing::UseHome(home);

        // Two employees a jurisdiction keep the hundred files quick to write.
        synth::Options o;
        o.states = synth::AllJurisdictions();
        o.employees = 2 * static_cast<int>(o.states.size());
        o.inactivePercent = 0;
        o.vendors = 10;
        o.accents = true;
        synth::Generator(o).writeAll(gen);

        // A first start makes the settings file; the submitter is then stored
        // in it as the settings window stores it: a name, street and city
        // with diacritics, one letter of them outside Windows-1252.
        if (!taxloom::testing::StoreSubmitter({{"Company", "Renée Dvořák CPA"},
                                               {"Preparer", "Renée Dvořák"},
                                               {"Add1", "12 Rue Émile Zola"},
                                               {"Add2", "Suite 4"},
                                               {"City", "Española"},
                                               {"State", "NM"},
                                               {"Zip", "87532"},
                                               {"Phone", "(505) 555-0142"},
                                               {"EIN", "271234567"},
                                               {"PIN", "ABCD1234"},
                                               {"TCC", "12ABC"},
                                               {"Email", "renee.dvorak@ledger-cpa.com"}}))
            return;

        ui = std::make_unique<ScriptedUserInterface>();
        board = std::make_unique<Board>(*ui);
        if (!taxloom::StartUp(*board)) return;
        taxloom::InstallCoreHooks(*board);
        scenario = std::make_unique<taxloom::scenario::Scenario>(taxloom::scenario::Scenario{*ui, *board});

        // The import moves the lists it reads to the trash: it reads copies.
        fs::copy_file(gen / "Payroll Item Listing.csv", home / "items.csv");
        fs::copy_file(gen / "1099 Summary.csv", home / "1099.csv");
        RunResult r = run("import", {"--company", (gen / "company.qbxml").string(), "--year", "2021", "--items",
                                     (home / "items.csv").string(), "--summary1099", (home / "1099.csv").string()});
        imported = r.exitCode == 0;
        importLog = r.out + r.err;
    }

    static void TearDownTestSuite() {
        if (board) taxloom::FormClose(*board);
        scenario.reset();
        board.reset();
        ui.reset();
        fs::remove_all(home);
    }

    void SetUp() override {
        ASSERT_TRUE(scenario) << "the program did not start";
        ASSERT_TRUE(imported) << "the generated employer was not imported:\n" << importLog;
    }

    // Runs a scenario command on the shared board, its printout captured.
    static RunResult run(const std::string& command, const std::vector<std::string>& args) {
        std::ostringstream o, e;
        struct Redirect {
            std::ostream& stream;
            std::streambuf* saved;
            ~Redirect() { stream.rdbuf(saved); }
        };
        RunResult r;
        {
            Redirect ro{std::cout, std::cout.rdbuf(o.rdbuf())};
            Redirect re{std::cerr, std::cerr.rdbuf(e.rdbuf())};
            r.exitCode = taxloom::scenario::runCommand(*scenario, command, args);
        }
        r.out = o.str();
        r.err = e.str();
        return r;
    }

    // Runs a command that writes a file; its refusal fails the test.
    static fs::path written(const std::string& what, const std::string& command, const std::vector<std::string>& args) {
        RunResult r = run(command, args);
        EXPECT_EQ(r.exitCode, 0) << what << " was refused:\n" << r.out << r.err;
        if (r.exitCode != 0) return {};
        auto f = fieldsOf(r.out);
        if (f.count("File")) return f["File"];
        // The fire command prints the file alone.
        std::string file = r.out;
        while (!file.empty() && (file.back() == '\n' || file.back() == '\r')) file.pop_back();
        return file;
    }

    // The records the last build left in the record store, in file order,
    // one per line of the file (a stored record holding line ends is several
    // lines of one layout).
    static std::vector<FileRecord> storedRecords() {
        std::vector<FileRecord> recs;
        db::Query q(board->dbMain);
        q.setSql(R"(SELECT FileName, Record
FROM wrkFileOut
ORDER BY SeqNo)")
            .forEach([&](const db::Row& r) {
                const std::string layout = r.at(0).asString(), text = r.at(1).asString();
                size_t start = 0;
                while (true) {
                    size_t end = text.find("\r\n", start);
                    recs.push_back({layout, text.substr(start, end == std::string::npos ? end : end - start), ""});
                    if (end == std::string::npos || end + 2 == text.size()) break;
                    start = end + 2;
                }
            });
        return recs;
    }

    static void emptyRecordStore() { db::execSql(board->dbMain, "DELETE FROM wrkFileOut"); }
};

// The EFW2 lines of a W-2 file with the layouts that format them: the RS
// records of Idaho and Maine and the RV records have state layouts.
std::vector<FileRecord> efw2Records(const std::vector<std::string>& lines, const std::string& target) {
    std::vector<FileRecord> recs;
    for (const auto& l : lines) {
        const std::string id = l.substr(0, 2);
        std::string layout = "MMREF-" + id;
        if (id == "RV" || (id == "RS" && (target == "ID" || target == "ME"))) layout = target + "-" + id;
        recs.push_back({layout, l, ""});
    }
    return recs;
}

// Lines of a record file against the records built for it: as many, each as
// long as its layout (a delimited layout: its number of fields).
void checkAgainstLayouts(const std::vector<std::string>& lines, std::vector<FileRecord> stored, int report) {
    ASSERT_EQ(lines.size(), stored.size()) << "the file holds another number of lines than records were built";
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& layout = taxloom::LayoutForCheck(stored[i].layout);
        if (layout.delimited) {
            EXPECT_EQ(commaFields(lines[i]), layout.fields.size()) << "line " << i + 1 << " (" << layout.name << ")";
        } else {
            EXPECT_EQ(static_cast<int>(lines[i].size()), layout.length)
                << "line " << i + 1 << " (" << layout.name << "): " << lines[i];
        }
        stored[i].text = lines[i];  // the check reads the file, not the store
    }
    recheck(stored, taxloom::RecordFileFormat(report));
}

// A comma-separated file: every line as many fields as the first.
void checkCommaLines(const std::vector<std::string>& lines) {
    std::vector<FileRecord> recs;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(commaFields(lines[i]), commaFields(lines[0])) << "line " << i + 1 << ": " << lines[i];
        recs.push_back({"", lines[i], ""});
    }
    recheck(recs, taxloom::CommaFileFormat());
}

TEST_F(AllJurisdictions, EveryStateUIFileIsPlainASCIIInItsPublishedLayout) {
    const std::set<std::string> efw2 = {"MO", "MS", "NH"}, icesa = {"KS", "MA", "TX"};
    for (const std::string& state : synth::AllJurisdictions()) {
        SCOPED_TRACE(state);
        std::vector<std::string> args = {"--state", state,  "--quarter", "3",
                                         "--year",  "2021", "--out",     (out / "ui" / state).string()};
        for (const auto& p : stateParams(state)) args.insert(args.end(), {"--param", p});
        emptyRecordStore();
        const fs::path file = written(state + " UI file", "export-state", args);
        if (file.empty()) continue;
        SCOPED_TRACE(file.string());
        const std::string bytes = taxloom::test::readBytes(file);
        const std::vector<std::string> lines = checkedLines(bytes);
        ASSERT_FALSE(lines.empty());
        if (efw2.count(state)) {
            // Missouri and Mississippi file RS records alone; every line is 512.
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 512u) << "line " << i + 1;
            EXPECT_TRUE(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n");
            recheck(efw2Records(lines, state), taxloom::Efw2StateUIFileFormat());
        } else if (icesa.count(state)) {
            std::vector<FileRecord> recs;
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].size(), 275u) << "line " << i + 1;
                recs.push_back({"ICESA-" + lines[i].substr(0, 1), lines[i], ""});
            }
            recheck(recs, taxloom::IcesaFileFormat(state != "KS"));
        } else if (auto stored = storedRecords(); !stored.empty()) {
            checkAgainstLayouts(lines, stored, board->CurrentReport);
        } else {
            checkCommaLines(lines);
        }
    }
}

TEST_F(AllJurisdictions, EveryW2FileIsPlainASCIIInItsPublishedLayout) {
    // The states of the "W2 File" list; Nevada's employees have no state
    // income tax, so the employer has no Nevada W-2 lines to file, and New
    // York's W-2 lines go with its fourth-quarter UI file.
    const std::vector<std::string> targets = {"Social Security",
                                              "AL",
                                              "AR",
                                              "AZ",
                                              "CA",
                                              "CO",
                                              "CT",
                                              "DC",
                                              "DE",
                                              "GA",
                                              "HI",
                                              "IA",
                                              "ID",
                                              "IL",
                                              "IN",
                                              "KS",
                                              "KY",
                                              "LA",
                                              "MA",
                                              "MD",
                                              "ME",
                                              "MI",
                                              "MN",
                                              "MO",
                                              "MS",
                                              "MT",
                                              "NC",
                                              "ND",
                                              "NE",
                                              "NJ",
                                              "NM",
                                              "OH",
                                              "OK",
                                              "OR",
                                              "PA",
                                              "PR",
                                              "SC",
                                              "UT",
                                              "VA",
                                              "VT",
                                              "WI",
                                              "WV"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        std::vector<std::string> args = {"--target", target, "--year", "2021", "--out", (out / "w2" / target).string()};
        for (const auto& p : w2Params(target)) args.insert(args.end(), {"--param", p});
        emptyRecordStore();
        const fs::path file = written("W-2 file " + target, "w2", args);
        if (file.empty()) continue;
        SCOPED_TRACE(file.string());
        const std::string bytes = taxloom::test::readBytes(file);
        if (target == "AL") {
            // Alabama takes its RS records joined, without line ends.
            std::vector<FileRecord> recs;
            EXPECT_EQ(checkedLines(bytes).size(), 1u) << "no line ends";
            ASSERT_TRUE(!bytes.empty() && bytes.size() % 512 == 0) << bytes.size() << " bytes";
            for (size_t at = 0; at < bytes.size(); at += 512) {
                EXPECT_EQ(bytes.substr(at, 2), "RS") << "record at byte " << at;
                recs.push_back({"MMREF-RS", bytes.substr(at, 512), ""});
            }
            FileFormat rsOnly;
            rsOnly.name = "Alabama W-2";
            rsOnly.order = "MMREF-RS+";
            rsOnly.recordLength = 512;
            recheck(recs, rsOnly);
            continue;
        }
        const std::vector<std::string> lines = checkedLines(bytes);
        ASSERT_FALSE(lines.empty());
        if (target == "GA") {
            checkCommaLines(lines);
        } else if (target == "PA" || target == "MD" || target == "LA") {
            checkAgainstLayouts(lines, storedRecords(), board->CurrentReport);
        } else {
            // Idaho and Maine define RS records of their own, Indiana leaves
            // the quarterly UI wages blank, and Massachusetts puts its own
            // wages and tax in the RT record's federal totals.
            taxloom::test::StateEfw2Rules rules;
            if (target == "ID" || target == "ME") rules.rsMoneyBlank = {203, 214, 309, 320};
            if (target == "IN") rules.rsMoneyBlank = {203};
            if (target == "MA") rules.rtNotSumOfRw = {"wages", "federal tax", "SS tips", "health coverage", "QSEHRA"};
            taxloom::test::Efw2FileFacts facts = taxloom::test::checkEfw2File(bytes, rules);
            EXPECT_GT(facts.rw, 0);
            if (target != "Social Security") {
                EXPECT_GT(facts.rs, 0) << "a state W-2 file without state records";
            }
            recheck(efw2Records(lines, target), taxloom::Efw2W2FileFormat(target));
        }
    }
}

TEST_F(AllJurisdictions, EveryFireFileIsPlainASCIIByPublication1220) {
    // The generated 1099 Summary holds no interest: its 1099-INT is refused
    // rather than built from other payments.
    RunResult refusedInt = run("fire", {"--kind", "INT", "--out", (out / "fire" / "INT").string(), "--param",
                                        "Transmitter TIN=271234567", "--param", "Transmitter Control Code=12ABC"});
    EXPECT_NE(refusedInt.exitCode, 0) << refusedInt.out;
    for (const char* kind : {"NEC", "MISC"}) {
        SCOPED_TRACE(kind);
        const fs::path file = written(std::string("FIRE ") + kind, "fire",
                                      {"--kind", kind, "--out", (out / "fire" / kind).string(), "--param",
                                       "Transmitter TIN=271234567", "--param", "Transmitter Control Code=12ABC"});
        if (file.empty()) continue;
        const std::string bytes = taxloom::test::readBytes(file);
        const std::vector<std::string> lines = checkedLines(bytes);
        taxloom::testing::FireFile fire = taxloom::testing::CheckPub1220File(bytes);
        EXPECT_FALSE(fire.of('B').empty());
        std::vector<FileRecord> recs;
        const std::string b = std::string("B-1099") + (kind == std::string("MISC")  ? "Misc"
                                                       : kind == std::string("INT") ? "Int"
                                                                                    : "NEC");
        for (const auto& l : lines) recs.push_back({l[0] == 'B' ? b : std::string(1, l[0]) + "-1099Misc", l, ""});
        recheck(recs, taxloom::FireFileFormat());
    }
}

}  // namespace
