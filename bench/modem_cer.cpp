// The sound-card receiver on the band: its character error rates beside
// minimodem's and fldigi's on the same files.
// In: seeded texts keyed by minimodem, passed through white noise and the
//   HF channel model (farend/hf_channel)
// Out: one table of character error rates for this receiver, minimodem and
//   (with --fldigi, in real time) fldigi on the same files
// Called by: the operator (build/modem_cer, bench/modem.cmake; the figures
//   in docs/measurements.md)
//
// Each text (plain groups, or dense in figure groups as contest exchanges
// are) is keyed by `minimodem --tx rtty` (45.45 baud, mark 1585 Hz, space
// 1415 Hz), or for the rows of shaped keying by our own modulator, hard and
// shaped, on the same noise; each file is one second of noise, the signal
// through the condition's channel, one second of noise. SNR is the signal's
// power while keyed over the noise power in 3000 Hz. Every file has its own
// channel seed. Our side is the demodulator read the way the program's
// decoder reads the line (three samples an element, the majority decides,
// both letter shifts as capitals) or, with --sim, the whole program in the
// simulator. CER is the edit distance between the decoded and the sent text
// over the sent length, after deleting CR and LF and folding runs of
// blanks, pooled over the files of a condition. Noise between transmissions
// is counted in ten minutes of each condition's band without the signal.
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "edit_distance.h"
#include "farend/far_teleprinter.h"
#include "farend/hf_channel.h"
#include "modem/audio_file.h"
#include "modem/demodulator.h"
#include "modem/modulator.h"

