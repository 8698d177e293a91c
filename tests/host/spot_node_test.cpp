// The skimmer node on real sockets on 127.0.0.1 (host/spot_node.h): many
// clients at once, a client that leaves or never reads, and posting to a
// cluster node played by a scripted listener here: the login, the DX
// commands at the rate, a node that closes, a node that refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/spot_node.h"
#include "host/spot_session.h"
#include "host/spot_uplink.h"
#include "host/timing.h"
#include "support/free_port.h"

namespace {

using namespace std::chrono_literals;

// A list with one station at 1000 Hz on a dial of 14080 kHz USB: its mark at 14081.1 kHz.
nearend::SpotListing listing(const std::string& call, std::int64_t at_s = 0) {
    nearend::SpotListing l;
    l.stations = {nearend::SkimStation{.offset_hz = 1000, .callsign = call, .cq = true, .contrast_db = 12,
                                       .age_s = 0.1, .channel = 1, .words = "", .baud = 45.45}};
    l.band_us = at_s * 1'000'000;
    l.utc_s = 1767443640 + at_s;  // 12:34
    l.air = nearend::AirFrequency(nearend::Dial{14080000, "USB"}, 0);
    return l;
}

// Callsigns K1AAAA, K1AAAB, ...: a new station for every spot.
std::string call_no(int i) {
    std::string c = "K1";
    c += static_cast<char>('A' + i / 17576 % 26);
    c += static_cast<char>('A' + i / 676 % 26);
    c += static_cast<char>('A' + i / 26 % 26);
    c += static_cast<char>('A' + i % 26);
    return c;
}

int connect_to(int port) { return testkit::connect_loopback(port); }

// Reads until `want` has come (true) or the time is up; all of it in `got`.
bool read_until(int fd, const std::string& want, std::string& got, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (got.find(want) == std::string::npos) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) != 1) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return got.find(want) != std::string::npos;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void send_all(int fd, const std::string& s) { ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }

bool wait_for(const std::function<bool()>& pred, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return pred();
}

host::SpotNodeOptions options(const std::string& listen, const std::string& upstream, const std::string& call) {
    host::SpotNodeOptions o;
    o.listen = listen, o.upstream = upstream, o.own_call = call, o.version = "1.2";
    return o;
}

struct Heard {
    std::mutex m;
    std::vector<std::string> said;
    host::SpotNode::Say say() {
        return [this](const std::string& s) {
            std::lock_guard<std::mutex> g(m);
            said.push_back(s);
        };
    }
    int count(const std::string& part) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (const auto& s : said) n += s.find(part) != std::string::npos;
        return n;
    }
};

TEST(SpotNode, TwoHundredClientsAtOnceEachGetTheSpot) {
    Heard heard;
    std::string error;
    auto node = host::SpotNode::start(options("127.0.0.1:0", "", "UA3TST"), heard.say(), error);
    ASSERT_TRUE(node) << error;
    EXPECT_EQ(heard.count("serving the spots on 127.0.0.1:" + std::to_string(node->port())), 1);
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_to(node->port());
        ASSERT_GE(fd, 0) << i;
        fds.push_back(fd);
    }
    for (int i = 0; i < 200; ++i) send_all(fds[i], call_no(i) + "\r\n");
    for (int i = 0; i < 200; ++i) {
        std::string got;
        ASSERT_TRUE(read_until(fds[i], call_no(i) + " de UA3TST-# >\r\n", got)) << i << ": " << got;
    }
    node->listed(listing("PY5RTN"));
    const std::string line = "DX de UA3TST-#:  14081.1  PY5RTN       RTTY 12 dB 45 BPS CQ           1234Z\r\n";
    for (int i = 0; i < 200; ++i) {
        std::string got;
        EXPECT_TRUE(read_until(fds[i], line, got)) << i << ": " << got;
    }
    // One says bye and is let go; half the others vanish without a word.
    send_all(fds[0], "bye\r\n");
    std::string got;
    EXPECT_TRUE(read_until(fds[0], "73 K1AAAA de UA3TST-#\r\n", got)) << got;
    char c;
    EXPECT_EQ(::recv(fds[0], &c, 1, 0), 0);  // and the connection closed
    for (int i = 0; i < 200; ++i)
        if (i % 2 == 1 || i == 0) ::close(fds[i]);
    EXPECT_TRUE(wait_for([&] { return node->counts().clients == 99; }, 5000)) << node->counts().clients;
    for (int i = 2; i < 200; i += 2) ::close(fds[i]);
    EXPECT_TRUE(wait_for([&] { return node->counts().clients == 0; }, 5000)) << node->counts().clients;
}

