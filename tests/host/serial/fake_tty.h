// A fake serial device at the system-call level, for testing the serial
// line without hardware. The shim (fake_tty.cpp, a shared library linked
// into a test or preloaded into the program) answers open, close, ioctl and
// the termios calls for paths under /dev/ttyS, /dev/ttyUSB, /dev/ttyACM and
// /dev/vkfake, and records every call in a ring of events. With
// VK_FAKE_CONSOLE=1 it fakes /dev/tty as a Linux console too, whose tone
// generator (KIOCSOUND) it records.
//
// The state lives in static memory of the process, or in a file named by
// VK_FAKE_TTY_STATE that the test maps too: then the test drives CTS and
// reads the events of a program running in another process.
#pragma once
#include <atomic>
#include <cstdint>

namespace fake_tty {

enum Op : std::int16_t {
    OPEN, CLOSE, TIOCMGET_, TIOCMSET_, TIOCMBIS_, TIOCMBIC_, TIOCMIWAIT_, TCSETS_, KIOCSOUND_, TIOCGICOUNT_, OTHER
};

struct Event {
    std::int64_t t_us;  // CLOCK_MONOTONIC
    std::int32_t pid;
    std::int16_t dev;
    std::int16_t op;
    std::int32_t arg;     // the bits of TIOCMSET/BIS/BIC, c_cflag of TCSETS, the open's errno
    std::int32_t result;  // the modem bits after the call (DTR 0x002, RTS 0x004, CTS 0x020)
};

struct Dev {
    char path[64];
    std::atomic<int> used;
    std::atomic<int> cts;        // 1: CTS on
    std::atomic<int> bits;       // TIOCM_DTR | TIOCM_RTS as driven
    std::atomic<std::uint32_t> seq;  // bumped on every CTS change (a futex word)
    std::atomic<int> gone;       // 1: the device vanished, calls fail with EIO
    std::atomic<int> open_errno; // the open fails with this errno
    std::atomic<int> busy;       // flock fails: another program holds it
    std::atomic<int> no_miwait;  // TIOCMIWAIT is not supported
    std::atomic<int> miwait_at_once;  // TIOCMIWAIT returns at once, change or not
    std::atomic<int> open_fds;
    std::atomic<int> tone;  // the console's tone divisor, 0 for silence
    std::atomic<int> cts_changes;  // the driver's count of CTS changes (TIOCGICOUNT)
    std::atomic<int> icount;       // 0: counted, 1: TIOCGICOUNT unknown, 2: the count never moves
    std::atomic<int> cflag;        // the termios c_cflag: the last close drops DTR and RTS only with HUPCL
};

constexpr int kDevs = 8;
constexpr int kEvents = 1 << 16;

struct State {
    Dev dev[kDevs];
    std::atomic<std::uint32_t> nevents;  // events recorded; event i is at events[i % kEvents]
    Event events[kEvents];
};

// The device of a path, made if it is not there yet (nullptr when full),
// with CTS on and the kernel's default c_cflag (HUPCL among it).
Dev* find_dev(State* s, const char* path, bool make);
// Sets CTS and wakes every TIOCMIWAIT.
void set_cts(Dev* d, int level);
// The device vanishes (a USB adapter pulled out): every call fails with EIO.
void pull_out(Dev* d);
// Maps the state file at path (made and zeroed if create); nullptr on failure.
State* map_state(const char* path, bool create);
int dev_index(State* s, const Dev* d);
// Forgets every device and event (between tests of one process).
void reset(State* s);

}  // namespace fake_tty

extern "C" fake_tty::State* vk_fake_tty_state();
