// Choosing the monitor speaker (speaker.h): the console's tone generator,
// the sound card's tone, and the silent one.
// In: the --speaker kind, then the system's tone on and off
// Out: the tone
// Called by: make_speaker from the terminal program's main, for the host
//   backend
//
// Whatever speaker is made is silenced on every way the program ends: the
// console's tone would otherwise sound on after exit.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/fatal.h"
#include "host/speaker_parts.h"

namespace host {

namespace {

class OffSpeaker : public Speaker {
public:
    void on(unsigned) override {}
    void off() override {}
};

// The PC's timer clock, which the console's tone generator divides.
constexpr unsigned long kPitHz = 1193180;

class ConsoleSpeaker : public Speaker {
public:
    explicit ConsoleSpeaker(int fd) : fd_(fd) {}
    ~ConsoleSpeaker() override {
        off_from_signal();
        ::close(fd_);
    }
    void on(unsigned hz) override {
        if (hz == 0) return off();
        ::ioctl(fd_, KIOCSOUND, kPitHz / hz);
    }
    void off() override { ::ioctl(fd_, KIOCSOUND, 0); }
    void off_from_signal() noexcept override { ::ioctl(fd_, KIOCSOUND, 0); }

private:
    int fd_;
};

std::atomic<Speaker*> active{nullptr};

void silence_active() noexcept {
    if (Speaker* s = active.load()) s->off_from_signal();
}

class Registered : public Speaker {
public:
    explicit Registered(std::unique_ptr<Speaker> s) : s_(std::move(s)) {
        static bool once = (on_exit_cleanup(&silence_active), true);
        (void)once;
        active.store(s_.get());
    }
    ~Registered() override {
        active.store(nullptr);
    }
    void on(unsigned hz) override { s_->on(hz); }
    void off() override { s_->off(); }
    void off_from_signal() noexcept override { s_->off_from_signal(); }

private:
    std::unique_ptr<Speaker> s_;
};

}  // namespace

// Only the program's own terminal is used, never another console: a tone
// must not sound on a screen nobody at this program is looking at.
std::unique_ptr<Speaker> make_console_speaker(std::string& error) {
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("the program has no terminal (/dev/tty: ") + std::strerror(errno) + ")";
        return nullptr;
    }
    char kb;
    if (::ioctl(fd, KDGKBTYPE, &kb) != 0) {
        ::close(fd);
        error = "the terminal is not a Linux console (a text console such as /dev/tty1 has the tone generator)";
        return nullptr;
    }
    if (::ioctl(fd, KIOCSOUND, 0) != 0) {
        int e = errno;
        ::close(fd);
        error = std::string("the console refuses the tone generator (") + std::strerror(e) +
                "); run the program on the active console it was logged in at";
        return nullptr;
    }
    return std::make_unique<ConsoleSpeaker>(fd);
}

std::unique_ptr<Speaker> make_speaker(const std::string& kind, std::string& error) {
    std::unique_ptr<Speaker> s;
    if (kind == "off") {
        s = std::make_unique<OffSpeaker>();
    } else if (kind == "console") {
        std::string why;
        s = make_console_speaker(why);
        if (!s) error = "--speaker console: " + why;
    } else if (kind == "audio") {
        std::string why;
        s = make_audio_speaker(why);
        if (!s) error = "--speaker audio: " + why;
    } else if (kind.empty()) {
        std::string why;
        s = make_console_speaker(why);
        if (!s) s = make_audio_speaker(why);
        if (!s) s = std::make_unique<OffSpeaker>();
    } else {
        error = "--speaker " + kind + ": unknown speaker (console, audio or off)";
    }
    if (!s) return nullptr;
    return std::make_unique<Registered>(std::move(s));
}

}  // namespace host
