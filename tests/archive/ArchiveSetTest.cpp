// An archive as a set of files listed last, and a restore that asks first,
// checks the set against itself and changes nothing unless it finishes:
// the question answered No, the archive list or the settings file that
// cannot be replaced, a kill part-way, and sets damaged together with their
// digests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "archive/ArchiveFixture.h"
#include "editing/ArchiveFiles.h"
#include "editing/ArchiveYear.h"
#include "editing/LoadedData.h"
#include "platform/db/Table.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/PrivateFile.h"
#include "platform/shell/Sha256.h"

namespace taxloom::testing {

namespace {

// The names and bytes of every file under a folder.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) out[e.path().lexically_relative(dir).string()] = slurp(e.path());
    return out;
}

// Settings files that cannot be replaced: the one named `name` fails as a
// full disk would, the others are written; put back when the test ends.
class FailingSettings {
public:
    explicit FailingSettings(std::string name) {
        IniFile::setReplaceForTesting([name](const std::filesystem::path& file, std::string_view text) {
            if (file.filename() == name)
                throw shell::ShellError("The file " + file.string() + " cannot be replaced: the disk is full");
            shell::writePrivateFile(file, text);
        });
    }
    ~FailingSettings() { IniFile::setReplaceForTesting(nullptr); }
};

}  // namespace

class ArchiveSetTest : public ArchiveTest {
protected:
    // Archive and restore are the user's: the state of every table, the
    // settings file, the archive list and the archive folder.
    struct World {
        std::map<std::string, std::string> tables, files;
        bool operator==(const World&) const = default;
    };
    World world() { return {test::AllTablesSnapshot(db), filesUnder(dir)}; }

    void archive(bool replaceEarlier = false) {
        ui.answers.push_back(replaceEarlier);  // asked only when an earlier archive exists
        auto f = openForm();
        f->btnArchiveClick();
        ui.answers.clear();
        ASSERT_EQ(f->memInstr.back(), "Archive complete!");
    }
    // The restore of the listed archive `index` (its newest when -1).
    std::unique_ptr<ArchiveForm> restore(int index = -1) {
        auto f = openForm();
        fillRequired(*f);
        if (index < 0) {
            std::string newest;
            for (size_t i = 0; i < f->lstArchive.size(); ++i) {
                const rCompany& c = f->companies[f->lstArchive[i].entry];
                if (index < 0 || c.Stamp >= newest) {
                    index = static_cast<int>(i);
                    newest = c.Stamp;
                }
            }
        }
        f->lstArchiveClick(index);
        f->btnRestoreClick();
        return f;
    }
    // Data that differs from the archive in every way a restore would lose.
    void editAfterArchive() {
        db::execSql(db, "UPDATE [W2-RW] SET FedTax = 4900 WHERE EmpKey = 7");
        db::execSql(db,
                    "INSERT INTO QBPayroll (PayrollItem, State, EmpId, EmpName, TrxDt, Amt) VALUES "
                    "('Wages', 'DE', 7, 'Ann Zorn', '2021-03-05', 100), ('Wages', 'DE', 9, 'Bo', '2021-04-02', 50)");
        db::execSql(db, "INSERT INTO Misc1099 (Id, Box7) VALUES (1, 600)");
        db::execSql(db, "INSERT INTO [MMREF-RA] (RecId) VALUES ('RA')");
        // The W-2 tables hold the W-2 Process of the year, edited since: an
        // archive takes them as they stand.
        RememberW2YearBuilt(*board, "2021");
    }
};

TEST_F(ArchiveSetTest, AnEmptyW2YearIsRefusedNamingWhy) {
    db::execSql(db, "DELETE FROM [W2-RW]");
    const World before = world();
    auto f = openForm();
    f->btnArchiveClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(ui.messages[0].text,
              "The W-2 year 2021 of Pipe | \"Quote\" Co holds no W-2 form, so there is nothing to archive: process "
              "the W-2 first.");
    EXPECT_EQ(f->memInstr.back(), ui.messages[0].text);
    EXPECT_EQ(world(), before);
}

