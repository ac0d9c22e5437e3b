// Whole loads through the Web Connector: the simulated Web Connector talks
// TLS to the real service on the loopback address and answers every
// request from the same company data file that the direct load reads.
// A completed session loads exactly what the company file loads; a session
// that fails in any way leaves every table as it was, with the reason.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "import/ImportFixture.h"
#include "platform/qbfc/CompanyFile.h"
#include "platform/qbwc/SavedResponses.h"
#include "platform/qbwc/WebConnectorProcessor.h"
#include "qbwc/FakeWebConnector.h"
#include "qbwc/QbwcFixture.h"
#include "qbwc/RawConnection.h"
#include "support/TableSnapshot.h"

namespace taxloom::testing {
namespace {

using namespace std::chrono_literals;
using Session = FakeWebConnector::Session;
using Client = std::function<Session(FakeWebConnector&)>;

const char* const kTables[] = {"Company", "Employee", "QBPayroll", "wrkQBPI", "Vendor", "Misc1099"};

std::string sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The periods of the payroll report's requests of a session, in order.
std::vector<std::pair<std::string, std::string>> reportPeriods(const std::vector<std::string>& requests) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : requests) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(r.c_str()));
        for (pugi::xml_node q : doc.child("QBXML").child("QBXMLMsgsRq").children("PayrollDetailReportQueryRq"))
            out.emplace_back(q.child("ReportPeriod").child_value("FromReportDate"),
                             q.child("ReportPeriod").child_value("ToReportDate"));
    }
    return out;
}

// Whether the periods, as asked and answered, cover the year with no gap
// and no day twice: each begins the day after the last one ended.
std::string gapOrOverlap(const std::vector<std::pair<std::string, std::string>>& periods, int year) {
    auto next = [](const std::string& day) {
        auto d = qbfc::QBDate::parse(day);
        if (!d) return std::string("?");
        const auto ymd = std::chrono::year_month_day(
            std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(d->year),
                                                              std::chrono::month(static_cast<unsigned>(d->month)),
                                                              std::chrono::day(static_cast<unsigned>(d->day)))) +
            std::chrono::days(1));
        return qbfc::QBDate{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                            static_cast<int>(static_cast<unsigned>(ymd.day()))}
            .toString();
    };
    std::string expected = std::to_string(year) + "-01-01";
    for (const auto& [from, to] : periods) {
        if (from != expected) return "a period begins on " + from + ", not on " + expected;
        if (to < from) return "the period " + from + " to " + to + " ends before it begins";
        expected = next(to);
    }
    if (expected != std::to_string(year + 1) + "-01-01") return "the periods end the day before " + expected;
    return {};
}

// Files of this process open in `folder`, named or not.
int filesOpenIn(const fs::path& folder) {
    int n = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(folder.string() + "/", 0) == 0) ++n;
    }
    return n;
}

// QuickBooks as the company file answers it, but for one text of one
// answer: `bad` is put into the first text of `element` in the answer to
// `request`.
class Garbling : public qbfc::RequestProcessor {
public:
    Garbling(std::shared_ptr<qbfc::RequestProcessor> inner, std::string request, std::string element, std::string bad)
        : inner_(std::move(inner)), request_(std::move(request)), element_(std::move(element)), bad_(std::move(bad)) {}
    void openConnection(const std::string& a, const std::string& n) override { inner_->openConnection(a, n); }
    void beginSession(const std::string& f, qbfc::ENOpenMode m) override { inner_->beginSession(f, m); }
    std::string currentCompanyFileName() override { return inner_->currentCompanyFileName(); }
    std::string processRequest(const std::string& requestXml) override {
        std::string answer = inner_->processRequest(requestXml);
        const auto at = answer.find("<" + element_ + ">");
        if (requestXml.find(request_) != std::string::npos && at != std::string::npos)
            answer.insert(at + element_.size() + 2, bad_);
        return answer;
    }
    void endSession() override { inner_->endSession(); }
    void closeConnection() override { inner_->closeConnection(); }

private:
    std::shared_ptr<qbfc::RequestProcessor> inner_;
    std::string request_, element_, bad_;
};

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebConnectorLoadTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        options.load1099 = true;
    }

    // The payroll lines as a sorted list: the report in parts writes a
    // period's lines after the last period's, where the year's report
    // gives them item by item.
    std::string snapshot() {
        std::string all;
        for (const char* t : kTables) {
            std::string rows = test::TableSnapshot(db, t);
            if (std::string_view(t) == "QBPayroll") rows = sortedLines(rows);
            all += std::string(t) + ":\n" + rows;
        }
        all += "States:";
        for (const auto& item : board->lvUnemploy.items) all += " " + item.caption;
        return all;
    }
    // The lists a completed load moved to the trash, put back.
    void copyListsAgain() {
        for (const char* f : {"items.csv", "1099.csv"})
            fs::copy_file(importDataDir() / f, dir / f, fs::copy_options::overwrite_existing);
    }
    // A load straight from the company data file.
    void directLoad() {
        ASSERT_TRUE(run().completed()) << logText();
        copyListsAgain();
    }

    // The import runs here; the Web Connector, on its own thread, starts
    // once the service listens and does what `client` says.
    taxloom::import::LoadQBResult loadOverWebConnector(const Client& client,
                                                       qbwc::ServiceConfig config = testServiceConfig()) {
        std::promise<std::string> listening;
        auto url = listening.get_future();
        qbwc::WebConnectorOptions o;
        o.service = config;
        o.idle = [this] { return !cancel.load(); };
        o.listening = [&](const std::string& u) { listening.set_value(u); };
        o.log = [this](const std::string& line) { serviceLog.push_back(line); };
        o.closeWait = 2s;
        // A client that never logs in fails the test instead of hanging it.
        o.connectTimeout = 20s;
        o.listPageSize = pageSize;
        o.reportPartBytes = partBytes;
        wcProcessor = std::make_shared<qbwc::WebConnectorProcessor>(o);
        scoped.reset();
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(wcProcessor);
        std::thread connector([&] {
            if (url.wait_for(30s) != std::future_status::ready) return;
            FakeWebConnector wc(url.get(), testCertificate().certificate);
            wc.quickBooksIterators.failContinue = failContinue;
            session = client(wc);
        });
        auto result = run();
        connector.join();
        return result;
    }
    Client runsSession(int stopAfter = -1, std::optional<std::string> hresult = std::nullopt) {
        return [this, stopAfter, hresult](FakeWebConnector& wc) {
            return wc.runSession(*processor, kUser, kPassword, stopAfter, hresult);
        };
    }

    // The session's responses saved as a company data file, and its text.
    std::string savedText(const std::string& name = "saved.qbxml") {
        const fs::path file = dir / name;
        wcProcessor->saveResponses(file);
        return readText(file);
    }

    std::shared_ptr<qbwc::WebConnectorProcessor> wcProcessor;
    std::vector<std::string> serviceLog;  // the processor's own lines
    Session session;
    std::atomic<bool> cancel{false};
    int pageSize = qbwc::kListPageSize;
    std::size_t partBytes = qbwc::kReportPartBytes;
    int failContinue = 0;  // QuickBooks' answer to this Continue is an error
};

