// A terminal that takes no more output (a dead SSH link, a stopped
// terminal emulator) neither delays the keys nor keeps the program from
// ending.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/simrun.h"

namespace {

using namespace std::chrono_literals;

// Starts the program on a pseudo-terminal whose output nobody reads, and
// makes it repaint until its output is stuck.
struct Stuck {
    int master = -1;
    pid_t pid = -1;
    explicit Stuck(const testkit::Station& st) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(VK_PROGRAM_PATH, VK_PROGRAM_PATH, "--dir", st.dir().c_str(), "--line", "demo:3", "--speaker", "off",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(500ms);
        ::write(master, "\r", 1);
        for (int i = 0; i < 100; ++i) {  // each resize repaints the whole terminal
            winsize w{};
            w.ws_row = static_cast<unsigned short>(25 + i % 2);
            w.ws_col = static_cast<unsigned short>(80 + i % 2);
            ioctl(master, TIOCSWINSZ, &w);
            std::this_thread::sleep_for(20ms);
        }
    }
    // The exit status, or -1 if the program is still running after timeout.
    int wait_end(std::chrono::milliseconds timeout) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            int ws;
            if (waitpid(pid, &ws, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    ~Stuck() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
};

TEST(StuckTerminal, EscStillEndsTheProgram) {
    testkit::Station st;
    Stuck s(st);
    ASSERT_EQ(::write(s.master, "\x1b", 1), 1);
    EXPECT_EQ(s.wait_end(5s), 1);
}

TEST(StuckTerminal, SignalsStillEndTheProgram) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        testkit::Station st;
        Stuck s(st);
        kill(s.pid, sig);
        EXPECT_EQ(s.wait_end(5s), 128 + sig);
    }
}

}  // namespace
