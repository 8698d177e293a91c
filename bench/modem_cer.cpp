// Character error rate of the sound-card receiver against signal-to-noise
// ratio, with minimodem measured in the same run on the same files.
//
// A seeded text is keyed by `minimodem --tx rtty` (45.45 baud, mark 1585 Hz,
// space 1415 Hz); seeded white Gaussian noise is added at each SNR (signal
// power over the noise power in 3000 Hz), after one second of noise alone.
// Our side is the demodulator followed by the program's own way of sampling
// the level (three samples per element, the majority decides) or, with
// --sim, the whole program in the simulator (--rx-wav, --rx-out), its small
// Latin letters (the register after code 00000) scored as capitals.
// CER is the edit distance between the decoded and the sent text over the
// sent length, after deleting CR and LF and folding runs of blanks.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "farend/far_teleprinter.h"
#include "modem/audio_file.h"
#include "modem/demodulator.h"

namespace {

using modem::Audio;

std::string run_capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string make_text(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string t;
    while (t.size() < n) {
        int kind = rng() % 10;
        int len = 2 + rng() % 7;
        for (int i = 0; i < len; ++i)
            t += kind < 8 ? letters[rng() % 26] : static_cast<char>('0' + rng() % 10);
        t += (rng() % 12 == 0) ? '\n' : ' ';
    }
    return t;
}

std::string normalise(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\r' || c == '\n') continue;
        if (c == ' ' && !o.empty() && o.back() == ' ') continue;
        o += c;
    }
    return o;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// The program's way of reading the line: wait for mark, then for the first
// space; sample each element three times at the delays the decoder uses;
// the majority decides; shift codes change the table (both letter shifts
// give the capitals, where the program gives small letters after code 0).
std::string sample_like_program(const std::vector<modem::Demodulator::Change>& ch, int s, double from_us,
                                double* first_char_us = nullptr) {
    auto level = [&](double t) {
        auto it = std::upper_bound(ch.begin(), ch.end(), t,
                                   [](double v, const modem::Demodulator::Change& c) { return v < c.t_us; });
        return it == ch.begin() ? 1 : std::prev(it)->level;
    };
    const int h = s / 2;
    std::string out;
    const char* table = vk::abc_l1;
    std::size_t k = 0;
    double t = from_us;
    for (;;) {
        // Wait for mark, then for space.
        while (k < ch.size() && ch[k].t_us <= t) ++k;
        if (level(t) == 0) {
            while (k < ch.size() && ch[k].level == 0) ++k;
            if (k >= ch.size()) break;
            t = ch[k].t_us;
        }
        while (k < ch.size() && ch[k].level != 0) ++k;
        if (k >= ch.size()) break;
        double edge = ch[k].t_us;
        double x = edge + (s + h) * 1000.0;
        int code = 0;
        for (int e = 0; e < 5; ++e) {
            x += s * 1000.0;
            int z1 = level(x);
            x += h * 1000.0;
            int z2 = level(x);
            x += h * 1000.0;
            int z3 = level(x);
            int mark = z1 == z2 ? z2 : z3;
            code = code * 2 + mark;
        }
        t = x;
        if (code == vk::kShiftLa || code == vk::kShiftRu) table = vk::abc_l1;
        else if (code == vk::kShiftCif) table = vk::abc_cif;
        else {
            if (out.empty() && first_char_us) *first_char_us = edge;
            out += table[code];
            if (code == vk::kCodeSpace) table = vk::abc_l1;  // unshift on space, as minimodem keys
        }
    }
    return out;
}

struct Ours {
    std::string text;
    double cpu_s;
};

Ours demodulate(const Audio& a, double mark, double space, bool afc) {
    modem::RxConfig c;
    c.sample_rate = a.sample_rate;
    c.mark_hz = mark;
    c.space_hz = space;
    c.afc = afc;
    if (const char* q = std::getenv("MODEM_SQUELCH")) {
        c.squelch = std::strcmp(q, "off") != 0;
        if (c.squelch) c.squelch_db = std::atof(q);
    }
    modem::Demodulator d(c);
    std::vector<modem::Demodulator::Change> ch;
    auto t0 = std::clock();
    d.push(a.samples.data(), a.samples.size());
    std::vector<float> tail(static_cast<std::size_t>(a.sample_rate), 0.0f);  // a second of silence after
    d.push(tail.data(), tail.size());
    double cpu = double(std::clock() - t0) / CLOCKS_PER_SEC;
    ch.assign(d.changes().begin(), d.changes().end());
    return {sample_like_program(ch, 11, 0), cpu};
}

std::string sim_receive(const std::string& sim, const std::string& wav, const std::string& dir, double mark,
                        double space, double seconds) {
    std::string out = dir + "/rx.txt";
    std::string cmd = sim + " --dir " + dir + "/station --keys Enter --rx-wav " + wav + " --rx-wav-at 2000" +
                      " --mark " + std::to_string(int(mark)) + " --space " + std::to_string(int(space)) +
                      " --rx-usos --until " + std::to_string(static_cast<long>(seconds * 1000 + 4000)) + " --rx-out " + out +
                      " >/dev/null 2>&1";
    (void)!std::system(cmd.c_str());
    FILE* f = std::fopen(out.c_str(), "rb");
    std::string text;
    if (f) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    // Code 00000 is the program's Cyrillic register shift (ITA2 has none):
    // after it the Latin letters show small. Scored by the code received, as
    // the stand-alone path does, they count as their capitals.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string minimodem_rx(const std::string& wav, const std::string& opts, double mark, double space) {
    char tones[64];
    std::snprintf(tones, sizeof tones, " -M %g -S %g", mark, space);
    return run_capture("minimodem --rx rtty -q " + opts + tones + " -f " + wav + " 2>/dev/null");
}

}  // namespace

