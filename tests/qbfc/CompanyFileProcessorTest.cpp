// Answers from a company data file, through the session manager as the
// import uses it.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "qbfc/TestSupport.h"

using namespace taxloom;
using namespace taxloom::qbfc;
using qbfctest::EnvGuard;
using qbfctest::hostListing;
using qbfctest::TempDir;

namespace {

// Builds one payroll line for the fixtures: every line gets check number "1001", and the amount
// text is parsed and dereferenced, so it must be a valid amount. A wage base is set only when one
// is passed, which is why the wage lines later show no column 7.
PayrollLine line(QBDate date, std::string employee, std::string item, const char* amount,
                 const char* wageBase = nullptr) {
    PayrollLine l;
    l.date = date;
    l.num = "1001";
    l.employee = std::move(employee);
    l.item = std::move(item);
    l.amount = *Currency::parse(amount);
    if (wageBase) l.wageBase = *Currency::parse(wageBase);
    return l;
}

// A small company: two employees (one inactive), one vendor that is not
// active, lines of December 2020, 2021 and January 2022.
std::string fixture(bool withVendors = true, bool withLines = true, std::optional<std::string> supported = "15.0",
                    CompanyFileWriter::Form form = CompanyFileWriter::Form::Responses) {
    std::ostringstream out;
    CompanyFileWriter w(out, "C:\\Company Files\\Fixture.QBW", form);
    // The host lists "14.0" plus the supported version, or no versions at all when supported is
    // nullopt, so the version test can offer a host without 15.0.
    w.host(hostListing(supported ? std::vector<std::string>{"14.0", *supported} : std::vector<std::string>{}));
    ICompanyRet company;
    company.CompanyName = "Fixture & Sons";
    company.LegalAddress = IAddress{};
    company.LegalAddress->Addr1 = "1 Main";
    // An empty EIN is set on purpose, while SSN is left unset, so the test can tell a
    // present-but-empty field from an absent one.
    company.EIN = "";
    w.company(company);
    IEmployeeRet ann;
    ann.Name = "Ann O'Hara";
    ann.IsActive = true;
    // Ann gets an empty middle name and Bo none, so the employee answer must keep "" apart from
    // missing.
    ann.MiddleName = "";
    w.employee(ann);
    IEmployeeRet bo;
    bo.Name = "Bo Li";
    bo.IsActive = false;
    w.employee(bo);
    if (withVendors) {
        IVendorRet v;
        v.Name = "Old Vendor";
        v.IsActive = false;
        v.IsVendorEligibleFor1099 = true;
        w.vendor(v);
    }
    if (withLines) {
        // Only the three January 8 lines and the December 31 line fall in 2021: 2500 + (-110.25) +
        // 1200.5 + 2500 = 6090.25 in total, and the salary lines alone come to 6200.50.
        w.line(line({2020, 12, 25}, "Ann O'Hara", "Salary", "1000.00"));
        w.line(line({2021, 1, 8}, "Ann O'Hara", "Salary", "2500.00"));
        w.line(line({2021, 1, 8}, "Ann O'Hara", "NY - Withholding", "-110.25", "2500.00"));
        w.line(line({2021, 1, 8}, "Bo Li", "Salary", "1200.5"));
        w.line(line({2021, 12, 31}, "Ann O'Hara", "Salary", "2500.00"));
        w.line(line({2022, 1, 7}, "Ann O'Hara", "Salary", "2600.00"));
    }
    w.finish();
    return out.str();
}

// The processor is declared before the manager, so it is built first and can be handed to the
// manager's constructor. The connection is opened before the session is begun, the order
// CallsOutOfOrderFail requires.
struct Session {
    std::shared_ptr<CompanyFileProcessor> processor;
    QBSessionManager manager;
    explicit Session(const std::filesystem::path& file)
        : processor(std::make_shared<CompanyFileProcessor>(file)), manager(processor) {
        manager.OpenConnection("", "Taxloom");
        manager.BeginSession("", omDontCare);
    }
};

// The payroll report's request for from..to, as the import asks it.
std::unique_ptr<IMsgSetRequest> reportRequest(QBSessionManager& m, std::optional<QBDate> from,
                                              std::optional<QBDate> to) {
    // The set asks in qbXML 15.0, which the fixture's host lists by default.
    auto set = m.CreateMsgSetRequest("US", 15, 0);
    set->Attributes.OnError = roeContinue;
    auto& q = set->AppendPayrollDetailReportQueryRq();
    q.PayrollDetailReportType = pdrtPayrollItemDetail;
    // A nullopt end leaves that side of the period open; with both open, all six lines are
    // reported.
    q.ORReportPeriod.ReportPeriod.FromReportDate = from;
    q.ORReportPeriod.ReportPeriod.ToReportDate = to;
    return set;
}

std::unique_ptr<IMsgSetResponse> reportFor(QBSessionManager& m, std::optional<QBDate> from, std::optional<QBDate> to) {
    // The request built by reportRequest is a temporary that lives until DoRequests returns, which
    // is all the call needs.
    return m.DoRequests(*reportRequest(m, from, to));
}

}  // namespace

