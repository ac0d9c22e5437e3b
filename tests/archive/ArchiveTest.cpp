// Archive and restore of an employer's W-2 year: the files and the archive
// list, the round trip, and restores that must change nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "archive/ArchiveFixture.h"
#include "editing/LoadedData.h"
#include "editing/Archive.h"
#include "platform/db/Delimited.h"
#include "platform/db/Table.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/PrivateFile.h"
#include "platform/shell/Sha256.h"
#include "support/TableSnapshot.h"

namespace taxloom::testing {

TEST_F(ArchiveTest, ArchiveThenRestoreGivesBackTheW2TablesExactly) {
    // Empty texts beside NULLs: each comes back as it was.
    db::execSql(db, "UPDATE Employee SET sAddr3 = '' WHERE rowid = (SELECT min(rowid) FROM Employee)");
    db::execSql(db, "UPDATE [W2-RS] SET AcctNo = '' WHERE rowid = (SELECT max(rowid) FROM [W2-RS])");
    db::execSql(db, "UPDATE [W2-Local] SET LocType = NULL WHERE rowid = (SELECT min(rowid) FROM [W2-Local])");
    ASSERT_EQ(db::scalar(db, "SELECT count(*) FROM Employee WHERE sAddr3 IS NULL").asInt() > 0, true);
    const auto before = snapshotAll();
    auto f = openForm();
    EXPECT_EQ(f->txtFedId.text, "12-3456789");
    EXPECT_EQ(f->txtCurrent.text, "Pipe | \"Quote\" Co");
    EXPECT_EQ(f->txtYear.text, "2021");
    EXPECT_EQ(f->memInstr,
              (std::vector<std::string>{"A current company was found", "No archived companies were found"}));
    EXPECT_FALSE(f->btnRestore.enabled);

    f->btnArchiveClick();
    EXPECT_EQ(f->memInstr.back(), "Archive complete!");
    // The list offers the new archive without reopening the window.
    ASSERT_EQ(f->lstArchive.size(), 1u);
    // Each archive is listed with its date and time.
    EXPECT_EQ(f->lstArchive[0].caption.rfind("2021 - 12-3456789 - Pipe | \"Quote\" Co - 6/15/2022 ", 0), 0u)
        << f->lstArchive[0].caption;
    for (const char* s : {"-Co.bak", "-Emp.bak", "-Local.bak", "-RO.bak", "-RS.bak", "-RW.bak"}) {
        const auto p = archiveDir() / (std::string("12-3456789") + s);
        ASSERT_TRUE(std::filesystem::exists(p)) << p;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << "archive files hold SSNs";
    }
    EXPECT_FALSE(std::filesystem::exists(archiveDir() / "12-3456789-RW.bak.tmp"));
    // "|"-delimited with a header row, texts quoted, CR LF.
    const std::string co = slurp(archiveDir() / "12-3456789-Co.bak");
    EXPECT_EQ(co.substr(0, co.find("\r\n")),
              "\"Id\"|\"sCompanyName\"|\"sLegalName\"|\"sLegalAddr1\"|\"sLegalAddr2\"|\"sLegalCity\"|\"sLegalState\"|"
              "\"sLegalZip\"|\"sPhone\"|\"sFederalNum\"|\"StateTaxId\"|\"SSN\"");
    auto recs = db::parseDelimited(slurp(archiveDir() / "12-3456789-RS.bak"), '|');
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1][3].value_or(""), "123|45");

    IniFile ini(dir / "Archive.ini");
    EXPECT_EQ(ini.readSection("12-3456789"),
              (std::vector<std::string>{"CoName",    "ArchiveDate", "TaxYear",     "TLVersion", "ArchiveTime",
                                        "Archived",  "CoFedId",     "CoRows",      "CoSHA256",  "EmpRows",
                                        "EmpSHA256", "LocalRows",   "LocalSHA256", "RORows",    "ROSHA256",
                                        "RSRows",    "RSSHA256",    "RWRows",      "RWSHA256",  "EntrySHA256"}));
    // Rows and digests of the files as written.
    for (const auto& [stem, rows] : std::vector<std::pair<std::string, std::string>>{
             {"Co", "1"}, {"Emp", "2"}, {"Local", "1"}, {"RO", "1"}, {"RS", "2"}, {"RW", "2"}}) {
        EXPECT_EQ(ini.readString("12-3456789", stem + "Rows"), rows) << stem;
        EXPECT_EQ(ini.readString("12-3456789", stem + "SHA256"),
                  shell::Sha256Hex(slurp(archiveDir() / ("12-3456789-" + stem + ".bak"))))
            << stem;
    }
    EXPECT_EQ(ini.readString("12-3456789", "CoName"), "Pipe | \"Quote\" Co");
    EXPECT_EQ(ini.readString("12-3456789", "ArchiveDate"), "6/15/2022");
    EXPECT_EQ(ini.readString("12-3456789", "TaxYear"), "2021");
    EXPECT_EQ(ini.readString("12-3456789", "TLVersion"), "25.1.0.788");

    // Something else happens to the database; then the restore.
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 1");
    db::execSql(db, "DELETE FROM Employee WHERE nKey = 9");
    f = openForm();
    ASSERT_EQ(f->lstArchive.size(), 1u);
    EXPECT_EQ(f->lstArchive[0].caption.rfind("2021 - 12-3456789 - Pipe | \"Quote\" Co - 6/15/2022 ", 0), 0u);
    EXPECT_EQ(f->lstArchive[0].key, 123456789);
    EXPECT_EQ(f->memInstr.back(), "1 archived company was found");
    fillRequired(*f);
    chooseFirst(*f);
    EXPECT_TRUE(f->btnRestore.enabled);
    board->btnProcess.visible = board->btnExport.visible = true;
    board->W2Processed = true;
    // The W-2 rows kept by another employer's Process.
    {
        IniFile ini(board->iniPath());
        ini.writeString("Data", "Terminating Business", "Yes");
        ini.writeString("Data", "Establishment Number", "0099");
        ini.writeString("Data", "Preparer Code", "Accounting Firm");
        ini.writeString("StoredFor", "Data", "98-7654321");
    }
    // Replace the loaded data: yes; archive it first: no.
    ui.answers = {true, false};
    f->btnRestoreClick();
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(f->memInstr,
              (std::vector<std::string>{"Restoring data for 12-3456789...", "Company data restored",
                                        "Employee data restored", "Local tax data restored", "RO data restored",
                                        "RS data restored", "RW data restored", "Restore complete!"}));
    const auto after = snapshotAll();
    for (const char* t : {"Company", "Employee", "W2-Local", "W2-RO", "W2-RS", "W2-RW"})
        EXPECT_EQ(after.at(t), before.at(t)) << t;
    EXPECT_EQ(after.at("QBPayroll"), "");
    EXPECT_EQ(after.at("Vendor"), "");

    // Archive mode, the W-2 as the report (Print and Export, no Process),
    // the record tables filled from the window's rows.
    EXPECT_TRUE(board->ArchiveMode);
    EXPECT_TRUE(IniFile(board->iniPath()).readBool("General", "Archive"));
    EXPECT_EQ(board->CurrentReport, 100);
    EXPECT_FALSE(board->W2Processed);
    // The W-2 report shows the rows the restore was given, as the restored
    // employer's; none of the other employer's facts stays.
    board->SetupReportParams(100);
    board->LoadParamsFromIni(board->veRpt, "Data");
    for (const char* row : {"Terminating Business", "Employment Code", "Kind of Employer", "W2 File", "Preparer Code"})
        EXPECT_EQ(board->veRpt.value(row), f->veParam.value(row)) << row;
    EXPECT_EQ(board->veRpt.value("Terminating Business"), "No");
    EXPECT_EQ(IniFile(board->iniPath()).readString("Data", "Establishment Number", "gone"), "gone");
    EXPECT_EQ(IniFile(board->iniPath()).readString("StoredFor", "Data"), "12-3456789");
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
    EXPECT_FALSE(f->btnRestore.enabled);
    EXPECT_EQ(board->employer.EmployerFedId, "12-3456789");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [MMREF-RW]").asInt(), 2);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [MMREF-RS]").asInt(), 2);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [MMREF-RF]").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT ContactName FROM [MMREF-RA]").asString().substr(0, 9), "ANN SMITH");
    EXPECT_EQ(db::scalar(db, "SELECT TaxYr FROM [MMREF-RE]").asString(), "2021");
}

