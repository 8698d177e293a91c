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
// the drift, or (as likely as the signal has shown it to be) all of a
// tone's elements one burst across the character, with what its keying
// spills into the other tone's elements beside them: a shaped transmitter
// keys each tone on and off with its phase running on, and one that glides
// from tone to tone turns the phase by what the shift makes of an element.
// How each tone's phase runs on (the drift, its turn across an element of
// the other tone, the spill, how often the one burst is the likelier) is
// this part's own state, learnt from the characters decided.
#pragma once
#include <complex>

#include "modem/code_prior.h"
#include "modem/frame.h"
#include "modem/soft_values.h"
#include "modem/tone_stats.h"

namespace modem {

// How a tone's phase runs on, as the character decision takes it: its turn
// into the next element of its own, across an element of the other tone
// (0: not known, each run of the tone a burst of its own), and what it
// spills into the element of the other tone after and before its own
// (over its own element's value, in its phase turned on by the drift).
struct ToneFlow {
    std::complex<double> drift = 1, across = 0, spill_after = 0, spill_before = 0;
    double one_burst = 0.5;  // how likely the elements are one burst across the character
};

class CharacterDecision {
public:
    // Decides fr's elements from the soft values, with what is known of
    // the tones, their noise and the codes.
    void decide(Frame& fr, const SoftValues& soft, const ToneStats& tones, const ToneNoise& noise,
                const CodePrior& prior) const;
    // Learns the drift from a decided frame's neighbouring elements of one
    // tone, how each tone's phase turns across the other's elements and
    // what it spills into them (with each tone's noise).
    void learn_drift(const Frame& fr, const SoftValues& soft, const ToneNoise& noise);
    // The AFC moved to another pair: the drift turned as the new pair sees it.
    void turn_drift(std::complex<double> r) {
        drift_[0] *= r, drift_[1] *= r;
        across_[0] *= r * r, across_[1] *= r * r;
        // The spill is taken in the tone's phase turned on by the drift: it stays.
    }
    // The squelch opened: the drift is learnt anew from the signal's characters.
    void forget_drift() {
        drift_[0] = drift_[1] = across_[0] = across_[1] = 0;
        for (int t = 0; t < 2; ++t) {
            one_burst_[t] = 0.5;
            for (int side = 0; side < 2; ++side) spill_sum_[t][side] = spill_[t][side] = 0, spill_energy_[t][side] = 0;
        }
    }

private:
    std::complex<double> drift_[2] = {{0, 0}, {0, 0}};  // each tone's turn from one element to the next, lately
    // Each tone's turn from an element to the next but one across an
    // element of the other tone, lately.
    std::complex<double> across_[2] = {{0, 0}, {0, 0}};
    // What each tone spills into the other's element after and before its
    // own, lately: the sum of the spilt values and the energies they come
    // from, and their ratio.
    std::complex<double> spill_sum_[2][2] = {}, spill_[2][2] = {};
    double spill_energy_[2][2] = {};
    double one_burst_[2] = {0.5, 0.5};  // how often each tone's elements were one burst across the character
};

}  // namespace modem
