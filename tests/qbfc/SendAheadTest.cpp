// The payroll report's next part handed over early (sendAhead): the company
// data file's processor answers it on a thread of its own while the caller
// reads the part before, and gives the very bytes, or the very refusal, that
// asking for it then would have given. Whatever comes instead of the part
// waits for the answer under way and drops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBError.h"
#include "qbfc/TestSupport.h"

using namespace taxloom;
using namespace taxloom::qbfc;
using qbfctest::TempDir;

namespace {

// A company of `employees` employees, each with six lines on each pay date:
// at 1,500 employees one day's answer (2 MB) is larger than what the
// processor keeps in memory, so it goes into a temporary file.
std::string company(int employees, const std::vector<QBDate>& payDates) {
    std::ostringstream text;
    CompanyFileWriter w(text, "C:\\Company Files\\Ahead.QBW");
    w.host(qbfctest::hostListing({"14.0", "15.0"}));
    ICompanyRet c;
    c.CompanyName = "Ahead & Co";
    w.company(c);
    for (int e = 0; e < employees; ++e) {
        IEmployeeRet emp;
        emp.Name = "Employee " + std::to_string(e);
        w.employee(emp);
    }
    for (const QBDate& day : payDates)
        for (int e = 0; e < employees; ++e)
            for (const char* item : {"Salary", "Federal Withholding", "NY - Withholding", "NY - Unemployment Company",
                                     "Social Security Employee", "Medicare Employee"}) {
                PayrollLine l;
                l.date = day;
                l.num = std::to_string(1000 + e);
                l.employee = "Employee " + std::to_string(e);
                l.item = item;
                l.amount = *Currency::parse(e % 2 ? "123.45" : "-7.5");
                w.line(l);
            }
    w.finish();
    return text.str();
}

const std::string& largeCompany() {
    static const std::string text = company(1500, {QBDate{2021, 1, 15}, QBDate{2021, 1, 29}});
    return text;
}

std::string reportRequest(const char* from, const char* to, const char* version = "15.0") {
    return std::string(R"(<?xml version="1.0"?><?qbxml version=")") + version +
           R"("?><QBXML><QBXMLMsgsRq onError="continueOnError"><PayrollDetailReportQueryRq requestID="1">)"
           R"(<PayrollDetailReportType>PayrollItemDetail</PayrollDetailReportType><ReportPeriod><FromReportDate>)" +
           from + "</FromReportDate><ToReportDate>" + to +
           "</ToReportDate></ReportPeriod></PayrollDetailReportQueryRq></QBXMLMsgsRq></QBXML>";
}

std::string request(const std::string& messages) {
    return R"(<?xml version="1.0"?><?qbxml version="15.0"?><QBXML><QBXMLMsgsRq onError="stopOnError">)" + messages +
           "</QBXMLMsgsRq></QBXML>";
}

// A processor with its session begun over `file`, its answers set aside in
// `temp`.
std::unique_ptr<CompanyFileProcessor> opened(const std::filesystem::path& file, const std::filesystem::path& temp) {
    auto p = std::make_unique<CompanyFileProcessor>(file);
    p->setTempFolder(temp);
    p->openConnection("", "Taxloom");
    p->beginSession("", omDontCare);
    return p;
}

// An answer's bytes, or what answering threw: its type, code and message.
std::string outcome(const std::function<ResponseDocument()>& answer) {
    try {
        return "answer " + answer().wholeText();
    } catch (const QBError& e) {
        return std::string("refused ") + typeid(e).name() + " " + std::to_string(e.code()) + " " + e.what();
    }
}

// The process's open files: a processor that drops an answer under way
// leaves none of its own behind.
std::size_t openFiles() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Changes the company file under an open session: every later read of it
// is refused, so an answer that still comes was made before.
void changeFile(const std::filesystem::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << "\n"; }

}  // namespace

