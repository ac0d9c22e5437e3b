// The filing file of the Build File window without the window: the proposed
// name, hint and completion message of every report, the path rules, the
// record file (SeqNo order, CR LF, Windows-1252, the Florida exception, the
// Alabama W-2 join), and the builds it refuses.
#include <algorithm>

#include "reports/file/BuildFile.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "reports/states/StateUIBuilders.h"
#include "statefiles/StateFileFixture.h"

namespace taxloom::statefiles {
namespace {

// The hint's end for a name that must keep `extension` ("" for none).
std::string tail(const std::string& extension) {
    // Builds the closing text of a hint. With an extension it adds the rule that a renamed file
    // must keep that extension, so tail(".TXT") names .TXT twice. With "" that clause is left out
    // and only the rename and folder sentences remain.
    std::string t = ".  You can rename the file";
    if (!extension.empty())
        t +=
            ", but its name must end with " + extension + " (a name typed without an extension gets " + extension + ")";
    return t + ". If you cannot write to this folder, choose another one, for example on a USB drive.";
}
// Takes the extension from the proposed name, so tailOf("UIWAGE.TXT") is tail(".TXT") and
// tailOf("WageData") is tail(""). Report 45 is forced to "" because Utah's ".321" is the quarter
// and year, not an extension the file must keep.
std::string tailOf(const std::string& name, int report = 0) {
    return tail(report == 45 ? "" : std::filesystem::path(name).extension().string());
}

// Fixed inputs for every proposal: quarter 3 of 2021, one employer and one time stamp. The param
// lambda copies `params` by value, so lookups stay valid after this call returns. A caption not in
// the map reads as "".
BuildFileInputs inputs(int report, std::map<std::string, std::string> params = {}) {
    BuildFileInputs in;
    in.report = report;
    in.quarter = 3;
    in.year = "2021";
    in.employerLegalName = "Acme Tool";
    in.employerFedId = "98-7654321";
    in.timeStamp = "202201311530";
    in.param = [params](std::string_view caption) {
        auto it = params.find(std::string(caption));
        return it == params.end() ? std::string() : it->second;
    };
    return in;
}

// Table-driven check of each state report. hintName is set only where the hint spells the name in
// another case than the file name, as with Alabama's "UIWAGE.txt" against "UIWAGE.TXT".
TEST(BuildFileProposal, EveryReportHasItsNameHintAndCompletion) {
    struct Row {
        int report;
        FilingFileKind kind;
        std::string name, hintName, completion;
    };
    using K = FilingFileKind;
    // Several names are built from the inputs. Colorado is the legal name plus quarter "03" and
    // year "2021". Pennsylvania adds the trimmed Account No. Georgia's "123-4567" appears as
    // "W1234567". New Jersey adds the authorization number. Utah is the account, then "." with
    // quarter 3 and year 21.
    const std::vector<Row> rows = {
        {2, K::Records, "UIWAGE.TXT", "UIWAGE.txt", "Alabama UIWAGE.txt file is complete"},
        {3, K::Records, "AR209B.TXT", "", "Arkansas AR209B.TXT file is complete"},
        {4, K::ArizonaLines, "UITAX.TXT", "UITAX.txt", "Arizona UITAX.txt file is complete"},
        {5, K::CaliforniaLines, "UIWAGE.CSV", "UIWAGE.csv", "California UIWAGE.csv file is complete"},
        {6, K::Records, "Acme Tool032021.wdf", "", "Colorado Acme Tool032021.wdf is complete"},
        {7, K::Records, "WageData", "", "Connecticut WageData file is complete"},
        {10, K::Records, "UCT62103.txt", "", "Florida UCT62103.txt is complete"},
        {11, K::Records, "W1234567.WGS", "", "Georgia W1234567.WGS file is complete"},
        {14, K::Records, "UIWAGE.TXT", "", "Idaho UIWAGE.TXT file is complete"},
        {15, K::IllinoisLines, "ILUIMonthlyWage.csv", "", "Illinois ILUIMonthlyWage.csv file is complete"},
        {16, K::Records, "UIWAGE.TXT", "", "Indiana UIWAGE.TXT file is complete"},
        {17, K::Icesa, "UIWAGE.TXT", "", "Kansas UIWAGE.TXT file is complete (NASWA format)"},
        {18, K::Records, "UIWAGE.TXT", "", "Kentucky UIWAGE.TXT file is complete"},
        {19, K::Records, "UIWAGE.TXT", "", "Louisiana UIWAGE.TXT file is complete"},
        {20, K::Icesa, "QTRWAGE.TXT", "", "Massachusetts QTRWAGE.TXT file is complete"},
        {21, K::Records, "UIWAGE.TXT", "", "Maryland UIWAGE.TXT file is complete"},
        {23, K::Records, "UIA1028.TXT", "", "Michigan UIA1028.TXT file is complete"},
        {24, K::Records, "UIWAGE.TXT", "", "Minnesota UIWAGE.TXT file is complete"},
        {25, K::Efw2, "WAGE.DAT", "", "Missouri WAGE.DAT file is complete"},
        {26, K::Efw2, "UIWAGE.TXT", "", "Mississippi UIWAGE.TXT file is complete"},
        {28, K::Records, "ESCNC.WGS", "", "North Carolina ESCNC.WGS file is complete"},
        {31, K::Efw2, "UIWAGE.TXT", "", "New Hampshire UIWAGE.TXT file is complete"},
        {32, K::Records, "WR55501.txt", "", "New Jersey WR55501.txt file is complete"},
        {33, K::Records, "UIWAGE.CSV", "", "New Mexico UIWAGE.CSV file is complete"},
        {34, K::Records, "UIWAGE.TXT", "", "Nevada UIWAGE.TXT file is complete"},
        {35, K::Records, "UIWAGE.TXT", "", "New York UIWAGE.TXT file is complete"},
        {36, K::Records, "UIWAGE.TXT", "", "Ohio UIWAGE.TXT file is complete"},
        {37, K::Records, "UIWAGE.TXT", "", "Oklahoma UIWAGE.TXT file is complete"},
        {38, K::Records, "wagerpt", "", "Oregon wagerpt file is complete"},
        {39, K::Records, "FILEUPLOAD_UC2-2A_1234567.CSV", "",
         "Pennsylvania FILEUPLOAD_UC2-2A_1234567.CSV file is complete"},
        {40, K::Records, "UIWAGE.TXT", "", "Rhode Island UIWAGE.TXT file is complete"},
        {41, K::Records, "UIWAGE.txt", "UIWage.txt", "South Carolina UIWAGE.txt file is complete"},
        {43, K::Records, "UIWAGE.txt", "UIWage.txt", "Tennessee UIWAGE.txt file is complete"},
        {45, K::Records, "1234567.321", "", "Utah 1234567.321 file is complete"},
        {46, K::Records, "UIWAGE.TXT", "", "Virginia UIWAGE.TXT file is complete"},
        {50, K::Records, "QTRWAGES.ES", "", "West Virginia QTRWAGES.ES file is complete"},
        {13, K::IowaExport, "UIWage.csv", "", "The UIWage.csv file has been created"},
    };
    // The blanks around " 1234567 " must not reach any name: the Pennsylvania and Utah rows expect
    // them trimmed.
    const std::map<std::string, std::string> params = {
        {"Account No.", " 1234567 "}, {"GDOL Account No.", "123-4567"}, {"Magnetic Authorization No.", "55501"}};
    const std::filesystem::path folder = "/data/out";
    for (const Row& r : rows) {
        SCOPED_TRACE("report " + std::to_string(r.report));
        FileProposal p = ProposeFilingFile(inputs(r.report, params), folder);
        EXPECT_EQ(p.kind, r.kind);
        EXPECT_EQ(p.fileName, r.name);
        // The hint shows hintName when it is set, but its extension rule comes from the real file
        // name. Alabama's hint therefore says "UIWAGE.txt" yet still requires ".TXT".
        EXPECT_EQ(p.hint,
                  "The file will be named " + (r.hintName.empty() ? r.name : r.hintName) + tailOf(r.name, r.report));
        EXPECT_EQ(p.completion, r.completion);
        // Every report's path field holds the whole file name, under one caption.
        EXPECT_TRUE(p.pathHoldsFileName);
        EXPECT_EQ(p.pathLabel, "Path and File Name:");
        EXPECT_EQ(p.path, folder / r.name);
        // A typed path that keeps the proposed extension is used as it stands, in any folder.
        EXPECT_EQ(TargetFile(p, "/x/mine" + std::filesystem::path(r.name).extension().string()),
                  std::filesystem::path("/x/mine" + std::filesystem::path(r.name).extension().string()));
        EXPECT_FALSE(p.statesVisible);
        // Only Florida (report 10) leaves its last line without a line break.
        // RecordFile.FloridaEndsWithoutALineBreak checks the bytes.
        EXPECT_EQ(p.lastLineOpen, r.report == 10);
    }
    // Reports without a row of their own all fall to the generic export, which shares one name,
    // hint and completion.
    for (int generic : {1, 8, 9, 12, 22, 27, 29, 30, 42, 47, 48, 49, 51, 52}) {
        FileProposal p = ProposeFilingFile(inputs(generic), folder);
        EXPECT_EQ(p.kind, FilingFileKind::GenericExport) << generic;
        EXPECT_EQ(p.fileName, "UIWage.csv");
        EXPECT_EQ(p.hint, "The file will be named UIWage.csv" + tail(".csv"));
        EXPECT_EQ(p.completion, "The UIWage.csv file has been created");
    }
}

// Texas, the 1099 and the W-2 use "will default to" in the hint instead of "will be named".
TEST(BuildFileProposal, TexasThe1099AndTheW2HoldTheWholeFileName) {
    const std::filesystem::path folder = "/data/out";
    FileProposal tx = ProposeFilingFile(inputs(44), folder);
    EXPECT_EQ(tx.kind, FilingFileKind::Icesa);
    EXPECT_TRUE(tx.pathHoldsFileName);
    EXPECT_EQ(tx.pathLabel, "Path and File Name:");
    EXPECT_EQ(tx.path, folder / "TWCWAGES.ice");
    EXPECT_EQ(tx.hint, "The file name will default to TWCWAGES.ice" + tail(".ice"));
    EXPECT_EQ(tx.completion, "Texas file is complete");
    // A browsed folder gets the proposed name appended, while a typed full name is kept.
    EXPECT_EQ(BrowsedPath(tx, "/mnt/usb"), std::filesystem::path("/mnt/usb/TWCWAGES.ice"));
    EXPECT_EQ(TargetFile(tx, "/mnt/usb/mine.ice"), std::filesystem::path("/mnt/usb/mine.ice"));

    FileProposal f = ProposeFilingFile(inputs(1099), folder);
    EXPECT_EQ(f.kind, FilingFileKind::Records);
    EXPECT_EQ(f.path, folder / "IRSTax.txt");
    EXPECT_EQ(f.hint, "The file name will default to IRSTax.txt" + tail(".txt"));
    // rfind with position 0 returning 0 is a starts-with check on the completion text.
    EXPECT_EQ(f.completion.rfind("IRSTax.txt file is complete. Go to ", 0), 0u);
    EXPECT_NE(f.completion.find(" to upload the file to the IRS."), std::string::npos);
    EXPECT_FALSE(f.statesVisible);

    struct W2 {
        std::string w2File;
        FilingFileKind kind;
        std::string name;
        std::string hint;
        bool checked;
    };
    // The "W2 File" choice sets the kind, the name and whether the state records box starts
    // checked. Only "Social Security" leaves it unchecked. Iowa's name joins the BEN and the time
    // stamp. Oklahoma's name takes Tax Year 2025 rather than in.year 2021.
    const std::vector<W2> w2 = {
        {"Social Security", FilingFileKind::Efw2, "W2REPORT.txt",
         "The file name will default to W2REPORT.txt" + tail(".txt"), false},
        {"AL", FilingFileKind::Efw2, "W2REPORT.txt", "The file name will default to W2REPORT.txt" + tail(".txt"), true},
        {"PA", FilingFileKind::Records, "W2REPORT.txt", "The file name will default to W2REPORT.txt" + tail(".txt"),
         true},
        {"GA", FilingFileKind::GeorgiaW2Lines, "W2REPORT.csv",
         "The file name will default to W2REPORT.csv" + tail(".csv"), true},
        {"IA", FilingFileKind::Efw2, "IAW2-BEN77-202201311530.txt",
         "The file name will default to IAW2-BEN77-202201311530.txt" + tail(".txt"), true},
        // Oklahoma's name carries the W-2's "Tax Year".
        {"OK", FilingFileKind::Efw2, "W2_001_2025_98-7654321.txt",
         "The file name will default to W2_001_2025_98-7654321.txt" + tail(".txt"), true},
    };
    for (const W2& c : w2) {
        SCOPED_TRACE(c.w2File);
        // Report 100 is the W-2. Every choice shows the states box and emphasis, and only "AL"
        // sets alabamaW2.
        FileProposal p = ProposeFilingFile(
            inputs(100, {{"W2 File", c.w2File}, {"Business eFile Number (BEN)", "BEN77"}, {"Tax Year", "2025"}}),
            folder);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.path, folder / c.name);
        EXPECT_EQ(p.hint, c.hint);
        EXPECT_TRUE(p.statesVisible);
        EXPECT_EQ(p.statesChecked, c.checked);
        EXPECT_TRUE(p.emphasis);
        EXPECT_EQ(p.alabamaW2, c.w2File == "AL");
        EXPECT_EQ(p.completion.rfind("W2 file is complete! Check file with latest version of AccuWage. Go to ", 0), 0u);
    }
}

// The hint says the name must keep its extension: a name typed without one
// gets it, another one is refused, a folder gets the proposed name.
TEST(BuildFileProposal, TheNameKeepsTheProposedExtension) {
    // New York requires ".TXT". A typed name without an extension gets it appended, and ".txt"
    // passes FileNameProblem, so the comparison ignores case.
    const FileProposal ny = ProposeFilingFile(inputs(35), "/data/out");
    EXPECT_EQ(ny.requiredExtension, ".TXT");
    EXPECT_EQ(TargetFile(ny, "/data/out/wages"), std::filesystem::path("/data/out/wages.TXT"));
    EXPECT_EQ(FileNameProblem(ny, "/data/out/wages.txt"), "");
    EXPECT_EQ(FileNameProblem(ny, "/data/out/wages.csv"),
              "The file name wages.csv must end with .TXT, the extension of a UIWAGE.TXT file.");
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    // temp_directory_path names a folder that exists, so TargetFile treats it as a folder and
    // appends the proposed name.
    EXPECT_EQ(TargetFile(ny, tmp), tmp / "UIWAGE.TXT");
    // Utah's name ends with the quarter and the year: no extension rule.
    const FileProposal ut = ProposeFilingFile(inputs(45, {{"Account No.", "1234"}}), "/data/out");
    EXPECT_EQ(ut.requiredExtension, "");
    EXPECT_EQ(FileNameProblem(ut, "/data/out/anything.csv"), "");
    // A name without extension of its own (Connecticut's "WageData").
    EXPECT_EQ(ProposeFilingFile(inputs(7), "/data/out").requiredExtension, "");
}

// Each employer and period has a folder of its own under the folder last
// used, so that two files that must bear the same name ("UIWAGE.TXT") never
// stand in each other's place; the name stays the one the state requires.
TEST(BuildFileProposal, TheFileGoesIntoAFolderOfItsEmployerAndPeriod) {
    // The expected folder is "<legal> <fed id>/<year> <period> <state>". Quarter 2 reads "2nd Qtr"
    // and quarter 4 "4th Qtr". The W-2 and 1099 rows use quarter 0 with "W-2", "W-2 PA" or "1099"
    // after the tax year.
    struct Case {
        int report;
        std::map<std::string, std::string> params;
        std::string legal, fedId, stateName;
        int quarter;
        std::filesystem::path folder;
    };
    // In the last two rows "../Evil/Co" and "12/34" lose their separators to "_". A legal name and
    // fed id of blanks both collapse to the single word "Employer".
    const Case cases[] = {
        {35, {}, "Harbor Co", "12-3456789", "New York", 2, "Harbor Co 12-3456789/2021 2nd Qtr New York"},
        {35,
         {},
         "Bluestone Provisions",
         "98-7654321",
         "New York",
         2,
         "Bluestone Provisions 98-7654321/2021 2nd Qtr New York"},
        {2, {}, "Harbor Co", "12-3456789", "Alabama", 4, "Harbor Co 12-3456789/2021 4th Qtr Alabama"},
        {100,
         {{"W2 File", "Social Security"}, {"Tax Year", "2021"}},
         "Harbor Co",
         "12-3456789",
         "",
         0,
         "Harbor Co 12-3456789/2021 W-2"},
        {100,
         {{"W2 File", "PA"}, {"Tax Year", "2021"}},
         "Harbor Co",
         "12-3456789",
         "",
         0,
         "Harbor Co 12-3456789/2021 W-2 PA"},
        {1099, {{"Tax Year", "2021"}}, "Harbor Co", "12-3456789", "", 0, "Harbor Co 12-3456789/2021 1099"},
        // Outside values never reach above the folder or another name.
        {35, {}, "../Evil/Co", "12/34", "New York", 1, "__Evil_Co 12_34/2021 1st Qtr New York"},
        {35, {}, " ", " ", "New York", 3, "Employer/2021 3rd Qtr New York"},
    };
    for (const Case& c : cases) {
        BuildFileInputs in = inputs(c.report, c.params);
        in.employerLegalName = c.legal;
        in.employerFedId = c.fedId;
        // reportName supplies the state name that ends a quarter folder; it is blank for the W-2
        // and 1099 cases.
        in.reportName = c.stateName;
        in.quarter = c.quarter;
        EXPECT_EQ(FilingFolder(in), c.folder);
    }
}

// SafeFileNamePart trims blanks and replaces path separators, reserved characters, a tab and a
// leading dot with "_". An empty value becomes "_". Ordinary punctuation such as "&", "," and a
// dot that is not leading stays, and "../../etc/passwd" becomes "____etc_passwd".
TEST(BuildFileProposal, NamePartsFromOutsideValuesAreSafeFileNames) {
    EXPECT_EQ(SafeFileNamePart("1234567"), "1234567");
    EXPECT_EQ(SafeFileNamePart("Acme Tool & Die, Inc."), "Acme Tool & Die, Inc.");
    EXPECT_EQ(SafeFileNamePart("  12-34  "), "12-34");
    EXPECT_EQ(SafeFileNamePart("../../etc/passwd"), "____etc_passwd");
    EXPECT_EQ(SafeFileNamePart("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(SafeFileNamePart(".hidden"), "_hidden");
    EXPECT_EQ(SafeFileNamePart("tab\there"), "tab_here");
    EXPECT_EQ(SafeFileNamePart(""), "_");

    const std::filesystem::path folder = "/data/out";
    // Beyond the returned name, nameOf asserts that the final target sits directly in the chosen
    // folder whatever the outside value held.
    auto nameOf = [&](int report, std::map<std::string, std::string> params, std::string legal = "Acme Tool") {
        BuildFileInputs in = inputs(report, std::move(params));
        in.employerLegalName = std::move(legal);
        FileProposal p = ProposeFilingFile(in, folder);
        std::filesystem::path target = TargetFile(p, p.path);
        EXPECT_EQ(target.parent_path(), folder) << target;
        return p.fileName;
    };
    EXPECT_EQ(nameOf(6, {}, "../Evil/Co"), "__Evil_Co032021.wdf");
    EXPECT_EQ(nameOf(45, {{"Account No.", "../../x"}}), "____x.321");
    EXPECT_EQ(nameOf(39, {{"Account No.", "a/b"}}), "FILEUPLOAD_UC2-2A_a_b.CSV");
    // An authorization number of ".." shrinks to "_", giving "WR_.txt".
    EXPECT_EQ(nameOf(32, {{"Magnetic Authorization No.", ".."}}), "WR_.txt");
    EXPECT_EQ(nameOf(11, {{"GDOL Account No.", "12/34"}}), "W12_34.WGS");
}

// Fixture for the record-file writer. addRecord stores one row of wrkFileOut directly. build
// proposes the file in `folder` and passes the folder itself as the target, so TargetFile supplies
// the proposed name.
class RecordFile : public StateFileTest {
protected:
    void addRecord(std::int64_t seq, const std::string& layout, const std::string& record) {
        db::execSql(db, "INSERT INTO wrkFileOut (SeqNo, FileName, Record) VALUES (?, ?, ?)", {seq, layout, record});
    }
    BuildFileResult build(int report, const std::filesystem::path& folder) {
        BuildFileInputs in = inputs(report);
        FileProposal p = ProposeFilingFile(in, folder);
        return BuildFilingFile(db, in, p, folder, false);
    }
};

// A record of `layout` beginning with `text`, blank to the layout's length.
std::string padded(const std::string& layout, const std::string& text) {
    const auto length = static_cast<std::size_t>(LayoutForCheck(layout).length);
    return text + std::string(length > text.size() ? length - text.size() : 0, '_');
}

// Rows are inserted as SeqNo 3, 1, 2, yet the file must follow SeqNo order. Each line is 512
// characters plus CR LF, so 514 bytes, and three lines make 1542.
TEST_F(RecordFile, RecordsInSeqNoOrderWithBlanksAndLineEnds) {
    addRecord(3, "NV-RF", padded("NV-RF", "RF"));
    addRecord(1, "NV-RA", padded("NV-RA", "RA_x"));
    addRecord(2, "NV-RE", padded("NV-RE", "RE").replace(25, 1, "0"));  // TermBus is a digit
    BuildFileResult r = build(34, dir);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Nevada UIWAGE.TXT file is complete");
    const std::string bytes = readBytes(dir / "UIWAGE.TXT");
    ASSERT_EQ(bytes.size(), 3u * 514);
    EXPECT_EQ(bytes.substr(0, 6), "RA x  ");
    EXPECT_EQ(bytes.substr(512, 4), "\r\nRE");
    EXPECT_EQ(bytes.substr(2 * 514, 4), "RF  ");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    // A record holding CR LF would be two short lines: refused.
    std::filesystem::remove(dir / "UIWAGE.TXT");
    db.exec("DELETE FROM wrkFileOut WHERE SeqNo = 2");
    // The replacement keeps the total length of 512 but puts CR LF after "RE". Its first line is
    // then 2 characters, and the whole build is refused with no file left behind.
    addRecord(2, "NV-RE", "RE\r\n" + padded("NV-RE", "RE").substr(4));
    r = build(34, dir);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("Line 2 (NV-RE record): the record is 2 characters long instead of 512.", 0), 0u)
        << r.message;
    EXPECT_FALSE(std::filesystem::exists(dir / "UIWAGE.TXT"));
}

TEST_F(RecordFile, FloridaEndsWithoutALineBreak) {
    // The employer and count records between header and final record, their
    // numbers zero.
    auto zeroed = [](const std::string& layout, const std::string& text) {
        std::string r = padded(layout, text);
        for (const auto& f : LayoutForCheck(layout).fields)
            if (f.type == 'n' || f.type == 'c')
                r.replace(static_cast<std::size_t>(f.start - 1), static_cast<std::size_t>(f.size),
                          std::string(static_cast<std::size_t>(f.size), '0'));
        return r;
    };
    const std::string e = zeroed("FL-E", "E1"), t = zeroed("FL-T", "T1");
    addRecord(1, "FL-H", "H1123456789_______");
    addRecord(2, "FL-E", e);
    addRecord(3, "FL-T", t);
    // The final record's own CR LF and LF are dropped in the expected bytes, so it is written as
    // "F120210331" with no line break after it.
    addRecord(4, "FL-F", "F1\r\n20210331\n");
    BuildFileResult r = build(10, dir);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.file, dir / "UCT62103.txt");
    EXPECT_EQ(r.message, "Florida UCT62103.txt is complete");
    auto blanks = [](std::string s) {
        std::replace(s.begin(), s.end(), '_', ' ');
        return s;
    };
    // The header is stored shorter than any padded record. Its "_" blanks still become spaces, and
    // CR LF separates the records except after the last.
    EXPECT_EQ(readBytes(r.file), "H1123456789       \r\n" + blanks(e) + "\r\n" + blanks(t) + "\r\nF120210331");
}

TEST_F(RecordFile, RefusesBytesOutsidePrintableAscii) {
    // What the record writers fold never reaches here; a record stored
    // otherwise is refused before a byte is written, naming its field.
    for (const std::string& name : {std::string("REN\xC3\x89"), std::string("\xC5\x81UKASZ"), std::string("TAB\tX")}) {
        SCOPED_TRACE(name);
        db.exec("DELETE FROM wrkFileOut");
        addRecord(1, "OR-MMREF-RE", padded("OR-MMREF-RE", "RE" + std::string(37, '_') + name));
        BuildFileResult r = build(38, dir);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message.rfind("Line 1 (OR-MMREF-RE record), field EmplrName: byte 0x", 0), 0u) << r.message;
        // The refusal comes before any byte is written, so wagerpt never exists.
        EXPECT_FALSE(std::filesystem::exists(dir / "wagerpt")) << "nothing is written";
    }
}

