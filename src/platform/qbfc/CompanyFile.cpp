#include "platform/qbfc/CompanyFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/qbfc/RetXml.h"
#include "platform/qbfc/XmlChunks.h"
#include "platform/qbfc/companyfile/ListRecords.h"
#include "platform/qbfc/companyfile/PlainRows.h"
#include "platform/qbfc/companyfile/Skeleton.h"
#include "platform/qbfc/companyfile/XmlText.h"

namespace taxloom::qbfc {

namespace {
// The most rows of one run of the report's shape, and the most bytes of the
// file a request for the report copies at a time (a single run may pass
// it): a megabyte, as the answer is set aside, since a part answered ahead
// holds its buffers beside those of the import reading the part before.
constexpr std::uint32_t kRowsPerRun = 4096;
constexpr std::size_t kRangeBytes = std::size_t{1} << 20;
}  // namespace

std::string amountText(Currency amount) {
    if (amount.raw() % 100 == 0) return amount.toString(2);
    std::string s = amount.toString(4);
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 3] != '.') s.pop_back();
    return s;
}

void appendXmlEscaped(std::string& out, std::string_view text) {
    // Most texts need no escape: append them whole.
    std::size_t plain = 0;
    while (plain < text.size()) {
        char c = text[plain];
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '\t') break;
        ++plain;
    }
    out.append(text.data(), plain);
    text.remove_prefix(plain);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                out += c;
        }
    }
}

// ---- The payroll report built from payroll lines -------------------------
//
// Both the writer and the reader of the earlier form keep the lines
// compactly and build the payroll item detail report from them: grouped by
// payroll item (in the order the lines first name them), by date within an
// item, with a subtotal per item and a total.

namespace {

using companyfile::StoredColumn;
using companyfile::StoredReport;

struct LineRecord {
    std::int32_t date;                           // yyyymmdd
    std::uint32_t txnType, num, employee, item;  // interned in the report; num kAbsent = none
    std::int64_t wageBase, amount;
    bool hasWageBase;
};

class LinesReport {
public:
    void add(const PayrollLine& l) {
        LineRecord r{};
        r.date = l.date.key();
        r.txnType = report.intern(l.txnType);
        r.num = l.num.empty() ? StoredReport::kAbsent : report.intern(l.num);
        r.employee = report.intern(l.employee);
        r.item = itemId(l.item);
        r.amount = l.amount.raw();
        r.hasWageBase = l.wageBase.has_value();
        if (r.hasWageBase) r.wageBase = l.wageBase->raw();
        lines.push_back(r);
    }
    void addRecord(const LineRecord& r) { lines.push_back(r); }
    std::uint32_t itemId(std::string_view item) {
        std::uint32_t id = report.intern(item);
        itemOrder.emplace(id, static_cast<std::uint32_t>(itemOrder.size()));
        return id;
    }
    std::size_t size() const { return lines.size(); }

    // The report of every line, `lines` emptied.
    StoredReport build() {
        static const struct {
            const char *title, *type, *dataType;
        } kCols[] = {{"", "Blank", "STRTYPE"},
                     {"Type", "TxnType", "STRTYPE"},
                     {"Date", "Date", "DATETYPE"},
                     {"Name", "Name", "STRTYPE"},
                     {"Payroll Item", "PayrollItem", "STRTYPE"},
                     {"Num", "RefNumber", "STRTYPE"},
                     {"Wage Base", "WageBase", "AMTTYPE"},
                     {"Amount", "Amount", "AMTTYPE"}};
        report.reportTitle = "Payroll Item Detail";
        for (int c = 0; c < 8; ++c) {
            StoredColumn col;
            col.colID = c + 1;
            col.dataType = kCols[c].dataType;
            StoredColumn::Title t;
            t.row = 1;
            if (*kCols[c].title) t.value = kCols[c].title;
            col.titles.push_back(t);
            col.colType = kCols[c].type;
            report.columns.push_back(col);
        }
        std::stable_sort(lines.begin(), lines.end(), [&](const LineRecord& a, const LineRecord& b) {
            if (a.item != b.item) return itemOrder.at(a.item) < itemOrder.at(b.item);
            return a.date < b.date;
        });
        const std::uint32_t payrollItem = report.intern("payrollItem");
        Currency itemTotal, total;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const LineRecord& l = lines[i];
            if (i == 0 || l.item != lines[i - 1].item) {
                StoredReport::Row text;
                text.kind = RowKind::TextRow;
                text.value = l.item;
                text.firstCell = report.cellCount();
                report.addRow(text);
                itemTotal = Currency();
            }
            StoredReport::Row row;
            row.kind = RowKind::DataRow;
            row.date = l.date;
            row.rowDataType = payrollItem;
            row.rowDataValue = l.item;
            row.firstCell = report.cellCount();
            report.addCell(2, l.txnType);
            report.addCell(3, report.intern(QBDate{l.date / 10000, l.date / 100 % 100, l.date % 100}.toString()));
            report.addCell(4, l.employee);
            report.addCell(5, l.item);
            if (l.num != StoredReport::kAbsent) report.addCell(6, l.num);
            if (l.hasWageBase) report.addCell(7, report.intern(amountText(Currency::fromRaw(l.wageBase))));
            report.addCell(8, report.intern(amountText(Currency::fromRaw(l.amount))));
            row.cellCount = report.cellCount() - row.firstCell;
            report.addRow(row);
            itemTotal += Currency::fromRaw(l.amount);
            total += Currency::fromRaw(l.amount);
            if (i + 1 == lines.size() || lines[i + 1].item != l.item) {
                StoredReport::Row sub;
                sub.kind = RowKind::SubtotalRow;
                sub.firstCell = report.cellCount();
                report.addCell(1, report.intern("Total " + std::string(report.text(l.item))));
                report.addCell(8, report.intern(amountText(itemTotal)));
                sub.cellCount = 2;
                report.addRow(sub);
            }
        }
        if (!lines.empty()) {
            StoredReport::Row t;
            t.kind = RowKind::TotalRow;
            t.firstCell = report.cellCount();
            report.addCell(1, report.intern("TOTAL"));
            report.addCell(8, report.intern(amountText(total)));
            t.cellCount = 2;
            report.addRow(t);
        }
        lines = {};
        report.finish();
        return std::move(report);
    }

    StoredReport report;
    std::vector<LineRecord> lines;
    std::unordered_map<std::uint32_t, std::uint32_t> itemOrder;
};

}  // namespace

// ---- Writer --------------------------------------------------------------

struct CompanyFileWriter::Report {
    LinesReport lines;
    int first = 99991231, last = 0;
};

CompanyFileWriter::CompanyFileWriter(std::ostream& out, const std::string& companyFileName, Form form)
    : out_(out), form_(form), report_(std::make_unique<Report>()) {
    out_ << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?qbxml version=\"15.0\"?>\n<QBXML>\n";
    if (form_ == Form::Lines && !companyFileName.empty()) {
        std::string s;
        appendXmlEscaped(s, companyFileName);
        out_ << "  <CompanyFileName>" << s << "</CompanyFileName>\n";
    }
    out_ << "  <QBXMLMsgsRs>\n";
}

