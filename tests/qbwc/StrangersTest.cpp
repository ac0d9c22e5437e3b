// The service against strangers on the office network, who connect from
// other loopback addresses than the office's Web Connector (127.0.0.1):
// connections that say nothing or send their request a little at a time,
// more connections than a peer may hold, bodies far larger than a login
// before any login, a second service on the port, old TLS and ciphers
// without forward secrecy, a key that others can read.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RequestProcessor.h"
#include "platform/qbwc/Service.h"
#include "platform/qbwc/Soap.h"
#include "platform/qbwc/TlsContext.h"
#include "qbwc/FakeWebConnector.h"
#include "qbwc/QbwcFixture.h"
#include "qbwc/RawConnection.h"
#include "qbwc/ServiceFixture.h"

namespace taxloom::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits up to 5 s for `what`; its last answer.
bool eventually(const std::function<bool()>& what) {
    const auto until = Clock::now() + 5s;
    while (!what() && Clock::now() < until) std::this_thread::sleep_for(10ms);
    return what();
}

std::string postHead(std::size_t contentLength, const std::string& extra = {}) {
    return "POST /qbwc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n" + extra +
           (contentLength ? "Content-Length: " + std::to_string(contentLength) + "\r\n" : std::string()) + "\r\n";
}

std::string post(const std::string& body) { return postHead(body.size()) + body; }

// The process's resident memory, in bytes.
std::size_t residentBytes() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            std::size_t kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

class StrangersTest : public ServiceFixture {
protected:
    std::unique_ptr<RawConnection> stranger(const std::string& from = "127.0.0.2", bool tls = false) {
        auto c = std::make_unique<RawConnection>(service->port(), from);
        EXPECT_TRUE(c->connected()) << from;
        if (tls) {
            EXPECT_TRUE(c->startTls(testCertificate().certificate)) << from;
        }
        return c;
    }
};

