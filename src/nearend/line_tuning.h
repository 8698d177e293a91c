// The tuning point a line starts with, and what a line gives the near side
// to hear (LineAudio).
// In: what the line gives the near side to hear and the receiver's
//   settings from the command line
// Out: the point on the tones and AFC that line's receiver starts with, or
//   none
// Called by: the terminal program's main (tools/vesnokat/main.cpp) and the
//   simulator's run (tools/sim/run.cpp), so that both tune a line of a kind
//   alike; the line table says each line's LineAudio
//   (host/line_registry.h)
#pragma once
#include <memory>

#include "modem/demodulator.h"
#include "modem/spectrum.h"

namespace nearend {

// What a line gives the near side to hear.
enum class LineAudio {
    none,   // levels only: a serial modem, scripted levels, the practice partner as levels
    sound,  // the sound card's audio, live or from a file, heard on the operator's receiver settings
    air,    // the practice partner through the noisy line, heard on that line's own receiver settings
    iq,     // a receiver's wide I/Q stream (the SDR line): the band map hears it whole, the main
            // receiver through a narrow channel of it on the operator's receiver settings
};

// nullptr for a line that hears no audio. split: the transmit tones stay
// where they are configured.
std::unique_ptr<modem::TuningPoint> tuning_point_for(LineAudio audio, const modem::RxConfig& sound, bool split);

}  // namespace nearend
