// A far end of the modem line, as a backend sees it (LineModel), and what
// hears a line's audio for it (AudioEar).
// In: the modem-control writes and speed changes the program makes; for an
//   ear, the line's audio
// Out: the CTS level the far end drives, on the backend's time base
//   (virtual in the simulator, the steady clock on the host)
// Called by: tools/sim/backend.cpp and host/demo_line.cpp, which drive one;
//   implemented by far_teleprinter.h (LevelLine), partner.h, noisy_line.h and
//   tools/sim/audio_line.cpp; nearend/audio_receiver.h's AudioReceiver is
//   the one AudioEar
//
// Played waveforms, scripted far stations and the demo partner are line
// models; a real serial port or sound card is not, it is reached directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>

namespace farend {

class LineModel {
public:
    virtual ~LineModel() = default;
    // CTS at time t: 1 on, 0 off. Calls come with t never decreasing.
    virtual int cts(std::int64_t t_us) = 0;
    // The earliest time after t at which cts may change; a bound, not a
    // promise. The simulator skips idle stretches up to it.
    virtual std::int64_t next_change(std::int64_t t_us) { return t_us + 1000; }
    // Every write of the modem-control register (bit 0 DTR, bit 1 RTS),
    // with the element half-length the program used at that moment.
    virtual void mcr(std::int64_t t_us, int value, int skorost) {}
    // The program's element half-length changed (start-up, F2, F3).
    virtual void speed(std::int64_t t_us, int skorost) {}
};

// What hears a line's audio and answers with the CTS level it decides:
// audio in, in order, levels out on the same time base. The near side's
// audio receiver is one; the maker of a line heard through the air gives
// it, so the far side never builds a receiver of its own.
class AudioEar {
public:
    virtual ~AudioEar() = default;
    virtual void push(const float* x, std::size_t n) = 0;
    virtual int cts(std::int64_t t_us) = 0;
    virtual std::int64_t next_change(std::int64_t t_us) = 0;
    // The program's element half-length changed: the filters are matched anew.
    virtual void set_skorost(int skorost) = 0;
};

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace farend
