#include "platform/qbfc/MsgSetRequest.h"

#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc {

namespace {

void writeFilter(pugi::xml_node request, const IListFilter& filter) {
    if (filter.MaxReturned) request.append_child("MaxReturned").text().set(*filter.MaxReturned);
    if (filter.ActiveStatus) request.append_child("ActiveStatus").text().set(toQbxml(*filter.ActiveStatus));
}

// A Continue without the iterator it continues, or an iteratorID without
// an iterator, would be refused by QuickBooks; the SDK refuses it first.
void writeIteration(pugi::xml_node request, const IListIteration& it) {
    if (it.iterator) request.append_attribute("iterator") = toQbxml(*it.iterator);
    if (it.iteratorID) {
        if (it.iterator != itContinue) throw std::invalid_argument("an iteratorID belongs to iterator Continue");
        request.append_attribute("iteratorID") = it.iteratorID->c_str();
    } else if (it.iterator == itContinue) {
        throw std::invalid_argument("iterator Continue needs the iteratorID");
    }
}

std::string dateText(const QBDate& date) {
    if (!date.valid()) throw std::invalid_argument("invalid report date " + date.toString());
    return date.toString();
}

}  // namespace

void IEmployeeQuery::write(pugi::xml_node request) const {
    writeIteration(request, *this);
    writeFilter(request, ORListQuery.ListFilter);
}

void IVendorQuery::write(pugi::xml_node request) const {
    writeIteration(request, *this);
    writeFilter(request, ORVendorListQuery.VendorListFilter);
}

void IPayrollDetailReportQuery::write(pugi::xml_node request) const {
    if (!PayrollDetailReportType) throw std::invalid_argument("PayrollDetailReportType is required");
    request.append_child("PayrollDetailReportType").text().set(toQbxml(*PayrollDetailReportType));
    const auto& period = ORReportPeriod.ReportPeriod;
    if (period.FromReportDate || period.ToReportDate) {
        pugi::xml_node p = request.append_child("ReportPeriod");
        if (period.FromReportDate)
            p.append_child("FromReportDate").text().set(dateText(*period.FromReportDate).c_str());
        if (period.ToReportDate) p.append_child("ToReportDate").text().set(dateText(*period.ToReportDate).c_str());
    }
    for (ENIncludeColumn c : IncludeColumnList) request.append_child("IncludeColumn").text().set(toQbxml(c));
}

IMsgSetRequest::IMsgSetRequest(std::string country, int majorVersion, int minorVersion)
    : country_(std::move(country)), major_(majorVersion), minor_(minorVersion) {
    // The Canadian and UK editions name their versions with the country
    // ("CA3.0"); the import asks them only who they are.
    if (country_ != "US" && country_ != "CA" && country_ != "UK")
        throw std::invalid_argument("no edition of qbXML for the country " + country_);
    if (major_ < 1 || minor_ < 0) throw std::invalid_argument("invalid qbXML version");
}

std::string IMsgSetRequest::version() const {
    return (country_ == "US" ? std::string() : country_) + std::to_string(major_) + "." + std::to_string(minor_);
}

std::string IMsgSetRequest::ToXMLString() const {
    pugi::xml_document doc;
    xmlchunks::prependQbxmlProlog(doc, version());
    pugi::xml_node msgs = doc.append_child("QBXML").append_child("QBXMLMsgsRq");
    msgs.append_attribute("onError") = toQbxml(Attributes.OnError);
    int id = 0;
    for (const auto& request : requests_) {
        pugi::xml_node node = msgs.append_child(request->name());
        node.append_attribute("requestID") = std::to_string(++id).c_str();
        request->write(node);
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace taxloom::qbfc
