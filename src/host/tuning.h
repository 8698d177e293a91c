// The tuning display's host side. In: the line the front end chose, the
// keyboard thread's PC bytes; out: the one tuning point that the line's
// receiver, the sound line's transmitter and the terminal's drawing thread
// share, and the window key's state. Nothing here waits on the system.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/line_options.h"
#include "modem/spectrum.h"

namespace host {

class Tuning {
public:
    // Before the line is made: a line that hears audio (audio, wav, demo
    // with --demo-snr) gets a tuning point, and its receiver is made on it.
    static void start_for(const std::string& line, const LineOptions& o);
    // nullptr on a line without audio.
    static modem::TuningPoint* point();
    // Takes the tuning keys out of the keyboard thread's bytes and acts on
    // them; the rest stay for the system. True if it took any.
    static bool take_keys(std::vector<unsigned char>& keys);
    // The window key's state: it opens the window over the screen, and
    // hides the display that stands in the rows below it.
    static bool toggled();
    // Moves whenever there is something new to draw.
    static std::uint64_t generation();
};

}  // namespace host
