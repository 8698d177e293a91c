// The keyer's element lengths while the terminal draws at full speed and
// while it is throttled (a slow SSH link, a paused tmux client).
// In: vesnokat on a pseudo-terminal: it receives the demo partner's first
//   CQ and sends the CQ call (Alt-F2, some 27 s of keying at 45.45 baud),
//   each element measured from the program's modem-control writes
//   (--mcr-log); with --tuning the tuning display open, with --band-map
//   the band map too
// Out: the deviation of the elements from their nominal length (2S ms for
//   one element, a multiple of S for runs of marks and the stop element),
//   and how late every millisecond delay of the run ended, the decoder's
//   included; once with the terminal read at full speed and once with it
//   throttled to a trickle with long pauses
// Called by: the operator (build/bench_term_keyer, bench/term_keyer.cmake,
//   bench/tuning.cmake; the figures in docs/measurements.md)
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kS = 11;  // the start-up speed: 22 ms elements

struct Result {
    std::vector<double> one, all;  // deviations in ms: single elements, every interval
    long long bytes = 0;
    std::string delays;  // "N MEDIAN P99 MAX", microseconds late
    double seconds = 0;
};

void send(int fd, const char* s) {
    ssize_t r = ::write(fd, s, std::strlen(s));
    (void)r;
}

// With tuning the partner is heard through the sound-card modem and the
// tuning display stands open over the screen (Alt-Y) the whole run; with
// band the skimmer runs from the start and the band map stands open too
// (Alt-U).
Result run(bool throttled, const fs::path& work, bool tuning, bool band) {
    fs::path st = work / (throttled ? "throttled" : "full");
    fs::create_directories(st);
    fs::copy(fs::path(VK_SOURCE_DIR) / "examples/station", st, fs::copy_options::recursive);
    std::string log = (st / "mcr.log").string();

    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        if (band)
            execl(VK_PROGRAM_PATH, VK_PROGRAM_PATH, "--dir", st.c_str(), "--line", "demo:5", "--demo-snr", "30",
                  "--skim-band", "--speaker", "off", "--mcr-log", log.c_str(), static_cast<char*>(nullptr));
        if (tuning)
            execl(VK_PROGRAM_PATH, VK_PROGRAM_PATH, "--dir", st.c_str(), "--line", "demo:5", "--demo-snr", "30",
                  "--speaker", "off", "--mcr-log", log.c_str(), static_cast<char*>(nullptr));
        execl(VK_PROGRAM_PATH, VK_PROGRAM_PATH, "--dir", st.c_str(), "--line", "demo:5", "--speaker", "off",
              "--mcr-log", log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Result res;
    std::atomic<bool> done{false};
    std::atomic<long long> bytes{0};
    std::thread reader([&] {
        char buf[4096];
        auto t0 = std::chrono::steady_clock::now();
        while (!done.load()) {
            if (throttled) {
                // About 1 KB/s, and nothing at all for 2 s of every 5.
                auto t = std::chrono::steady_clock::now() - t0;
                if (t % 5s > 3s) {
                    std::this_thread::sleep_for(50ms);
                    continue;
                }
                ssize_t n = ::read(master, buf, 64);
                if (n <= 0) break;
                bytes += n;
                std::this_thread::sleep_for(60ms);
            } else {
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                bytes += n;
            }
        }
        // Drain what is left so that the program can end.
        while (true) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
        }
    });
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    send(master, "\r");  // past the splash
    if (tuning || band) send(master, "\x1by");
    if (band) send(master, "\x1bu");
    // A resize every 100 ms makes the program repaint the whole terminal,
    // some kilobytes each time: far more than the throttled reader takes.
    // First 15 s of receiving (the partner's first CQ), then the CQ call.
    for (int i = 0; i < 470; ++i) {
        if (i == 150) send(master, "\x1b[1;3Q");  // Alt-F2
        winsize w{};
        w.ws_row = static_cast<unsigned short>(25 + i % 2);
        w.ws_col = static_cast<unsigned short>(80 + i % 2);
        ioctl(master, TIOCSWINSZ, &w);
        std::this_thread::sleep_for(100ms);
    }
    send(master, "\x1b");
    std::this_thread::sleep_for(100ms);
    done.store(true);
    int status = 0;
    waitpid(pid, &status, 0);
    res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(master);
    reader.join();
    res.bytes = bytes.load();

    std::ifstream in(log);
    long long t, prev_t = -1;
    int v, prev_v = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# delays", 0) == 0) {
            res.delays = line.substr(9);
            continue;
        }
        if (std::sscanf(line.c_str(), "%lld %d", &t, &v) != 2) continue;
        if (prev_t >= 0 && (prev_v & 2) && (v & 2)) {  // between two writes on the air
            double d = (t - prev_t) / 1000.0;
            double nominal = std::max(1.0, std::round(d / kS)) * kS;
            if (d >= kS / 2.0 && d < 20 * kS) {  // an element or a run of them, not two writes at once
                res.all.push_back(d - nominal);
                if (nominal == 2 * kS) res.one.push_back(d - nominal);
            }
        }
        prev_t = t;
        prev_v = v;
    }
    return res;
}

void print(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("  %-28s no elements measured\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    std::printf("  %-24s n=%-4zu min %+.3f  p1 %+.3f  median %+.3f  p99 %+.3f  max %+.3f ms\n", what, v.size(),
                v.front(), at(0.01), at(0.5), at(0.99), v.back());
}

}  // namespace

int main(int argc, char** argv) {
    const bool band = argc > 1 && std::string(argv[1]) == "--band-map";
    const bool tuning = argc > 1 && std::string(argv[1]) == "--tuning";
    fs::path work = fs::temp_directory_path() / ("vk_term_keyer." + std::to_string(getpid()));
    fs::create_directories(work);
    std::printf("Keyer element deviation from nominal (2S = %d ms), CQ call at 45.45 baud%s\n", 2 * kS,
                band     ? ", the tuning display and the band map open (--demo-snr 30 --skim-band)"
                : tuning ? ", the tuning display open (--demo-snr 30)"
                         : "");
    for (bool throttled : {false, true}) {
        Result r = run(throttled, work, tuning, band);
        std::printf("%s: terminal read %lld bytes in %.1f s (%.0f B/s)\n",
                    throttled ? "throttled terminal (64 B per 60 ms, paused 2 s in 5)" : "terminal at full speed",
                    r.bytes, r.seconds, r.bytes / r.seconds);
        print("single elements (2S):", r.one);
        print("all intervals (k*S):", r.all);
        long long n = 0, med = 0, p99 = 0, mx = 0;
        if (std::sscanf(r.delays.c_str(), "%lld %lld %lld %lld", &n, &med, &p99, &mx) == 4)
            std::printf("  %-24s n=%-6lld late by median %.3f  p99 %.3f  max %.3f ms\n", "every delay (RX and TX):", n,
                        med / 1000.0, p99 / 1000.0, mx / 1000.0);
    }
    fs::remove_all(work);
}