// Each sender keeps sending, a little at a time, far longer than the
// deadline of a request's head: the service ends each within that deadline,
// whole, not per read.
TEST_F(StrangersTest, ARequestHeadMustArriveWholeWithinItsDeadline) {
    auto config = testServiceConfig();
    config.headTimeout = 800ms;
    config.readTimeout = 60s;
    startService(config);
    struct Case {
        const char* what;
        bool tls;
        std::string first;                     // sent at once
        std::function<std::string(int)> next;  // then one piece every 100 ms
    } cases[] = {
        {"connects and says nothing", false, "", {}},
        {"completes TLS and says nothing", true, "", {}},
        {"a header line at a time", true, "POST /qbwc HTTP/1.1\r\n",
         [](int i) { return "X-Pad-" + std::to_string(i) + ": a\r\n"; }},
        {"a byte at a time", true, "", [](int i) { return std::string(1, "GET /qbwc HTTP/1.1\r\n"[i % 20]); }},
        {"a stranger's body a byte at a time", true, postHead(5000), [](int) { return std::string("x"); }},
        {"TLS a byte at a time", false, "", [](int) { return std::string(1, '\x16'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto conn = stranger("127.0.0.2", c.tls);
        const auto from = Clock::now();
        if (!c.first.empty()) conn->send(c.first);
        bool closed = false;
        for (int i = 0; i < 60 && !closed; ++i) {
            if (c.next && !conn->send(c.next(i))) break;
            closed = conn->closedWithin(100ms);
        }
        EXPECT_TRUE(closed || conn->closedWithin(0ms));
        EXPECT_LT(Clock::now() - from, 4s);
    }
    EXPECT_EQ(wc->callString("serverVersion"), "Taxloom 25");
}

// Headers without end, sent at once: the head is cut at its size, long
// before its deadline, and none of it is kept.
TEST_F(StrangersTest, ARequestHeadLargerThanItsLimitEndsTheConnection) {
    auto config = testServiceConfig();
    config.headTimeout = 60s;
    startService(config);
    auto conn = stranger("127.0.0.2", true);
    std::string head = "POST /qbwc HTTP/1.1\r\n";
    for (int i = 0; head.size() < 256 * 1024; ++i) head += "X-Pad-" + std::to_string(i) + ": a\r\n";
    conn->send(head);
    EXPECT_TRUE(conn->closedWithin(5s));
    EXPECT_EQ(wc->callString("serverVersion"), "Taxloom 25");
}

// A peer holds a few connections; past that its oldest goes. All peers
// together hold a bounded number; past that the oldest stranger goes. The
// session's own connection never goes to make room.
TEST_F(StrangersTest, AStrangersConnectionsMakeRoomAndTheSessionsStay) {
    auto config = testServiceConfig();
    config.headTimeout = 60s;
    config.connectionsPerPeer = 3;
    config.maxConnections = 8;
    startService(config);
    importWaits();

    std::vector<std::unique_ptr<RawConnection>> a;
    for (int i = 0; i < 3; ++i) a.push_back(stranger("127.0.0.2"));
    ASSERT_TRUE(eventually([&] { return service->openConnections() == 3; }));
    a.push_back(stranger("127.0.0.2"));
    EXPECT_TRUE(a[0]->closedWithin(3s));
    EXPECT_FALSE(a[1]->closedWithin(100ms));
    ASSERT_TRUE(eventually([&] { return service->openConnections() == 3; }));

    // Other peers up to the whole limit, then one more: the oldest
    // stranger of all makes room.
    std::vector<std::unique_ptr<RawConnection>> b;
    for (int i = 3; i < 8; ++i) b.push_back(stranger("127.0.0." + std::to_string(i)));
    ASSERT_TRUE(eventually([&] { return service->openConnections() == 8; }));
    b.push_back(stranger("127.0.0.9"));
    EXPECT_TRUE(a[1]->closedWithin(3s));
    EXPECT_FALSE(a[2]->closedWithin(100ms));
    ASSERT_TRUE(eventually([&] { return service->openConnections() == 8; }));

    // The session logs in from the stranger's own address, on a connection
    // of its own; a flood from that address after it leaves it open and
    // working.
    auto session = stranger("127.0.0.2", true);
    session->send(
        post(FakeWebConnector::envelope("authenticate", {{"strUserName", kUser}, {"strPassword", kPassword}})));
    const std::string loggedIn = session->receive(2s);
    ASSERT_NE(loggedIn.find("HTTP/1.1 200"), std::string::npos) << loggedIn;
    const auto at = loggedIn.find("<string>") + 8;
    const std::string ticket = loggedIn.substr(at, loggedIn.find('<', at) - at);
    ASSERT_EQ(ticket.size(), 32u) << loggedIn;
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 6; ++i) flood.push_back(stranger("127.0.0.2"));
    EXPECT_TRUE(flood.front()->closedWithin(3s));
    EXPECT_FALSE(session->closedWithin(200ms));
    session->send(post(FakeWebConnector::envelope("getLastError", {{"ticket", ticket}})));
    EXPECT_NE(session->receive(2s).find("NoOp"), std::string::npos);
}

// A body far larger than any login, sent before any login: the service reads
// no more of it than a login needs, answers 413 and closes, and its memory
// does not grow with the body.
TEST_F(StrangersTest, AHundredMegabyteBodyBeforeLoginIsRefusedUnread) {
    auto config = testServiceConfig();
    config.maxRequestBytes = std::size_t(256) << 20;
    startService(config);
    importWaits();
    constexpr std::size_t kBody = std::size_t(100) << 20;
    const std::string start =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<receiveResponseXML xmlns=\"http://developer.intuit.com/\"><ticket>";
    const std::string block(64 * 1024, 'x');
    struct Case {
        const char* what;
        std::string head;
        std::string ticket;
        bool chunked;
    } cases[] = {
        {"declared length, no ticket", postHead(kBody), "", false},
        {"declared length, a made-up ticket", postHead(kBody), std::string(32, 'a'), false},
        {"chunked", postHead(0, "Transfer-Encoding: chunked\r\n"), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto conn = stranger("127.0.0.2", true);
        std::atomic<bool> sending{true};
        std::atomic<std::size_t> peak{0};
        const std::size_t before = residentBytes();
        std::thread sampler([&] {
            while (sending) {
                peak = std::max(peak.load(), residentBytes());
                std::this_thread::sleep_for(2ms);
            }
        });
        bool taken = conn->send(c.head) && conn->send(start + c.ticket + "</ticket><response>");
        auto piece = [&](const std::string& data) {
            if (!c.chunked) return data;
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            return size + data + "\r\n";
        };
        for (std::size_t sent = 0; taken && sent < kBody; sent += block.size()) taken = conn->send(piece(block));
        sending = false;
        sampler.join();
        EXPECT_FALSE(taken) << "the whole body was taken";
        EXPECT_LT(conn->sent(), kBody / 4);
        // Half the body: a service that kept it would pass that, while the
        // sanitizers' own keeping of freed memory stays well below it.
        EXPECT_LT(peak.load(), before + kBody / 2) << "before " << before;
    }
    EXPECT_EQ(wc->callString("serverVersion"), "Taxloom 25");
    EXPECT_FALSE(service->sessionActive());
}

// The session's answer larger than a login is read whole. One larger than
// the limit is read to its end and not kept: the import is told at once
// (and may ask for less); when it gives up, the Web Connector's answer and
// getLastError say why. One larger than anything the service reads is
// refused before its end and fails the load at once.
TEST_F(StrangersTest, TheSessionsLargeAnswerIsTakenAndOneTooLargeFailsTheLoadAtOnce) {
    auto config = testServiceConfig();  // 4 MB at most
    config.maxDiscardBytes = std::size_t(8) << 20;
    startService(config);
    importWaits();
    auto t = wc->authenticate(kUser, kPassword).at(0);
    auto fetched = std::async(std::launch::async, [&] { return wc->sendRequestXML(t); });
    waiting.get();
    const std::string big = "<QBXML>" + std::string(std::size_t(1) << 20, 'r') + "</QBXML>";
    auto exchanged = std::async(std::launch::async, [&] { return service->exchange("<QBXML/>", [] { return true; }); });
    EXPECT_EQ(fetched.get(), "<QBXML/>");
    auto received = std::async(std::launch::async, [&] { return wc->receiveResponseXML(t, big); });
    EXPECT_EQ(exchanged.get(), big);
    exchanged = std::async(std::launch::async, [&] { return service->exchange("<QBXML/>", [] { return true; }); });
    EXPECT_GT(received.get(), 0);

    EXPECT_EQ(wc->sendRequestXML(t), "<QBXML/>");
    const auto from = Clock::now();
    auto notKept = std::async(std::launch::async, [&] {
        return wc->post(FakeWebConnector::envelope(
            "receiveResponseXML", {{"ticket", t}, {"response", std::string(std::size_t(5) << 20, 'r')}}));
    });
    try {
        exchanged.get();
        ADD_FAILURE() << "the exchange should have failed";
    } catch (const qbfc::AnswerTooLarge& e) {
        EXPECT_NE(std::string(e.what()).find("larger than the largest answer Taxloom takes (4 MB"), std::string::npos)
            << e.what();
        EXPECT_GT(e.bytes(), std::uint64_t(5) << 20);
        // The session goes on until the import gives up.
        EXPECT_TRUE(service->sessionActive());
        service->abandon(e.what());
    }
    const auto answered = notKept.get();
    EXPECT_EQ(answered.status, 200);
    EXPECT_NE(answered.body.find(">-1<"), std::string::npos) << answered.body;
    EXPECT_LT(Clock::now() - from, 10s);
    EXPECT_NE(wc->getLastError(t).find("larger than the largest answer"), std::string::npos);
    EXPECT_FALSE(service->sessionActive());

    // A new load: an answer past all the service reads.
    service->stop();
    startService(config);
    importWaits();
    t = wc->authenticate(kUser, kPassword).at(0);
    fetched = std::async(std::launch::async, [&] { return wc->sendRequestXML(t); });
    waiting.get();
    exchanged = std::async(std::launch::async, [&] { return service->exchange("<QBXML/>", [] { return true; }); });
    EXPECT_EQ(fetched.get(), "<QBXML/>");
    auto refused = wc->post(FakeWebConnector::envelope(
        "receiveResponseXML", {{"ticket", t}, {"response", std::string(std::size_t(9) << 20, 'r')}}));
    EXPECT_NE(refused.status, 200);
    try {
        exchanged.get();
        ADD_FAILURE() << "the exchange should have failed";
    } catch (const qbfc::AnswerTooLarge&) {
        ADD_FAILURE() << "an answer past all the service reads is no answer to ask again";
    } catch (const qbfc::QBError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than the largest answer Taxloom takes (4 MB"), std::string::npos)
            << e.what();
    }
    EXPECT_NE(wc->getLastError(t).find("larger than the largest answer"), std::string::npos);
    EXPECT_FALSE(service->sessionActive());
}

// The session's large answer is read as it comes into a temporary file,
// which the import reads from, never whole in memory; one that is no call
// fails the load at once, with the reason in getLastError.
TEST_F(StrangersTest, TheSessionsLargeAnswerGoesToAFileAndABrokenOneFailsTheLoadAtOnce) {
    startService();
    importWaits();
    const auto t = wc->authenticate(kUser, kPassword).at(0);
    auto fetched = std::async(std::launch::async, [&] { return wc->sendRequestXML(t); });
    waiting.get();
    std::string big = "<?xml version=\"1.0\"?>\r\n<QBXML>";
    while (big.size() < (std::size_t(1) << 20)) big += "<A v=\"x &amp; y\">1 < 2 & 3 > 2</A>\r\n";
    big += "</QBXML>";
    service->send("<QBXML/>");
    EXPECT_EQ(fetched.get(), "<QBXML/>");
    auto received = std::async(std::launch::async, [&] { return wc->receiveResponseXML(t, big); });
    const qbfc::ResponseDocument answer = service->receiveDocument([] { return true; });
    EXPECT_FALSE(answer.inMemory());
    std::string expected = big;
    for (std::size_t at = expected.find('\r'); at != std::string::npos; at = expected.find('\r', at))
        expected.erase(at, 1);  // line ends read as "\n", as the whole-body reader reads them
    EXPECT_EQ(answer.wholeText(), expected);

    service->send("<QBXML/>");
    EXPECT_GT(received.get(), 0);
    EXPECT_EQ(wc->sendRequestXML(t), "<QBXML/>");
    std::string broken = FakeWebConnector::envelope(
        "receiveResponseXML", {{"ticket", t}, {"response", std::string(std::size_t(200) << 10, 'r')}});
    broken.insert(broken.find("rrrr") + 100000, "<inside/>");
    const auto from = Clock::now();
    auto refused = std::async(std::launch::async, [&] { return wc->post(broken); });
    try {
        service->receiveDocument([] { return true; });
        ADD_FAILURE() << "a broken answer was taken";
    } catch (const qbfc::AnswerTooLarge&) {
        ADD_FAILURE() << "a broken answer is not one to ask for in parts";
    } catch (const qbfc::QBError& e) {
        EXPECT_NE(std::string(e.what()).find("must be plain text"), std::string::npos) << e.what();
    }
    EXPECT_EQ(refused.get().status, 500);
    EXPECT_LT(Clock::now() - from, 10s);
    EXPECT_NE(wc->getLastError(t).find("could not be read"), std::string::npos);
    EXPECT_FALSE(service->sessionActive());
}

TEST_F(StrangersTest, OnePortHasOneServiceAndAPortInUseIsRefusedByNumber) {
    startService();
    auto again = testServiceConfig();
    again.port = service->port();
    try {
        qbwc::Service(again).start();
        ADD_FAILURE() << "a second service started on the same port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("port " + std::to_string(service->port())), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    // Nor beside another program that offers to share its port.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&a), &len);
    auto shared = testServiceConfig();
    shared.port = ntohs(a.sin_port);
    EXPECT_THROW(qbwc::Service(shared).start(), std::runtime_error);
    ::close(other);

    // The port is free again once the service stops.
    service->stop();
    qbwc::Service next(again);
    EXPECT_NO_THROW(next.start());
    EXPECT_EQ(next.port(), again.port);
}

TEST_F(StrangersTest, AGetOnTheServiceAddressAnswersAPageNamingTheService) {
    startService();
    httplib::SSLClient client("127.0.0.1", service->port());
    client.set_ca_cert_path(testCertificate().certificate.c_str());
    client.enable_server_certificate_verification(true);
    for (const char* path : {"/qbwc", "/support", "/"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/html", 0), 0u) << path;
        EXPECT_NE(r->body.find("<title>Taxloom</title>"), std::string::npos) << path;
        EXPECT_NE(r->body.find("Web Connector"), std::string::npos) << path;
    }
    // A body sent anywhere else is not read: answered and closed.
    auto conn = stranger("127.0.0.2", true);
    conn->send("PUT /qbwc HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nxxxx");
    const std::string answer = conn->receive(3s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
    EXPECT_TRUE(conn->closedWithin(1s));
}

TEST_F(StrangersTest, TlsOneTwoOffersOnlyForwardSecretAuthenticatedCiphers) {
    startService();
    struct Case {
        int version;
        const char* ciphers;
        bool taken;
    } cases[] = {
        {TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
        {TLS1_2_VERSION, "ECDHE-RSA-AES256-GCM-SHA384", true},
        {TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
        {TLS1_2_VERSION, "DHE-RSA-AES256-GCM-SHA384", true},
        {TLS1_2_VERSION, "AES128-GCM-SHA256", false},  // RSA key exchange: no forward secrecy
        {TLS1_2_VERSION, "AES256-SHA256", false},
        {TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA256", false},  // CBC: not authenticated encryption
        {TLS1_2_VERSION, "ECDHE-RSA-AES256-SHA", false},
        {TLS1_2_VERSION, "DHE-RSA-AES128-SHA", false},
        {TLS1_1_VERSION, "ALL", false},
        {0, "", true},  // TLS 1.3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ciphers);
        RawConnection conn(service->port());
        EXPECT_EQ(conn.startTls(testCertificate().certificate, c.version, c.ciphers), c.taken) << conn.cipher();
    }
}

TEST_F(StrangersTest, AKeyOthersCanReadIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("taxloom-qbwc-key-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto config = testServiceConfig();
    config.certificate = {dir / "cert.pem", dir / "key.pem"};
    fs::copy_file(testCertificate().certificate, config.certificate.certificate, fs::copy_options::overwrite_existing);
    fs::copy_file(testCertificate().key, config.certificate.key, fs::copy_options::overwrite_existing);
    for (mode_t mode : {0640, 0604, 0620}) {
        ::chmod(config.certificate.key.c_str(), mode);
        try {
            qbwc::Service(config).start();
            ADD_FAILURE() << "a key of mode " << std::oct << mode << " was used";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(config.certificate.key.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("other users"), std::string::npos) << e.what();
        }
    }
    ::chmod(config.certificate.key.c_str(), 0600);
    qbwc::Service ok(config);
    EXPECT_NO_THROW(ok.start());
    ok.stop();
    fs::remove_all(dir);
}

TEST(PeekTicketTest, TheTicketIsReadFromTheStartOfABodyWhateverItsPrefix) {
    struct Case {
        std::string body;
        std::string ticket;
    } cases[] = {
        {"<s:Envelope><s:Body><receiveResponseXML xmlns=\"http://developer.intuit.com/\"><ticket>abc</ticket>"
         "<response>&lt;QBXML",
         "abc"},
        {"<e:Envelope><e:Body><q:receiveResponseXML xmlns:q=\"x\"><q:ticket>\n  abc\t</q:ticket><q:response>", "abc"},
        {"<?xml version=\"1.0\"?><x><ticket a=\"1\">abc</ticket>", "abc"},
        {"<ticketX>no</ticketX><ticket>abc</ticket>", "abc"},
        {"<ticket/><ticket>abc</ticket>", ""},
        {"<ticket>abc", ""},
        {"<ticket></ticket>", ""},
        {"<response>" + std::string(1000, 'x'), ""},
        {"", ""},
        {"<", ""},
        {"<ticket", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qbwc::peekTicket(c.body), c.ticket) << c.body;
}

}  // namespace
}  // namespace taxloom::testing
