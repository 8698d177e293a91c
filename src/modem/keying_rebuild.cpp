// The rebuild of a keyed station (see keying_rebuild.h).
// In: the keying, the tones, the channel's samples
// Out: the rebuilt station
// Called by: skimmer.cpp, bench/skim_neighbour.cpp
#include "modem/keying_rebuild.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modem {

namespace {
constexpr double kGainElements = 2.0;    // each tone's gain: from this many elements either side
constexpr double kActiveElements = 8.0;  // keying: a decided change no further away than this
constexpr double kOffsetLag = 0.4;       // the offset of the tones measured over this much of an element
constexpr int kFewest = 3;               // a tone's gain from fewer samples than this is not taken
}  // namespace

int rebuild_pad(double element) { return static_cast<int>(std::ceil(kGainElements * element)) + 1; }

void rebuild_keying(const std::vector<KeyingEdge>& edges, double element, double mark_cps, double space_cps,
                    const std::complex<float>* y, const RebuildSpan& span, std::complex<float>* out) {
    const int pad = span.pad;
    const std::int64_t first = span.from - pad, n = span.to - span.from + 2 * pad;
    if (n <= 0 || edges.empty()) return;
    // Each sample's level, whether the station was keying there (a
    // decided change near it), and the share of it the mark had (a sample
    // an edge crosses has both tones).
    std::vector<int> level(n);
    std::vector<float> mark_share(n);
    std::vector<char> keyed(n);
    const auto after = [&](double t) {
        return static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), t,
                                                         [](double x, const KeyingEdge& k) { return x < k.at; }) -
                                        edges.begin());
    };
    const double reach = kActiveElements * element;
    std::size_t e = after(static_cast<double>(first));
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(first + i);
        while (e < edges.size() && edges[e].at <= t) ++e;
        level[i] = e > 0 ? edges[e - 1].level : 1;
        const double prev = e > 0 ? edges[e - 1].at : -1e18;
        const double next = e < edges.size() ? edges[e].at : 1e18;
        keyed[i] = (t - prev <= reach || next - t <= reach) ? 1 : 0;
    }
    // The mark's share of each sample, from the edges crossing it.
    {
        std::size_t k = after(static_cast<double>(first) - 0.5);
        int l = k > 0 ? edges[k - 1].level : 1;
        for (std::int64_t i = 0; i < n; ++i) {
            const double a = static_cast<double>(first + i) - 0.5, b = a + 1;
            double at = a, mark = 0;
            while (k < edges.size() && edges[k].at < b) {
                mark += l * (std::max(edges[k].at, a) - at);
                at = std::max(edges[k].at, a);
                l = edges[k].level;
                ++k;
            }
            mark += l * (b - at);
            mark_share[i] = static_cast<float>(mark);
        }
    }
    // The tones rebuilt at unit gain, phase continuous: the phase at each
    // sample's middle, each tone's frequency for the part of the step it keys.
    auto build = [&](double mark, double space, std::vector<std::complex<float>>& ref) {
        ref.resize(n);
        double ph = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            ref[i] = std::polar(1.0f, static_cast<float>(ph));
            const float m = i + 1 < n ? 0.5f * (mark_share[i] + mark_share[i + 1]) : mark_share[i];
            ph += 2 * std::numbers::pi * (m * mark + (1 - m) * space);
            if (ph > 1e4) ph = std::fmod(ph, 2 * std::numbers::pi);
        }
    };
    std::vector<std::complex<float>> ref;
    build(mark_cps, space_cps, ref);
    // The tones' common offset from the frequencies given: the turn of the
    // samples against the rebuilt tones from one sample to one a little
    // later on the same tone, where no edge lies between.
    const int lag = std::max(1, static_cast<int>(std::lround(kOffsetLag * element)));
    std::complex<double> turn = 0;
    for (std::int64_t i = lag; i < n; ++i) {
        if (!keyed[i] || !keyed[i - lag] || level[i] != level[i - lag]) continue;
        if (mark_share[i] != mark_share[i - lag] || (mark_share[i] != 0 && mark_share[i] != 1)) continue;
        const std::complex<double> a = std::complex<double>(y[i]) * std::conj(std::complex<double>(ref[i]));
        const std::complex<double> b = std::complex<double>(y[i - lag]) * std::conj(std::complex<double>(ref[i - lag]));
        turn += a * std::conj(b);
    }
    if (std::abs(turn) > 0) {
        const double off = std::arg(turn) / (2 * std::numbers::pi * lag);
        build(mark_cps + off, space_cps + off, ref);
    }
    // Each tone's gain around each sample: the samples against the rebuilt
    // tone, summed over the samples of that tone within the window.
    std::vector<std::complex<double>> sum_m(n + 1, 0), sum_s(n + 1, 0);
    std::vector<double> cnt_m(n + 1, 0), cnt_s(n + 1, 0);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::complex<double> z = std::complex<double>(y[i]) * std::conj(std::complex<double>(ref[i]));
        const bool whole = mark_share[i] == 0 || mark_share[i] == 1;
        const bool m = keyed[i] && whole && mark_share[i] == 1, s = keyed[i] && whole && mark_share[i] == 0;
        sum_m[i + 1] = sum_m[i] + (m ? z : 0.0);
        sum_s[i + 1] = sum_s[i] + (s ? z : 0.0);
        cnt_m[i + 1] = cnt_m[i] + (m ? 1 : 0);
        cnt_s[i + 1] = cnt_s[i] + (s ? 1 : 0);
    }
    const int w = std::max(1, pad - 1);
    for (std::int64_t i = pad; i < n - pad; ++i) {
        if (!keyed[i]) continue;
        const std::int64_t a = i - w, b = i + w + 1;
        const double nm = cnt_m[b] - cnt_m[a], ns = cnt_s[b] - cnt_s[a];
        const std::complex<double> gm = nm >= kFewest ? (sum_m[b] - sum_m[a]) / nm : 0.0;
        const std::complex<double> gs = ns >= kFewest ? (sum_s[b] - sum_s[a]) / ns : 0.0;
        const double ms = mark_share[i];
        const std::complex<double> v = (ms * gm + (1 - ms) * gs) * std::complex<double>(ref[i]);
        out[i - pad] += std::complex<float>(v);
    }
}

}  // namespace modem