TEST_F(RecordFile, RefusesRecordsOfAnotherReportAndAnEmptyTable) {
    // An empty wrkFileOut is refused with a message to export again, and nothing is written.
    BuildFileResult empty = build(2, dir);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.message, "There are no records to write. Process and Export this report again.");
    EXPECT_FALSE(std::filesystem::exists(dir / "UIWAGE.TXT"));

    param("Account No.", "1234567");
    board->CurrentReport = 2;
    // After Alabama's builder fills the table, every other report refuses it, naming the first
    // foreign layout "AL-RA". Report 2 still builds from the same rows.
    ASSERT_TRUE(RunStateBuilder(*board, &BuildALUnempFile));
    for (int other : {34, 35, 19, 46, 1099}) {
        BuildFileResult r = build(other, dir);
        EXPECT_FALSE(r.ok) << other;
        EXPECT_NE(r.message.find("another report (record layout \"AL-RA\")"), std::string::npos) << r.message;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "UIWAGE.TXT"));
    EXPECT_TRUE(build(2, dir).ok);

    // The Louisiana UI layouts are not the Louisiana W-2 layouts.
    db.exec("DELETE FROM wrkFileOut");
    // A layout sharing the "LA-" prefix but belonging to the W-2 is still foreign to report 19.
    addRecord(1, "LA-W2-RA", "RA");
    EXPECT_FALSE(build(19, dir).ok);
}

