// One serial device (serial_device.h): the open and set-up with the user's
// hints, the helper thread in TIOCMIWAIT (or sampling where the driver
// cannot wait), the status reads.
// In: a device path, the BIOS parameter byte, the driver's modem-line
//   ioctls
// Out: the open, locked device with DTR and RTS down, its status reads and
//   the helper's CTS change count; for the receive line, each CTS change
//   timed as the helper wakes for it, to the hearing
// Called by: the serial line (serial_line.cpp) at the port initialisation,
//   at every status read and at its end
#include "host/serial_device.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "host/fatal.h"
#include "host/hearing.h"
#include "host/serial_options.h"
#include "host/timing.h"

namespace host {

namespace {

// The Linux error codes of an ioctl the driver does not know.
bool unsupported(int e) { return e == ENOTTY || e == EINVAL || e == ENOSYS || e == 515 /* ENOIOCTLCMD */; }

// The BIOS parameter byte: bits 7-5 speed, 4-3 parity, 2 stop bits, 1-0 word length.
void apply_param(termios& t, int param) {
    static const speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
    cfmakeraw(&t);
    cfsetispeed(&t, speeds[(param >> 5) & 7]);
    cfsetospeed(&t, speeds[(param >> 5) & 7]);
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= sizes[param & 3] | CLOCAL | CREAD | HUPCL;
    if (param & 4) t.c_cflag |= CSTOPB;
    int parity = (param >> 3) & 3;
    if (parity == 1) t.c_cflag |= PARENB | PARODD;
    if (parity == 3) t.c_cflag |= PARENB;
}

// Reads over the count at most this many times in a row before reading
// the status itself again.
constexpr int kCachedReads = 64;
// Where the driver cannot wait for a change, the helper samples this often
// for the hearing.
constexpr long kSampleNs = 1000000;

void on_wake(int) {}
void install_wake_handler() {
    static bool once = [] {
        struct sigaction sa{};
        sa.sa_handler = on_wake;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: the signal ends the driver's wait with EINTR
        sigaction(wake_signal(), &sa, nullptr);
        return true;
    }();
    (void)once;
}

}  // namespace

bool SerialDevice::open(std::string& error) {
    int f = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) {
        int e = errno;
        error = std::string(std::strerror(e)) + "\n" + serial_open_hint(e, path);
        return false;
    }
    // First of all: the open raised DTR and RTS.
    drop_failed_ = ::ioctl(f, TIOCMBIC, &kDtrRts) != 0;
    drop_errno_ = errno;
    fd = f;
    return true;
}

bool SerialDevice::set_up(int param, std::string& error, Ear* ear) {
    auto give_up = [&](const std::string& what, int e) {
        error = what + "\n" + serial_open_hint(e, path);
        return false;
    };
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return give_up("it is not a serial port", ENOTTY);
    if (drop_failed_)
        return give_up("it has no modem lines to drive (" + std::string(std::strerror(drop_errno_)) + ")", drop_errno_);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        return give_up("the port is in use by another program", e == EWOULDBLOCK ? EBUSY : e);
    }
    ::ioctl(fd, TIOCEXCL);  // no second opener while the program runs
    apply_param(t, param);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        int e = errno;
        return give_up(std::string("the port refuses its settings (") + std::strerror(e) + ")", e);
    }
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
        int e = errno;
        return give_up(std::string("its modem lines cannot be read (") + std::strerror(e) + ")", e);
    }
    ear_ = ear;
    install_wake_handler();
    watcher_ = std::thread(watch, shared_from_this());
    return true;
}

bool SerialDevice::tell_level(std::int64_t t_us) {
    if (!ear_) return true;
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return false;
    int cts = (bits & TIOCM_CTS) ? 1 : 0;
    if (cts != told_) {
        told_ = cts;
        ear_->level(t_us, cts);
    }
    return true;
}

void SerialDevice::sample(const std::shared_ptr<SerialDevice>& d) {
    while (!d->quit_.load() && d->tell_level(steady_us())) {
        timespec ts{0, kSampleNs};
        nanosleep(&ts, nullptr);
    }
}

// The helper thread: blocks in TIOCMIWAIT and tells the line's wait of
// every CTS change, and the hearing of the new level with the time it woke.
// stop() wakes it with a signal, which interrupts the wait in the driver.
// Where the driver cannot wait, the helper samples for the hearing instead.
void SerialDevice::watch(std::shared_ptr<SerialDevice> d) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal());
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    block_ending_signals();
    // A driver that returns from the wait at once, again and again, would
    // keep this thread busy: past a burst of wake-ups it gives up, and
    // the line's wait samples instead.
    std::int64_t burst_start = steady_us();
    int burst = 0;
    d->tell_level(burst_start);  // the level it starts with
    while (!d->quit_.load()) {
        if (::ioctl(d->fd, TIOCMIWAIT, TIOCM_CTS) != 0) {
            int e = errno;
            if (e == EINTR) {
                if (!d->miwait.load()) break;  // the line found the driver never wakes
                continue;
            }
            if (!unsupported(e)) d->error.store(e);
            break;
        }
        std::int64_t now = steady_us();
        if (now - burst_start > 100000) burst_start = now, burst = 0;
        if (++burst > 200) break;
        d->tell_level(now);
        std::lock_guard<std::mutex> lock(d->m);
        ++d->changes;
        d->cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(d->m);
        d->miwait.store(false);
        d->cv.notify_all();
    }
    if (d->ear_ && !d->error.load()) sample(d);
    std::lock_guard<std::mutex> lock(d->m);
    d->done_ = true;
    d->cv.notify_all();
}

bool SerialDevice::read_status(int& bits, int& e) {
    serial_icounter_struct ic{};
    bool counted = counts_ >= 0 && ::ioctl(fd, TIOCGICOUNT, &ic) == 0;
    if (counts_ >= 0 && !counted) counts_ = -1;  // the driver keeps no count
    if (counted && counts_ == 1 && cached_ && ic.cts == cached_count_ && ++cached_reads_ < kCachedReads) {
        bits = cached_bits_;
        return true;
    }
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
        e = errno;
        cached_ = false;
        return false;
    }
    cached_reads_ = 0;
    if (!counted) return true;
    // The count was taken before the status: a change after it shows as a
    // new count at the next read, so the status is never kept past a change.
    if (cached_ && ((bits ^ cached_bits_) & TIOCM_CTS) && ic.cts != cached_count_) counts_ = 1;
    cached_ = true;
    cached_bits_ = bits;
    cached_count_ = ic.cts;
    return true;
}

void SerialDevice::miwait_never_woke() {
    std::lock_guard<std::mutex> lock(m);
    if (changes != 0) return;
    miwait.store(false);
    // The helper still waits in the driver: the signal ends its wait, and it samples.
    if (ear_ && watcher_.joinable() && !done_) pthread_kill(watcher_.native_handle(), wake_signal());
}

void SerialDevice::stop() {
    quit_.store(true);
    bool done = !watcher_.joinable();
    for (int tries = 0; !done && tries < 100; ++tries) {
        pthread_kill(watcher_.native_handle(), wake_signal());
        std::unique_lock<std::mutex> lock(m);
        done = cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return done_; });
    }
    if (watcher_.joinable()) done ? watcher_.join() : watcher_.detach();
    if (done && fd >= 0) ::close(fd);  // HUPCL drops the lines once more
}

}  // namespace host
