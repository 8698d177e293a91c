// Reception from end to end: a far station keys text on the CTS line and
// the RX window, the status row, the state and --rx-out show what arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/simrun.h"

namespace {

using testkit::Run;
using testkit::run_sim;
using testkit::Station;

Run receive(const Station& st, std::vector<std::string> rx, const std::string& keys = "Enter",
            std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--keys", keys, "--rx-out", "%rx", "--until", "30000"};
    for (auto& t : rx) args.insert(args.end(), {"--rx", t});
    args.insert(args.end(), extra.begin(), extra.end());
    return run_sim(st, args);
}

TEST(Receive, ACallsignAfterDeIsShownAndCopied) {
    Station st;
    auto r = receive(st, {"DE UA3ABC "}, "Enter @8000 PgDn");
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.text(3, 0, 12), " DE UA3ABC  ");
    EXPECT_EQ(r.text(17, 2, 13), "UA3ABC       ");
    EXPECT_EQ(r.state["buf_prom"], "UA3ABC");
    EXPECT_EQ(r.state["qso.call_sign"], "UA3ABC");
    EXPECT_EQ(r.file("rx"), "DE UA3ABC ");
}

TEST(Receive, TheCaptureStartsOnlyAtDeAndEndsAtASpace) {
    struct Case {
        std::string rx, buf_prom, status_row;
    } cases[] = {
        {"DE ABC ", "ABC", "ABC       "},
        {"MADE X ", "X", "X       "},
        {"DDE X ", "", ""},
        {"DE  ", "", "       "},
        // Shift codes inside a capture do not disturb it.
        {"DE U{0}{27}{31}A ", "UA", "UA       "},
        // Eight characters are a callsign; a ninth abandons the capture.
        {"DE ABCDEFGH ", "ABCDEFGH", "ABCDEFGH       "},
        {"DE ABCDEFGHI ", "", ""},
        {"DE UA3ABC DE ABCDEFGHIJ ", "UA3ABC", "UA3ABC       "},
        // Small Latin letters count; under the figures shift D and E are # and 3.
        {"de k1x ", "k1x", "k1x       "},
        {"{27}{18}{16}{4}X ", "", ""},
    };
    for (const auto& c : cases) {
        Station st;
        auto r = receive(st, {c.rx});
        EXPECT_EQ(r.state["buf_prom"], c.buf_prom) << c.rx;
        if (!c.status_row.empty())
            EXPECT_EQ(r.text(17, 2, static_cast<int>(c.status_row.size())), c.status_row) << c.rx;
    }
}

TEST(Receive, CrAndLfAreCollectedIntoTheCallsign) {
    Station st;
    auto r = receive(st, {"DE A\r\nB "});
    // The status row shows A, then CR LF move on to the next row for B.
    EXPECT_EQ(r.text(17, 2, 1), "A");
    EXPECT_EQ(r.text(18, 0, 8), "B       ");
    EXPECT_EQ(r.state["buf_prom"].substr(0, 1), "A");
    EXPECT_EQ(r.file("rx"), "DE A\r\nB ");
}

TEST(Receive, TheScriptSwitchChoosesTheLetters) {
    struct Case {
        std::string keys, shown;
    } cases[] = {
        {"Enter", "Dd#E"},
        {"Enter PgUp", "Дд#Е"},
        {"Enter PgUp PgUp", "Dd#E"},
    };
    for (const auto& c : cases) {
        Station st;
        auto r = receive(st, {"{31}{18}{0}{18}{27}{18}{31}{16}"}, c.keys);
        EXPECT_EQ(r.text(3, 1, 4), c.shown) << c.keys;
    }
    Station st;
    auto r = receive(st, {"DE ABC "}, "Enter PgUp");
    EXPECT_EQ(r.text(0, 77, 3), "РУС");
    EXPECT_EQ(r.text(3, 1, 7), "ДЕ АБЦ ");
    EXPECT_EQ(r.state["buf_prom"], "");
}

