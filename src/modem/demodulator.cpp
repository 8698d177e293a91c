// The receiver: mixer, decimator, matched-filter bank, AFC, squelch and the
// start-stop regenerator (see demodulator.h for the whole chain).
#include "modem/demodulator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace modem {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAfcSpanHz = 55;  // the bank reaches this far off the tones
constexpr double kAfcStepHz = 5;
constexpr double kAfcSeconds = 0.2;      // smoothing of the AFC's contrast
constexpr double kAfcSteadySeconds = 2.0;  // the same while a signal is received
constexpr double kSquelchSeconds = 0.1;  // smoothing of the signal meter's levels
// The squelch judges characters by the contrast of their own elements (see
// pair_opens and the others for what opens it); once open it stays open
// while the average over the recent characters stays above squelch_db less
// kHoldDb.
constexpr double kHoldDb = 4.0;
constexpr double kHoldStep = 0.3;
constexpr double kDropRatio = 0.25;  // 6 dB below the signal's average is no signal
constexpr double kCleanRatio = 0.2;  // an element 7 dB below the others
constexpr double kFadeFloor = 0.02;  // 17 dB: below the deepest fading of one tone
constexpr double kSteadyRatio = 0.25;  // 6 dB: of the characters that open the squelch
constexpr double kAfcHysteresis = 1.15;  // a new pair must be this much better
constexpr double kAfcSteadyHysteresis = 1.03;  // the same on the steady contrast
constexpr double kFadeStep = 0.1;        // per element, the fading correction's pace
constexpr double kPaceWindow = 0.15;     // elements either side of the paced start
constexpr double kPaceMargin = 1.0;      // how much worse the paced start may fit
constexpr double kPaceGain = 0.25;       // share of the measured start in the estimate
constexpr double kPeriodStep = 0.02;
constexpr double kPacedStart = 0.5;  // of the normalised tone amplitude
constexpr double kPairDb = 3.0;      // two characters together, over squelch_db
constexpr double kChainDb = 1.0;     // three characters together, over squelch_db
constexpr double kChainPace = 0.3;   // elements: three characters at one pace
constexpr std::size_t kStreamLength = 6;  // characters that open it for a weak signal
constexpr double kStreamDb = -2.5;         // together, over squelch_db
constexpr double kPhaseMarginDb = 1.0;    // a better phase of the opening characters
constexpr double kSilence = 1e-12;   // frame energy of digital silence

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
    m_ = std::max(1, static_cast<int>(std::lround(c_.sample_rate / 4000)));
    fs2_ = c_.sample_rate / m_;
    centre_hz_ = (c_.mark_hz + c_.space_hz) / 2;
    lo_rot_ = std::polar(1.0, -2 * kPi * centre_hz_ / c_.sample_rate);

    // Anti-alias low-pass at half the decimated rate: Blackman-windowed sinc,
    // flat well beyond the widest shift plus the AFC span.
    int taps = 10 * m_ + 1;
    fir_.resize(taps);
    double sum = 0;
    for (int k = 0; k < taps; ++k) {
        double x = k - (taps - 1) / 2.0;
        double fc = 0.5 / m_;  // cycles per input sample
        double s = x == 0 ? 2 * fc : std::sin(2 * kPi * fc * x) / (kPi * x);
        double w = 0.42 - 0.5 * std::cos(2 * kPi * k / (taps - 1)) + 0.08 * std::cos(4 * kPi * k / (taps - 1));
        fir_[k] = static_cast<float>(s * w);
        sum += s * w;
    }
    for (float& h : fir_) h = static_cast<float>(h / sum);
    hist_.assign(taps, {0, 0});

    alpha_afc_ = 1 - std::exp(-1 / (kAfcSeconds * fs2_));
    alpha_steady_ = 1 - std::exp(-1 / (kAfcSteadySeconds * fs2_));
    alpha_sq_ = 1 - std::exp(-1 / (kSquelchSeconds * fs2_));
    set_skorost(c_.skorost);
}

