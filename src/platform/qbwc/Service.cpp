#include "platform/qbwc/Service.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RequestProcessor.h"
#include "platform/qbwc/Credentials.h"
#include "platform/qbwc/Listener.h"
#include "platform/qbwc/QwcFile.h"
#include "platform/qbwc/Soap.h"
#include "platform/qbwc/SoapStream.h"
#include "platform/qbwc/TlsContext.h"

namespace taxloom::qbwc {

namespace {

using qbfc::QBError;
namespace hr = qbfc::hr;

// How often a wait of the import lets the window's events run.
constexpr auto kSlice = std::chrono::milliseconds(40);
// Wrong logins in a row that are checked before the lockout.
constexpr int kLoginsBeforeLockout = 5;

constexpr const char* kNoOp = "NoOp";
constexpr const char* kStaleTicket =
    "This Web Connector session has ended or its ticket is not valid. Click Update Selected to start a new one.";

const char* kSupportPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Taxloom</title></head><body>"
    "<h1>Taxloom</h1><p>This address serves the QuickBooks Web Connector while Taxloom waits for a load. "
    "Start the load in Taxloom (Load Data, QuickBooks on another computer), then click Update Selected in the "
    "Web Connector.</p></body></html>";

// The body's declared length; 0 when it declares none (chunked, or none).
std::uint64_t contentLength(const httplib::Request& req) {
    const std::string text = req.get_header_value("Content-Length");
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && p == text.data() + text.size() ? v : 0;
}

// "4 MB", "5.3 MB".
std::string megabytes(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1u << 20));
    return text;
}

// `declared`: the answer's size, 0 when it did not say (chunked).
std::string tooLargeMessage(std::uint64_t declared, std::size_t limit) {
    return "QuickBooks' answer (" +
           (declared > limit ? megabytes(static_cast<std::size_t>(declared)) : "more than " + megabytes(limit)) +
           ") is larger than the largest answer Taxloom takes (" + megabytes(limit) +
           ", MaxRequestMB in the Web Connector settings); nothing was loaded.";
}

}  // namespace

std::int32_t ParseHresult(const std::string& text) {
    std::string t = text;
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        std::uint32_t v = 0;
        auto [p, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), v, 16);
        if (ec == std::errc() && p == t.data() + t.size()) return static_cast<std::int32_t>(v);
    } else {
        long long v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size() && v >= INT32_MIN && v <= UINT32_MAX)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
    return hr::kUnexpected;
}

Service::Service(ServiceConfig config)
    : config_(std::move(config)), logins_([this] {
          LoginLimits l;
          l.triesBeforeLockout = kLoginsBeforeLockout;
          l.lockout = config_.loginLockout;
          l.maxLockout = config_.maxLoginLockout;
          l.hashesAtOnce = config_.hashesAtOnce;
          return l;
      }()) {}

Service::~Service() { stop(); }

