// The sound lines' keying clock, in the process: a keyer whose every
// wake-up comes late by up to 20 ms (a loaded desktop without real-time
// priority) still puts out every element at exactly its length, and the
// delays make the lateness up instead of adding it up; the serial line's
// delays stay the backend's own.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "host/sound_lines.h"
#include "host/timing.h"
#include "host/tone_runs.h"
#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

// Keys codes on the line as the program's keyer does (start element, five
// data elements, a stop of 1.5 elements; DTR on is space), each write after
// the delays' deadline plus a random lateness of up to late_ms.
std::int64_t key(host::HostLine& line, const std::vector<int>& codes, int late_ms, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> late(0, late_ms * 1000);
    std::int64_t deadline = host::steady_us();
    std::int64_t worst = 0;
    auto wait = [&](unsigned ms) {
        deadline = line.delay_deadline(host::steady_us() + ms * 1000, ms);
        const std::int64_t wake = deadline + late(rng);
        host::wait_until_us(wake);
        worst = std::max(worst, host::steady_us() - deadline);
    };
    line.mcr(0, 2);
    for (int c : codes) {
        line.mcr(0, 3);
        wait(11), wait(11);
        for (int b = 4; b >= 0; --b) {
            line.mcr(0, (c >> b & 1) ? 2 : 3);
            wait(11), wait(11);
        }
        line.mcr(0, 2);
        wait(11), wait(11), wait(11);
    }
    line.mcr(0, 0);
    return worst;
}

TEST(SoundKeying, LateWakeUpsNeitherStretchNorShortenAnElement) {
    testkit::Station st;
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("quiet.wav"), {48000, std::vector<float>(4800, 0.0f)}, err)) << err;
    host::SoundOptions o;
    o.tx_wav = st.path("out.wav");
    o.tx_lead_ms = 100;
    const std::vector<int> codes = {0x1F, 0x0A, 0x15, 0x0A, 0x15, 0x04, 0x0E, 0x17, 0x04, 0x09, 0x01, 0x1B, 0x13};
    std::int64_t worst = 0;
    {
        auto line = host::make_wav_line(st.path("quiet.wav"), o, err);
        ASSERT_TRUE(line) << err;
        line->speed(11);
        line->msr(0x3FE);  // the line's clock starts
        worst = key(*line, codes, 20, 7);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the audio catches up
    }
    EXPECT_GT(worst, 5000) << "the wake-ups were not late";
    modem::Audio a;
    ASSERT_TRUE(modem::read_audio(st.path("out.wav"), a, err)) << err;
    const auto [on, off] = tones::sounding(a.samples);
    ASSERT_GE(on, 0);
    const auto runs = tones::tone_runs(a.samples, a.sample_rate, 2125, 2295, on, off + 1);
    std::size_t first = 0, last = runs.size() - 1;
    auto element = [&](const tones::ToneRun& r) { return r.tone == 1 && r.to - r.from > a.sample_rate / 200; };
    while (first < runs.size() && !element(runs[first])) ++first;
    while (last > first && !element(runs[last])) --last;
    ASSERT_LT(first + 40, last);
    EXPECT_NEAR((runs[first].from - on) * 1000 / a.sample_rate, 100, 1) << "the lead-in";
    // Every change of tone on the grid of the first start element: no
    // element longer or shorter, and none of the lateness added up.
    for (std::size_t i = first; i <= last; ++i) {
        const double at = (runs[i].from - runs[first].from) * 1000 / a.sample_rate;
        EXPECT_NEAR(at, 11 * std::round(at / 11), 0.05) << "run " << i;
    }
    // And the whole stretch as long as the codes: 7.5 elements each.
    const double span = (runs[last].to - runs[first].from) * 1000 / a.sample_rate;
    EXPECT_LT(span, codes.size() * 165.0);
    EXPECT_GT(span, (codes.size() - 1) * 165.0);
}

TEST(SoundKeying, TheDelaysOfALineThatIsNotKeyingAreTheBackendsOwn) {
    testkit::Station st;
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("quiet.wav"), {48000, std::vector<float>(4800, 0.0f)}, err)) << err;
    host::SoundOptions o;
    auto line = host::make_wav_line(st.path("quiet.wav"), o, err);
    ASSERT_TRUE(line) << err;
    EXPECT_EQ(line->delay_deadline(123456789, 11), 123456789);
    line->mcr(0, 2);
    const std::int64_t keyed = line->delay_deadline(123456789, 11);
    EXPECT_NE(keyed, 123456789);  // the keying clock's own
    EXPECT_EQ(line->delay_deadline(0, 11), keyed + 11000);
    line->mcr(0, 0);
    EXPECT_EQ(line->delay_deadline(5, 11), 5);
}

}  // namespace
