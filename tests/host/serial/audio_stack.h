// The real audio stack for the tests and the benchmark: a private
// PulseAudio server with two null sinks, reached through ALSA's pulse
// plugin as the ALSA device "vkaudio" (capture from what is played into
// sink vkrx, playback into sink vktx), the program run against it in tmux
// with the fake serial device preloaded for push-to-talk, the capture sink
// fed with paplay and the playback sink recorded with parec.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_tty.h"
#include "host/tone_runs.h"

extern char** environ;

namespace audio_stack {

using tones::ToneRun;
using tones::tone_runs;
using tones::sounding;

inline std::int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Its own small helpers: bench/audio_keying uses this header without the
// test support library.
inline std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A child process with extra environment, its output to a file (or a pipe
// when out_fd is given); -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& out_file = "/dev/null", int* out_fd = nullptr, bool own_group = false) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    for (const auto& e : env) {
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(envs, [&](const std::string& x) { return x.rfind(key, 0) == 0; });
        envs.push_back(e);
    }
    std::vector<char*> a, ev;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : envs) ev.push_back(const_cast<char*>(s.c_str()));
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    int pipe_fd[2] = {-1, -1};
    if (out_fd) {
        if (pipe2(pipe_fd, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&fa, pipe_fd[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    if (own_group) posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &fa, &at, a.data(), ev.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    if (out_fd) {
        close(pipe_fd[1]);
        *out_fd = pipe_fd[0];
    }
    return pid;
}

// Waits for a child; its exit status, or -1 if it does not end in time (then it is killed).
inline int reap(pid_t pid, int timeout_ms = 30000) {
    for (int t = 0;; t += 10) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (r < 0) return -1;
        if (t >= timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        sleep_ms(10);
    }
}

inline int run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& out_file = "/dev/null") {
    pid_t p = spawn(argv, env, out_file);
    return p < 0 ? -1 : reap(p);
}

// The private server, its scratch home and runtime directory, and the ALSA
// configuration that names its sinks. Started and stopped by its owner.
class PulseServer {
public:
    PulseServer() {
        char tmpl[] = "/tmp/vk-pulse-XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
        std::filesystem::create_directories(dir_ + "/home");
        std::filesystem::create_directories(dir_ + "/run");
        std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
        std::ofstream(dir_ + "/home/.asoundrc") << "pcm.vkcap { type pulse device \"vkrx.monitor\" }\n"
                                                   "pcm.vkplay { type pulse device \"vktx\" }\n"
                                                   "pcm.vkaudio { type asym capture.pcm \"vkcap\" playback.pcm \"vkplay\" }\n";
    }
    ~PulseServer() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    const std::string& dir() const { return dir_; }
    std::vector<std::string> env() const {
        return {"HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + dir_ + "/run", "PULSE_SERVER=unix:" + dir_ + "/run/native"};
    }
    // Starts the server and waits until it answers; false with its log.
    // `sinks`: the null sinks' module arguments in place of vkrx and vktx.
    bool start(std::string& why, const std::vector<std::string>& sinks = {}) {
        stop();
        std::vector<std::string> argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--disallow-exit", "-L",
                                         "module-native-protocol-unix socket=" + dir_ + "/run/native auth-anonymous=1"};
        for (const std::string& sink :
             sinks.empty() ? std::vector<std::string>{"module-null-sink sink_name=vkrx rate=48000 channels=1",
                                                      "module-null-sink sink_name=vktx rate=48000 channels=1"}
                           : sinks) {
            argv.push_back("-L");
            argv.push_back(sink);
        }
        pid_ = spawn(argv, env(), dir_ + "/pulse.log", nullptr, true);
        if (pid_ < 0) return why = "pulseaudio cannot be started", false;
        for (int i = 0; i < 100; ++i) {
            if (pactl({"info"}) == 0) return true;
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            sleep_ms(50);
        }
        why = "pulseaudio did not come up: " + slurp(dir_ + "/pulse.log");
        stop();
        return false;
    }
    // Ends the server the way a crash would (SIGKILL), at once; its time.
    std::int64_t kill_now() {
        const std::int64_t t = now_us();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap(pid_);
            pid_ = -1;
        }
        return t;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (reap(pid_, 3000) < 0) ::kill(pid_, SIGKILL);
        pid_ = -1;
    }
    int pactl(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"pactl"};
        a.insert(a.end(), args.begin(), args.end());
        return run(a, env());
    }
    // Plays a file into the capture sink; the player's process.
    pid_t play(const std::string& wav) { return spawn({"paplay", "--device=vkrx", wav}, env()); }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// A sink recorded as it plays (parec on its monitor, through a pipe), each
// block with the steady time it arrived: the playback sink by default.
class Recorder {
public:
    explicit Recorder(PulseServer& pa, const std::string& source = "vktx.monitor") {
        pid_ = spawn({"parec", "--device=" + source, "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                      "--latency-msec=10"},
                     pa.env(), "", &fd_);
        reader_ = std::thread([this] { read_all(); });
    }
    ~Recorder() { stop(); }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            reap(pid_);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_), fd_ = -1;
    }
    // The samples so far, and the steady time at which sample 0 was (at the
    // latest) played: the earliest arrival less what came before it.
    std::vector<float> samples() {
        std::lock_guard<std::mutex> g(mu_);
        return samples_;
    }
    double start_us() {
        std::lock_guard<std::mutex> g(mu_);
        return start_us_;
    }

private:
    void read_all() {
        char buf[8192];
        std::string pending;
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            const std::int64_t t = now_us();
            pending.append(buf, static_cast<std::size_t>(n));
            std::lock_guard<std::mutex> g(mu_);
            std::size_t i = 0;
            for (; i + 1 < pending.size(); i += 2) {
                std::int16_t v;
                std::memcpy(&v, pending.data() + i, 2);
                samples_.push_back(v / 32768.0f);
            }
            pending.erase(0, i);
            const double first = t - samples_.size() * 1e6 / 48000;
            if (first < start_us_) start_us_ = first;
        }
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mu_;
    std::vector<float> samples_;
    double start_us_ = 1e300;
};