// Both forms of the file answer alike; the earlier form names its company
// file, QuickBooks' responses do not (the file's own path stands for it).
class QbfcCompanyFileForms : public ::testing::TestWithParam<CompanyFileWriter::Form> {};
// Each parameterized test runs once for the response form and once for the line form.
INSTANTIATE_TEST_SUITE_P(Forms, QbfcCompanyFileForms,
                         ::testing::Values(CompanyFileWriter::Form::Responses, CompanyFileWriter::Form::Lines));

TEST_P(QbfcCompanyFileForms, AnswersTheImportsRequestsInOrder) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "c.qbxml", fixture(true, true, "15.0", GetParam()));
    Session s(dir.path() / "c.qbxml");
    // The line form reports the .QBW path the writer recorded, while the response form reports the
    // path of the file that was opened.
    EXPECT_EQ(s.manager.GetCurrentCompanyFileName(), GetParam() == CompanyFileWriter::Form::Lines
                                                         ? std::string("C:\\Company Files\\Fixture.QBW")
                                                         : (dir.path() / "c.qbxml").string());

    auto hostSet = s.manager.CreateMsgSetRequest("US", 15, 0);
    hostSet->Attributes.OnError = roeContinue;
    hostSet->AppendHostQueryRq();
    auto hostResponse = s.manager.DoRequests(*hostSet);
    const auto* host = hostResponse->ResponseList.GetAt(0).DetailAs<IHostRet>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->MajorVersion, "31");

    auto set = s.manager.CreateMsgSetRequest("US", 15, 0);
    set->Attributes.OnError = roeContinue;
    set->AppendCompanyQueryRq();
    set->AppendEmployeeQueryRq().ORListQuery.ListFilter.ActiveStatus = asAll;
    auto& report = set->AppendPayrollDetailReportQueryRq();
    report.PayrollDetailReportType = pdrtPayrollItemDetail;
    report.ORReportPeriod.ReportPeriod.FromReportDate = QBDate{2021, 1, 1};
    report.ORReportPeriod.ReportPeriod.ToReportDate = QBDate{2021, 12, 31};
    set->AppendVendorQueryRq().ORVendorListQuery.VendorListFilter.ActiveStatus = asAll;
    auto response = s.manager.DoRequests(*set);
    const auto& list = response->ResponseList;
    // The four requests are answered in the order they were appended, with RequestIDs counted from
    // "1".
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetAt(i).StatusCode, 0) << i;
        EXPECT_EQ(list.GetAt(i).RequestID, std::to_string(i + 1));
    }
    const auto* company = list.GetAt(0).DetailAs<ICompanyRet>();
    EXPECT_EQ(company->CompanyName, "Fixture & Sons");
    EXPECT_EQ(company->EIN, "");
    EXPECT_FALSE(company->SSN);
    ASSERT_TRUE(company->LegalAddress);
    // Only Addr1 was written, so the address exists but its City stays absent.
    EXPECT_FALSE(company->LegalAddress->City);

    const auto* employees = list.GetAt(1).DetailAs<IEmployeeRetList>();
    ASSERT_EQ(employees->Count(), 2);  // the inactive one too
    EXPECT_EQ(employees->GetAt(0).Name, "Ann O'Hara");
    EXPECT_EQ(employees->GetAt(0).MiddleName, "");
    EXPECT_FALSE(employees->GetAt(1).MiddleName);

    const auto* payroll = list.GetAt(2).DetailAs<IReportRet>();
    ASSERT_NE(payroll, nullptr);
    // The rows are Salary text (0), Ann 01-08 (1), Bo 01-08 (2), Ann 12-31 (3), the salary
    // subtotal (4), withholding text (5), its line (6), its subtotal (7) and the total (8).
    auto rows = payroll->ReportData()->ORReportDataList;
    // Salary: text, three lines of 2021, subtotal; withholding: text, one line, subtotal; total.
    ASSERT_EQ(rows.Count(), 9);
    EXPECT_EQ(payroll->NumRows, 9);
    EXPECT_EQ(rows.GetAt(0).TextRow()->value(), "Salary");
    std::vector<std::string> dates;
    Currency sum;
    int dataRows = 0;
    for (int i = 0; i < rows.Count(); ++i) {
        auto row = rows.GetAt(i).DataRow();
        if (!row) continue;
        ++dataRows;
        // Column 3 holds the date, 4 the employee, 5 the item, 7 the wage base and 8 the amount.
        dates.emplace_back(*row->column(3));
        sum += *Currency::parse(*row->column(8));
        EXPECT_TRUE(row->column(4) && row->column(5));
    }
    EXPECT_EQ(dataRows, 4);
    // Dates follow the grouping by item, so the withholding line of January 8 comes after the
    // December salary line.
    EXPECT_EQ(dates, (std::vector<std::string>{"2021-01-08", "2021-01-08", "2021-12-31", "2021-01-08"}));
    EXPECT_EQ(sum, *Currency::parse("6090.25"));
    EXPECT_EQ(rows.GetAt(2).DataRow()->column(4), "Bo Li");
    // "1200.5" in the file is answered with two decimals.
    EXPECT_EQ(rows.GetAt(2).DataRow()->column(8), "1200.50");
    EXPECT_EQ(rows.GetAt(4).SubtotalRow()->column(1), "Total Salary");
    EXPECT_EQ(rows.GetAt(4).SubtotalRow()->column(8), "6200.50");
    EXPECT_EQ(rows.GetAt(6).DataRow()->column(7), "2500.00");
    EXPECT_FALSE(rows.GetAt(1).DataRow()->hasColumn(7));  // no wage base on a wage line
    EXPECT_EQ(rows.GetAt(7).SubtotalRow()->column(8), "-110.25");
    EXPECT_EQ(rows.GetAt(8).TotalRow()->column(8), "6090.25");

    const auto* vendors = list.GetAt(3).DetailAs<IVendorRetList>();
    ASSERT_EQ(vendors->Count(), 1);
    // The inactive vendor is returned because the query asked for asAll.
    EXPECT_EQ(vendors->GetAt(0).IsActive, false);
    s.manager.EndSession();
    s.manager.CloseConnection();
}

