// The sense vote (choose_sense): which tone a channel's station keys as
// mark.
// In: the lanes of a channel whose stations' sense is not known: each
//   speed's receiver once with the upper tone as mark and once with the
//   lower, or in the band's sense alone until it reads as text in it; as
//   the speed vote reads them (speed_vote.h)
// Out: the sense whose text reads as text, and with it the speed where one
//   reads so already; or none yet
// Called by: SkimBand (skim_text.cpp) once a push for each such channel
//
// A receiver that takes the space tone for mark sees the idle line as a
// break and frames its characters on the elements inside them: at every
// speed it makes codes that read as no text ("JYJYQAZ"), while the right
// sense's right speed reads as text. The sense is taken once its best
// speed reads well ahead of the other sense's best, so that the other
// sense's receivers run only the channel's first seconds; or together with
// the speed, where one speed of a sense reads as text ahead of its other
// speeds (the speed vote's rule) and a little ahead of the other sense.
// The votes weigh what the lanes showed with the repeats left out
// (SpeedReading::tells): a wrong sense makes repeats of a strong signal
// ("w  w  w") that would read as well as text. RY, which tells no speed,
// tells no sense either (its readings are set aside).
#pragma once
#include <vector>

#include "nearend/speed_vote.h"

namespace nearend {

struct SenseChoice {
    int sense = 0;  // +1: the upper tone is mark; -1: the lower; 0: not yet
    int lane = -1;  // the lane whose speed is taken with it, -1 for the sense alone
};

SenseChoice choose_sense(const std::vector<SpeedCandidate>& lanes);

}  // namespace nearend
