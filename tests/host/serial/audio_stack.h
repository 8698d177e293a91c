// The real audio stack for the tests and the benchmark: a private
// PulseAudio, or a private PipeWire, with two null sinks, reached through
// ALSA's pulse plugin as the ALSA device "vkaudio" (capture from what is
// played into sink vkrx, playback into sink vktx) and on PipeWire also
// through its own ALSA plugin as "vkpw", the program run against it in
// tmux with the fake serial device preloaded for push-to-talk, the capture
// sink fed with paplay and the playback sink recorded with parec.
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
    std::string text;
    // A file of /proc whose process ends while it is read fails the read
    // (ESRCH), which the stream throws: what was read is all there is.
    try {
        text.assign(std::istreambuf_iterator<char>(f), {});
    } catch (const std::ios_base::failure&) {
    }
    return text;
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

// The CPU time a process has used so far (user and system), in seconds.
inline double cpu_seconds(pid_t pid) {
    std::string st = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t p = st.rfind(')');
    if (p == std::string::npos) return 0;
    std::vector<std::string> f;
    std::size_t pos = p + 2;
    while (pos < st.size()) {
        std::size_t e = st.find(' ', pos);
        if (e == std::string::npos) e = st.size();
        f.push_back(st.substr(pos, e - pos));
        pos = e + 1;
    }
    if (f.size() < 13) return 0;
    return (std::stod(f[11]) + std::stod(f[12])) / sysconf(_SC_CLK_TCK);  // utime, stime
}

inline int run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& out_file = "/dev/null") {
    pid_t p = spawn(argv, env, out_file);
    return p < 0 ? -1 : reap(p);
}

// A private sound server with two null sinks, vkrx and vktx, its scratch
// home and runtime directory, and the ALSA configuration that names them:
// the device "vkaudio" through ALSA's pulse plugin captures what is played
// into vkrx and plays into vktx. Started and stopped by its owner.
class SoundServer {
public:
    virtual ~SoundServer() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    const std::string& dir() const { return dir_; }
    virtual std::vector<std::string> env() const = 0;
    // Starts the server and waits until it answers; false with why.
    virtual bool start(std::string& why) = 0;
    // Ends the server the way a crash would (SIGKILL), at once; its time.
    virtual std::int64_t kill_now() = 0;
    virtual void stop() = 0;
    // A signal to every process of the server (SIGSTOP stalls it).
    virtual void signal(int sig) = 0;

    int pactl(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"pactl"};
        a.insert(a.end(), args.begin(), args.end());
        return run(a, env());
    }
    // Plays a file into the capture sink; the player's process.
    pid_t play(const std::string& wav) { return spawn({"paplay", "--device=vkrx", wav}, env()); }

protected:
    explicit SoundServer(const std::string& asoundrc) {
        char tmpl[] = "/tmp/vk-sound-XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
        std::filesystem::create_directories(dir_ + "/home");
        std::filesystem::create_directories(dir_ + "/run");
        std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
        std::ofstream(dir_ + "/home/.asoundrc") << "pcm.vkcap { type pulse device \"vkrx.monitor\" }\n"
                                                   "pcm.vkplay { type pulse device \"vktx\" }\n"
                                                   "pcm.vkaudio { type asym capture.pcm \"vkcap\" playback.pcm \"vkplay\" }\n"
                                                << asoundrc;
    }
    // Waits until the server answers (with the sink named, where one is);
    // false with its log.
    bool answers(const std::string& log, std::string& why, const std::string& sink = "vktx") {
        const std::string ask = sink.empty() ? "pactl info >/dev/null" : "pactl list short sinks | grep -q " + sink;
        for (int i = 0; i < 200; ++i) {
            if (run({"sh", "-c", ask}, env()) == 0) return true;
            sleep_ms(50);
        }
        why = "the server did not come up: " + slurp(log);
        return false;
    }
    static void end(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        if (reap(pid, 3000) < 0) ::kill(pid, SIGKILL);
        pid = -1;
    }
    static void kill_hard(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        reap(pid);
        pid = -1;
    }

    std::string dir_;
};

// PulseAudio itself.
class PulseServer : public SoundServer {
public:
    PulseServer() : SoundServer("") {}
    ~PulseServer() override { stop(); }

    std::vector<std::string> env() const override {
        return {"HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + dir_ + "/run", "PULSE_SERVER=unix:" + dir_ + "/run/native"};
    }
    bool start(std::string& why) override { return start(why, {}); }
    // `sinks`: the null sinks' module arguments in place of vkrx and vktx.
    bool start(std::string& why, const std::vector<std::string>& sinks) {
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
        if (answers(dir_ + "/pulse.log", why, sinks.empty() ? "vktx" : "")) return true;
        stop();
        return false;
    }
    std::int64_t kill_now() override {
        const std::int64_t t = now_us();
        kill_hard(pid_);
        return t;
    }
    void stop() override { end(pid_); }
    void signal(int sig) override {
        if (pid_ > 0) ::kill(pid_, sig);
    }

private:
    pid_t pid_ = -1;
};

// Where Debian's pipewire-alsa keeps PipeWire's own ALSA plugin, and where
// scripts/setup.sh puts the plugin alone where that package cannot be
// installed (it conflicts with pulseaudio, which the tests also run).
inline std::string pipewire_alsa_plugin() {
    std::error_code ec;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                            "/usr/local/lib/vesnokat-test"}) {
        const std::string p = std::string(dir) + "/libasound_module_pcm_pipewire.so";
        if (std::filesystem::exists(p, ec)) return p;
    }
    return "";
}

