// QuickBooks as offices run it: a host of another country's edition, a
// company without its payroll service, a company answer without legal
// address or EIN, a session without the personal-data permission, and the
// lists of another employer. Each ends in words a clerk can act on, and a
// refusal leaves the data of the last load as it was.
#include "ImportFixture.h"

#include "datastore/Housekeeping.h"
#include "editing/DataExport.h"
#include "platform/db/Delimited.h"
#include "platform/shell/Trash.h"

namespace taxloom::testing {
namespace {

using import::LoadQBOutcome;
using qbfc::ScriptedProcessor;
namespace hr = qbfc::hr;

class OfficeCasesTest : public ImportTest {
protected:
    // A completed first load, then the tables as they stood.
    void loadOnce() {
        options.load1099 = true;
        ASSERT_TRUE(run().completed()) << logText();
        restoreLists();
        snapshot = tablesText();
        freshProcessor();
    }
    void restoreLists() {
        for (const char* list : {"items.csv", "1099.csv"})
            fs::copy_file(importDataDir() / list, dir / list, fs::copy_options::overwrite_existing);
    }
    void expectNothingChanged() {
        EXPECT_EQ(tablesText(), snapshot);
        EXPECT_TRUE(fs::exists(options.itemListPath));
        EXPECT_TRUE(fs::exists(options.summary1099Path));
        EXPECT_FALSE(ui.busy);
    }
    // The company file with `from` replaced by `to` (each occurrence).
    void editCompanyFile(const std::string& from, const std::string& to) {
        std::string xml = readAll(dir / "company.qbxml");
        ASSERT_NE(xml.find(from), std::string::npos) << from;
        for (auto at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
            xml.replace(at, from.size(), to);
        writeFile(dir / "company.qbxml", xml);
    }
    bool messageHas(const std::string& part) const {
        for (const auto& m : ui.messages)
            if (m.text.find(part) != std::string::npos) return true;
        return false;
    }
    std::string messagesText() const {
        std::string s;
        for (const auto& m : ui.messages) s += m.text + "\n";
        return s;
    }
    std::string snapshot;
};

std::string hostRet(const std::string& product, const std::string& country, const std::vector<std::string>& versions) {
    std::string h = "<HostRet><ProductName>" + product +
                    "</ProductName><MajorVersion>22</MajorVersion>"
                    "<MinorVersion>0</MinorVersion>";
    if (!country.empty()) h += "<Country>" + country + "</Country>";
    for (const auto& v : versions) h += "<SupportedQBXMLVersion>" + v + "</SupportedQBXMLVersion>";
    return h + "</HostRet>";
}

// Hosts of QuickBooks 2006 to 2023, US, Canadian and UK: a US host loads in
// its own version; another edition is refused before anything is written,
// named with its product and country, whether it answers the first
// question itself (newer editions list the US versions too) or only when
// asked in its own edition's versions.
TEST_F(OfficeCasesTest, ATableOfHostsLoadsTheUSEditionAndRefusesTheOthersInWords) {
    loadOnce();
    struct Host {
        std::string name;
        std::string ret;
        bool refusesFirstQuestion;  // answers only in its own edition's versions
        std::string message;        // empty: loads
        std::string askedIn;        // the version of the question it answered
    };
    const std::vector<Host> hosts = {
        {"US Pro 2006", hostRet("QuickBooks Pro 2006", "US", {"1.0", "2.0", "3.0", "4.0", "4.1", "5.0"}), false, "",
         "1.0"},
        {"US Pro 2014", hostRet("QuickBooks Pro 2014", "US", {"1.0", "11.0", "12.0", "13.0"}), false, "", "1.0"},
        {"US Enterprise 2023", hostRet("QuickBooks Enterprise 23.0", "US", {"1.0", "14.0", "15.0", "16.0"}), false, "",
         "1.0"},
        {"Canada 2012", hostRet("QuickBooks Premier Edition 2012", "CA", {"CA2.0", "CA3.0", "1.0", "11.0", "12.0"}),
         false, "QuickBooks Premier Edition 2012 (Canada) keeps Canadian payroll; Taxloom files US payroll taxes.",
         "1.0"},
        {"UK 2012", hostRet("QuickBooks Pro 2012", "UK", {"UK3.0", "1.0", "11.0"}), false,
         "QuickBooks Pro 2012 (United Kingdom) keeps UK payroll; Taxloom files US payroll taxes.", "1.0"},
        {"Canada without Country", hostRet("QuickBooks Pro 2008", "", {"CA2.0", "CA3.0"}), false,
         "QuickBooks Pro 2008 (Canada) keeps Canadian payroll", "1.0"},
        {"old Canada", hostRet("QuickBooks Pro 2005", "CA", {"CA2.0", "CA3.0"}), true,
         "QuickBooks Pro 2005 (Canada) keeps Canadian payroll; Taxloom files US payroll taxes. It answers in qbXML "
         "CA2.0, CA3.0.",
         "CA2.0"},
        {"old UK", hostRet("QuickBooks Pro 2006", "UK", {"UK2.0", "UK3.0"}), true,
         "QuickBooks Pro 2006 (United Kingdom) keeps UK payroll; Taxloom files US payroll taxes. It answers in qbXML "
         "UK2.0, UK3.0.",
         "UK2.0"},
    };
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.name);
        restoreLists();
        freshProcessor();
        ui.messages.clear();
        const std::string good = readAll(dir / "company.qbxml");
        if (h.refusesFirstQuestion) {
            // The company file of an edition that lists only its own
            // versions, its answers in the last of them: the US question is
            // refused, and so is the other edition's.
            std::string xml = good;
            const std::string last = h.ret.substr(h.ret.rfind("<SupportedQBXMLVersion>") + 23, 5);
            xml.replace(xml.find("<?qbxml version=\"15.0\"?>"), 24, "<?qbxml version=\"" + last + "\"?>");
            const auto from = xml.find("<HostRet>");
            const auto to = xml.find("</HostRet>") + 10;
            xml.replace(from, to - from, h.ret);
            writeFile(dir / "company.qbxml", xml);
            freshProcessor();
        } else {
            processor->setResponse("HostQueryRq", h.ret);
        }
        const auto result = run();
        writeFile(dir / "company.qbxml", good);
        bool asked = false;
        for (const auto& rq : processor->requests())
            if (rq.find("<?qbxml version=\"" + h.askedIn + "\"?>") != std::string::npos &&
                rq.find("HostQueryRq") != std::string::npos)
                asked = true;
        EXPECT_TRUE(asked) << h.askedIn;
        if (h.message.empty()) {
            EXPECT_EQ(result.outcome, LoadQBOutcome::Loaded) << logText();
            continue;
        }
        EXPECT_EQ(result.outcome, LoadQBOutcome::Stopped) << logText();
        EXPECT_TRUE(messageHas(h.message)) << messagesText();
        EXPECT_TRUE(logHasPrefix(h.message.substr(0, 30))) << logText();
        // Only host questions were asked: no data request.
        for (const auto& rq : processor->requests()) EXPECT_EQ(rq.find("CompanyQueryRq"), std::string::npos);
        expectNothingChanged();
    }
}

TEST_F(OfficeCasesTest, AHostThatAnswersNoVersionIsNamedWithTheVersionsAsked) {
    loadOnce();
    processor->failCall(ScriptedProcessor::kProcessRequest, hr::kUnsupportedQbxmlVersion);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_EQ(processor->count(ScriptedProcessor::kProcessRequest), 5);
    EXPECT_TRUE(messageHas("qbXML 1.0, CA2.0, CA3.0, UK2.0, UK3.0")) << messagesText();
    EXPECT_TRUE(messageHas("0x8004030A")) << messagesText();
    EXPECT_FALSE(logHasPrefix("This version of qbXML is not currently supported")) << logText();
    EXPECT_EQ(processor->count(ScriptedProcessor::kEndSession), 1);
    EXPECT_EQ(processor->count(ScriptedProcessor::kCloseConnection), 1);
    expectNothingChanged();
}

// A Canadian company data file, its answers in its own edition's version:
// the processor refuses the US question and answers the Canadian one.
TEST_F(OfficeCasesTest, ACanadianCompanyFileIsRefusedBeforeItsSinsBecomeSsns) {
    loadOnce();
    std::string xml = readAll(dir / "company.qbxml");
    xml.replace(xml.find("<?qbxml version=\"15.0\"?>"), 24, "<?qbxml version=\"CA3.0\"?>");
    const auto from = xml.find("<Country>US</Country>");
    const auto to = xml.find("</HostRet>");
    xml.replace(from, to - from,
                "<Country>CA</Country><SupportedQBXMLVersion>CA2.0</SupportedQBXMLVersion>"
                "<SupportedQBXMLVersion>CA3.0</SupportedQBXMLVersion>");
    xml.replace(xml.find("<SSN>123-45-6789</SSN>"), 22, "<SSN>046 454 286</SSN>");
    writeFile(dir / "company.qbxml", xml);
    freshProcessor();
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped) << logText();
    EXPECT_TRUE(
        messageHas("QuickBooks Enterprise Solutions 21.0 (Canada) keeps Canadian payroll; Taxloom files US "
                   "payroll taxes."))
        << messagesText() << logText();
    expectNothingChanged();
}

