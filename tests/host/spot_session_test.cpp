// A spot server client's dialogue (host/spot_session.h, host/telnet_lines.h)
// without the socket: what a logger typing or sending bytes gets back.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "host/spot_session.h"
#include "host/telnet_lines.h"

namespace {

using host::SpotSession;
using namespace std::string_literals;

// Everything the session holds for the client, taken as a client would.
std::string drain(SpotSession& s) {
    std::string out;
    while (s.has_output()) {
        const std::string_view v = s.output();
        out += v;
        s.wrote(v.size());
    }
    return out;
}

void say(SpotSession& s, const std::string& bytes, const host::SpotHistory& kept = {}, std::int64_t now_us = 0) {
    s.received(bytes.data(), bytes.size(), kept, now_us);
}

// Spots kept, newest first, the SH/DX line of each its name.
host::SpotHistory kept_spots(const std::vector<std::string>& shown) {
    host::SpotHistory h;
    for (const std::string& x : shown) h.push_back({"DX de " + x, x, 0});
    return h;
}

TEST(TelnetLines, TakesOutTheProtocolAndEndsLinesAsClientsDo) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        std::string partial;
    } cases[] = {
        {"CR LF, LF, CR NUL, CR alone", "a\r\nb\nc\r\0d\re"s, {"a", "b", "c", "d"}, "e"},
        {"negotiation before and inside a line", "\xff\xfd\x18\xff\xfb\x1fUA\xff\xfe\x01" "3TST\r\n", {"UA3TST"}, ""},
        {"a subnegotiation with IAC IAC in it", "\xff\xfa\x18\x00xterm\xff\xff\xff\xf0ok\n"s, {"ok"}, ""},
        {"a two-byte command (IAC NOP), IAC IAC as data", "o\xff\xf1k\xff\xff\n", {"ok"}, ""},
        {"backspace and controls", "UA4\b3T\x07ST\x7f\x7fST\n", {"UA3TST"}, ""},
        {"a prompt without its line end", "login: ", {}, "login: "},
    };
    for (const Case& c : cases) {
        host::TelnetLines t;
        std::vector<std::string> got;
        // Byte by byte as well as whole: a sequence split over two reads holds.
        t.take(c.bytes.data(), c.bytes.size(), got);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(t.partial(), c.partial) << c.what;
        host::TelnetLines one;
        got.clear();
        for (char b : c.bytes) one.take(&b, 1, got);
        EXPECT_EQ(got, c.lines) << c.what << ", byte by byte";
    }
    // A megabyte without a line end: kept to its limit, then dropped whole.
    host::TelnetLines t;
    std::vector<std::string> got;
    const std::string big(1 << 20, 'x');
    t.take(big.data(), big.size(), got);
    EXPECT_LE(t.partial().size(), host::TelnetLines::kLongest);
    t.take("\nnext\n", 6, got);
    EXPECT_EQ(got, std::vector<std::string>{"next"});
    EXPECT_EQ(t.overlong(), 1u);
}

TEST(SpotSession, LogsInGreetsAndSendsEachSpotOnALineOfItsOwn) {
    SpotSession s("UA3TST-#", "1.2", 0);
    EXPECT_EQ(drain(s), "login: ");
    say(s, "\xff\xfd\x01");  // a client's negotiation: nothing to answer
    EXPECT_EQ(drain(s), "");
    s.spot("DX de UA3TST-#: ...");  // nobody logged in yet
    say(s, "py5rtn\r\n");
    EXPECT_TRUE(s.logged_in());
    EXPECT_EQ(s.call(), "PY5RTN");
    EXPECT_EQ(drain(s), "\r\nHello PY5RTN, this is UA3TST-#, an RTTY skimmer (vesnokat 1.2).\r\n"
                        "Every RTTY station it decodes is spotted here. Commands: sh/dx [N], bye.\r\n"
                        "PY5RTN de UA3TST-# >\r\n");
    s.spot("DX de UA3TST-#:  14083.5  PY5RTN");
    EXPECT_EQ(drain(s), "DX de UA3TST-#:  14083.5  PY5RTN\r\n");

    const host::SpotHistory recent = kept_spots({"third", "second", "first"});
    struct Case {
        const char* typed;
        const char* answer;
    } cases[] = {
        {"sh/dx\r\n", "third\r\nsecond\r\nfirst\r\n"},
        {"SH/DX 2\r\n", "third\r\nsecond\r\n"},
        {"show/dx/1\n", "third\r\n"},
        {"sh/dx 20m\r\n", "Sorry, this node lists only its last spots: sh/dx [N].\r\n"},
        {"set/skimmer\r\n", "Sorry, this node takes only sh/dx [N] and bye.\r\n"},
        {"\r\n", ""},
    };
    for (const Case& c : cases) {
        say(s, c.typed, recent);
        EXPECT_EQ(drain(s), std::string(c.answer) + "PY5RTN de UA3TST-# >\r\n") << c.typed;
    }
    say(s, "sh/dx\r\n");
    EXPECT_EQ(drain(s), "No spots yet.\r\nPY5RTN de UA3TST-# >\r\n");
    say(s, "bye\r\nsh/dx\r\n", recent);  // nothing after bye is read
    EXPECT_EQ(drain(s), "73 PY5RTN de UA3TST-#\r\n");
    EXPECT_TRUE(s.ending());
}

