// The HF path from a far station to the receiver: the Watterson paths'
// fading, noise, impulse noise, other stations and a carrier.
// In: the wanted station's clean audio and an HfChannelConfig
// Out: what a receiver tuned to it hears, delay_samples() later
// Called by: farend/skim_stations.cpp, bench/modem_cer.cpp,
//   bench/skim_band.cpp (its ChannelRandom), the modem's and skimmer's tests
//
// The wanted signal is mixed down to its centre, decimated to about 4 kHz,
// passed through the paths of the Watterson model (each its own Rayleigh
// tap with a Gaussian Doppler spectrum, the second delayed), and mixed back
// up; what the band adds is then added at the full rate. Every level is
// relative to the wanted signal's power, and every random part has its own
// seeded stream, so that switching one part on leaves the others as they
// were.
#pragma once
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace farend {

// A small, fully specified random source (splitmix64 and Box-Muller), so
// that a seed gives the same channel with every compiler and library.
class ChannelRandom {
public:
    explicit ChannelRandom(std::uint64_t seed) : s_(seed) {}
    std::uint64_t bits();
    double uniform();   // [0, 1)
    double gauss();     // zero mean, unit variance

private:
    std::uint64_t s_;
    bool have_ = false;
    double spare_ = 0;
};

// A Rayleigh-fading tap: a complex Gaussian process of unit mean power whose
// spectrum is a Gaussian of the given spread, in the HF models' sense: twice
// the spectrum's standard deviation. Zero spread gives the steady gain 1.
class FadingTap {
public:
    FadingTap(double spread_hz, double rate, std::uint64_t seed);
    std::complex<double> next();  // the tap at the next sample of `rate`

private:
    std::complex<double> filtered();
    ChannelRandom rng_;
    bool steady_;
    std::vector<double> h_;                    // Gaussian filter, sum of squares 1
    std::vector<std::complex<double>> ring_;   // white input
    std::size_t pos_ = 0;
    double step_ = 1, frac_ = 0;               // tap samples per output sample
    std::complex<double> a_, b_;               // the tap samples either side
};

// The CCIR / ITU-R F.1487 channels: differential delay and frequency spread.
struct Watterson {
    const char* name;
    double delay_ms;
    double spread_hz;
};
inline constexpr Watterson kGood{"good", 0.5, 0.1};
inline constexpr Watterson kModerate{"moderate", 1.0, 0.5};
inline constexpr Watterson kPoor{"poor", 2.0, 1.0};
inline constexpr Watterson kFlutter{"flutter", 0.5, 10.0};

// Another RTTY station on the band, keying random characters without a pause.
struct Station {
    double centre_hz;       // middle of its two tones
    double level_db;        // its power over the wanted signal's
    double shift_hz = 170;  // its mark is the upper tone
    double baud = 45.45;
};

struct HfChannelConfig {
    double sample_rate = 48000;
    double centre_hz = 1500;   // middle of the wanted signal's tones
    double signal_power = 0;   // mean square of the wanted signal while it is keyed (must be > 0)
    double snr_db = 200;       // white Gaussian noise: signal power over noise power in 3000 Hz
    // Watterson: `paths` of equal mean power (0: the signal as it is; 1: one
    // Rayleigh path, flat fading; 2: the second delay_ms after the first),
    // their sum of unit mean power.
    int paths = 0;
    double delay_ms = 0;
    double spread_hz = 0;
    // Selective fading: the half of the band above the centre (side +1) or
    // below it (-1) fades on its own as well, Rayleigh with this spread.
    int selective_side = 0;
    double selective_spread_hz = 0;
    // Impulse noise: bursts of white noise at random times (Poisson, so many
    // a second), each impulse_ms long under a half-sine envelope, their RMS at
    // the peak impulse_db over the signal's.
    double impulse_per_s = 0;
    double impulse_ms = 3;
    double impulse_db = 20;
    std::vector<Station> stations;
    double carrier_hz = 0;  // a steady carrier here (0: none), carrier_db over the signal
    double carrier_db = 0;
    std::uint64_t seed = 1;

    void set(const Watterson& w) { paths = 2, delay_ms = w.delay_ms, spread_hz = w.spread_hz; }
};

class HfChannel {
public:
    explicit HfChannel(const HfChannelConfig& c);
    ~HfChannel();
    // The wanted station's audio in, the band's audio out, as many samples.
    // The wanted signal comes out delay_samples() later than it went in.
    void process(const float* in, float* out, std::size_t n);
    std::vector<float> process(const std::vector<float>& in);
    int delay_samples() const;

    const HfChannelConfig& config() const { return c_; }

private:
    struct Band;  // what the band adds at the full rate
    std::complex<double> faded(std::complex<double> x);

    HfChannelConfig c_;
    int m_ = 1;  // decimation factor
    double fs2_ = 4000;
    std::vector<float> lp_;  // decimation and interpolation low-pass
    std::vector<std::complex<double>> in_ring_, low_ring_;
    std::size_t in_pos_ = 0, low_pos_ = 0;
    std::int64_t n_ = 0;     // input samples
    std::complex<double> mix_rot_, mix_ph_{1, 0};
    std::complex<double> up_rot_, up_ph_{1, 0};
    // The paths at the low rate.
    std::vector<FadingTap> taps_;
    std::vector<std::complex<double>> delay_line_;
    std::size_t dpos_ = 0;
    int delay_low_ = 0;
    // Selective fading: the split of the band at the centre.
    std::unique_ptr<FadingTap> sel_tap_;
    std::vector<double> hilbert_;
    std::vector<std::complex<double>> sel_ring_;
    std::size_t sel_pos_ = 0;
    std::unique_ptr<Band> band_;
};

}  // namespace farend
