// The simulator's command line: bad arguments are named and end with status 2.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

TEST(SimArgs, BadArgumentsAreNamed) {
    testkit::Station st;
    st.write("wave.txt", "0 1\n100 0\n50 1\n");
    st.write("wave2.txt", "0 1\n100 7\n");
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--until", "soon"}, "--until"},
        {{"--until"}, "--until"},
        {{"--keys", "Enter Frob"}, "Frob"},
        {{"--keys", "'unterminated"}, "unterminated"},
        {{"--keys", "'€'"}, "€"},
        {{"--clock", "2026-13-01 00:00:00"}, "--clock"},
        {{"--snap", "abc"}, "--snap"},
        {{"--rx-wave", st.path("wave.txt")}, "decrease"},
        {{"--rx-wave", st.path("wave2.txt")}, "line 2"},
        {{"--rx-wave", st.path("none.txt")}, "none.txt"},
        {{"--dir", st.path("nowhere")}, "nowhere"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {VK_SIM_PATH, "--dir", st.dir()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(testkit::run_command(argv, &err), 2) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
}

TEST(SimArgs, HelpListsTheOptions) {
    std::string out;
    EXPECT_EQ(testkit::run_command({VK_SIM_PATH, "--help"}, nullptr, &out), 0);
    for (const char* o : {"--dir", "--keys", "--clock", "--until", "--rx-wave", "--screen", "--attrs", "--snap",
                          "--events", "--state"})
        EXPECT_NE(out.find(o), std::string::npos) << o;
}

TEST(SimArgs, RunsAreDeterministicAndIdleTimeIsSkipped) {
    testkit::Station st;
    auto a = testkit::run_sim(st, {"--keys", "Enter @60000 F2 @119000 Esc"});
    auto b = testkit::run_sim(st, {"--keys", "Enter @60000 F2 @119000 Esc"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.screen, b.screen);
    EXPECT_EQ(a.of("EXIT"), std::vector<std::string>{"119000.004 1"});
}

TEST(SimArgs, TheWaveformDrivesTheLineIndicator) {
    testkit::Station st;
    st.write("wave.txt", "0 1\n1000 0\n");
    auto r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wave", st.path("wave.txt"), "--until", "900", "--snap",
                              "500:" + st.path("snap")});
    EXPECT_EQ(r.status, 124);
    // Before the change CTS is on: "o" at column 32.
    EXPECT_EQ(r.text(0, 32, 1), "o");
    EXPECT_EQ(r.text(0, 49, 1), " ");
    auto low = testkit::run_sim(st, {"--keys", "Enter", "--rx-wave", st.path("wave.txt"), "--until", "1500"});
    EXPECT_EQ(low.text(0, 32, 1), " ");
    EXPECT_EQ(low.text(0, 49, 1), "o");
}

}  // namespace