TEST_F(RecordFile, AFolderThatCannotBeWrittenIsReported) {
    addRecord(1, "VA-RE", padded("VA-RE", "RE"));
    // The target folder is neither proposed nor present, so the build fails instead of creating
    // it.
    BuildFileResult r = build(46, dir / "missing" / "folder");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("cannot be created"), std::string::npos) << r.message;
}

// The folder of the employer and period that the window proposes is made
// when the file is written there; no other missing folder is.
TEST_F(RecordFile, TheProposedFolderOfTheEmployerAndPeriodIsMadeWhenTheFileGoesThere) {
    addRecord(1, "VA-RE", padded("VA-RE", "RE"));
    BuildFileInputs in = inputs(46);
    // inputs leaves reportName empty, so the period folder is "2021 3rd Qtr" with no state.
    // Setting folder and baseFolder on the proposal marks that folder as the one the build may
    // create under dir.
    const std::filesystem::path folder = dir / FilingFolder(in);
    FileProposal p = ProposeFilingFile(in, folder);
    p.folder = folder;
    p.baseFolder = dir;
    BuildFileResult r = BuildFilingFile(db, in, p, p.path, false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.file, dir / "Acme Tool 98-7654321" / "2021 3rd Qtr" / "UIWAGE.TXT");
    EXPECT_TRUE(std::filesystem::is_regular_file(r.file));
    // A folder typed beside it that does not exist is still refused.
    BuildFileResult typed = BuildFilingFile(db, in, p, dir / "typo" / "UIWAGE.TXT", false);
    EXPECT_FALSE(typed.ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "typo"));
}

