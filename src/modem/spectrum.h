// The receive audio's spectrum for tuning (Spectrum), and the tuning point
// (TuningPoint) that joins it to one line's receiver, its keys and display.
// In: audio samples; the tones the operator asks for (nudge, jump, home)
// Out: ten frames a second (a fast average for the spectrum, each frame for
//   the waterfall, a slow average that finds the strongest tone pair of a
//   shift and tells how far the receiver's tones stand above the band's
//   noise); the picture the display shows; the tuned and transmit tones
// Called by: nearend/line_tuning.cpp, which makes the point for a line,
//   and host/tuning.h, which holds it; nearend/audio_receiver.cpp (it hands
//   the point the audio and takes the tones asked); nearend/tuning_keys.h
//   and nearend/band_map_choice.cpp (the keys); nearend/radio_frequency.cpp;
//   the host's drawing (host/draw_thread.cpp), sound line and band map; the
//   simulator's --tuning (tools/sim/backend.cpp); bench/tuning_display
//
// The thread that feeds the receiver feeds the point; the keys and the
// display reach it from their own threads, so every call of the point
// holds its lock only for a copy or a small sum.
#pragma once
#include <complex>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace modem {

class RealFft;

struct Tones {
    double mark = 2125, space = 2295;
    double shift() const { return space > mark ? space - mark : mark - space; }
};

// Not thread-safe.
class Spectrum {
public:
    static constexpr double kFramesPerSecond = 10;

    // The transform's length: the power of two that gives bins of at most
    // 6 Hz, so that a pair is placed within a few hertz.
    explicit Spectrum(double sample_rate);
    ~Spectrum();
    // Audio in order; true when a frame was completed.
    bool push(const float* x, std::size_t n);

    double bin_hz() const { return rate_ / static_cast<double>(n_); }
    std::size_t size() const { return n_; }
    std::int64_t frames() const { return frames_; }
    // Power per bin (linear): the last frame, the fast and the slow average.
    const std::vector<float>& last() const { return last_; }
    const std::vector<float>& fast() const { return fast_; }
    const std::vector<float>& slow() const { return slow_; }

    // The slow average's power at hz: the strongest of the nearest bins.
    double power_at(double hz) const;
    // The median of the slow average between lo and hi: the band's noise.
    double floor(double lo_hz, double hi_hz) const;
    // The pair of the given shift whose weaker tone is strongest between lo
    // and hi (its lower tone, refined between the bins), if that tone stands
    // min_db above the band's noise; false otherwise.
    bool strongest_pair(double shift_hz, double lo_hz, double hi_hz, double min_db, double& lower_hz) const;
    // Each of n columns from lo to hi: the strongest bin of spec, in dB.
    void columns(const std::vector<float>& spec, double lo_hz, double hi_hz, int n, std::vector<float>& out) const;

private:
    void frame();
    double refine(const std::vector<float>& p, std::size_t k) const;

    double rate_;
    std::size_t n_, hop_;
    std::vector<float> window_, ring_;
    std::size_t pos_ = 0, since_ = 0, filled_ = 0;
    std::unique_ptr<RealFft> fft_;
    std::vector<float> last_, fast_, slow_;
    std::int64_t frames_ = 0;
};

// What the display shows, taken whole under the point's lock.
struct TuningPicture {
    static constexpr int kColumns = 80;
    static constexpr int kWaterfall = 8;  // lines kept, newest first
    double lo_hz = 200, hi_hz = 3000;
    bool heard = false;                  // any audio yet
    std::vector<float> spectrum;         // kColumns, dB
    std::deque<std::vector<float>> waterfall;
    float floor_db = -100;               // the band's noise, dB
    Tones listening;                     // where the receiver listens now (after AFC)
    double afc_hz = 0;
    bool afc = true;
    Tones transmit;
    bool split = false;
    double contrast_db = 0;              // the receiver's weaker tone over the band's noise
    std::uint64_t generation = 0;
};

// Thread-safe; every call holds the lock only for a copy or a small sum.
class TuningPoint {
public:
    TuningPoint(Tones configured, bool split, bool afc);

    // The receiver's thread: its audio, at its rate.
    void audio(const float* x, std::size_t n, double sample_rate);
    // The pair asked for since generation `seen`: true with it, seen moved on.
    bool asked(std::uint64_t& seen, Tones& rx) const;
    // Where the receiver listens now: the pair and its AFC's offset.
    void listening(Tones rx, double afc_hz);

    // The keys. Each returns false when it changes nothing (a move off the
    // passband, no signal to jump to).
    bool nudge(double hz);
    bool jump();
    bool home();

    // The transmit tones: the tuned pair, or the configured one with split.
    Tones transmit() const;
    Tones tuned() const;
    // The pair the point started on (home() goes back to it).
    Tones configured() const { return configured_; }
    std::uint64_t tune_generation() const;

    TuningPicture picture() const;
    std::uint64_t generation() const;
    // The display's range: 200 Hz to 3000 Hz, further up as the tones need.
    double lo_hz() const { return lo_; }
    double hi_hz() const { return hi_; }

private:
    bool move_to(Tones t);  // holds lock_

    mutable std::mutex lock_;
    Tones configured_, tuned_;
    bool split_;
    double lo_, hi_;
    std::uint64_t asked_ = 0;  // the tuned pair's generation
    std::unique_ptr<Spectrum> spec_;
    double rate_ = 0;
    TuningPicture pic_;
};

}  // namespace modem
