// Hamlib's dummy rig behind a real rigctld on a free port of 127.0.0.1,
// for the tests that run the program with --rig 2:ADDRESS: started on a
// dial and mode, read and set with rigctl (-m 2) as an operator would,
// stopped and started again on the same port. Push-to-talk goes through
// its CAT (-P RIG), so that rigctl reads it back.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/free_port.h"
#include "support/simrun.h"

extern char** environ;

namespace testkit {

class Rigctld {
public:
    // On a free port, at dial_hz and mode (with a 2400 Hz passband: the
    // dummy keeps its old one otherwise). up() says whether it came.
    Rigctld(long dial_hz, const std::string& mode) : port_(free_port()) {
        if (start()) set(dial_hz, mode);
    }
    ~Rigctld() { stop(); }
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;

    static bool installed() { return ::access("/usr/bin/rigctld", X_OK) == 0 && ::access("/usr/bin/rigctl", X_OK) == 0; }
    bool up() const { return pid_ > 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Started again on its port (after stop()); false if it does not listen.
    bool start() {
        const std::string port = std::to_string(port_);
        const char* argv[] = {"/usr/bin/rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", port.c_str(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t p = -1;
        if (posix_spawn(&p, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0) p = -1;
        posix_spawn_file_actions_destroy(&fa);
        pid_ = p;
        for (int t = 0; t < 5000 && pid_ > 0; t += 50) {
            if (rigctl({"f"}) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return false;
    }
    // Gone, as a rigctld stopped by its operator.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int t = 0; t < 5000; t += 20) {
            int st;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) break;
            if (t + 20 >= 5000) ::kill(pid_, SIGKILL), ::waitpid(pid_, &st, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

    void set(long dial_hz, const std::string& mode) {
        rigctl({"F", std::to_string(dial_hz)});
        rigctl({"M", mode, "2400"});
    }
    // The dial in Hz, 0 without an answer.
    long dial() {
        std::string out;
        if (rigctl({"f"}, &out) != 0) return 0;
        return std::atol(out.c_str());
    }
    // Push-to-talk: 1 keyed, 0 released, -1 no answer.
    int ptt() {
        std::string out;
        if (rigctl({"t"}, &out) != 0 || out.empty()) return -1;
        return out[0] == '1' ? 1 : out[0] == '0' ? 0 : -1;
    }

private:
    int rigctl(const std::vector<std::string>& cmd, std::string* out = nullptr) {
        std::vector<std::string> argv = {"/usr/bin/rigctl", "-m", "2", "-r", address()};
        argv.insert(argv.end(), cmd.begin(), cmd.end());
        std::string o, err;
        const int rc = run_command(argv, &err, &o);
        if (out) *out = o;
        // rigctl's status is 0 even where the rig does not answer: its error says so.
        return rc == 0 && err.empty() ? 0 : 1;
    }

    int port_;
    pid_t pid_ = -1;
};

}  // namespace testkit