std::string Service::url() const {
    std::string host = config_.address.find(':') != std::string::npos ? "[" + config_.address + "]" : config_.address;
    return std::string(config_.tls ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + "/qbwc";
}

void Service::start() {
    if (listener_) return;
    if (!config_.tls && !IsLoopback(config_.address))
        throw std::runtime_error("plain http is allowed only on the loopback address, not on " + config_.address);
    if (config_.userName.empty() || config_.passwordHash.empty())
        throw std::runtime_error("no Web Connector user name and password are set");
    TlsContext tls;
    if (config_.tls) tls = MakeServerTlsContext(config_.certificate);

    auto routes = std::make_unique<HttpRoutes>();
    // A call's body is read by serveCall under its own limits, and the
    // pre-routing handler answers any other body unread: the library's own
    // limit would read a body past it to its end to throw it away.
    routes->set_payload_max_length(std::numeric_limits<std::size_t>::max());
    routes->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(config_.keepAliveTimeout).count());
    routes->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        if (req.method == "POST" && req.path == "/qbwc") return R::Unhandled;
        if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) return R::Unhandled;
        if (req.get_header_value("Content-Length") == "0") return R::Unhandled;
        // A body nobody reads: answered at once and the connection closed.
        res.status = 404;
        res.set_header("Connection", "close");
        Listener::CloseThisConnectionAfterResponse();
        return R::Handled;
    });
    routes->set_expect_100_continue_handler([](const httplib::Request&, httplib::Response&) {
        // Every body is asked for, so that its start shows whose it is and
        // the call is answered as without Expect: a stranger's large body
        // refused after its first bytes, the session's answer too large to
        // keep read and thrown away (the import asks for less), and one
        // past all the service reads refused after its ticket, failing the
        // load with the reason.
        return 100;
    });
    routes->Post("/qbwc", [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) { serveCall(req, res, reader); });
    for (const char* path : {"/qbwc", "/support", "/"})
        routes->Get(path, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kSupportPage, "text/html; charset=utf-8");
        });
    routes->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_header("Connection", "close");
        Listener::CloseThisConnectionAfterResponse();
        res.set_content(soapFault(false, "the service failed on this call"), "text/xml; charset=utf-8");
    });

    ListenerLimits limits;
    limits.headTimeout = config_.headTimeout;
    limits.readTimeout = config_.readTimeout;
    limits.keepAliveTimeout = config_.keepAliveTimeout;
    limits.connectionsPerPeer = config_.connectionsPerPeer;
    limits.connections = config_.maxConnections;
    limits.threads = config_.maxThreads;
    auto listener = std::make_unique<Listener>(*routes, tls, limits);
    listener->bind(config_.address, config_.port);
    port_ = listener->port();
    routes_ = std::move(routes);
    listener_ = std::move(listener);
    {
        // The service listens only while a load waits for it.
        std::lock_guard<std::mutex> lock(m_);
        accepting_ = true;
    }
    listener_->start();
}

void Service::stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
        if (!ticket_.empty()) endSession("Taxloom stopped waiting for the Web Connector.");
    }
    cv_.notify_all();
    logins_.stop();
    if (listener_) listener_->stop();
    listener_.reset();
    routes_.reset();
}

int Service::openConnections() const { return listener_ ? listener_->openConnections() : 0; }

