// The receiver's regenerator, called by the front end (demodulator.cpp) at
// each decimated sample: soft values in; the start search, squelch and pace,
// and the characters decided go out as changes of the CTS level.
#include "modem/demodulator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace modem {

namespace {

// Opening. The squelch opens on characters of a signal (see pair_opens and
// the others): each a candidate of at least squelch_db less kCandidateDb,
// together of more, both tones keyed in them and standing out of their
// noise, at one pace and in phase.
constexpr double kCandidateDb = 4.0;
constexpr double kToneDb = 4.0;       // each tone of the opening characters, over the other
constexpr double kOpenSnr = 4.0;      // 6 dB: the keyed tone over its noise in them, per element
constexpr double kToneSnr = 2.5;      // and each tone alone
constexpr double kPairToneSnr = 4.0;  // the same in two characters alone
constexpr int kToneElements = 3;      // on at least this many elements of them
constexpr double kUnknownSnr = 1e3;   // before any noise is known
constexpr double kCleanRatio = 0.2;   // an element 7 dB below the others
constexpr double kFadeFloor = 0.02;   // 17 dB: below the deepest fading of one tone
constexpr double kSteadyRatio = 0.25; // 6 dB: of the characters that open the squelch
constexpr double kPairDb = 3.0;       // two characters together, over squelch_db
constexpr double kChainDb = 1.0;      // three characters together, over squelch_db
constexpr double kChainPace = 0.3;    // elements: three characters at one pace
constexpr std::size_t kStreamLength = 6;  // characters that open it for a weak signal
constexpr double kStreamDb = -2.5;        // together, over squelch_db
constexpr double kPhaseMarginDb = 1.0;    // a better phase of the opening characters
constexpr double kSilence = 1e-12;        // frame energy of digital silence

// Holding. Open, the squelch stays open while the signal shows: characters
// whose keyed tone stands kSignalRatio over its noise, or kWeakRatio and
// not far under what the signal has shown (a weak signal), or a steady mark
// between them. Characters that do not show it (the signal faded) are not
// delivered, and after kHoldSeconds the pace and the AFC hold as they
// were; kCloseSeconds without a sign of the signal, or kOneToneSeconds with
// only one of its tones, close it.
constexpr double kSignalRatio = 4.0;  // 6 dB, per element
constexpr double kSignalDb = 5.0;     // and the contrast such a character has at least
constexpr double kWeakRatio = 2.5;    // 4 dB: a weak signal's character, hardly ever noise's
constexpr double kDropRatio = 0.25;   // 6 dB under what the signal was is another signal, or none
constexpr double kSignalStep = 0.2;   // per character, the pace at which the signal's strength is followed
constexpr double kHoldSeconds = 0.4;
constexpr double kCloseSeconds = 2.5;
constexpr double kOneToneSeconds = 1.2;

// What the tones show: their strength and noise, how they scatter, how
// their phase turns from element to element.
constexpr double kFadeStep = 0.1;     // per element, the pace at which a tone's energy is followed
constexpr double kNoiseStep = 0.03;   // and its noise
constexpr double kConfident = 4.0;    // a tone this far over its noise shows the other's noise
constexpr double kNoiseClip = 4.0;    // a noise sample counts up to this many times the noise
constexpr double kScatterStep = 0.1;  // per character, the pace at which the scatter is followed
constexpr double kScatterLog = 1.1;   // ln 3: scatter three times a steady tone's is fading within characters
constexpr double kDriftStep = 0.05;   // per pair of elements, the pace at which the drift is learnt
constexpr double kDriftHistory = 4.0; // what is learnt counts as this many of a character's own pairs

// Deciding a character.
constexpr int kFiguresCode = 27, kLettersCode = 31, kCyrillicCode = 0, kSpaceCode = 4;  // the shifts, the blank
constexpr double kPriorKeep = 0.998;  // per character: the codes' counts reach back about 500 characters
constexpr double kPriorCount = 1.0;   // each code's count before any is seen
constexpr double kBalanceDb = 3.0;    // the tones' balance in one character that is taken for noise
constexpr double kOwnElements = 3.0;  // a character's decided elements against its strongest, in elements

// The pace of a stream.
constexpr double kPaceWindow = 0.15;  // elements either side of the paced start
constexpr double kPaceMargin = 1.0;   // how much worse the paced start may fit
constexpr double kPaceGain = 0.25;    // share of the measured start in the estimate
constexpr double kPeriodStep = 0.02;
constexpr double kPacedStart = 0.5;   // of the normalised tone amplitude

}  // namespace

// A candidate may still move a quarter element earlier when the squelch
// opens on it (see open()).
std::int64_t Demodulator::settled_us() const {
    double c = (!cand_.empty() ? cand_.front().tau : hunt_) - u_ / 4 - 1;
    return static_cast<std::int64_t>(std::floor(centre_to_us(c))) + kLatencyUs;
}

