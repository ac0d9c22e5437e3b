#include "import/PayrollReportRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "import/ColumnFit.h"
#include "import/LoadRun.h"
#include "import/QBLoadSession.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"

namespace taxloom::import {

using qbfc::IResponse;

namespace {

// Whether an amount's text has a digit other than 0 after the four
// decimals of an amount: the tables would round it away.
bool MoreDecimalsThanAmounts(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) return false;
    for (std::size_t i = point + 5; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (text[i] != '0') return true;
    return false;
}

// The colID of the payroll report's column of this ColType; where several
// columns share the type, or the type is missing and a column of no type
// carries the title, the one titled `title`. A report without it is
// refused, naming the column.
int ReportColumn(const qbfc::IReportRet& report, std::string_view type, std::string_view title) {
    auto titled = [&](const qbfc::IColDesc& d) {
        return std::any_of(d.ColTitle.begin(), d.ColTitle.end(),
                           [&](const qbfc::IColTitle& t) { return t.value && *t.value == title; });
    };
    std::vector<const qbfc::IColDesc*> typed, untyped;
    for (const auto& d : report.ColDesc) {
        if (d.ColType && *d.ColType == type) typed.push_back(&d);
        else if ((!d.ColType || d.ColType->empty()) && titled(d)) untyped.push_back(&d);
    }
    if (typed.size() == 1) return typed.front()->colID;
    for (const auto* d : typed)
        if (titled(*d)) return d->colID;
    if (typed.empty() && untyped.size() == 1) return untyped.front()->colID;
    throw std::runtime_error("the payroll item detail report has " +
                             std::string(typed.empty() ? "no" : "more than one") + " \"" + std::string(title) +
                             "\" column (ColType " + std::string(type) +
                             "): the import reads the report's Date, Name, Payroll Item and Amount columns");
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The cells of a data row that the import reads, by the report's columns:
// the row's date, employee, item and amount, and whether each has a cell
// (QuickBooks leaves out the cell of a blank value).
struct RowCells {
    enum Column { Date, Name, Item, Amount };
    std::array<std::optional<std::string_view>, 4> value{};
    std::array<bool, 4> has{};

    const std::optional<std::string_view>& operator[](Column c) const { return value[c]; }
    bool all() const { return has[Date] && has[Name] && has[Item] && has[Amount]; }
    // A row without an amount is harmless; one with an amount loses its
    // money if it cannot be placed.
    bool amounted() const { return has[Amount] && value[Amount] && !blank(*value[Amount]); }
};

}  // namespace

// The rows of a report, read in order, whole or a batch at a time.
class ReportRowReader {
public:
    ReportRowReader(LoadRun& run, const qbfc::IReportRet& report, std::optional<ReportPart> part)
        : run_(run),
          part_(part),
          // The columns by their type (and title where several share a
          // type), never by their place: a report whose columns come in
          // another order reads the same.
          columns_{ReportColumn(report, "Date", "Date"), ReportColumn(report, "Name", "Name"),
                   ReportColumn(report, "PayrollItem", "Payroll Item"), ReportColumn(report, "Amount", "Amount")} {
        reportName_ = part_ ? "payroll item detail report of " + part_->from.toString() + " to " + part_->to.toString()
                            : std::string("payroll item detail report");
    }

    // The whole report, its rows held in it.
    void readAll(const qbfc::IReportRet& report);
    // The rows that `rows`' store holds, numbered from `first` on.
    void read(const qbfc::IReportRet& rows, int first);
    // QuickBooks numbers the rows 1 to NumRows in their order: a row lost
    // or repeated on the way breaks the count.
    void checkCount(const std::optional<int>& numRows, int count) const;

private:
    void checkNumber(const qbfc::IORReportData& element, int i) const;
    RowCells cellsOf(const qbfc::IReportRow& row, int i) const;
    void checkAmountPlaced(const RowCells& cells, int i) const;
    // The row's line, where it has all four cells; false for a line of no
    // date that an earlier part of the year keeps.
    bool addLine(const RowCells& cells, int i);
    std::string where(int i, const RowCells& cells) const;