void Service::serveCall(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    const std::string peer = PeerAddress(req.remote_addr);
    const std::uint64_t declared = contentLength(req);
    std::string body;
    std::string sessionTicket;  // the live ticket the body's start showed
    enum class Refused { No, BeforeLogin, TooLarge, BadCall, NotKept } refused = Refused::No;
    std::string why;  // of BadCall and NotKept
    // The session's large call, read as it comes: QuickBooks' answer goes
    // to a temporary file, not into memory.
    std::optional<SoapStream> stream;
    std::uint64_t received = 0;
    // The session's answer too large to keep: read to its end and counted.
    bool discarding = false;
    auto admit = [&] {
        std::string t = peekTicket(body);
        std::lock_guard<std::mutex> lock(m_);
        if (t.empty() || !ownTicket(t, peer)) return false;
        sessionTicket = std::move(t);
        return true;
    };
    auto feed = [&](std::string_view bytes) {
        try {
            stream->feed(bytes);
            return true;
        } catch (const SoapError& e) {
            refused = Refused::BadCall;
            why = e.what();
        } catch (const std::exception& e) {
            refused = Refused::NotKept;
            why = e.what();
        }
        return false;
    };
    const bool whole = reader([&](const char* data, std::size_t size) {
        received += size;
        if (discarding) {
            if (received > config_.maxDiscardBytes) {
                refused = Refused::TooLarge;
                return false;
            }
            return true;
        }
        if (!stream) body.append(data, size);
        if (sessionTicket.empty() && (body.size() > kLoginBodyBytes || body.size() > config_.maxRequestBytes)) {
            if (!admit()) {
                refused = body.size() > kLoginBodyBytes ? Refused::BeforeLogin : Refused::TooLarge;
                return false;
            }
            // The session's own large call: read on without the deadline of
            // a stranger's request.
            Listener::TrustThisConnection();
        }
        if (received > config_.maxRequestBytes || (!sessionTicket.empty() && declared > config_.maxRequestBytes)) {
            // The session's answer, too large to keep: read on to its end
            // without keeping it, so that the session can go on with a
            // smaller request; one past all reason is refused at once.
            if (sessionTicket.empty() || declared > config_.maxDiscardBytes || received > config_.maxDiscardBytes) {
                refused = Refused::TooLarge;
                return false;
            }
            discarding = true;
            std::string().swap(body);
            stream.reset();
            return true;
        }
        if (stream) return feed(std::string_view(data, size));
        if (!sessionTicket.empty()) {
            // From here the call is read as it comes.
            stream.emplace("response", kKeptCallBytes, config_.tempFolder);
            const bool fed = feed(body);
            std::string().swap(body);
            return fed;
        }
        return true;
    });
    auto answer = [&](int status, const std::string& text, bool client) {
        res.status = status;
        res.set_content(soapFault(client, text), "text/xml; charset=utf-8");
    };
    if (refused != Refused::No || !whole) {
        // What was not read is never read: the connection ends after this.
        res.set_header("Connection", "close");
        Listener::CloseThisConnectionAfterResponse();
        if (refused == Refused::BeforeLogin)
            return answer(413, "A call this large is taken only within a Web Connector session.", true);
        if (refused == Refused::TooLarge) {
            refuseCall(sessionTicket, tooLargeMessage(declared, config_.maxRequestBytes));
            return answer(413, tooLargeMessage(declared, config_.maxRequestBytes), true);
        }
        if (refused == Refused::BadCall || refused == Refused::NotKept) {
            // Only the session's own call is read as it comes: the load
            // cannot go on without it.
            const std::string message = (refused == Refused::BadCall ? "The Web Connector's call could not be read: "
                                                                     : "QuickBooks' answer could not be kept: ") +
                                        why;
            refuseCall(sessionTicket, message);
            return answer(500, message, refused == Refused::BadCall);
        }
        return answer(400, "the request body did not arrive whole", true);
    }
    if (discarding) {
        const int percent = answerNotKept(sessionTicket, declared ? declared : received);
        res.status = 200;
        res.set_content(soapIntResult("receiveResponseXML", percent), "text/xml; charset=utf-8");
        return;
    }
    bool faulted = false, fromSession = false;
    std::string out;
    try {
        SoapCall call;
        if (stream) {
            try {
                call = stream->finish();
            } catch (const SoapError& e) {
                refuseCall(sessionTicket, std::string("The Web Connector's call could not be read: ") + e.what());
                throw;
            }
        } else {
            call = parseSoapCall(std::move(body));
        }
        std::string().swap(body);
        out = handle(std::move(call), faulted, peer, &fromSession);
    } catch (const SoapError& e) {
        faulted = true;
        out = soapFault(true, e.what());
    } catch (const std::exception& e) {
        faulted = true;
        out = soapFault(false, e.what());
    }
    if (fromSession) Listener::TrustThisConnection();
    res.status = faulted ? 500 : 200;
    res.set_content(out, "text/xml; charset=utf-8");
}

void Service::refuseCall(const std::string& ticket, const std::string& message) {
    std::lock_guard<std::mutex> lock(m_);
    if (validTicket(ticket)) fail(hr::kUnexpected, message);
}

bool Service::sessionActive() const {
    std::lock_guard<std::mutex> lock(m_);
    return !ticket_.empty();
}

// --- Under the lock ---------------------------------------------------------

bool Service::validTicket(const std::string& ticket) const { return !ticket_.empty() && SameSecret(ticket, ticket_); }

bool Service::ownTicket(const std::string& ticket, const std::string& peer) const {
    return validTicket(ticket) && peer == ticketPeer_;
}

void Service::endSession(const std::string& message) {
    endedTicket_ = ticket_;
    endedMessage_ = message;
    endedClosed_ = false;
    ticket_.clear();
    ticketPeer_.clear();
    running_ = false;
    pending_.reset();
    response_.reset();
    notKept_.reset();
    outstanding_ = false;
}

void Service::fail(std::int32_t code, const std::string& message) {
    if (!failure_) failure_ = Failure{code, message};
    endSession(message);
    cv_.notify_all();
}

void Service::expireIfIdle() {
    if (ticket_.empty() || callsInProgress_ > 0) return;
    if (!running_) {
        // Logged in but never asked for work: the login was lost (its answer
        // never arrived, or the Web Connector gave up), and the load still
        // waits for a session that does.
        if (Clock::now() - lastSeen_ > std::min(config_.loginWait, config_.idleTimeout)) endSession(kStaleTicket);
        return;
    }
    if (Clock::now() - lastSeen_ <= config_.idleTimeout) return;
    fail(hr::kUnexpected, "The Web Connector has been silent for longer than the idle time (" +
                              std::to_string(config_.idleTimeout.count() / 1000) + " seconds); the session ended.");
}

