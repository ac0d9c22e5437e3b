// The employee and vendor lists answered from a company data file: whole,
// filtered, cut by MaxReturned, or handed out a page at a time through
// qbXML iterators, in every encoding the file may come in.
#include <gtest/gtest.h>

#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBError.h"
#include "qbfc/TestSupport.h"

using namespace taxloom;
using namespace taxloom::qbfc;
using qbfctest::encoded;
using qbfctest::placeOf;
using qbfctest::TempDir;

namespace {

// Nine employees (the third, sixth and ninth inactive), written as QuickBooks
// writes them, with letters outside ASCII, markup characters and a list
// that comes in two iterator pages with another response between them; and
// three vendors.
std::string listFile() {
    std::string s = R"(<?xml version="1.0" encoding="utf-8"?>
<?qbxml version="15.0"?>
<QBXML>
  <QBXMLMsgsRs>
    <HostQueryRs requestID="1" statusCode="0" statusSeverity="Info" statusMessage="Status OK">
      <HostRet>
        <ProductName>QuickBooks Desktop Pro 2021</ProductName>
        <MajorVersion>31</MajorVersion>
        <MinorVersion>0</MinorVersion>
        <SupportedQBXMLVersion>15.0</SupportedQBXMLVersion>
      </HostRet>
    </HostQueryRs>
    <EmployeeQueryRs requestID="2" statusCode="0" statusSeverity="Info" statusMessage="Status OK" iteratorRemainingCount="4" iteratorID="{X}">
)";
    auto employee = [&](int n) {
        const bool active = n % 3 != 0;
        s += "      <EmployeeRet>\n        <ListID>8000000" + std::to_string(n) +
             "-1609459200</ListID>\n        <Name>Peña &amp; Søn " + std::to_string(n) + "</Name>\n        <IsActive>" +
             (active ? "true" : "false") +
             "</IsActive>\n        <Note>a &lt;b&gt; &quot;c&quot; é</Note>\n"
             "        <EmployeeAddress>\n          <Addr1>" +
             std::to_string(n) + " Olmo Ct.</Addr1>\n        </EmployeeAddress>\n      </EmployeeRet>\n";
    };
    for (int n = 1; n <= 5; ++n) employee(n);
    s += R"(    </EmployeeQueryRs>
    <VendorQueryRs requestID="3" statusCode="0" statusSeverity="Info" statusMessage="Status OK">
      <VendorRet><ListID>90000001-1</ListID><Name>Façade Works</Name><IsActive>true</IsActive></VendorRet>
      <VendorRet><ListID>90000002-1</ListID><Name>Old Vendor</Name><IsActive>false</IsActive></VendorRet>
      <VendorRet><ListID>90000003-1</ListID><Name>Ørsted Supply</Name></VendorRet>
    </VendorQueryRs>
    <EmployeeQueryRs requestID="4" statusCode="0" statusSeverity="Info" statusMessage="Status OK" iteratorRemainingCount="0" iteratorID="{X}">
)";
    for (int n = 6; n <= 9; ++n) employee(n);
    s += "    </EmployeeQueryRs>\n  </QBXMLMsgsRs>\n</QBXML>\n";
    return s;
}

struct Encoding {
    const char* name;
    std::string bytes;
};