void Demodulator::set_skorost(int skorost) {
    if (skorost < 1) skorost = 1;
    c_.skorost = skorost;
    // The squelch starts afresh, its levels belonging to the old filters.
    cand_.clear();
    stream_.clear();
    squelch_open_ = false;
    u_ = 2 * skorost * 1e-3 * fs2_;
    n2_ = std::max(2, static_cast<int>(std::lround(u_)));
    build_bank();
    // What was decided stays; the search starts afresh with the new filters.
    first_i_ = i_ + 1;
    soft_.clear();
    soft_base_ = first_i_ + n2_ - 1;
    hunt_ = static_cast<double>(soft_base_) + 1.5 * u_;
    locked_ = have_last_ = false;
    period_ = 0;
    am_avg_ = as_avg_ = 0;
}

void Demodulator::build_bank() {
    bank_.clear();
    int steps = c_.afc ? static_cast<int>(kAfcSpanHz / kAfcStepHz) : 0;
    for (int k = -steps; k <= steps; ++k) {
        Pair p;
        p.offset_hz = k * kAfcStepHz;
        for (Tone* t : {&p.mark, &p.space}) {
            double f = (t == &p.mark ? c_.mark_hz : c_.space_hz) - centre_hz_ + p.offset_hz;
            t->rot = std::polar(1.0, -2 * kPi * f / fs2_);
            t->ph = {1, 0};
            t->ring.assign(n2_, {0, 0});
            t->sum = {0, 0};
        }
        bank_.push_back(std::move(p));
    }
    carrier_ = steps;  // the zero offset
    rpos_ = 0;
}

double Demodulator::afc_offset_hz() const { return bank_[carrier_].offset_hz; }

std::int64_t Demodulator::audio_us() const {
    return static_cast<std::int64_t>(std::floor(n_in_ * 1e6 / c_.sample_rate));
}

double Demodulator::centre_to_us(double c) const {
    double n = c * m_ + m_ - 1 - (fir_.size() - 1) / 2.0;
    return n * 1e6 / c_.sample_rate;
}

std::int64_t Demodulator::settled_us() const {
    double c = !cand_.empty() ? cand_.front().tau - 1 : hunt_ - u_ / 4 - 1;
    return static_cast<std::int64_t>(std::floor(centre_to_us(c))) + kLatencyUs;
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
            decimated({re, im});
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
    double em_c = 0, es_c = 0;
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
        double hi = std::max(e[0], e[1]), lo = std::min(e[0], e[1]);
        p.contrast += alpha_afc_ * (hi - lo - p.contrast);
        p.steady += alpha_steady_ * (hi - lo - p.steady);
        p.hi += alpha_sq_ * (hi - p.hi);
        p.lo += alpha_sq_ * (lo - p.lo);
        if (p.*metric > bank_[best].*metric) best = static_cast<int>(b);
        if (static_cast<int>(b) == carrier_) em_c = e[0], es_c = e[1];
    }
    rpos_ = rpos_ + 1 == static_cast<std::size_t>(n2_) ? 0 : rpos_ + 1;
    if (!full) return;
    const double margin = metric == &Pair::steady ? kAfcSteadyHysteresis : kAfcHysteresis;
    if (best != carrier_ && bank_[best].*metric > margin * bank_[carrier_].*metric) carrier_ = best;

    soft_.push_back({static_cast<float>(std::sqrt(em_c)), static_cast<float>(std::sqrt(es_c))});
    regenerate();
}

// The soft decision of a window of one element centred at c: positive for
// mark. Each tone's amplitude is taken relative to its own average on the
// elements decided for it, so that selective fading of one tone does not
// move the threshold, and silence stays undecided.
double Demodulator::soft_at(double c) const {
    std::int64_t e = static_cast<std::int64_t>(std::lround(c + (n2_ - 1) / 2.0));
    if (e < soft_base_ || e >= soft_base_ + static_cast<std::int64_t>(soft_.size())) return 0;
    const Soft& s = soft_[e - soft_base_];
    if (am_avg_ > 0 && as_avg_ > 0) return s.am / am_avg_ - s.as / as_avg_;
    return s.am - s.as;
}

