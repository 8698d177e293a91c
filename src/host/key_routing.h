// The keyboard side of host::Terminal: the keyboard thread, the key queue
// and the type-ahead of keyboard transmission.
// In: the terminal's bytes; every modem-control write the system makes
// Out: PC key bytes in the key queue, the host's own keys (tuning, band
//   map) taken out on the way; the type-ahead's text for the drawing thread
// Called by: terminal.cpp, which starts and stops the keyboard thread and
//   answers Terminal's key calls from it (the host backend takes the keys
//   through Terminal); the drawing thread (host/draw_thread.cpp) for the
//   type-ahead
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "host/terminal.h"

namespace host::term {

// The keyboard thread's wake pipe; false with errno.
bool open_key_wake();
void wake_keyboard() noexcept;
// The keyboard thread's body, until stop or the terminal's end: decodes the
// bytes, has the panels take the host's own keys out (calling redraw when
// they took any) and queues the rest.
void keyboard_main(int in_fd, const std::atomic<bool>& stop, void (*redraw)() noexcept, const TerminalPanels& panels);

// The key queue: PC bytes (an extended key is 0 then its scan code).
bool key_waiting();
int take_key();  // waits for a key
void wait_key(std::int64_t timeout_us);
// Type-ahead in keyboard transmission (nearend/type_ahead.h): on or off,
// every modem-control write the system makes, and what is held for the
// keyer (CP866, "" outside keyboard transmission) with the generation it
// stands at; the drawing thread looks at the generation every frame.
void type_ahead(bool on);
void keyed(int mcr);
std::uint64_t type_ahead_generation();
std::string type_ahead_text(std::uint64_t& generation);

}  // namespace host::term
