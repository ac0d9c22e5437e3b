// The company data file as QuickBooks' own responses: what it answers, in
// every encoding it may come in, and how a damaged one is refused whole,
// naming the byte offset and line.
#include <gtest/gtest.h>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "qbfc/TestSupport.h"

using namespace taxloom;
using namespace taxloom::qbfc;
using qbfctest::encoded;
using qbfctest::placeOf;
using qbfctest::TempDir;

namespace {

// Written from the published qbXML response layout: the lists, an employee
// list in two iterator chunks, and a payroll report whose columns stand in
// an order of their own (Amount first, Date last).
std::string responses() {
    return qbfctest::readFile(std::filesystem::path(TAXLOOM_SOURCE_DIR) / "tests/qbfc/data/responses.qbxml");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

struct Answered {
    std::unique_ptr<IMsgSetResponse> lists, report;
};

// The import's requests answered from a file of these bytes.
Answered answer(const std::string& bytes, std::vector<ENIncludeColumn> include = {}) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "c.qbxml", bytes);
    QBSessionManager m(std::make_shared<CompanyFileProcessor>(dir.path() / "c.qbxml"));
    m.OpenConnection("", "Taxloom");
    m.BeginSession("", omDontCare);
    Answered a;
    auto set = m.CreateMsgSetRequest("US", 15, 0);
    set->Attributes.OnError = roeContinue;
    set->AppendHostQueryRq();
    set->AppendCompanyQueryRq();
    set->AppendEmployeeQueryRq().ORListQuery.ListFilter.ActiveStatus = asAll;
    set->AppendVendorQueryRq().ORVendorListQuery.VendorListFilter.ActiveStatus = asAll;
    a.lists = m.DoRequests(*set);
    auto rq = m.CreateMsgSetRequest("US", 15, 0);
    auto& q = rq->AppendPayrollDetailReportQueryRq();
    q.PayrollDetailReportType = pdrtPayrollItemDetail;
    q.ORReportPeriod.ReportPeriod.FromReportDate = QBDate{2021, 1, 1};
    q.ORReportPeriod.ReportPeriod.ToReportDate = QBDate{2021, 12, 31};
    q.IncludeColumnList = include;
    a.report = m.DoRequests(*rq);
    m.EndSession();
    m.CloseConnection();
    return a;
}

// The message a file of these bytes is refused with.
std::string refusal(const std::string& bytes) {
    try {
        std::string report;
        CompanyData::parse(bytes, "c.qbxml")->writeReport(report, 0, 99991231, {}, "all");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

}  // namespace

TEST(QbfcResponseFile, AnswersFromQuickBooksResponsesWithTheReportCutToThePeriod) {
    auto a = answer(responses());
    const auto& l = a.lists->ResponseList;
    ASSERT_EQ(l.Count(), 4);
    const auto* host = l.GetAt(0).DetailAs<IHostRet>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->MajorVersion, "33");
    EXPECT_EQ(l.GetAt(1).DetailAs<ICompanyRet>()->CompanyName, "Peña Landscaping");
    // Both chunks of the iterator, the inactive employee too.
    const auto* employees = l.GetAt(2).DetailAs<IEmployeeRetList>();
    ASSERT_EQ(employees->Count(), 2);
    EXPECT_EQ(employees->GetAt(0).FirstName, "Chloé");
    EXPECT_EQ(employees->GetAt(1).LastName, "Peña");
    EXPECT_EQ(l.GetAt(3).DetailAs<IVendorRetList>()->GetAt(0).Name, "Peña Landscaping");

    const auto* report = a.report->ResponseList.GetAt(0).DetailAs<IReportRet>();
    ASSERT_NE(report, nullptr);
    auto rows = report->ReportData()->ORReportDataList;
    // December 2020 and January 2022 are cut: Salary (text, 2 rows,
    // subtotal), withholding (text, 2 rows, subtotal), total.
    ASSERT_EQ(rows.Count(), 9);
    EXPECT_EQ(report->NumRows, 9);
    EXPECT_EQ(report->ReportSubtitle, "January 1, 2021 through December 31, 2021");
    EXPECT_EQ(rows.GetAt(1).DataRow()->column(6), "2021-01-15");
    EXPECT_EQ(rows.GetAt(1).DataRow()->column(2), "2500.00");
    // Subtotals and the total of groups that lost rows are summed anew; a
    // group cut by nothing keeps its own.
    EXPECT_EQ(rows.GetAt(3).SubtotalRow()->column(2), "4300.50");
    EXPECT_EQ(rows.GetAt(3).SubtotalRow()->column(1), "Total Salary");
    EXPECT_EQ(rows.GetAt(7).SubtotalRow()->column(2), "-450.25");
    EXPECT_EQ(rows.GetAt(8).TotalRow()->column(2), "3850.25");
    // The columns by their own ids and types, in the file's order.
    ASSERT_EQ(report->ColDesc.size(), 6u);
    EXPECT_EQ(report->ColDesc[1].ColType, "Amount");
    EXPECT_EQ(report->ColDesc[5].colID, 6);
}

