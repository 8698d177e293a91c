// Every way the host program ends runs the same cleanups: the transmitter
// released, the speaker silenced, the terminal restored. Signals and
// crashes included, so the cleanups are async-signal-safe. The lines, the
// speakers and the terminal register theirs; the terminal program's main
// installs the handlers, and the host backend's end runs them.
#pragma once

namespace host {

using Cleanup = void (*)() noexcept;

// Registers a cleanup (at most a few); they run in the reverse order of registration.
void on_exit_cleanup(Cleanup fn);
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL:
// run the cleanups, then end as the signal would.
void install_fatal_handlers();
// Runs the cleanups once; later calls do nothing. Async-signal-safe.
void run_cleanups() noexcept;

}  // namespace host
