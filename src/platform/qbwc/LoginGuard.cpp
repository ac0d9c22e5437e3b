#include "platform/qbwc/LoginGuard.h"

#include <algorithm>

namespace taxloom::qbwc {

bool LoginGuard::begin(const std::string& peer) {
    std::unique_lock<std::mutex> lock(m_);
    const auto until = Clock::now() + limits_.longestWait;
    for (;;) {
        const auto now = Clock::now();
        if (stopping_) return false;
        if (peers_.size() >= limits_.maxPeers && peers_.find(peer) == peers_.end()) forgetSome(now);
        Peer& p = peers_[peer];
        if (now < p.lockedUntil) return false;
        if (p.wrong + p.checking < limits_.triesBeforeLockout) {
            ++p.checking;
            return true;
        }
        // The peer's checks under way decide: a lockout, or a try left.
        if (cv_.wait_until(lock, until) == std::cv_status::timeout && Clock::now() >= until) return false;
    }
}

LoginGuard::HashTurn LoginGuard::hashTurn() {
    std::unique_lock<std::mutex> lock(m_);
    const std::uint64_t mine = nextTurn_++;
    queue_.push_back(mine);
    const bool mayHash = cv_.wait_until(lock, Clock::now() + limits_.longestWait, [&] {
        return stopping_ || (queue_.front() == mine && hashing_ < std::max(1, limits_.hashesAtOnce));
    });
    queue_.erase(std::find(queue_.begin(), queue_.end(), mine));
    // The next in line may be free to go now.
    cv_.notify_all();
    if (!mayHash || stopping_) return HashTurn(nullptr);
    ++hashing_;
    return HashTurn(this);
}

LoginGuard::HashTurn::~HashTurn() {
    if (!g_) return;
    std::lock_guard<std::mutex> lock(g_->m_);
    --g_->hashing_;
    g_->cv_.notify_all();
}

void LoginGuard::release(const std::string& peer) {
    std::lock_guard<std::mutex> lock(m_);
    cv_.notify_all();
    Peer& p = peers_[peer];
    if (p.checking > 0) --p.checking;
}

void LoginGuard::stop() {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
    cv_.notify_all();
}

void LoginGuard::end(const std::string& peer, bool rightPassword) {
    std::lock_guard<std::mutex> lock(m_);
    cv_.notify_all();
    Peer& p = peers_[peer];
    if (p.checking > 0) --p.checking;
    if (rightPassword) {
        p.wrong = 0;
        p.lockouts = 0;
        return;
    }
    if (++p.wrong < limits_.triesBeforeLockout) return;
    // Locked out: twice as long as the lockout before, up to the longest.
    auto length = limits_.lockout;
    for (int i = 0; i < p.lockouts && length < limits_.maxLockout; ++i) length *= 2;
    length = std::min(length, std::max(limits_.maxLockout, limits_.lockout));
    p.lockedUntil = Clock::now() + length;
    p.wrong = 0;
    ++p.lockouts;
}

bool LoginGuard::lockedOut(const std::string& peer) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = peers_.find(peer);
    return it != peers_.end() && Clock::now() < it->second.lockedUntil;
}

void LoginGuard::forgetSome(Clock::time_point now) {
    // Peers with nothing under way and no lockout running tell nothing that
    // matters; if every peer is locked, the one whose lockout ends first goes.
    for (auto it = peers_.begin(); it != peers_.end();) {
        const Peer& p = it->second;
        if (p.checking == 0 && now >= p.lockedUntil && p.wrong == 0) it = peers_.erase(it);
        else ++it;
    }
    while (peers_.size() >= limits_.maxPeers) {
        auto victim = std::min_element(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) {
            if ((a.second.checking == 0) != (b.second.checking == 0)) return a.second.checking == 0;
            return a.second.lockedUntil < b.second.lockedUntil;
        });
        if (victim->second.checking > 0) break;
        peers_.erase(victim);
    }
}

}  // namespace taxloom::qbwc
