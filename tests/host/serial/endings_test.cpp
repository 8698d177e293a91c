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
#include "tty_session.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

using ttytest::Session;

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

// A port line the system does not read as written leads the keying to its
// default port's device: the program says which, over the splash and again
// at the end. A port line as written says nothing.
TEST(Endings, APortLineNotReadAsWrittenIsToldBeforeTheSplash) {
    struct Case {
        const char* line;
        bool told;
    } cases[] = {{"com1", true}, {"COM9", true}, {"COM1 ", true}, {"COM1", false}, {"COM3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testkit::Station st;
        st.config({c.line, "UA3TST", "Иван", "Москва", "C:\\VESNOKAT\\qso_log.dat", "C:\\VESNOKAT\\save.txt", "-5",
                   "", "", "", "599"});
        Session s(st, {"--speaker", "off", "--com2", "/dev/vkfake2"});
        const std::string notice = "keying and CTS on COM2 /dev/vkfake2: the port line '" + std::string(c.line) +
                                   "' of VESNOKAT.CFG is none of COM1 to COM4 (in capitals); COM1 /dev/ttyS0 is "
                                   "initialised";
        ASSERT_TRUE(s.wait([&] { return s.screen().find("VESNOKAT") != std::string::npos; }, 10000)) << s.screen();
        if (c.told)
            EXPECT_TRUE(s.wait([&] { return s.screen().find("keying and CTS on COM2 /dev/vkfake2") != std::string::npos; },
                               3000))
                << s.screen();
        else
            EXPECT_EQ(s.screen().find("keying and CTS"), std::string::npos) << s.screen();
        s.keys({"Enter"});
        pid_t pid = s.wait_sampling();
        ASSERT_GT(pid, 0) << s.stderr_text();
        s.keys({"Escape"});
        ASSERT_TRUE(s.wait_gone(pid));
        EXPECT_EQ(s.stderr_text().find(notice) != std::string::npos, c.told) << s.stderr_text();
    }
}

}  // namespace

#endif  // VK_PROGRAM_PATH
