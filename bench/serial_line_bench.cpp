// Prints the figures of the host's timing and serial line:
//  - the millisecond delay's error over random delays of 5 to 33 ms, with
//    normal scheduling and then with real-time scheduling where granted;
//  - the serial line on the fake device: the CPU share of a program that
//    waits for the line while nothing happens, and the delay from a CTS
//    change to its detection, with the driver's TIOCMIWAIT and by sampling.
// Usage: serial_line_bench [DELAYS]   (default 2000 delays per mode)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "core/core.h"
#include "fake_tty.h"
#include "platform/host/serial_line.h"
#include "platform/host/timing.h"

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

// The host backend's idle pattern: sample, and while nothing changes wait
// for a change with a short timeout (so that keys are served as well).
void line_figures(bool miwait, int idle_level) {
    fake_tty::State* st = vk_fake_tty_state();
    fake_tty::reset(st);
    fake_tty::Dev* d = fake_tty::find_dev(st, "/dev/ttyS0", true);
    d->no_miwait.store(!miwait);
    fake_tty::set_cts(d, idle_level);
    vk::com_x = 0;
    vk::com_adr1 = 0x3FC;
    vk::com_adr2 = 0x3FE;
    auto line = host::make_serial_line({});
    std::string error;
    if (!line->init(0, 0x83, error)) {
        std::printf("cannot open the fake port: %s\n", error.c_str());
        return;
    }
    const char* mode = miwait ? "TIOCMIWAIT" : "sampling";

    // Idle: three seconds of nothing.
    int last = line->msr(0x3FE) & 0x10;
    double c0 = cpu_seconds();
    std::int64_t t0 = host::steady_us(), end = t0 + 3000000;
    while (host::steady_us() < end) {
        int now = line->msr(0x3FE) & 0x10;
        if (now == last) line->wait_change(10000);
        last = now;
    }
    double share = (cpu_seconds() - c0) / ((host::steady_us() - t0) / 1e6);
    std::printf("fake port, %-10s idle CTS %s: CPU %.2f %% of one core\n", mode, idle_level ? "on " : "off",
                100 * share);

    // Detection: a far end flips CTS at random moments.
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
    std::vector<std::int64_t> delays;
    last = line->msr(0x3FE) & 0x10;
    while (delays.size() < 300) {
        int now = line->msr(0x3FE) & 0x10;
        if (now != last) delays.push_back(host::steady_us() - flipped.load());
        else line->wait_change(10000);
        last = now;
    }
    stop.store(true);
    far.join();
    char what[80];
    std::snprintf(what, sizeof what, "fake port, %s: change to detection", mode);
    print_stats(what, delays);
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    for (bool miwait : {true, false})
        for (int level : {1, 0}) line_figures(miwait, level);

    std::printf("millisecond delay, error past the deadline over %d delays of 5 to 33 ms\n", count);
    delay_errors("normal scheduling", count);
    const char* rt = host::request_realtime();
    std::printf("real-time request: %s\n", rt);
    delay_errors("after the real-time request", count);
    return 0;
}