// A year's report in parts, each next part sent ahead as soon as the one
// before has arrived: every answer, those set aside in a file and those in
// memory, is the bytes a processor asked for each part in turn gives.
TEST(QbfcSendAhead, PartsAnsweredAheadAreTheBytesAnsweredWhenAsked) {
    TempDir dir;
    const auto file = dir.path() / "company.qbxml";
    qbfctest::writeFile(file, largeCompany());
    const std::vector<std::string> parts = {
        reportRequest("2021-01-01", "2021-01-14"), reportRequest("2021-01-15", "2021-01-15"),
        reportRequest("2021-01-16", "2021-01-28"), reportRequest("2021-01-29", "2021-12-31")};

    std::vector<std::string> expected;
    std::vector<bool> inMemory;
    {
        auto plain = opened(file, dir.path());
        for (const auto& part : parts) {
            ResponseDocument answer = plain->processRequestDocument(part);
            inMemory.push_back(answer.inMemory());
            expected.push_back(answer.wholeText());
        }
    }
    EXPECT_EQ(inMemory, (std::vector<bool>{true, false, true, false}));

    auto ahead = opened(file, dir.path());
    ResponseDocument answer = ahead->processRequestDocument(parts[0]);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        if (i + 1 < parts.size()) ahead->sendAhead(parts[i + 1]);
        EXPECT_EQ(answer.inMemory(), inMemory[i]);
        EXPECT_TRUE(answer.wholeText() == expected[i]);
        if (i + 1 < parts.size()) answer = ahead->processRequestDocument(parts[i + 1]);
    }

    // The part really was answered ahead: once it is done, a change to the
    // file no longer reaches it, and does reach the part asked for after.
    ahead->sendAhead(parts[1]);
    ASSERT_NE(ahead->data(), nullptr);  // waits for the part under way
    changeFile(file);
    EXPECT_TRUE(ahead->processRequestDocument(parts[1]).wholeText() == expected[1]);
    const std::string after = outcome([&] { return ahead->processRequestDocument(parts[1]); });
    EXPECT_NE(after.find("was changed or removed while it was open"), std::string::npos) << after.substr(0, 300);
}

// What comes instead of the part sent ahead is answered as it would have
// been without it, and the part is answered again when it is asked for;
// only a request of nothing but report parts is started, one at a time.
TEST(QbfcSendAhead, WhatComesInsteadOfThePartIsAnsweredAsWithoutIt) {
    TempDir dir;
    const auto file = dir.path() / "company.qbxml";
    qbfctest::writeFile(file, company(3, {QBDate{2021, 1, 15}, QBDate{2021, 1, 29}}));
    const std::string january = reportRequest("2021-01-01", "2021-01-31");
    const std::string firstPay = reportRequest("2021-01-01", "2021-01-15");
    const std::string companyQuery = request("<CompanyQueryRq/>");
    const std::string employees = request("<EmployeeQueryRq><ActiveStatus>All</ActiveStatus></EmployeeQueryRq>");
    std::string expectedJanuary, expectedFirstPay, expectedCompany, expectedEmployees;
    {
        auto plain = opened(file, dir.path());
        expectedJanuary = plain->processRequestDocument(january).wholeText();
        expectedFirstPay = plain->processRequestDocument(firstPay).wholeText();
        expectedCompany = plain->processRequestDocument(companyQuery).wholeText();
        expectedEmployees = plain->processRequest(employees);
    }

    auto p = opened(file, dir.path());
    p->sendAhead(january);
    EXPECT_EQ(p->processRequestDocument(companyQuery).wholeText(), expectedCompany);
    EXPECT_EQ(p->processRequestDocument(january).wholeText(), expectedJanuary);
    p->sendAhead(january);
    EXPECT_EQ(p->processRequest(employees), expectedEmployees);
    p->sendAhead(january);
    EXPECT_EQ(p->processRequestDocument(firstPay).wholeText(), expectedFirstPay);

    // A list handed out a page at a time goes on past a part sent ahead.
    const std::string start = p->processRequest(
        request(R"(<EmployeeQueryRq iterator="Start"><MaxReturned>2</MaxReturned></EmployeeQueryRq>)"));
    ASSERT_NE(start.find(R"(iteratorRemainingCount="1")"), std::string::npos) << start;
    const auto idAt = start.find(R"(iteratorID=")") + 12;
    const std::string id = start.substr(idAt, start.find('"', idAt) - idAt);
    p->sendAhead(january);
    const std::string next = p->processRequest(request(R"(<EmployeeQueryRq iterator="Continue" iteratorID=")" + id +
                                                       R"("><MaxReturned>2</MaxReturned></EmployeeQueryRq>)"));
    EXPECT_NE(next.find(R"(iteratorRemainingCount="0")"), std::string::npos) << next;
    EXPECT_NE(next.find("<Name>Employee 2</Name>"), std::string::npos) << next;

    // A request that asks for more than report parts is not answered
    // ahead, nor a part sent while another is: after the file changes, only
    // the one part answered ahead is still answered.
    const std::string mixed = request(
        "<PayrollDetailReportQueryRq><PayrollDetailReportType>PayrollItemDetail</PayrollDetailReportType>"
        "</PayrollDetailReportQueryRq><EmployeeQueryRq/>");
    p->sendAhead(companyQuery);
    p->sendAhead(mixed);
    p->sendAhead(january);
    p->sendAhead(firstPay);
    ASSERT_NE(p->data(), nullptr);
    changeFile(file);
    EXPECT_EQ(p->processRequestDocument(january).wholeText(), expectedJanuary);
    for (const std::string& later : {firstPay, mixed}) {
        const std::string refused = outcome([&] { return p->processRequestDocument(later); });
        EXPECT_NE(refused.find("was changed or removed while it was open"), std::string::npos) << refused;
    }
    EXPECT_THROW(CompanyFileProcessor(file).sendAhead(january), QBError);  // no session
}