// An archive keeps the year of its W-2 data, and a restore brings that year
// back: the rebuilt records and the load year are the archive's, whatever
// year was loaded before.
TEST_F(ArchiveTest, ARestoreRebuildsTheRecordsOfTheArchivesYear) {
    board->txtLateYr.text = "2024";
    auto f = openForm();
    f->btnArchiveClick();
    EXPECT_EQ(IniFile(dir / "Archive.ini").readString("12-3456789", "TaxYear"), "2024");
    board->txtLateYr.text = "2025";
    f = openForm();
    ASSERT_EQ(f->lstArchive.size(), 1u);
    EXPECT_EQ(f->lstArchive[0].caption.rfind("2024 - ", 0), 0u) << f->lstArchive[0].caption;
    fillRequired(*f);
    chooseFirst(*f);
    ui.answers = {true, false};  // replace the loaded data; no archive first
    f->btnRestoreClick();
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_EQ(db::scalar(db, "SELECT TaxYr FROM [MMREF-RE]").asString(), "2024");
    EXPECT_EQ(board->txtLateYr.text, "2024");
    EXPECT_EQ(board->DefaultTaxYear(), "2024");
}

// The year an archive is labelled with is the loaded payroll's, not the
// Load Year box (which shows this year after a restart).
TEST_F(ArchiveTest, TheW2DataYearIsTheLoadedPayrollsYear) {
    board->txtLateYr.text = "2026";
    EXPECT_EQ(W2DataYear(*board), "2026");  // no payroll: the Load Year
    db::execSql(db, "INSERT INTO QBPayroll (TrxDt) VALUES ('2023-03-31'), ('2023-12-31')");
    EXPECT_EQ(W2DataYear(*board), "2023");
    db::execSql(db, "INSERT INTO QBPayroll (TrxDt) VALUES ('2024-01-15')");
    EXPECT_EQ(W2DataYear(*board), "2026");  // two years: the Load Year decides
}