TEST_P(QbfcCompanyFileForms, PeriodsSelectTheirLines) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "c.qbxml", fixture(true, true, "15.0", GetParam()));
    Session s(dir.path() / "c.qbxml");
    // Both ends of a period are inclusive. 2021-01-08..2021-01-08 gives the three lines of that
    // day, and 01-09..12-30 misses December 31, so it gives none. 2020 gives only the December 25
    // line, and 2021-12-31 with no end gives December 31 plus 2022-01-07.
    struct Case {
        std::optional<QBDate> from, to;
        int dataRows;
    } cases[] = {
        {QBDate{2021, 1, 1}, QBDate{2021, 12, 31}, 4},
        {QBDate{2021, 1, 8}, QBDate{2021, 1, 8}, 3},  // both ends count
        {QBDate{2021, 1, 9}, QBDate{2021, 12, 30}, 0},
        {QBDate{2020, 1, 1}, QBDate{2020, 12, 31}, 1},
        {std::nullopt, std::nullopt, 6},
        {QBDate{2021, 12, 31}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        auto response = reportFor(s.manager, c.from, c.to);
        const auto* report = response->ResponseList.GetAt(0).DetailAs<IReportRet>();
        ASSERT_NE(report, nullptr);
        int dataRows = 0;
        if (auto data = report->ReportData())
            for (int i = 0; i < data->ORReportDataList.Count(); ++i)
                dataRows += data->ORReportDataList.GetAt(i).DataRow() ? 1 : 0;
        EXPECT_EQ(dataRows, c.dataRows) << (c.from ? c.from->toString() : "-") << ".."
                                        << (c.to ? c.to->toString() : "-");
        // An empty period still answers status 0, but with NumRows 0 and no ReportData, unlike an
        // empty list, which answers status 1.
        if (c.dataRows == 0) {
            EXPECT_EQ(report->NumRows, 0);
            EXPECT_FALSE(report->ReportData());
            EXPECT_EQ(response->ResponseList.GetAt(0).StatusCode, 0);
        }
    }
}

