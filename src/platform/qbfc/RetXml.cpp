/*
 * Turns qbXML response elements into the Ret structs and back again. Readers fetch each child with
 * small helpers. A present child becomes a set optional and an absent one becomes nullopt, so
 * absence survives the round trip. Writers append a child only for each set optional, in the same
 * order the readers use. repeatedField checks a record for duplicates of the names its reader
 * takes once, using a per-record table and descending into nested records. Report reading fills
 * the header and column descriptions, then streams rows through a RowSink into the report's store.
 * The rows come either from the parsed ReportData or by re-parsing a span of the source text, and
 * with a batch callback they are handed over in batches.
 */
#include "platform/qbfc/RetXml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace taxloom::qbfc::retxml {

namespace {

// A present but empty child yields an empty string, not nullopt, so "present and blank" stays
// distinct from "absent".
OptText text(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = node.child(name);
    if (!child) return std::nullopt;
    return std::string(child.child_value());
}

// Only the exact texts "true" and "1" give true. Any other text of a present child, such as
// "false", "0", "TRUE" or " true", gives false rather than nullopt.
std::optional<bool> boolean(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = node.child(name);
    if (!child) return std::nullopt;
    std::string_view v = child.child_value();
    return v == "true" || v == "1";
}

// from_chars must consume the whole view. For example, "12" gives 12, "12a" stops at 'a' and gives
// nullopt, "" fails, "-3" gives -3, a leading '+' is rejected, and a value beyond int range
// reports out-of-range and gives nullopt.
std::optional<int> integer(std::string_view v) {
    int out = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return out;
}

// An absent child and a child whose text does not parse both give nullopt, so callers cannot tell
// them apart.
std::optional<int> integer(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = node.child(name);
    if (!child) return std::nullopt;
    return integer(child.child_value());
}

// The view points into pugixml's attribute storage and is valid only while the document and the
// attribute live unchanged.
std::optional<std::string_view> attr(const pugi::xml_node& node, const char* name) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return std::nullopt;
    return std::string_view(a.value());
}

// Only a set optional produces an element, so fields read as absent are written as absent.
void put(pugi::xml_node parent, const char* name, const OptText& value) {
    if (value) parent.append_child(name).text().set(value->c_str());
}

// Writes "true" or "false", which boolean() reads back to the same value.
void put(pugi::xml_node parent, const char* name, const std::optional<bool>& value) {
    if (value) parent.append_child(name).text().set(*value ? "true" : "false");
}

// When the ref is set, its element is appended even if both ListID and FullName are unset, giving
// an empty element.
void putRef(pugi::xml_node parent, const char* name, const std::optional<IQBBaseRef>& ref) {
    if (!ref) return;
    pugi::xml_node n = parent.append_child(name);
    put(n, "ListID", ref->ListID);
    put(n, "FullName", ref->FullName);
}

}  // namespace

// node.child returns the first match, so a second <City> or similar is silently ignored here;
// repeatedField exists to detect that case. Unknown children are ignored.
IAddress readAddress(const pugi::xml_node& n) {
    IAddress a;
    a.Addr1 = text(n, "Addr1");
    a.Addr2 = text(n, "Addr2");
    a.Addr3 = text(n, "Addr3");
    a.Addr4 = text(n, "Addr4");
    a.Addr5 = text(n, "Addr5");
    a.City = text(n, "City");
    a.State = text(n, "State");
    a.PostalCode = text(n, "PostalCode");
    a.Country = text(n, "Country");
    a.Note = text(n, "Note");
    return a;
}

// Separates an absent address element (nullopt) from a present one with no children, which yields
// an IAddress with every field unset.
static std::optional<IAddress> optAddress(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = node.child(name);
    if (!child) return std::nullopt;
    return readAddress(child);
}

IHostRet readHost(const pugi::xml_node& n) {
    IHostRet h;
    h.ProductName = text(n, "ProductName");
    h.MajorVersion = text(n, "MajorVersion");
    h.MinorVersion = text(n, "MinorVersion");
    h.Country = text(n, "Country");
    // SupportedQBXMLVersion is the only element collected in full, in document order; for that
    // reason it is left out of the host's entry in readOnce.
    for (pugi::xml_node v : n.children("SupportedQBXMLVersion")) h.SupportedQBXMLVersion.emplace_back(v.child_value());
    h.IsAutomaticLogin = boolean(n, "IsAutomaticLogin");
    h.QBFileMode = text(n, "QBFileMode");
    return h;
}

