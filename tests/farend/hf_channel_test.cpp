// The HF channel model on its own: steady tones in, the channel's output
// measured (fading power and Doppler spread, the paths' frequency
// selectivity, what the band adds); the model behind bench/modem_cer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <complex>
#include <vector>

#include "farend/hf_channel.h"

namespace {

using cd = std::complex<double>;

// Mean power and Doppler spread (twice the rms width of the spectrum, from
// the rms rate of change of the gain) of a sampled complex gain.
struct Stats {
    double power, spread_hz;
};
Stats stats(const std::vector<cd>& g, double rate) {
    double p = 0, d = 0;
    for (std::size_t k = 0; k < g.size(); ++k) {
        p += std::norm(g[k]);
        if (k) d += std::norm(g[k] - g[k - 1]);
    }
    p /= g.size();
    d /= g.size() - 1;
    const double sigma = std::sqrt(d / p) * rate / (2 * std::numbers::pi);
    return {p, 2 * sigma};
}

std::vector<float> tones(const std::vector<double>& hz, double rate, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(rate * seconds), 0.0f);
    for (double f : hz) {
        const cd rot = std::polar(1.0, 2 * std::numbers::pi * f / rate);
        cd ph = 1;
        for (std::size_t n = 0; n < x.size(); ++n, ph *= rot) {
            x[n] += static_cast<float>(ph.real());
            if ((n & 1023) == 0) ph /= std::abs(ph);
        }
    }
    return x;
}

// The complex gain the channel gave the tone at f: mixed down, averaged
// over `box` samples (a length that nulls the other tones' products), one
// value per box.
std::vector<cd> gain_of(const std::vector<float>& y, double f, double rate, int box, int skip) {
    std::vector<cd> g;
    cd acc = 0;
    const cd rot = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    cd ph = std::polar(1.0, -2 * std::numbers::pi * f * skip / rate);
    for (std::size_t n = skip; n < y.size(); ++n, ph *= rot) {
        acc += 2.0 * static_cast<double>(y[n]) * ph;
        if ((n - skip + 1) % box == 0) g.push_back(acc / double(box)), acc = 0, ph /= std::abs(ph);
    }
    return g;
}

TEST(FadingTap, HasUnitPowerAndTheDopplerSpreadAsked) {
    // Long runs at a low rate: thousands of independent fades each.
    const struct {
        double spread_hz, rate, seconds;
    } rows[] = {{0.1, 50, 40000}, {0.5, 50, 8000}, {1.0, 50, 4000}, {10.0, 500, 400}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.spread_hz << " Hz");
        farend::FadingTap tap(r.spread_hz, r.rate, 3);
        std::vector<cd> g(static_cast<std::size_t>(r.rate * r.seconds));
        for (cd& v : g) v = tap.next();
        const Stats s = stats(g, r.rate);
        EXPECT_NEAR(s.power, 1.0, 0.06);
        EXPECT_NEAR(s.spread_hz / r.spread_hz, 1.0, 0.06);
        // Rayleigh: the power is exponentially distributed, so 1 - 1/e of
        // the time below its mean and a tenth of the time 10 dB below.
        int below_mean = 0, deep = 0;
        for (const cd& v : g) below_mean += std::norm(v) < s.power, deep += std::norm(v) < 0.1 * s.power;
        EXPECT_NEAR(double(below_mean) / g.size(), 1 - std::exp(-1.0), 0.03);
        EXPECT_NEAR(double(deep) / g.size(), 1 - std::exp(-0.1), 0.015);
    }
    farend::FadingTap steady(0, 4000, 1);
    EXPECT_EQ(steady.next(), cd(1, 0));
}

