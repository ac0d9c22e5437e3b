#pragma once
// The SOAP service the Web Connector calls, and the hand-over between its
// threads and the import.
//
// The service listens (HTTPS, or plain HTTP on the loopback address only)
// in threads of its own; the import runs on the program's one GUI thread
// and talks to it only through the methods under "the import's side",
// which block until the Web Connector has done its part. All state shared
// between the two sides sits behind one mutex.
//
// One session at a time: a second Web Connector that logs in while a
// session runs is told "busy"; one that logs in while no load waits is
// told "none". A ticket is 128 random bits, good for one session from the
// address that logged in, and ends with closeConnection, an error, a cancel
// or the idle time. A login whose answer could not be written ends at once,
// and one that asks for no work within `loginWait` ends then, so that a
// lost login never keeps the next one "busy". Nothing of a session
// outlives the service object.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/qbfc/ResponseDocument.h"
#include "platform/qbwc/Certificate.h"
#include "platform/qbwc/LoginGuard.h"

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace taxloom::qbwc {

struct SoapCall;
class HttpRoutes;
class Listener;

// A body is read past this only once it shows the session's ticket
// (authenticate and the version calls are far smaller).
inline constexpr std::size_t kLoginBodyBytes = 64 * 1024;
// A session's larger call is read as it comes (SoapStream.h): QuickBooks'
// answer into a temporary file, and at most this much of the rest kept.
inline constexpr std::size_t kKeptCallBytes = 4u << 20;

struct ServiceConfig {
    std::string address = "127.0.0.1";
    int port = 0;  // 0: any free port (tests)
    bool tls = true;
    CertificateFiles certificate;  // used with tls
    std::string userName;
    std::string passwordHash;  // HashPassword's record
    // A session in which the Web Connector has been silent this long ends.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(900);
    // A Web Connector that logged in and has not asked for work this long
    // has lost its login: the session ends and the next login is taken.
    std::chrono::milliseconds loginWait = std::chrono::seconds(60);
    // How long one call of the Web Connector is held while the import gets
    // its next request ready, before it is told to call again.
    std::chrono::milliseconds pollWait = std::chrono::seconds(30);
    // How long the call that brings a response is held while the import
    // reads it and decides: a next request, or the end (100 %). Past it the
    // Web Connector is told to go on and asks again.
    std::chrono::milliseconds decisionWait = std::chrono::seconds(80);
    // The largest call body taken, and only from the session: before a
    // body shows the session's ticket no more than kLoginBodyBytes of it is
    // read.
    std::size_t maxRequestBytes = std::size_t(256) << 20;
    // An answer of the session larger than maxRequestBytes is read on to its
    // end without being kept, up to this, so that the session goes on and
    // the import can ask for less (exchange throws qbfc::AnswerTooLarge);
    // past this the call is refused and the load fails.
    std::uint64_t maxDiscardBytes = std::uint64_t(4) << 30;
    // A connection brings its TLS handshake, request line and headers (and
    // a body that is not the session's) within this, whole.
    std::chrono::milliseconds headTimeout = std::chrono::seconds(15);
    // The longest silence within the session's body, and between its calls.
    std::chrono::milliseconds readTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds keepAliveTimeout = std::chrono::seconds(30);
    // Connections of one peer address, and of all peers; past either a
    // stranger's connection that waits for its peer is closed to make room
    // (ListenerLimits). A connection counts until its thread has ended;
    // past `maxThreads` of them (and twice connectionsPerPeer of one peer)
    // a new connection is refused at once.
    int connectionsPerPeer = 4;
    int maxConnections = 64;
    int maxThreads = 128;
    // Guessing the password (LoginGuard.h): a wrong login is answered after
    // `wrongLoginDelay`; five in a row from one peer address and no login of
    // that address is checked for `loginLockout`, twice as long each time
    // again, up to `maxLoginLockout`. Other addresses log in as before.
    std::chrono::milliseconds wrongLoginDelay = std::chrono::seconds(1);
    std::chrono::milliseconds loginLockout = std::chrono::seconds(30);
    std::chrono::milliseconds maxLoginLockout = std::chrono::minutes(15);
    // Password hashes of all peers together run this many at a time, in
    // the order the logins came.
    int hashesAtOnce = 2;
    std::string serverVersion = "Taxloom 25";
    // Where QuickBooks' large answers are read into (qbfc::TempFile; empty:
    // qbfc::TempFolder()).
    std::filesystem::path tempFolder;
};

// Lets the window's pending events run while the import waits; false when
// the user cancelled.
using IdleFn = std::function<bool()>;

class Service {
public:
    explicit Service(ServiceConfig config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds the address and starts listening. Throws std::runtime_error
    // (plain http on a network address, a bad certificate, an address that
    // cannot be bound).
    void start();
    // Stops listening and wakes every waiting call; idempotent.
    void stop();
    int port() const { return port_; }
    // "https://127.0.0.1:8443/qbwc".
    std::string url() const;

    // --- The import's side (one thread). Each wait calls `idle` every few
    // tens of milliseconds. A failure (the Web Connector's error, a cancel,
    // the idle time, a client that went away) throws qbfc::QBError: with
    // the Web Connector's result code when it sent one.

    // Waits until a Web Connector has logged in and
    // asked for its first request; returns the company file it names ("":
    // the one open in QuickBooks). A timeout of zero waits for ever.
    std::string waitForConnector(const IdleFn& idle, std::chrono::milliseconds timeout);
    // Hands a qbXML request to the Web Connector and waits for QuickBooks'
    // response document. An answer larger than maxRequestBytes throws
    // qbfc::AnswerTooLarge with the session still live: the next exchange
    // can ask for less, or abandon() end it.
    std::string exchange(const std::string& requestXml, const IdleFn& idle);
    // exchange in two halves: the request handed over without waiting (the
    // Web Connector fetches it while the import reads the last answer), then
    // its answer awaited.
    void send(const std::string& requestXml);
    std::string receive(const IdleFn& idle);
    // The answer as it came: a large one stays in its temporary file.
    qbfc::ResponseDocument receiveDocument(const IdleFn& idle);
    // The import needs nothing more: the Web Connector is told 100 %.
    void finish();
    // Ends the session with `reason` (the import stopped): the Web
    // Connector's next call learns it.
    void abandon(const std::string& reason);
    // After finish(): waits up to `wait` for the Web Connector to close the
    // session, so that it hears the end before the service stops.
    void waitForClose(const IdleFn& idle, std::chrono::milliseconds wait);
    // After a session ended on a failure: waits up to `wait` for the Web
    // Connector to close that ended session, so that its getLastError can
    // still tell its user why before the service stops.
    void waitForEndedClose(const IdleFn& idle, std::chrono::milliseconds wait);

    // Whether a ticket is live (tests).
    bool sessionActive() const;

    // Connections open now (tests).
    int openConnections() const;

    // One SOAP call as the HTTP layer hands it over (public for the fuzz
    // target and the tests of the contract): the response body, or a SOAP
    // fault when `faulted` is set. `peer` is the caller's address, for the
    // count of wrong logins; `fromSession`, when given, is set when the call
    // carried the live session's ticket or opened the session.
    std::string handle(const SoapCall& call, bool& faulted, const std::string& peer = {}, bool* fromSession = nullptr);
    // The same, a large answer's text moved out of `call`, not copied.
    std::string handle(SoapCall&& call, bool& faulted, const std::string& peer = {}, bool* fromSession = nullptr);

private:
    using Clock = std::chrono::steady_clock;
    struct Failure {
        std::int32_t code;
        std::string message;
    };

    std::vector<std::string> authenticate(const std::string& user, const std::string& password,
                                          const std::string& peer);
    // The POST of a call: its body read as the rules above allow, then
    // handled.
    void serveCall(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    // The session's call was refused (for its size, or its answer could
    // not be kept): the load fails with the reason, which getLastError
    // tells too.
    void refuseCall(const std::string& ticket, const std::string& message);
    std::string sendRequestXML(const SoapCall& call);
    // `response`: QuickBooks' answer, taken.
    int receiveResponseXML(const SoapCall& call, qbfc::ResponseDocument&& response);
    // The session's answer, larger than the service keeps, was read and
    // thrown away (`bytes` long): the import is told, and the Web Connector
    // answered as receiveResponseXML would be.
    int answerNotKept(const std::string& ticket, std::uint64_t bytes);
    // After an answer was taken (under the lock): waits while the import
    // decides; the percentage receiveResponseXML returns.
    int awaitDecision(std::unique_lock<std::mutex>& lock, const std::string& ticket);
    std::string connectionError(const SoapCall& call);
    std::string getLastError(const SoapCall& call);
    std::string closeConnection(const SoapCall& call);

    // Under the lock.
    bool validTicket(const std::string& ticket) const;
    // The live ticket, from the address that logged in with it.
    bool ownTicket(const std::string& ticket, const std::string& peer) const;
    void expireIfIdle();
    void fail(std::int32_t code, const std::string& message);
    void endSession(const std::string& message);
    [[noreturn]] void throwFailure();
    // Waits on the condition for at most `slice`, then lets the window's
    // events run outside the lock; throws on cancel.
    void idleWait(std::unique_lock<std::mutex>& lock, const IdleFn& idle);
    int progress() const;

    const ServiceConfig config_;
    std::unique_ptr<HttpRoutes> routes_;
    std::unique_ptr<Listener> listener_;
    int port_ = 0;
    LoginGuard logins_;

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool accepting_ = false;  // a load waits for a session
    std::string ticket_;      // "" when no session
    std::string ticketPeer_;  // the address that logged in
    bool running_ = false;    // the Web Connector has asked for a request
    Clock::time_point lastSeen_;
    int callsInProgress_ = 0;
    std::string companyFile_;
    std::optional<std::string> pending_;              // a request not yet fetched
    bool outstanding_ = false;                        // a request at QuickBooks
    std::optional<qbfc::ResponseDocument> response_;  // QuickBooks' answer, not yet taken
    std::optional<std::uint64_t> notKept_;            // the size of an answer too large to keep
    bool finished_ = false;                           // the import needs nothing more
    bool closed_ = false;                             // the Web Connector closed the session
    int exchanges_ = 0;
    std::optional<Failure> failure_;
    std::string lastError_;  // what getLastError tells about this session
    // What getLastError tells a ticket of a session that has ended.
    // Waits, with `m_` held between checks, while `waiting` holds, up to
    // `wait`, the service stops or `idle` says no.
    void waitWhile(const IdleFn& idle, std::chrono::milliseconds wait, const std::function<bool()>& waiting);

    std::string endedTicket_, endedMessage_;
    bool endedClosed_ = false;  // the Web Connector has closed the ended session
};

// The Web Connector's result code text ("0x80040408", "-2147220472") as a
// number; a code that does not read as one is an unexpected failure.
std::int32_t ParseHresult(const std::string& text);

}  // namespace taxloom::qbwc
