// When the squelch opens, holds and closes (squelch.h): the candidates
// linked by pace and phase, the opening's thresholds, the hold through
// fades.
// In: measured frames, the soft values, the mark's noise and strength
// Out: the verdicts and passages, the candidates to open on
// Called by: the demodulator (modem/demodulator.cpp)
#include "modem/squelch.h"

#include <algorithm>
#include <cmath>

#include "modem/pace_tracker.h"

namespace modem {

namespace {

// Opening. The squelch opens on characters of a signal (see pair_opens and
// the others): each a candidate of at least open_db less kCandidateDb,
// together of more, both tones keyed in them and standing out of their
// noise, at one pace and in phase.
constexpr double kCandidateDb = 4.0;
constexpr double kToneDb = 4.0;       // each tone of the opening characters, over the other
constexpr double kOpenSnr = 4.0;      // 6 dB: the keyed tone over its noise in them, per element
constexpr double kToneSnr = 2.5;      // and each tone alone
constexpr double kPairToneSnr = 4.0;  // the same in two characters alone
constexpr int kToneElements = 3;      // on at least this many elements of them
constexpr double kCleanRatio = 0.2;   // an element 7 dB below the others
constexpr double kSteadyRatio = 0.25; // 6 dB: of the characters that open the squelch
constexpr double kPairDb = 3.0;       // two characters together, over open_db
constexpr double kChainDb = 1.0;      // three characters together, over open_db
constexpr double kChainPace = 0.3;    // elements: three characters at one pace
constexpr std::size_t kStreamLength = 6;  // characters that open it for a weak signal
constexpr double kStreamDb = -2.5;        // together, over open_db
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

// The closed squelch opens on characters that follow each other at the
// character pace, of one signal (their strengths within kDropRatio of each
// other, so that noise before a signal does not count), in phase with it,
// with no element far weaker than the rest, and with both tones keyed and
// standing out of their noise: two in a row, each of a contrast of at least
// open_db, together kPairDb more; three in a row at one steady pace,
// together kChainDb more; or, for a weak signal, a longer stream at one
// steady pace. Noise makes up a good-looking character now and then, but
// rarely two, and hardly ever a stream at a steady pace; a carrier or a
// neighbour's tone beside ours keys one tone at most.
double pooled_db(const Frame* const* f, int n) {
    double hi = 0, lo = 0;
    for (int k = 0; k < n; ++k) {
        hi += f[k]->energy;
        lo += f[k]->energy / std::pow(10, f[k]->contrast_db / 10);
    }
    return lo > 0 ? 10 * std::log10(hi / lo) : 99;
}

// The weaker of the two tones over the other, over the frames: a signal
// keys both, a single keyed tone (a neighbour's beside ours) only one.
double weaker_tone_db(const Frame* const* f, int n) {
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
double pooled_snr(const Frame* const* f, int n) {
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

}  // namespace

void Squelch::reset(const ElementTiming& timing) {
    timing_ = timing;
    candidates_.clear();
    stream_.clear();
    open_ = false;
    holding_ = false;
}

bool Squelch::linked(const Frame& a, const Frame& b) const {
    const double d = b.start - a.start, u = timing_.element;
    return d >= kShortestPeriod * u && d <= kLinkedPeriod * u && a.energy >= kDropRatio * b.energy &&
           b.energy >= kDropRatio * a.energy;
}

bool Squelch::pair_opens(const Frame& a, const Frame& b) const {
    const Frame* f[] = {&a, &b};
    return linked(a, b) && a.evenness >= kSteadyRatio && b.evenness >= kSteadyRatio && a.contrast_db >= open_db_ &&
           b.contrast_db >= open_db_ && pooled_db(f, 2) >= open_db_ + kPairDb && weaker_tone_db(f, 2) >= kToneDb &&
           pooled_snr(f, 2) >= kOpenSnr;
}

bool Squelch::chain_opens(const Frame& a, const Frame& b, const Frame& c) const {
    const Frame* f[] = {&a, &b, &c};
    return linked(a, b) && linked(b, c) &&
           std::fabs((c.start - b.start) - (b.start - a.start)) <= kChainPace * timing_.element &&
           std::min({a.evenness, b.evenness, c.evenness}) >= kSteadyRatio &&
           c.energy >= kDropRatio * a.energy && a.energy >= kDropRatio * c.energy &&
           pooled_db(f, 3) >= open_db_ + kChainDb && weaker_tone_db(f, 3) >= kToneDb && pooled_snr(f, 3) >= kOpenSnr;
}

// A weak signal: kStreamLength characters in a row at one steady pace,
// together kStreamDb over open_db (the older ones are not delivered: their
// time has passed).
bool Squelch::stream_opens(const Frame& f) const {
    std::vector<const Frame*> all;
    for (const Frame& g : stream_) all.push_back(&g);
    for (const Frame& g : candidates_) all.push_back(&g);
    all.push_back(&f);
    if (all.size() < kStreamLength) return false;
    double dmin = 1e300, dmax = -1e300;
    for (std::size_t k = 1; k < all.size(); ++k) {
        const double d = all[k]->start - all[k - 1]->start;
        dmin = std::min(dmin, d), dmax = std::max(dmax, d);
    }
    const int n = static_cast<int>(all.size());
    return dmax - dmin <= kChainPace * timing_.element && pooled_db(all.data(), n) >= open_db_ + kStreamDb &&
           weaker_tone_db(all.data(), n) >= kToneDb && pooled_snr(all.data(), n) >= kOpenSnr;
}

// Characters that open the squelch must be in phase with the stream: the
// same characters moved later by part of a character (more than half an
// element) fit no better (a chain placed across the elements of a signal,
// or one that begins in the noise before it, does).
bool Squelch::in_phase(const Frame& f, const SoftValues& soft) const {
    const double u = timing_.element;
    std::vector<const Frame*> all;
    for (const Frame& g : candidates_) all.push_back(&g);
    all.push_back(&f);
    // All but the newest, whose later elements are not heard yet.
    std::vector<Frame> moved(all.size() - 1);
    std::vector<const Frame*> ptr;
    for (const Frame& m : moved) ptr.push_back(&m);
    auto pooled_at = [&](double shift) {
        for (std::size_t k = 0; k < moved.size(); ++k)
            moved[k].contrast_db = frame_contrast_db(soft, all[k]->start + shift, &moved[k].energy);
        return pooled_db(ptr.data(), static_cast<int>(ptr.size()));
    };
    const double base = pooled_at(0);
    const double span = all[1]->start - all[0]->start - u / 4;
    // A chain out of phase is out by whole elements at least; within an
    // element the contrast only wanders with the noise.
    // One character's contrast wanders more with the noise than that of several.
    const double margin = kPhaseMarginDb * (moved.size() == 1 ? 2 : 1);
    for (double d = 5 * u / 8; d < span; d += u / 8)
        if (pooled_at(d) > base + margin) return false;
    return true;
}

Squelch::Verdict Squelch::acquire(const Frame& f, const SoftValues& soft) const {
    Verdict a = acquire_unphased(f);
    if ((a == Verdict::open_all || a == Verdict::open_last) && !in_phase(f, soft)) return Verdict::retry;
    return a;
}

Squelch::Verdict Squelch::acquire_unphased(const Frame& f) const {
    const bool alone = f.evenness >= kCleanRatio && f.contrast_db >= open_db_ - kCandidateDb && f.energy > kSilence;
    if (candidates_.empty()) return alone ? Verdict::keep : Verdict::reject;
    if (alone && candidates_.size() == 2 && chain_opens(candidates_[0], candidates_[1], f)) return Verdict::open_all;
    if (alone && pair_opens(candidates_.back(), f)) return Verdict::open_last;
    // A weak signal's stream may hold a character that noise spoilt.
    if (!linked(candidates_.back(), f) || f.energy <= kSilence) return Verdict::retry;
    if (candidates_.size() == 1) return Verdict::keep;
    if (std::fabs((f.start - candidates_[1].start) - (candidates_[1].start - candidates_[0].start)) >
        kChainPace * timing_.element)
        return Verdict::retry;
    return stream_opens(f) ? Verdict::open_all : Verdict::slide;
}

std::size_t Squelch::gather(const Frame& f, Verdict verdict) {
    if (verdict == Verdict::slide) {
        // The oldest candidate leaves for the record of the stream.
        stream_.push_back(candidates_.front());
        if (stream_.size() + 3 > kStreamLength) stream_.pop_front();
        candidates_.erase(candidates_.begin());
    }
    candidates_.push_back(f);
    if (verdict == Verdict::open_all) return 0;
    if (verdict != Verdict::open_last) return kStaysShut;
    // The pair that opened it, and the candidates before it that are of
    // the signal too: clean, linked at the pair's pace. The first character
    // of a transmission is often a shift code, which garbles all after it
    // when it is lost.
    std::size_t first = candidates_.size() - 2;
    while (first > 0) {
        const Frame& a = candidates_[first - 1];
        const Frame& b = candidates_[first];
        const double pace = candidates_[first + 1].start - b.start;
        if (!(a.evenness >= kCleanRatio && a.contrast_db >= open_db_ - kCandidateDb && linked(a, b) &&
              std::fabs((b.start - a.start) - pace) <= kChainPace * timing_.element))
            break;
        --first;
    }
    return first;
}

bool Squelch::stale(double at) const {
    return !candidates_.empty() && at > candidates_.back().start + kPausePeriod * timing_.element;
}

void Squelch::drop_candidates() {
    candidates_.clear();
    stream_.clear();
}

void Squelch::open_up() {
    open_ = true;
    holding_ = false;
}

void Squelch::learn_signal(std::size_t first) {
    last_sign_ = last_keyed_ = candidates_.back().start;
    signal_snr_ = tone_snr_[0] = tone_snr_[1] = 0;
    for (std::size_t k = first; k < candidates_.size(); ++k) {
        const Frame& c = candidates_[k];
        const double n = static_cast<double>(candidates_.size() - first);
        signal_snr_ += c.snr / n;
        for (int t = 0; t < 2; ++t) tone_snr_[t] += (c.keyed[t] ? c.tone_snr[t] / c.keyed[t] : 0) / n;
    }
    both_tones_ = candidates_.back().start;
}

// A character of the signal, faded or not: its keyed tone stands out of the
// noise, and its elements show it.
// A weak character in a steady weak signal is one of it too: only one far
// weaker than the signal has been is not.
bool Squelch::signal_like(const Frame& f) const {
    return (f.snr >= kSignalRatio && f.contrast_db >= kSignalDb) ||
           (f.snr >= kWeakRatio && f.snr >= kDropRatio * signal_snr_);
}

void Squelch::close() {
    open_ = false;
    holding_ = false;
}

void Squelch::restart_on(const Frame& f) {
    candidates_.assign(1, f);
    stream_.clear();
}

// Open, the squelch stays open while the signal shows; a character that
// does not show it (the signal faded, or went) is not delivered. Each
// character is delivered as soon as it is decided: the later it is, the
// less of the fixed delay is left for a busy machine to feed the audio.
Squelch::Passage Squelch::take(const Frame& f) {
    if (!guarding()) return Passage::deliver;
    // After a pause (the squelch holding: the signal gone longer than a
    // fade of a character or two), a character that straddles the signal's
    // beginning (one of its elements far weaker than the others) is not one
    // of it. Within a fade's character or two the one the fade ends in is
    // the signal's, its start still weak.
    const bool after_pause = holding_;
    // A single keyed tone (a neighbour's, beside ours: one tone stands out,
    // the other stays in its noise) keeps it open only so long.
    for (int t = 0; t < 2; ++t)
        if (f.keyed[t]) tone_snr_[t] += kSignalStep * (f.tone_snr[t] / f.keyed[t] - tone_snr_[t]);
    if (std::min(tone_snr_[0], tone_snr_[1]) >= kToneSnr || std::max(tone_snr_[0], tone_snr_[1]) < kSignalRatio) {
        both_tones_ = f.start;
    } else if (f.start - both_tones_ > kOneToneSeconds * timing_.rate) {
        close();
        restart_on(f);
        return Passage::closed;
    }
    if (signal_like(f) && (!after_pause || f.evenness >= kCleanRatio)) {
        last_sign_ = last_keyed_ = f.start;
        signal_snr_ += kSignalStep * (f.snr - signal_snr_);
        holding_ = false;
        return Passage::deliver;
    }
    if (f.start - last_keyed_ > kHoldSeconds * timing_.rate) holding_ = true;
    if (f.start - last_sign_ > kCloseSeconds * timing_.rate) {
        close();
        restart_on(f);
        return Passage::closed;
    }
    return Passage::drop;
}

// The signal idling shows its mark about as strong as its characters have
// it, not as a peak of the noise.
bool Squelch::idle(double at, const SoftValues& soft, double mark_noise, double mark_on) {
    SoftValues::Amplitudes s;
    if (soft.amplitudes(soft.timing().window_end(at), s) && mark_noise > 0 &&
        double(s.mark) * s.mark >= std::max(kSignalRatio * mark_noise, kDropRatio * mark_on) && s.mark > 2 * s.space)
        last_sign_ = at;
    if (at - last_keyed_ > kHoldSeconds * timing_.rate) holding_ = true;
    if (at - last_sign_ > kCloseSeconds * timing_.rate) {
        close();
        return true;
    }
    return false;
}

}  // namespace modem
