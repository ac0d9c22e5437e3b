#include "platform/qbwc/SavedResponses.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <pugixml.hpp>

#include "platform/qbfc/XmlChunks.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom::qbwc {

namespace {

namespace xmlchunks = qbfc::xmlchunks;

constexpr const char* kIndent = "  ";
// Stands where streamed content goes while the rest of an element is
// printed; never in a response (comments are not parsed).
constexpr std::string_view kHolder = "taxloom-streamed-content";

// Whether `rs` is a part of the payroll report that answered with rows.
bool isPart(pugi::xml_node rs) {
    return std::string_view(rs.name()) == "PayrollDetailReportQueryRs" &&
           std::string_view(rs.attribute("statusCode").value()) == "0" && rs.child("ReportRet");
}

// One response document, its report rows cut out (xmlchunks::cutElements)
// and the rest parsed.
struct Cut {
    std::vector<xmlchunks::Span> spans;
    pugi::xml_document doc;

    void read(const qbfc::ResponseDocument& response) {
        spans.clear();
        const std::string skeleton = xmlchunks::cutElements(response, "ReportData", spans);
        xmlchunks::parseDocument(doc, skeleton);
        if (!messages()) throw std::runtime_error("a response of the session is not a qbXML response");
    }
    pugi::xml_node messages() const { return doc.child("QBXML").child("QBXMLMsgsRs"); }
    // The span of a cut element's content; nothing for one that had none.
    const xmlchunks::Span* spanOf(pugi::xml_node element) const {
        pugi::xml_attribute a = element.attribute(xmlchunks::kSpanAttribute);
        if (!a) return nullptr;
        const std::size_t i = a.as_uint(UINT32_MAX);
        if (i >= spans.size()) throw std::runtime_error("a response of the session cannot be read again");
        return &spans[i];
    }
};

// Every element at the top level of a cut element's content, read a piece
// at a time.
void forEachRow(const qbfc::ResponseDocument& response, const xmlchunks::Span& span, std::size_t pieceSize,
                const std::function<void(const pugi::xml_node&)>& onRow) {
    xmlchunks::forEachChild(response, span.begin, span.end, {"DataRow", "TextRow", "SubtotalRow", "TotalRow"}, onRow,
                            pieceSize);
}

// The text printed goes out through `write` a megabyte at a time.
class Output : public pugi::xml_writer {
public:
    explicit Output(const std::function<void(std::string_view)>& write) : write_(write) {}
    void write(const void* data, std::size_t size) override {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= (std::size_t(1) << 20)) flush();
    }
    void text(std::string_view s) { write(s.data(), s.size()); }
    void node(pugi::xml_node n, unsigned depth) {
        n.print(*this, kIndent, pugi::format_default, pugi::encoding_utf8, depth);
    }
    void flush() {
        if (buffer_.empty()) return;
        write_(buffer_);
        buffer_.clear();
    }

private:
    const std::function<void(std::string_view)>& write_;
    std::string buffer_;
};

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// `node` printed at `depth` as the text before and the text after the
// content of `holder` (an empty element inside it), which is printed
// between them a child at a time at the depth returned.
struct Around {
    std::string before, after;
    unsigned depth = 0;
};
Around around(pugi::xml_node node, unsigned depth, pugi::xml_node holder) {
    holder.append_child(pugi::node_comment).set_value(std::string(kHolder).c_str());
    StringWriter s;
    node.print(s, kIndent, pugi::format_default, pugi::encoding_utf8, depth);
    holder.remove_children();
    const std::string comment = "<!--" + std::string(kHolder) + "-->";
    const std::size_t at = s.text.find(comment);
    const std::size_t lineBegin = at == std::string::npos ? at : s.text.rfind('\n', at);
    const std::size_t lineEnd = at == std::string::npos ? at : s.text.find('\n', at);
    if (lineBegin == std::string::npos || lineEnd == std::string::npos)
        throw std::logic_error("the place of the streamed content is not on a line of its own");
    Around a;
    a.before = s.text.substr(0, lineBegin + 1);
    a.after = s.text.substr(lineEnd + 1);
    // The content's children stand where the holder stood, indented as it was.
    a.depth = static_cast<unsigned>((at - lineBegin - 1) / std::string_view(kIndent).size());
    return a;
}

}  // namespace