TEST_F(RecordFile, KindsBuiltElsewhereUseTheirAssemblerOrSaySoHonestly) {
    BuildFileInputs in = inputs(25);
    in.useEFW2Format = true;
    FileProposal p = ProposeFilingFile(in, dir);
    // FilingFileAssemblers is one shared map from kind to assembler, so each stub is erased after
    // use to keep it out of later builds. Without an entry, the build reports that the kind is not
    // part of this build.
    auto& assemblers = FilingFileAssemblers();
    assemblers.erase(FilingFileKind::Efw2);
    BuildFileResult r = BuildFilingFile(db, in, p, dir, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "The EFW2 file is not part of this build.");

    std::vector<std::string> progress;
    assemblers[FilingFileKind::Efw2] = [](FileAssemblyContext& ctx) {
        ctx.progress("Adding RA data...");
        ctx.text->line("RA_MÜLLER", "RA record");
        return AssemblyOutcome{};
    };
    // The progress callback receives the texts the assembler passes to ctx.progress, in order.
    r = BuildFilingFile(db, in, p, dir, false, [&](const std::string& t) { progress.push_back(t); });
    assemblers.erase(FilingFileKind::Efw2);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Missouri WAGE.DAT file is complete");
    // Assembler lines are written as given, keeping "_". The UTF-8 Ü becomes the single
    // Windows-1252 byte 0xDC, and each line ends with CR LF.
    EXPECT_EQ(readBytes(dir / "WAGE.DAT"), "RA_M\xDCLLER\r\n");
    EXPECT_EQ(progress, std::vector<std::string>{"Adding RA data..."});

    // Without the EFW2 flag there is nothing to assemble.
    in.useEFW2Format = false;
    // The EFW2 assembler runs only when useEFW2Format is set.
    EXPECT_FALSE(BuildFilingFile(db, in, p, dir, false).ok);

    // A generic export with no rows writes nothing.
    BuildFileInputs g = inputs(1);
    FileProposal gp = ProposeFilingFile(g, dir);
    // The generic export gets no text writer. An outcome whose first value is false sets
    // nothingToWrite with its own message, and the build is not ok.
    assemblers[FilingFileKind::GenericExport] = [](FileAssemblyContext& ctx) {
        EXPECT_EQ(ctx.text, nullptr);
        return AssemblyOutcome{false, {}};
    };
    r = BuildFilingFile(db, g, gp, dir, false);
    assemblers.erase(FilingFileKind::GenericExport);
    EXPECT_EQ(r.message, "No records found, file NOT created");
    EXPECT_TRUE(r.nothingToWrite);
    EXPECT_FALSE(r.ok);
}

