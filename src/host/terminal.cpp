// The terminal's door (terminal.h): the tty taken and given back, the
// drawing and keyboard threads started with the panels and ended.
// In: Terminal's calls from the terminal program's main (start with the
//   panels, type-ahead, stop) and the host backend (keys, keying, bell,
//   stop)
// Out: the tty taken and given back, the threads started and ended, the
//   calls handed to the parts behind it
// Called by: tools/vesnokat/main.cpp, host/host_backend.cpp
//
// The parts behind it: terminal_parts.h (the tty, palette, layout,
// painters, drawing thread) and key_routing.h (the keyboard thread and key
// queue).
#include "host/terminal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "host/fatal.h"
#include "host/key_routing.h"
#include "host/terminal_parts.h"
#include "host/timing.h"

namespace host {

namespace {

std::thread drawing, keyboard;
std::atomic<bool> stopping{false};
std::atomic<bool> drawing_done{false};

}  // namespace

bool Terminal::start(const TerminalPanels& panels, std::string& error) {
    if (!term::take_tty(error)) return false;
    if (!term::open_draw_wake() || !term::open_key_wake()) {
        term::drop_tty();
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    term::watch_resize_signals();
    drawing = std::thread([panels] {
        block_ending_signals();
        term::draw_main(stopping, panels);
        drawing_done.store(true);
    });
    keyboard = std::thread([panels] {
        block_ending_signals();
        term::keyboard_main(term::tty_in_fd(), stopping, term::wake_drawing, panels);
    });
    return true;
}

void Terminal::stop() noexcept {
    if (!drawing.joinable()) return;
    stopping.store(true);
    term::wake_drawing();
    term::wake_keyboard();
    keyboard.join();  // never blocks long: it waits on poll only
    std::int64_t until = steady_us() + 500000;
    while (!drawing_done.load() && steady_us() < until) ::usleep(2000);
    if (drawing_done.load())
        drawing.join();
    else
        drawing.detach();  // stuck on a blocked terminal: the restore cleanup follows
}

bool Terminal::key_waiting() { return term::key_waiting(); }
int Terminal::take_key() { return term::take_key(); }
void Terminal::wait_key(std::int64_t timeout_us) { term::wait_key(timeout_us); }
void Terminal::type_ahead(bool on) { term::type_ahead(on); }
void Terminal::keyed(int mcr) { term::keyed(mcr); }
void Terminal::bell() { term::ring_bell(); }

}  // namespace host