// How well a start-stop frame with its start edge at tau fits: mark before
// the edge, a space start element, five decided data elements, a mark stop.
double Demodulator::frame_metric(double tau) const {
    double f = soft_at(tau - u_ / 2) - soft_at(tau + u_ / 2) + soft_at(tau + 6.5 * u_);
    for (int k = 1; k <= 5; ++k) f += std::fabs(soft_at(tau + (k + 0.5) * u_));
    return f;
}

void Demodulator::emit(std::int64_t t_us, int level) {
    if (level == level_) return;
    level_ = level;
    changes_.push_back({t_us, level});
}

// The contrast of the frame at tau: the energy of the tone each of its
// seven elements should have over that of the other tone, in dB.
double Demodulator::frame_contrast_db(double tau, double* energy, double* even) const {
    double hi = 0, lo = 0;
    double sum[2] = {0, 0}, weakest[2] = {1e300, 1e300};
    int n[2] = {0, 0};
    for (int k = -1; k <= 6; ++k) {
        std::int64_t e = std::lround(tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0);
        if (e < soft_base_ || e >= soft_base_ + static_cast<std::int64_t>(soft_.size())) continue;
        const Soft& s = soft_[e - soft_base_];
        double a = double(s.am) * s.am, b = double(s.as) * s.as;
        int t = a >= b ? 0 : 1;
        sum[t] += std::max(a, b);
        weakest[t] = std::min(weakest[t], std::max(a, b));
        ++n[t];
        if (k < 0) continue;
        // The start element must be space and the stop element mark: a
        // frame placed across the elements of another character has its
        // contrast counted against it there.
        if (k == 0) hi += b, lo += a;
        else if (k == 6) hi += a, lo += b;
        else hi += std::max(a, b), lo += std::min(a, b);
    }
    if (energy) *energy = hi / 7;
    // A frame with an element far weaker than the others of its tone may
    // straddle the beginning of a signal (the signal's elements are all of
    // one strength). Each tone apart, so that selective fading of one does
    // not count.
    // And no element far below all the others, even on a faded tone: the
    // lone element of a tone is not measured against itself.
    if (even) {
        *even = 1;
        for (int t = 0; t < 2; ++t)
            if (n[t] > 1 && sum[t] > 0) *even = std::min(*even, weakest[t] * n[t] / sum[t]);
        const double all = sum[0] + sum[1], low = std::min(weakest[0], weakest[1]);
        if (all > 0 && low * (n[0] + n[1]) < kFadeFloor * all) *even = 0;
    }
    return lo > 0 ? 10 * std::log10(hi / lo) : 99;
}

// The closed squelch opens on characters that follow each other at the
// character pace, of one signal (their strengths within kDropRatio of each
// other, so that noise before a signal does not count), in phase with it,
// and with no element far weaker than the rest: two in a row, each of a
// contrast of at least squelch_db, together kPairDb more; three in a row at
// one steady pace, together kChainDb more; or, for a weak signal, a longer
// stream at one steady pace. Noise makes up a good-looking character now and
// then, but rarely two, and hardly ever a stream at a steady pace.
double Demodulator::pooled_db(const Frame* const* f, int n) {
    double hi = 0, lo = 0;
    for (int k = 0; k < n; ++k) {
        hi += f[k]->energy;
        lo += f[k]->energy / std::pow(10, f[k]->q / 10);
    }
    return lo > 0 ? 10 * std::log10(hi / lo) : 99;
}

bool Demodulator::linked(const Frame& a, const Frame& b) const {
    const double d = b.tau - a.tau;
    return d >= 6.8 * u_ && d <= 9 * u_ && a.energy >= kDropRatio * b.energy && b.energy >= kDropRatio * a.energy;
}

bool Demodulator::pair_opens(const Frame& a, const Frame& b) const {
    const Frame* f[] = {&a, &b};
    return linked(a, b) && a.even >= kSteadyRatio && b.even >= kSteadyRatio && a.q >= c_.squelch_db &&
           b.q >= c_.squelch_db &&
           pooled_db(f, 2) >= c_.squelch_db + kPairDb;
}