// Each element name read here must also be listed in kCompany below, or repeatedField will not
// check it for duplicates.
ICompanyRet readCompany(const pugi::xml_node& n) {
    ICompanyRet c;
    c.IsSampleCompany = boolean(n, "IsSampleCompany");
    c.CompanyName = text(n, "CompanyName");
    c.LegalCompanyName = text(n, "LegalCompanyName");
    c.Address = optAddress(n, "Address");
    c.LegalAddress = optAddress(n, "LegalAddress");
    c.Phone = text(n, "Phone");
    c.Fax = text(n, "Fax");
    c.Email = text(n, "Email");
    c.CompanyWebSite = text(n, "CompanyWebSite");
    c.FirstMonthFiscalYear = text(n, "FirstMonthFiscalYear");
    c.FirstMonthIncomeTaxYear = text(n, "FirstMonthIncomeTaxYear");
    c.CompanyType = text(n, "CompanyType");
    c.EIN = text(n, "EIN");
    c.SSN = text(n, "SSN");
    c.TaxForm = text(n, "TaxForm");
    return c;
}

// The names read here mirror kEmployee; keep the two lists in step when adding a field.
IEmployeeRet readEmployee(const pugi::xml_node& n) {
    IEmployeeRet e;
    e.ListID = text(n, "ListID");
    e.Name = text(n, "Name");
    e.IsActive = boolean(n, "IsActive");
    e.Salutation = text(n, "Salutation");
    e.FirstName = text(n, "FirstName");
    e.MiddleName = text(n, "MiddleName");
    e.LastName = text(n, "LastName");
    e.JobTitle = text(n, "JobTitle");
    e.EmployeeAddress = optAddress(n, "EmployeeAddress");
    e.PrintAs = text(n, "PrintAs");
    e.Phone = text(n, "Phone");
    e.Mobile = text(n, "Mobile");
    e.SSN = text(n, "SSN");
    e.Email = text(n, "Email");
    e.EmployeeType = text(n, "EmployeeType");
    e.Gender = text(n, "Gender");
    e.HiredDate = text(n, "HiredDate");
    e.ReleasedDate = text(n, "ReleasedDate");
    e.BirthDate = text(n, "BirthDate");
    // The payroll block is set whenever its element exists, even with neither PayPeriod nor
    // ClassRef inside. ClassRef keeps only ListID and FullName.
    if (pugi::xml_node p = n.child("EmployeePayrollInfo")) {
        IEmployeePayrollInfo info;
        info.PayPeriod = text(p, "PayPeriod");
        if (pugi::xml_node c = p.child("ClassRef")) info.ClassRef = IQBBaseRef{text(c, "ListID"), text(c, "FullName")};
        e.EmployeePayrollInfo = info;
    }
    return e;
}

// The names read here mirror kVendor; keep the two lists in step when adding a field.
IVendorRet readVendor(const pugi::xml_node& n) {
    IVendorRet v;
    v.ListID = text(n, "ListID");
    v.Name = text(n, "Name");
    v.IsActive = boolean(n, "IsActive");
    v.CompanyName = text(n, "CompanyName");
    v.Salutation = text(n, "Salutation");
    v.FirstName = text(n, "FirstName");
    v.MiddleName = text(n, "MiddleName");
    v.LastName = text(n, "LastName");
    v.JobTitle = text(n, "JobTitle");
    v.VendorAddress = optAddress(n, "VendorAddress");
    v.Phone = text(n, "Phone");
    v.AltPhone = text(n, "AltPhone");
    v.Fax = text(n, "Fax");
    v.Email = text(n, "Email");
    v.Contact = text(n, "Contact");
    v.NameOnCheck = text(n, "NameOnCheck");
    v.AccountNumber = text(n, "AccountNumber");
    v.VendorTaxIdent = text(n, "VendorTaxIdent");
    v.IsVendorEligibleFor1099 = boolean(n, "IsVendorEligibleFor1099");
    return v;
}

