// The receiver's front end (see front_end.h): mixer, decimation, channel
// filter, the matched filters of the AFC's tone pairs, and the noise the
// front end sees.
// In: audio samples
// Out: the soft values' rows, the AFC's choice, the noise
// Called by: demodulator.cpp
#include "modem/front_end.h"

#include <numbers>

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
constexpr double kRelearnSeconds = 1.0;  // each tone's noise measured anew after a carrier went
constexpr double kCarrierReachHz = 150;  // beyond the AFC's reach of the tones, a carrier is sought this far

}  // namespace

FrontEnd::FrontEnd(const RxConfig& c) : c_(c) {
    decimation_ = std::max(1, static_cast<int>(std::lround(c_.sample_rate / c_.work_rate_hz)));
    rate_ = c_.sample_rate / decimation_;
    centre_hz_ = (c_.mark_hz + c_.space_hz) / 2;
    lo_step_ = std::polar(1.0, -2 * std::numbers::pi * centre_hz_ / c_.sample_rate);

    // Anti-alias low-pass at half the decimated rate, flat well beyond the
    // widest shift plus the AFC span. Complex samples at the working rate
    // (a channel of the skimmer's filter bank) come filtered already.
    const int taps = 10 * decimation_ + 1;
    if (c_.complex_input && decimation_ == 1)
        antialias_ = {1.0f};
    else
        antialias_ = windowed_lowpass(taps, 0.5 / decimation_);
    mixed_.assign(taps, {0, 0});
    if (c_.channel_hz > 0) build_channel_filter();

    reset_canceller();
    alpha_afc_ = 1 - std::exp(-1 / (kAfcSeconds * rate_));
    alpha_steady_ = 1 - std::exp(-1 / (kAfcSteadySeconds * rate_));
    alpha_blind_ = 1 - std::exp(-1 / (kBlindSeconds * rate_));
}

// Carriers are sought as far out as a carrier still reaches the matched
// filters of a pair the AFC may take.
void FrontEnd::reset_canceller() {
    canceller_.reset(rate_, std::fabs(c_.mark_hz - c_.space_hz) / 2 + (c_.afc ? c_.afc_span_hz : 0) + kCarrierReachHz);
}

void FrontEnd::build_channel_filter() {
    // Kaiser-windowed sinc, 60 dB down past its edge: a neighbour 250 Hz
    // away keys its far tone well out of it, and its near tone's keying
    // sidebands fall into the matched filters far less than through the
    // sinc's own side lobes.
    channel_ = kaiser_lowpass(c_.channel_hz, c_.channel_edge_hz, rate_, 60);
    channel_ring_.assign(2 * channel_.size(), {0, 0});
    channel_pos_ = 0;
}

ElementTiming FrontEnd::set_element(double element_s) {
    ElementTiming t;
    t.rate = rate_;
    t.element = element_s * rate_;
    // The matched filters span the element or a little less, never more:
    // a longer one takes in the next element's tone, which a fading
    // channel's later path smears over it already (75 Bd at the skimmer's
    // 2 kHz is 26.7 samples: 26, not 27).
    t.window = std::max(2, static_cast<int>(std::floor(t.element + 1e-9)));
    const int zero_offset = build_bank(t.window);
    // What was decided stays; the soft values start afresh with the new filters.
    first_full_ = index_ + 1;
    soft_.reset(t, pairs_.size(), first_full_ + t.window - 1, zero_offset);
    blind_noise_[0] = blind_noise_[1] = 0;
    blind_count_[0] = blind_count_[1] = 0;
    return t;
}

// The AFC's tone pairs, every kAfcStepHz out to its span; the index of the
// pair at the zero offset.
int FrontEnd::build_bank(int window) {
    pairs_.clear();
    int steps = c_.afc ? static_cast<int>(c_.afc_span_hz / kAfcStepHz) : 0;
    for (int k = -steps; k <= steps; ++k) {
        Pair p;
        p.offset_hz = k * kAfcStepHz;
        for (Tone* t : {&p.mark, &p.space}) {
            double f = (t == &p.mark ? c_.mark_hz : c_.space_hz) - centre_hz_ + p.offset_hz;
            t->rot = std::polar(1.0, -2 * std::numbers::pi * f / rate_);
            t->ph = {1, 0};
            t->ring.assign(window, {0, 0});
            t->sum = {0, 0};
        }
        pairs_.push_back(std::move(p));
    }
    ring_pos_ = 0;
    return steps;
}

