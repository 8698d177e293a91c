// The whole program in a detached tmux session of its own on the fake
// serial port: the shim preloaded, its state shared with the test. In: the
// station directory, the program's arguments, a preparation of the shim's
// state before the start; out: keys sent as tmux key names, the program's
// exit status and standard error, the shim's record of the line.
#pragma once
#include <sys/mman.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_tty.h"
#include "support/simrun.h"

namespace ttytest {

using testkit::slurp;
inline std::string quote(const std::string& s) { return testkit::shell_quote(s); }

// One run of vesnokat; `env` adds variables to its environment.
class Session {
public:
    Session(const testkit::Station& st, const std::vector<std::string>& args,
            const std::function<void(fake_tty::State*)>& prepare = nullptr, const std::string& env = "") {
        static int n = 0;
        name_ = "vkserial" + std::to_string(getpid()) + "x" + std::to_string(n++);
        dir_ = st.dir() + ".tty";
        std::filesystem::create_directories(dir_);
        state = fake_tty::map_state((dir_ + "/state").c_str(), true);
        if (prepare) prepare(state);
        std::string cmd = "ulimit -c 0; cd " + quote(st.dir()) + "; env " + env + " VK_FAKE_TTY_STATE=" + quote(dir_ + "/state") +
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
        std::filesystem::remove_all(dir_);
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
            if (pid > 0 && kill(pid, 0) != 0 && std::filesystem::exists(dir_ + "/status")) return true;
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
    // The terminal's screen as text, one line per row.
    std::string screen() {
        std::string out;
        testkit::run_command({"/usr/bin/tmux", "-L", name_, "capture-pane", "-p", "-t", name_}, nullptr, &out);
        return out;
    }
    std::string file(const std::string& name) { return slurp(dir_ + "/" + name); }
    bool wait(const std::function<bool()>& ok, int timeout_ms) {
        for (int t = 0; t < timeout_ms; t += 20, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (ok()) return true;
        return ok();
    }

    fake_tty::State* state = nullptr;

private:
    std::string name_, dir_;
};

}  // namespace ttytest
