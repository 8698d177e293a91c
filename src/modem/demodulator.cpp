// The receiver's front end: audio samples in (Demodulator::push, from the
// callers named in demodulator.h), mixed, decimated and matched-filtered with
// the AFC into the soft values that regenerator.cpp turns into the level.
#include "modem/demodulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "modem/fir_design.h"

namespace modem {

namespace {

constexpr double kAfcStepHz = 5;
constexpr double kAfcSeconds = 0.2;      // smoothing of the AFC's contrast
constexpr double kAfcSteadySeconds = 2.0;  // the same while a signal is received
constexpr double kBlindSeconds = 1.0;  // the front end's noise estimate follows this slowly
constexpr double kBlindHold = 1.0;     // and holds while the AFC's metric is this many noises
constexpr double kAfcHysteresis = 1.15;  // a new pair must be this much better
constexpr double kAfcSteadyHysteresis = 1.03;  // the same on the steady contrast

}  // namespace

bool check_tones(double mark_hz, double space_hz, double sample_rate, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    if (!(sample_rate >= 8000 && sample_rate <= 384000))
        return fail("the audio sample rate " + std::to_string(static_cast<long>(sample_rate)) +
                    " Hz is not supported (8000 to 384000)");
    double shift = std::fabs(mark_hz - space_hz);
    if (!(shift >= 85 && shift <= 1000)) return fail("the shift between mark and space must be 85 to 1000 Hz");
    double lo = std::min(mark_hz, space_hz), hi = std::max(mark_hz, space_hz);
    if (lo < 300 || hi > std::min(4000.0, sample_rate / 2 - 800))
        return fail("the tones must lie between 300 Hz and " +
                    std::to_string(static_cast<long>(std::min(4000.0, sample_rate / 2 - 800))) + " Hz");
    return true;
}

Demodulator::Demodulator(const RxConfig& c) : c_(c) {
    m_ = std::max(1, static_cast<int>(std::lround(c_.sample_rate / c_.work_rate_hz)));
    fs2_ = c_.sample_rate / m_;
    centre_hz_ = (c_.mark_hz + c_.space_hz) / 2;
    lo_rot_ = std::polar(1.0, -2 * std::numbers::pi * centre_hz_ / c_.sample_rate);

    // Anti-alias low-pass at half the decimated rate, flat well beyond the
    // widest shift plus the AFC span.
    const int taps = 10 * m_ + 1;
    fir_ = blackman_lowpass(taps, 0.5 / m_);
    hist_.assign(taps, {0, 0});
    if (c_.channel_hz > 0) build_channel_filter();

    alpha_afc_ = 1 - std::exp(-1 / (kAfcSeconds * fs2_));
    alpha_steady_ = 1 - std::exp(-1 / (kAfcSteadySeconds * fs2_));
    alpha_blind_ = 1 - std::exp(-1 / (kBlindSeconds * fs2_));
    set_skorost(c_.skorost);
}

void Demodulator::build_channel_filter() {
    // Kaiser-windowed sinc, 60 dB down past its edge: a neighbour 250 Hz
    // away keys its far tone well out of it, and its near tone's keying
    // sidebands fall into the matched filters far less than through the
    // sinc's own side lobes.
    chan_fir_ = kaiser_lowpass(c_.channel_hz, c_.channel_edge_hz, fs2_, 60);
    const std::size_t taps = chan_fir_.size();
    chan_hist_.assign(2 * taps, {0, 0});
    chan_pos_ = 0;
}

void Demodulator::set_skorost(int skorost) {
    if (skorost < 1) skorost = 1;
    c_.skorost = skorost;
    set_element_s(2 * skorost * 1e-3);
}

void Demodulator::set_baud(double baud) { set_element_s(1 / std::max(baud, 1.0)); }

void Demodulator::set_element_s(double element_s) {
    // The squelch starts afresh, its levels belonging to the old filters.
    cand_.clear();
    stream_.clear();
    squelch_open_ = false;
    u_ = element_s * fs2_;
    // The matched filters span the element or a little less, never more:
    // a longer one takes in the next element's tone, which a fading
    // channel's later path smears over it already (75 Bd at the skimmer's
    // 2 kHz is 26.7 samples: 26, not 27).
    n2_ = std::max(2, static_cast<int>(std::floor(u_ + 1e-9)));
    build_bank();
    // What was decided stays; the search starts afresh with the new filters.
    first_i_ = i_ + 1;
    soft_.reset(6 * bank_.size());
    soft_base_ = first_i_ + n2_ - 1;
    hunt_ = static_cast<double>(soft_base_) + 1.5 * u_;
    locked_ = have_last_ = false;
    holding_ = false;
    period_ = 0;
    tone_[0] = tone_[1] = ToneStats{};
    blind_[0] = blind_[1] = 0;
    blind_n_[0] = blind_n_[1] = 0;
}

void Demodulator::History::reset(std::size_t stride) {
    stride_ = stride;
    cap_ = 4096;
    data_.assign(cap_ * stride_, 0.0f);
    head_ = size_ = 0;
}

float* Demodulator::History::push() {
    if (size_ == cap_) {
        // Grow, the rows in order from the start.
        std::vector<float> d(2 * cap_ * stride_);
        for (std::size_t k = 0; k < size_; ++k)
            std::copy_n(row(k), stride_, &d[k * stride_]);
        data_.swap(d);
        cap_ *= 2;
        head_ = 0;
    }
    return &data_[((head_ + size_++) % cap_) * stride_];
}

void Demodulator::History::pop_front() {
    head_ = head_ + 1 == cap_ ? 0 : head_ + 1;
    --size_;
}

void Demodulator::build_bank() {
    bank_.clear();
    int steps = c_.afc ? static_cast<int>(c_.afc_span_hz / kAfcStepHz) : 0;
    for (int k = -steps; k <= steps; ++k) {
        Pair p;
        p.offset_hz = k * kAfcStepHz;
        for (Tone* t : {&p.mark, &p.space}) {
            double f = (t == &p.mark ? c_.mark_hz : c_.space_hz) - centre_hz_ + p.offset_hz;
            t->rot = std::polar(1.0, -2 * std::numbers::pi * f / fs2_);
            t->ph = {1, 0};
            t->ring.assign(n2_, {0, 0});
            t->sum = {0, 0};
        }
        bank_.push_back(std::move(p));
    }
    carrier_ = steps;  // the zero offset
    rpos_ = 0;
}

void Demodulator::retune(double mark_hz, double space_hz) {
    c_.mark_hz = mark_hz;
    c_.space_hz = space_hz;
    centre_hz_ = (mark_hz + space_hz) / 2;
    lo_rot_ = std::polar(1.0, -2 * std::numbers::pi * centre_hz_ / c_.sample_rate);
    set_skorost(c_.skorost);
}

double Demodulator::afc_offset_hz() const { return bank_[carrier_].offset_hz; }

std::int64_t Demodulator::audio_us() const {
    return static_cast<std::int64_t>(std::floor(n_in_ * 1e6 / c_.sample_rate));
}

double Demodulator::centre_to_us(double c) const {
    double n = c * m_ + m_ - 1 - (fir_.size() - 1) / 2.0;
    if (!chan_fir_.empty()) n -= (chan_fir_.size() - 1) / 2.0 * m_;
    return n * 1e6 / c_.sample_rate;
}

void Demodulator::push(const float* x, std::size_t n) {
    const std::size_t taps = fir_.size();
    for (std::size_t k = 0; k < n; ++k) {
        hist_[hpos_] = std::complex<float>(static_cast<float>(x[k] * lo_ph_.real()),
                                           static_cast<float>(x[k] * lo_ph_.imag()));
        lo_ph_ *= lo_rot_;
        if ((n_in_ & 1023) == 0) lo_ph_ /= std::abs(lo_ph_);
        hpos_ = hpos_ + 1 == taps ? 0 : hpos_ + 1;
        if (n_in_ % m_ == m_ - 1) {
            // hist_[hpos_] is the oldest sample now.
            float re = 0, im = 0;
            std::size_t p = hpos_;
            for (std::size_t j = 0; j < taps; ++j) {
                re += fir_[j] * hist_[p].real();
                im += fir_[j] * hist_[p].imag();
                p = p + 1 == taps ? 0 : p + 1;
            }
            if (chan_fir_.empty()) {
                decimated({re, im});
            } else {
                // The newest sample at both of its places in the doubled
                // ring: the filter reads the last `taps` in a row.
                const std::size_t L = chan_fir_.size();
                chan_hist_[chan_pos_] = chan_hist_[chan_pos_ + L] = {re, im};
                chan_pos_ = chan_pos_ + 1 == L ? 0 : chan_pos_ + 1;
                const std::complex<float>* h = &chan_hist_[chan_pos_];  // oldest first
                float cr = 0, ci = 0;
                for (std::size_t j = 0; j < L; ++j) {
                    cr += chan_fir_[j] * h[j].real();
                    ci += chan_fir_[j] * h[j].imag();
                }
                decimated({cr, ci});
            }
        }
        ++n_in_;
    }
}

void Demodulator::decimated(std::complex<float> y) {
    ++i_;
    const bool full = i_ >= first_i_ + n2_ - 1;
    const bool renorm = (i_ & 255) == 0;
    const bool resum = (i_ & 4095) == 0;
    int best = carrier_;
    // Searching (or with the squelch off), the AFC follows the contrast of
    // the last moments; on a signal, that of the last seconds, so that noise
    // does not pull it off.
    double Pair::*metric = squelch_open_ ? &Pair::steady : &Pair::contrast;
    float* row = full ? soft_.push() : nullptr;
    for (std::size_t b = 0; b < bank_.size(); ++b) {
        Pair& p = bank_[b];
        double e[2];
        int k = 0;
        for (Tone* t : {&p.mark, &p.space}) {
            std::complex<float> v = y * std::complex<float>(static_cast<float>(t->ph.real()),
                                                            static_cast<float>(t->ph.imag()));
            t->ph *= t->rot;
            if (renorm) t->ph /= std::abs(t->ph);
            t->sum += std::complex<double>(v) - std::complex<double>(t->ring[rpos_]);
            t->ring[rpos_] = v;
            if (resum) {
                std::complex<double> s = 0;
                for (auto& r : t->ring) s += std::complex<double>(r);
                t->sum = s;
            }
            e[k++] = std::norm(t->sum);
        }
        if (!full) continue;
        // An FSK signal keys one tone while the other is quiet: the two
        // tones' energies go against each other. A carrier (in one tone or
        // between them), a neighbour's single tone beside ours, and noise
        // leave the two unrelated. The metric is how far they go against
        // each other (their covariance), as an energy.
        for (Pair::Moments* mo : {&p.fast, &p.slow}) {
            const double a = mo == &p.fast ? alpha_afc_ : alpha_steady_;
            mo->m += a * (e[0] - mo->m);
            mo->s += a * (e[1] - mo->s);
            mo->ms += a * (e[0] * e[1] - mo->ms);
        }
        p.contrast = p.fast.against();
        p.steady = p.slow.against();
        if (p.*metric > bank_[best].*metric) best = static_cast<int>(b);
        row[2 * b] = static_cast<float>(std::sqrt(e[0]));
        row[2 * b + 1] = static_cast<float>(std::sqrt(e[1]));
        float* c = row + 2 * bank_.size() + 4 * b;
        c[0] = static_cast<float>(p.mark.sum.real()), c[1] = static_cast<float>(p.mark.sum.imag());
        c[2] = static_cast<float>(p.space.sum.real()), c[3] = static_cast<float>(p.space.sum.imag());
    }
    rpos_ = rpos_ + 1 == static_cast<std::size_t>(n2_) ? 0 : rpos_ + 1;
    if (!full) return;
    // While the signal has faded the AFC holds where it was.
    const double margin = metric == &Pair::steady ? kAfcSteadyHysteresis : kAfcHysteresis;
    if (!holding_ && best != carrier_ && bank_[best].*metric > margin * bank_[carrier_].*metric) {
        // The tones' turn of phase from element to element, against the new pair.
        const double d = bank_[best].offset_hz - bank_[carrier_].offset_hz;
        const std::complex<double> r = std::polar(1.0, -2 * std::numbers::pi * d * u_ / fs2_);
        drift_[0] *= r, drift_[1] *= r;
        carrier_ = best;
    }
    // The noise of each tone of the carrying pair: without a signal the
    // weaker of two noises is half a noise on average. While the pair shows
    // a keyed signal the estimate holds (the tone not keyed is the weaker
    // then, and would count twice its noise).
    if (!(blind_[0] > 0 && blind_[1] > 0) || bank_[carrier_].contrast < kBlindHold * (blind_[0] + blind_[1]) / 2) {
        const float* r = soft_.row(soft_.size() - 1);
        const double em = double(r[2 * carrier_]) * r[2 * carrier_], es = double(r[2 * carrier_ + 1]) * r[2 * carrier_ + 1];
        const int t = em < es ? 0 : 1;
        // At first a plain mean, so that the first moments count alike.
        const double a = std::max(alpha_blind_, 1.0 / static_cast<double>(++blind_n_[t]));
        blind_[t] += a * (2 * std::min(em, es) - blind_[t]);
    }
    regenerate();
}

}  // namespace modem