TEST(Receive, TheWindowWrapsBreaksLinesAndScrolls) {
    Station st;
    // 78 characters fill a row; the 79th starts the next one.
    auto r = receive(st, {std::string(77, 'A') + "BC"});
    EXPECT_EQ(r.text(3, 78, 2), "B ");
    EXPECT_EQ(r.text(4, 0, 3), " C ");

    // CR then LF leaves an empty row.
    r = receive(st, {"A\r\nB"});
    EXPECT_EQ(r.text(3, 0, 3), " A ");
    EXPECT_EQ(r.text(4, 0, 3), "   ");
    EXPECT_EQ(r.text(5, 0, 3), " B ");

    // At row 16, column 78 the character is written, then the window scrolls.
    r = receive(st, {std::string(13, '\r') + "Q" + std::string(76, 'X') + "Y"});
    EXPECT_EQ(r.text(15, 1, 1), "Q");
    EXPECT_EQ(r.text(15, 78, 1), "Y");
    EXPECT_EQ(r.text(16, 0, 80), std::string(80, ' '));
    EXPECT_EQ(r.state["xx0"], "16");
    EXPECT_EQ(r.state["yy0"], "1");
    EXPECT_EQ(r.attr(16, 5), 0x1D);

    // A CR written at column 78 advances two rows.
    r = receive(st, {std::string(77, 'A') + "\rZ"});
    EXPECT_EQ(r.text(4, 1, 1), " ");
    EXPECT_EQ(r.text(5, 1, 1), "Z");
}

// Three samples per element: one wrong sample is outvoted, and an element
// whose first two samples differ is marked on row 0.
TEST(Receive, SingleWrongSamplesAreOutvoted) {
    // E at 45 baud from 2000 ms: samples of element k at 27, 32, 37 ms + 21 (k - 1).
    const std::string clean = "2000 0\n2022 1\n2044 0\n2132 1\n";
    struct Case {
        std::string glitch;
        const char* col46;
        const char* col35;
    } cases[] = {
        {"", " ", " "},
        {"2036 0\n2038 1\n", " ", " "},                  // z3 of element 1
        {"2026 0\n2028 1\n", "o", " "},                  // z1 of element 1
        {"2031 0\n2033 1\n", "o", " "},                  // z2 of element 1
        {"2052 1\n2054 0\n", " ", " "},                  // z2 of element 2: z3 decides, then 3 to 5 agree
        {"2115 1\n2117 0\n", " ", "o"},                  // z2 of element 5
        {"2026 0\n2028 1\n2099 1\n2101 0\n", "o", " "},  // z1 of element 1, z3 of element 4
    };
    for (const auto& c : cases) {
        Station st;
        // Merge the glitch into the clean waveform by time.
        std::vector<std::pair<double, int>> tr;
        for (const std::string* s : {&clean, &c.glitch}) {
            std::istringstream in(*s);
            double t;
            int l;
            while (in >> t >> l) tr.push_back({t, l});
        }
        std::sort(tr.begin(), tr.end());
        // A glitch inside a space element flips it to mark and back; inside a mark the reverse.
        std::string wave;
        for (auto [t, l] : tr) wave += std::to_string(t) + " " + std::to_string(l) + "\n";
        st.write("e.wave", wave);
        auto r = run_sim(st, {"--keys", "Enter", "--rx-wave", st.path("e.wave"), "--until", "3000", "--rx-out", "%rx"});
        EXPECT_EQ(r.file("rx"), "E") << c.glitch;
        EXPECT_EQ(r.text(0, 46, 1), c.col46) << c.glitch;
        EXPECT_EQ(r.text(0, 35, 1), c.col35) << c.glitch;
    }
}