// Archiving the same employer and year again asks; No writes the new archive
// beside the earlier, Yes replaces it once the new one is listed. Each is
// listed with its date and restores its own data.
TEST_F(ArchiveSetTest, ArchivingAgainKeepsTheEarlierUnlessToldToReplaceIt) {
    archive();
    EXPECT_TRUE(ui.questions.empty());
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 777 WHERE EmpKey = 7");
    archive(false);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questionDefaults[0], DefaultAnswer::No);
    EXPECT_NE(ui.questions[0].find("An archive of Pipe | \"Quote\" Co (12-3456789) for 2021 made on 6/15/2022 "),
              std::string::npos)
        << ui.questions[0];
    EXPECT_NE(ui.questions[0].find(" exists, with the W-2 forms of 2 employees. Do you want the new archive, with "
                                   "the W-2 forms of 2 employees, to replace it?"),
              std::string::npos)
        << ui.questions[0];
    auto f = openForm();
    ASSERT_EQ(f->lstArchive.size(), 2u);
    for (const auto& item : f->lstArchive)
        EXPECT_EQ(item.caption.rfind("2021 - 12-3456789 - Pipe | \"Quote\" Co - 6/15/2022 ", 0), 0u) << item.caption;
    EXPECT_EQ(f->memInstr.back(), "2 archived companies were found");
    // The first keeps its names; the second has its own.
    EXPECT_TRUE(std::filesystem::exists(archiveDir() / "12-3456789-RW.bak"));
    EXPECT_EQ(filesUnder(archiveDir()).size(), 12u);

    // The older one still restores the older data.
    const rCompany first = *std::find_if(f->companies.begin(), f->companies.end(),
                                         [](const rCompany& c) { return c.Section == "12-3456789"; });
    int older = -1;
    for (size_t i = 0; i < f->lstArchive.size(); ++i)
        if (f->companies[f->lstArchive[i].entry].Section == first.Section) older = static_cast<int>(i);
    auto r = restore(older);
    EXPECT_EQ(r->memInstr.back(), "Restore complete!");
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 7").asString(), "52345.6789");
    r = restore();
    EXPECT_EQ(r->memInstr.back(), "Restore complete!");
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 7").asString(), "777");

    // Yes: the newest is replaced by a third, and its files go.
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 888 WHERE EmpKey = 7");
    ui.questions.clear();
    ui.questionDefaults.clear();
    archive(true);
    f = openForm();
    ASSERT_EQ(f->lstArchive.size(), 2u);
    EXPECT_EQ(filesUnder(archiveDir()).size(), 12u);
    EXPECT_TRUE(std::filesystem::exists(archiveDir() / "12-3456789-RW.bak"));
    r = restore();
    EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 7").asString(), "888");

    // Another year's archive of the same employer is kept beside them and
    // listed with its year. The restored data is of the restored archive's
    // year, whatever the Load Year box says; here it is made a 2022 year.
    ASSERT_TRUE(board->ArchiveMode);
    board->txtLateYr.text = "2023";
    EXPECT_EQ(W2DataYear(*board), "2021");
    IniFile(board->iniPath()).writeString("General", "ArchiveYear", "2022");
    archive();
    EXPECT_EQ(IniFile(dir / "Archive.ini").readSections().size(), 3u);
    f = openForm();
    ASSERT_EQ(f->lstArchive.size(), 3u);
    EXPECT_EQ(f->lstArchive.back().caption.rfind("2022 - 12-3456789 - ", 0), 0u) << f->lstArchive.back().caption;
}

