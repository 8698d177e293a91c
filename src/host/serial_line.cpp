// The serial HostLine: the UART's modem registers turned into the Linux
// modem-line ioctls, one open device per port the program reaches.
//
// Opening a serial port raises DTR and RTS, which would key a transmitter
// wired to them: both are dropped by the very next system call, and the
// lines are never raised again except by the program's own register writes.
#include "host/serial_line.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "core/core.h"
#include "host/fatal.h"
#include "host/timing.h"

namespace host {

const SerialOption serial_options[4] = {
    {"--com1", "PATH", "device of COM1 (default /dev/ttyS0, or $VESNOKAT_COM1)", 0},
    {"--com2", "PATH", "device of COM2 (default /dev/ttyS1, or $VESNOKAT_COM2)", 1},
    {"--com3", "PATH", "device of COM3 (default /dev/ttyS2, or $VESNOKAT_COM3)", 2},
    {"--com4", "PATH", "device of COM4 (default /dev/ttyS3, or $VESNOKAT_COM4)", 3},
};

SerialConfig serial_config_from_env() {
    SerialConfig c;
    for (int i = 0; i < 4; ++i) {
        std::string name = "VESNOKAT_COM" + std::to_string(i + 1);
        if (const char* v = std::getenv(name.c_str()); v && *v) c.com[i] = v;
    }
    return c;
}

namespace {

constexpr int kBoth = TIOCM_DTR | TIOCM_RTS;
// The sampling period where the driver cannot wait for a change: short
// enough to see an edge within a millisecond, long enough to stay idle.
constexpr std::int64_t kSampleUs = 800;
// Base addresses of COM1..COM4: the modem-control register is base + 4,
// the modem-status register base + 6.
constexpr int kBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

int port_of(int addr) {
    for (int i = 0; i < 4; ++i)
        if ((addr & 0xFFF8) == kBase[i]) return i;
    return -1;
}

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

std::string hint_for(int e, const std::string& path) {
    std::string h;
    bool usb = path.find("USB") != std::string::npos || path.find("ACM") != std::string::npos;
    switch (e) {
    case EACCES:
    case EPERM:
        h = "  The serial ports belong to the group dialout: add yourself to it with\n"
            "  'sudo adduser $USER dialout', then log out and in again.\n";
        break;
    case EBUSY:
    case EWOULDBLOCK:
        h = "  Another program holds the port (a terminal program, ModemManager, gpsd?): end it first.\n";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
        h = usb ? "  Is the USB adapter plugged in? 'ls /dev/ttyUSB* /dev/ttyACM*' lists the adapters present.\n"
                : "  No serial port answers there. A USB serial adapter appears as /dev/ttyUSB0:\n"
                  "  name it with --com1 /dev/ttyUSB0 (or VESNOKAT_COM1=/dev/ttyUSB0), or with\n"
                  "  --line serial:/dev/ttyUSB0.\n";
        break;
    default:
        break;
    }
    return h + "  Without a modem, start with --line demo.";
}

// Why a second port is reached: the port line names no port, so the
// initialisation goes to COM1 and the registers to COM2.
std::string odd_port_note() {
    std::string name;
    for (const char* p = vk::port; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            name += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            name += hex;
        }
    }
    return "  The port line of VESNOKAT.CFG, '" + name + "', names none of COM1 to COM4: the program then\n"
           "  initialises COM1 and drives and reads the lines of COM2. Write COM1 to COM4 in capitals.";
}

// One device the program reaches, with its helper thread.
struct Device {
    std::string path;
    int fd = -1;
    int coms = 0;  // bit i: COMi+1 leads here

    // Change notification from the helper thread blocked in TIOCMIWAIT.
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t changes = 0;  // wake-ups of TIOCMIWAIT
    std::atomic<bool> miwait{true};  // false: the driver cannot wait, poll instead
    std::atomic<int> error{0};       // errno of a failure seen by the helper
    std::atomic<bool> quit{false};
    bool done = false;  // the helper has ended (under m)
    std::thread watcher;

