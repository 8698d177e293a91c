// In: the levels the host line hears (from the line's own thread) and the program's keying and switches (from
// the system thread, through the host backend). Out: the save file, and the live log's lines for the terminal.
// Started by the terminal program's main before the line is made; the lines, the backend and the terminal call it.
//
// A thread of its own decodes the line and writes the save file, so that
// everything the line carries is heard whatever the program is doing (in a
// help window, a transmission, the log entry) and no disk or decoding work
// ever holds up the system thread: the system thread and the line only put
// events into queues that nothing else waits on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nearend/line_decoder.h"
#include "nearend/transcript.h"

namespace host {

// What the command line says of the save file.
struct SaveOptions {
    bool on = false;    // --save: on from the start
    std::string file;   // --save-file: the file's path; "" for the name the configuration gives
};

// Where a host line reports the levels it hears, on the steady clock. One
// line reports, from one thread at a time.
class Ear {
public:
    virtual ~Ear() = default;
    // The receive line changed at t (1: CTS on).
    virtual void level(std::int64_t t_us, int level) = 0;
    // No change not yet reported comes before t.
    virtual void known(std::int64_t t_us) = 0;
    // The line reports each change within lag_us and nothing between
    // changes: the levels count as known up to lag_us ago.
    virtual void live(std::int64_t lag_us) = 0;
};

// The ear of the hearing thread; nullptr when nothing listens (before
// Hearing::start, and in tests that run a line alone).
Ear* ear();

class Hearing {
public:
    // Starts the thread, and has the audio receivers made from now on report
    // to it. Call once, before the line is made. Registers the save file's
    // end with on_exit_cleanup: an ending by a signal writes the lines in
    // progress as the hearing last had them, and the closing line.
    static void start(const SaveOptions& options);
    // At the program's end: what is still in the queues is decoded, the lines
    // in progress are written and the save file is closed. Waits a short while
    // at most for a disk that does not answer.
    static void stop() noexcept;
    static bool running();

    // From the system thread, on the steady clock: every modem-control
    // write, and the switches the program decodes and keys with.
    static void keyed(std::int64_t t_us, int mcr, int skorost);
    static void switches(std::int64_t t_us, const nearend::LineSwitches& s);

    // The save file, with the configuration's save-file line (CP866). The
    // state; the first call with --save opens the file, as the name is known
    // from then on.
    static bool save_state(const char* save_fn);
    // Switches it on or off; the new state. A file that cannot be opened
    // leaves it off, with a message.
    static bool save_switch(const char* save_fn);

    // For the terminal's drawing thread.
    static std::uint64_t generation();  // moves on whenever anything below changes
    static std::vector<nearend::Transcript::Line> last_lines(std::size_t n);
    static std::string save_label();                     // the save file's name, or "" while it is off
    static std::string notice(std::int64_t now_us);      // the latest message while it is fresh, or ""
    // Every message of the run, for the normal screen after the terminal is back.
    static std::vector<std::string> messages();
    // A message of the host for the user, shown and kept as the save file's are.
    static void say(const std::string& text);
};

}  // namespace host
