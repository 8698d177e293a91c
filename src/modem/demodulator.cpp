// The receiver as a whole (see demodulator.h).
// In: audio samples
// Out: the characters as changes of the level
// Called by: nearend/audio_receiver.cpp, modem/skimmer.cpp, the benches
//   and tests/modem
//
// Each audio sample goes through the front end, and at each decimated
// sample the regenerator's loop hands each frame the start search places
// through the squelch and the character decision and delivers the
// characters as changes of the level.
#include "modem/demodulator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace modem {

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

Demodulator::Demodulator(const RxConfig& c) : skorost_(c.skorost), front_(c), squelch_(c.squelch, c.squelch_db) {
    set_skorost(c.skorost);
}

void Demodulator::set_skorost(int skorost) {
    if (skorost < 1) skorost = 1;
    skorost_ = skorost;
    set_element_s(2 * skorost * 1e-3);
}

void Demodulator::set_baud(double baud) { set_element_s(1 / std::max(baud, 1.0)); }

// What was decided stays; the squelch, the search, the pace and the tones
// start afresh with the new filters, their levels belonging to the old ones.
void Demodulator::set_element_s(double element_s) {
    const ElementTiming t = front_.set_element(element_s);
    squelch_.reset(t);
    search_.reset(front_.soft());
    pace_.reset(t.element);
    tones_.reset();
}

void Demodulator::retune(double mark_hz, double space_hz) {
    front_.retune(mark_hz, space_hz);
    set_skorost(skorost_);
}

// A candidate may still move a quarter element earlier when the squelch
// opens on it (see open()).
std::int64_t Demodulator::settled_us() const {
    const std::vector<Frame>& cand = squelch_.candidates();
    double c = (!cand.empty() ? cand.front().start : search_.at()) - timing().element / 4 - 1;
    return static_cast<std::int64_t>(std::floor(front_.centre_to_us(c))) + kLatencyUs;
}

void Demodulator::push(const float* x, std::size_t n) { push_samples(x, n); }

void Demodulator::push_iq(const std::complex<float>* x, std::size_t n) { push_samples(x, n); }

template <class Sample>
void Demodulator::push_samples(const Sample* x, std::size_t n) {
    // The AFC's way follows the squelch, which only a new row can change.
    for (std::size_t k = 0; k < n;) {
        FrontEnd::Step step;
        k += front_.take(x + k, n - k, afc(), step);
        if (!step.row) continue;
        if (step.moved) {
            // The tones' turn of phase from element to element, against the new pair.
            const ElementTiming& t = timing();
            decision_.turn_drift(std::polar(1.0, -2 * std::numbers::pi * step.moved_hz * t.element / t.rate));
        }
        regenerate();
    }
}

FrontEnd::Afc Demodulator::afc() const {
    if (!squelch_.is_open()) return FrontEnd::Afc::search;
    return squelch_.holding() ? FrontEnd::Afc::held : FrontEnd::Afc::signal;
}

// Each tone's noise: with the squelch open (or off), as learnt from the
// signal's characters; closed, as the front end sees it, or as the last
// signal showed it where that is less.
ToneNoise Demodulator::noise() const {
    const bool signal = squelch_.passes();
    return {tones_.noise(0, signal, front_.blind_noise(0)), tones_.noise(1, signal, front_.blind_noise(1))};
}

double Demodulator::tone_over_noise(int tone) const {
    const double n = noise()[tone];
    return n > 0 ? tones_.on(tone) / n : 0;
}

// Searches the soft values for characters as far as they reach and hands
// each on as soon as it is decided.
void Demodulator::regenerate() {
    const SoftValues& soft = front_.soft();
    while (search_.can_search(soft)) {
        // While the signal has faded, its characters go on at their pace:
        // each is taken where the pace puts it, so that the first one after
        // the fade is placed right (the noise's edges would lead the search
        // astray).
        // Where the signal shows again (back from the fade, or another
        // station after this one ended), its starts are found from its own
        // edges, the pace only preferred: a frame the pace placed across
        // the beginning of a new signal would misplace all that follow.
        if (squelch_.holding() && pace_.steady() && search_.at() >= pace_.next() - timing().element / 4) {
            const double at = pace_.next();
            if (!squelch_.signal_like(measure(at))) {
                decide_character({at, at, true});
                continue;
            }
        }
        if (search_.at_edge(soft, tones_)) {
            const Placed p = search_.place(soft, tones_, pace_);
            if (StartSearch::reads_as_start(p, soft, tones_)) {
                decide_character(p);
                continue;
            }
        }
        advance();
    }
    trim_soft();
}

// The frame that begins at `start`, as the matched filters show it.
Frame Demodulator::measure(double start) const { return measure_frame(front_.soft(), noise(), start, search_.at()); }