std::vector<Encoding> encodings() {
    const std::string utf8 = listFile();
    const std::string decl = R"(<?xml version="1.0" encoding="utf-8"?>)";
    auto declaring = [&](const char* name) {
        std::string s = utf8;
        s.replace(0, decl.size(), std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>");
        return s;
    };
    return {
        {"UTF-8", utf8},
        {"UTF-16LE", "\xFF\xFE" + encoded(declaring("UTF-16"), "UTF-16LE")},
        {"UTF-16BE", "\xFE\xFF" + encoded(declaring("UTF-16"), "UTF-16BE")},
        {"windows-1252", encoded(declaring("windows-1252"), "windows-1252")},
    };
}

std::string request(const std::string& queries) {
    return "<?xml version=\"1.0\"?><?qbxml version=\"15.0\"?><QBXML><QBXMLMsgsRq onError=\"continueOnError\">" +
           queries + "</QBXMLMsgsRq></QBXML>";
}

std::string query(const char* list, const std::string& attributes, const std::string& fields) {
    return std::string("<") + list + "QueryRq requestID=\"7\"" + attributes + ">" + fields + "</" + list + "QueryRq>";
}

// One response of an answer, with its objects printed as the answer holds
// them.
struct Response {
    std::string name;
    int code = -1;
    std::string severity, message, iteratorID;
    std::optional<int> remaining;
    std::vector<std::string> objects;
    std::vector<std::string> names;
};

std::vector<Response> read(const std::string& answer) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(answer.c_str())) << answer;
    std::vector<Response> out;
    for (pugi::xml_node rs : doc.child("QBXML").child("QBXMLMsgsRs").children()) {
        Response r;
        r.name = rs.name();
        r.code = rs.attribute("statusCode").as_int(-1);
        r.severity = rs.attribute("statusSeverity").value();
        r.message = rs.attribute("statusMessage").value();
        r.iteratorID = rs.attribute("iteratorID").value();
        if (pugi::xml_attribute a = rs.attribute("iteratorRemainingCount")) r.remaining = a.as_int();
        for (pugi::xml_node ret : rs.children()) {
            std::ostringstream text;
            ret.print(text, "", pugi::format_raw);
            r.objects.push_back(text.str());
            r.names.push_back(ret.child_value("Name"));
        }
        out.push_back(r);
    }
    return out;
}

Response one(const std::string& answer) {
    auto all = read(answer);
    EXPECT_EQ(all.size(), 1u) << answer;
    return all.empty() ? Response{} : all.front();
}

std::vector<std::string> employeeNames(std::initializer_list<int> numbers) {
    std::vector<std::string> names;
    for (int n : numbers) names.push_back("Peña & Søn " + std::to_string(n));
    return names;
}

}  // namespace

// Without an iterator a list is answered whole, filtered by ActiveStatus and
// cut by MaxReturned, the same from every encoding; its objects are those
// the file holds, joined from both of its pages.
TEST(QbfcCompanyFileLists, WholeListsFilteredAndCutInEveryEncoding) {
    struct Case {
        const char* what;
        std::string rq;
        std::vector<std::string> names;
        int code;
    };
    const std::vector<Case> cases = {
        {"active by default", query("Employee", "", ""), employeeNames({1, 2, 4, 5, 7, 8}), 0},
        {"ActiveOnly", query("Employee", "", "<ActiveStatus>ActiveOnly</ActiveStatus>"),
         employeeNames({1, 2, 4, 5, 7, 8}), 0},
        {"InactiveOnly", query("Employee", "", "<ActiveStatus>InactiveOnly</ActiveStatus>"), employeeNames({3, 6, 9}),
         0},
        {"All", query("Employee", "", "<ActiveStatus>All</ActiveStatus>"), employeeNames({1, 2, 3, 4, 5, 6, 7, 8, 9}),
         0},
        {"MaxReturned", query("Employee", "", "<MaxReturned>4</MaxReturned><ActiveStatus>All</ActiveStatus>"),
         employeeNames({1, 2, 3, 4}), 0},
        {"MaxReturned of the active", query("Employee", "", "<MaxReturned>3</MaxReturned>"), employeeNames({1, 2, 4}),
         0},
        {"vendors, all",
         query("Vendor", "", "<ActiveStatus>All</ActiveStatus>"),
         {"Façade Works", "Old Vendor", "Ørsted Supply"},
         0},
        {"vendors without IsActive are active", query("Vendor", "", ""), {"Façade Works", "Ørsted Supply"}, 0},
        {"MaxReturned 0 matches nothing", query("Vendor", "", "<MaxReturned>0</MaxReturned>"), {}, 1},
    };
    std::vector<std::vector<std::string>> utf8Objects;
    for (const auto& e : encodings()) {
        SCOPED_TRACE(e.name);
        auto data = CompanyData::parse(e.bytes, "c.qbxml");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            Response r = one(AnswerRequest(*data, request(c.rq)));
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.names, c.names);
            EXPECT_FALSE(r.remaining);
            // Every field of every object, as the UTF-8 file gives it.
            if (utf8Objects.size() < cases.size()) utf8Objects.push_back(r.objects);
            else EXPECT_EQ(r.objects, utf8Objects[i]);
        }
    }
    ASSERT_FALSE(utf8Objects.empty());
    ASSERT_EQ(utf8Objects[3].size(), 9u);
    EXPECT_NE(utf8Objects[3][4].find("<Note>a &lt;b&gt; \"c\" é</Note>"), std::string::npos) << utf8Objects[3][4];
    EXPECT_NE(utf8Objects[3][4].find("<Addr1>5 Olmo Ct.</Addr1>"), std::string::npos) << utf8Objects[3][4];
}

