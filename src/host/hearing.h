// The hearing (Hearing): a thread of its own that hears everything the line
// carries and the program keys, and keeps the save file and the live log.
// In: the levels the host line hears (from the line's own thread, through
//   the ear and the tap the line is given) and the program's keying and
//   switches (from the system thread, through the host backend)
// Out: the save file, and the live log's lines and the messages for the
//   terminal
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   makes it, hands its ear and tap to the line and the hearing itself to
//   the backend (host/host_backend.h) and the terminal; the drawing thread
//   and the live log's painter read it
//
// The thread decodes the line and writes the save file, so that
// everything the line carries is heard whatever the program is doing (in a
// help window, a transmission, the log entry) and no disk or decoding work
// ever holds up the system thread: the system thread and the line only put
// events into queues that nothing else waits on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/keying_listener.h"
#include "host/line_hooks.h"
#include "nearend/line_decoder.h"
#include "nearend/transcript.h"

namespace host {

// What the command line says of the save file.
struct SaveOptions {
    bool on = false;    // --save: on from the start
    std::string file;   // --save-file: the file's path; "" for the name the configuration gives
};

struct HearingState;  // hearing.cpp

class Hearing : public KeyingListener {
public:
    // Starts the thread. What the thread works on outlives this object: a
    // program that ends on an early error leaves the thread running into
    // the process's end, not into a destroyed state. Registers the save
    // file's end with on_exit_cleanup: an ending by a signal writes the
    // lines in progress as the hearing last had them, and the closing line.
    explicit Hearing(const SaveOptions& options);
    Hearing(const Hearing&) = delete;
    Hearing& operator=(const Hearing&) = delete;

    // For the line (LineHooks): the ear it reports its levels (and its
    // messages) to, and the tap for its audio receivers, whose times it
    // takes onto the steady clock.
    Ear* ear();
    nearend::AudioTap* tap();

    // At the program's end: what is still in the queues is decoded, the lines
    // in progress are written and the save file is closed. Waits a short while
    // at most for a disk that does not answer.
    void stop() noexcept;
    bool running() const;

    // From the system thread, on the steady clock: every modem-control
    // write, and the switches the program decodes and keys with.
    void keyed(std::int64_t t_us, int mcr, int skorost) override;
    void switches(std::int64_t t_us, const nearend::LineSwitches& s);

    // The save file, with the configuration's save-file line (CP866). The
    // state; the first call with --save opens the file, as the name is known
    // from then on.
    bool save_state(const char* save_fn);
    // Switches it on or off; the new state. A file that cannot be opened
    // leaves it off, with a message.
    bool save_switch(const char* save_fn);

    // For the terminal's drawing thread.
    std::uint64_t generation() const;  // moves on whenever anything below changes
    std::vector<nearend::Transcript::Line> last_lines(std::size_t n) const;
    std::string save_label() const;                 // the save file's name, or "" while it is off
    std::string notice(std::int64_t now_us) const;  // the latest message while it is fresh, or ""
    // Every message of the run, for the normal screen after the terminal is back.
    std::vector<std::string> messages() const;

    // Where on the air each direction is (the rig's dial with the tones),
    // for the direction lines of the save file and the live log; asked
    // from the hearing thread. Without it the lines give no frequency.
    void on_air(nearend::Transcript::OnAir where);

private:
    HearingState* s_;
};

}  // namespace host
