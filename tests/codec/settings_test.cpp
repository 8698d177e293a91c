// Speed, tone, polarity and monitor keys, with their displays in the header.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

using testkit::run_sim;
using testkit::Station;

// The state holds half an element's length in milliseconds, so it falls as the speed rises: 11
// means 22 ms elements and 1000/22 = 45 baud, 5 means 10 ms and 100. F2 steps the value down and
// wraps from 5 to 11; F3 goes the other way.
TEST(Settings, SpeedKeysStepAndWrap) {
    struct Case {
        std::string keys, label, skorost;
    } cases[] = {
        {"", "45   ", "11"},
        {"F2", "50   ", "10"},
        {"F2 F2 F2 F2 F2 F2", "100  ", "5"},
        {"F2 F2 F2 F2 F2 F2 F2", "45   ", "11"},
        {"F3", "100  ", "5"},
        {"F3 F3", "83   ", "6"},
        {"F2 F2 F2 F2 F2 F3", "71   ", "7"},
    };
    for (const auto& c : cases) {
        Station st;
        auto r = run_sim(st, {"--keys", "Enter " + c.keys, "--until", "1000"});
        // Labels are compared over five cells, padding included, so a "0" left from "100" after
        // the wrap to "45" fails the case.
        EXPECT_EQ(r.text(2, 65, 5), c.label) << c.keys;
        EXPECT_EQ(r.state["skorost"], c.skorost) << c.keys;
    }
}

// The tone starts at 1000 and moves by 100 between 400 and 1600. Six steps reach either end and
// the seventh wraps to the other.
TEST(Settings, ToneKeysStepWrapAndRedrawTheSpeed) {
    struct Case {
        std::string keys, shown, ton;
    } cases[] = {
        {"S-F2", "1100Гц", "1100"},
        {"S-F3", "900Гц ", "900"},
        {"S-F3 S-F3 S-F3 S-F3 S-F3 S-F3", "400Гц ", "400"},
        {"S-F3 S-F3 S-F3 S-F3 S-F3 S-F3 S-F3", "1600Гц", "1600"},
        // The six blanks clear the longer text first.
        {"S-F2 S-F2 S-F2 S-F2 S-F2 S-F2 S-F2", "400Гц ", "400"},
        {"F2 S-F2", "1100Гц", "1100"},
    };
    for (const auto& c : cases) {
        Station st;
        auto r = run_sim(st, {"--keys", "Enter " + c.keys, "--until", "1000"});
        EXPECT_EQ(r.text(1, 74, 6), c.shown) << c.keys;
        EXPECT_EQ(r.state["ton"], c.ton) << c.keys;
        // Only the case that starts with F2 has changed the speed; the others start with "S-" and
        // must still show 45.
        EXPECT_EQ(r.text(2, 65, 2), c.keys[0] == 'F' ? "50" : "45") << c.keys;
    }
}

TEST(Settings, PolarityAndMonitorSwitchesShowTheirState) {
    struct Case {
        std::string keys;
        int row, col;
        std::string shown, name, value;
    } cases[] = {
        {"F5", 2, 53, "обр", "rew_per", "0"},
        {"F5 F5", 2, 53, "нор", "rew_per", "1"},
        {"F4", 2, 26, "обр", "rew_pr", "0"},
        {"C-F2", 2, 78, "♫", "flag_zw", "1"},
        {"C-F2 C-F2", 2, 78, " ", "flag_zw", "0"},
        {"PgUp", 0, 77, "РУС", "flag_rus", "1"},
        {"PgUp PgUp", 0, 77, "LAT", "flag_rus", "0"},
    };
    for (const auto& c : cases) {
        Station st;
        auto r = run_sim(st, {"--keys", "Enter " + c.keys, "--until", "1000"});
        // The width is given in screen cells, one or three, because the UTF-8 byte length of these
        // texts is larger than the cells they fill.
        EXPECT_EQ(r.text(c.row, c.col, static_cast<int>(c.shown == "♫" || c.shown == " " ? 1 : 3)), c.shown)
            << c.keys;
        EXPECT_EQ(r.state[c.name], c.value) << c.keys;
    }
    // Nothing is shown at the polarity places before the first press.
    Station st;
    auto r = run_sim(st, {"--keys", "Enter", "--until", "1000"});
    EXPECT_EQ(r.text(2, 53, 3), "   ");
    EXPECT_EQ(r.text(2, 26, 3), "   ");
}

}  // namespace
