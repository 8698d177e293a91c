// The designs through liquid-dsp (see fir_design.h).
// In: a cutoff and a length or a stop band
// Out: the taps
// Called by: front_end.cpp, channelizer.cpp, farend/hf_channel.cpp,
//   farend/dial_shift.cpp, bench/skim_neighbour.cpp
//
// Its windowed-sinc and Kaiser low-passes are scaled to unit gain at DC;
// its window serves the Hilbert transformer, and Kaiser's length for a
// transition sets kaiser_lowpass's length.
#include "modem/fir_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modem/liquid_dsp.h"

namespace modem {

namespace {

// Taps to unit gain at DC.
std::vector<float> unit_gain(std::vector<float> h) {
    double sum = 0;
    for (float v : h) sum += v;
    for (float& v : h) v = static_cast<float>(v / sum);
    return h;
}

}  // namespace

std::vector<float> windowed_lowpass(int taps, double fc) {
    std::vector<float> h(static_cast<std::size_t>(taps));
    liquid_firdes_windowf(LIQUID_WINDOW_BLACKMANHARRIS, static_cast<unsigned>(taps), static_cast<float>(fc), 0, h.data());
    return unit_gain(std::move(h));
}

std::vector<float> kaiser_lowpass_taps(int taps, double fc, double stop_db) {
    std::vector<float> h(static_cast<std::size_t>(taps));
    liquid_firdes_kaiser(static_cast<unsigned>(taps), static_cast<float>(fc), static_cast<float>(stop_db), 0, h.data());
    return unit_gain(std::move(h));
}

std::vector<float> kaiser_lowpass(double cutoff_hz, double edge_hz, double rate, double stop_db) {
    // Kaiser's length for the transition, odd so that the delay is whole.
    const double df = std::max(edge_hz, 1.0) / rate;
    int taps = static_cast<int>(estimate_req_filter_len(static_cast<float>(std::min(df, 0.49)), static_cast<float>(stop_db)));
    taps |= 1;
    return kaiser_lowpass_taps(taps, cutoff_hz / rate, stop_db);
}

std::vector<double> windowed_hilbert(int half) {
    const int n = 2 * half + 1;
    std::vector<double> h(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const int x = k - half;
        if (x % 2 != 0)
            h[static_cast<std::size_t>(k)] =
                2 / (std::numbers::pi * x) * liquid_blackmanharris(static_cast<unsigned>(k), static_cast<unsigned>(n));
    }
    return h;
}

}  // namespace modem
