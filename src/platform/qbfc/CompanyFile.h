#pragma once
// The company data file that stands in for a QuickBooks company: a qbXML
// document of QuickBooks' own responses to the requests the import sends,
// as QuickBooks returns them (the responses of a live session can be saved
// as such a file and loaded again):
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <?qbxml version="15.0"?>
//   <QBXML>
//     <QBXMLMsgsRs>
//       <HostQueryRs requestID="1" statusCode="0" statusSeverity="Info" statusMessage="Status OK">
//         <HostRet>...</HostRet>
//       </HostQueryRs>
//       <CompanyQueryRs ...><CompanyRet>...</CompanyRet></CompanyQueryRs>
//       <EmployeeQueryRs ...><EmployeeRet>...</EmployeeRet> ...</EmployeeQueryRs>
//       <VendorQueryRs ...><VendorRet>...</VendorRet> ...</VendorQueryRs>
//       <PayrollDetailReportQueryRs ...>
//         <ReportRet>
//           <ReportTitle>Payroll Item Detail</ReportTitle> ...
//           <ColDesc colID="3" dataType="DATETYPE"><ColTitle titleRow="1"
//           value="Date"/><ColType>Date</ColType></ColDesc> ... <ReportData>
//             <TextRow rowNumber="1" value="Salary"/>
//             <DataRow rowNumber="2"><ColData colID="3" value="2021-01-08"/> ...</DataRow> ...
//             <SubtotalRow ...>...</SubtotalRow>
//             <TotalRow ...>...</TotalRow>
//           </ReportData>
//         </ReportRet>
//       </PayrollDetailReportQueryRs>
//     </QBXMLMsgsRs>
//   </QBXML>
//
// A response with a status other than 0 is answered with that status, as a
// running QuickBooks would answer it; a list split by an iterator may come
// in several responses (the last with iteratorRemainingCount 0). The
// payroll report is answered cut to the requested period.
//
// The earlier form of our own still loads: Ret elements straight under
// QBXMLMsgsRs, <CompanyFileName>, and the payroll as
//   <PayrollDetailLines>
//     <Line date="2021-01-08" type="Paycheck" num="1001" employee="Ana Diaz"
//           item="Salary" hours="80" wageBase="" amount="2500.00"/> ...
//   </PayrollDetailLines>
// (date, employee, item and amount required).
//
// The file is read in the encoding it declares (companyfile/XmlText.h), a
// piece at a time: its small part (host, company, statuses) is held; the
// lists' records are kept as their places in the file and its payroll
// report as the places of its rows, each read again from the file as it
// is asked for (companyfile/Skeleton.h, companyfile/ListRecords.h), the
// report's rows in QuickBooks' plain form without the XML parser
// (companyfile/PlainRows.h), every other row and every refusal by the
// parser, so the memory a session holds does not grow with the payroll. A
// file that breaks anywhere (bad bytes, bad XML, an element out of place, a
// value that cannot be read) is refused whole, naming the byte offset and
// line: nothing of it is ever answered.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/money/Currency.h"
#include "platform/qbfc/QBTypes.h"
#include "platform/qbfc/Ret.h"
#include "platform/qbfc/companyfile/ListRecords.h"
#include "platform/qbfc/companyfile/StoredReport.h"
#include "platform/qbfc/companyfile/XmlText.h"

namespace taxloom::qbfc {

struct PayrollLine {
    QBDate date;
    std::string txnType = "Paycheck";
    std::string num;  // empty: none
    std::string employee;
    std::string item;
    std::optional<Currency> hours;
    std::optional<Currency> wageBase;
    Currency amount;
};

// Writes a company data file as it goes. Call the lists first, then the
// lines, then finish(). The payroll lines are kept compactly until finish()
// writes them as the payroll item detail report (by item, then date).
class CompanyFileWriter {
public:
    enum class Form {
        Responses,  // QuickBooks' responses (what every tool writes)
        Lines,      // the earlier form, for the tests that show it still loads
    };
    explicit CompanyFileWriter(std::ostream& out, const std::string& companyFileName = {}, Form form = Form::Responses);
    ~CompanyFileWriter();
    void host(const IHostRet& host);
    void company(const ICompanyRet& company);
    void employee(const IEmployeeRet& employee);
    void vendor(const IVendorRet& vendor);
    void line(const PayrollLine& line);
    void finish();

private:
    struct Report;
    void ensureLists();
    void openList(const char* rs);
    void closeList();
    std::string openRs(const char* rs, int code = 0);
    std::ostream& out_;
    Form form_;
    bool linesStarted_ = false;
    bool finished_ = false;
    int requestID_ = 0;
    const char* openList_ = nullptr;
    bool employees_ = false, vendors_ = false;
    std::unique_ptr<Report> report_;
};

// A company data file opened for a session: the host and the company held
// as a qbXML tree, each employee and vendor as the place of its text and
// whether it is active, every record checked as the file loads; the
// records and the payroll report are read again from the file, a piece at
// a time, whenever they are asked for.
class CompanyData {
public:
    // Reads the whole file once, a piece of `pieceBytes` at a time. Throws
    // std::runtime_error naming what is wrong and where (the byte offset
    // and line): an unreadable file, bytes invalid in its encoding, bad
    // XML, an element out of place, a value that cannot be read. The file
    // stays open, and must stay as it is, while the object lives.
    static std::unique_ptr<CompanyData> load(const std::filesystem::path& file, std::size_t pieceBytes = 4u << 20);
    // `bytes` are the file's bytes, in any encoding it declares.
    static std::unique_ptr<CompanyData> parse(std::string_view bytes, const std::string& defaultFileName,
                                              std::size_t pieceBytes = 4u << 20);

