// The whole program on the fake serial port, in tmux: the transmitter is
// never left keyed. For every way the program ends (its own exits, the
// signals of a shell and of a closed terminal, a crash) DTR and RTS end
// off; and a port that cannot be opened ends the program with its reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_tty.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One run of vesnokat in a detached tmux session of its own, with the shim
// preloaded and its state shared with the test.
class Session {
public:
    Session(const testkit::Station& st, const std::vector<std::string>& args,
            void (*prepare)(fake_tty::State*) = nullptr) {
        static int n = 0;
        name_ = "vkserial" + std::to_string(getpid()) + "x" + std::to_string(n++);
        dir_ = st.dir() + ".tty";
        fs::create_directories(dir_);
        state = fake_tty::map_state((dir_ + "/state").c_str(), true);
        if (prepare) prepare(state);
        std::string cmd = "ulimit -c 0; cd " + quote(st.dir()) + "; env VK_FAKE_TTY_STATE=" + quote(dir_ + "/state") +
                          " LD_PRELOAD=" + quote(VK_FAKE_TTY_PATH) +
                          " ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS " + quote(VK_PROGRAM_PATH);
        for (const auto& a : args) cmd += " " + quote(a);
        cmd += " 2>" + quote(dir_ + "/stderr") + "; echo $? >" + quote(dir_ + "/status");
        tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", name_, cmd});
    }
    ~Session() {
        // A sanitizer report of the program fails the test whatever its status.
        std::string err = stderr_text();
        if (err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos)
            ADD_FAILURE() << "vesnokat reported a fault:\n" << err;
        tmux({"kill-session", "-t", name_});
        tmux({"kill-server"});
        if (state) munmap(state, sizeof(fake_tty::State));
        fs::remove_all(dir_);
    }
    int tmux(const std::vector<std::string>& a) {
        std::vector<std::string> argv = {"/usr/bin/tmux", "-L", name_};
        argv.insert(argv.end(), a.begin(), a.end());
        return testkit::run_command(argv);
    }
    void keys(const std::vector<std::string>& k) {
        std::vector<std::string> a = {"send-keys", "-t", name_};
        a.insert(a.end(), k.begin(), k.end());
        tmux(a);
    }
    // The program's pid once it samples the line in its main loop.
    pid_t wait_sampling(int timeout_ms = 20000) {
        for (int t = 0; t < timeout_ms; t += 20) {
            // The first status read is the open's own check; the next ones are the program's.
            std::uint32_t n = std::min<std::uint32_t>(state->nevents.load(), fake_tty::kEvents);
            int reads = 0;
            for (std::uint32_t i = 0; i < n; ++i)
                if (state->events[i].op == fake_tty::TIOCMGET_ && ++reads == 3) return state->events[i].pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    bool wait_gone(pid_t pid, int timeout_ms = 20000) {
        for (int t = 0; t < timeout_ms; t += 20) {
            if (pid > 0 && kill(pid, 0) != 0 && fs::exists(dir_ + "/status")) return true;
            if (pid > 0 && kill(pid, 0) != 0 && t > 2000) return true;  // the shell went with it
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool wait_status(int timeout_ms = 20000) {
        for (int t = 0; t < timeout_ms; t += 20) {
            if (!slurp(dir_ + "/status").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void close_terminal() { tmux({"kill-session", "-t", name_}); }
    int status() {
        std::string s = slurp(dir_ + "/status");
        return s.empty() ? -1 : std::stoi(s);
    }
    std::string stderr_text() { return slurp(dir_ + "/stderr"); }

    fake_tty::State* state = nullptr;

private:
    std::string name_, dir_;
};

struct Ending {
    const char* name;
    std::vector<std::string> keys;  // or
    int sig;
    int status;  // -1: not checked (the shell goes with the terminal)
};

TEST(Endings, LinesOffOnEveryWayTheProgramEnds) {
    const Ending endings[] = {
        {"Esc", {"Escape"}, 0, 1},
        {"Alt-X y", {"M-x", "y"}, 0, 1},
        {"SIGINT", {}, SIGINT, 128 + SIGINT},
        {"SIGTERM", {}, SIGTERM, 128 + SIGTERM},
        {"SIGHUP", {}, SIGHUP, 128 + SIGHUP},
        {"SIGQUIT", {}, SIGQUIT, 128 + SIGQUIT},
        {"SIGSEGV", {}, SIGSEGV, 128 + SIGSEGV},
        {"SIGABRT", {}, SIGABRT, 128 + SIGABRT},
        {"terminal closed", {}, -1, -1},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        testkit::Station st;
        Session s(st, {"--line", "serial", "--speaker", "off"});
        s.keys({"Enter"});
        pid_t pid = s.wait_sampling();
        ASSERT_GT(pid, 0) << s.stderr_text();
        fake_tty::Dev* d = fake_tty::find_dev(s.state, "/dev/ttyS0", false);
        ASSERT_TRUE(d);
        // As if a transmission were on the air when the end comes.
        d->bits.store(TIOCM_DTR | TIOCM_RTS);
        if (!e.keys.empty()) s.keys(e.keys);
        else if (e.sig > 0) kill(pid, e.sig);
        else s.close_terminal();
        ASSERT_TRUE(s.wait_gone(pid)) << "still running";
        EXPECT_EQ(d->bits.load() & (TIOCM_DTR | TIOCM_RTS), 0);
        if (e.status >= 0) EXPECT_EQ(s.status(), e.status) << s.stderr_text();
    }
}

// Ended in the middle of a transmission from the keyboard (Alt-F8), with the
// monitor sounding on the console's tone generator: the transmitter ends
// released and the speaker silent.
TEST(Endings, KeyedTransmitterAndSoundingMonitorEndOff) {
    const Ending endings[] = {
        {"Esc while typing", {"Escape"}, 0, 0},
        {"SIGINT", {}, SIGINT, 128 + SIGINT},
        {"SIGTERM", {}, SIGTERM, 128 + SIGTERM},
        {"SIGHUP", {}, SIGHUP, 128 + SIGHUP},
        {"SIGQUIT", {}, SIGQUIT, 128 + SIGQUIT},
        {"SIGSEGV", {}, SIGSEGV, 128 + SIGSEGV},
        {"SIGABRT", {}, SIGABRT, 128 + SIGABRT},
        {"terminal closed", {}, -1, -1},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        testkit::Station st;
        setenv("VK_FAKE_CONSOLE", "1", 1);
        Session s(st, {"--line", "serial", "--speaker", "console"});
        unsetenv("VK_FAKE_CONSOLE");
        s.keys({"Enter"});
        pid_t pid = s.wait_sampling();
        ASSERT_GT(pid, 0) << s.stderr_text();
        fake_tty::Dev* port = fake_tty::find_dev(s.state, "/dev/ttyS0", false);
        fake_tty::Dev* console = fake_tty::find_dev(s.state, "/dev/tty", false);
        ASSERT_TRUE(port && console);
        // Monitor on, keyboard transmission, a word keyed: the monitor then
        // sounds the mark tone while the transmitter waits for the next word.
        s.keys({"C-F2"});
        s.keys({"M-F8"});
        auto wait_for = [](auto ok) {
            for (int t = 0; t < 15000; t += 10, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
                if (ok()) return true;
            return false;
        };
        ASSERT_TRUE(wait_for([&] { return (port->bits.load() & TIOCM_RTS) != 0; })) << "no transmission";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the notice of the missing name
        s.keys({"R", "Y", "Space"});
        ASSERT_TRUE(wait_for([&] { return console->tone.load() != 0; })) << "the word was not keyed";
        if (!e.keys.empty()) {
            // Esc while the word goes out only stops the word: wait until it is out.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            s.keys(e.keys);
        }
        else if (e.sig > 0) kill(pid, e.sig);
        else s.close_terminal();
        ASSERT_TRUE(s.wait_gone(pid)) << "still running";
        EXPECT_EQ(port->bits.load() & (TIOCM_DTR | TIOCM_RTS), 0);
        EXPECT_EQ(console->tone.load(), 0);
        if (e.status >= 0) EXPECT_EQ(s.status(), e.status) << s.stderr_text();
    }
}

// The port each way of naming it reaches, in the running program.
TEST(Endings, PortNamedByConfigurationOptionOrEnvironment) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        const char* device;
    } cases[] = {
        {{}, nullptr, "/dev/ttyS0"},
        {{"--com1", "/dev/ttyUSB7"}, nullptr, "/dev/ttyUSB7"},
        {{}, "VESNOKAT_COM1=/dev/ttyACM2", "/dev/ttyACM2"},
        {{"--com1", "/dev/ttyUSB7"}, "VESNOKAT_COM1=/dev/ttyACM2", "/dev/ttyUSB7"},
        {{"--line", "serial:/dev/vkfake5"}, nullptr, "/dev/vkfake5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        if (c.env) putenv(const_cast<char*>(c.env));
        testkit::Station st;
        std::vector<std::string> args = {"--speaker", "off"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Session s(st, args);
        if (c.env) unsetenv("VESNOKAT_COM1");
        s.keys({"Enter"});
        pid_t pid = s.wait_sampling();
        ASSERT_GT(pid, 0) << s.stderr_text();
        int opened = 0;
        for (const auto& d : s.state->dev) opened += d.used.load() == 2;
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(fake_tty::find_dev(s.state, c.device, false));
        s.keys({"Escape"});
        ASSERT_TRUE(s.wait_gone(pid));
    }
}

// A port that cannot be opened ends the program before the splash, with
// the device and the reason; one that fails while running ends it too.
TEST(Endings, PortThatCannotBeUsedEndsWithItsReason) {
    {
        testkit::Station st;
        Session s(st, {"--speaker", "off"}, [](fake_tty::State* state) {
            fake_tty::find_dev(state, "/dev/ttyS0", true)->open_errno.store(EACCES);
        });
        ASSERT_TRUE(s.wait_status());  // no key pressed: it never reached the splash's wait
        EXPECT_EQ(s.status(), 1);
        std::string err = s.stderr_text();
        EXPECT_NE(err.find("/dev/ttyS0 (COM1): Permission denied"), std::string::npos) << err;
        EXPECT_NE(err.find("dialout"), std::string::npos) << err;
        EXPECT_NE(err.find("--line demo"), std::string::npos) << err;
    }
    {
        testkit::Station st;
        Session s(st, {"--speaker", "off"});
        s.keys({"Enter"});
        pid_t pid = s.wait_sampling();
        ASSERT_GT(pid, 0) << s.stderr_text();
        fake_tty::pull_out(fake_tty::find_dev(s.state, "/dev/ttyS0", false));
        ASSERT_TRUE(s.wait_gone(pid));
        EXPECT_EQ(s.status(), 1);
        std::string err = s.stderr_text();
        EXPECT_NE(err.find("/dev/ttyS0"), std::string::npos) << err;
        EXPECT_NE(err.find("pulled out"), std::string::npos) << err;
    }
}

// The configuration's port line reaches the serial line: one that names no
// port leads the registers to COM2, whose device is checked at start-up too,
// and the message quotes the line as written.
TEST(Endings, PortLineNamingNoPortReachesTheSecondDevice) {
    testkit::Station st;
    st.config({"com1", "UA3TST", "Иван", "Москва", "C:\\VESNOKAT\\qso_log.dat", "C:\\VESNOKAT\\save.txt", "-5", "",
               "", "", "599"});
    Session s(st, {"--speaker", "off"}, [](fake_tty::State* state) {
        fake_tty::find_dev(state, "/dev/ttyS1", true)->open_errno.store(ENOENT);
    });
    ASSERT_TRUE(s.wait_status());
    EXPECT_EQ(s.status(), 1);
    std::string err = s.stderr_text();
    EXPECT_NE(err.find("/dev/ttyS1 (COM2)"), std::string::npos) << err;
    EXPECT_NE(err.find("'com1', names none of COM1 to COM4"), std::string::npos) << err;
}

}  // namespace

#endif  // VK_PROGRAM_PATH
