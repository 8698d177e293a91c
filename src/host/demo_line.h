// The demo line: the practice partner (farend/partner.h), made-up far
// stations that call CQ in real time and answer the operator, run on the
// steady clock as the host's modem line.
// In: a seed (or none), the demo options (--demo-snr), the line's hooks
// Out: the HostLine; its levels to the hooks' ear
// Called by: the line registry (host/line_registry.cpp, --line demo),
//   bench/serial_line_bench.cpp
//
// A new user sees text arrive and can make a contact without a modem.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/host_line.h"
#include "host/line_options.h"

namespace host {

// The demo line; arg is "" (the --seed of the options, or a seed from the
// clock) or a seed number, for a repeatable run.
// The line reports its levels to hooks.ear; with --demo-snr the noisy
// line's receiver is made with hooks.receiver but no tap, as the line
// reports what it hears itself.
std::unique_ptr<HostLine> make_demo_line(const std::string& arg, std::string& error, const DemoOptions& options = {},
                                         const LineHooks& hooks = {});

}  // namespace host