TEST_P(QbfcCompanyFileForms, EmptyListsAnswerStatusOneAndActiveStatusFilters) {
    TempDir dir;
    // Neither vendors nor payroll lines are written, so the vendor list and the report come back
    // empty.
    qbfctest::writeFile(dir.path() / "c.qbxml",
                        fixture(/*withVendors=*/false, /*withLines=*/false, "15.0", GetParam()));
    Session s(dir.path() / "c.qbxml");
    auto set = s.manager.CreateMsgSetRequest("US", 15, 0);
    set->Attributes.OnError = roeContinue;
    set->AppendVendorQueryRq().ORVendorListQuery.VendorListFilter.ActiveStatus = asAll;
    // Without a filter only active employees come back, so Ann is returned and Bo is not.
    set->AppendEmployeeQueryRq();  // active only, QuickBooks' default
    set->AppendEmployeeQueryRq().ORListQuery.ListFilter.ActiveStatus = asInactiveOnly;
    auto r = s.manager.DoRequests(*set);
    ASSERT_EQ(r->ResponseList.Count(), 3);
    // An empty list answers status 1, severity "Info", the no-match message and no detail.
    EXPECT_EQ(r->ResponseList.GetAt(0).StatusCode, 1);
    EXPECT_EQ(r->ResponseList.GetAt(0).StatusSeverity, "Info");
    EXPECT_EQ(r->ResponseList.GetAt(0).StatusMessage, kStatusNoMatch);
    EXPECT_EQ(r->ResponseList.GetAt(0).Detail(), nullptr);
    const auto* active = r->ResponseList.GetAt(1).DetailAs<IEmployeeRetList>();
    ASSERT_EQ(active->Count(), 1);
    EXPECT_EQ(active->GetAt(0).Name, "Ann O'Hara");
    const auto* inactive = r->ResponseList.GetAt(2).DetailAs<IEmployeeRetList>();
    ASSERT_EQ(inactive->Count(), 1);
    EXPECT_EQ(inactive->GetAt(0).Name, "Bo Li");

    auto report = reportFor(s.manager, QBDate{2021, 1, 1}, QBDate{2021, 12, 31});
    // With no lines, the report answers zero rows.
    EXPECT_EQ(report->ResponseList.GetAt(0).DetailAs<IReportRet>()->NumRows, 0);
}

// Each block sets the environment variable through an EnvGuard scoped to that block, and the
// manager comes from createQBSessionManager rather than from an explicit processor.
TEST(QbfcCompanyFile, WithoutTheVariableQuickBooksIsNotRunning) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "c.qbxml", fixture());
    {
        EnvGuard env(CompanyFileProcessor::kEnvironmentVariable, std::nullopt);
        auto manager = createQBSessionManager();
        try {
            manager->OpenConnection("", "Taxloom");
            FAIL() << "connected without a company file";
        } catch (const QBError& e) {
            EXPECT_EQ(e.code(), hr::kQuickBooksNotRunning);
            // The literal pins the constant's value, so a change to hr::kQuickBooksNotRunning is
            // caught here.
            EXPECT_EQ(e.code(), -2147220458);
        }
    }
    {
        EnvGuard env(CompanyFileProcessor::kEnvironmentVariable, std::string());
        // An empty value fails to connect just as a missing one does.
        EXPECT_THROW(createQBSessionManager()->OpenConnection("", "Taxloom"), QBError);
    }
    {
        EnvGuard env(CompanyFileProcessor::kEnvironmentVariable, (dir.path() / "c.qbxml").string());
        auto manager = createQBSessionManager();
        manager->OpenConnection("", "Taxloom");
        manager->BeginSession("", omDontCare);
        // With the variable naming the response-form fixture, the current company file is that
        // path.
        EXPECT_EQ(manager->GetCurrentCompanyFileName(), (dir.path() / "c.qbxml").string());
        manager->EndSession();
        manager->CloseConnection();
    }
}

