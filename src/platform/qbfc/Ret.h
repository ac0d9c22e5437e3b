#pragma once
// The objects a response carries in its Detail: host, company, employee and
// vendor lists and reports. A property that qbXML leaves out is an empty
// std::optional; a property that is present but empty holds "" (the import
// writes the two differently).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom::qbfc {

// Base of every Detail object.
class IQBBase {
public:
    virtual ~IQBBase() = default;
};

using OptText = std::optional<std::string>;

struct IQBBaseRef {
    OptText ListID;
    OptText FullName;
};

// Addresses of the company, employees and vendors (employees use Addr1,
// Addr2, City, State and PostalCode).
struct IAddress {
    OptText Addr1, Addr2, Addr3, Addr4, Addr5;
    OptText City, State, PostalCode, Country, Note;
};
using IEmployeeAddress = IAddress;

class IHostRet : public IQBBase {
public:
    OptText ProductName;
    OptText MajorVersion;
    OptText MinorVersion;
    OptText Country;
    std::vector<std::string> SupportedQBXMLVersion;
    std::optional<bool> IsAutomaticLogin;
    OptText QBFileMode;
};

class ICompanyRet : public IQBBase {
public:
    std::optional<bool> IsSampleCompany;
    OptText CompanyName;
    OptText LegalCompanyName;
    std::optional<IAddress> Address;
    std::optional<IAddress> LegalAddress;
    OptText Phone, Fax, Email, CompanyWebSite;
    OptText FirstMonthFiscalYear, FirstMonthIncomeTaxYear;
    OptText CompanyType;
    OptText EIN;
    OptText SSN;
    OptText TaxForm;
};

struct IEmployeePayrollInfo {
    OptText PayPeriod;
    std::optional<IQBBaseRef> ClassRef;
};

struct IEmployeeRet {
    OptText ListID;
    OptText Name;
    std::optional<bool> IsActive;
    OptText Salutation, FirstName, MiddleName, LastName, JobTitle;
    std::optional<IEmployeeAddress> EmployeeAddress;
    OptText PrintAs, Phone, Mobile;
    OptText SSN;
    OptText Email;
    // "Regular", "Officer", "Statutory" or "Owner" (the SDK's GetAsString).
    OptText EmployeeType;
    OptText Gender;
    OptText HiredDate, ReleasedDate, BirthDate;
    std::optional<IEmployeePayrollInfo> EmployeePayrollInfo;
};

struct IVendorRet {
    OptText ListID;
    OptText Name;
    std::optional<bool> IsActive;
    OptText CompanyName;
    OptText Salutation, FirstName, MiddleName, LastName, JobTitle;
    std::optional<IAddress> VendorAddress;
    OptText Phone, AltPhone, Fax, Email;
    OptText Contact;
    OptText NameOnCheck;
    OptText AccountNumber;
    OptText VendorTaxIdent;
    std::optional<bool> IsVendorEligibleFor1099;
};

// A list Detail: Count and GetAt with indexes from 0.
template <class T>
class RetList : public IQBBase {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const T& GetAt(int index) const {
        if (index < 0 || index >= Count()) throw std::out_of_range("list index out of range");
        return items_[static_cast<size_t>(index)];
    }
    void add(T item) { items_.push_back(std::move(item)); }
    const std::vector<T>& items() const { return items_; }

private:
    std::vector<T> items_;
};

class IEmployeeRetList : public RetList<IEmployeeRet> {};
class IVendorRetList : public RetList<IVendorRet> {};

// ---- Reports -------------------------------------------------------------
//
// A report of a year of a large payroll holds millions of cells, so its rows
// live in one compact store (one text arena, fixed-size cell records) and the
// objects below are light views into it.

enum class RowKind : std::uint8_t { DataRow, TextRow, SubtotalRow, TotalRow };

struct IColTitle {
    std::optional<int> titleRow;
    OptText value;
};

struct IColDesc {
    int colID = 0;
    OptText dataType;
    std::vector<IColTitle> ColTitle;
    OptText ColType;
};

class ReportStore;

class IColData {
public:
    IColData(const ReportStore* store, std::uint32_t cell) : store_(store), cell_(cell) {}
    int colID() const;
    // The value attribute; nothing when the column has none.
    std::optional<std::string_view> value() const;
    std::optional<std::string_view> dataType() const;

private:
    const ReportStore* store_;
    std::uint32_t cell_;
};

class IColDataList {
public:
    IColDataList(const ReportStore* store, std::uint32_t first, std::uint32_t count)
        : store_(store), first_(first), count_(count) {}
    int Count() const { return static_cast<int>(count_); }
    IColData GetAt(int index) const;

private:
    const ReportStore* store_;
    std::uint32_t first_;
    std::uint32_t count_;
};

struct IRowData {
    std::string_view rowType;
    std::optional<std::string_view> value;
};

