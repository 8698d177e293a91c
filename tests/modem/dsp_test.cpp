// The modem's DSP on its own: keyed audio through the demodulator, read the
// way the program's decoder reads the line.
#include <gtest/gtest.h>

#include <complex>

#include "modem/modem_fixture.h"

namespace {

using modem::Demodulator;
using modem::RxConfig;

std::vector<int> sample_codes() {
    // RY pattern, every code once, and a few shifts.
    std::vector<int> c = {31, 10, 21, 10, 21, 27};
    for (int i = 1; i < 31; ++i) c.push_back(i);
    c.push_back(31);
    return c;
}

struct Case {
    const char* name;
    double mark, space;   // receiver's tones
    double offset;        // the signal's offset from them
    int skorost;
    double rate;
    double snr_db;
    double space_gain;    // selective fading of the space tone
    double stop = 1.5;    // stop element length, elements
};

TEST(Demodulator, DecodesEveryCodeAcrossTonesSpeedsRatesAndConditions) {
    const Case cases[] = {
        {"default tones, clean", 2125, 2295, 0, 11, 48000, 30, 1},
        {"minimodem's tones, 44.1 kHz", 1585, 1415, 0, 11, 44100, 10, 1},
        {"100 baud", 2125, 2295, 0, 5, 48000, 20, 1},
        {"wide shift, mark above, 8 kHz", 2000, 1000, 0, 10, 8000, 15, 1},
        {"narrow 85 Hz shift", 1500, 1585, 0, 11, 48000, 20, 1},
        {"AFC: 45 Hz off", 2125, 2295, 45, 11, 48000, 15, 1},
        {"AFC: 40 Hz below", 1585, 1415, -40, 11, 48000, 15, 1},
        {"space faded by 15 dB", 2125, 2295, 0, 11, 48000, 15, 0.18},
        {"weak signal, -4 dB in 3 kHz", 1585, 1415, 0, 11, 48000, -4, 1},
        {"one stop element, -4 dB", 1585, 1415, 0, 11, 48000, -4, 1, 1.0},
        {"two stop elements and more, -4 dB", 1585, 1415, 0, 11, 48000, -4, 1, 2.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> codes = sample_codes();
        auto k = modemtest::key_codes(codes, c.mark + c.offset, c.space + c.offset, c.skorost, c.rate, 300, c.stop);
        if (c.space_gain != 1) {
            // Fade one tone: render the two tones apart and mix.
            auto m = modemtest::key_codes(codes, c.mark + c.offset, c.mark + c.offset, c.skorost, c.rate);
            auto s = modemtest::key_codes(codes, c.space + c.offset, c.space + c.offset, c.skorost, c.rate);
            // m holds mark where the keying is mark and also where it is space (one tone), so
            // rebuild from the keyed audio instead: attenuate by the space filter's share.
            (void)m, (void)s;
            modem::TxConfig tx{c.rate, c.mark + c.offset, c.space + c.offset, 0.5};
            modem::Modulator mod(tx);
            std::vector<float> a;
            // Re-key with a per-element gain.
            std::int64_t t = 100000;
            std::vector<std::pair<std::int64_t, int>> wr = {{t, 2}};
            t += 300000;
            const std::int64_t el = 2000LL * c.skorost;
            for (int code : codes) {
                wr.push_back({t, 3});
                for (int b = 4; b >= 0; --b) t += el, wr.push_back({t, (code >> b & 1) ? 2 : 3});
                t += el;
                wr.push_back({t, 2});
                t += el * 3 / 2;
            }
            wr.push_back({t + 300000, 0});
            std::size_t w = 0;
            int mcr = 0;
            for (const auto& [tw, v] : wr) mod.mcr(tw, v);
            mod.render_until(t + 500000, a);
            for (std::size_t i = 0; i < a.size(); ++i) {
                std::int64_t tu = static_cast<std::int64_t>(i * 1e6 / c.rate);
                while (w < wr.size() && wr[w].first <= tu) mcr = wr[w++].second;
                if (mcr & 1) a[i] *= static_cast<float>(c.space_gain);
            }
            k.audio = a;
        }
        modemtest::add_noise(k.audio, c.snr_db, c.rate, 7);
        RxConfig rc;
        rc.sample_rate = c.rate;
        rc.mark_hz = c.mark;
        rc.space_hz = c.space;
        rc.skorost = c.skorost;
        auto r = modemtest::read_level(modemtest::demodulate(k.audio, rc), c.skorost);
        EXPECT_EQ(r.codes, codes);
    }
}

TEST(Demodulator, LevelFollowsTheAudioAfterAFixedDelay) {
    std::vector<int> codes = {16, 1, 21, 10, 31};
    auto k = modemtest::key_codes(codes, 2125, 2295);
    modemtest::add_noise(k.audio, 6, 48000, 3);
    RxConfig rc;
    auto ch = modemtest::demodulate(k.audio, rc);
    auto r = modemtest::read_level(ch);
    ASSERT_EQ(r.codes, codes);
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_NEAR(r.edges_us[i] - k.starts_us[i], Demodulator::kLatencyUs, 1000) << i;
    // Every element boundary is placed on the element grid of its character.
    for (const auto& c : ch) {
        bool on_grid = false;
        for (auto s : k.starts_us)
            for (int e = 0; e <= 6; ++e)
                on_grid |= std::llabs(c.t_us - Demodulator::kLatencyUs - (s + e * 22000)) <= 1000;
        EXPECT_TRUE(on_grid) << c.t_us;
    }
}

TEST(Demodulator, SquelchHoldsMarkOnNoiseAndOffLetsNoiseThrough) {
    std::vector<float> noise(48000 * 10, 0.0f);
    modemtest::add_noise(noise, 0, 48000, 11);  // scale is irrelevant with no signal
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g(0, 0.1);
    for (float& x : noise) x = static_cast<float>(g(rng));
    RxConfig rc;
    EXPECT_TRUE(modemtest::demodulate(noise, rc).empty());
    rc.squelch = false;
    EXPECT_GT(modemtest::read_level(modemtest::demodulate(noise, rc)).codes.size(), 10u);
}

TEST(Demodulator, ASignalAfterNoiseIsReceivedFromItsFirstCharacter) {
    // A transmission that begins after noise alone, with only two elements
    // of mark before its first start, and a figures shift first: nothing is
    // made up before it and nothing of its beginning is lost.
    const std::vector<int> codes = {27, 23, 19, 1, 12, 3, 4, 31, 10, 21, 10, 21, 16, 1, 24};
    for (double snr : {6.0, 0.0, -2.0})
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << snr << " dB, seed " << seed);
            auto k = modemtest::key_codes(codes, 1585, 1415, 11, 48000, 44);
            k.audio.insert(k.audio.begin(), 48000, 0.0f);
            modemtest::add_noise(k.audio, snr, 48000, seed);
            RxConfig rc;
            rc.mark_hz = 1585;
            rc.space_hz = 1415;
            EXPECT_EQ(modemtest::read_level(modemtest::demodulate(k.audio, rc)).codes, codes);
        }
}