TEST(HfChannel, ASteadyChannelPassesTheSignalOnlyDelayed) {
    farend::HfChannelConfig c;
    c.sample_rate = 48000;
    c.signal_power = 0.5;
    // Two tones around the centre, as a keyed signal's mark and space.
    auto x = tones({1415, 1585}, c.sample_rate, 1.0);
    farend::HfChannel ch(c);
    auto y = ch.process(x);
    const int d = ch.delay_samples();
    double err = 0, p = 0;
    for (std::size_t n = 4800; n < x.size(); ++n) err += std::pow(y[n] - x[n - d], 2), p += x[n - d] * x[n - d];
    EXPECT_LT(10 * std::log10(err / p), -40);
}

TEST(HfChannel, PathsFadeAToneWithTheirPowerAndSpread) {
    // A tone at the centre through the whole channel, at 8 kHz; the
    // two paths' sum fades as one Rayleigh tap of the same spread.
    const struct {
        farend::Watterson w;
        int paths;
        double seconds;
    } rows[] = {{farend::kModerate, 2, 1500}, {farend::kPoor, 1, 800}, {farend::kFlutter, 2, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.w.name);
        farend::HfChannelConfig c;
        c.sample_rate = 8000;
        c.signal_power = 0.5;
        c.set(r.w);
        c.paths = r.paths;
        c.seed = 5;
        auto y = farend::HfChannel(c).process(tones({1500}, c.sample_rate, r.seconds));
        const Stats s = stats(gain_of(y, 1500, c.sample_rate, 8, 800), 1000);
        EXPECT_NEAR(s.power, 1.0, 0.12);
        EXPECT_NEAR(s.spread_hz / r.w.spread_hz, 1.0, 0.12);
    }
}

TEST(HfChannel, TheSecondPathsDelayDecorrelatesTonesApart) {
    // Two paths tau apart: the gains of tones df apart correlate as
    // |cos(pi df tau)|; 250 Hz apart at 2 ms, they fade independently.
    const struct {
        double delay_ms, want;
    } rows[] = {{0.5, std::cos(std::numbers::pi / 8)}, {1.0, std::cos(std::numbers::pi / 4)}, {2.0, 0.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.delay_ms << " ms");
        farend::HfChannelConfig c;
        c.sample_rate = 8000;
        c.signal_power = 1;
        c.paths = 2;
        c.delay_ms = r.delay_ms;
        c.spread_hz = 1;
        c.seed = 11;
        auto y = farend::HfChannel(c).process(tones({1375, 1625}, c.sample_rate, 400));
        auto a = gain_of(y, 1375, c.sample_rate, 32, 800), b = gain_of(y, 1625, c.sample_rate, 32, 800);
        cd ab = 0;
        double aa = 0, bb = 0;
        for (std::size_t k = 0; k < a.size(); ++k) ab += a[k] * std::conj(b[k]), aa += std::norm(a[k]), bb += std::norm(b[k]);
        EXPECT_NEAR(std::abs(ab) / std::sqrt(aa * bb), r.want, 0.1);
    }
}

TEST(HfChannel, SelectiveFadingFadesOneSideOfTheCentreOnly) {
    for (int side : {+1, -1}) {
        SCOPED_TRACE(side);
        farend::HfChannelConfig c;
        c.sample_rate = 8000;
        c.signal_power = 1;
        c.selective_side = side;
        c.selective_spread_hz = 1;
        auto y = farend::HfChannel(c).process(tones({1400, 1600}, c.sample_rate, 400));
        // 40 samples (5 ms) null both tones' products.
        const Stats up = stats(gain_of(y, 1600, c.sample_rate, 40, 2000), 200);
        const Stats down = stats(gain_of(y, 1400, c.sample_rate, 40, 2000), 200);
        const Stats& faded = side > 0 ? up : down;
        const Stats& steady = side > 0 ? down : up;
        EXPECT_NEAR(faded.power, 1.0, 0.15);
        EXPECT_NEAR(faded.spread_hz, 1.0, 0.15);
        EXPECT_NEAR(steady.power, 1.0, 0.02);
        EXPECT_LT(steady.spread_hz, 0.02);
    }
}

