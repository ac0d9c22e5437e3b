#pragma once
// The payroll item detail report a company data file holds, and the report
// of any period answered from it (ReportAnswer): the data rows whose date
// falls in the period, their item headings, and subtotals and the total
// summed anew where rows of their group fell outside the period. The rows
// are given in order, read again from the file (CompanyData) or from
// compact records (StoredReport: interned texts, one record per row and
// per cell, the report built from payroll lines).
//
// Columns are known by their ColType (Date, Amount, ...), never by their
// position; a request that names columns (IncludeColumn) gets those alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/money/Currency.h"
#include "platform/qbfc/Ret.h"

namespace taxloom::qbfc::companyfile {

struct StoredColumn {
    int colID = 0;
    std::string dataType;  // "STRTYPE", "DATETYPE", "AMTTYPE", ...
    struct Title {
        std::optional<int> row;
        std::optional<std::string> value;
    };
    std::vector<Title> titles;
    std::optional<std::string> colType;  // "Date", "Name", "PayrollItem", "Amount", ...
    // Whether the column holds amounts that subtotals add up.
    bool isAmount() const { return dataType == "AMTTYPE"; }
};

// The head of a report: what stands before its rows.
struct ReportHead {
    std::optional<std::string> reportTitle, reportBasis;
    std::vector<StoredColumn> columns;

    // The colID of the column of this ColType (and, where several share the
    // type, this title); nothing when the report has none.
    std::optional<int> columnOf(std::string_view colType, std::string_view title = {}) const;
};

// One row of a report as it is written: its cells in their order.
struct RowView {
    RowKind kind = RowKind::DataRow;
    std::int32_t date = 0;                                      // yyyymmdd of a data row; 0 = none
    std::optional<std::string_view> value;                      // a TextRow's value
    std::optional<std::string_view> rowDataType, rowDataValue;  // RowData (its type present when it stands)
    struct Cell {
        std::int32_t colID;
        std::optional<std::string_view> value;  // nothing: no value attribute
    };
    std::vector<Cell> cells;
};

// What a report's rows are, without their cells: the kind of each row and
// the date of each data row, in their order, kept as runs (the rows of one
// payroll item and date follow each other), so that the report of any
// period can be counted and its groups judged before a row is written.
class ReportShape {
public:
    void add(RowKind kind, std::int32_t date);
    // The next row starts a run of its own, whatever the last run holds.
    void cut() { cut_ = true; }
    struct Run {
        std::int32_t code;  // a data row's date (0 = none), or a negative kind
        std::uint32_t count;
    };
    const std::vector<Run>& runs() const { return runs_; }
    std::size_t memoryUsed() const { return runs_.capacity() * sizeof(Run); }

private:
    std::vector<Run> runs_;
    bool cut_ = false;
};

// Writes the <ReportRet> of the period from..to (yyyymmdd, inclusive) of a
// report: only the columns `include` names by ColType (all when it is
// empty), `subtitle` as its ReportSubtitle; the data rows whose date falls
// in the period, their groups' text rows, and subtotals and the total
// summed anew where rows of their group fell outside the period. The head
// is written as the writer is made; then every row of the report is given
// to row() in the shape's order, and finish() closes the report. With
// `flush`, `out` is handed to it (to be written and emptied) every
// megabyte or so.
class ReportAnswer {
public:
    ReportAnswer(const ReportHead& head, const ReportShape& shape, std::string& out, int from, int to,
                 const std::vector<std::string>& include, const std::string& subtitle,
                 std::function<void(std::string&)> flush = {});
    ~ReportAnswer();
    void row(const RowView& row);
    void finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

class StoredReport : public ReportHead {
public:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    struct Cell {
        std::uint32_t text;  // interned; kAbsent: no value attribute
        std::int32_t colID;
    };
    struct Row {
        std::uint32_t firstCell = 0;
        std::uint32_t cellCount = 0;
        std::int32_t date = 0;                 // yyyymmdd of a data row; 0 = none
        std::uint32_t value = kAbsent;         // a TextRow's value
        std::uint32_t rowDataType = kAbsent;   // RowData rowType
        std::uint32_t rowDataValue = kAbsent;  // RowData value
        RowKind kind = RowKind::DataRow;
    };

    std::uint32_t intern(std::string_view text);
    std::uint32_t internOptional(std::optional<std::string_view> text) { return text ? intern(*text) : kAbsent; }
    void addRow(const Row& row) { rows_.push_back(row); }
    void addCell(std::int32_t colID, std::uint32_t text) { cells_.push_back(Cell{text, colID}); }
    std::uint32_t cellCount() const { return static_cast<std::uint32_t>(cells_.size()); }
    // Done adding: the interning table is dropped.
    void finish();

    const std::vector<Row>& rows() const { return rows_; }
    const Cell& cell(std::uint32_t i) const { return cells_[i]; }
    std::string_view text(std::uint32_t id) const { return strings_[id]; }

    // Appends the <ReportRet> of the period from..to (ReportAnswer).
    void writeReport(std::string& out, int from, int to, const std::vector<std::string>& include,
                     const std::string& subtitle, const std::function<void(std::string&)>& flush = {}) const;

private:
    std::vector<Row> rows_;
    std::vector<Cell> cells_;
    std::vector<std::string> strings_;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
};

// A report date key (yyyymmdd) as the report's subtitle writes it:
// "January 5, 2021".
std::string LongDateText(int key);

}  // namespace taxloom::qbfc::companyfile