TEST_F(RecordFile, TheW2WithStateRecordsSaysFileCompleteAndAlabamaJoinsItsRSLines) {
    BuildFileInputs in = inputs(100, {{"W2 File", "AL"}});
    in.useEFW2Format = true;
    FileProposal p = ProposeFilingFile(in, dir);
    auto& assemblers = FilingFileAssemblers();
    bool sawStates = false;
    // The final argument of BuildFilingFile, true here, reaches the assembler as
    // ctx.includeStateRecords.
    assemblers[FilingFileKind::Efw2] = [&](FileAssemblyContext& ctx) {
        sawStates = ctx.includeStateRecords;
        for (const char* l : {"RA1", "RW1", "RS_a", "RW2", "RS_b", "RF1"}) ctx.text->line(l, "line");
        return AssemblyOutcome{};
    };
    BuildFileResult r = BuildFilingFile(db, in, p, p.path, true);
    assemblers.erase(FilingFileKind::Efw2);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(sawStates);
    EXPECT_EQ(r.message, "File Complete");
    EXPECT_TRUE(r.emphasis);
    // For the Alabama W-2 only the RS lines remain, joined without line breaks and with "_" as
    // blanks. JoinAlabamaW2Records shows the same join on CR LF text.
    EXPECT_EQ(readBytes(dir / "W2REPORT.txt"), "RS aRS b");
    EXPECT_EQ(JoinAlabamaW2Records("RA\r\nRS1\r\nRS2\r\nRF\r\n"), "RS1RS2");
}

}  // namespace
}  // namespace taxloom::statefiles