// --rx with --rx-wave: the waveform's 0 stretches invert the far station's level.
TEST(Receive, AWaveOverFarTextIsNoise) {
    Station st;
    // The first character (the Latin shift) starts at 2000 ms, E at 2165 ms;
    // a 2 ms flip at the second sample of E's element 3 is outvoted.
    st.write("n.wave", "2238 0\n2240 1\n");
    auto r = run_sim(st, {"--keys", "Enter", "--rx", "E", "--rx-wave", st.path("n.wave"), "--until", "5000",
                          "--rx-out", "%rx"});
    EXPECT_EQ(r.file("rx"), "E");
    EXPECT_EQ(r.text(0, 35, 1), " ");
    // Flipped over all three samples, element 3 turns E (code 16) into S (code 20).
    st.write("n.wave", "2232 0\n2246 1\n");
    r = run_sim(st, {"--keys", "Enter", "--rx", "E", "--rx-wave", st.path("n.wave"), "--until", "5000",
                     "--rx-out", "%rx"});
    EXPECT_EQ(r.file("rx"), "S");
}

TEST(Receive, EverySpeedReceivesEveryCharacter) {
    const std::string lat = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\r\nthe quick brown fox jumps over the lazy dog "
                            "0123456789 ,.:=+#?'/-()\r\n";
    const std::string rus = "ПРИВЕТ ИЗ МОСКВЫ АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЫЬ\r\nабвгдежзийклмнопрстуфхцыь яшэю 73\r\n";
    for (int s = 5; s <= 11; ++s) {
        std::string keys = "Enter";
        for (int i = s; i < 11; ++i) keys += " F2";
        for (const std::string* text : {&lat, &rus}) {
            Station st;
            auto r = run_sim(st, {"--keys", keys + (text == &rus ? " PgUp" : ""), "--rx", *text, "--rx-skorost",
                                  std::to_string(s), "--until", "60000", "--rx-out", "%rx"});
            EXPECT_EQ(r.state["skorost"], std::to_string(s));
            EXPECT_EQ(r.file("rx"), *text) << s;
        }
    }
}

// In reversed polarity a character ending in a space element (R) must not
// start a false character.
TEST(Receive, ReversedLineWithF4) {
    Station st;
    auto r = receive(st, {"@3000:RYRY"}, "Enter F4", {"--rx-reversed"});
    EXPECT_EQ(r.file("rx"), "RYRY");
    EXPECT_EQ(r.text(2, 26, 3), "обр");
    EXPECT_EQ(r.state["rr"], "0");
    r = receive(st, {}, "Enter F4 F4");
    EXPECT_EQ(r.text(2, 26, 3), "нор");
    EXPECT_EQ(r.state["rr"], "1");
    EXPECT_EQ(r.state["rew_pr"], "1");
}

TEST(Receive, UnshiftOnSpaceIsAnOption) {
    Station st;
    auto r = receive(st, {"{27}{1}{4}{25}"});
    EXPECT_EQ(r.file("rx"), "5 2");
    r = receive(st, {"{27}{1}{4}{25}"}, "Enter", {"--rx-usos"});
    EXPECT_EQ(r.file("rx"), "5 W");
}

TEST(Receive, TextsFollowEachOtherAndBadTextIsRefused) {
    Station st;
    auto r = receive(st, {"AB", "CD", "@9000:E"});
    EXPECT_EQ(r.file("rx"), "ABCDE");
    r = receive(st, {"RY 73"}, "Enter", {"--rx-gap", "37"});
    EXPECT_EQ(r.file("rx"), "RY 73");
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--rx", "OK Ч"}, {"--rx", "A@B"}, {"--rx", "{32}"}, {"--rx", "@5000:A", "--rx", "@5001:B"}}) {
        std::vector<std::string> argv = {VK_SIM_PATH, "--dir", st.dir(), "--keys", "Enter"};
        argv.insert(argv.end(), bad.begin(), bad.end());
        std::string err;
        EXPECT_EQ(testkit::run_command(argv, &err), 2) << bad.back();
        EXPECT_NE(err.find("--rx"), std::string::npos) << err;
    }
    std::string err;
    testkit::run_command({VK_SIM_PATH, "--dir", st.dir(), "--rx", "OK Ч"}, &err);
    EXPECT_NE(err.find("\"Ч\""), std::string::npos) << err;
}

}  // namespace
