// Push-to-talk on the sound-card lines: --ptt none asks nothing of Hamlib
// and prints nothing, and a rig that Hamlib cannot reach is refused with
// one line that gives the reason, none of Hamlib's own trace.
#include <gtest/gtest.h>

#include "host/tmux_session.h"
#include "modem/audio_file.h"

#ifdef VK_PROGRAM_PATH
namespace {

std::string quiet_wav(const testkit::Station& st) {
    std::string err;
    modem::Audio quiet{8000, std::vector<float>(8000 * 3, 0.0f)};
    EXPECT_TRUE(modem::write_audio(st.path("quiet.wav"), quiet, err)) << err;
    return st.path("quiet.wav");
}

TEST(HostPtt, NoneRunsTheWavLineWithoutAWordOnTheTerminal) {
    testkit::Station st;
    testkit::TmuxSession s(st, {"--line", "wav:" + quiet_wav(st), "--ptt", "none", "--speaker", "off"});
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("ПРИЕМ", 10000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    EXPECT_EQ(s.file("stderr"), "");
}

TEST(HostPtt, ARigHamlibCannotReachIsOneLineWithTheReason) {
    testkit::Station st;
    std::string err;
    // Hamlib's network rig (model 2) on a port where nothing listens.
    int rc = testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--line", "wav:" + quiet_wav(st), "--ptt",
                                   "hamlib:2:127.0.0.1:1", "--speaker", "off"},
                                  &err);
    EXPECT_EQ(rc, 2);
    const std::string head = "vesnokat: cannot reach the rig (Hamlib model 2) on 127.0.0.1:1: ";
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    std::string reason = err.substr(head.size());
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << "one line: " << err;
    EXPECT_GT(reason.size(), 1u) << "a reason is given";
}

}  // namespace
#endif
