// Precise waiting on the host: the steady clock, a wait that keeps well
// under a millisecond of error, and the request for real-time scheduling.
// In: a time on the steady clock to wait for
// Out: the steady clock's microseconds, the wait, what scheduling was
//   granted
// Called by: the host's one clock for all: the backend (host_backend.cpp),
//   the lines, the rig, the spot node, the hearing, the drawing and keys;
//   request_realtime by the terminal program's main and
//   bench/serial_line_bench, request_realtime_thread by the device feeders
//   (host/alsa_line.cpp, host/sdr_line.cpp)
#pragma once
#include <cstdint>

namespace host {

std::int64_t steady_us();
// Waits until the steady clock reaches t_us.
void wait_until_us(std::int64_t t_us);
// Asks for real-time scheduling and locked memory where the system allows it;
// returns a line saying what was granted (for --verbose and the benchmarks).
// Only the program's own memory is locked: shared mappings (a sound
// server's buffers, which it maps into every client) stay as they are.
const char* request_realtime();
// Real-time scheduling for a helper thread that feeds a device, one step
// below the program's thread, where the system allows it; false if not.
bool request_realtime_thread();

}  // namespace host
