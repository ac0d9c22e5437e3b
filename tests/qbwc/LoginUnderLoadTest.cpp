// The Web Connector's login and session while strangers press on the
// service over real sockets: a churn of connections from a hundred
// addresses, a flood of wrong logins that drop their connections, a login
// whose answer finds its client gone, the right password beside a
// stranger's guesses from its own address, a ticket from another address,
// and a large answer announced with `Expect: 100-continue`.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RequestProcessor.h"
#include "platform/qbwc/Credentials.h"
#include "platform/qbwc/Service.h"
#include "qbwc/FakeWebConnector.h"
#include "qbwc/QbwcFixture.h"
#include "qbwc/RawConnection.h"
#include "qbwc/ServiceFixture.h"

namespace taxloom::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tries `what` until it holds, up to `wait`; each try runs it once.
bool eventually(const std::function<bool()>& what, std::chrono::milliseconds wait = 5s) {
    const auto until = Clock::now() + wait;
    for (;;) {
        if (what()) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(10ms);
    }
}

std::string postHead(std::size_t contentLength, const std::string& extra = {}) {
    return "POST /qbwc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n" + extra +
           "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

std::string loginCall(const std::string& password) {
    const std::string body =
        FakeWebConnector::envelope("authenticate", {{"strUserName", kUser}, {"strPassword", password}});
    return postHead(body.size()) + body;
}

// A password hash that takes a while, so that a login is inside its call
// long enough for a test to act meanwhile.
const std::string& slowHash() {
    static const std::string hash = qbwc::HashPassword(kPassword, 400000);
    return hash;
}

// The threads of this process now.
int threadCount() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "Threads:") {
            int n = 0;
            in >> n;
            return n;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

class LoginUnderLoadTest : public ServiceFixture {
protected:
    // One exchange and the end, as the Web Connector and the import make
    // them once the Web Connector has logged in with `ticket`.
    void completeSession(FakeWebConnector& connector, const std::string& ticket) {
        auto fetched = std::async(std::launch::async, [&] { return connector.sendRequestXML(ticket); });
        ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
        waiting.get();
        service->send("<QBXML/>");
        ASSERT_EQ(fetched.get(), "<QBXML/>");
        auto answered = std::async(
            std::launch::async, [&] { return connector.receiveResponseXML(ticket, "<QBXML><QBXMLMsgsRs/></QBXML>"); });
        EXPECT_EQ(service->receive([this] { return !cancel.load(); }), "<QBXML><QBXMLMsgsRs/></QBXML>");
        service->finish();
        EXPECT_EQ(answered.get(), 100);
        EXPECT_EQ(connector.closeConnection(ticket), "Taxloom has the data it asked for.");
    }
};

// Strangers on a hundred addresses open some 600 connections a second,
// each dropping its oldest, some sending half a request, past the limit of
// all connections many times over, while the Web Connector logs in (its
// password check a while inside its call) and completes its session.
TEST_F(LoginUnderLoadTest, AChurnOfStrangersNeverCutsTheLoginOrTheSession) {
    auto config = testServiceConfig();
    config.passwordHash = slowHash();
    config.maxConnections = 16;
    config.connectionsPerPeer = 2;
    config.headTimeout = 10s;
    startService(config);
    importWaits();
    std::atomic<bool> churning{true};
    std::atomic<int> opened{0};
    std::vector<std::thread> strangers;
    for (int s = 0; s < 6; ++s)
        strangers.emplace_back([&, s, port = service->port()] {
            std::deque<std::unique_ptr<RawConnection>> held;
            for (int i = 0; churning && i < 3000; ++i) {
                held.push_back(
                    std::make_unique<RawConnection>(port, "127.0.2." + std::to_string(1 + (s * 17 + i) % 100)));
                if (i % 2) held.back()->send("POST /qbwc HTTP/1.1\r\n");
                if (held.size() > 4) held.pop_front();
                ++opened;
                std::this_thread::sleep_for(10ms);
            }
        });
    std::vector<std::string> login;
    try {
        login = wc->authenticate(kUser, kPassword);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the login was cut: " << e.what();
    }
    if (login.size() == 2 && login[1].empty()) completeSession(*wc, login[0]);
    else ADD_FAILURE() << "no session";
    churning = false;
    for (auto& t : strangers) t.join();
    EXPECT_GT(opened.load(), 16) << "the strangers never filled the service";
}

// Guessers on two hundred addresses send a wrong login on each connection
// and drop it at once, far faster than the service answers them (each
// guess is answered late, and hashed two at a time). The connections whose
// calls still run count until they end: the threads stay within the
// budget, and the Web Connector then logs in and completes its session.
TEST_F(LoginUnderLoadTest, AWrongLoginFloodStaysWithinTheThreadBudgetAndTheSessionThenCompletes) {
    auto config = testServiceConfig();
    config.maxThreads = 24;
    config.wrongLoginDelay = 200ms;
    startService(config);
    importWaits();
    const int baseline = threadCount();
    constexpr int kGuessers = 8;
    std::atomic<bool> flooding{true};
    std::atomic<int> peak{0}, sent{0};
    std::thread sampler([&] {
        while (flooding) {
            peak = std::max(peak.load(), threadCount());
            std::this_thread::sleep_for(2ms);
        }
    });
    std::vector<std::thread> guessers;
    for (int g = 0; g < kGuessers; ++g)
        guessers.emplace_back([&, g, port = service->port()] {
            const std::string guess = loginCall("guess " + std::to_string(g));
            for (int i = 0; flooding && i < 20000; ++i) {
                RawConnection c(port, "127.0.1." + std::to_string(1 + (g * 25 + i) % 200));
                if (c.startTls(testCertificate().certificate) && c.send(guess)) ++sent;
                c.reset();
            }
        });
    std::this_thread::sleep_for(1500ms);
    flooding = false;
    for (auto& t : guessers) t.join();
    sampler.join();
    EXPECT_GT(sent.load(), 24) << "the flood never reached the budget";
    // The guessers, the sampler, the budget and a thread or two of slack.
    EXPECT_LE(peak.load() - baseline, kGuessers + 1 + config.maxThreads + 2) << "baseline " << baseline;

    std::vector<std::string> login;
    ASSERT_TRUE(eventually(
        [&] {
            try {
                login = FakeWebConnector(service->url(), testCertificate().certificate).authenticate(kUser, kPassword);
            } catch (const std::exception&) {
                return false;  // refused while the flood's calls end
            }
            return true;
        },
        20s));
    ASSERT_EQ(login.at(1), "");
    FakeWebConnector office(service->url(), testCertificate().certificate);
    completeSession(office, login.at(0));
}

// A login whose client is gone before its answer is written gets no session:
// the next login is taken at once, not told "busy" until the idle time.
// And a login that asks for no work ends after the login wait.
TEST_F(LoginUnderLoadTest, ALostLoginEndsAtOnceAndOneThatAsksForNoWorkEndsAfterTheLoginWait) {
    auto config = testServiceConfig();
    config.passwordHash = slowHash();
    config.idleTimeout = 60s;
    config.loginWait = 600ms;
    startService(config);
    importWaits();
    {
        RawConnection lost(service->port(), "127.0.0.1");
        ASSERT_TRUE(lost.startTls(testCertificate().certificate));
        lost.send(loginCall(kPassword));
        // Read and being checked when the client drops it.
        std::this_thread::sleep_for(60ms);
        lost.reset();
    }
    ASSERT_TRUE(eventually([&] { return service->openConnections() == 0; }));
    const auto first = wc->authenticate(kUser, kPassword);
    EXPECT_EQ(first.at(1), "");

    FakeWebConnector next(service->url(), testCertificate().certificate);
    EXPECT_EQ(next.authenticate(kUser, kPassword).at(1), "busy");
    std::this_thread::sleep_for(700ms);
    const auto again = next.authenticate(kUser, kPassword);
    ASSERT_EQ(again.at(1), "");
    EXPECT_NE(wc->getLastError(first.at(0)), "NoOp") << "the lost login's ticket still works";
    completeSession(next, again.at(0));
}

// Logins from one address, more at once than it has tries: those that find
// its tries all under way wait for their outcome; the right password is
// never refused unchecked while no lockout runs.
TEST_F(LoginUnderLoadTest, TheRightPasswordIsNeverRefusedForTheChecksUnderWayOfItsAddress) {
    auto config = testServiceConfig();
    config.passwordHash = slowHash();
    config.hashesAtOnce = 1;
    config.connectionsPerPeer = 8;
    startService(config);
    importWaits();
    std::vector<std::future<std::string>> logins;
    for (int i = 0; i < 7; ++i)
        logins.push_back(std::async(std::launch::async, [&] {
            return FakeWebConnector(service->url(), testCertificate().certificate).authenticate(kUser, kPassword).at(1);
        }));
    std::map<std::string, int> answers;
    for (auto& l : logins) ++answers[l.get()];
    EXPECT_EQ(answers, (std::map<std::string, int>{{"", 1}, {"busy", 6}}));
}

// The session's ticket from another address is no ticket there: no request,
// no large body, no end of the session; the Web Connector goes on.
TEST_F(LoginUnderLoadTest, ATicketWorksOnlyFromTheAddressThatLoggedIn) {
    startService();
    importWaits();
    const std::string ticket = wc->authenticate(kUser, kPassword).at(0);
    FakeWebConnector other(service->url(), testCertificate().certificate, "127.0.0.2");
    EXPECT_EQ(other.sendRequestXML(ticket), "");
    EXPECT_NE(other.getLastError(ticket).find("ticket is not valid"), std::string::npos);
    auto large = other.post(FakeWebConnector::envelope(
        "receiveResponseXML", {{"ticket", ticket}, {"response", std::string(200 * 1024, 'r')}}));
    EXPECT_EQ(large.status, 413);
    EXPECT_EQ(other.closeConnection(ticket), "The session had already ended.");
    EXPECT_TRUE(service->sessionActive());
    completeSession(*wc, ticket);
}

// The Web Connector announces every call with `Expect: 100-continue`. An
// answer larger than the service keeps is asked for all the same, read and
// thrown away, and the import told, so that it can ask for less; the Web
// Connector hears the session's end in the answer.
TEST_F(LoginUnderLoadTest, ALargeAnswerAnnouncedWithExpectIsReadAndTheImportToldItsSize) {
    auto config = testServiceConfig();  // 4 MB at most
    startService(config);
    importWaits();
    const std::string ticket = wc->authenticate(kUser, kPassword).at(0);
    auto fetched = std::async(std::launch::async, [&] { return wc->sendRequestXML(ticket); });
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    waiting.get();
    auto exchanged = std::async(std::launch::async,
                                [&] { return service->exchange("<QBXML/>", [this] { return !cancel.load(); }); });
    ASSERT_EQ(fetched.get(), "<QBXML/>");

    const std::string body = FakeWebConnector::envelope(
        "receiveResponseXML",
        {{"ticket", ticket}, {"response", std::string(std::size_t(5) << 20, 'r')}, {"hresult", ""}, {"message", ""}});
    RawConnection conn(service->port(), "127.0.0.1");
    ASSERT_TRUE(conn.startTls(testCertificate().certificate));
    conn.send(postHead(body.size(), "Expect: 100-continue\r\nConnection: close\r\n"));
    const std::string go = conn.receive(500ms);
    EXPECT_EQ(go.rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << go;
    conn.send(body);
    if (exchanged.wait_for(10s) != std::future_status::ready) {
        service->stop();
        FAIL() << "the import was never told of the answer";
    }
    try {
        exchanged.get();
        ADD_FAILURE() << "an answer larger than the service keeps was taken";
    } catch (const qbfc::AnswerTooLarge& e) {
        EXPECT_GT(e.bytes(), std::uint64_t(5) << 20);
        service->abandon(e.what());
    }
    const std::string answer = conn.receive(3s);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find(">-1<"), std::string::npos) << answer;
}

// One announced larger than anything the service reads is asked for too,
// refused once its ticket shows, and the load fails at once saying why.
TEST_F(LoginUnderLoadTest, AnAnswerAnnouncedPastAllTheServiceReadsFailsTheLoadInWords) {
    auto config = testServiceConfig();
    config.maxDiscardBytes = std::size_t(8) << 20;
    startService(config);
    importWaits();
    const std::string ticket = wc->authenticate(kUser, kPassword).at(0);
    auto fetched = std::async(std::launch::async, [&] { return wc->sendRequestXML(ticket); });
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    waiting.get();
    auto exchanged = std::async(std::launch::async,
                                [&] { return service->exchange("<QBXML/>", [this] { return !cancel.load(); }); });
    ASSERT_EQ(fetched.get(), "<QBXML/>");

    const std::string start = FakeWebConnector::envelope("receiveResponseXML", {{"ticket", ticket}});
    const std::string open = start.substr(0, start.find("</receiveResponseXML>")) + "<response>";
    RawConnection conn(service->port(), "127.0.0.1");
    ASSERT_TRUE(conn.startTls(testCertificate().certificate));
    conn.send(postHead(std::size_t(9) << 20, "Expect: 100-continue\r\nConnection: close\r\n"));
    const std::string go = conn.receive(500ms);
    EXPECT_EQ(go.rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << go;
    conn.send(open + std::string(100 * 1024, 'r'));
    if (exchanged.wait_for(10s) != std::future_status::ready) {
        service->stop();
        FAIL() << "the import was never told of the answer";
    }
    try {
        exchanged.get();
        ADD_FAILURE() << "the exchange should have failed";
    } catch (const qbfc::AnswerTooLarge&) {
        ADD_FAILURE() << "an answer past all the service reads is no answer to ask again";
    } catch (const qbfc::QBError& e) {
        EXPECT_NE(std::string(e.what()).find("(9 MB) is larger than the largest answer Taxloom takes"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_NE(conn.receive(3s).find("HTTP/1.1 413"), std::string::npos);
    EXPECT_NE(wc->getLastError(ticket).find("larger than the largest answer"), std::string::npos);
}

}  // namespace
}  // namespace taxloom::testing