TEST(HfChannel, TheBandAddsNoiseImpulsesStationsAndACarrierAtTheirLevels) {
    // Silence in: what comes out is the band alone.
    const double rate = 48000, seconds = 20;
    const std::vector<float> silence(static_cast<std::size_t>(rate * seconds), 0.0f);
    auto power = [](const std::vector<float>& y) {
        double p = 0;
        for (float v : y) p += double(v) * v;
        return p / y.size();
    };
    // Power near f: mixed down and averaged over `box` samples.
    auto power_near = [&](const std::vector<float>& y, double f, int box) {
        auto g = gain_of(y, f, rate, box, 0);
        double p = 0;
        for (const cd& v : g) p += std::norm(v) / 2;
        return p / g.size();
    };
    auto db = [](double x) { return 10 * std::log10(x); };
    farend::HfChannelConfig c;
    c.signal_power = 0.02;
    c.snr_db = -6;
    // Noise power in 3000 Hz is the signal's over the SNR.
    EXPECT_NEAR(db(power(farend::HfChannel(c).process(silence)) * 3000 / (rate / 2) / c.signal_power), 6.0, 0.1);

    c.snr_db = 200;
    c.carrier_hz = 1500;
    c.carrier_db = 10;
    EXPECT_NEAR(db(power_near(farend::HfChannel(c).process(silence), 1500, 24000) / c.signal_power), 10.0, 0.1);

    c.carrier_hz = 0;
    for (const farend::Station& st : {farend::Station{1750, 0}, farend::Station{1100, 10}}) {
        SCOPED_TRACE(st.centre_hz);
        c.stations = {st};
        auto y = farend::HfChannel(c).process(silence);
        EXPECT_NEAR(db(power(y) / c.signal_power), st.level_db, 0.2);
        // Its power is on its own tones, far less on the wanted signal's.
        const double own = std::min(power_near(y, st.centre_hz - 85, 528), power_near(y, st.centre_hz + 85, 528));
        for (double f : {1415.0, 1585.0}) EXPECT_GT(db(own / power_near(y, f, 528)), 10) << f;
    }

    c = farend::HfChannelConfig{};
    c.signal_power = 0.02;
    c.impulse_per_s = 2;
    c.impulse_ms = 4;
    c.impulse_db = 20;
    auto clicks = farend::HfChannel(c).process(silence);
    const std::size_t len = 192;  // 4 ms
    int bursts = 0;
    double mean = 0;
    for (std::size_t n = 0; n + len < clicks.size(); ++n) {
        if (clicks[n] == 0) continue;
        double q = 0;
        for (std::size_t e = n; e < n + len; ++e) q += double(clicks[e]) * clicks[e];
        mean += q / len;
        ++bursts;
        n += len;
    }
    EXPECT_NEAR(bursts, 40, 14);
    // Under a half-sine envelope a burst's mean power is half its peak's.
    EXPECT_NEAR(db(mean / bursts / c.signal_power), 20 - 3, 0.5);
}

TEST(HfChannel, ASeedGivesTheSameChannelInBlocksOfAnySize) {
    farend::HfChannelConfig c;
    c.signal_power = 0.5;
    c.snr_db = 0;
    c.set(farend::kPoor);
    c.selective_side = 1;
    c.selective_spread_hz = 0.5;
    c.impulse_per_s = 3;
    c.stations = {{1750, 0}};
    c.carrier_hz = 1500;
    auto x = tones({1415, 1585}, 48000, 3);
    auto whole = farend::HfChannel(c).process(x);
    farend::HfChannel ch(c);
    std::vector<float> parts(x.size());
    for (std::size_t at = 0, k = 1; at < x.size(); k = k * 7 % 1000 + 1) {
        const std::size_t n = std::min(k, x.size() - at);
        ch.process(x.data() + at, parts.data() + at, n);
        at += n;
    }
    EXPECT_EQ(parts, whole);
    c.seed = 2;
    EXPECT_NE(farend::HfChannel(c).process(x), whole);
}

}  // namespace