int main(int argc, char** argv) {
    unsigned seed = 1;
    std::size_t nchars = 2000;
    std::string sim;
    std::vector<double> snrs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) seed = std::atoi(argv[++i]);
        else if (a == "--chars" && i + 1 < argc) nchars = std::atoi(argv[++i]);
        else if (a == "--sim" && i + 1 < argc) sim = argv[++i];
        else if (a == "--snr" && i + 1 < argc) snrs.push_back(std::atof(argv[++i]));
        else {
            std::fprintf(stderr, "usage: modem_cer [--seed N] [--chars N] [--snr DB]... [--sim PATH]\n");
            return 2;
        }
    }
    if (snrs.empty())
        for (int s = -14; s <= 6; s += 2) snrs.push_back(s);
    char tmpl[] = "/tmp/modem_cer.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl;
    if (!sim.empty()) {
        std::string cmd = "cp -r " + std::string(VK_SOURCE_DIR) + "/examples/station " + dir + "/station";
        (void)!std::system(cmd.c_str());
    }

    const std::string text = make_text(seed, nchars);
    const std::string want = normalise(text);
    {
        FILE* f = std::fopen((dir + "/text.txt").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::printf("text: %zu characters, seed %u; SNR in 3000 Hz; CER in %%; 'noise' = characters "
                "made up from the second of noise alone\n",
                want.size(), seed);
    std::printf("%-10s %6s | %8s %6s | %8s %6s | %s\n", "case", "SNR", "ours", "noise", "minimodem", "noise",
                "minimodem settings");

    struct Case {
        const char* name;
        double offset;
    };
    double cpu_total = 0, audio_total = 0;
    for (Case cs : {Case{"on freq", 0}, Case{"+30 Hz", 30}}) {
        const double mark = 1585, space = 1415;
        std::string clean = dir + "/clean.wav";
        char tx[256];
        std::snprintf(tx, sizeof tx, "minimodem --tx rtty -M %g -S %g -f %s < %s/text.txt", mark + cs.offset,
                      space + cs.offset, clean.c_str(), dir.c_str());
        if (std::system(tx) != 0) {
            std::fprintf(stderr, "modem_cer: minimodem --tx failed (is minimodem installed?)\n");
            return 1;
        }
        Audio sig;
        std::string err;
        if (!modem::read_audio(clean, sig, err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        double p = 0;
        for (float x : sig.samples) p += double(x) * x;
        p /= sig.samples.size();
        std::vector<double> list = cs.offset == 0 ? snrs : std::vector<double>{-10, -8, -6, -4, -2, 0};
        for (double snr : list) {
            std::mt19937_64 rng(seed * 1000003ULL + static_cast<unsigned>(snr + 100) + (cs.offset ? 77 : 0));
            std::normal_distribution<double> g(0, 1);
            double sigma = std::sqrt(p / std::pow(10, snr / 10) * (sig.sample_rate / 2) / 3000);
            std::size_t lead = static_cast<std::size_t>(sig.sample_rate);
            Audio noisy{sig.sample_rate, {}}, noise_only{sig.sample_rate, {}};
            noisy.samples.resize(lead + sig.samples.size());
            for (std::size_t i = 0; i < noisy.samples.size(); ++i) {
                double x = i >= lead ? sig.samples[i - lead] : 0;
                noisy.samples[i] = static_cast<float>(x + sigma * g(rng));
            }
            float peak = 0;
            for (float x : noisy.samples) peak = std::max(peak, std::fabs(x));
            for (float& x : noisy.samples) x *= 0.9f / peak;
            noise_only.samples.assign(noisy.samples.begin(), noisy.samples.begin() + lead);
            char tag[64];
            std::snprintf(tag, sizeof tag, "%s%+.0f", cs.offset ? "off" : "on", snr);
            std::string wav = dir + "/noisy" + tag + ".wav", nwav = dir + "/noise" + tag + ".wav";
            if (!modem::write_audio(wav, noisy, err) || !modem::write_audio(nwav, noise_only, err)) {
                std::fprintf(stderr, "%s\n", err.c_str());
                return 1;
            }
            // Read back what was written, so that both receivers get the same samples.
            modem::read_audio(wav, noisy, err);
            modem::read_audio(nwav, noise_only, err);

            std::string ours, ours_noise;
            if (sim.empty()) {
                Ours o = demodulate(noisy, mark, space, true);
                cpu_total += o.cpu_s;
                audio_total += noisy.samples.size() / noisy.sample_rate;
                ours = o.text;
                ours_noise = demodulate(noise_only, mark, space, true).text;
            } else {
                ours = sim_receive(sim, wav, dir, mark, space, noisy.samples.size() / noisy.sample_rate);
                ours_noise = sim_receive(sim, nwav, dir, mark, space, 1.0);
            }
            if (std::getenv("MODEM_CER_SHOW")) std::fprintf(stderr, "want: %s\nours: %s\n", want.c_str(), normalise(ours).c_str());
            double cer = 100.0 * edit_distance(normalise(ours), want) / want.size();
            std::size_t made_up = normalise(ours_noise).size();

            // minimodem at its best settings for the case.
            std::vector<std::string> settings =
                cs.offset == 0 ? std::vector<std::string>{"-b 5 -c 1.2"} : std::vector<std::string>{"-a", "-a -b 5 -c 1.2"};
            double best = 1e9;
            std::string best_set;
            for (const std::string& s : settings) {
                double c = 100.0 * edit_distance(normalise(minimodem_rx(wav, s, mark, space)), want) / want.size();
                if (c < best) best = c, best_set = s;
            }
            std::size_t mm_noise = normalise(minimodem_rx(nwav, best_set, mark, space)).size();
            std::printf("%-10s %6.0f | %8.2f %6zu | %8.2f %6zu | %s\n", cs.name, snr, cer, made_up, best, mm_noise,
                        best_set.c_str());
            std::fflush(stdout);
        }
    }
    if (sim.empty()) {
        // The squelch on an empty band: ten minutes of noise alone, three seeds.
        for (unsigned k = 0; k < 3; ++k) {
            modem::RxConfig c;
            c.sample_rate = 48000;
            c.mark_hz = 1585;
            c.space_hz = 1415;
            modem::Demodulator d(c);
            std::mt19937_64 rng(seed * 7919ULL + k);
            std::normal_distribution<float> g(0, 0.1f);
            std::vector<float> buf(48000);
            for (int s = 0; s < 600; ++s) {
                for (float& x : buf) x = g(rng);
                d.push(buf.data(), buf.size());
            }
            std::printf("noise alone, 600 s (seed %u): %d characters made up\n", k, d.characters());
        }
    }
    if (audio_total > 0)
        std::printf("demodulator CPU: %.3f s for %.0f s of %g Hz audio: %.3f s per minute\n", cpu_total, audio_total,
                    48000.0, 60 * cpu_total / audio_total);
    if (std::getenv("MODEM_CER_KEEP")) std::fprintf(stderr, "files kept in %s\n", dir.c_str());
    else (void)!std::system(("rm -rf " + dir).c_str());
    return 0;
}
