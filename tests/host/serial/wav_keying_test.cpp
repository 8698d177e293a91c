// The keying as the wav line writes it (--tx-wav), the file standing in for
// the sound card: a transmission opens with a lead-in of steady mark, every
// element is as long as the keyer asked to the sample, the tone rises and
// falls with a raised cosine of a few milliseconds at the level asked, and
// push-to-talk (the fake serial device) spans the audio and its tail.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_stack.h"
#include "modem/audio_file.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

using namespace audio_stack;

TEST(WavKeying, LeadInExactElementsShapedToneAndPushToTalkAroundIt) {
    testkit::Station st;
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("quiet.wav"), {48000, std::vector<float>(48000, 0.0f)}, err)) << err;
    st.write("cq.msg", "CQ CQ DE UA3TST UA3TST PSE K\r\n");
    Program p({}, st.dir(),
              {"--line", "wav:" + st.path("quiet.wav"), "--tx-wav", st.path("out.wav"), "--tx-level", "-12",
               "--tx-lead", "300", "--ptt", "serial:/dev/vkfake1:rts", "--ptt-tail", "50"});
    ASSERT_GE(p.wait_text("VESNOKAT", 10000), 0) << p.stderr_text();
    p.keys({"Enter"});
    ASSERT_GE(p.wait_text("ПРИЕМ", 10000), 0) << p.screen();
    const std::int64_t pressed = now_us();
    p.keys({"M-F2"});
    auto released = [&] {
        auto e = p.ptt_edges(pressed);
        return e.size() >= 2 && !e.back().on;
    };
    for (int t = 0; t < 20000 && !released(); t += 50) sleep_ms(50);
    ASSERT_TRUE(released()) << p.screen() << p.stderr_text();
    const auto edges = p.ptt_edges(pressed);
    ASSERT_EQ(edges.size(), 2u);
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 1) << p.stderr_text();

    modem::Audio a;
    ASSERT_TRUE(modem::read_audio(st.path("out.wav"), a, err)) << err;
    const std::vector<float>& x = a.samples;
    const double fs = a.sample_rate;
    const auto [on, off] = sounding(x);
    ASSERT_GE(on, 0) << "nothing was keyed";

    // The level: a peak of -12 dBFS.
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(20 * std::log10(peak), -12, 0.2);
    // The rise: a raised cosine over 5 ms, so no step at the start.
    auto peak_in = [&](double from_ms, double to_ms) {
        float m = 0;
        for (auto n = on + static_cast<std::int64_t>(from_ms * fs / 1000); n < on + to_ms * fs / 1000; ++n)
            m = std::max(m, std::fabs(x[static_cast<std::size_t>(n)]));
        return m / peak;
    };
    EXPECT_LT(peak_in(0, 0.5), 0.1);
    EXPECT_GT(peak_in(2, 3), 0.25);
    EXPECT_LT(peak_in(2, 3), 0.9);
    EXPECT_GT(peak_in(5, 6), 0.97);
    // And the fall after the last element: as long, as smooth.
    float last_peak = 0;
    for (auto n = off - static_cast<std::int64_t>(0.0005 * fs); n <= off; ++n)
        last_peak = std::max(last_peak, std::fabs(x[static_cast<std::size_t>(n)]));
    EXPECT_LT(last_peak / peak, 0.1);

    // The lead-in, then every run of one tone a whole number of
    // half-elements, and every change on the grid of the first start.
    const std::vector<ToneRun> runs = tone_runs(x, fs, 2125, 2295, on, off + 1);
    std::size_t first = 0, last = runs.size() - 1;
    auto element = [&](const ToneRun& r) { return r.tone == 1 && r.to - r.from > fs / 200; };
    while (first < runs.size() && !element(runs[first])) ++first;
    while (last > first && !element(runs[last])) --last;
    ASSERT_LT(first + 100, last);
    const double lead_ms = (runs[first].from - on) * 1000 / fs;
    EXPECT_NEAR(lead_ms, 300, 1);
    int off_grid = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const double at_ms = (runs[i].from - runs[first].from) * 1000 / fs;
        if (std::fabs(at_ms - 11 * std::round(at_ms / 11)) > 0.05) ++off_grid;
    }
    EXPECT_EQ(off_grid, 0);

    // Push-to-talk: on before the tone, off the tail after its last sample.
    // The file has no clock of the test's, so the two are compared by
    // length: push-to-talk is held for the stretch the keying is stamped
    // ahead of the program (a tenth of a second), the tone and the tail.
    const double tone_ms = (off + 1 - on) * 1000 / fs;
    const double held_ms = (edges[1].t_us - edges[0].t_us) / 1000.0;
    EXPECT_GT(held_ms, tone_ms + 50);
    EXPECT_LT(held_ms, tone_ms + 50 + 150);
}

}  // namespace

#endif  // VK_PROGRAM_PATH
