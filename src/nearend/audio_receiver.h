// The one receive path from audio to the CTS level (AudioReceiver): the
// demodulator behind farend::AudioEar, with the hooks it is made with.
// In: received audio, samples pushed in order or a whole file played from a
//   start time with silence after it (through a Path, such as a dial
//   shift); the hooks (receiver_hooks.h), and through them the tones the
//   operator asks at the tuning point
// Out: the demodulator's CTS level at a time; each decided change to the
//   tap; the audio to the tuning point and the listener
// Called by: the noisy line's makers (host/demo_line.cpp,
//   tools/sim/farend.cpp), the simulator's --rx-wav line
//   (tools/sim/audio_line.cpp) and the host's sound lines
//   (host/sound_line.h), each with the hooks its maker gave it
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "farend/line_model.h"
#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/spectrum.h"
#include "nearend/receiver_hooks.h"

namespace nearend {

// The receiver's times are the caller's: the audio's first sample is at
// at_us, and the level at t is what the audio said at t - kLatencyUs.
// Not thread-safe; a caller that feeds from one thread and reads from
// another holds its own lock around both.
class AudioReceiver : public farend::AudioEar {
public:
    static constexpr std::int64_t kLatencyUs = modem::Demodulator::kLatencyUs;
    // A played file's silence after its end that never stops.
    static constexpr int kEndless = -1;

    // The hooks' parts are the maker's and outlive the receiver.
    explicit AudioReceiver(const modem::RxConfig& c, const ReceiverHooks& hooks = {}, std::int64_t at_us = 0);

    // Audio samples in order, one channel at the configured rate.
    void push(const float* x, std::size_t n) override;

    // The audio is this file (at the configured rate), then silence. After
    // quiet_s seconds of silence with every change taken the receiver stops
    // (kEndless: it never does).
    void play(modem::Audio file, int quiet_s);
    // Gives the demodulator the played file up to time t (silence after its end).
    void play_until(std::int64_t t_us);
    // What stands between the played file and the receiver (a recording
    // heard on another dial, farend/dial_shift.h): each block of the file
    // passes it, in place, before the receiver and its hooks hear it.
    using Path = std::function<void(float* x, std::size_t n)>;
    void play_through(Path path) { path_ = std::move(path); }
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
    const ReceiverHooks hooks_;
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
    Path path_;
    std::vector<float> passed_;
};

}  // namespace nearend
