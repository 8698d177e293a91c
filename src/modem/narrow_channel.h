// One receiver's channel out of a wide I/Q stream (NarrowChannel): a
// receiver on one sideband whose dial stands at an offset from the
// stream's centre.
// In: complex samples at the stream's rate, the dial's offset
// Out: real audio at kAudioRate, in which a signal at I/Q offset f sounds
//   at f - dial on the upper sideband, dial - f on the lower
// Called by: the host's SDR line (host/sdr_line.cpp), whose main receiver
//   hears the highlighted station through it, from its reading thread; the
//   terminal's options check the tones against kAudioRate
//   (tools/vesnokat/options.cpp)
//
// The mixing, the resampling and the channel filter are liquid-dsp's. The
// chain: the stream turned down to the passband's middle (an oscillator),
// resampled to kAudioRate (a multi-stage resampler that keeps aliases out),
// cut to the passband either side of the middle (a Kaiser-windowed
// low-pass), mirrored for the lower sideband, turned up again by the
// middle, and its real part taken: audio of kLowHz to kHighHz with nothing
// from the other side of the dial.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace modem {

class NarrowChannel {
public:
    static constexpr double kAudioRate = 12000;
    // The passband, as audio above the dial: what a receiver's SSB filter
    // of 4 kHz gives.
    static constexpr double kLowHz = 100, kHighHz = 3900;

    // rate: the I/Q stream's, at least 2 * kHighHz (8 kHz); lower: the
    // lower sideband.
    NarrowChannel(double rate, bool lower);
    ~NarrowChannel();
    NarrowChannel(const NarrowChannel&) = delete;
    NarrowChannel& operator=(const NarrowChannel&) = delete;

    // The dial's offset from the stream's centre, in Hz (either sign); it
    // moves between samples without a jump in phase.
    void set_dial(double offset_hz);
    double dial() const { return dial_; }

    // Samples in order; the channel's audio for them is appended to out.
    void push(const std::complex<float>* x, std::size_t n, std::vector<float>& out);
    // How far the audio lags the I/Q it comes from.
    double delay_s() const { return delay_s_; }
    double rate() const { return rate_; }

private:
    void tune();

    struct Parts;
    Parts* p_;
    double rate_;
    bool lower_;
    double dial_ = 0;
    double delay_s_ = 0;
    std::vector<std::complex<float>> mixed_, resampled_;
};

}  // namespace modem
