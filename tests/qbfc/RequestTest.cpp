// Request documents: what the import's request sets look like on the wire.
#include <gtest/gtest.h>

#include <sstream>
#include <pugixml.hpp>

#include "platform/qbfc/QBSessionManager.h"
#include "platform/qbfc/ScriptedProcessor.h"

using namespace taxloom::qbfc;

namespace {

pugi::xml_document parse(const std::string& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_pi)) << xml;
    return doc;
}

std::string qbxmlVersion(const pugi::xml_document& doc) {
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_pi && std::string(n.name()) == "qbxml") return n.value();
    return "";
}

}  // namespace

TEST(QbfcRequest, DataRequestOfTheImportIsQbxml15WithEveryQuery) {
    IMsgSetRequest set("US", 15, 0);
    set.Attributes.OnError = roeContinue;
    set.AppendCompanyQueryRq();
    set.AppendEmployeeQueryRq().ORListQuery.ListFilter.ActiveStatus = asAll;
    auto& report = set.AppendPayrollDetailReportQueryRq();
    report.PayrollDetailReportType = pdrtPayrollItemDetail;
    report.ORReportPeriod.ReportPeriod.FromReportDate = QBDate{2021, 1, 1};
    report.ORReportPeriod.ReportPeriod.ToReportDate = QBDate{2021, 12, 31};
    set.AppendVendorQueryRq().ORVendorListQuery.VendorListFilter.ActiveStatus = asAll;

    auto doc = parse(set.ToXMLString());
    EXPECT_EQ(qbxmlVersion(doc), "version=\"15.0\"");
    pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRq");
    ASSERT_TRUE(msgs);
    EXPECT_STREQ(msgs.attribute("onError").value(), "continueOnError");

    std::vector<std::string> names;
    for (pugi::xml_node n : msgs.children()) names.push_back(n.name());
    EXPECT_EQ(names, (std::vector<std::string>{"CompanyQueryRq", "EmployeeQueryRq", "PayrollDetailReportQueryRq",
                                               "VendorQueryRq"}));
    EXPECT_STREQ(msgs.child("CompanyQueryRq").attribute("requestID").value(), "1");
    EXPECT_FALSE(msgs.child("CompanyQueryRq").first_child());
    EXPECT_STREQ(msgs.child("EmployeeQueryRq").child_value("ActiveStatus"), "All");
    EXPECT_STREQ(msgs.child("VendorQueryRq").child_value("ActiveStatus"), "All");
    pugi::xml_node rq = msgs.child("PayrollDetailReportQueryRq");
    EXPECT_STREQ(rq.child_value("PayrollDetailReportType"), "PayrollItemDetail");
    EXPECT_STREQ(rq.child("ReportPeriod").child_value("FromReportDate"), "2021-01-01");
    EXPECT_STREQ(rq.child("ReportPeriod").child_value("ToReportDate"), "2021-12-31");
    // The report type comes first, as the qbXML schema orders it.
    EXPECT_STREQ(rq.first_child().name(), "PayrollDetailReportType");
}

TEST(QbfcRequest, HostRequestAndDefaultsAndClearing) {
    IMsgSetRequest set("US", 15, 0);
    set.AppendHostQueryRq();
    auto& employees = set.AppendEmployeeQueryRq();  // no filter: QuickBooks' default (active only)
    (void)employees;
    auto doc = parse(set.ToXMLString());
    pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRq");
    EXPECT_STREQ(msgs.attribute("onError").value(), "stopOnError");
    EXPECT_TRUE(msgs.child("HostQueryRq"));
    EXPECT_FALSE(msgs.child("EmployeeQueryRq").child("ActiveStatus"));
    set.ClearRequests();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_FALSE(parse(set.ToXMLString()).child("QBXML").child("QBXMLMsgsRq").first_child());
}

