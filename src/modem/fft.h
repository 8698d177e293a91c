// Discrete Fourier transforms through FFTW (single precision): a plan for
// one length made once, then run on its own buffers as often as needed
// (ComplexFft, RealFft), and the planner's lock.
// In: a length, then the samples in the plan's in()
// Out: their transform (or its inverse) in out()
// Called by: the tuning spectrum (spectrum.cpp), the skimmer's detector
//   (band_detector.cpp), the receiver's carrier canceller
//   (carrier_canceller.cpp), the I/Q band of stations
//   (farend/skim_stations.cpp) and bench/fft_speed; the skimmer's filter
//   bank (channelizer.cpp) takes planner_lock()
//
// FFTW's planner is not thread-safe while its plans run anywhere: every
// plan here, and the skimmer's filter bank (which plans its own transform
// inside liquid-dsp), is made under planner_lock().
#pragma once
#include <complex>
#include <cstddef>
#include <mutex>

namespace modem {

// Held while a plan is made or destroyed, by whichever thread does it.
std::mutex& planner_lock();

// A transform of n complex samples, in() to out(): forward (e^-j), or
// inverse (e^+j, not scaled by 1 / n).
class ComplexFft {
public:
    explicit ComplexFft(std::size_t n, bool inverse = false);
    ~ComplexFft();
    ComplexFft(const ComplexFft&) = delete;
    ComplexFft& operator=(const ComplexFft&) = delete;
    std::size_t size() const { return n_; }
    std::complex<float>* in() { return in_; }
    const std::complex<float>* out() const { return out_; }
    void run();

private:
    std::size_t n_;
    std::complex<float>* in_;
    std::complex<float>* out_;
    void* plan_;
};

// A forward transform of n real samples (n even), in() to the n / 2 + 1
// bins of out().
class RealFft {
public:
    explicit RealFft(std::size_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    std::size_t size() const { return n_; }
    float* in() { return in_; }
    const std::complex<float>* out() const { return out_; }
    void run();

private:
    std::size_t n_;
    float* in_;
    std::complex<float>* out_;
    void* plan_;
};

}  // namespace modem