// Restore over loaded data asks first, naming what goes, with No offered;
// No changes no table and no file. Yes may archive the loaded employer
// first, and that archive brings the edit back later.
TEST_F(ArchiveSetTest, RestoreAsksFirstAndNoChangesNothing) {
    archive();
    editAfterArchive();
    const World before = world();
    ui.answers = {false};
    auto f = restore();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questionDefaults[0], DefaultAnswer::No);
    EXPECT_EQ(ui.questions[0],
              "Restore replaces all loaded data with the archive of 12-3456789 made on 6/15/2022. What is loaded "
              "now goes: Pipe | \"Quote\" Co (12-3456789): 2 employees, 1 payroll line without a date, 2 payroll "
              "lines of 2021, 1 1099 row and the W-2 forms of 2 employees for 2021, 1 of them not in an archive. Do "
              "you want to continue?");
    EXPECT_EQ(f->memInstr.back(), "Restore cancelled: the loaded data was kept, nothing was changed");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(world(), before);
    EXPECT_FALSE(board->ArchiveMode);

    // Yes, and the employer archived first: a second archive beside the first.
    ui.questions.clear();
    ui.questionDefaults.clear();
    ui.answers = {true, true};
    f = restore(0);
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[1],
              "Do you want to archive the W-2 data of Pipe | \"Quote\" Co (12-3456789) for 2021 first? The archive "
              "will hold the W-2 forms of 2 employees, so that they can be restored later (1 of them not in an "
              "archive as they are now).");
    EXPECT_EQ(ui.questionDefaults[1], DefaultAnswer::Yes);
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_EQ(db::scalar(db, "SELECT FedTax FROM [W2-RW] WHERE EmpKey = 7").asString(), "5000.01");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM Misc1099").asInt(), 0);
    EXPECT_TRUE(board->ArchiveMode);

    // The correction comes back from the archive made before the restore.
    ui.questions.clear();
    ui.questionDefaults.clear();
    ui.answers = {true};
    f = restore();
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_EQ(db::scalar(db, "SELECT FedTax FROM [W2-RW] WHERE EmpKey = 7").asString(), "4900");
    // The data equals an archive now: nothing to offer to archive.
    EXPECT_EQ(ui.questions.size(), 1u);
}

// After a restore the main window offers what the data can report: the W-2
// alone, chosen, and no state of a payroll that is gone.
TEST_F(ArchiveSetTest, AfterARestoreTheMainWindowOffersTheW2Alone) {
    addStateItem("NY", "3.4%");
    board->LoadStateList('Q');
    ASSERT_FALSE(board->lvUnemploy.items.empty());
    archive();
    ui.answers = {true, false};
    auto f = restore();
    ASSERT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_TRUE(board->lvUnemploy.items.empty());
    ASSERT_EQ(board->lvYearly.items.size(), 1u);
    EXPECT_EQ(board->lvYearly.items[0].caption, "W2");
    EXPECT_EQ(board->lvYearly.selected, 0);
    EXPECT_TRUE(board->lvYearly.visible);
    EXPECT_EQ(board->CurrentReport, 100);
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
}

// The archive list that cannot be replaced, or a kill at the moment it is,
// never loses the earlier archive: the new files are beside the old, and
// the old ones go only after the list names the new.
TEST_F(ArchiveSetTest, AFailedOrKilledListReplaceKeepsTheEarlierArchive) {
    archive();
    const std::map<std::string, std::string> earlierFiles = filesUnder(archiveDir());
    const std::string earlierList = slurp(dir / "Archive.ini");
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 777 WHERE EmpKey = 7");

    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "beside");
        {
            FailingSettings failing("Archive.ini");
            ui.answers = {replace};
            auto f = openForm();
            f->btnArchiveClick();
            EXPECT_EQ(f->memInstr.back(), "Archive Error!");
            EXPECT_NE(std::find(f->memInstr.begin(), f->memInstr.end(),
                                "The file " + (dir / "Archive.ini").string() + " cannot be replaced: the disk is full"),
                      f->memInstr.end());
        }
        EXPECT_EQ(filesUnder(archiveDir()), earlierFiles);
        EXPECT_EQ(slurp(dir / "Archive.ini"), earlierList);

        // Killed as the list is replaced: before the rename, and after it
        // with the replaced archive's files not yet removed.
        for (bool listWritten : {false, true}) {
            SCOPED_TRACE(listWritten ? "killed after the list" : "killed before the list");
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                IniFile::setReplaceForTesting([listWritten](const std::filesystem::path& file, std::string_view text) {
                    if (file.filename() == "Archive.ini" && listWritten) shell::writePrivateFile(file, text);
                    if (file.filename() == "Archive.ini") ::_exit(0);
                    shell::writePrivateFile(file, text);
                });
                ui.answers = {replace};
                auto f = openForm();
                f->btnArchiveClick();
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the kill point was not reached";
            // Whatever the list names is whole and restores.
            auto f = openForm();
            for (const rCompany& c : f->companies)
                for (const auto& tf : ArchiveTableFiles())
                    EXPECT_TRUE(std::filesystem::exists(archiveDir() / (c.FileStem + tf.suffix))) << c.FileStem;
            if (!listWritten) {
                EXPECT_EQ(slurp(dir / "Archive.ini"), earlierList);
                ui.answers = {true, false};
                auto r = restore();
                EXPECT_EQ(r->memInstr.back(), "Restore complete!");
                EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 7").asString(), "52345.6789");
            } else {
                EXPECT_EQ(f->lstArchive.size(), replace ? 1u : 2u);
                ui.answers = {true, false};
                auto r = restore();
                EXPECT_EQ(r->memInstr.back(), "Restore complete!");
                EXPECT_EQ(db::scalar(db, "SELECT FedWages FROM [W2-RW] WHERE EmpKey = 7").asString(), "777");
            }
            // Back to the one earlier archive for the next case.
            std::filesystem::remove_all(archiveDir());
            std::filesystem::create_directories(archiveDir());
            for (const auto& [name, bytes] : earlierFiles) shell::writePrivateFile(archiveDir() / name, bytes);
            shell::writePrivateFile(dir / "Archive.ini", earlierList);
            db::execSql(db, "UPDATE [W2-RW] SET FedWages = 777 WHERE EmpKey = 7");
        }
    }
}

