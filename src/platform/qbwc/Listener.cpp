#include "platform/qbwc/Listener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace taxloom::qbwc {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` has `events` or `until` passes; false on the deadline.
// A socket shut down by stop() or to make room wakes at once and its next
// read or write fails.
bool waitFor(int fd, short events, Clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 1000)));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

std::string numericHost(const sockaddr* addr, socklen_t len, int& port) {
    char host[NI_MAXHOST] = {}, serv[NI_MAXSERV] = {};
    if (::getnameinfo(addr, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return {};
    port = std::atoi(serv);
    return host;
}

}  // namespace

std::string PeerAddress(const std::string& address) {
    constexpr std::string_view mapped = "::ffff:";
    if (address.size() > mapped.size() && address.compare(0, mapped.size(), mapped) == 0 &&
        address.find('.') != std::string::npos)
        return address.substr(mapped.size());
    return address;
}

struct Listener::Connection {
    int fd = -1;  // closed and set to -1 under the listener's lock
    std::string peer;
    int peerPort = 0;
    Listener* listener = nullptr;
    Clock::time_point accepted = Clock::now();
    std::atomic<bool> trusted{false};
    std::atomic<bool> evicted{false};  // shut down to make room, or stopping
    std::atomic<bool> done{false};
    std::atomic<bool> busy{false};  // a request's head is read and its answer not yet written
    // The thread waits for the peer (its handshake, a request, a body, room
    // to write): only then may the connection be closed to make room.
    std::atomic<bool> waiting{true};
    bool closeAfter = false;
    std::function<void(bool)> afterResponse;  // the handler's, on this thread
    std::thread thread;
};

namespace {
// Marks a connection as waiting for its peer while it lives.
class WaitingOnPeer {
public:
    explicit WaitingOnPeer(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~WaitingOnPeer() { flag_ = false; }
    WaitingOnPeer(const WaitingOnPeer&) = delete;
    WaitingOnPeer& operator=(const WaitingOnPeer&) = delete;

private:
    std::atomic<bool>& flag_;
};
}  // namespace

namespace {
// The connection whose request this thread serves.
thread_local void* tCurrent = nullptr;
}  // namespace

// One connection as cpp-httplib reads and writes it, with the deadlines of
// the layer: a request's head (and an untrusted body) within its deadline,
// any other read within the quiet time, no more head than the limit.
class Listener::Stream : public httplib::Stream {
public:
    Stream(Connection& c, SSL* ssl, const ListenerLimits& limits) : c_(c), ssl_(ssl), limits_(limits) {}

    bool is_readable() const override {
        if (begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
        pollfd p{c_.fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    bool is_writable() const override {
        pollfd p{c_.fd, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
    }

    ssize_t read(char* ptr, size_t size) override {
        if (head_ && headBytes_ >= limits_.maxHeadBytes) return -1;
        if (begin_ == end_) {
            ssize_t n = fill();
            if (n <= 0) return n;
        }
        std::size_t n = std::min(size, end_ - begin_);
        if (head_) {
            n = std::min(n, limits_.maxHeadBytes - headBytes_);
            headBytes_ += n;
        }
        std::memcpy(ptr, buf_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        const auto until = Clock::now() + limits_.readTimeout;
        std::size_t done = 0;
        while (done < size) {
            if (c_.evicted) {
                writeFailed_ = true;
                return -1;
            }
            if (ssl_) {
                ERR_clear_error();
                int r = SSL_write(ssl_, ptr + done, static_cast<int>(std::min<std::size_t>(size - done, INT_MAX)));
                if (r > 0) {
                    done += static_cast<std::size_t>(r);
                    continue;
                }
                int e = SSL_get_error(ssl_, r);
                if (e == SSL_ERROR_WANT_WRITE && waitForPeer(POLLOUT, until)) continue;
                if (e == SSL_ERROR_WANT_READ && waitForPeer(POLLIN, until)) continue;
                writeFailed_ = true;
                return -1;
            }
            ssize_t n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitForPeer(POLLOUT, until)) continue;
            writeFailed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.peer;
        port = c_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        port = 0;
        ip.clear();
        if (::getsockname(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            ip = PeerAddress(numericHost(reinterpret_cast<sockaddr*>(&addr), len, port));
    }
    socket_t socket() const override { return c_.fd; }

    // A new request starts: its head must be read by `deadline`.
    void beginRequest(Clock::time_point deadline) {
        head_ = true;
        headBytes_ = 0;
        deadline_ = deadline;
        writeFailed_ = false;
    }
    // Whether a write of this request's answer failed.
    bool writeFailed() const { return writeFailed_; }
    void endHead() { head_ = false; }
    bool inHead() const { return head_; }
    // Waits up to `wait` for the first byte of a next request.
    bool waitForRequest(std::chrono::milliseconds wait) {
        if (begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
        return waitForPeer(POLLIN, Clock::now() + wait);
    }

private:
    bool waitForPeer(short events, Clock::time_point until) {
        WaitingOnPeer w(c_.waiting);
        return waitFor(c_.fd, events, until);
    }

    // When the read under way gives up: the quiet time, and for a head or
    // a body not trusted, the request's own deadline.
    Clock::time_point readDeadline() const {
        const auto quiet = Clock::now() + limits_.readTimeout;
        return head_ || !c_.trusted ? std::min(deadline_, quiet) : quiet;
    }

    ssize_t fill() {
        begin_ = end_ = 0;
        const auto until = readDeadline();
        for (;;) {
            if (c_.evicted) return -1;
            if (ssl_) {
                ERR_clear_error();
                int r = SSL_read(ssl_, buf_, sizeof buf_);
                if (r > 0) {
                    end_ = static_cast<std::size_t>(r);
                    return r;
                }
                int e = SSL_get_error(ssl_, r);
                if (e == SSL_ERROR_ZERO_RETURN) return 0;
                if (e == SSL_ERROR_WANT_READ && waitForPeer(POLLIN, until)) continue;
                if (e == SSL_ERROR_WANT_WRITE && waitForPeer(POLLOUT, until)) continue;
                return -1;
            }
            ssize_t n = ::recv(c_.fd, buf_, sizeof buf_, 0);
            if (n > 0) {
                end_ = static_cast<std::size_t>(n);
                return n;
            }
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitForPeer(POLLIN, until)) continue;
            return -1;
        }
    }

    Connection& c_;
    SSL* ssl_;
    const ListenerLimits& limits_;
    bool head_ = true;
    std::size_t headBytes_ = 0;
    Clock::time_point deadline_{};
    char buf_[16384];
    std::size_t begin_ = 0, end_ = 0;
    bool writeFailed_ = false;
};

Listener::Listener(HttpRoutes& routes, TlsContext tls, ListenerLimits limits)
    : routes_(routes), tls_(std::move(tls)), limits_(limits) {}

Listener::~Listener() {
    stop();
    for (int fd : {listenFd_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void Listener::bind(const std::string& address, int port) {
    if (listenFd_ >= 0) throw std::runtime_error("the service already listens");
    const std::string where = address + " port " + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int e =
            ::getaddrinfo(address.empty() ? nullptr : address.c_str(), std::to_string(port).c_str(), &hints, &found);
        e != 0 || !found)
        throw std::runtime_error("the address " + address + " cannot be used: " + ::gai_strerror(e));
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(found, ::freeaddrinfo);
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("no socket for " + where + ": " + std::strerror(errno));
    // SO_REUSEADDR lets the service start again at once after it stopped;
    // on Linux it never lets a second listener onto a port in use. No
    // SO_REUSEPORT: that would share the port, and the calls, with another.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EADDRINUSE)
            throw std::runtime_error("the port " + std::to_string(port) + " on " + address +
                                     " is in use by another program (or another Taxloom); close it or choose "
                                     "another port in the Web Connector settings");
        throw std::runtime_error("the address " + where + " cannot be used: " + std::strerror(e));
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    numericHost(reinterpret_cast<sockaddr*>(&bound), len, port_);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("the service cannot start: ") + std::strerror(errno));
    }
    listenFd_ = fd;
}

void Listener::start() {
    if (listenFd_ < 0) throw std::runtime_error("the service is not bound to a port");
    if (acceptor_.joinable()) return;
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void Listener::stop() {
    stopping_ = true;
    if (wake_[1] >= 0) {
        char b = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    // A request under way (its handler woken by its owner) gets a moment to
    // write its answer, so that the Web Connector hears how the session
    // ended; every other connection goes at once.
    const auto grace = Clock::now() + std::chrono::seconds(2);
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        bool waiting = false;
        for (auto& c : connections_) {
            if (c->done) continue;
            if (c->busy && Clock::now() < grace) {
                waiting = true;
                continue;
            }
            c->evicted = true;
            if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
        }
        if (!waiting) break;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
    }
    std::list<std::shared_ptr<Connection>> all;
    all.swap(connections_);
    lock.unlock();
    for (auto& c : all)
        if (c->thread.joinable()) c->thread.join();
}

int Listener::openConnections() const {
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<int>(
        std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->done && !c->evicted; }));
}

void Listener::TrustThisConnection() {
    if (!tCurrent) return;
    auto* c = static_cast<Connection*>(tCurrent);
    c->trusted = true;
    if (c->listener) {
        std::lock_guard<std::mutex> lock(c->listener->m_);
        c->listener->trustedPeers_.insert(c->peer);
    }
}

void Listener::CloseThisConnectionAfterResponse() {
    if (tCurrent) static_cast<Connection*>(tCurrent)->closeAfter = true;
}

void Listener::AfterResponse(std::function<void(bool written)> then) {
    if (tCurrent) static_cast<Connection*>(tCurrent)->afterResponse = std::move(then);
}

void Listener::acceptLoop() {
    while (!stopping_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = ::poll(p, 2, 1000);
        reap();
        if (stopping_) break;
        if (r <= 0 || !(p[0].revents & POLLIN)) continue;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: give the connections a moment to end.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        int peerPort = 0;
        std::string peer = PeerAddress(numericHost(reinterpret_cast<sockaddr*>(&addr), len, peerPort));
        admit(fd, peer, peerPort);
    }
}

void Listener::admit(int fd, const std::string& peer, int peerPort) {
    int one = 1;
    // Small SOAP answers go out at once, not after the peer's delayed ack.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    c->peer = peer;
    c->peerPort = peerPort;
    c->listener = this;

    std::lock_guard<std::mutex> lock(m_);
    const int threadBudget = limits_.threads > 0 ? limits_.threads : 2 * limits_.connections;
    // Threads still running count, whether or not their connection was
    // closed; live connections are those not closed.
    int threads = 0, peerThreads = 0, live = 0;
    std::map<std::string, int> livePerPeer;
    for (const auto& x : connections_) {
        if (x->done) continue;
        ++threads;
        if (x->peer == peer) ++peerThreads;
        if (!x->evicted) ++live, ++livePerPeer[x->peer];
    }
    if (threads >= threadBudget || peerThreads >= 2 * limits_.connectionsPerPeer) {
        ::close(fd);
        return;
    }
    auto closable = [](const std::shared_ptr<Connection>& x) {
        return !x->done && !x->evicted && !x->trusted && x->waiting;
    };
    // The list is in the order of acceptance: the first match is the oldest.
    auto oldestOf = [&](const std::string& of) -> Connection* {
        for (auto& x : connections_)
            if (closable(x) && x->peer == of) return x.get();
        return nullptr;
    };
    auto makeRoom = [&](Connection* victim) {
        if (!victim) return false;
        victim->evicted = true;
        --livePerPeer[victim->peer];
        --live;
        if (victim->fd >= 0) ::shutdown(victim->fd, SHUT_RDWR);
        return true;
    };
    // The peer's own oldest that waits; else the oldest that waits of the
    // address holding the most (at least two); else, when every address
    // holds one, the oldest that has waited a second, or for the address
    // whose calls were trusted (a churn of strangers each holding one would
    // else keep the Web Connector's next call out) the oldest that waits.
    auto victimForAll = [&]() -> Connection* {
        std::string most;
        int held = 1;
        for (const auto& [p, n] : livePerPeer)
            if (n > held && oldestOf(p)) most = p, held = n;
        if (held > 1) return oldestOf(most);
        const auto settled =
            trustedPeers_.count(peer) ? Clock::time_point::max() : Clock::now() - std::chrono::seconds(1);
        for (auto& x : connections_)
            if (closable(x) && x->accepted < settled) return x.get();
        return nullptr;
    };
    if (livePerPeer[peer] >= limits_.connectionsPerPeer && !makeRoom(oldestOf(peer))) {
        ::close(fd);
        return;
    }
    if (live >= limits_.connections && !makeRoom(victimForAll())) {
        ::close(fd);
        return;
    }
    try {
        c->thread = std::thread([this, c] { serve(c); });
    } catch (const std::system_error&) {
        // No thread to be had: this connection is refused, the service goes on.
        ::close(fd);
        return;
    }
    connections_.push_back(c);
}

void Listener::reap() {
    std::list<std::shared_ptr<Connection>> ended;
    {
        std::lock_guard<std::mutex> lock(m_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                ended.push_back(*it);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : ended) c->thread.join();
}

void Listener::serve(const std::shared_ptr<Connection>& c) {
    tCurrent = c.get();
    const auto firstDeadline = c->accepted + limits_.headTimeout;
    SSL* ssl = nullptr;
    bool ok = true;
    if (tls_) {
        ssl = SSL_new(tls_.get());
        ok = ssl && SSL_set_fd(ssl, c->fd) == 1;
        while (ok) {
            ERR_clear_error();
            int r = SSL_accept(ssl);
            if (r == 1) break;
            int e = SSL_get_error(ssl, r);
            if (c->evicted || !((e == SSL_ERROR_WANT_READ && waitFor(c->fd, POLLIN, firstDeadline)) ||
                                (e == SSL_ERROR_WANT_WRITE && waitFor(c->fd, POLLOUT, firstDeadline))))
                ok = false;
        }
    }
    // From here the stream says when it waits for the peer.
    c->waiting = false;
    if (ok) {
        Stream stream(*c, ssl, limits_);
        for (int n = 0; !stopping_ && !c->evicted; ++n) {
            if (n == 0) {
                stream.beginRequest(firstDeadline);
            } else {
                // Between requests a stranger waits no longer than a head may
                // take; the session as long as it keeps its connection.
                if (!stream.waitForRequest(c->trusted ? limits_.keepAliveTimeout : limits_.headTimeout)) break;
                stream.beginRequest(Clock::now() + limits_.headTimeout);
            }
            bool closed = false;
            bool served = routes_.process_request(stream, false, closed, [&](httplib::Request&) {
                stream.endHead();
                c->busy = true;
            });
            c->busy = false;
            if (c->afterResponse) {
                auto then = std::move(c->afterResponse);
                c->afterResponse = nullptr;
                then(served && !stream.writeFailed());
            }
            // A head cut off (its deadline, its size, the peer gone) leaves
            // the connection somewhere inside a request: it ends here.
            if (!served || closed || c->closeAfter || stream.inHead()) break;
        }
        if (ssl && !c->evicted) SSL_shutdown(ssl);
        if (c->closeAfter && !c->evicted) {
            // A body refused part-way: read a little of what the peer is
            // still sending, so that it sees the answer rather than a reset.
            ::shutdown(c->fd, SHUT_WR);
            const auto until =
                Clock::now() + std::min<std::chrono::milliseconds>(limits_.readTimeout, std::chrono::milliseconds(500));
            char sink[16384];
            std::size_t drained = 0;
            while (drained < (std::size_t(1) << 20) && waitFor(c->fd, POLLIN, until)) {
                ssize_t n = ::recv(c->fd, sink, sizeof sink, 0);
                if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) break;
                if (n > 0) drained += static_cast<std::size_t>(n);
            }
        }
    }
    if (ssl) SSL_free(ssl);
    tCurrent = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_);
        ::close(c->fd);
        c->fd = -1;
    }
    c->done = true;
}

}  // namespace taxloom::qbwc