TEST_F(ArchiveTest, FederalIds) {
    struct Case {
        const char* id;
        bool ok;
    };
    for (const Case& c : {Case{"12-3456789", true},
                          {"AB-CDEFGHI", true},
                          {"123456789", false},
                          {"12/3456789", false},
                          {"12-34567890", false},
                          {"12-345678", false},
                          {"12-345\n789", false},
                          {"12-345]789", false}})
        EXPECT_EQ(IsFedIdFormat(c.id), c.ok) << c.id;
    EXPECT_EQ(FedIdToInt("12-3456789"), 123456789);
    EXPECT_EQ(IntToFedId(123456789), "12-3456789");
    for (const char* id : {"01-2345678", "00-1234567", "00-0000001"}) EXPECT_EQ(IntToFedId(FedIdToInt(id)), id);
    EXPECT_THROW(FedIdToInt("AB-CDEFGHI"), std::invalid_argument);

    // Ids that would leave the archive folder name files inside it, and two
    // ids never share files.
    EXPECT_EQ(ArchiveFileStem("12-3456789"), "12-3456789");
    for (const char* id : {"..-/../etc", "12-34/6789", "..-.......", "12-345_2F9"}) {
        const auto p = ArchiveFilePath(archiveDir(), id, "-Co.bak");
        EXPECT_EQ(p.parent_path(), archiveDir().parent_path()) << id;
        EXPECT_EQ(p.filename().string().find('/'), std::string::npos);
        EXPECT_NE(p.filename().string().substr(0, 2), "..");
    }
    EXPECT_NE(ArchiveFileStem("12-34/6789"), ArchiveFileStem("12-34_6789"));
    EXPECT_NE(ArchiveFileStem("12-34_6789"), ArchiveFileStem("12-34_5F6789").substr(0, 10));

    // The format error, and an id of letters and dots archived and restored by its name.
    auto f = openForm();
    f->txtFedId.text = "12/3456789";
    f->btnArchiveClick();
    EXPECT_TRUE(ui.hasMessage("The Federal Id appears to be incorrect. The format needs to be XX-XXXXXXX"));
    EXPECT_EQ(f->focusRequest, "txtFedId");
    EXPECT_FALSE(std::filesystem::exists(archiveDir()));

    const auto before = snapshotAll();
    f->txtFedId.text = "..-/../x..";
    f->btnArchiveClick();
    EXPECT_EQ(f->memInstr.back(), "Archive complete!");
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (e.path().extension() == ".bak") {
            ++files;
            EXPECT_EQ(e.path().parent_path(), archiveDir().parent_path()) << e.path();
        }
    }
    EXPECT_EQ(files, 6u);
    f = openForm();
    ASSERT_EQ(f->lstArchive.size(), 1u);
    EXPECT_EQ(f->lstArchive[0].key, -1);
    fillRequired(*f);
    chooseFirst(*f);
    f->btnRestoreClick();
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_EQ(snapshot("W2-RW"), before.at("W2-RW"));
}

