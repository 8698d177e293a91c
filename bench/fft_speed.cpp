// The transforms side by side, and the filter bank's cost.
// In: nothing (build/fft_speed)
// Out: CPU time (CLOCK_PROCESS_CPUTIME_ID, not the wall clock) per call,
//   the best of five rounds, all measured in this one run, of: the
//   hand-written radix-2 transform the tuning spectrum used before it took
//   FFTW's (kept here as the yardstick), FFTW's real and complex
//   transforms (modem/fft) and liquid-dsp's own transform object, at the
//   tuning spectrum's lengths; the skimmer's detector frame as the direct
//   sums it used to make against the filter bank's channels transformed;
//   and the filter bank itself per second of a band
// Called by: the operator (bench/fft_speed.cmake)
#include <time.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

#include "modem/channelizer.h"
#include "modem/fft.h"
#include "modem/liquid_dsp.h"

namespace {

double cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The tuning spectrum's transform as it was: in place, decimation in time.
struct Radix2 {
    std::size_t n;
    std::vector<std::complex<float>> buf, twiddle;
    std::vector<std::size_t> rev;
    explicit Radix2(std::size_t size) : n(size), buf(size), twiddle(size / 2), rev(size) {
        for (std::size_t k = 0; k < n / 2; ++k)
            twiddle[k] = std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)));
        int bits = 0;
        while ((std::size_t{1} << bits) < n) ++bits;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t r = 0;
            for (int b = 0; b < bits; ++b)
                if (k >> b & 1) r |= std::size_t{1} << (bits - 1 - b);
            rev[k] = r;
        }
    }
    void run(const float* x) {
        for (std::size_t k = 0; k < n; ++k) buf[rev[k]] = {x[k], 0.0f};
        for (std::size_t len = 2; len <= n; len *= 2) {
            const std::size_t half = len / 2, step = n / len;
            for (std::size_t s = 0; s < n; s += len)
                for (std::size_t j = 0; j < half; ++j) {
                    std::complex<float> t = buf[s + j + half] * twiddle[j * step];
                    buf[s + j + half] = buf[s + j] - t;
                    buf[s + j] += t;
                }
        }
    }
};

template <class F>
double per_call_us(F&& f, int calls) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double t0 = cpu_s();
        for (int k = 0; k < calls; ++k) f();
        best = std::min(best, (cpu_s() - t0) / calls);
    }
    return best * 1e6;
}

volatile float sink;

}  // namespace

int main() {
    std::printf("fft_speed: CPU time per call (process CPU time, best of 5 rounds)\n\n");
    std::printf("  the tuning spectrum's transform, real input\n");
    std::printf("  length   radix-2 (hand-written)   FFTW real   FFTW complex   liquid-dsp fft\n");
    for (std::size_t n : {2048u, 8192u, 32768u}) {
        std::vector<float> x(n);
        for (std::size_t k = 0; k < n; ++k) x[k] = static_cast<float>(std::sin(0.1 * k) + 0.3 * std::cos(0.37 * k));
        Radix2 r2(n);
        modem::RealFft rf(n);
        modem::ComplexFft cf(n);
        std::vector<std::complex<float>> lin(n), lout(n);
        fftplan lq;
        {
            std::lock_guard<std::mutex> g(modem::planner_lock());
            lq = fft_create_plan(static_cast<unsigned>(n), reinterpret_cast<liquid_float_complex*>(lin.data()),
                                 reinterpret_cast<liquid_float_complex*>(lout.data()), LIQUID_FFT_FORWARD, 0);
        }
        const int calls = static_cast<int>(std::max<std::size_t>(20, 2000000 / n));
        const double t_r2 = per_call_us([&] { r2.run(x.data()); sink = r2.buf[1].real(); }, calls);
        const double t_rf = per_call_us([&] { std::copy(x.begin(), x.end(), rf.in()); rf.run(); sink = rf.out()[1].real(); }, calls);
        const double t_cf = per_call_us([&] {
            for (std::size_t k = 0; k < n; ++k) cf.in()[k] = {x[k], 0};
            cf.run();
            sink = cf.out()[1].real();
        }, calls);
        const double t_lq = per_call_us([&] {
            for (std::size_t k = 0; k < n; ++k) lin[k] = {x[k], 0};
            fft_execute(lq);
            sink = lout[1].real();
        }, calls);
        {
            std::lock_guard<std::mutex> g(modem::planner_lock());
            fft_destroy_plan(lq);
        }
        std::printf("  %6zu   %9.1f us %10s  %7.1f us   %9.1f us     %9.1f us   (radix-2 / FFTW real: %.1fx)\n", n, t_r2, "",
                    t_rf, t_cf, t_lq, t_r2 / t_rf);
    }

    // The detector's frame on the audio band: the direct sums it made at
    // 8 kHz (241 frequencies of 96 samples) against four bank channels'
    // 24 samples each transformed to 200 bins.
    {
        const int freqs = 241, w = 96;
        std::vector<std::complex<float>> table(freqs * w);
        for (int k = 0; k < freqs; ++k)
            for (int i = 0; i < w; ++i) table[k * w + i] = std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * (300 + 10 * k) * i / 8000.0));
        std::vector<float> buf(w, 0.5f);
        const double t_direct = per_call_us([&] {
            float acc = 0;
            for (int k = 0; k < freqs; ++k) {
                float re = 0, im = 0;
                for (int i = 0; i < w; ++i) re += buf[i] * table[k * w + i].real(), im += buf[i] * table[k * w + i].imag();
                acc += re * re + im * im;
            }
            sink = acc;
        }, 20000);
        modem::ComplexFft f(200);
        const double t_fft = per_call_us([&] {
            for (int c = 0; c < 4; ++c) {
                for (int i = 0; i < 24; ++i) f.in()[i] = {0.5f, 0.1f};
                f.run();
                sink = f.out()[3].real();
            }
        }, 20000);
        std::printf("\n  the skimmer's detector, one frame of the 300-2700 Hz band (10 Hz grid, 12 ms)\n");
        std::printf("  direct sums at 8 kHz (hand-written, before): %.1f us; four bank channels through FFTW (now): %.1f us (%.1fx)\n",
                    t_direct, t_fft, t_direct / t_fft);
    }

    // The filter bank: a second of each band.
    std::printf("\n  the filter bank (liquid-dsp firpfbchr, its transform FFTW's), a second of band\n");
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        modem::Channelizer bank(rate, 1000);
        std::vector<std::complex<float>> x(static_cast<std::size_t>(rate)), rows;
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = {static_cast<float>(std::sin(0.01 * k)), 0.1f};
        const double t = per_call_us([&] {
            rows.clear();
            bank.push(x.data(), x.size(), rows);
            sink = rows.empty() ? 0 : rows[0].real();
        }, 3);
        std::printf("  %3.0f kHz: %d channels, %.2f ms of CPU a second of band (%.2f %% of a core)\n", rate / 1000,
                    bank.channels(), t / 1000, t / 1e4);
    }
    return 0;
}
