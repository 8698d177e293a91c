// The transmitter is never left keyed, on every line: the whole program in
// tmux, in the middle of a transmission (Alt-F2), ended by each signal a
// shell, a closed terminal or the system sends it. Push-to-talk is the
// modem's RTS on the serial line (the fake serial device), and on the
// sound lines (wav, and audio through a private PulseAudio) the RTS of a
// push-to-talk port or a real Hamlib rigctld (the dummy rig, push-to-talk
// through its CAT). Right after the program's end push-to-talk reads 0,
// read back from the shim and with rigctl, and the terminal is as it was.
// A push-to-talk port pulled out, or a rig that goes away, in the middle of
// a transmission ends the program with the reason.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <optional>

#include "audio_stack.h"
#include "modem/audio_file.h"
#include "support/free_port.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

using namespace audio_stack;

bool have(const std::string& tool) { return run({"sh", "-c", "command -v " + tool + " >/dev/null"}, {}) == 0; }

// Hamlib's dummy rig behind rigctld on a free port of 127.0.0.1, push-to-talk
// through its CAT (-P RIG), read back with one rigctl kept running, its
// cache off: a reading takes a millisecond instead of a new rigctl's start.
class Rigctld {
public:
    Rigctld() {
        for (int attempt = 0; attempt < 3 && !rigctl_; ++attempt) {
            port_ = testkit::free_port();
            pid_ = spawn({"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(port_)}, {});
            for (int t = 0; t < 5000 && pid_ > 0 && !rigctl_; t += 50, sleep_ms(50))
                if (run({"rigctl", "-m", "2", "-r", address(), "t"}, {}) == 0) start_rigctl();
            if (!rigctl_ || ptt() != 0) stop();
        }
    }
    ~Rigctld() { stop(); }
    bool up() const { return pid_ > 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // rigctl's t: 1 keyed, 0 released, -1 no answer within a second.
    int ptt() {
        if (!rigctl_ || ::write(to_, "t\n", 2) != 2) return -1;
        const std::int64_t until = now_us() + 1000000;
        for (;;) {
            // Its answer in the interactive mode: "Rig command: PTT: 0".
            const std::size_t at = out_.find("PTT: ");
            if (at != std::string::npos && out_.size() >= at + 7) {
                const char v = out_[at + 5];
                out_.erase(0, at + 7);
                return v == '1' ? 1 : v == '0' ? 0 : -1;
            }
            pollfd pf{from_, POLLIN, 0};
            const int left = static_cast<int>((until - now_us()) / 1000);
            char buf[256];
            ssize_t n;
            if (left <= 0 || ::poll(&pf, 1, left) <= 0 || (n = ::read(from_, buf, sizeof buf)) <= 0) return -1;
            out_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Gone as a crash would take it.
    void kill_now() {
        if (pid_ > 0) ::kill(pid_, SIGKILL), reap(pid_), pid_ = -1;
    }

private:
    void start_rigctl() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const std::string addr = address();
        const char* argv[] = {"rigctl", "-m", "2", "-r", addr.c_str(), nullptr};
        pid_t p = -1;
        if (posix_spawnp(&p, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) == 0) rigctl_ = p;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        // Each reading asks the rig: rigctl's own cache would answer from
        // what it read last for half a second.
        const char nocache[] = "\\set_cache 0\n";
        if (::write(to_, nocache, sizeof nocache - 1) < 0) rigctl_ = 0;
    }
    void stop() {
        if (rigctl_ > 0) ::close(to_), ::close(from_), reap(rigctl_, 5000), rigctl_ = 0;
        if (pid_ > 0) ::kill(pid_, SIGTERM), reap(pid_, 5000), pid_ = -1;
    }
    int port_ = 0;
    pid_t pid_ = -1, rigctl_ = 0;
    int to_ = -1, from_ = -1;
    std::string out_;
};

// A process ended: gone, or a zombie its parent has not yet reaped.
bool gone(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

std::string modes(const std::string& stty) { return stty.substr(stty.find('\n') + 1); }

enum class Line { serial, wav, audio };
// rig: --ptt hamlib:2:ADDRESS; rig_link: --rig 2:ADDRESS --ptt rig, the rig's one connection.
enum class Keyer { rts, rig, rig_link };

struct LineCase {
    const char* name;
    Line line;
    Keyer ptt;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// One run of the program with its line and push-to-talk up: the station,
// the server and the rig it needs, kept over the endings.
class Bench {
public:
    // The message Alt-F2 sends: by default long enough to be in the middle
    // of it whatever the ending.
    explicit Bench(const LineCase& c, const std::string& message = "CQ CQ CQ DE UA3TST UA3TST UA3TST\r\n"
                                                                  "CQ CQ CQ DE UA3TST UA3TST UA3TST\r\n"
                                                                  "CQ CQ CQ DE UA3TST UA3TST UA3TST\r\nPSE K\r\n")
        : c_(c) {
        st_.write("cq.msg", message);
        if (c.line == Line::wav) {
            std::string err;
            EXPECT_TRUE(modem::write_audio(st_.path("quiet.wav"), {48000, std::vector<float>(48000, 0.0f)}, err)) << err;
        }
    }
    // What must be there before a run; false with the reason.
    bool ready(std::string& why) {
        for (const char* t : {"tmux", "rigctld", "rigctl"})
            if ((c_.ptt != Keyer::rts || std::string(t) == "tmux") && !have(t))
                return why = std::string(t) + " is missing (scripts/setup.sh installs it)", false;
        if (c_.line == Line::audio && !pa_) {
            if (!have("pulseaudio")) return why = "pulseaudio is missing (scripts/setup.sh installs it)", false;
            pa_.emplace();
            if (!pa_->start(why)) return false;
        }
        if (c_.ptt != Keyer::rts && !rig_) {
            rig_.emplace();
            if (!rig_->up()) return why = "rigctld did not come up", false;
        }
        return true;
    }
    std::vector<std::string> args() const {
        std::vector<std::string> a = {"--line", c_.line == Line::serial ? "serial:/dev/vkfake1"
                                                : c_.line == Line::wav   ? "wav:" + st_.path("quiet.wav")
                                                                         : "audio:vkaudio"};
        if (c_.line != Line::serial && c_.ptt == Keyer::rig_link) {
            for (const std::string& x : {std::string("--rig"), "2:" + rig_->address(), std::string("--ptt"), std::string("rig")})
                a.push_back(x);
        } else if (c_.line != Line::serial) {
            a.push_back("--ptt");
            a.push_back(c_.ptt == Keyer::rts ? "serial:/dev/vkfake1:rts" : "hamlib:2:" + rig_->address());
        }
        return a;
    }
    std::unique_ptr<Program> start() {
        return std::make_unique<Program>(pa_ ? pa_->env() : std::vector<std::string>{}, st_.dir(), args());
    }
    // Push-to-talk as it stands: 1, 0, or -1 when it cannot be read.
    int ptt(Program& p) { return c_.ptt != Keyer::rts ? rig_->ptt() : p.ptt_on() ? 1 : 0; }
    Rigctld& rig() { return *rig_; }

private:
    LineCase c_;
    testkit::Station st_;
    std::optional<PulseServer> pa_;
    std::optional<Rigctld> rig_;
};

// On the main screen, Alt-F2 sent, push-to-talk keyed; the program's pid.
pid_t on_the_air(Bench& s, Program& p) {
    if (p.wait_text("VESNOKAT", 10000) < 0) return 0;
    p.keys({"Enter"});
    if (p.wait_text("ПРИЕМ", 10000) < 0) return 0;
    const pid_t pid = p.pid();
    p.keys({"M-F2"});
    for (int t = 0; t < 10000; t += 20, sleep_ms(20))
        if (s.ptt(p) == 1) return pid;
    return 0;
}

class PttEndings : public testing::TestWithParam<LineCase> {};

TEST_P(PttEndings, EverySignalAndAClosedTerminalReleasePushToTalk) {
    struct Ending {
        const char* name;
        int sig;  // 0: the terminal closed
    };
    const Ending endings[] = {
        {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT},          {"SIGPIPE", SIGPIPE},
        {"SIGUSR1", SIGUSR1}, {"SIGALRM", SIGALRM}, {"SIGXFSZ", SIGXFSZ}, {"terminal closed", 0},
    };
    Bench s(GetParam());
    std::string why;
    if (!s.ready(why)) GTEST_SKIP() << why;
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        auto p = s.start();
        const pid_t pid = on_the_air(s, *p);
        ASSERT_GT(pid, 0) << "not on the air\n" << p->screen() << p->stderr_text();
        if (e.sig) ::kill(pid, e.sig);
        else p->close_terminal();
        std::int64_t end = 0;
        for (int t = 0; t < 10000000 && !end; t += 1000)
            if (gone(pid)) end = now_us();
            else std::this_thread::sleep_for(std::chrono::microseconds(1000));
        ASSERT_GT(end, 0) << "still running";
        const int ptt = s.ptt(*p);
        const std::int64_t read = now_us();
        EXPECT_EQ(ptt, 0) << "push-to-talk left keyed";
        EXPECT_LT(read - end, 100000) << "push-to-talk read back " << (read - end) / 1000 << " ms after the end";
        if (!e.sig) continue;  // no terminal left to look at
        EXPECT_EQ(p->status(), 128 + e.sig) << p->stderr_text();
        EXPECT_EQ(modes(p->file("stty.after")), modes(p->file("stty.before")));
        EXPECT_EQ(p->display("#{alternate_on}"), "0");
        EXPECT_EQ(p->display("#{cursor_flag}"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, PttEndings,
                         testing::Values(LineCase{"SerialRts", Line::serial, Keyer::rts},
                                         LineCase{"WavRts", Line::wav, Keyer::rts},
                                         LineCase{"WavRigctld", Line::wav, Keyer::rig},
                                         LineCase{"WavRig", Line::wav, Keyer::rig_link},
                                         LineCase{"AudioRts", Line::audio, Keyer::rts},
                                         LineCase{"AudioRigctld", Line::audio, Keyer::rig}),
                         [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// Push-to-talk lost in the middle of a transmission: the port pulled out
// is seen at once; a rig gone is seen when its release is refused, at the
// end of the message. Either way the audio stops and the program ends with
// status 1 and the reason, as a serial modem pulled out does.
TEST(PttLost, PortPulledOutOrRigGoneEndsTheProgramWithTheReason) {
    struct Case {
        const char* name;
        Keyer ptt;
        const char* says;
        int within_ms;  // of the loss
    } cases[] = {
        {"port pulled out", Keyer::rts,
         "vesnokat: the line failed: the push-to-talk port /dev/vkfake1 failed: Input/output error (was the USB "
         "adapter pulled out?)",
         1000},
        {"rig gone", Keyer::rig, "vesnokat: the line failed: the rig (Hamlib model 2) on 127.0.0.1:", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench s({c.name, Line::wav, c.ptt}, "RYRY DE UA3TST K\r\n");
        std::string why;
        if (!s.ready(why)) GTEST_SKIP() << why;
        auto p = s.start();
        const pid_t pid = on_the_air(s, *p);
        ASSERT_GT(pid, 0) << "not on the air\n" << p->screen() << p->stderr_text();
        const std::int64_t lost = now_us();
        if (c.ptt == Keyer::rts) fake_tty::pull_out(fake_tty::find_dev(p->state, "/dev/vkfake1", false));
        else s.rig().kill_now();
        EXPECT_EQ(p->status(c.within_ms + 5000), 1) << p->stderr_text();
        EXPECT_LT(now_us() - lost, c.within_ms * 1000LL);
        const std::string err = p->stderr_text();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        if (c.ptt == Keyer::rig) EXPECT_NE(err.find("did not take push-to-talk off"), std::string::npos) << err;
    }
}

}  // namespace

#endif  // VK_PROGRAM_PATH
