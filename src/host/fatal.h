// The cleanups every way the host program ends runs: the transmitter
// released, the speaker silenced, the terminal restored.
// In: the cleanups the lines, the speakers and the terminal register
//   (on_exit_cleanup); the ending signals and crashes
// Out: the cleanups run once, in the reverse order of registration, and
//   then the end the signal would have made
// Called by: the terminal program's main, which installs the handlers
//   (install_fatal_handlers); every helper thread, which blocks the ending
//   signals that come from outside (block_ending_signals); the host
//   backend's end, which runs the cleanups (run_cleanups); the serial
//   device's helper, woken by wake_signal
//
// Signals and crashes included, so the cleanups are async-signal-safe.
#pragma once

namespace host {

using Cleanup = void (*)() noexcept;

// Registers a cleanup (at most 32: more ends the program at once, at
// start-up); they run in the reverse order of registration.
void on_exit_cleanup(Cleanup fn);

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP
// (which nothing can catch) and the host's own wake-up signal, ends it
// through the cleanups and then as the signal would. SIGPIPE and SIGXFSZ
// that the kernel raises for the program's own write are no ending: that
// write fails with EPIPE or EFBIG, and the owner of the file reports it.
// Installed first thing, so that an ending while the lines are opened
// releases what is already open, and again once they are open: a library
// may have set a signal its own way (Hamlib's network rig ignores SIGPIPE;
// the rule above for the program's own writes serves it as well).
void install_fatal_handlers();

// Blocks in the calling thread the ending signals that come from outside,
// so that they reach the system thread, whose handler stops the keying
// where it stands instead of racing it from a helper thread. Every helper
// thread calls it first. The faults of a thread itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are never blocked: they run the
// handler where they happen.
void block_ending_signals();

// The signal that wakes a helper thread from a wait in a driver
// (serial_device.cpp): the one signal the host sends itself, never an ending.
int wake_signal();

// Runs the cleanups once. A later call returns once they are done (a
// second signal taken by another thread must not end the process while the
// first one's cleanups run). Async-signal-safe.
void run_cleanups() noexcept;

}  // namespace host