TEST(Demodulator, AStreamAfterNoiseIsTimedOnItsOwnPace) {
    // A weak signal after noise: the pace of the characters is learnt from
    // the signal itself, not from a candidate in the noise before it, so
    // that every start after the first is placed within a tenth of an
    // element (a wrong pace puts them several milliseconds off, character
    // after character, and costs elements).
    std::vector<int> codes;
    for (int i = 0; i < 48; ++i) codes.push_back(1 + (i * 7) % 30);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        auto k = modemtest::key_codes(codes, 1585, 1415, 11, 48000, 44);
        k.audio.insert(k.audio.begin(), 48000, 0.0f);
        modemtest::add_noise(k.audio, -4, 48000, 100 + seed);
        RxConfig rc;
        rc.mark_hz = 1585;
        rc.space_hz = 1415;
        auto r = modemtest::read_level(modemtest::demodulate(k.audio, rc));
        ASSERT_EQ(r.codes, codes);
        std::int64_t worst = 0;
        for (std::size_t i = 1; i < codes.size(); ++i)
            worst = std::max<std::int64_t>(
                worst, std::llabs(r.edges_us[i] - Demodulator::kLatencyUs - 1000000 - k.starts_us[i]));
        EXPECT_LE(worst, 2500);
    }
}

TEST(Demodulator, AfcSettlesOnTheSignalsOwnFrequency) {
    // Noise before a weak signal may leave the AFC a step off the signal;
    // on the signal it must come to the signal's own frequency.
    std::vector<int> codes;
    for (int i = 0; i < 60; ++i) codes.push_back(1 + (i * 11) % 30);
    for (double offset : {0.0, 30.0, -20.0})
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << offset << " Hz, seed " << seed);
            auto k = modemtest::key_codes(codes, 1585 + offset, 1415 + offset, 11, 48000, 44);
            k.audio.insert(k.audio.begin(), 48000, 0.0f);
            modemtest::add_noise(k.audio, -7, 48000, 200 + seed);
            RxConfig rc;
            rc.mark_hz = 1585;
            rc.space_hz = 1415;
            Demodulator d(rc);
            // Up to the end of the last character.
            const std::int64_t end_us = k.starts_us.back() + 1000000 + 165000;
            d.push(k.audio.data(), static_cast<std::size_t>(end_us * 48 / 1000));
            EXPECT_EQ(d.afc_offset_hz(), offset);
        }
}

