// A load over loaded data asks first, naming the employer and what goes,
// with No offered: No changes no table and no file; Yes loads as before. A
// further company file ("Multiple Files") replaces nothing and asks nothing.
#include "ImportFixture.h"
#include "editing/LoadedData.h"
#include "support/TableSnapshot.h"

namespace taxloom::testing {
namespace {

using import::LoadQBOutcome;

class ReplaceQuestionTest : public ImportTest {
protected:
    // The lists as the user exports them again (a completed load moved them
    // to the trash).
    void exportListsAgain() {
        for (const char* name : {"items.csv", "1099.csv"})
            if (!fs::exists(dir / name)) fs::copy_file(importDataDir() / name, dir / name);
        onlyVendorsInSummary();
    }
    // The 1099 Summary of the company's own vendors: a payee that is none
    // would be asked about as another employer's.
    void onlyVendorsInSummary() {
        std::string s = readAll(dir / "1099.csv");
        if (auto at = s.find("Unknown Payee,50.00,,50.00\r\n"); at != std::string::npos) {
            s.erase(at, 28);
            s.replace(s.find("TOTAL,650.00,\"2,150.50\",\"2,800.50\""), 34, "TOTAL,600.00,\"2,150.50\",\"2,750.50\"");
        }
        writeFile(dir / "1099.csv", s);
    }
    std::map<std::string, std::string> filesUnder(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) out[e.path().lexically_relative(folder).string()] = readAll(e.path());
        return out;
    }
};

TEST_F(ReplaceQuestionTest, ALoadOverLoadedDataAsksAndNoKeepsEverything) {
    onlyVendorsInSummary();
    options.load1099 = true;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_TRUE(ui.questions.empty());  // nothing was loaded before
    exportListsAgain();

    const auto tables = test::AllTablesSnapshot(db);
    const auto files = filesUnder(dir);
    const std::int64_t employees = count("Employee"), lines = count("QBPayroll"), rows1099 = count("Misc1099");
    ASSERT_GT(lines, 0);
    ASSERT_GT(rows1099, 0);

    ui.answers = {false};
    auto result = run();
    EXPECT_EQ(result.outcome, LoadQBOutcome::Stopped);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questionDefaults[0], DefaultAnswer::No);
    // The W-2 year the payroll makes is named too: an archive would hold it.
    const std::string named =
        "Loading from QuickBooks replaces all loaded data. What is loaded now goes: Harbor "
        "& Sons, Inc. (12-3456789): " +
        std::to_string(employees) + " employees, " + GroupedCount(lines) + " payroll lines of 2021, " +
        std::to_string(rows1099) + " 1099 rows and the W-2 forms of ";
    EXPECT_EQ(ui.questions[0].substr(0, named.size()), named) << ui.questions[0];
    EXPECT_TRUE(ui.questions[0].ends_with(" employees for 2021, not archived. Do you want to continue?"))
        << ui.questions[0];
    EXPECT_EQ(logLines, std::vector<std::string>{import::kKeptLine});
    EXPECT_EQ(test::AllTablesSnapshot(db), tables);
    EXPECT_EQ(filesUnder(dir), files);

    // Yes: the load as it always was. Payroll alone empties the 1099 data
    // the question named.
    ui.questions.clear();
    ui.answers = {true};
    options.load1099 = false;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(count("Misc1099"), 0);
    EXPECT_EQ(count("QBPayroll"), lines);

    // A further company file adds to the data: no question.
    ui.questions.clear();
    exportListsAgain();
    options.multipleFiles = true;
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_TRUE(ui.questions.empty());
}

// A load that the lists refuse asks nothing: the refusal comes first, and
// the data stays.
TEST_F(ReplaceQuestionTest, ARefusedListComesBeforeTheQuestion) {
    ASSERT_TRUE(run().completed()) << logText();
    exportListsAgain();
    writeFile(dir / "items.csv", "not a payroll item listing\n");
    const auto tables = test::AllTablesSnapshot(db);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(test::AllTablesSnapshot(db), tables);
}

}  // namespace
}  // namespace taxloom::testing