// A list asked for through an iterator comes MaxReturned objects a page,
// the count of the rest going down to 0 under one iteratorID; the pages
// joined are the whole list, in its order, in every encoding. The filters
// of a Continue are those of its Start.
TEST(QbfcCompanyFileLists, IteratorPagesJoinedAreTheWholeList) {
    struct Case {
        const char* list;
        std::string status;
        int max;
        std::vector<std::size_t> pages;  // objects on each page
    };
    const std::vector<Case> cases = {
        {"Employee", "All", 2, {2, 2, 2, 2, 1}}, {"Employee", "All", 3, {3, 3, 3}},
        {"Employee", "ActiveOnly", 4, {4, 2}},   {"Employee", "InactiveOnly", 1, {1, 1, 1}},
        {"Employee", "All", 100, {9}},           {"Vendor", "All", 2, {2, 1}},
        {"Vendor", "InactiveOnly", 5, {1}},
    };
    for (const auto& e : encodings()) {
        SCOPED_TRACE(e.name);
        auto data = CompanyData::parse(e.bytes, "c.qbxml");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.list) + " " + c.status + " by " + std::to_string(c.max));
            const std::string filter = "<ActiveStatus>" + c.status + "</ActiveStatus>";
            const Response whole = one(AnswerRequest(*data, request(query(c.list, "", filter))));
            SessionIterators iterators;
            const std::string max = "<MaxReturned>" + std::to_string(c.max) + "</MaxReturned>";
            Response page =
                one(AnswerRequest(*data, request(query(c.list, " iterator=\"Start\"", max + filter)), &iterators));
            ASSERT_EQ(page.code, 0);
            ASSERT_FALSE(page.iteratorID.empty());
            const std::string id = page.iteratorID;
            std::vector<std::string> joined;
            std::size_t left = whole.objects.size();
            for (std::size_t p = 0; p < c.pages.size(); ++p) {
                if (p > 0) {
                    // A Continue asking for everything still gets its own
                    // filter: the Start's.
                    page = one(AnswerRequest(*data,
                                             request(query(c.list, " iterator=\"Continue\" iteratorID=\"" + id + "\"",
                                                           max + "<ActiveStatus>All</ActiveStatus>")),
                                             &iterators));
                }
                EXPECT_EQ(page.code, 0);
                EXPECT_EQ(page.iteratorID, id);
                EXPECT_EQ(page.objects.size(), c.pages[p]);
                left -= page.objects.size();
                EXPECT_EQ(page.remaining, std::optional<int>(static_cast<int>(left)));
                joined.insert(joined.end(), page.objects.begin(), page.objects.end());
            }
            EXPECT_EQ(joined, whole.objects);
            EXPECT_EQ(iterators.open(), 0u);
            // The finished iterator cannot be continued.
            const Response after = one(AnswerRequest(
                *data, request(query(c.list, " iterator=\"Continue\" iteratorID=\"" + id + "\"", max)), &iterators));
            EXPECT_EQ(after.code, 3170);
            EXPECT_EQ(after.severity, "Error");
            EXPECT_EQ(after.message, kStatusIteratorLost);
            EXPECT_TRUE(after.objects.empty());
        }
    }
}

