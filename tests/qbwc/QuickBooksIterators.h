#pragma once
// QuickBooks' side of qbXML's iterators, for tests that need a QuickBooks
// answering list queries a page at a time.
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/qbfc/RequestProcessor.h"

namespace taxloom::testing {

// QuickBooks' side of qbXML's iterators, over a processor that answers
// whole lists: a list query started with iterator="Start" gets its first
// MaxReturned objects, the count of the rest and an iteratorID; each
// Continue with that iteratorID the next MaxReturned, the count going down
// to 0. Other requests are answered as the processor answers them.
class QuickBooksIterators {
public:
    // The Continue of this number (1: the first) is answered with an error.
    int failContinue = 0;
    int continues = 0;

    std::string answer(qbfc::RequestProcessor& quickBooks, const std::string& request) {
        pugi::xml_document rq;
        if (!rq.load_string(request.c_str(), pugi::parse_default | pugi::parse_pi | pugi::parse_declaration))
            return quickBooks.processRequest(request);
        pugi::xml_node msgs = rq.child("QBXML").child("QBXMLMsgsRq");
        struct Slot {
            std::string iterator, id, requestID, rs;
            int max = 0;
        };
        std::vector<Slot> asked;
        std::vector<pugi::xml_node> continued;
        for (pugi::xml_node q : msgs.children()) {
            if (q.type() != pugi::node_element) continue;
            std::string name = q.name();
            Slot s{q.attribute("iterator").value(), q.attribute("iteratorID").value(), q.attribute("requestID").value(),
                   name.substr(0, name.size() - 2) + "Rs", q.child("MaxReturned").text().as_int()};
            if (s.iterator == "Continue") continued.push_back(q);
            if (s.iterator == "Start") {
                q.remove_attribute("iterator");
                q.remove_child("MaxReturned");
            }
            asked.push_back(s);
        }
        if (std::all_of(asked.begin(), asked.end(), [](const Slot& s) { return s.iterator.empty(); }))
            return quickBooks.processRequest(request);
        for (pugi::xml_node q : continued) msgs.remove_child(q);

        // The whole lists, and every other answer, from the processor.
        pugi::xml_document whole;
        if (msgs.first_child()) {
            std::ostringstream text;
            rq.save(text);
            whole.load_string(quickBooks.processRequest(text.str()).c_str());
        }
        pugi::xml_node answered = whole.child("QBXML").child("QBXMLMsgsRs").first_child();

        pugi::xml_document out;
        out.append_child(pugi::node_pi).set_name("qbxml");
        out.first_child().set_value("version=\"15.0\"");
        pugi::xml_node outMsgs = out.append_child("QBXML").append_child("QBXMLMsgsRs");
        for (const Slot& s : asked) {
            if (s.iterator == "Continue") {
                ++continues;
                auto it = open_.find(s.id);
                if (continues == failContinue || it == open_.end()) {
                    pugi::xml_node rs = outMsgs.append_child(s.rs.c_str());
                    rs.append_attribute("requestID") = s.requestID.c_str();
                    rs.append_attribute("statusCode") = "3170";
                    rs.append_attribute("statusSeverity") = "Error";
                    rs.append_attribute("statusMessage") = "The iterator could not be continued";
                    continue;
                }
                pugi::xml_node rs = outMsgs.append_child(s.rs.c_str());
                rs.append_attribute("requestID") = s.requestID.c_str();
                rs.append_attribute("statusCode") = "0";
                rs.append_attribute("statusSeverity") = "Info";
                rs.append_attribute("statusMessage") = "Status OK";
                page(*it->second, rs, s.max);
                rs.append_attribute("iteratorRemainingCount") = remaining(*it->second);
                rs.append_attribute("iteratorID") = s.id.c_str();
                if (remaining(*it->second) == 0) open_.erase(it);
                continue;
            }
            pugi::xml_node rs = outMsgs.append_copy(answered);
            answered = answered.next_sibling();
            if (s.iterator != "Start") continue;
            // The whole list is put aside and handed out a page at a time.
            auto rest = std::make_unique<pugi::xml_document>();
            pugi::xml_node store = rest->append_child("rest");
            while (pugi::xml_node ret = rs.first_child()) {
                store.append_copy(ret);
                rs.remove_child(ret);
            }
            page(*rest, rs, s.max);
            const std::string id = "{6F1E0C2A-0000-4000-8000-" + std::to_string(100000000000 + ++iterators_) + "}";
            rs.append_attribute("iteratorRemainingCount") = remaining(*rest);
            rs.append_attribute("iteratorID") = id.c_str();
            if (remaining(*rest) > 0) open_[id] = std::move(rest);
        }
        std::ostringstream text;
        out.save(text);
        return text.str();
    }

private:
    static int remaining(const pugi::xml_document& rest) {
        int n = 0;
        for (pugi::xml_node c : rest.first_child().children()) n += c.type() == pugi::node_element;
        return n;
    }
    // Moves the next `max` objects of `rest` into `rs`.
    static void page(pugi::xml_document& rest, pugi::xml_node rs, int max) {
        pugi::xml_node store = rest.first_child();
        for (int i = 0; i < max; ++i) {
            pugi::xml_node ret = store.first_child();
            if (!ret) break;
            rs.append_copy(ret);
            store.remove_child(ret);
        }
    }

    std::map<std::string, std::unique_ptr<pugi::xml_document>> open_;
    int iterators_ = 0;
};

}  // namespace taxloom::testing