namespace {

// The elements each record's reader reads once, and the records inside it.
struct ReadOnce {
    // Every name the record's reader takes with node.child, so that only the first occurrence
    // counts.
    std::initializer_list<const char*> fields;
    // Names from `fields` whose element is itself a record, looked up again in readOnce by its
    // element name.
    std::initializer_list<const char*> inner;  // read as records of their own
};

// Maps a record element's name to its table. The four address element names share one table
// because readAddress reads them all. Any other name, for example ReportRet, gives nullptr, and
// repeatedField then reports nothing.
const ReadOnce* readOnce(std::string_view record) {
    static const ReadOnce kAddress{
        {"Addr1", "Addr2", "Addr3", "Addr4", "Addr5", "City", "State", "PostalCode", "Country", "Note"}, {}};
    static const ReadOnce kHost{
        {"ProductName", "MajorVersion", "MinorVersion", "Country", "IsAutomaticLogin", "QBFileMode"}, {}};
    static const ReadOnce kCompany{
        {"IsSampleCompany", "CompanyName", "LegalCompanyName", "Address", "LegalAddress", "Phone", "Fax", "Email",
         "CompanyWebSite", "FirstMonthFiscalYear", "FirstMonthIncomeTaxYear", "CompanyType", "EIN", "SSN", "TaxForm"},
        {"Address", "LegalAddress"}};
    static const ReadOnce kEmployee{
        {"ListID",     "Name",      "IsActive",     "Salutation",      "FirstName",
         "MiddleName", "LastName",  "JobTitle",     "EmployeeAddress", "PrintAs",
         "Phone",      "Mobile",    "SSN",          "Email",           "EmployeeType",
         "Gender",     "HiredDate", "ReleasedDate", "BirthDate",       "EmployeePayrollInfo"},
        {"EmployeeAddress", "EmployeePayrollInfo"}};
    // Matches exactly the two children readEmployee takes from <EmployeePayrollInfo>.
    static const ReadOnce kPayrollInfo{{"PayPeriod", "ClassRef"}, {"ClassRef"}};
    static const ReadOnce kRef{{"ListID", "FullName"}, {}};
    static const ReadOnce kVendor{
        {"ListID", "Name", "IsActive", "CompanyName", "Salutation", "FirstName", "MiddleName", "LastName", "JobTitle",
         "VendorAddress", "Phone", "AltPhone", "Fax", "Email", "Contact", "NameOnCheck", "AccountNumber",
         "VendorTaxIdent", "IsVendorEligibleFor1099"},
        {"VendorAddress"}};
    // Lookup is by element name alone, so a <ClassRef> anywhere is checked against the ref table.
    if (record == "HostRet") return &kHost;
    if (record == "CompanyRet") return &kCompany;
    if (record == "EmployeeRet") return &kEmployee;
    if (record == "VendorRet") return &kVendor;
    if (record == "EmployeePayrollInfo") return &kPayrollInfo;
    if (record == "ClassRef") return &kRef;
    if (record == "Address" || record == "LegalAddress" || record == "EmployeeAddress" || record == "VendorAddress")
        return &kAddress;
    return nullptr;
}

}  // namespace

// Checks the record's own fields first, in table order, and returns the second occurrence of the
// first name found twice. Only then does it descend into the first occurrence of each inner
// record. For example, an <EmployeeRet> whose single <EmployeeAddress> holds two <City> elements
// passes the top-level loop, then recursion into the address finds City twice and returns the
// second one. A repeated inner record itself is already caught by the fields loop, because inner
// names are also fields.
pugi::xml_node repeatedField(const pugi::xml_node& record) {
    const ReadOnce* once = readOnce(record.name());
    if (!once) return {};
    for (const char* field : once->fields) {
        pugi::xml_node first = record.child(field);
        if (!first) continue;
        // next_sibling(name) skips over differently named siblings, so duplicates need not be
        // adjacent.
        if (pugi::xml_node second = first.next_sibling(field)) return second;
    }
    for (const char* inner : once->inner)
        if (pugi::xml_node n = record.child(inner))
            if (pugi::xml_node twice = repeatedField(n)) return twice;
    return {};
}

