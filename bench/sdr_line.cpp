// bench/sdr_line: the CPU of the terminal program on the SDR line, at each
// rate.
// In: the seconds to measure and the rates
//   (build/bench_sdr_line [--seconds N] [--rates 48000,96000,192000];
//   by default 20 s measured per case, the three rates)
// Out: a row per case: the share of one core the whole process took,
//   measured over its middle seconds
// Called by: the operator (bench/sdr.cmake; the figures in
//   docs/measurements.md)
//
// The line reads through SoapySDR's audio module a private PulseAudio
// server's null sink of two channels (the tests' stack,
// tests/host/serial/audio_stack.h). The cases: the line and its main
// receiver alone (the band map closed), then with the band map's skimmer
// on (--skim-band) on a band of noise and on a band of stations (farend's
// I/Q band: 40 stations over 48 kHz, 80 over 96 and 192 kHz, -4 to
// +20 dB).
#include <cstdio>
#include <cstring>
#include <sstream>

#include "audio_stack.h"
#include "farend/skim_stations.h"
#include "modem/iq_file.h"

using namespace audio_stack;

namespace {

bool past_splash(Program& p) {
    if (p.wait_text("VESNOKAT", 10000) < 0) return false;
    p.keys({"Enter"});
    return p.wait_text("ПРИЕМ", 10000) >= 0;
}

// The share of one core the program takes over `seconds`, after `settle`
// seconds of the recording (or of the line alone without one).
double share(PulseServer& pa, const std::string& station, double rate, const std::string& wav, bool skim,
             int settle, int seconds, std::string& why) {
    std::vector<std::string> args = {"--sdr", "driver=audio", "--centre", "14100", "--rate",
                                     std::to_string(static_cast<long>(rate))};
    if (skim) args.push_back("--skim-band");
    Program p(pa.env(), station, args, false);
    if (!past_splash(p)) {
        why = "the program did not start: " + p.stderr_text();
        return -1;
    }
    const pid_t player = spawn({"paplay", "--device=vkiq", wav}, pa.env());
    sleep_ms(settle * 1000);
    const pid_t pid = p.pid();
    const double c0 = cpu_seconds(pid);
    const std::int64_t t0 = now_us();
    sleep_ms(seconds * 1000);
    const double s = (cpu_seconds(pid) - c0) / ((now_us() - t0) * 1e-6) * 100;
    ::kill(player, SIGTERM);
    reap(player);
    p.keys({"Escape"});
    p.status();
    return s;
}

std::string band_file(const std::string& dir, const std::string& name, int stations, double rate, double seconds) {
    const auto st = farend::random_iq_stations(3, stations, rate, {-4, 0, 5, 10, 15, 20});
    const farend::IqBand band = farend::make_iq_band(st, seconds, 5, rate);
    const std::string path = dir + "/" + name;
    std::string error;
    if (!modem::write_iq_wav(path, rate, band.iq, false, error)) {
        std::printf("%s\n", error.c_str());
        return "";
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    std::vector<double> rates = {48000, 96000, 192000};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--rates") && i + 1 < argc) {
            rates.clear();
            std::stringstream in(argv[++i]);
            for (std::string r; std::getline(in, r, ',');) rates.push_back(std::atof(r.c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_sdr_line [--seconds N] [--rates R,R,...]\n");
            return 2;
        }
    }
    char tmpl[] = "/tmp/vk-sdr-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    const std::string station = dir + "/station";
    std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples/station", station);
    const int settle = 10;
    const double length = settle + seconds + 5;
    std::printf("the SDR line through the audio module, %ld cores; CPU of the whole program, %d s measured\n",
                sysconf(_SC_NPROCESSORS_ONLN), seconds);
    for (double rate : rates) {
        const int n = rate < 96000 ? 40 : 80;
        const std::string noise = band_file(dir, "noise.wav", 0, rate, length);
        const std::string band = band_file(dir, "band.wav", n, rate, length);
        if (noise.empty() || band.empty()) return 1;
        PulseServer pa;
        std::string why;
        if (!pa.start(why, {"module-null-sink sink_name=vkiq rate=" + std::to_string(static_cast<long>(rate)) +
                            " channels=2"})) {
            std::printf("%s\n", why.c_str());
            return 1;
        }
        struct Case {
            const char* what;
            const std::string& wav;
            bool skim;
        } cases[] = {{"the line and the main receiver, band map closed", noise, false},
                     {"with the band map's skimmer, a band of noise", noise, true},
                     {"with the band map's skimmer, the stations", band, true}};
        for (const Case& c : cases) {
            const double s = share(pa, station, rate, c.wav, c.skim, settle, seconds, why);
            if (s < 0) {
                std::printf("%s\n", why.c_str());
                return 1;
            }
            std::string what = c.what;
            if (c.wav == band && c.skim) what = "with the band map's skimmer, " + std::to_string(n) + " stations";
            std::printf("%6.0f Hz  %-52s %6.1f %% of a core\n", rate, what.c_str(), s);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(dir);
}