TEST(Demodulator, EveryChangeIsDecidedWellBeforeItIsDue) {
    // The host feeds the audio from a helper thread: what is decided late
    // reaches the program's decoder late. Every change, the last
    // character's included, must be decided a quarter of a second before
    // its output time.
    const std::vector<int> codes = {31, 10, 21, 10, 21, 4, 16, 1, 24, 3, 12, 17};
    for (double snr : {6.0, -2.0}) {
        SCOPED_TRACE(testing::Message() << snr << " dB");
        auto k = modemtest::key_codes(codes, 1585, 1415);
        modemtest::add_noise(k.audio, snr, 48000, 9);
        k.audio.resize(k.audio.size() + 48000, 0.0f);
        RxConfig rc;
        rc.mark_hz = 1585;
        rc.space_hz = 1415;
        Demodulator d(rc);
        std::vector<Demodulator::Change> got;
        std::int64_t tightest = Demodulator::kLatencyUs;
        for (std::size_t at = 0; at < k.audio.size(); at += 480) {
            d.push(k.audio.data() + at, std::min<std::size_t>(480, k.audio.size() - at));
            for (const auto& c : d.changes()) {
                tightest = std::min(tightest, c.t_us - d.audio_us());
                got.push_back(c);
            }
            d.changes().clear();
        }
        EXPECT_EQ(modemtest::read_level(got).codes, codes);
        EXPECT_GE(tightest, 250000);
    }
}

TEST(Demodulator, SilenceAndSteadyMarkGiveMark) {
    std::vector<float> silence(48000 * 2, 0.0f);
    EXPECT_TRUE(modemtest::demodulate(silence, RxConfig{}).empty());
    auto k = modemtest::key_codes({}, 2125, 2295);
    EXPECT_TRUE(modemtest::demodulate(k.audio, RxConfig{}).empty());
}

TEST(Demodulator, AStreamThatPausesAndGoesOnKeepsEveryCharacter) {
    // Typed text: bursts of characters with idle mark between them, the
    // pace of the second burst unrelated to the first.
    std::vector<int> one = {31, 10, 21, 10, 21, 4, 16, 1, 24}, two = {31, 3, 12, 17, 28, 4, 26, 25};
    auto a = modemtest::key_codes(one, 1585, 1415, 11, 48000, 300, 1.5);
    auto b = modemtest::key_codes(two, 1585, 1415, 11, 48000, 537, 1.0);
    a.audio.insert(a.audio.end(), b.audio.begin(), b.audio.end());
    modemtest::add_noise(a.audio, -4, 48000, 21);
    RxConfig rc;
    rc.mark_hz = 1585;
    rc.space_hz = 1415;
    std::vector<int> want = one;
    want.insert(want.end(), two.begin(), two.end());
    EXPECT_EQ(modemtest::read_level(modemtest::demodulate(a.audio, rc)).codes, want);
}