TEST(QbfcResponseFile, IncludeColumnAnswersTheNamedColumnsAlone) {
    auto a = answer(responses(), {icDate, icName, icPayrollItem, icAmount});
    const auto* report = a.report->ResponseList.GetAt(0).DetailAs<IReportRet>();
    ASSERT_NE(report, nullptr);
    std::vector<std::string> types;
    for (const auto& d : report->ColDesc) types.push_back(d.ColType.value_or(""));
    EXPECT_EQ(types, (std::vector<std::string>{"Amount", "PayrollItem", "Name", "Date"}));
    auto row = report->ReportData()->ORReportDataList.GetAt(1).DataRow();
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->hasColumn(3));  // the cheque number was not asked for
    EXPECT_EQ(row->column(5), "Chloé Haddad");
}

TEST(QbfcResponseFile, AStatusTheFileHoldsIsAnsweredAsQuickBooksAnsweredIt) {
    std::string text = replaced(
        responses(), R"(<VendorQueryRs requestID="6" statusCode="0" statusSeverity="Info" statusMessage="Status OK">)",
        R"(<VendorQueryRs requestID="6" statusCode="3261" statusSeverity="Error" statusMessage="The integrated application has no permission to access personal data."><X/>)");
    text = replaced(text, "<X/>", "");
    auto a = answer(text);
    const auto& vendors = a.lists->ResponseList.GetAt(3);
    EXPECT_EQ(vendors.StatusCode, 3261);
    EXPECT_EQ(vendors.StatusSeverity, "Error");
    EXPECT_EQ(vendors.StatusMessage, "The integrated application has no permission to access personal data.");
    EXPECT_EQ(vendors.Detail(), nullptr);
    // An empty list answers status 1, as QuickBooks answers it.
    std::string empty = responses();
    auto from = empty.find("<VendorQueryRs");
    auto to = empty.find("</VendorQueryRs>") + std::string("</VendorQueryRs>").size();
    empty.replace(
        from, to - from,
        R"(<VendorQueryRs requestID="6" statusCode="1" statusSeverity="Info" statusMessage="A query request did not find a matching object in QuickBooks"/>)");
    auto b = answer(empty);
    EXPECT_EQ(b.lists->ResponseList.GetAt(3).StatusCode, 1);
    EXPECT_EQ(b.lists->ResponseList.GetAt(3).StatusMessage, kStatusNoMatch);
}