TEST_F(WebConnectorLoadTest, ACompletedSessionLoadsExactlyWhatTheCompanyFileLoads) {
    directLoad();
    const std::string direct = snapshot();
    ASSERT_GT(count("QBPayroll"), 0);
    ASSERT_GT(count("Vendor"), 0);

    // The answers are kept in the folder given (the data folder, or
    // TMPDIR), in a file without a name.
    auto config = testServiceConfig();
    config.tempFolder = dir / "spool";
    fs::create_directories(config.tempFolder);
    auto result = loadOverWebConnector(runsSession(), config);
    ASSERT_TRUE(result.completed()) << logText() << session.failure;
    EXPECT_EQ(snapshot(), direct);
    EXPECT_TRUE(logHas(import::kDataLoadedLine));
    EXPECT_EQ(session.failure, "");
    EXPECT_EQ(session.lastPercent, 100);
    EXPECT_EQ(session.closed, "Taxloom has the data it asked for.");
    // The host query, the lists, then the payroll report a month at a
    // time: only queries went out.
    ASSERT_EQ(session.requests.size(), 14u);
    EXPECT_NE(session.requests[0].find("<HostQueryRq"), std::string::npos);
    for (const char* q : {"<CompanyQueryRq", "<EmployeeQueryRq", "<VendorQueryRq"})
        EXPECT_NE(session.requests[1].find(q), std::string::npos) << q;
    EXPECT_EQ(session.requests[1].find("<PayrollDetailReportQueryRq"), std::string::npos);
    const auto periods = reportPeriods(session.requests);
    ASSERT_EQ(periods.size(), 12u);
    EXPECT_EQ(periods[1], (std::pair<std::string, std::string>{"2021-02-01", "2021-02-28"}));
    EXPECT_EQ(gapOrOverlap(periods, 2021), "");

    // The session's responses, gathered, are QuickBooks' answers in order,
    // the report's parts joined into one report.
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(savedText().c_str()));
    std::vector<std::string> names;
    for (pugi::xml_node rs : saved.child("QBXML").child("QBXMLMsgsRs").children()) names.push_back(rs.name());
    EXPECT_EQ(names, (std::vector<std::string>{"HostQueryRs", "CompanyQueryRs", "EmployeeQueryRs", "VendorQueryRs",
                                               "PayrollDetailReportQueryRs"}));

    // The log says where they are and how large; the folder shows no name,
    // and nothing is left open there once the processor goes.
    ASSERT_EQ(serviceLog.size(), 1u);
    EXPECT_NE(serviceLog[0].find(" MB) are kept for Save Responses in a temporary file without a name in " +
                                 config.tempFolder.string()),
              std::string::npos)
        << serviceLog[0];
    EXPECT_TRUE(fs::is_empty(config.tempFolder));
    EXPECT_EQ(filesOpenIn(config.tempFolder), 1);
    scoped.reset();
    wcProcessor.reset();
    EXPECT_EQ(filesOpenIn(config.tempFolder), 0);
}