TEST_F(OfficeCasesTest, ACompanyWithoutPayrollServicePointsToTheLargeFileRoute) {
    loadOnce();
    processor->setStatus("PayrollDetailReportQueryRq", 3250, "Error",
                         "This feature is not enabled or not available in this version of QuickBooks.");
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_FALSE(logHas("Error connecting to QuickBooks")) << logText();
    EXPECT_TRUE(logHasPrefix("QuickBooks gives no payroll reports for this company file (status 3250)")) << logText();
    EXPECT_TRUE(messageHas("no QuickBooks payroll service")) << messagesText();
    EXPECT_TRUE(messageHas("\"Large File\" ticked")) << messagesText();
    EXPECT_TRUE(messageHas("This feature is not enabled")) << messagesText();
    expectNothingChanged();
}

// Every failure line names its step: the company file refused while the
// session begins, QuickBooks not running while the connection opens.
TEST_F(OfficeCasesTest, EveryRefusalNamesItsStep) {
    for (const auto& [call, code] : {std::pair{ScriptedProcessor::kOpenConnection, hr::kQuickBooksNotRunning},
                                     {ScriptedProcessor::kBeginSession, hr::kCompanyFileNotOpened}}) {
        SCOPED_TRACE(call);
        freshProcessor();
        processor->failCall(call, code);
        const auto result = run();
        EXPECT_EQ(result.outcome, LoadQBOutcome::Failed);
        EXPECT_EQ(result.step, "session");
        for (const auto& l : logLines) EXPECT_EQ(l.find("ERROR:  - "), std::string::npos) << l;
        EXPECT_TRUE(logText().find("ERROR: session - ") != std::string::npos) << logText();
    }
}

