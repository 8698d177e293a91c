// One start-stop frame as the matched filters show it, and its measure.
// In: a start edge, the soft values and each tone's noise
// Out: the frame's contrast, the energy of each tone where it is keyed and
//   over its noise, and (once the character decision has read it) its
//   elements
// Called by: the demodulator, which measures each frame the start search
//   places (measure_frame); the squelch weighs the frames
//   (frame_contrast_db too), the character decision decides them, the tone
//   statistics learn from them
#pragma once
#include <array>

#include "modem/soft_values.h"

namespace modem {

// Each tone's noise energy in the matched filter: mark, space.
using ToneNoise = std::array<double, 2>;

struct Frame {
    double start = 0;        // the start edge, centre index
    double contrast_db = 0;  // the energy of the tone each element should have over the other's
    double energy = 0;       // the mean energy of the tone each element should have
    double evenness = 0;     // the weakest element over the mean of its tone
    double searched_from = 0;  // where the search stood when it found this start
    double snr = 0;          // the mean energy of the keyed tone over its noise, per element
    double on[2] = {0, 0}, off[2] = {0, 0};  // each tone's energy where it is keyed, the other's there
    double tone_snr[2] = {0, 0};  // each tone's energy over its noise, summed over its keyed elements
    int keyed[2] = {0, 0};        // and how many those are
    int bits[7] = {};        // the elements as decided: start (0), five data elements, stop (1)
    int plain_bits[7] = {};  // the elements decided one by one
    // For each tone, how much better (log-likelihood) its elements fit as
    // one burst across the character than as bursts of their own, for the
    // code decided; 0 where the whole-character decision did not weigh it.
    double one_burst[2] = {0, 0};
};

// The frame that begins at `start`, measured with each tone's noise.
Frame measure_frame(const SoftValues& soft, const ToneNoise& noise, double start, double searched_from);

// The contrast of the frame at `start` alone (dB), and into *energy its
// mean energy of the tone each element should have.
double frame_contrast_db(const SoftValues& soft, double start, double* energy);

}  // namespace modem
