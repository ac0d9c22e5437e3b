#pragma once
// A request set: the queries of one exchange with QuickBooks, written as one
// qbXML document. Property paths follow the SDK's object model, e.g.
//   auto& q = set.AppendEmployeeQueryRq();
//   q.ORListQuery.ListFilter.ActiveStatus = asAll;
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbfc/QBTypes.h"

#include <pugixml.hpp>

namespace taxloom::qbfc {

// One query of a request set.
class IQBRequest {
public:
    virtual ~IQBRequest() = default;
    // The qbXML element name ("EmployeeQueryRq").
    virtual const char* name() const = 0;
    // Throws std::invalid_argument for a request the SDK refuses to send.
    virtual void write(pugi::xml_node request) const = 0;
};

class IHostQuery : public IQBRequest {
public:
    const char* name() const override { return "HostQueryRq"; }
    void write(pugi::xml_node) const override {}
};

class ICompanyQuery : public IQBRequest {
public:
    const char* name() const override { return "CompanyQueryRq"; }
    void write(pugi::xml_node) const override {}
};

struct IListFilter {
    std::optional<int> MaxReturned;
    std::optional<ENActiveStatus> ActiveStatus;
};

// A list query's paging, written as the attributes iterator="Start" or
// iterator="Continue" iteratorID="{...}" of its element. A Continue repeats
// the filters of its Start and names the iterator of Start's answer.
struct IListIteration {
    std::optional<ENiterator> iterator;
    std::optional<std::string> iteratorID;
};

class IEmployeeQuery : public IQBRequest, public IListIteration {
public:
    struct {
        IListFilter ListFilter;
    } ORListQuery;
    const char* name() const override { return "EmployeeQueryRq"; }
    void write(pugi::xml_node request) const override;
};

class IVendorQuery : public IQBRequest, public IListIteration {
public:
    struct {
        IListFilter VendorListFilter;
    } ORVendorListQuery;
    const char* name() const override { return "VendorQueryRq"; }
    void write(pugi::xml_node request) const override;
};

class IPayrollDetailReportQuery : public IQBRequest {
public:
    std::optional<ENPayrollDetailReportType> PayrollDetailReportType;
    struct {
        struct {
            std::optional<QBDate> FromReportDate;
            std::optional<QBDate> ToReportDate;
        } ReportPeriod;
    } ORReportPeriod;
    // The columns the report is to hold (all when empty).
    std::vector<ENIncludeColumn> IncludeColumnList;
    const char* name() const override { return "PayrollDetailReportQueryRq"; }
    // Throws std::invalid_argument without a report type or with an
    // impossible date: the SDK refuses such a request before sending it.
    void write(pugi::xml_node request) const override;
};

class IMsgSetRequest {
public:
    // Only the US edition ("US") is written; qbXML version major.minor.
    IMsgSetRequest(std::string country, int majorVersion, int minorVersion);

    struct {
        ENRqOnError OnError = roeStop;
    } Attributes;

    IHostQuery& AppendHostQueryRq() { return append<IHostQuery>(); }
    ICompanyQuery& AppendCompanyQueryRq() { return append<ICompanyQuery>(); }
    IEmployeeQuery& AppendEmployeeQueryRq() { return append<IEmployeeQuery>(); }
    IPayrollDetailReportQuery& AppendPayrollDetailReportQueryRq() { return append<IPayrollDetailReportQuery>(); }
    IVendorQuery& AppendVendorQueryRq() { return append<IVendorQuery>(); }

    void ClearRequests() { requests_.clear(); }
    int Count() const { return static_cast<int>(requests_.size()); }
    const IQBRequest& GetAt(int index) const { return *requests_.at(static_cast<size_t>(index)); }

    // The qbXML document: <?qbxml version="15.0"?>, QBXMLMsgsRq with the
    // onError attribute and one element per query, numbered by requestID
    // from 1 in the order appended.
    std::string ToXMLString() const;

    const std::string& country() const { return country_; }
    std::string version() const;

private:
    template <class T>
    T& append() {
        auto request = std::make_unique<T>();
        T& ref = *request;
        requests_.push_back(std::move(request));
        return ref;
    }

    std::string country_;
    int major_;
    int minor_;
    std::vector<std::unique_ptr<IQBRequest>> requests_;
};

}  // namespace taxloom::qbfc