// One row of any kind: DataRow, TextRow, SubtotalRow or TotalRow.
class IReportRow {
public:
    IReportRow(const ReportStore* store, std::uint32_t row) : store_(store), row_(row) {}
    RowKind kind() const;
    std::optional<int> rowNumber() const;
    // A TextRow's value attribute.
    std::optional<std::string_view> value() const;
    std::optional<IRowData> RowData() const;
    IColDataList ColDataList() const;
    // The value of the column with this id, when the row has that column and
    // the column has a value.
    std::optional<std::string_view> column(int colID) const;
    bool hasColumn(int colID) const;

private:
    const ReportStore* store_;
    std::uint32_t row_;
};

// One element of ReportData: exactly one of the four row kinds is set.
class IORReportData {
public:
    IORReportData(const ReportStore* store, std::uint32_t row) : store_(store), row_(row) {}
    RowKind kind() const;
    std::optional<IReportRow> DataRow() const { return as(RowKind::DataRow); }
    std::optional<IReportRow> TextRow() const { return as(RowKind::TextRow); }
    std::optional<IReportRow> SubtotalRow() const { return as(RowKind::SubtotalRow); }
    std::optional<IReportRow> TotalRow() const { return as(RowKind::TotalRow); }

private:
    std::optional<IReportRow> as(RowKind k) const;
    const ReportStore* store_;
    std::uint32_t row_;
};

class IORReportDataList {
public:
    explicit IORReportDataList(const ReportStore* store) : store_(store) {}
    int Count() const;
    IORReportData GetAt(int index) const;

private:
    const ReportStore* store_;
};

struct IReportData {
    IORReportDataList ORReportDataList;
};

// Compact storage of a report's rows (one arena of texts, one record per row
// and per cell). Filled by the response reader; read through the views.
class ReportStore {
public:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    struct Text {
        std::uint32_t offset = 0;
        std::uint32_t length = kAbsent;
    };
    struct Cell {
        std::uint32_t offset;
        std::uint32_t length;  // kAbsent: the column has no value attribute
        std::int32_t colID;
        std::uint16_t dataType;  // index into the interned names, 0 = none
    };
    struct Row {
        std::uint32_t firstCell;
        std::uint32_t cellCount;
        std::int32_t rowNumber;  // INT32_MIN when absent
        Text value;
        Text rowDataValue;
        std::uint16_t rowDataType;  // interned; 0 = the row has no RowData
        RowKind kind;
    };

    Text addText(std::optional<std::string_view> text);
    std::uint16_t intern(std::string_view name);
    void addRow(RowKind kind, std::optional<int> rowNumber, std::optional<std::string_view> value,
                std::optional<std::string_view> rowDataType, std::optional<std::string_view> rowDataValue);
    void addCell(int colID, std::optional<std::string_view> value, std::optional<std::string_view> dataType);
    void shrink();
    // Lets the rows and cells go, keeping the room they took (a report read
    // a batch of rows at a time refills it).
    void clear();
    // Room for a report of this many rows and columns (NumRows, NumColumns).
    void reserve(std::size_t rows, std::size_t columns);

    std::uint32_t rowCount() const { return static_cast<std::uint32_t>(rows_.size()); }
    const Row& row(std::uint32_t i) const { return rows_[i]; }
    const Cell& cell(std::uint32_t i) const { return cells_[i]; }
    std::optional<std::string_view> text(Text t) const;
    std::optional<std::string_view> text(std::uint32_t offset, std::uint32_t length) const;
    std::string_view name(std::uint16_t index) const { return names_[index]; }
    // Bytes held, for the benchmarks.
    std::size_t memoryUsed() const;

private:
    std::string arena_;
    std::vector<Row> rows_;
    std::vector<Cell> cells_;
    std::vector<std::string> names_{std::string()};
};

class IReportRet : public IQBBase {
public:
    IReportRet() : store_(std::make_shared<ReportStore>()) {}

    OptText ReportTitle;
    OptText ReportSubtitle;
    OptText ReportBasis;
    std::optional<int> NumRows;
    std::optional<int> NumColumns;
    std::optional<int> NumColTitleRows;
    std::vector<IColDesc> ColDesc;
    // Nothing when the report has no ReportData element.
    std::optional<IReportData> ReportData() const {
        if (!hasReportData_) return std::nullopt;
        return IReportData{IORReportDataList(store_.get())};
    }

    ReportStore& store() { return *store_; }
    const ReportStore& store() const { return *store_; }
    void setHasReportData(bool has) { hasReportData_ = has; }

private:
    std::shared_ptr<ReportStore> store_;
    bool hasReportData_ = false;
};

// Not of the SDK: a report's rows handed over a batch at a time as they are
// read, so that the report of a large payroll is never held whole.
// `report`'s store holds the rows from number `first` on (0 is the
// report's first row); it is emptied after the call.
using ReportRowBatch = std::function<void(const IReportRet& report, int first)>;
// The rows of each batch, in rows.
inline constexpr std::uint32_t kReportRowBatch = 4096;

}  // namespace taxloom::qbfc
