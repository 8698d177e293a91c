// The sound-card modem as the host program's modem line. In: the device or
// file named on the command line and the sound options; out: the HostLine.
// Called by the line registry (and audio_devices by the terminal program's
// main); made in alsa_line.cpp and wav_line.cpp.
//
// --line audio[:DEVICE] is an ALSA capture and playback device; --line
// wav:IN.wav is received audio from a file at its own pace, the keying into
// --tx-wav.
#pragma once
#include <memory>
#include <string>

#include "host/host_line.h"
#include "host/line_options.h"

namespace host {

// The line's receiver is made with hooks.receiver.
std::unique_ptr<HostLine> make_audio_line(const std::string& device, const SoundOptions& options, std::string& error,
                                          const LineHooks& hooks = {});
std::unique_ptr<HostLine> make_wav_line(const std::string& path, const SoundOptions& options, std::string& error,
                                        const LineHooks& hooks = {});
// The ALSA devices by name and description, one per line, for --list-audio.
std::string audio_devices();

}  // namespace host
