#pragma once
// qbXML elements <-> Ret objects. Readers take the element of the object
// (<HostRet>, <CompanyRet>, <EmployeeRet>, <VendorRet>, <ReportRet>) and keep
// absent elements absent; writers emit the present properties in the order
// of the qbXML 15.0 schema.
#include <pugixml.hpp>

#include "platform/qbfc/Ret.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc::retxml {

IAddress readAddress(const pugi::xml_node& node);
IHostRet readHost(const pugi::xml_node& node);
ICompanyRet readCompany(const pugi::xml_node& node);
IEmployeeRet readEmployee(const pugi::xml_node& node);
IVendorRet readVendor(const pugi::xml_node& node);

// The second of two elements of one name that a record's reader reads once
// (a record's <ListID> or <Name>, an address's <City>): QuickBooks writes each
// of them once, and which of the two is the record's cannot be told. An
// empty node when there is none. Elements that QuickBooks repeats (a host's
// <SupportedQBXMLVersion>) and those that are not read are not looked at.
pugi::xml_node repeatedField(const pugi::xml_node& record);

// Reads a <ReportRet>. When its <ReportData> was cut out of the document
// (XmlChunks), `source` and `spans` give the text its rows are read from.
// With `batches`, the rows go there a batch at a time and the report keeps
// none of them.
void readReport(const pugi::xml_node& node, IReportRet& report, std::string_view source = {},
                const std::vector<xmlchunks::Span>* spans = nullptr, const ReportRowBatch* batches = nullptr);
// The same, the rows read from a response document (a large one stays in
// its file).
void readReport(const pugi::xml_node& node, IReportRet& report, const ResponseDocument& source,
                const std::vector<xmlchunks::Span>& spans, const ReportRowBatch* batches = nullptr);
// Appends one row element (DataRow, TextRow, SubtotalRow, TotalRow) to the
// store; other elements are passed over.
void readReportRow(const pugi::xml_node& row, ReportStore& store);

void writeAddress(pugi::xml_node parent, const char* name, const IAddress& address);
void writeHost(pugi::xml_node parent, const IHostRet& host);
void writeCompany(pugi::xml_node parent, const ICompanyRet& company);
void writeEmployee(pugi::xml_node parent, const IEmployeeRet& employee);
void writeVendor(pugi::xml_node parent, const IVendorRet& vendor);

}  // namespace taxloom::qbfc::retxml