TEST_F(ArchiveTest, AFailedRestoreLeavesTheTablesAsTheyWere) {
    auto f = openForm();
    f->btnArchiveClick();
    ASSERT_EQ(f->memInstr.back(), "Archive complete!");
    // Different data now in the database.
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 1");
    db::execSql(db, "INSERT INTO [MMREF-RA] (RecId) VALUES ('RA')");
    const auto before = snapshotAll();

    // No item chosen, then required rows missing: nothing happens.
    f = openForm();
    f->btnRestoreClick();
    EXPECT_TRUE(ui.hasMessage("You must select an item from the Archived Companies list before clicking Restore."));
    EXPECT_EQ(f->focusRequest, "lstArchive");
    chooseFirst(*f);
    f->btnRestoreClick();
    EXPECT_EQ(ui.messages.back().text,
              "The following data is required: Preferred Notification, Preparer Code, Terminating Business, "
              "Employment Code, Kind of Employer and W2 File");
    // The focus goes to the first row the message names.
    EXPECT_EQ(f->focusRequest, "veParam:Preferred Notification");
    EXPECT_EQ(snapshotAll(), before);
    // Filling what the message names is enough; a row left out of it would
    // refuse the clerk again.
    fillRequired(*f);
    for (const char* row : {"W2 File", "Kind of Employer"}) {
        f->veParam.setValue(row, "");
        f->btnRestoreClick();
        EXPECT_EQ(ui.messages.back().text, std::string("The following data is required: ") + row);
        EXPECT_EQ(snapshotAll(), before);
        fillRequired(*f);
    }
    const std::string ein = f->veParam.value("Submitter EIN");
    f->veParam.setValue("Submitter EIN", " ");  // an unset submitter value is a single blank
    f->btnRestoreClick();
    EXPECT_EQ(ui.messages.back().text, "The following data is required: Submitter EIN");
    f->veParam.setValue("Submitter EIN", ein);

    // The last file missing: found before anything is emptied.
    fillRequired(*f);
    const auto rw = archiveDir() / "12-3456789-RW.bak";
    const std::string rwText = slurp(rw);
    std::filesystem::remove(rw);
    ui.messages.clear();
    f->btnRestoreClick();
    EXPECT_EQ(f->memInstr.back(), "Restore Error!");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(snapshotAll(), before);
    EXPECT_FALSE(board->ArchiveMode);
    EXPECT_FALSE(ui.busy);

    // A file the import rejects (a column the table lacks) after five good ones.
    std::string broken = rwText;
    broken.replace(broken.find("\"FedWages\""), 10, "\"NoSuchCol\"");
    shell::writePrivateFile(rw, broken);
    f->lstArchiveClick(0);
    ui.messages.clear();
    f->btnRestoreClick();
    EXPECT_EQ(f->memInstr.back(), "Restore Error!");
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(snapshotAll(), before);
    EXPECT_FALSE(board->ArchiveMode);
}

TEST_F(ArchiveTest, ArchivingAgainReplacesWhenToldAndOtherYearsAreListedWithTheirYear) {
    auto f = openForm();
    f->btnArchiveClick();
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 777 WHERE EmpKey = 7");
    f = openForm();
    EXPECT_EQ(f->memInstr.back(), "1 archived company was found");
    ui.answers = {true};  // replace the earlier archive
    f->btnArchiveClick();
    EXPECT_EQ(f->memInstr, (std::vector<std::string>{"Archiving data for 12-3456789...", "Company data archived",
                                                     "Employee data archived", "Local tax data archived",
                                                     "RO data archived", "RS data archived", "RW data archived",
                                                     "Removed old archive information", "Archive complete!"}));
    // One section, naming the new files; the replaced files are gone.
    IniFile ini(dir / "Archive.ini");
    EXPECT_EQ(ini.readSections(), std::vector<std::string>{"12-3456789"});
    const std::string stem = ini.readString("12-3456789", "FileStem");
    ASSERT_EQ(stem.rfind("12-3456789-2022-06-15-", 0), 0u) << stem;
    EXPECT_NE(slurp(archiveDir() / (stem + "-RW.bak")).find("|777|"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(archiveDir() / "12-3456789-RW.bak"));

    // With the payroll of 2022 loaded, the 2021 archive is still offered,
    // captioned with its year.
    board->txtLateYr.text = "2022";
    f = openForm();
    EXPECT_EQ(f->txtYear.text, "2022");
    ASSERT_EQ(f->lstArchive.size(), 1u);
    EXPECT_EQ(f->lstArchive[0].caption.rfind("2021 - 12-3456789 - ", 0), 0u) << f->lstArchive[0].caption;

    // Without a company row.
    db::execSql(db, "DELETE FROM Company");
    f = openForm();
    EXPECT_EQ(f->memInstr.front(), "No current company was found");
}

TEST_F(ArchiveTest, MaineCheckSkipsItsBuilderButTheRestoreStands) {
    // A Maine W-2 file is of the employees with a Maine state row.
    db::execSql(db, "INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax) VALUES (7, 'ME', '77', 100, 5)");
    auto f = openForm();
    f->btnArchiveClick();
    f = openForm();
    fillRequired(*f, "ME");
    f->veParam.setValue("Submitter EIN", "123456789");
    chooseFirst(*f);
    db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (1, 'old', 'x')");
    f->btnRestoreClick();
    EXPECT_TRUE(
        ui.hasMessage("The Submitter EIN field must be 11 characters (Maine account number and two digit suffix)."));
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_TRUE(board->ArchiveMode);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut WHERE FileName <> 'old'").asInt(), 0);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [MMREF-RW]").asInt(), 1);
    EXPECT_EQ(db::scalar(db, "SELECT group_concat(State) FROM [W2-RS]").asString(), "ME");
}