namespace {

using modem::Audio;

constexpr double kMark = 1585, kSpace = 1415;  // minimodem's rtty tones, fldigi's centre 1500
constexpr double kElementUs = 22000;            // 45.45 Bd

// Who keys a text: minimodem (unshaped), or the project's own modulator,
// hard or shaped (a raised-cosine glide of the frequency, or each tone's
// keying filtered, over a share of an element).
struct Keyer {
    std::string name;  // in the condition's name; empty: minimodem
    modem::Keying keying = modem::Keying::hard;
    double elements = 0;  // the shaping's length
    bool ours = false;
    bool fldigi = false;  // fldigi keyed it (bench/fldigi_keying.sh), shaped as it keys RTTY
    bool operator==(const Keyer& o) const { return name == o.name; }
};
const Keyer kMinimodem{};
const Keyer kFldigiKeying{"fldigi's keying (shaped)", modem::Keying::hard, 0, false, true};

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

std::string read_file(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Groups of letters, a fifth of them figures.
std::string plain_text(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string t;
    while (t.size() < n) {
        int kind = rng() % 10;
        int len = 2 + rng() % 7;
        for (int i = 0; i < len; ++i) t += kind < 8 ? letters[rng() % 26] : static_cast<char>('0' + rng() % 10);
        t += (rng() % 12 == 0) ? '\n' : ' ';
    }
    return t;
}

// Contest exchanges and five-figure groups: callsigns that mix letters and
// figures, reports and serial numbers, where every lost shift garbles the
// rest of its group.
std::string figures_text(unsigned seed, std::size_t n) {
    std::mt19937 rng(seed * 7717 + 3);
    auto letter = [&] { return static_cast<char>('A' + rng() % 26); };
    auto digit = [&] { return static_cast<char>('0' + rng() % 10); };
    auto call = [&] {
        std::string c;
        switch (rng() % 4) {
        case 0: c = {letter(), letter(), digit()}; break;   // UA3
        case 1: c = {digit(), letter(), digit()}; break;    // 4K6
        case 2: c = {letter(), digit()}; break;             // R9
        default: c = {letter(), digit(), letter(), digit()}; break;  // R3A2
        }
        for (int k = 1 + rng() % 3; k > 0; --k) c += letter();
        return c;
    };
    auto number = [&](int len) {
        std::string s;
        for (int k = 0; k < len; ++k) s += digit();
        return s;
    };
    std::string t;
    while (t.size() < n) {
        if (rng() % 3 == 0) {
            for (int g = 0; g < 5; ++g) t += number(5) + (g < 4 ? " " : "");
        } else {
            const std::string a = call(), b = call(), nr = number(3);
            t += a + " " + b + " 599 " + nr + " " + nr + (rng() % 2 ? " TU" : " " + b + " 5NN" + number(2));
        }
        t += '\n';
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

using bench::edit_distance;

// The program's way of reading the line: wait for mark, then for the first
// space; sample each element three times at the delays the decoder uses;
// the majority decides; shift codes change the table (both letter shifts
// give the capitals, where the program gives small letters after code 0).
std::string sample_like_program(const std::vector<modem::Demodulator::Change>& ch, int s) {
    auto level = [&](double t) {
        auto it = std::upper_bound(ch.begin(), ch.end(), t,
                                   [](double v, const modem::Demodulator::Change& c) { return v < c.t_us; });
        return it == ch.begin() ? 1 : std::prev(it)->level;
    };
    const int h = s / 2;
    std::string out;
    const char* table = vk::abc_l1;
    std::size_t k = 0;
    double t = 0;
    for (;;) {
        while (k < ch.size() && ch[k].t_us <= t) ++k;
        if (level(t) == 0) {
            while (k < ch.size() && ch[k].level == 0) ++k;
            if (k >= ch.size()) break;
            t = ch[k].t_us;
        }
        while (k < ch.size() && ch[k].level != 0) ++k;
        if (k >= ch.size()) break;
        double x = ch[k].t_us + (s + h) * 1000.0;
        int code = 0;
        for (int e = 0; e < 5; ++e) {
            x += s * 1000.0;
            int z1 = level(x);
            x += h * 1000.0;
            int z2 = level(x);
            x += h * 1000.0;
            int z3 = level(x);
            code = code * 2 + (z1 == z2 ? z2 : z3);
        }
        t = x;
        if (code == vk::kShiftLa || code == vk::kShiftRu) table = vk::abc_l1;
        else if (code == vk::kShiftCif) table = vk::abc_cif;
        else {
            out += table[code];
            if (code == vk::kCodeSpace) table = vk::abc_l1;  // unshift on space, as minimodem keys
        }
    }
    return out;
}

double thread_cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

modem::RxConfig rx_config(double rate) {
    modem::RxConfig c;
    c.sample_rate = rate;
    c.mark_hz = kMark;
    c.space_hz = kSpace;
    if (const char* q = std::getenv("MODEM_SQUELCH")) {
        c.squelch = std::strcmp(q, "off") != 0;
        if (c.squelch) c.squelch_db = std::atof(q);
    }
    return c;
}

struct Ours {
    std::string text;
    int characters = 0;
    double cpu_s = 0;
};

Ours demodulate(const std::vector<float>& a, double rate) {
    modem::Demodulator d(rx_config(rate));
    const double t0 = thread_cpu_s();
    d.push(a.data(), a.size());
    std::vector<float> tail(static_cast<std::size_t>(rate), 0.0f);  // a second of silence after
    d.push(tail.data(), tail.size());
    Ours o;
    o.cpu_s = thread_cpu_s() - t0;
    o.characters = d.characters();
    std::vector<modem::Demodulator::Change> ch(d.changes().begin(), d.changes().end());
    o.text = sample_like_program(ch, 11);
    return o;
}

std::string sim_receive(const std::string& sim, const std::string& wav, const std::string& dir, double seconds) {
    const std::string out = wav + ".rx.txt";
    const std::string cmd = sim + " --dir " + dir + "/station --keys Enter --rx-wav " + wav +
                            " --rx-wav-at 2000 --mark 1585 --space 1415 --rx-usos --until " +
                            std::to_string(static_cast<long>(seconds * 1000 + 4000)) + " --rx-out " + out +
                            " >/dev/null 2>&1";
    (void)!std::system(cmd.c_str());
    std::string text = read_file(out);
    // Code 00000 is the program's Cyrillic register shift (ITA2 has none):
    // after it the Latin letters show small. Scored by the code received,
    // as the stand-alone path does, they count as their capitals.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

const std::vector<std::string> kMinimodemSettings = {"", "-b 5 -c 1.2", "-a", "-a -b 5 -c 1.2"};

std::string minimodem_rx(const std::string& wav, const std::string& opts) {
    return run_capture("minimodem --rx rtty -q " + opts + " -M 1585 -S 1415 -f " + wav + " 2>/dev/null");
}

// The text keyed as minimodem keys it, through our modulator: the letters
// shift first, a shift code before a character of the other shift, none
// after a blank (the reader unshifts on space, as minimodem keys), LF
// alone; 45.45 Bd with stop elements of 1.5, two elements of mark before
// and after.
Audio key_ours(const std::string& text, const Keyer& k, double offset_hz) {
    std::vector<int> codes = {vk::kShiftLa};
    int shift = vk::kShiftLa;
    for (unsigned char c : text) {
        if (c == ' ') {
            codes.push_back(vk::kCodeSpace);
            shift = vk::kShiftLa;
            continue;
        }
        const vk::ByteClass b = vk::byte_class(c);
        if (b.kind == vk::ByteClass::line_end) codes.push_back(b.code);
        if (b.kind != vk::ByteClass::shifted || b.code < 0) continue;
        if (b.shift != shift) codes.push_back(shift = b.shift);
        codes.push_back(b.code);
    }
    modem::TxConfig tc;
    tc.sample_rate = 48000;
    tc.mark_hz = kMark + offset_hz;
    tc.space_hz = kSpace + offset_hz;
    tc.keying = k.keying;
    tc.shape_s = k.elements * kElementUs * 1e-6;
    modem::Modulator m(tc);
    const auto el = static_cast<std::int64_t>(kElementUs);
    std::int64_t t = 0;
    m.mcr(t, 2);
    t += 2 * el;
    for (int code : codes) {
        m.mcr(t, 3);
        for (int b = 4; b >= 0; --b) t += el, m.mcr(t, (code >> b & 1) ? 2 : 3);
        t += el;
        m.mcr(t, 2);
        t += el * 3 / 2;
    }
    t += 2 * el;
    m.mcr(t, 0);
    Audio a{tc.sample_rate, {}};
    m.render_until(t + m.delay_us() + 10000, a.samples);
    return a;
}

// A condition of the table: the channel and the offset of the signal.
struct Condition {
    std::string name;
    double snr_db;
    double offset_hz = 0;
    std::function<void(farend::HfChannelConfig&)> set;  // empty: white noise alone
    bool band_alone = false;  // also counted as ten minutes without the signal
    Keyer keyer = kMinimodem;
    // The channel's seeds as those of this condition (empty: its own), so
    // that keyings compared are heard through the same noise.
    std::string seeds_of = {};
};

// The shaped keyings of the table, each beside the same texts keyed hard by
// the same modulator.
std::vector<Keyer> our_keyers() {
    using modem::Keying;
    return {{"our keying, hard", Keying::hard, 0, true},
            {"raised cosine over 0.5 element", Keying::raised_cosine, 0.5, true},
            {"raised cosine over 1 element", Keying::raised_cosine, 1, true},
            {"filtered over 0.5 element", Keying::filtered, 0.5, true},
            {"filtered over 1 element", Keying::filtered, 1, true}};
}

std::vector<Condition> conditions(const std::vector<double>& white_snrs, const std::vector<double>& shaped_snrs,
                                  bool fldigi_keying) {
    using C = farend::HfChannelConfig;
    std::vector<Condition> v;
    for (double s : white_snrs) v.push_back({"white", s, 0, {}, s == -4});
    for (double s : white_snrs) v.push_back({"white, 30 Hz off", s, 30, {}, false});
    auto path = [](farend::Watterson w) { return [w](C& c) { c.set(w); }; };
    v.push_back({"good (0.5 ms, 0.1 Hz)", 0, 0, path(farend::kGood)});
    for (double s : {0.0, 5.0, 10.0}) v.push_back({"moderate (1 ms, 0.5 Hz)", s, 0, path(farend::kModerate)});
    for (double s : {5.0, 10.0, 15.0}) v.push_back({"poor (2 ms, 1 Hz)", s, 0, path(farend::kPoor)});
    v.push_back({"flutter (0.5 ms, 10 Hz)", 10, 0, path(farend::kFlutter)});
    v.push_back({"space tone fades (0.5 Hz)", -2, 0, [](C& c) { c.selective_side = -1, c.selective_spread_hz = 0.5; }});
    v.push_back({"mark tone fades (0.5 Hz)", -2, 0, [](C& c) { c.selective_side = +1, c.selective_spread_hz = 0.5; }});
    v.push_back({"impulses (1/s, 3 ms, +20 dB)", -4, 0,
                 [](C& c) { c.impulse_per_s = 1, c.impulse_ms = 3, c.impulse_db = 20; }, true});
    v.push_back({"station 250 Hz up, 0 dB", -4, 0, [](C& c) { c.stations = {{1750, 0}}; }, true});
    v.push_back({"station 400 Hz down, +10 dB", -4, 0, [](C& c) { c.stations = {{1100, 10}}; }, true});
    v.push_back({"carrier midway, +10 dB", -4, 0, [](C& c) { c.carrier_hz = 1500, c.carrier_db = 10; }, true});
    for (const auto& [name, hz] : {std::pair{"30 Hz above mark", kMark + 30}, std::pair{"30 Hz below mark", kMark - 30},
                                   std::pair{"30 Hz above space", kSpace + 30}, std::pair{"30 Hz below space", kSpace - 30}})
        v.push_back({std::string("carrier ") + name + ", +10 dB", -4, 0,
                     [hz = hz](C& c) { c.carrier_hz = hz, c.carrier_db = 10; }, true});
    for (const Keyer& k : our_keyers())
        for (double s : shaped_snrs) v.push_back({"white, " + k.name, s, 0, {}, false, k, "white"});
    if (fldigi_keying)
        for (double s : shaped_snrs) v.push_back({"white, " + kFldigiKeying.name, s, 0, {}, false, kFldigiKeying, "white"});
    return v;
}

struct TextFile {
    std::string kind;  // "text" or "figures"
    unsigned seed;
    double offset_hz;
    Keyer keyer;
    std::string want;  // normalised
    Audio clean;
    double power = 0;  // mean square while keyed
};

// A condition's name as a file name: letters and digits, the rest '_'.
std::string slug(const std::string& name) {
    std::string o;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.';
        if (keep) o += c;
        else if (!o.empty() && o.back() != '_') o += '_';
    }
    while (!o.empty() && o.back() == '_') o.pop_back();
    return o;
}

// A file's channel seed: from the condition and the text alone, so that a
// file is the same whatever else runs (--only).
std::uint64_t file_seed(const Condition& c, const TextFile& t) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    char snr[32];
    std::snprintf(snr, sizeof snr, "%+.1f", c.snr_db);
    for (const std::string& part : {c.seeds_of.empty() ? c.name : c.seeds_of, std::string(snr), t.kind, std::to_string(t.seed)}) {
        for (char ch : part) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
        h = (h ^ 0xff) * 1099511628211ULL;
    }
    return h;
}

struct Job {
    std::size_t cond, text;
    std::string wav;
    std::size_t edits_ours = 0, edits_fldigi = 0;
    bool fldigi = false;
    std::vector<std::size_t> edits_mm;
    double cpu_s = 0, audio_s = 0;
};

template <class F>
void parallel(std::size_t n, unsigned threads, F f) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(1u, threads); ++t)
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < n;) f(k);
        });
    for (auto& th : pool) th.join();
}

