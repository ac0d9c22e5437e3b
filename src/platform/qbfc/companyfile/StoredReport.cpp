#include "platform/qbfc/companyfile/StoredReport.h"

#include <algorithm>
#include <stdexcept>

#include "platform/qbfc/CompanyFile.h"

namespace taxloom::qbfc::companyfile {

std::optional<int> ReportHead::columnOf(std::string_view colType, std::string_view title) const {
    std::optional<int> found;
    int matches = 0;
    for (const auto& c : columns) {
        if (!c.colType || *c.colType != colType) continue;
        ++matches;
        if (!found) found = c.colID;
        if (!title.empty())
            for (const auto& t : c.titles)
                if (t.value && *t.value == title) return c.colID;
    }
    // Several columns of the type and none of the title: which one is meant
    // cannot be told.
    if (matches > 1 && !title.empty()) return std::nullopt;
    return found;
}

std::uint32_t StoredReport::intern(std::string_view text) {
    auto it = ids_.find(text);
    if (it != ids_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(strings_.size());
    strings_.emplace_back(text);
    ids_.emplace(std::string(text), id);
    return id;
}

void StoredReport::finish() {
    ids_ = {};
    rows_.shrink_to_fit();
    cells_.shrink_to_fit();
}

void ReportShape::add(RowKind kind, std::int32_t date) {
    std::int32_t code = 0;
    switch (kind) {
        case RowKind::DataRow:
            code = date < 0 ? 0 : date;
            break;
        case RowKind::TextRow:
            code = -1;
            break;
        case RowKind::SubtotalRow:
            code = -2;
            break;
        case RowKind::TotalRow:
            code = -3;
            break;
    }
    if (!cut_ && !runs_.empty() && runs_.back().code == code && runs_.back().count < UINT32_MAX) ++runs_.back().count;
    else runs_.push_back(Run{code, 1});
    cut_ = false;
}

namespace {

RowKind kindOf(std::int32_t code) {
    switch (code) {
        case -1:
            return RowKind::TextRow;
        case -2:
            return RowKind::SubtotalRow;
        case -3:
            return RowKind::TotalRow;
        default:
            return RowKind::DataRow;
    }
}

enum : std::uint8_t { kKeeps = 1, kCut = 2 };
using Sums = std::vector<std::pair<std::int32_t, Currency>>;

}  // namespace

struct ReportAnswer::State {
    State(std::string& o, int f, int t, std::function<void(std::string&)> fl)
        : out(o), from(f), to(t), flush(std::move(fl)) {}
    std::string& out;
    int from, to;
    std::function<void(std::string&)> flush;
    std::vector<bool> keep;  // by colID
    bool keepOthers = false;
    std::vector<std::int32_t> amountIDs;
    // The flags of each row that is not a data row (which groups keep rows,
    // which lose some to the period), in their order.
    std::vector<std::uint8_t> flags;
    std::size_t nextFlags = 0;
    std::size_t numRows = 0;
    int rowNumber = 0;
    struct Open {
        bool cut;
        Sums sums;
    };
    std::vector<Open> open;
    Open total{false, {}};

    bool inPeriod(std::int32_t date) const { return date == 0 || (date >= from && date <= to); }
    bool kept(std::int32_t colID) const {
        if (colID < 0) return false;
        return static_cast<std::size_t>(colID) < keep.size() ? keep[static_cast<std::size_t>(colID)] : keepOthers;
    }

    // Pass over the shape: the flags of the groups (a TextRow up to its
    // SubtotalRow) and the rows of the period.
    void judge(const ReportShape& shape) {
        std::vector<std::size_t> openGroups;
        std::uint8_t whole = 0;
        auto close = [&](std::size_t textRow, std::size_t subtotal) {
            std::uint8_t f = flags[textRow];
            if (subtotal != std::size_t(-1)) flags[subtotal] = f;
            if (!openGroups.empty()) flags[openGroups.back()] |= f;
        };
        std::size_t dataRows = 0;
        for (const auto& run : shape.runs()) {
            if (run.code >= 0) {
                const std::uint8_t f = inPeriod(run.code) ? kKeeps : kCut;
                whole |= f;
                if (!openGroups.empty()) flags[openGroups.back()] |= f;
                if (f == kKeeps) dataRows += run.count;
                continue;
            }
            for (std::uint32_t k = 0; k < run.count; ++k) {
                const std::size_t i = flags.size();
                flags.push_back(0);
                switch (kindOf(run.code)) {
                    case RowKind::TextRow:
                        openGroups.push_back(i);
                        break;
                    case RowKind::SubtotalRow:
                        if (!openGroups.empty()) {
                            const std::size_t t = openGroups.back();
                            openGroups.pop_back();
                            close(t, i);
                        } else {
                            flags[i] = whole;
                        }
                        break;
                    case RowKind::TotalRow:
                        while (!openGroups.empty()) {
                            const std::size_t t = openGroups.back();
                            openGroups.pop_back();
                            close(t, std::size_t(-1));
                        }
                        flags[i] = whole;
                        break;
                    case RowKind::DataRow:
                        break;
                }
            }
        }
        while (!openGroups.empty()) {
            const std::size_t t = openGroups.back();
            openGroups.pop_back();
            close(t, std::size_t(-1));
        }
        numRows = dataRows;
        for (std::uint8_t f : flags) numRows += (f & kKeeps) != 0;
        total.cut = (whole & kCut) != 0;
    }

    void cell(std::int32_t colID, std::optional<std::string_view> value) {
        out += "<ColData colID=\"";
        out += std::to_string(colID);
        out += '"';
        if (value) {
            out += " value=\"";
            appendXmlEscaped(out, *value);
            out += '"';
        }
        out += "/>";
    }
    void attr(const char* name, std::optional<std::string_view> text) {
        if (!text) return;
        out += ' ';
        out += name;
        out += "=\"";
        appendXmlEscaped(out, *text);
        out += '"';
    }
    // A row with its cells; `sums` (colID, total) replaces the values of
    // the amount columns of a subtotal or total whose group was cut.
    void write(const RowView& r, const char* name, const Sums* sums = nullptr) {
        out += '<';
        out += name;
        out += " rowNumber=\"";
        out += std::to_string(++rowNumber);
        out += '"';
        if (r.kind == RowKind::TextRow) {
            attr("value", r.value);
            out += "/>\n";
            return;
        }
        out += '>';
        if (r.rowDataType) {
            out += "<RowData";
            attr("rowType", r.rowDataType);
            attr("value", r.rowDataValue);
            out += "/>";
        }
        for (const auto& c : r.cells) {
            if (!kept(c.colID)) continue;
            if (sums) {
                auto s = std::find_if(sums->begin(), sums->end(), [&](const auto& p) { return p.first == c.colID; });
                if (s != sums->end()) {
                    cell(c.colID, amountText(s->second));
                    continue;
                }
            }
            cell(c.colID, c.value);
        }
        out += "</";
        out += name;
        out += ">\n";
    }
    void add(Sums& sums, const RowView& r) const {
        for (const auto& c : r.cells) {
            if (!c.value || std::find(amountIDs.begin(), amountIDs.end(), c.colID) == amountIDs.end()) continue;
            auto v = Currency::parse(*c.value);
            if (!v) continue;
            auto s = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == c.colID; });
            if (s == sums.end()) sums.emplace_back(c.colID, *v);
            else s->second = s->second + *v;
        }
    }
    // A total row as stored, or with its sums made anew where rows were cut.
    void writeTotal(const RowView& r, const Open& o, const char* kind) {
        if (!o.cut) return write(r, kind);
        Sums all = o.sums;
        for (auto id : amountIDs)
            if (std::none_of(all.begin(), all.end(), [&](const auto& p) { return p.first == id; }))
                all.emplace_back(id, Currency());
        write(r, kind, &all);
    }
    std::uint8_t nextFlag() {
        // More rows than the shape said: the rows read are not the rows
        // judged.
        if (nextFlags >= flags.size()) throw std::logic_error("the report's rows changed while it was written");
        return flags[nextFlags++];
    }
};

