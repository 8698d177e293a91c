// The cost of the screen work in the main loop and around it.
// In: the cell grid with the host's own local time (time zone applied)
// Out: nanoseconds per call of the clock that every pass of the loop
//   rewrites, the main screen's redraw, and opening and closing a window
//   without its wait; the clock's cost as a share of one millisecond, the
//   receive decoder's timing step
// Called by: the operator (build/bench_screen, bench/screen.cmake)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/core.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace {

struct BenchBackend : pf::Backend {
    bool kbhit() override { return false; }
    int getch() override { return 'n'; }
    void delay_ms(unsigned) override {}
    void sleep_s(unsigned) override {}
    std::tm local_time() override {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t;
    }
    std::int64_t now_us() override { return 0; }
    void sound(unsigned) override {}
    void nosound() override {}
    void serial_init(int, int) override {}
    int inportb(int) override { return 0x10; }
    void outportb(int, int) override {}
    [[noreturn]] void exit(int status) override { std::exit(status); }
};

template <class F>
double ns_per_call(int n, F f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

}  // namespace

int main() {
    BenchBackend b;
    pf::set_backend(&b);
    pf::video_reset();
    vk::system_reset();
    vk::zastawka2();

    double time_query = ns_per_call(200000, [] { (void)pf::local_time(); });
    double clock = ns_per_call(200000, [] { vk::get_time(); });
    double redraw = ns_per_call(5000, [] { vk::zastawka2(); });
    double notice = ns_per_call(5000, [] { vk::promt("text", 19, 10, 23, 69); });
    double help = ns_per_call(5000, [] { vk::hlp2_wind(1); });

    std::printf("local time query          %10.0f ns\n", time_query);
    std::printf("get_time (clock rewrite)  %10.0f ns  %.2fx the time query, %.3f%% of 1 ms\n", clock,
                clock / time_query, clock / 1e4);
    std::printf("zastawka2 (main screen)   %10.0f ns  %.1fx get_time\n", redraw, redraw / clock);
    std::printf("promt without its sleep   %10.0f ns  (305 cells saved and restored)\n", notice);
    std::printf("hlp2_wind without sleep   %10.0f ns  (793 cells saved and restored)\n", help);
    pf::set_backend(nullptr);
    return 0;
}
