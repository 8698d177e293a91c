// The band cut once into narrow channels (Channelizer): liquid-dsp's
// polyphase filter bank with a Kaiser prototype, its transform through
// FFTW.
// In: complex samples at the band's rate
// Out: every channel's complex samples at twice the channels' spacing,
//   each centred on its channel
// Called by: the skimmer (skimmer.cpp), which feeds it the whole band; its
//   detector (band_detector.h) reads the channels' spectra and each lane
//   its own channel's samples; bench/skim_neighbour and bench/fft_speed
//
// Channel c (c from -M/2 to M/2 - 1) is centred at c * spacing. Its
// prototype is flat out to 0.85 of the spacing either side and 70 dB down
// from 1.15 of it: at twice the spacing nothing folds onto what lies
// within 0.85 of it, so a signal anywhere in the band (at most half a
// spacing from its nearest channel's centre) is whole in that channel with
// 0.35 of a spacing left over either side for its sidebands and a
// neighbour's.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace modem {

class Channelizer {
public:
    // rate: the band's complex samples a second; the channels number the
    // even count that spaces them nearest spacing_hz.
    Channelizer(double rate, double spacing_hz = 1000);
    ~Channelizer();
    Channelizer(const Channelizer&) = delete;
    Channelizer& operator=(const Channelizer&) = delete;

    int channels() const { return m_; }
    double rate() const { return rate_; }
    double spacing_hz() const { return rate_ / m_; }
    // Each channel's samples a second.
    double channel_rate() const { return 2 * rate_ / m_; }
    double centre_hz(int c) const { return c * spacing_hz(); }
    // The channel a frequency is nearest the centre of.
    int channel_of(double hz) const;
    // How late a channel's sample comes after the band's sample it stands
    // for, in the band's samples (the prototype's middle).
    double delay_samples() const { return (taps_ - 1) / 2.0; }
    // The band time (in the band's samples) a channel sample stands for.
    double band_sample(std::int64_t out_index) const {
        return static_cast<double>((out_index + 1) * (m_ / 2) - 1) - delay_samples();
    }

    // Band samples in order; after each M / 2 of them, one row of every
    // channel's next sample: row[c mod M] for channel c. Returns the rows
    // completed, rows() * ... appended to `rows` (M values each).
    std::size_t push(const std::complex<float>* x, std::size_t n, std::vector<std::complex<float>>& rows);

private:
    double rate_;
    int m_ = 2;
    int taps_ = 0;
    void* q_ = nullptr;  // the liquid-dsp channelizer
    std::vector<std::complex<float>> in_;
    std::size_t have_ = 0;
};

}  // namespace modem
