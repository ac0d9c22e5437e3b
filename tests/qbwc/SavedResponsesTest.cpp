// The company data file of a session's responses is written only once
// every response has been read: a damaged one stops the save before its
// first byte, so a file is never left half written from bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/qbwc/SavedResponses.h"

namespace taxloom::testing {
namespace {

std::string response(const std::string& rs) {
    return "<?xml version=\"1.0\"?>\n<?qbxml version=\"13.0\"?>\n<QBXML><QBXMLMsgsRs>" + rs +
           "</QBXMLMsgsRs></QBXML>\n";
}

std::string part(const std::string& period, const std::string& rows) {
    return "<PayrollDetailReportQueryRs requestID=\"1\" statusCode=\"0\"><ReportRet><ReportTitle>Payroll Item "
           "Detail</ReportTitle><ReportSubtitle>" +
           period + "</ReportSubtitle><NumRows>9</NumRows><ReportData>" + rows + "</ReportData></ReportRet>" +
           "</PayrollDetailReportQueryRs>";
}

std::string dataRow(int n, const char* amount) {
    return "<DataRow rowNumber=\"" + std::to_string(n) + "\"><ColData colID=\"1\" value=\"" + amount +
           "\" /></DataRow>";
}

std::string written(const std::vector<std::string>& texts, std::size_t pieceSize = 4u << 20) {
    std::vector<qbfc::ResponseDocument> docs;
    for (const auto& t : texts) docs.emplace_back(t);
    std::string out;
    qbwc::WriteCompanyData(
        docs, [&](std::string_view s) { out.append(s); }, pieceSize);
    return out;
}

const std::string kHost = response("<HostQueryRs requestID=\"0\" statusCode=\"0\"><HostRet /></HostQueryRs>");

TEST(SavedResponsesTest, PartsJoinIntoOneReportOfTheirDataRows) {
    const std::string january =
        response(part("January", dataRow(1, "10.00") + dataRow(2, "20.00") +
                                     "<SubtotalRow rowNumber=\"3\" /><TotalRow rowNumber=\"4\" />"));
    const std::string february = response(
        part("February", "<TextRow rowNumber=\"1\" />" + dataRow(2, "30.00") + "<TotalRow rowNumber=\"3\" />"));
    for (std::size_t piece : {std::size_t(16), std::size_t(4) << 20}) {
        SCOPED_TRACE(piece);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(written({kHost, january, february}, piece).c_str()));
        pugi::xml_node msgs = doc.child("QBXML").child("QBXMLMsgsRs");
        ASSERT_TRUE(msgs.child("HostQueryRs"));
        pugi::xml_node report = msgs.child("PayrollDetailReportQueryRs").child("ReportRet");
        EXPECT_FALSE(msgs.child("PayrollDetailReportQueryRs").next_sibling());
        EXPECT_STREQ(report.child_value("NumRows"), "3");
        EXPECT_STREQ(report.child_value("ReportSubtitle"), "");
        std::vector<std::string> rows;
        for (pugi::xml_node row : report.child("ReportData").children())
            rows.push_back(std::string(row.name()) + " " + row.attribute("rowNumber").value() + " " +
                           row.child("ColData").attribute("value").value());
        EXPECT_EQ(rows, (std::vector<std::string>{"DataRow 1 10.00", "DataRow 2 20.00", "DataRow 3 30.00"}));
    }
    // One part stays as QuickBooks sent it.
    pugi::xml_document one;
    ASSERT_TRUE(one.load_string(written({january}).c_str()));
    pugi::xml_node report =
        one.child("QBXML").child("QBXMLMsgsRs").child("PayrollDetailReportQueryRs").child("ReportRet");
    EXPECT_STREQ(report.child_value("NumRows"), "9");
    EXPECT_STREQ(report.child_value("ReportSubtitle"), "January");
    EXPECT_EQ(std::distance(report.child("ReportData").begin(), report.child("ReportData").end()), 4);
}

TEST(SavedResponsesTest, ADamagedResponseStopsTheSaveBeforeAnythingIsWritten) {
    // More than the writer holds back before it writes: a save that wrote
    // as it read would have written this list before the damage.
    std::string vendors;
    for (int i = 0; vendors.size() < (std::size_t(3) << 20); ++i)
        vendors += "<VendorRet><Name>Vendor " + std::to_string(i) + "</Name></VendorRet>";
    const std::string list = response("<VendorQueryRs statusCode=\"0\">" + vendors + "</VendorQueryRs>");
    const std::string january = response(part("January", dataRow(1, "10.00")));
    struct Case {
        const char* what;
        std::string last;
    } cases[] = {
        {"a row without its end tag", response(part("February", "<DataRow rowNumber=\"1\"><ColData /></ReportData>"))},
        {"text among the rows", response(part("February", dataRow(1, "1.00") + "lost" + dataRow(2, "2.00")))},
        {"not a qbXML response", "<html><body>502 Bad Gateway</body></html>"},
        {"broken XML", response("<VendorQueryRs statusCode=\"0\"><VendorRet></VendorQueryRs>")},
        {"rows outside a report", response("<VendorQueryRs statusCode=\"0\"><ReportData>" + dataRow(1, "1.00") +
                                           "</ReportData></VendorQueryRs>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<qbfc::ResponseDocument> docs{qbfc::ResponseDocument(kHost), qbfc::ResponseDocument(list),
                                                 qbfc::ResponseDocument(january), qbfc::ResponseDocument(c.last)};
        std::size_t bytes = 0;
        EXPECT_THROW(qbwc::WriteCompanyData(docs, [&](std::string_view s) { bytes += s.size(); }), std::runtime_error);
        EXPECT_EQ(bytes, 0u);
    }
}

}  // namespace
}  // namespace taxloom::testing
