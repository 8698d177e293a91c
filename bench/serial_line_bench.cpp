// The figures of the host's timing and serial line.
// In: the number of delays per mode (serial_line_bench [DELAYS], 2000 by
//   default); the fake serial device
// Out: printed figures:
//  - the millisecond delay's error over random delays of 5 to 33 ms, with
//    normal scheduling and then with real-time scheduling where granted;
//  - the decoder's wait through the host backend, on the fake serial device
//    (with the driver's TIOCMIWAIT and by sampling, idle CTS on and off) and
//    on the demo line: the CPU share while nothing happens, and the delay
//    from a line change to its detection.
// Called by: the operator (build/serial_line_bench, bench/serial.cmake)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "fake_tty.h"
#include "host/demo_line.h"
#include "host/host_backend.h"
#include "host/serial_line.h"
#include "host/speaker.h"
#include "host/timing.h"

namespace {

void print_stats(const char* what, std::vector<std::int64_t> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
    std::printf("%-46s n=%zu  min %lld  median %lld  p99 %lld  max %lld us\n", what, v.size(),
                static_cast<long long>(v.front()), static_cast<long long>(at(0.5)),
                static_cast<long long>(at(0.99)), static_cast<long long>(v.back()));
}

void delay_errors(const char* what, int count) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> ms(5, 33);
    std::vector<std::int64_t> err;
    for (int i = 0; i < count; ++i) {
        std::int64_t target = host::steady_us() + ms(rng) * 1000;
        host::wait_until_us(target);
        err.push_back(host::steady_us() - target);
    }
    print_stats(what, err);
}

double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);  // every thread, the helpers included
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The decoder's wait for a start element through the host backend: one
// line sample and one keyboard test a pass; the backend waits for the line
// when a run of passes sees nothing change.
struct Wait {
    host::HostBackend& b;
    int last;
    std::int64_t last_old_us = 0;  // the last sample that still showed the old level
    // Passes until the level changes; returns the detection time.
    std::int64_t until_change() {
        for (;;) {
            std::int64_t t = host::steady_us();
            int now = b.inportb(0x3FE) & 0x10;
            b.kbhit();
            if (now != last) {
                last = now;
                return t;
            }
            last_old_us = t;
        }
    }
};

double idle_share(host::HostBackend& b, double seconds) {
    double c0 = cpu_seconds();
    std::int64_t t0 = host::steady_us(), end = t0 + static_cast<std::int64_t>(seconds * 1e6);
    while (host::steady_us() < end) {
        b.inportb(0x3FE);
        b.kbhit();
    }
    return (cpu_seconds() - c0) / ((host::steady_us() - t0) / 1e6);
}

void fake_port_figures(bool miwait, int idle_level) {
    fake_tty::State* st = vk_fake_tty_state();
    fake_tty::reset(st);
    fake_tty::Dev* d = fake_tty::find_dev(st, "/dev/ttyS0", true);
    d->no_miwait.store(!miwait);
    fake_tty::set_cts(d, idle_level);
    std::string error;
    host::HostBackend b(host::make_serial_line({}), host::make_speaker("off", error), {});
    b.port_selected("COM1", 0x3FC, 0x3FE);
    b.serial_init(0, 0x83);
    const char* mode = miwait ? "TIOCMIWAIT" : "sampling";
    std::printf("fake port, %-10s idle CTS %s: CPU %.2f %% of one core\n", mode, idle_level ? "on " : "off",
                100 * idle_share(b, 3));

    // A far end flips CTS at random moments.
    std::atomic<std::int64_t> flipped{0};
    std::atomic<bool> stop{false};
    std::thread far([&] {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> gap(5000, 25000);
        int level = idle_level;
        while (!stop.load()) {
            host::wait_until_us(host::steady_us() + gap(rng));
            level ^= 1;
            flipped.store(host::steady_us());
            fake_tty::set_cts(d, level);
        }
    });
    Wait w{b, b.inportb(0x3FE) & 0x10};
    std::vector<std::int64_t> delays;
    while (delays.size() < 300) delays.push_back(w.until_change() - flipped.load());
    stop.store(true);
    far.join();
    char what[80];
    std::snprintf(what, sizeof what, "fake port, %s: change to detection", mode);
    print_stats(what, delays);
}

// The demo line's changes come from its model: the delay is bounded by the
// time from the last sample that showed the old level to the detection.
void demo_figures() {
    std::string error;
    host::HostBackend b(host::make_demo_line("7", error), host::make_speaker("off", error), {});
    b.serial_init(0, 0x83);
    std::printf("demo line, idle between transmissions: CPU %.2f %% of one core\n", 100 * idle_share(b, 2));
    Wait w{b, b.inportb(0x3FE) & 0x10};
    std::vector<std::int64_t> bound;
    std::int64_t end = host::steady_us() + 40000000;
    while (bound.size() < 300 && host::steady_us() < end) {
        std::int64_t t = w.until_change();
        bound.push_back(t - w.last_old_us);
    }
    print_stats("demo line: change to detection, at most", bound);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    for (bool miwait : {true, false})
        for (int level : {1, 0}) fake_port_figures(miwait, level);
    demo_figures();

    std::printf("millisecond delay, error past the deadline over %d delays of 5 to 33 ms\n", count);
    delay_errors("normal scheduling", count);
    const char* rt = host::request_realtime();
    std::printf("real-time request: %s\n", rt);
    delay_errors("after the real-time request", count);
    return 0;
}
