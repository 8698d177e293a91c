// The system brought up on a backend, for every front end (the terminal
// program, the simulator, the benchmarks): the screen at power-on, every
// subsystem reset, the receive and transmit unshift-on-space switches set,
// and the program run until it ends.
// In: a Backend and the unshift-on-space switches
// Out: the exit status the program ended with
// Called by: every front end
#pragma once
#include "platform/platform.h"

namespace vk {

// Installs the backend and runs the program; returns the exit status it
// ended with (through pf::ProgramEnd). The backend stays installed, so that
// the caller can read the screen and the records of the run.
int run_system(pf::Backend& backend, int usos_rx, int usos_tx);

}  // namespace vk