    // The last modem status read, and the driver's count of CTS changes at
    // that read (system thread only). A USB adapter answers TIOCMGET with a
    // round trip over the bus, a millisecond or more, while its change count
    // is at hand: while the count stands still the status is the one read.
    int counts = 0;  // 1: the count follows CTS (seen to move with it), -1: no count
    bool cached = false;
    int cached_bits = 0;
    int cached_count = 0;
    int cached_reads = 0;
};

// Reads over the count at most this many times in a row before reading
// the status itself again.
constexpr int kCachedReads = 64;

int wake_signal() { return SIGRTMIN + 4; }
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

class SerialLine : public HostLine {
public:
    explicit SerialLine(const SerialConfig& c) : config_(c) {}
    ~SerialLine() override;

    bool init(int com_x, int param, std::string& error) override;
    int msr(int addr) override;
    void mcr(int addr, int value) override;
    void wait_change(std::int64_t timeout_us) override;
    void release() noexcept override;
    bool failed(std::string& why) override;

private:
    Device* device_for(int addr);
    bool open_device(Device& d, int param, std::string& error);
    bool read_status(Device& d, int& bits);
    void fail(Device& d, int e);
    static void watch(std::shared_ptr<Device> d);

    SerialConfig config_;
    std::shared_ptr<Device> devs_[4];
    int ndev_ = 0;
    // What release() needs, readable from a signal handler.
    int fds_[4] = {-1, -1, -1, -1};
    std::atomic<int> nfds_{0};

    std::string why_;  // the first failure while running
    int last_cts_ = -1;
    int seen_changes_ = 0;
    Device* rx_ = nullptr;  // the device the last status read went to
};

std::atomic<SerialLine*> active_line{nullptr};
void release_active() noexcept {
    if (SerialLine* l = active_line.load()) l->release();
}

SerialLine::~SerialLine() {
    SerialLine* self = this;
    active_line.compare_exchange_strong(self, nullptr);
    release();
    nfds_.store(0);
    for (int i = 0; i < ndev_; ++i) {
        Device& d = *devs_[i];
        d.quit.store(true);
        bool done = !d.watcher.joinable();
        for (int tries = 0; !done && tries < 100; ++tries) {
            pthread_kill(d.watcher.native_handle(), wake_signal());
            std::unique_lock<std::mutex> lock(d.m);
            done = d.cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return d.done; });
        }
        if (d.watcher.joinable()) done ? d.watcher.join() : d.watcher.detach();
        if (done && d.fd >= 0) ::close(d.fd);  // HUPCL drops the lines once more
    }
}

bool SerialLine::init(int com_x, int param, std::string& error) {
    // Every port the program will reach is opened now, so that a missing
    // device is reported before anything is drawn: the one initialised and
    // the ones the register addresses of the port selection lead to.
    int coms = 1 << (com_x & 3);
    for (int addr : {static_cast<int>(vk::com_adr1), static_cast<int>(vk::com_adr2)})
        if (int p = port_of(addr); p >= 0) coms |= 1 << p;
    for (int i = 0; i < 4; ++i) {
        if (!(coms & (1 << i))) continue;
        const std::string& path = config_.device.empty() ? config_.com[i] : config_.device;
        Device* d = nullptr;
        for (int k = 0; k < ndev_; ++k)
            if (devs_[k]->path == path) d = devs_[k].get();
        if (!d) {
            devs_[ndev_] = std::make_shared<Device>();
            d = devs_[ndev_].get();
            d->path = path;
            ++ndev_;
            std::string why;
            if (!open_device(*d, param, why)) {
                std::string com = config_.device.empty() ? " (COM" + std::to_string(i + 1) + ")" : "";
                error = "cannot open the serial port " + path + com + ": " + why;
                if (i != (com_x & 3)) error += "\n" + odd_port_note();
                return false;
            }
        }
        d->coms |= 1 << i;
    }
    return true;
}