// PipeWire as today's desktops run it: the server with the two null sinks
// from a configuration drop-in, WirePlumber on a private D-Bus session
// bus, and pipewire-pulse. Besides "vkaudio" (the pulse plugin to
// pipewire-pulse), the ALSA device "vkpw" reaches the same sinks through
// PipeWire's own plugin. With sinks_of_pulse the sinks are pipewire-pulse's
// own (pactl load-module), and go away with it.
class PipeWireServer : public SoundServer {
public:
    explicit PipeWireServer(bool sinks_of_pulse = false) : SoundServer(native_route()), sinks_of_pulse_(sinks_of_pulse) {
        const std::string conf = dir_ + "/home/.config/pipewire/pipewire.conf.d";
        std::filesystem::create_directories(conf);
        if (sinks_of_pulse) return;
        // vkrx first among the sinks, so that a capture stream without a target hears its monitor too.
        std::ofstream(conf + "/vk-sinks.conf")
            << "context.objects = [\n"
               "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = vkrx\n"
               "      media.class = Audio/Sink audio.position = [ MONO ] audio.rate = 48000\n"
               "      priority.session = 2000 priority.driver = 2000 object.linger = true } }\n"
               "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = vktx\n"
               "      media.class = Audio/Sink audio.position = [ MONO ] audio.rate = 48000\n"
               "      priority.session = 1000 priority.driver = 1000 object.linger = true } }\n"
               "]\n";
    }
    ~PipeWireServer() override { stop(); }

    std::vector<std::string> env() const override {
        return {"HOME=" + dir_ + "/home",
                "XDG_RUNTIME_DIR=" + dir_ + "/run",
                "XDG_CONFIG_HOME=" + dir_ + "/home/.config",
                "XDG_STATE_HOME=" + dir_ + "/home/.state",
                "PIPEWIRE_RUNTIME_DIR=" + dir_ + "/run",
                "PIPEWIRE_REMOTE=pipewire-0",
                "PULSE_SERVER=unix:" + dir_ + "/run/pulse/native",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_ + "/run/bus"};
    }
    bool start(std::string& why) override {
        stop();
        bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + dir_ + "/run/bus"}, env(),
                     dir_ + "/dbus.log", nullptr, true);
        for (int i = 0; i < 100 && !std::filesystem::exists(dir_ + "/run/bus"); ++i) sleep_ms(20);
        pw_ = spawn({"pipewire"}, env(), dir_ + "/pipewire.log", nullptr, true);
        for (int i = 0; i < 100 && !std::filesystem::exists(dir_ + "/run/pipewire-0"); ++i) sleep_ms(20);
        wp_ = spawn({"wireplumber"}, env(), dir_ + "/wireplumber.log", nullptr, true);
        pulse_ = spawn({"pipewire-pulse"}, env(), dir_ + "/pipewire-pulse.log", nullptr, true);
        if (bus_ < 0 || pw_ < 0 || wp_ < 0 || pulse_ < 0) {
            stop();
            return why = "dbus-daemon, pipewire, wireplumber or pipewire-pulse cannot be started", false;
        }
        if (sinks_of_pulse_) {
            for (int i = 0; i < 200 && pactl({"info"}) != 0; ++i) sleep_ms(50);
            for (const char* sink : {"vkrx", "vktx"})
                pactl({"load-module", "module-null-sink", std::string("sink_name=") + sink, "rate=48000", "channels=1"});
            if (answers(dir_ + "/pipewire-pulse.log", why)) return true;
            stop();
            return false;
        }
        // WirePlumber names the default sink once it runs the session.
        if (answers(dir_ + "/pipewire.log", why) &&
            [&] {
                for (int i = 0; i < 100; ++i) {
                    if (run({"sh", "-c", "pactl info | grep -q 'Default Sink: vkrx'"}, env()) == 0) return true;
                    sleep_ms(50);
                }
                why = "WirePlumber did not run the session: " + slurp(dir_ + "/wireplumber.log");
                return false;
            }())
            return true;
        stop();
        return false;
    }
    // The whole of it, as a crash of the session would.
    std::int64_t kill_now() override {
        const std::int64_t t = now_us();
        for (pid_t p : {pw_, wp_, pulse_})
            if (p > 0) ::kill(p, SIGKILL);
        kill_hard(pw_);
        kill_hard(wp_);
        kill_hard(pulse_);
        return t;
    }
    // pipewire-pulse alone, as a crash would end it; its time.
    std::int64_t kill_pulse() {
        const std::int64_t t = now_us();
        kill_hard(pulse_);
        return t;
    }
    void stop() override {
        end(pulse_);
        end(wp_);
        end(pw_);
        end(bus_);
    }
    void signal(int sig) override {
        for (pid_t p : {pw_, wp_, pulse_})
            if (p > 0) ::kill(p, sig);
    }

private:
    static std::string native_route() {
        const std::string plugin = pipewire_alsa_plugin();
        std::string conf;
        // The plugin named where it is not in ALSA's own folder.
        if (!plugin.empty() && plugin.rfind("/usr/lib/", 0) != 0) conf += "pcm_type.pipewire { lib \"" + plugin + "\" }\n";
        return conf +
               "pcm.vkpwcap { type pipewire capture_node \"vkrx\" }\n"
               "pcm.vkpwplay { type pipewire playback_node \"vktx\" }\n"
               "pcm.vkpw { type asym capture.pcm \"vkpwcap\" playback.pcm \"vkpwplay\" }\n";
    }
    const bool sinks_of_pulse_;
    pid_t bus_ = -1, pw_ = -1, wp_ = -1, pulse_ = -1;
};

// A sink recorded as it plays (parec on its monitor, through a pipe), each
// block with the steady time it arrived: the playback sink by default.
class Recorder {
public:
    explicit Recorder(SoundServer& pa, const std::string& source = "vktx.monitor") {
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
