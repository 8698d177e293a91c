// The option rows both front ends share: the sound-card modem's receiver
// (--mark, --space, --afc, --squelch) and the practice partner heard through
// it (--demo-snr). Each front end says where these settings live in its
// Options; the rows parse and check the values the same way for both.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "modem/demodulator.h"

namespace cli {

// A number in [lo, hi], the whole text read.
inline bool parse_number(const std::string& v, double lo, double hi, double& out) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !(d >= lo && d <= hi)) return false;
    out = d;
    return true;
}

// A tone in whole hertz, 100 to 20000.
inline bool parse_tone_hz(const std::string& v, double& out) {
    char* end = nullptr;
    long hz = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || hz < 100 || hz > 20000) return false;
    out = static_cast<double>(hz);
    return true;
}

// --mark, --space, --afc and --squelch, setting the receiver rx(o) gives.
template <class Options>
std::vector<Opt<Options>> receiver_rows(modem::RxConfig& (*rx)(Options&)) {
    return {
        {"--mark", "HZ", "the sound-card modem's mark tone (default 2125)",
         [rx](Options& o, const std::string& v, std::string&) { return parse_tone_hz(v, rx(o).mark_hz); }},
        {"--space", "HZ", "the sound-card modem's space tone (default 2295)",
         [rx](Options& o, const std::string& v, std::string&) { return parse_tone_hz(v, rx(o).space_hz); }},
        {"--afc", "on|off", "the modem follows a signal up to 50 Hz off its tones (default on)",
         [rx](Options& o, const std::string& v, std::string&) {
             if (v != "on" && v != "off") return false;
             rx(o).afc = v == "on";
             return true;
         }},
        {"--squelch", "DB|off", "contrast in dB of a character's tones that opens the modem's squelch (default 9)",
         [rx](Options& o, const std::string& v, std::string&) {
             modem::RxConfig& c = rx(o);
             if (v == "off") return c.squelch = false, true;
             if (!parse_number(v, 0, 60, c.squelch_db)) return false;
             c.squelch = true;
             return true;
         }},
    };
}

// --demo-snr DB: the practice partner heard through the sound-card modem.
template <class Options>
Opt<Options> demo_snr_row(void (*set)(Options&, double snr_db)) {
    return {"--demo-snr", "DB", "hear the practice partner through the sound-card modem at this SNR (3 kHz bandwidth)",
            [set](Options& o, const std::string& v, std::string&) {
                double d;
                if (!parse_number(v, -30, 60, d)) return false;
                set(o, d);
                return true;
            }};
}

}  // namespace cli
