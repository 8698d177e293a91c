// The host's clock and millisecond delay, and the request for real-time
// scheduling (timing.h).
// In: a time to wait for
// Out: the wait: a sleep for the bulk of it, a spin through the last
//   stretch; the scheduling and memory locking granted
// Called by: the host backend (delays, the line's time), the lines and the
//   terminal program's main
//
// The decoder places its samples with the delay alone, so the delay sleeps
// for the bulk of the wait and spins through the last stretch, where a
// sleep's wake-up could be late.
#include "host/timing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Locks each private, accessible mapping of /proc/self/maps; returns how
// many were locked and counts in failed those that were refused.
std::size_t lock_private_mappings(std::size_t& failed) {
    std::FILE* f = std::fopen("/proc/self/maps", "re");
    if (!f) return 0;
    std::size_t locked = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        char path[256] = {};
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %255s", &from, &to, perms, path) < 3) continue;
        if (perms[3] != 'p') continue;                                    // shared: not ours alone
        if (perms[0] != 'r' && perms[1] != 'w' && perms[2] != 'x') continue;  // a guard page
        if (std::strncmp(path, "/dev/", 5) == 0 || std::strncmp(path, "/memfd:", 7) == 0) continue;
        if (std::strcmp(path, "[vvar]") == 0 || std::strcmp(path, "[vsyscall]") == 0) continue;
        // The program's code and data are brought in and locked now; an
        // anonymous mapping (a thread's stack, a heap arena) only as far as
        // it is used, page by page: a helper thread's 8 MB stack is not made
        // resident for the few pages it touches.
        void* at = reinterpret_cast<void*>(from);
        const bool anonymous = path[0] == 0;
        if ((anonymous ? mlock2(at, to - from, MLOCK_ONFAULT) : mlock(at, to - from)) == 0) ++locked;
        else ++failed;
    }
    std::fclose(f);
    return locked;
}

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

    // What is mapped now and private to the program is locked, mapping by
    // mapping. Not mlockall: its MCL_FUTURE would lock every later mapping,
    // and both ways would pin the shared memory a sound server hands each
    // client (hundreds of megabytes through PulseAudio's pools).
    std::size_t failed = 0;
    const std::size_t locked = lock_private_mappings(failed);
    const char* lock = locked == 0 ? "memory not locked"
                       : failed == 0 ? "memory locked (the program's own mappings)"
                                     : "memory partly locked (the limit was reached)";
    std::snprintf(realtime_text, sizeof realtime_text, "%s, %s", sched, lock);
    return realtime_text;
}

bool request_realtime_thread() {
    sched_param sp{};
    sp.sched_priority = 9;
    return sched_setscheduler(0, SCHED_FIFO, &sp) == 0;
}

}  // namespace host