bool SerialLine::open_device(Device& d, int param, std::string& error) {
    int fd = ::open(d.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        error = std::string(std::strerror(e)) + "\n" + hint_for(e, d.path);
        return false;
    }
    // First of all: the open raised DTR and RTS.
    int rc_drop = ::ioctl(fd, TIOCMBIC, &kBoth);
    int e_drop = errno;
    fds_[nfds_.load()] = fd;
    nfds_.store(nfds_.load() + 1);
    d.fd = fd;
    auto give_up = [&](const std::string& what, int e) {
        error = what + "\n" + hint_for(e, d.path);
        return false;
    };
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return give_up("it is not a serial port", ENOTTY);
    if (rc_drop != 0) return give_up("it has no modem lines to drive (" + std::string(std::strerror(e_drop)) + ")", e_drop);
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
    std::shared_ptr<Device> keep;
    for (int k = 0; k < ndev_; ++k)
        if (devs_[k].get() == &d) keep = devs_[k];
    install_wake_handler();
    d.watcher = std::thread(watch, keep);
    return true;
}

// The helper thread: blocks in TIOCMIWAIT and tells wait_change of every
// CTS change. The line's end wakes it with a signal, which interrupts the
// wait in the driver.
void SerialLine::watch(std::shared_ptr<Device> d) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal());
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    // The ending signals go to the system thread, so that its handler stops
    // the keying where it stands instead of racing it from here.
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A driver that returns from the wait at once, again and again, would
    // keep this thread busy: past a burst of wake-ups it gives up, and
    // wait_change samples instead.
    std::int64_t burst_start = steady_us();
    int burst = 0;
    while (!d->quit.load()) {
        if (::ioctl(d->fd, TIOCMIWAIT, TIOCM_CTS) != 0) {
            int e = errno;
            if (e == EINTR) continue;
            if (!unsupported(e)) d->error.store(e);
            break;
        }
        std::int64_t now = steady_us();
        if (now - burst_start > 100000) burst_start = now, burst = 0;
        if (++burst > 200) break;
        std::lock_guard<std::mutex> lock(d->m);
        ++d->changes;
        d->cv.notify_all();
    }
    std::lock_guard<std::mutex> lock(d->m);
    d->miwait.store(false);
    d->done = true;
    d->cv.notify_all();
}

Device* SerialLine::device_for(int addr) {
    int p = port_of(addr);
    if (p < 0) return nullptr;
    for (int k = 0; k < ndev_; ++k)
        if (devs_[k]->coms & (1 << p)) return devs_[k].get();
    return nullptr;
}

void SerialLine::fail(Device& d, int e) {
    if (!why_.empty()) return;
    why_ = "the serial port " + d.path + " failed: " + std::strerror(e);
    if (e == EIO || e == ENODEV || e == ENXIO) why_ += " (was the USB adapter pulled out?)";
}

// The modem status of a device, from the driver's change count where it is
// known to follow CTS; false where the device failed.
bool SerialLine::read_status(Device& d, int& bits) {
    serial_icounter_struct ic{};
    bool counted = d.counts >= 0 && ::ioctl(d.fd, TIOCGICOUNT, &ic) == 0;
    if (d.counts >= 0 && !counted) d.counts = -1;  // the driver keeps no count
    if (counted && d.counts == 1 && d.cached && ic.cts == d.cached_count && ++d.cached_reads < kCachedReads) {
        bits = d.cached_bits;
        return true;
    }
    if (::ioctl(d.fd, TIOCMGET, &bits) != 0) {
        fail(d, errno);
        d.cached = false;
        return false;
    }
    d.cached_reads = 0;
    if (!counted) return true;
    // The count was taken before the status: a change after it shows as a
    // new count at the next read, so the status is never kept past a change.
    if (d.cached && ((bits ^ d.cached_bits) & TIOCM_CTS) && ic.cts != d.cached_count) d.counts = 1;
    d.cached = true;
    d.cached_bits = bits;
    d.cached_count = ic.cts;
    return true;
}

