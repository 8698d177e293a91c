// Audio files in the simulator: a float recording with NaN or infinite
// samples is heard as silence there, and the keying's file (--tx-wav)
// never takes the place of the recording it hears, and on a full disk is
// told and left whole.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "modem/audio_file.h"
#include "modem_fixture.h"
#include "support/simrun.h"

namespace {

const std::string kText = "\r\nRYRY CQ CQ DE UA3ABC UA3ABC 599 K\r\n";

// The far station's call at 2125/2295 Hz, 48 kHz.
std::vector<float> keyed_call() {
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    EXPECT_TRUE(farend::parse_far_text(kText, k, codes, err)) << err;
    return modemtest::key_codes(codes, 2125, 2295, 11, 48000, 300).audio;
}

void write_float_wav(const std::string& path, const std::vector<float>& x) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    // No clipping to full scale, and the values stored as they stand.
    ASSERT_EQ(sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size())), static_cast<sf_count_t>(x.size()));
    sf_close(f);
}

// Bad samples scattered through the call (one a second, one a
// millisecond), and a stretch of them after it, then silence: the receiver
// hears the call whole and nothing after it. Each one, taken as a sample,
// would stay in the filters: the call came out cut and garbled.
TEST(AudioFile, NanAndInfiniteSamplesAreSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float bad;
        std::size_t every;
    } cases[] = {
        {"NaN each second", nan, 48000},
        {"+inf each millisecond", inf, 48},
        {"-inf each second", -inf, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x = keyed_call();
        for (std::size_t i = 0; i < x.size(); i += c.every) x[i] = c.bad;
        x.resize(x.size() + 48000, c.bad);
        x.resize(x.size() + 3 * 48000, 0.0f);
        testkit::Station st;
        write_float_wav(st.path("in.wav"), x);
        auto r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("in.wav"), "--rx-out", "%rx", "--until",
                                       "12000"});
        EXPECT_EQ(r.status, 124) << r.stderr_text;
        EXPECT_EQ(r.file("rx"), kText);
    }
}

// A WAV file's header against its size: the RIFF length and the data
// chunk's length count exactly the bytes that are there, in whole frames.
void expect_whole_wav(const std::string& bytes) {
    ASSERT_GE(bytes.size(), 44u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(u32(4), bytes.size() - 8);
    std::size_t data = bytes.find("data", 12);
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(u32(data + 4), bytes.size() - data - 8);
    EXPECT_EQ(u32(data + 4) % 2, 0u);
}

TEST(AudioFile, TheRecordingHeardIsNeverTheKeyingsFile) {
    testkit::Station st;
    modem::Audio a{48000, keyed_call()};
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("in.wav"), a, err)) << err;
    ASSERT_EQ(::link(st.path("in.wav").c_str(), st.path("linked.wav").c_str()), 0);
    const std::string before = st.read("in.wav");
    for (const std::string& tx : {st.path("in.wav"), st.dir() + "/./in.wav", st.path("linked.wav")}) {
        SCOPED_TRACE(tx);
        int rc = testkit::run_command({VK_SIM_PATH, "--dir", st.dir(), "--keys", "Enter +100 A-F2", "--rx-wav",
                                       st.path("in.wav"), "--tx-wav", tx, "--until", "5000"},
                                      &err);
        EXPECT_EQ(rc, 2);
        EXPECT_NE(err.find("--tx-wav " + tx + " is the --rx-wav recording"), std::string::npos) << err;
        EXPECT_TRUE(st.read("in.wav") == before);
    }
}

// The keying written at the end of a run onto a disk that takes only the
// first part of it: the run says so, and the file is a whole WAV of what
// it took.
TEST(AudioFile, AKeyingFileOnAFullDiskIsToldAndLeftWhole) {
    testkit::Station st;
    const std::size_t limit = 200000;  // about 2 s of the keying's 48 kHz
    testkit::Run r = testkit::run_sim_with_file_limit(
        st, limit, {"--keys", "Enter +100 A-F2", "--tx-wav", "%tx.wav", "--until", "8000"});
    EXPECT_EQ(r.status, 124);
    EXPECT_NE(r.stderr_text.find("cannot write the audio file " + r.out_dir + "/tx.wav: File too large; it holds its first 2.1 s"),
              std::string::npos)
        << r.stderr_text;
    std::string bytes = r.file("tx.wav");
    EXPECT_LE(bytes.size(), limit);
    EXPECT_GT(bytes.size(), limit - 100);
    expect_whole_wav(bytes);
    modem::Audio back;
    std::string err;
    ASSERT_TRUE(modem::read_audio(r.out_dir + "/tx.wav", back, err)) << err;
    EXPECT_EQ(back.samples.size(), (bytes.size() - 44) / 2);
}

}  // namespace
