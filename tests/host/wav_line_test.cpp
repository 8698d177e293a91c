// The host program on the sound-card modem's file line, driven in tmux:
// minimodem's keying is received, and the program's keying written with
// --tx-wav is read back by minimodem, and is the simulator's --tx-wav of
// the same keys sample for sample; --tx-wav never overwrites the recording
// played, and a disk that fills up under it ends the line with the reason
// and a whole file.
#include <gtest/gtest.h>

#include "modem/modem_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/tmux_session.h"
#include "modem/audio_file.h"
#include "support/small_disk.h"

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

// The samples from the first with any tone to the last.
std::vector<float> sounding_part(const modem::Audio& a) {
    auto first = std::find_if(a.samples.begin(), a.samples.end(), [](float x) { return x != 0.0f; });
    auto last = std::find_if(a.samples.rbegin(), a.samples.rend(), [](float x) { return x != 0.0f; });
    if (first == a.samples.end()) return {};
    return std::vector<float>(first, last.base());
}

// One transmission keyed by the program on the wav line in a real terminal
// and by the simulator on the same station: the same samples, lead-in,
// edges, level and all, so that the simulator's audio is the air's.
TEST(HostWav, TheSimulatorsKeyingAudioIsTheWavLinesSampleForSample) {
    testkit::Station st;
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("quiet.wav"), {48000, std::vector<float>(48000, 0.0f)}, err)) << err;
    st.write("cq.msg", "CQ DE UA3TST 599 5NN 73 K\r\n");
    const std::vector<std::string> sound = {"--tx-level", "-10", "--tx-lead", "150", "--mark", "1275", "--space", "1445"};
    std::vector<std::string> args = {"--line", "wav:" + st.path("quiet.wav"), "--speaker", "off", "--tx-wav",
                                     st.path("host.wav")};
    args.insert(args.end(), sound.begin(), sound.end());
    {
        testkit::TmuxSession s(st, args);
        ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_text("ПРИЕМ", 10000)) << s.all_text();
        s.keys({"M-F2"});
        ASSERT_TRUE(s.wait_text("ПЕРЕДАЧА", 5000)) << s.all_text();
        ASSERT_TRUE(s.wait_text("ПРИЕМ", 20000)) << s.all_text();
        s.wait([] { return false; }, 500);  // the audio is written a tenth of a second and a lead-in behind
        s.keys({"Escape"});
        EXPECT_EQ(s.status(), 1) << s.file("stderr");
    }
    std::vector<std::string> sim = {"--keys", "Enter +100 A-F2 +20000 Esc", "--tx-wav", "%sim.wav", "--until", "30000"};
    sim.insert(sim.end(), sound.begin(), sound.end());
    testkit::Run r = testkit::run_sim(st, sim);
    ASSERT_EQ(r.status, 1) << r.stderr_text;
    modem::Audio host, simulated;
    ASSERT_TRUE(modem::read_audio(st.path("host.wav"), host, err)) << err;
    ASSERT_TRUE(modem::read_audio(r.out_dir + "/sim.wav", simulated, err)) << err;
    const std::vector<float> h = sounding_part(host), v = sounding_part(simulated);
    // 27 characters and their shifts at 45.45 baud, after the lead-in.
    EXPECT_GT(h.size(), 48000u * 5);
    ASSERT_EQ(h.size(), v.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < h.size(); ++i) differ += h[i] != v[i];
    EXPECT_EQ(differ, 0u);
}

// A call of a far station as audio, 48 kHz.
modem::Audio far_call() {
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    EXPECT_TRUE(farend::parse_far_text("RYRY CQ CQ DE UA3ABC UA3ABC K\r\n", k, codes, err)) << err;
    return {48000, modemtest::key_codes(codes, 2125, 2295, 11, 48000, 300).audio};
}

TEST(HostWav, TheRecordingPlayedIsNeverTheKeyingsFile) {
    testkit::Station st;
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("in.wav"), far_call(), err)) << err;
    ASSERT_EQ(::symlink(st.path("in.wav").c_str(), st.path("also.wav").c_str()), 0);
    const std::string before = st.read("in.wav");
    for (const char* tx : {"in.wav", "also.wav"}) {
        SCOPED_TRACE(tx);
        int rc = testkit::run_command({VK_PROGRAM_PATH, "--dir", st.dir(), "--line", "wav:" + st.path("in.wav"),
                                       "--tx-wav", st.path(tx)},
                                      &err);
        EXPECT_EQ(rc, 2);
        EXPECT_NE(err.find("--tx-wav " + st.path(tx) + " is the recording the wav line plays"), std::string::npos)
            << err;
        EXPECT_TRUE(st.read("in.wav") == before);
    }
}

// The keying's file on a disk of 64 KiB, which its audio fills in well
// under a second: the program ends with status 1 and says why, and the
// file is a whole WAV of the audio the disk took.
TEST(HostWav, AKeyingFileOnADiskThatFillsUpEndsTheLineAndStaysWhole) {
    testkit::Station st;
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("in.wav"), far_call(), err)) << err;
    std::filesystem::create_directories(st.path("disk"));
    testkit::SmallDisk disk(st.path("disk"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("in.wav"), "--speaker", "off", "--tx-wav",
                                st.path("disk/out.wav")});
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    EXPECT_EQ(s.status(10000), 1) << s.all_text();
    EXPECT_NE(s.file("stderr").find("the line failed: cannot write the audio file " + st.path("disk/out.wav") +
                                    ": No space left on device; it holds its first 0."),
              std::string::npos)
        << s.file("stderr");
    std::string bytes = st.read("disk/out.wav");
    ASSERT_GE(bytes.size(), 44u);
    std::uint32_t riff, data;
    std::memcpy(&riff, bytes.data() + 4, 4);
    std::size_t at = bytes.find("data", 12);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&data, bytes.data() + at + 4, 4);
    EXPECT_EQ(riff, bytes.size() - 8);
    EXPECT_EQ(data, bytes.size() - at - 8);
    modem::Audio back;
    ASSERT_TRUE(modem::read_audio(st.path("disk/out.wav"), back, err)) << err;
    EXPECT_EQ(back.samples.size() * 2, data);
    EXPECT_GT(back.samples.size(), 20000u);
}

}  // namespace
#endif