// Each encoding the file may declare loads the same letters: never a
// replacement character, never a dropped letter.
TEST(QbfcResponseFile, EveryDeclaredEncodingLoadsTheSameNames) {
    const std::string utf8 = responses();
    const std::string decl = R"(<?xml version="1.0" encoding="utf-8"?>)";
    auto declaring = [&](const char* name) {
        return replaced(utf8, decl, std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>");
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", utf8},
        {"UTF-8 without a declaration", replaced(utf8, decl + "\n", "")},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE with its mark", "\xFF\xFE" + encoded(declaring("UTF-16"), "UTF-16LE")},
        {"UTF-16BE with its mark", "\xFE\xFF" + encoded(declaring("UTF-16"), "UTF-16BE")},
        {"windows-1252", encoded(declaring("windows-1252"), "windows-1252")},
        {"ISO-8859-1", encoded(declaring("ISO-8859-1"), "ISO-8859-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = answer(c.bytes);
        const auto* employees = a.lists->ResponseList.GetAt(2).DetailAs<IEmployeeRetList>();
        ASSERT_NE(employees, nullptr);
        EXPECT_EQ(employees->GetAt(0).Name, "Chloé Haddad");
        EXPECT_EQ(employees->GetAt(1).LastName, "Peña");
        EXPECT_EQ(a.lists->ResponseList.GetAt(3).DetailAs<IVendorRetList>()->GetAt(0).Name, "Peña Landscaping");
        auto row = a.report->ResponseList.GetAt(0).DetailAs<IReportRet>()->ReportData()->ORReportDataList.GetAt(2);
        EXPECT_EQ(row.DataRow()->column(5), "Omar Peña");
    }
}

// A file that breaks anywhere is refused whole, with the byte offset from
// the file's start and the line: never loaded with part of itself.
TEST(QbfcResponseFile, DamageAnywhereRefusesTheWholeFileWithItsPlace) {
    const std::string good = responses();
    struct Case {
        std::string name, bytes, place, says;
    };
    auto damaged = [&](const std::string& from, const std::string& to) { return replaced(good, from, to); };
    const std::string omar = R"(<ColData colID="5" value="Omar Peña"/>)";
    std::vector<Case> cases;
    {
        std::string b = damaged("Chloé Haddad</Name>", "Chlo\xE9 Haddad</Name>");
        cases.push_back({"a Windows-1252 letter in a file that declares UTF-8", b, placeOf(b, "Chlo\xE9", 4),
                         "the byte 0xE9 is not UTF-8"});
    }
    {
        // A letter of three bytes cut short by the end of the file.
        std::string b = good + "\xE2\x82";
        cases.push_back({"a letter cut by the file's end", b, placeOf(b, "\xE2\x82"), "the byte 0xE2 is not UTF-8"});
    }
    {
        std::string b = encoded(damaged(R"(encoding="utf-8")", R"(encoding="windows-1252")"), "windows-1252");
        b = replaced(b,
                     "Omar Pe\xF1"
                     "a</Name>",
                     "Omar Pe\x81"
                     "a</Name>");
        cases.push_back(
            {"a byte windows-1252 leaves undefined", b, placeOf(b, "Omar Pe\x81", 7), "the control character U+0081"});
    }
    {
        std::string b = damaged(R"(<DataRow rowNumber="4">)", std::string("\0", 1) + R"(<DataRow rowNumber="4">)");
        cases.push_back({"a NUL byte among the report rows", b, placeOf(b, std::string("\0<DataRow", 9)), "NUL"});
    }
    {
        std::string b = good.substr(0, good.find(omar));
        cases.push_back({"a file cut in the middle of the report", b, "", "ReportData"});
    }
    {
        std::string b = damaged(R"(<TextRow rowNumber="7")", R"(<TextRo rowNumber="7")");
        cases.push_back({"a misspelt row", b, placeOf(b, "<TextRo "), "<TextRo> where the report's rows stand"});
    }
    {
        std::string b = damaged(R"(<DataRow rowNumber="8">)", R"(<Wrap><DataRow rowNumber="8">)");
        b = replaced(b, R"(<SubtotalRow rowNumber="10">)", R"(</Wrap><SubtotalRow rowNumber="10">)");
        cases.push_back({"rows wrapped in an unknown element", b, placeOf(b, "<Wrap>"), "<Wrap>"});
    }
    {
        std::string b = damaged(omar, R"(<ColData colID="5" value="Omar Peña"/><Note/>)");
        cases.push_back({"an unknown element inside a row", b, placeOf(b, R"(<DataRow rowNumber="4">)"), "<Note>"});
    }
    {
        std::string b = damaged(R"(<ColData colID="6" value="2021-01-15"/></DataRow>
          <DataRow rowNumber="5">)",
                                R"(<ColData colID="6" value="01/15/2021"/></DataRow>
          <DataRow rowNumber="5">)");
        cases.push_back({"a date the report cannot hold", b, placeOf(b, R"(<DataRow rowNumber="4">)"), "01/15/2021"});
    }
    {
        std::string b = damaged(R"(statusMessage="Status OK" iteratorRemainingCount="0")",
                                R"(statusMessage="Status OK" iteratorRemainingCount="3")");
        cases.push_back({"an employee list that stops part-way", b, placeOf(b, R"(<EmployeeQueryRs requestID="4")"),
                         "iteratorRemainingCount=\"3\""});
    }
    {
        std::string b = damaged("<EmployeeRet>\n        <ListID>80000002", "<EmployeeRett>\n        <ListID>80000002");
        b = replaced(b, "</EmployeeRet>\n    </EmployeeQueryRs>\n    <PayrollDetail",
                     "</EmployeeRett>\n    </EmployeeQueryRs>\n    <PayrollDetail");
        cases.push_back({"a misspelt employee", b, placeOf(b, "<EmployeeRett>"), "<EmployeeRett>"});
    }
    {
        std::string b = damaged("<Name>Chloé Haddad</Name>", "<Name>Chloé Haddad</Nmae>");
        const std::string at = placeOf(b, "</Nmae>");
        cases.push_back({"bad XML outside the report", b, "", "bad XML"});
        EXPECT_NE(refusal(b).find(at.substr(at.find(" (line"))), std::string::npos) << refusal(b);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = refusal(c.bytes);
        EXPECT_NE(why, "(loaded)");
        if (!c.place.empty()) EXPECT_EQ(why.rfind(c.place + ": ", 0), 0u) << why;
        else EXPECT_NE(why.find("byte "), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// A UTF-8 file answers a period from the runs of rows of its dates alone;
// a converted one reads every row again. Both give the same report of any
// period: the rows of other dates left out, every group's subtotal summed
// anew where it lost rows, a comment between the rows no matter.
TEST(QbfcResponseFile, APeriodReadFromItsOwnRowsAnswersAsAWholeReading) {
    const std::string utf8 = replaced(responses(), R"(<SubtotalRow)", "<!-- <DataRow> --><SubtotalRow");
    const std::string decl = R"(<?xml version="1.0" encoding="utf-8"?>)";
    const std::string utf16 =
        "\xFF\xFE" + encoded(replaced(utf8, decl, R"(<?xml version="1.0" encoding="UTF-16"?>)"), "UTF-16LE");
    struct Period {
        int from, to;
        const char* shows;  // a text the answer must hold
    };
    const std::vector<Period> periods = {
        {0, 99991231, R"(value="2022-01-07")"},
        {20210101, 20211231, "<NumRows>"},
        {20201201, 20201231, "2020-12-18"},
        {20220101, 20220131, "2022-01-07"},
        {20210115, 20210115, R"(value="2021-01-15")"},
        {20190101, 20191231, "</ReportRet>"},
    };
    for (std::size_t piece : {std::size_t(17), std::size_t(4) << 20}) {
        SCOPED_TRACE(piece);
        auto direct = CompanyData::parse(utf8, "c.qbxml", piece);
        auto converted = CompanyData::parse(utf16, "c.qbxml", piece);
        std::string whole;
        for (const auto& p : periods) {
            SCOPED_TRACE(p.from);
            std::string a, b;
            direct->writeReport(a, p.from, p.to, {}, "period");
            converted->writeReport(b, p.from, p.to, {}, "period");
            EXPECT_EQ(a, b);
            EXPECT_NE(a.find(p.shows), std::string::npos) << a;
            if (p.from == 0) whole = a;
            else EXPECT_NE(a, whole);  // every other period leaves rows out
        }
        // A period of no rows answers no row; 2021 leaves out the rows of
        // 2020 and 2022.
        std::string none, year;
        direct->writeReport(none, 20190101, 20191231, {}, "period");
        direct->writeReport(year, 20210101, 20211231, {}, "period");
        EXPECT_EQ(none.find("<DataRow"), std::string::npos) << none;
        EXPECT_EQ(year.find("2020-12-18"), std::string::npos) << year;
        EXPECT_EQ(year.find("2022-01-07"), std::string::npos) << year;
    }
}

// A UTF-8 file's letters are checked several at a time where they are
// plain: a byte no XML file holds is found, with its own place, wherever it
// stands among them.
TEST(QbfcResponseFile, AForbiddenByteIsFoundWhereverItStandsAmongPlainLetters) {
    const std::string name = "Omar Peña";
    struct Bad {
        std::string bytes;
        const char* says;
    };
    const std::vector<Bad> bads = {{std::string("\0", 1), "a NUL byte"},
                                   {"\x01", "U+0001"},
                                   {"\x1F", "U+001F"},
                                   {"\x7F", "U+007F"},
                                   {"\xC2\x80", "U+0080"},
                                   {"\xFF", "is not UTF-8"}};
    for (const auto& bad : bads)
        for (std::size_t at = 0; at < 10; ++at) {
            SCOPED_TRACE(std::string(bad.says) + " after " + std::to_string(at) + " letters");
            // The name begins at every place in an eight-byte word as the
            // letters before it grow.
            const std::string plain = std::string(at, 'x') + "abcdefgh";
            const std::string text =
                replaced(responses(), name, plain.substr(0, at) + bad.bytes + plain.substr(at) + name);
            const std::string why = refusal(text);
            EXPECT_EQ(why.rfind(placeOf(text, bad.bytes) + ": ", 0), 0u) << why;
            EXPECT_NE(why.find(bad.says), std::string::npos) << why;
        }
}

// A UTF-8 file's rows are read again for each answer straight from its
// text where they are in QuickBooks' plain form, and by the parser from the
// first row in any other form on; a UTF-16 file's rows are always read by
// the parser. Rows with entities, single quotes, character references,
// blanks, attributes in other places and comments answer the same either
// way, whichever columns are asked for.
TEST(QbfcResponseFile, RowsInAnyFormAnswerAsTheParserReadsThem) {
    std::string utf8 = responses();
    // Entities in single quotes, a blank before "/>" and the end tag's ">",
    // a cell's dataType.
    utf8 = replaced(utf8, R"(<ColData colID="5" value="Omar Peña"/><ColData colID="6" value="2021-01-15"/></DataRow>)",
                    "<ColData colID='5' value='O&apos;mar &amp; &quot;Peña&quot; &lt;x&gt;'/>\n   "
                    R"(<ColData colID="6" value="2021-01-15" dataType="DATETYPE" /></DataRow >)"
                    "<!-- <DataRow> -->");
    utf8 = replaced(utf8, R"(<RowData rowType="payrollItem" value="Federal Withholding"/>)",
                    R"(<RowData value="Federal Withholding"/>)");
    utf8 = replaced(utf8, R"(<TextRow rowNumber="7" value="Federal Withholding"/>)",
                    R"(<TextRow value="Federal &amp; State" rowNumber="7" />)");
    // A tab, which the parser turns into a blank, and a character
    // reference; then blanks around a "=".
    utf8 = replaced(utf8, R"(<ColData colID="3" value="1002"/><ColData colID="4" value="Federal Withholding"/>)",
                    "<ColData colID=\"3\" value=\"10\t02\"/><ColData colID=\"4\" value=\"Feder&#97;l Withholding\"/>");
    utf8 = replaced(utf8, R"(<SubtotalRow rowNumber="10">)", R"(<SubtotalRow rowNumber = "10">)");
    const std::string decl = R"(<?xml version="1.0" encoding="utf-8"?>)";
    const std::string utf16 =
        "\xFF\xFE" + encoded(replaced(utf8, decl, R"(<?xml version="1.0" encoding="UTF-16"?>)"), "UTF-16LE");
    auto direct = CompanyData::parse(utf8, "c.qbxml");
    auto converted = CompanyData::parse(utf16, "c.qbxml");
    const std::vector<std::string> importColumns = {"Date", "Name", "PayrollItem", "Amount"};
    for (const auto& include : {std::vector<std::string>{}, importColumns}) {
        for (auto [from, to] : {std::pair{0, 99991231}, {20210101, 20211231}, {20210115, 20210115}}) {
            SCOPED_TRACE(std::to_string(include.size()) + " columns from " + std::to_string(from));
            std::string a, b;
            direct->writeReport(a, from, to, include, "period");
            converted->writeReport(b, from, to, include, "period");
            EXPECT_EQ(a, b);
            EXPECT_NE(a.find(R"(value="O&apos;mar &amp; &quot;Peña&quot; &lt;x&gt;")"), std::string::npos) << a;
            EXPECT_NE(a.find(R"(value="Federal &amp; State")"), std::string::npos) << a;
            if (include.empty()) {
                EXPECT_NE(a.find(R"(value="10 02")"), std::string::npos) << a;
            }
        }
    }
}

// The file is read a piece at a time. Wherever the pieces end (inside a
// letter of two bytes, a UTF-16 unit, a tag, a reference, a comment), every
// answer is the same bytes, asked once or twice, and every damage is
// refused with the same place.
TEST(QbfcResponseFile, AnswersAndRefusalsDoNotDependOnWhereThePiecesEnd) {
    std::string utf8 =
        replaced(responses(), "  <QBXMLMsgsRs>\n", "  <QBXMLMsgsRs>\n<!-- saved by hand: <ReportData> &c. -->\n");
    utf8 = replaced(utf8, "<Name>Chloé Haddad</Name>", "<Name>Chloé Haddad &amp; Co</Name>");
    const std::string decl = R"(<?xml version="1.0" encoding="utf-8"?>)";
    auto declaring = [&](const std::string& text, const char* name) {
        return replaced(text, decl, std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>");
    };
    auto utf16 = [&](const std::string& text) { return "\xFF\xFE" + encoded(declaring(text, "UTF-16"), "UTF-16LE"); };
    auto cp1252 = [&](const std::string& text) { return encoded(declaring(text, "windows-1252"), "windows-1252"); };
    const std::string request =
        R"(<?xml version="1.0"?><?qbxml version="15.0"?><QBXML><QBXMLMsgsRq onError="continueOnError">)"
        R"(<HostQueryRq/><CompanyQueryRq/><EmployeeQueryRq><ActiveStatus>All</ActiveStatus></EmployeeQueryRq>)"
        R"(<VendorQueryRq><ActiveStatus>All</ActiveStatus></VendorQueryRq><PayrollDetailReportQueryRq>)"
        R"(<PayrollDetailReportType>PayrollItemDetail</PayrollDetailReportType><ReportPeriod>)"
        R"(<FromReportDate>2021-01-01</FromReportDate><ToReportDate>2021-12-31</ToReportDate></ReportPeriod>)"
        R"(</PayrollDetailReportQueryRq></QBXMLMsgsRq></QBXML>)";
    const std::size_t pieces[] = {16, 17, 19, 23, 64};

    const std::vector<std::pair<const char*, std::string>> good = {
        {"UTF-8", utf8},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE", utf16(utf8)},
        {"UTF-16BE", "\xFE\xFF" + encoded(declaring(utf8, "UTF-16"), "UTF-16BE")},
        {"windows-1252", cp1252(utf8)},
    };
    std::string first;
    for (const auto& [name, bytes] : good) {
        SCOPED_TRACE(name);
        const std::string whole = AnswerRequest(*CompanyData::parse(bytes, "c.qbxml"), request);
        EXPECT_NE(whole.find("Chloé Haddad &amp; Co"), std::string::npos) << whole;
        EXPECT_NE(whole.find("<NumRows>9</NumRows>"), std::string::npos) << whole;
        if (first.empty()) first = whole;
        EXPECT_EQ(whole, first);  // every encoding answers the same text
        for (std::size_t piece : pieces) {
            SCOPED_TRACE(piece);
            auto data = CompanyData::parse(bytes, "c.qbxml", piece);
            EXPECT_EQ(AnswerRequest(*data, request), whole);
            EXPECT_EQ(AnswerRequest(*data, request), whole);
        }
    }

    const std::string omar = R"(<ColData colID="5" value="Omar Peña"/>)";
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"a byte that is not UTF-8", replaced(utf8, "Chloé Haddad &amp;", "Chlo\xE9 Haddad &amp;")},
        {"a NUL byte among the report rows", replaced(utf8, omar, std::string("\0", 1) + omar)},
        {"an undefined entity in the report", replaced(utf8, "Omar Peña", "Omar&nbsp;Peña")},
        {"a misspelt row", replaced(utf8, R"(<TextRow rowNumber="7")", R"(<TextRo rowNumber="7")")},
        {"a UTF-16 unit cut off at the end", utf16(utf8) + "\x41"},
        {"a byte windows-1252 leaves undefined", replaced(cp1252(utf8), "Omar Pe\xF1", "Omar Pe\x81")},
    };
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        const std::string why = refusal(bytes);
        EXPECT_EQ(why.rfind("byte ", 0), 0u) << why;
        for (std::size_t piece : pieces) {
            SCOPED_TRACE(piece);
            try {
                std::string report;
                CompanyData::parse(bytes, "c.qbxml", piece)->writeReport(report, 0, 99991231, {}, "all");
                ADD_FAILURE() << "loaded";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), why);
            }
        }
    }
}

// The session reads the report from the file again as it is asked for: a
// file changed meanwhile is refused, never answered with text that was not
// checked.
TEST(QbfcResponseFile, AFileChangedWhileItIsOpenIsRefused) {
    TempDir dir;
    const auto file = dir.path() / "c.qbxml";
    qbfctest::writeFile(file, responses());
    QBSessionManager m(std::make_shared<CompanyFileProcessor>(file));
    m.OpenConnection("", "Taxloom");
    m.BeginSession("", omDontCare);
    qbfctest::writeFile(file, replaced(responses(), "2500.00", "9500.00"));
    auto rq = m.CreateMsgSetRequest("US", 15, 0);
    rq->AppendPayrollDetailReportQueryRq().PayrollDetailReportType = pdrtPayrollItemDetail;
    try {
        m.DoRequests(*rq);
        ADD_FAILURE() << "a changed file was answered";
    } catch (const QBError& e) {
        EXPECT_EQ(e.code(), hr::kCompanyFileNotOpened);
        EXPECT_NE(std::string(e.what()).find("was changed or removed while it was open"), std::string::npos)
            << e.what();
    }
}

// The earlier form breaks the same way: a misspelt line or an unknown
// element among the lines refuses it, with the offset from the file's start.
TEST(QbfcResponseFile, TheEarlierFormIsRefusedWholeToo) {
    const std::string head = "<?xml version=\"1.0\"?>\n<QBXML>\n  <QBXMLMsgsRs/>\n  <PayrollDetailLines>\n";
    const std::string line1 = "    <Line date=\"2021-01-08\" employee=\"A\" item=\"S\" amount=\"1\"/>\n";
    for (const std::string& bad :
         {std::string("    <Lin date=\"2021-01-08\" employee=\"A\" item=\"S\" amount=\"1\"/>\n"),
          std::string("    <Wrap><Line date=\"2021-01-08\" employee=\"A\" item=\"S\" "
                      "amount=\"1\"/></Wrap>\n")}) {
        std::string text = head + line1 + bad + line1 + "  </PayrollDetailLines>\n</QBXML>\n";
        std::string why = refusal(text);
        EXPECT_EQ(why.rfind(placeOf(text, bad.substr(4, 5)) + ": ", 0), 0u) << why;
        EXPECT_NE(why.find("where the payroll lines stand"), std::string::npos) << why;
    }
    std::string nul = head + line1 + std::string("\0", 1) + line1 + "  </PayrollDetailLines>\n</QBXML>\n";
    EXPECT_EQ(refusal(nul).rfind(placeOf(nul, std::string("\0", 1)) + ": a NUL byte", 0), 0u) << refusal(nul);
}

namespace taxloom::qbfc {
namespace {

// The report's rows are read when the report is first asked for, never with
// the file: a load that does not ask for it (the Large File road) does not
// read them, and a damage among them refuses every request for it.
TEST(QbfcResponseFile, TheReportIsReadOnlyWhenAskedFor) {
    std::ostringstream out;
    CompanyFileWriter w(out, "c.QBW");
    IHostRet host;
    host.ProductName = "QuickBooks";
    host.MajorVersion = "31";
    host.MinorVersion = "0";
    w.host(host);
    PayrollLine l;
    l.date = QBDate{2021, 1, 8};
    l.employee = "Ana";
    l.item = "Salary";
    l.amount = *Currency::parse("100.00");
    w.line(l);
    w.finish();
    std::string xml = out.str();
    const auto row = xml.find("<DataRow");
    ASSERT_NE(row, std::string::npos);
    xml.replace(row, 8, "<DataRo ");
    xml.replace(xml.find("</DataRow>", row), 10, "</DataRo>");
    auto data = CompanyData::parse(xml, "c.qbxml");
    EXPECT_TRUE(data->host());
    for (int call = 0; call < 2; ++call) {
        try {
            std::string report;
            data->writeReport(report, 0, 99991231, {}, "all");
            ADD_FAILURE() << "a damaged report was answered";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(placeOf(xml, "<DataRo ")), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace taxloom::qbfc
