// The simulator's rig (rig_sim.h): the link read when its time comes, the
// messages the rig thread would show written to the standard error.
// In: the virtual time, the QSY key's dial
// Out: the dial and mode read, the rig's view, the messages
// Called by: tools/sim/run.cpp, tools/sim/backend.cpp,
//   tools/sim/band_map_sim.cpp, tools/sim/audio_line.cpp
#include "sim/rig_sim.h"

#include <cstdio>

namespace sim {

std::unique_ptr<SimRig> SimRig::open(const host::RigSpec& spec, double dial_hz, const std::string& mode,
                                     modem::Tones tones, std::string& error) {
    std::unique_ptr<SimRig> r(new SimRig(spec, tones));
    if (!r->link_.valid()) {
        error = "--rig: Hamlib knows no rig model " + std::to_string(spec.model) + " (rigctl -l lists them)";
        return nullptr;
    }
    if (!r->link_.open(error)) return nullptr;
    if ((dial_hz > 0 && !r->link_.set_dial(dial_hz, error)) || (!mode.empty() && !r->link_.set_mode(mode, error)))
        return nullptr;
    r->view_.rig = true;
    r->read();
    return r;
}

void SimRig::read() {
    std::string why;
    nearend::Dial d;
    if (link_.read(d, why)) {
        if (told_lost_) std::fprintf(stderr, "vesnokat-sim: rig: answers again, %s kHz %s\n",
                                     nearend::khz_text(d.hz).c_str(), d.mode.c_str());
        told_lost_ = false;
        view_.answering = true;
        view_.dial = d;
        if (d.mode != mode_warned_) {
            mode_warned_ = d.mode;
            const std::string w = nearend::mark_sense_warning(d, tones_.mark, tones_.space);
            if (!w.empty()) std::fprintf(stderr, "vesnokat-sim: %s\n", w.c_str());
        }
    } else {
        if (!told_lost_) std::fprintf(stderr, "vesnokat-sim: rig: no answer: %s\n", why.c_str());
        told_lost_ = true;
        view_.answering = false;
    }
}

void SimRig::poll(std::int64_t t_us) {
    if (t_us < next_) return;
    read();
    next_ = t_us + kPollUs;
}

bool SimRig::tune(double dial_hz, std::string& why) {
    if (!view_.answering) return why = "rig: no answer: the dial stays where it is", false;
    if (!link_.set_dial(dial_hz, why)) return false;
    read();
    return true;
}

nearend::RadioView SimRig::radio() const {
    nearend::RadioView r;
    r.rig = view_;
    if (view_.answering) r.air = nearend::AirFrequency(view_.dial, tones_.mark);
    return r;
}

}  // namespace sim
