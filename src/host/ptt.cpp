// Push-to-talk (ptt.h) through a serial line's RTS or DTR, through Hamlib,
// or through the rig of --rig (rig.h) on its own connection.
// In: the --ptt value, then on and off
// Out: the transmitter keyed and released
// Called by: the sound lines, through make_ptt
#include "host/ptt.h"

#include <fcntl.h>
#include <hamlib/rig.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "host/rig.h"
#include "host/rig_link.h"
#include "host/serial_options.h"

namespace host {

namespace {

// Keeps the release from racing a change made in another thread: once the
// release has begun no change reaches the transmitter, and a change already
// under way is waited for, so that the release's own command is the last.
class Gate {
public:
    // False once released: the caller sends nothing.
    bool enter() {
        busy_.store(true);
        if (!released_.load()) return true;
        busy_.store(false);
        return false;
    }
    void leave() { busy_.store(false); }
    // Async-signal-safe; a change stuck in a dead rig is waited for at most 2 s.
    void close() noexcept {
        released_.store(true);
        for (int i = 0; i < 2000 && busy_.load(); ++i) {
            timespec ts{0, 1000000};
            ::nanosleep(&ts, nullptr);
        }
    }

private:
    std::atomic<bool> busy_{false}, released_{false};
};

class NoPtt : public Ptt {
public:
    bool set(bool, std::string&) override { return true; }
    void release() noexcept override {}
};

class SerialPtt : public Ptt {
public:
    SerialPtt(int fd, int bit, std::string path) : fd_(fd), bit_(bit), path_(std::move(path)) {}
    ~SerialPtt() override {
        release();
        ::close(fd_);  // HUPCL drops the lines once more
    }
    bool set(bool on, std::string& why) override {
        if (!gate_.enter()) return true;
        int b = bit_;
        const bool ok = ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &b) == 0;
        const int e = errno;
        gate_.leave();
        if (!ok) why = port_failure("push-to-talk", path_, e);
        return ok;
    }
    bool check(std::string& why) override {
        int bits;
        if (::ioctl(fd_, TIOCMGET, &bits) == 0) return true;
        why = port_failure("push-to-talk", path_, errno);
        return false;
    }
    void release() noexcept override {
        gate_.close();
        int b = bit_;
        ::ioctl(fd_, TIOCMBIC, &b);
    }

private:
    int fd_, bit_;
    std::string path_;
    Gate gate_;
};

// --ptt rig: the rig thread's connection (rig.h), whose refusals (a rig that
// does not answer) refuse one transmission and leave the line running.
class RigPtt : public Ptt {
public:
    explicit RigPtt(Rig& rig) : rig_(rig) {}
    bool set(bool on, std::string& why) override { return rig_.ptt(on, why); }
    bool refuses() const override { return true; }
    void release() noexcept override { rig_.release(); }

private:
    Rig& rig_;
};

class HamlibPtt : public Ptt {
public:
    HamlibPtt(RIG* rig, std::string model, std::string port) : rig_(rig), model_(std::move(model)), port_(std::move(port)) {}
    ~HamlibPtt() override {
        release();
        rig_close(rig_);
        rig_cleanup(rig_);
    }
    bool set(bool on, std::string& why) override {
        if (!gate_.enter()) return true;
        on_ = on;
        const int e = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
        gate_.leave();
        if (e == RIG_OK) return true;
        why = "the rig (Hamlib model " + model_ + ") on " + port_ + " did not take push-to-talk " +
              (on ? "on" : "off") + ": " + hamlib_reason(e);
        return false;
    }
    void release() noexcept override {
        gate_.close();
        if (on_.exchange(false)) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    }

private:
    RIG* rig_;
    std::string model_, port_;
    std::atomic<bool> on_{false};
    Gate gate_;
};

}  // namespace

std::unique_ptr<Ptt> make_ptt(const std::string& spec, Rig* rig, std::string& error) {
    if (spec.empty() || spec == "none") return std::make_unique<NoPtt>();
    if (spec == "rig") {
        if (!rig) {
            error = "--ptt rig: push-to-talk through the rig needs the rig (--rig MODEL:PORT)";
            return nullptr;
        }
        return std::make_unique<RigPtt>(*rig);
    }
    if (spec.rfind("serial:", 0) == 0) {
        std::string rest = spec.substr(7);
        std::size_t colon = rest.rfind(':');
        std::string line = colon == std::string::npos ? "" : rest.substr(colon + 1);
        std::string path = colon == std::string::npos ? rest : rest.substr(0, colon);
        if (path.empty() || (line != "rts" && line != "dtr")) {
            error = "bad value for --ptt: " + spec + " (serial:/dev/PATH:rts or serial:/dev/PATH:dtr)";
            return nullptr;
        }
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open the push-to-talk port " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        int bits;
        if (::ioctl(fd, TIOCMGET, &bits) != 0) {
            error = "the push-to-talk port " + path + " has no modem lines: " + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        // Opening raises DTR and RTS on most ports; an interface keyed by
        // the other line would transmit, so both go down.
        int both = TIOCM_RTS | TIOCM_DTR;
        ::ioctl(fd, TIOCMBIC, &both);
        // Whatever else ends the program, closing the port drops its lines.
        termios t{};
        bool hupcl = ::tcgetattr(fd, &t) == 0;
        if (hupcl) {
            t.c_cflag |= HUPCL;
            hupcl = ::tcsetattr(fd, TCSANOW, &t) == 0;
        }
        if (!hupcl) {
            error = "the push-to-talk port " + path + " refuses to drop its lines on close (HUPCL): " +
                    std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<SerialPtt>(fd, line == "rts" ? TIOCM_RTS : TIOCM_DTR, path);
    }
    if (spec.rfind("hamlib:", 0) == 0) {
        std::string rest = spec.substr(7);
        std::size_t colon = rest.find(':');
        std::string model = rest.substr(0, colon), port = colon == std::string::npos ? "" : rest.substr(colon + 1);
        char* end = nullptr;
        long m = std::strtol(model.c_str(), &end, 10);
        if (model.empty() || *end || m <= 0 || port.empty()) {
            error = "bad value for --ptt: " + spec + " (hamlib:MODEL:PORT, MODEL a Hamlib rig number)";
            return nullptr;
        }
        silence_hamlib();
        RIG* rig = rig_init(static_cast<rig_model_t>(m));
        if (!rig) {
            error = "Hamlib knows no rig model " + model;
            return nullptr;
        }
        std::strncpy(rig->state.rigport.pathname, port.c_str(), HAMLIB_FILPATHLEN - 1);
        int e = rig_open(rig);
        if (e != RIG_OK) {
            error = "cannot reach the rig (Hamlib model " + model + ") on " + port + ": " + hamlib_reason(e);
            rig_cleanup(rig);
            return nullptr;
        }
        return std::make_unique<HamlibPtt>(rig, model, port);
    }
    error = "bad value for --ptt: " + spec + " (none, serial:/dev/PATH:rts|dtr, hamlib:MODEL:PORT or rig)";
    return nullptr;
}

}  // namespace host
