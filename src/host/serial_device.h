// One open serial device (SerialDevice): opened with DTR and RTS dropped at
// once, locked, its modem status read, its CTS changes watched.
// In: a device path and the BIOS parameter byte of the port initialisation
// Out: one open serial device with DTR and RTS down, locked, its modem
//   status and CTS change notices, and for the receive line every CTS
//   change with its time to the hearing
// Called by: the serial line (serial_line.cpp), one device per distinct
//   path it reaches
//
// Opening a serial port raises DTR and RTS, which would key a transmitter
// wired to them: both are dropped by the very next system call.
#pragma once
#include <sys/ioctl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class Ear;

constexpr int kDtrRts = TIOCM_DTR | TIOCM_RTS;

// Made with std::make_shared: the helper thread holds the device too, so
// that a helper that cannot be stopped never outlives what it reads.
struct SerialDevice : std::enable_shared_from_this<SerialDevice> {
    explicit SerialDevice(std::string p) : path(std::move(p)) {}

    // Opens the device and drops DTR and RTS at once. False with the
    // reason for the user where it cannot be opened; fd is set otherwise,
    // whatever set_up then finds.
    bool open(std::string& error);
    // After open: checks that it is a serial port with modem lines, locks
    // it, applies the parameter byte and starts the helper thread. With an
    // ear, the helper tells it every CTS change, timed as it wakes for it.
    bool set_up(int param, std::string& error, Ear* ear = nullptr);
    // The modem status (TIOCM_* bits), from the driver's change count
    // where it is known to follow CTS; false with errno in e where the
    // device failed.
    bool read_status(int& bits, int& e);
    // The driver takes TIOCMIWAIT but was seen never to wake for CTS:
    // waits sample from now on.
    void miwait_never_woke();
    // Stops the helper thread and closes the device; a helper that does not
    // end is left behind holding it, and the device stays open.
    void stop();

    std::string path;
    int fd = -1;
    int coms = 0;  // bit i: COMi+1 leads here

    // Change notification from the helper thread blocked in TIOCMIWAIT.
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t changes = 0;       // wake-ups of TIOCMIWAIT
    std::atomic<bool> miwait{true};  // false: the driver cannot wait, poll instead
    std::atomic<int> error{0};       // errno of a failure seen by the helper

private:
    static void watch(std::shared_ptr<SerialDevice> d);
    // The helper tells the ear of the level where it changed; true while the
    // device answers.
    bool tell_level(std::int64_t t_us);
    // The helper where the driver cannot wait for a change: it samples.
    static void sample(const std::shared_ptr<SerialDevice>& d);

    bool drop_failed_ = false;  // the drop right after the open was refused, with drop_errno_
    int drop_errno_ = 0;
    std::atomic<bool> quit_{false};
    bool done_ = false;  // the helper has ended (under m)
    std::thread watcher_;
    Ear* ear_ = nullptr;  // the hearing, for the receive line's device
    int told_ = -1;       // the helper: the level last told

    // The last modem status read, and the driver's count of CTS changes at
    // that read (system thread only). A USB adapter answers TIOCMGET with a
    // round trip over the bus, a millisecond or more, while its change count
    // is at hand: while the count stands still the status is the one read.
    int counts_ = 0;  // 1: the count follows CTS (seen to move with it), -1: no count
    bool cached_ = false;
    int cached_bits_ = 0;
    int cached_count_ = 0;
    int cached_reads_ = 0;
};

}  // namespace host