TEST_F(OfficeCasesTest, ACompanyWithoutLegalAddressOrEinKeepsWhatItHasAndSaysWhatIsMissing) {
    std::string xml = readAll(dir / "company.qbxml");
    const auto from = xml.find("<LegalAddress>");
    const auto to = xml.find("</LegalAddress>") + std::string("</LegalAddress>").size();
    xml.erase(from, to - from);
    xml.replace(xml.find("<EIN>12-3456789</EIN>"), 21, "");
    writeFile(dir / "company.qbxml", xml);
    ASSERT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();
    EXPECT_EQ(value("SELECT sCompanyName FROM Company").asString(), "Harbor & Sons, Inc.");
    EXPECT_EQ(value("SELECT sLegalName FROM Company").asString(), "Harbor and Sons Incorporated");
    EXPECT_EQ(value("SELECT sPhone FROM Company").asString(), "212-555-0100");
    EXPECT_TRUE(
        logHasPrefix("QuickBooks gave the company without its legal address and federal EIN: what it gave "
                     "was kept. Enter the missing employer facts in the Employer window (Edit menu, "
                     "Employer)"))
        << logText();
    EXPECT_TRUE(messageHas("Edit menu, Employer")) << messagesText();
}

// A session without the personal-data permission: QuickBooks gives no SSN,
// or a masked one. The load names those employees and the permission.
TEST_F(OfficeCasesTest, EmployeesWithoutANineDigitSsnAreNamedAfterTheLoad) {
    editCompanyFile("<SSN>123-45-6789</SSN>", "<SSN>XXX-XX-6789</SSN>");
    editCompanyFile("<SSN>444-55-6666</SSN>", "");
    ASSERT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();
    EXPECT_TRUE(
        logHasPrefix("2 employees have no nine-digit Social Security number from QuickBooks: \"Ana O'Neil\" "
                     "(\"XXX-XX-6789\"), \"Dan Eve\" (no SSN). Every filing file refuses an employee without "
                     "one."))
        << logText();
    EXPECT_TRUE(messageHas("allow Taxloom to access personal data")) << messagesText();
    EXPECT_FALSE(logHas(import::kNothingUnmatchedLine));
}

