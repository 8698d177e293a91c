// What the tuning display costs, in % of a core.
// In: the seconds to measure (build/bench_tuning_display [SECONDS], 20 by
//   default, at least 5)
// Out: each figure printed in % of a core
// Called by: the operator (bench/tuning.cmake; the figures in
//   docs/measurements.md and docs/manual.md)
//
// First in-process: a tuning point fed a keyed signal in noise at 48 kHz,
// in the sound card's 10 ms blocks, and its picture built ten times a
// second as the drawing thread builds it, timed on the thread's CPU clock.
// Then the whole program on the wav line in an 80x25 pseudo-terminal, the
// display closed and then open (Alt-Y), its CPU share from /proc over the
// same stretch; last, on a band of eight stations heard with their own
// tones' sense, the band map open as well (--skim-band, Alt-U), the
// skimmer running.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eight_stations.h"
#include "modem/audio_file.h"
#include "modem/modulator.h"
#include "modem/spectrum.h"
#include "nearend/tuning_view.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 48000;

// A station keying mark and space at 45.45 baud, pseudo-random bits, in noise.
std::vector<float> keyed_audio(double seconds) {
    modem::Modulator m({kRate, 2245, 2415, 0.3});
    std::mt19937 rng(5);
    std::int64_t t = 0;
    m.mcr(0, 2);
    while (t < static_cast<std::int64_t>(seconds * 1e6)) {
        t += 22000;
        m.mcr(t, (rng() & 1) ? 2 : 3);
    }
    std::vector<float> a;
    m.render_until(t, a);
    std::normal_distribution<float> n(0.0f, 0.05f);
    for (float& x : a) x += n(rng);
    return a;
}

double thread_cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The analysis's share of a core, which the program pays with the display closed too.
double in_process(const std::vector<float>& a) {
    modem::TuningPoint p({2125, 2295}, false, true);
    const std::size_t block = static_cast<std::size_t>(kRate / 100);
    double feed = 0, view = 0;
    std::size_t pictures = 0;
    std::size_t chars = 0;
    for (std::size_t i = 0; i + block <= a.size(); i += block) {
        double t0 = thread_cpu_s();
        p.audio(a.data() + i, block, kRate);
        double t1 = thread_cpu_s();
        feed += t1 - t0;
        if ((i / block) % 10 == 9) {
            auto rows = nearend::tuning_view(p.picture(), nearend::ViewColours::bright_bg);
            chars += rows.size() * rows[0].size();
            view += thread_cpu_s() - t1;
            ++pictures;
        }
    }
    const double audio_s = static_cast<double>(a.size()) / kRate;
    std::printf("In-process, %.0f s of 48 kHz audio (transform of %zu points, %zu pictures of %zu cells):\n", audio_s,
                modem::Spectrum(kRate).size(), pictures, pictures ? chars / pictures : 0);
    std::printf("  analysis   %8.1f us per second of audio  = %.3f %% of a core\n", feed / audio_s * 1e6,
                100 * feed / audio_s);
    std::printf("  picture    %8.1f us per second           = %.3f %% of a core\n", view / audio_s * 1e6,
                100 * view / audio_s);
    return 100 * feed / audio_s;
}

long long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    std::size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && in >> field; ++k) {
        if (k == 14) utime = std::atoll(field.c_str());
        if (k == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// The line's audio: one station, or the band of eight heard with the
// band's tones, or also skimmed.
enum class Band { none, heard, skimmed };

double whole_program(const fs::path& work, const std::string& wav, bool open, int seconds, Band band = Band::none) {
    static int runs = 0;  // a station directory of its own for each run
    fs::path st = work / ("run" + std::to_string(++runs));
    fs::create_directories(st);
    fs::copy(fs::path(VK_SOURCE_DIR) / "examples/station", st, fs::copy_options::recursive);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        std::string line = "wav:" + wav;
        std::vector<const char*> args = {VK_PROGRAM_PATH, "--dir", st.c_str(), "--line", line.c_str(), "--speaker", "off"};
        // On the band the mark is the upper tone, as its stations key it,
        // so that the main receiver reads them too (the program's own tones
        // are the other way round; the skimmer, with no rig to tell the
        // sideband, reads each channel both ways whatever the tones).
        if (band != Band::none) args.insert(args.end(), {"--mark", "2295", "--space", "2125"});
        if (band == Band::skimmed) args.push_back("--skim-band");
        args.push_back(nullptr);
        execv(VK_PROGRAM_PATH, const_cast<char* const*>(args.data()));
        _exit(127);
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[4096];
        while (!done.load()) {
            if (::read(master, buf, sizeof buf) <= 0) break;
        }
    });
    std::this_thread::sleep_for(1500ms);
    (void)!::write(master, "\r", 1);
    std::this_thread::sleep_for(500ms);
    if (open) (void)!::write(master, "\ey", 2);
    if (band == Band::skimmed) (void)!::write(master, "\eu", 2);
    std::this_thread::sleep_for(2s);
    const long long c0 = cpu_ticks(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long c1 = cpu_ticks(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    (void)!::write(master, "\x1b", 1);
    std::this_thread::sleep_for(200ms);
    done.store(true);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    reader.join();
    return 100.0 * static_cast<double>(c1 - c0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    const std::vector<float> a = keyed_audio(seconds + 10.0);
    const double analysis = in_process(a);

    fs::path work = fs::temp_directory_path() / ("vk_tuning_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string wav = (work / "band.wav").string();
    std::string err;
    if (!modem::write_audio(wav, modem::Audio{kRate, a}, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    const double closed = whole_program(work, wav, false, seconds);
    const double open = whole_program(work, wav, true, seconds);
    std::printf("The program on the wav line (48 kHz), 80x25, over %d s:\n", seconds);
    std::printf("  display closed  %6.2f %% of a core\n", closed);
    std::printf("  display open    %6.2f %% of a core\n", open);
    std::printf("  the display's cost  %+.2f %% of a core, %+.2f %% with the analysis (target: at most 2 %%)\n",
                open - closed, open - closed + analysis);

    const std::vector<farend::BandStation> stations = bench::eight_stations();
    const farend::Band b = farend::make_band(stations, seconds + 10.0, 3);
    const std::string band_wav = (work / "eight.wav").string();
    if (!modem::write_audio(band_wav, modem::Audio{b.sample_rate, b.audio}, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    const double tuning_only = whole_program(work, band_wav, true, seconds, Band::heard);
    const double with_band = whole_program(work, band_wav, true, seconds, Band::skimmed);
    std::printf("On a band of eight stations (48 kHz), the tuning display open:\n");
    std::printf("  band map closed          %6.2f %% of a core\n", tuning_only);
    std::printf("  band map open, skimming  %6.2f %% of a core (the skimmer's cost %+.2f %%; target: at most 25 %%)\n",
                with_band, with_band - tuning_only);
    fs::remove_all(work);
}
