// The decision on a character's elements: three rules, chosen by what the
// signal does, and the drift they turn each tone's phase by.
// In: a measured frame, the soft values, the tones' strengths and noise,
//   the codes' prior
// Out: the frame's elements (Frame::bits, and Frame::plain_bits as decided
//   one by one); the drift, learnt from the characters decided
// Called by: the demodulator (modem/demodulator.cpp), for each character
//   the start search places and when the squelch opens on its candidates
//
// Where the signal fades within the character, each element is decided on
// its own energy with the codes' prior; else each element is weighed by the
// strength each tone has in this character, and then, where the tones and
// their noise are known, the whole character is decided at once, each run
// of one tone's elements taken as one burst whose phase runs on, turned by
// the drift. The drift (each tone's turn of phase from one element to the
// next) is this part's own state.
#pragma once
#include <complex>

#include "modem/code_prior.h"
#include "modem/frame.h"
#include "modem/soft_values.h"
#include "modem/tone_stats.h"

namespace modem {

class CharacterDecision {
public:
    // Decides fr's elements from the soft values, with what is known of
    // the tones, their noise and the codes.
    void decide(Frame& fr, const SoftValues& soft, const ToneStats& tones, const ToneNoise& noise,
                const CodePrior& prior) const;
    // Learns the drift from a decided frame's neighbouring elements of one tone.
    void learn_drift(const Frame& fr, const SoftValues& soft);
    // The AFC moved to another pair: the drift turned as the new pair sees it.
    void turn_drift(std::complex<double> r) { drift_[0] *= r, drift_[1] *= r; }
    // The squelch opened: the drift is learnt anew from the signal's characters.
    void forget_drift() { drift_[0] = drift_[1] = 0; }

private:
    std::complex<double> drift_[2] = {{0, 0}, {0, 0}};  // each tone's turn from one element to the next, lately
};

}  // namespace modem
