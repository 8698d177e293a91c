// The squelch: whether each measured frame is dropped, held as a candidate
// of a signal, or delivered, and when it opens, holds and closes.
// In: measured frames (from the demodulator), the soft values, the tones'
//   noise where the search finds no start
// Out: a Verdict for a frame while closed, a Passage for a decided
//   character while open; its candidates; whether it holds the AFC and pace
// Called by: the demodulator (modem/demodulator.cpp), which carries out
//   what it says: it opens the squelch on its candidates (placing and
//   deciding them anew, learning the pace and the tones from them) and
//   forgets the tones' strengths when it closes
//
// Closed, it gathers candidates and opens on characters of a signal with
// both tones standing out of their noise, at one pace and in phase (see
// acquire); open, it holds through fades while the signal's pace goes on,
// the AFC and the pace held, and closes when the signal is gone or only one
// of its tones is left.
#pragma once
#include <cstddef>
#include <deque>
#include <vector>

#include "modem/frame.h"
#include "modem/soft_values.h"

namespace modem {

class Squelch {
public:
    // What a new frame does with the candidates before it, the squelch closed.
    enum class Verdict {
        reject,     // not a candidate: the search moves on
        retry,      // the candidates fail: the search goes back to just after the first
        keep,       // a candidate more
        slide,      // a candidate more, the oldest leaving for the record of the stream
        open_last,  // it opens on the last candidates
        open_all,   // it opens on all of them
    };
    // What becomes of a decided character.
    enum class Passage {
        deliver,  // it is the signal's (or the squelch is off)
        drop,     // the signal has faded: not delivered, the squelch holds
        closed,   // the signal is gone: the squelch closed, the character is the first candidate of a new one
    };
    static constexpr std::size_t kStaysShut = static_cast<std::size_t>(-1);

    Squelch(bool enabled, double open_db) : enabled_(enabled), open_db_(open_db) {}
    // The filters were matched anew: closed, no candidates.
    void reset(const ElementTiming& timing);

    bool is_open() const { return open_; }
    // Closed and gathering candidates.
    bool gathering() const { return enabled_ && !open_; }
    // Open on a signal: what is not the signal's is not delivered.
    bool guarding() const { return open_ && enabled_; }
    // What is decided is of the signal (open, or no squelch).
    bool passes() const { return open_ || !enabled_; }
    // Open, and no character of the signal for a while: the AFC and the pace hold.
    bool holding() const { return holding_; }

    // A character of the signal, faded or not.
    bool signal_like(const Frame& f) const;

    // The candidates, oldest first (the demodulator places and decides
    // them anew when the squelch opens on them).
    const std::vector<Frame>& candidates() const { return candidates_; }
    std::vector<Frame>& candidates() { return candidates_; }
    // Closed: what the frame f does with the candidates before it.
    Verdict acquire(const Frame& f, const SoftValues& soft) const;
    // Closed: the decided frame joins the candidates as the verdict says;
    // the first candidate to open on, or kStaysShut.
    std::size_t gather(const Frame& f, Verdict verdict);
    // Whether the last candidate was not followed at the character pace by
    // the time the search stands at `at`.
    bool stale(double at) const;
    // The candidates failed.
    void drop_candidates();

    // Opens, on the candidates from `first` on (the demodulator has
    // placed and decided them anew): learn_signal then follows the signal
    // from what they show.
    void open_up();
    void learn_signal(std::size_t first);
    // Open: whether the decided character f is delivered.
    Passage take(const Frame& f);
    // Open, the search at `at` without a start: a steady mark there is the
    // signal idling; true when it closed.
    bool idle(double at, const SoftValues& soft, double mark_noise, double mark_on);

private:
    bool linked(const Frame& a, const Frame& b) const;
    bool pair_opens(const Frame& a, const Frame& b) const;
    bool chain_opens(const Frame& a, const Frame& b, const Frame& c) const;
    bool stream_opens(const Frame& f) const;
    bool in_phase(const Frame& f, const SoftValues& soft) const;
    Verdict acquire_unphased(const Frame& f) const;
    void close();
    void restart_on(const Frame& f);

    bool enabled_;
    double open_db_;         // the contrast of the characters that open it (dB)
    ElementTiming timing_;
    bool open_ = false;
    bool holding_ = false;
    double last_sign_ = 0;   // centre index of the last sign of the signal, open
    double last_keyed_ = 0;  // and of its last character that showed it
    double signal_snr_ = 0;  // the signal's characters' keyed tone over its noise, lately
    double tone_snr_[2] = {0, 0};  // and each tone's alone
    double both_tones_ = 0;  // centre index of the last character when both showed
    std::vector<Frame> candidates_;  // closed: candidates of a signal, oldest first
    std::deque<Frame> stream_;       // and the characters in a row before them
};

}  // namespace modem
