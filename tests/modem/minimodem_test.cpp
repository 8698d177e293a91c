// The sound-card modem against minimodem, the common software modem: text
// keyed by minimodem is received through the demodulator, and the program's
// keying rendered as audio is read by minimodem. The two codes share the
// letters, the digits, the blank and , . : ? / - ( ); the other figures
// differ (minimodem keys the US teletype figures: ' is on J, where this
// code has ю, and it has no = at all), so the texts keep to the shared set.
// Today's decoders, minimodem among them, take the letters shift after a
// space, so both runs use the unshift-on-space switches.
#include <gtest/gtest.h>

#include "modem_fixture.h"

#include <cstdlib>

#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

const std::string kText = "RYRY CQ CQ DE UA3ABC UA3ABC K 599 599 THE QUICK BROWN FOX 0123456789 ,.:?/-() 73 SK";

bool have_minimodem() { return std::system("minimodem --version >/dev/null 2>&1") == 0; }

TEST(Minimodem, ItsKeyingIsReceivedThroughTheDemodulator) {
    if (!have_minimodem()) GTEST_SKIP() << "minimodem is not installed (scripts/setup.sh)";
    testkit::Station st;
    st.write("text.txt", kText + "\n");
    ASSERT_EQ(std::system(("minimodem --tx rtty -f " + st.path("in.wav") + " < " + st.path("text.txt")).c_str()), 0);
    auto r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("in.wav"), "--mark", "1585", "--space", "1415",
                              "--rx-usos", "--rx-out", "%rx", "--until", "25000"});
    EXPECT_EQ(r.status, 124) << r.stderr_text;
    std::string rx = r.file("rx");
    while (!rx.empty() && (rx.back() == '\n' || rx.back() == '\r')) rx.pop_back();
    EXPECT_EQ(rx, kText);
    EXPECT_NE(r.text(3, 0, 80).find("RYRY CQ CQ DE UA3ABC"), std::string::npos);
    // Without unshift on space the figures run on after 599, as the
    // program's own decoder has it.
    r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("in.wav"), "--mark", "1585", "--space", "1415",
                         "--rx-out", "%rx", "--until", "25000"});
    EXPECT_NE(r.file("rx").find("599 599 5"), std::string::npos);
}

TEST(Minimodem, ReadsTheProgramsKeyingFromTheAudio) {
    if (!have_minimodem()) GTEST_SKIP() << "minimodem is not installed (scripts/setup.sh)";
    testkit::Station st;
    st.write("t.txt", kText);
    for (const char* tones : {"1585/1415", "2125/2295"}) {
        SCOPED_TRACE(tones);
        std::string mark = std::string(tones).substr(0, 4), space = std::string(tones).substr(5);
        auto r = testkit::run_sim(st, {"--keys", "Enter +100 A-F10 +1500 't.txt' Enter +40000 Esc", "--tx-wav", "%tx.wav",
                                  "--mark", mark, "--space", space, "--tx-usos", "--until", "60000"});
        EXPECT_EQ(r.status, 1) << r.stderr_text;
        std::string got = modemtest::sh("minimodem --rx rtty -q -M " + mark + " -S " + space + " -f " + r.out_dir + "/tx.wav 2>/dev/null");
        // minimodem needs a few characters to find the carrier; the RYRY is there for that.
        EXPECT_NE(got.find(kText.substr(5)), std::string::npos) << got;
    }
}

TEST(AudioLine, BadFilesAndTonesAreRefusedWithAClearMessage) {
    testkit::Station st;
    st.write("junk.wav", "not audio at all");
    std::string err;
    int rc = testkit::run_command({VK_SIM_PATH, "--dir", st.dir(), "--rx-wav", st.path("missing.wav")}, &err);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("missing.wav"), std::string::npos) << err;
    rc = testkit::run_command({VK_SIM_PATH, "--dir", st.dir(), "--rx-wav", st.path("junk.wav")}, &err);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("junk.wav"), std::string::npos) << err;
    rc = testkit::run_command({VK_SIM_PATH, "--dir", st.dir(), "--rx-wav", st.path("junk.wav"), "--rx", "X"}, &err);
    EXPECT_EQ(rc, 2);
    // A shift of 50 Hz is too narrow.
    modem::Audio silence{8000, std::vector<float>(8000, 0.0f)};
    ASSERT_TRUE(modem::write_audio(st.path("quiet.wav"), silence, err));
    rc = testkit::run_command({VK_SIM_PATH, "--dir", st.dir(), "--rx-wav", st.path("quiet.wav"), "--mark", "2125",
                          "--space", "2175"},
                         &err);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("shift"), std::string::npos) << err;
}

}  // namespace