// A part under way when the session ends, the connection closes or the
// processor goes is waited for and dropped: its temporary file and the
// company file are closed, and a new session answers as before.
TEST(QbfcSendAhead, APartUnderWayIsDroppedWithTheSession) {
    TempDir dir;
    const auto file = dir.path() / "company.qbxml";
    qbfctest::writeFile(file, largeCompany());
    const std::string day = reportRequest("2021-01-29", "2021-01-29");
    const std::string expected = opened(file, dir.path())->processRequestDocument(day).wholeText();

    const std::size_t before = openFiles();
    for (const char* ending : {"endSession", "closeConnection", "destruction"}) {
        SCOPED_TRACE(ending);
        auto p = opened(file, dir.path());
        p->sendAhead(day);
        if (std::string(ending) == "destruction") {
            p.reset();
        } else {
            if (std::string(ending) == "endSession") p->endSession();
            else p->closeConnection();
            EXPECT_EQ(p->data(), nullptr);
        }
        EXPECT_EQ(openFiles(), before);
        if (p) {
            if (std::string(ending) == "closeConnection") p->openConnection("", "Taxloom");
            p->beginSession("", omDontCare);
            EXPECT_TRUE(p->processRequestDocument(day).wholeText() == expected);
        }
    }
}

// A part that fails fails the same whether it was sent ahead or not: the
// same exception, code and message, at the caller's request for it, and
// again at each later one.
TEST(QbfcSendAhead, AFailureOfAPartSentAheadReachesItsRequestUnchanged) {
    TempDir dir;
    std::string damaged = company(3, {QBDate{2021, 1, 15}});
    const auto row = damaged.find("<DataRow");
    ASSERT_NE(row, std::string::npos);
    damaged.replace(row, 8, "<DataRo ");
    damaged.replace(damaged.find("</DataRow>", row), 10, "</DataRo>");
    qbfctest::writeFile(dir.path() / "damaged.qbxml", damaged);
    qbfctest::writeFile(dir.path() / "large.qbxml", largeCompany());
    struct Case {
        const char* what;
        std::string file;
        std::filesystem::path temp;
        std::string request;
        std::int32_t code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a damaged row, found by the first request for the report", "damaged.qbxml", dir.path(),
         reportRequest("2021-01-01", "2021-12-31"), hr::kCompanyFileNotOpened, "<DataRo"},
        {"a large answer with no folder to set it aside in", "large.qbxml", dir.path() / "gone",
         reportRequest("2021-01-15", "2021-01-15"), hr::kUnexpected, "could not be set aside"},
        {"a qbXML version the host does not support", "large.qbxml", dir.path(),
         reportRequest("2021-01-15", "2021-01-15", "13.0"), hr::kUnsupportedQbxmlVersion, "13.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto plain = opened(dir.path() / c.file, c.temp);
        auto ahead = opened(dir.path() / c.file, c.temp);
        for (int time = 0; time < 2; ++time) {
            const std::string expected = outcome([&] { return plain->processRequestDocument(c.request); });
            ASSERT_EQ(expected.rfind("refused ", 0), 0u) << expected.substr(0, 300);
            EXPECT_NE(expected.find(" " + std::to_string(c.code) + " "), std::string::npos) << expected;
            EXPECT_NE(expected.find(c.says), std::string::npos) << expected;
            ahead->sendAhead(c.request);
            EXPECT_EQ(outcome([&] { return ahead->processRequestDocument(c.request); }), expected);
        }
    }
}