TEST(Demodulator, SpeedChangeMatchesTheFiltersAnew) {
    // 45 baud first, then the program switches to 100 baud and the far
    // station follows.
    auto a = modemtest::key_codes({31, 10, 21}, 2125, 2295, 11);
    auto b = modemtest::key_codes({31, 24, 19, 14}, 2125, 2295, 5);
    RxConfig rc;
    Demodulator d(rc);
    d.push(a.audio.data(), a.audio.size());
    std::vector<float> gap(24000, 0.0f);
    d.push(gap.data(), gap.size());
    d.set_skorost(5);
    d.push(b.audio.data(), b.audio.size());
    d.push(gap.data(), gap.size());
    d.push(gap.data(), gap.size());
    std::vector<Demodulator::Change> ch(d.changes().begin(), d.changes().end());
    std::int64_t split = static_cast<std::int64_t>((a.audio.size() + gap.size()) * 1e6 / 48000) +
                         Demodulator::kLatencyUs;
    std::vector<Demodulator::Change> first, second;
    for (auto& c : ch) (c.t_us < split ? first : second).push_back(c);
    EXPECT_EQ(modemtest::read_level(first, 11).codes, (std::vector<int>{31, 10, 21}));
    EXPECT_EQ(modemtest::read_level(second, 5).codes, (std::vector<int>{31, 24, 19, 14}));
}

TEST(Modulator, ContinuousPhaseTonesAndSilenceWithRtsOff) {
    modem::Modulator m({48000, 2125, 2295, 0.5});
    m.mcr(0, 0);
    m.mcr(100000, 2);   // mark
    m.mcr(300000, 3);   // space
    m.mcr(500000, 0);   // off
    std::vector<float> a;
    m.render_until(700000, a);
    ASSERT_EQ(a.size(), 33600u);
    auto crossings = [&](double from, double to) {
        int n = 0;
        for (std::size_t i = std::size_t(from * 48); i + 1 < std::size_t(to * 48); ++i)
            n += (a[i] < 0) != (a[i + 1] < 0);
        return n / 2.0 / ((to - from) / 1000);
    };
    EXPECT_NEAR(crossings(110, 290), 2125, 10);
    EXPECT_NEAR(crossings(310, 490), 2295, 10);
    float quiet = 0, jump = 0;
    for (std::size_t i = 0; i < 4800; ++i) quiet = std::max(quiet, std::fabs(a[i]));
    for (std::size_t i = 28800; i < a.size(); ++i) quiet = std::max(quiet, std::fabs(a[i]));
    EXPECT_EQ(quiet, 0.0f);
    // No step anywhere: the largest sample-to-sample change stays that of the space tone.
    for (std::size_t i = 1; i < a.size(); ++i) jump = std::max(jump, std::fabs(a[i] - a[i - 1]));
    EXPECT_LE(jump, 0.5 * 2 * 3.1416 * 2295 / 48000 * 1.01);
}

