// The SDR line as the host program's modem line: a receiver only, its main
// receiver on one station of the I/Q band (make_sdr_line).
// In: the SoapySDR device arguments, the SDR and sound options, the line's
//   hooks (hooks.receiver for the main receiver, hooks.channel for where it
//   listens)
// Out: the HostLine
// Called by: the line registry (host/line_registry.cpp, --line sdr and
//   --sdr); made in sdr_line.cpp
#pragma once
#include <memory>
#include <string>

#include "host/host_line.h"
#include "host/line_options.h"

namespace host {

// The main receiver is made with hooks.receiver (the band map hears the
// I/Q stream, not its audio) and listens where hooks.channel says.
std::unique_ptr<HostLine> make_sdr_line(const std::string& args, const SdrOptions& sdr, const SoundOptions& sound,
                                        std::string& error, const LineHooks& hooks = {});

}  // namespace host
