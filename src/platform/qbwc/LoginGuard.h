#pragma once
// How the service limits guessing its password from the network: wrong
// logins are counted per peer address, never for everyone, so a stranger who
// guesses locks out only his own address and the Web Connector on its own
// computer still logs in.
//
// A check is reserved before the slow password hash runs and counted when it
// ends, both under one lock: however many guesses arrive at once, a peer
// gets no more password checks than it has tries left. After
// `triesBeforeLockout` wrong logins in a row a peer's logins are not checked
// for `lockout`; each further lockout of the same peer lasts twice as long,
// up to `maxLockout`. A right login clears the peer's count.
//
// A login that finds as many of its peer's checks under way as the peer has
// tries left waits for them to end rather than being refused, so that the
// right password from an address a stranger also guesses from is refused
// only by a lockout, never for the stranger's checks. And the slow hash of
// every peer together runs a few at a time (`hashesAtOnce`, in the order
// the logins came), so that a flood of guesses from many addresses costs
// a bounded share of the computer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace taxloom::qbwc {

struct LoginLimits {
    int triesBeforeLockout = 5;
    std::chrono::milliseconds lockout = std::chrono::seconds(30);
    std::chrono::milliseconds maxLockout = std::chrono::minutes(15);
    // Peers remembered at most; past it the peers with no lockout running
    // are forgotten first.
    std::size_t maxPeers = 4096;
    int hashesAtOnce = 2;
    // The longest a login waits for its peer's checks, or for its turn at
    // the hash; past it the login is refused unchecked.
    std::chrono::milliseconds longestWait = std::chrono::seconds(60);
};

class LoginGuard {
public:
    explicit LoginGuard(LoginLimits limits = {}) : limits_(limits) {}

    // Reserves one password check for `peer`, waiting while as many of its
    // checks are under way as it has tries left; false when the peer is
    // locked out, the wait passes `longestWait` or stop() was called (the
    // login is then refused unchecked). Every true is followed by end().
    bool begin(const std::string& peer);
    // The reserved check's outcome.
    void end(const std::string& peer, bool rightPassword);
    // The reserved check never ran: nothing is counted.
    void release(const std::string& peer);

    // A turn at the slow hash: held while the password is hashed. False when
    // no turn came within `longestWait` or stop() was called.
    class HashTurn {
    public:
        HashTurn(HashTurn&& other) noexcept : g_(other.g_) { other.g_ = nullptr; }
        HashTurn(const HashTurn&) = delete;
        HashTurn& operator=(const HashTurn&) = delete;
        HashTurn& operator=(HashTurn&&) = delete;
        ~HashTurn();
        explicit operator bool() const { return g_ != nullptr; }

    private:
        friend class LoginGuard;
        explicit HashTurn(LoginGuard* g) : g_(g) {}
        LoginGuard* g_;
    };
    HashTurn hashTurn();

    // Every wait ends, refused; no new one waits.
    void stop();

    // Whether `peer`'s logins are refused unchecked now (tests).
    bool lockedOut(const std::string& peer) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Peer {
        int wrong = 0;     // wrong logins since the last lockout or right login
        int checking = 0;  // checks reserved and not yet ended
        int lockouts = 0;  // lockouts in a row, for the doubling
        Clock::time_point lockedUntil{};
    };
    void forgetSome(Clock::time_point now);

    const LoginLimits limits_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::map<std::string, Peer> peers_;
    // Turns at the hash, first come first served: the logins waiting for
    // one in the order they came, and the hashes running.
    std::uint64_t nextTurn_ = 0;
    std::deque<std::uint64_t> queue_;
    int hashing_ = 0;
};

}  // namespace taxloom::qbwc
