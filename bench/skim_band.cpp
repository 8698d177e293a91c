// The skimmer on a band of eight stations (farend/skim_stations through the
// HF channel model), for several seeds, or on an SDR's I/Q band.
// In: the band's shape and the seeds
//   build/skim_band [--iq [--stations N] [--band-khz K]] [--seeds N] [--first-seed K] [--seconds S]
//                   [--noise-minutes M] [--jobs J] [--texts] [--skim-alone] [--no-subtract]
// Out: per station whether it was found, whether its callsign is right,
//   the character error rate of its channel's text and of the main
//   receiver on that station alone, and how long after the end of its
//   first "DE CALL" the callsign stood in the band map; then the stations
//   made up from ten minutes of noise, and the CPU the skimmer takes for
//   the whole passband at 48 kHz (reading each channel both ways, and with
//   the stations' sense given), with how long each channel's receivers of
//   the other sense ran before the sense was taken
// Called by: the operator (bench/skim.cmake; the figures in
//   docs/measurements.md)
//
// How often the main receiver alone misses the 1.5x against itself on the
// audio half a decimation step later tells how much of that count chance
// alone makes.
//
// With --iq the band is an SDR's I/Q band instead: --stations N (20, 40,
// 80) 150 to 400 Hz apart over --band-khz K (48, 96) of complex samples,
// levels -8 to +20 dB, the same figures per station (the main receiver
// alone hears the station alone on an audio band, the same signal in other
// noise), ten minutes of the band's noise alone, and the CPU per station
// and per kHz of band.
//
// --texts prints, for each station whose channel's CER misses the target,
// what it sent, what the channel read and what the main receiver alone read.
// --skim-alone runs the skimmer on each station alone as well and prints
// its CER, which tells what the neighbours cost the skimmer from what its
// channels cost on a clean band (the audio band only). --jobs runs that
// many seeds at once; --no-subtract leaves every neighbour in the channels
// (SkimConfig::subtract), for what taking them out gains. The CPU is the
// CPU time of the thread that runs the skimmer (CLOCK_THREAD_CPUTIME_ID),
// not the wall clock: other work on the machine, and the seeds run beside
// it, leave it as it is.
#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <complex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "edit_distance.h"
#include "farend/hf_channel.h"
#include "nearend/line_decoder.h"
#include "farend/skim_stations.h"
#include "nearend/skim_text.h"
#include "modem/demodulator.h"

