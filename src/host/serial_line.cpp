// The serial line (serial_line.h): the four COM ports' register addresses
// led to their devices, the lines driven and read, the notice for a port
// line that names no port.
// In: the port selection, the BIOS initialisation and the register accesses
//   by I/O address
// Out: the devices the four COM ports lead to, opened at the
//   initialisation, their lines driven and read; the receive line's changes
//   to the hearing, from its device's helper thread
// Called by: the host backend (host_backend.cpp) through HostLine, and by
//   the cleanups at every end
//
// The lines are never raised except by the program's own register writes.
#include "host/serial_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>

#include "host/fatal.h"
#include "host/serial_device.h"
#include "host/serial_options.h"
#include "host/timing.h"

namespace host {

namespace {

// The sampling period where the driver cannot wait for a change: short
// enough to see an edge within a millisecond, long enough to stay idle.
constexpr std::int64_t kSampleUs = 800;
// Base addresses of COM1..COM4: the modem-control register is base + 4,
// the modem-status register base + 6.
constexpr int kBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// The helper reports a CTS change this soon after it, at most: an FTDI
// adapter at its default latency timer takes 16 ms.
constexpr std::int64_t kReportLagUs = 30000;

int port_of(int addr) {
    for (int i = 0; i < 4; ++i)
        if ((addr & 0xFFF8) == kBase[i]) return i;
    return -1;
}

class SerialLine : public HostLine {
public:
    SerialLine(const SerialConfig& c, Ear* ear) : config_(c), ear_(ear) {}
    ~SerialLine() override;

    void select_ports(const PortSelection& ports) override { ports_ = ports; }
    bool init(int com_x, int param, std::string& error) override;
    int msr(int addr) override;
    void mcr(int addr, int value) override;
    void wait_change(std::int64_t timeout_us) override;
    void release() noexcept override;
    bool failed(std::string& why) override;

private:
    SerialDevice* device_for(int addr);
    bool read_status(SerialDevice& d, int& bits);
    void fail(SerialDevice& d, int e);

    SerialConfig config_;
    Ear* const ear_;  // the hearing, for the receive line's device
    PortSelection ports_;
    std::shared_ptr<SerialDevice> devs_[4];
    int ndev_ = 0;
    // What release() needs, readable from a signal handler.
    int fds_[4] = {-1, -1, -1, -1};
    std::atomic<int> nfds_{0};

    std::string why_;  // the first failure while running
    int last_cts_ = -1;
    int seen_changes_ = 0;
    SerialDevice* rx_ = nullptr;  // the device the last status read went to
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
    for (int i = 0; i < ndev_; ++i) devs_[i]->stop();
}

bool SerialLine::init(int com_x, int param, std::string& error) {
    // Every port the program will reach is opened now, so that a missing
    // device is reported before anything is drawn: the one initialised and
    // the ones the register addresses of the port selection lead to.
    int coms = 1 << (com_x & 3);
    for (int addr : {ports_.mcr_addr, ports_.msr_addr})
        if (int p = port_of(addr); p >= 0) coms |= 1 << p;
    // The device the program reads CTS from is the one the hearing listens to.
    const int rx_port = port_of(ports_.msr_addr);
    auto path_of = [&](int i) -> const std::string& { return config_.device.empty() ? config_.com[i] : config_.device; };
    for (int i = 0; i < 4; ++i) {
        if (!(coms & (1 << i))) continue;
        const std::string& path = path_of(i);
        SerialDevice* d = nullptr;
        for (int k = 0; k < ndev_; ++k)
            if (devs_[k]->path == path) d = devs_[k].get();
        if (!d) {
            devs_[ndev_] = std::make_shared<SerialDevice>(path);
            d = devs_[ndev_].get();
            ++ndev_;
            std::string why;
            bool opened = d->open(why);
            if (opened) {
                fds_[nfds_.load()] = d->fd;
                nfds_.store(nfds_.load() + 1);
            }
            Ear* hears = rx_port >= 0 && path_of(rx_port) == path ? ear_ : nullptr;
            if (!opened || !d->set_up(param, why, hears)) {
                std::string com = config_.device.empty() ? " (COM" + std::to_string(i + 1) + ")" : "";
                error = "cannot open the serial port " + path + com + ": " + why;
                if (i != (com_x & 3)) error += "\n" + odd_port_note(ports_.port_line);
                return false;
            }
        }
        d->coms |= 1 << i;
    }
    if (ear_ && rx_port >= 0) ear_->live(kReportLagUs);
    // A port line the system did not read as written (com1, COM9) leads to
    // its default port: the keying then goes to another device than the
    // operator named, which is said before the splash.
    if (const int keyed = port_of(ports_.mcr_addr);
        ear_ && config_.device.empty() && keyed >= 0 && !port_line_names_a_port(ports_.port_line))
        ear_->say(odd_port_notice(ports_.port_line, keyed, path_of(keyed), com_x & 3, path_of(com_x & 3)));
    return true;
}

SerialDevice* SerialLine::device_for(int addr) {
    int p = port_of(addr);
    if (p < 0) return nullptr;
    for (int k = 0; k < ndev_; ++k)
        if (devs_[k]->coms & (1 << p)) return devs_[k].get();
    return nullptr;
}

void SerialLine::fail(SerialDevice& d, int e) {
    if (!why_.empty()) return;
    why_ = port_failure("serial", d.path, e);
}

// The modem status of a device; false where the device failed.
bool SerialLine::read_status(SerialDevice& d, int& bits) {
    int e = 0;
    if (d.read_status(bits, e)) return true;
    fail(d, e);
    return false;
}

int SerialLine::msr(int addr) {
    SerialDevice* d = device_for(addr);
    if (!d) return 0;
    rx_ = d;
    int bits = 0;
    if (!read_status(*d, bits)) return last_cts_ > 0 ? 0x10 : 0;
    int cts = (bits & TIOCM_CTS) ? 1 : 0;
    if (last_cts_ >= 0 && cts != last_cts_ && ++seen_changes_ > 4 && d->miwait.load()) {
        // The driver takes TIOCMIWAIT but never wakes for CTS: poll instead.
        d->miwait_never_woke();
    }
    last_cts_ = cts;
    return (cts ? 0x10 : 0) | ((bits & TIOCM_DSR) ? 0x20 : 0) | ((bits & TIOCM_RNG) ? 0x40 : 0) |
           ((bits & TIOCM_CAR) ? 0x80 : 0);
}

void SerialLine::mcr(int addr, int value) {
    SerialDevice* d = device_for(addr);
    if (!d) return;
    int on = ((value & 1) ? TIOCM_DTR : 0) | ((value & 2) ? TIOCM_RTS : 0);
    int off = kDtrRts & ~on;
    // Lines go off before others come on: never a moment with more keyed than asked.
    if (off && ::ioctl(d->fd, TIOCMBIC, &off) != 0) fail(*d, errno);
    if (on && ::ioctl(d->fd, TIOCMBIS, &on) != 0) fail(*d, errno);
}

void SerialLine::wait_change(std::int64_t timeout_us) {
    SerialDevice* d = rx_ ? rx_ : (ndev_ ? devs_[0].get() : nullptr);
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
        if (fds_[i] >= 0) ::ioctl(fds_[i], TIOCMBIC, &kDtrRts);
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

std::unique_ptr<HostLine> make_serial_line(const SerialConfig& config, const LineHooks& hooks) {
    auto line = std::make_unique<SerialLine>(config, hooks.ear);
    static bool once = (on_exit_cleanup(&release_active), true);
    (void)once;
    active_line.store(line.get());
    return line;
}

}  // namespace host