// An answer of QuickBooks that is not UTF-8 (a byte of another encoding in
// an employee's name) is refused as the
// company data file would be, naming the request it answers and the byte;
// nothing is loaded, and the Web Connector hears why.
TEST_F(WebConnectorLoadTest, AnAnswerThatIsNotTextLoadsNothingAndSaysWhichAndWhere) {
    directLoad();
    const std::string before = snapshot();
    struct Case {
        const char* what;
        std::string bad;
        std::string why;
    } cases[] = {
        {"a Latin-1 letter", "Ren\xE9", "the byte 0xE9 is not UTF-8"},
        {"a letter cut short", "\xC3", "the byte 0xC3 is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto quickBooks = std::make_shared<Garbling>(processor, "<EmployeeQueryRq", "FirstName", c.bad);
        auto result =
            loadOverWebConnector([&](FakeWebConnector& wc) { return wc.runSession(*quickBooks, kUser, kPassword); });
        EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
        EXPECT_EQ(snapshot(), before);
        const std::string log = logText();
        const auto at = log.find("QuickBooks' answer to ");
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find("EmployeeQueryRq"), std::string::npos) << line;
        EXPECT_NE(line.find(" is not text Taxloom can load at byte "), std::string::npos) << line;
        EXPECT_NE(logText().find(c.why), std::string::npos) << logText();
        EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
        EXPECT_NE(session.lastError.find(c.why), std::string::npos) << session.lastError;
        copyListsAgain();
    }
}

// The requests of one list in a session, in order: its iterator and
// iteratorID (absent: ""), and the first element inside it.
struct ListRequest {
    std::string iterator, iteratorID, first;
    bool operator==(const ListRequest&) const = default;
};
std::vector<ListRequest> listRequests(const std::vector<std::string>& requests, const char* rq) {
    std::vector<ListRequest> out;
    for (const auto& r : requests) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(r.c_str()));
        for (pugi::xml_node q : doc.child("QBXML").child("QBXMLMsgsRq").children(rq))
            out.push_back({q.attribute("iterator").value(), q.attribute("iteratorID").value(),
                           std::string(q.first_child().name()) + "=" + q.first_child().child_value()});
    }
    return out;
}

TEST_F(WebConnectorLoadTest, ListsLongerThanAPageComeInPagesAndLoadExactlyWhatTheCompanyFileLoads) {
    directLoad();
    const std::string direct = snapshot();
    pageSize = 2;  // the file's 4 employees in two pages, its 5 vendors in three
    // Both lists asked for whole, as a caller that pages neither asks them:
    // the Web Connector's own paging is under test.
    options.employeePageSize = 0;

    auto result = loadOverWebConnector(runsSession());
    ASSERT_TRUE(result.completed()) << logText() << session.failure;
    EXPECT_EQ(snapshot(), direct);
    EXPECT_EQ(session.lastPercent, 100);

    // The host, the data with both lists started, both continued, the
    // vendors continued: each Continue names the iterator QuickBooks gave.
    ASSERT_EQ(session.requests.size(), 4u + 12u);
    for (const auto& r : session.requests) EXPECT_NO_THROW(qbwc::CheckQueriesOnly(r));
    const std::string employees = "{6F1E0C2A-0000-4000-8000-100000000001}";
    const std::string vendors = "{6F1E0C2A-0000-4000-8000-100000000002}";
    EXPECT_EQ(listRequests(session.requests, "EmployeeQueryRq"),
              (std::vector<ListRequest>{{"Start", "", "MaxReturned=2"}, {"Continue", employees, "MaxReturned=2"}}));
    EXPECT_EQ(listRequests(session.requests, "VendorQueryRq"),
              (std::vector<ListRequest>{{"Start", "", "MaxReturned=2"},
                                        {"Continue", vendors, "MaxReturned=2"},
                                        {"Continue", vendors, "MaxReturned=2"}}));

    // Every page is kept for the saved file, its count going down to 0.
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(savedText().c_str()));
    std::vector<std::string> pages;
    for (pugi::xml_node rs : saved.child("QBXML").child("QBXMLMsgsRs").children())
        pages.push_back(std::string(rs.name()) + " " + rs.attribute("iteratorRemainingCount").value());
    EXPECT_EQ(pages, (std::vector<std::string>{"HostQueryRs ", "CompanyQueryRs ", "EmployeeQueryRs 2",
                                               "VendorQueryRs 3", "EmployeeQueryRs 0", "VendorQueryRs 1",
                                               "VendorQueryRs 0", "PayrollDetailReportQueryRs "}));
}