TEST(QbfcCompanyFile, BadFilesFailTheSessionWithTheirCodes) {
    TempDir dir;
    struct Case {
        std::string name, text;
        std::int32_t code;
        std::string mentions;
    } cases[] = {
        {"missing.qbxml", "", hr::kCompanyFileNotOpen, "not open"},
        {"notxml.qbxml", "this is not xml", hr::kCompanyFileNotOpened, "bad XML"},
        {"other.qbxml", "<Other/>", hr::kCompanyFileNotOpened, "QBXML"},
        {"noamount.qbxml",
         "<QBXML><PayrollDetailLines><Line date=\"2021-01-08\" employee=\"A\" item=\"S\" amount=\"1\"/>"
         "<Line date=\"2021-01-08\" employee=\"A\" item=\"S\"/></PayrollDetailLines></QBXML>",
         hr::kCompanyFileNotOpened, "payroll line 2: no amount"},
        {"baddate.qbxml",
         "<QBXML><PayrollDetailLines><Line date=\"01/08/2021\" employee=\"A\" item=\"S\" amount=\"1\"/>"
         "</PayrollDetailLines></QBXML>",
         hr::kCompanyFileNotOpened, "bad date"},
        {"badamount.qbxml",
         "<QBXML><PayrollDetailLines><Line date=\"2021-01-08\" employee=\"A\" item=\"S\" amount=\"12x\"/>"
         "</PayrollDetailLines></QBXML>",
         hr::kCompanyFileNotOpened, "bad amount"},
    };
    for (const auto& c : cases) {
        // An empty text means no file is written, which gives the missing-file case.
        if (!c.text.empty()) qbfctest::writeFile(dir.path() / c.name, c.text);
        QBSessionManager m(std::make_shared<CompanyFileProcessor>(dir.path() / c.name));
        m.OpenConnection("", "Taxloom");
        try {
            m.BeginSession("", omDontCare);
            ADD_FAILURE() << c.name << " opened";
        } catch (const QBError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
        // After a failed BeginSession no session is open, yet CloseConnection must still succeed.
        EXPECT_FALSE(m.sessionBegun());
        m.CloseConnection();
    }
}

TEST(QbfcCompanyFile, UnsupportedQbxmlVersionAndStopOnError) {
    TempDir dir;
    // Its responses in the newest version it lists.
    std::string oldXml = fixture(true, true, std::string("13.0"));
    // The four characters of "15.0" in front of `"?>` become "14.0", so the file is read as
    // responses in 14.0 while its host lists only 13.0 and 14.0.
    oldXml.replace(oldXml.find("15.0\"?>"), 4, "14.0");
    qbfctest::writeFile(dir.path() / "old.qbxml", oldXml);
    Session old(dir.path() / "old.qbxml");
    auto set = old.manager.CreateMsgSetRequest("US", 15, 0);
    set->AppendHostQueryRq();
    try {
        // A request set in 15.0 to that host throws from DoRequests instead of answering with an
        // error status.
        old.manager.DoRequests(*set);
        FAIL() << "qbXML 15.0 accepted by a host that lists 13.0 and 14.0";
    } catch (const QBError& e) {
        EXPECT_EQ(e.code(), hr::kUnsupportedQbxmlVersion);
    }

    qbfctest::writeFile(dir.path() / "c.qbxml", fixture());
    Session s(dir.path() / "c.qbxml");
    // The review-detail report type is answered with an error status. roeStop ends the set there
    // and gives one response, while roeContinue also answers the company query and gives two.
    for (ENRqOnError onError : {roeStop, roeContinue}) {
        auto bad = s.manager.CreateMsgSetRequest("US", 15, 0);
        bad->Attributes.OnError = onError;
        bad->AppendPayrollDetailReportQueryRq().PayrollDetailReportType = pdrtPayrollReviewDetail;
        bad->AppendCompanyQueryRq();
        auto r = s.manager.DoRequests(*bad);
        EXPECT_EQ(r->ResponseList.GetAt(0).StatusSeverity, "Error");
        EXPECT_NE(r->ResponseList.GetAt(0).StatusCode, 0);
        EXPECT_EQ(r->ResponseList.Count(), onError == roeStop ? 1 : 2);
    }
}

// BeginSession and EndSession fail before OpenConnection, and DoRequests fails before
// BeginSession. A second EndSession or a second CloseConnection fails as well, each with
// hr::kUnexpected.
TEST(QbfcCompanyFile, CallsOutOfOrderFail) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "c.qbxml", fixture());
    QBSessionManager m(std::make_shared<CompanyFileProcessor>(dir.path() / "c.qbxml"));
    auto expectUnexpected = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "accepted out of order";
        } catch (const QBError& e) {
            EXPECT_EQ(e.code(), hr::kUnexpected);
        }
    };
    expectUnexpected([&] { m.BeginSession("", omDontCare); });
    expectUnexpected([&] { m.EndSession(); });
    m.OpenConnection("", "Taxloom");
    // A request set can be created once the connection is open, even before a session begins.
    auto set = m.CreateMsgSetRequest("US", 15, 0);
    set->AppendHostQueryRq();
    expectUnexpected([&] { m.DoRequests(*set); });
    m.BeginSession("", omDontCare);
    EXPECT_NO_THROW(m.DoRequests(*set));
    m.EndSession();
    expectUnexpected([&] { m.EndSession(); });
    m.CloseConnection();
    expectUnexpected([&] { m.CloseConnection(); });
}

