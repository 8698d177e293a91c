// The sound-card modem as the host program's modem line: the makers of the
// ALSA line and the wav line, and the device list.
// In: the device or file named on the command line, the sound options and
//   the line's hooks (its receiver is made with hooks.receiver)
// Out: the HostLine; the ALSA devices for --list-audio
// Called by: the line registry (host/line_registry.cpp), and audio_devices
//   by the terminal program's main; made in alsa_line.cpp and wav_line.cpp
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
