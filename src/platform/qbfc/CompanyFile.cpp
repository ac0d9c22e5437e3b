#include "platform/qbfc/CompanyFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "platform/qbfc/RetXml.h"
#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc {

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

// ---- Writer --------------------------------------------------------------

CompanyFileWriter::CompanyFileWriter(std::ostream& out, const std::string& companyFileName) : out_(out) {
    out_ << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?qbxml version=\"15.0\"?>\n<QBXML>\n";
    if (!companyFileName.empty()) {
        std::string s;
        appendXmlEscaped(s, companyFileName);
        out_ << "  <CompanyFileName>" << s << "</CompanyFileName>\n";
    }
    out_ << "  <QBXMLMsgsRs>\n";
}

namespace {
template <class F>
void printElement(std::ostream& out, F write) {
    pugi::xml_document doc;
    write(doc);
    std::ostringstream text;
    for (pugi::xml_node n : doc.children()) n.print(text, "  ", pugi::format_indent, pugi::encoding_utf8, 2);
    out << text.str();
}
}  // namespace

void CompanyFileWriter::ensureLists() {
    if (linesStarted_ || finished_) throw std::logic_error("lists must come before the payroll lines");
}

void CompanyFileWriter::host(const IHostRet& h) {
    ensureLists();
    printElement(out_, [&](pugi::xml_node d) { retxml::writeHost(d, h); });
}

void CompanyFileWriter::company(const ICompanyRet& c) {
    ensureLists();
    printElement(out_, [&](pugi::xml_node d) { retxml::writeCompany(d, c); });
}

void CompanyFileWriter::employee(const IEmployeeRet& e) {
    ensureLists();
    printElement(out_, [&](pugi::xml_node d) { retxml::writeEmployee(d, e); });
}

void CompanyFileWriter::vendor(const IVendorRet& v) {
    ensureLists();
    printElement(out_, [&](pugi::xml_node d) { retxml::writeVendor(d, v); });
}

void CompanyFileWriter::line(const PayrollLine& l) {
    if (finished_) throw std::logic_error("the company file is finished");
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
    if (linesStarted_) out_ << "  </PayrollDetailLines>\n";
    else out_ << "  </QBXMLMsgsRs>\n";
    out_ << "</QBXML>\n";
    out_.flush();
    finished_ = true;
}

// ---- Reader --------------------------------------------------------------

struct CompanyData::Interner {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids;
};

std::uint32_t CompanyData::intern(std::string_view s) {
    if (s.empty()) return 0;
    auto& ids = interner_->ids;
    auto it = ids.find(s);
    if (it != ids.end()) return it->second;
    auto id = static_cast<std::uint32_t>(strings_.size());
    strings_.emplace_back(s);
    ids.emplace(std::string(s), id);
    return id;
}

void CompanyData::addLine(const pugi::xml_node& node) {
    if (std::string_view(node.name()) != "Line") return;
    std::size_t number = lines_.size() + 1;
    auto fail = [&](const std::string& what) {
        throw std::runtime_error("payroll line " + std::to_string(number) + ": " + what);
    };
    auto required = [&](const char* name) {
        pugi::xml_attribute a = node.attribute(name);
        if (!a || !*a.value()) fail(std::string("no ") + name);
        return std::string_view(a.value());
    };
    auto money = [&](const char* name, std::string_view text) {
        auto c = Currency::parse(text);
        if (!c) fail(std::string("bad ") + name + " \"" + std::string(text) + "\"");
        return *c;
    };
    Line l{};
    auto date = QBDate::parse(required("date"));
    if (!date) fail("bad date \"" + std::string(node.attribute("date").value()) + "\"");
    l.date = date->key();
    pugi::xml_attribute type = node.attribute("type");
    l.txnType = intern(type ? std::string_view(type.value()) : std::string_view("Paycheck"));
    l.num = intern(node.attribute("num").value());
    l.employee = intern(required("employee"));
    l.item = intern(required("item"));
    l.amount = money("amount", required("amount")).raw();
    if (pugi::xml_attribute h = node.attribute("hours"); h && *h.value()) {
        l.hours = money("hours", h.value()).raw();
        l.flags |= kHasHours;
    }
    if (pugi::xml_attribute w = node.attribute("wageBase"); w && *w.value()) {
        l.wageBase = money("wageBase", w.value()).raw();
        l.flags |= kHasWageBase;
    }
    lines_.push_back(l);
}

std::unique_ptr<CompanyData> CompanyData::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the company file " + file.string());
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) throw std::runtime_error("cannot read the company file " + file.string());
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        throw std::runtime_error("cannot read the company file " + file.string());
    return parse(text, file.string());
}

std::unique_ptr<CompanyData> CompanyData::parse(std::string_view xml, const std::string& defaultFileName) {
    auto data = std::unique_ptr<CompanyData>(new CompanyData());
    data->interner_ = std::make_shared<Interner>();
    std::vector<xmlchunks::Span> spans;
    std::string skeleton = xmlchunks::cutElements(xml, "PayrollDetailLines", spans);
    xmlchunks::parseDocument(data->doc_, skeleton);
    pugi::xml_node root = data->doc_.child("QBXML");
    if (!root) throw std::runtime_error("not a company data file (no QBXML element)");
    std::string name = root.child("CompanyFileName").child_value();
    data->fileName_ = name.empty() ? defaultFileName : name;
    pugi::xml_node msgs = root.child("QBXMLMsgsRs");
    data->host_ = msgs.child("HostRet");
    data->company_ = msgs.child("CompanyRet");
    for (pugi::xml_node n : msgs.children("EmployeeRet")) data->employees_.push_back(n);
    for (pugi::xml_node n : msgs.children("VendorRet")) data->vendors_.push_back(n);
    for (pugi::xml_node lines : root.children("PayrollDetailLines")) {
        pugi::xml_attribute span = lines.attribute(xmlchunks::kSpanAttribute);
        if (!span) {
            for (pugi::xml_node l : lines.children()) data->addLine(l);
            continue;
        }
        const auto& s = spans.at(span.as_ullong());
        xmlchunks::forEachChild(xml.substr(s.begin, s.end - s.begin), {"Line"},
                                [&](const pugi::xml_node& l) { data->addLine(l); });
    }
    data->lines_.shrink_to_fit();
    data->interner_.reset();  // only needed while reading
    return data;
}

PayrollLine CompanyData::line(std::size_t index) const {
    const Line& l = lines_.at(index);
    PayrollLine p;
    p.date = QBDate{l.date / 10000, l.date / 100 % 100, l.date % 100};
    p.txnType = strings_[l.txnType];
    p.num = strings_[l.num];
    p.employee = strings_[l.employee];
    p.item = strings_[l.item];
    if (l.flags & kHasHours) p.hours = Currency::fromRaw(l.hours);
    if (l.flags & kHasWageBase) p.wageBase = Currency::fromRaw(l.wageBase);
    p.amount = Currency::fromRaw(l.amount);
    return p;
}

}  // namespace taxloom::qbfc