// The payroll lines written in either form read back as the same report.
TEST(QbfcCompanyFile, BothFormsHoldTheSameReport) {
    auto responses = CompanyData::parse(fixture(), "x");
    auto lines = CompanyData::parse(fixture(true, true, "15.0", CompanyFileWriter::Form::Lines), "x");
    // responseForm tells which of the two forms the text was written in.
    EXPECT_TRUE(responses->responseForm());
    EXPECT_FALSE(lines->responseForm());
    auto text = [](const CompanyData& d) {
        std::string s;
        // The period bounds are yyyymmdd integers, so 0..99991231 takes in every line.
        d.writeReport(s, 0, 99991231, {}, "all");
        return s;
    };
    const std::string all = text(*responses);
    EXPECT_EQ(all, text(*lines));
    // 6 lines, 2 items (text and subtotal each), total; the withholding
    // line with every cell.
    EXPECT_NE(all.find("<NumRows>11</NumRows>"), std::string::npos) << all;
    EXPECT_NE(all.find(R"(<DataRow rowNumber="9"><RowData rowType="payrollItem" value="NY - Withholding"/>)"
                       R"(<ColData colID="2" value="Paycheck"/><ColData colID="3" value="2021-01-08"/>)"
                       R"(<ColData colID="4" value="Ann O&apos;Hara"/><ColData colID="5" value="NY - Withholding"/>)"
                       R"(<ColData colID="6" value="1001"/><ColData colID="7" value="2500.00"/>)"
                       R"(<ColData colID="8" value="-110.25"/></DataRow>)"),
              std::string::npos)
        << all;
    EXPECT_EQ(responses->employees().size(), 2u);
    EXPECT_EQ(amountText(*Currency::parse("1200.5")), "1200.50");
    // amountText pads to two decimals but keeps a third digit instead of rounding it away, and a
    // default Currency prints "0.00".
    EXPECT_EQ(amountText(*Currency::parse("-0.125")), "-0.125");
    EXPECT_EQ(amountText(Currency()), "0.00");
}

