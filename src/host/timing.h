// Precise waiting on the host: the steady clock and a millisecond delay
// that keeps well under a millisecond of error. The host's one clock: the
// backend, the lines and the terminal all read it.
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
