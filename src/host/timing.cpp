// The host's clock and millisecond delay, and the request for real-time
// scheduling. Used by the host backend (delays, the line's time), the lines
// and the terminal program's main. The decoder places its samples with the
// delay alone, so the delay sleeps for the bulk of the wait and spins
// through the last stretch, where a sleep's wake-up could be late.
#include "host/timing.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace host {

namespace {

// How long before the deadline the sleep hands over to spinning. A sleep
// wakes up to a few tens of microseconds late on an idle machine (more
// under load, less with real-time scheduling).
std::int64_t spin_us = 300;
// The timer slack is per thread: set it once for the thread that waits.
thread_local bool slack_set = false;

char realtime_text[160];

}  // namespace

std::int64_t steady_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void wait_until_us(std::int64_t t_us) {
    if (!slack_set) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);  // 1 ns instead of 50 us
        slack_set = true;
    }
    std::int64_t sleep_to = t_us - spin_us;
    if (sleep_to > steady_us()) {
        timespec ts{static_cast<time_t>(sleep_to / 1000000), static_cast<long>(sleep_to % 1000000) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (steady_us() < t_us) {
    }
}

const char* request_realtime() {
    const char* sched = "normal scheduling";
    sched_param sp{};
    sp.sched_priority = 10;  // above ordinary real-time helpers, below the kernel's threads
    if (sched_setscheduler(0, SCHED_FIFO, &sp) == 0) {
        sched = "real-time scheduling (SCHED_FIFO 10)";
        spin_us = 100;  // wake-ups are prompt now
    }

    // Locking all future mappings counts every later allocation against
    // RLIMIT_MEMLOCK, which would make them fail under a small limit; then
    // only what is mapped now is locked.
    const char* lock = "memory not locked";
    rlimit rl{};
    getrlimit(RLIMIT_MEMLOCK, &rl);
    if (rl.rlim_cur == RLIM_INFINITY && mlockall(MCL_CURRENT | MCL_FUTURE) == 0)
        lock = "memory locked";
    else if (mlockall(MCL_CURRENT) == 0)
        lock = "memory locked (current mappings)";
    std::snprintf(realtime_text, sizeof realtime_text, "%s, %s", sched, lock);
    return realtime_text;
}

}  // namespace host
