// The pace of a steady stream of characters, and the period limits the
// receiver's parts share.
// In: each placed start (learn: as the start search placed it and as the
//   filters alone measured it), where the search stands
// Out: the start where the pace puts the next character (next()), and
//   whether there is a pace to follow (steady())
// Called by: the demodulator, which teaches it; the start search prefers
//   its next() and, while the signal has faded, takes it as it is; the
//   squelch links its candidates by the same period limits
#pragma once

namespace modem {

// Start-to-start periods, in elements. A character is a start element,
// five data elements and a stop element of 1, 1.5 or 2 elements: 7, 7.5 or
// 8 elements from start to start when the sender keys without a pause.
inline constexpr double kKeyedPeriods[] = {7.0, 7.5, 8.0};
// A measured period this close to one of those (in elements) is taken as
// it: it is that period, measured with the error of placing two starts.
inline constexpr double kPeriodSnap = 0.2;
// No character follows sooner than the shortest period less the snap's reach.
inline constexpr double kShortestPeriod = 6.8;
// Two starts the pace is learnt from lie at most this far apart: the
// longest keyed period and more, so that a sender who idles a little
// between characters (typing live) still sets a pace.
inline constexpr double kLongestPeriod = 9.2;
// Two candidates of the closed squelch are linked at most this far apart,
// a little less: noise's good-looking frames fall at any distance, and a
// narrower window lets fewer of them pair.
inline constexpr double kLinkedPeriod = 9.0;
// No start this long after the last: the stream paused (or the candidate
// the squelch holds was not followed at the character pace).
inline constexpr double kPausePeriod = 9.5;

// A period d (decimated samples) snapped to the nearest keyed period
// within kPeriodSnap, or as it is; element: an element's length.
double snap_period(double d, double element);

class PaceTracker {
public:
    // The filters were matched anew: no pace.
    void reset(double element);
    // A character placed at `start` (`measured` where the filters alone put
    // it; `paced` where the pace placed it).
    void learn(double start, double measured, bool paced);
    // The search stands at `at` with no start found: past the pause, the
    // pace is lost.
    void note_search(double at);
    // The squelch's candidates failed: no pace and no last start.
    void forget();
    // The squelch opened: the last start is `start`, and the period between
    // the last two starts of the signal is `d` where it is one.
    void restart(double start);
    void lock_on(double d);

    // A pace to follow: locked on, the period known.
    bool steady() const { return locked_ && period_ > 0; }
    // Where the pace puts the next start.
    double next() const { return last_start_ + period_; }

private:
    double element_ = 88;       // an element's length, decimated samples
    bool locked_ = false;       // the stream's pace is known and followed
    bool has_start_ = false;    // a start was placed since the pace was lost
    double last_start_ = 0;     // the last start, as the pace places it
    double period_ = 0;         // start to start, decimated samples
    double measured_off_ = 0;   // the start measured of the last character off the pace
    int off_pace_ = 0;          // characters off the pace in a row
};

}  // namespace modem
