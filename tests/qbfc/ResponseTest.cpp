// Reading qbXML responses into the object model.
#include <gtest/gtest.h>

#include "platform/qbfc/MsgSetResponse.h"
#include "platform/qbfc/QBError.h"
#include "platform/qbfc/ResponseDocument.h"
#include "platform/qbfc/RetXml.h"
#include "platform/qbfc/XmlChunks.h"

using namespace taxloom::qbfc;

namespace {

std::string envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\n<?qbxml version=\"15.0\"?>\n<QBXML><QBXMLMsgsRs>" + inner +
           "</QBXMLMsgsRs></QBXML>";
}

const char* kReport =
    R"(<PayrollDetailReportQueryRs requestID="4" statusCode="0" statusSeverity="Info" statusMessage="Status OK">
<ReportRet><ReportTitle>Payroll Item Detail</ReportTitle><NumRows>6</NumRows><NumColumns>8</NumColumns>
<ColDesc colID="3" dataType="DATETYPE"><ColTitle titleRow="1" value="Date"/><ColType>Date</ColType></ColDesc>
<ColDesc colID="8" dataType="AMTTYPE"><ColTitle titleRow="1" value="Amount"/><ColType>Amount</ColType></ColDesc>
<ReportData>
<TextRow rowNumber="1" value="Salary"/>
<DataRow rowNumber="2"><RowData rowType="payrollItem" value="Salary"/><ColData colID="3" value="2021-01-08"/><ColData colID="4" value="Ann O&apos;Hara"/><ColData colID="5" value="Salary"/><ColData colID="8" value="2500.00"/></DataRow>
<DataRow rowNumber="3"><ColData colID="3" value="2021-01-22"/><ColData colID="4" value="Bo &amp; Co"/><ColData colID="5" value="Salary"/></DataRow>
<DataRow rowNumber="4"><ColData colID="3" value="2021-02-05"/><ColData colID="4" value="Cy"/><ColData colID="5" value="Salary"/><ColData colID="8"/><ColData colID="7" value=""/></DataRow>
<SubtotalRow rowNumber="5"><ColData colID="1" value="Total Salary"/><ColData colID="8" value="2500.00"/></SubtotalRow>
<TotalRow rowNumber="6"><ColData colID="1" value="TOTAL"/><ColData colID="8" value="2500.00"/></TotalRow>
</ReportData></ReportRet></PayrollDetailReportQueryRs>)";

}  // namespace

TEST(QbfcResponse, StatusAttributesAndOrder) {
    auto set = IMsgSetResponse::fromXml(envelope(
        R"(<CompanyQueryRs requestID="1" statusCode="0" statusSeverity="Info" statusMessage="Status OK"><CompanyRet><CompanyName>A</CompanyName></CompanyRet></CompanyQueryRs>)"
        R"(<EmployeeQueryRs requestID="2" statusCode="1" statusSeverity="Info" statusMessage="A query request did not find a matching object in QuickBooks"/>)"
        R"(<VendorQueryRs statusCode="3250" statusSeverity="Error" statusMessage="Feature not enabled"/>)"));
    ASSERT_EQ(set.ResponseList.Count(), 3);
    const IResponse& company = set.ResponseList.GetAt(0);
    EXPECT_EQ(company.StatusCode, 0);
    EXPECT_EQ(company.StatusSeverity, "Info");
    EXPECT_EQ(company.StatusMessage, "Status OK");
    EXPECT_EQ(company.RequestID, "1");
    EXPECT_EQ(company.Type, "CompanyQueryRs");
    ASSERT_NE(company.DetailAs<ICompanyRet>(), nullptr);
    EXPECT_EQ(company.DetailAs<IHostRet>(), nullptr);

    const IResponse& employees = set.ResponseList.GetAt(1);
    EXPECT_EQ(employees.StatusCode, 1);
    EXPECT_EQ(employees.StatusSeverity, "Info");
    EXPECT_EQ(employees.Detail(), nullptr);  // nothing found: no list at all

    const IResponse& vendors = set.ResponseList.GetAt(2);
    EXPECT_EQ(vendors.StatusCode, 3250);
    EXPECT_EQ(vendors.StatusSeverity, "Error");
    EXPECT_FALSE(vendors.RequestID);
    EXPECT_THROW(set.ResponseList.GetAt(3), std::out_of_range);
}