// Damaged archives, each refused before anything is emptied, with the data,
// archive mode and the record tables exactly as they were. An archive made
// before the archive list held rows and digests is checked by its content;
// one made now is refused at its digest as well.
TEST_F(ArchiveTest, DamagedArchivesAreRefusedAndChangeNothing) {
    using Damage = std::function<void(const std::filesystem::path& dir, IniFile& ini)>;
    auto rewrite = [](const std::filesystem::path& file, const std::function<std::string(std::string)>& change) {
        shell::writePrivateFile(file, change(slurp(file)));
    };
    auto file = [](const std::filesystem::path& dir, const char* suffix) {
        return dir / (std::string("12-3456789") + suffix);
    };
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
            s.replace(p, from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        Damage damage;
        const char* withDigests;  // the reason when the archive list holds digests
        const char* old;          // the reason for an archive without them; nullptr: its content is sound
    };
    const char* changed = "12-3456789-Emp.bak is not the file that was archived: it has been changed or cut since";
    const std::vector<Case> cases = {
        {"company file cut to its header",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Co.bak"), [](std::string t) { return t.substr(0, t.find("\r\n") + 2); });
         },
         "12-3456789-Co.bak is not the file that was archived", "12-3456789-Co.bak holds no employer row"},
        {"employee file cut to its header",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Emp.bak"), [](std::string t) { return t.substr(0, t.find("\r\n") + 2); });
         },
         changed,
         "the row names the employee \"9\", whom the archive's employee file 12-3456789-Emp.bak does not hold"},
        {"employee file cut in half",
         [&](auto& d, auto&) { rewrite(file(d, "-Emp.bak"), [](std::string t) { return t.substr(0, t.size() / 2); }); },
         changed, "12-3456789-Emp.bak, line "},
        {"a quoted text cut after a line break it holds",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Emp.bak"), [](std::string t) { return t.substr(0, t.find("Line1\r\n") + 7); });
         },
         changed, "12-3456789-Emp.bak, line 2: a quote opened here is never closed"},
        {"column removed",
         [&](auto& d, auto&) {
             // The header's "FedTax" and the matching field of each row.
             rewrite(file(d, "-RW.bak"), [&](std::string t) {
                 t = replaceAll(t, "|\"FedTax\"", "");
                 t = replaceAll(t, "|5000.01|", "|");
                 return replaceAll(t, "|-3.25|", "|");
             });
         },
         "12-3456789-RW.bak is not the file that was archived",
         "12-3456789-RW.bak, line 1: the column \"FedTax\" of W2-RW is missing"},
        {"a row one field short",
         [&](auto& d, auto&) {
             rewrite(file(d, "-RO.bak"), [&](std::string t) { return replaceAll(t, "|12.5|", "|"); });
         },
         "12-3456789-RO.bak is not the file that was archived",
         "12-3456789-RO.bak, line 2: the line has 8 fields where the column names line has 9"},
        {"text in an amount column",
         [&](auto& d, auto&) {
             rewrite(file(d, "-RW.bak"), [&](std::string t) { return replaceAll(t, "|52345.6789|", "|abc|"); });
         },
         "12-3456789-RW.bak is not the file that was archived",
         "12-3456789-RW.bak, line 2: the field \"FedWages\" holds \"abc\", which is not an amount"},
        {"an amount too large to hold",
         [&](auto& d, auto&) {
             rewrite(file(d, "-RS.bak"),
                     [&](std::string t) { return replaceAll(t, "|2100.5|", "|1000000000000000|"); });
         },
         "12-3456789-RS.bak is not the file that was archived",
         "12-3456789-RS.bak, line 2: the field \"IncomeTax\" holds \"1000000000000000\", which is not an amount"},
        {"text in place of an employee key",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Local.bak"), [&](std::string t) { return replaceAll(t, "\r\n9|", "\r\n\"9\"|"); });
         },
         "12-3456789-Local.bak is not the file that was archived",
         "12-3456789-Local.bak, line 2: the field \"EmpKey\" holds the text \"9\", which is not a whole number"},
        {"empty file", [&](auto& d, auto&) { shell::writePrivateFile(file(d, "-Local.bak"), ""); },
         "12-3456789-Local.bak is empty", "12-3456789-Local.bak is empty"},
        {"folder in place of a file",
         [&](auto& d, auto&) {
             std::filesystem::remove(file(d, "-RO.bak"));
             std::filesystem::create_directory(file(d, "-RO.bak"));
         },
         "is a folder where the archive file 12-3456789-RO.bak should be",
         "is a folder where the archive file 12-3456789-RO.bak should be"},
        {"a sound file that is not the one archived",
         [&](auto& d, auto&) {
             rewrite(file(d, "-RW.bak"), [&](std::string t) { return replaceAll(t, "|52345.6789|", "|52345.6788|"); });
         },
         "12-3456789-RW.bak is not the file that was archived", nullptr},
        {"rows not those of the archive list", [&](auto&, auto& ini) { ini.writeString("12-3456789", "EmpRows", "3"); },
         // The entry's digest covers the rows.
         "has been changed since the archive was made",
         // Alone in a list of no other rows and digests: the list was changed.
         "names the rows and digests of only some files"},
        // Texts are restored whole or not at all: never cut to their field.
        {"a local row's state longer than its field",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Local.bak"), [&](std::string t) {
                 return replaceAll(t, "|\"PA\"|\"Erie\"|", "|\"NY - City Resident\"|\"Erie\"|");
             });
         },
         "12-3456789-Local.bak is not the file that was archived",
         "12-3456789-Local.bak, line 2: \"NY - City Resident\" has 18 characters, more than the 2 that the field "
         "\"State\" holds: it would be cut"},
        {"a NUL inside a text",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Emp.bak"),
                     [&](std::string t) { return replaceAll(t, "\"Erie\"", std::string("\"Er\0ie\"", 7)); });
         },
         changed, "12-3456789-Emp.bak, line 4: \"Er<NUL>ie\" holds the control character U+0000 (NUL) at character 3"},
        // The entry's values a restore goes by: covered by its digest, and
        // checked on their own in an entry of an earlier version.
        {"tax year edited", [&](auto&, auto& ini) { ini.writeString("12-3456789", "TaxYear", "2020"); },
         "has been changed since the archive was made: its tax year, file names, rows or version are not the ones "
         "archived",
         nullptr},
        {"a tax year that is no year", [&](auto&, auto& ini) { ini.writeString("12-3456789", "TaxYear", "20x1"); },
         "has been changed since the archive was made", "gives the tax year \"20x1\", which is no tax year"},
        {"files named outside the archive folder",
         [&](auto&, auto& ini) { ini.writeString("12-3456789", "FileStem", "../x"); },
         "has been changed since the archive was made", "names the files \"../x\", which is no archive file name"},
        {"an empty row count", [&](auto&, auto& ini) { ini.writeString("12-3456789", "RSRows", ""); },
         "has been changed since the archive was made", "names the rows and digests of only some files"},
        // A version that writes digests must have them.
        {"the entry's own digest taken out", [&](auto&, auto& ini) { ini.deleteKey("12-3456789", kEntryDigestKey); },
         "says it was made by version 25.1.0.788, which lists the digests of an archive, but holds no digest of its "
         "own",
         nullptr},
        {"every digest taken out",
         [&](auto&, auto& ini) {
             for (const char* stem : {"Co", "Emp", "Local", "RO", "RS", "RW"}) {
                 ini.deleteKey("12-3456789", std::string(stem) + "Rows");
                 ini.deleteKey("12-3456789", std::string(stem) + "SHA256");
             }
             ini.writeString("12-3456789", kEntryDigestKey, EntryDigest(ini, "12-3456789"));
         },
         "which lists the rows and digests of an archive's files, but names none", nullptr},
        // Each row once, and texts in UTF-8, as the archive writes them.
        {"a local row twice",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Local.bak"), [](std::string t) {
                 const size_t at = t.find("\r\n") + 2;
                 return t.insert(at, t.substr(at, t.find("\r\n", at) + 2 - at));
             });
         },
         "12-3456789-Local.bak is not the file that was archived",
         "12-3456789-Local.bak, line 3: the row repeats the row of line 2 word for word"},
        {"a byte that is not UTF-8 in a text",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Emp.bak"), [&](std::string t) { return replaceAll(t, "\"Erie\"", "\"Er\xE9ie\""); });
         },
         changed, "12-3456789-Emp.bak, line 4: the field \"sCity\" holds a byte that is not UTF-8"},
        // A section or a key of the list twice: only the first is read,
        // and which is the archive's cannot be told.
        {"a key of the entry twice",
         [&](auto&, auto&) {
             rewrite(dir / "Archive.ini", [](std::string t) {
                 const size_t at = t.find("[12-3456789]\r\n") + 14;
                 return t.insert(t.find("\r\n[", at) == std::string::npos ? t.size() : t.find("\r\n[", at) + 2,
                                 "TaxYear=2020\r\n");
             });
         },
         "holds the key \"TaxYear\" twice", "holds the key \"TaxYear\" twice"},
        {"the entry twice",
         [&](auto&, auto&) {
             rewrite(dir / "Archive.ini", [](std::string t) {
                 const size_t at = t.find("[12-3456789]");
                 const size_t next = t.find("\r\n[", at);
                 return t + "\r\n" + t.substr(at, next == std::string::npos ? std::string::npos : next + 2 - at);
             });
         },
         "stands twice in the list", "stands twice in the list"},
        // Amounts that each fit but together pass the largest amount the
        // W-2 totals can hold.
        {"amounts adding up past the largest amount",
         [&](auto& d, auto&) {
             rewrite(file(d, "-RW.bak"),
                     [&](std::string t) { return replaceAll(t, "|52345.68|", "|9223372036854.78|"); });
         },
         "12-3456789-RW.bak is not the file that was archived",
         "12-3456789-RW.bak, line 2: the amounts of the field \"SSWages\" add up, with this line's, to more than the "
         "largest total the W-2 records hold"},
        {"an employee key too large for the table",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Emp.bak"),
                     [&](std::string t) { return replaceAll(t, "\r\n9|", "\r\n9223372036854775807|"); });
         },
         changed,
         "12-3456789-Emp.bak, line 4: the field \"nKey\" holds \"9223372036854775807\", which is not a whole "
         "number of at most 18 digits"},
        {"a byte-order mark inside a text",
         [&](auto& d, auto&) {
             rewrite(file(d, "-Emp.bak"),
                     [&](std::string t) { return replaceAll(t, "\"Erie\"", "\"Er\xEF\xBB\xBFie\""); });
         },
         changed, "12-3456789-Emp.bak, line 4: the field \"sCity\" holds a byte-order mark (U+FEFF)"},
        {"a version newer than the program",
         [&](auto&, auto& ini) { ini.writeString("12-3456789", "TLVersion", "99.0.0.1"); },
         "has been changed since the archive was made",
         "says it was made by version 99.0.0.1, newer than this one (25.1.0.788)"},
    };
    for (bool digests : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (digests ? ", archive with digests" : ", archive without digests"));
            const char* reason = digests ? c.withDigests : c.old;
            if (!reason) continue;
            std::filesystem::remove_all(archiveDir());
            std::filesystem::remove(dir / "Archive.ini");
            for (const char* t : {"Company", "Employee", "W2-Local", "W2-RO", "W2-RS", "W2-RW", "QBPayroll", "Vendor"})
                db::execSql(db, "DELETE FROM " + db::quoteName(t));
            seed();
            auto f = openForm();
            f->btnArchiveClick();
            ASSERT_EQ(f->memInstr.back(), "Archive complete!");
            {
                IniFile ini(dir / "Archive.ini");
                if (!digests) {
                    for (const char* stem : {"Co", "Emp", "Local", "RO", "RS", "RW"}) {
                        ini.deleteKey("12-3456789", std::string(stem) + "Rows");
                        ini.deleteKey("12-3456789", std::string(stem) + "SHA256");
                    }
                    ini.deleteKey("12-3456789", kEntryDigestKey);
                    // As a version before the digests wrote it.
                    ini.writeString("12-3456789", "TLVersion", "25.1.0.700");
                }
                c.damage(archiveDir(), ini);
            }
            // The data now differs from the archive, and the record tables are filled.
            db::execSql(db, "UPDATE [W2-RW] SET FedWages = FedWages + 1");
            db::execSql(db, "DELETE FROM [MMREF-RA]");
            db::execSql(db, "INSERT INTO [MMREF-RA] (RecId) VALUES ('RA')");
            const auto before = snapshotAll();
            const std::string iniBefore = slurp(board->iniPath());

            f = openForm();
            fillRequired(*f);
            chooseFirst(*f);
            ui.messages.clear();
            f->btnRestoreClick();
            EXPECT_EQ(f->memInstr.back(), "Restore Error!");
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
            EXPECT_NE(ui.messages[0].text.find(reason), std::string::npos) << ui.messages[0].text;
            EXPECT_EQ(std::count(f->memInstr.begin(), f->memInstr.end(), "Employee data restored"), 0);
            EXPECT_EQ(snapshotAll(), before);
            EXPECT_FALSE(board->ArchiveMode);
            EXPECT_EQ(slurp(board->iniPath()), iniBefore);
        }
    }
}