void FrontEnd::retune(double mark_hz, double space_hz) {
    c_.mark_hz = mark_hz;
    c_.space_hz = space_hz;
    centre_hz_ = (mark_hz + space_hz) / 2;
    lo_step_ = std::polar(1.0, -2 * std::numbers::pi * centre_hz_ / c_.sample_rate);
    reset_canceller();
}

void FrontEnd::restart_steady() {
    for (Pair& p : pairs_) p.slow = p.fast, p.steady = p.contrast;
}

std::int64_t FrontEnd::audio_us() const {
    return static_cast<std::int64_t>(std::floor(samples_in_ * 1e6 / c_.sample_rate));
}

double FrontEnd::centre_to_us(double c) const {
    double n = c * decimation_ + decimation_ - 1 - (antialias_.size() - 1) / 2.0;
    if (!channel_.empty()) n -= (channel_.size() - 1) / 2.0 * decimation_;
    return n * 1e6 / c_.sample_rate;
}

std::size_t FrontEnd::take(const float* x, std::size_t n, Afc afc, Step& step) {
    return take_samples(x, n, afc, step);
}

std::size_t FrontEnd::take(const std::complex<float>* x, std::size_t n, Afc afc, Step& step) {
    return take_samples(x, n, afc, step);
}

namespace {
std::complex<float> mix(float x, std::complex<double> lo) {
    return {static_cast<float>(x * lo.real()), static_cast<float>(x * lo.imag())};
}
std::complex<float> mix(std::complex<float> x, std::complex<double> lo) {
    return x * std::complex<float>(static_cast<float>(lo.real()), static_cast<float>(lo.imag()));
}
}  // namespace

template <class Sample>
std::size_t FrontEnd::take_samples(const Sample* x, std::size_t n, Afc afc, Step& step) {
    step = Step{};
    const std::size_t taps = antialias_.size();
    for (std::size_t k = 0; k < n; ++k) {
        mixed_[mixed_pos_] = mix(x[k], lo_);
        lo_ *= lo_step_;
        if ((samples_in_ & 1023) == 0) lo_ /= std::abs(lo_);
        mixed_pos_ = mixed_pos_ + 1 == taps ? 0 : mixed_pos_ + 1;
        if (samples_in_ % decimation_ == decimation_ - 1) {
            // mixed_[mixed_pos_] is the oldest sample now.
            float re = 0, im = 0;
            std::size_t p = mixed_pos_;
            for (std::size_t j = 0; j < taps; ++j) {
                re += antialias_[j] * mixed_[p].real();
                im += antialias_[j] * mixed_[p].imag();
                p = p + 1 == taps ? 0 : p + 1;
            }
            if (channel_.empty()) {
                step = decimated(cancelled({re, im}, afc), afc);
            } else {
                // The newest sample at both of its places in the doubled
                // ring: the filter reads the last `taps` in a row.
                const std::size_t L = channel_.size();
                channel_ring_[channel_pos_] = channel_ring_[channel_pos_ + L] = {re, im};
                channel_pos_ = channel_pos_ + 1 == L ? 0 : channel_pos_ + 1;
                const std::complex<float>* h = &channel_ring_[channel_pos_];  // oldest first
                float cr = 0, ci = 0;
                for (std::size_t j = 0; j < L; ++j) {
                    cr += channel_[j] * h[j].real();
                    ci += channel_[j] * h[j].imag();
                }
                step = decimated(cancelled({cr, ci}, afc), afc);
            }
        }
        ++samples_in_;
        if (step.row) return k + 1;
    }
    return n;
}

// The decimated sample less the band's steady carriers, none taken near
// the receiver's tones or those of the pair that carries the signal now.
std::complex<float> FrontEnd::cancelled(std::complex<float> y, Afc afc) {
    const double offset = pairs_.empty() ? 0 : pairs_[soft_.carrier()].offset_hz;
    const double mark = c_.mark_hz - centre_hz_, space = c_.space_hz - centre_hz_;
    const std::complex<float> out = canceller_.take(y, {mark, space, mark + offset, space + offset, afc != Afc::search});
    if (canceller_.changes() != canceller_seen_) {
        // A carrier went out of (or came back into) the band the filters
        // see: each tone's noise is measured anew for a while, a signal or
        // not (see decimated()).
        canceller_seen_ = canceller_.changes();
        relearn_left_ = static_cast<std::int64_t>(kRelearnSeconds * rate_);
        relearn_[0] = relearn_[1] = 0;
        relearn_count_[0] = relearn_count_[1] = 0;
    }
    return out;
}