    LoadRun& run_;
    std::optional<ReportPart> part_;
    std::array<int, 4> columns_;
    ColumnFit nameFit_{"QBPayroll", "EmpName"}, itemFit_{"QBPayroll", "PayrollItem"};
    std::string reportName_;
    // The lines of a pay date follow each other: its text is converted once.
    std::string lastDateText_;
    std::optional<std::string> lastDate_;
};

void ReportRowReader::readAll(const qbfc::IReportRet& report) {
    if (!part_) run_.progress.line("Adding payroll data...");
    const auto data = report.ReportData();
    checkCount(report.NumRows, data ? data->ORReportDataList.Count() : 0);
    if (data) read(report, 0);
}

void ReportRowReader::read(const qbfc::IReportRet& rows, int first) {
    const auto data = rows.ReportData();
    const int count = data ? data->ORReportDataList.Count() : 0;
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        auto element = data->ORReportDataList.GetAt(k);
        checkNumber(element, i);
        if (auto row = element.DataRow()) {
            const RowCells cells = cellsOf(*row, i);
            checkAmountPlaced(cells, i);
            if (cells.all() && !addLine(cells, i)) continue;
        }
        if (!part_) run_.progress.stepBar();
    }
}

void ReportRowReader::checkCount(const std::optional<int>& numRows, int count) const {
    if (count > 0 && (!numRows || *numRows != count))
        throw std::runtime_error(reportName_ + ": the response says NumRows=\"" +
                                 (numRows ? std::to_string(*numRows) : std::string()) + "\" but holds " +
                                 std::to_string(count) + " rows: a row was lost or added and the report is damaged");
}

void ReportRowReader::checkNumber(const qbfc::IORReportData& element, int i) const {
    auto any = element.DataRow();
    if (!any) any = element.TextRow();
    if (!any) any = element.SubtotalRow();
    if (!any) any = element.TotalRow();
    const auto number = any ? any->rowNumber() : std::nullopt;
    if (!number || *number != i + 1)
        throw std::runtime_error(reportName_ + ", row " + std::to_string(i + 1) + ": " +
                                 (number ? "numbered " + std::to_string(*number) : std::string("not numbered")) +
                                 " where row " + std::to_string(i + 1) +
                                 " stands: a row was lost or repeated and the report is damaged");
}

// Where a value that is refused stands in the report.
std::string ReportRowReader::where(int i, const RowCells& cells) const {
    return reportName_ + ", row " + std::to_string(i + 1) + " (" + std::string(cells[RowCells::Name].value_or("")) +
           ", " + std::string(cells[RowCells::Item].value_or("")) + "): ";
}

RowCells ReportRowReader::cellsOf(const qbfc::IReportRow& row, int i) const {
    RowCells cells;
    auto cols = row.ColDataList();
    for (int c = 0; c < cols.Count(); ++c) {
        auto cd = cols.GetAt(c);
        const auto id = cd.colID();
        const auto k = static_cast<std::size_t>(std::find(columns_.begin(), columns_.end(), id) - columns_.begin());
        if (k == columns_.size()) continue;
        // Two cells of one column: which is the row's value cannot be told.
        if (cells.has[k])
            throw std::runtime_error(where(i, cells) + "two cells of the column " + std::to_string(id) +
                                     ": the report is damaged");
        cells.has[k] = true;
        cells.value[k] = cd.value();
    }
    return cells;
}

// An amount without a date, employee or item would lose its money.
void ReportRowReader::checkAmountPlaced(const RowCells& cells, int i) const {
    const auto& date = cells[RowCells::Date];
    const auto& amount = cells[RowCells::Amount];
    if (cells.has[RowCells::Amount] && !amount)
        throw std::runtime_error(where(i, cells) +
                                 "a cell of the Amount column without its value: the report is "
                                 "damaged");
    if (cells.amounted() && cells.has[RowCells::Date] && (!date || blank(*date)))
        throw std::runtime_error(where(i, cells) + "the amount " + std::string(*amount) +
                                 " has an empty Date: its money would belong to no pay date, so the report "
                                 "is refused as damaged");
    if (cells.amounted() && !(cells.has[RowCells::Date] && cells.has[RowCells::Name] && cells.has[RowCells::Item]))
        throw std::runtime_error(where(i, cells) + "the amount " + std::string(*amount) + " has no " +
                                 (!cells.has[RowCells::Date]   ? "Date"
                                  : !cells.has[RowCells::Name] ? "Name"
                                                               : "Payroll Item") +
                                 " cell: the report is damaged");
}

bool ReportRowReader::addLine(const RowCells& cells, int i) {
    const auto &date = cells[RowCells::Date], &name = cells[RowCells::Name], &item = cells[RowCells::Item],
               &amount = cells[RowCells::Amount];
    for (auto [value, fit, label] : {std::tuple{name, &nameFit_, "Name"}, {item, &itemFit_, "Payroll Item"}})
        if (auto why = fit->tooLong(label, value.value_or(std::string_view())))
            throw ListRefusal("Error in the QuickBooks data", where(i, cells) + *why + ".");
    const bool dated = date && !date->empty();
    if (dated && (!lastDate_ || *date != lastDateText_)) {
        lastDate_ = db::normalizeDate(*date);
        if (!lastDate_)
            throw db::DatabaseError(SQLITE_MISMATCH,
                                    where(i, cells) + "\"" + std::string(*date) + "\" is not a date (TrxDt)");
        lastDateText_ = *date;
    }
    if (part_) {
        // A line of another period would be loaded twice, or a line without
        // a date once per part: QuickBooks gives neither; the first part of
        // the year keeps the latter.
        if (!dated && !part_->firstOfYear) return false;
        const auto day = dated ? qbfc::QBDate::parse(*lastDate_) : std::nullopt;
        if (dated && (!day || *day < part_->from || part_->to < *day))
            throw std::runtime_error(where(i, cells) + "the date " + std::string(*date) +
                                     " is outside the period asked for: the report is damaged");
    }
    // An amount that does not convert is refused: stored as 0 it would file
    // a wrong wage.
    Currency amt;
    if (cells.amounted()) {
        auto c = Currency::parse(*amount);
        if (!c || !StoredExactly(*c))
            throw db::DatabaseError(SQLITE_MISMATCH, where(i, cells) + "\"" + std::string(*amount) +
                                                         "\" is not an amount that can be held exactly (Amt)");
        // More decimals than an amount keeps would be rounded.
        if (MoreDecimalsThanAmounts(*amount))
            throw std::runtime_error(where(i, cells) + "the amount \"" + std::string(*amount) +
                                     "\" has more decimals than the 4 an amount keeps: the report is damaged");
        amt = *c;
    }
    run_.pay.lines.add(dated ? std::optional<std::string_view>(*lastDate_) : std::nullopt,
                       name.value_or(std::string_view()), item.value_or(std::string_view()), std::nullopt, amt);
    return true;
}

void ReadPayrollReport(LoadRun& run, QBLoadSession& qb) {
    // Taken and checked while the step is still "employee".
    const IResponse& r = qb.response(2);
    qb.checkPayrollService(r);
    qb.checkStatus(r);
    const auto* report = r.DetailAs<qbfc::IReportRet>();
    auto data = report ? report->ReportData() : std::nullopt;
    int numRows = 0;
    if (report && report->NumRows) numRows = *report->NumRows;
    else if (data) numRows = data->ORReportDataList.Count();
    if (numRows == 0) {
        run.pay.found = false;
        return;
    }
    const int count = data ? data->ORReportDataList.Count() : 0;
    run.progress.setupBar(count);
    run.step = "payroll";
    ReportRowReader(run, *report, {}).readAll(*report);
}

ReportPartRows::ReportPartRows(LoadRun& run, const ReportPart& part) : run_(run), part_(part) {}
ReportPartRows::~ReportPartRows() = default;

// What a batch's reading refuses waits until the answer is read whole: a
// damaged answer, its status and its row count speak first, as they did
// when the rows were read after the answer. Nothing of the part is written
// before finish() has passed.
void ReportPartRows::take(const qbfc::IReportRet& report, int first) {
    rows_ = first + static_cast<int>(report.store().rowCount());
    if (columnsRefused_ || rowRefused_) return;
    try {
        if (!reader_) reader_ = std::make_unique<ReportRowReader>(run_, report, part_);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        columnsRefused_ = std::current_exception();
        return;
    }
    try {
        reader_->read(report, first);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        rowRefused_ = std::current_exception();
    }
}

void ReportPartRows::finish(const qbfc::IReportRet* report) {
    if (!report) return;
    if (columnsRefused_) std::rethrow_exception(columnsRefused_);
    if (!reader_) reader_ = std::make_unique<ReportRowReader>(run_, *report, part_);
    reader_->checkCount(report->NumRows, rows_);
    if (rowRefused_) std::rethrow_exception(rowRefused_);
}

}  // namespace taxloom::import
