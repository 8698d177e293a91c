// The tuning point for a kind of line (line_tuning.h): the tones and AFC of
// the receiver that line makes.
// In: what the line gives the near side to hear, the receiver's settings
// Out: the tuning point, or none for a line without audio
// Called by: tools/vesnokat/main.cpp and tools/sim/run.cpp
#include "nearend/line_tuning.h"

#include "farend/noisy_line.h"

namespace nearend {

std::unique_ptr<modem::TuningPoint> tuning_point_for(LineAudio audio, const modem::RxConfig& sound, bool split) {
    if (audio == LineAudio::none) return nullptr;
    // The noisy line's receiver is made for the line's own audio, whatever
    // the operator's tones.
    const modem::RxConfig rx = audio == LineAudio::air ? farend::NoisyLine::ear_config() : sound;
    return std::make_unique<modem::TuningPoint>(modem::Tones{rx.mark_hz, rx.space_hz}, split, rx.afc);
}

}  // namespace nearend
