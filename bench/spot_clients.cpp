// The skimmer node under hostile clients.
// In: the seconds to run (build/bench_spot_clients [SECONDS], 50 by
//   default, at least 40)
// Out: for each run, the skimmer thread's and the network thread's
//   processor time (the threads vk-skimmer and vk-spots, from /proc), the
//   keying's element lengths against their nominal ones (--mcr-log), the
//   program's resident memory before the clients come and at the end, and
//   the spots the logger got; the two runs side by side are the comparison
// Called by: the operator (bench/spots.cmake; the figures in
//   docs/measurements.md and docs/robustness.md)
//
// Runs vesnokat on a pseudo-terminal as a skimmer node (--line wav on a
// band of eight stations, --dial, --spots), keys a CQ call (Alt-F2, some
// 27 s at 45.45 baud) and measures, once with one well-behaved logger as
// the only client and once with these beside it the whole run:
//   - 200 connections at once, each logged in, none of which ever reads;
//   - 20 of them asking for sh/dx 100 over and over without reading;
//   - a client that sends 1 MB without a line end, every second;
//   - a client that sends telnet negotiations and subnegotiations without end;
//   - a client that connects and goes away, a hundred times a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eight_stations.h"
#include "modem/audio_file.h"
#include "support/free_port.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kS = 11;  // the start-up speed: 22 ms elements

int connect_to(int port, int rcvbuf = 0) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

void type(int master, const char* s) { (void)!::write(master, s, std::strlen(s)); }