TEST(QbfcResponse, AbsentAndEmptyPropertiesDiffer) {
    auto set = IMsgSetResponse::fromXml(envelope(R"(
<HostQueryRs statusCode="0" statusSeverity="Info" statusMessage="Status OK"><HostRet><ProductName>QuickBooks Pro 2021</ProductName><MajorVersion>31</MajorVersion><MinorVersion>0</MinorVersion><SupportedQBXMLVersion>14.0</SupportedQBXMLVersion><SupportedQBXMLVersion>15.0</SupportedQBXMLVersion></HostRet></HostQueryRs>
<CompanyQueryRs statusCode="0" statusSeverity="Info" statusMessage="Status OK"><CompanyRet><CompanyName>Rock &amp; Roll</CompanyName><Address><Addr1>1 Main</Addr1></Address><EIN></EIN></CompanyRet></CompanyQueryRs>
<EmployeeQueryRs statusCode="0" statusSeverity="Info" statusMessage="Status OK">
 <EmployeeRet><Name>Ann O'Hara</Name><FirstName>Ann</FirstName><MiddleName/><EmployeeAddress><Addr1>1 Elm</Addr1><City>Albany</City><State>NY</State><PostalCode>12207</PostalCode></EmployeeAddress><SSN>123-45-6789</SSN><EmployeeType>Officer</EmployeeType><EmployeePayrollInfo><PayPeriod>Biweekly</PayPeriod></EmployeePayrollInfo></EmployeeRet>
 <EmployeeRet><Name>Bo</Name><IsActive>false</IsActive><EmployeePayrollInfo><ClassRef><FullName>Sales</FullName></ClassRef></EmployeePayrollInfo></EmployeeRet>
</EmployeeQueryRs>
<VendorQueryRs statusCode="0" statusSeverity="Info" statusMessage="Status OK">
 <VendorRet><Name>A</Name><IsVendorEligibleFor1099>true</IsVendorEligibleFor1099></VendorRet>
 <VendorRet><Name>B</Name><VendorAddress><Addr1>B</Addr1><Addr4>Floor 4</Addr4></VendorAddress><IsVendorEligibleFor1099>false</IsVendorEligibleFor1099></VendorRet>
 <VendorRet><Name>C</Name><VendorTaxIdent>12-3456789</VendorTaxIdent></VendorRet>
</VendorQueryRs>)"));
    const auto* host = set.ResponseList.GetAt(0).DetailAs<IHostRet>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->MajorVersion, "31");
    EXPECT_EQ(host->SupportedQBXMLVersion, (std::vector<std::string>{"14.0", "15.0"}));
    EXPECT_FALSE(host->Country);

    const auto* company = set.ResponseList.GetAt(1).DetailAs<ICompanyRet>();
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->CompanyName, "Rock & Roll");
    EXPECT_FALSE(company->LegalAddress);  // absent: no Company row
    ASSERT_TRUE(company->Address);
    EXPECT_FALSE(company->Address->Addr2);
    EXPECT_EQ(company->EIN, "");  // present but empty
    EXPECT_FALSE(company->SSN);

    const auto* employees = set.ResponseList.GetAt(2).DetailAs<IEmployeeRetList>();
    ASSERT_NE(employees, nullptr);
    ASSERT_EQ(employees->Count(), 2);
    const IEmployeeRet& ann = employees->GetAt(0);
    EXPECT_EQ(ann.Name, "Ann O'Hara");
    EXPECT_EQ(ann.MiddleName, "");
    EXPECT_FALSE(ann.LastName);
    EXPECT_FALSE(ann.IsActive);
    ASSERT_TRUE(ann.EmployeeAddress);
    EXPECT_EQ(ann.EmployeeAddress->PostalCode, "12207");
    EXPECT_FALSE(ann.EmployeeAddress->Addr2);
    EXPECT_EQ(ann.EmployeeType, "Officer");
    ASSERT_TRUE(ann.EmployeePayrollInfo);
    EXPECT_FALSE(ann.EmployeePayrollInfo->ClassRef);  // address but no class
    const IEmployeeRet& bo = employees->GetAt(1);
    EXPECT_EQ(bo.IsActive, false);
    EXPECT_FALSE(bo.EmployeeAddress);
    EXPECT_EQ(bo.EmployeePayrollInfo->ClassRef->FullName, "Sales");
    EXPECT_FALSE(bo.EmployeePayrollInfo->ClassRef->ListID);
    EXPECT_THROW(employees->GetAt(2), std::out_of_range);

    const auto* vendors = set.ResponseList.GetAt(3).DetailAs<IVendorRetList>();
    ASSERT_NE(vendors, nullptr);
    ASSERT_EQ(vendors->Count(), 3);
    EXPECT_EQ(vendors->GetAt(0).IsVendorEligibleFor1099, true);
    EXPECT_EQ(vendors->GetAt(1).IsVendorEligibleFor1099, false);
    EXPECT_EQ(vendors->GetAt(1).VendorAddress->Addr4, "Floor 4");
    EXPECT_FALSE(vendors->GetAt(1).VendorAddress->Addr3);
    EXPECT_FALSE(vendors->GetAt(2).IsVendorEligibleFor1099);  // absent: the import counts it as false
    EXPECT_EQ(vendors->GetAt(2).VendorTaxIdent, "12-3456789");
}