int Service::progress() const { return std::min(99, 100 - 100 / (exchanges_ + 1)); }

// --- The Web Connector's side ----------------------------------------------

std::string Service::handle(const SoapCall& call, bool& faulted, const std::string& peer, bool* fromSession) {
    SoapCall copy = call;
    return handle(std::move(copy), faulted, peer, fromSession);
}

std::string Service::handle(SoapCall&& call, bool& faulted, const std::string& peer, bool* fromSession) {
    faulted = false;
    const std::string& op = call.operation;
    if (op == "serverVersion") return soapStringResult(op, config_.serverVersion);
    // "": this version of the Web Connector is welcome.
    if (op == "clientVersion") return soapStringResult(op, "");
    if (op == "authenticate") {
        auto answer = authenticate(call.param("strUserName"), call.param("strPassword"), peer);
        if (fromSession && answer.at(1).empty()) *fromSession = true;
        return soapStringArrayResult(op, answer);
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        // The session's ticket from another address than the one that
        // logged in is no ticket there: the call is answered as a stale
        // ticket is.
        if (validTicket(call.param("ticket")) && peer != ticketPeer_) call.params["ticket"].clear();
        if (fromSession) *fromSession = validTicket(call.param("ticket"));
    }
    struct InCall {
        Service& s;
        explicit InCall(Service& svc) : s(svc) {
            std::lock_guard<std::mutex> lock(s.m_);
            ++s.callsInProgress_;
        }
        ~InCall() {
            std::lock_guard<std::mutex> lock(s.m_);
            --s.callsInProgress_;
            s.lastSeen_ = Clock::now();
        }
    };
    if (op == "sendRequestXML") {
        InCall in(*this);
        return soapStringResult(op, sendRequestXML(call));
    }
    if (op == "receiveResponseXML") {
        InCall in(*this);
        qbfc::ResponseDocument response;
        if (call.spooled) response = qbfc::ResponseDocument(std::shared_ptr<const qbfc::TempFile>(call.spooled));
        else if (auto it = call.params.find("response"); it != call.params.end())
            response = qbfc::ResponseDocument(std::move(it->second));
        return soapIntResult(op, receiveResponseXML(call, std::move(response)));
    }
    if (op == "connectionError") return soapStringResult(op, connectionError(call));
    if (op == "getLastError") return soapStringResult(op, getLastError(call));
    if (op == "closeConnection") return soapStringResult(op, closeConnection(call));
    faulted = true;
    return soapFault(true, "the Web Connector service has no call \"" + op + "\"");
}

std::vector<std::string> Service::authenticate(const std::string& user, const std::string& password,
                                               const std::string& peer) {
    // Locked out: refused without a check (a login that finds its peer's
    // tries all under way waits for their outcome).
    if (!logins_.begin(peer)) return {RandomTicket(), "nvu"};
    bool right = false;
    try {
        auto turn = logins_.hashTurn();
        if (!turn) {
            // The service stops, or the hashes are far behind: the login is
            // neither right nor counted wrong.
            logins_.release(peer);
            return {RandomTicket(), "busy"};
        }
        // Both are checked whatever the first gives, so the time taken
        // tells nothing about which was wrong.
        bool userOk = SameSecret(user, config_.userName);
        bool passwordOk = VerifyPassword(password, config_.passwordHash);
        right = userOk && passwordOk;
    } catch (...) {
        logins_.end(peer, false);
        throw;
    }
    if (!right) {
        // A wrong guess is answered late, its check still counted as under
        // way, so that guesses in parallel gain nothing.
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait_for(lock, config_.wrongLoginDelay, [this] { return stopping_; });
        }
        logins_.end(peer, false);
        return {RandomTicket(), "nvu"};
    }
    logins_.end(peer, true);
    std::lock_guard<std::mutex> lock(m_);
    expireIfIdle();
    if (!ticket_.empty()) return {RandomTicket(), "busy"};
    if (!accepting_ || stopping_ || failure_ || finished_) return {RandomTicket(), "none"};
    ticket_ = RandomTicket();
    ticketPeer_ = peer;
    running_ = false;
    lastSeen_ = Clock::now();
    // A ticket whose answer never reached the Web Connector is no session:
    // it ends at once, and the next login is taken.
    Listener::AfterResponse([this, ticket = ticket_](bool written) {
        if (written) return;
        std::lock_guard<std::mutex> lock(m_);
        if (validTicket(ticket) && !running_) endSession(kStaleTicket);
    });
    // "": the company file open in QuickBooks.
    return {ticket_, ""};
}

