// The real terminal (Terminal): the 80x25 cell grid drawn with ncursesw,
// the host's panels around or over it, and the keyboard read from it.
// In: the cell grid, the panels (TerminalPanels: the live log, the tuning
//   display, the band map, the rig's dial), the terminal's bytes
// Out: the frames on the terminal, the PC key bytes in a queue, the bell,
//   the type-ahead of keyboard transmission
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   starts it with its panels; the host backend (host/host_backend.cpp),
//   which reads its keys, rings its bell, hands it the keying and stops it
//
// The parts behind it: terminal_parts.h (the drawing side) and
// key_routing.h (the keyboard).
//
// A drawing thread owns ncurses: it copies the cell grid under the grid's
// lock when it has changed, at most every kFrameUs, and lets ncurses send
// the changed cells. A keyboard thread reads the terminal's bytes and turns
// them into PC keyboard bytes, so keys flow while a slow terminal holds up
// the drawing. The system thread only updates the grid and takes keys from
// a queue: a slow or paused terminal holds up no delay of the system.
#pragma once
#include <cstdint>
#include <string>

namespace nearend {
class ChannelDial;
}

namespace host {

class Hearing;
class Tuning;
class BandMap;
class Rig;

// What the terminal shows beside the grid, and whose keys it takes out of
// the keyboard's bytes before the system sees them. Each outlives the
// terminal.
struct TerminalPanels {
    Hearing& hearing;     // the live log
    Tuning& tuning;       // the tuning display and its keys
    BandMap& band_map;    // the band map and its keys
    Rig* rig = nullptr;   // the rig's dial in both panels' headers (--rig)
    // On a line that hears I/Q: the main receiver's channel, whose dial
    // the tuning display's header shows.
    const nearend::ChannelDial* channel = nullptr;
};

class Terminal {
public:
    static constexpr std::int64_t kFrameUs = 30000;

    // Takes over the terminal on the standard input and output (raw mode,
    // the alternate screen, colours) and starts the helper thread. Registers
    // the terminal's restore with on_exit_cleanup. False with a message if
    // there is no usable terminal.
    static bool start(const TerminalPanels& panels, std::string& error);
    // Ends the helper thread and gives the terminal back as it was. Waits at
    // most a short while for a helper stuck on a blocked terminal; the
    // restore cleanup covers that case.
    static void stop() noexcept;

    // The keyboard buffer: PC bytes (an extended key is 0 then its scan code).
    static bool key_waiting();
    static int take_key();  // waits for a key
    // Waits until a key is waiting or timeout_us has passed.
    static void wait_key(std::int64_t timeout_us);
    // Type-ahead in keyboard transmission (Alt-F8): on or off (off at the
    // start), and every modem-control write the system makes, by which the
    // buffer knows when keyboard transmission begins and ends.
    static void type_ahead(bool on);
    static void keyed(int mcr);

    // Rings the terminal's bell at its next frame.
    static void bell();
};

}  // namespace host
