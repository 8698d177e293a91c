// The host program's sound-card lines, on a machine without a sound card.
#include <gtest/gtest.h>

#include "modem/audio_file.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH
namespace {

TEST(HostAudio, NoSoundCardEndsWithAMessageNamingTheDeviceBeforeTheSplash) {
    testkit::Station st;
    for (std::string dev : {"nosuchcard", "hw:7,0"}) {
        std::string err, out;
        int rc = testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--line", "audio:" + dev}, &err, &out);
        EXPECT_EQ(rc, 2);
        // The reason after the last ": " is copied out of err itself, so the test pins the
        // program's own words and the device name but leaves the wording of the reason open. A
        // reason with a ": " of its own would fail the comparison.
        EXPECT_EQ(err, "vesnokat: cannot open the sound card " + dev + " for capture: " +
                           err.substr(err.rfind(": ") + 2));
        EXPECT_EQ(out, "");  // nothing drawn: the terminal was never started
    }
}

TEST(HostAudio, WavLineRefusesBadFilesAndTones) {
    testkit::Station st;
    std::string err;
    // none.wav is never written, so opening it has to fail.
    EXPECT_EQ(testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--line", "wav:" + st.path("none.wav")}, &err), 2);
    EXPECT_NE(err.find("none.wav"), std::string::npos) << err;
    EXPECT_EQ(testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--line", "wav"}, &err), 2);
    EXPECT_NE(err.find("wav:IN.wav"), std::string::npos) << err;
    // A valid file, 0.1 s of silence (800 samples at 8000 Hz), so that the refusal below comes
    // from the tones, only 30 Hz apart.
    modem::Audio quiet{8000, std::vector<float>(800, 0.0f)};
    ASSERT_TRUE(modem::write_audio(st.path("q.wav"), quiet, err));
    EXPECT_EQ(testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--mark", "1000", "--space", "1030", "--line",
                               "wav:" + st.path("q.wav")},
                              &err),
              2);
    EXPECT_NE(err.find("shift"), std::string::npos) << err;
}

}  // namespace
#endif