// A large employer's company file: 5,000 employees with six lines on each of
// two pay dates, in either form.
std::string largeCompany(CompanyFileWriter::Form form) {
    std::ostringstream text;
    CompanyFileWriter w(text, "C:\\Company Files\\Large.QBW", form);
    w.host(hostListing({"15.0"}));
    ICompanyRet company;
    company.CompanyName = "Large Payroll";
    w.company(company);
    for (int e = 0; e < 5000; ++e) {
        IEmployeeRet emp;
        emp.Name = "Employee " + std::to_string(e);
        w.employee(emp);
    }
    for (const QBDate day : {QBDate{2021, 1, 15}, QBDate{2021, 1, 29}})
        for (int e = 0; e < 5000; ++e)
            for (const char* item : {"Salary", "Federal Withholding", "NY - Withholding", "NY - Unemployment Company",
                                     "Social Security Employee", "Medicare Employee"})
                w.line(line(day, "Employee " + std::to_string(e), item, e % 2 ? "123.45" : "-7.5"));
    w.finish();
    return text.str();
}

// One day of a large payroll answers with hundreds of megabytes: the answer
// is written into a temporary file as it grows, never held whole, and reads
// back as the very text the processor answers in memory; the file is read a
// few megabytes at a time, its long runs of rows cut, and the day's report
// is the one the lines of the earlier form give. The small answers stay in
// memory.
TEST(QbfcCompanyFile, ALargeReportAnswerGoesIntoATemporaryFileAsItIsWritten) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "large.qbxml", largeCompany(CompanyFileWriter::Form::Responses));
    auto processor = std::make_shared<CompanyFileProcessor>(dir.path() / "large.qbxml");
    // The temporary answer file is created in the test's own folder.
    processor->setTempFolder(dir.path());
    QBSessionManager manager(processor);
    manager.OpenConnection("", "Taxloom");
    manager.BeginSession("", omDontCare);

    const std::string request = reportRequest(manager, QBDate{2021, 1, 29}, QBDate{2021, 1, 29})->ToXMLString();
    const ResponseDocument document = processor->processRequestDocument(request);
    // The answer to one day's report is too large to stay in memory, so the document is backed by
    // the temporary file.
    EXPECT_FALSE(document.inMemory());
    // AnswerRequest builds the same answer whole in memory, as the reference for the file's text.
    const std::string whole = AnswerRequest(*processor->data(), request);
    // 6 << 20 is 6,291,456 bytes, so the answer must exceed six MiB.
    ASSERT_GT(whole.size(), std::size_t{6} << 20);
    EXPECT_EQ(document.size(), whole.size());
    // Comparing through EXPECT_TRUE keeps a failure from printing both multi-megabyte texts.
    EXPECT_TRUE(document.wholeText() == whole);
    // Read as the import reads it: every data row of the day.
    const auto response = IMsgSetResponse::fromDocument(document);
    const auto* ret = response.ResponseList.GetAt(0).DetailAs<IReportRet>();
    ASSERT_NE(ret, nullptr);
    int dataRows = 0;
    if (auto data = ret->ReportData())
        for (int i = 0; i < data->ORReportDataList.Count(); ++i)
            dataRows += data->ORReportDataList.GetAt(i).DataRow() ? 1 : 0;
    // One pay date gives 5,000 employees × 6 items = 30,000 data rows.
    EXPECT_EQ(dataRows, 5000 * 6);

    auto lines = CompanyData::parse(largeCompany(CompanyFileWriter::Form::Lines), "x");
    // The two single days and the whole of 2021 must give the same report text from the response
    // form as from the line form.
    for (const auto& [from, to] : {std::pair{20210115, 20210115}, {20210129, 20210129}, {20210101, 20211231}}) {
        std::string fromResponses, fromLines;
        processor->data()->writeReport(fromResponses, from, to, {}, "day");
        lines->writeReport(fromLines, from, to, {}, "day");
        EXPECT_TRUE(fromResponses == fromLines) << from << ".." << to;
    }

    auto company = manager.CreateMsgSetRequest("US", 15, 0);
    company->AppendCompanyQueryRq();
    // The small company answer stays in memory rather than going to a file.
    EXPECT_TRUE(processor->processRequestDocument(company->ToXMLString()).inMemory());
}
