// Long lists asked for in pages: which queries become iterators, what the
// next request holds, and the answers of QuickBooks that cannot be the next
// page of a list (each refused with its reason, never looped on).
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "platform/qbfc/QBError.h"
#include "platform/qbwc/ListIterators.h"

namespace taxloom::testing {
namespace {

const char* const kRequest = R"(<?xml version="1.0" encoding="utf-8"?>
<?qbxml version="15.0"?>
<QBXML><QBXMLMsgsRq onError="continueOnError">
<CompanyQueryRq requestID="1"/>
<EmployeeQueryRq requestID="2"><ActiveStatus>All</ActiveStatus></EmployeeQueryRq>
<EmployeeQueryRq requestID="3"><FullName>Ana Diaz</FullName></EmployeeQueryRq>
<VendorQueryRq requestID="4"><ActiveStatus>All</ActiveStatus></VendorQueryRq>
</QBXMLMsgsRq></QBXML>)";

std::string rs(const char* name, const char* attributes) {
    return std::string("<") + name + " statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" " +
           attributes + "/>";
}
std::string response(const std::string& body) {
    return "<?qbxml version=\"15.0\"?><QBXML><QBXMLMsgsRs>" + body + "</QBXMLMsgsRs></QBXML>";
}

// The first page of each list: 3 employees and 1 vendor remain.
std::string firstResponse() {
    return response(rs("CompanyQueryRs", "") + rs("EmployeeQueryRs", R"(iteratorRemainingCount="3" iteratorID="{E}")") +
                    rs("EmployeeQueryRs", "") + rs("VendorQueryRs", R"(iteratorRemainingCount="1" iteratorID="{V}")"));
}

std::string describe(const std::string& request) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(request.c_str(), pugi::parse_default | pugi::parse_pi));
    std::string out = "qbxml " + std::string(doc.child("qbxml").value()) + ";";
    pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRq");
    out += " onError=" + std::string(msgs.attribute("onError").value()) + ";";
    for (pugi::xml_node q : msgs.children()) {
        out += " " + std::string(q.name());
        for (pugi::xml_attribute a : q.attributes()) out += " " + std::string(a.name()) + "=" + a.value();
        out += " [";
        for (pugi::xml_node c : q.children()) out += std::string(c.name()) + "=" + c.child_value() + " ";
        out += "];";
    }
    return out;
}

TEST(ListIteration, StartsTheWholeListsAndContinuesEachUntilItsCountIsZero) {
    qbwc::ListIteration lists(kRequest, 500);
    ASSERT_TRUE(lists.iterates());
    // MaxReturned stands first; the query for one named employee is left.
    EXPECT_EQ(describe(lists.firstRequest()),
              "qbxml version=\"15.0\"; onError=continueOnError;"
              " CompanyQueryRq requestID=1 [];"
              " EmployeeQueryRq requestID=2 iterator=Start [MaxReturned=500 ActiveStatus=All ];"
              " EmployeeQueryRq requestID=3 [FullName=Ana Diaz ];"
              " VendorQueryRq requestID=4 iterator=Start [MaxReturned=500 ActiveStatus=All ];");

    auto next = lists.next(firstResponse());
    ASSERT_TRUE(next);
    EXPECT_EQ(describe(*next),
              "qbxml version=\"15.0\"; onError=continueOnError;"
              " EmployeeQueryRq requestID=2 iterator=Continue iteratorID={E} [MaxReturned=500 ActiveStatus=All ];"
              " VendorQueryRq requestID=4 iterator=Continue iteratorID={V} [MaxReturned=500 ActiveStatus=All ];");

    next = lists.next(response(rs("EmployeeQueryRs", R"(iteratorRemainingCount="1" iteratorID="{E}")") +
                               rs("VendorQueryRs", R"(iteratorRemainingCount="0" iteratorID="{V}")")));
    ASSERT_TRUE(next);
    EXPECT_EQ(describe(*next),
              "qbxml version=\"15.0\"; onError=continueOnError;"
              " EmployeeQueryRq requestID=2 iterator=Continue iteratorID={E} [MaxReturned=500 ActiveStatus=All ];");
    EXPECT_FALSE(lists.next(response(rs("EmployeeQueryRs", R"(iteratorRemainingCount="0" iteratorID="{E}")"))));
}

