// What the regenerator knows of each tone: its energy where it is keyed,
// its noise where the other tone is, and how far the keyed elements
// scatter in energy (the signal fading within a character).
// In: each decided character (learn), the squelch's openings and closings
// Out: the strengths the start search and the character decision weigh
//   each tone by, and the noises they, the frame measure and the squelch
//   hold each tone against
// Called by: the demodulator (modem/demodulator.cpp), which teaches it;
//   the start search and the character decision read it
#pragma once

#include "modem/frame.h"
#include "modem/soft_values.h"

namespace modem {

class ToneStats {
public:
    // Both tones unknown (the filters were matched anew); the scatter stays.
    void reset();
    // The tone's energy where it is keyed, lately (0: not known).
    double on(int tone) const { return tone_[tone].on; }
    // The tone's noise. `signal`: learnt from the signal's characters (the
    // squelch open, or off); else as the front end sees it (`blind`), or as
    // the last signal showed it where that is less (the front end's view is
    // twice too much while a signal is there, as it is when the squelch
    // opens again).
    double noise(int tone, bool signal, double blind) const;
    // Whether the keyed elements of the recent characters scatter in
    // strength far more than their noise explains: the signal fades within
    // a character.
    bool scattered() const;

    // Learns from a decided frame: each tone's energy on its elements, and
    // with learn_noise its noise where the other is keyed plainly.
    void learn(const Frame& fr, const SoftValues& soft, const ToneNoise& noise, bool learn_noise);
    // The signal went (or never was): its strengths are forgotten.
    void forget_strengths();
    // The squelch opened: the noise as it is known then, to be followed.
    void set_noise(const ToneNoise& noise);

private:
    struct Tone {
        double on = 0;     // the filter's energy on the elements of this tone
        double noise = 0;  // and on the elements of the other tone
    };
    Tone tone_[2];         // mark, space
    double scatter_ = 0;   // log of the keyed elements' scatter over a steady tone's, lately
};

}  // namespace modem
