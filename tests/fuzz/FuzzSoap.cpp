// The SOAP envelope of every call that reaches the Web Connector service:
// read out of the request body, then answered by a service that no load
// waits on, as the service answers each call that comes in. A body that is
// not a call may only be refused as such (a SOAP fault); every answer is an
// envelope that reads back as the answer to that call. The same body read as
// it arrives (the way a large one is) is refused as such or reads as the
// same call.
#include <chrono>
#include <optional>

#include "FuzzTarget.h"
#include "platform/qbwc/Credentials.h"
#include "platform/qbwc/Service.h"
#include "platform/qbwc/Soap.h"
#include "platform/qbwc/SoapStream.h"

namespace {

// The seeds log in as this user (and are told "none": no load waits).
taxloom::qbwc::Service& service() {
    static taxloom::qbwc::Service* s = [] {
        taxloom::qbwc::ServiceConfig c;
        c.userName = "payroll-office";
        c.passwordHash =
            taxloom::qbwc::HashPassword("correct horse battery staple", taxloom::qbwc::kMinPasswordIterations);
        c.pollWait = std::chrono::milliseconds(0);
        c.decisionWait = std::chrono::milliseconds(0);
        c.wrongLoginDelay = std::chrono::milliseconds(0);
        return new taxloom::qbwc::Service(c);
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace taxloom;
    fuzz::expectOnlyRefusals<qbwc::SoapError>([&] {
        // The start of a large body is looked at for a ticket before it is
        // read as XML at all.
        const std::string ticket = qbwc::peekTicket(fuzz::asText(data, size));
        if (!ticket.empty() && fuzz::asText(data, size).find(ticket) == std::string_view::npos)
            throw std::logic_error("the ticket peeked is not in the body");
        std::optional<qbwc::SoapCall> streamed;
        try {
            qbwc::SoapStream stream("response", 1 << 20);
            const std::string_view body = fuzz::asText(data, size);
            for (std::size_t at = 0; at < body.size(); at += 13) stream.feed(body.substr(at, 13));
            streamed = stream.finish();
        } catch (const qbwc::SoapError&) {
        }
        const qbwc::SoapCall call = qbwc::parseSoapCall(fuzz::asText(data, size));
        if (streamed) {
            std::string text;
            if (streamed->spooled)
                streamed->spooled->read(0, static_cast<std::size_t>(streamed->spooled->size()), text);
            if (streamed->operation != call.operation || streamed->params.size() != call.params.size())
                throw std::logic_error("the call read as it arrives is another call");
            for (const auto& [name, value] : call.params)
                if ((name == "response" && streamed->spooled ? text : streamed->param(name)) != value)
                    throw std::logic_error("the parameter <" + name + "> read as it arrives differs");
        }
        bool faulted = false;
        const std::string answer = service().handle(call, faulted);
        // authenticate answers an array of strings, a fault no call at all.
        if (faulted || call.operation == "authenticate") return;
        qbwc::SoapCall back;
        try {
            back = qbwc::parseSoapCall(answer);
        } catch (const qbwc::SoapError& e) {
            throw std::logic_error(std::string("the answer does not read back: ") + e.what());
        }
        if (back.operation != call.operation + "Response" || back.params.size() != 1 ||
            !back.params.count(call.operation + "Result"))
            throw std::logic_error("the answer to " + call.operation + " reads back as " + back.operation);
    });
    return 0;
}