CompanyFileWriter::~CompanyFileWriter() = default;

namespace {
template <class F>
void printElement(std::ostream& out, int depth, F write) {
    pugi::xml_document doc;
    write(doc);
    std::ostringstream text;
    for (pugi::xml_node n : doc.children())
        n.print(text, "  ", pugi::format_indent, pugi::encoding_utf8, static_cast<unsigned>(depth));
    out << text.str();
}
}  // namespace

void CompanyFileWriter::ensureLists() {
    if (linesStarted_ || finished_) throw std::logic_error("lists must come before the payroll lines");
}

std::string CompanyFileWriter::openRs(const char* rs, int code) {
    std::string s = "    <";
    s += rs;
    s += " requestID=\"" + std::to_string(++requestID_) + "\" statusCode=\"" + std::to_string(code) +
         "\" statusSeverity=\"Info\" statusMessage=\"";
    s += code == 0 ? "Status OK" : "A query request did not find a matching object in QuickBooks";
    s += code == 0 ? "\">\n" : "\"/>\n";
    return s;
}

void CompanyFileWriter::openList(const char* rs) {
    if (form_ == Form::Lines) return;
    if (openList_ && std::strcmp(openList_, rs) == 0) return;
    closeList();
    out_ << openRs(rs);
    openList_ = rs;
}

void CompanyFileWriter::closeList() {
    if (!openList_) return;
    out_ << "    </" << openList_ << ">\n";
    openList_ = nullptr;
}

void CompanyFileWriter::host(const IHostRet& h) {
    ensureLists();
    closeList();
    if (form_ == Form::Responses) out_ << openRs("HostQueryRs");
    printElement(out_, form_ == Form::Responses ? 3 : 2, [&](pugi::xml_node d) { retxml::writeHost(d, h); });
    if (form_ == Form::Responses) out_ << "    </HostQueryRs>\n";
}

void CompanyFileWriter::company(const ICompanyRet& c) {
    ensureLists();
    closeList();
    if (form_ == Form::Responses) out_ << openRs("CompanyQueryRs");
    printElement(out_, form_ == Form::Responses ? 3 : 2, [&](pugi::xml_node d) { retxml::writeCompany(d, c); });
    if (form_ == Form::Responses) out_ << "    </CompanyQueryRs>\n";
}

void CompanyFileWriter::employee(const IEmployeeRet& e) {
    ensureLists();
    openList("EmployeeQueryRs");
    employees_ = true;
    printElement(out_, form_ == Form::Responses ? 3 : 2, [&](pugi::xml_node d) { retxml::writeEmployee(d, e); });
}

void CompanyFileWriter::vendor(const IVendorRet& v) {
    ensureLists();
    openList("VendorQueryRs");
    vendors_ = true;
    printElement(out_, form_ == Form::Responses ? 3 : 2, [&](pugi::xml_node d) { retxml::writeVendor(d, v); });
}

void CompanyFileWriter::line(const PayrollLine& l) {
    if (finished_) throw std::logic_error("the company file is finished");
    if (form_ == Form::Responses) {
        closeList();
        linesStarted_ = true;
        report_->lines.add(l);
        report_->first = std::min(report_->first, l.date.key());
        report_->last = std::max(report_->last, l.date.key());
        return;
    }
    if (!linesStarted_) {
        out_ << "  </QBXMLMsgsRs>\n  <PayrollDetailLines>\n";
        linesStarted_ = true;
    }
    std::string s = "    <Line date=\"" + l.date.toString() + "\" type=\"";
    appendXmlEscaped(s, l.txnType);
    s += '"';
    if (!l.num.empty()) {
        s += " num=\"";
        appendXmlEscaped(s, l.num);
        s += '"';
    }
    s += " employee=\"";
    appendXmlEscaped(s, l.employee);
    s += "\" item=\"";
    appendXmlEscaped(s, l.item);
    s += '"';
    if (l.hours) s += " hours=\"" + amountText(*l.hours) + '"';
    if (l.wageBase) s += " wageBase=\"" + amountText(*l.wageBase) + '"';
    s += " amount=\"" + amountText(l.amount) + "\"/>\n";
    out_ << s;
}

void CompanyFileWriter::finish() {
    if (finished_) return;
    finished_ = true;
    if (form_ == Form::Lines) {
        if (linesStarted_) out_ << "  </PayrollDetailLines>\n";
        else out_ << "  </QBXMLMsgsRs>\n";
        out_ << "</QBXML>\n";
        out_.flush();
        return;
    }
    closeList();
    // A list that holds nothing answers as QuickBooks answers it.
    if (!employees_) out_ << openRs("EmployeeQueryRs", 1);
    if (!vendors_) out_ << openRs("VendorQueryRs", 1);
    out_ << openRs("PayrollDetailReportQueryRs");
    std::string subtitle = report_->lines.size() == 0 ? std::string("All Transactions")
                                                      : companyfile::LongDateText(report_->first) + " through " +
                                                            companyfile::LongDateText(report_->last);
    StoredReport report = report_->lines.build();
    std::string text;
    report.writeReport(text, 0, 99991231, {}, subtitle, [&](std::string& s) {
        out_ << s;
        s.clear();
    });
    out_ << text << "    </PayrollDetailReportQueryRs>\n  </QBXMLMsgsRs>\n</QBXML>\n";
    out_.flush();
    report_.reset();
}

// ---- Reader --------------------------------------------------------------

class CompanyData::Reader {
public:
    Reader(CompanyData& data, std::shared_ptr<companyfile::ByteSource> source, std::size_t pieceBytes)
        : d_(data), text_(std::move(source), pieceBytes), records_(text_) {}

    const companyfile::XmlText& text() const { return text_; }

    // Whether report rows wait to be read (the file is kept open for them).
    bool pending() const { return !pendingRows_.empty(); }

