// The band map's host side (BandMap): the skimmer on the line's band, its
// picture and its keys.
// In: the audio of the line's receiver (through its listener, from the
//   capture or file thread) or an SDR line's whole I/Q band (through its
//   I/Q listener, from the line's reader), the keyboard thread's PC bytes,
//   the program's keying (a KeyingListener, from the system thread); the
//   rig's dial and sideband
// Out: the band map's picture for the drawing thread, each list of
//   stations for the spot node (host/spot_node.h), the main receiver moved
//   through the tuning point, the rig's dial moved by the QSY key, and the
//   keystrokes of a callsign take for the system's key queue
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   makes it and gives its listener to the line (LineHooks) and this to the
//   backend and the terminal; the terminal's drawing thread
//   (host/draw_thread.cpp) and key routing (host/key_routing.cpp)
//
// The skimmer runs in a thread of its own fed from a queue; nothing here
// waits on the system, and the thread that feeds the receiver only appends
// to that queue.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/keying_listener.h"
#include "modem/spectrum.h"
#include "nearend/band_map_view.h"
#include "nearend/channel_dial.h"
#include "nearend/receiver_hooks.h"
#include "nearend/worked_before.h"

namespace host {

class Rig;       // rig.h
class SpotNode;  // spot_node.h

struct BandMapState;  // band_map.cpp

// What the band map's skimmer thread serves besides the picture; each may
// be none.
struct BandMapFeeds {
    SpotNode* spots = nullptr;             // --spots, --spot-to: every list of stations
    nearend::WorkedLookup* log = nullptr;  // the log's marks; the skimmer's thread asks it alone
    // The radio's frequencies without a rig or an I/Q band (--dial), asked
    // at every list and picture.
    std::function<nearend::RadioView()> radio;
};

class BandMap : public KeyingListener {
public:
    // A band map on the line's tuning point; nullptr (a line without
    // audio): none. The skimmer runs from the start with `from_start`
    // (--skim-band), otherwise from the band map's first opening on. What
    // the skimmer's thread works on outlives this object, as the thread
    // runs into the process's end.
    // With a rig (--rig) each station's frequency shows, and the QSY key
    // moves the rig's dial; `say` tells the operator why a QSY was refused.
    // On a line that hears I/Q (`channel` given) the skimmer hears the
    // line's whole band, each station's frequency is the band's centre
    // plus its offset, and the tune and QSY keys move the main receiver's
    // channel.
    // With a log each station shows whether it is in it; with the spot
    // node every list goes to it, with the stations' marks and the
    // frequencies of the rig, the I/Q band or feeds.radio.
    using Say = std::function<void(const std::string&)>;
    BandMap(modem::TuningPoint* point, bool from_start, Rig* rig = nullptr, Say say = {},
            nearend::ChannelDial* channel = nullptr, BandMapFeeds feeds = {});
    BandMap(const BandMap&) = delete;
    BandMap& operator=(const BandMap&) = delete;

    // For the line's receiver (LineHooks); nullptr without a band map, or
    // on a line that hears I/Q.
    nearend::AudioListener* listener();
    // For a line that hears I/Q (LineHooks::iq); nullptr on another.
    nearend::IqListener* iq_listener();
    // False on a line without audio.
    bool available() const;
    // Takes the band map keys out of the keyboard thread's bytes and acts
    // on them; a callsign take leaves its keystrokes in the key's place.
    // True if it took any.
    bool take_keys(std::vector<unsigned char>& keys);
    bool open() const;
    // The program's modem-control writes: RTS on is the transmitter on.
    void keyed(std::int64_t t_us, int mcr, int skorost) override;
    nearend::BandMapPicture picture() const;
    // Moves whenever there is something new to draw but the rig's answers.
    std::uint64_t generation() const;

private:
    void qsy();

    BandMapState* s_;
    modem::TuningPoint* const point_;
    Rig* const rig_;
    const Say say_;
    nearend::ChannelDial* const channel_;
};

}  // namespace host