std::string cer_cell(std::size_t edits, std::size_t chars) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", chars ? 100.0 * edits / chars : 0.0);
    return b;
}

// A text of fldigi's keying as it is kept in --fldigi-tx's folder.
std::string fldigi_name(const TextFile& tf, std::size_t nchars) {
    return tf.kind + std::to_string(tf.seed) + "_" + std::to_string(nchars);
}

// fldigi keys the texts of its rows that its folder does not hold as they
// stand (bench/fldigi_keying.sh, in real time, all at once).
template <class TextOf>
bool fldigi_keys(const std::vector<TextFile>& texts, TextOf text_of, const std::string& folder, std::size_t nchars) {
    (void)!std::system(("mkdir -p " + folder).c_str());
    char tmpl[] = "/tmp/modem_cer_fldigi.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    const std::string pending = tmpl;
    int n = 0;
    for (const TextFile& tf : texts) {
        if (!tf.keyer.fldigi) continue;
        const std::string name = fldigi_name(tf, nchars), text = text_of(tf);
        struct stat st;
        if (read_file(folder + "/" + name + ".txt") == text && stat((folder + "/" + name + ".wav").c_str(), &st) == 0) continue;
        write_file(pending + "/" + name + ".txt", text);
        ++n;
    }
    bool ok = true;
    if (n > 0) {
        std::fprintf(stderr, "modem_cer: fldigi keys %d texts in real time (about two minutes for 600 characters)\n", n);
        const std::string cmd = "bash " + std::string(VK_SOURCE_DIR) + "/bench/fldigi_keying.sh " + pending + " " + folder;
        ok = std::system(cmd.c_str()) == 0;
        // The texts beside what fldigi keyed of them.
        if (ok) (void)!std::system(("cp " + pending + "/*.txt " + folder + "/").c_str());
    }
    (void)!std::system(("rm -rf " + pending).c_str());
    return ok;
}

