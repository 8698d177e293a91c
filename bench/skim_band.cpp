// The skimmer on a band of eight stations (farend/skim_stations through the
// HF channel model), for several seeds: per station whether it was found,
// whether its callsign is right, the character error rate of its channel's
// text and of the main receiver on that station alone, and how long after
// the end of its first "DE CALL" the callsign stood in the band map; then
// the stations made up from ten minutes of noise, and the CPU the skimmer
// takes for the whole passband at 48 kHz. How often the main receiver
// alone misses the 1.5x against itself on the audio half a decimation step
// later tells how much of that count chance alone makes.
//
//   build/skim_band [--seeds N] [--first-seed K] [--seconds S] [--noise-minutes M] [--texts] [--skim-alone]
//
// --texts prints, for each station whose channel's CER misses the target,
// what it sent, what the channel read and what the main receiver alone read.
// --skim-alone runs the skimmer on each station alone as well and prints
// its CER, which tells what the neighbours cost the skimmer from what its
// channels cost on a clean band.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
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

}  // namespace

int main(int argc, char** argv) {
    int seeds = 5, first_seed = 1;
    double seconds = 60, noise_minutes = 10;
    bool texts = false, skim_alone = false;
    for (int i = 1; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--texts")) {
            texts = true, --i;
            continue;
        }
        if (!std::strcmp(argv[i], "--skim-alone")) {
            skim_alone = true, --i;
            continue;
        }
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--seeds")) seeds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--first-seed")) first_seed = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--noise-minutes")) noise_minutes = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: skim_band [--seeds N] [--first-seed K] [--seconds S] [--noise-minutes M] [--texts] [--skim-alone]\n");
            return 2;
        }
    }
    std::printf("skim_band: 8 stations, %.0f s each seed, levels %s dB SNR in 3 kHz, seeds %d..%d\n\n", seconds,
                "-8 -6 -4 -2 0 +3 +6 +10", first_seed, first_seed + seeds - 1);
    int strong = 0, strong_right = 0, cer_bad = 0, cer_bad_band = 0, later_bad = 0;
    double sum_skim = 0, sum_alone = 0, sum_band = 0;  // CER summed over the stations at -4 dB or better
    double worst_delay = 0, cpu_total = 0, audio_total = 0;
    std::vector<double> delays;  // of the stations at -4 dB or better
    std::vector<double> intact_delays;  // the same from their first DE CALL the channel's text holds intact
    int alone_calls = 0, alone_calls_within = 0;  // the same from the first the main receiver alone holds intact
    for (int seed = first_seed; seed < first_seed + seeds; ++seed) {
        const auto st = farend::random_stations(seed, 8, kLevels);
        const farend::Band band = farend::make_band(st, seconds, seed);
        modem::SkimConfig sc;
        sc.sample_rate = kRate;
        nearend::SkimBand skim(sc);
        std::vector<Row> rows(st.size());
        const std::size_t block = 960;  // 20 ms
        double cpu = 0;
        for (std::size_t k = 0; k < band.audio.size(); k += block) {
            const double t0 = thread_cpu_s();
            skim.push(band.audio.data() + k, std::min(block, band.audio.size() - k));
            cpu += thread_cpu_s() - t0;
            for (const auto& m : skim.band_map())
                for (std::size_t i = 0; i < st.size(); ++i) {
                    if (std::fabs(m.offset_hz - st[i].centre_hz) > kMatchHz) continue;
                    rows[i].found = true;
                    if (rows[i].map_s < 0 && m.callsign == st[i].callsign) rows[i].map_s = skim.audio_us() / 1e6;
                    if (rows[i].delay_s < 0 && m.callsign == st[i].callsign && band.sent[i].first_call_end_s >= 0)
                        rows[i].delay_s = skim.audio_us() / 1e6 - band.sent[i].first_call_end_s;
                }
        }
        skim.finish();
        cpu_total += cpu, audio_total += seconds;
        const auto chans = skim.channels();
        std::printf("seed %d (skimmer CPU %.1f %% of one core)\n", seed, 100 * cpu / seconds);
        std::printf("  station    centre   baud  SNR  fading  CQ  found  callsign  CER skim  CER main alone  in band  call after  after intact  after alone's  speed found\n");
        for (std::size_t i = 0; i < st.size(); ++i) {
            const farend::BandStation& s = st[i];
            Row& r = rows[i];
            const nearend::SkimChannel* best = nullptr;
            for (const auto& c : chans)
                if (std::fabs(c.offset_hz - s.centre_hz) <= kMatchHz && (!best || c.letters > best->letters)) best = &c;
            const std::string& sent = band.sent[i].text;
            double intact_delay = -99;  // none: no intact copy, or the callsign never right
            if (best) {
                r.call_right = best->callsign == s.callsign;
                const std::string got = upper_letters(best->text);
                r.cer = double(bench::edit_distance(got, sent)) / sent.size();
                const double intact = first_intact_call_end_s(got, band.sent[i], s.callsign);
                if (intact >= 0 && r.map_s >= 0) intact_delay = r.map_s - intact;
            }
            const farend::Band by_itself = farend::make_band(st, seconds, seed, int(i));
            const std::string alone = upper_letters(main_receiver(by_itself, s));
            r.main_cer = double(bench::edit_distance(alone, sent)) / sent.size();
            // What chance alone makes of the 1.5x: the main receiver against itself, half a decimation step later.
            const double later = double(bench::edit_distance(upper_letters(main_receiver(by_itself, s, 6)), sent)) / sent.size();
            // From the first "DE CALL" the main receiver alone copies intact: what the best one receiver
            // on the station could have shown.
            const double alone_intact = first_intact_call_end_s(alone, band.sent[i], s.callsign);
            char after_alone[32] = "-";
            if (alone_intact >= 0 && r.map_s >= 0) std::snprintf(after_alone, sizeof after_alone, "%+.2f s", r.map_s - alone_intact);
            if (s.snr_db >= -4 && alone_intact >= 0) {
                ++alone_calls;
                if (r.map_s >= 0 && r.map_s - alone_intact <= 2) ++alone_calls_within;
            }
            // The main receiver tuned to it on the whole band: what the neighbours cost any receiver.
            const double in_band = double(bench::edit_distance(upper_letters(main_receiver(band, s)), sent)) / sent.size();
            char solo[32] = "";
            if (skim_alone) {
                const std::string t = skim_text_of(farend::make_band(st, seconds, seed, int(i)), s, kMatchHz);
                std::snprintf(solo, sizeof solo, "  skim alone %.2f %%", 100.0 * bench::edit_distance(t, sent) / sent.size());
            }
            char delay[32] = "-";
            if (r.delay_s >= 0) std::snprintf(delay, sizeof delay, "%.2f s", r.delay_s);
            // Negative: the callsign stood in the map before its first intact copy (from a garbled one's repeat).
            char intact[32] = "-";
            if (intact_delay > -90) std::snprintf(intact, sizeof intact, "%+.2f s", intact_delay);
            std::printf("  %-9s %5.0f Hz %5.2f %+4.0f  %-6s  %-2s  %-5s  %-8s  %6.2f %%  %8.2f %%  %6.2f %%  %-10s  %-12s  %-13s  %.2f%s\n", s.callsign.c_str(),
                        s.centre_hz, s.baud, s.snr_db, s.fading ? "yes" : "", s.cq ? "CQ" : "", r.found ? "yes" : "NO",
                        r.call_right ? "right" : (best && !best->callsign.empty() ? best->callsign.c_str() : "none"),
                        100 * r.cer, 100 * r.main_cer, 100 * in_band, delay, intact, after_alone, best ? best->baud : 0.0, solo);
            if (texts && best && (r.cer > 1.5 * r.main_cer + 0.005 || r.delay_s > 2))
                std::printf("    sent:  %s\n    skim:  %s\n    alone: %s\n", sent.c_str(), upper_letters(best->text).c_str(),
                            alone.c_str());
            if (s.snr_db >= -4) {
                ++strong;
                strong_right += r.found && r.call_right;
                if (r.delay_s >= 0) worst_delay = std::max(worst_delay, r.delay_s), delays.push_back(r.delay_s);
                if (intact_delay > -90) intact_delays.push_back(intact_delay);
                if (r.cer > 1.5 * r.main_cer + 0.005) ++cer_bad;
                if (later > 1.5 * r.main_cer + 0.005) ++later_bad;
                sum_skim += r.cer, sum_alone += r.main_cer, sum_band += in_band;
                if (r.cer > 1.5 * in_band + 0.005) ++cer_bad_band;
            }
        }
        std::printf("\n");
    }
    // Ten minutes of the band's noise alone.
    int made_up = 0;
    double noise_cpu = 0;
    {
        modem::SkimConfig sc;
        sc.sample_rate = kRate;
        nearend::SkimBand skim(sc);
        farend::ChannelRandom noise(12345);
        const double sigma = std::sqrt(0.01 * (kRate / 2) / 3000);
        std::vector<float> block(4800);
        std::set<int> listed;
        const long blocks = std::lround(noise_minutes * 60 * kRate / block.size());
        for (long b = 0; b < blocks; ++b) {
            for (float& x : block) x = static_cast<float>(sigma * noise.gauss());
            const double t0 = thread_cpu_s();
            skim.push(block.data(), block.size());
            noise_cpu += thread_cpu_s() - t0;
            for (const auto& m : skim.band_map()) listed.insert(m.channel);
        }
        made_up = static_cast<int>(listed.size());
    }
    std::printf("summary over seeds %d..%d:\n", first_seed, first_seed + seeds - 1);
    std::printf("  stations at -4 dB or better found with the callsign right: %d of %d (%.0f %%; target 95 %%)\n",
                strong_right, strong, strong ? 100.0 * strong_right / strong : 0.0);
    std::printf("  of them with a CER above 1.5x the main receiver's alone (+0.5 point): %d\n", cer_bad);
    std::printf("  of them above 1.5x the main receiver's tuned to it on the same band (+0.5 point): %d\n", cer_bad_band);
    std::printf("  the main receiver alone on the audio half a decimation step later, above 1.5x itself (+0.5 point),"
                " what chance alone makes of the count: %d\n",
                later_bad);
    if (strong)
        std::printf("  their mean CER: skimmer %.2f %%, main receiver alone %.2f %%, main receiver on the same band %.2f %%\n",
                    100 * sum_skim / strong, 100 * sum_alone / strong, 100 * sum_band / strong);
    std::sort(delays.begin(), delays.end());
    const auto within = std::count_if(delays.begin(), delays.end(), [](double d) { return d <= 2; });
    std::printf("  time from the end of the first DE CALL to the callsign in the band map: within 2 s for %ld of %d,"
                " median %.2f s, longest %.2f s (a first call garbled waits for the next)\n",
                static_cast<long>(within), strong, delays.empty() ? 0.0 : delays[delays.size() / 2], worst_delay);
    std::sort(intact_delays.begin(), intact_delays.end());
    const auto intact_within = std::count_if(intact_delays.begin(), intact_delays.end(), [](double d) { return d <= 2; });
    std::printf("  the same from the end of the first DE CALL the channel's own text holds intact (a second figure):"
                " within 2 s for %ld of the %zu with such a copy, median %.2f s, longest %.2f s\n",
                static_cast<long>(intact_within), intact_delays.size(),
                intact_delays.empty() ? 0.0 : intact_delays[intact_delays.size() / 2],
                intact_delays.empty() ? 0.0 : intact_delays.back());
    std::printf("  the same from the end of the first DE CALL the main receiver alone copies intact: within 2 s for %d of"
                " the %d it copies one of\n",
                alone_calls_within, alone_calls);
    std::printf("  stations made up in %.0f minutes of noise: %d (target 0)\n", noise_minutes, made_up);
    std::printf("  skimmer CPU, whole passband at 48 kHz: %.1f %% of one core on the band", 100 * cpu_total / audio_total);
    if (noise_minutes > 0) std::printf(", %.1f %% on noise", 100 * noise_cpu / (noise_minutes * 60));
    std::printf(" (target 25 %%)\n");
    return 0;
}
