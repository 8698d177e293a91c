// vesnokat's command line: the help from the option table, the errors a
// user can make, and no terminal.
#include <gtest/gtest.h>

#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

// The error text comes before the output in the parameters, so a caller that wants only the output
// passes nullptr first. The result is the program's exit status.
int run(const std::vector<std::string>& args, std::string* err = nullptr, std::string* out = nullptr) {
    std::vector<std::string> argv = {VK_PROGRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run_command(argv, err, out);
}

TEST(Options, HelpAndVersion) {
    std::string out;
    EXPECT_EQ(run({"--help"}, nullptr, &out), 0);
    // Looking for pieces instead of comparing the whole help lets options be added without
    // touching this test.
    for (const char* want : {"--dir DIR", "--line SPEC", "--key-log FILE", "--version", "demo[:SEED]", "serial[:PATH]"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_EQ(run({"--version"}, nullptr, &out), 0);
    // The version macro has to be a string literal, since it is joined to its neighbours at
    // compile time. The same string received the help text before, so this exact match also needs
    // run_command to replace the old contents.
    EXPECT_EQ(out, "vesnokat " VESNOKAT_VERSION "\n");
}

TEST(Options, MistakesEndWithStatus2AndSayWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--rig", "abc"}, "bad value for --rig: abc (none, or MODEL:PORT[:SPEED]"},
        {{"--rig", "2:/dev/ttyUSB0:fast"}, "bad value for --rig: 2:/dev/ttyUSB0:fast"},
        {{"--dir"}, "--dir needs DIR"},
        {{"--line", "telegraph"}, "unknown line telegraph"},
        {{"--line", "demo:x1"}, "x1"},
        {{"--speaker", "loud"}, "loud"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--dir", "/nonexistent/station", "--line", "demo"}, "/nonexistent/station"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.args, &err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(Options, NoTerminalIsAClearError) {
    testkit::Station st;
    std::string err;
    // The directory exists and the options are valid, which leaves the terminal as the only thing
    // to complain about.
    EXPECT_EQ(run({"--dir", st.dir(), "--line", "demo", "--speaker", "off"}, &err), 2);
    EXPECT_NE(err.find("needs a terminal"), std::string::npos) << err;
}

// Settings that cannot work on the chosen line are refused before the line
// is opened, each with a message naming the setting: push-to-talk on a line
// with no transmitter audio, a tone pair outside the modem's shift, tones
// above half the rate of the line's audio, and spots from a line that hears
// no audio or with no frequency to give. What is taken goes on as
// far as the missing terminal.
TEST(Options, SettingsThatCannotWorkOnTheLineAreRefusedByName) {
    testkit::Station st;
    std::string err;
    modem::Audio quiet{8000, std::vector<float>(800, 0.0f)};
    ASSERT_TRUE(modem::write_audio(st.path("q8k.wav"), quiet, err)) << err;
    const std::string q8k = st.path("q8k.wav");
    const std::string taken = "vesnokat: vesnokat needs a terminal on its standard input and output\n";
    const std::string ptt_on = "line has no transmitter audio to key (push-to-talk is for --line audio and --line wav)\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;  // the whole of stderr
    } cases[] = {
        {{"--ptt", "serial:/dev/ttyUSB0:rts"}, "vesnokat: --ptt serial:/dev/ttyUSB0:rts: the serial " + ptt_on},
        {{"--line", "serial:/dev/ttyS1", "--ptt", "hamlib:1:/dev/null"},
         "vesnokat: --ptt hamlib:1:/dev/null: the serial " + ptt_on},
        {{"--line", "demo:7", "--ptt", "serial:/dev/ttyUSB0:dtr"},
         "vesnokat: --ptt serial:/dev/ttyUSB0:dtr: the demo " + ptt_on},
        {{"--line", "demo", "--mark", "2125", "--space", "2130", "--demo-snr", "10"},
         "vesnokat: --mark 2125 --space 2130: the shift between mark and space must be 85 to 1000 Hz\n"},
        {{"--line", "audio", "--mark", "1000", "--space", "2100"},
         "vesnokat: --mark 1000 --space 2100: the shift between mark and space must be 85 to 1000 Hz\n"},
        {{"--line", "audio", "--mark", "5000", "--space", "5170"},
         "vesnokat: --mark 5000 --space 5170: the tones must lie between 300 Hz and 4000 Hz\n"},
        {{"--line", "demo", "--mark", "3300", "--space", "3470", "--demo-snr", "10"},
         "vesnokat: --mark 3300 --space 3470: the tones must lie between 300 Hz and 3200 Hz for the demo line with "
         "--demo-snr, whose audio runs at 8000 Hz\n"},
        {{"--line", "wav:" + q8k, "--mark", "3300", "--space", "3470"},
         "vesnokat: --mark 3300 --space 3470: the tones must lie between 300 Hz and 3200 Hz for " + q8k +
             ", whose audio runs at 8000 Hz\n"},
        {{"--line", "wav:" + q8k, "--ptt", "rig"},
         "vesnokat: --ptt rig: push-to-talk through the rig needs the rig (--rig MODEL:PORT)\n"},
        {{"--line", "demo", "--rig", "1", "--wav-dial", "14080"},
         "vesnokat: --wav-dial: the dial of a recording played with --line wav, heard through --rig\n"},
        {{"--line", "demo", "--rig", "99999:/dev/ttyUSB0"},
         "vesnokat: --rig: Hamlib knows no rig model 99999 (rigctl -l lists them)\n"},
        {{"--line", "wav:" + q8k, "--rig", "1", "--ptt", "rig"}, taken},
        {{"--line", "demo", "--dial", "14080", "--spots", "7300"},
         "vesnokat: --spots: the spots come from the band map's skimmer, which hears a line's audio: --line audio, "
         "wav, sdr, or demo with --demo-snr\n"},
        {{"--line", "wav:" + q8k, "--spot-to", "127.0.0.1:7300"},
         "vesnokat: --spot-to: a spot gives the station's frequency on the air: the rig's dial (--rig MODEL:PORT) or "
         "--dial KHZ\n"},
        {{"--spots", "70000"}, "vesnokat: --spots takes [ADDRESS:]PORT, a port up to 65535 (0: any free one; 127.0.0.1 "
                               "when no address is given): 70000\n"},
        {{"--spot-to", "7300"}, "vesnokat: --spot-to takes HOST:PORT, the cluster node's address and telnet port: 7300\n"},
        {{"--lsb"}, "vesnokat: --lsb goes with --dial KHZ\n"},
        {{"--line", "wav:" + q8k, "--mark", "1275", "--space", "1445", "--dial", "7043", "--lsb", "--spots", "0",
          "--spot-to", "127.0.0.1:1"},
         taken},
        {{"--line", "demo", "--ptt", "none"}, taken},
        {{"--line", "demo", "--mark", "3300", "--space", "3470"}, taken},
        {{"--line", "wav:" + q8k, "--mark", "1275", "--space", "1445", "--ptt", "none"}, taken},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        std::vector<std::string> args = {"--dir", st.dir(), "--speaker", "off"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args, &err), 2);
        EXPECT_EQ(err, c.says);
    }
}

}  // namespace
