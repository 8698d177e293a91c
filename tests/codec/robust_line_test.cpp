// Whatever the line does, the operator keeps the keyboard: a line stuck at
// space, one that never settles and one that flips faster than an element
// leave every key working, and Esc still ends the program with the lines off.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

TEST(RobustLine, TheKeyboardStaysServedWhateverTheLineDoes) {
    std::string glitches, random;
    for (int t = 1000; t < 60000; t += 1) glitches += std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    unsigned x = 12345;
    for (double t = 1000; t < 60000;) {
        x = x * 1103515245 + 12345;
        t += 0.5 + (x >> 16) % 40;
        random += std::to_string(t) + " " + std::to_string((x >> 8) & 1) + "\n";
    }
    struct Case {
        const char* name;
        std::string wave;
    } cases[] = {
        {"stuck at space", "500 0\n"},
        {"a level each millisecond", glitches},
        {"random noise", random},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::Station st;
        st.write("line.wave", c.wave);
        // A speed change, a field edit and the end, all while the line is busy.
        auto r = testkit::run_sim(st, {"--rx-wave", st.path("line.wave"), "--keys",
                                  "Enter @20000 F2 +1000 F6 'UA1AB' Enter +1000 Esc", "--until", "60000"});
        EXPECT_EQ(r.status, 1) << r.stderr_text;
        EXPECT_EQ(r.state["skorost"], "10");
        EXPECT_EQ(r.state["qso.call_sign"], "UA1AB");
        ASSERT_FALSE(r.of("EXIT").empty());
        EXPECT_LT(std::stod(r.of("EXIT").back()), 23000.0);  // Esc is taken within a character
        EXPECT_EQ(r.of("MCR").back().substr(r.of("MCR").back().find(' ') + 1), "0x00");
    }
}

}  // namespace