bool Demodulator::chain_opens(const Frame& a, const Frame& b, const Frame& c) const {
    const Frame* f[] = {&a, &b, &c};
    return linked(a, b) && linked(b, c) && std::fabs((c.tau - b.tau) - (b.tau - a.tau)) <= kChainPace * u_ &&
           std::min({a.even, b.even, c.even}) >= kSteadyRatio &&
           c.energy >= kDropRatio * a.energy && a.energy >= kDropRatio * c.energy &&
           pooled_db(f, 3) >= c_.squelch_db + kChainDb;
}

// A weak signal: kStreamLength characters in a row at one steady pace,
// together kStreamDb over squelch_db (the older ones are not delivered: their
// time has passed).
bool Demodulator::stream_opens(const Frame& f) const {
    std::vector<const Frame*> all;
    for (const Frame& g : stream_) all.push_back(&g);
    for (const Frame& g : cand_) all.push_back(&g);
    all.push_back(&f);
    if (all.size() < kStreamLength) return false;
    double dmin = 1e300, dmax = -1e300;
    for (std::size_t k = 1; k < all.size(); ++k) {
        const double d = all[k]->tau - all[k - 1]->tau;
        dmin = std::min(dmin, d), dmax = std::max(dmax, d);
    }
    return dmax - dmin <= kChainPace * u_ &&
           pooled_db(all.data(), static_cast<int>(all.size())) >= c_.squelch_db + kStreamDb;
}

// Characters that open the squelch must be in phase with the stream: the
// same characters moved later by part of a character fit no better (a chain
// placed across the elements of a signal, or one that begins in the noise
// before it, does).
bool Demodulator::in_phase(const Frame& f) const {
    std::vector<const Frame*> all;
    for (const Frame& g : cand_) all.push_back(&g);
    all.push_back(&f);
    // All but the newest, whose later elements are not heard yet.
    std::vector<Frame> moved(all.size() - 1);
    std::vector<const Frame*> ptr;
    for (const Frame& m : moved) ptr.push_back(&m);
    auto pooled_at = [&](double shift) {
        for (std::size_t k = 0; k < moved.size(); ++k)
            moved[k].q = frame_contrast_db(all[k]->tau + shift, &moved[k].energy);
        return pooled_db(ptr.data(), static_cast<int>(ptr.size()));
    };
    const double base = pooled_at(0);
    const double span = all[1]->tau - all[0]->tau - u_ / 4;
    for (double d = u_ / 8; d < span; d += u_ / 8)
        if (pooled_at(d) > base + kPhaseMarginDb) return false;
    return true;
}

// With the squelch closed, what a new candidate does with those before it.
Demodulator::Acquire Demodulator::acquire(const Frame& f) const {
    Acquire a = acquire_unphased(f);
    if ((a == Acquire::open_all || a == Acquire::open_last) && !in_phase(f)) return Acquire::retry;
    return a;
}

Demodulator::Acquire Demodulator::acquire_unphased(const Frame& f) const {
    const bool alone = f.even >= kCleanRatio && f.q >= c_.squelch_db - kHoldDb && f.energy > kSilence;
    if (cand_.empty()) return alone ? Acquire::keep : Acquire::reject;
    if (alone && cand_.size() == 2 && chain_opens(cand_[0], cand_[1], f)) return Acquire::open_all;
    if (alone && pair_opens(cand_.back(), f)) return Acquire::open_last;
    // A weak signal's stream may hold a character that noise spoilt.
    if (!linked(cand_.back(), f) || f.energy <= kSilence) return Acquire::retry;
    if (cand_.size() == 1) return Acquire::keep;
    if (std::fabs((f.tau - cand_[1].tau) - (cand_[1].tau - cand_[0].tau)) > kChainPace * u_) return Acquire::retry;
    return stream_opens(f) ? Acquire::open_all : Acquire::slide;
}

// A candidate that did not open the squelch sends the search back to just
// after its start: nothing it covered is skipped.
void Demodulator::retry() {
    const Frame& f = cand_.front();
    hunt_ = std::max(f.from + 1, f.tau + u_ / 8);
    cand_.clear();
    stream_.clear();
    locked_ = have_last_ = false;
    off_pace_ = 0;
    am_avg_ = as_avg_ = 0;
}