// A restore whose last step fails (here the final EFW2 record) keeps the
// employer's data: the emptying and the imports are undone with it.
TEST_F(ArchiveTest, AFailureInTheRecordRebuildUndoesTheWholeRestore) {
    auto f = openForm();
    f->btnArchiveClick();
    ASSERT_EQ(f->memInstr.back(), "Archive complete!");
    db::execSql(db, "UPDATE Company SET sCompanyName = 'Kept Co'");
    db::execSql(db, "UPDATE [W2-RW] SET FedWages = 1");
    db::execSql(db, "INSERT INTO [MMREF-RA] (RecId) VALUES ('RA')");
    board->LoadCompanyInfo();
    const auto before = snapshotAll();
    const std::string iniBefore = slurp(board->iniPath());
    db::execSql(db,
                "CREATE TEMP TRIGGER failLastRecord BEFORE INSERT ON [MMREF-RF] "
                "BEGIN SELECT RAISE(ABORT, 'no space left on the disk'); END");

    f = openForm();
    fillRequired(*f);
    chooseFirst(*f);
    f->btnRestoreClick();
    EXPECT_EQ(f->memInstr.back(), "Restore Error!");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("no space left on the disk"), std::string::npos) << ui.messages[0].text;
    // The cause in words, never the statement the tables refused.
    EXPECT_NE(ui.messages[0].text.find("could not be restored"), std::string::npos) << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("The data is as it was before the restore."), std::string::npos);
    for (const char* sql : {"INSERT", "SELECT", "["})
        EXPECT_EQ(ui.messages[0].text.find(sql), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(snapshotAll(), before);
    EXPECT_FALSE(board->ArchiveMode);
    EXPECT_EQ(slurp(board->iniPath()), iniBefore);
    EXPECT_EQ(board->employer.EmployerTradeName, "Kept Co");

    // Once the cause is gone the same archive restores. The list shows the
    // archive the failed restore made of the kept data too.
    db::execSql(db, "DROP TRIGGER failLastRecord");
    ui.messages.clear();
    ASSERT_EQ(f->lstArchive.size(), 2u);
    int pipe = -1;
    for (size_t i = 0; i < f->lstArchive.size(); ++i)
        if (f->lstArchive[i].caption.find(" - Pipe ") != std::string::npos) pipe = static_cast<int>(i);
    ASSERT_GE(pipe, 0);
    f->lstArchiveClick(pipe);
    f->btnRestoreClick();
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(board->ArchiveMode);
    EXPECT_EQ(db::scalar(db, "SELECT sCompanyName FROM Company").asString(), "Pipe | \"Quote\" Co");
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM [MMREF-RF]").asInt(), 1);
}