// A restore whose settings file cannot take the archive flag changes no
// table: the flag is written before the tables are committed.
TEST_F(ArchiveSetTest, ARestoreWhoseSettingsCannotBeWrittenChangesNoTable) {
    archive();
    editAfterArchive();
    IniFile(board->iniPath()).writeBool("General", "Archive", false);
    const World before = world();
    {
        FailingSettings failing("Taxloom.ini");
        ui.answers = {true, false};
        auto f = restore();
        EXPECT_EQ(f->memInstr.back(), "Restore Error!");
    }
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("cannot be replaced: the disk is full"), std::string::npos)
        << ui.messages.back().text;
    EXPECT_EQ(world(), before);
    EXPECT_FALSE(board->ArchiveMode);
    EXPECT_EQ(board->employerAsEntered.EmployerTradeName, "Pipe | \"Quote\" Co");

    // With the settings file writable again the same restore completes.
    ui.answers = {true, false};
    auto f = restore();
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_TRUE(IniFile(board->iniPath()).readBool("General", "Archive"));
}

// Sets damaged together with the rows and digests of the archive list, so
// that each file passes on its own: the set disagrees with itself and is
// refused before anything is emptied.
TEST_F(ArchiveSetTest, ASetThatDisagreesWithItselfIsRefused) {
    using Edit = std::function<std::string(const std::string& table, std::string text)>;
    auto dropLineWith = [](std::string text, const std::string& start) {
        const size_t at = text.find("\r\n" + start);
        return text.erase(at + 2, text.find("\r\n", at + 2) - at);
    };
    auto repeatLineWith = [](std::string text, const std::string& start) {
        const size_t at = text.find("\r\n" + start) + 2;
        return text.insert(at, text.substr(at, text.find("\r\n", at) + 2 - at));
    };
    // The row again with another second field: a second row of one key,
    // not the same row twice (which each file's own check refuses).
    auto repeatKeyWith = [](std::string text, const std::string& start) {
        const size_t at = text.find("\r\n" + start) + 2;
        std::string copy = text.substr(at, text.find("\r\n", at) + 2 - at);
        const size_t second = copy.find('|') + 1;
        copy.replace(second, copy.find('|', second) - second, "\"X\"");
        return text.insert(at, copy);
    };
    struct Case {
        const char* name;
        Edit edit;
        const char* reason;
        bool dropOneDigest = false;
    };
    const std::vector<Case> cases = {
        {"employee file cut to one employee",
         [&](const std::string& t, std::string s) { return t == "Employee" ? dropLineWith(s, "9|") : s; },
         "12-3456789-Local.bak, line 2: the row names the employee \"9\", whom the archive's employee file "
         "12-3456789-Emp.bak does not hold"},
        {"another employer's company file",
         [&](const std::string& t, std::string s) {
             if (t != "Company") return s;
             return s.replace(s.find("\"12-3456789\""), 12, "\"98-7654321\"");
         },
         "12-3456789-Co.bak holds the employer of the federal id 98-7654321, not 12-3456789"},
        {"a second employer row",
         [&](const std::string& t, std::string s) { return t == "Company" ? repeatLineWith(s, "1|") : s; },
         "12-3456789-Co.bak holds 2 employer rows"},
        {"an employee listed twice",
         [&](const std::string& t, std::string s) { return t == "Employee" ? repeatKeyWith(s, "9|") : s; },
         "12-3456789-Emp.bak, line 5: the employee \"9\" is listed a second time"},
        {"a second W-2 row of one employee",
         [&](const std::string& t, std::string s) { return t == "W2-RW" ? repeatKeyWith(s, "9|") : s; },
         "12-3456789-RW.bak, line 4: the employee \"9\" has a second W-2 row"},
        {"a state row of an employee the archive lacks",
         [&](const std::string& t, std::string s) {
             if (t != "W2-RS") return s;
             const size_t at = s.find("\r\n9|") + 2;
             return s.replace(at, 1, "8");
         },
         "12-3456789-RS.bak, line 3: the row names the employee \"8\""},
        {"the W-2 file cut to its header",
         [&](const std::string& t, std::string s) { return t == "W2-RW" ? s.substr(0, s.find("\r\n") + 2) : s; },
         "12-3456789-RW.bak holds no W-2 row"},
        {"one digest taken out of the list", [](const std::string&, std::string s) { return s; },
         "The archive list's entry of 12-3456789 (Archive.ini, section [12-3456789]) names the rows and digests of "
         "only some files",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(archiveDir());
        std::filesystem::remove(dir / "Archive.ini");
        for (const char* t : {"Company", "Employee", "W2-Local", "W2-RO", "W2-RS", "W2-RW", "QBPayroll", "Vendor",
                              "Misc1099", "MMREF-RA"})
            db::execSql(db, "DELETE FROM " + db::quoteName(t));
        seed();
        archive();
        {
            IniFile ini(dir / "Archive.ini");
            ini.setAutoSave(false);
            for (const ArchiveTableFile& f : ArchiveTableFiles()) {
                const auto path = archiveDir() / (std::string("12-3456789") + f.suffix);
                const std::string text = c.edit(f.table, slurp(path));
                shell::writePrivateFile(path, text);
                std::string stem = f.suffix;
                stem = stem.substr(1, stem.find('.') - 1);
                ini.writeString("12-3456789", stem + "Rows",
                                std::to_string(CheckArchiveText(f.table, text, path.filename().string())));
                ini.writeString("12-3456789", stem + "SHA256", shell::Sha256Hex(text));
            }
            if (c.dropOneDigest) ini.deleteKey("12-3456789", "EmpSHA256");
            // The entry's own digest made anew too, as a thorough forger would.
            ini.writeString("12-3456789", kEntryDigestKey, EntryDigest(ini, "12-3456789"));
            ini.save();
        }
        editAfterArchive();
        const World before = world();
        ui.messages.clear();
        ui.questions.clear();
        ui.questionDefaults.clear();
        auto f = restore();
        EXPECT_EQ(f->memInstr.back(), "Restore Error!");
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find(c.reason), std::string::npos) << ui.messages[0].text;
        // Refused before the question: nothing to decide about.
        EXPECT_TRUE(ui.questions.empty());
        EXPECT_EQ(world(), before);
        EXPECT_FALSE(board->ArchiveMode);
    }
}

