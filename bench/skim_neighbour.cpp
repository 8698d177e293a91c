// What taking a neighbour out gains a station beside it, as the skimmer's
// lanes hear it.
// In: the seeds and the station's speed
//   (build/skim_neighbour [--seeds N] [--baud B]; 5 seeds and 45.45 Bd by
//   default)
// Out: how much of the neighbour reaches the station's near tone (its
//   matched filter at the station's speed behind the lane's channel
//   filter) with and without the rebuild taken out, and how much of the
//   neighbour is left in the whole channel, steady and fading, over the
//   seeds
// Called by: the operator (bench/skim_neighbour.cmake)
//
// A 75 Bd station (the neighbour) stands 250 Hz above the station's
// centre, +10 dB over a station at -4 dB. The neighbour's keying is decided
// by its own receiver on the filter bank's channel, its signal rebuilt
// from that (modem/keying_rebuild) and taken out.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "farend/skim_stations.h"
#include "modem/channelizer.h"
#include "modem/demodulator.h"
#include "modem/fir_design.h"
#include "modem/keying_rebuild.h"

namespace {

constexpr double kRate = 48000;
constexpr double kStation = 1200, kNeighbour = 1450;

std::vector<std::complex<float>> channel_of(const std::vector<float>& audio, int c, const modem::Channelizer& proto) {
    modem::Channelizer bank(kRate, proto.spacing_hz());
    std::vector<std::complex<float>> x(audio.size()), rows;
    for (std::size_t k = 0; k < audio.size(); ++k) x[k] = {2 * audio[k], 0};
    bank.push(x.data(), x.size(), rows);
    const int m = bank.channels();
    std::vector<std::complex<float>> y(rows.size() / m);
    for (std::size_t r = 0; r < y.size(); ++r) y[r] = rows[r * m + ((c % m) + m) % m];
    return y;
}

// The power the station's near tone filter gives of x: the lane's channel
// filter on the station, then a matched filter an element long on its
// upper tone.
double near_tone_power(const std::vector<std::complex<float>>& x, double centre_rel, double baud, double fs) {
    const std::vector<float> h = modem::kaiser_lowpass(85 + 55 + 0.25 * baud, 40, fs, 60);
    const int w = static_cast<int>(std::floor(fs / baud));
    const double tone = 85;  // the upper tone, from the station's centre
    std::vector<std::complex<float>> mixed(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        mixed[k] = x[k] * std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * centre_rel * k / fs));
    double p = 0;
    std::size_t count = 0;
    std::complex<double> acc = 0;
    std::vector<std::complex<double>> ring(w, 0);
    for (std::size_t k = h.size(); k < mixed.size(); ++k) {
        std::complex<double> f = 0;
        for (std::size_t j = 0; j < h.size(); ++j) f += static_cast<double>(h[j]) * std::complex<double>(mixed[k - j]);
        const std::complex<double> v = f * std::polar(1.0, -2 * std::numbers::pi * tone * static_cast<double>(k) / fs);
        acc += v - ring[k % w];
        ring[k % w] = v;
        p += std::norm(acc), ++count;
    }
    return p / std::max<std::size_t>(1, count);
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 5;
    double baud = 45.45;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seeds")) seeds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--baud")) baud = std::atof(argv[i + 1]);
    }
    const modem::Channelizer proto(kRate, 1000);
    const int c = proto.channel_of(kStation);
    const double fs = proto.channel_rate();
    std::printf("skim_neighbour: a 75 Bd neighbour %.0f Hz above a %.2f Bd station, +10 dB over it (the station at -4 dB), %d seeds\n",
                kNeighbour - kStation, baud, seeds);
    std::printf("  fading  seed   near tone: neighbour  taken out  gain     whole channel: left of the neighbour\n");
    for (int fading = 0; fading < 2; ++fading) {
        double sum_gain = 0, sum_left = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            std::vector<farend::BandStation> st = {
                {.callsign = "OH2XYZ", .centre_hz = kNeighbour, .baud = 75, .snr_db = 6, .fading = fading == 1, .start_s = 0.5}};
            const farend::Band with = farend::make_band(st, 30, seed);
            const farend::Band noise = farend::make_band(st, 30, seed, 1);  // the same noise, nobody keying
            std::vector<float> clean(with.audio.size());
            for (std::size_t k = 0; k < clean.size(); ++k) clean[k] = with.audio[k] - noise.audio[k];
            const auto y = channel_of(with.audio, c, proto), a = channel_of(clean, c, proto);
            // The neighbour's own receiver decides its keying, as its lane does.
            modem::RxConfig rc;
            rc.sample_rate = fs;
            rc.work_rate_hz = fs;
            rc.complex_input = true;
            const double mid = kNeighbour - proto.centre_hz(c);
            rc.mark_hz = mid + 85, rc.space_hz = mid - 85;
            rc.channel_hz = 85 + 55 + 0.25 * 75, rc.channel_edge_hz = 40;
            modem::Demodulator d(rc);
            d.set_baud(75);
            d.push_iq(y.data(), y.size());
            std::vector<modem::KeyingEdge> edges;
            for (const auto& ch : d.changes()) edges.push_back({(ch.t_us - modem::Demodulator::kLatencyUs) * fs * 1e-6, ch.level});
            const int pad = modem::rebuild_pad(fs / 75);
            const modem::RebuildSpan span{.from = pad, .to = static_cast<std::int64_t>(y.size()) - pad, .pad = pad};
            std::vector<std::complex<float>> rebuilt(static_cast<std::size_t>(span.to - span.from), {0, 0});
            const double afc = d.afc_offset_hz();
            modem::rebuild_keying(edges, fs / 75, (mid + afc + 85) / fs, (mid + afc - 85) / fs, y.data(), span, rebuilt.data());
            std::vector<std::complex<float>> before(a.begin() + pad, a.end() - pad), after = before;
            for (std::size_t k = 0; k < after.size(); ++k) after[k] -= rebuilt[k];
            const double rel = kStation - proto.centre_hz(c);
            const double p0 = near_tone_power(before, rel, baud, fs), p1 = near_tone_power(after, rel, baud, fs);
            double e0 = 0, e1 = 0;
            for (std::size_t k = 0; k < before.size(); ++k) e0 += std::norm(before[k]), e1 += std::norm(after[k]);
            const double gain = 10 * std::log10(p0 / p1), left = 10 * std::log10(e1 / e0);
            sum_gain += gain, sum_left += left;
            std::printf("  %-6s  %4d   %+8.1f dB  %+8.1f dB  %5.1f dB   %+6.1f dB\n", fading ? "yes" : "", seed,
                        10 * std::log10(p0), 10 * std::log10(p1), gain, left);
        }
        std::printf("  %-6s  mean gain at the near tone %.1f dB, the neighbour left in the channel %+.1f dB\n\n",
                    fading ? "yes" : "no", sum_gain / seeds, sum_left / seeds);
    }
    return 0;
}