std::string Service::sendRequestXML(const SoapCall& call) {
    std::unique_lock<std::mutex> lock(m_);
    expireIfIdle();
    const std::string& ticket = call.param("ticket");
    if (!validTicket(ticket)) return {};
    lastSeen_ = Clock::now();
    if (!running_) {
        running_ = true;
        companyFile_ = call.param("strCompanyFileName");
        cv_.notify_all();
    }
    if (outstanding_) {
        fail(hr::kUnexpected, "The Web Connector asked for a new request before it answered the last one.");
        return {};
    }
    const auto deadline = Clock::now() + config_.pollWait;
    cv_.wait_until(lock, deadline,
                   [&] { return pending_ || finished_ || failure_ || stopping_ || !validTicket(ticket); });
    if (!validTicket(ticket)) return {};
    if (pending_) {
        std::string request = std::move(*pending_);
        pending_.reset();
        outstanding_ = true;
        ++exchanges_;
        return request;
    }
    // The import ended after the Web Connector was told to go on: the empty
    // request makes it ask for the reason and close.
    if (finished_) {
        lastError_ = "Taxloom has all the data it asked for.";
        return {};
    }
    // Nothing yet: the Web Connector pauses and asks again.
    lastError_ = kNoOp;
    return {};
}

int Service::receiveResponseXML(const SoapCall& call, qbfc::ResponseDocument&& response) {
    std::unique_lock<std::mutex> lock(m_);
    expireIfIdle();
    const std::string& ticket = call.param("ticket");
    if (!validTicket(ticket)) return -1;
    lastSeen_ = Clock::now();
    const std::string& hresult = call.param("hresult");
    if (!hresult.empty()) {
        std::string message = call.param("message");
        fail(ParseHresult(hresult), "QuickBooks could not answer the request (" + hresult + ")" +
                                        (message.empty() ? std::string() : ": " + message));
        return -1;
    }
    if (!outstanding_) {
        fail(hr::kUnexpected, "The Web Connector sent a response to no request.");
        return -1;
    }
    outstanding_ = false;
    response_ = std::move(response);
    cv_.notify_all();
    return awaitDecision(lock, ticket);
}

int Service::answerNotKept(const std::string& ticket, std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(m_);
    expireIfIdle();
    if (!validTicket(ticket)) return -1;
    lastSeen_ = Clock::now();
    if (!outstanding_) {
        fail(hr::kUnexpected, "The Web Connector sent a response to no request.");
        return -1;
    }
    outstanding_ = false;
    notKept_ = bytes;
    cv_.notify_all();
    return awaitDecision(lock, ticket);
}

int Service::awaitDecision(std::unique_lock<std::mutex>& lock, const std::string& ticket) {
    // The import reads the response and has its next request ready or ends.
    const auto deadline = Clock::now() + config_.decisionWait;
    cv_.wait_until(lock, deadline,
                   [&] { return pending_ || finished_ || failure_ || stopping_ || !validTicket(ticket); });
    if (!validTicket(ticket)) return -1;
    if (finished_ && !pending_) return 100;
    return progress();
}

std::string Service::connectionError(const SoapCall& call) {
    std::lock_guard<std::mutex> lock(m_);
    if (validTicket(call.param("ticket"))) {
        const std::string& message = call.param("message");
        fail(ParseHresult(call.param("hresult")), "The Web Connector could not reach QuickBooks (" +
                                                      call.param("hresult") + ")" +
                                                      (message.empty() ? std::string() : ": " + message));
    }
    // "done": no other company file is to be tried.
    return "done";
}

std::string Service::getLastError(const SoapCall& call) {
    std::lock_guard<std::mutex> lock(m_);
    const std::string& ticket = call.param("ticket");
    if (validTicket(ticket)) {
        std::string e = lastError_.empty() ? std::string(kNoOp) : lastError_;
        lastError_.clear();
        return e;
    }
    if (!endedTicket_.empty() && SameSecret(ticket, endedTicket_)) return endedMessage_;
    return kStaleTicket;
}