// Shaped keying: the tone changes without a step, and the middle of the
// change falls where the write put it, delay_us() late; the raised cosine
// glides with a steady envelope, the filtered keying moves the power from
// one tone to the other.
TEST(Modulator, ShapedKeyingChangesToneSmoothlyAndOnTime) {
    struct Case {
        const char* name;
        modem::Keying keying;
        double shape_s;
    };
    for (const Case& c : {Case{"raised cosine, one element", modem::Keying::raised_cosine, 0.022},
                          Case{"filtered, one element", modem::Keying::filtered, 0.022},
                          Case{"filtered, half an element", modem::Keying::filtered, 0.011}}) {
        SCOPED_TRACE(c.name);
        modem::TxConfig tc{48000, 2125, 2295, 0.5};
        tc.keying = c.keying, tc.shape_s = c.shape_s;
        modem::Modulator m(tc);
        m.mcr(0, 2);
        m.mcr(300000, 3);  // space
        m.mcr(600000, 2);  // mark
        m.mcr(900000, 0);
        std::vector<float> a;
        m.render_until(1200000 + m.delay_us(), a);
        const double d_ms = m.delay_us() / 1000.0;
        EXPECT_GT(d_ms, c.shape_s * 1000 / 2 - 0.1);
        auto at = [&](double ms) { return static_cast<std::size_t>((ms + d_ms) * 48); };
        auto crossings = [&](double from, double to) {
            int n = 0;
            for (std::size_t i = at(from); i + 1 < at(to); ++i) n += (a[i] < 0) != (a[i + 1] < 0);
            return n / 2.0 / ((to - from) / 1000);
        };
        EXPECT_NEAR(crossings(150, 250), 2125, 15);
        EXPECT_NEAR(crossings(450, 550), 2295, 15);
        EXPECT_NEAR(crossings(750, 850), 2125, 15);
        float jump = 0, low = 1;
        for (std::size_t i = at(100); i < at(800); ++i) jump = std::max(jump, std::fabs(a[i] - a[i - 1]));
        EXPECT_LE(jump, 0.5 * 2 * 3.1416 * 2295 / 48000 * 1.05);
        // The mark tone's share of the amplitude about t, over one beat of
        // the two tones (where each filter leaves the other tone out).
        auto mark_share = [&](double ms) {
            std::complex<double> mk = 0, sp = 0;
            for (std::size_t i = at(ms) - 141; i < at(ms) + 141; ++i) {
                mk += double(a[i]) * std::polar(1.0, -2 * 3.14159265358979 * 2125 * i / 48000);
                sp += double(a[i]) * std::polar(1.0, -2 * 3.14159265358979 * 2295 * i / 48000);
            }
            return std::abs(mk) / (std::abs(mk) + std::abs(sp));
        };
        if (c.keying == modem::Keying::raised_cosine) {
            for (double ms = 280; ms < 320; ms += 1) {
                float peak = 0;
                for (std::size_t i = at(ms); i < at(ms + 1); ++i) peak = std::max(peak, std::fabs(a[i]));
                low = std::min(low, peak);
            }
            EXPECT_GT(low, 0.49f);
        }
        // Half way at the write's time, delay_us() late, both ways.
        EXPECT_GT(mark_share(300 - 1.5), 0.5);
        EXPECT_LT(mark_share(300 + 1.5), 0.5);
        EXPECT_LT(mark_share(600 - 1.5), 0.5);
        EXPECT_GT(mark_share(600 + 1.5), 0.5);
        // Under way a quarter of the shaping before and after, not before it.
        const double quarter = c.shape_s * 1000 / 4;
        EXPECT_LT(mark_share(300 - quarter), 0.95);
        EXPECT_GT(mark_share(300 + quarter), 0.05);
        EXPECT_GT(mark_share(300 - c.shape_s * 1000), 0.9);
        EXPECT_LT(mark_share(300 + c.shape_s * 1000), 0.1);
    }
}

TEST(Tones, RangesAreChecked) {
    std::string e;
    EXPECT_TRUE(modem::check_tones(2125, 2295, 48000, &e));
    EXPECT_TRUE(modem::check_tones(1585, 1415, 8000, &e));
    EXPECT_FALSE(modem::check_tones(2125, 2200, 48000, &e));  // 75 Hz shift
    EXPECT_FALSE(modem::check_tones(1000, 2100, 48000, &e));  // 1100 Hz shift
    EXPECT_FALSE(modem::check_tones(3500, 3670, 8000, &e));   // above what 8 kHz carries
    EXPECT_NE(e.find("Hz"), std::string::npos);
}

}  // namespace