ReportAnswer::ReportAnswer(const ReportHead& head, const ReportShape& shape, std::string& out, int from, int to,
                           const std::vector<std::string>& include, const std::string& subtitle,
                           std::function<void(std::string&)> flush)
    : s_(std::make_unique<State>(out, from, to, std::move(flush))) {
    State& s = *s_;
    s.judge(shape);
    int maxID = 9999;
    for (const auto& c : head.columns) maxID = std::max(maxID, c.colID);
    s.keepOthers = include.empty();
    s.keep.assign(static_cast<std::size_t>(maxID) + 1, s.keepOthers);
    std::vector<const StoredColumn*> shown;
    for (const auto& c : head.columns) {
        bool named =
            include.empty() || (c.colType && std::find(include.begin(), include.end(), *c.colType) != include.end());
        if (c.colID >= 0) s.keep[static_cast<std::size_t>(c.colID)] = named;
        if (!named) continue;
        shown.push_back(&c);
        if (c.isAmount()) s.amountIDs.push_back(c.colID);
    }

    out += "<ReportRet>\n";
    if (head.reportTitle) {
        out += "<ReportTitle>";
        appendXmlEscaped(out, *head.reportTitle);
        out += "</ReportTitle>\n";
    }
    out += "<ReportSubtitle>";
    appendXmlEscaped(out, subtitle);
    out += "</ReportSubtitle>\n";
    if (head.reportBasis) {
        out += "<ReportBasis>";
        appendXmlEscaped(out, *head.reportBasis);
        out += "</ReportBasis>\n";
    }
    int titleRows = 0;
    for (const auto* c : shown)
        for (const auto& t : c->titles) titleRows = std::max(titleRows, t.row.value_or(1));
    out += "<NumRows>" + std::to_string(s.numRows) + "</NumRows>\n<NumColumns>" + std::to_string(shown.size()) +
           "</NumColumns>\n<NumColTitleRows>" + std::to_string(titleRows) + "</NumColTitleRows>\n";
    for (const auto* c : shown) {
        out += "<ColDesc colID=\"" + std::to_string(c->colID) + '"';
        if (!c->dataType.empty()) out += " dataType=\"" + c->dataType + '"';
        out += '>';
        for (const auto& t : c->titles) {
            out += "<ColTitle";
            if (t.row) out += " titleRow=\"" + std::to_string(*t.row) + '"';
            if (t.value) {
                out += " value=\"";
                appendXmlEscaped(out, *t.value);
                out += '"';
            }
            out += "/>";
        }
        if (c->colType) {
            out += "<ColType>";
            appendXmlEscaped(out, *c->colType);
            out += "</ColType>";
        }
        out += "</ColDesc>\n";
    }
    if (s.numRows > 0) out += "<ReportData>\n";
}