// What an iterator request cannot be answered with: an id never given, one
// of another list, a Start that matches nothing, a page of no objects.
TEST(QbfcCompanyFileLists, IteratorsRefusedAndEmpty) {
    auto data = CompanyData::parse(listFile(), "c.qbxml");
    SessionIterators iterators;
    auto ask = [&](const std::string& rq) { return one(AnswerRequest(*data, request(rq), &iterators)); };

    Response r =
        ask(query("Employee", " iterator=\"Continue\" iteratorID=\"{never}\"", "<MaxReturned>2</MaxReturned>"));
    EXPECT_EQ(r.code, 3170);
    EXPECT_EQ(r.message, kStatusIteratorLost);

    const Response started = ask(query("Employee", " iterator=\"Start\"", "<MaxReturned>2</MaxReturned>"));
    ASSERT_EQ(started.remaining, std::optional<int>(4));
    // The employees' iterator does not continue the vendors.
    r = ask(query("Vendor", " iterator=\"Continue\" iteratorID=\"" + started.iteratorID + "\"",
                  "<MaxReturned>2</MaxReturned>"));
    EXPECT_EQ(r.code, 3170);
    // ... and is still open for its own list.
    r = ask(query("Employee", " iterator=\"Continue\" iteratorID=\"" + started.iteratorID + "\"",
                  "<MaxReturned>2</MaxReturned>"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.names, employeeNames({4, 5}));
    EXPECT_EQ(r.remaining, std::optional<int>(2));
    // Two lists under way keep their own places.
    const Response other = ask(query("Employee", " iterator=\"Start\"", "<MaxReturned>1</MaxReturned>"));
    EXPECT_NE(other.iteratorID, started.iteratorID);
    EXPECT_EQ(other.names, employeeNames({1}));
    r = ask(query("Employee", " iterator=\"Continue\" iteratorID=\"" + started.iteratorID + "\"",
                  "<MaxReturned>5</MaxReturned>"));
    EXPECT_EQ(r.names, employeeNames({7, 8}));
    EXPECT_EQ(r.remaining, std::optional<int>(0));

    // A Start whose one page is the whole list, and one that matches nothing.
    r = ask(query("Vendor", " iterator=\"Start\"",
                  "<MaxReturned>2</MaxReturned><ActiveStatus>InactiveOnly</ActiveStatus>"));
    EXPECT_EQ(r.names, std::vector<std::string>{"Old Vendor"});
    EXPECT_EQ(r.remaining, std::optional<int>(0));
    auto empty = CompanyData::parse(
        R"(<?xml version="1.0"?><?qbxml version="15.0"?><QBXML><QBXMLMsgsRs></QBXMLMsgsRs></QBXML>)", "e.qbxml");
    r = one(AnswerRequest(*empty, request(query("Vendor", " iterator=\"Start\"", "<MaxReturned>2</MaxReturned>")),
                          &iterators));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.severity, "Info");
    EXPECT_EQ(r.message, kStatusNoMatch);
    EXPECT_EQ(r.remaining, std::optional<int>(0));

    // A page of no objects would never end the list; nor is an iterator
    // other than Start or Continue read.
    for (const char* max : {"0", "-1", "x"}) {
        r = ask(query("Employee", " iterator=\"Start\"", std::string("<MaxReturned>") + max + "</MaxReturned>"));
        EXPECT_EQ(r.code, 3210) << max;
        EXPECT_EQ(r.severity, "Error");
    }
    r = ask(query("Employee", " iterator=\"Stop\"", "<MaxReturned>2</MaxReturned>"));
    EXPECT_EQ(r.code, 3210);
}

// The iterators belong to the session: EndSession ends them, and a new
// session does not continue the lists of the one before, even one that
// starts a list of its own.
TEST(QbfcCompanyFileLists, IteratorsEndWithTheSession) {
    TempDir dir;
    qbfctest::writeFile(dir.path() / "c.qbxml", listFile());
    CompanyFileProcessor qb(dir.path() / "c.qbxml");
    qb.openConnection("", "Taxloom");
    qb.beginSession("", omDontCare);
    const std::string start = request(query("Employee", " iterator=\"Start\"", "<MaxReturned>2</MaxReturned>"));
    const Response first = one(qb.processRequest(start));
    ASSERT_EQ(first.remaining, std::optional<int>(4));
    const std::string next = request(query("Employee", " iterator=\"Continue\" iteratorID=\"" + first.iteratorID + "\"",
                                           "<MaxReturned>2</MaxReturned>"));
    qb.endSession();
    qb.beginSession("", omDontCare);
    EXPECT_EQ(one(qb.processRequest(next)).code, 3170);
    const Response again = one(qb.processRequest(start));
    EXPECT_NE(again.iteratorID, first.iteratorID);
    EXPECT_EQ(one(qb.processRequest(next)).code, 3170);
    qb.closeConnection();
    qb.openConnection("", "Taxloom");
    qb.beginSession("", omDontCare);
    const std::string againNext = request(query(
        "Employee", " iterator=\"Continue\" iteratorID=\"" + again.iteratorID + "\"", "<MaxReturned>2</MaxReturned>"));
    EXPECT_EQ(one(qb.processRequest(againNext)).code, 3170);
    qb.endSession();
    qb.closeConnection();
}

