// The sense vote (see sense_vote.h): each sense's best reading lane, and
// each sense's speed as the speed vote picks it, against the other sense.
// In: a channel's lanes as the speed vote reads them
// Out: the sense taken, with its speed where one is, or none yet
// Called by: skim_text.cpp
#include "nearend/sense_vote.h"

#include <algorithm>

namespace nearend {

namespace {

constexpr double kSenseMargin = 6;  // nats the winning sense's best speed reads ahead of the other sense's
constexpr double kSpeedMargin = 3;  // the speed vote's pick, ahead of the other sense's best
constexpr double kSenseReads = 3;   // and at least this well,
constexpr int kSenseLetters = 8;    // on this many letters

}  // namespace

SenseChoice choose_sense(const std::vector<SpeedCandidate>& lanes) {
    std::vector<SpeedCandidate> of[2];  // lower, upper
    const SpeedCandidate* best[2] = {nullptr, nullptr};
    for (const SpeedCandidate& t : lanes) {
        const int s = t.mark_upper ? 1 : 0;
        of[s].push_back(t);
        if (t.letters > 0 && (!best[s] || t.reading->tells() > best[s]->reading->tells())) best[s] = &t;
    }
    for (int s = 0; s < 2; ++s) {
        const SpeedCandidate* b = best[s];
        if (!b || b->letters < kSenseLetters || b->reading->tells() < kSenseReads) continue;
        // Where the other sense received nothing (it is not read, or the
        // channel sits between two stations, on neither) there is less to
        // go by: twice the margin.
        const SpeedCandidate* other = best[1 - s];
        const double behind = other ? std::max(0.0, other->reading->tells()) : kSenseMargin;
        const int sense = s ? 1 : -1;
        if (b->reading->tells() - behind > kSenseMargin) return {.sense = sense, .lane = -1};
        const int pick = choose_speed(of[s]);
        if (pick < 0) continue;
        const double rest = other ? std::max(0.0, other->reading->reads()) : kSenseMargin;
        for (const SpeedCandidate& t : of[s])
            if (t.lane == pick && t.reading->reads() - rest > kSpeedMargin) return {.sense = sense, .lane = pick};
    }
    return {};
}

}  // namespace nearend
