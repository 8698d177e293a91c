// Message files and the send loops: what of a file is keyed, how the TX
// window shows it, and what Esc and other keys do while it goes out.
#include "macros/tx_fixture.h"

namespace {

using namespace txt;

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    while (out.size() < n) out += s;
    out.resize(n);
    return out;
}

// Alt-F2 keys cq.msg alone: no call text, no sign-off. The run's outputs
// live in the station directory, so the station comes from the caller.
testkit::Run send_cq(const testkit::Station& st, const std::string& bytes, const std::string& after = "+100000 Esc") {
    configure(st, {});
    st.write("cq.msg", bytes);
    return run(st, "Enter +100 A-F2 " + after, {"--until", "400000"});
}

TEST(Messages, WhatOfAFileIsKeyed) {
    struct Case {
        const char* what;
        std::string file, sent;
    } cases[] = {
        {"450 bytes: the first 400", repeat("RYQ", 450), repeat("RYQ", 400)},
        {"CR bytes do not count", repeat("RY\r", 600), repeat("RY", 400)},
        {"0x1A ends the file", std::string("CQ CQ\x1A" "DE UA3TST"), "CQ CQ"},
        {"NUL ends the message", std::string("CQ CQ\0DE UA3TST", 15), "CQ CQ"},
    };
    for (const auto& c : cases) {
        testkit::Station st;
        auto r = send_cq(st, c.file);
        EXPECT_EQ(copied(r), std::vector<std::string>{c.sent}) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

TEST(Messages, LineEndsKeyOneLineFeedPerCrLfAndNoneForCrAlone) {
    auto count = [](const std::vector<int>& v, int code) {
        int n = 0;
        for (int c : v) n += c == code;
        return n;
    };
    testkit::Station a, b;
    auto crlf = send_cq(a, "RY\r\nRY\r\nRY\r\n");
    EXPECT_EQ(count(codes(crlf), 2), 3);  // LF
    EXPECT_EQ(count(codes(crlf), 8), 0);  // CR
    auto cr = send_cq(b, "RY\rRY\rRY\r");
    EXPECT_EQ(count(codes(cr), 2), 0);
    EXPECT_EQ(count(codes(cr), 8), 0);
    EXPECT_EQ(copied(cr), std::vector<std::string>{"RYRYRY"});
}

TEST(Messages, AShorterMessageAfterALongerOneSendsOnlyItsOwnBytes) {
    testkit::Station st;
    configure(st, {});
    st.write("cq.msg", repeat("RY", 300));
    st.write("qrz.msg", repeat("QZ", 100));
    auto r = run(st, "Enter +100 A-F2 +80000 A-F3 +40000 Esc", {"--until", "400000"});
    EXPECT_EQ(copied(r), (std::vector<std::string>{repeat("RY", 300), repeat("QZ", 100)}));
}

TEST(Messages, TheMessageIsPaintedInYellowAndKeyedOverItselfInMagenta) {
    testkit::Station st;
    configure(st, {});
    st.write("cq.msg", "CQ CQ DE UA3TST\r\nPSE K\r\n");
    // The C of "CQ" is keyed in well under a second; "PSE K" is still waiting.
    auto r = run(st, "Enter +100 A-F2 +20000 Esc", {"--snap", "600:mid"});
    auto mid = snap(st, "mid");
    ASSERT_EQ(mid.screen.size(), 25u);
    EXPECT_EQ(mid.text(18, 0, 17), " CQ CQ DE UA3TST ");
    EXPECT_EQ(mid.text(19, 0, 7), "◙PSE K ");
    EXPECT_EQ(mid.text(20, 0, 2), "◙ ");
    // The first characters are keyed (magenta), the second row only painted (yellow).
    EXPECT_EQ(mid.attr(18, 1), 0x1D);
    EXPECT_EQ(mid.attr(18, 15), 0x1E);
    for (int c = 0; c <= 5; ++c) EXPECT_EQ(mid.attr(19, c), 0x1E) << c;
    EXPECT_EQ(mid.text(2, 31, 21), kTxTitle);
    EXPECT_TRUE(tx_window_clear(r));
    EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
}

TEST(Messages, MoreLinesThanTheWindowScrollIt) {
    testkit::Station st;
    configure(st, {});
    std::string msg;
    for (int i = 1; i <= 7; ++i) msg += "L" + std::to_string(i) + "\r\n";
    msg += "L8 RYRYRYRYRYRYRYRYRYRYRYRYRYRYRY";
    st.write("cq.msg", msg);
    // Snapshot while the long last line is being keyed.
    auto r = run(st, "Enter +100 A-F2 +40000 Esc", {"--snap", "12000:mid"});
    auto mid = snap(st, "mid");
    ASSERT_EQ(mid.screen.size(), 25u);
    for (int i = 3; i <= 7; ++i) EXPECT_EQ(mid.text(18 + i - 3, 0, 3), "◙L" + std::to_string(i)) << i;
    EXPECT_EQ(mid.text(23, 0, 8), "◙L8 RYRY");
    EXPECT_EQ(mid.attr(23, 7), 0x1D);
}

TEST(Messages, EscTakesEffectWhenTheNextCharacterHasBeenShown) {
    // Each character lasts 165 ms; Esc comes during the third one.
    testkit::Station st;
    auto r = send_cq(st, "RYRYRYRYRYRYRYRYRYRY", "+400 Esc +20000 Esc");
    auto got = copied(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "RYR");
    EXPECT_TRUE(tx_window_clear(r));
    EXPECT_EQ(r.status, 1);  // the second Esc reached the main loop
}

TEST(Messages, KeysTypedDuringASendAreReadOnePerCharacterAndLost) {
    // Four characters read four key bytes: of "A A PgUp PgUp" (six bytes)
    // the last PgUp is left for the main loop, which switches the script once.
    testkit::Station st;
    configure(st, {});
    st.write("cq.msg", "RYRY");
    auto before = run(st, "Enter +100 +20000 Esc");
    auto r = run(st, "Enter +100 A-F2 +10 x41 x41 PgUp PgUp +20000 Esc");
    EXPECT_EQ(copied(r), std::vector<std::string>{"RYRY"});
    EXPECT_NE(r.state["flag_rus"], before.state["flag_rus"]);
}

TEST(Messages, AMissingMessageFileEndsTheProgramAfterEnter) {
    testkit::Station st;
    configure(st, {});
    st.remove("cq.msg");
    auto r = run(st, "Enter +100 A-F2 +5000 Enter");
    EXPECT_EQ(r.status, 0);
    bool shown = false;
    for (const auto& row : r.screen) shown |= row.find("Невозможно открыть файл cq.msg") != std::string::npos;
    EXPECT_TRUE(shown);
    auto mcr = r.of("MCR");
    ASSERT_GE(mcr.size(), 2u);
    EXPECT_EQ(value(mcr.front()), "0x02");
    EXPECT_EQ(value(mcr.back()), "0x00");
    EXPECT_LT(event_ms(mcr.back()), 5000) << "the lines go off before the message waits for Enter";
    EXPECT_EQ(value(r.of("TONE").back()), "OFF");
    EXPECT_EQ(r.events.back().substr(r.events.back().find(' ') + 1), "EXIT 0");
    EXPECT_TRUE(codes(r).empty());
}

// Whatever the key, no carrier and no monitor tone stays on while a file
// that will not open waits for the operator's Enter: the lines and the
// speaker go off first, and the program then ends as before.
TEST(Messages, NothingIsOnTheAirWhileAMissingFileWaitsForEnter) {
    struct Case {
        const char* key;
        const char* file;  // removed from the station
        bool keys_first;   // a call text goes out before the file is opened
    } cases[] = {
        {"A-F2", "cq.msg", false},     {"A-F3", "qrz.msg", false},  {"A-F5", "my_name.msg", true},
        {"A-F6", "eqp.msg", true},     {"A-F7", "konec.msg", true}, {"A-F9", "rpt.msg", true},
        {"C-F5", "f5.msg", true},      {"C-F6", "f6.msg", true},    {"C-F7", "f7.msg", true},
        {"C-F8", "f8.msg", true},      {"C-F9", "f9.msg", true},    {"A-F10", "nosuch.txt", false},
    };
    const double kEnter = 30000;  // every call text is out well before this
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        testkit::Station st;
        configure(st, {});
        if (st.exists(c.file)) st.remove(c.file);
        bool file_tx = std::string(c.key) == "A-F10";
        // The speaker monitor on, so that a keyed call text sounds.
        std::string keys = std::string("Enter +100 C-F2 +100 ") + c.key + (file_tx ? " +1500 'nosuch.txt' Enter" : "");
        auto r = run(st, keys + " @30000 Enter", {"--snap", "29900:waiting"});
        auto waiting = snap(st, "waiting");
        std::string shown;
        for (const auto& row : waiting.screen) shown += row;
        EXPECT_NE(shown.find(std::string("Невозможно открыть файл ") + c.file), std::string::npos);

        // Every line and speaker change came before the wait, the last of
        // each turning it off; nothing changes while the message waits.
        auto mcr = r.of("MCR");
        auto tone = r.of("TONE");
        if (file_tx) {
            EXPECT_TRUE(mcr.empty()) << "the transmitter never came on";
        } else {
            ASSERT_GE(mcr.size(), 2u);
            EXPECT_NE(value(mcr.front()), "0x00") << "the transmitter came on";
            EXPECT_EQ(value(mcr.back()), "0x00");
            EXPECT_LT(event_ms(mcr.back()), kEnter - 100);
        }
        if (c.keys_first) {
            ASSERT_FALSE(tone.empty());
            EXPECT_NE(value(tone.front()), "OFF") << "the monitor sounded the call text";
        }
        if (!tone.empty()) {
            EXPECT_EQ(value(tone.back()), "OFF");
            EXPECT_LT(event_ms(tone.back()), kEnter - 100);
        }
        // Then Enter ends the program, as before.
        EXPECT_EQ(r.status, 0);
        const std::string& last = r.events.back();
        EXPECT_EQ(last.substr(last.find(' ') + 1), "EXIT 0");
        EXPECT_GE(event_ms(last), kEnter);
    }
}

}  // namespace