// The matched filters' complex values of the carrying pair at window end index e.
bool Demodulator::phasors_get(std::int64_t e, std::complex<float>& m, std::complex<float>& s) const {
    if (e < soft_base_ || e >= soft_base_ + static_cast<std::int64_t>(soft_.size())) return false;
    const float* r = soft_.row(static_cast<std::size_t>(e - soft_base_)) + 2 * bank_.size() + 4 * carrier_;
    m = {r[0], r[1]}, s = {r[2], r[3]};
    return true;
}

// The amplitudes of the carrying pair at window end index e.
bool Demodulator::soft_get(std::int64_t e, Soft& s) const {
    if (e < soft_base_ || e >= soft_base_ + static_cast<std::int64_t>(soft_.size())) return false;
    const float* r = soft_.row(static_cast<std::size_t>(e - soft_base_));
    s = {r[2 * carrier_], r[2 * carrier_ + 1]};
    return true;
}

namespace {

// ln I0(x), the Rice distribution's Bessel term (Abramowitz and Stegun 9.8.1, 9.8.2).
double ln_i0(double x) {
    if (x < 3.75) {
        const double t = x * x / (3.75 * 3.75);
        return std::log(1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    return x - 0.5 * std::log(x) +
           std::log(0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 +
                    t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

}  // namespace

// The decision on the whole character: the code whose elements fit best
// when each run of elements of one tone is taken as one tone burst (its
// phase runs on from element to element, turned by the drift), each run a
// Rice variable of that tone's strength in its noise. Where a transmitter
// keys with continuous phase, as they do, a run of elements then counts as
// one longer element, which tells most where the noise is strongest;
// between runs nothing is assumed of the phase.
int Demodulator::coherent_code(const std::complex<float>* cm, const std::complex<float>* cs, const double* on,
                               const std::complex<double>* drift) const {
    const double nz[2] = {noise_of(0), noise_of(1)};
    double a[2];
    std::complex<double> turn[2];
    for (int t = 0; t < 2; ++t) {
        a[t] = std::sqrt(std::max(on[t] - nz[t], 0.01 * nz[t]));
        turn[t] = std::abs(drift[t]) > 0 ? std::conj(drift[t] / std::abs(drift[t])) : std::complex<double>(1, 0);
    }
    int best = 0;
    double best_score = -1e300;
    for (int code = 0; code < 32; ++code) {
        int bit[7];
        bit[0] = 0, bit[6] = 1;
        for (int k = 1; k <= 5; ++k) bit[k] = code >> (5 - k) & 1;
        double score = 0;
        std::complex<double> c = 0, rot = 1;
        int len = 0;
        for (int k = 0; k <= 6; ++k) {
            const int t = bit[k] ? 0 : 1;
            const std::complex<float> v = t == 0 ? cm[k] : cs[k];
            c += std::complex<double>(v) * rot;
            rot *= turn[t];
            ++len;
            if (k == 6 || bit[k + 1] != bit[k]) {
                score += ln_i0(2 * a[t] * std::abs(c) / nz[t]) - len * a[t] * a[t] / nz[t];
                c = 0, rot = 1, len = 0;
            }
        }
        score += prior_[code];
        if (score > best_score) best_score = score, best = code;
    }
    return best;
}

// How often each code comes, in the shift it comes in: the codes' prior
// for the decision on the whole character. A text's figures come in
// groups after their shift, its letters after theirs; a figures shift lost
// to noise garbles the whole group after it, and where figure groups are
// many it is among the likeliest codes.
void Demodulator::learn_code(const Frame& f) {
    int code = 0;
    for (int k = 1; k <= 5; ++k) code = code * 2 + f.bits[k];
    for (double& c : counts_[figures_]) c *= kPriorKeep;
    counts_[figures_][code] += 1;
    // The shift the next code comes in: figures after their shift, letters
    // after theirs, and after a blank, as today's senders key it.
    if (code == kFiguresCode) figures_ = 1;
    else if (code == kLettersCode || code == kCyrillicCode || code == kSpaceCode) figures_ = 0;
    double total = 0;
    for (double c : counts_[figures_]) total += c;
    for (int c = 0; c < 32; ++c) prior_[c] = std::log((counts_[figures_][c] + kPriorCount) / (total + 32 * kPriorCount));
}

// Each tone's turn of phase from one element to the next (the tones' offset
// from the carrying pair), learnt from neighbouring elements of one tone.
void Demodulator::learn_drift(const Frame& fr) {
    std::complex<float> m[7], s[7];
    bool have[7];
    for (int k = 0; k <= 6; ++k) have[k] = phasors_get(std::lround(fr.tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0), m[k], s[k]);
    // Only where the element-by-element decision agrees, so that a wrong
    // drift does not teach itself.
    for (int k = 0; k < 6; ++k) {
        if (!have[k] || !have[k + 1] || fr.bits[k] != fr.bits[k + 1]) continue;
        if (fr.plain[k] != fr.bits[k] || fr.plain[k + 1] != fr.bits[k + 1]) continue;
        const int t = fr.bits[k] ? 0 : 1;
        const std::complex<double> z = t == 0 ? std::complex<double>(m[k + 1]) * std::conj(std::complex<double>(m[k]))
                                              : std::complex<double>(s[k + 1]) * std::conj(std::complex<double>(s[k]));
        drift_[t] += kDriftStep * (z - drift_[t]);
    }
}

// The decision on the two tones' amplitudes: the log-likelihood ratio of
// mark over space, each tone a Rice variable of its own strength in its own
// noise, over what a clean element gives. Where the tones are alike this is
// the plain comparison of the two; where one has faded it counts for as
// little as it tells (down to reading the other tone alone), and a tone with
// more noise (a carrier or a neighbour beside it) counts for less. Before
// the tones are known, the plain difference. In nats, or (by default) over
// what a clean element gives, about 1.
double Demodulator::decision(double am, double as, double on_m, double on_s, bool nats) const {
    const double nm = noise_of(0), ns = noise_of(1);
    if (!(nm > 0 && ns > 0 && on_m > 0 && on_s > 0)) return am - as;
    const double pm = std::max(on_m - nm, 0.01 * nm), ps = std::max(on_s - ns, 0.01 * ns);  // A^2
    if (scattered()) {
        // Each element's strength its own (flutter): the keyed tone is a
        // Rayleigh variable of the tone's mean power, and only the energies
        // count.
        const double sm = pm + nm, ss = ps + ns;
        const double llr = am * am * (1 / nm - 1 / sm) - std::log(sm / nm) - as * as * (1 / ns - 1 / ss) + std::log(ss / ns);
        return nats ? llr : llr / (pm / nm + ps / ns);
    }
    const double llr = ln_i0(2 * std::sqrt(pm) * am / nm) - pm / nm - ln_i0(2 * std::sqrt(ps) * as / ns) + ps / ns;
    return nats ? llr : llr / (pm / nm + ps / ns);
}

// Whether the keyed elements of the recent characters scatter in strength
// far more than their noise explains: the signal fades within a character.
bool Demodulator::scattered() const { return scatter_ > kScatterLog; }

// The soft value the search places the characters by, of a window of one
// element centred at c: positive for mark, about 1 for a clean element.
// Each tone is taken relative to its own strength, so that selective fading
// of one does not move the threshold, and a fade of both leaves the values
// small rather than all of one sign (as a decision that weighs what each
// tone should show would: the search would find no edge until the tones are
// known anew, which needs characters). Silence stays undecided.
double Demodulator::soft_at(double c) const {
    Soft s;
    if (!soft_get(static_cast<std::int64_t>(std::lround(c + (n2_ - 1) / 2.0)), s)) return 0;
    const double om = tone_[0].on, os = tone_[1].on;
    if (om > 0 && os > 0) return s.am / std::sqrt(om) - s.as / std::sqrt(os);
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
double Demodulator::frame_contrast_db(double tau, double* energy, double* even, Frame* tones) const {
    double hi = 0, lo = 0;
    double sum[2] = {0, 0}, weakest[2] = {1e300, 1e300};
    int n[2] = {0, 0};
    for (int k = -1; k <= 6; ++k) {
        Soft s;
        if (!soft_get(std::lround(tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0), s)) continue;
        double a = double(s.am) * s.am, b = double(s.as) * s.as;
        int t = a >= b ? 0 : 1;
        sum[t] += std::max(a, b);
        weakest[t] = std::min(weakest[t], std::max(a, b));
        ++n[t];
        if (k < 0) continue;
        // The start element must be space and the stop element mark: a
        // frame placed across the elements of another character has its
        // contrast counted against it there.
        const int keyed = k == 0 ? 1 : k == 6 ? 0 : a >= b ? 0 : 1;
        const double on = keyed == 0 ? a : b, off = keyed == 0 ? b : a;
        hi += on, lo += off;
        if (tones) {
            tones->on[keyed] += on, tones->off[keyed] += off;
            const double nz = noise_of(keyed);
            const double r = nz > 0 ? on / nz : kUnknownSnr;
            tones->snr += r / 7;
            tones->tone_snr[keyed] += r, ++tones->keyed[keyed];
        }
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
// with no element far weaker than the rest, and with both tones keyed and
// standing out of their noise: two in a row, each of a contrast of at least
// squelch_db, together kPairDb more; three in a row at one steady pace,
// together kChainDb more; or, for a weak signal, a longer stream at one
// steady pace. Noise makes up a good-looking character now and then, but
// rarely two, and hardly ever a stream at a steady pace; a carrier or a
// neighbour's tone beside ours keys one tone at most.
double Demodulator::pooled_db(const Frame* const* f, int n) {
    double hi = 0, lo = 0;
    for (int k = 0; k < n; ++k) {
        hi += f[k]->energy;
        lo += f[k]->energy / std::pow(10, f[k]->q / 10);
    }
    return lo > 0 ? 10 * std::log10(hi / lo) : 99;
}

// The weaker of the two tones over the other, over the frames: a signal
// keys both, a single keyed tone (a neighbour's beside ours) only one.
double Demodulator::weaker_tone_db(const Frame* const* f, int n) {
    double on[2] = {0, 0}, off[2] = {0, 0};
    for (int k = 0; k < n; ++k)
        for (int t = 0; t < 2; ++t) on[t] += f[k]->on[t], off[t] += f[k]->off[t];
    double w = 99;
    for (int t = 0; t < 2; ++t) w = std::min(w, off[t] > 0 ? 10 * std::log10(on[t] / off[t]) : 99);
    return w;
}

// The keyed tone over its noise, over the frames: both tones together, or
// the weaker of the two (each must stand out of its noise: a neighbour's
// single tone beside ours leaves the other tone at its noise).
double Demodulator::pooled_snr(const Frame* const* f, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += f[k]->snr / n;
    double sum[2] = {0, 0};
    int cnt[2] = {0, 0};
    for (int k = 0; k < n; ++k)
        for (int t = 0; t < 2; ++t) sum[t] += f[k]->tone_snr[t], cnt[t] += f[k]->keyed[t];
    // Two characters show each tone on a few elements only: they must show more.
    const double tone = n <= 2 ? kPairToneSnr : kToneSnr;
    for (int t = 0; t < 2; ++t)
        if (cnt[t] < kToneElements || sum[t] / cnt[t] < tone) return 0;
    return s;
}

bool Demodulator::linked(const Frame& a, const Frame& b) const {
    const double d = b.tau - a.tau;
    return d >= 6.8 * u_ && d <= 9 * u_ && a.energy >= kDropRatio * b.energy && b.energy >= kDropRatio * a.energy;
}

bool Demodulator::pair_opens(const Frame& a, const Frame& b) const {
    const Frame* f[] = {&a, &b};
    return linked(a, b) && a.even >= kSteadyRatio && b.even >= kSteadyRatio && a.q >= c_.squelch_db &&
           b.q >= c_.squelch_db && pooled_db(f, 2) >= c_.squelch_db + kPairDb && weaker_tone_db(f, 2) >= kToneDb &&
           pooled_snr(f, 2) >= kOpenSnr;
}

bool Demodulator::chain_opens(const Frame& a, const Frame& b, const Frame& c) const {
    const Frame* f[] = {&a, &b, &c};
    return linked(a, b) && linked(b, c) && std::fabs((c.tau - b.tau) - (b.tau - a.tau)) <= kChainPace * u_ &&
           std::min({a.even, b.even, c.even}) >= kSteadyRatio &&
           c.energy >= kDropRatio * a.energy && a.energy >= kDropRatio * c.energy &&
           pooled_db(f, 3) >= c_.squelch_db + kChainDb && weaker_tone_db(f, 3) >= kToneDb && pooled_snr(f, 3) >= kOpenSnr;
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
    const int n = static_cast<int>(all.size());
    return dmax - dmin <= kChainPace * u_ && pooled_db(all.data(), n) >= c_.squelch_db + kStreamDb &&
           weaker_tone_db(all.data(), n) >= kToneDb && pooled_snr(all.data(), n) >= kOpenSnr;
}

// Characters that open the squelch must be in phase with the stream: the
// same characters moved later by part of a character (more than half an
// element) fit no better (a chain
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
    // A chain out of phase is out by whole elements at least; within an
    // element the contrast only wanders with the noise.
    // One character's contrast wanders more with the noise than that of several.
    const double margin = kPhaseMarginDb * (moved.size() == 1 ? 2 : 1);
    for (double d = 5 * u_ / 8; d < span; d += u_ / 8)
        if (pooled_at(d) > base + margin) return false;
    return true;
}

// With the squelch closed, what a new candidate does with those before it.
Demodulator::Acquire Demodulator::acquire(const Frame& f) const {
    Acquire a = acquire_unphased(f);
    if ((a == Acquire::open_all || a == Acquire::open_last) && !in_phase(f)) return Acquire::retry;
    return a;
}

Demodulator::Acquire Demodulator::acquire_unphased(const Frame& f) const {
    const bool alone = f.even >= kCleanRatio && f.q >= c_.squelch_db - kCandidateDb && f.energy > kSilence;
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
    tone_[0].on = tone_[1].on = 0;
}

void Demodulator::deliver(const Frame& f) {
    learn_code(f);
    for (int k = 0; k <= 6; ++k)
        emit(static_cast<std::int64_t>(std::llround(centre_to_us(f.tau + k * u_))) + kLatencyUs, f.bits[k]);
    ++frames_;
}

// The squelch opens on the candidates from `first` on.
void Demodulator::open(std::size_t first) {
    // The noise as it is known now, to be followed on the signal's characters.
    const double nm = noise_of(0), ns = noise_of(1);
    squelch_open_ = true;
    holding_ = false;
    tone_[0].noise = nm, tone_[1].noise = ns;
    // The opening characters were placed and decided before the AFC and
    // the tones were known: placed (within a quarter element, and not
    // before what settled_us() promised) and decided anew with what found
    // the signal.
    drift_[0] = drift_[1] = 0;
    const double settled = cand_.front().tau - u_ / 4;
    for (std::size_t k = first; k < cand_.size(); ++k) {
        Frame& f = cand_[k];
        double score;
        f.tau = best_fit(std::max(settled, f.tau - u_ / 4), f.tau + u_ / 4, f.tau, &score);
        decide_elements(f);
        learn_drift(f);
    }
    // And the pace learnt anew from them.
    tau_hat_ = cand_.back().tau;
    if (cand_.size() >= 2) {
        const double d = cand_.back().tau - cand_[cand_.size() - 2].tau;
        if (d >= 6.8 * u_ && d <= 9.2 * u_) {
            period_ = d;
            for (double p : {7.0, 7.5, 8.0})
                if (std::fabs(d - p * u_) < 0.2 * u_) period_ = p * u_;
            locked_ = have_last_ = true;
            off_pace_ = 0;
        }
    }
    // The AFC's steady contrast starts from what found the signal.
    for (Pair& p : bank_) p.slow = p.fast, p.steady = p.contrast;
    last_signal_ = last_keyed_ = cand_.back().tau;
    signal_snr_ = tone_avg_[0] = tone_avg_[1] = 0;
    for (std::size_t k = first; k < cand_.size(); ++k) {
        const double n = static_cast<double>(cand_.size() - first);
        signal_snr_ += cand_[k].snr / n;
        for (int t = 0; t < 2; ++t) tone_avg_[t] += (cand_[k].keyed[t] ? cand_[k].tone_snr[t] / cand_[k].keyed[t] : 0) / n;
    }
    two_tones_ = cand_.back().tau;
    for (std::size_t k = first; k < cand_.size(); ++k) deliver(cand_[k]);
    cand_.clear();
    stream_.clear();
}

// A character of the signal, faded or not: its keyed tone stands out of the
// noise, and its elements show it.
// A weak character in a steady weak signal is one of it too: only one far
// weaker than the signal has been is not.
bool Demodulator::signal_like(const Frame& f) const {
    return (f.snr >= kSignalRatio && f.q >= kSignalDb) || (f.snr >= kWeakRatio && f.snr >= kDropRatio * signal_snr_);
}

void Demodulator::close_squelch() {
    squelch_open_ = false;
    holding_ = false;
    tone_[0].on = tone_[1].on = 0;
}

// Open, the squelch stays open while the signal shows; a character that
// does not show it (the signal faded, or went) is not delivered. Each
// character is delivered as soon as it is decided: the later it is, the
// less of the fixed delay is left for a busy machine to feed the audio.
void Demodulator::take(const Frame& f) {
    if (squelch_open_ && c_.squelch) {
        // After a pause (the squelch holding: the signal gone longer than
        // a fade of a character or two), a character that straddles the
        // signal's beginning (one of its elements far weaker than the
        // others) is not one of it. Within a fade's character or two the
        // one the fade ends in is the signal's, its start still weak.
        const bool after_pause = holding_;
        // A single keyed tone (a neighbour's, beside ours: one tone stands
        // out, the other stays in its noise) keeps it open only so long.
        for (int t = 0; t < 2; ++t)
            if (f.keyed[t]) tone_avg_[t] += kSignalStep * (f.tone_snr[t] / f.keyed[t] - tone_avg_[t]);
        if (std::min(tone_avg_[0], tone_avg_[1]) >= kToneSnr || std::max(tone_avg_[0], tone_avg_[1]) < kSignalRatio)
            two_tones_ = f.tau;
        else if (f.tau - two_tones_ > kOneToneSeconds * fs2_) {
            close_squelch();
            cand_.assign(1, f);
            stream_.clear();
            return;
        }
        if (signal_like(f) && (!after_pause || f.even >= kCleanRatio)) {
            last_signal_ = last_keyed_ = f.tau;
            signal_snr_ += kSignalStep * (f.snr - signal_snr_);
            holding_ = false;
        } else {
            if (f.tau - last_keyed_ > kHoldSeconds * fs2_) holding_ = true;
            if (f.tau - last_signal_ > kCloseSeconds * fs2_) close_squelch();
            else return;
        }
    }
    if (c_.squelch && !squelch_open_) {
        // The squelch closed: the character is the first candidate of a new signal.
        cand_.assign(1, f);
        stream_.clear();
        return;
    }
    deliver(f);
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

// Searches the soft values for characters as far as they reach and hands
// each on as soon as it is decided.
void Demodulator::regenerate() {
    const std::int64_t last = soft_base_ + static_cast<std::int64_t>(soft_.size()) - 1;
    while (can_search(last)) {
        // While the signal has faded, its characters go on at their pace:
        // each is taken where the pace puts it, so that the first one after
        // the fade is placed right (the noise's edges would lead the search
        // astray).
        // Where the signal shows again (back from the fade, or another
        // station after this one ended), its starts are found from its own
        // edges, the pace only preferred: a frame the pace placed across
        // the beginning of a new signal would misplace all that follow.
        if (holding_ && locked_ && period_ > 0 && hunt_ >= tau_hat_ + period_ - u_ / 4) {
            const double at = tau_hat_ + period_;
            if (!signal_like(measure(at))) {
                decide_character({at, at, true});
                continue;
            }
        }
        if (at_edge()) {
            const Start s = place_start();
            if (reads_as_start(s)) {
                decide_character(s);
                continue;
            }
        }
        advance();
    }
    trim_soft();
}

// Whether the soft values reach far enough for a search at hunt_: the search
// may place the edge up to 1.5 elements past hunt_, and the frame then
// reaches its stop element's window.
bool Demodulator::can_search(std::int64_t last) const {
    double need = hunt_ + 1.5 * u_ + 7 * u_ + (n2_ - 1) / 2.0 + 1;
    return need <= static_cast<double>(last);
}

// Whether hunt_ stands where mark turns to space, on a start edge.
bool Demodulator::at_edge() const { return soft_at(hunt_ + u_ / 2) < 0 && soft_at(hunt_ - u_ / 2) > 0; }

// Where the character begins: where a frame fits best near hunt_, or in a
// steady stream where its pace puts it.
Demodulator::Start Demodulator::place_start() const {
    const double lo = hunt_ - u_ / 4, hi = hunt_ + 1.5 * u_;
    double best;
    Start s;
    s.tau = best_fit(lo, hi, hunt_, &best);
    s.measured = s.tau;
    if (locked_ && period_ > 0) follow_pace(lo, hi, best, s);
    return s;
}

// The start from `from` to `to`, by half samples, where a frame fits best
// (`none` if none fits), its fit in *score.
double Demodulator::best_fit(double from, double to, double none, double* score) const {
    double best = -1e300, tau = none;
    for (double t = from; t <= to; t += 0.5) {
        double f = frame_metric(t);
        if (f > best) best = f, tau = t;
    }
    *score = best;
    return tau;
}

// Whether the pace places the start instead. In a steady stream the
// characters follow at their own pace: the start where the pace puts it
// wins unless the filters disagree plainly, and the estimate is smoothed
// over the characters.
void Demodulator::follow_pace(double lo, double hi, double best, Start& s) const {
    const double pred = tau_hat_ + period_, w = kPaceWindow * u_;
    if (pred + w >= lo && pred - w <= hi) {
        double lbest;
        const double lt = best_fit(std::max(lo, pred - w), std::min(hi, pred + w), pred, &lbest);
        if (lbest >= best - kPaceMargin) {
            s.measured = lt;
            s.tau = std::max(lo, pred + kPaceGain * (lt - pred));
            s.paced = true;
        }
    }
}

// Whether the start element reads as space; on the pace a weak reading will do.
bool Demodulator::reads_as_start(const Start& s) const {
    return soft_at(s.tau + u_ / 2) < (s.paced ? kPacedStart : 0);
}

// What becomes of the character that begins at s: dropped, kept as a
// candidate, or delivered; and where the search goes on.
void Demodulator::decide_character(const Start& s) {
    Frame fr = measure(s.tau);
    Acquire verdict = Acquire::keep;
    if (!admit(fr, verdict)) return;
    pace(s.tau, s.measured, s.paced);
    decide_elements(fr);
    // Open, only a character of the signal teaches the tones: in a
    // station's listening pause beside a neighbour, what leaks across would
    // bring both tones' strengths down to the noise, the first elements of
    // its next over would then read as noise does, and the steady mark
    // before them would show starts of characters that are not there.
    if (!(squelch_open_ && c_.squelch) || signal_like(fr)) learn_tones(fr);
    if (squelch_open_ || !c_.squelch) learn_drift(fr);
    hand_on(fr, verdict);
    hunt_ = s.tau + 6.5 * u_;
}

// The frame that begins at tau, as the matched filters show it.
Demodulator::Frame Demodulator::measure(double tau) const {
    Frame fr;
    fr.tau = tau;
    fr.q = frame_contrast_db(tau, &fr.energy, &fr.even, &fr);
    fr.from = hunt_;
    return fr;
}

// With the squelch closed, whether the candidate stays (the verdict says how)
// or moves the search on. A candidate is tried where it stands: one that
// cannot open the squelch (noise, or a character straddling the beginning of
// a signal) does not make the search skip the real first start, nor do
// candidates that fail.
bool Demodulator::admit(const Frame& fr, Acquire& verdict) {
    if (c_.squelch && !squelch_open_) {
        verdict = acquire(fr);
        if (verdict == Acquire::retry) {
            retry();
            return false;
        }
        if (verdict == Acquire::reject) {
            hunt_ = std::max(hunt_ + 1, fr.tau + u_ / 8);
            return false;
        }
    }
    return true;
}

// The character's elements: space start, the five data elements by their
// soft values, mark stop. The decision weighs each tone by the strength it
// has in this character: the strongest element of each tone (each is keyed
// at least once, in the start or the stop element) gives it, so that a tone
// that faded within moments is read as it is now, not as it was. The
// tones' balance is taken from the character only where it differs from
// the balance of the recent characters by more than kBalanceDb, so that in
// a steady signal the noise of one character's elements does not tip it.
// Then decided again with each tone's strength taken from the elements
// decided for it as well.
void Demodulator::decide_elements(Frame& fr) const {
    int* bits = fr.bits;
    bits[0] = 0;
    bits[6] = 1;
    Soft s[7];
    bool have[7];
    for (int k = 0; k <= 6; ++k) have[k] = soft_get(std::lround(fr.tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0), s[k]);
    double on[2] = {tone_[0].on, tone_[1].on};
    if (scattered()) {
        // Fading within the character: its strongest element says nothing
        // of the others; the tones' mean power does, element by element,
        // and the codes' prior.
        double llr[6] = {};
        for (int k = 1; k <= 5; ++k) llr[k] = have[k] ? decision(s[k].am, s[k].as, on[0], on[1], true) : 0;
        double best = -1e300;
        for (int code = 0; code < 32; ++code) {
            double score = prior_[code];
            for (int k = 1; k <= 5; ++k) score += (code >> (5 - k) & 1) ? llr[k] : 0;
            if (score > best) {
                best = score;
                for (int k = 1; k <= 5; ++k) bits[k] = code >> (5 - k) & 1;
            }
        }
        std::copy(bits, bits + 7, fr.plain);
        return;
    }
    if (on[0] > 0 && on[1] > 0) {
        double top[2] = {0, 0};
        for (int k = 0; k <= 6; ++k)
            if (have[k]) top[0] = std::max(top[0], double(s[k].am) * s[k].am), top[1] = std::max(top[1], double(s[k].as) * s[k].as);
        if (top[0] > 0 && top[1] > 0) {
            const double recent = on[0] / on[1];
            const double dev = 10 * std::log10(top[0] / top[1] / recent);
            const double kept = dev > 0 ? std::max(0.0, dev - kBalanceDb) : std::min(0.0, dev + kBalanceDb);
            const double balance = recent * std::pow(10, kept / 10), level = std::sqrt(top[0] * top[1]);
            on[0] = level * std::sqrt(balance), on[1] = level / std::sqrt(balance);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 1; k <= 5; ++k) bits[k] = have[k] && decision(s[k].am, s[k].as, on[0], on[1]) > 0;
        if (!(on[0] > 0 && on[1] > 0)) break;
        double sum[2] = {0, 0};
        int n[2] = {0, 0};
        for (int k = 0; k <= 6; ++k) {
            if (!have[k]) continue;
            const int t = bits[k] ? 0 : 1;
            const double a = t == 0 ? s[k].am : s[k].as;
            sum[t] += a * a, ++n[t];
        }
        for (int t = 0; t < 2; ++t) on[t] = (kOwnElements * on[t] + sum[t]) / (kOwnElements + n[t]);
    }
    std::copy(bits, bits + 7, fr.plain);
    if (on[0] > 0 && on[1] > 0 && noise_of(0) > 0 && noise_of(1) > 0) {
        std::complex<float> cm[7], cs[7];
        bool all = true;
        for (int k = 0; k <= 6; ++k) all &= phasors_get(std::lround(fr.tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0), cm[k], cs[k]);
        if (all) {
            // The drift as learnt, and as this character's own neighbouring
            // elements of one tone show it (all there is at the beginning
            // of a signal, or after the AFC moved).
            std::complex<double> drift[2] = {kDriftHistory * drift_[0], kDriftHistory * drift_[1]};
            for (int k = 0; k < 6; ++k)
                if (bits[k] == bits[k + 1]) {
                    const int t = bits[k] ? 0 : 1;
                    drift[t] += t == 0 ? std::complex<double>(cm[k + 1]) * std::conj(std::complex<double>(cm[k]))
                                       : std::complex<double>(cs[k + 1]) * std::conj(std::complex<double>(cs[k]));
                }
            const int code = coherent_code(cm, cs, on, drift);
            for (int k = 1; k <= 5; ++k) bits[k] = code >> (5 - k) & 1;
        }
    }
}

// Each tone's noise: with the squelch open, as learnt from the signal's
// characters; closed, as the front end sees it, or as the last signal
// showed it where that is less (the front end's view is twice too much
// while a signal is there, as it is when the squelch opens again).
double Demodulator::noise_of(int t) const {
    const double learnt = tone_[t].noise;
    if (squelch_open_ || !c_.squelch) return learnt > 0 ? learnt : blind_[t];
    return learnt > 0 ? std::min(learnt, blind_[t]) : blind_[t];
}

// Each tone's energy where it is keyed, followed from the decided elements,
// and, with the squelch open, its noise where the other tone is keyed
// plainly (the choice of those elements does not depend on this tone, so
// that its noise is not underrated).
void Demodulator::learn_tones(const Frame& fr) {
    const bool noise = squelch_open_ || !c_.squelch;
    // How far the keyed elements of each tone scatter in energy, over what
    // a steady tone in its noise gives (2 A^2 N + N^2).
    double sum[2] = {0, 0}, sq[2] = {0, 0};
    int n[2] = {0, 0};
    for (int k = 0; k <= 6; ++k) {
        Soft s;
        if (!soft_get(std::lround(fr.tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0), s)) continue;
        const int t = fr.bits[k] ? 0 : 1;
        const double e = t == 0 ? double(s.am) * s.am : double(s.as) * s.as;
        sum[t] += e, sq[t] += e * e, ++n[t];
    }
    double spread = 0, steady = 0;
    for (int t = 0; t < 2; ++t) {
        const double nz = noise_of(t);
        if (n[t] < 2 || !(nz > 0)) continue;
        const double m = sum[t] / n[t];
        spread += (sq[t] - n[t] * m * m) / (n[t] - 1);
        steady += nz * std::max(2 * m - nz, nz);
    }
    if (steady > 0 && spread > 0)
        scatter_ += kScatterStep * (std::clamp(std::log(spread / steady), -2.0, 4.0) - scatter_);
    for (int k = 0; k <= 6; ++k) {
        Soft s;
        if (!soft_get(std::lround(fr.tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0), s)) continue;
        if (k == 6 && s.am <= s.as) continue;
        const int t = fr.bits[k] ? 0 : 1;
        const double on = t == 0 ? double(s.am) * s.am : double(s.as) * s.as;
        const double off = t == 0 ? double(s.as) * s.as : double(s.am) * s.am;
        ToneStats& keyed = tone_[t];
        ToneStats& other = tone_[1 - t];
        keyed.on = keyed.on == 0 ? on : keyed.on + kFadeStep * (on - keyed.on);
        // Clipped, so that the elements of a character placed wrongly do
        // not raise it far.
        if (noise && (keyed.noise == 0 || on >= kConfident * keyed.noise))
            other.noise = other.noise == 0 ? off
                                           : other.noise + kNoiseStep * (std::min(off, kNoiseClip * other.noise) - other.noise);
    }
}

// Where the decided character goes: with the squelch closed among the
// candidates (and the squelch opens if the verdict says so), else to take().
void Demodulator::hand_on(const Frame& fr, Acquire verdict) {
    if (c_.squelch && !squelch_open_) {
        if (verdict == Acquire::slide) {
            // The oldest candidate leaves for the record of the stream.
            stream_.push_back(cand_.front());
            if (stream_.size() + 3 > kStreamLength) stream_.pop_front();
            cand_.erase(cand_.begin());
        }
        cand_.push_back(fr);
        if (verdict == Acquire::open_all) {
            open(0);
        } else if (verdict == Acquire::open_last) {
            // The pair that opened it, and the candidates before it that
            // are of the signal too: clean, linked at the pair's pace. The
            // first character of a transmission is often a shift code,
            // which garbles all after it when it is lost.
            std::size_t first = cand_.size() - 2;
            while (first > 0) {
                const Frame& a = cand_[first - 1];
                const Frame& b = cand_[first];
                const double pace = cand_[first + 1].tau - b.tau;
                if (!(a.even >= kCleanRatio && a.q >= c_.squelch_db - kCandidateDb && linked(a, b) &&
                      std::fabs((b.tau - a.tau) - pace) <= kChainPace * u_))
                    break;
                --first;
            }
            open(first);
        }
    } else {
        take(fr);
    }
}

// Moves the search one sample on, and what a time without a start means:
// the stream paused, the pending candidate failed, or the signal fell
// silent (a steady mark is the signal idling).
void Demodulator::advance() {
    hunt_ += 1;
    if (have_last_ && hunt_ > tau_hat_ + 9.5 * u_) locked_ = false;  // the stream paused
    // No character followed the pending one at the character pace.
    if (!cand_.empty() && hunt_ > cand_.back().tau + 9.5 * u_) {
        retry();
        return;
    }
    if (squelch_open_ && c_.squelch) {
        // The signal idling shows its mark about as strong as its
        // characters have it, not as a peak of the noise.
        Soft s;
        if (soft_get(std::lround(hunt_ + (n2_ - 1) / 2.0), s) && noise_of(0) > 0 &&
            double(s.am) * s.am >= std::max(kSignalRatio * noise_of(0), kDropRatio * tone_[0].on) && s.am > 2 * s.as)
            last_signal_ = hunt_;
        if (hunt_ - last_keyed_ > kHoldSeconds * fs2_) holding_ = true;
        if (hunt_ - last_signal_ > kCloseSeconds * fs2_) close_squelch();
    }
}

// Which soft values to keep: what the next searches can still look at.
void Demodulator::trim_soft() {
    const double back = cand_.empty() ? hunt_ : std::min(hunt_, cand_.front().tau);
    std::int64_t keep_from = static_cast<std::int64_t>(back - 2 * u_) - n2_;
    while (soft_base_ < keep_from && soft_.size() > 0) {
        soft_.pop_front();
        ++soft_base_;
    }
}

}  // namespace modem