void Demodulator::deliver(const Frame& f) {
    last_tau_ = f.tau;
    energy_avg_ += kHoldStep * (f.energy - energy_avg_);
    for (int k = 0; k <= 6; ++k)
        emit(static_cast<std::int64_t>(std::llround(centre_to_us(f.tau + k * u_))) + kLatencyUs, f.bits[k]);
    ++frames_;
}

// The squelch opens on the candidates from `first` on.
void Demodulator::open(std::size_t first) {
    squelch_open_ = true;
    // The AFC's steady contrast starts from what found the signal.
    for (Pair& p : bank_) p.steady = p.contrast;
    double q = 0, e = 0;
    const std::size_t n = cand_.size() - first;
    for (std::size_t k = first; k < cand_.size(); ++k) q += cand_[k].q / n, e += cand_[k].energy / n;
    held_db_ = q;
    energy_avg_ = e;
    for (std::size_t k = first; k < cand_.size(); ++k) deliver(cand_[k]);
    gap_ = true;
    cand_.clear();
    stream_.clear();
}

// Open, the squelch stays open while the average contrast holds, and a
// character far weaker than the signal was is noise (the carrier went). Each
// character is delivered as soon as it is decided: the later it is, the
// less of the fixed delay is left for a busy machine to feed the audio.
void Demodulator::take(const Frame& f) {
    if (squelch_open_ && c_.squelch) {
        held_db_ += kHoldStep * (f.q - held_db_);
        if (held_db_ < c_.squelch_db - kHoldDb) squelch_open_ = false;
        if (squelch_open_ && f.energy < kDropRatio * energy_avg_) {
            squelch_open_ = false;
            return;
        }
    }
    if (c_.squelch && !squelch_open_) {
        // The squelch closed: the character is the first candidate of a new signal.
        am_avg_ = as_avg_ = 0;
        cand_.assign(1, f);
        stream_.clear();
        return;
    }
    deliver(f);
    gap_ = true;
}

// Learns the pace of the characters from starts that follow each other
// closely: stop elements of 1, 1.5 or 2 elements, or what the stream shows.
void Demodulator::pace(double tau, double measured, bool paced) {
    if (locked_ && !paced) {
        // One character off the pace is taken as it fits best, but the pace
        // holds; only a second one in a row sets a new pace.
        if (++off_pace_ < 2) {
            tau_hat_ += period_;
            last_measured_ = measured;
            return;
        }
        locked_ = false;  // the pace was wrong: learn it anew, from the starts as measured
        tau_hat_ = last_measured_;
    }
    off_pace_ = 0;
    if (have_last_) {
        const double d = measured - tau_hat_;
        if (d >= 6.8 * u_ && d <= 9.2 * u_) {
            // Out of lock the pace is learnt from these two starts alone: an
            // older one may belong to noise or to another transmission.
            if (!locked_ || period_ <= 0) {
                period_ = d;
                for (double p : {7.0, 7.5, 8.0})
                    if (std::fabs(d - p * u_) < 0.2 * u_) period_ = p * u_;
            } else if (paced) {
                period_ += kPeriodStep * (d - period_);
            }
            locked_ = true;
        } else {
            locked_ = false;
        }
    }
    have_last_ = true;
    tau_hat_ = tau;
}