void usage() {
    std::fprintf(stderr,
                 "usage: modem_cer [OPTIONS]\n"
                 "  --seeds N            text seeds of each kind (3), from --seed N (1)\n"
                 "  --chars N            characters a text (600)\n"
                 "  --snr DB             the white-noise SNRs, repeated (-10 -8 -6 -4)\n"
                 "  --only TEXT          the conditions whose name holds TEXT\n"
                 "  --noise-seeds N      ten minutes of the band alone in each of N seeds (5)\n"
                 "  --jobs N             files at once (all cores)\n"
                 "  --sim PATH           the whole program (vesnokat-sim) instead of the demodulator\n"
                 "  --fldigi             fldigi too, through ../shared/bench/run_fldigi.sh, in real time\n"
                 "  --fldigi-kit DIR     that kit elsewhere (implies --fldigi)\n"
                 "  --fldigi-results DIR fldigi's texts of these files from an earlier --fldigi --keep run\n"
                 "  --fldigi-tx DIR      rows of fldigi's own (shaped) keying; DIR keeps what it keyed\n"
                 "                       (bench/fldigi_keying.sh, in real time, where DIR lacks a text)\n"
                 "  --keep               keep the files (the path is printed)\n");
}

}  // namespace

int main(int argc, char** argv) {
    unsigned first_seed = 1, seeds = 3, noise_seeds = 5;
    std::size_t nchars = 600;
    std::string sim, only, fldigi_results, fldigi_tx, kit = std::string(VK_SOURCE_DIR) + "/../shared/bench";
    bool fldigi = false, keep = std::getenv("MODEM_CER_KEEP") != nullptr;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> snrs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto num = [&] { return i + 1 < argc ? std::atof(argv[++i]) : (usage(), std::exit(2), 0.0); };
        if (a == "--seed") first_seed = static_cast<unsigned>(num());
        else if (a == "--seeds") seeds = static_cast<unsigned>(num());
        else if (a == "--noise-seeds") noise_seeds = static_cast<unsigned>(num());
        else if (a == "--chars") nchars = static_cast<std::size_t>(num());
        else if (a == "--snr") snrs.push_back(num());
        else if (a == "--jobs") jobs = static_cast<unsigned>(num());
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--sim" && i + 1 < argc) sim = argv[++i];
        else if (a == "--fldigi") fldigi = true;
        else if (a == "--fldigi-kit" && i + 1 < argc) kit = argv[++i], fldigi = true;
        else if (a == "--fldigi-results" && i + 1 < argc) fldigi_results = argv[++i];
        else if (a == "--fldigi-tx" && i + 1 < argc) fldigi_tx = argv[++i];
        else if (a == "--keep") keep = true;
        else {
            usage();
            return a == "--help" ? 0 : 2;
        }
    }
    const std::vector<double> shaped_snrs = snrs.empty() ? std::vector<double>{-10, -8} : snrs;
    if (snrs.empty()) snrs = {-10, -8, -6, -4};
    char tmpl[] = "/tmp/modem_cer.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    if (!sim.empty()) (void)!std::system(("cp -r " + std::string(VK_SOURCE_DIR) + "/examples/station " + dir + "/station").c_str());

    std::vector<Condition> conds;
    for (const Condition& c : conditions(snrs, shaped_snrs, !fldigi_tx.empty()))
        if (only.empty() || c.name.find(only) != std::string::npos) conds.push_back(c);

    // The texts, keyed by minimodem (or our modulator), on the tones and 30
    // Hz off where a condition needs it.
    std::vector<TextFile> texts;
    std::vector<std::pair<double, Keyer>> keyings;
    for (const Condition& c : conds)
        if (std::find(keyings.begin(), keyings.end(), std::pair{c.offset_hz, c.keyer}) == keyings.end())
            keyings.push_back({c.offset_hz, c.keyer});
    for (const auto& [off, keyer] : keyings)
        for (const char* kind : {"text", "figures"})
            for (unsigned s = first_seed; s < first_seed + seeds; ++s) texts.push_back({kind, s, off, keyer, "", {}, 0});
    auto text_of = [&](const TextFile& tf) {
        return tf.kind == std::string("text") ? plain_text(tf.seed, nchars) : figures_text(tf.seed, nchars);
    };
    // fldigi keys its texts in real time, once: what it keyed is kept in
    // --fldigi-tx's folder, each text beside its audio, and keyed anew only
    // where the text is not there as it stands.
    if (!fldigi_tx.empty() && !fldigi_keys(texts, text_of, fldigi_tx, nchars)) {
        std::fprintf(stderr, "modem_cer: fldigi did not key every text (see above)\n");
        return 1;
    }
    bool failed = false;
    parallel(texts.size(), jobs, [&](std::size_t k) {
        TextFile& tf = texts[k];
        const std::string text = text_of(tf);
        tf.want = normalise(text);
        char name[192];
        std::snprintf(name, sizeof name, "%s/%s%u_%+.0f%s%s", dir.c_str(), tf.kind.c_str(), tf.seed, tf.offset_hz,
                      tf.keyer.name.empty() ? "" : "_", slug(tf.keyer.name).c_str());
        write_file(std::string(name) + ".txt", text);
        if (tf.keyer.ours) {
            tf.clean = key_ours(text, tf.keyer, tf.offset_hz);
        } else if (tf.keyer.fldigi) {
            std::string err;
            if (!modem::read_audio(fldigi_tx + "/" + fldigi_name(tf, nchars) + ".wav", tf.clean, err)) {
                std::fprintf(stderr, "%s\n", err.c_str());
                failed = true;
                return;
            }
            // The recording from where fldigi's tone begins to where it ends.
            auto& a = tf.clean.samples;
            float peak = 0;
            for (float x : a) peak = std::max(peak, std::fabs(x));
            std::size_t from = 0, to = a.size();
            while (from < to && std::fabs(a[from]) < 1e-3f * peak) ++from;
            while (to > from && std::fabs(a[to - 1]) < 1e-3f * peak) --to;
            a = std::vector<float>(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to));
        } else {
            char cmd[512];
            std::snprintf(cmd, sizeof cmd, "minimodem --tx rtty -M %g -S %g -f %s.wav < %s.txt", kMark + tf.offset_hz,
                          kSpace + tf.offset_hz, name, name);
            std::string err;
            if (std::system(cmd) != 0 || !modem::read_audio(std::string(name) + ".wav", tf.clean, err)) {
                failed = true;
                return;
            }
        }
        double p = 0;
        std::size_t on = 0;
        for (float x : tf.clean.samples)
            if (x != 0) p += double(x) * x, ++on;
        tf.power = on ? p / on : 1;
    });
    if (failed) {
        std::fprintf(stderr, "modem_cer: a text was not keyed (minimodem --tx failed, is minimodem installed?)\n");
        return 1;
    }

    // Every condition on every text, each file with a channel seed of its own.
    std::vector<Job> work;
    for (std::size_t c = 0; c < conds.size(); ++c)
        for (std::size_t t = 0; t < texts.size(); ++t)
            if (texts[t].offset_hz == conds[c].offset_hz && texts[t].keyer == conds[c].keyer) work.push_back({c, t, "", 0, 0, false, {}, 0, 0});
    std::mutex io;
    parallel(work.size(), jobs, [&](std::size_t k) {
        Job& j = work[k];
        const Condition& cond = conds[j.cond];
        const TextFile& tf = texts[j.text];
        const double rate = tf.clean.sample_rate;
        farend::HfChannelConfig hc;
        hc.sample_rate = rate;
        hc.centre_hz = (kMark + kSpace) / 2 + tf.offset_hz;
        hc.signal_power = tf.power;
        hc.snr_db = cond.snr_db;
        hc.seed = file_seed(cond, tf);
        if (cond.set) cond.set(hc);
        const std::size_t lead = static_cast<std::size_t>(rate);
        std::vector<float> in(lead + tf.clean.samples.size() + lead, 0.0f);
        std::copy(tf.clean.samples.begin(), tf.clean.samples.end(), in.begin() + static_cast<std::ptrdiff_t>(lead));
        Audio noisy{rate, farend::HfChannel(hc).process(in)};
        float peak = 0;
        for (float x : noisy.samples) peak = std::max(peak, std::fabs(x));
        for (float& x : noisy.samples) x *= 0.9f / peak;
        char name[160];
        std::snprintf(name, sizeof name, "%s_%+.0fdB_%s%u", slug(cond.name).c_str(), cond.snr_db, tf.kind.c_str(), tf.seed);
        j.wav = name;
        const std::string wav = dir + "/" + j.wav + ".wav";
        std::string err;
        if (!modem::write_audio(wav, noisy, err) || !modem::read_audio(wav, noisy, err)) {
            std::lock_guard<std::mutex> l(io);
            std::fprintf(stderr, "%s\n", err.c_str());
            return;
        }
        std::string ours;
        if (sim.empty()) {
            Ours o = demodulate(noisy.samples, rate);
            ours = o.text;
            j.cpu_s = o.cpu_s;
            j.audio_s = noisy.samples.size() / rate;
        } else {
            ours = sim_receive(sim, wav, dir, noisy.samples.size() / rate);
        }
        if (std::getenv("MODEM_CER_SHOW")) {
            std::lock_guard<std::mutex> l(io);
            std::fprintf(stderr, "%s\nwant: %s\nours: %s\n", j.wav.c_str(), tf.want.c_str(), normalise(ours).c_str());
        }
        j.edits_ours = edit_distance(normalise(ours), tf.want);
        for (const std::string& s : kMinimodemSettings)
            j.edits_mm.push_back(edit_distance(normalise(minimodem_rx(wav, s)), tf.want));
    });

    if (fldigi && fldigi_results.empty()) {
        // fldigi through the kit's run_fldigi.sh, in a copy of the kit (it
        // writes its builds and results beside itself), on these same files.
        const std::string k = dir + "/kit";
        std::string cmd = "mkdir -p " + k + "/hf && cd " + kit +
                          " && cp -r run_fldigi.sh run_minimodem.sh cer.sh tools fldigi " + k + "/";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "modem_cer: no fldigi kit at %s\n", kit.c_str());
            return 1;
        }
        std::string manifest;
        for (const Job& j : work) {
            (void)!symlink((dir + "/" + j.wav + ".wav").c_str(), (k + "/hf/" + j.wav + ".wav").c_str());
            char line[256];
            std::snprintf(line, sizeof line, "file=%s.wav snr_db=%g\n", j.wav.c_str(), conds[j.cond].snr_db);
            manifest += line;
        }
        write_file(k + "/hf/manifest.txt", manifest);
        char first[160];
        std::snprintf(first, sizeof first, "%s/%s%u_%+.0f", dir.c_str(), texts[0].kind.c_str(), texts[0].seed, texts[0].offset_hz);
        (void)!symlink((std::string(first) + ".wav").c_str(), (k + "/hf/clean.wav").c_str());
        (void)!symlink((std::string(first) + ".txt").c_str(), (k + "/hf/ref.txt").c_str());
        std::fprintf(stderr, "modem_cer: fldigi on %zu files in real time (log: %s/fldigi.log)\n", work.size(), k.c_str());
        cmd = "cd " + k + " && RESULTS_DIR=results bash run_fldigi.sh hf > " + k + "/fldigi.log 2>&1";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "modem_cer: run_fldigi.sh failed on some files (see the log)\n");
        fldigi_results = k + "/results/fldigi_hf";
        std::fprintf(stderr, "modem_cer: fldigi's texts in %s (--fldigi-results, with --keep)\n", fldigi_results.c_str());
    }
    if (!fldigi_results.empty()) {
        // fldigi's texts of these same files, from this run or an earlier one.
        fldigi = true;
        for (Job& j : work) {
            const std::string path = fldigi_results + "/" + j.wav + ".txt";
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;
            j.fldigi = true;
            j.edits_fldigi = edit_distance(normalise(read_file(path)), texts[j.text].want);
        }
    }

    // The band between transmissions: ten minutes of each such condition's
    // band without the signal, in each noise seed.
    struct Idle {
        std::size_t cond;
        unsigned seed;
        int made_up = 0;
    };
    std::vector<Idle> idle;
    for (std::size_t c = 0; c < conds.size(); ++c)
        if (conds[c].band_alone)
            for (unsigned s = 1; s <= noise_seeds; ++s) idle.push_back({c, s});
    parallel(idle.size(), jobs, [&](std::size_t k) {
        Idle& id = idle[k];
        farend::HfChannelConfig hc;
        hc.signal_power = texts[0].power;
        hc.snr_db = conds[id.cond].snr_db;
        hc.seed = 77777ULL * id.seed + file_seed(conds[id.cond], texts[0]);
        if (conds[id.cond].set) conds[id.cond].set(hc);
        farend::HfChannel ch(hc);
        modem::Demodulator d(rx_config(hc.sample_rate));
        std::vector<float> zero(48000, 0.0f), buf(48000);
        for (int s = 0; s < 600; ++s) {
            ch.process(zero.data(), buf.data(), buf.size());
            d.push(buf.data(), buf.size());
        }
        id.made_up = d.characters();
    });

    // The table.
    std::printf("texts: %u seeds from %u of each kind, ~%zu characters each (text: letter groups, a fifth figures; "
                "figures: contest exchanges and five-figure groups); CER in %% pooled over the files of a condition; "
                "SNR in 3000 Hz; every file its own channel seed\n\n",
                seeds, first_seed, nchars);
    std::printf("| condition | SNR dB | ours text | ours figures | minimodem text | minimodem figures | minimodem settings |%s\n",
                fldigi ? " fldigi text | fldigi figures |" : "");
    std::printf("|---|---:|---:|---:|---:|---:|---|%s\n", fldigi ? "---:|---:|" : "");
    double cpu = 0, audio = 0;
    for (std::size_t c = 0; c < conds.size(); ++c) {
        std::size_t chars[2] = {0, 0}, ours[2] = {0, 0}, fl[2] = {0, 0};
        std::vector<std::size_t> mm(kMinimodemSettings.size() * 2, 0);
        bool have_fl = true;
        for (const Job& j : work) {
            if (j.cond != c) continue;
            const int kd = texts[j.text].kind == "text" ? 0 : 1;
            chars[kd] += texts[j.text].want.size();
            ours[kd] += j.edits_ours;
            for (std::size_t s = 0; s < j.edits_mm.size(); ++s) mm[2 * s + kd] += j.edits_mm[s];
            fl[kd] += j.edits_fldigi;
            have_fl &= j.fldigi;
            cpu += j.cpu_s, audio += j.audio_s;
        }
        std::size_t best = 0;  // minimodem's settings that do best on the condition's files
        for (std::size_t s = 1; s < kMinimodemSettings.size(); ++s)
            if (mm[2 * s] + mm[2 * s + 1] < mm[2 * best] + mm[2 * best + 1]) best = s;
        std::printf("| %s | %+.0f | %s | %s | %s | %s | %s |", conds[c].name.c_str(), conds[c].snr_db,
                    cer_cell(ours[0], chars[0]).c_str(), cer_cell(ours[1], chars[1]).c_str(),
                    cer_cell(mm[2 * best], chars[0]).c_str(), cer_cell(mm[2 * best + 1], chars[1]).c_str(),
                    kMinimodemSettings[best].empty() ? "defaults" : kMinimodemSettings[best].c_str());
        if (fldigi) {
            if (have_fl) std::printf(" %s | %s |", cer_cell(fl[0], chars[0]).c_str(), cer_cell(fl[1], chars[1]).c_str());
            else std::printf(" – | – |");
        }
        std::printf("\n");
    }
    std::printf("\ncharacters made up in ten minutes of the band without the signal (our receiver, default squelch), "
                "per noise seed 1..%u:\n\n",
                noise_seeds);
    std::printf("| band | made up |\n|---|---|\n");
    for (std::size_t c = 0; c < conds.size(); ++c) {
        std::string row;
        for (const Idle& id : idle)
            if (id.cond == c) row += (row.empty() ? "" : " / ") + std::to_string(id.made_up);
        if (!row.empty()) std::printf("| %s, %+.0f dB | %s |\n", conds[c].name.c_str(), conds[c].snr_db, row.c_str());
    }
    if (audio > 0)
        std::printf("\ndemodulator CPU: %.2f s for %.0f s of 48000 Hz audio: %.3f s per minute\n", cpu, audio,
                    60 * cpu / audio);
    if (keep) std::fprintf(stderr, "files kept in %s\n", dir.c_str());
    else (void)!std::system(("rm -rf " + dir).c_str());
    return 0;
}
