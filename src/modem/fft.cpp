// The transforms through FFTW (see fft.h).
// In: a length, the samples
// Out: the plans and their transforms
// Called by: spectrum.cpp, band_detector.cpp, carrier_canceller.cpp,
//   farend/skim_stations.cpp, channelizer.cpp (the lock), bench/fft_speed
//
// FFTW_ESTIMATE: the plan is made at once and the same on every run, not
// timed on this machine.
#include "modem/fft.h"

#include <fftw3.h>

namespace modem {

std::mutex& planner_lock() {
    static std::mutex m;
    return m;
}

ComplexFft::ComplexFft(std::size_t n, bool inverse) : n_(n) {
    std::lock_guard<std::mutex> g(planner_lock());
    in_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(n));
    out_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(n));
    for (std::size_t k = 0; k < n; ++k) in_[k] = 0;
    plan_ = fftwf_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftwf_complex*>(in_),
                              reinterpret_cast<fftwf_complex*>(out_), inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                              FFTW_ESTIMATE);
}

ComplexFft::~ComplexFft() {
    std::lock_guard<std::mutex> g(planner_lock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

void ComplexFft::run() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

RealFft::RealFft(std::size_t n) : n_(n) {
    std::lock_guard<std::mutex> g(planner_lock());
    in_ = fftwf_alloc_real(n);
    out_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(n / 2 + 1));
    for (std::size_t k = 0; k < n; ++k) in_[k] = 0;
    plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in_, reinterpret_cast<fftwf_complex*>(out_), FFTW_ESTIMATE);
}

RealFft::~RealFft() {
    std::lock_guard<std::mutex> g(planner_lock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

void RealFft::run() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

}  // namespace modem