    // The report's rows, read again from the file, each checked: every
    // damage among them is refused before the caller writes anything.
    template <class F>
    void forEachRow(F&& onRow) {
        forEachRow([](std::size_t) {}, [&](const companyfile::RowView& row, std::size_t) { onRow(row); });
    }
    // Also told where each <ReportData>'s content ends as it begins, and
    // where each row starts in the text.
    template <class S, class F>
    void forEachRow(S&& onSpan, F&& onRow) {
        long long number = 0;
        std::size_t lastAt = 0;
        for (std::size_t i : pendingRows_) {
            onSpan(spans_.at(i).end);
            try {
                companyfile::forEachChildOf(text_, spans_.at(i), {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
                                            [&](const pugi::xml_node& row, std::size_t at) {
                                                checkRowNumber(row, at, ++number);
                                                lastAt = at;
                                                onRow(reportRow(row, at), at);
                                            });
            } catch (const xmlchunks::XmlError& e) {
                fail(e.offset(), e.what());
            }
        }
        checkNumRows(number, lastAt);
    }
    void checkNumRows(long long number, std::size_t lastAt) const {
        if (!pendingRows_.empty() && number != numRows_)
            fail(number ? lastAt : numRowsAt_, "the report says NumRows=\"" + std::to_string(numRows_) +
                                                   "\" but holds " + std::to_string(number) +
                                                   " rows: a row was lost or added and the file is damaged");
    }

    // Every row read and checked as forEachRow reads and checks it, told
    // only its kind, date and place. A piece whose rows are all in
    // QuickBooks' plain form and pass every check is read straight from the
    // text; any other is parsed, and refused with its message where it is
    // damaged, as it always was.
    template <class S, class F>
    void forEachRowShape(S&& onSpan, F&& onShape) {
        long long number = 0;
        std::size_t lastAt = 0;
        companyfile::PlainRows plain(dateCol_);
        struct Seen {
            RowKind kind;
            std::int32_t date;
            std::size_t at;
        };
        std::vector<Seen> seen;
        // The rows of a piece read the plain way, told only once all of
        // them have passed.
        auto plainPiece = [&](std::string_view piece, std::size_t base) {
            seen.clear();
            for (std::size_t p = 0;;) {
                while (p < piece.size() && companyfile::isXmlSpace(piece[p])) ++p;
                if (p >= piece.size()) return true;
                const std::size_t at = p;
                if (!plain.read(piece, p, view_) ||
                    !plainRowPasses(plain, number + static_cast<long long>(seen.size()) + 1))
                    return false;
                seen.push_back(Seen{view_.kind, view_.date, base + at});
            }
        };
        for (std::size_t i : pendingRows_) {
            onSpan(spans_.at(i).end);
            try {
                companyfile::forEachPieceOf(text_, spans_.at(i), {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
                                            [&](std::string_view piece, std::size_t base) {
                                                if (plainPiece(piece, base)) {
                                                    for (const Seen& row : seen) onShape(row.kind, row.date, row.at);
                                                    number += static_cast<long long>(seen.size());
                                                    if (!seen.empty()) lastAt = seen.back().at;
                                                    return;
                                                }
                                                companyfile::forEachChildIn(
                                                    piece, base, {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
                                                    [&](const pugi::xml_node& row, std::size_t at) {
                                                        checkRowNumber(row, at, ++number);
                                                        lastAt = at;
                                                        const companyfile::RowView& view = reportRow(row, at);
                                                        onShape(view.kind, view.date, at);
                                                    });
                                            });
            } catch (const xmlchunks::XmlError& e) {
                fail(e.offset(), e.what());
            }
        }
        checkNumRows(number, lastAt);
    }

    // Whether rows can be read from the text a range at a time.
    bool readsRanges() const { return text_.inPlace(); }
    // The rows of the text ranges given, in order; each range holds whole
    // rows of one <ReportData>.
    template <class F>
    void forEachRowIn(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, F&& onRow) {
        std::string w;
        companyfile::PlainRows plain(dateCol_);
        for (const auto& range : ranges) {
            w.clear();
            text_.copyChecked(range.first, range.second, w);
            // Rows in QuickBooks' plain form are read straight from the
            // text; from the first in any other form on, the parser reads.
            std::size_t p = 0;
            while (true) {
                while (p < w.size() && companyfile::isXmlSpace(w[p])) ++p;
                if (p >= w.size() || !plain.read(w, p, view_)) break;
                onRow(view_);
            }
            if (p >= w.size()) continue;
            const std::size_t base = range.first + p;
            try {
                xmlchunks::forEachChild(
                    std::string_view(w).substr(p), {"DataRow", "TextRow", "SubtotalRow", "TotalRow"},
                    [&](const pugi::xml_node& row, std::size_t at) { onRow(reportRow(row, base + at)); });
            } catch (const xmlchunks::XmlError& e) {
                fail(base + e.offset(), e.what());
            }
        }
    }

    void read() {
        // The bulk (payroll lines, report rows, the lists' records) is cut
        // out and read again in pieces; the rest is small.
        {
            companyfile::Skeleton skeleton =
                companyfile::cutSkeleton(text_, {"ReportData", "PayrollDetailLines", "EmployeeRet", "VendorRet"});
            spans_ = std::move(skeleton.spans);
            try {
                xmlchunks::parseDocument(d_.doc_, skeleton.text);
            } catch (const xmlchunks::XmlError& e) {
                fail(textOffset(e.offset()), e.what());
            }
            checkNothingAfterRoot(skeleton.text);
        }
        recordSeen_.assign(spans_.size(), false);
        pugi::xml_node root = d_.doc_.child("QBXML");
        if (!root) fail(0, "not a company data file (no QBXML element)");
        for (pugi::xml_node n : root.children()) {
            if (n.type() != pugi::node_element) continue;
            std::string_view name = n.name();
            if (name == "CompanyFileName") d_.fileName_ = n.child_value();
            else if (name == "QBXMLMsgsRs") messages(n);
            else if (name == "PayrollDetailLines") payrollLines(n);
            else unknown(n, "in QBXML");
        }
        if (sawLines_ && pending()) fail(0, "the file holds both payroll lines and a payroll report: it is damaged");
        if (sawLines_ || !d_.responseForm_) d_.linesReport_ = lines_.build();
        if (d_.host_) checkHost(d_.host_);
        for (const auto& [rs, remaining] : remaining_)
            if (remaining.first != 0)
                fail(remaining.second, "the last <" + rs + "> says iteratorRemainingCount=\"" +
                                           std::to_string(remaining.first) +
                                           "\": the file holds only part of that list");
        checkOtherRecords(root);
        // Only the host and the company stay a tree: the records are their
        // places, the report its head and the places of its rows.
        pugi::xml_document kept;
        if (d_.host_) kept.append_copy(d_.host_);
        if (d_.company_) kept.append_copy(d_.company_);
        d_.doc_.reset(kept);
        d_.host_ = d_.doc_.child("HostRet");
        d_.company_ = d_.doc_.child("CompanyRet");
        listIDs_.clear();
        remaining_.clear();
        recordSeen_ = {};
        records_.clear();
    }

    // Hands the records at `indexes` of a list to `onRecord`, each parsed
    // again from its text; the records of a page are read in one pass.
    template <class F>
    void forEachRecord(const char* name, const std::vector<companyfile::ListRecord>& list,
                       const std::vector<std::size_t>& indexes, F&& onRecord) const {
        companyfile::ForwardText text(text_);
        companyfile::RecordDocument doc;
        for (std::size_t i : indexes) {
            const companyfile::ListRecord& r = list.at(i);
            pugi::xml_node node;
            try {
                node = doc.parse(name, r.startTag ? std::string_view(d_.startTags_.at(r.startTag)) : std::string_view(),
                                 text.get(r.begin, r.end));
            } catch (const xmlchunks::XmlError& e) {
                // Only a file changed since it was checked fails here.
                fail(r.begin, e.what());
            }
            onRecord(node);
        }
    }

private:
    [[noreturn]] void fail(std::size_t offset, const std::string& what) const {
        throw std::runtime_error(text_.place(offset) + ": " + what);
    }
    // The document ends with its one element: an element, text or comment
    // after it is another file joined on or bytes added, which the parser
    // would pass over unseen.
    void checkNothingAfterRoot(const std::string& skeleton) const {
        pugi::xml_node root;
        for (pugi::xml_node n : d_.doc_.children()) {
            if (n.type() != pugi::node_element) continue;
            if (root)
                fail(offsetOf(n), "an element <" + std::string(n.name()) + "> after the end of <" + root.name() +
                                      ">, where the file ends: bytes were added to it or another file joined on, "
                                      "so it is damaged");
            root = n;
        }
        if (!root) return;
        const std::string close = "</" + std::string(root.name());
        const std::size_t end = skeleton.rfind(close);
        if (end == std::string::npos) return;
        const std::size_t gt = skeleton.find('>', end);
        const std::size_t after = gt == std::string::npos ? gt : skeleton.find_first_not_of(" \t\r\n", gt + 1);
        if (after != std::string::npos)
            fail(xmlchunks::originalOffset(spans_, after),
                 "\"" + skeleton.substr(after, std::min(skeleton.find_first_of("\r\n", after), after + 20) - after) +
                     "\" after the end of <" + root.name() +
                     ">, where the file ends: bytes were added to it or another file joined on, so it is damaged");
    }
    std::size_t offsetOf(const pugi::xml_node& n) const {
        if (record_.holds(n)) return recordOffset(companyfile::RecordDocument::offsetOf(n));
        std::ptrdiff_t at = n.offset_debug();
        return textOffset(at > 0 ? static_cast<std::size_t>(at) - 1 : 0);
    }
    // The position in the text of a position in the skeleton: the spans
    // are in the text's order, so found by halves.
    std::size_t textOffset(std::size_t s) const {
        auto next = std::upper_bound(spans_.begin(), spans_.end(), s,
                                     [](std::size_t v, const xmlchunks::Span& span) { return v < span.skeletonEnd; });
        std::size_t base = 0, skeletonBase = 0;
        if (next != spans_.begin()) {
            base = std::prev(next)->end;
            skeletonBase = std::prev(next)->skeletonEnd;
        }
        const std::size_t original = base + (s - skeletonBase);
        return next != spans_.end() && original > next->begin ? next->begin : original;
    }
    // The position in the text of a position in the record being read.
    std::size_t recordOffset(std::size_t parsed) const {
        const std::ptrdiff_t at = record_.contentOffset(parsed);
        return at < 0 ? recordStart_ : recordBegin_ + static_cast<std::size_t>(at);
    }
    [[noreturn]] void unknown(const pugi::xml_node& n, const std::string& where) const {
        fail(offsetOf(n), "an element <" + std::string(n.name()) + "> " + where +
                              ", where the file holds none: the file is damaged or not a company data file");
    }
    const xmlchunks::Span& span(const pugi::xml_node& n) const {
        pugi::xml_attribute a = n.attribute(xmlchunks::kSpanAttribute);
        return spans_.at(a.as_ullong());
    }

    void messages(const pugi::xml_node& msgs) {
        for (pugi::xml_node n : msgs.children()) {
            if (n.type() != pugi::node_element) continue;
            std::string_view name = n.name();
            if (name == "HostRet") single(d_.host_, n);
            else if (name == "CompanyRet") single(d_.company_, n);
            else if (name == "EmployeeRet") listed(d_.employees_, n);
            else if (name == "VendorRet") listed(d_.vendors_, n);
            else if (name.size() > 2 && name.substr(name.size() - 2) == "Rs") response(n);
            else unknown(n, "in QBXMLMsgsRs");
        }
    }

    // A number QuickBooks writes: digits as std::to_string writes them (a
    // sign only where negatives are allowed). "00", "+0", " 0" or "0x1" is
    // not how QuickBooks writes one: a changed byte, never read as 0.
    static std::optional<long long> wholeNumber(std::string_view text, bool negative) {
        long long value = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
        if ((!negative && value < 0) || std::to_string(value) != text) return std::nullopt;
        return value;
    }

    // A field of a record written twice (two <ListID>s, two <Name>s): which
    // of the two is QuickBooks' cannot be told.
    void checkFieldsOnce(const pugi::xml_node& record) {
        const pugi::xml_node twice = retxml::repeatedField(record);
        if (!twice) return;
        const pugi::xml_node name = record.child("Name");
        const pugi::xml_node parent = twice.parent();
        fail(offsetOf(twice), "a second <" + std::string(twice.name()) + "> in the <" + parent.name() + ">" +
                                  (parent != record ? " of the <" + std::string(record.name()) + ">" : std::string()) +
                                  (name ? " \"" + std::string(name.child_value()) + "\"" : std::string()) +
                                  ", where QuickBooks writes one: which of the two is the record's cannot be told, so "
                                  "the file is damaged");
    }

    // The one record of its kind (the host, the company): a second one is a
    // record repeated, and which of the two is QuickBooks' cannot be told.
    void single(pugi::xml_node& slot, const pugi::xml_node& n) {
        checkFieldsOnce(n);
        if (slot)
            fail(offsetOf(n), "a second <" + std::string(n.name()) +
                                  ">: QuickBooks answers with one, so the file holds a record twice and is damaged");
        slot = n;
    }
    // A list record: its ListID, where it has one, names it once. It is
    // read from its text and checked here; only its place is kept.
    void listed(std::vector<companyfile::ListRecord>& list, const pugi::xml_node& placeholder) {
        companyfile::ListRecord record;
        const pugi::xml_node n = readRecord(placeholder, record);
        checkFieldsOnce(n);
        if (pugi::xml_node id = n.child("ListID")) {
            auto [at, fresh] = listIDs_.emplace(std::string(n.name()) + '\n' + id.child_value(), offsetOf(n));
            if (!fresh)
                fail(offsetOf(n), "a second <" + std::string(n.name()) + "> with the ListID \"" + id.child_value() +
                                      "\" (the first at " + text_.place(at->second) +
                                      "): the file holds a record twice and is damaged");
        }
        if (pugi::xml_node a = n.child("IsActive")) {
            const std::string_view v = a.child_value();
            record.active = v != "false" && v != "0";
        }
        list.push_back(record);
    }

    // The record whose content was cut out of the skeleton at this
    // element, read from the text and parsed on its own (offsetOf finds
    // its nodes in the text).
    pugi::xml_node readRecord(const pugi::xml_node& placeholder, companyfile::ListRecord& record) {
        recordStart_ = offsetOf(placeholder);
        if (pugi::xml_attribute a = placeholder.attribute(xmlchunks::kSpanAttribute)) {
            const xmlchunks::Span& s = spans_.at(a.as_ullong());
            recordSeen_.at(a.as_ullong()) = true;
            record.begin = s.begin;
            record.end = s.end;
        }
        recordBegin_ = record.begin;
        std::string tag = startTag(placeholder);
        if (!tag.empty()) {
            record.startTag = static_cast<std::uint32_t>(d_.startTags_.size());
            d_.startTags_.push_back(tag);
        }
        try {
            return record_.parse(placeholder.name(), tag, records_.get(record.begin, record.end));
        } catch (const xmlchunks::XmlError& e) {
            fail(recordOffset(e.offset()), e.what());
        }
    }
    // The start tag of an element with attributes of its own ("" for
    // none): QuickBooks writes none on a record, but an answer gives back
    // what the file holds.
    static std::string startTag(const pugi::xml_node& placeholder) {
        std::string tag;
        for (pugi::xml_attribute a : placeholder.attributes()) {
            if (std::string_view(a.name()) == xmlchunks::kSpanAttribute) continue;
            tag.append(" ").append(a.name()).append("=\"");
            appendXmlEscaped(tag, a.value());
            tag += '"';
        }
        return tag.empty() ? tag : "<" + std::string(placeholder.name()) + tag + ">";
    }

    // The records of responses the import does not ask for are not kept,
    // but a file whose text breaks there is still damaged.
    void checkOtherRecords(const pugi::xml_node& root) {
        std::vector<pugi::xml_node> open{root};
        while (!open.empty()) {
            const pugi::xml_node parent = open.back();
            open.pop_back();
            // Children pushed last first, so the text is read in its order.
            for (pugi::xml_node n = parent.last_child(); n; n = n.previous_sibling()) {
                if (n.type() != pugi::node_element) continue;
                const std::string_view name = n.name();
                pugi::xml_attribute a = n.attribute(xmlchunks::kSpanAttribute);
                if ((name == "EmployeeRet" || name == "VendorRet") && a && !recordSeen_.at(a.as_ullong()))
                    open.push_back(n);
                else if (!a) open.push_back(n);
            }
            if (parent != root && parent.attribute(xmlchunks::kSpanAttribute)) {
                companyfile::ListRecord unused;
                readRecord(parent, unused);
            }
        }
    }

    // One of QuickBooks' responses.
    void response(const pugi::xml_node& rs) {
        d_.responseForm_ = true;
        const std::string name = rs.name();
        pugi::xml_attribute code = rs.attribute("statusCode");
        const auto value = wholeNumber(code.value(), true);
        if (!code || !value || *value < INT32_MIN || *value > INT32_MAX)
            fail(offsetOf(rs), "<" + name + "> with the statusCode \"" + code.value() +
                                   "\", which is not a whole number as QuickBooks writes it: the file is damaged");
        if (*value != 0 && !d_.statuses_.count(name))
            d_.statuses_.emplace(name, Status{static_cast<int>(*value), rs.attribute("statusSeverity").value(),
                                              rs.attribute("statusMessage").value()});
        // What each response of the import's requests holds; other
        // responses of a saved session are passed over.
        const char* ret = nullptr;
        std::vector<companyfile::ListRecord>* list = nullptr;
        if (name == "HostQueryRs") ret = "HostRet";
        else if (name == "CompanyQueryRs") ret = "CompanyRet";
        else if (name == "EmployeeQueryRs") ret = "EmployeeRet", list = &d_.employees_;
        else if (name == "VendorQueryRs") ret = "VendorRet", list = &d_.vendors_;
        else if (name == "PayrollDetailReportQueryRs") ret = "ReportRet";
        else return;
        pageOfRequest(rs, name, list != nullptr);
        for (pugi::xml_node n : rs.children()) {
            if (n.type() != pugi::node_element) continue;
            if (std::string_view(n.name()) != ret) unknown(n, "in " + name);
            if (list) listed(*list, n);
            else if (name == "HostQueryRs") single(d_.host_, n);
            else if (name == "CompanyQueryRs") single(d_.company_, n);
            else if (std::exchange(sawReport_, true))
                fail(offsetOf(n),
                     "a second <ReportRet>: QuickBooks answers a report request with one report, so "
                     "the file holds the payroll twice and is damaged");
            else report(n);
        }
    }

    // Each request of the import is answered once; only a list asked for
    // through an iterator comes in several responses, each page saying how
    // many objects remain. Any other second response (a payroll report
    // twice loads every wage twice) is refused.
    void pageOfRequest(const pugi::xml_node& rs, const std::string& name, bool isList) {
        pugi::xml_attribute r = rs.attribute("iteratorRemainingCount");
        std::optional<long long> remaining;
        if (r) {
            remaining = wholeNumber(r.value(), false);
            if (!remaining || !isList)
                fail(offsetOf(rs),
                     "<" + name + "> with the iteratorRemainingCount \"" + r.value() + "\", which is not " +
                         (isList ? "a count of objects" : "an attribute of that response") + ": the file is damaged");
        }
        auto seen = remaining_.find(name);
        if (seen != remaining_.end()) {
            // A further page: the page before said more remain, and this
            // one says how many are left after it.
            if (seen->second.first <= 0 || !remaining)
                fail(offsetOf(rs), "a second <" + name + "> (the first at " + text_.place(seen->second.second) +
                                       "), where QuickBooks answers the request once: the file holds a response "
                                       "twice and is damaged");
            if (*remaining >= seen->second.first)
                fail(offsetOf(rs), "<" + name + "> says iteratorRemainingCount=\"" + std::to_string(*remaining) +
                                       "\" after a page that left " + std::to_string(seen->second.first) +
                                       ": the pages of the list do not follow each other and the file is damaged");
        }
        remaining_[name] = {remaining.value_or(0), offsetOf(rs)};
    }

    // The host record: a line of it changed or lost is damage, told as such
    // (never as a qbXML version the QuickBooks lacks).
    void checkHost(const pugi::xml_node& host) {
        static constexpr std::string_view kChildren[] = {"ProductName", "MajorVersion",          "MinorVersion",
                                                         "Country",     "SupportedQBXMLVersion", "IsAutomaticLogin",
                                                         "QBFileMode"};
        const std::size_t at = offsetOf(host);
        auto damaged = [&](const std::string& what) { fail(at, "the <HostRet> " + what + ": the file is damaged"); };
        for (pugi::xml_node c : host.children()) {
            if (c.type() != pugi::node_element) continue;
            if (std::find(std::begin(kChildren), std::end(kChildren), std::string_view(c.name())) ==
                std::end(kChildren))
                fail(offsetOf(c), "an element <" + std::string(c.name()) +
                                      "> in <HostRet>, where QuickBooks writes none: the file is damaged");
        }
        for (const char* required : {"ProductName", "MajorVersion", "MinorVersion"})
            if (!host.child(required)) damaged(std::string("has no <") + required + ">");
        for (const char* number : {"MajorVersion", "MinorVersion"})
            if (!wholeNumber(host.child(number).child_value(), false))
                damaged(std::string("gives the ") + number + " \"" + host.child(number).child_value() +
                        "\", which is not a whole number");
        // The versions QuickBooks lists, each a version.
        bool listed = false, ownListed = false;
        const std::string own = xmlchunks::qbxmlVersion(d_.doc_);
        for (pugi::xml_node v : host.children("SupportedQBXMLVersion")) {
            listed = true;
            std::string_view text = v.child_value();
            if (text == own) ownListed = true;
            // Other editions' versions ("CA3.0", "UK3.0") stand among them.
            std::string_view digits = text;
            while (!digits.empty() && digits.front() >= 'A' && digits.front() <= 'Z') digits.remove_prefix(1);
            const auto dot = digits.find('.');
            const auto major = wholeNumber(digits.substr(0, dot), false);
            const auto minor =
                dot == std::string_view::npos ? std::nullopt : wholeNumber(digits.substr(dot + 1), false);
            if (!major || !minor)
                fail(offsetOf(v), "the <HostRet> lists the qbXML version \"" + std::string(text) +
                                      "\", which is no version: the file is damaged");
        }
        // The responses are written in a version the host supports.
        if (listed && !own.empty() && !ownListed)
            damaged("does not list qbXML " + own + ", the version the file's own responses are written in");
    }

    void report(const pugi::xml_node& n) {
        companyfile::ReportHead& r = d_.head_;
        if (pugi::xml_node t = n.child("ReportTitle")) r.reportTitle = t.child_value();
        if (pugi::xml_node b = n.child("ReportBasis")) r.reportBasis = b.child_value();
        for (pugi::xml_node c : n.children("ColDesc")) {
            StoredColumn col;
            col.colID = colID(c, c.attribute("colID"));
            col.dataType = c.attribute("dataType").value();
            for (pugi::xml_node t : c.children("ColTitle")) {
                StoredColumn::Title title;
                if (pugi::xml_attribute row = t.attribute("titleRow")) title.row = row.as_int();
                if (pugi::xml_attribute v = t.attribute("value")) title.value = v.value();
                col.titles.push_back(title);
            }
            if (pugi::xml_node type = c.child("ColType")) col.colType = type.child_value();
            r.columns.push_back(col);
        }
        dateCol_ = r.columnOf("Date");
        nameCol_ = r.columnOf("Name");
        itemCol_ = r.columnOf("PayrollItem");
        amountCol_ = r.columnOf("Amount");
        amountCols_.clear();
        for (const auto& c : r.columns)
            if (c.isAmount()) amountCols_.push_back(c.colID);
        // QuickBooks writes a report's rows in one <ReportData>: a second
        // would load every line twice.
        if (pugi::xml_node data = n.child("ReportData"); data && data.next_sibling("ReportData"))
            fail(offsetOf(data.next_sibling("ReportData")),
                 "a second <ReportData> in one report: QuickBooks writes one, so the file holds the rows twice and "
                 "is damaged");
        // Every <ReportData> with content was cut out (<ReportData/> has
        // none).
        for (pugi::xml_node data : n.children("ReportData"))
            if (data.attribute(xmlchunks::kSpanAttribute))
                pendingRows_.push_back(data.attribute(xmlchunks::kSpanAttribute).as_ullong());
        // The count of rows the report says it holds, checked once they
        // are read.
        if (!pendingRows_.empty()) {
            pugi::xml_node count = n.child("NumRows");
            const auto rows = wholeNumber(count.child_value(), false);
            if (!count || !rows || count.next_sibling("NumRows"))
                fail(offsetOf(count ? count : n),
                     std::string("a report whose NumRows ") +
                         (count ? "is \"" + std::string(count.child_value()) + "\", not a count of rows"
                                : "is missing") +
                         ": the file is damaged");
            numRows_ = *rows;
            numRowsAt_ = offsetOf(count);
        }
    }

    // QuickBooks numbers a report's rows 1, 2, 3 ... in their order, text
    // rows and totals included: a row lost or repeated breaks the count.
    void checkRowNumber(const pugi::xml_node& row, std::size_t at, long long expected) const {
        pugi::xml_attribute a = row.attribute("rowNumber");
        const auto number = wholeNumber(a.value(), false);
        if (!a || !number || *number != expected)
            fail(at, "the report row <" + std::string(row.name()) + "> " +
                         (a ? "numbered \"" + std::string(a.value()) + "\"" : std::string("without a rowNumber")) +
                         " where row " + std::to_string(expected) + " stands: " +
                         (number && *number < expected ? "a row is repeated"
                          : number                     ? "a row is missing"
                                                       : "its number is lost") +
                         " and the file is damaged");
    }

    int colID(const pugi::xml_node& owner, const pugi::xml_attribute& a, std::size_t at = std::size_t(-1)) {
        std::string_view v = a.value();
        int id = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
        if (!a || ec != std::errc() || p != v.data() + v.size() || id < 0 || id > 9999)
            fail(at != std::size_t(-1) ? at : offsetOf(owner),
                 "<" + std::string(owner.name()) + "> without a colID from 0 to 9999");
        return id;
    }

    // A report row, checked, as it is written.
    const companyfile::RowView& reportRow(const pugi::xml_node& row, std::size_t at) {
        companyfile::RowView& rec = view_;
        std::string_view name = row.name();
        if (name == "DataRow") rec.kind = RowKind::DataRow;
        else if (name == "TextRow") rec.kind = RowKind::TextRow;
        else if (name == "SubtotalRow") rec.kind = RowKind::SubtotalRow;
        else if (name == "TotalRow") rec.kind = RowKind::TotalRow;
        else fail(at, "an element <" + std::string(name) + "> where the report's rows stand: the file is damaged");
        rec.date = 0;
        rec.value.reset();
        rec.rowDataType.reset();
        rec.rowDataValue.reset();
        rec.cells.clear();
        if (pugi::xml_attribute v = row.attribute("value")) rec.value = std::string_view(v.value());
        auto hasCell = [&](int id) {
            return std::any_of(rec.cells.begin(), rec.cells.end(), [&](const auto& cell) { return cell.colID == id; });
        };
        // A cell that stands with a blank value holds as little as one left
        // out.
        auto filled = [&](int id) {
            return std::any_of(rec.cells.begin(), rec.cells.end(), [&](const auto& cell) {
                return cell.colID == id && cell.value && cell.value->find_first_not_of(" \t") != std::string_view::npos;
            });
        };
        std::string_view amount;
        for (pugi::xml_node c : row.children()) {
            if (c.type() != pugi::node_element) continue;
            std::string_view cn = c.name();
            if (cn == "ColData") {
                pugi::xml_attribute v = c.attribute("value");
                const int id = colID(c, c.attribute("colID"), at);
                for (pugi::xml_attribute a : c.attributes()) {
                    std::string_view an = a.name();
                    if (an != "colID" && an != "value" && an != "dataType")
                        fail(at, "a report cell of the column " + std::to_string(id) + " with the attribute \"" +
                                     std::string(an) + "\", which QuickBooks does not write: the file is damaged");
                }
                // Two cells of one column: which holds the row's value
                // cannot be told.
                if (hasCell(id))
                    fail(at, "a report row <" + std::string(name) + "> with two cells of the column " +
                                 std::to_string(id) + ": the file is damaged");
                const bool amountCell = std::find(amountCols_.begin(), amountCols_.end(), id) != amountCols_.end();
                // QuickBooks leaves out the cell of a blank amount; a cell
                // without its value would load as nothing.
                if (amountCell && !v)
                    fail(at, "a report cell of the amount column " + std::to_string(id) +
                                 " without its value: the file is damaged");
                if (amountCell) {
                    checkAmount(v.value(), at);
                    if (amountCol_ && id == *amountCol_) amount = v.value();
                }
                rec.cells.push_back({id, v ? std::optional<std::string_view>(v.value()) : std::nullopt});
                if (rec.kind == RowKind::DataRow && dateCol_ && id == *dateCol_ && v && *v.value()) {
                    auto date = QBDate::parse(v.value());
                    if (!date)
                        fail(at,
                             "the date \"" + std::string(v.value()) + "\" of a report row is not a date (YYYY-MM-DD)");
                    rec.date = date->key();
                }
            } else if (cn == "RowData") {
                rec.rowDataType = std::string_view(c.attribute("rowType").value());
                if (pugi::xml_attribute v = c.attribute("value")) rec.rowDataValue = std::string_view(v.value());
            } else {
                fail(at, "an element <" + std::string(cn) + "> inside a report row <" + std::string(name) +
                             ">: the file is damaged");
            }
        }
        // QuickBooks leaves out the cell of a blank value, so a data row
        // without an amount is harmless; one with an amount and no
        // employee, date or item would be dropped with its money.
        if (rec.kind == RowKind::DataRow && amount.find_first_not_of(" \t") != std::string_view::npos)
            for (auto [col, label] : {std::pair{dateCol_, "Date"}, {nameCol_, "Name"}, {itemCol_, "Payroll Item"}})
                if (col && !filled(*col))
                    fail(at, "a report row with the amount " + std::string(amount) +
                                 (hasCell(*col) ? " and an empty " : " and no ") + label +
                                 " cell: its money would belong to no " +
                                 (std::string_view(label) == "Name"   ? "employee"
                                  : std::string_view(label) == "Date" ? "date"
                                                                      : "payroll item") +
                                 ", so the file is refused as damaged");
        return rec;
    }

    // An amount of the report: an amount, to the four decimals an amount
    // keeps. More decimals would be rounded away by the tables.
    enum class AmountFault { None, NotAnAmount, TooManyDecimals };
    static AmountFault amountFault(std::string_view text) {
        if (text.find_first_not_of(" \t") == std::string_view::npos) return AmountFault::None;
        if (!Currency::parse(text)) return AmountFault::NotAnAmount;
        if (auto point = text.find('.'); point != std::string_view::npos) {
            int places = 0;
            for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                if (++places > 4 && text[i] != '0') return AmountFault::TooManyDecimals;
        }
        return AmountFault::None;
    }
    void checkAmount(std::string_view text, std::size_t at) const {
        switch (amountFault(text)) {
            case AmountFault::None:
                return;
            case AmountFault::NotAnAmount:
                fail(at, "the amount \"" + std::string(text) +
                             "\" of a report row is not an amount that can be held exactly: the file is damaged");
            case AmountFault::TooManyDecimals:
                fail(at, "the amount \"" + std::string(text) +
                             "\" of a report row has more decimals than the 4 an amount keeps: it cannot be "
                             "loaded exactly and the file is refused");
        }
    }

    // Whether the row PlainRows read last (in view_) passes every check
    // checkRowNumber and reportRow make. Nothing is refused here: a row
    // that does not pass is parsed again and refused with its message.
    bool plainRowPasses(const companyfile::PlainRows& plain, long long expected) const {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, expected);
        if (!plain.rowNumber() ||
            *plain.rowNumber() != std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)))
            return false;
        const companyfile::RowView& rec = view_;
        std::string_view amount;
        for (std::size_t i = 0; i < rec.cells.size(); ++i) {
            const auto& cell = rec.cells[i];
            if (cell.colID < 0 || cell.colID > 9999) return false;
            for (std::size_t j = 0; j < i; ++j)
                if (rec.cells[j].colID == cell.colID) return false;
            if (std::find(amountCols_.begin(), amountCols_.end(), cell.colID) == amountCols_.end()) continue;
            if (!cell.value || amountFault(*cell.value) != AmountFault::None) return false;
            if (amountCol_ && cell.colID == *amountCol_) amount = *cell.value;
        }
        if (rec.kind != RowKind::DataRow || amount.find_first_not_of(" \t") == std::string_view::npos) return true;
        for (const auto& col : {dateCol_, nameCol_, itemCol_}) {
            if (!col) continue;
            const bool filled = std::any_of(rec.cells.begin(), rec.cells.end(), [&](const auto& cell) {
                return cell.colID == *col && cell.value &&
                       cell.value->find_first_not_of(" \t") != std::string_view::npos;
            });
            if (!filled) return false;
        }
        return true;
    }