// A client that never reads holds no more than its queue and the small
// send buffer; the one beside it that reads gets every spot, in order.
TEST(SpotNode, AClientThatNeverReadsHoldsNothingUp) {
    Heard heard;
    std::string error;
    auto node = host::SpotNode::start(options("127.0.0.1:0", "", "UA3TST"), heard.say(), error);
    ASSERT_TRUE(node) << error;
    const int stuck = connect_to(node->port()), reader = connect_to(node->port());
    int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    send_all(stuck, "UA9AAA\r\n");
    send_all(reader, "UA9BBB\r\n");
    std::string got;
    ASSERT_TRUE(read_until(reader, "UA9BBB de UA3TST-# >\r\n", got));
    ASSERT_TRUE(wait_for([&] { return node->counts().clients == 2; }, 5000));
    // Twenty spots every 5 ms: 4000 a second, far beyond any band.
    const int kSpots = 20000;
    std::thread feed([&] {
        for (int i = 0; i < kSpots; i += 20) {
            nearend::SpotListing l = listing(call_no(i), i);
            for (int k = 1; k < 20; ++k) {
                l.stations.push_back(l.stations[0]);
                l.stations.back().callsign = call_no(i + k);
                l.stations.back().channel = k + 1;
            }
            node->listed(l);
            std::this_thread::sleep_for(5ms);
        }
    });
    got.clear();
    EXPECT_TRUE(read_until(reader, " " + call_no(kSpots - 1) + " ", got, 60000));
    feed.join();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = got.find("DX de ", at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, static_cast<std::size_t>(kSpots)) << "the reading client got every spot";
    const auto counts = node->counts();
    EXPECT_LE(counts.queued, 2 * host::SpotSession::kQueued);
    EXPECT_GT(counts.dropped, static_cast<std::uint64_t>(kSpots / 2)) << "the stuck client's oldest went";
    ::close(stuck);
    ::close(reader);
}

// Clients that do not behave: a megabyte without a line end, telnet
// negotiation without end, connections that come and go without a word.
// The node takes them all, and a logger beside them logs in, asks and
// gets its spot; nothing grows but within the bounds.
TEST(SpotNode, HostileClientsLeaveTheOthersServed) {
    Heard heard;
    std::string error;
    auto node = host::SpotNode::start(options("127.0.0.1:0", "", "UA3TST"), heard.say(), error);
    ASSERT_TRUE(node) << error;
    std::atomic<bool> stop{false};
    std::vector<std::thread> hostile;
    hostile.emplace_back([&] {
        const int fd = connect_to(node->port());
        const std::string mb(1 << 20, 'X');
        for (int k = 0; k < 4 && !stop; ++k) send_all(fd, mb);
        ::close(fd);
    });
    hostile.emplace_back([&] {
        const int fd = connect_to(node->port());
        std::string iac;
        for (int k = 0; k < 20000; ++k) {
            const char neg[] = {'\xff', static_cast<char>(251 + k % 4), static_cast<char>(k)};
            iac.append(neg, 3);
            if (k % 16 == 0) iac += std::string("\xff\xfa\x18\x00xterm\xff\xf0", 11);
        }
        while (!stop) send_all(fd, iac), std::this_thread::sleep_for(5ms);
        ::close(fd);
    });
    hostile.emplace_back([&] {
        while (!stop) {
            const int fd = connect_to(node->port());
            if (fd >= 0) ::close(fd);
        }
    });
    std::this_thread::sleep_for(300ms);
    const int fd = connect_to(node->port());
    send_all(fd, "\xff\xfd\x01G4KLM\r\n");
    std::string got;
    EXPECT_TRUE(read_until(fd, "G4KLM de UA3TST-# >\r\n", got)) << got;
    node->listed(listing("PY5RTN"));
    EXPECT_TRUE(read_until(fd, "  PY5RTN       RTTY 12 dB 45 BPS CQ", got)) << got;
    send_all(fd, "sh/dx\r\n");
    EXPECT_TRUE(read_until(fd, "<UA3TST-#>\r\nG4KLM de UA3TST-# >\r\n", got)) << got;
    stop = true;
    for (auto& t : hostile) t.join();
    EXPECT_LE(node->counts().queued, 3 * host::SpotSession::kQueued);
    ::close(fd);
    EXPECT_TRUE(wait_for([&] { return node->counts().clients == 0; }, 5000)) << node->counts().clients;
}