void WriteCompanyData(std::span<const qbfc::ResponseDocument> responses,
                      const std::function<void(std::string_view)>& write, std::size_t pieceSize) {
    // First pass: the version, where the report's parts are and how many
    // data rows they hold; every cut content is read, so that bad XML
    // stops the save before anything is written.
    struct Part {
        std::size_t response;
        std::optional<xmlchunks::Span> rows;
    };
    std::vector<Part> parts;
    std::string version;
    std::uint64_t dataRows = 0;
    Cut cut;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        cut.read(responses[i]);
        if (version.empty()) version = xmlchunks::qbxmlVersion(cut.doc);
        std::size_t reports = 0;
        for (pugi::xml_node rs : cut.messages().children()) {
            if (rs.type() != pugi::node_element) continue;
            const bool part = isPart(rs);
            // Any report's rows: a part's, or those of an answer kept whole.
            const xmlchunks::Span* span = cut.spanOf(rs.child("ReportRet").child("ReportData"));
            if (span) {
                ++reports;
                forEachRow(responses[i], *span, pieceSize, [&](const pugi::xml_node& row) {
                    if (part && std::string_view(row.name()) == "DataRow") ++dataRows;
                });
            }
            if (part) parts.push_back({i, span ? std::optional(*span) : std::nullopt});
        }
        // Rows anywhere else would be written empty: the save stops instead.
        if (reports != cut.spans.size())
            throw std::runtime_error("a response of the session holds report rows outside its report");
    }
    const bool joined = parts.size() > 1;

    Output out(write);
    pugi::xml_document outer;
    pugi::xml_node msgs = outer.append_child("QBXML").append_child("QBXMLMsgsRs");
    xmlchunks::prependQbxmlProlog(outer, version.empty() ? std::string("15.0") : version);
    const Around file = around(outer, 0, msgs);
    out.text(file.before);
    bool reportWritten = false;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        cut.read(responses[i]);
        for (pugi::xml_node rs : cut.messages().children()) {
            if (rs.type() != pugi::node_element) continue;
            const bool part = isPart(rs);
            if (part && reportWritten) continue;
            pugi::xml_node report = rs.child("ReportRet");
            pugi::xml_node data = report.child("ReportData");
            if (part && joined) {
                if (!data) data = report.append_child("ReportData");
                if (pugi::xml_node n = report.child("NumRows")) n.text().set(static_cast<unsigned long long>(dataRows));
                if (pugi::xml_node subtitle = report.child("ReportSubtitle")) subtitle.text().set("");
            }
            const xmlchunks::Span* span = data ? cut.spanOf(data) : nullptr;
            if (!span && !(part && joined)) {
                out.node(rs, file.depth);
                continue;
            }
            data.remove_attribute(xmlchunks::kSpanAttribute);
            const Around a = around(rs, file.depth, data);
            out.text(a.before);
            if (part && joined) {
                std::uint64_t n = 0;
                for (const Part& p : parts) {
                    if (!p.rows) continue;
                    forEachRow(responses[p.response], *p.rows, pieceSize, [&](const pugi::xml_node& row) {
                        if (std::string_view(row.name()) != "DataRow") return;
                        pugi::xml_node r = row;
                        ++n;
                        if (pugi::xml_attribute number = r.attribute("rowNumber"))
                            number.set_value(static_cast<unsigned long long>(n));
                        out.node(r, a.depth);
                    });
                }
            } else {
                forEachRow(responses[i], *span, pieceSize, [&](const pugi::xml_node& row) { out.node(row, a.depth); });
            }
            out.text(a.after);
            if (part) reportWritten = true;
        }
    }
    out.text(file.after);
    out.flush();
}

std::string CompanyDataFromResponses(std::span<const std::string> responses) {
    std::vector<qbfc::ResponseDocument> documents;
    documents.reserve(responses.size());
    for (const auto& r : responses) documents.emplace_back(r);
    std::string text;
    WriteCompanyData(documents, [&](std::string_view piece) { text.append(piece); });
    return text;
}

void SaveCompanyData(std::span<const qbfc::ResponseDocument> responses, const std::filesystem::path& file) {
    shell::PrivateFileReplacement saved(file);
    WriteCompanyData(responses, [&](std::string_view piece) { saved.write(piece); });
    saved.commit();
}

}  // namespace taxloom::qbwc
