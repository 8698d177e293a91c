// The simulator's band map (SimBandMap, --band-map): the skimmer on the
// receiver's audio, on the simulator's one thread in virtual time.
// In: the --rx-wav or noisy line's receiver audio (as the receiver's
//   listener), the band map keys at their script times, the rig's dial,
//   the log
// Out: the band map as text, the keystrokes of a callsign take, the QSY
//   key's dial; each station marked from the log
// Called by: sim_main (tools/sim/run.cpp), which makes it and writes its
//   text, and the backend (tools/sim/backend.cpp), which presses its keys
//   and snaps it
//
// The terminal program does the same in a thread of its own
// (host/band_map.cpp).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "nearend/audio_receiver.h"
#include "nearend/band_map_choice.h"
#include "nearend/skim_text.h"

namespace sim {

class SimRig;  // rig_sim.h

class SimBandMap : public nearend::AudioListener {
public:
    // The band's stations key the shift of the operator's tones, in the
    // sense the rig's sideband gives, or either.
    explicit SimBandMap(double shift_hz) : shift_hz_(shift_hz) { choice_.running(); }
    void audio(const float* x, std::size_t n, double sample_rate) override;
    // The rig (--rig): when its dial moves, the skimmer starts afresh.
    void rig(const SimRig* r) { rig_ = r; }
    // The log's worked-before marks for each station (read again when it
    // changes, as after F11), on the rig's band where there is a rig.
    void log(nearend::WorkedLookup* l) { log_ = l; }
    void press(int sc, modem::TuningPoint* p, std::vector<unsigned char>& for_system, bool transmitting) {
        choice_.press(sc, p, open_, for_system, transmitting);
    }
    nearend::BandMapChoice::Qsy qsy(const nearend::RadioView& radio, const modem::TuningPoint* p, bool transmitting) const {
        return choice_.qsy(radio, p, transmitting);
    }
    std::string text(const modem::TuningPoint* p, const nearend::RadioView& radio = {}) const;

private:
    double shift_hz_;
    std::unique_ptr<nearend::SkimBand> band_;
    nearend::BandMapChoice choice_;
    bool open_ = false;
    const SimRig* rig_ = nullptr;
    nearend::WorkedLookup* log_ = nullptr;
    double band_dial_hz_ = 0;  // the dial the skimmer hears the band on, 0 unknown
    int band_sideband_ = 0;    // the rig's sideband the skimmer took the mark from, 0 none
    std::int64_t samples_ = 0, listed_ = 0;
};

}  // namespace sim