    // The earlier form's payroll lines.
    void payrollLines(const pugi::xml_node& lines) {
        sawLines_ = true;
        if (!lines.attribute(xmlchunks::kSpanAttribute)) {
            for (pugi::xml_node l : lines.children())
                if (l.type() == pugi::node_element) line(l, offsetOf(l));
            return;
        }
        try {
            companyfile::forEachChildOf(text_, span(lines), {"Line"},
                                        [&](const pugi::xml_node& l, std::size_t at) { line(l, at); });
        } catch (const xmlchunks::XmlError& e) {
            fail(e.offset(), e.what());
        }
    }

    void line(const pugi::xml_node& node, std::size_t at) {
        if (std::string_view(node.name()) != "Line")
            fail(at,
                 "an element <" + std::string(node.name()) + "> where the payroll lines stand: the file is damaged");
        const std::size_t number = lines_.size() + 1;
        auto bad = [&](const std::string& what) { fail(at, "payroll line " + std::to_string(number) + ": " + what); };
        auto required = [&](const char* name) {
            pugi::xml_attribute a = node.attribute(name);
            if (!a || !*a.value()) bad(std::string("no ") + name);
            return std::string_view(a.value());
        };
        auto money = [&](const char* name, std::string_view text) {
            auto c = Currency::parse(text);
            if (!c) bad(std::string("bad ") + name + " \"" + std::string(text) + "\"");
            return *c;
        };
        LineRecord l{};
        auto date = QBDate::parse(required("date"));
        if (!date) bad("bad date \"" + std::string(node.attribute("date").value()) + "\"");
        l.date = date->key();
        pugi::xml_attribute type = node.attribute("type");
        l.txnType = lines_.report.intern(type ? std::string_view(type.value()) : std::string_view("Paycheck"));
        std::string_view num = node.attribute("num").value();
        l.num = num.empty() ? companyfile::StoredReport::kAbsent : lines_.report.intern(num);
        l.employee = lines_.report.intern(required("employee"));
        l.item = lines_.itemId(required("item"));
        l.amount = money("amount", required("amount")).raw();
        if (pugi::xml_attribute h = node.attribute("hours"); h && *h.value()) money("hours", h.value());
        if (pugi::xml_attribute w = node.attribute("wageBase"); w && *w.value()) {
            l.wageBase = money("wageBase", w.value()).raw();
            l.hasWageBase = true;
        }
        lines_.addRecord(l);
    }

