// The HF channel (hf_channel.h): the seeded random source, the Rayleigh
// fading taps, the paths at the low rate and what the band adds at the
// full rate (noise, impulses, keyed stations, a carrier).
// In: the wanted station's audio, block by block
// Out: the band's audio, as many samples
// Called by: farend/skim_stations.cpp, bench/modem_cer.cpp, the tests
#include "farend/hf_channel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "modem/fir_design.h"
#include "modem/modulator.h"

namespace farend {

namespace {

constexpr double kLowRate = 4000;      // the paths run at about this rate
constexpr double kLowCutoffHz = 1000;  // the wanted signal's band either side of its centre
constexpr int kLowTapsPerM = 20;       // low-pass length over the decimation factor
constexpr double kTapRatePerHz = 64;   // a fading tap is drawn at this many times its spread
constexpr double kSplitHz = 60;        // selective fading: the split's transition either side of the centre

std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t part) {
    // Each random part of the channel draws from its own stream.
    return seed * 0x9E3779B97F4A7C15ULL + part * 0xD1B54A32D192ED03ULL + 1;
}

}  // namespace

std::uint64_t ChannelRandom::bits() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double ChannelRandom::uniform() { return (bits() >> 11) * (1.0 / 9007199254740992.0); }

double ChannelRandom::gauss() {
    if (have_) {
        have_ = false;
        return spare_;
    }
    double u = uniform(), v = uniform();
    if (u < 1e-300) u = 1e-300;
    const double r = std::sqrt(-2 * std::log(u));
    spare_ = r * std::sin(2 * std::numbers::pi * v);
    have_ = true;
    return r * std::cos(2 * std::numbers::pi * v);
}

// The tap is white complex noise through a Gaussian filter, drawn at a rate
// that is a fixed multiple of the spread and interpolated linearly to the
// caller's rate: at that oversampling the interpolation leaves the spectrum
// as it was.
FadingTap::FadingTap(double spread_hz, double rate, std::uint64_t seed) : rng_(seed), steady_(!(spread_hz > 0)) {
    if (steady_) return;
    const double fr = std::min(rate, kTapRatePerHz * spread_hz);
    step_ = fr / rate;
    // Spectrum exp(-f^2 / (2 sigma^2)), sigma = spread / 2; the filter is its
    // square root, in time a Gaussian of standard deviation s samples.
    const double s = fr / (std::sqrt(2.0) * std::numbers::pi * spread_hz);
    const int half = static_cast<int>(std::ceil(4 * s));
    double sum2 = 0;
    for (int k = -half; k <= half; ++k) {
        h_.push_back(std::exp(-0.5 * k * k / (s * s)));
        sum2 += h_.back() * h_.back();
    }
    for (double& v : h_) v /= std::sqrt(sum2);
    ring_.resize(h_.size());
    for (auto& w : ring_) w = {rng_.gauss() * std::sqrt(0.5), rng_.gauss() * std::sqrt(0.5)};
    a_ = filtered();
    b_ = filtered();
}

std::complex<double> FadingTap::filtered() {
    ring_[pos_] = {rng_.gauss() * std::sqrt(0.5), rng_.gauss() * std::sqrt(0.5)};
    pos_ = pos_ + 1 == ring_.size() ? 0 : pos_ + 1;
    std::complex<double> y = 0;
    std::size_t p = pos_;
    for (double h : h_) {
        y += h * ring_[p];
        p = p + 1 == ring_.size() ? 0 : p + 1;
    }
    return y;
}

std::complex<double> FadingTap::next() {
    if (steady_) return 1;
    const std::complex<double> g = a_ + frac_ * (b_ - a_);
    frac_ += step_;
    while (frac_ >= 1) {
        frac_ -= 1;
        a_ = b_;
        b_ = filtered();
    }
    return g;
}

// What the band adds at the full rate: noise, impulses, stations, a carrier.
struct HfChannel::Band {
    struct Keyer {
        Station st;
        modem::Modulator mod;
        ChannelRandom rng;
        double keyed_us = 0;  // characters are keyed up to here
        std::vector<float> buf;
    };
    Band(std::uint64_t noise_seed, std::uint64_t impulse_seed) : noise(noise_seed), impulses(impulse_seed) {}
    ChannelRandom noise, impulses;
    double sigma = 0;
    double impulse_rms = 0, impulse_len = 0, impulse_rate = 0;
    double next_impulse = 0;  // sample where the next burst begins
    std::int64_t burst_at = -1;
    std::vector<Keyer> keyers;
    double carrier_amp = 0;
    std::complex<double> carrier_rot, carrier_ph;

