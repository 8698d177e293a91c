// The receive decoder and the callsign capture on random line waveforms:
// after a first byte of settings, each byte holds the line at one level for
// 1 to 256 ms, the levels alternating from space. PgDn then takes the
// captured callsign into the contact and looks it up.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned flags = data[0];
    std::string wave;
    std::int64_t t_us = 500000;
    int level = 0;
    for (std::size_t i = 1; i < size; ++i) {
        wave += std::to_string(t_us / 1000) + "." + std::to_string(t_us % 1000 / 100) + " " +
                std::to_string(level) + "\n";
        t_us += (data[i] + 1) * ((flags & 4) ? 500 : 1000);
        level ^= 1;
    }
    wave += std::to_string(t_us / 1000) + " 1\n";
    fuzz_station::put("line.wave", wave);
    std::string keys = "Enter";
    if (flags & 1) keys += " +100 PgUp";  // Cyrillic letters
    if (flags & 2) keys += " +200 F4";    // receive polarity reversed
    keys += " @" + std::to_string(t_us / 1000 + 500) + " PgDn +500 Esc";
    fuzz_station::run({"--rx-wave", fuzz_station::path("line.wave"), "--keys", keys, "--until", std::to_string(t_us / 1000 + 5000)});
    return 0;
}