// A logger that connects gets the spots of the last ten minutes at once,
// oldest first, so that its band map shows the stations on the band now.
TEST(SpotSession, ANewClientGetsTheStationsSpottedInTheLastTenMinutes) {
    constexpr std::int64_t kMinute = 60'000'000;
    host::SpotHistory kept = {{"DX de new", "", 30 * kMinute},
                              {"DX de older", "", 21 * kMinute},
                              {"DX de too old", "", 19 * kMinute}};
    SpotSession s("UA3TST-#", "1.2", 30 * kMinute);
    drain(s);
    say(s, "PY5RTN\r\n", kept, 30 * kMinute);
    const std::string got = drain(s);
    EXPECT_NE(got.find("bye.\r\nDX de older\r\nDX de new\r\nPY5RTN de UA3TST-# >\r\n"), std::string::npos) << got;
}

TEST(SpotSession, ALoginThatIsNoCallsignOrNeverComes) {
    SpotSession s("UA3TST-#", "1.2", 0);
    drain(s);
    say(s, "\r\n");
    EXPECT_EQ(drain(s), "login: ");
    for (const char* bad : {"hello world", "ABC", "12345"}) say(s, std::string(bad) + "\r\n");
    EXPECT_EQ(drain(s), "Sorry, that is not a callsign.\r\nlogin: Sorry, that is not a callsign.\r\nlogin: "
                        "Sorry, that is not a callsign either. 73.\r\n");
    EXPECT_TRUE(s.ending());
    EXPECT_FALSE(s.logged_in());

    SpotSession quiet("UA3TST-#", "1.2", 0);
    drain(quiet);
    quiet.tick(SpotSession::kLoginUs - 1);
    EXPECT_FALSE(quiet.ending());
    quiet.tick(SpotSession::kLoginUs);
    EXPECT_TRUE(quiet.ending());
    EXPECT_EQ(drain(quiet), "\r\nSorry, no callsign within a minute. 73.\r\n");
}

// A client that does not read: its queue keeps the newest lines, never
// more than its bound; a line half written stays whole; once it has caught
// up it hears how many it missed. A line too long is answered, not kept.
TEST(SpotSession, ASlowClientLosesItsOldestLinesAndHearsHowMany) {
    SpotSession s("UA3TST-#", "1.2", 0);
    say(s, "UA9XYZ\r\n");
    drain(s);
    s.spot("spot 0");
    s.wrote(3);  // "spo" went out
    for (int i = 1; i < 10000; ++i) s.spot("spot " + std::to_string(i));
    EXPECT_EQ(s.queued(), SpotSession::kQueued);
    EXPECT_EQ(s.dropped(), 10000 - SpotSession::kQueued);
    const std::string got = drain(s);
    EXPECT_EQ(got.rfind("t 0\r\nspot " + std::to_string(10000 - SpotSession::kQueued + 1) + "\r\n", 0), 0u)
        << got.substr(0, 40);
    EXPECT_NE(got.find("spot 9999\r\n" + std::to_string(10000 - SpotSession::kQueued) +
                       " lines dropped: this link did not take the spots as fast as they came.\r\n"),
              std::string::npos)
        << got.substr(got.size() - 200);

    const std::string big(1 << 20, 'A');
    say(s, big);
    say(s, "\r\nsh/dx 1\r\n", kept_spots({"the last"}));
    EXPECT_EQ(drain(s), "Sorry, that line was longer than 1024 characters: it was not read.\r\n"
                        "the last\r\nUA9XYZ de UA3TST-# >\r\n");
}

}  // namespace
