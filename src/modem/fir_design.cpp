// The windowed-sinc designs (see fir_design.h).
#include "modem/fir_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

// The ideal low-pass's impulse response at x samples from its middle, its
// half-amplitude point at fc cycles per sample.
double sinc(double x, double fc) {
    return x == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * x) / (std::numbers::pi * x);
}

// The zeroth-order modified Bessel function, for the Kaiser window.
double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The taps sinc times window, scaled to the sum 1; window(k) the window at tap k.
template <class Window>
std::vector<float> windowed_sinc(int taps, double fc, Window window) {
    std::vector<float> h(taps);
    double sum = 0;
    for (int k = 0; k < taps; ++k) {
        const double x = k - (taps - 1) / 2.0;
        const double s = sinc(x, fc), w = window(k);
        h[k] = static_cast<float>(s * w);
        sum += s * w;
    }
    for (float& v : h) v = static_cast<float>(v / sum);
    return h;
}

}  // namespace

double blackman(int k, int n) {
    const double a = 2 * std::numbers::pi * k / (n - 1), b = 4 * std::numbers::pi * k / (n - 1);
    return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(b);
}

std::vector<float> blackman_lowpass(int taps, double fc) {
    return windowed_sinc(taps, fc, [taps](int k) { return blackman(k, taps); });
}

std::vector<float> kaiser_lowpass(double cutoff_hz, double edge_hz, double rate, double stop_db) {
    // Kaiser's formulas for the window's shape and the length a transition needs.
    const double beta = 0.1102 * (stop_db - 8.7);
    const double dw = 2 * std::numbers::pi * std::max(edge_hz, 1.0) / rate;
    int taps = static_cast<int>(std::ceil((stop_db - 8) / (2.285 * dw))) + 1;
    taps |= 1;
    return windowed_sinc(taps, cutoff_hz / rate, [taps, beta](int k) {
        const double r = 2.0 * k / (taps - 1) - 1;
        return bessel_i0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(beta);
    });
}

std::vector<float> kaiser_lowpass_taps(int taps, double fc, double stop_db) {
    const double beta = 0.1102 * (stop_db - 8.7);
    return windowed_sinc(taps, fc, [taps, beta](int k) {
        const double r = 2.0 * k / (taps - 1) - 1;
        return bessel_i0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(beta);
    });
}

std::vector<double> blackman_hilbert(int half) {
    const int n = 2 * half + 1;
    std::vector<double> h(n, 0);
    for (int k = 0; k < n; ++k) {
        const int x = k - half;
        if (x % 2 != 0) h[k] = 2 / (std::numbers::pi * x) * blackman(k, n);
    }
    return h;
}

}  // namespace modem
