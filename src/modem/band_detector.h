// The skimmer's detector of keyed tone pairs (BandDetector).
// In: the filter bank's rows (channelizer.h)
// Out: the energy at every grid frequency of the band in short frames
//   (about one 75 Bd element), each frequency's mean and each pair one
//   shift apart's mean product, and the band's noise near each frequency
// Called by: the skimmer (skimmer.cpp), which opens its channels where a
//   pair stands out
//
// How far a pair's two tones go against each other (an FSK signal keys one
// while the other is quiet; noise, carriers and two unrelated stations do
// not) is the metric the main receiver's AFC tunes by. Each channel of the
// bank gives the grid around its centre: a frame of its samples, windowed
// and transformed (FFTW) with zeros to a hundredth of the spacing a bin,
// of which the middle hundred bins (half a spacing either side) are its
// part of the grid.
#pragma once
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "modem/channelizer.h"
#include "modem/fft.h"

namespace modem {

class BandDetector {
public:
    // Tones looked at from low_hz to high_hz of the bank's band.
    BandDetector(const Channelizer& bank, double low_hz, double high_hz, double shift_hz, double moments_s);

    // One row of the bank (every channel's next sample).
    void take(const std::complex<float>* row);

    std::size_t size() const { return freq_.size(); }
    double freq(std::size_t k) const { return freq_[k]; }
    double step_hz() const { return step_; }
    int shift_steps() const { return shift_steps_; }
    // The grid frequency nearest hz, clamped to the grid.
    long index_of(double hz) const;
    double mean(std::size_t k) const { return mean_[k]; }
    // How far the pair (k, k + shift) goes against each other, as an energy.
    double against(std::size_t k) const {
        if (k + shift_steps_ >= freq_.size()) return 0;
        return std::sqrt(std::max(0.0, mean_[k] * mean_[k + shift_steps_] - prod_[k]));
    }
    // The band's noise in one frequency near hz: a low percentile of the
    // means within 3 kHz, below the signals however many there are. Made
    // anew by update_noise().
    double noise_at(double hz) const;
    void update_noise();
    // The lowest of the noises: 0 before any frame.
    double lowest_noise() const;

private:
    struct Part {  // one channel of the bank and its stretch of the grid
        int channel;
        std::size_t first, count;  // its grid frequencies
        int first_bin;             // the transform's bin of the first
        std::vector<std::complex<float>> ring;  // its last `window` samples
        double noise = 0;
    };
    void frame();

    const Channelizer& bank_;
    double step_ = 10;
    int shift_steps_ = 17;
    int window_ = 24, hop_ = 12;
    std::size_t pos_ = 0;
    std::int64_t seen_ = 0;
    double alpha_ = 0;
    std::vector<float> taper_;
    std::vector<double> freq_, mean_, prod_, e_;
    std::vector<Part> parts_;
    std::unique_ptr<ComplexFft> fft_;
};

}  // namespace modem