    void key_ahead(Keyer& k, double until_us) {
        const double el = 1e6 / k.st.baud;
        while (k.keyed_us < until_us) {
            int code = static_cast<int>(k.rng.bits() % 32);
            double t = k.keyed_us;
            k.mod.mcr(static_cast<std::int64_t>(t), 3);  // start element: space
            for (int b = 4; b >= 0; --b) {
                t += el;
                k.mod.mcr(static_cast<std::int64_t>(t), (code >> b & 1) ? 2 : 3);
            }
            t += el;
            k.mod.mcr(static_cast<std::int64_t>(t), 2);
            k.keyed_us = t + 1.5 * el;
        }
    }

    double next_gap() { return -std::log(1 - impulses.uniform()) / impulse_rate; }
};

HfChannel::HfChannel(const HfChannelConfig& c) : c_(c) {
    if (!(c_.signal_power > 0)) throw std::invalid_argument("HfChannel: signal_power must be above 0");
    if (!(c_.sample_rate >= 8000)) throw std::invalid_argument("HfChannel: the sample rate must be 8000 Hz or more");
    if (c_.paths < 0 || c_.paths > 2) throw std::invalid_argument("HfChannel: paths must be 0, 1 or 2");
    m_ = std::max(1, static_cast<int>(std::lround(c_.sample_rate / kLowRate)));
    fs2_ = c_.sample_rate / m_;

    const int taps = kLowTapsPerM * m_ + 1;
    lp_ = modem::windowed_lowpass(taps, kLowCutoffHz / c_.sample_rate);
    in_ring_.assign(taps, 0);
    low_ring_.assign((taps + m_ - 1) / m_ + 2, 0);
    mix_rot_ = std::polar(1.0, -2 * std::numbers::pi * c_.centre_hz / c_.sample_rate);
    up_rot_ = std::conj(mix_rot_);

    for (int p = 0; p < c_.paths; ++p) taps_.emplace_back(c_.spread_hz, fs2_, stream_seed(c_.seed, 10 + p));
    delay_low_ = c_.paths == 2 ? static_cast<int>(std::lround(c_.delay_ms * 1e-3 * fs2_)) : 0;
    delay_line_.assign(delay_low_ + 1, 0);

    if (c_.selective_side != 0) {
        sel_tap_ = std::make_unique<FadingTap>(c_.selective_spread_hz, fs2_, stream_seed(c_.seed, 20));
        // Hilbert transformer at the low rate, its transition about kSplitHz wide.
        int half = static_cast<int>(std::ceil(5.5 * fs2_ / kSplitHz / 2));
        hilbert_ = modem::windowed_hilbert(half);
        sel_ring_.assign(hilbert_.size(), 0);
    }
    // The carrier's phase at the output is that of the input, delay_samples() later.
    up_ph_ = std::polar(1.0, -2 * std::numbers::pi * c_.centre_hz / c_.sample_rate * delay_samples());

    band_ = std::make_unique<Band>(stream_seed(c_.seed, 1), stream_seed(c_.seed, 2));
    Band& b = *band_;
    const double ps = c_.signal_power;
    if (c_.snr_db < 199) b.sigma = std::sqrt(ps / std::pow(10, c_.snr_db / 10) * (c_.sample_rate / 2) / 3000);
    if (c_.impulse_per_s > 0) {
        b.impulse_rate = c_.impulse_per_s / c_.sample_rate;
        b.impulse_len = std::max(2.0, c_.impulse_ms * 1e-3 * c_.sample_rate);
        b.impulse_rms = std::sqrt(ps) * std::pow(10, c_.impulse_db / 20);
        b.next_impulse = b.next_gap();
    }
    for (std::size_t k = 0; k < c_.stations.size(); ++k) {
        const Station& st = c_.stations[k];
        modem::TxConfig tx{c_.sample_rate, st.centre_hz + st.shift_hz / 2, st.centre_hz - st.shift_hz / 2,
                           std::sqrt(2 * ps * std::pow(10, st.level_db / 10))};
        Band::Keyer ky{st, modem::Modulator(tx), ChannelRandom(stream_seed(c_.seed, 30 + k)), 0, {}};
        ky.mod.mcr(0, 2);
        // Its characters begin at a time of their own.
        ky.keyed_us = ky.rng.uniform() * 7.5e6 / st.baud;
        b.keyers.push_back(std::move(ky));
    }
    if (c_.carrier_hz > 0) {
        ChannelRandom r(stream_seed(c_.seed, 40));
        b.carrier_amp = std::sqrt(2 * ps * std::pow(10, c_.carrier_db / 10));
        b.carrier_rot = std::polar(1.0, 2 * std::numbers::pi * c_.carrier_hz / c_.sample_rate);
        b.carrier_ph = std::polar(1.0, 2 * std::numbers::pi * r.uniform());
    }
}

HfChannel::~HfChannel() = default;

int HfChannel::delay_samples() const {
    const int k = hilbert_.empty() ? 0 : static_cast<int>(hilbert_.size() / 2);
    return static_cast<int>(lp_.size()) + k * m_;
}

