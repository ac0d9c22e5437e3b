// The employee list asked for a page at a time: each page is written as it
// arrives, the whole list loads to exactly the rows of the list in one
// answer, and a list that breaks off, loses a page or names an employee
// twice loads nothing.
#include <gtest/gtest.h>

#include <functional>

#include "import/ImportFixture.h"
#include "qbwc/QuickBooksIterators.h"

namespace taxloom::testing {
namespace {

// QuickBooks answering iterators over the fixture's company file, each
// request and answer kept; `alter` may change an answer before it is read.
class IteratingQuickBooks : public qbfc::RequestProcessor {
public:
    explicit IteratingQuickBooks(std::shared_ptr<qbfc::RequestProcessor> inner) : inner_(std::move(inner)) {}
    void openConnection(const std::string& a, const std::string& n) override { inner_->openConnection(a, n); }
    void beginSession(const std::string& f, qbfc::ENOpenMode m) override { inner_->beginSession(f, m); }
    std::string currentCompanyFileName() override { return inner_->currentCompanyFileName(); }
    std::string processRequest(const std::string& requestXml) override {
        requests.push_back(requestXml);
        std::string answer = iterators.answer(*inner_, requestXml);
        if (alter) answer = alter(requestXml, answer);
        return answer;
    }
    void endSession() override { inner_->endSession(); }
    void closeConnection() override { inner_->closeConnection(); }

    QuickBooksIterators iterators;
    std::function<std::string(const std::string& request, const std::string& answer)> alter;
    std::vector<std::string> requests;

private:
    std::shared_ptr<qbfc::RequestProcessor> inner_;
};

// Every employee query of the requests, as one line of raw XML each, with
// the qbXML version of its document.
std::vector<std::string> employeeQueries(const std::vector<std::string>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(r.c_str(), pugi::parse_default | pugi::parse_pi)) << r;
        std::string version;
        for (pugi::xml_node n : doc.children())
            if (n.type() == pugi::node_pi && std::string_view(n.name()) == "qbxml") version = n.value();
        for (pugi::xml_node q : doc.child("QBXML").child("QBXMLMsgsRq").children("EmployeeQueryRq")) {
            std::ostringstream text;
            q.print(text, "", pugi::format_raw);
            out.push_back(version + " " + text.str());
        }
    }
    return out;
}

// `text` with every attribute `name` written as `with` ("" drops it).
std::string setAttribute(std::string text, const std::string& name, const std::string& with) {
    const std::string head = " " + name + "=\"";
    for (auto at = text.find(head); at != std::string::npos; at = text.find(head, at + with.size())) {
        const auto end = text.find('"', at + head.size());
        text.replace(at, end + 1 - at, with);
    }
    return text;
}

// The number of queries in a request document.
int queriesIn(const std::string& request) {
    pugi::xml_document doc;
    doc.load_string(request.c_str());
    int n = 0;
    for (pugi::xml_node q : doc.child("QBXML").child("QBXMLMsgsRq").children()) n += q.type() == pugi::node_element;
    return n;
}

class PagedEmployeesTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        options.load1099 = true;
    }
    // The lists a completed load moved to the trash, put back.
    void copyListsAgain() {
        for (const char* f : {"items.csv", "1099.csv"})
            fs::copy_file(importDataDir() / f, dir / f, fs::copy_options::overwrite_existing);
    }
    // The employees asked for `pageSize` at a time from a QuickBooks that
    // answers iterators.
    import::LoadQBResult pagedLoad(int pageSize) { options.employeePageSize = pageSize;
    quickBooks = std::make_shared<IteratingQuickBooks>(processor);
    scoped.reset();
    scoped = std::make_unique<qbfc::ScopedRequestProcessor>(quickBooks);
    auto result = run();
    copyListsAgain();
    return result;
}
// The load of the whole list in one answer, and its tables.
std::string
wholeLoad() {
    options.employeePageSize = 0;
    EXPECT_TRUE(run().completed()) << logText();
    copyListsAgain();
    return tablesText();
}

std::shared_ptr<IteratingQuickBooks> quickBooks;
};  // namespace