// vesnokat in a detached tmux session of its own with the given
// environment (the server's) and arguments (--line among them), the fake
// serial device preloaded with its state shared with the test, so that
// push-to-talk on /dev/vkfake1 is recorded.
class Program {
public:
    Program(const std::vector<std::string>& env, const std::string& station, const std::vector<std::string>& args,
            bool fake_tty = true, const std::string& program = VK_PROGRAM_PATH) {
        static int n = 0;
        name_ = "vkaudio" + std::to_string(getpid()) + "x" + std::to_string(n++);
        dir_ = station + ".audio";
        std::filesystem::create_directories(dir_);
        std::string cmd = "ulimit -c 0; cd " + quote(station) + "; env";
        for (const auto& e : env) cmd += " " + quote(e);
        cmd += " LANG=C.UTF-8 LC_ALL=C.UTF-8";
#ifdef VK_FAKE_TTY_PATH
        if (fake_tty) {
            state = fake_tty::map_state((dir_ + "/state").c_str(), true);
            cmd += " VK_FAKE_TTY_STATE=" + quote(dir_ + "/state") + " LD_PRELOAD=" + quote(VK_FAKE_TTY_PATH) +
                   " ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS";
        }
#endif
        cmd += " " + quote(program) + " --speaker off";
        for (const auto& a : args) cmd += " " + quote(a);
        // The terminal's modes before and after, for a test that it is restored.
        cmd = "stty -a >" + quote(dir_ + "/stty.before") + "; " + cmd;
        cmd += " 2>" + quote(dir_ + "/stderr") + "; s=$?; stty -a >" + quote(dir_ + "/stty.after") + "; echo $s >" +
               quote(dir_ + "/status.tmp") + "; mv " + quote(dir_ + "/status.tmp") + " " + quote(dir_ + "/status") +
               "; exec sleep 600";
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", name_, cmd});
    }
    ~Program() {
        tmux({"kill-server"});
        if (state) munmap(state, sizeof(fake_tty::State));
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int tmux(const std::vector<std::string>& a, std::string* out = nullptr) {
        std::vector<std::string> argv = {"tmux", "-L", name_};
        argv.insert(argv.end(), a.begin(), a.end());
        if (!out) return run(argv, {});
        int fd = -1;
        pid_t p = spawn(argv, {}, "", &fd);
        if (p < 0) return -1;
        char buf[4096];
        ssize_t n;
        out->clear();
        while ((n = ::read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
        close(fd);
        return reap(p);
    }
    void keys(const std::vector<std::string>& k) {
        std::vector<std::string> a = {"send-keys", "-t", name_};
        a.insert(a.end(), k.begin(), k.end());
        tmux(a);
    }
    // Text typed as it stands.
    void type(const std::string& text) { tmux({"send-keys", "-t", name_, "-l", text}); }
    // The program's process: the child of the pane's shell; 0 if none.
    pid_t pid() {
        std::string shell;
        tmux({"display-message", "-p", "-t", name_, "#{pane_pid}"}, &shell);
        while (!shell.empty() && shell.back() == '\n') shell.pop_back();
        const std::string kids = slurp("/proc/" + shell + "/task/" + shell + "/children");
        return kids.empty() ? 0 : static_cast<pid_t>(std::stol(kids));
    }
    std::string screen() {
        std::string out;
        tmux({"capture-pane", "-p", "-t", name_}, &out);
        return out;
    }
    // The steady time at which the screen first showed text (polled every
    // 20 ms), or -1 after timeout_ms.
    std::int64_t wait_text(const std::string& text, int timeout_ms) {
        const std::int64_t until = now_us() + timeout_ms * 1000LL;
        do {
            if (screen().find(text) != std::string::npos) return now_us();
            sleep_ms(20);
        } while (now_us() < until);
        return -1;
    }
    bool ended() { return std::filesystem::exists(dir_ + "/status"); }
    int status(int timeout_ms = 10000) {
        for (int t = 0; t < timeout_ms && !ended(); t += 20) sleep_ms(20);
        return ended() ? std::stoi(slurp(dir_ + "/status")) : -1;
    }
    std::string stderr_text() { return slurp(dir_ + "/stderr"); }
    std::string file(const std::string& name) { return slurp(dir_ + "/" + name); }
    // A tmux format of the pane (#{alternate_on}, #{cursor_flag}).
    std::string display(const std::string& fmt) {
        std::string out;
        tmux({"display-message", "-p", "-t", name_, fmt}, &out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The terminal window closed: the program and its shell are hung up.
    void close_terminal() { tmux({"kill-session", "-t", name_}); }

    // Push-to-talk (RTS of /dev/vkfake1) as the fake device saw it from
    // steady time since_us on: the times it went on and off, in order.
    struct Edge {
        std::int64_t t_us;
        bool on;
    };
    std::vector<Edge> ptt_edges(std::int64_t since_us) {
        std::vector<Edge> e;
        if (!state) return e;
        fake_tty::Dev* d = fake_tty::find_dev(state, "/dev/vkfake1", false);
        if (!d) return e;
        const int idx = fake_tty::dev_index(state, d);
        const std::uint32_t n = std::min<std::uint32_t>(state->nevents.load(), fake_tty::kEvents);
        bool on = false;
        for (std::uint32_t i = 0; i < n; ++i) {
            const fake_tty::Event& ev = state->events[i];
            if (ev.dev != idx) continue;
            const bool now_on = (ev.result & 0x004) != 0;  // RTS after the call
            if (now_on != on && ev.t_us >= since_us) e.push_back({ev.t_us, now_on});
            on = now_on;
        }
        return e;
    }
    bool ptt_on() {
        if (!state) return false;
        fake_tty::Dev* d = fake_tty::find_dev(state, "/dev/vkfake1", false);
        return d && (d->bits.load() & 0x004) != 0;
    }

    fake_tty::State* state = nullptr;

private:
    std::string name_, dir_;
};

}  // namespace audio_stack
