// A band of far RTTY stations (skim_stations.h): random stations for a
// seed, the stations' overs keyed through the modulator at their own
// speeds, each through its own HF channel, summed, with white noise.
// In: the stations, the seconds, the seed, the rate
// Out: the audio or I/Q band and what each station sent
// Called by: the skimmer's benchmarks and tests (skim_stations.h has the
//   list)
#include "farend/skim_stations.h"

#include <algorithm>
#include <cmath>

#include "codec/code_tables.h"
#include "farend/hf_channel.h"
#include "modem/fft.h"
#include "modem/modulator.h"

namespace farend {

namespace {

constexpr double kBauds[3] = {45.45, 50, 75};
constexpr double kAmplitude = 0.5;  // the modulator's peak: power 0.125 while keyed
constexpr double kListenS = 3.0;    // between two overs the station listens

std::string random_call(ChannelRandom& r) {
    static const char* const kPrefixes[] = {"K", "W", "N", "G", "F", "DL", "OH", "SM", "UA", "JA", "VE", "EA", "I", "PA", "OK", "SP"};
    std::string c = kPrefixes[r.bits() % (sizeof kPrefixes / sizeof *kPrefixes)];
    c += static_cast<char>('0' + r.bits() % 10);
    const int n = 2 + static_cast<int>(r.bits() % 2);
    for (int k = 0; k < n; ++k) c += static_cast<char>('A' + r.bits() % 26);
    return c;
}

// The overs a station keys in turn.
std::vector<std::string> overs(const BandStation& s) {
    if (!s.overs.empty()) return s.overs;
    const std::string& me = s.callsign;
    if (s.cq)
        return {"CQ CQ CQ DE " + me + " " + me + " " + me + " PSE K ", "CQ TEST DE " + me + " " + me + " CQ K "};
    const std::string& you = s.partner;
    return {you + " DE " + me + " GM OM TNX FER CALL UR RST 599 599 NAME IS OLEG QTH MOSCOW HW? " + you + " DE " + me + " K ",
            you + " DE " + me + " R R FB OM WX HERE SUNNY TEMP 12C RIG 100W ANT DIPOLE 73 " + you + " DE " + me + " SK "};
}

}  // namespace

std::vector<BandStation> random_stations(std::uint64_t seed, int n, const std::vector<double>& levels_db) {
    ChannelRandom r(seed * 7919 + 17);
    std::vector<BandStation> st(n);
    // Centres from 400 Hz, gaps of 250 to 400 Hz shrunk to fit below 2600 Hz.
    std::vector<double> u(n > 0 ? n - 1 : 0);
    double su = 0;
    for (double& x : u) su += (x = r.uniform());
    const double room = 2600 - 400 - 250.0 * u.size();
    const double stretch = su > 0 ? std::min(150.0, room / su) : 0;
    double c = 400 + r.uniform() * std::max(0.0, room - stretch * su);
    std::vector<double> lv = levels_db;
    for (std::size_t k = lv.size(); k > 1; --k) std::swap(lv[k - 1], lv[r.bits() % k]);
    for (int k = 0; k < n; ++k) {
        BandStation& s = st[k];
        s.callsign = random_call(r);
        s.centre_hz = c;
        if (k + 1 < n) c += 250 + stretch * u[k];
        s.baud = kBauds[r.bits() % 3];
        s.snr_db = lv.empty() ? 10 : lv[k % lv.size()];
        s.cq = r.uniform() < 0.5;
        s.partner = random_call(r);
        s.fading = r.uniform() < 0.34;
        s.start_s = 0.5 + 4 * r.uniform();
    }
    return st;
}

namespace {

// One station's audio, keyed, through its channel and scaled to its
// level over the bands' noise, centred at centre_hz; its text into sent.
std::vector<float> station_audio(const BandStation& s, double centre_hz, double seconds, std::uint64_t seed,
                                 std::size_t index, double rate, BandStationSent& sent, double noise_power) {
    const std::size_t total = static_cast<std::size_t>(seconds * rate);
    const double m_hz = centre_hz + (s.mark_lower ? -85 : 85);
    modem::Modulator m(modem::TxConfig{rate, m_hz, 2 * centre_hz - m_hz, kAmplitude});
    int shift = -1;  // none sent yet
    const double el = 1e6 / s.baud;
    double t = s.start_s * 1e6;
    const auto& ov = overs(s);
    const std::string de = "DE " + s.callsign + " ";
    for (int o = 0; t < seconds * 1e6; ++o) {
        const std::string& text = ov[o % ov.size()];
        m.mcr(static_cast<std::int64_t>(t), 2);
        t += 300000;  // the carrier before the first character
        for (std::size_t k = 0; k < text.size(); ++k) {
            // An ITA2 station: the space without a shift code, and after
            // a space under figures the next character's shift code
            // whatever it is, so that a receiver that unshifts on space
            // and one that does not print the same.
            std::vector<int> codes;
            const vk::ByteClass bc = vk::byte_class(static_cast<unsigned char>(text[k]));
            if (text[k] == ' ') {
                codes.push_back(vk::kCodeSpace);
                if (shift == vk::kShiftCif) shift = -1;
            } else {
                if (bc.kind == vk::ByteClass::shifted && bc.shift != shift) codes.push_back(shift = bc.shift);
                codes.push_back(bc.code);
            }
            for (int code : codes) {
                m.mcr(static_cast<std::int64_t>(t), 3);
                for (int bit = 4; bit >= 0; --bit) {
                    t += el;
                    m.mcr(static_cast<std::int64_t>(t), (code >> bit & 1) ? 2 : 3);
                }
                t += el;
                m.mcr(static_cast<std::int64_t>(t), 2);
                t += 1.5 * el;
            }
            if (t > seconds * 1e6) break;
            sent.text += text[k];
            sent.char_end_s.push_back(t / 1e6);
            // The end of the first "DE CALL": its last letter keyed.
            if (sent.first_call_end_s < 0 && sent.text.size() >= de.size() &&
                sent.text.compare(sent.text.size() - de.size(), de.size(), de) == 0)
                sent.first_call_end_s = sent.char_end_s[sent.char_end_s.size() - 2];
        }
        t += 200000;
        m.mcr(static_cast<std::int64_t>(t), 0);
        t += kListenS * 1e6;
        shift = -1;
    }
    std::vector<float> a;
    m.render_until(static_cast<std::int64_t>(seconds * 1e6), a);
    a.resize(total, 0.0f);
    const double g = std::sqrt(noise_power * std::pow(10, s.snr_db / 10) / (kAmplitude * kAmplitude / 2));
    if (s.fading) {
        HfChannelConfig c;
        c.sample_rate = rate;
        c.centre_hz = centre_hz;
        c.signal_power = kAmplitude * kAmplitude / 2;
        c.set(kModerate);
        c.seed = seed * 131 + index + 1;
        HfChannel ch(c);
        std::vector<float> out = ch.process(a);
        a.assign(out.begin() + std::min<std::size_t>(ch.delay_samples(), out.size()), out.end());
        a.resize(total, 0.0f);
    }
    for (float& x : a) x = static_cast<float>(g * x);
    return a;
}

constexpr double kNoisePower = 0.01;  // in 3000 Hz

}  // namespace

Band make_band(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, int alone, double rate) {
    Band b;
    b.sample_rate = rate;
    const std::size_t total = static_cast<std::size_t>(seconds * rate);
    b.audio.assign(total, 0.0f);
    b.noise_power = kNoisePower;
    b.sent.resize(st.size());
    for (std::size_t i = 0; i < st.size(); ++i) {
        BandStationSent sent;
        if (alone >= 0 && static_cast<int>(i) != alone) {
            // Its text all the same: the keying alone, at a low rate.
            station_audio(st[i], st[i].centre_hz, seconds, seed, i, 8000, b.sent[i], b.noise_power);
            continue;
        }
        const std::vector<float> a = station_audio(st[i], st[i].centre_hz, seconds, seed, i, rate, b.sent[i], b.noise_power);
        for (std::size_t k = 0; k < total; ++k) b.audio[k] += a[k];
    }
    ChannelRandom noise(seed * 0x9E3779B97F4A7C15ULL + 3);
    const double sigma = std::sqrt(b.noise_power * (rate / 2) / 3000);
    for (float& x : b.audio) x += static_cast<float>(sigma * noise.gauss());
    return b;
}

std::vector<BandStation> random_iq_stations(std::uint64_t seed, int n, double rate, const std::vector<double>& levels_db) {
    ChannelRandom r(seed * 104729 + 29);
    std::vector<BandStation> st(static_cast<std::size_t>(std::max(0, n)));
    std::vector<double> gaps(st.empty() ? 0 : st.size() - 1);
    double span = 0;
    for (double& g : gaps) span += (g = 150 + 250 * r.uniform());
    const double edge = rate / 2 - 2500;  // clear of the band's edges
    double c = -edge + r.uniform() * std::max(0.0, 2 * edge - span);
    std::vector<std::string> calls;
    for (std::size_t k = 0; k < st.size(); ++k) {
        BandStation& s = st[k];
        do s.callsign = random_call(r);
        while (std::find(calls.begin(), calls.end(), s.callsign) != calls.end());
        calls.push_back(s.callsign);
        s.centre_hz = std::round(c);
        if (k < gaps.size()) c += gaps[k];
        s.baud = kBauds[r.bits() % 3];
        s.snr_db = levels_db.empty() ? 10 : levels_db[r.bits() % levels_db.size()];
        s.cq = r.uniform() < 0.5;
        s.partner = random_call(r);
        s.fading = r.uniform() < 0.34;
        s.start_s = 0.5 + 4 * r.uniform();
    }
    return st;
}

Band iq_station_alone(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, int alone) {
    constexpr double kRate = 48000;
    Band b;
    b.sample_rate = kRate;
    b.noise_power = kNoisePower;
    b.sent.resize(st.size());
    const std::size_t i = static_cast<std::size_t>(alone);
    b.audio = station_audio(st[i], kIqAloneHz, seconds, seed, i, kRate, b.sent[i], kNoisePower);
    ChannelRandom noise(seed * 0x9E3779B97F4A7C15ULL + 3);
    const double sigma = std::sqrt(b.noise_power * (kRate / 2) / 3000);
    for (float& x : b.audio) x += static_cast<float>(sigma * noise.gauss());
    return b;
}

void iq_noise(std::uint64_t seed, double rate, std::vector<std::complex<float>>& out, std::size_t n) {
    // I and Q each half of it: 2 * 0.01 in 3000 Hz of the complex band,
    // as the audio band's 0.01 is heard on its upper half.
    ChannelRandom noise(seed * 0x9E3779B97F4A7C15ULL + 5);
    const double sigma = std::sqrt(2 * kNoisePower * rate / 3000 / 2);
    out.resize(n);
    for (auto& x : out) {
        const double re = sigma * noise.gauss();
        x = {static_cast<float>(re), static_cast<float>(sigma * noise.gauss())};
    }
}

IqBand make_iq_band(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, double rate) {
    // Each station is made on an audio band at 48 kHz, centred at
    // kIqAloneHz, exactly as it is heard alone; its upper half (the
    // analytic signal, twice the audio's spectrum) is moved to its place
    // in the band's spectrum, and the band's samples are that spectrum's
    // inverse transform: the whole recording's transform, its bins 1 /
    // seconds apart in both.
    constexpr double kAudioRate = 48000;
    IqBand b;
    b.sample_rate = rate;
    b.noise_power = kNoisePower;
    b.sent.resize(st.size());
    const std::size_t na = static_cast<std::size_t>(seconds * kAudioRate);
    const std::size_t n = static_cast<std::size_t>(std::llround(seconds * rate));
    modem::ComplexFft whole(n, true);
    std::complex<float>* spec = whole.in();
    modem::RealFft audio(na);
    const double per_bin = 1 / seconds;  // Hz
    const long lo = static_cast<long>((kIqAloneHz - 1000) / per_bin), hi = static_cast<long>((kIqAloneHz + 1000) / per_bin);
    const float scale = static_cast<float>(2.0 / static_cast<double>(na));  // the analytic signal, and the audio's transform undone
    for (std::size_t i = 0; i < st.size(); ++i) {
        const std::vector<float> a = station_audio(st[i], kIqAloneHz, seconds, seed, i, kAudioRate, b.sent[i], kNoisePower);
        std::copy(a.begin(), a.end(), audio.in());
        audio.run();
        const long move = std::lround((st[i].centre_hz - kIqAloneHz) / per_bin);
        for (long k = lo; k <= hi; ++k) {
            const long to = ((k + move) % static_cast<long>(n) + static_cast<long>(n)) % static_cast<long>(n);
            spec[to] += scale * audio.out()[k];
        }
    }
    whole.run();
    b.iq.assign(whole.out(), whole.out() + n);
    std::vector<std::complex<float>> noise;
    iq_noise(seed, rate, noise, n);
    for (std::size_t k = 0; k < n; ++k) b.iq[k] += noise[k];
    return b;
}

}  // namespace farend
