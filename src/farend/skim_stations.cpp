// A band of far RTTY stations (see skim_stations.h): the stations' overs
// keyed through the modulator at their own speeds, each through its own HF
// channel, summed, with white noise.
#include "farend/skim_stations.h"

#include <algorithm>
#include <cmath>

#include "codec/code_tables.h"
#include "farend/hf_channel.h"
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

Band make_band(const std::vector<BandStation>& st, double seconds, std::uint64_t seed, int alone, double rate) {
    Band b;
    b.sample_rate = rate;
    const std::size_t total = static_cast<std::size_t>(seconds * rate);
    b.audio.assign(total, 0.0f);
    b.noise_power = 0.01;
    b.sent.resize(st.size());
    for (std::size_t i = 0; i < st.size(); ++i) {
        const BandStation& s = st[i];
        BandStationSent& sent = b.sent[i];
        const double m_hz = s.centre_hz + (s.mark_lower ? -85 : 85);
        modem::Modulator m(modem::TxConfig{rate, m_hz, 2 * s.centre_hz - m_hz, kAmplitude});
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
        if (alone >= 0 && static_cast<int>(i) != alone) continue;
        std::vector<float> a;
        m.render_until(static_cast<std::int64_t>(seconds * 1e6), a);
        a.resize(total, 0.0f);
        const double g = std::sqrt(b.noise_power * std::pow(10, s.snr_db / 10) / (kAmplitude * kAmplitude / 2));
        if (s.fading) {
            HfChannelConfig c;
            c.sample_rate = rate;
            c.centre_hz = s.centre_hz;
            c.signal_power = kAmplitude * kAmplitude / 2;
            c.set(kModerate);
            c.seed = seed * 131 + i + 1;
            HfChannel ch(c);
            std::vector<float> out = ch.process(a);
            a.assign(out.begin() + std::min<std::size_t>(ch.delay_samples(), out.size()), out.end());
            a.resize(total, 0.0f);
        }
        for (std::size_t k = 0; k < total; ++k) b.audio[k] += static_cast<float>(g * a[k]);
    }
    ChannelRandom noise(seed * 0x9E3779B97F4A7C15ULL + 3);
    const double sigma = std::sqrt(b.noise_power * (rate / 2) / 3000);
    for (float& x : b.audio) x += static_cast<float>(sigma * noise.gauss());
    return b;
}

}  // namespace farend