TEST(QbfcResponse, ReportRowsOfEveryKindWithTheirColumns) {
    auto set = IMsgSetResponse::fromXml(envelope(kReport));
    const auto* report = set.ResponseList.GetAt(0).DetailAs<IReportRet>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->NumRows, 6);
    EXPECT_EQ(report->ReportTitle, "Payroll Item Detail");
    ASSERT_EQ(report->ColDesc.size(), 2u);
    EXPECT_EQ(report->ColDesc[1].colID, 8);
    EXPECT_EQ(report->ColDesc[1].ColType, "Amount");
    EXPECT_EQ(report->ColDesc[1].ColTitle.at(0).value, "Amount");

    auto data = report->ReportData();
    ASSERT_TRUE(data);
    const auto& list = data->ORReportDataList;
    ASSERT_EQ(list.Count(), 6);
    EXPECT_TRUE(list.GetAt(0).TextRow());
    EXPECT_FALSE(list.GetAt(0).DataRow());
    EXPECT_EQ(list.GetAt(0).TextRow()->value(), "Salary");
    EXPECT_TRUE(list.GetAt(4).SubtotalRow());
    EXPECT_TRUE(list.GetAt(5).TotalRow());
    EXPECT_EQ(list.GetAt(5).TotalRow()->column(8), "2500.00");

    auto first = list.GetAt(1).DataRow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rowNumber(), 2);
    ASSERT_TRUE(first->RowData());
    EXPECT_EQ(first->RowData()->rowType, "payrollItem");
    auto cols = first->ColDataList();
    ASSERT_EQ(cols.Count(), 4);
    EXPECT_EQ(cols.GetAt(0).colID(), 3);
    EXPECT_EQ(cols.GetAt(0).value(), "2021-01-08");
    EXPECT_EQ(cols.GetAt(1).value(), "Ann O'Hara");
    EXPECT_EQ(cols.GetAt(3).colID(), 8);
    EXPECT_THROW(cols.GetAt(4), std::out_of_range);

    auto second = list.GetAt(2).DataRow();  // no column 8 at all
    EXPECT_FALSE(second->RowData());
    EXPECT_EQ(second->column(4), "Bo & Co");
    EXPECT_FALSE(second->hasColumn(8));
    auto third = list.GetAt(3).DataRow();  // column 8 without a value, column 7 empty
    EXPECT_TRUE(third->hasColumn(8));
    EXPECT_FALSE(third->column(8));
    EXPECT_EQ(third->column(7), "");
}

TEST(QbfcResponse, ReportWithoutRows) {
    auto set = IMsgSetResponse::fromXml(envelope(
        R"(<PayrollDetailReportQueryRs statusCode="0" statusSeverity="Info" statusMessage="Status OK"><ReportRet><NumRows>0</NumRows></ReportRet></PayrollDetailReportQueryRs>)"
        R"(<PayrollDetailReportQueryRs statusCode="0" statusSeverity="Info" statusMessage="Status OK"><ReportRet><NumRows>0</NumRows><ReportData/></ReportRet></PayrollDetailReportQueryRs>)"));
    const auto* none = set.ResponseList.GetAt(0).DetailAs<IReportRet>();
    EXPECT_EQ(none->NumRows, 0);
    EXPECT_FALSE(none->ReportData());
    const auto* empty = set.ResponseList.GetAt(1).DetailAs<IReportRet>();
    ASSERT_TRUE(empty->ReportData());
    EXPECT_EQ(empty->ReportData()->ORReportDataList.Count(), 0);
}

