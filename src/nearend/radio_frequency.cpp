// Radio frequencies from audio on the rig's dial (radio_frequency.h): the
// sideband of each mode, the frequencies the receiver listens and keys on,
// the kHz text, the warning of a mark sense the sideband turns round.
// In: a dial and mode, the tuning point, the configured tones
// Out: the frequencies, the sideband's sign, the texts
// Called by: the near side's views and spots, host/rig.cpp,
//   host/sdr_line.cpp, the terminal's main and the simulator
//   (radio_frequency.h has the list)
#include "nearend/radio_frequency.h"

#include <cmath>
#include <cstdio>

namespace nearend {

namespace {

bool one_of(const std::string& m, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (m == n) return true;
    return false;
}

std::string whole_hz(double hz) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", hz);
    return b;
}

}  // namespace

int sideband_sign(const std::string& mode) {
    if (one_of(mode, {"USB", "PKTUSB", "ECSSUSB", "SAH", "RTTYR", "IQ"})) return 1;
    if (one_of(mode, {"LSB", "PKTLSB", "ECSSLSB", "SAL", "RTTY"})) return -1;
    return 0;
}

bool dial_on_mark(const std::string& mode) { return mode == "RTTY" || mode == "RTTYR"; }

AirFrequency::AirFrequency(const Dial& d, double mark_hz) {
    if (!d.known()) return;
    sign_ = sideband_sign(d.mode);
    dial_ = d.hz;
    reference_ = dial_on_mark(d.mode) ? mark_hz : 0;
}

double listening_rf(const RadioView& r, const modem::TuningPoint* p, modem::Tones configured) {
    if (!r.air.known()) return 0;
    const modem::Tones t = p ? p->picture().listening : configured;
    return r.air.mark_rf(t.mark, t.space);
}

double keying_rf(const RadioView& r, const modem::TuningPoint* p, modem::Tones configured) {
    if (!r.air.known()) return 0;
    const modem::Tones t = p ? p->transmit() : configured;
    return r.air.mark_rf(t.mark, t.space);
}

std::string khz_text(double hz) {
    char b[32];
    // To the nearest 100 Hz, halves up, as a dial reads.
    std::snprintf(b, sizeof b, "%.1f", std::floor(hz / 100 + 0.5) / 10);
    return b;
}

std::string mark_sense_warning(const Dial& d, double mark_hz, double space_hz) {
    const int sign = sideband_sign(d.mode);
    if (!d.known() || sign == 0 || mark_hz == space_hz) return "";
    const bool upper = sign > 0;
    if ((mark_hz > space_hz) == upper) return "";
    return "rig on " + d.mode + ": amateur RTTY keys mark on the higher radio frequency, which " + d.mode +
           " hears as the " + (upper ? "upper" : "lower") + " audio tone, but --mark " + whole_hz(mark_hz) +
           " is " + (upper ? "below" : "above") + " --space " + whole_hz(space_hz) +
           ": swap them, or reverse the polarity with F4 (receive) and F5 (transmit)";
}

}  // namespace nearend