std::string Service::closeConnection(const SoapCall& call) {
    std::lock_guard<std::mutex> lock(m_);
    if (!validTicket(call.param("ticket"))) {
        if (!endedTicket_.empty() && SameSecret(call.param("ticket"), endedTicket_)) {
            endedClosed_ = true;
            cv_.notify_all();
        }
        return "The session had already ended.";
    }
    closed_ = true;
    if (!finished_) {
        fail(hr::kUnexpected, "The Web Connector closed the session before the load was complete.");
        endedClosed_ = true;
        return "The session ended before Taxloom had all the data; nothing was loaded.";
    }
    endSession("The session is closed.");
    endedClosed_ = true;
    cv_.notify_all();
    return "Taxloom has the data it asked for.";
}

// --- The import's side --------------------------------------------------------

void Service::throwFailure() {
    Failure f = failure_ ? *failure_ : Failure{hr::kUnexpected, "The Web Connector service stopped."};
    throw QBError(f.code, f.message);
}

void Service::idleWait(std::unique_lock<std::mutex>& lock, const IdleFn& idle) {
    cv_.wait_for(lock, kSlice);
    if (!idle) return;
    lock.unlock();
    bool go = idle();
    lock.lock();
    if (!go) {
        fail(hr::kUnexpected, "The load was cancelled.");
        throwFailure();
    }
}

std::string Service::waitForConnector(const IdleFn& idle, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        expireIfIdle();
        if (failure_ || stopping_) throwFailure();
        if (running_ && !ticket_.empty()) return companyFile_;
        if (timeout.count() > 0 && Clock::now() >= deadline) {
            fail(hr::kUnexpected,
                 "No Web Connector called within " + std::to_string(timeout.count() / 1000) + " seconds.");
            throwFailure();
        }
        idleWait(lock, idle);
    }
}

std::string Service::exchange(const std::string& requestXml, const IdleFn& idle) {
    send(requestXml);
    return receive(idle);
}

std::string Service::receive(const IdleFn& idle) { return receiveDocument(idle).wholeText(); }

void Service::send(const std::string& requestXml) {
    std::unique_lock<std::mutex> lock(m_);
    if (failure_ || stopping_ || ticket_.empty()) throwFailure();
    pending_ = requestXml;
    response_.reset();
    notKept_.reset();
    cv_.notify_all();
}

qbfc::ResponseDocument Service::receiveDocument(const IdleFn& idle) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        expireIfIdle();
        if (response_) {
            qbfc::ResponseDocument r = std::move(*response_);
            response_.reset();
            return r;
        }
        if (notKept_) {
            const std::uint64_t bytes = *notKept_;
            notKept_.reset();
            throw qbfc::AnswerTooLarge(tooLargeMessage(bytes, config_.maxRequestBytes), bytes);
        }
        if (failure_ || stopping_ || ticket_.empty()) throwFailure();
        idleWait(lock, idle);
    }
}

void Service::finish() {
    std::lock_guard<std::mutex> lock(m_);
    finished_ = true;
    accepting_ = false;
    cv_.notify_all();
}

void Service::abandon(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_);
    accepting_ = false;
    if (!ticket_.empty()) fail(hr::kUnexpected, reason);
}

void Service::waitWhile(const IdleFn& idle, std::chrono::milliseconds wait, const std::function<bool()>& waiting) {
    std::unique_lock<std::mutex> lock(m_);
    const auto deadline = Clock::now() + wait;
    while (waiting() && !stopping_ && Clock::now() < deadline) {
        cv_.wait_for(lock, kSlice);
        if (idle) {
            lock.unlock();
            bool go = idle();
            lock.lock();
            if (!go) break;
        }
    }
}

void Service::waitForClose(const IdleFn& idle, std::chrono::milliseconds wait) {
    waitWhile(idle, wait, [this] { return !closed_ && !ticket_.empty(); });
}

void Service::waitForEndedClose(const IdleFn& idle, std::chrono::milliseconds wait) {
    waitWhile(idle, wait, [this] { return !endedTicket_.empty() && !endedClosed_; });
}

}  // namespace taxloom::qbwc
