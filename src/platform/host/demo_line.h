// The demo line: the practice partner (platform/partner.h), made-up far
// stations that call CQ in real time and answer the operator, run on the
// steady clock as the host's modem line, so that a new user sees text
// arrive and can make a contact without a modem.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_line.h"

namespace host {

// What the command line sets for the demo line: a seed (--seed) and the
// signal quality (--demo-snr: heard through the sound-card modem at an SNR).
struct DemoSettings {
    bool seeded = false;
    std::uint64_t seed = 0;
    bool noisy = false;
    double snr_db = 0;
};
DemoSettings& demo_settings();

// The demo line; arg is "" (the --seed, or a seed from the clock) or a seed
// number, for a repeatable run.
std::unique_ptr<HostLine> make_demo_line(const std::string& arg, std::string& error);

}  // namespace host
