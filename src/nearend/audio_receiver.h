// In: received audio, samples pushed in order or a whole file played from a
// start time with silence after it. Out: the demodulator's CTS level at a
// time, and each decided change to the tap. Used by the noisy line, the
// sim's --rx-wav line and the sound lines; the host's hearing sets the tap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "farend/line_model.h"
#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/spectrum.h"

namespace nearend {

// Where a receiver reports what its demodulator decides, as it is fed, in
// the receiver's own times: each time, first its present (the time the
// audio given so far reaches), then the level changes decided, then the
// time before which no other change can come. Called from the thread that
// feeds the receiver.
class AudioTap {
public:
    virtual ~AudioTap() = default;
    virtual void present(std::int64_t now_us) = 0;
    virtual void decided(std::int64_t t_us, int level) = 0;
    virtual void settled(std::int64_t t_us) = 0;
};

// Where a receiver shows the audio it is given, as it is given (the band
// map's skimmer): called from the thread that feeds the receiver, which it
// must never make wait.
class AudioListener {
public:
    virtual ~AudioListener() = default;
    virtual void audio(const float* x, std::size_t n, double sample_rate) = 0;
};

// The receiver's times are the caller's: the audio's first sample is at
// at_us, and the level at t is what the audio said at t - kLatencyUs.
// Not thread-safe; a caller that feeds from one thread and reads from
// another holds its own lock around both.
class AudioReceiver : public farend::AudioEar {
public:
    static constexpr std::int64_t kLatencyUs = modem::Demodulator::kLatencyUs;
    // A played file's silence after its end that never stops.
    static constexpr int kEndless = -1;

    explicit AudioReceiver(const modem::RxConfig& c, std::int64_t at_us = 0);

    // The tap that every receiver made after this call reports to (nullptr:
    // none). A receiver keeps the tap it was made with.
    static void tap_new_receivers(AudioTap* tap);
    // Receivers made while one of these lives report to no tap (a line
    // model that reports what it hears itself).
    struct Untapped {
        Untapped();
        ~Untapped();
        AudioTap* saved;
    };

    // The tuning point that every receiver made after this call shows its
    // audio to and takes its tones from (nullptr: none), as with the tap.
    static void tune_new_receivers(modem::TuningPoint* t);
    // The listener that every receiver made after this call shows its
    // audio to (nullptr: none), as with the tap.
    static void listen_new_receivers(AudioListener* l);

    // Audio samples in order, one channel at the configured rate.
    void push(const float* x, std::size_t n) override;

    // The audio is this file (at the configured rate), then silence. After
    // quiet_s seconds of silence with every change taken the receiver stops
    // (kEndless: it never does).
    void play(modem::Audio file, int quiet_s);
    // Gives the demodulator the played file up to time t (silence after its end).
    void play_until(std::int64_t t_us);
    // The file and its silence are done: the level holds for good.
    bool stopped() const { return stopped_; }

    // The level at t: 1 mark (CTS on), 0 space. Calls come with t never decreasing.
    int cts(std::int64_t t_us) override;
    // The earliest time after t at which the level may change, as far as the
    // audio given so far tells; kNever once stopped.
    std::int64_t next_change(std::int64_t t_us) override;
    // The program's element half-length changed: the filters are matched anew.
    void set_skorost(int skorost) override { demod_.set_skorost(skorost); }

private:
    void report(std::size_t from, std::int64_t now_us);
    void demodulate(const float* x, std::size_t n);

    modem::Demodulator demod_;
    AudioTap* tap_;
    modem::TuningPoint* tuning_;
    AudioListener* listener_;
    std::uint64_t tuned_ = 0;  // the tuning point's request last applied
    double rate_;
    std::int64_t at_;
    int level_ = 1;
    // The played file.
    modem::Audio file_;
    int quiet_s_ = kEndless;
    std::int64_t fed_ = 0;  // samples of it given so far
    bool stopped_ = false;
    std::vector<float> silence_;
};

}  // namespace nearend