// The import asks for the employees a page at a time itself: its Start and
// each Continue reach QuickBooks as they are, one round trip each, and each
// page reaches the import as QuickBooks sent it; nothing is joined, and
// every employee loads once, in the list's order.
TEST_F(WebConnectorLoadTest, TheImportsOwnPagesOfEmployeesPassThroughOneRoundTripEach) {
    directLoad();
    const std::string direct = snapshot();
    options.employeePageSize = 2;  // the file's 4 employees in two pages

    auto result = loadOverWebConnector(runsSession());
    ASSERT_TRUE(result.completed()) << logText() << session.failure;
    EXPECT_EQ(snapshot(), direct);

    // The host, the data with the employees started, their Continue alone,
    // then the payroll report a month at a time. The vendors beside the
    // import's iterator are asked for whole.
    ASSERT_EQ(session.requests.size(), 3u + 12u);
    for (const auto& r : session.requests) EXPECT_NO_THROW(qbwc::CheckQueriesOnly(r));
    EXPECT_EQ(listRequests(session.requests, "EmployeeQueryRq"),
              (std::vector<ListRequest>{{"Start", "", "MaxReturned=2"},
                                        {"Continue", "{6F1E0C2A-0000-4000-8000-100000000001}", "MaxReturned=2"}}));
    EXPECT_EQ(listRequests(session.requests, "VendorQueryRq"),
              (std::vector<ListRequest>{{"", "", "ActiveStatus=All"}}));
    EXPECT_EQ(listRequests({session.requests[2]}, "EmployeeQueryRq").size(), 1u);
    EXPECT_EQ(session.requests[2].find("<VendorQueryRq"), std::string::npos);

    // The session's responses, saved, hold both pages and load back to the
    // same rows from the company data file.
    const fs::path saved = dir / "saved.qbxml";
    wcProcessor->saveResponses(saved);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(saved.c_str()));
    std::vector<std::string> pages;
    for (pugi::xml_node rs : doc.child("QBXML").child("QBXMLMsgsRs").children("EmployeeQueryRs"))
        pages.push_back(rs.attribute("iteratorRemainingCount").value());
    EXPECT_EQ(pages, (std::vector<std::string>{"2", "0"}));
    copyListsAgain();
    options.employeePageSize = 0;
    scoped.reset();
    scoped = std::make_unique<qbfc::ScopedRequestProcessor>(std::make_shared<qbfc::CompanyFileProcessor>(saved));
    ASSERT_TRUE(run().completed()) << logText();
    EXPECT_EQ(snapshot(), direct);
}

// QuickBooks failing the import's own Continue stops the run with its
// status, as any answer's error does: nothing is loaded and nothing more
// is asked.
TEST_F(WebConnectorLoadTest, AContinueOfTheImportsOwnThatFailsLoadsNothing) {
    directLoad();
    const std::string before = snapshot();
    options.employeePageSize = 1;
    failContinue = 2;
    auto result = loadOverWebConnector(runsSession());
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Stopped);
    EXPECT_EQ(result.step, "employee");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text,
              "QuickBooks' answer EmployeeQueryRs: Status Code: 3170 Severity: Error Message: The iterator could not "
              "be continued");
    // The Start, the first Continue and the second, which failed; nothing
    // was asked after it.
    EXPECT_EQ(listRequests(session.requests, "EmployeeQueryRq").size(), 3u);
    EXPECT_NE(session.requests.back().find("iterator=\"Continue\""), std::string::npos);
    EXPECT_EQ(session.failure, "");
}

// The responses of a completed session, saved as a company data file, load
// through the company-file processor to the rows of the live load, whether
// each list came in one response or in pages.
TEST_F(WebConnectorLoadTest, TheSavedResponsesOfASessionLoadBackToTheSameRows) {
    directLoad();
    const std::string direct = snapshot();
    for (int size : {qbwc::kListPageSize, 2}) {
        SCOPED_TRACE("page size " + std::to_string(size));
        pageSize = size;
        ASSERT_TRUE(loadOverWebConnector(runsSession()).completed()) << logText() << session.failure;
        const std::string live = snapshot();
        EXPECT_EQ(live, direct);
        copyListsAgain();

        const fs::path saved = dir / ("saved-" + std::to_string(size) + ".qbxml");
        wcProcessor->saveResponses(saved);
        scoped.reset();
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(std::make_shared<qbfc::CompanyFileProcessor>(saved));
        ASSERT_TRUE(run().completed()) << logText();
        EXPECT_EQ(snapshot(), live);
        copyListsAgain();
    }
}

// The payroll report's parts saved as one report: the data rows of every
// part in order, numbered again, NumRows their count; the parts' own
// subtotals, totals and period left out. The rows are read a piece at a
// time; any piece size gives the same file.
TEST_F(WebConnectorLoadTest, TheSavedReportJoinsTheDataRowsOfEveryPartReadAPieceAtATime) {
    ASSERT_TRUE(loadOverWebConnector(runsSession()).completed()) << logText() << session.failure;
    const auto responses = wcProcessor->responses();
    // A row as text, without its number.
    auto rowText = [](pugi::xml_node row) {
        pugi::xml_node r = row;
        r.remove_attribute("rowNumber");
        std::ostringstream out;
        r.print(out, "", pugi::format_raw);
        return out.str();
    };
    std::vector<std::string> partRows;
    int parts = 0, partTotals = 0;
    for (const auto& response : responses) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(response.wholeText().c_str()));
        for (pugi::xml_node rs : doc.child("QBXML").child("QBXMLMsgsRs").children("PayrollDetailReportQueryRs")) {
            ++parts;
            for (pugi::xml_node row : rs.child("ReportRet").child("ReportData").children()) {
                if (std::string_view(row.name()) == "DataRow") partRows.push_back(rowText(row));
                else ++partTotals;
            }
        }
    }
    ASSERT_EQ(parts, 12);
    ASSERT_GT(partTotals, 0);

    const std::string text = savedText();
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(text.c_str()));
    auto reports = saved.child("QBXML").child("QBXMLMsgsRs").children("PayrollDetailReportQueryRs");
    ASSERT_EQ(std::distance(reports.begin(), reports.end()), 1);
    pugi::xml_node report = reports.begin()->child("ReportRet");
    std::vector<std::string> rows;
    std::vector<std::string> otherRows;
    int number = 0;
    for (pugi::xml_node row : report.child("ReportData").children()) {
        if (std::string_view(row.name()) != "DataRow") otherRows.push_back(row.name());
        EXPECT_EQ(row.attribute("rowNumber").as_int(), ++number);
        rows.push_back(rowText(row));
    }
    EXPECT_EQ(rows, partRows);
    EXPECT_EQ(otherRows, std::vector<std::string>{});
    EXPECT_EQ(report.child("NumRows").text().as_int(), static_cast<int>(partRows.size()));
    EXPECT_STREQ(report.child_value("ReportSubtitle"), "");

    for (std::size_t piece : {std::size_t(64), std::size_t(1000)}) {
        std::string small;
        qbwc::WriteCompanyData(
            responses, [&](std::string_view s) { small.append(s); }, piece);
        EXPECT_EQ(small, text) << "pieces of " << piece;
    }
}