// Lists whose header rows name their company: another company's are
// refused naming both; the lists stay where they are.
TEST_F(OfficeCasesTest, AListOfAnotherCompanyNamedInItsHeaderIsRefused) {
    loadOnce();
    const std::string items = readAll(dir / "items.csv");
    writeFile(dir / "items.csv", "Red Maple Nursery\r\nPayroll Item Listing\r\n\r\n" + items);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_TRUE(
        messageHas("The Payroll Item Listing items.csv is of \"Red Maple Nursery\", but the company file open "
                   "in QuickBooks is \"Harbor & Sons, Inc.\""))
        << messagesText();
    EXPECT_EQ(tablesText(), snapshot);
    EXPECT_EQ(readAll(dir / "items.csv"), "Red Maple Nursery\r\nPayroll Item Listing\r\n\r\n" + items);

    // The same list headed by this company's name (as QuickBooks writes it,
    // with the time and basis beside it) loads.
    writeFile(dir / "items.csv", "10:15 AM,,HARBOR & SONS INC\r\n,,Payroll Item Listing\r\n" + items);
    restoreLists();
    writeFile(dir / "items.csv", "10:15 AM,,HARBOR & SONS INC\r\n,,Payroll Item Listing\r\n" + items);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();

    restoreLists();
    const std::string summary = readAll(dir / "1099.csv");
    writeFile(dir / "1099.csv", "Red Maple Nursery\r\n1099 Summary\r\nJanuary through December 2021\r\n" + summary);
    snapshot = tablesText();
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_TRUE(messageHas("The 1099 Summary 1099.csv is of \"Red Maple Nursery\"")) << messagesText();
    EXPECT_EQ(tablesText(), snapshot);
}

// Lists that name no company: what tells another employer is named in a
// question before anything is kept. No leaves the data and the lists as
// they were; Yes loads and moves the lists to the trash.
TEST_F(OfficeCasesTest, ListsThatLookLikeAnotherEmployersAreQuestionedBeforeTheyAreKept) {
    loadOnce();  // Harbor & Sons, its NY account 4 and CO account 6
    editCompanyFile("<CompanyName>Harbor &amp; Sons, Inc.</CompanyName>", "<CompanyName>Silver Creek</CompanyName>");
    editCompanyFile("<LegalCompanyName>Harbor and Sons Incorporated</LegalCompanyName>",
                    "<LegalCompanyName>Silver Creek LLC</LegalCompanyName>");
    freshProcessor();
    ui.answers = {true, false};  // replace the loaded data: Yes; load these lists: No
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped) << logText();
    ASSERT_FALSE(ui.questions.empty());
    const std::string& q = ui.questions.back();
    EXPECT_NE(q.find("\"Silver Creek\", the company file open in QuickBooks"), std::string::npos) << q;
    EXPECT_NE(q.find("unemployment account numbers NY 4, CO 6, which are those of Harbor & Sons, Inc., the employer "
                     "loaded before"),
              std::string::npos)
        << q;
    EXPECT_NE(q.find("\"Unknown Payee\""), std::string::npos) << q;
    EXPECT_TRUE(logHas("Nothing was loaded: the lists may be of another employer.")) << logText();
    expectNothingChanged();

    // Yes: the load completes and the lists go to the trash.
    ui.answers = {true, true};
    const auto result = run();
    EXPECT_EQ(result.outcome, LoadQBOutcome::Loaded) << logText();
    EXPECT_EQ(result.trashed.size(), 2u);
    EXPECT_EQ(value("SELECT sCompanyName FROM Company").asString(), "Silver Creek");
}