// The row kind comes from the element name. Whitespace, comments and unknown elements return
// before anything is added. The row is added before its cells, and the cells follow in document
// order.
void readReportRow(const pugi::xml_node& row, ReportStore& store) {
    const char* name = row.name();
    RowKind kind;
    if (std::strcmp(name, "DataRow") == 0) kind = RowKind::DataRow;
    else if (std::strcmp(name, "TextRow") == 0) kind = RowKind::TextRow;
    else if (std::strcmp(name, "SubtotalRow") == 0) kind = RowKind::SubtotalRow;
    else if (std::strcmp(name, "TotalRow") == 0) kind = RowKind::TotalRow;
    else return;
    std::optional<int> number;
    // A missing or non-numeric rowNumber leaves the number unset instead of failing, unlike colID
    // below.
    if (auto n = attr(row, "rowNumber")) number = integer(*n);
    std::optional<std::string_view> rowType, rowValue;
    if (pugi::xml_node rd = row.child("RowData")) {
        // When <RowData> exists, rowType is set even without the attribute (as an empty view).
        // rowValue stays unset when its attribute is missing.
        rowType = attr(rd, "rowType").value_or(std::string_view());
        rowValue = attr(rd, "value");
    }
    store.addRow(kind, number, attr(row, "value"), rowType, rowValue);
    for (pugi::xml_node col : row.children("ColData")) {
        auto id = attr(col, "colID");
        std::optional<int> colID = id ? integer(*id) : std::nullopt;
        // Throws after the row has already been added to the store, which aborts the whole report
        // read.
        if (!colID) throw std::runtime_error("a report cell <ColData> without a numeric colID: the answer is damaged");
        store.addCell(*colID, attr(col, "value"), attr(col, "dataType"));
    }
}

namespace {

// The rows as they are read: kept in the report's store, or with
// `batches` handed over whenever a batch is full.
class RowSink {
public:
    // With a null `batches`, rows only accumulate in the report's store and flush does nothing.
    RowSink(IReportRet& report, const ReportRowBatch* batches) : report_(report), batches_(batches) {}
    // After the store reaches kReportRowBatch rows, they are handed over and cleared. The first
    // batch is passed with index 0, the next with index kReportRowBatch, and so on.
    void row(const pugi::xml_node& row) {
        readReportRow(row, report_.store());
        if (batches_ && report_.store().rowCount() >= kReportRowBatch) flush();
    }
    // Returns early on an empty store, so the final flush after an exact multiple of the batch
    // size hands over no empty batch. The store is cleared only after the callback returns.
    void flush() {
        ReportStore& store = report_.store();
        if (!batches_ || store.rowCount() == 0) return;
        (*batches_)(report_, first_);
        first_ += static_cast<int>(store.rowCount());
        store.clear();
    }

private:
    IReportRet& report_;
    const ReportRowBatch* batches_;
    // Rows already handed over, which is also the zero-based report index of the store's first
    // row.
    int first_ = 0;
};

// `readCut` reads the rows of a ReportData cut out of the document, given
// its span.
void readReportWith(const pugi::xml_node& n, IReportRet& report, const std::vector<xmlchunks::Span>* spans,
                    const ReportRowBatch* batches,
                    const std::function<void(const xmlchunks::Span&, RowSink&)>& readCut) {
    // Header fields use the element-text helpers, so an absent element or unparsable count leaves
    // the field unset.
    report.ReportTitle = text(n, "ReportTitle");
    report.ReportSubtitle = text(n, "ReportSubtitle");
    report.ReportBasis = text(n, "ReportBasis");
    report.NumRows = integer(n, "NumRows");
    report.NumColumns = integer(n, "NumColumns");
    report.NumColTitleRows = integer(n, "NumColTitleRows");
    for (pugi::xml_node d : n.children("ColDesc")) {
        IColDesc desc;
        auto id = attr(d, "colID");
        // A missing or non-numeric colID becomes 0 here, whereas a cell's colID must parse.
        desc.colID = id ? integer(*id).value_or(0) : 0;
        if (auto t = attr(d, "dataType")) desc.dataType = std::string(*t);
        for (pugi::xml_node t : d.children("ColTitle")) {
            IColTitle title;
            if (auto r = attr(t, "titleRow")) title.titleRow = integer(*r);
            if (auto v = attr(t, "value")) title.value = std::string(*v);
            desc.ColTitle.push_back(title);
        }
        desc.ColType = text(d, "ColType");
        report.ColDesc.push_back(std::move(desc));
    }
    pugi::xml_node data = n.child("ReportData");
    // QuickBooks answers with the rows in one ReportData; a second would be
    // rows twice or rows left unread.
    if (data && data.next_sibling("ReportData"))
        throw std::runtime_error("a report with a second <ReportData>: the response is damaged");
    // Lets callers distinguish a report without <ReportData> from one whose data has no rows.
    report.setHasReportData(bool(data));
    if (!data) return;
    ReportStore& store = report.store();
    // Reserves only for a positive NumRows. With batches, reservation is capped at one batch,
    // since the store is cleared at that size. The column estimate is 8 when NumColumns is absent.
    if (report.NumRows && *report.NumRows > 0) {
        const auto rows = static_cast<std::size_t>(*report.NumRows);
        store.reserve(batches ? std::min<std::size_t>(rows, kReportRowBatch) : rows,
                      static_cast<std::size_t>(report.NumColumns.value_or(8)));
    }
    RowSink sink(report, batches);
    // A span attribute means the rows were cut out of this element and replaced by an index into
    // `spans`. If the attribute is present but `spans` is null, the element's own children are
    // read instead.
    pugi::xml_attribute span = data.attribute(xmlchunks::kSpanAttribute);
    if (span && spans) {
        std::size_t i = span.as_ullong();
        // An index past the end of `spans` throws before any row is read.
        if (i >= spans->size()) throw std::runtime_error("report data out of place");
        readCut((*spans)[i], sink);
    } else {
        for (pugi::xml_node row : data.children()) sink.row(row);
    }
    // Hands over the final partial batch, then lets the store release spare capacity.
    sink.flush();
    store.shrink();
}

}  // namespace