TEST_F(PagedEmployeesTest, EveryPageSizeLoadsExactlyTheRowsOfTheListInOneAnswer) {
    const std::string whole = wholeLoad();
    // The list's four employees, less the one without payroll lines.
    ASSERT_EQ(count("Employee"), 3);
    // Pages of one, two (the list in whole pages), three (a last page of
    // one), four (one whole page) and five (one page larger than the list).
    for (int size : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("pages of " + std::to_string(size));
        bars.clear();
        auto result = pagedLoad(size);
        ASSERT_TRUE(result.completed()) << logText();
        EXPECT_EQ(tablesText(), whole);
        // The data request starts the list; each later page is a request of
        // its own holding only its Continue.
        const int pages = (4 + size - 1) / size;
        EXPECT_EQ(quickBooks->iterators.continues, pages - 1);
        int continues = 0;
        for (const auto& r : quickBooks->requests)
            if (r.find("iterator=\"Continue\"") != std::string::npos) {
                ++continues;
                EXPECT_EQ(queriesIn(r), 1) << r;
            }
        EXPECT_EQ(continues, pages - 1);
        // The bar is set up once for the whole list, from the first page.
        auto first = std::find_if(bars.begin(), bars.end(), [](const auto& b) { return b.maximum == 4; });
        ASSERT_NE(first, bars.end());
        EXPECT_EQ(first->position, 0);

        // The company data file's stand-in answers the same pages.
        freshProcessor();
        ASSERT_TRUE(run().completed()) << logText();
        copyListsAgain();
        EXPECT_EQ(tablesText(), whole);
        EXPECT_EQ(
            std::count_if(processor->requests().begin(), processor->requests().end(),
                          [](const std::string& r) { return r.find("iterator=\"Continue\"") != std::string::npos; }),
            pages - 1);
    }
}

TEST_F(PagedEmployeesTest, TheRequestsCarryTheStartAndEachContinueNamesTheIteratorQuickBooksGave) {
    ASSERT_TRUE(pagedLoad(2).completed()) << logText();
    const auto queries = employeeQueries(quickBooks->requests);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0],
              "version=\"15.0\" <EmployeeQueryRq requestID=\"2\" iterator=\"Start\"><MaxReturned>2</MaxReturned>"
              "<ActiveStatus>All</ActiveStatus></EmployeeQueryRq>");
    EXPECT_EQ(queries[1],
              "version=\"15.0\" <EmployeeQueryRq requestID=\"1\" iterator=\"Continue\" "
              "iteratorID=\"{6F1E0C2A-0000-4000-8000-100000000001}\"><MaxReturned>2</MaxReturned>"
              "<ActiveStatus>All</ActiveStatus></EmployeeQueryRq>");
    // The vendors are still one query, of the data request.
    pugi::xml_document data;
    ASSERT_TRUE(data.load_string(quickBooks->requests.at(1).c_str()));
    pugi::xml_node vendors = data.child("QBXML").child("QBXMLMsgsRq").child("VendorQueryRq");
    ASSERT_TRUE(vendors);
    EXPECT_FALSE(vendors.attribute("iterator"));
    EXPECT_FALSE(vendors.child("MaxReturned"));
}

TEST_F(PagedEmployeesTest, AContinueThatFailsStopsTheRunNamingItAndLeavesTheDataAsItWas) {
    const std::string before = wholeLoad();
    quickBooks = nullptr;
    options.employeePageSize = 1;
    for (int failing : {1, 3}) {
        SCOPED_TRACE("Continue " + std::to_string(failing) + " fails");
        quickBooks = std::make_shared<IteratingQuickBooks>(processor);
        quickBooks->iterators.failContinue = failing;
        scoped.reset();
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(quickBooks);
        auto result = run();
        copyListsAgain();
        EXPECT_EQ(result.outcome, import::LoadQBOutcome::Stopped);
        EXPECT_EQ(result.step, "employee");
        EXPECT_EQ(tablesText(), before);
        EXPECT_TRUE(logHas("Error connecting to QuickBooks")) << logText();
        EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back().text,
                  "QuickBooks' answer EmployeeQueryRs: Status Code: 3170 Severity: Error Message: The iterator could "
                  "not be continued");
        EXPECT_EQ(quickBooks->iterators.continues, failing);
    }
}

