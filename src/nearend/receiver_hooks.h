// Who hears what an audio receiver hears, given to the receiver when it is
// made: the tap (AudioTap), the tuning point, the listeners (AudioListener,
// IqListener), in one ReceiverHooks value.
// In: the parts that watch a line (the host's hearing, the tuning display,
//   the band map)
// Out: one ReceiverHooks value
// Called by: the front end (tools/vesnokat/main.cpp, tools/sim/), which
//   fills it and hands it through the line's options (host/line_hooks.h) to
//   every line, and each line to the receivers it makes; the receiver
//   (nearend/audio_receiver.h) calls the hooks from the thread that feeds
//   it; the hearing (host/hearing.cpp) and the band maps (host/band_map.h,
//   tools/sim/band_map_sim.h) implement them
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>

namespace modem {
class TuningPoint;
}

namespace nearend {

// Where a receiver reports what its demodulator decides, as it is fed, in
// the receiver's own times: each time, first its present (the time the
// audio given so far reaches), then the level changes decided, then the
// time before which no other change can come.
class AudioTap {
public:
    virtual ~AudioTap() = default;
    virtual void present(std::int64_t now_us) = 0;
    virtual void decided(std::int64_t t_us, int level) = 0;
    virtual void settled(std::int64_t t_us) = 0;
};

// Where a receiver shows the audio it is given, as it is given (the band
// map's skimmer), which it must never make wait.
class AudioListener {
public:
    virtual ~AudioListener() = default;
    virtual void audio(const float* x, std::size_t n, double sample_rate) = 0;
};

// Where a line shows a wide I/Q stream as it comes (an SDR's band, to the
// band map's skimmer): complex samples around the band's centre, which it
// must never make wait.
class IqListener {
public:
    virtual ~IqListener() = default;
    virtual void iq(const std::complex<float>* x, std::size_t n, double sample_rate) = 0;
};

// Each may be nullptr: nobody there. A line that reports what it hears
// itself (the demo line) gives its receiver no tap.
struct ReceiverHooks {
    AudioTap* tap = nullptr;               // the hearing: the decided changes
    modem::TuningPoint* tuning = nullptr;  // the tuning display: the audio shown, the operator's tones taken
    AudioListener* listener = nullptr;     // the band map: the audio as it comes
};

}  // namespace nearend