TEST(QbfcRequest, RefusesWhatTheSdkRefuses) {
    EXPECT_THROW(IMsgSetRequest("FR", 15, 0), std::invalid_argument);
    // The Canadian and UK editions name their versions with the country.
    IMsgSetRequest canadian("CA", 2, 0);
    canadian.AppendHostQueryRq();
    EXPECT_NE(canadian.ToXMLString().find("<?qbxml version=\"CA2.0\"?>"), std::string::npos) << canadian.ToXMLString();

    auto scripted = std::make_shared<ScriptedProcessor>();
    QBSessionManager manager(scripted);
    EXPECT_THROW(manager.CreateMsgSetRequest("FR", 15, 0), QBError);
    manager.OpenConnection("", "Taxloom");
    manager.BeginSession("", omDontCare);
    for (int variant = 0; variant < 2; ++variant) {
        auto set = manager.CreateMsgSetRequest("US", 15, 0);
        auto& report = set->AppendPayrollDetailReportQueryRq();
        if (variant == 0) {
            report.PayrollDetailReportType = pdrtPayrollItemDetail;
            report.ORReportPeriod.ReportPeriod.FromReportDate = QBDate{2021, 2, 30};
        }  // variant 1: no report type at all
        try {
            manager.DoRequests(*set);
            FAIL() << "an invalid report request was sent";
        } catch (const QBError& e) {
            EXPECT_EQ(e.code(), hr::kRequestParseError);
        }
    }
    EXPECT_EQ(scripted->count(ScriptedProcessor::kProcessRequest), 0);
}

TEST(QbfcRequest, AListAskedForInPagesCarriesItsIteratorAsAttributes) {
    IMsgSetRequest set("US", 15, 0);
    auto& start = set.AppendEmployeeQueryRq();
    start.iterator = itStart;
    start.ORListQuery.ListFilter.MaxReturned = 500;
    start.ORListQuery.ListFilter.ActiveStatus = asAll;
    auto& next = set.AppendVendorQueryRq();
    next.iterator = itContinue;
    next.iteratorID = "{6F1E0C2A-1}";
    next.ORVendorListQuery.VendorListFilter.MaxReturned = 500;
    auto doc = parse(set.ToXMLString());
    pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRq");
    std::ostringstream text;
    for (pugi::xml_node q : msgs.children()) q.print(text, "", pugi::format_raw);
    EXPECT_EQ(text.str(),
              "<EmployeeQueryRq requestID=\"1\" iterator=\"Start\"><MaxReturned>500</MaxReturned>"
              "<ActiveStatus>All</ActiveStatus></EmployeeQueryRq>"
              "<VendorQueryRq requestID=\"2\" iterator=\"Continue\" iteratorID=\"{6F1E0C2A-1}\">"
              "<MaxReturned>500</MaxReturned></VendorQueryRq>");

    // A Continue names its iterator, and only a Continue does.
    for (int variant = 0; variant < 2; ++variant) {
        IMsgSetRequest bad("US", 15, 0);
        auto& q = bad.AppendEmployeeQueryRq();
        if (variant == 0) q.iterator = itContinue;
        else q.iteratorID = "{6F1E0C2A-1}";
        EXPECT_THROW(bad.ToXMLString(), std::invalid_argument) << variant;
    }
}

TEST(QbfcRequest, ResultCodesAreTheSdksSigned32BitValues) {
    EXPECT_EQ(hr::kQuickBooksNotRunning, -2147220458);
    EXPECT_EQ(hexCode(hr::kQuickBooksNotRunning), "0x80040416");
    EXPECT_EQ(hexCode(hr::kCompanyFileNotOpen), "0x80040417");
    EXPECT_EQ(hexCode(hr::kUnsupportedQbxmlVersion), "0x8004030A");
    EXPECT_EQ(hexCode(hr::kMultipleCompaniesOpen), "0x80040438");
}

TEST(QbfcRequest, DatesParseOnlyWhenReal) {
    EXPECT_EQ(QBDate::parse("2021-02-28"), (QBDate{2021, 2, 28}));
    EXPECT_TRUE(QBDate::parse("2020-02-29"));
    for (const char* bad : {"2021-02-29", "2021-13-01", "2021-1-01", "01/08/2021", "", "2021-00-10"})
        EXPECT_FALSE(QBDate::parse(bad)) << bad;
}