    CompanyData& d_;
    companyfile::XmlText text_;
    std::vector<std::size_t> pendingRows_;  // spans of the report's rows
    long long numRows_ = 0;                 // the report's NumRows
    std::size_t numRowsAt_ = 0;
    std::vector<xmlchunks::Span> spans_;
    companyfile::RowView view_;
    std::optional<int> dateCol_, nameCol_, itemCol_, amountCol_;
    std::vector<int> amountCols_;
    std::map<std::string, std::pair<long long, std::size_t>> remaining_;
    std::map<std::string, std::size_t> listIDs_;
    bool sawLines_ = false, sawReport_ = false;
    LinesReport lines_;
    // The record being read: where it stands, and its parse.
    companyfile::ForwardText records_;
    companyfile::RecordDocument record_;
    std::size_t recordStart_ = 0, recordBegin_ = 0;
    std::vector<bool> recordSeen_;  // by span: a record read
};

std::unique_ptr<CompanyData> CompanyData::load(const std::filesystem::path& file, std::size_t pieceBytes) {
    return read(companyfile::ByteSource::file(file), file.string(), pieceBytes);
}

std::unique_ptr<CompanyData> CompanyData::parse(std::string_view bytes, const std::string& defaultFileName,
                                                std::size_t pieceBytes) {
    return read(companyfile::ByteSource::bytes(std::string(bytes)), defaultFileName, pieceBytes);
}

