// The receiver's regenerator, called by the front end (demodulator.cpp) at
// each decimated sample: soft values in; the start search, squelch and pace,
// and the characters decided go out as changes of the CTS level.
#include "modem/demodulator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace modem {

namespace {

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

std::int64_t Demodulator::settled_us() const {
    double c = !cand_.empty() ? cand_.front().tau - 1 : hunt_ - u_ / 4 - 1;
    return static_cast<std::int64_t>(std::floor(centre_to_us(c))) + kLatencyUs;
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

// Searches the soft values for characters as far as they reach and hands
// each on as soon as it is decided.
void Demodulator::regenerate() {
    const std::int64_t last = soft_base_ + static_cast<std::int64_t>(soft_.size()) - 1;
    while (can_search(last)) {
        if (at_edge()) {
            const Start s = place_start();
            if (reads_as_start(s)) {
                decide_character(s, last);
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
void Demodulator::decide_character(const Start& s, std::int64_t last) {
    Frame fr = measure(s.tau);
    Acquire verdict = Acquire::keep;
    if (!admit(fr, verdict)) return;
    pace(s.tau, s.measured, s.paced);
    decide_elements(fr);
    learn_fading(fr, last);
    hand_on(fr, verdict);
    hunt_ = s.tau + 6.5 * u_;
}

// The frame that begins at tau, as the matched filters show it.
Demodulator::Frame Demodulator::measure(double tau) const {
    Frame fr;
    fr.tau = tau;
    fr.q = frame_contrast_db(tau, &fr.energy, &fr.even);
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
// soft values, mark stop.
void Demodulator::decide_elements(Frame& fr) const {
    int* bits = fr.bits;
    bits[0] = 0;
    for (int k = 1; k <= 5; ++k) bits[k] = soft_at(fr.tau + (k + 0.5) * u_) > 0;
    bits[6] = 1;
}

// Each tone's amplitude for the fading correction, learnt from the decided
// elements.
void Demodulator::learn_fading(const Frame& fr, std::int64_t last) {
    for (int k = 0; k <= 6; ++k) {
        std::int64_t e = std::lround(fr.tau + (k + 0.5) * u_ + (n2_ - 1) / 2.0);
        if (e < soft_base_ || e > last) continue;
        const Soft& s = soft_[e - soft_base_];
        if (k == 6 && s.am <= s.as) continue;
        if (fr.bits[k]) am_avg_ = am_avg_ == 0 ? s.am : am_avg_ + kFadeStep * (s.am - am_avg_);
        else as_avg_ = as_avg_ == 0 ? s.as : as_avg_ + kFadeStep * (s.as - as_avg_);
    }
    if (as_avg_ == 0) as_avg_ = am_avg_;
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
        if (verdict == Acquire::open_all) open(0);
        else if (verdict == Acquire::open_last) open(cand_.size() - 2);
    } else {
        take(fr);
    }
}

// Moves the search one sample on, and what a time without a start means:
// the stream paused, the pending candidate failed, or the signal fell silent.
void Demodulator::advance() {
    hunt_ += 1;
    if (have_last_ && hunt_ > tau_hat_ + 9.5 * u_) locked_ = false;  // the stream paused
    // No character followed the pending one at the character pace.
    if (!cand_.empty() && hunt_ > cand_.back().tau + 9.5 * u_) {
        retry();
        return;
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

// Which soft values to keep: what the next searches can still look at.
void Demodulator::trim_soft() {
    const double back = cand_.empty() ? hunt_ : std::min(hunt_, cand_.front().tau);
    std::int64_t keep_from = static_cast<std::int64_t>(back - 2 * u_) - n2_;
    while (soft_base_ < keep_from && !soft_.empty()) {
        soft_.pop_front();
        ++soft_base_;
    }
}

}  // namespace modem
