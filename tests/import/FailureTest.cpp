// Stops, refusals and failures: each writes its own line, ends the session
// as far as it was opened, and leaves the data of the last load as it was.
#include "ImportFixture.h"

#include <sqlite3.h>

#include <string_view>

#include "datastore/Housekeeping.h"
#include "import/ImportErrors.h"
#include "mainwindow/HelpPages.h"

namespace taxloom::testing {
namespace {

using import::LoadQBOutcome;
using qbfc::ScriptedProcessor;
namespace hr = qbfc::hr;

class FailureTest : public ImportTest {
protected:
    // A completed first load, then the tables and flags as they stood.
    void loadOnce() {
        options.load1099 = true;
        ASSERT_TRUE(run().completed()) << logText();
        fs::copy_file(importDataDir() / "items.csv", options.itemListPath);
        fs::copy_file(importDataDir() / "1099.csv", options.summary1099Path);
        SetArchiveFlag(true, board->iniPath(), board->ArchiveMode);
        board->W2Processed = true;
        snapshot = tablesText();
        freshProcessor();
    }
    void expectNothingChanged() {
        EXPECT_EQ(tablesText(), snapshot);
        EXPECT_TRUE(board->ArchiveMode);
        EXPECT_EQ(IniFile(board->iniPath()).readString("General", "Archive", ""), "1");
        EXPECT_TRUE(board->W2Processed);
        EXPECT_EQ(readAll(options.itemListPath), readAll(importDataDir() / "items.csv"));
        EXPECT_EQ(readAll(options.summary1099Path), readAll(importDataDir() / "1099.csv"));
        EXPECT_FALSE(ui.busy);
    }
    std::string support() const { return HelpPageAddress(HelpPage::Support, board->folders.AppPath); }
    std::string snapshot;
};

TEST(ImportErrorTexts, EveryResultCodeHasItsLineWithTheStepName) {
    const std::string page = "PAGE";
    struct Case {
        std::uint32_t code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {0x80040416, "QuickBooks is not running. Start QuickBooks! ERROR: step"},
        {0x80040408, "QuickBooks is not running. Start QuickBooks! ERROR: step"},
        {0x80040417, "The QuickBooks file is not open. Open the file! ERROR: step"},
        {0x80040418, "First time accessing QuickBooks file. Log in as Admin to allow access! ERROR: step"},
        {0x80040424, "QuickBooks did not finish initialization. Try again later. ERROR: step"},
        {0x8004030A, "This version of qbXML is not currently supported. ERROR: step"},
        {0x8004041C, "An internal QuickBooks error occured while accessing the data. ERROR: step"},
        {0x80040403,
         "The company data file could not be read; the reason below names the fault and where it is. Save the file "
         "again from QuickBooks. ERROR: step"},
        {0x8004041A, "Error - Taxloom does not have permission to access this file! ERROR: step"},
        {0x8004041B, "Unable to lock necessary data. Try again later. ERROR: step"},
        {0x8004040E, "Not enough memory to finish process. See PAGE for details. ERROR: step"},
        {0x8004040C, "There was a problem starting the session. Install the SDK. ERROR: step"},
        {0x80040407, "It appears the QuickBooks installation is incomplete. Install the SDK. ERROR: step"},
        {0x80040438,
         "It appears that multiple company files are open. Only one company can be open at a time. ERROR: step"},
        {0x80040400, "There was a data load error. See PAGE for details. ERROR: QB -2147220480-step"},
        {0x80040402, "There was a data load error. See PAGE for details. ERROR: QB -2147220478-step"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import::QBComErrorText(static_cast<std::int32_t>(c.code), "step", page), c.line)
            << std::hex << c.code;

    EXPECT_EQ(import::QBDatabaseErrorText(11949, "payroll", page),
              "There was an error loading the data. Make sure, in QuickBooks, that Taxloom has access to Personal "
              "Data. See PAGE for details. ERROR: payroll");
    EXPECT_EQ(import::QBDatabaseErrorText(2067, "match", page),
              "There was a database error. See PAGE for details. ERROR: TL-2067-match");
    EXPECT_EQ(import::GenericErrorText("items"),
              "There was an ERROR loading the data. Error: items Contact Corvell tech support.");
}

TEST(ImportErrorTexts, VersionCheckRefusesOnlyWholeNumbersAboveTheMaximum) {
    struct Case {
        std::string major;
        bool supported;
    };
    for (const auto& c : std::vector<Case>{{"32", true},
                                           {"33", false},
                                           {"31", true},
                                           {"100", false},
                                           {" 33", false},
                                           {"33.0", true},
                                           {"R33", true},
                                           {"", true},
                                           {"-1", true}})
        EXPECT_EQ(import::QBVersionSupported(c.major, 32), c.supported) << "'" << c.major << "'";
}

TEST_F(FailureTest, Version33IsRefusedAfterTheResetAndChangesNothing) {
    loadOnce();
    processor->setResponse("HostQueryRq",
                           "<HostRet><ProductName>QuickBooks Pro 2023</ProductName><MajorVersion>33</MajorVersion>"
                           "<MinorVersion>0</MinorVersion></HostRet>");
    ASSERT_EQ(run().outcome, LoadQBOutcome::Stopped);
    std::vector<std::string> tail(logLines.end() - 5, logLines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Product Name: QuickBooks Pro 2023", "Major Version: 33", "Minor Version: 0",
                        "The version of QuickBooks you are using is not supported", import::kRolledBackLine}));
    EXPECT_TRUE(ui.hasMessage("You will need to upgrade Taxloom to use this version of QuickBooks."));
    EXPECT_EQ(processor->count(ScriptedProcessor::kEndSession), 1);
    EXPECT_EQ(processor->count(ScriptedProcessor::kCloseConnection), 1);
    EXPECT_EQ(processor->requests().size(), 1u);  // no data request
    expectNothingChanged();
    // The main window's report controls were hidden by the reset.
    EXPECT_FALSE(board->btnProcess.visible);
    EXPECT_FALSE(board->veRpt.visible);
}

TEST_F(FailureTest, Version32Passes) {
    processor->setResponse("HostQueryRq",
                           "<HostRet><ProductName>QuickBooks Pro 2022</ProductName><MajorVersion>32</MajorVersion>"
                           "<MinorVersion>0</MinorVersion></HostRet>");
    EXPECT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();
}

// A host that lists the qbXML versions it supports is judged by that list:
// the host question goes in the first version, which every QuickBooks
// answers, and the data request in the highest listed version that has
// every query the run sends (iterators, qbXML 5.0), at most the newest the
// import knows. One that lists none of them is refused, naming what it
// lists.
TEST_F(FailureTest, TheSupportedQbxmlVersionsDecideNotTheMajorVersion) {
    loadOnce();
    processor->setResponse("HostQueryRq",
                           "<HostRet><ProductName>QuickBooks Pro 2004</ProductName><MajorVersion>14</MajorVersion>"
                           "<MinorVersion>0</MinorVersion><SupportedQBXMLVersion>1.0</SupportedQBXMLVersion>"
                           "<SupportedQBXMLVersion>2.0</SupportedQBXMLVersion><SupportedQBXMLVersion>3.0"
                           "</SupportedQBXMLVersion><SupportedQBXMLVersion>4.0</SupportedQBXMLVersion></HostRet>");
    ASSERT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_TRUE(logHas("The version of QuickBooks you are using is not supported"));
    EXPECT_TRUE(
        ui.hasMessage("QuickBooks Pro 2004 supports qbXML 1.0, 2.0, 3.0, 4.0 but not any of qbXML 5.0 to 15.0, which "
                      "Taxloom uses. Update QuickBooks to a release that supports qbXML 5.0 or later."))
        << logText();
    ASSERT_EQ(processor->requests().size(), 1u);  // no data request
    EXPECT_NE(processor->requests()[0].find("<?qbxml version=\"1.0\"?>"), std::string::npos);
    expectNothingChanged();

    struct Case {
        std::vector<std::string> listed;
        std::string asked;
    };
    for (const Case& c : std::vector<Case>{{{"1.0", "11.0", "12.0", "13.0"}, "13.0"},  // QuickBooks 2014
                                           {{"1.0", "5.0", "11.0"}, "11.0"},           // QuickBooks 2012
                                           {{"CA3.0", "14.0", "15.0", "16.0"}, "15.0"}}) {
        SCOPED_TRACE(c.asked);
        std::string host =
            "<HostRet><ProductName>QuickBooks</ProductName><MajorVersion>24</MajorVersion>"
            "<MinorVersion>0</MinorVersion>";
        for (const auto& v : c.listed) host += "<SupportedQBXMLVersion>" + v + "</SupportedQBXMLVersion>";
        processor->setResponse("HostQueryRq", host + "</HostRet>");
        for (const char* list : {"items.csv", "1099.csv"})
            fs::copy_file(importDataDir() / list, dir / list, fs::copy_options::overwrite_existing);
        const auto before = processor->requests().size();
        ASSERT_EQ(run().outcome, LoadQBOutcome::Loaded) << logText();
        ASSERT_EQ(processor->requests().size(), before + 2);
        EXPECT_NE(processor->requests()[before].find("<?qbxml version=\"1.0\"?>"), std::string::npos);
        EXPECT_NE(processor->requests()[before + 1].find("<?qbxml version=\"" + c.asked + "\"?>"), std::string::npos)
            << processor->requests()[before + 1];
    }
}

// The company data file of an older QuickBooks, its responses in the
// version it lists last, loads the same data; one with a list saved without
// its last page is refused as the file's fault, not as QuickBooks'.
TEST_F(FailureTest, OlderQuickBooksFilesLoadAndAHalfSavedListNamesTheFile) {
    const std::string good = readAll(dir / "company.qbxml");
    ASSERT_TRUE(run().completed()) << logText();
    const std::string loaded = tablesText();
    for (const char* version : {"13.0", "11.0"}) {
        SCOPED_TRACE(version);
        std::string xml = good;
        xml.replace(xml.find("15.0\"?>"), 4, version);
        // The host of that QuickBooks lists the versions up to its own.
        const std::string last = std::string("<SupportedQBXMLVersion>") + version + "</SupportedQBXMLVersion>";
        const auto cut = xml.find(last) + last.size();
        xml.erase(cut, xml.find("</HostRet>") - cut);
        writeFile(dir / "company.qbxml", xml);
        for (const char* list : {"items.csv", "1099.csv"})
            fs::copy_file(importDataDir() / list, dir / list, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(run().completed()) << logText();
        EXPECT_EQ(tablesText(), loaded);
    }

    for (const char* list : {"items.csv", "1099.csv"})
        fs::copy_file(importDataDir() / list, dir / list, fs::copy_options::overwrite_existing);
    writeFile(dir / "company.qbxml", good);
    loadOnce();
    std::string xml = good;
    const std::string rs = "<EmployeeQueryRs requestID=\"3\"";
    xml.replace(xml.find(rs), rs.size(), rs + " iteratorRemainingCount=\"500\" iteratorID=\"{1}\"");
    writeFile(dir / "company.qbxml", xml);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Failed);
    EXPECT_EQ(logText().find("internal QuickBooks error"), std::string::npos) << logText();
    EXPECT_NE(logText().find("The company data file could not be read"), std::string::npos) << logText();
    EXPECT_NE(logText().find("says iteratorRemainingCount=\"500\": the file holds only part of that list"),
              std::string::npos)
        << logText();
    expectNothingChanged();
}

TEST(ImportErrorTexts, QbxmlVersionListsAreReadAsNumbers) {
    EXPECT_TRUE(import::QbxmlVersionListed({"13.0", "15.0"}, 15, 0));
    EXPECT_TRUE(import::QbxmlVersionListed({" 15"}, 15, 0));
    EXPECT_FALSE(import::QbxmlVersionListed({"15.1", "1.5", "150", "x"}, 15, 0));
    using V = import::QbxmlVersion;
    EXPECT_EQ(import::ChooseQbxmlVersion({"1.0", "2.0", "10.0", "9.0"}, V{5, 0}), (V{10, 0}));
    EXPECT_EQ(import::ChooseQbxmlVersion({"1.0", "4.1", "UK5.0", "16.0"}, V{5, 0}), std::nullopt);
    EXPECT_EQ(import::ChooseQbxmlVersion({"1.0", "4.1"}, V{3, 0}), (V{4, 1}));
    // What each run needs: the company alone, the lists (in pages), the report.
    EXPECT_EQ(import::QbxmlVersionNeeded(false, false), (V{1, 0}));
    EXPECT_EQ(import::QbxmlVersionNeeded(false, true), (V{3, 0}));
    EXPECT_EQ(import::QbxmlVersionNeeded(true, true), (V{5, 0}));
    EXPECT_EQ(import::UnsupportedQbxmlText("", {"16.0"}, V{5, 0}),
              "This QuickBooks supports qbXML 16.0 but not any of qbXML 5.0 to 15.0, which Taxloom uses. You will "
              "need to upgrade Taxloom to use this version of QuickBooks.");
}

// A response that a company data file holds with a status other than 0
// reaches the user with its code, severity and message, as a running
// QuickBooks' would.
// A first load into empty tables: nothing before the reset begins a
// transaction of its own, so the engine's refusal meets the run's ROLLBACK.
TEST_F(FailureTest, ARollbackThatFailsIsToldAsAFailure) {
    processor->setResponse("HostQueryRq",
                           "<HostRet><ProductName>QuickBooks Pro 2023</ProductName><MajorVersion>33</MajorVersion>"
                           "<MinorVersion>0</MinorVersion></HostRet>");
    // The engine refuses every ROLLBACK, so the run's changes stay open.
    (void)db.contentVersion("QBPayroll");  // the database's own hooks first
    sqlite3_set_authorizer(
        db.handle(),
        [](void*, int action, const char* a, const char*, const char*, const char*) {
            return action == SQLITE_TRANSACTION && a && std::string_view(a) == "ROLLBACK" ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
    ASSERT_EQ(run().outcome, LoadQBOutcome::Stopped);
    sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
    EXPECT_FALSE(logHas(import::kRolledBackLine)) << logText();
    EXPECT_EQ(logLines.back().rfind(import::kRollbackFailedLine, 0), 0u) << logLines.back();
    EXPECT_NE(logLines.back().find("not authorized"), std::string::npos) << logLines.back();
    EXPECT_TRUE(ui.hasMessage(logLines.back()));
    EXPECT_TRUE(db.transactionOpen());
    EXPECT_TRUE(db.inTransaction());

    // Once the engine lets it, the run's changes go and nothing stays of it.
    db.exec("ROLLBACK");
    for (const char* table : {"Company", "Employee", "QBPayroll", "wrkQBPI"}) EXPECT_EQ(count(table), 0) << table;
}

TEST_F(FailureTest, AStatusInTheCompanyFileReachesTheUser) {
    loadOnce();
    std::string xml = readAll(dir / "company.qbxml");
    const std::string from =
        R"(<EmployeeQueryRs requestID="3" statusCode="0" statusSeverity="Info" statusMessage="Status OK">)";
    auto p = xml.find(from);
    ASSERT_NE(p, std::string::npos);
    xml.replace(
        p, from.size(),
        R"(<EmployeeQueryRs requestID="3" statusCode="3261" statusSeverity="Error" statusMessage="The integrated application has no permission to access personal data.">)");
    writeFile(dir / "company.qbxml", xml);
    ASSERT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_TRUE(logHas("Error connecting to QuickBooks"));
    EXPECT_TRUE(
        ui.hasMessage("QuickBooks' answer EmployeeQueryRs: Status Code: 3261 Severity: Error Message: The integrated "
                      "application has no "
                      "permission to access personal data."));
    expectNothingChanged();
}

TEST_F(FailureTest, AnInformationalNonZeroStatusStopsTheRun) {
    loadOnce();
    processor->setStatus("EmployeeQueryRq", 1, "Info", "A query request did not find a matching object in QuickBooks");
    ASSERT_EQ(run().outcome, LoadQBOutcome::Stopped);
    EXPECT_TRUE(logHas("Adding employee data..."));
    EXPECT_EQ(logLines[logLines.size() - 2], "Error connecting to QuickBooks");
    EXPECT_EQ(logLines.back(), import::kRolledBackLine);
    EXPECT_TRUE(
        ui.hasMessage("QuickBooks' answer EmployeeQueryRs: Status Code: 1 Severity: Info Message: A query request did "
                      "not find a matching object in QuickBooks"));
    EXPECT_EQ(processor->count(ScriptedProcessor::kEndSession), 1);
    EXPECT_EQ(processor->count(ScriptedProcessor::kCloseConnection), 1);
    expectNothingChanged();
}

TEST_F(FailureTest, NotRunningWhileConnectingNamesTheSessionStep) {
    loadOnce();
    processor->failCall(ScriptedProcessor::kOpenConnection, hr::kQuickBooksNotRunning);
    auto result = run();
    EXPECT_EQ(result.outcome, LoadQBOutcome::Failed);
    EXPECT_EQ(result.step, "session");
    EXPECT_EQ(logLines[logLines.size() - 2].rfind("QuickBooks is not running. Start QuickBooks! ERROR: session - ", 0),
              0u)
        << logLines[logLines.size() - 2];
    EXPECT_EQ(logLines.back(), import::kRolledBackLine);
    EXPECT_EQ(processor->count(ScriptedProcessor::kBeginSession), 0);
    EXPECT_EQ(processor->count(ScriptedProcessor::kEndSession), 0);
    EXPECT_EQ(processor->count(ScriptedProcessor::kCloseConnection), 0);
    expectNothingChanged();
}

TEST_F(FailureTest, NotRunningDuringTheHostQueryNamesConnect) {
    processor->failCall(ScriptedProcessor::kProcessRequest, hr::kQuickBooksNotRunning, 1);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Failed);
    EXPECT_TRUE(logHasPrefix("QuickBooks is not running. Start QuickBooks! ERROR: connect - ")) << logText();
    EXPECT_EQ(processor->count(ScriptedProcessor::kEndSession), 1);
    EXPECT_EQ(processor->count(ScriptedProcessor::kCloseConnection), 1);
}

TEST_F(FailureTest, AFailingEndSessionDoesNotHideTheLine) {
    processor->failCall(ScriptedProcessor::kProcessRequest, hr::kCannotLock, 2);
    processor->failCall(ScriptedProcessor::kEndSession, hr::kUnexpected);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Failed);
    EXPECT_TRUE(logHasPrefix("Unable to lock necessary data. Try again later. ERROR: getData - ")) << logText();
    EXPECT_EQ(processor->count(ScriptedProcessor::kCloseConnection), 1);
}

TEST_F(FailureTest, ADatabaseErrorDuringMatchingRollsEverythingBack) {
    loadOnce();
    db.exec("CREATE TRIGGER fail_match BEFORE INSERT ON QBPayroll BEGIN SELECT RAISE(ABORT, 'no'); END");
    auto result = run();
    EXPECT_EQ(result.outcome, LoadQBOutcome::Failed);
    EXPECT_EQ(result.step, "match");
    // The engine's own text follows the number and the step.
    EXPECT_EQ(logLines[logLines.size() - 2],
              "There was a database error. See " + support() + " for details. ERROR: TL-1811-match - no");
    EXPECT_EQ(logLines.back(), import::kRolledBackLine);
    db.exec("DROP TRIGGER fail_match");
    expectNothingChanged();
    EXPECT_TRUE(result.trashed.empty());
}

TEST_F(FailureTest, AnEmptyListEndsWithTheGenericLineBeforeAnythingChanges) {
    loadOnce();
    writeFile(options.summary1099Path, "");
    EXPECT_EQ(run().outcome, LoadQBOutcome::Failed);
    EXPECT_EQ(logLines,
              (std::vector<std::string>{import::GenericErrorText(
                  "1099 Summary", options.summary1099Path + " is empty: export the report from QuickBooks again")}));
    EXPECT_TRUE(processor->calls().empty());
    writeFile(options.summary1099Path, readAll(importDataDir() / "1099.csv"));
    expectNothingChanged();
}

TEST_F(FailureTest, AnItemListWithoutStateAndAccountIdIsRefusedBeforeQuickBooksIsReached) {
    loadOnce();
    std::string bad =
        "Payroll Item,Type,Amount,Limit,Expense Account,Liability Account,Tax Tracking\r\n"
        "Salary,Yearly Salary,,,Payroll Expenses,,Compensation\r\n";
    writeFile(options.itemListPath, bad);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    const std::string message = std::string("items.csv, line 1: ") + import::kItemFileMissingStateMessage;
    EXPECT_EQ(logLines, (std::vector<std::string>{"Error in payroll item file", message}));
    EXPECT_TRUE(ui.hasMessage(message));
    EXPECT_TRUE(processor->calls().empty());
    EXPECT_EQ(readAll(options.itemListPath), bad);
    writeFile(options.itemListPath, readAll(importDataDir() / "items.csv"));
    expectNothingChanged();
}

TEST_F(FailureTest, ChecksStopBeforeAnythingChanges) {
    struct Case {
        std::string year, items, summary;
        std::string message, focus;
    };
    const std::string missing = (dir / "missing.csv").string();
    const std::vector<Case> cases = {
        {"", "x", "x", "You must enter a year", "txtLateYr"},
        {"20x1", "x", "x", "You must enter a year", "txtLateYr"},
        {"2021", "", "x", "You must enter a path and file name for the Payroll Item List", "txtQBItemList"},
        {"2021", missing, "x",
         "The Payroll Item List \"" + missing +
             "\" does not exist. Export the Payroll Item Listing from QuickBooks (see the instructions in this "
             "window) and pick it with Browse before clicking Run.",
         "txtQBItemList"},
        {"2021", "items", "", "You must enter a path and file name for the 1099 file", "txt1099"},
        {"2021", "items", missing,
         "The 1099 file \"" + missing +
             "\" does not exist. Export the 1099 Summary from QuickBooks (see the instructions in this window) and "
             "pick it with Browse before clicking Run.",
         "txt1099"},
    };
    options.load1099 = true;
    for (const auto& c : cases) {
        ui.messages.clear();
        focused.clear();
        board->focusRequest.clear();
        board->txtLateYr.text = c.year;
        options.itemListPath = c.items == "items" ? (dir / "items.csv").string() : c.items;
        options.summary1099Path = c.summary;
        EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped) << c.message;
        EXPECT_TRUE(ui.hasMessage(c.message)) << c.message;
        std::string f = board->focusRequest.empty() ? (focused.empty() ? "" : focused.back()) : board->focusRequest;
        EXPECT_EQ(f, c.focus) << c.message;
        EXPECT_TRUE(logLines.empty());
        EXPECT_TRUE(processor->calls().empty());
    }
}

TEST_F(FailureTest, EmployeesAddedByHandAreDeletedOnlyAfterYes) {
    db::execSql(db, "INSERT INTO Employee (nKey, sName, LoadType) VALUES (90, 'Typed In', 'M')");
    db::execSql(db, "INSERT INTO Employee (nKey, sName) VALUES (91, 'No Type')");
    ui.answers.push_back(false);
    EXPECT_EQ(run().outcome, LoadQBOutcome::Stopped);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("Employees exist that have been added manually"), std::string::npos);
    EXPECT_EQ(count("Employee"), 2);
    EXPECT_TRUE(processor->calls().empty());

    // Yes: asked again, also with "Multiple Files", and the payroll
    // matching deletes them (they have no payroll lines).
    options.multipleFiles = true;
    ui.answers.push_back(true);
    EXPECT_TRUE(run().completed()) << logText();
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(count("Employee", "nKey IN (90, 91)"), 0);
    // Keys continue after the largest one, 91.
    EXPECT_EQ(value("SELECT min(nKey) FROM Employee").asInt(), 92);
}

}  // namespace
}  // namespace taxloom::testing