// The cluster node, played here: a listener on 127.0.0.1 that answers as
// the script says and records what it is sent, and when.
class TestNode {
public:
    TestNode() {
        fd_ = testkit::listen_loopback(port_);
        EXPECT_GE(fd_, 0);
    }
    ~TestNode() { ::close(fd_); }
    int port() const { return port_; }
    // The next connection within ms, -1 for none.
    int accept(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1, port_ = 0;
};

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t e; (e = s.find("\r\n", at)) != std::string::npos; at = e + 2) out.push_back(s.substr(at, e - at));
    return out;
}

TEST(SpotNode, PostsToAClusterNodeAtTheRateAndConnectsAgainWhenItCloses) {
    TestNode cluster;
    Heard heard;
    std::string error;
    auto node = host::SpotNode::start(options("", "127.0.0.1:" + std::to_string(cluster.port()), "ua3tst/p"),
                                      heard.say(), error);
    ASSERT_TRUE(node) << error;
    int fd = cluster.accept(5000);
    ASSERT_GE(fd, 0);
    send_all(fd, "\xff\xfb\x01Welcome to the test node.\r\nlogin: ");
    std::string got;
    ASSERT_TRUE(read_until(fd, "\r\n", got));
    EXPECT_EQ(got, "UA3TST\r\n") << "the login: the station's own callsign";
    send_all(fd, "Hello UA3TST\r\nUA3TST de TEST 3-Jan-2026 1234Z >\r\n");
    for (const char* call : {"PY5RTN", "DL1ABC", "OH2XYZ"}) node->listed(listing(call));
    // Each command as it comes, and when.
    got.clear();
    std::vector<std::int64_t> at_us;
    while (at_us.size() < 3) {
        std::string more;
        ASSERT_TRUE(read_until(fd, "\r\n", more, 10000)) << got;
        at_us.push_back(host::steady_us());
        got += more;
    }
    std::string more;
    EXPECT_FALSE(read_until(fd, "\r\n", more, 7000)) << "nothing made up: " << more;
    EXPECT_EQ(lines_of(got), (std::vector<std::string>{"DX 14081.1 PY5RTN RTTY 12 dB 45 BPS CQ",
                                                       "DX 14081.1 DL1ABC RTTY 12 dB 45 BPS CQ",
                                                       "DX 14081.1 OH2XYZ RTTY 12 dB 45 BPS CQ"}));
    ASSERT_EQ(at_us.size(), 3u);
    for (std::size_t k = 1; k < at_us.size(); ++k)
        EXPECT_GE(at_us[k] - at_us[k - 1], host::SpotUplink::kPostGapUs - 200000) << "no faster than the rate";
    EXPECT_EQ(heard.count("logged in as UA3TST"), 1);

    // The node goes away: the uplink comes back after its first back-off.
    ::close(fd);
    const std::int64_t closed = host::steady_us();
    fd = cluster.accept(15000);
    ASSERT_GE(fd, 0) << "connected again";
    EXPECT_GE(host::steady_us() - closed, host::SpotUplink::kFirstRetryUs - 200000);
    EXPECT_EQ(heard.count("closed the connection"), 1);
    send_all(fd, "login: ");
    got.clear();
    EXPECT_TRUE(read_until(fd, "UA3TST\r\n", got));
    ::close(fd);
}

TEST(SpotNode, ANodeThatRefusesIsToldOnceAndNotAskedAgain) {
    struct Case {
        const char* what;
        const char* after_login;
    } cases[] = {
        {"not allowed", "Sorry UA3TST, you are not allowed to connect here.\r\n"},
        {"a password", "password: "},
    };
    for (const Case& c : cases) {
        TestNode cluster;
        Heard heard;
        std::string error;
        auto node = host::SpotNode::start(options("", "127.0.0.1:" + std::to_string(cluster.port()), "UA3TST"),
                                          heard.say(), error);
        ASSERT_TRUE(node) << error;
        const int fd = cluster.accept(5000);
        ASSERT_GE(fd, 0) << c.what;
        send_all(fd, "login: ");
        std::string got;
        ASSERT_TRUE(read_until(fd, "\r\n", got)) << c.what;
        send_all(fd, c.after_login);
        EXPECT_TRUE(wait_for([&] { return heard.count("refused us") == 1; }, 5000)) << c.what;
        node->listed(listing("PY5RTN"));
        got.clear();
        EXPECT_FALSE(read_until(fd, "DX", got, 1000)) << c.what << ": posted after a refusal: " << got;
        ::close(fd);
        EXPECT_EQ(cluster.accept(3 * static_cast<int>(host::SpotUplink::kFirstRetryUs / 1000)), -1)
            << c.what << ": asked again";
        EXPECT_EQ(heard.count("refused us"), 1) << c.what;
    }
}

}  // namespace