namespace {

constexpr double kRate = 48000;
constexpr double kMatchHz = 60;  // a channel this close to a station's centre is that station's
const std::vector<double> kLevels = {-8, -6, -4, -2, 0, 3, 6, 10};
const std::vector<double> kIqLevels = {-8, -6, -4, -2, 0, 3, 6, 10, 15, 20};

double thread_cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::string upper_letters(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\r' || c == '\n') continue;
        o += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return o;
}

// For each character of a, the index of the character of b it stands for
// in a least-edits alignment of the two (-1 where a has one more).
std::vector<long> aligned(const std::string& a, const std::string& b) {
    const std::size_t w = b.size() + 1;
    std::vector<std::uint32_t> d((a.size() + 1) * w);
    for (std::size_t j = 0; j < w; ++j) d[j] = static_cast<std::uint32_t>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        d[i * w] = static_cast<std::uint32_t>(i);
        for (std::size_t j = 1; j < w; ++j)
            d[i * w + j] = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1,
                                     d[(i - 1) * w + j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
    }
    std::vector<long> to(a.size(), -1);
    std::size_t i = a.size(), j = b.size();
    while (i > 0 && j > 0) {
        const std::uint32_t here = d[i * w + j];
        if (here == d[(i - 1) * w + j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)) {
            to[--i] = static_cast<long>(--j);
        } else if (here == d[(i - 1) * w + j] + 1) {
            --i;
        } else {
            --j;
        }
    }
    return to;
}

// The band time at which the first "DE CALL" that the channel's text holds
// intact ended as keyed (-1 if it holds none): the copy through the
// channel's own text, so that a first call garbled beyond reading there
// does not count against the callsign's latency.
double first_intact_call_end_s(const std::string& got, const farend::BandStationSent& sent, const std::string& call) {
    const std::string de = "DE " + call;
    for (std::size_t at = got.find(de); at != std::string::npos; at = got.find(de, at + 1)) {
        const std::size_t end = at + de.size();
        if ((at > 0 && got[at - 1] != ' ') || (end < got.size() && got[end] != ' ')) continue;  // inside longer words
        const std::vector<long> to = aligned(got, sent.text);
        const long j = to[end - 1];
        return j >= 0 ? sent.char_end_s[static_cast<std::size_t>(j)] : -1;
    }
    return -1;
}

// The main receiver as the program runs it, tuned to the station, its
// levels decoded as the program's decoder does (Latin, unshift on space).
// With lead, that many samples of silence come first: the same audio half a
// decimation step later, a change no receiver should care about.
std::string main_receiver(const farend::Band& band, const farend::BandStation& s, std::size_t lead = 0) {
    modem::RxConfig rc;
    rc.sample_rate = band.sample_rate;
    rc.mark_hz = s.centre_hz + 85;
    rc.space_hz = s.centre_hz - 85;
    modem::Demodulator d(rc);
    int sk = 11;
    double scale = 1;
    if (std::fabs(s.baud - 50) < 1) {
        sk = 10, d.set_skorost(10);
    } else if (s.baud > 60) {
        // No whole skorost gives 75 Bd: the levels are stretched onto 7.
        sk = 7, d.set_baud(s.baud), scale = 2000.0 * 7 * s.baud / 1e6;
    }
    std::string text;
    nearend::LineDecoder dec(nearend::LineSwitches::ita2(sk));
    dec.on_char = [&](const nearend::LineDecoder::Char& c) {
        if (c.ch >= 0) text += static_cast<char>(c.ch);
    };
    const std::vector<float> silence(lead, 0.0f);
    d.push(silence.data(), silence.size());
    d.push(band.audio.data(), band.audio.size());
    std::vector<float> tail(static_cast<std::size_t>(band.sample_rate), 0.0f);
    d.push(tail.data(), tail.size());
    for (const auto& c : d.changes()) dec.level(std::llround(c.t_us * scale), c.level);
    dec.advance(std::llround(d.settled_us() * scale));
    return text;
}

// The skimmer's best channel on a band: its text in capitals ("" if none).
std::string skim_text_of(const farend::Band& band, const farend::BandStation& s, double match_hz) {
    modem::SkimConfig sc;
    sc.sample_rate = band.sample_rate;
    nearend::SkimBand skim(sc);
    skim.push(band.audio.data(), band.audio.size());
    skim.finish();
    const nearend::SkimChannel* best = nullptr;
    const auto chans = skim.channels();
    for (const auto& c : chans)
        if (std::fabs(c.offset_hz - s.centre_hz) <= match_hz && (!best || c.letters > best->letters)) best = &c;
    return best ? upper_letters(best->text) : std::string();
}

struct Row {
    bool found = false, call_right = false;
    double cer = 1, main_cer = 1;
    double delay_s = -1;
    double map_s = -1;  // band time the callsign stood right in the band map
};

struct Options {
    int seeds = 5, first_seed = 1, jobs = 1;
    double seconds = 60, noise_minutes = 10;
    bool texts = false, skim_alone = false;
    bool iq = false;
    bool subtract = true;  // --no-subtract: the neighbours left in, for the difference they make
    int stations = 40;
    double band_khz = 48;
    double rate() const { return iq ? band_khz * 1000 : kRate; }
};

// What one seed gives the summary.
struct SeedFigures {
    std::string text;
    int strong = 0, strong_right = 0, cer_bad = 0, cer_bad_band = 0, later_bad = 0;
    int strong_all_right = 1;  // every station at -4 dB or better found with its callsign right
    double sum_skim = 0, sum_alone = 0, sum_band = 0;
    double worst_delay = 0, cpu = 0, given_cpu = 0, audio = 0;
    double other_sense_s = 0;  // seconds the other sense's receivers ran, summed over the channels
    int channels_opened = 0;
    std::vector<double> delays, intact_delays;
    int alone_calls = 0, alone_calls_within = 0;
};

modem::SkimConfig skim_config(const Options& o) {
    modem::SkimConfig sc;
    sc.sample_rate = kRate;
    if (o.iq) sc = modem::SkimConfig::iq_band(o.rate());
    sc.subtract = o.subtract;
    return sc;
}

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
}