ReportAnswer::~ReportAnswer() = default;

void ReportAnswer::row(const RowView& r) {
    State& s = *s_;
    switch (r.kind) {
        case RowKind::TextRow: {
            const std::uint8_t f = s.nextFlag();
            s.open.push_back(State::Open{(f & kCut) != 0, {}});
            if (f & kKeeps) s.write(r, "TextRow");
            break;
        }
        case RowKind::DataRow:
            if (!s.inPeriod(r.date)) break;
            s.write(r, "DataRow");
            // A megabyte at a time: the answer is built while the import
            // reads the one before, so what it holds adds to the import's.
            if (s.flush && s.out.size() > (1u << 20)) s.flush(s.out);
            for (auto& o : s.open)
                if (o.cut) s.add(o.sums, r);
            if (s.total.cut) s.add(s.total.sums, r);
            break;
        case RowKind::SubtotalRow: {
            const std::uint8_t f = s.nextFlag();
            State::Open o = s.open.empty() ? s.total : std::move(s.open.back());
            if (!s.open.empty()) s.open.pop_back();
            if (f & kKeeps) s.writeTotal(r, o, "SubtotalRow");
            break;
        }
        case RowKind::TotalRow: {
            const std::uint8_t f = s.nextFlag();
            s.open.clear();
            if (f & kKeeps) s.writeTotal(r, s.total, "TotalRow");
            break;
        }
    }
}

void ReportAnswer::finish() {
    State& s = *s_;
    if (s.nextFlags != s.flags.size()) throw std::logic_error("the report's rows changed while it was written");
    if (s.numRows > 0) s.out += "</ReportData>\n";
    s.out += "</ReportRet>\n";
}

void StoredReport::writeReport(std::string& out, int from, int to, const std::vector<std::string>& include,
                               const std::string& subtitle, const std::function<void(std::string&)>& flush) const {
    ReportShape shape;
    for (const Row& r : rows_) shape.add(r.kind, r.date);
    ReportAnswer answer(*this, shape, out, from, to, include, subtitle, flush);
    auto optional = [&](std::uint32_t id) {
        return id == kAbsent ? std::nullopt : std::optional<std::string_view>(strings_[id]);
    };
    RowView view;
    for (const Row& r : rows_) {
        view.kind = r.kind;
        view.date = r.date;
        view.value = optional(r.value);
        view.rowDataType = optional(r.rowDataType);
        view.rowDataValue = optional(r.rowDataValue);
        view.cells.clear();
        for (std::uint32_t i = r.firstCell; i < r.firstCell + r.cellCount; ++i)
            view.cells.push_back(RowView::Cell{cells_[i].colID, optional(cells_[i].text)});
        answer.row(view);
    }
    answer.finish();
}

std::string LongDateText(int key) {
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return std::string(months[key / 100 % 100 - 1]) + " " + std::to_string(key % 100) + ", " +
           std::to_string(key / 10000);
}

}  // namespace taxloom::qbfc::companyfile
