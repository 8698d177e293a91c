// A band of far RTTY stations for the skimmer's benchmarks and tests: the
// passband's audio, or an SDR's complex I/Q band of tens of kilohertz.
// In: the stations' callsigns, centres, speeds, levels and fading, the
//   seconds and the seed
// Out: the band's samples and what each station keyed, with the time each
//   character ended; each station keyed from its overs and passed through
//   its own HF channel (farend/hf_channel), white noise over all
// Called by: bench/skim_band, bench/skim_neighbour, bench/tuning_display,
//   bench/spot_clients, bench/sdr_line (some through
//   bench/eight_stations.h) and the skimmer's, band map's and SDR line's
//   tests
#pragma once
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace farend {

struct BandStation {
    std::string callsign{};
    double centre_hz = 1500;  // middle of the tones; the mark is the upper one (but see mark_lower)
    double baud = 45.45;
    double snr_db = 10;       // its power over the noise in 3000 Hz
    bool cq = true;           // calls CQ; otherwise works `partner`
    std::string partner{};
    bool fading = false;      // the moderate two-path channel
    double start_s = 1;       // when it first keys
    std::vector<std::string> overs{};  // CP866 texts it keys in turn (none: a CQ or a contact's overs)
    bool mark_lower = false;  // its mark the lower tone: the band heard on lower sideband
};

struct BandStationSent {
    std::string text;                 // every character keyed, in order (overs joined by a space)
    std::vector<double> char_end_s;   // band time each character's stop element ended
    double first_call_end_s = -1;     // the end of the first "DE CALL"
};

struct Band {
    double sample_rate = 48000;
    std::vector<float> audio;
    std::vector<BandStationSent> sent;  // one per station
    double noise_power = 0;             // in 3000 Hz
};

// Random stations for a seed: n callsigns, centres 250 to 400 Hz apart
// from 400 Hz up, the speeds and levels drawn from the lists given, some
// calling CQ and the rest in contacts, fading on about one in three.
std::vector<BandStation> random_stations(std::uint64_t seed, int n, const std::vector<double>& levels_db);

// The band for seconds of audio: each station keys its overs (a CQ or a
// contact's over, then a few seconds of listening) until the end.
// With alone >= 0 only that station is on the band, in the same noise.
Band make_band(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, int alone = -1,
               double rate = 48000);

// An I/Q band: complex samples around its 0 Hz, a station's centre_hz its
// offset from there (below it negative), its SNR against the noise in
// 3000 Hz as on the audio band (the station alone on an audio band made
// with kIqAloneHz for its centre is the same signal: its keying, fading and
// level, in other noise).
struct IqBand {
    double sample_rate = 48000;
    std::vector<std::complex<float>> iq;
    std::vector<BandStationSent> sent;
    double noise_power = 0;  // in 3000 Hz
};
inline constexpr double kIqAloneHz = 1500;

// n stations with gaps of 150 to 400 Hz between their centres, in one run
// placed at random within the band of that rate (clear of its edges), the
// speeds and levels from the lists, about half calling CQ, fading on
// about one in three, every callsign its own.
std::vector<BandStation> random_iq_stations(std::uint64_t seed, int n, double rate, const std::vector<double>& levels_db);
IqBand make_iq_band(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, double rate);
// The same station alone on an audio band, centred at kIqAloneHz.
Band iq_station_alone(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, int alone);
// White complex noise of the bands' level (0.01 in 3000 Hz, as I and Q
// together), n samples at that rate, from its own seeded stream.
void iq_noise(std::uint64_t seed, double rate, std::vector<std::complex<float>>& out, std::size_t n);

}  // namespace farend