TEST(ListIteration, AListWhoseFirstPageFailsIsLeftToTheImportAndARequestWithoutListsIsSentAsItIs) {
    qbwc::ListIteration lists(kRequest, 2);
    std::string failed = firstResponse();
    const std::string ok = "<EmployeeQueryRs statusCode=\"0\"";
    failed.replace(failed.find(ok), ok.size(), "<EmployeeQueryRs statusCode=\"3100\"");
    auto next = lists.next(failed);
    ASSERT_TRUE(next);
    EXPECT_EQ(describe(*next).find("EmployeeQueryRq"), std::string::npos);

    const std::string host = "<?qbxml version=\"15.0\"?><QBXML><QBXMLMsgsRq><HostQueryRq/></QBXMLMsgsRq></QBXML>";
    qbwc::ListIteration none(host, 2);
    EXPECT_FALSE(none.iterates());
    EXPECT_EQ(none.firstRequest(), host);
    EXPECT_FALSE(none.next("<QBXML><QBXMLMsgsRs><HostQueryRs statusCode=\"0\"/></QBXMLMsgsRs></QBXML>"));
}

// The import pages the employees itself: its Start and each Continue go as
// they stand, its vendors unpaged beside them (pages joined here would
// answer its Start from a copy whose iterator QuickBooks does not know),
// and a Continue is never asked for ahead of its turn.
TEST(ListIteration, ADocumentThatPagesAListItselfIsSentAsItStands) {
    std::string started = kRequest;
    const std::string employees = "<EmployeeQueryRq requestID=\"2\">";
    started.replace(started.find(employees), employees.size(),
                    "<EmployeeQueryRq requestID=\"2\" iterator=\"Start\"><MaxReturned>2</MaxReturned>");
    qbwc::ListIteration lists(started, 500);
    EXPECT_FALSE(lists.iterates());
    EXPECT_EQ(lists.firstRequest(), started);
    EXPECT_FALSE(qbwc::ContinuesIterator(started));

    const std::string continued =
        "<?qbxml version=\"15.0\"?><QBXML><QBXMLMsgsRq onError=\"continueOnError\">"
        "<EmployeeQueryRq requestID=\"1\" iterator=\"Continue\" iteratorID=\"{E}\"><MaxReturned>2</MaxReturned>"
        "<ActiveStatus>All</ActiveStatus></EmployeeQueryRq></QBXMLMsgsRq></QBXML>";
    EXPECT_FALSE(qbwc::ListIteration(continued, 500).iterates());
    EXPECT_TRUE(qbwc::ContinuesIterator(continued));
    EXPECT_FALSE(qbwc::ContinuesIterator(kRequest));
}

TEST(ListIteration, ALaterPageThatIsNotTheNextPageIsRefusedWithItsReason) {
    struct Case {
        std::string answer;
        const char* reason;
    } cases[] = {
        {response("<EmployeeQueryRs statusCode=\"3170\" statusSeverity=\"Error\" statusMessage=\"Expired\"/>" +
                  rs("VendorQueryRs", R"(iteratorRemainingCount="0")")),
         "QuickBooks stopped sending the employee list part-way: Status Code: 3170 Severity: Error Message: Expired."},
        {response(rs("EmployeeQueryRs", R"(iteratorRemainingCount="3" iteratorID="{E}")") +
                  rs("VendorQueryRs", R"(iteratorRemainingCount="0")")),
         "QuickBooks' pages of the employee list do not count down (iteratorRemainingCount 3, then 3)."},
        {response(rs("EmployeeQueryRs", R"(iteratorRemainingCount="2" iteratorID="{E}")") +
                  rs("VendorQueryRs", R"(iteratorID="{V}")")),
         "without saying how much of it remains"},
        {response(rs("EmployeeQueryRs", R"(iteratorRemainingCount="2")") +
                  rs("VendorQueryRs", R"(iteratorRemainingCount="0")")),
         "QuickBooks answered a page of the employee list without its iteratorID."},
        {response(rs("EmployeeQueryRs", R"(iteratorRemainingCount="0")")),
         "QuickBooks did not answer the request for the next page of the vendor list."},
        {response(rs("VendorQueryRs", R"(iteratorRemainingCount="0")") +
                  rs("EmployeeQueryRs", R"(iteratorRemainingCount="0")")),
         "QuickBooks did not answer the request for the next page of the employee list."},
        {"<QBXML><QBXMLMsgsRs><EmployeeQueryRs", "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        qbwc::ListIteration lists(kRequest, 2);
        ASSERT_TRUE(lists.next(firstResponse()));
        try {
            lists.next(c.answer);
            ADD_FAILURE() << "accepted";
        } catch (const qbfc::QBError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Nothing was loaded."), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace taxloom::testing