std::unique_ptr<CompanyData> CompanyData::read(std::shared_ptr<companyfile::ByteSource> source,
                                               const std::string& defaultFileName, std::size_t pieceBytes) {
    auto data = std::unique_ptr<CompanyData>(new CompanyData());
    auto reader = std::make_unique<Reader>(*data, std::move(source), pieceBytes);
    reader->read();
    // The file stays open for the report's rows and the lists' records.
    if (reader->pending() || !data->employees_.empty() || !data->vendors_.empty()) data->reader_ = std::move(reader);
    if (data->fileName_.empty()) data->fileName_ = defaultFileName;
    return data;
}

CompanyData::~CompanyData() = default;

void CompanyData::writeReport(std::string& out, int from, int to, const std::vector<std::string>& include,
                              const std::string& subtitle, const std::function<void(std::string&)>& flush) const {
    if (linesReport_) return linesReport_->writeReport(out, from, to, include, subtitle, flush);
    if (damage_) std::rethrow_exception(damage_);
    if (reader_ && !reader_->pending()) shapeRead_ = true;
    if (reader_ && !shapeRead_) {
        // The first request reads every row and checks it; the shape it
        // leaves lets each request count and judge the rows of its period
        // before they are read again and written.
        try {
            reader_->forEachRowShape(
                [&](std::size_t contentEnd) {
                    shape_.cut();
                    spanRuns_.emplace_back(shape_.runs().size(), contentEnd);
                },
                [&](RowKind kind, std::int32_t date, std::size_t at) {
                    const std::size_t runs = shape_.runs().size();
                    shape_.add(kind, date);
                    if (shape_.runs().size() != runs) runAt_.push_back(at);
                    // A long run is cut, so that a request reads no more
                    // than a few megabytes of the file at a time: one day
                    // of a large payroll saved as one run of rows would
                    // be hundreds of megabytes.
                    if (shape_.runs().back().count >= kRowsPerRun) shape_.cut();
                });
        } catch (...) {
            // Refused now and at every later request: never a report of the
            // rows before the damage.
            damage_ = std::current_exception();
            shape_ = {};
            runAt_.clear();
            spanRuns_.clear();
            throw;
        }
        shapeRead_ = true;
    }
    const std::size_t start = out.size();
    companyfile::ReportAnswer answer(head_, shape_, out, from, to, include, subtitle, flush);
    try {
        if (reader_ && reader_->readsRanges()) {
            reader_->forEachRowIn(periodRanges(from, to), [&](const companyfile::RowView& row) { answer.row(row); });
        } else if (reader_) {
            reader_->forEachRow([&](const companyfile::RowView& row) { answer.row(row); });
        }
        answer.finish();
    } catch (...) {
        // Only a file changed since the rows were checked fails here.
        if (!flush && out.size() >= start) out.resize(start);
        throw;
    }
}