// A session starts few lists at once: past the bound its oldest ends, and
// the newest still continue.
TEST(QbfcCompanyFileLists, OpenIteratorsAreBounded) {
    auto data = CompanyData::parse(listFile(), "c.qbxml");
    SessionIterators iterators;
    std::vector<std::string> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(
            one(AnswerRequest(*data, request(query("Employee", " iterator=\"Start\"", "<MaxReturned>1</MaxReturned>")),
                              &iterators))
                .iteratorID);
    EXPECT_LT(iterators.open(), 200u);
    auto cont = [&](const std::string& id) {
        return one(AnswerRequest(*data,
                                 request(query("Employee", " iterator=\"Continue\" iteratorID=\"" + id + "\"",
                                               "<MaxReturned>1</MaxReturned>")),
                                 &iterators))
            .code;
    };
    EXPECT_EQ(cont(ids.front()), 3170);
    EXPECT_EQ(cont(ids.back()), 0);
}

namespace {

// What a parsed tree of the whole file answers for a list: each of its
// records printed without indentation, one a line.
std::string treeAnswer(const std::string& utf8, const char* ret, bool (*keep)(const pugi::xml_node&)) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(utf8.c_str()));
    std::string out;
    for (pugi::xpath_node x : doc.select_nodes((std::string("//") + ret).c_str())) {
        if (!keep(x.node())) continue;
        std::ostringstream text;
        x.node().print(text, "", pugi::format_raw);
        out += text.str() + "\n";
    }
    return out;
}

std::string body(const std::string& answer, const char* rs) {
    const std::size_t open = answer.find(std::string("<") + rs);
    const std::size_t start = answer.find(">\n", open) + 2;
    const std::size_t end = answer.find(std::string("</") + rs + ">");
    EXPECT_NE(end, std::string::npos) << answer;
    return end == std::string::npos ? std::string() : answer.substr(start, end - start);
}

