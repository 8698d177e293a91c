// The host program on the sound-card modem's file line, driven in tmux:
// minimodem's keying is received, and the program's keying written with
// --tx-wav is read back by minimodem.
#include <gtest/gtest.h>

#include "modem/modem_fixture.h"

#include <cstdlib>

#include "host/tmux_session.h"

#ifdef VK_PROGRAM_PATH
namespace {

TEST(HostWav, ReceivesAFileAndWritesTheKeyingAsAudio) {
    if (std::system("minimodem --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "minimodem is not installed";
    testkit::Station st;
    const std::string text = "RYRY CQ CQ DE UA3ABC UA3ABC K";
    st.write("in.txt", text + "\n");
    st.write("t.txt", "RYRY DE UA3TST 599 599 K");
    ASSERT_EQ(std::system(("minimodem --tx rtty -f " + st.path("in.wav") + " < " + st.path("in.txt")).c_str()), 0);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("in.wav"), "--mark", "1585", "--space", "1415", "--rx-usos",
                           "--tx-usos", "--tx-wav", st.path("out.wav")});
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000) || s.wait_text("RTTY", 1)) << s.all_text();
    s.keys({"Enter"});
    // The file starts when the program first reads the line, after the splash.
    EXPECT_TRUE(s.wait_text(text, 20000)) << s.all_text();
    s.keys({"M-F10"});
    s.wait([] { return false; }, 1500);
    s.type("t.txt");
    s.keys({"Enter"});
    s.wait([] { return false; }, 8000);
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
    std::string got = modemtest::sh("minimodem --rx rtty -q -M 1585 -S 1415 -f " + st.path("out.wav") + " 2>/dev/null");
    EXPECT_NE(got.find("DE UA3TST 599 599 K"), std::string::npos) << got;
}

}  // namespace
#endif