std::vector<std::pair<std::size_t, std::size_t>> CompanyData::periodRanges(int from, int to) const {
    // The data rows of other dates are left unread; every text row,
    // subtotal and total is read, the answer deciding which it writes.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const auto& runs = shape_.runs();
    for (std::size_t s = 0; s < spanRuns_.size(); ++s) {
        const std::size_t first = spanRuns_[s].first;
        const std::size_t last = s + 1 < spanRuns_.size() ? spanRuns_[s + 1].first : runs.size();
        for (std::size_t i = first; i < last; ++i) {
            const std::int32_t code = runs[i].code;
            if (code > 0 && (code < from || code > to)) continue;
            const std::size_t begin = runAt_[i];
            const std::size_t end = i + 1 < last ? runAt_[i + 1] : spanRuns_[s].second;
            // Runs that follow each other are read as one range, up to a
            // megabyte: a range is copied whole before it is read.
            if (!ranges.empty() && ranges.back().second == begin && end - ranges.back().first <= kRangeBytes)
                ranges.back().second = end;
            else ranges.emplace_back(begin, end);
        }
    }
    return ranges;
}

std::size_t CompanyData::count(List list) const { return (list == List::Employees ? employees_ : vendors_).size(); }

bool CompanyData::isActive(List list, std::size_t index) const {
    return (list == List::Employees ? employees_ : vendors_).at(index).active;
}

void CompanyData::forEachObject(List list, const std::vector<std::size_t>& indexes,
                                const std::function<void(const pugi::xml_node&)>& onObject) const {
    if (indexes.empty()) return;
    reader_->forEachRecord(list == List::Employees ? "EmployeeRet" : "VendorRet",
                           list == List::Employees ? employees_ : vendors_, indexes, onObject);
}

void CompanyData::appendObjects(List list, const std::vector<std::size_t>& indexes, std::string& out) const {
    struct StringWriter : pugi::xml_writer {
        std::string& out;
        explicit StringWriter(std::string& o) : out(o) {}
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } w(out);
    // Printed from the record parsed again, as a tree of it would print:
    // the file's indentation and comments are not part of the answer.
    forEachObject(list, indexes, [&](const pugi::xml_node& node) {
        node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
        out += '\n';
    });
}

const CompanyData::Status* CompanyData::failedStatus(std::string_view rs) const {
    auto it = statuses_.find(rs);
    return it == statuses_.end() ? nullptr : &it->second;
}

}  // namespace taxloom::qbfc
