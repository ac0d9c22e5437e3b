// Guessing the service's password: wrong logins counted per peer address,
// the count and the check of the lockout one step, so that guesses sent at
// once get no more checks than guesses sent one by one; lockouts that grow;
// the office's own address untouched by a stranger's guessing.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "platform/qbwc/LoginGuard.h"

namespace taxloom::testing {
namespace {

using namespace std::chrono_literals;
using qbwc::LoginGuard;
using qbwc::LoginLimits;

// One login as the service makes it: a reserved check, the slow hash, the
// outcome. False when it was refused without a check.
bool tryLogin(LoginGuard& g, const std::string& peer, bool right, std::chrono::milliseconds hash = 0ms) {
    if (!g.begin(peer)) return false;
    std::this_thread::sleep_for(hash);
    g.end(peer, right);
    return true;
}

TEST(LoginGuardTest, FiveWrongGuessesLockOnlyTheGuessersAddress) {
    LoginGuard g(LoginLimits{5, 10min, 60min, 4096});
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(tryLogin(g, "10.0.0.66", false)) << i;
    EXPECT_TRUE(g.lockedOut("10.0.0.66"));
    // The right password from the guesser's address is not even checked...
    EXPECT_FALSE(tryLogin(g, "10.0.0.66", true));
    // ...and the office's Web Connector logs in as ever.
    EXPECT_FALSE(g.lockedOut("10.0.0.20"));
    EXPECT_TRUE(tryLogin(g, "10.0.0.20", true));

    // A right login clears the count of wrong ones before it.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tryLogin(g, "10.0.0.21", false));
    EXPECT_TRUE(tryLogin(g, "10.0.0.21", true));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tryLogin(g, "10.0.0.21", false));
    EXPECT_FALSE(g.lockedOut("10.0.0.21"));
}

// Sixteen guesses at once while each check takes a while: five checks, the
// other eleven refused unchecked, and the office's address still checked.
TEST(LoginGuardTest, GuessesSentAtOnceGetNoMoreChecksThanTriesLeft) {
    LoginGuard g(LoginLimits{5, 10min, 60min, 4096});
    constexpr int kGuesses = 16;
    std::atomic<int> checked{0};
    std::barrier start(kGuesses);
    std::vector<std::thread> guesses;
    for (int i = 0; i < kGuesses; ++i)
        guesses.emplace_back([&] {
            start.arrive_and_wait();
            if (tryLogin(g, "10.0.0.66", false, 50ms)) ++checked;
        });
    for (auto& t : guesses) t.join();
    EXPECT_EQ(checked.load(), 5);
    EXPECT_TRUE(g.lockedOut("10.0.0.66"));
    EXPECT_TRUE(tryLogin(g, "10.0.0.20", true));
}

// The lockouts are long enough that a loaded machine's late wake-ups (a
// few hundred milliseconds) cannot pass one for the next: 500 ms, then
// 1000 ms, then 2000 ms held to 1500 ms.
TEST(LoginGuardTest, EachLockoutOfTheSameAddressLastsTwiceAsLongUpToTheLongest) {
    LoginGuard g(LoginLimits{2, 500ms, 1500ms, 4096});
    auto lockedFor = [&](const std::string& peer) {
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(tryLogin(g, peer, false));
        const auto from = std::chrono::steady_clock::now();
        while (g.lockedOut(peer)) std::this_thread::sleep_for(5ms);
        return std::chrono::steady_clock::now() - from;
    };
    EXPECT_LT(lockedFor("p"), 950ms);  // 500
    EXPECT_GE(lockedFor("p"), 990ms);  // 1000
    auto third = lockedFor("p");       // 2000, held to 1500
    EXPECT_GE(third, 1490ms);
    EXPECT_LT(third, 1950ms);
    // A right login starts the doubling over.
    EXPECT_TRUE(tryLogin(g, "p", true));
    EXPECT_LT(lockedFor("p"), 950ms);
}

// Addresses past the most remembered: those with nothing against them go
// first, and a lockout under way is kept while any can go.
TEST(LoginGuardTest, ManyAddressesForgetTheHarmlessFirst) {
    LoginGuard g(LoginLimits{2, 10min, 60min, 3});
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(tryLogin(g, "guesser", false));
    ASSERT_TRUE(g.lockedOut("guesser"));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(tryLogin(g, "office-" + std::to_string(i), true)) << i;
    EXPECT_TRUE(g.lockedOut("guesser"));
}

}  // namespace
}  // namespace taxloom::testing