void send_all(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// A thread's processor time in seconds, by its name (/proc/PID/task/*/comm).
double thread_cpu(pid_t pid, const std::string& name) {
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0;
    std::error_code ec;
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(t.path() / "comm");
        std::string c;
        std::getline(comm, c);
        if (c != name) continue;
        std::ifstream stat(t.path() / "stat");
        std::string s((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream rest(s.substr(s.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int k = 3; k <= 15 && rest >> field; ++k) {
            if (k == 14) utime = std::stoull(field);
            if (k == 15) stime = std::stoull(field);
        }
        total += static_cast<double>(utime + stime) / tick;
    }
    return total;
}

// VmRSS and VmHWM in MB.
std::pair<double, double> memory(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    double rss = 0, hwm = 0;
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atof(line.c_str() + 6) / 1024;
    }
    return {rss, hwm};
}

struct Result {
    double skimmer_cpu = 0, network_cpu = 0, seconds = 0;
    double rss_before = 0, rss_end = 0, hwm = 0;
    std::vector<double> one;  // single elements' deviation in ms
    int spots = 0;            // DX lines the logger got
    long long hostile_bytes = 0;
    int connections = 0;
    std::string delays;
    int status = -1;  // the program's exit status (1 for Esc; 66 a sanitizer's report)
};

// The clients that do not behave, until `stop`.
void hostile(int port, std::atomic<bool>& stop, std::atomic<long long>& bytes, std::atomic<int>& connections) {
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_to(port, 4096);
        if (fd < 0) continue;
        held.push_back(fd);
        send_all(fd, "N" + std::to_string(i) + "XYZ\r\n");
        ++connections;
    }
    std::vector<std::thread> t;
    // sh/dx 100 without end, never read.
    t.emplace_back([&] {
        while (!stop) {
            for (std::size_t k = 0; k < 20 && k < held.size(); ++k) send_all(held[k], "sh/dx 100\r\n");
            bytes += 20 * 11;
            std::this_thread::sleep_for(20ms);
        }
    });
    // A megabyte without a line end, every second.
    t.emplace_back([&] {
        const int fd = connect_to(port);
        const std::string mb(1 << 20, 'X');
        while (!stop && fd >= 0) {
            send_all(fd, mb);
            bytes += static_cast<long long>(mb.size());
            std::this_thread::sleep_for(1s);
        }
        if (fd >= 0) ::close(fd);
    });
    // Telnet negotiation and subnegotiation without end.
    t.emplace_back([&] {
        const int fd = connect_to(port);
        std::mt19937 rng(7);
        std::string chunk;
        while (!stop && fd >= 0) {
            chunk.clear();
            for (int k = 0; k < 4096; ++k) {
                const unsigned r = rng();
                const char neg[] = {'\xff', static_cast<char>(251 + r % 4), static_cast<char>(r >> 8)};
                chunk.append(neg, 3);
                if (r % 16 == 0) chunk += std::string("\xff\xfa\x18\x00xterm-256color\xff\xf0", 19);
            }
            send_all(fd, chunk);
            bytes += static_cast<long long>(chunk.size());
            std::this_thread::sleep_for(10ms);
        }
        if (fd >= 0) ::close(fd);
    });
    // Connect, go away.
    t.emplace_back([&] {
        while (!stop) {
            const int fd = connect_to(port);
            if (fd >= 0) ::close(fd), ++connections;
            std::this_thread::sleep_for(10ms);
        }
    });
    for (auto& x : t) x.join();
    for (int fd : held) ::close(fd);
}

Result run(const fs::path& work, const std::string& wav, bool attacked, int seconds) {
    fs::path st = work / (attacked ? "attacked" : "quiet");
    fs::create_directories(st);
    fs::copy(fs::path(VK_SOURCE_DIR) / "examples/station", st, fs::copy_options::recursive);
    const std::string log = (st / "mcr.log").string();
    const int port = testkit::free_port();
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        const std::string line = "wav:" + wav, spots = std::to_string(port);
        execl(VK_PROGRAM_PATH, VK_PROGRAM_PATH, "--dir", st.c_str(), "--line", line.c_str(), "--mark", "2295",
              "--space", "2125", "--dial", "14080", "--spots", spots.c_str(), "--speaker", "off", "--mcr-log",
              log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::atomic<bool> done{false};
    std::thread terminal([&] {
        char buf[4096];
        while (::read(master, buf, sizeof buf) > 0) {
        }
    });
    Result res;
    const auto start = std::chrono::steady_clock::now();
    int logger = -1;
    for (int k = 0; k < 100 && logger < 0; ++k) {
        std::this_thread::sleep_for(100ms);
        logger = connect_to(port);
    }
    // The terminal is taken (and its input flushed) after the node listens.
    std::this_thread::sleep_for(1500ms);
    type(master, "\r");  // past the splash
    send_all(logger, "G4KLM\r\n");
    std::atomic<int> spots{0};
    std::thread reader([&] {
        std::string got;
        char buf[4096];
        while (!done) {
            const ssize_t n = ::recv(logger, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            for (std::size_t e; (e = got.find("\r\n")) != std::string::npos; got.erase(0, e + 2))
                if (got.rfind("DX de ", 0) == 0) ++spots;
        }
    });
    std::this_thread::sleep_for(3s);
    res.rss_before = memory(pid).first;
    const double skim0 = thread_cpu(pid, "vk-skimmer"), net0 = thread_cpu(pid, "vk-spots");
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::atomic<long long> bytes{0};
    std::atomic<int> connections{0};
    std::thread attack;
    if (attacked) attack = std::thread([&] { hostile(port, stop, bytes, connections); });
    std::this_thread::sleep_for(10s);
    type(master, "\x1b[1;3Q");  // Alt-F2: the CQ call
    std::this_thread::sleep_for(std::chrono::seconds(seconds - 13));
    res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    res.skimmer_cpu = thread_cpu(pid, "vk-skimmer") - skim0;
    res.network_cpu = thread_cpu(pid, "vk-spots") - net0;
    std::tie(res.rss_end, res.hwm) = memory(pid);
    stop = true;
    if (attack.joinable()) attack.join();
    type(master, "\x1b");
    int status = 0;
    waitpid(pid, &status, 0);
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    done = true;
    ::shutdown(logger, SHUT_RDWR);
    reader.join();
    ::close(logger);
    ::close(master);
    terminal.join();
    (void)start;
    res.spots = spots.load();
    res.hostile_bytes = bytes.load();
    res.connections = connections.load();

    std::ifstream in(log);
    long long t, prev_t = -1;
    int v, prev_v = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# delays", 0) == 0) {
            res.delays = line.substr(9);
            continue;
        }
        if (std::sscanf(line.c_str(), "%lld %d", &t, &v) != 2) continue;
        if (prev_t >= 0 && (prev_v & 2) && (v & 2)) {
            const double d = (t - prev_t) / 1000.0;
            const double nominal = std::max(1.0, std::round(d / kS)) * kS;
            if (d >= kS / 2.0 && d < 20 * kS && nominal == 2 * kS) res.one.push_back(d - nominal);
        }
        prev_t = t;
        prev_v = v;
    }
    return res;
}

void print(const char* what, const Result& r) {
    std::printf("%s\n", what);
    std::printf("  skimmer thread    %6.2f s of processor in %.1f s (%5.1f %% of a core)\n", r.skimmer_cpu, r.seconds,
                100 * r.skimmer_cpu / r.seconds);
    std::printf("  network thread    %6.2f s (%5.1f %% of a core)\n", r.network_cpu, 100 * r.network_cpu / r.seconds);
    std::printf("  resident memory   %.1f MB before, %.1f MB at the end, peak %.1f MB\n", r.rss_before, r.rss_end, r.hwm);
    std::printf("  the logger got    %d spot lines; the program ended with status %d (1: Esc)\n", r.spots, r.status);
    if (r.connections) std::printf("  hostile clients   %d connections, %.1f MB sent\n", r.connections, r.hostile_bytes / 1e6);
    std::vector<double> v = r.one;
    if (v.empty()) {
        std::printf("  keying            no elements measured\n");
    } else {
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
        std::printf("  keying (2S)       n=%zu min %+.3f  median %+.3f  p99 %+.3f  max %+.3f ms\n", v.size(), v.front(),
                    at(0.5), at(0.99), v.back());
    }
    long long n = 0, med = 0, p99 = 0, mx = 0;
    if (std::sscanf(r.delays.c_str(), "%lld %lld %lld %lld", &n, &med, &p99, &mx) == 4)
        std::printf("  every delay       n=%lld late by median %.3f  p99 %.3f  max %.3f ms\n", n, med / 1000.0,
                    p99 / 1000.0, mx / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(40, std::atoi(argv[1])) : 50;
    fs::path work = fs::temp_directory_path() / ("vk_spot_clients." + std::to_string(getpid()));
    fs::create_directories(work);
    const std::vector<farend::BandStation> stations = bench::eight_stations();
    const farend::Band b = farend::make_band(stations, seconds + 20.0, 3);
    const std::string wav = (work / "eight.wav").string();
    std::string err;
    if (!modem::write_audio(wav, modem::Audio{b.sample_rate, b.audio}, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    std::printf("vesnokat as a skimmer node (--spots) on a band of eight stations at 48 kHz, a CQ call keyed "
                "(2S = %d ms), %d s:\n", 2 * kS, seconds);
    const Result quiet = run(work, wav, false, seconds);
    print("one logger as the only client:", quiet);
    const Result attacked = run(work, wav, true, seconds);
    print("with the hostile clients beside it:", attacked);
    std::printf("the skimmer's processor time with them: %.2f of its time alone\n",
                quiet.skimmer_cpu > 0 ? attacked.skimmer_cpu / quiet.skimmer_cpu : 0.0);
    fs::remove_all(work);
}
