// The sound-card modem as the host program's modem line: --line audio[:DEVICE]
// (an ALSA capture and playback device) and --line wav:IN.wav (received
// audio from a file at its own pace, the keying into --tx-wav).
#pragma once
#include <memory>
#include <string>

#include "platform/host/host_line.h"

namespace pf::modem {

// The modem's settings from the host's command line.
struct HostModemOptions {
    double mark_hz = 2125, space_hz = 2295;
    bool afc = true, squelch = true;
    double squelch_db = 9;
    std::string tx_wav;  // for the wav line
    std::string ptt;     // --ptt, "" for none
};
HostModemOptions& host_modem_options();

std::unique_ptr<host::HostLine> make_audio_host_line(const std::string& device, std::string& error);
std::unique_ptr<host::HostLine> make_wav_host_line(const std::string& path, std::string& error);

}  // namespace pf::modem