int SerialLine::msr(int addr) {
    Device* d = device_for(addr);
    if (!d) return 0;
    rx_ = d;
    int bits = 0;
    if (!read_status(*d, bits)) return last_cts_ > 0 ? 0x10 : 0;
    int cts = (bits & TIOCM_CTS) ? 1 : 0;
    if (last_cts_ >= 0 && cts != last_cts_ && ++seen_changes_ > 4 && d->miwait.load()) {
        // The driver takes TIOCMIWAIT but never wakes for CTS: poll instead.
        std::lock_guard<std::mutex> lock(d->m);
        if (d->changes == 0) d->miwait.store(false);
    }
    last_cts_ = cts;
    return (cts ? 0x10 : 0) | ((bits & TIOCM_DSR) ? 0x20 : 0) | ((bits & TIOCM_RNG) ? 0x40 : 0) |
           ((bits & TIOCM_CAR) ? 0x80 : 0);
}

void SerialLine::mcr(int addr, int value) {
    Device* d = device_for(addr);
    if (!d) return;
    int on = ((value & 1) ? TIOCM_DTR : 0) | ((value & 2) ? TIOCM_RTS : 0);
    int off = kBoth & ~on;
    // Lines go off before others come on: never a moment with more keyed than asked.
    if (off && ::ioctl(d->fd, TIOCMBIC, &off) != 0) fail(*d, errno);
    if (on && ::ioctl(d->fd, TIOCMBIS, &on) != 0) fail(*d, errno);
}

void SerialLine::wait_change(std::int64_t timeout_us) {
    Device* d = rx_ ? rx_ : (ndev_ ? devs_[0].get() : nullptr);
    if (!d || timeout_us <= 0 || !why_.empty()) return;
    const std::int64_t end = steady_us() + timeout_us;
    auto changed = [&] {
        int bits = 0;
        if (!read_status(*d, bits)) return true;
        return ((bits & TIOCM_CTS) ? 1 : 0) != last_cts_;
    };
    if (d->miwait.load()) {
        std::unique_lock<std::mutex> lock(d->m);
        std::uint64_t seen = d->changes;
        lock.unlock();
        if (changed()) return;  // it changed before the helper could be asked
        lock.lock();
        for (;;) {
            d->cv.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::microseconds(end - steady_us()),
                             [&] { return d->changes != seen || !d->miwait.load(); });
            if (int e = d->error.load()) {
                lock.unlock();
                fail(*d, e);
                return;
            }
            if (!d->miwait.load()) break;  // the helper gave up: the rest of the wait samples
            if (steady_us() >= end) return;
            // A wake-up for another line, or a pulse already over: wait on.
            seen = d->changes;
            lock.unlock();
            if (changed()) return;
            lock.lock();
        }
    }
    // Short sleeps between samples: a change is seen within a millisecond.
    while (!changed()) {
        std::int64_t now = steady_us();
        if (now >= end) return;
        std::int64_t step = std::min<std::int64_t>(kSampleUs, end - now);
        timespec ts{0, static_cast<long>(step) * 1000};
        nanosleep(&ts, nullptr);
    }
}

// Async-signal-safe: ioctls on descriptors that are already open.
void SerialLine::release() noexcept {
    int n = nfds_.load();
    for (int i = 0; i < n; ++i)
        if (fds_[i] >= 0) ::ioctl(fds_[i], TIOCMBIC, &kBoth);
}

bool SerialLine::failed(std::string& why) {
    if (why_.empty())
        for (int k = 0; k < ndev_; ++k)
            if (int e = devs_[k]->error.load()) fail(*devs_[k], e);
    if (why_.empty()) return false;
    why = why_;
    return true;
}

}  // namespace

std::unique_ptr<HostLine> make_serial_line(const SerialConfig& config) {
    auto line = std::make_unique<SerialLine>(config);
    static bool once = (on_exit_cleanup(&release_active), true);
    (void)once;
    active_line.store(line.get());
    return line;
}

}  // namespace host