// The same employer loaded again asks nothing about its own account numbers.
TEST_F(OfficeCasesTest, TheSameEmployerLoadedAgainIsNotQuestioned) {
    std::string summary = readAll(dir / "1099.csv");
    summary.replace(summary.find("Unknown Payee,50.00,,50.00\r\n"), 28, "");
    summary.replace(summary.find("TOTAL,650.00,\"2,150.50\",\"2,800.50\""), 34,
                    "TOTAL,600.00,\"2,150.50\",\"2,750.50\"");
    writeFile(dir / "1099.csv", summary);
    options.load1099 = true;
    ASSERT_TRUE(run().completed()) << logText();
    restoreLists();
    writeFile(dir / "1099.csv", summary);
    freshProcessor();
    const auto before = ui.questions.size();
    ASSERT_TRUE(run().completed()) << logText();
    for (std::size_t i = before; i < ui.questions.size(); ++i)
        EXPECT_EQ(ui.questions[i].find("do not all look like"), std::string::npos) << ui.questions[i];
}

// Export Data's W-2 file holds the W-2 year of every employee: before any
// W-2 Process, or after a quarter's Process left the tables with one
// state's employees, the year is built for the export and undone; a box 14
// of several lines stays one field of one line.
TEST_F(OfficeCasesTest, TheW2ExportBuildsTheYearFirstAndKeepsEachRowOnOneLine) {
    ASSERT_TRUE(run().completed()) << logText();
    const fs::path file = dir / "w2.csv";
    auto names = [&] {
        std::vector<std::string> out;
        const auto recs = db::parseDelimited(readAll(file), ',');
        for (std::size_t i = 1; i < recs.size(); ++i) out.push_back(recs[i].at(2).value_or(""));
        return out;
    };
    ExportOutcome out = CreateExportFile(*board, ExportKind::W2, ExportSort::LastFirst, "", file, ",");
    ASSERT_TRUE(out.written) << out.message;
    const std::vector<std::string> year = names();
    EXPECT_EQ(year, (std::vector<std::string>{"Ben Q Cole", "Dan Eve", "Ana O'Neil"}));
    EXPECT_EQ(count("[W2-RW]"), 0);  // the build is undone

    // What a quarter's Process of Colorado leaves: one employee, and a box
    // 14 of two lines.
    const auto ben = value("SELECT nKey FROM Employee WHERE sName = 'Ben Cole'").asInt();
    db::execSql(db, "INSERT INTO [W2-RW] (LoadType, EmpKey, FedWages, Box14) VALUES ('E', ?, 1000, ?)",
                {ben, std::string("UNION 12.00\r\nSDI 4.00")});
    out = CreateExportFile(*board, ExportKind::W2, ExportSort::LastFirst, "", file, ",");
    ASSERT_TRUE(out.written);
    EXPECT_EQ(names(), year);
    EXPECT_EQ(count("[W2-RW]"), 1);

    // Without payroll lines of the year the tables are exported as they
    // stand, each field on its line.
    db::execSql(db, "DELETE FROM QBPayroll");
    out = CreateExportFile(*board, ExportKind::W2, ExportSort::LastFirst, "", file, ",");
    ASSERT_TRUE(out.written);
    const std::string text = readAll(file);
    EXPECT_NE(text.find("UNION 12.00; SDI 4.00"), std::string::npos) << text;
    std::size_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << text;
}

}  // namespace
}  // namespace taxloom::testing
