// The simulator's rig (SimRig, --rig): Hamlib's rig, Hamlib's dummy rig
// (model 1) in the tests, read on the simulator's one thread in virtual
// time.
// In: --rig, the dial and mode it starts on (--rig-dial, --rig-mode), the
//   virtual clock, the QSY key's dial
// Out: the rig's view for the band map, the tuning display, the transcript
//   and the log entry's band offer, and its messages on the standard error,
//   as the terminal program's rig thread (host/rig.cpp) says them on the
//   screen
// Called by: sim_main (tools/sim/run.cpp), which opens it; the backend
//   (tools/sim/backend.cpp), which polls it and tunes it; the band map
//   (tools/sim/band_map_sim.cpp) and the audio line
//   (tools/sim/audio_line.cpp), which read its view
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/rig_link.h"
#include "modem/spectrum.h"
#include "nearend/radio_frequency.h"

namespace sim {

class SimRig {
public:
    // The rig read every half virtual second, as the rig thread reads it.
    static constexpr std::int64_t kPollUs = 500000;

    // Opens the rig and sets what it is to start on (dial_hz 0 or mode ""
    // leave that as the rig has it). nullptr with a message when it cannot
    // be reached.
    static std::unique_ptr<SimRig> open(const host::RigSpec& spec, double dial_hz, const std::string& mode,
                                        modem::Tones tones, std::string& error);

    // The reads due up to virtual time t.
    void poll(std::int64_t t_us);
    // The QSY key: the dial set and read back at once.
    bool tune(double dial_hz, std::string& why);
    nearend::RadioView radio() const;
    modem::Tones tones() const { return tones_; }

private:
    SimRig(const host::RigSpec& spec, modem::Tones tones) : link_(spec), tones_(tones) {}
    void read();

    host::RigLink link_;
    modem::Tones tones_;
    nearend::RigView view_;
    std::int64_t next_ = 0;
    std::string mode_warned_;
    bool told_lost_ = false;
};

}  // namespace sim