// QuickBooks' own word on what remains is checked page by page: a page lost
// or given twice, or a count that cannot be read, loads nothing.
TEST_F(PagedEmployeesTest, PagesThatDoNotAddUpLoadNothing) {
    const std::string before = wholeLoad();
    auto setRemaining = [](const std::string& answer, const std::string& value) {
        return setAttribute(answer, "iteratorRemainingCount",
                            value.empty() ? std::string() : " iteratorRemainingCount=\"" + value + "\"");
    };
    struct Case {
        const char* what;
        std::function<std::string(const std::string&, const std::string&)> alter;
        const char* says;
    } cases[] = {
        {"the second page says as many remain as the first",
         [&](const std::string& rq, const std::string& rs) {
             return rq.find("Continue") != std::string::npos ? setRemaining(rs, "2") : rs;
         },
         "after 2 employees QuickBooks said 2 remained, then sent 2 saying 2 remain"},
        {"the first page says fewer remain than come",
         [&](const std::string& rq, const std::string& rs) {
             return rq.find("Start") != std::string::npos ? setRemaining(rs, "1") : rs;
         },
         "after 2 employees QuickBooks said 1 remained, then sent 2 saying 0 remain"},
        {"the first page says more remain than a list can hold",
         [&](const std::string& rq, const std::string& rs) {
             return rq.find("Start") != std::string::npos ? setRemaining(rs, "2147483647") : rs;
         },
         "QuickBooks said 2147483647 employees remain after the first 2, more than a list can hold"},
        {"the first page does not say how many remain",
         [&](const std::string& rq, const std::string& rs) {
             return rq.find("Start") != std::string::npos ? setRemaining(rs, "") : rs;
         },
         "QuickBooks sent 2 employees without saying how many remain (iteratorRemainingCount)"},
        {"a page says more remain without naming its iterator",
         [&](const std::string& rq, const std::string& rs) {
             return rq.find("Start") != std::string::npos ? setAttribute(rs, "iteratorID", "") : rs;
         },
         "QuickBooks said 2 employees remain without naming the iterator that gives them (iteratorID)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.employeePageSize = 2;
        quickBooks = std::make_shared<IteratingQuickBooks>(processor);
        quickBooks->alter = c.alter;
        scoped.reset();
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(quickBooks);
        auto result = run();
        copyListsAgain();
        EXPECT_EQ(result.outcome, import::LoadQBOutcome::Stopped);
        EXPECT_EQ(tablesText(), before);
        EXPECT_TRUE(logHas("Error in the QuickBooks data")) << logText();
        EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_NE(ui.messages.back().text.find(c.says), std::string::npos) << ui.messages.back().text;
    }

    // A count that is not a whole number cannot be read at all.
    quickBooks = std::make_shared<IteratingQuickBooks>(processor);
    quickBooks->alter = [&](const std::string& rq, const std::string& rs) {
        return rq.find("Continue") != std::string::npos ? setRemaining(rs, "0.5") : rs;
    };
    scoped.reset();
    scoped = std::make_unique<qbfc::ScopedRequestProcessor>(quickBooks);
    auto result = run();
    copyListsAgain();
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Failed);
    EXPECT_EQ(tablesText(), before);
    EXPECT_NE(logText().find("EmployeeQueryRs with iteratorRemainingCount \"0.5\""), std::string::npos) << logText();
}

TEST_F(PagedEmployeesTest, ANameOnALaterPageThatAnEarlierPageGaveLoadsNothing) {
    const std::string before = wholeLoad();
    // The third employee takes the first one's name: the two are on
    // different pages of two.
    std::string company = readAll(dir / "company.qbxml");
    std::vector<std::string> names;
    std::vector<std::size_t> at;
    for (auto e = company.find("<EmployeeRet>"); e != std::string::npos; e = company.find("<EmployeeRet>", e + 1)) {
        const auto from = company.find("<Name>", e) + 6;
        at.push_back(from);
        names.push_back(company.substr(from, company.find("</Name>", from) - from));
    }
    ASSERT_EQ(names.size(), 4u);
    company.replace(at[2], names[2].size(), names[0]);
    writeFile(dir / "company.qbxml", company);
    freshProcessor();

    auto result = pagedLoad(2);
    EXPECT_EQ(result.outcome, import::LoadQBOutcome::Stopped);
    EXPECT_EQ(result.step, "employee");
    EXPECT_EQ(tablesText(), before);
    EXPECT_TRUE(logHas(import::kRolledBackLine)) << logText();
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("employee 1 and employee 3 are both named \"" + names[0] + "\""),
              std::string::npos)
        << ui.messages.back().text;
}

}  // namespace taxloom::testing
}  // namespace taxloom::testing
