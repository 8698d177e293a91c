// A backend for in-process tests of the screen and platform code: keys
// from a queue (none left ends the run), no line, time that stands still.
#pragma once
#include <deque>

#include "platform/platform.h"
#include "platform/video.h"

namespace testkit {

class NullBackend : public pf::Backend {
public:
    int bells = 0;
    std::deque<int> keys;
    bool kbhit() override { return !keys.empty(); }
    int getch() override {
        if (keys.empty()) throw pf::ProgramEnd{124};
        int k = keys.front();
        keys.pop_front();
        return k;
    }
    void delay_ms(unsigned) override {}
    void sleep_s(unsigned) override {}
    std::tm local_time() override { return std::tm{}; }
    std::int64_t now_us() override { return 0; }
    void sound(unsigned) override {}
    void nosound() override {}
    void serial_init(int, int) override {}
    int inportb(int) override { return 0x10; }
    void outportb(int, int) override {}
    void bell() override { ++bells; }
    [[noreturn]] void exit(int status) override { throw pf::ProgramEnd{status}; }
};

// Installs a NullBackend and a fresh screen for the duration of a test.
struct NullPlatform {
    NullBackend backend;
    NullPlatform() {
        pf::set_backend(&backend);
        pf::video_reset();
    }
    ~NullPlatform() { pf::set_backend(nullptr); }
};

}  // namespace testkit
