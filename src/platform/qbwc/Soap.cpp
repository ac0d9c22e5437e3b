#include "platform/qbwc/Soap.h"

#include <sstream>

#include <pugixml.hpp>

#include "platform/qbwc/SoapStream.h"

namespace taxloom::qbwc {

namespace {

std::string_view localName(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view prefixOf(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// The namespace an element's name is in, from the xmlns attributes of the
// element and its ancestors; "" when none is declared.
std::string_view namespaceOf(const pugi::xml_node& element) {
    std::string_view prefix = prefixOf(element.name());
    std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
    return {};
}

pugi::xml_node onlyElementChild(const pugi::xml_node& parent) {
    pugi::xml_node found;
    for (pugi::xml_node c : parent.children()) {
        if (c.type() != pugi::node_element) continue;
        if (found) return {};
        found = c;
    }
    return found;
}

struct Writer : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The envelope around one response element; returns the element.
pugi::xml_node envelope(pugi::xml_document& doc, const char* bodyChild) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node env = doc.append_child("soap:Envelope");
    env.append_attribute("xmlns:soap") = kEnvelopeNamespace;
    env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    return env.append_child("soap:Body").append_child(bodyChild);
}

std::string text(const pugi::xml_document& doc) {
    Writer w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

pugi::xml_node result(pugi::xml_document& doc, const std::string& operation) {
    pugi::xml_node response = envelope(doc, (operation + "Response").c_str());
    response.append_attribute("xmlns") = kIntuitNamespace;
    return response.append_child((operation + "Result").c_str());
}

}  // namespace

const std::string& SoapCall::param(const std::string& name) const {
    static const std::string empty;
    auto it = params.find(name);
    return it == params.end() ? empty : it->second;
}

namespace {
SoapCall readCall(const pugi::xml_document& doc, std::shared_ptr<qbfc::TempFile> spooled = nullptr);
}  // namespace

SoapCall parseSoapCall(std::string_view body) {
    pugi::xml_document doc;
    // No custom entities are expanded and no external document is read.
    pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) throw SoapError(std::string("the request is not well-formed XML: ") + parsed.description());
    return readCall(doc);
}

SoapCall parseSoapCall(std::string&& body) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) throw SoapError(std::string("the request is not well-formed XML: ") + parsed.description());
    return readCall(doc);
}

SoapCall parseKeptCall(std::string&& kept, std::shared_ptr<qbfc::TempFile> spooled) {
    // The parameter's text went to the file as it came, unconverted: only
    // an envelope in UTF-8 is read so.
    std::string_view start = std::string_view(kept).substr(0, 512);
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    if (start.substr(0, 5) == "<?xml") {
        std::string_view decl = start.substr(0, start.find("?>"));
        if (auto at = decl.find("encoding"); at != std::string_view::npos) {
            auto q = decl.find_first_of("\"'", at);
            auto e = q == std::string_view::npos ? q : decl.find(decl[q], q + 1);
            std::string name(e == std::string_view::npos ? std::string_view() : decl.substr(q + 1, e - q - 1));
            for (auto& ch : name) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            if (name != "utf-8" && name != "utf8") throw SoapError("a large call is read only in UTF-8");
        }
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(kept.data(), kept.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw SoapError(std::string("the request is not well-formed XML: ") + parsed.description());
    return readCall(doc, std::move(spooled));
}

namespace {
SoapCall readCall(const pugi::xml_document& doc, std::shared_ptr<qbfc::TempFile> spooled) {
    pugi::xml_node env = doc.document_element();
    if (localName(env.name()) != "Envelope" || namespaceOf(env) != kEnvelopeNamespace)
        throw SoapError("the request is not a SOAP 1.1 envelope");
    pugi::xml_node body_;
    for (pugi::xml_node c : env.children())
        if (c.type() == pugi::node_element && localName(c.name()) == "Body") body_ = c;
    if (!body_ || namespaceOf(body_) != kEnvelopeNamespace) throw SoapError("the envelope has no SOAP body");
    pugi::xml_node op = onlyElementChild(body_);
    if (!op) throw SoapError("the SOAP body must hold exactly one call");
    if (namespaceOf(op) != kIntuitNamespace)
        throw SoapError("the call <" + std::string(localName(op.name())) + "> is not in the namespace " +
                        kIntuitNamespace);
    SoapCall call;
    call.operation = localName(op.name());
    for (pugi::xml_node p : op.children()) {
        if (p.type() != pugi::node_element) continue;
        if (spooled && p.attribute(kSpooledAttribute)) {
            // The parameter whose text was read into the file.
            if (call.spooled || p.first_child())
                throw SoapError("the parameter <" + std::string(localName(p.name())) + "> is not plain text");
            call.spooled = spooled;
            call.params[std::string(localName(p.name()))].clear();
            continue;
        }
        std::string value;
        for (pugi::xml_node t : p.children()) {
            if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata) value += t.value();
            else if (t.type() == pugi::node_element)
                throw SoapError("the parameter <" + std::string(localName(p.name())) + "> must be plain text");
        }
        call.params[std::string(localName(p.name()))] = std::move(value);
    }
    if (spooled && !call.spooled) throw SoapError("the call's large text is not one of its parameters");
    return call;
}
}  // namespace

std::string peekTicket(std::string_view body) {
    for (std::size_t lt = body.find('<'); lt != std::string_view::npos; lt = body.find('<', lt + 1)) {
        const std::size_t start = lt + 1;
        if (start < body.size() && (body[start] == '/' || body[start] == '?' || body[start] == '!')) continue;
        const std::size_t end = body.find_first_of(" \t\r\n/>", start);
        if (end == std::string_view::npos) return {};
        if (localName(body.substr(start, end - start)) != "ticket") continue;
        const std::size_t gt = body.find('>', end);
        if (gt == std::string_view::npos || body[gt - 1] == '/') return {};
        const std::size_t close = body.find('<', gt + 1);
        if (close == std::string_view::npos) return {};
        std::string_view text = body.substr(gt + 1, close - gt - 1);
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) return {};
        text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        return std::string(text);
    }
    return {};
}

std::string soapStringResult(const std::string& operation, std::string_view value) {
    pugi::xml_document doc;
    result(doc, operation).text().set(std::string(value).c_str());
    return text(doc);
}

std::string soapIntResult(const std::string& operation, int value) {
    pugi::xml_document doc;
    result(doc, operation).text().set(value);
    return text(doc);
}

std::string soapStringArrayResult(const std::string& operation, const std::vector<std::string>& values) {
    pugi::xml_document doc;
    pugi::xml_node r = result(doc, operation);
    for (const auto& v : values) r.append_child("string").text().set(v.c_str());
    return text(doc);
}

std::string soapFault(bool clientFault, std::string_view message) {
    pugi::xml_document doc;
    pugi::xml_node fault = envelope(doc, "soap:Fault");
    fault.append_child("faultcode").text().set(clientFault ? "soap:Client" : "soap:Server");
    fault.append_child("faultstring").text().set(std::string(message).c_str());
    return text(doc);
}

}  // namespace taxloom::qbwc