FrontEnd::Step FrontEnd::decimated(std::complex<float> y, Afc afc) {
    Step step;
    ++index_;
    const int window = soft_.timing().window;
    const bool full = index_ >= first_full_ + window - 1;
    const bool renorm = (index_ & 255) == 0;
    const bool resum = (index_ & 4095) == 0;
    int carrier = soft_.carrier();
    int best = carrier;
    // Searching (or with the squelch off), the AFC follows the contrast of
    // the last moments; on a signal, that of the last seconds, so that noise
    // does not pull it off.
    double Pair::*metric = afc != Afc::search ? &Pair::steady : &Pair::contrast;
    float* row = full ? soft_.push() : nullptr;
    for (std::size_t b = 0; b < pairs_.size(); ++b) {
        Pair& p = pairs_[b];
        double e[2];
        int k = 0;
        for (Tone* t : {&p.mark, &p.space}) {
            std::complex<float> v = y * std::complex<float>(static_cast<float>(t->ph.real()),
                                                            static_cast<float>(t->ph.imag()));
            t->ph *= t->rot;
            if (renorm) t->ph /= std::abs(t->ph);
            t->sum += std::complex<double>(v) - std::complex<double>(t->ring[ring_pos_]);
            t->ring[ring_pos_] = v;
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
        if (p.*metric > pairs_[best].*metric) best = static_cast<int>(b);
        row[2 * b] = static_cast<float>(std::sqrt(e[0]));
        row[2 * b + 1] = static_cast<float>(std::sqrt(e[1]));
        float* c = row + 2 * pairs_.size() + 4 * b;
        c[0] = static_cast<float>(p.mark.sum.real()), c[1] = static_cast<float>(p.mark.sum.imag());
        c[2] = static_cast<float>(p.space.sum.real()), c[3] = static_cast<float>(p.space.sum.imag());
    }
    ring_pos_ = ring_pos_ + 1 == static_cast<std::size_t>(window) ? 0 : ring_pos_ + 1;
    if (!full) return step;
    step.row = true;
    // While the signal has faded the AFC holds where it was.
    const double margin = metric == &Pair::steady ? kAfcSteadyHysteresis : kAfcHysteresis;
    if (afc != Afc::held && best != carrier && pairs_[best].*metric > margin * pairs_[carrier].*metric) {
        step.moved = true;
        step.moved_hz = pairs_[best].offset_hz - pairs_[carrier].offset_hz;
        carrier = best;
        soft_.carry(carrier);
    }
    // The noise of each tone of the carrying pair: without a signal the
    // weaker of two noises is half a noise on average. While the pair shows
    // a keyed signal the estimate holds (the tone not keyed is the weaker
    // then, and would count twice its noise).
    if (!(blind_noise_[0] > 0 && blind_noise_[1] > 0) ||
        pairs_[carrier].contrast < kBlindHold * (blind_noise_[0] + blind_noise_[1]) / 2) {
        SoftValues::Amplitudes a;
        soft_.amplitudes(soft_.last(), a);
        const double em = double(a.mark) * a.mark, es = double(a.space) * a.space;
        const int t = em < es ? 0 : 1;
        // At first a plain mean, so that the first moments count alike.
        const double w = std::max(alpha_blind_, 1.0 / static_cast<double>(++blind_count_[t]));
        blind_noise_[t] += w * (2 * std::min(em, es) - blind_noise_[t]);
    }
    // After a carrier was taken out, what was learnt with it holds the
    // carrier too, and holds on while a signal is keyed: measured anew
    // whatever the band carries (with a keyed signal that is twice too
    // much, never too little), it comes down to that where that is less.
    if (relearn_left_ > 0) {
        SoftValues::Amplitudes a;
        soft_.amplitudes(soft_.last(), a);
        const double em = double(a.mark) * a.mark, es = double(a.space) * a.space;
        const int t = em < es ? 0 : 1;
        relearn_[t] += (2 * std::min(em, es) - relearn_[t]) / static_cast<double>(++relearn_count_[t]);
        if (--relearn_left_ == 0)
            for (int k = 0; k < 2; ++k)
                if (relearn_count_[k] > 0 && (!(blind_noise_[k] > 0) || relearn_[k] < blind_noise_[k]))
                    blind_noise_[k] = relearn_[k], blind_count_[k] = relearn_count_[k];
    }
    return step;
}

}  // namespace modem
