// bench/audio_keying: the sound lines' keying measured in the audio they
// put out, on a desktop's terms.
// In: the minutes to key and the line to measure
//   (build/bench_audio_keying [--minutes N] [--no-load] [--line wav|audio];
//   by default 5 minutes, both lines, all cores loaded)
// Out: for each line, how far every run of one tone is from a whole number
//   of half-elements and how far every change of tone is from the grid of
//   the first start element; and, before the load, the program's idle CPU
//   on the audio line
// Called by: the operator (bench/audio.cmake; the figures in
//   docs/manual.md)
//
// The program runs as an ordinary user (without real-time priority; as
// root the bench drops to "nobody"), every core loaded by a spinning
// process each, and keys a long Alt-F10 transmission on the wav line
// (--tx-wav) and on the audio line through a private PulseAudio server
// (recorded from the playback sink).
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio_stack.h"
#include "modem/audio_file.h"

using namespace audio_stack;

namespace {

constexpr double kRate = 48000;
constexpr double kHalfMs = 11;  // the element half-length at 45.45 Bd

// A text of about n characters with words, figures and line ends.
std::string text_of(std::size_t n) {
    const char* words[] = {"CQ", "DE", "UA3TST", "599", "RST", "73", "QTH", "MOSCOW", "NAME", "IVAN", "TNX",
                           "FER", "QSO", "1234", "5678", "90", "THE", "QUICK", "BROWN", "FOX", "K"};
    std::string s, line;
    for (unsigned i = 0; s.size() + line.size() < n; i = i * 7 + 3) {
        line += words[i % (sizeof words / sizeof *words)];
        line += ' ';
        if (line.size() > 60) s += line + "\r\n", line.clear();
    }
    return s + line;
}

struct Keying {
    std::size_t runs = 0, breaks = 0;  // runs of one tone; runs shorter than a half-element (a gap, a glitch)
    double max_run_dev = 0, max_grid_dev = 0;
    std::size_t run_off = 0, grid_off = 0;  // beyond 0.1 ms
    double seconds = 0;
    std::vector<double> devs;
};

Keying measure(const std::vector<float>& x) {
    Keying k;
    const auto [on, off] = sounding(x);
    if (on < 0) return k;
    const std::vector<ToneRun> runs = tone_runs(x, kRate, 2125, 2295, on, off + 1);
    auto element = [](const ToneRun& r) { return r.tone == 1 && r.to - r.from > kRate / 200; };
    std::size_t first = 0, last = runs.empty() ? 0 : runs.size() - 1;
    while (first < runs.size() && !element(runs[first])) ++first;
    while (last > first && !element(runs[last])) --last;
    if (first >= last) return k;
    k.seconds = (runs[last].to - runs[first].from) / kRate;
    for (std::size_t i = first; i <= last; ++i) {
        const double ms = (runs[i].to - runs[i].from) * 1000 / kRate;
        const double at = (runs[i].from - runs[first].from) * 1000 / kRate;
        const double dev = std::fabs(ms - kHalfMs * std::round(ms / kHalfMs));
        const double grid = std::fabs(at - kHalfMs * std::round(at / kHalfMs));
        ++k.runs;
        if (ms < kHalfMs * 0.9) ++k.breaks;
        k.devs.push_back(dev);
        k.max_run_dev = std::max(k.max_run_dev, dev);
        k.max_grid_dev = std::max(k.max_grid_dev, grid);
        k.run_off += dev > 0.1;
        k.grid_off += grid > 0.1;
    }
    return k;
}

void report(const char* line, const Keying& k) {
    std::vector<double> d = k.devs;
    std::sort(d.begin(), d.end());
    auto pct = [&](double p) { return d.empty() ? 0.0 : d[static_cast<std::size_t>(p * (d.size() - 1))]; };
    std::printf("%-6s %6.1f s keyed, %zu runs of one tone: off a whole number of half-elements "
                "median %.3f, p99 %.3f, max %.3f ms, %zu beyond 0.1 ms; changes off the first start's grid "
                "max %.3f ms, %zu beyond 0.1 ms; %zu runs shorter than a half-element\n",
                line, k.seconds, k.runs, pct(0.5), pct(0.99), k.max_run_dev, k.run_off, k.max_grid_dev, k.grid_off,
                k.breaks);
}

const char* policy(pid_t pid) {
    std::string st = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t p = st.rfind(')');
    int field = 2, pol = -1;
    for (std::size_t i = p + 2; i < st.size(); ++i)
        if (st[i] == ' ' && ++field == 41) {
            pol = std::atoi(st.c_str() + i + 1);
            break;
        }
    return pol == 0 ? "normal scheduling" : pol == 1 ? "SCHED_FIFO" : pol == 2 ? "SCHED_RR" : "scheduling unknown";
}

bool past_splash(Program& p) {
    if (p.wait_text("VESNOKAT", 10000) < 0) return false;
    p.keys({"Enter"});
    return p.wait_text("ПРИЕМ", 10000) >= 0;
}

// Alt-F10 with the file tx.txt; true once the program is back to receive.
bool send_file(Program& p, int minutes) {
    p.keys({"M-F10"});
    sleep_ms(1500);
    p.type("tx.txt");
    p.keys({"Enter"});
    if (p.wait_text("ПЕРЕДАЧА", 10000) < 0) return false;
    const std::int64_t until = now_us() + (minutes * 2 + 2) * 60000000LL;
    while (now_us() < until) {
        sleep_ms(1000);
        if (p.screen().find("ПЕРЕДАЧА") == std::string::npos) return true;
    }
    return false;
}

// One spinning process per core, as the same user; ended with the bench.
std::vector<pid_t> load_all_cores() {
    std::vector<pid_t> kids;
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < n; ++i) {
        pid_t k = fork();
        if (k == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (unsigned long x = 0;; ++x) asm volatile("" : "+r"(x));
        }
        if (k > 0) kids.push_back(k);
    }
    return kids;
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 5;
    bool load = true, wav = true, audio = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--minutes" && i + 1 < argc) minutes = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-load") load = false;
        else if (a == "--line" && i + 1 < argc) {
            std::string l = argv[++i];
            wav = l == "wav", audio = l == "audio";
        } else {
            std::fprintf(stderr, "usage: %s [--minutes N] [--no-load] [--line wav|audio]\n", argv[0]);
            return 2;
        }
    }
    char tmpl[] = "/tmp/vk-bench-audio-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string station = dir + "/st";
    std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples/station", station,
                          std::filesystem::copy_options::recursive);
    std::ofstream(station + "/tx.txt") << text_of(std::min<std::size_t>(3900, minutes * 60 * 1000 / 165 * 60 / 100));
    std::string err;
    modem::write_audio(station + "/quiet.wav", {kRate, std::vector<float>(48000, 0.0f)}, err);
    if (geteuid() == 0) {
        // As root the program would get SCHED_FIFO: an ordinary user gets none.
        for (auto& e : std::filesystem::recursive_directory_iterator(dir)) chown(e.path().c_str(), 65534, 65534);
        chown(dir.c_str(), 65534, 65534);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            std::perror("dropping to nobody");
            return 1;
        }
    }
    const std::vector<std::string> home = {"HOME=" + dir};
    std::printf("user %d, %ld cores, %s\n", static_cast<int>(getuid()), sysconf(_SC_NPROCESSORS_ONLN),
                load ? "every core loaded by a spinning process" : "no load");
    std::fflush(stdout);

    PulseServer pa;
    if (audio) {
        if (!pa.start(err)) {
            std::printf("audio: %s\n", err.c_str());
            audio = false;
        }
    }
    std::vector<pid_t> kids;
    if (audio) {
        Program p(pa.env(), station, {"--line", "audio:vkaudio"}, false);
        if (!past_splash(p)) {
            std::printf("audio: the program did not start: %s\n", p.stderr_text().c_str());
            return 1;
        }
        sleep_ms(3000);
        const pid_t pid = p.pid();
        const double c0 = cpu_seconds(pid);
        const std::int64_t t0 = now_us();
        sleep_ms(30000);
        const double share = (cpu_seconds(pid) - c0) / ((now_us() - t0) * 1e-6) * 100;
        std::printf("audio  idle CPU %.2f %% of a core over 30 s (%s)\n", share, policy(pid));
        std::fflush(stdout);
        if (load) kids = load_all_cores();
        Recorder rec(pa);
        for (int t = 0; t < 10000 && rec.samples().empty(); t += 50) sleep_ms(50);
        if (!send_file(p, minutes)) std::printf("audio: the transmission did not end in time\n");
        sleep_ms(1000);
        rec.stop();
        report("audio", measure(rec.samples()));
        std::fflush(stdout);
        p.keys({"Escape"});
        p.status();
    }
    if (wav) {
        if (load && kids.empty()) kids = load_all_cores();
        Program p(home, station, {"--line", "wav:" + station + "/quiet.wav", "--tx-wav", station + "/out.wav"}, false);
        if (!past_splash(p)) {
            std::printf("wav: the program did not start: %s\n", p.stderr_text().c_str());
        } else {
            std::printf("wav    (%s)\n", policy(p.pid()));
            if (!send_file(p, minutes)) std::printf("wav: the transmission did not end in time\n");
            sleep_ms(1000);
            p.keys({"Escape"});
            p.status();
            modem::Audio a;
            if (modem::read_audio(station + "/out.wav", a, err)) report("wav", measure(a.samples));
            else std::printf("wav: %s\n", err.c_str());
        }
    }
    for (pid_t k : kids) kill(k, SIGKILL);
    for (pid_t k : kids) waitpid(k, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