// One low-rate sample of the wanted signal through the paths and the
// selective fading.
std::complex<double> HfChannel::faded(std::complex<double> x) {
    std::complex<double> y = x;
    if (c_.paths > 0) {
        delay_line_[dpos_] = x;
        const std::size_t old = (dpos_ + 1) % delay_line_.size();  // delay_low_ samples ago
        dpos_ = old;
        y = taps_[0].next() * x;
        if (c_.paths == 2) y += taps_[1].next() * delay_line_[old];
        y /= std::sqrt(static_cast<double>(c_.paths));
    }
    if (sel_tap_) {
        sel_ring_[sel_pos_] = y;
        sel_pos_ = sel_pos_ + 1 == sel_ring_.size() ? 0 : sel_pos_ + 1;
        // sel_ring_[sel_pos_] is the oldest now; the newest is hilbert_'s first tap.
        const std::size_t n = sel_ring_.size();
        std::complex<double> hy = 0;
        for (std::size_t k = 0; k < n; k += 1) {
            if (hilbert_[k] == 0) continue;
            hy += hilbert_[k] * sel_ring_[(sel_pos_ + n - 1 - k) % n];
        }
        const std::complex<double> mid = sel_ring_[(sel_pos_ + n - 1 - n / 2) % n];
        const std::complex<double> j(0, 1);
        const std::complex<double> hi = (mid + j * hy) / 2.0, lo = (mid - j * hy) / 2.0;
        const std::complex<double> g = sel_tap_->next();
        y = c_.selective_side > 0 ? g * hi + lo : hi + g * lo;
    }
    return y;
}

void HfChannel::process(const float* in, float* out, std::size_t n) {
    Band& b = *band_;
    // The stations first, rendered for the whole block.
    const double end_us = (n_ + static_cast<std::int64_t>(n)) * 1e6 / c_.sample_rate;
    for (auto& k : b.keyers) {
        b.key_ahead(k, end_us + 500000);
        // buf holds the station's samples from this block's first on.
        std::int64_t t = static_cast<std::int64_t>(end_us);
        while (k.buf.size() < n) k.mod.render_until(++t, k.buf);
    }
    const std::size_t taps = lp_.size();
    const std::size_t low_n = low_ring_.size();
    for (std::size_t i = 0; i < n; ++i, ++n_) {
        in_ring_[in_pos_] = static_cast<double>(in[i]) * mix_ph_;
        in_pos_ = in_pos_ + 1 == taps ? 0 : in_pos_ + 1;
        mix_ph_ *= mix_rot_;
        const std::int64_t q = n_ / m_;
        if (n_ % m_ == m_ - 1) {
            std::complex<double> low = 0;
            std::size_t p = in_pos_;  // the oldest
            for (std::size_t j = 0; j < taps; ++j) {
                low += static_cast<double>(lp_[j]) * in_ring_[p];
                p = p + 1 == taps ? 0 : p + 1;
            }
            low_ring_[q % low_n] = faded(low);
        }
        // Interpolation: the low-rate samples up to q - 1 through the same low-pass.
        const std::int64_t r = n_ % m_;
        std::complex<double> y = 0;
        for (std::int64_t j = 0, k = q - 1; r + j * m_ < static_cast<std::int64_t>(taps) && k >= 0; ++j, --k)
            y += static_cast<double>(lp_[r + j * m_]) * low_ring_[k % low_n];
        // Mixing down halved the signal; interpolation spreads each sample over m.
        double v = 2.0 * m_ * (y * up_ph_).real();
        up_ph_ *= up_rot_;
        if ((n_ & 1023) == 0) mix_ph_ /= std::abs(mix_ph_), up_ph_ /= std::abs(up_ph_);

        if (b.sigma > 0) v += b.sigma * b.noise.gauss();
        if (b.impulse_rate > 0) {
            if (b.burst_at < 0 && n_ >= b.next_impulse) b.burst_at = n_;
            if (b.burst_at >= 0) {
                const double x = (n_ - b.burst_at) / b.impulse_len;
                v += b.impulse_rms * std::sin(std::numbers::pi * x) * b.impulses.gauss();
                if (n_ - b.burst_at + 1 >= b.impulse_len) {
                    b.burst_at = -1;
                    b.next_impulse = n_ + b.next_gap();
                }
            }
        }
        for (auto& k : b.keyers) v += k.buf[i];
        if (b.carrier_amp > 0) {
            v += b.carrier_amp * b.carrier_ph.real();
            b.carrier_ph *= b.carrier_rot;
            if ((n_ & 1023) == 0) b.carrier_ph /= std::abs(b.carrier_ph);
        }
        out[i] = static_cast<float>(v);
    }
    for (auto& k : b.keyers) k.buf.erase(k.buf.begin(), k.buf.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<float> HfChannel::process(const std::vector<float>& in) {
    std::vector<float> out(in.size());
    process(in.data(), out.data(), in.size());
    return out;
}

}  // namespace farend