// What becomes of the character that begins at p: dropped, kept as a
// candidate, or delivered; and where the search goes on.
void Demodulator::decide_character(const Placed& p) {
    const SoftValues& soft = front_.soft();
    Frame fr = measure(p.start);
    Squelch::Verdict verdict = Squelch::Verdict::keep;
    if (!admit(fr, verdict)) return;
    pace_.learn(p.start, p.measured, p.paced);
    decision_.decide(fr, soft, tones_, noise(), prior_);
    // Open, only a character of the signal teaches the tones: in a
    // station's listening pause beside a neighbour, what leaks across would
    // bring both tones' strengths down to the noise, the first elements of
    // its next over would then read as noise does, and the steady mark
    // before them would show starts of characters that are not there.
    if (!squelch_.guarding() || squelch_.signal_like(fr)) tones_.learn(fr, soft, noise(), squelch_.passes());
    if (squelch_.passes()) decision_.learn_drift(fr, soft, noise());
    hand_on(fr, verdict);
    // On from the middle of its stop element.
    search_.go_to(timing().centre(p.start, 6));
}

// With the squelch closed, whether the candidate stays (the verdict says how)
// or moves the search on. A candidate is tried where it stands: one that
// cannot open the squelch (noise, or a character straddling the beginning of
// a signal) does not make the search skip the real first start, nor do
// candidates that fail.
bool Demodulator::admit(const Frame& fr, Squelch::Verdict& verdict) {
    if (squelch_.gathering()) {
        verdict = squelch_.acquire(fr, front_.soft());
        if (verdict == Squelch::Verdict::retry) {
            retry();
            return false;
        }
        if (verdict == Squelch::Verdict::reject) {
            search_.go_to(std::max(search_.at() + 1, fr.start + timing().element / 8));
            return false;
        }
    }
    return true;
}

// Where the decided character goes: with the squelch closed among the
// candidates (and the squelch opens if the verdict says so), else to take().
void Demodulator::hand_on(const Frame& fr, Squelch::Verdict verdict) {
    if (squelch_.gathering()) {
        const std::size_t first = squelch_.gather(fr, verdict);
        if (first != Squelch::kStaysShut) open(first);
    } else {
        take(fr);
    }
}

// The squelch opens on the candidates from `first` on.
void Demodulator::open(std::size_t first) {
    // The noise as it is known now, to be followed on the signal's characters.
    const ToneNoise known = noise();
    squelch_.open_up();
    tones_.set_noise(known);
    // The opening characters were placed and decided before the AFC and
    // the tones were known: placed (within a quarter element, and not
    // before what settled_us() promised) and decided anew with what found
    // the signal.
    decision_.forget_drift();
    const SoftValues& soft = front_.soft();
    const ToneNoise heard = noise();
    const double u = timing().element;
    std::vector<Frame>& cand = squelch_.candidates();
    const double settled = cand.front().start - u / 4;
    for (std::size_t k = first; k < cand.size(); ++k) {
        Frame& f = cand[k];
        double score;
        f.start = StartSearch::best_fit(soft, tones_, std::max(settled, f.start - u / 4), f.start + u / 4, f.start, &score);
        decision_.decide(f, soft, tones_, heard, prior_);
        decision_.learn_drift(f, soft, heard);
    }
    // And the pace learnt anew from them.
    pace_.restart(cand.back().start);
    if (cand.size() >= 2) pace_.lock_on(cand.back().start - cand[cand.size() - 2].start);
    // The AFC's steady contrast starts from what found the signal.
    front_.restart_steady();
    squelch_.learn_signal(first);
    for (std::size_t k = first; k < cand.size(); ++k) deliver(cand[k]);
    squelch_.drop_candidates();
}

// A candidate that did not open the squelch sends the search back to just
// after its start: nothing it covered is skipped.
void Demodulator::retry() {
    const Frame& f = squelch_.candidates().front();
    search_.go_to(std::max(f.searched_from + 1, f.start + timing().element / 8));
    squelch_.drop_candidates();
    pace_.forget();
    tones_.forget_strengths();
}

void Demodulator::take(const Frame& f) {
    switch (squelch_.take(f)) {
    case Squelch::Passage::deliver:
        deliver(f);
        break;
    case Squelch::Passage::closed:
        tones_.forget_strengths();
        break;
    case Squelch::Passage::drop:
        break;
    }
}

// Moves the search one sample on, and what a time without a start means:
// the stream paused, the pending candidate failed, or the signal fell
// silent (a steady mark is the signal idling).
void Demodulator::advance() {
    search_.step();
    pace_.note_search(search_.at());
    // No character followed the pending one at the character pace.
    if (squelch_.stale(search_.at())) {
        retry();
        return;
    }
    if (squelch_.guarding() && squelch_.idle(search_.at(), front_.soft(), noise()[0], tones_.on(0)))
        tones_.forget_strengths();
}

void Demodulator::deliver(const Frame& f) {
    prior_.learn(f.bits);
    for (int k = 0; k <= 6; ++k)
        emit(static_cast<std::int64_t>(std::llround(front_.centre_to_us(f.start + k * timing().element))) + kLatencyUs,
             f.bits[k]);
    ++characters_;
}

void Demodulator::emit(std::int64_t t_us, int level) {
    if (level == level_) return;
    level_ = level;
    changes_.push_back({t_us, level});
}

// Which soft values to keep: what the next searches can still look at.
void Demodulator::trim_soft() {
    const std::vector<Frame>& cand = squelch_.candidates();
    const double back = cand.empty() ? search_.at() : std::min(search_.at(), cand.front().start);
    front_.drop_soft_before(static_cast<std::int64_t>(back - 2 * timing().element) - timing().window);
}

}  // namespace modem