// A save that fails part-way (here the file grows past what the system
// allows the process) says why and leaves the file of that name as it was,
// or no file, and nothing beside it.
TEST_F(WebConnectorLoadTest, ASaveThatFailsPartWayLeavesTheEarlierFileOrNone) {
    ASSERT_TRUE(loadOverWebConnector(runsSession()).completed()) << logText() << session.failure;
    const std::size_t whole = savedText("whole.qbxml").size();
    ASSERT_GT(whole, 1000u);
    const fs::path file = dir / "saved.qbxml";
    for (bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier file" : "no file");
        fs::remove(file);
        if (earlier) writeFile(file, "the earlier file\n");
        {
            // Writes past the limit fail with EFBIG once the signal is ignored.
            struct Limit {
                rlimit old{};
                void (*handler)(int) = SIG_DFL;
                explicit Limit(rlim_t bytes) {
                    getrlimit(RLIMIT_FSIZE, &old);
                    handler = std::signal(SIGXFSZ, SIG_IGN);
                    rlimit small = old;
                    small.rlim_cur = bytes;
                    setrlimit(RLIMIT_FSIZE, &small);
                }
                ~Limit() {
                    setrlimit(RLIMIT_FSIZE, &old);
                    std::signal(SIGXFSZ, handler);
                }
            } limit(whole / 2);
            try {
                wcProcessor->saveResponses(file);
                ADD_FAILURE() << "the save did not fail";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "The file " + file.string() +
                                                     " cannot be written: the file is larger than the system allows");
            }
        }
        if (earlier) EXPECT_EQ(readText(file), "the earlier file\n");
        else EXPECT_FALSE(fs::exists(file));
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string().rfind(".saved.qbxml", 0), 0u) << entry.path();
    }
    // With room, the same save is the whole file.
    EXPECT_EQ(savedText(), readText(dir / "whole.qbxml"));
}

// A list that breaks off part-way loads nothing of anything.
TEST_F(WebConnectorLoadTest, AListBrokenOffPartWayLoadsNothing) {
    directLoad();
    const std::string before = snapshot();
    struct Case {
        const char* what;
        int failContinue;
        int stopAfter;
        const char* reason;
    } cases[] = {
        {"QuickBooks answers the first Continue with an error", 1, -1,
         "QuickBooks stopped sending the employee list part-way: Status Code: 3170 Severity: Error Message: The "
         "iterator could not be continued."},
        {"QuickBooks answers the vendors' last Continue with an error", 3, -1,
         "QuickBooks stopped sending the vendor list part-way: Status Code: 3170"},
        {"the Web Connector goes silent after taking a Continue", 0, 2, "silent for longer than the idle time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pageSize = 2;
        options.employeePageSize = 0;  // both lists paged by the Web Connector
        failContinue = c.failContinue;
        auto config = testServiceConfig();
        config.idleTimeout = 2s;  // wide enough for a slow step of a loaded machine
        auto result = loadOverWebConnector(runsSession(c.stopAfter), config);
        EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
        EXPECT_EQ(snapshot(), before);
        EXPECT_NE(logText().find(c.reason), std::string::npos) << logText();
        EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
        ASSERT_FALSE(session.requests.empty());
        EXPECT_NE(session.requests.back().find("iterator=\"Continue\""), std::string::npos);
        // The Web Connector was told the session failed, and why.
        if (c.failContinue) {
            EXPECT_EQ(session.lastPercent, -1);
            EXPECT_NE(session.lastError.find("part-way"), std::string::npos) << session.lastError;
            EXPECT_EQ(session.failure, "");
        }
        copyListsAgain();
    }
}

TEST_F(WebConnectorLoadTest, AResponseWithANonZeroStatusStopsTheLoadAndChangesNothing) {
    directLoad();
    const std::string before = snapshot();
    processor->setStatus("EmployeeQueryRq", 3100, "Error", "The employee list could not be read");
    auto result = loadOverWebConnector(runsSession());
    EXPECT_FALSE(result.completed());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(logHas("Error connecting to QuickBooks")) << logText();
    EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("Status Code: 3100"), std::string::npos);
    EXPECT_EQ(session.failure, "");
    // The Web Connector is told that the load stopped, never that Taxloom
    // has its data.
    EXPECT_EQ(session.lastError, qbfc::kStoppedLoad);
    EXPECT_NE(session.closed, "Taxloom has the data it asked for.");
}

