// The 1099s of tax year 2026 through IRIS: Process checks the returns and
// prints without e-file identities, Export asks for them naming their row or
// box and writes the A2A XML and the Taxpayer Portal CSV files, whose counts
// and totals are those of the 1099 data loaded; each file is read back and
// checked here on its own (IrisSchemaCheck.h), not only by the writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "IrisFixture.h"
#include "IrisSchemaCheck.h"
#include "PortalTemplateCheck.h"
#include "editing/Printing.h"
#include "layouts/YearRules.h"
#include "reports/iris/Iris1099.h"
#include "reports/iris/IrisCsv.h"
#include "reports/iris/IrisXml.h"

namespace taxloom::testing {
namespace {

// ---- NEC, MISC and INT of 2026 ------------------------------------------------

TEST_F(IrisTest, EachFormOf2026GivesXmlAndCsvWhoseCountsAndTotalsAreThe1099Data) {
    sampleVendors();
    // Vendor 8 is added beside the sample payees, and its Misc1099 row carries only Interest, so
    // the 1099-INT case has at least one return to count and total.
    vendor(8, "First Harbor Bank", "", "", "13-5550001", "1 Bank St", "Dover", "DE", "19901");
    db::execSql(db, "INSERT INTO Misc1099 (Id, Interest) VALUES (8, 812.40)");
    // Each case pairs a report type with its expected XML form code and file name. It also holds a
    // SQL condition naming which Misc1099 rows become returns of that form, and the box columns
    // each XML total and CSV column must sum to.
    struct Case {
        const char* kind;
        const char* form;  // FormTypeCd
        const char* fileName;
        const char* selects;                                          // the Misc1099 rows with a return of the form
        std::vector<std::pair<std::string, std::string>> totals;      // element, Misc1099 column
        std::vector<std::pair<std::string, std::string>> csvColumns;  // CSV column, Misc1099 column
    };
    // The totals use iif on WithheldOn, so a payee's Box4 withholding counts toward only the form
    // it was assigned to, never toward both.
    const std::vector<Case> cases = {
        {"1099-NEC",
         "1099NEC",
         "IRIS-1099NEC-2026.xml",
         "ifnull(Box7, 0) <> 0",
         // Vendor 4's one withholding, with payments on both forms, goes on
         // the form the clerk names at Process (the first asked, Yes).
         {{"NonemployeeCompensationAmt", "Box7"}, {"FederalIncomeTaxWithheldAmt", "iif(WithheldOn = 'NEC', Box4, 0)"}},
         {{"Box 1 - Nonemployee Compensation", "Box7"},
          {"Box 4 - Federal income tax withheld", "iif(WithheldOn = 'NEC', Box4, 0)"}}},
        {"1099-MISC",
         "1099MISC",
         "IRIS-1099MISC-2026.xml",
         "ifnull(Box1, 0) <> 0 OR ifnull(Box10, 0) <> 0",
         {{"RentAmt", "Box1"},
          {"AttorneyGrossProceedsPaidAmt", "Box10"},
          {"FederalIncomeTaxWithheldAmt", "iif(WithheldOn = 'MISC', Box4, 0)"}},
         {{"Box 1 - Rents", "Box1"},
          {"Box 10 - Gross proceeds paid to an attorney", "Box10"},
          {"Box 4 - Federal income tax withheld", "iif(WithheldOn = 'MISC', Box4, 0)"}}},
        {"1099-INT",
         "1099INT",
         "IRIS-1099INT-2026.xml",
         "ifnull(Interest, 0) <> 0",
         {{"InterestIncomeAmt", "Interest"}},
         {{"Box 1 - Interest income", "Interest"}}},
    };
    // Every form is processed and exported in the same fixture, one after another, so each pass
    // must clear what the previous pass left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The XML and CSV files of the previous form are deleted first, because the single-file
        // assertion below counts every CSV in the folder.
        for (const auto& f : std::filesystem::directory_iterator(dir))
            if (f.path().extension() == ".csv" || f.path().extension() == ".xml") std::filesystem::remove(f.path());
        set("1099 Report Type", c.kind);
        set("1099 Report to Print", "Summary");
        // On failure, the export's own message is shown together with the last window message, if
        // any, since either may hold the reason.
        ASSERT_TRUE(processAndExport()) << result.message << (ui.messages.empty() ? "" : ui.messages.back().text);
        EXPECT_EQ(proposal.kind, FilingFileKind::Iris);
        EXPECT_EQ(proposal.path, dir / c.fileName);
        // The expected number of returns is counted straight from the database with the same
        // condition. For NEC, that is every row whose Box7 is neither null nor zero. The manifest
        // count and the CSV row count are both compared to it.
        const long long count = db::scalar(db, std::string("SELECT count(*) FROM Misc1099 WHERE ") + c.selects).asInt();

        // The XML: the independent check, then its counts and totals.
        const std::string xml = slurp(proposal.path);
        // The independent schema check returns a list of problems, so an empty vector means the
        // written XML passed it.
        EXPECT_EQ(irischeck::Problems(xml, c.form), std::vector<std::string>{});
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        pugi::xml_node root = doc.document_element();
        // The manifest count is text in the XML, so the database count is turned into a string
        // before comparing.
        EXPECT_EQ(std::string(root.child("IRTransmissionManifest").child_value("TotalRecipientFormCnt")),
                  std::to_string(count));
        EXPECT_EQ(std::string(root.child("IRTransmissionManifest").child_value("TaxYr")), "2026");
        pugi::xml_node header = root.child("IRSubmission1Grp").child("IRSubmission1Header");
        EXPECT_EQ(std::string(header.child_value("FormTypeCd")), c.form);
        // Each expected total comes from summaryCents over the same row condition, so the XML and
        // the database are compared in whole cents, not as floating values.
        for (const auto& [element, column] : c.totals) {
            const long long expected = summaryCents(column, c.selects);
            // The totals sit inside the first child of IRSubmission1FormTotals, so the element is
            // looked up one level below it.
            pugi::xml_node t = header.child("IRSubmission1FormTotals").first_child().child(element.c_str());
            // A total element that is absent is read as zero, so a box with no amounts may be left
            // out and still match a zero sum.
            EXPECT_EQ(t ? centsOf(t.child_value()) : 0, expected) << element;
        }

        // The CSV files: the template's columns, one row a return, the same sums.
        const auto files = csvFiles();
        // Exactly one CSV file is expected for each form in this test.
        ASSERT_EQ(files.size(), 1u);
        // The CSV name is the XML name with ".xml" (4 characters) dropped and "-portal-1.csv"
        // appended. For example, "IRIS-1099NEC-2026.xml" gives "IRIS-1099NEC-2026-portal-1.csv".
        EXPECT_EQ(files[0].filename().string(),
                  std::string(c.fileName).substr(0, std::string(c.fileName).size() - 4) + "-portal-1.csv");
        const std::string csv = slurp(files[0]);
        const auto rows = csvRows(csv);
        // The CSV holds one row per return, so its row count must equal the database count.
        EXPECT_EQ(static_cast<long long>(rows.size()), count);
        for (const auto& [column, box] : c.csvColumns) {
            long long sum = 0;
            // r.at(column) throws if a row lacks the template column, which fails the test rather
            // than summing a missing value as zero.
            for (const auto& r : rows) sum += centsOf(r.at(column));
            EXPECT_EQ(sum, summaryCents(box, c.selects)) << column;
        }
        // The form code is mapped to the year-rules enum. Any code other than 1099NEC or 1099MISC
        // falls through to Int.
        const auto form = std::string(c.form) == "1099NEC"    ? years::Form1099::Nec
                          : std::string(c.form) == "1099MISC" ? years::Form1099::Misc
                                                              : years::Form1099::Int;
        // IrisCsvProblems takes every CSV text of the transmission, the form, the tax year and the
        // number of returns expected across all of them.
        EXPECT_EQ(IrisCsvProblems({csv}, form, 2026, static_cast<std::size_t>(count)), std::vector<std::string>{});
        // The portal template check runs only for NEC and MISC; INT files are checked by
        // IrisCsvProblems alone.
        if (form != years::Form1099::Int) {
            EXPECT_EQ(portalcheck::Problems(csv, c.kind), std::vector<std::string>{});
        }
        // The main window shows what the files hold.
        EXPECT_NE(board->lblTotals.text.find("1099-" + std::string(c.kind).substr(5)), std::string::npos);
    }
}

TEST_F(IrisTest, ARecipientIsFiledByItsTinTypeNameAndAddress) {
    sampleVendors();
    set("Federal/State Filer", "Yes");
    // A state withholding amount is given to vendor 1, so the state group below has a value to
    // show.
    db::execSql(db, "UPDATE Misc1099 SET Box15 = 120.50 WHERE Id = 1");
    ASSERT_TRUE(processAndExport()) << result.message;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(slurp(proposal.path).c_str()));
    // Details are indexed by the recipient TIN text. A TIN appearing twice would keep only its
    // last detail.
    std::map<std::string, pugi::xml_node> byTin;
    for (pugi::xml_node d : doc.document_element().child("IRSubmission1Grp").child("IRSubmission1Detail").children())
        byTin[d.child("RecipientDetail").child_value("TIN")] = d;
    // An SSN: a person, by first and last name.
    pugi::xml_node dana = byTin.at("311875844");
    // A TIN filed as an individual's carries the name split into first and last name elements.
    EXPECT_STREQ(dana.child("RecipientDetail").child_value("TINSubmittedTypeCd"), "INDIVIDUAL_TIN");
    EXPECT_STREQ(dana.child("RecipientDetail").child("PersonName").child_value("PersonFirstNm"), "Dana");
    EXPECT_STREQ(dana.child("RecipientDetail").child("PersonName").child_value("PersonLastNm"), "Whitfield");
    // Amounts are written with exactly two decimals.
    EXPECT_STREQ(dana.child_value("NonemployeeCompensationAmt"), "19580.74");
    // State tax withheld in the state group, and the combined federal/state election.
    EXPECT_STREQ(dana.child_value("CFSFElectionStateCd"), "AL");
    EXPECT_STREQ(dana.child("StateLocalTaxGrp").child_value("StateAbbreviationCd"), "AL");
    // The state amount set above comes back formatted as "120.50".
    EXPECT_STREQ(dana.child("StateLocalTaxGrp").child("StateTaxGrp").child_value("StateTaxWithheldAmt"), "120.50");
    // An EIN: a business, its apostrophe kept.
    pugi::xml_node omalley = byTin.at("274410583");
    // A business TIN takes a single business name line instead of a person's name.
    EXPECT_STREQ(omalley.child("RecipientDetail").child_value("TINSubmittedTypeCd"), "BUSINESS_TIN");
    EXPECT_STREQ(omalley.child("RecipientDetail").child("BusinessName").child_value("BusinessNameLine1Txt"),
                 "O'Malley Plumbing");
    pugi::xml_node address = omalley.child("RecipientDetail").child("MailingAddressGrp").child("USAddress");
    EXPECT_STREQ(address.child_value("AddressLine1Txt"), "19 Canal Street");
    // The ZIP is compared as text, so a leading zero must survive the export.
    EXPECT_STREQ(address.child_value("ZIPCd"), "02903");
    // Backup withholding in the federal element.
    EXPECT_STREQ(byTin.at("523610937").child_value("FederalIncomeTaxWithheldAmt"), "500.00");
    // The issuer and the transmitter.
    pugi::xml_node header = doc.document_element().child("IRSubmission1Grp").child("IRSubmission1Header");
    // The issuer TIN is written as nine digits with no hyphen.
    EXPECT_STREQ(header.child("IssuerDetail").child_value("TIN"), "512345678");
    EXPECT_STREQ(header.child("IssuerDetail").child("BusinessName").child_value("BusinessNameLine1Txt"),
                 "Smith Sons Inc");  // folded as a loaded employer's name always was
    // The header's election indicator is "1" because Federal/State Filer was set to Yes.
    EXPECT_STREQ(header.child_value("CFSFElectionInd"), "1");
    pugi::xml_node manifest = doc.document_element().child("IRTransmissionManifest");
    EXPECT_STREQ(manifest.child("TransmitterGrp").child_value("TransmitterControlCd"), "12ABC");
    EXPECT_STREQ(manifest.child_value("SoftwareId"), "26TLS001");
    // Files with TINs are the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(proposal.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(csvFiles().at(0).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A payee's name prints as loaded, apostrophe, hyphen and letters kept; the
// files fold it only as far as their formats demand: IRIS takes the
// apostrophe and hyphen of a business name but only ASCII letters.
TEST_F(IrisTest, APayeeNamePrintsAsLoadedAndTheFilesHoldWhatTheirFormatTakes) {
    sampleVendors();
    // The name mixes an apostrophe, a hyphen and non-ASCII letters, and it is stored as both the
    // name and the first address line of vendor 5.
    const std::string loaded = "O'Malley-Ødegård Plumbing";
    db::execSql(db, "UPDATE Vendor SET Name = ?, Add1 = ? WHERE Id = 5", {loaded, loaded});
    // Reports are read from the source tree's templates folder so printing can load real report
    // templates.
    board->folders.ReportsDir = std::filesystem::path(TAXLOOM_SOURCE_DIR) / "templates";
    std::vector<std::string> printedNames;
    // The hook finds the Name column of the template used and records that column from every row
    // of the report query. The ASSERT_NE inside the lambda only leaves the lambda.
    InstallPrintingHooks(*board, [&](const report::ReportTemplate& r, const std::string&) {
        const auto& cols = r.columns();
        const auto name = std::find(cols.begin(), cols.end(), "Name");
        ASSERT_NE(name, cols.end());
        for (const auto& row : board->qReport.rows())
            printedNames.push_back(row.at(static_cast<std::size_t>(name - cols.begin())).asString());
    });
    // Both a form report and the summary report must print the name exactly as it was loaded.
    for (const char* toPrint : {"NEC Universal", "Summary"}) {
        SCOPED_TRACE(toPrint);
        set("1099 Report to Print", toPrint);
        printedNames.clear();
        board->btnProcessClick();
        ASSERT_TRUE(board->btnPrint.enabled);
        board->btnPrintClick();
        // At least one printed row must hold the unchanged name, non-ASCII letters included.
        EXPECT_NE(std::find(printedNames.begin(), printedNames.end(), loaded), printedNames.end());
    }

    ASSERT_TRUE(processAndExport()) << result.message;
    const std::string xml = slurp(proposal.path);
    EXPECT_EQ(irischeck::Problems(xml, "1099NEC"), std::vector<std::string>{});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    std::vector<std::string> businesses;
    for (pugi::xml_node d : doc.document_element().child("IRSubmission1Grp").child("IRSubmission1Detail").children())
        businesses.push_back(d.child("RecipientDetail").child("BusinessName").child_value("BusinessNameLine1Txt"));
    // In the XML the name is folded so that the non-ASCII letters become their plain ASCII
    // letters, while the apostrophe and hyphen stay. The CSV file holds the same folded text.
    EXPECT_NE(std::find(businesses.begin(), businesses.end(), "O'Malley-Odegard Plumbing"), businesses.end());
    const std::string csv = slurp(csvFiles().at(0));
    EXPECT_NE(csv.find("O'Malley-Odegard Plumbing"), std::string::npos);
    // The expected count is taken from the CSV's own rows, because this test checks names, not
    // counts.
    EXPECT_EQ(IrisCsvProblems({csv}, years::Form1099::Nec, 2026, csvRows(csv).size()), std::vector<std::string>{});
}

// ---- The portal's record limit ----------------------------------------------------

TEST_F(IrisTest, ManyReturnsAreSplitIntoAsManyCsvFilesAsThePortalNeeds) {
    // Each of the 530 payees gets a distinct nine-digit TIN, built from 10000 + id. Id 1 gives
    // "12-3410001".
    for (int id = 1; id <= 530; ++id) {
        vendor(id, "Payee " + std::to_string(id), "", "", "12-34" + std::to_string(10000 + id), "1 Main St", "Dover",
               "DE", "19901");
        // Each payee has one Box7 amount of 1000 + id and 25 cents, so id 1 gets 1001.25.
        amounts(id, {{7, std::to_string(1000 + id) + ".25"}});
    }
    ASSERT_TRUE(processAndExport()) << result.message;
    const auto files = csvFiles();
    // 530 returns fill two files of 250 and leave 30 for a third: 250 + 250 + 30 = 530.
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> texts;
    std::size_t rows = 0;
    long long sum = 0;
    for (const auto& f : files) {
        texts.push_back(slurp(f));
        const auto r = csvRows(texts.back());
        // No file may exceed the per-file limit used by the CSV writer.
        EXPECT_LE(r.size(), kIrisCsvReturnsPerFile);
        rows += r.size();
        for (const auto& row : r) sum += centsOf(row.at("Box 1 - Nonemployee Compensation"));
    }
    EXPECT_EQ(rows, 530u);
    // 250 a file from tax year 2025.
    EXPECT_EQ(csvRows(texts[0]).size(), 250u);
    EXPECT_EQ(csvRows(texts[2]).size(), 30u);
    // The condition "1" selects every Misc1099 row, so the three files together must carry the
    // full Box7 sum.
    EXPECT_EQ(sum, summaryCents("Box7", "1"));
    EXPECT_EQ(IrisCsvProblems(texts, years::Form1099::Nec, 2026, 530), std::vector<std::string>{});
    const std::string xml = slurp(proposal.path);
    EXPECT_EQ(irischeck::Problems(xml, "1099NEC"), std::vector<std::string>{});
}

// ---- Print, Process and Export ------------------------------------------------------

TEST_F(IrisTest, PrintingAsksForNoEfileIdentityAndExportNamesTheBoxMissing) {
    // Each case empties one e-file setting for a tax year and names the text the export refusal
    // must contain.
    struct Case {
        const char* year;
        const char* row;  // emptied
        const char* named;
    };
    const std::vector<Case> cases = {
        {"2026", "Transmitter TIN", "row \"Transmitter TIN\""},
        {"2026", "Transmitter Control Code", "row \"Transmitter Control Code\""},
        {"2026", "Contact Name", "row \"Contact Name\""},
        {"2026", "Contact Phone", "row \"Contact Phone\""},
        {"2026", "Contact E-mail", "row \"Contact E-mail\""},
        {"2026", "IRIS Schema Version", "row \"IRIS Schema Version\""},
        {"2026", "", "box \"Company\""},  // the Submitter window's Company
        {"2021", "Transmitter TIN", "row \"Transmitter TIN\""},
        {"2021", "Transmitter Control Code", "row \"Transmitter Control Code\""},
        {"2021", "Contact Name", "row \"Contact Name\""},
        {"2021", "", "box \"Company\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.year) + " " + c.row);
        // SetUp() is called again so each case starts from a fresh fixture, unaffected by the
        // setting emptied in the previous case.
        SetUp();
        sampleVendors();
        set("Tax Year", c.year);
        // An empty row name means the case empties the Company box of the Submitter window instead
        // of a settings row.
        if (*c.row) set(c.row, "");
        else board->submitter.SubmitterCompany = "";
        board->folders.ReportsDir = std::filesystem::path(TAXLOOM_SOURCE_DIR) / "templates";
        std::vector<std::string> printed;
        InstallPrintingHooks(
            *board, [&](const report::ReportTemplate&, const std::string& title) { printed.push_back(title); });
        ui.messages.clear();
        board->btnProcessClick();
        // Process must still enable Print with the setting missing, since printing needs no e-file
        // identity.
        ASSERT_TRUE(board->btnPrint.enabled) << (ui.messages.empty() ? "" : ui.messages.back().text);
        board->btnPrintClick();
        // A single printed title shows that the print went ahead.
        EXPECT_EQ(printed.size(), 1u);
        // result is reset so that the assertion below sees only this export's outcome.
        result = {};
        board->btnExportClick();
        EXPECT_FALSE(result.ok);
        ASSERT_FALSE(ui.messages.empty());
        // The refusal must name the row or box that is empty, quoted as the case gives it.
        EXPECT_NE(ui.messages.back().text.find(c.named), std::string::npos) << ui.messages.back().text;
        // Nothing was written, and Print still works.
        EXPECT_FALSE(std::filesystem::exists(proposal.path.empty() ? dir / "none" : proposal.path));
        EXPECT_TRUE(board->btnPrint.enabled);
    }
}

TEST_F(IrisTest, TheFormsOfAYearWithoutBoxNumbersDoNotPrintButItsSummaryAndFilesDo) {
    // The 2026 forms' boxes are in the year rules: all three print.
    EXPECT_EQ(Forms1099PrintRefusal("A", "2026", "1099"), "");
    EXPECT_EQ(Forms1099PrintRefusal("NE", "2026", "1099"), "");
    EXPECT_EQ(Forms1099PrintRefusal("6", "2026", "1099"), "");
    EXPECT_EQ(Forms1099PrintRefusal("A", "2025", "1099"), "");
    // A later year's revised forms are not: they would print another year's boxes.
    EXPECT_EQ(Forms1099PrintRefusal("A", "2027", "Sum1099"), "");
    EXPECT_NE(Forms1099PrintRefusal("A", "2027", "1099").find("Form 1099-MISC are not in this program's year rules"),
              std::string::npos);
    EXPECT_EQ(years::PaymentLabel(years::Payment::NonemployeeCompensation, 2026),
              "Nonemployee compensation (1099-NEC box 1a)");
    // The year range is written as first and last year, here 2021 to 2026.
    EXPECT_EQ(years::YearsText(years::Form1099Years()), "2021 to 2026");
    // 2026 is the first year the year rules file through IRIS.
    EXPECT_EQ(years::FirstIrisYear(), 2026);
}

// ---- Refusals and files ------------------------------------------------------------

TEST_F(IrisTest, AReturnThatCannotBeFiledIsRefusedNamingItsPayee) {
    struct Case {
        const char* what;
        const char* sql;
        const char* reason;
    };
    // Each case breaks one otherwise fileable return and gives part of the refusal text, which
    // names the payee and its vendor id.
    const std::vector<Case> cases = {
        {"negative", "UPDATE Misc1099 SET Box4 = -5 WHERE Id = 1",
         "payee \"Payee\" (vendor 1) has a negative amount of Federal income tax withheld"},
        {"a fraction of a cent", "UPDATE Misc1099 SET Box7 = 700.005 WHERE Id = 1",
         "payee \"Payee\" (vendor 1) has Nonemployee compensation of 700.0050, which is not a whole number of cents"},
        {"a TIN of eight digits", "UPDATE Vendor SET TaxId = '12-345678' WHERE Id = 1",
         "The TIN of payee \"Payee\" (vendor 1) \"12-345678\" does not have nine digits"},
        {"no ZIP code", "UPDATE Vendor SET Zip = '' WHERE Id = 1", "ZIP code \"\" is not of five or nine digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A single valid payee with 700 in box 7 is the return each case then spoils.
        vendor(1, "Payee", "", "", "11-1111111", "1 St", "Dover", "DE", "19901");
        amounts(1, {{7, "700"}});
        db::execSql(db, c.sql);
        ui.messages.clear();
        board->btnProcessClick();
        // A refused return disables both Export and Print, so nothing can be filed or printed from
        // bad data.
        EXPECT_FALSE(board->btnExport.enabled);
        EXPECT_FALSE(board->btnPrint.enabled);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_NE(ui.messages.back().text.find(c.reason), std::string::npos) << ui.messages.back().text;
    }
}

TEST_F(IrisTest, NoCsvFileIsReplacedThatTheWindowDidNotAskAbout) {
    sampleVendors();
    // A CSV of that name, without its XML: another transmission's.
    const auto stray = dir / "IRIS-1099NEC-2026-portal-1.csv";
    { std::ofstream(stray) << "keep me"; }
    // The export is refused rather than overwrite a CSV it was not asked about.
    EXPECT_FALSE(processAndExport());
    EXPECT_NE(result.message.find("already exists and belongs to no transmission being replaced"), std::string::npos);
    EXPECT_EQ(slurp(stray), "keep me");
    // Nothing is written at all, not even the XML, when any CSV would collide.
    EXPECT_FALSE(std::filesystem::exists(dir / "IRIS-1099NEC-2026.xml"));
    std::filesystem::remove(stray);
    // Written, then built again over itself (the window asked about the XML).
    ASSERT_TRUE(processAndExport()) << result.message;
    ASSERT_TRUE(processAndExport()) << result.message;
    // Once the stray is removed and the set written, the same name holds the new export's output.
    EXPECT_NE(slurp(stray), "keep me");
    // A file of an earlier, larger set would be uploaded by mistake.
    { std::ofstream(dir / "IRIS-1099NEC-2026-portal-2.csv") << "old returns"; }
    EXPECT_FALSE(processAndExport());
    EXPECT_NE(result.message.find("of an earlier, larger transmission"), std::string::npos);
}

// ---- The checks find what is wrong ----------------------------------------------------

TEST_F(IrisTest, BothChecksRefuseATransmissionOutOfOrderOrOfWrongTypes) {
    sampleVendors();
    ASSERT_TRUE(processAndExport()) << result.message;
    const std::string good = slurp(proposal.path);
    // The writer's own check must pass the unchanged file, so each case below fails for its one
    // edit alone.
    ASSERT_TRUE(IrisXmlProblems(good, years::Form1099::Nec, 2026).empty());
    struct Case {
        const char* what;
        std::string from, to;
    };
    auto swapFirst = [&](const std::string& a, const std::string& b) {
        // <a>..</a> and the <b>..</b> after it change places in the first detail holding both.
        std::string x = good;
        const auto pa = x.find("<" + a + ">");
        // The end offset adds a.size() + 3 for the characters of "</", the name and ">", so the
        // span ends just after the closing tag.
        const auto ea = x.find("</" + a + ">", pa) + a.size() + 3;
        const auto pb = x.find("<" + b + ">", ea);
        const auto eb = x.find("</" + b + ">", pb) + b.size() + 3;
        const std::string sa = x.substr(pa, ea - pa), sb = x.substr(pb, eb - pb);
        // The later element is replaced first, so the earlier offsets pa and ea still point at the
        // same text when the first element is replaced.
        x.replace(pb, eb - pb, sa);
        x.replace(pa, ea - pa, sb);
        return x;
    };
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string x = good;
        // Only the first occurrence of the text is replaced.
        x.replace(x.find(from), from.size(), to);
        return x;
    };
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"manifest order", swapFirst("TaxYr", "PriorYearDataInd")},
        {"recipient order", swapFirst("TIN", "TINSubmittedTypeCd")},
        {"a TIN of letters", replace("<TIN>311875844</TIN>", "<TIN>31187584X</TIN>")},
        {"an amount with three decimals", replace("19580.74", "19580.745")},
        {"a count that is not the details'", replace("<TotalRecipientFormCnt>5<", "<TotalRecipientFormCnt>6<")},
        {"a total that is not the details' sum",
         replace("<NonemployeeCompensationAmt>101463.66<", "<NonemployeeCompensationAmt>101463.67<")},
        {"a detail without its record id", replace("<RecordId>2</RecordId>", "")},
    };
    for (const auto& [what, xml] : broken) {
        SCOPED_TRACE(what);
        // Each edited text must really differ from the good one; otherwise a passing check would
        // prove nothing.
        ASSERT_NE(xml, good);
        EXPECT_FALSE(IrisXmlProblems(xml, years::Form1099::Nec, 2026).empty());
        // Both the writer's check and the independent check must report the same broken
        // transmission.
        EXPECT_FALSE(irischeck::Problems(xml, "1099NEC").empty());
    }
}

}  // namespace
}  // namespace taxloom::testing
