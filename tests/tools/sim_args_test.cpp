// The simulator's command line: bad arguments are named and end with status 2.
#include <gtest/gtest.h>

#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

// Each case runs the simulator as its own process and passes on two results: exit status 2, and
// the text in `named` somewhere in stderr. Only that fragment is compared, so a message can be
// reworded as long as it still names the culprit.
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
        // The valid --dir comes first and the case's arguments follow it, so the last case gives
        // --dir twice and the second one has to be the one complained about.
        std::vector<std::string> argv = {VK_SIM_PATH, "--dir", st.dir()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(testkit::run_command(argv, &err), 2) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
}

// Help goes to stdout with status 0. The list is a selection, so a new option does not have to be
// added here for the test to pass.
TEST(SimArgs, HelpListsTheOptions) {
    std::string out;
    EXPECT_EQ(testkit::run_command({VK_SIM_PATH, "--help"}, nullptr, &out), 0);
    for (const char* o : {"--dir", "--keys", "--clock", "--until", "--rx-wave", "--screen", "--attrs", "--snap",
                          "--events", "--state"})
        EXPECT_NE(out.find(o), std::string::npos) << o;
}

// Both runs use the same station directory, so whatever the first leaves there must not alter the
// events or screen of the second.
TEST(SimArgs, RunsAreDeterministicAndIdleTimeIsSkipped) {
    testkit::Station st;
    auto a = testkit::run_sim(st, {"--keys", "Enter @60000 F2 @119000 Esc"});
    auto b = testkit::run_sim(st, {"--keys", "Enter @60000 F2 @119000 Esc"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.screen, b.screen);
    // The comparison takes in the whole list, so there must be exactly one exit, 0.004 after the
    // Esc sent at 119000, with the same status 1 as the process.
    EXPECT_EQ(a.of("EXIT"), std::vector<std::string>{"119000.004 1"});
}

// The level changes at 1000, so a run stopped at 900 sees only the first level and one stopped at
// 1500 sees the second. The mark "o" must move from column 32 to column 49 between them.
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

// A tone pair the sound-card modem cannot receive is refused before the
// run, with a message naming --mark and --space and, where the rate of the
// line's audio is what the tones miss, that audio and its rate. A pair
// that fits the audio it is used with is taken.
TEST(SimArgs, TonesThatCannotWorkAreRefusedByName) {
    testkit::Station st;
    std::string err;
    for (double rate : {8000.0, 48000.0}) {
        // A tenth of a second of silence is enough, 800 samples at 8000 Hz or 4800 at 48000 Hz,
        // because these cases depend on the file's rate and not on its sound.
        modem::Audio quiet{rate, std::vector<float>(static_cast<std::size_t>(rate / 10), 0.0f)};
        ASSERT_TRUE(modem::write_audio(st.path(rate == 8000 ? "q8k.wav" : "q48k.wav"), quiet, err)) << err;
    }
    const std::string q8k = st.path("q8k.wav"), q48k = st.path("q48k.wav");
    // The shift here is 5 Hz, too narrow at any rate, so the message is the same with or without
    // audio and mentions no rate.
    const std::string narrow = "vesnokat-sim: --mark 2125 --space 2130: the shift between mark and space must be 85 to 1000 Hz\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;  // the whole of stderr; "" for a pair that is taken
    } cases[] = {
        {{"--mark", "2125", "--space", "2130"}, narrow},
        {{"--mark", "2125", "--space", "2130", "--line", "demo", "--demo-snr", "10"}, narrow},
        {{"--mark", "2125", "--space", "2130", "--rx-wav", q48k}, narrow},
        {{"--mark", "2125", "--space", "2130", "--tx-wav", st.path("out.wav")}, narrow},
        {{"--mark", "1000", "--space", "2100"},
         "vesnokat-sim: --mark 1000 --space 2100: the shift between mark and space must be 85 to 1000 Hz\n"},
        {{"--mark", "5000", "--space", "5170", "--tx-wav", st.path("out.wav")},
         "vesnokat-sim: --mark 5000 --space 5170: the tones must lie between 300 Hz and 4000 Hz\n"},
        {{"--mark", "3300", "--space", "3470", "--line", "demo", "--demo-snr", "10"},
         "vesnokat-sim: --mark 3300 --space 3470: the tones must lie between 300 Hz and 3200 Hz for the demo line "
         "with --demo-snr, whose audio runs at 8000 Hz\n"},
        {{"--mark", "3300", "--space", "3470", "--rx-wav", q8k},
         "vesnokat-sim: --mark 3300 --space 3470: the tones must lie between 300 Hz and 3200 Hz for --rx-wav " + q8k +
             ", whose audio runs at 8000 Hz\n"},
        {{"--mark", "3300", "--space", "3470", "--rx-wav", q48k}, ""},
        {{"--mark", "3300", "--space", "3470", "--line", "demo"}, ""},
        {{"--mark", "1275", "--space", "1445", "--rx-wav", q8k}, ""},
        {{"--mark", "2295", "--space", "2125", "--line", "demo", "--demo-snr", "10"}, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        // The time limit ends a run whose tones are taken, which gives status 124, while a refused
        // pair gives 2.
        std::vector<std::string> argv = {VK_SIM_PATH, "--dir", st.dir(), "--until", "1000"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(testkit::run_command(argv, &err), c.says.empty() ? 124 : 2);
        // Equality with the whole of stderr also means that an accepted pair must print nothing
        // there.
        EXPECT_EQ(err, c.says);
    }
}

}  // namespace