SeedFigures run_seed(int seed, const Options& o) {
    SeedFigures f;
    const auto st = o.iq ? farend::random_iq_stations(seed, o.stations, o.rate(), kIqLevels)
                         : farend::random_stations(seed, 8, kLevels);
    farend::Band band;
    farend::IqBand iq_band;
    if (o.iq)
        iq_band = farend::make_iq_band(st, o.seconds, seed, o.rate());
    else
        band = farend::make_band(st, o.seconds, seed);
    const std::vector<farend::BandStationSent>& sent_all = o.iq ? iq_band.sent : band.sent;
    nearend::SkimBand skim(skim_config(o));
    std::vector<Row> rows(st.size());
    const std::size_t block = static_cast<std::size_t>(o.rate() / 50);  // 20 ms
    const std::size_t total = o.iq ? iq_band.iq.size() : band.audio.size();
    double cpu = 0;
    std::set<int> opened;  // the channels the skimmer opened
    for (std::size_t k = 0; k < total; k += block) {
        const std::size_t n = std::min(block, total - k);
        const double t0 = thread_cpu_s();
        if (o.iq)
            skim.push_iq(iq_band.iq.data() + k, n);
        else
            skim.push(band.audio.data() + k, n);
        cpu += thread_cpu_s() - t0;
        // The band's stations key the mark upper: how long each channel's
        // receivers of the lower sense run before the sense is taken.
        for (const auto& c : skim.skimmer().channels()) {
            opened.insert(c.id);
            const auto lower = std::count_if(c.lanes.begin(), c.lanes.end(), [](const auto& l) { return !l.mark_upper; });
            f.other_sense_s += static_cast<double>(lower) / static_cast<double>(skim.skimmer().config().bauds.size()) *
                               static_cast<double>(n) / o.rate();
        }
        for (const auto& m : skim.band_map())
            for (std::size_t i = 0; i < st.size(); ++i) {
                if (std::fabs(m.offset_hz - st[i].centre_hz) > kMatchHz) continue;
                rows[i].found = true;
                if (rows[i].map_s < 0 && m.callsign == st[i].callsign) rows[i].map_s = skim.audio_us() / 1e6;
                if (rows[i].delay_s < 0 && m.callsign == st[i].callsign && sent_all[i].first_call_end_s >= 0)
                    rows[i].delay_s = skim.audio_us() / 1e6 - sent_all[i].first_call_end_s;
            }
    }
    skim.finish();
    f.cpu = cpu, f.audio = o.seconds;
    f.channels_opened = static_cast<int>(opened.size());
    const auto chans = skim.channels();
    if (!o.iq) {
        // What reading each channel both ways costs: the same band with the
        // stations' sense given.
        modem::SkimConfig gc = skim_config(o);
        gc.mark = modem::MarkSense::upper;
        nearend::SkimBand given(gc);
        for (std::size_t k = 0; k < total; k += block) {
            const double t0 = thread_cpu_s();
            given.push(band.audio.data() + k, std::min(block, total - k));
            f.given_cpu += thread_cpu_s() - t0;
        }
        appendf(f.text,
                "seed %d (skimmer CPU %.1f %% of one core, %.1f %% with the stations' sense given; the other sense's"
                " receivers ran %.1f s a channel, %d channels)\n",
                seed, 100 * cpu / o.seconds, 100 * f.given_cpu / o.seconds,
                f.channels_opened > 0 ? f.other_sense_s / f.channels_opened : 0, f.channels_opened);
    } else {
        appendf(f.text, "seed %d (skimmer CPU %.1f %% of one core)\n", seed, 100 * cpu / o.seconds);
    }
    appendf(f.text, "  station    centre   baud  SNR  fading  CQ  found  callsign  CER skim  CER main alone  in band  call after  after intact  after alone's  speed found\n");
    for (std::size_t i = 0; i < st.size(); ++i) {
        const farend::BandStation& s = st[i];
        Row& r = rows[i];
        const nearend::SkimChannel* best = nullptr;
        for (const auto& c : chans)
            if (std::fabs(c.offset_hz - s.centre_hz) <= kMatchHz && (!best || c.letters > best->letters)) best = &c;
        const std::string& sent = sent_all[i].text;
        double intact_delay = -99;  // none: no intact copy, or the callsign never right
        if (best) {
            r.call_right = best->callsign == s.callsign;
            const std::string got = upper_letters(best->text);
            r.cer = double(bench::edit_distance(got, sent)) / sent.size();
            const double intact = first_intact_call_end_s(got, sent_all[i], s.callsign);
            if (intact >= 0 && r.map_s >= 0) intact_delay = r.map_s - intact;
        }
        // The station alone: on the audio band, or (an I/Q station) on an
        // audio band of its own, centred at farend::kIqAloneHz.
        farend::BandStation heard = s;
        if (o.iq) heard.centre_hz = farend::kIqAloneHz;
        const farend::Band by_itself = o.iq ? farend::iq_station_alone(st, o.seconds, seed, int(i))
                                            : farend::make_band(st, o.seconds, seed, int(i));
        const std::string alone = upper_letters(main_receiver(by_itself, heard));
        r.main_cer = double(bench::edit_distance(alone, sent)) / sent.size();
        // What chance alone makes of the 1.5x: the main receiver against itself, half a decimation step later.
        const double later = double(bench::edit_distance(upper_letters(main_receiver(by_itself, heard, 6)), sent)) / sent.size();
        // From the first "DE CALL" the main receiver alone copies intact: what the best one receiver
        // on the station could have shown.
        const double alone_intact = first_intact_call_end_s(alone, sent_all[i], s.callsign);
        char after_alone[32] = "-";
        if (alone_intact >= 0 && r.map_s >= 0) std::snprintf(after_alone, sizeof after_alone, "%+.2f s", r.map_s - alone_intact);
        if (s.snr_db >= -4 && alone_intact >= 0) {
            ++f.alone_calls;
            if (r.map_s >= 0 && r.map_s - alone_intact <= 2) ++f.alone_calls_within;
        }
        // The main receiver tuned to it on the whole band: what the neighbours cost any receiver (the audio band).
        const double in_band = o.iq ? -1 : double(bench::edit_distance(upper_letters(main_receiver(band, s)), sent)) / sent.size();
        char solo[32] = "";
        if (o.skim_alone && !o.iq) {
            const std::string t = skim_text_of(farend::make_band(st, o.seconds, seed, int(i)), s, kMatchHz);
            std::snprintf(solo, sizeof solo, "  skim alone %.2f %%", 100.0 * bench::edit_distance(t, sent) / sent.size());
        }
        char delay[32] = "-";
        if (r.delay_s >= 0) std::snprintf(delay, sizeof delay, "%.2f s", r.delay_s);
        // Negative: the callsign stood in the map before its first intact copy (from a garbled one's repeat).
        char intact[32] = "-";
        if (intact_delay > -90) std::snprintf(intact, sizeof intact, "%+.2f s", intact_delay);
        char in_band_text[16] = "     -  ";
        if (in_band >= 0) std::snprintf(in_band_text, sizeof in_band_text, "%6.2f %%", 100 * in_band);
        appendf(f.text, "  %-9s %5.0f Hz %5.2f %+4.0f  %-6s  %-2s  %-5s  %-8s  %6.2f %%  %8.2f %%  %s  %-10s  %-12s  %-13s  %.2f%s\n",
                s.callsign.c_str(), s.centre_hz, s.baud, s.snr_db, s.fading ? "yes" : "", s.cq ? "CQ" : "",
                r.found ? "yes" : "NO", r.call_right ? "right" : (best && !best->callsign.empty() ? best->callsign.c_str() : "none"),
                100 * r.cer, 100 * r.main_cer, in_band_text, delay, intact, after_alone, best ? best->baud : 0.0, solo);
        if (o.texts && best && (r.cer > 1.5 * r.main_cer + 0.005 || r.delay_s > 2))
            appendf(f.text, "    sent:  %s\n    skim:  %s\n    alone: %s\n", sent.c_str(), upper_letters(best->text).c_str(),
                    alone.c_str());
        if (s.snr_db >= -4) {
            ++f.strong;
            f.strong_right += r.found && r.call_right;
            if (!(r.found && r.call_right)) f.strong_all_right = 0;
            if (r.delay_s >= 0) f.worst_delay = std::max(f.worst_delay, r.delay_s), f.delays.push_back(r.delay_s);
            if (intact_delay > -90) f.intact_delays.push_back(intact_delay);
            if (r.cer > 1.5 * r.main_cer + 0.005) ++f.cer_bad;
            if (later > 1.5 * r.main_cer + 0.005) ++f.later_bad;
            f.sum_skim += r.cer, f.sum_alone += r.main_cer;
            if (in_band >= 0) {
                f.sum_band += in_band;
                if (r.cer > 1.5 * in_band + 0.005) ++f.cer_bad_band;
            }
        }
    }
    f.text += "\n";
    return f;
}