// The archive holds the W-2 year: built from the payroll lines of the year
// (and undone) unless the tables hold the W-2 Process of that year, whose
// later edits it keeps.
TEST_F(ArchiveSetTest, TheArchiveBuildsTheYearUnlessTheTablesHoldItsW2Process) {
    // (No box below zero, which the build would refuse to archive.)
    db::execSql(db, "UPDATE [W2-RW] SET FedTax = 3.25 WHERE EmpKey = 9");
    db::execSql(db,
                "INSERT INTO QBPayroll (PayrollItem, State, EmpId, EmpName, TrxDt, Amt) VALUES "
                "('Wages', 'DE', 7, 'Ann Zorn', '2021-03-05', 100)");
    const World before = world();
    ArchiveContent c = PrepareArchiveContent(*board);
    EXPECT_TRUE(c.builtForArchive);
    EXPECT_EQ(c.year, "2021");
    EXPECT_EQ(c.w2Forms, 2);
    EXPECT_EQ(world(), before);  // the build is undone

    RememberW2YearBuilt(*board, "2021");
    db::execSql(db, "UPDATE [W2-RW] SET FedTax = 4900 WHERE EmpKey = 7");
    c = PrepareArchiveContent(*board);
    EXPECT_FALSE(c.builtForArchive);
    EXPECT_NE(c.texts.at(5).find("|4900|"), std::string::npos) << c.texts.at(5);
    // Another year's build is not this year's.
    EXPECT_FALSE(W2TablesHoldYear(*board, "2020"));

    // A changed payroll line, and the note no longer holds.
    db::execSql(db, "UPDATE QBPayroll SET Amt = 101 WHERE TrxDt = '2021-03-05'");
    EXPECT_TRUE(PrepareArchiveContent(*board).builtForArchive);

    // The Process hooks keep the note: the W-2 of every state sets it, a
    // state quarter clears it.
    board->hooks.ProcessW2Data = [](Board&) {};
    board->hooks.ProcessUnemployment = [](Board&) {};
    WatchW2Builds(*board);
    board->chooseYearly("W2");
    board->veRpt.setValue("W2 File", "Social Security");
    board->veRpt.setValue("Tax Year", "2021");
    board->hooks.ProcessW2Data(*board);
    EXPECT_TRUE(W2TablesHoldYear(*board, "2021"));
    board->hooks.ProcessUnemployment(*board);
    EXPECT_FALSE(W2TablesHoldYear(*board, "2021"));
    EXPECT_TRUE(PrepareArchiveContent(*board).builtForArchive);
}

