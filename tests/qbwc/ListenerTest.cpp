// The accept layer on its own, over plain HTTP on loopback addresses, with
// handlers that hold their call as long as a test says: which connection
// goes to make room, what a thread budget refuses, and what stopping lets a
// call under way finish.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/qbwc/Listener.h"
#include "qbwc/RawConnection.h"

namespace taxloom::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ListenerTest : public ::testing::Test {
protected:
    void start(qbwc::ListenerLimits limits) {
        routes.Get("/ping",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        // Held until the test lets go (10 s at most).
        routes.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::unique_lock<std::mutex> lock(m);
                ++holding;
                cv.notify_all();
                cv.wait_for(lock, 10s, [this] { return released; });
                --holding;
            }
            res.set_content("let go", "text/plain");
        });
        routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(400ms);
            res.set_content("finished", "text/plain");
        });
        listener = std::make_unique<qbwc::Listener>(routes, qbwc::TlsContext(), limits);
        listener->bind("127.0.0.1", 0);
        listener->start();
    }
    void TearDown() override {
        release();
        if (listener) listener->stop();
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
    bool holdingAtLeast(int n) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, 5s, [&] { return holding >= n; });
    }
    std::unique_ptr<RawConnection> connect(const std::string& from) {
        auto c = std::make_unique<RawConnection>(listener->port(), from);
        EXPECT_TRUE(c->connected()) << from;
        return c;
    }
    // A connection inside a call that lasts until release().
    std::unique_ptr<RawConnection> holdingCall(const std::string& from) {
        auto c = connect(from);
        c->send("GET /hold HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        return c;
    }
    // Waits until the listener counts `n` open connections.
    bool open(int n) {
        const auto until = Clock::now() + 5s;
        while (listener->openConnections() != n && Clock::now() < until) std::this_thread::sleep_for(5ms);
        return listener->openConnections() == n;
    }

    qbwc::HttpRoutes routes;
    std::unique_ptr<qbwc::Listener> listener;
    std::mutex m;
    std::condition_variable cv;
    int holding = 0;
    bool released = false;
};

// Room is made only from connections that wait for their peer: the
// address's own oldest, else the oldest of the address holding the most.
// An address's only connection stays while any address holds more, and
// goes only once it has been open a second.
TEST_F(ListenerTest, RoomIsMadeFromTheAddressHoldingTheMostNeverFromAnAddressesOnlyConnection) {
    qbwc::ListenerLimits limits;
    limits.headTimeout = 60s;
    limits.connectionsPerPeer = 3;
    limits.connections = 4;
    start(limits);
    auto a = connect("127.0.0.3");
    auto b1 = connect("127.0.0.4");
    auto b2 = connect("127.0.0.4");
    auto c = connect("127.0.0.5");
    ASSERT_TRUE(open(4));
    auto d = connect("127.0.0.6");
    EXPECT_TRUE(b1->closedWithin(3s)) << "the address holding two gives one up";
    for (auto* stays : {a.get(), b2.get(), c.get()}) EXPECT_FALSE(stays->closedWithin(100ms));
    ASSERT_TRUE(open(4));

    // Every address holds one, all newer than a second: the newcomer waits.
    auto e = connect("127.0.0.7");
    EXPECT_TRUE(e->closedWithin(3s));
    for (auto* stays : {a.get(), b2.get(), c.get(), d.get()}) EXPECT_FALSE(stays->closedWithin(50ms));

    // Once they have been open a second the oldest of them goes.
    std::this_thread::sleep_for(1100ms);
    auto f = connect("127.0.0.8");
    EXPECT_TRUE(a->closedWithin(3s));
    EXPECT_FALSE(f->closedWithin(100ms));
    f->send("GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(f->receive(2s).find("pong"), std::string::npos);
}

// Connections inside a call are never closed to make room: past the
// limit of their address a newcomer of that address is refused instead,
// and every call under way gets its answer.
TEST_F(ListenerTest, AConnectionInsideACallIsNeverClosedToMakeRoom) {
    qbwc::ListenerLimits limits;
    limits.headTimeout = 60s;
    limits.connectionsPerPeer = 3;
    limits.connections = 64;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(holdingCall("127.0.0.2"));
    ASSERT_TRUE(holdingAtLeast(3));
    auto newcomer = connect("127.0.0.2");
    EXPECT_TRUE(newcomer->closedWithin(3s));
    release();
    for (auto& call : calls) EXPECT_NE(call->receive(3s).find("let go"), std::string::npos);
}

// A connection counts until its thread has ended, not until its peer goes:
// peers that send a call and drop the connection cannot run up threads
// past the budget, and the budget frees as the calls end.
TEST_F(ListenerTest, APeerThatDropsItsConnectionsCannotRunUpThreadsPastTheBudget) {
    qbwc::ListenerLimits limits;
    limits.headTimeout = 60s;
    limits.connections = 64;
    limits.threads = 4;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> dropped;
    for (int i = 0; i < 4; ++i) dropped.push_back(holdingCall("127.0.0." + std::to_string(10 + i)));
    ASSERT_TRUE(holdingAtLeast(4));
    for (auto& c : dropped) c->reset();
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 3; ++i) {
        auto refused = connect("127.0.0." + std::to_string(20 + i));
        EXPECT_TRUE(refused->closedWithin(3s)) << i;
    }
    release();
    ASSERT_TRUE(open(0));
    auto taken = connect("127.0.0.30");
    taken->send("GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(taken->receive(3s).find("pong"), std::string::npos);
}

// Stopping lets a call under way write its answer (the Web Connector hears
// how its session ended), and closes every idle connection at once.
TEST_F(ListenerTest, StoppingLetsACallUnderWayFinishItsAnswer) {
    start({});
    auto idle = connect("127.0.0.3");
    auto call = connect("127.0.0.2");
    call->send("GET /slow HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(100ms);
    const auto from = Clock::now();
    listener->stop();
    EXPECT_LT(Clock::now() - from, 2500ms);
    EXPECT_TRUE(idle->closedWithin(1s));
    const std::string answer = call->receive(2s);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find("finished"), std::string::npos) << answer;
}

}  // namespace
}  // namespace taxloom::testing
