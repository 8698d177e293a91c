// Audio files in the simulator: a float recording with NaN or infinite
// samples is heard as silence there.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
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

}  // namespace