// What the question names, counted as the user reads it.
TEST_F(ArchiveSetTest, TheLoadedDataIsDescribedByEmployerAndCounts) {
    LoadedData d = SummarizeLoadedData(*board);
    EXPECT_EQ(d.describe(),
              "Pipe | \"Quote\" Co (12-3456789): 2 employees, 1 payroll line without a date and the W-2 forms of 2 "
              "employees for 2021, not archived");
    archive();
    d = SummarizeLoadedData(*board);
    EXPECT_EQ(d.w2FormsNotArchived, 0);
    EXPECT_EQ(d.describe(),
              "Pipe | \"Quote\" Co (12-3456789): 2 employees, 1 payroll line without a date and the W-2 forms of 2 "
              "employees for 2021, archived on 6/15/2022");
    // One employee's W-2 changed since: that one is named as not archived.
    db::execSql(db, "UPDATE [W2-RS] SET IncomeTax = 2100.51 WHERE EmpKey = 7");
    d = SummarizeLoadedData(*board);
    EXPECT_EQ(d.w2FormsNotArchived, 1);
    EXPECT_NE(d.describe().find("the W-2 forms of 2 employees for 2021, 1 of them not in an archive"),
              std::string::npos)
        << d.describe();
    for (const char* t : {"Company", "Employee", "W2-Local", "W2-RO", "W2-RS", "W2-RW", "QBPayroll"})
        db::execSql(db, "DELETE FROM " + db::quoteName(t));
    EXPECT_TRUE(SummarizeLoadedData(*board).empty());
    EXPECT_EQ(GroupedCount(5656), "5,656");
    EXPECT_EQ(GroupedCount(1234567), "1,234,567");
    EXPECT_EQ(GroupedCount(999), "999");
}

}  // namespace taxloom::testing