    // Whether the file holds QuickBooks' responses (else the earlier form).
    bool responseForm() const { return responseForm_; }
    const std::string& companyFileName() const { return fileName_; }
    pugi::xml_node host() const { return host_; }        // empty when the file has none
    pugi::xml_node company() const { return company_; }  // empty when the file has none
    // The places of the lists' records in the file's text.
    const std::vector<companyfile::ListRecord>& employees() const { return employees_; }
    const std::vector<companyfile::ListRecord>& vendors() const { return vendors_; }

    // The lists answered to EmployeeQueryRq and VendorQueryRq, in the
    // file's order.
    enum class List { Employees, Vendors };
    std::size_t count(List list) const;
    // Whether the object at `index` is active (an object without IsActive is).
    bool isActive(List list, std::size_t index) const;
    // Appends the objects at `indexes` (in their order), each on a line of
    // its own, as qbXML without indentation.
    void appendObjects(List list, const std::vector<std::size_t>& indexes, std::string& out) const;
    // Hands each object at `indexes`, read again from the file, to
    // `onObject` (the node lives until the next object). Throws
    // std::runtime_error for a file changed since it was loaded.
    void forEachObject(List list, const std::vector<std::size_t>& indexes,
                       const std::function<void(const pugi::xml_node&)>& onObject) const;

    // A status the file holds for its response of this kind
    // ("EmployeeQueryRs") when it is not 0; nullptr otherwise.
    struct Status {
        int code = 0;
        std::string severity, message;
    };
    const Status* failedStatus(std::string_view rs) const;

    // Appends the payroll item detail report of the period from..to
    // (companyfile::ReportAnswer). Its rows are read from the file at each
    // call, never with the file; a damage among them throws
    // (std::runtime_error, naming the byte and line) at the first call
    // and at every later one, before anything is appended.
    void writeReport(std::string& out, int from, int to, const std::vector<std::string>& include,
                     const std::string& subtitle, const std::function<void(std::string&)>& flush = {}) const;

    ~CompanyData();

private:
    class Reader;
    static std::unique_ptr<CompanyData> read(std::shared_ptr<companyfile::ByteSource> source,
                                             const std::string& defaultFileName, std::size_t pieceBytes);
    std::string fileName_;
    bool responseForm_ = false;
    pugi::xml_document doc_;
    pugi::xml_node host_, company_;
    std::vector<companyfile::ListRecord> employees_, vendors_;
    // The start tags of records that have attributes; [0] stands for none.
    std::vector<std::string> startTags_{std::string()};
    std::map<std::string, Status, std::less<>> statuses_;
    // The earlier form's payroll, built from its lines.
    std::optional<companyfile::StoredReport> linesReport_;
    // The responses' report: its head, and the shape of its rows once
    // they have been read.
    companyfile::ReportHead head_;
    // The text ranges of the rows a request for from..to reads.
    std::vector<std::pair<std::size_t, std::size_t>> periodRanges(int from, int to) const;
    mutable companyfile::ReportShape shape_;
    // Where each run of the shape starts in the text, and for each
    // <ReportData> its first run and the end of its content: a request reads
    // only the runs of its period, with the groups' rows around them.
    mutable std::vector<std::size_t> runAt_;
    mutable std::vector<std::pair<std::size_t, std::size_t>> spanRuns_;
    mutable bool shapeRead_ = false;
    mutable std::unique_ptr<Reader> reader_;
    mutable std::exception_ptr damage_;
};

// "2500.00": amounts as QuickBooks writes them, two decimals at least and
// the four of a currency value when they are needed.
std::string amountText(Currency amount);

// Appends `text` escaped for a double-quoted XML attribute or element text.
void appendXmlEscaped(std::string& out, std::string_view text);

}  // namespace taxloom::qbfc
