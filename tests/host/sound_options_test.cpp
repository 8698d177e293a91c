// The sound lines' options on the command line: the lead-in, the
// push-to-talk tail and the level are checked where they are given, and
// --list-audio names the ALSA devices, those of the user's own ALSA
// configuration among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH
namespace {

TEST(SoundOptions, BadValuesAreRefusedByName) {
    testkit::Station st;
    // Numbers out of range, words that are no numbers and an empty string, spread over the three
    // options.
    const char* bad[][2] = {{"--tx-lead", "-5"},   {"--tx-lead", "fast"}, {"--ptt-tail", "9999"},
                            {"--ptt-tail", ""},    {"--tx-level", "3"},   {"--tx-level", "-61"},
                            {"--tx-level", "loud"}};
    for (auto& b : bad) {
        SCOPED_TRACE(std::string(b[0]) + " " + b[1]);
        std::string err, out;
        EXPECT_EQ(testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--line", "demo", b[0], b[1]}, &err, &out), 2);
        // The whole of stderr is compared; the empty --ptt-tail value leaves nothing between the
        // last colon's space and the newline.
        EXPECT_EQ(err, std::string("vesnokat: bad value for ") + b[0] + ": " + b[1] + "\n");
        EXPECT_EQ(out, "");
    }
    std::string out;
    EXPECT_EQ(testkit::run_command({VK_PROGRAM_PATH, "--help"}, nullptr, &out), 0);
    for (const char* o : {"--tx-lead MS", "--ptt-tail MS", "--tx-level DB", "--list-audio"})
        EXPECT_NE(out.find(o), std::string::npos) << o;
}

TEST(SoundOptions, ListAudioNamesTheDevicesAndEnds) {
    testkit::Station st;
    const std::string home = st.path("home");
    std::filesystem::create_directories(home);
    // The temporary stream closes the file at the end of this statement, before the program runs.
    // Only rigcard has a hint, so the listing must also take in a device without a description;
    // the null slave needs no hardware.
    std::ofstream(home + "/.asoundrc") << "pcm.rigcard { type plug slave.pcm \"null\" hint.description \"The rig's interface\" }\n"
                                          "pcm.plainname { type plug slave.pcm \"null\" }\n";
    std::string out, err;
    // HOME is set for this one command, so ALSA reads the .asoundrc written above and not the
    // user's own.
    const std::string cmd = "HOME=" + home + " " + VK_PROGRAM_PATH + " --list-audio";
    EXPECT_EQ(testkit::run_command({"/bin/sh", "-c", cmd}, &err, &out), 0) << err;
    EXPECT_NE(out.find("--line audio:DEVICE"), std::string::npos) << out;
    EXPECT_NE(out.find("  default "), std::string::npos) << out;
    EXPECT_NE(out.find("rigcard"), std::string::npos) << out;
    EXPECT_NE(out.find("The rig's interface"), std::string::npos) << out;
    EXPECT_NE(out.find("plainname"), std::string::npos) << out;
    EXPECT_EQ(out.find("samplerate"), std::string::npos) << out;  // a converter, no device
    // The ALSA library prints its errors to stderr by default, so this also catches its messages
    // leaking out during the listing.
    EXPECT_EQ(err, "");
}

}  // namespace
#endif
