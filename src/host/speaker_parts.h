// The pieces behind make_speaker: the console tone generator, the sound
// card's sine tone and its sample generator (ToneGenerator).
// In: the tone's frequency, 0 for off
// Out: the console's tone, or click-free samples for the sound card
// Called by: host/speaker.cpp (make_speaker), host/speaker_audio.cpp and
//   the speaker's test
//
// The sample generator is kept apart so that the click-free switching can
// be checked without a sound card.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/speaker.h"

namespace host {

// A sine tone whose frequency changes without a jump in the waveform and
// which fades in and out over a few milliseconds, so that switching between
// mark and space and keying the monitor on and off never clicks.
class ToneGenerator {
public:
    explicit ToneGenerator(unsigned rate, double fade_ms = 3.0, double level = 0.3);
    void set(unsigned hz);  // 0: fade out and stay silent
    void render(std::int16_t* out, std::size_t frames);
    // Off and faded out: the stream may stop.
    bool silent() const { return target_ == 0 && gain_ <= 0.0; }
    unsigned rate() const { return rate_; }

private:
    unsigned rate_;
    double level_;
    double fade_step_;  // gain change per sample
    double phase_ = 0;  // in turns, 0 to 1
    double step_ = 0;   // turns per sample
    double gain_ = 0;
    unsigned target_ = 0;
};

// The Linux console's tone generator on the program's terminal; nullptr with
// the reason when the terminal is not a console or refuses the tone.
std::unique_ptr<Speaker> make_console_speaker(std::string& error);
// A sine tone through ALSA (device "default" unless VESNOKAT_AUDIO_DEVICE says
// otherwise); nullptr with the reason when no sound card can be opened.
std::unique_ptr<Speaker> make_audio_speaker(std::string& error);

}  // namespace host
