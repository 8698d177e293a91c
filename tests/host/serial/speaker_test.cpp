// The monitor speaker: the sound card's sine holds the exact mark and space
// tones and switches without clicks; the speaker choice and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/speaker_parts.h"

namespace {

constexpr unsigned kRate = 48000;

int rising_zero_crossings(const std::vector<std::int16_t>& s) {
    int n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) n += s[i - 1] < 0 && s[i] >= 0;
    return n;
}

TEST(ToneGenerator, MarkAndSpaceTonesAreExact) {
    for (unsigned hz : {400u, 1000u, 1200u, 1700u, 1800u}) {
        host::ToneGenerator g(kRate);
        g.set(hz);
        std::vector<std::int16_t> s(kRate * 10);  // ten seconds
        g.render(s.data(), s.size());
        EXPECT_NEAR(rising_zero_crossings(s), 10 * static_cast<int>(hz), 1) << hz;
    }
}

// Keying on, mark to space and back, and off: no step in the waveform
// larger than the steepest slope of the tone itself, and silence at both ends.
TEST(ToneGenerator, SwitchingNeverClicks) {
    host::ToneGenerator g(kRate);
    std::vector<std::int16_t> s;
    auto play = [&](unsigned hz, unsigned frames) {
        g.set(hz);
        std::size_t at = s.size();
        s.resize(at + frames);
        g.render(s.data() + at, frames);
    };
    play(0, 100);
    for (int i = 0; i < 20; ++i) {
        play(1000, 1057 + i * 13);  // element boundaries at every phase
        play(1200, 1011 + i * 7);
    }
    play(1000, 500);
    play(0, 2000);
    double peak = 0, max_step = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        peak = std::max(peak, std::abs(double(s[i])));
        max_step = std::max(max_step, std::abs(double(s[i]) - s[i - 1]));
    }
    double steepest = peak * 2 * M_PI * 1200 / kRate;
    EXPECT_GT(peak, 1000);
    EXPECT_LE(max_step, steepest * 1.05);
    EXPECT_EQ(s[99], 0);
    EXPECT_EQ(s.back(), 0);
    EXPECT_TRUE(g.silent());
}

TEST(Speaker, ChoiceAndErrors) {
    std::string error;
    auto off = host::make_speaker("off", error);
    ASSERT_TRUE(off);
    off->on(1000);
    off->off();
    off->off_from_signal();

    EXPECT_FALSE(host::make_speaker("beeper", error));
    EXPECT_NE(error.find("--speaker beeper"), std::string::npos) << error;

    // Without a console and a sound card the best choice is silence, never a failure.
    error.clear();
    EXPECT_TRUE(host::make_speaker("", error)) << error;

    setenv("VESNOKAT_AUDIO_DEVICE", "hw:97", 1);
    error.clear();
    EXPECT_FALSE(host::make_speaker("audio", error));
    unsetenv("VESNOKAT_AUDIO_DEVICE");
    EXPECT_NE(error.find("hw:97"), std::string::npos) << error;
}

}  // namespace