// An archive written before the archive list held rows and digests restores
// as it always did.
TEST_F(ArchiveTest, AnArchiveWithoutDigestsRestores) {
    const auto archived = snapshotAll();
    auto f = openForm();
    f->btnArchiveClick();
    ASSERT_EQ(f->memInstr.back(), "Archive complete!");
    {
        // The section as an earlier version left it.
        IniFile ini(dir / "Archive.ini");
        for (const std::string& key : ini.readSection("12-3456789"))
            if (key != "CoName" && key != "ArchiveDate" && key != "TaxYear" && key != "TLVersion")
                ini.deleteKey("12-3456789", key);
        ini.writeString("12-3456789", "TLVersion", "25.1.0.700");
        ASSERT_EQ(ini.readSection("12-3456789").size(), 4u);
    }
    db::execSql(db, "DELETE FROM [W2-RW]");
    f = openForm();
    fillRequired(*f);
    chooseFirst(*f);
    f->btnRestoreClick();
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(f->memInstr.back(), "Restore complete!");
    const auto after = snapshotAll();
    for (const char* t : {"Company", "Employee", "W2-Local", "W2-RO", "W2-RS", "W2-RW"})
        EXPECT_EQ(after.at(t), archived.at(t)) << t;
    EXPECT_TRUE(board->ArchiveMode);
}

}  // namespace taxloom::testing