void Demodulator::regenerate() {
    const std::int64_t last = soft_base_ + static_cast<std::int64_t>(soft_.size()) - 1;
    for (;;) {
        // The search may place the edge up to 1.5 elements past hunt_, and the
        // frame then reaches its stop element's window.
        double need = hunt_ + 1.5 * u_ + 7 * u_ + (n2_ - 1) / 2.0 + 1;
        if (need > static_cast<double>(last)) break;
        if (soft_at(hunt_ + u_ / 2) < 0 && soft_at(hunt_ - u_ / 2) > 0) {
            const double lo = hunt_ - u_ / 4, hi = hunt_ + 1.5 * u_;
            double best = -1e300, tau = hunt_;
            for (double t = lo; t <= hi; t += 0.5) {
                double f = frame_metric(t);
                if (f > best) best = f, tau = t;
            }
            // In a steady stream the characters follow at their own pace: the
            // start where the pace puts it wins unless the filters disagree
            // plainly, and the estimate is smoothed over the characters.
            double measured = tau;
            bool paced = false;
            if (locked_ && period_ > 0) {
                const double pred = tau_hat_ + period_, w = kPaceWindow * u_;
                if (pred + w >= lo && pred - w <= hi) {
                    double lbest = -1e300, lt = pred;
                    for (double t = std::max(lo, pred - w); t <= std::min(hi, pred + w); t += 0.5) {
                        double f = frame_metric(t);
                        if (f > lbest) lbest = f, lt = t;
                    }
                    if (lbest >= best - kPaceMargin) {
                        measured = lt;
                        tau = std::max(lo, pred + kPaceGain * (lt - pred));
                        paced = true;
                    }
                }
            }
            // A start element must read as space; on the pace a weak reading will do.
            if (soft_at(tau + u_ / 2) < (paced ? kPacedStart : 0)) {
                Frame fr;
                fr.tau = tau;
                fr.q = frame_contrast_db(tau, &fr.energy, &fr.even);
                fr.from = hunt_;
                // With the squelch closed a candidate is tried where it stands:
                // one that cannot open the squelch (noise, or a character
                // straddling the beginning of a signal) does not make the
                // search skip the real first start, nor do candidates that fail.
                Acquire verdict = Acquire::keep;
                if (c_.squelch && !squelch_open_) {
                    verdict = acquire(fr);
                    if (verdict == Acquire::retry) {
                        retry();
                        continue;
                    }
                    if (verdict == Acquire::reject) {
                        hunt_ = std::max(hunt_ + 1, tau + u_ / 8);
                        continue;
                    }
                }
                pace(tau, measured, paced);
                int* bits = fr.bits;
                bits[0] = 0;
                for (int k = 1; k <= 5; ++k) bits[k] = soft_at(tau + (k + 0.5) * u_) > 0;
                bits[6] = 1;
                // The fading correction learns from the decided elements.
                for (int k = 0; k <= 6; ++k) {
                    std::int64_t e = std::lround(tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0);
                    if (e < soft_base_ || e > last) continue;
                    const Soft& s = soft_[e - soft_base_];
                    if (k == 6 && s.am <= s.as) continue;
                    if (bits[k]) am_avg_ = am_avg_ == 0 ? s.am : am_avg_ + kFadeStep * (s.am - am_avg_);
                    else as_avg_ = as_avg_ == 0 ? s.as : as_avg_ + kFadeStep * (s.as - as_avg_);
                }
                if (as_avg_ == 0) as_avg_ = am_avg_;
                if (c_.squelch && !squelch_open_) {
                    if (verdict == Acquire::slide) {
                        // The oldest candidate leaves for the record of the stream.
                        stream_.push_back(cand_.front());
                        if (stream_.size() + 3 > kStreamLength) stream_.pop_front();
                        cand_.erase(cand_.begin());
                    }
                    cand_.push_back(fr);
                    if (verdict == Acquire::open_all) open(0);
                    else if (verdict == Acquire::open_last) open(cand_.size() - 2);
                } else {
                    take(fr);
                }
                hunt_ = tau + 6.5 * u_;
                continue;
            }
        }
        hunt_ += 1;
        if (have_last_ && hunt_ > tau_hat_ + 9.5 * u_) locked_ = false;  // the stream paused
        // No character followed the pending one at the character pace.
        if (!cand_.empty() && hunt_ > cand_.back().tau + 9.5 * u_) {
            retry();
            continue;
        }
        // No character followed the last one delivered.
        if (gap_ && hunt_ > last_tau_ + 9.5 * u_) {
            gap_ = false;
            if (squelch_open_ && c_.squelch) {
                held_db_ -= kHoldStep * held_db_;  // silence counts as no contrast
                if (held_db_ < c_.squelch_db - kHoldDb) squelch_open_ = false;
            }
        }
    }
    // Keep what the next searches can still look at.
    const double back = cand_.empty() ? hunt_ : std::min(hunt_, cand_.front().tau);
    std::int64_t keep_from = static_cast<std::int64_t>(back - 2 * u_) - n2_;
    while (soft_base_ < keep_from && !soft_.empty()) {
        soft_.pop_front();
        ++soft_base_;
    }
}

}  // namespace modem
