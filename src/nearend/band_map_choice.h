// The operator's side of the band map (BandMapChoice): the highlight among
// the stations the skimmer lists, and what the band map's keys do.
// In: the stations the skimmer lists last, the rig's dial moves and the
//   band map's keys
// Out: the highlight; the main receiver moved through the tuning point (or
//   on an I/Q line its channel's dial); the keystrokes that take a
//   callsign into the system's CALL field; the QSY key's dial; the picture
//   the band map view draws
// Called by: the host's band map (host/band_map.cpp) and the simulator's
//   (tools/sim/band_map_sim.h)
//
// Not thread-safe: the host holds its lock around it, the simulator runs
// it on its one thread.
#pragma once
#include <string>
#include <vector>

#include "nearend/skim_text.h"
#include "nearend/band_map_view.h"
#include "nearend/channel_dial.h"
#include "modem/spectrum.h"

namespace nearend {

class BandMapChoice {
public:
    // The skimmer's latest list (by offset) and the audio it has heard.
    void update(std::vector<SkimStation> stations, double heard_s);
    void running() { running_ = true; }
    // The rig's dial moved: every station is heard shift_hz higher in the
    // audio (lower for a negative shift), and the skimmer starts afresh on
    // it. The list goes until the new one comes; the highlight stays with
    // its station, at its new offset.
    void dial_moved(double shift_hz);
    // Audio lost before the skimmer so far, and the heard time of the last loss.
    void dropped(double total_s, double at_heard_s) { dropped_s_ = total_s, dropped_at_s_ = at_heard_s; }

    // Acts on a band map key (band_map_keys.h). The window key flips open;
    // the tune key moves the tuning point (if any) onto the highlighted
    // station; the take key appends to for_system the keys the system's
    // own field entry takes: F6, the callsign, Enter, so that its lookup
    // runs as it does for a callsign typed there. While the transmitter is
    // on the take does nothing: the keys would reach the transmission, not
    // the field entry.
    // On a line that hears I/Q (`channel` given) the stations' offsets are
    // from the band's centre, and the tune key moves the main receiver's
    // channel instead, so that the station sounds on the point's tones.
    void press(int sc, modem::TuningPoint* p, bool& open, std::vector<unsigned char>& for_system,
               bool transmitting = false, ChannelDial* channel = nullptr);

    // The QSY key (band_scan::Qsy): the dial that puts the highlighted
    // station on the point's configured tones (the host sets it and takes
    // the receiver back to those tones), or why there is none.
    struct Qsy {
        double dial_hz = 0;   // 0: refused
        std::string refused;  // the reason, for the operator
    };
    Qsy qsy(const RadioView& radio, const modem::TuningPoint* p, bool transmitting) const;
    // The QSY key on a line that hears I/Q: the main receiver's channel
    // moved so that the highlighted station sounds on the point's
    // configured tones (the host then takes the receiver back to them);
    // "" or why not.
    std::string qsy_channel(ChannelDial& channel, const modem::TuningPoint* p) const;

    // With `channel`, where the main receiver listens as an offset in the band.
    BandMapPicture picture(const modem::TuningPoint* p, const ChannelDial* channel = nullptr) const;

private:
    int index() const;  // the highlighted station's index, -1 for none

    std::vector<SkimStation> stations_;
    double heard_s_ = 0;
    double dropped_s_ = 0, dropped_at_s_ = 0;
    bool running_ = false;
    int channel_ = -1;  // the highlighted station's channel, kept while the list changes
    double offset_ = 0; // and its offset, for the nearest one when it has gone
    bool by_offset_ = false;  // the highlight is the station nearest offset_ (the dial moved)
};

}  // namespace nearend
