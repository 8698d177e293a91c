// Each tone's strength, noise and scatter, learnt from the decided
// characters (tone_stats.h), each followed at its own pace.
// In: each decided frame with its soft values and noise
// Out: each tone's energy, noise and whether the signal fades within
// Called by: the demodulator (modem/demodulator.cpp)
#include "modem/tone_stats.h"

#include <algorithm>
#include <cmath>

namespace modem {

namespace {

constexpr double kFadeStep = 0.1;     // per element, the pace at which a tone's energy is followed
constexpr double kNoiseStep = 0.03;   // and its noise
constexpr double kConfident = 4.0;    // a tone this far over its noise shows the other's noise
constexpr double kNoiseClip = 4.0;    // a noise sample counts up to this many times the noise
constexpr double kScatterStep = 0.1;  // per character, the pace at which the scatter is followed
constexpr double kScatterLog = 1.1;   // ln 3: scatter three times a steady tone's is fading within characters

}  // namespace

void ToneStats::reset() { tone_[0] = tone_[1] = Tone{}; }

double ToneStats::noise(int t, bool signal, double blind) const {
    const double learnt = tone_[t].noise;
    if (signal) return learnt > 0 ? learnt : blind;
    return learnt > 0 ? std::min(learnt, blind) : blind;
}

bool ToneStats::scattered() const { return scatter_ > kScatterLog; }

void ToneStats::forget_strengths() { tone_[0].on = tone_[1].on = 0; }

void ToneStats::set_noise(const ToneNoise& noise) { tone_[0].noise = noise[0], tone_[1].noise = noise[1]; }

// Each tone's energy where it is keyed, followed from the decided elements,
// and, with learn_noise, its noise where the other tone is keyed plainly
// (the choice of those elements does not depend on this tone, so that its
// noise is not underrated).
void ToneStats::learn(const Frame& fr, const SoftValues& soft, const ToneNoise& noise, bool learn_noise) {
    const ElementTiming& timing = soft.timing();
    // How far the keyed elements of each tone scatter in energy, over what
    // a steady tone in its noise gives (2 A^2 N + N^2).
    double sum[2] = {0, 0}, sq[2] = {0, 0};
    int n[2] = {0, 0};
    for (int k = 0; k <= 6; ++k) {
        SoftValues::Amplitudes s;
        if (!soft.amplitudes(timing.element_end(fr.start, k), s)) continue;
        const int t = fr.bits[k] ? 0 : 1;
        const double e = t == 0 ? double(s.mark) * s.mark : double(s.space) * s.space;
        sum[t] += e, sq[t] += e * e, ++n[t];
    }
    double spread = 0, steady = 0;
    for (int t = 0; t < 2; ++t) {
        const double nz = noise[t];
        if (n[t] < 2 || !(nz > 0)) continue;
        const double m = sum[t] / n[t];
        spread += (sq[t] - n[t] * m * m) / (n[t] - 1);
        steady += nz * std::max(2 * m - nz, nz);
    }
    if (steady > 0 && spread > 0)
        scatter_ += kScatterStep * (std::clamp(std::log(spread / steady), -2.0, 4.0) - scatter_);
    for (int k = 0; k <= 6; ++k) {
        SoftValues::Amplitudes s;
        if (!soft.amplitudes(timing.element_end(fr.start, k), s)) continue;
        if (k == 6 && s.mark <= s.space) continue;
        const int t = fr.bits[k] ? 0 : 1;
        const double on = t == 0 ? double(s.mark) * s.mark : double(s.space) * s.space;
        const double off = t == 0 ? double(s.space) * s.space : double(s.mark) * s.mark;
        Tone& keyed = tone_[t];
        Tone& other = tone_[1 - t];
        keyed.on = keyed.on == 0 ? on : keyed.on + kFadeStep * (on - keyed.on);
        // Clipped, so that the elements of a character placed wrongly do
        // not raise it far.
        if (learn_noise && (keyed.noise == 0 || on >= kConfident * keyed.noise))
            other.noise = other.noise == 0 ? off
                                           : other.noise + kNoiseStep * (std::min(off, kNoiseClip * other.noise) - other.noise);
    }
}

}  // namespace modem