TEST_F(WebConnectorLoadTest, AClientThatStopsHalfWayLoadsNothing) {
    directLoad();
    const std::string before = snapshot();
    auto config = testServiceConfig();
    config.idleTimeout = 2s;
    // It takes the data request and is never heard of again.
    auto result = loadOverWebConnector(runsSession(1), config);
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(logHasPrefix("There was a data load error.")) << logText();
    EXPECT_NE(logText().find("silent for longer than the idle time"), std::string::npos) << logText();
    EXPECT_TRUE(logHas(import::kRolledBackLine));
}

// QuickBooks' answer larger than the service takes: the load fails at once,
// not at the idle time, and both the load's log and the Web Connector's
// getLastError say why.
TEST_F(WebConnectorLoadTest, AnAnswerLargerThanTheServiceTakesFailsTheLoadAtOnceSayingWhy) {
    directLoad();
    const std::string before = snapshot();
    auto config = testServiceConfig();  // 4 MB at most
    config.idleTimeout = 120s;
    const auto from = std::chrono::steady_clock::now();
    auto result = loadOverWebConnector(
        [](FakeWebConnector& wc) {
            Session s;
            s.authenticated = wc.authenticate(kUser, kPassword);
            const std::string ticket = s.authenticated.at(0);
            s.requests.push_back(wc.sendRequestXML(ticket));
            auto refused = wc.post(
                FakeWebConnector::envelope("receiveResponseXML", {{"ticket", ticket},
                                                                  {"response", std::string(std::size_t(5) << 20, ' ')},
                                                                  {"hresult", ""},
                                                                  {"message", ""}}),
                "receiveResponseXML");
            // Read to its end and thrown away: the Web Connector is told
            // the session failed, and asks why.
            s.lastPercent = refused.status == 200 && refused.body.find(">-1<") != std::string::npos ? -1 : 0;
            s.lastError = wc.getLastError(ticket);
            s.closed = wc.closeConnection(ticket);
            return s;
        },
        config);
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - from, 60s);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(session.lastPercent, -1);
    const std::string why = "QuickBooks' answer (5.0 MB) is larger than the largest answer Taxloom takes (4 MB";
    EXPECT_NE(logText().find(why), std::string::npos) << logText();
    EXPECT_NE(session.lastError.find(why), std::string::npos) << session.lastError;
    EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
}

TEST_F(WebConnectorLoadTest, QuickBooksNotRunningOnTheOtherComputerIsTheImportsOwnLine) {
    directLoad();
    const std::string before = snapshot();
    auto result = loadOverWebConnector(runsSession(-1, "0x80040416"));
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(logHasPrefix("QuickBooks is not running. Start QuickBooks! ERROR: connect")) << logText();
    EXPECT_EQ(session.lastPercent, -1);
}

// The office under attack: strangers on ten other addresses hold fifty idle
// connections and eight that send a header line now and then, and one of
// them has just guessed the password five times. The Web Connector logs in
// and loads exactly what the company file loads while they are all still
// connected.
TEST_F(WebConnectorLoadTest, TheWebConnectorLoadsWhileStrangersHoldConnectionsAndGuess) {
    directLoad();
    const std::string direct = snapshot();
    auto config = testServiceConfig();
    config.headTimeout = 60s;  // the strangers stay for the whole load
    std::vector<std::unique_ptr<RawConnection>> idle;
    std::atomic<bool> done{false};
    std::vector<std::thread> slow;
    std::vector<std::string> guesses;
    int stillOpen = 0;
    auto result = loadOverWebConnector(
        [&](FakeWebConnector& wc) {
            const int port = std::stoi(wcProcessor->url().substr(wcProcessor->url().rfind(':') + 1));
            for (int i = 0; i < 50; ++i)
                idle.push_back(std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(10 + i % 10)));
            for (int i = 0; i < 8; ++i)
                slow.emplace_back([&, i, port] {
                    RawConnection c(port, "127.0.0." + std::to_string(30 + i));
                    if (!c.startTls(testCertificate().certificate) || !c.send("POST /qbwc HTTP/1.1\r\n")) return;
                    for (int n = 0; !done && c.send("X-Slow-" + std::to_string(n) + ": a\r\n"); ++n)
                        std::this_thread::sleep_for(200ms);
                });
            FakeWebConnector guesser(wcProcessor->url(), testCertificate().certificate, "127.0.0.2");
            for (int i = 0; i < 6; ++i)
                guesses.push_back(guesser.authenticate(kUser, "payroll" + std::to_string(i)).at(1));
            // Each stranger's oldest made room for its fifth; the rest stay
            // connected (for a minute) while the Web Connector loads.
            const auto until = std::chrono::steady_clock::now() + 5s;
            do {
                stillOpen = 0;
                for (auto& c : idle) stillOpen += !c->closedWithin(0ms);
            } while (stillOpen > 40 && std::chrono::steady_clock::now() < until);
            return wc.runSession(*processor, kUser, kPassword);
        },
        config);
    done = true;
    for (auto& t : slow) t.join();

    EXPECT_EQ(guesses, std::vector<std::string>(6, "nvu"));
    ASSERT_TRUE(result.completed()) << logText() << session.failure;
    EXPECT_EQ(snapshot(), direct);
    EXPECT_EQ(session.lastPercent, 100);
    EXPECT_EQ(stillOpen, 40);
}

