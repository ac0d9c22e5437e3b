#pragma once
// The service's own accept layer: it binds the port (one listener per port:
// no SO_REUSEPORT, a port in use is refused naming it), accepts each
// connection into a thread of its own, does TLS with OpenSSL, and hands
// each request to cpp-httplib's request parser and routes (`HttpRoutes`).
//
// It exists because the web library alone runs a fixed pool of threads and
// times out each read, not a whole request: a few strangers sending nothing,
// or a header a byte at a time, would hold every thread and keep the Web
// Connector out. Here:
//   - the TLS handshake, the request line and the headers of a request must
//     arrive whole within `headTimeout` (and a stranger's small body too: a
//     request is freed of that deadline only when its handler trusts it);
//   - a peer address holds at most `connectionsPerPeer` connections and all
//     peers together at most `connections`: past either, a connection that
//     waits for its peer (its handshake, a request or a body) is closed to
//     make room: the peer's own oldest, or else the oldest of the address
//     that holds the most. A connection inside a call (its request being
//     answered) is never closed, nor an address's only connection unless
//     every address holds just one and it has been open a second, or the
//     newcomer comes from an address whose calls were trusted before (the
//     Web Connector opens a connection for each call); so a
//     stranger's connections never keep the session's calls waiting, nor
//     close the Web Connector's login;
//   - a connection counts until its thread has ended: past `threads` of
//     them (and twice connectionsPerPeer of one peer) a new connection is
//     refused at once, so a flood of closed connections whose calls still
//     run costs a bounded number of threads and descriptors;
//   - a connection that carried the session's calls (the handler calls
//     TrustThisConnection) is never closed to make room, waits
//     `keepAliveTimeout` between its requests and `readTimeout` for silence
//     within a body.
//
// It calls cpp-httplib's `Server::process_request`, which the library keeps
// protected, as 0.11.4 declares it: the build checks that version (see
// CMakeLists.txt) and names it when another is found.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "platform/qbwc/TlsContext.h"

namespace taxloom::qbwc {

struct ListenerLimits {
    std::chrono::milliseconds headTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds readTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds keepAliveTimeout = std::chrono::seconds(30);
    int connectionsPerPeer = 4;
    int connections = 64;
    // Threads of connections, ended or not (0: twice `connections`).
    int threads = 0;
    // The request line and headers of one request, at most.
    std::size_t maxHeadBytes = 32 * 1024;
};

// cpp-httplib's routes and handlers, served by the Listener instead of the
// library's own listening loop.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "the Web Connector's listener calls cpp-httplib 0.11.4's Server::process_request");
class HttpRoutes : public httplib::Server {
public:
    using httplib::Server::process_request;
};

class Listener {
public:
    // `tls` empty: plain http.
    Listener(HttpRoutes& routes, TlsContext tls, ListenerLimits limits);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens on `address`:`port` (0: any free port). Throws
    // std::runtime_error naming the address and port when it cannot.
    void bind(const std::string& address, int port);
    int port() const { return port_; }
    // Accepts connections on a thread of its own until stop().
    void start();
    // Closes the port and every connection and waits for their threads;
    // idempotent. Handlers that wait must be woken by their owner first.
    void stop();

    // Connections open now (tests).
    int openConnections() const;

    // In a handler, on the connection's own thread: the request comes from
    // the session (its ticket is valid, or it logged in); its body may take
    // as long as its reads keep coming, and the connection is never closed
    // to make room.
    static void TrustThisConnection();
    // In a handler: the connection closes once the response is written (a
    // body refused part-way is not read to its end).
    static void CloseThisConnectionAfterResponse();
    // In a handler: `then` is called on this thread once the response has
    // been written, or could not be (false). Without a connection (a call
    // handled outside the listener) it is never called.
    static void AfterResponse(std::function<void(bool written)> then);

private:
    struct Connection;
    class Stream;
    void acceptLoop();
    void admit(int fd, const std::string& peer, int peerPort);
    void serve(const std::shared_ptr<Connection>& c);
    void reap();

    HttpRoutes& routes_;
    const TlsContext tls_;
    const ListenerLimits limits_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex m_;
    std::list<std::shared_ptr<Connection>> connections_;
    // The addresses of connections whose calls were trusted: the Web
    // Connector's. A few at most: only a handler's trust adds one.
    std::set<std::string> trustedPeers_;
};

// "1.2.3.4" for "::ffff:1.2.3.4": the peer as one address whichever way it
// came.
std::string PeerAddress(const std::string& address);

}  // namespace taxloom::qbwc
