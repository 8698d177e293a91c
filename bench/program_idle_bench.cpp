// The whole program's idle CPU share and how soon it sees a CTS change.
// In: the vesnokat program, the fake tty library, a station directory and
//   the seconds to measure
//   (program_idle_bench VESNOKAT FAKE_TTY_LIBRARY STATION_DIR [SECONDS])
// Out: the idle CPU share, in both receive polarities, on the demo line and
//   on the fake serial port, and on the fake port the delay from a CTS
//   change to the program's first status read that sees it
// Called by: bench/program_idle.sh
//
// The program runs in a tmux session of its own, 80x25.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_tty.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name gives each run a tmux server, work directory and pid file of its own,
// so kill-server ends only this bench's server.
std::string sock = "vkidle" + std::to_string(getpid());

int sh(const std::string& cmd) { return std::system(cmd.c_str()); }
std::string q(const std::string& s) { return "'" + s + "'"; }
void tmux(const std::string& args) { sh("tmux -L " + sock + " " + args + " >/dev/null 2>&1"); }
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// std::system hands back only an exit status, so tmux's answer goes through a temporary file. The
// result is 0 when tmux printed no number.
pid_t pane_pid() {
    std::string out = "/tmp/" + sock + ".pid";
    sh("tmux -L " + sock + " display -p -t b '#{pane_pid}' >" + out + " 2>/dev/null");
    std::ifstream f(out);
    long pid = 0;
    f >> pid;
    fs::remove(out);
    return static_cast<pid_t>(pid);
}

// utime + stime of the whole process, in seconds.
double cpu_of(pid_t pid) {
    // Gives -1 when the stat file can't be read, as for a process that has gone.
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one.
    auto close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    double ut = 0, st = 0;
    // The first word after the name is field 3; utime is field 14 and stime 15, both in clock
    // ticks. At 100 ticks a second, 150 + 50 ticks give 2.0 s.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) ut = std::stod(field);
        if (i == 15) st = std::stod(field);
    }
    return (ut + st) / sysconf(_SC_CLK_TCK);
}

std::int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Takes a copy, so sorting leaves the caller's order alone. With 60 values the median is index 30,
// the upper of the middle two, and p99 is index 59, the same as the maximum.
void print_stats(const char* what, std::vector<std::int64_t> v) {
    if (v.empty()) return (void)std::printf("%s: no changes seen\n", what);
    std::sort(v.begin(), v.end());
    std::printf("%-44s n=%zu  min %lld  median %lld  p99 %lld  max %lld us\n", what, v.size(),
                static_cast<long long>(v.front()), static_cast<long long>(v[v.size() / 2]),
                static_cast<long long>(v[std::min(v.size() - 1, v.size() * 99 / 100)]),
                static_cast<long long>(v.back()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s VESNOKAT FAKE_TTY_LIBRARY STATION_DIR [SECONDS]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Made absolute because the program starts only after a cd into the copied station directory.
    std::string prog = fs::absolute(argv[1]), shim = fs::absolute(argv[2]), station = fs::absolute(argv[3]);
    int seconds = argc > 4 ? std::atoi(argv[4]) : 10;
    std::string work = "/tmp/" + sock;
    fs::create_directories(work);
    fs::copy(station, work + "/st", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string state_path = work + "/state";

    for (const char* line : {"demo", "serial"}) {
        for (bool reversed : {false, true}) {
            fake_tty::State* st = fake_tty::map_state(state_path.c_str(), true);
            // exec keeps the shell's process id through env to the program, so the pane's pid is
            // the one whose CPU time and port events are measured.
            std::string cmd = "cd " + q(work + "/st") + " && exec env VK_FAKE_TTY_STATE=" + q(state_path) +
                              " LD_PRELOAD=" + q(shim) + " " + q(prog) + " --line " + line + " --speaker off";
            tmux("new-session -d -x 80 -y 25 -s b " + q(cmd));
            sleep_ms(1500);
            tmux("send-keys -t b Enter");
            sleep_ms(1000);
            fake_tty::Dev* d = fake_tty::find_dev(st, "/dev/ttyS0", true);
            if (reversed) {
                fake_tty::set_cts(d, 0);  // the idle line of the reversed polarity
                tmux("send-keys -t b F4");
            }
            // Lets the start-up and key handling settle, so that their CPU time stays out of the
            // idle figure.
            sleep_ms(2000);
            pid_t pid = pane_pid();
            double c0 = cpu_of(pid);
            std::int64_t t0 = now_us();
            sleep_ms(seconds * 1000);
            // Divides by the time really elapsed, not the nominal sleep: 0.05 s of CPU over 10 s
            // prints as 0.50 %.
            double share = (cpu_of(pid) - c0) / ((now_us() - t0) / 1e6);
            std::printf("%-6s line, %-8s polarity, idle: CPU %.2f %% of one core\n", line,
                        reversed ? "reversed" : "normal", 100 * share);

            if (std::string(line) == "serial") {
                // Pulses of one start element (22 ms) every 400 ms: each is a
                // character the decoder reads; the first read after the edge counts.
                std::vector<std::int64_t> delays;
                int idle = reversed ? 0 : 1;
                for (int i = 0; i < 60; ++i) {
                    // Taken before the edge, so the scan below covers every event logged during
                    // the pulse.
                    std::uint32_t from = st->nevents.load();
                    std::int64_t t = now_us();
                    fake_tty::set_cts(d, !idle);
                    sleep_ms(22);
                    fake_tty::set_cts(d, idle);
                    std::uint32_t to = st->nevents.load();
                    // The event log is a ring: only the last kEvents entries still exist, so an
                    // older start moves up to the oldest one left.
                    if (to - from > fake_tty::kEvents) from = to - fake_tty::kEvents;
                    for (std::uint32_t k = from; k < to; ++k) {
                        const fake_tty::Event& e = st->events[k % fake_tty::kEvents];
                        // Counts only the program's own status reads, made after the edge and
                        // showing the non-idle level. A pulse without one adds no delay, so n
                        // below 60 shows how many went unseen.
                        if (e.op == fake_tty::TIOCMGET_ && e.pid == pid && e.t_us >= t &&
                            ((e.result & TIOCM_CTS) != 0) != static_cast<bool>(idle)) {
                            delays.push_back(e.t_us - t);
                            break;
                        }
                    }
                    sleep_ms(380);
                }
                char what[80];
                std::snprintf(what, sizeof what, "serial line, %s polarity: change to detection",
                              reversed ? "reversed" : "normal");
                print_stats(what, delays);
            }
            kill(pid, SIGTERM);
            sleep_ms(300);
            // Frees the session name b for the next run.
            tmux("kill-server");
            munmap(st, sizeof(fake_tty::State));
        }
    }
    fs::remove_all(work);
    return 0;
}