// The band's noise alone: the stations made up in it and the CPU it took.
void noise_run(const Options& o, int& made_up, double& cpu) {
    nearend::SkimBand skim(skim_config(o));
    farend::ChannelRandom noise(12345);
    // Each I/Q block's stream from a seed of its own drawn from one stream:
    // seeds one apart start streams one draw apart (the generator steps by
    // the seed's multiplier), and the band would be its first 0.2 s slid on
    // by a sample every 0.2 s, not ten minutes of noise.
    farend::ChannelRandom block_seeds(54321);
    const double rate = o.rate();
    const std::size_t n = static_cast<std::size_t>(rate / 10);
    std::vector<float> block(n);
    std::vector<std::complex<float>> iq_block;
    std::set<int> listed;
    const long blocks = std::lround(o.noise_minutes * 60 * 10);
    cpu = 0;
    for (long b = 0; b < blocks; ++b) {
        double t0;
        if (o.iq) {
            farend::iq_noise(block_seeds.bits(), rate, iq_block, n);
            t0 = thread_cpu_s();
            skim.push_iq(iq_block.data(), n);
        } else {
            const double sigma = std::sqrt(0.01 * (rate / 2) / 3000);
            for (float& x : block) x = static_cast<float>(sigma * noise.gauss());
            t0 = thread_cpu_s();
            skim.push(block.data(), n);
        }
        cpu += thread_cpu_s() - t0;
        for (const auto& m : skim.band_map()) listed.insert(m.channel);
    }
    made_up = static_cast<int>(listed.size());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--texts")) {
            o.texts = true, --i;
            continue;
        }
        if (!std::strcmp(argv[i], "--skim-alone")) {
            o.skim_alone = true, --i;
            continue;
        }
        if (!std::strcmp(argv[i], "--iq")) {
            o.iq = true, --i;
            continue;
        }
        if (!std::strcmp(argv[i], "--no-subtract")) {
            o.subtract = false, --i;
            continue;
        }
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--seeds")) o.seeds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--first-seed")) o.first_seed = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) o.seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--noise-minutes")) o.noise_minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--jobs")) o.jobs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--stations")) o.stations = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--band-khz")) o.band_khz = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: skim_band [--iq [--stations N] [--band-khz K]] [--seeds N] [--first-seed K] [--seconds S] [--noise-minutes M] [--jobs J] [--texts] [--skim-alone] [--no-subtract]\n");
            return 2;
        }
    }
    if (o.iq)
        std::printf("skim_band: I/Q band of %.0f kHz, %d stations 150-400 Hz apart, %.0f s each seed, levels %s dB SNR in 3 kHz, seeds %d..%d\n\n",
                    o.band_khz, o.stations, o.seconds, "-8 -6 -4 -2 0 +3 +6 +10 +15 +20", o.first_seed, o.first_seed + o.seeds - 1);
    else
        std::printf("skim_band: 8 stations, %.0f s each seed, levels %s dB SNR in 3 kHz, seeds %d..%d\n\n", o.seconds,
                    "-8 -6 -4 -2 0 +3 +6 +10", o.first_seed, o.first_seed + o.seeds - 1);
    std::fflush(stdout);
    // The seeds, --jobs at a time, printed in their order.
    std::vector<SeedFigures> figs(static_cast<std::size_t>(std::max(0, o.seeds)));
    std::vector<bool> done(figs.size(), false);
    std::mutex lock;
    std::size_t next = 0, printed = 0;
    auto worker = [&] {
        for (;;) {
            std::size_t k;
            {
                std::lock_guard<std::mutex> g(lock);
                if (next >= figs.size()) return;
                k = next++;
            }
            SeedFigures f = run_seed(o.first_seed + static_cast<int>(k), o);
            std::lock_guard<std::mutex> g(lock);
            figs[k] = std::move(f);
            done[k] = true;
            while (printed < figs.size() && done[printed]) std::fputs(figs[printed++].text.c_str(), stdout), std::fflush(stdout);
        }
    };
    // The noise runs beside the seeds, in a thread of its own.
    int made_up = 0;
    double noise_cpu = 0;
    std::vector<std::thread> pool;
    if (o.noise_minutes > 0) pool.emplace_back([&] { noise_run(o, made_up, noise_cpu); });
    for (int j = 0; j < o.jobs; ++j) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    SeedFigures all;
    int seeds_all_right = 0;
    for (const SeedFigures& f : figs) {
        all.strong += f.strong, all.strong_right += f.strong_right, all.cer_bad += f.cer_bad;
        all.cer_bad_band += f.cer_bad_band, all.later_bad += f.later_bad;
        all.sum_skim += f.sum_skim, all.sum_alone += f.sum_alone, all.sum_band += f.sum_band;
        all.worst_delay = std::max(all.worst_delay, f.worst_delay), all.cpu += f.cpu, all.given_cpu += f.given_cpu, all.audio += f.audio;
        all.other_sense_s += f.other_sense_s, all.channels_opened += f.channels_opened;
        all.delays.insert(all.delays.end(), f.delays.begin(), f.delays.end());
        all.intact_delays.insert(all.intact_delays.end(), f.intact_delays.begin(), f.intact_delays.end());
        all.alone_calls += f.alone_calls, all.alone_calls_within += f.alone_calls_within;
        seeds_all_right += f.strong_all_right;
    }
    const int strong = all.strong;
    std::printf("summary over seeds %d..%d:\n", o.first_seed, o.first_seed + o.seeds - 1);
    std::printf("  stations at -4 dB or better found with the callsign right: %d of %d (%.1f %%; target 95 %%)\n",
                all.strong_right, strong, strong ? 100.0 * all.strong_right / strong : 0.0);
    std::printf("  seeds in which every one of them was: %d of %d\n", seeds_all_right, o.seeds);
    std::printf("  of them with a CER above 1.5x the main receiver's alone (+0.5 point): %d (%.1f %% within; target 99 %%)\n",
                all.cer_bad, strong ? 100.0 * (strong - all.cer_bad) / strong : 0.0);
    if (!o.iq)
        std::printf("  of them above 1.5x the main receiver's tuned to it on the same band (+0.5 point): %d\n", all.cer_bad_band);
    std::printf("  the main receiver alone on the audio half a decimation step later, above 1.5x itself (+0.5 point),"
                " what chance alone makes of the count: %d\n",
                all.later_bad);
    if (strong && !o.iq)
        std::printf("  their mean CER: skimmer %.2f %%, main receiver alone %.2f %%, main receiver on the same band %.2f %%\n",
                    100 * all.sum_skim / strong, 100 * all.sum_alone / strong, 100 * all.sum_band / strong);
    else if (strong)
        std::printf("  their mean CER: skimmer %.2f %%, main receiver alone %.2f %%\n", 100 * all.sum_skim / strong,
                    100 * all.sum_alone / strong);
    std::vector<double>& delays = all.delays;
    std::sort(delays.begin(), delays.end());
    const auto within = std::count_if(delays.begin(), delays.end(), [](double d) { return d <= 2; });
    std::printf("  time from the end of the first DE CALL to the callsign in the band map: within 2 s for %ld of %d,"
                " median %.2f s, longest %.2f s (a first call garbled waits for the next)\n",
                static_cast<long>(within), strong, delays.empty() ? 0.0 : delays[delays.size() / 2], all.worst_delay);
    std::vector<double>& intact_delays = all.intact_delays;
    std::sort(intact_delays.begin(), intact_delays.end());
    const auto intact_within = std::count_if(intact_delays.begin(), intact_delays.end(), [](double d) { return d <= 2; });
    std::printf("  the same from the end of the first DE CALL the channel's own text holds intact (a second figure):"
                " within 2 s for %ld of the %zu with such a copy, median %.2f s, longest %.2f s\n",
                static_cast<long>(intact_within), intact_delays.size(),
                intact_delays.empty() ? 0.0 : intact_delays[intact_delays.size() / 2],
                intact_delays.empty() ? 0.0 : intact_delays.back());
    std::printf("  the same from the end of the first DE CALL the main receiver alone copies intact: within 2 s for %d of"
                " the %d it copies one of\n",
                all.alone_calls_within, all.alone_calls);
    std::printf("  stations made up in %.0f minutes of noise: %d (target 0)\n", o.noise_minutes, made_up);
    const modem::SkimConfig sc = skim_config(o);
    const double khz = (sc.high_hz - sc.low_hz) / 1000;  // the band the skimmer looks at
    const double band_ratio = all.audio > 0 ? all.cpu / all.audio : 0;
    const double noise_ratio = o.noise_minutes > 0 ? noise_cpu / (o.noise_minutes * 60) : 0;
    if (o.iq)
        std::printf("  skimmer CPU (thread CPU time over the audio's time), the whole %.0f kHz I/Q band: %.3f of one core"
                    " with %d stations (target %s)",
                    o.band_khz, band_ratio, o.stations, o.stations > 40 ? "2" : "1");
    else
        std::printf("  skimmer CPU (thread CPU time over the audio's time), whole passband at 48 kHz: %.1f %% of one core on the band"
                    " (%.1f %% with the stations' sense given; target 25 %%; the other sense's receivers ran %.1f s a"
                    " channel, %d channels)",
                    100 * band_ratio, all.audio > 0 ? 100 * all.given_cpu / all.audio : 0,
                    all.channels_opened > 0 ? all.other_sense_s / all.channels_opened : 0, all.channels_opened);
    if (o.noise_minutes > 0) {
        std::printf(", %.3f on its noise alone\n", noise_ratio);
        const int n = o.iq ? o.stations : 8;
        std::printf("  CPU per station: %.4f of a core; per kHz of empty band (of the %.1f kHz looked at): %.5f of a core\n",
                    (band_ratio - noise_ratio) / n, khz, noise_ratio / khz);
    } else {
        std::printf("\n");
    }
    return 0;
}