// Each is refused with the response it stands in and, for bad XML, the
// byte where it stands.
TEST(QbfcResponse, UnreadableResponsesFailWithAResultCode) {
    const std::string rowOpen =
        "<PayrollDetailReportQueryRs requestID=\"4\" statusCode=\"0\"><ReportRet><ReportData><DataRow>";
    for (const auto& [bad, told] : std::vector<std::pair<std::string, std::string>>{
             {"not xml", "byte 7: bad XML"},
             {"<QBXML><Other/></QBXML>", "no QBXMLMsgsRs"},
             {envelope("<HostQueryRs statusSeverity=\"Info\"/>"), "HostQueryRs without statusCode"},
             {envelope("<HostQueryRs statusCode=\"x1\"/>"), "HostQueryRs with statusCode \"x1\""},
             {envelope("<EmployeeQueryRs statusCode=\"0\" iteratorRemainingCount=\"12x\"/>"),
              "EmployeeQueryRs with iteratorRemainingCount \"12x\""},
             {envelope("<EmployeeQueryRs statusCode=\"0\" iteratorRemainingCount=\"-1\"/>"),
              "EmployeeQueryRs with iteratorRemainingCount \"-1\""},
             {envelope("<EmployeeQueryRs statusCode=\"0\" iteratorRemainingCount=\"\"/>"),
              "EmployeeQueryRs with iteratorRemainingCount \"\""},
             {envelope(rowOpen + "<ColData value=\"1\"/></DataRow></ReportData></ReportRet>"
                                 "</PayrollDetailReportQueryRs>"),
              "the <PayrollDetailReportQueryRs> answering request 4: a report cell <ColData> without a numeric colID"},
             {envelope(rowOpen + "<ColData colID=\"1\" value=\"1\"></DataRow></ReportData></ReportRet>"
                                 "</PayrollDetailReportQueryRs>"),
              "the <PayrollDetailReportQueryRs> answering request 4: byte "},
             {envelope(rowOpen), "byte 135: <ReportData> without its end tag"},
             {envelope("<EmployeeQueryRs requestID=\"3\" statusCode=\"0\"><EmployeeRet><ListID>E1</ListID>"
                       "<Name>Ana</Name><ListID>E2</ListID></EmployeeRet></EmployeeQueryRs>"),
              "the <EmployeeQueryRs> answering request 3: a second <ListID> in a <EmployeeRet>"},
             {envelope("") + "\r\n<QBXML></QBXML>", "a second element <QBXML> after the answer's end"},
             {envelope("") + "\r\njunk", "text after </QBXML>, where the answer ends"},
             {"<?xml version=\"1.0\"?>\n<!DOCTYPE QBXML [<!ENTITY n \"Ana\">]>\n" + envelope("").substr(22),
              "byte 22: a document type declaration"}}) {
        try {
            IMsgSetResponse::fromXml(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const QBError& e) {
            EXPECT_EQ(e.code(), hr::kUnexpected) << bad;
            EXPECT_NE(std::string(e.what()).find(told), std::string::npos) << e.what();
        }
    }
}

TEST(QbfcResponse, LargeReportDataIsReadInPiecesWithTheSameResult) {
    std::string rows;
    for (int i = 0; i < 500; ++i) {
        rows += "<TextRow rowNumber=\"" + std::to_string(i) + "\" value=\"a&gt;b\"/>";
        rows += "<DataRow><ColData colID=\"4\" value=\"x&quot;>" + std::to_string(i) +
                "\"/>"
                "<ColData colID=\"8\" value=\"" +
                std::to_string(i) + ".00\"/></DataRow>\n";
    }
    for (std::size_t piece : {std::size_t(1), std::size_t(37), std::size_t(4096), std::size_t(1) << 22}) {
        ReportStore store;
        xmlchunks::forEachChild(
            rows, {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
            [&](const pugi::xml_node& n) { retxml::readReportRow(n, store); }, piece);
        ASSERT_EQ(store.rowCount(), 1000u) << piece;
        IORReportDataList list(&store);
        EXPECT_EQ(list.GetAt(0).TextRow()->value(), "a>b");
        EXPECT_EQ(list.GetAt(999).DataRow()->column(4), "x\">499");
        EXPECT_EQ(list.GetAt(999).DataRow()->column(8), "499.00");
    }
}

TEST(QbfcResponse, CuttingElementsKeepsTheRest) {
    std::vector<xmlchunks::Span> spans;
    std::string xml = R"(<a><ReportData/><ReportData x="1>2">inner<b/></ReportData><ReportDataX>k</ReportDataX></a>)";
    std::string skeleton = xmlchunks::cutElements(xml, "ReportData", spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(xml.substr(spans[0].begin, spans[0].end - spans[0].begin), "inner<b/>");
    EXPECT_EQ(skeleton,
              R"(<a><ReportData/><ReportData x="1>2" taxloomSpan="0"></ReportData><ReportDataX>k</ReportDataX></a>)");
    spans.clear();
    EXPECT_THROW(xmlchunks::cutElements("<a><ReportData>never closed</a>", "ReportData", spans), std::runtime_error);
}

namespace {

ResponseDocument inFile(const std::string& text) {
    auto file = std::make_shared<TempFile>();
    // Written in uneven pieces, as an answer arrives.
    for (std::size_t at = 0; at < text.size(); at += 70001) file->append(std::string_view(text).substr(at, 70001));
    return ResponseDocument(std::shared_ptr<const TempFile>(file));
}

}  // namespace

// Some megabytes of rows, so that a file is read through several windows
// and tags stand across their edges.
std::string manyRows() {
    std::string rows;
    for (int i = 0; rows.size() < (3u << 20); ++i)
        rows += "<DataRow rowNumber=\"" + std::to_string(i) + "\"><ColData colID=\"3\" value=\"2021-01-0" +
                std::to_string(1 + i % 9) + "\"/><ColData colID=\"4\" value=\"Em &amp; " + std::to_string(i) +
                "\"/><ColData colID=\"8\" value=\"" + std::to_string(i) + ".25\"/></DataRow>\n";
    return rows;
}

// Three reports: a small one, one of many rows, one without rows.
std::string threeReports(const std::string& rows) {
    return envelope(std::string(kReport) + "<PayrollDetailReportQueryRs statusCode=\"0\"><ReportRet><ReportData>" +
                    rows +
                    "</ReportData></ReportRet></PayrollDetailReportQueryRs><PayrollDetailReportQueryRs "
                    "statusCode=\"0\"><ReportRet><ReportData/></ReportRet></PayrollDetailReportQueryRs>");
}

// Whether row `j` of `ys` is row `i` of `xs`: its kind and the cells read.
void expectSameRow(const IORReportDataList& xs, int i, const IORReportDataList& ys, int j) {
    ASSERT_EQ(ys.GetAt(j).kind(), xs.GetAt(i).kind()) << i;
    for (int col : {1, 3, 4, 8}) {
        auto row = [&](const IORReportData& d) {
            auto v = d.DataRow() ? d.DataRow() : d.TotalRow() ? d.TotalRow() : d.SubtotalRow();
            return v ? v->column(col) : std::nullopt;
        };
        ASSERT_EQ(row(ys.GetAt(j)), row(xs.GetAt(i))) << i << " " << col;
    }
}

TEST(QbfcResponse, AnAnswerInAFileReadsAsItsText) {
    const std::string rows = manyRows();
    const std::string text = threeReports(rows);
    const ResponseDocument file = inFile(text);
    ASSERT_FALSE(file.inMemory());
    ASSERT_EQ(file.size(), text.size());

    std::vector<xmlchunks::Span> fromText, fromFile;
    EXPECT_EQ(xmlchunks::cutElements(file, "ReportData", fromFile),
              xmlchunks::cutElements(text, "ReportData", fromText));
    ASSERT_EQ(fromFile.size(), fromText.size());
    for (std::size_t i = 0; i < fromText.size(); ++i) {
        EXPECT_EQ(fromFile[i].begin, fromText[i].begin);
        EXPECT_EQ(fromFile[i].end, fromText[i].end);
    }

    const auto a = IMsgSetResponse::fromXml(text);
    const auto b = IMsgSetResponse::fromDocument(file);
    ASSERT_EQ(b.ResponseList.Count(), 3);
    for (int r = 0; r < 3; ++r) {
        const auto* x = a.ResponseList.GetAt(r).DetailAs<IReportRet>();
        const auto* y = b.ResponseList.GetAt(r).DetailAs<IReportRet>();
        ASSERT_TRUE(x && y);
        ASSERT_TRUE(y->ReportData());
        const IORReportDataList xs = x->ReportData()->ORReportDataList;
        const IORReportDataList ys = y->ReportData()->ORReportDataList;
        ASSERT_EQ(ys.Count(), xs.Count()) << r;
        for (int i = 0; i < xs.Count(); ++i) ASSERT_NO_FATAL_FAILURE(expectSameRow(xs, i, ys, i)) << r;
    }
    EXPECT_GT(b.ResponseList.GetAt(1).DetailAs<IReportRet>()->ReportData()->ORReportDataList.Count(), 20000);

    // What does not read from its text does not read from its file.
    for (const std::string& bad :
         {envelope("<PayrollDetailReportQueryRs statusCode=\"0\"><ReportRet><ReportData>" + rows +
                   "<DataRow><ColData value=\"1\"/></DataRow></ReportData></ReportRet></PayrollDetailReportQueryRs>"),
          envelope("<PayrollDetailReportQueryRs statusCode=\"0\"><ReportRet><ReportData>" + rows)}) {
        EXPECT_THROW(IMsgSetResponse::fromDocument(inFile(bad)), QBError);
    }
}

TEST(QbfcResponse, AReportsRowsComeInBatchesAsTheWholeReadsThem) {
    const std::string text = threeReports(manyRows());
    const auto whole = IMsgSetResponse::fromXml(text);
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "in memory" : "in a file");
        std::vector<int> next(3, 0);  // per response, the row the next batch must start at
        std::vector<int> batches(3, 0);
        const auto set = IMsgSetResponse::fromDocument(
            inMemory ? ResponseDocument(std::string(text)) : inFile(text),
            [&](int response, const IReportRet& report, int first) {
                ASSERT_TRUE(response >= 0 && response < 3) << response;
                EXPECT_EQ(first, next[response]);
                const IORReportDataList ys = report.ReportData()->ORReportDataList;
                EXPECT_GT(ys.Count(), 0);
                EXPECT_LE(ys.Count(), static_cast<int>(kReportRowBatch));
                const IORReportDataList xs =
                    whole.ResponseList.GetAt(response).DetailAs<IReportRet>()->ReportData()->ORReportDataList;
                for (int j = 0; j < ys.Count(); ++j) ASSERT_NO_FATAL_FAILURE(expectSameRow(xs, first + j, ys, j));
                next[response] = first + ys.Count();
                ++batches[response];
            });
        ASSERT_EQ(set.ResponseList.Count(), 3);
        for (int r = 0; r < 3; ++r) {
            const IReportRet* kept = set.ResponseList.GetAt(r).DetailAs<IReportRet>();
            const IReportRet* all = whole.ResponseList.GetAt(r).DetailAs<IReportRet>();
            ASSERT_TRUE(kept && kept->ReportData());
            // Every row came once, in order, and none is kept; the rest of
            // the report is.
            EXPECT_EQ(next[r], all->ReportData()->ORReportDataList.Count()) << r;
            EXPECT_EQ(kept->ReportData()->ORReportDataList.Count(), 0) << r;
            EXPECT_EQ(kept->NumRows, all->NumRows);
            EXPECT_EQ(kept->ColDesc.size(), all->ColDesc.size());
        }
        EXPECT_EQ(batches[0], 1);
        EXPECT_GT(batches[1], 2);
        EXPECT_EQ(batches[2], 0);
    }
}

TEST(QbfcResponse, APageOfAListSaysWhatRemainsAndItsIterator) {
    auto set = IMsgSetResponse::fromXml(envelope(
        R"(<EmployeeQueryRs requestID="2" statusCode="0" statusSeverity="Info" statusMessage="Status OK" )"
        R"(iteratorRemainingCount="1200" iteratorID="{A1}"><EmployeeRet><Name>Ana</Name></EmployeeRet></EmployeeQueryRs>)"
        R"(<EmployeeQueryRs requestID="1" statusCode="0" iteratorRemainingCount="0" iteratorID="{A1}"/>)"
        R"(<VendorQueryRs requestID="4" statusCode="0"/>)"));
    ASSERT_EQ(set.ResponseList.Count(), 3);
    const IResponse& first = set.ResponseList.GetAt(0);
    EXPECT_EQ(first.iteratorRemainingCount, 1200);
    EXPECT_EQ(first.iteratorID, "{A1}");
    ASSERT_NE(first.DetailAs<IEmployeeRetList>(), nullptr);
    EXPECT_EQ(first.DetailAs<IEmployeeRetList>()->Count(), 1);
    EXPECT_EQ(set.ResponseList.GetAt(1).iteratorRemainingCount, 0);
    // A list not asked for in pages says neither.
    EXPECT_FALSE(set.ResponseList.GetAt(2).iteratorRemainingCount);
    EXPECT_FALSE(set.ResponseList.GetAt(2).iteratorID);
}
