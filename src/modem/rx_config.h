// The receiver's settings (RxConfig).
// In: what the front ends' options (tools/common/modem_options.h), the
//   noisy line's ear (farend/noisy_line.cpp), the sound lines, the
//   skimmer and the benches fill in
// Out: the rate, the tones, the AFC, the squelch, the speed, the channel
//   filter and whether the samples are complex
// Called by: the demodulator (demodulator.h), which takes them once, when
//   it is made, and its front end (front_end.h)
#pragma once

namespace modem {

struct RxConfig {
    double sample_rate = 48000;
    double mark_hz = 2125;
    double space_hz = 2295;
    bool afc = true;
    bool squelch = true;
    double squelch_db = 9.0;  // contrast of the characters that open the squelch (dB)
    int skorost = 11;         // element half-length in ms
    // A channel filter around the middle of the tones, for a receiver among
    // neighbours (the skimmer's): its half-amplitude point this far out and
    // its edge this wide. 0: none, the band as it comes.
    double channel_hz = 0;
    double channel_edge_hz = 40;
    double work_rate_hz = 4000;  // the rate the filters run at after decimation (about)
    double afc_span_hz = 55;     // how far off the tones the AFC reaches
    // Complex (I/Q) samples in (Demodulator::push_iq) at sample_rate, the
    // tones given where they stand in that band, negative below its 0 Hz
    // too: a channel of the skimmer's filter bank, or an SDR's stream.
    bool complex_input = false;
};

}  // namespace modem
