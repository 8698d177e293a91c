// The band map's host side. In: the audio of the line's receiver (through
// nearend::AudioListener, from the capture or file thread), the keyboard
// thread's PC bytes; out: the band map's picture for the drawing thread,
// the main receiver moved through the tuning point, and the keystrokes of
// a callsign take for the system's key queue. The skimmer runs in a thread
// of its own fed from a queue; nothing here waits on the system, and the
// thread that feeds the receiver only appends to that queue.
#pragma once
#include <cstdint>
#include <vector>

#include "nearend/band_map_view.h"

namespace host {

class BandMap {
public:
    // Before the line is made and after Tuning::start_for: a line with a
    // tuning point (one that hears audio) gets a band map, and its receiver
    // shows it its audio. The skimmer runs from the start with `from_start`
    // (--skim-band), otherwise from the band map's first opening on.
    static void start_for(bool from_start);
    // False on a line without audio.
    static bool available();
    // Takes the band map keys out of the keyboard thread's bytes and acts
    // on them; a callsign take leaves its keystrokes in the key's place.
    // True if it took any.
    static bool take_keys(std::vector<unsigned char>& keys);
    static bool open();
    // The program's modem-control writes: RTS on is the transmitter on.
    static void keyed(int mcr);
    static nearend::BandMapPicture picture();
    // Moves whenever there is something new to draw.
    static std::uint64_t generation();
};

}  // namespace host
