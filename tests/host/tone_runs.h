// The keying in audio as runs of one tone, for the tests and benchmarks
// that measure the sound lines' elements in what they put out.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tones {

// The recorded keying as runs of one tone. Continuous-phase FSK obeys
// x[n+1] + x[n-1] = 2 cos(w) x[n] at each sample of a steady tone w; the
// tone whose recurrence fits a sample names it, and the one sample where
// neither fits (the phase steps change there) is the switch. This places
// every change of tone to a sample, far inside the 0.1 ms asked of the
// keying.
struct ToneRun {
    int tone;               // 0 mark, 1 space
    std::int64_t from, to;  // samples [from, to)
};

inline std::vector<ToneRun> tone_runs(const std::vector<float>& x, double rate, double mark_hz, double space_hz,
                                  std::int64_t from = 0, std::int64_t to = -1) {
    const double cm = 2 * std::cos(2 * M_PI * mark_hz / rate), cs = 2 * std::cos(2 * M_PI * space_hz / rate);
    if (to < 0) to = static_cast<std::int64_t>(x.size());
    float peak = 0;
    for (std::int64_t n = from; n < to; ++n) peak = std::max(peak, std::fabs(x[n]));
    std::vector<ToneRun> runs;
    if (peak == 0) return runs;
    int cur = -1;
    std::int64_t last_sure = -1, run_from = -1;
    for (std::int64_t n = std::max<std::int64_t>(from, 1); n + 1 < to; ++n) {
        if (std::fabs(x[n]) < 0.2f * peak) continue;  // near a zero crossing the tones look alike
        const double rm = std::fabs(x[n + 1] + x[n - 1] - cm * x[n]);
        const double rs = std::fabs(x[n + 1] + x[n - 1] - cs * x[n]);
        const double sep = std::fabs(cm - cs) * std::fabs(x[n]);
        if (std::min(rm, rs) > 0.3 * sep) continue;  // neither fits: a switch, the ramp, noise
        const int tone = rm < rs ? 0 : 1;
        if (tone != cur) {
            if (cur < 0) {
                run_from = n;
            } else {
                // The switch is the sample between the two sure ones that
                // fits neither tone best (the later sure one if all fit).
                std::int64_t at = n;
                double worst = 0;
                for (std::int64_t k = last_sure + 1; k < n; ++k) {
                    const double m = std::min(std::fabs(x[k + 1] + x[k - 1] - cm * x[k]),
                                              std::fabs(x[k + 1] + x[k - 1] - cs * x[k]));
                    if (m > worst) worst = m, at = k;
                }
                runs.push_back({cur, run_from, at});
                run_from = at;
            }
            cur = tone;
        }
        last_sure = n;
    }
    if (cur >= 0) runs.push_back({cur, run_from, last_sure + 1});
    return runs;
}

// The first and last sample with any tone in it (above 1 % of the peak); -1, -1 if none.
inline std::pair<std::int64_t, std::int64_t> sounding(const std::vector<float>& x) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    std::int64_t a = -1, b = -1;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.01f * peak && peak > 0) {
            if (a < 0) a = static_cast<std::int64_t>(i);
            b = static_cast<std::int64_t>(i);
        }
    return {a, b};
}

}  // namespace tones
