// The stream's pace, learnt from the starts placed (pace_tracker.h), and
// a period snapped to the keyed periods of 7, 7.5 or 8 elements.
// In: each placed start, where the search stands, the squelch's openings
// Out: the period and the last start, locked on or lost
// Called by: the demodulator (modem/demodulator.cpp); the start search
//   reads it
#include "modem/pace_tracker.h"

#include <cmath>

namespace modem {

namespace {

constexpr double kPeriodStep = 0.02;  // per paced character, the pace at which the period is followed

}  // namespace

double snap_period(double d, double element) {
    double period = d;
    for (double p : kKeyedPeriods)
        if (std::fabs(d - p * element) < kPeriodSnap * element) period = p * element;
    return period;
}

void PaceTracker::reset(double element) {
    element_ = element;
    locked_ = has_start_ = false;
    period_ = 0;
}

// Learns the pace of the characters from starts that follow each other
// closely: stop elements of 1, 1.5 or 2 elements, or what the stream shows.
void PaceTracker::learn(double start, double measured, bool paced) {
    if (locked_ && !paced) {
        // One character off the pace is taken as it fits best, but the pace
        // holds; only a second one in a row sets a new pace.
        if (++off_pace_ < 2) {
            last_start_ += period_;
            measured_off_ = measured;
            return;
        }
        locked_ = false;  // the pace was wrong: learn it anew, from the starts as measured
        last_start_ = measured_off_;
    }
    off_pace_ = 0;
    if (has_start_) {
        const double d = measured - last_start_;
        if (d >= kShortestPeriod * element_ && d <= kLongestPeriod * element_) {
            // Out of lock the pace is learnt from these two starts alone: an
            // older one may belong to noise or to another transmission.
            if (!locked_ || period_ <= 0) period_ = snap_period(d, element_);
            else if (paced) period_ += kPeriodStep * (d - period_);
            locked_ = true;
        } else {
            locked_ = false;
        }
    }
    has_start_ = true;
    last_start_ = start;
}

void PaceTracker::note_search(double at) {
    if (has_start_ && at > last_start_ + kPausePeriod * element_) locked_ = false;
}

void PaceTracker::forget() {
    locked_ = has_start_ = false;
    off_pace_ = 0;
}

void PaceTracker::restart(double start) { last_start_ = start; }

void PaceTracker::lock_on(double d) {
    if (d >= kShortestPeriod * element_ && d <= kLongestPeriod * element_) {
        period_ = snap_period(d, element_);
        locked_ = has_start_ = true;
        off_pace_ = 0;
    }
}

}  // namespace modem
