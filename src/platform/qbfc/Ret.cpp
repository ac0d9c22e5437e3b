#include "platform/qbfc/Ret.h"

#include <algorithm>
#include <climits>

#include "platform/qbfc/QBError.h"

namespace taxloom::qbfc {

ReportStore::Text ReportStore::addText(std::optional<std::string_view> text) {
    if (!text) return Text{};
    if (arena_.size() + text->size() >= kAbsent) throw QBError(hr::kOutOfMemory, "report too large to hold");
    Text t{static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(text->size())};
    arena_.append(*text);
    return t;
}

std::uint16_t ReportStore::intern(std::string_view name) {
    for (size_t i = 1; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<std::uint16_t>(i);
    if (names_.size() >= 0xFFFF) throw QBError(hr::kOutOfMemory, "too many distinct report names");
    names_.emplace_back(name);
    return static_cast<std::uint16_t>(names_.size() - 1);
}

void ReportStore::addRow(RowKind kind, std::optional<int> rowNumber, std::optional<std::string_view> value,
                         std::optional<std::string_view> rowDataType, std::optional<std::string_view> rowDataValue) {
    Row r{};
    r.firstCell = static_cast<std::uint32_t>(cells_.size());
    r.cellCount = 0;
    r.rowNumber = rowNumber ? *rowNumber : INT32_MIN;
    r.value = addText(value);
    r.rowDataType = rowDataType ? intern(*rowDataType) : 0;
    // A RowData with an empty rowType still counts as present.
    if (rowDataType && r.rowDataType == 0) r.rowDataType = intern(std::string_view("\x01", 1));
    r.rowDataValue = addText(rowDataValue);
    r.kind = kind;
    rows_.push_back(r);
}

void ReportStore::addCell(int colID, std::optional<std::string_view> value, std::optional<std::string_view> dataType) {
    Text t = addText(value);
    cells_.push_back(Cell{t.offset, t.length, colID, dataType ? intern(*dataType) : std::uint16_t(0)});
    rows_.back().cellCount++;
}

void ReportStore::reserve(std::size_t rows, std::size_t columns) {
    // Never trust a count so far that a bad NumRows could exhaust memory.
    rows = std::min<std::size_t>(rows, 50'000'000);
    columns = std::min<std::size_t>(columns, 64);
    rows_.reserve(rows);
    cells_.reserve(rows * columns / 2);
    arena_.reserve(rows * columns * 6);
}

void ReportStore::shrink() {
    arena_.shrink_to_fit();
    rows_.shrink_to_fit();
    cells_.shrink_to_fit();
}

void ReportStore::clear() {
    arena_.clear();
    rows_.clear();
    cells_.clear();
}

std::optional<std::string_view> ReportStore::text(Text t) const { return text(t.offset, t.length); }

std::optional<std::string_view> ReportStore::text(std::uint32_t offset, std::uint32_t length) const {
    if (length == kAbsent) return std::nullopt;
    return std::string_view(arena_).substr(offset, length);
}

std::size_t ReportStore::memoryUsed() const {
    return arena_.capacity() + rows_.capacity() * sizeof(Row) + cells_.capacity() * sizeof(Cell);
}

int IColData::colID() const { return store_->cell(cell_).colID; }

std::optional<std::string_view> IColData::value() const {
    const auto& c = store_->cell(cell_);
    return store_->text(c.offset, c.length);
}

std::optional<std::string_view> IColData::dataType() const {
    auto idx = store_->cell(cell_).dataType;
    if (idx == 0) return std::nullopt;
    return store_->name(idx);
}

IColData IColDataList::GetAt(int index) const {
    if (index < 0 || static_cast<std::uint32_t>(index) >= count_) throw std::out_of_range("column index out of range");
    return IColData(store_, first_ + static_cast<std::uint32_t>(index));
}

RowKind IReportRow::kind() const { return store_->row(row_).kind; }

std::optional<int> IReportRow::rowNumber() const {
    int n = store_->row(row_).rowNumber;
    if (n == INT32_MIN) return std::nullopt;
    return n;
}

std::optional<std::string_view> IReportRow::value() const { return store_->text(store_->row(row_).value); }

std::optional<IRowData> IReportRow::RowData() const {
    const auto& r = store_->row(row_);
    if (r.rowDataType == 0) return std::nullopt;
    std::string_view type = store_->name(r.rowDataType);
    if (type == std::string_view("\x01", 1)) type = {};
    return IRowData{type, store_->text(r.rowDataValue)};
}

IColDataList IReportRow::ColDataList() const {
    const auto& r = store_->row(row_);
    return IColDataList(store_, r.firstCell, r.cellCount);
}

std::optional<std::string_view> IReportRow::column(int colID) const {
    const auto& r = store_->row(row_);
    for (std::uint32_t i = 0; i < r.cellCount; ++i) {
        const auto& c = store_->cell(r.firstCell + i);
        if (c.colID == colID) return store_->text(c.offset, c.length);
    }
    return std::nullopt;
}

bool IReportRow::hasColumn(int colID) const {
    const auto& r = store_->row(row_);
    for (std::uint32_t i = 0; i < r.cellCount; ++i)
        if (store_->cell(r.firstCell + i).colID == colID) return true;
    return false;
}

RowKind IORReportData::kind() const { return store_->row(row_).kind; }

std::optional<IReportRow> IORReportData::as(RowKind k) const {
    if (store_->row(row_).kind != k) return std::nullopt;
    return IReportRow(store_, row_);
}

int IORReportDataList::Count() const { return static_cast<int>(store_->rowCount()); }

IORReportData IORReportDataList::GetAt(int index) const {
    if (index < 0 || static_cast<std::uint32_t>(index) >= store_->rowCount())
        throw std::out_of_range("report row index out of range");
    return IORReportData(store_, static_cast<std::uint32_t>(index));
}

}  // namespace taxloom::qbfc