// Each span's begin and end are byte offsets into `source`, and only that slice is re-parsed for
// row elements. XmlError offsets are relative to the slice, so adding s.begin gives the position
// in the whole source; an error 12 bytes into a span starting at 5000 is reported as byte 5012.
void readReport(const pugi::xml_node& n, IReportRet& report, std::string_view source,
                const std::vector<xmlchunks::Span>* spans, const ReportRowBatch* batches) {
    readReportWith(n, report, spans, batches, [&](const xmlchunks::Span& s, RowSink& sink) {
        try {
            xmlchunks::forEachChild(source.substr(s.begin, s.end - s.begin),
                                    {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
                                    [&](const pugi::xml_node& row) { sink.row(row); });
        } catch (const xmlchunks::XmlError& e) {
            throw std::runtime_error("byte " + std::to_string(s.begin + e.offset()) + ": " + e.what());
        }
    });
}

// Same handling as the string overload, but forEachChild reads the span's bytes from the response
// document by its begin and end offsets, and error offsets are shifted by s.begin in the same way.
void readReport(const pugi::xml_node& n, IReportRet& report, const ResponseDocument& source,
                const std::vector<xmlchunks::Span>& spans, const ReportRowBatch* batches) {
    readReportWith(n, report, &spans, batches, [&](const xmlchunks::Span& s, RowSink& sink) {
        try {
            xmlchunks::forEachChild(source, s.begin, s.end, {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
                                    [&](const pugi::xml_node& row) { sink.row(row); });
        } catch (const xmlchunks::XmlError& e) {
            throw std::runtime_error("byte " + std::to_string(s.begin + e.offset()) + ": " + e.what());
        }
    });
}

// The address element is appended even when every field is unset; fields follow readAddress's
// order.
void writeAddress(pugi::xml_node parent, const char* name, const IAddress& a) {
    pugi::xml_node n = parent.append_child(name);
    put(n, "Addr1", a.Addr1);
    put(n, "Addr2", a.Addr2);
    put(n, "Addr3", a.Addr3);
    put(n, "Addr4", a.Addr4);
    put(n, "Addr5", a.Addr5);
    put(n, "City", a.City);
    put(n, "State", a.State);
    put(n, "PostalCode", a.PostalCode);
    put(n, "Country", a.Country);
    put(n, "Note", a.Note);
}

void writeHost(pugi::xml_node parent, const IHostRet& h) {
    pugi::xml_node n = parent.append_child("HostRet");
    put(n, "ProductName", h.ProductName);
    put(n, "MajorVersion", h.MajorVersion);
    put(n, "MinorVersion", h.MinorVersion);
    put(n, "Country", h.Country);
    // Each version string gets its own element, placed between Country and IsAutomaticLogin as
    // readHost expects.
    for (const auto& v : h.SupportedQBXMLVersion) n.append_child("SupportedQBXMLVersion").text().set(v.c_str());
    put(n, "IsAutomaticLogin", h.IsAutomaticLogin);
    put(n, "QBFileMode", h.QBFileMode);
}

void writeCompany(pugi::xml_node parent, const ICompanyRet& c) {
    pugi::xml_node n = parent.append_child("CompanyRet");
    put(n, "IsSampleCompany", c.IsSampleCompany);
    put(n, "CompanyName", c.CompanyName);
    put(n, "LegalCompanyName", c.LegalCompanyName);
    // Addresses are written only when set, preserving the distinction optAddress reads.
    if (c.Address) writeAddress(n, "Address", *c.Address);
    if (c.LegalAddress) writeAddress(n, "LegalAddress", *c.LegalAddress);
    put(n, "Phone", c.Phone);
    put(n, "Fax", c.Fax);
    put(n, "Email", c.Email);
    put(n, "CompanyWebSite", c.CompanyWebSite);
    put(n, "FirstMonthFiscalYear", c.FirstMonthFiscalYear);
    put(n, "FirstMonthIncomeTaxYear", c.FirstMonthIncomeTaxYear);
    put(n, "CompanyType", c.CompanyType);
    put(n, "EIN", c.EIN);
    put(n, "SSN", c.SSN);
    put(n, "TaxForm", c.TaxForm);
}

void writeEmployee(pugi::xml_node parent, const IEmployeeRet& e) {
    pugi::xml_node n = parent.append_child("EmployeeRet");
    put(n, "ListID", e.ListID);
    put(n, "Name", e.Name);
    put(n, "IsActive", e.IsActive);
    put(n, "Salutation", e.Salutation);
    put(n, "FirstName", e.FirstName);
    put(n, "MiddleName", e.MiddleName);
    put(n, "LastName", e.LastName);
    put(n, "JobTitle", e.JobTitle);
    if (e.EmployeeAddress) writeAddress(n, "EmployeeAddress", *e.EmployeeAddress);
    put(n, "PrintAs", e.PrintAs);
    put(n, "Phone", e.Phone);
    put(n, "Mobile", e.Mobile);
    put(n, "SSN", e.SSN);
    put(n, "Email", e.Email);
    put(n, "EmployeeType", e.EmployeeType);
    put(n, "Gender", e.Gender);
    put(n, "HiredDate", e.HiredDate);
    put(n, "ReleasedDate", e.ReleasedDate);
    put(n, "BirthDate", e.BirthDate);
    // The payroll element is written whenever the block is set, even if both its fields are unset.
    if (e.EmployeePayrollInfo) {
        pugi::xml_node p = n.append_child("EmployeePayrollInfo");
        put(p, "PayPeriod", e.EmployeePayrollInfo->PayPeriod);
        putRef(p, "ClassRef", e.EmployeePayrollInfo->ClassRef);
    }
}

void writeVendor(pugi::xml_node parent, const IVendorRet& v) {
    pugi::xml_node n = parent.append_child("VendorRet");
    put(n, "ListID", v.ListID);
    put(n, "Name", v.Name);
    put(n, "IsActive", v.IsActive);
    put(n, "CompanyName", v.CompanyName);
    put(n, "Salutation", v.Salutation);
    put(n, "FirstName", v.FirstName);
    put(n, "MiddleName", v.MiddleName);
    put(n, "LastName", v.LastName);
    put(n, "JobTitle", v.JobTitle);
    // The vendor address is written only when set; the remaining fields keep the order readVendor
    // reads them in.
    if (v.VendorAddress) writeAddress(n, "VendorAddress", *v.VendorAddress);
    put(n, "Phone", v.Phone);
    put(n, "AltPhone", v.AltPhone);
    put(n, "Fax", v.Fax);
    put(n, "Email", v.Email);
    put(n, "Contact", v.Contact);
    put(n, "NameOnCheck", v.NameOnCheck);
    put(n, "AccountNumber", v.AccountNumber);
    put(n, "VendorTaxIdent", v.VendorTaxIdent);
    put(n, "IsVendorEligibleFor1099", v.IsVendorEligibleFor1099);
}

}  // namespace taxloom::qbfc::retxml