std::string refusal(const std::string& bytes) {
    try {
        CompanyData::parse(bytes, "c.qbxml");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

}  // namespace

// A record read again from its text answers exactly as the tree of the
// whole file prints it: references, CDATA, comments, blanks between fields,
// attributes on its start tag and an empty record all come out the same.
TEST(QbfcCompanyFileLists, ARecordReadAgainAnswersAsTheWholeTreePrintsIt) {
    std::string file = listFile();
    const std::string vendors = R"(<VendorRet><ListID>90000001-1</ListID>)";
    file.replace(file.find(vendors), vendors.size(),
                 "<VendorRet kind=\"a &amp; b\">\n  <!-- kept by hand -->\n<ListID>90000001-1</ListID>"
                 "<Notes><![CDATA[x < y & z]]></Notes><Memo>caf&#233; &#x263A;\t \r\n tab</Memo>");
    const std::string old =
        R"(<VendorRet><ListID>90000002-1</ListID><Name>Old Vendor</Name><IsActive>false</IsActive></VendorRet>)";
    file.replace(file.find(old), old.size(), old + "<VendorRet/><VendorRet></VendorRet>");
    auto data = CompanyData::parse(file, "c.qbxml");
    const std::string all = AnswerRequest(*data, request(query("Vendor", "", "<ActiveStatus>All</ActiveStatus>")));
    EXPECT_EQ(body(all, "VendorQueryRs"), treeAnswer(file, "VendorRet", [](const pugi::xml_node&) { return true; }));
    EXPECT_NE(all.find("<VendorRet kind=\"a &amp; b\">"), std::string::npos) << all;
    const std::string active = AnswerRequest(*data, request(query("Employee", "", "")));
    EXPECT_EQ(body(active, "EmployeeQueryRs"), treeAnswer(file, "EmployeeRet", [](const pugi::xml_node& n) {
                  return std::string_view(n.child_value("IsActive")) != "false";
              }));
}

// A damaged record is refused as the file loads, with its place in the file
// (the byte counted in the file's own encoding), never when it is answered;
// also in a response the import does not ask for.
TEST(QbfcCompanyFileLists, ADamagedRecordRefusesTheFileAtLoadWithItsPlace) {
    const std::string good = listFile();
    auto damaged = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        const std::size_t p = b.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        return b.replace(p, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string bytes, place, says;
    };
    std::vector<Case> cases;
    {
        std::string b =
            damaged("<Note>a &lt;b&gt; &quot;c&quot; é</Note>\n        <EmployeeAddress>\n          <Addr1>7",
                    "<Note>a &lt;b&gt; &quot;c&quot; é</Note>\n        <Name>Twice</Name>\n        "
                    "<EmployeeAddress>\n          <Addr1>7");
        cases.push_back({"a field twice on the second page", b, placeOf(b, "<Name>Twice"), "a second <Name>"});
    }
    {
        std::string b = damaged("<Addr1>4 Olmo Ct.</Addr1>", "<Addr1>4 Olmo Ct.</Addr1><Addr1>again</Addr1>");
        cases.push_back({"a field twice inside an address", b, placeOf(b, "<Addr1>again"), "<EmployeeAddress>"});
    }
    {
        std::string b = damaged("<Name>Old Vendor</Name>", "<Name>Old Vendor</Nmae>");
        cases.push_back({"bad XML in a vendor", b, placeOf(b, "</Nmae>", 2), "bad XML"});
    }
    {
        std::string b = damaged("<ListID>80000008-1609459200</ListID>", "<ListID>80000002-1609459200</ListID>");
        // The second record of that ListID is named, with the first's place.
        const std::size_t second = b.find("80000002-1609459200", b.find("80000002-1609459200") + 1);
        const std::size_t at = b.rfind("<EmployeeRet>", second);
        const std::string place =
            "byte " + std::to_string(at) + " (line " +
            std::to_string(1 + std::count(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + ")";
        cases.push_back({"a ListID twice", b, place, "with the ListID \"80000002-1609459200\" (the first at byte "});
    }
    {
        std::string b = damaged("  </QBXMLMsgsRs>",
                                "    <EmployeeAddRs statusCode=\"0\"><EmployeeRet><Name>x</Nmae></EmployeeRet>"
                                "</EmployeeAddRs>\n  </QBXMLMsgsRs>");
        cases.push_back({"bad XML in a record of another response", b, placeOf(b, "</Nmae>", 2), "bad XML"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = refusal(c.bytes);
        EXPECT_NE(why, "(loaded)");
        if (!c.place.empty()) {
            EXPECT_EQ(why.rfind(c.place + ": ", 0), 0u) << why;
        }
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        // The same line in a UTF-16 file, its bytes counted in that file.
        std::string utf16 = c.bytes;
        utf16.replace(0, utf16.find("?>") + 2, R"(<?xml version="1.0" encoding="UTF-16"?>)");
        const std::string wide = refusal("\xFF\xFE" + encoded(utf16, "UTF-16LE"));
        const std::string line = c.place.substr(c.place.find(" (line "));
        EXPECT_NE(wide.find(line + ": "), std::string::npos) << wide;
        EXPECT_NE(wide.substr(0, wide.find(line)), c.place.substr(0, c.place.find(" (line "))) << wide;
        EXPECT_NE(wide.find(c.says), std::string::npos) << wide;
    }
}

// A file changed after the session began is refused when a list is read
// from it, never answered with what it now says.
TEST(QbfcCompanyFileLists, AListOfAFileChangedWhileItIsOpenIsRefused) {
    TempDir dir;
    const auto file = dir.path() / "c.qbxml";
    qbfctest::writeFile(file, listFile());
    CompanyFileProcessor qb(file);
    qb.openConnection("", "Taxloom");
    qb.beginSession("", omDontCare);
    std::string changed = listFile();
    changed.replace(changed.find("Søn 4"), 6, "Sun 44");
    qbfctest::writeFile(file, changed);
    try {
        qb.processRequest(request(query("Employee", "", "")));
        ADD_FAILURE() << "a changed file was answered";
    } catch (const QBError& e) {
        EXPECT_EQ(e.code(), hr::kCompanyFileNotOpened);
        EXPECT_NE(std::string(e.what()).find("was changed or removed while it was open"), std::string::npos)
            << e.what();
    }
}