TEST_F(WebConnectorLoadTest, AWrongPasswordGetsNoSessionAndTheUserCancelsTheWait) {
    directLoad();
    const std::string before = snapshot();
    auto result = loadOverWebConnector([this](FakeWebConnector& wc) {
        Session s;
        s.authenticated = wc.authenticate(kUser, "guess");
        s.lastError = wc.sendRequestXML(s.authenticated.at(0));
        cancel = true;  // the user gives up waiting
        return s;
    });
    EXPECT_EQ(session.authenticated.at(1), "nvu");
    EXPECT_EQ(session.lastError, "");
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
    EXPECT_NE(logText().find("The load was cancelled."), std::string::npos) << logText();
    EXPECT_EQ(snapshot(), before);
}

// The company data file with the report rows of `who` dated `to` in place
// of `from`.
void redate(const fs::path& file, const std::string& who, const std::string& from, const std::string& to) {
    std::istringstream in(readText(file));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find(who) != std::string::npos)
            for (auto at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
                line.replace(at, from.size(), to);
        out += line + "\n";
    }
    writeFile(file, out);
}

// The periods QuickBooks answered: a period asked for again in smaller
// parts (the next request begins on the same day) is left out.
std::vector<std::pair<std::string, std::string>> answeredPeriods(
    const std::vector<std::pair<std::string, std::string>>& asked) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (i + 1 == asked.size() || asked[i + 1].first != asked[i].first) out.push_back(asked[i]);
    return out;
}

// Lines on the first day of the year, the last and first days of a month
// and the last day of the year: asked for a month at a time, or a day at a
// time, the parts cover the year and every line loads once, as the
// year's report in one answer loads it.
TEST_F(WebConnectorLoadTest, TheReportInPartsCoversTheYearAndALineOnABoundaryLoadsOnce) {
    const fs::path file = dir / "company.qbxml";
    redate(file, "Ben Cole", "2021-01-15", "2021-01-01");
    redate(file, "Ana O&apos;Neil", "2021-01-15", "2021-01-31");
    redate(file, "Zed Ghost", "2021-02-15", "2021-02-01");
    redate(file, "Dan Eve", "2021-02-15", "2021-12-31");
    auto direct = run();
    ASSERT_TRUE(direct.completed()) << logText();
    copyListsAgain();
    const std::string rows = snapshot();
    ASSERT_NE(rows.find("'2021-12-31'"), std::string::npos);
    ASSERT_NE(rows.find("'2021-01-01'"), std::string::npos);

    for (std::size_t bytes : {qbwc::kReportPartBytes, std::size_t(1)}) {
        SCOPED_TRACE("parts of " + std::to_string(bytes) + " bytes");
        partBytes = bytes;
        auto result = loadOverWebConnector(runsSession());
        ASSERT_TRUE(result.completed()) << logText() << session.failure;
        EXPECT_EQ(snapshot(), rows);
        // What the log says was loaded, line for line.
        EXPECT_EQ(result.loaded, direct.loaded);
        const auto periods = reportPeriods(session.requests);
        EXPECT_EQ(gapOrOverlap(periods, 2021), "");
        // A day at a time when even a day's answer would be larger.
        EXPECT_EQ(periods.size(), bytes == 1 ? 365u : 12u);
        copyListsAgain();
    }
}

// QuickBooks that fails the request for one part of the report: with an
// error status in its answer, or without an answer.
class FailingPart : public qbfc::RequestProcessor {
public:
    FailingPart(qbfc::RequestProcessor& quickBooks, bool withStatus) : qb_(quickBooks), withStatus_(withStatus) {}
    void openConnection(const std::string& id, const std::string& name) override { qb_.openConnection(id, name); }
    void beginSession(const std::string& f, qbfc::ENOpenMode m) override { qb_.beginSession(f, m); }
    std::string currentCompanyFileName() override { return qb_.currentCompanyFileName(); }
    void endSession() override { qb_.endSession(); }
    void closeConnection() override { qb_.closeConnection(); }
    std::string processRequest(const std::string& request) override {
        if (request.find("<FromReportDate>2021-02-01<") == std::string::npos) return qb_.processRequest(request);
        if (!withStatus_) throw qbfc::QBError(qbfc::hr::kInternalError, "QuickBooks stopped");
        return R"(<?xml version="1.0"?><?qbxml version="15.0"?><QBXML><QBXMLMsgsRs>)"
               R"(<PayrollDetailReportQueryRs requestID="1" statusCode="3231" statusSeverity="Error" )"
               R"(statusMessage="The request has not been processed."/></QBXMLMsgsRs></QBXML>)";
    }

private:
    qbfc::RequestProcessor& qb_;
    bool withStatus_;
};

