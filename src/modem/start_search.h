// The search for each character's start: where mark turns to space, and
// the start edge where a start-stop frame fits best near there.
// In: the soft values, one decimated sample at a time (from the
//   demodulator's regenerate loop), the tones' strengths, the pace
// Out: the placed start (Placed), or in a steady stream where the pace
//   (pace_tracker.h) puts it
// Called by: the demodulator (modem/demodulator.cpp): its regenerate loop,
//   and its open, which places the squelch's candidates anew by best_fit
#pragma once
#include <cstdint>

#include "modem/pace_tracker.h"
#include "modem/soft_values.h"
#include "modem/tone_stats.h"

namespace modem {

// A character's start as the search placed it.
struct Placed {
    double start = 0;     // the start edge, centre index
    double measured = 0;  // where the filters alone put it
    bool paced = false;   // the pace of the stream placed it
};

class StartSearch {
public:
    // Anew on soft values that start afresh.
    void reset(const SoftValues& soft);
    // The centre index where the search stands.
    double at() const { return at_; }
    void go_to(double at) { at_ = at; }
    void step() { at_ += 1; }

    // Whether the soft values reach far enough for a search here.
    bool can_search(const SoftValues& soft) const;
    // Whether the search stands where mark turns to space, on a start edge.
    bool at_edge(const SoftValues& soft, const ToneStats& tones) const;
    // Where the character begins that begins here.
    Placed place(const SoftValues& soft, const ToneStats& tones, const PaceTracker& pace) const;
    // Whether its start element reads as space.
    static bool reads_as_start(const Placed& p, const SoftValues& soft, const ToneStats& tones);
    // The start from `from` to `to`, by half samples, where a frame fits
    // best (`none` if none fits), its fit in *score.
    static double best_fit(const SoftValues& soft, const ToneStats& tones, double from, double to, double none,
                           double* score);

private:
    double at_ = 0;
};

}  // namespace modem