// February's part fails after January's lines were written: the load stops
// and every table is as the load before left it.
TEST_F(WebConnectorLoadTest, APartThatFailsFailsTheWholeLoadAndLeavesTheDataAsItWas) {
    directLoad();
    const std::string before = snapshot();
    for (bool withStatus : {true, false}) {
        SCOPED_TRACE(withStatus ? "an error status" : "no answer");
        FailingPart quickBooks(*processor, withStatus);
        auto result =
            loadOverWebConnector([&](FakeWebConnector& wc) { return wc.runSession(quickBooks, kUser, kPassword); });
        EXPECT_EQ(result.outcome, withStatus ? import::LoadQBOutcome::Stopped : import::LoadQBOutcome::Failed);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
        // January's part was answered and written before February's failed;
        // March, asked for as soon as February's answer arrived, is the only
        // further part and nothing of it is loaded.
        const auto periods = reportPeriods(session.requests);
        ASSERT_GE(periods.size(), 2u);
        EXPECT_LE(periods.size(), withStatus ? 3u : 2u);
        EXPECT_EQ(periods[0].first, "2021-01-01");
        EXPECT_EQ(periods[1].first, "2021-02-01");
        if (periods.size() == 3) {
            EXPECT_EQ(periods[2].first, "2021-03-01");
        }
        if (withStatus) EXPECT_TRUE(logHas("Error connecting to QuickBooks")) << logText();
        else EXPECT_NE(logText().find("QuickBooks stopped"), std::string::npos) << logText();
        EXPECT_NE(session.closed, "Taxloom has the data it asked for.");
        EXPECT_NE(session.lastError, "");
    }
}

// March's answer is larger than the service takes: March is asked for in
// halves, and the load is the year's. With March's lines all on one day,
// that day alone is too large: the load fails saying so, in the log and in
// the Web Connector's getLastError, and leaves the data as it was.
TEST_F(WebConnectorLoadTest, APartTooLargeIsAskedForInHalvesAndADayTooLargeFailsTheLoad) {
    const fs::path file = dir / "company.qbxml";
    const std::string original = readText(file);
    pageSize = 1;                  // the lists' pages stay small
    options.employeePageSize = 0;  // the employees too, paged by the Web Connector
    for (bool oneDay : {false, true}) {
        SCOPED_TRACE(oneDay ? "one day" : "two days");
        writeFile(file, original);
        redate(file, "Ana O&apos;Neil", "2021-01-15", "2021-03-31");
        redate(file, "Ben Cole", "2021-01-15", oneDay ? "2021-03-31" : "2021-03-01");
        // Straight from the company data file.
        scoped.reset();
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(processor);
        auto direct = run();
        ASSERT_TRUE(direct.completed()) << logText();
        copyListsAgain();
        const std::string rows = snapshot();

        // March's answer, and every other, as QuickBooks gives them.
        partBytes = qbwc::kReportPartBytes;
        ASSERT_TRUE(loadOverWebConnector(runsSession()).completed()) << logText() << session.failure;
        copyListsAgain();
        std::size_t march = 0, others = 0;
        for (const auto& response : wcProcessor->responses()) {
            const std::string r = response.wholeText();
            if (r.find("March 1, 2021 through March 31, 2021") != std::string::npos) march = r.size();
            else others = std::max(others, r.size());
        }
        ASSERT_GT(march, others);

        auto config = testServiceConfig();
        config.maxRequestBytes = march - 1;
        partBytes = std::size_t(1) << 30;
        auto result = loadOverWebConnector(runsSession(), config);
        const auto periods = reportPeriods(session.requests);
        EXPECT_NE(logText().find("QuickBooks' answer for 2021-03-01 to 2021-03-31 was too large to take; it is "
                                 "asked for in smaller parts."),
                  std::string::npos)
            << logText();
        if (!oneDay) {
            ASSERT_TRUE(result.completed()) << logText() << session.failure;
            EXPECT_EQ(snapshot(), rows);
            EXPECT_EQ(result.loaded, direct.loaded);
            EXPECT_EQ(gapOrOverlap(answeredPeriods(periods), 2021), "");
            EXPECT_NE(std::find(periods.begin(), periods.end(),
                                std::pair<std::string, std::string>{"2021-03-01", "2021-03-16"}),
                      periods.end());
            copyListsAgain();
        } else {
            EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
            EXPECT_EQ(snapshot(), rows);
            EXPECT_EQ(periods.back(), (std::pair<std::string, std::string>{"2021-03-31", "2021-03-31"}));
            const std::string why = "The payroll report of one day, 2021-03-31, cannot be asked for in smaller parts.";
            EXPECT_NE(logText().find(why), std::string::npos) << logText();
            EXPECT_NE(session.lastError.find(why), std::string::npos) << session.lastError;
            EXPECT_EQ(session.lastPercent, -1);
            EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
        }
    }
}

}  // namespace
}  // namespace taxloom::testing
