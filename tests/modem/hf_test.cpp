// The receiver on the HF band: keyed audio through the channel model
// (farend/hf_channel) into the demodulator, read the way the program's
// decoder reads the line; windows on what it receives and what it makes up.
#include <gtest/gtest.h>

#include <functional>

#include "farend/hf_channel.h"
#include "nearend/line_decoder.h"
#include "farend/skim_stations.h"
#include "modem/modem_fixture.h"

namespace {

using modem::Demodulator;
using modem::RxConfig;
using Band = std::function<void(farend::HfChannelConfig&)>;

constexpr double kMark = 1585, kSpace = 1415;

std::vector<int> random_codes(unsigned seed, int n) {
    std::mt19937 rng(seed);
    std::vector<int> c;
    for (int i = 0; i < n; ++i) c.push_back(static_cast<int>(rng() % 32));
    return c;
}

// The codes keyed after a second of the band alone, through the channel.
std::vector<float> on_the_band(const std::vector<int>& codes, double snr_db, const Band& setup, std::uint64_t seed,
                               double offset_hz = 0) {
    auto k = modemtest::key_codes(codes, kMark + offset_hz, kSpace + offset_hz, 11, 48000, 300);
    double p = 0;
    std::size_t on = 0;
    for (float x : k.audio)
        if (x != 0) p += double(x) * x, ++on;
    k.audio.insert(k.audio.begin(), 48000, 0.0f);
    farend::HfChannelConfig c;
    c.centre_hz = (kMark + kSpace) / 2 + offset_hz;
    c.signal_power = p / on;
    c.snr_db = snr_db;
    c.seed = seed;
    if (setup) setup(c);
    return farend::HfChannel(c).process(k.audio);
}

RxConfig receiver() {
    RxConfig rc;
    rc.mark_hz = kMark;
    rc.space_hz = kSpace;
    return rc;
}

TEST(Demodulator, ReceivesThroughFadingInterferenceAndImpulses) {
    // 150 codes in each; the windows sit a few characters under what this
    // receiver does (149, 148, 150, 142, 149, 150, 150 and 150 in the next
    // three, 149 and 150 beside a tone) and above what one that loses the
    // signal in its fades and lets a carrier hold its AFC does (140, 133,
    // 136, 131, 140, 141, 150, 150, 150, 0), and one that does not take a
    // carrier out of the band (0 and 0 beside a tone).
    const struct {
        const char* name;
        double snr_db;
        Band setup;
        int right, made_up;  // at least, at most
    } cases[] = {
        {"moderate fading, 0 dB", 0, [](auto& c) { c.set(farend::kModerate); }, 144, 1},
        {"poor fading, +5 dB", 5, [](auto& c) { c.set(farend::kPoor); }, 143, 1},
        {"poor fading, +15 dB", 15, [](auto& c) { c.set(farend::kPoor); }, 146, 1},
        {"flutter, +10 dB", 10, [](auto& c) { c.set(farend::kFlutter); }, 138, 1},
        {"the space tone fades, -2 dB", -2, [](auto& c) { c.selective_side = -1, c.selective_spread_hz = 0.5; }, 145, 1},
        {"the mark tone fades, -2 dB", -2, [](auto& c) { c.selective_side = +1, c.selective_spread_hz = 0.5; }, 145, 1},
        {"impulse noise, -4 dB", -4, [](auto& c) { c.impulse_per_s = 1, c.impulse_ms = 3, c.impulse_db = 20; }, 148, 1},
        {"a station 250 Hz up, -4 dB", -4, [](auto& c) { c.stations = {{1750, 0}}; }, 148, 1},
        {"a station 400 Hz down at +10 dB, -4 dB", -4, [](auto& c) { c.stations = {{1100, 10}}; }, 148, 1},
        {"a carrier between the tones at +10 dB, -4 dB", -4, [](auto& c) { c.carrier_hz = 1500, c.carrier_db = 10; }, 146, 1},
        // A carrier 30 Hz beside a tone stands in its matched filter twice
        // as strong as the tone itself: taken out of the band, it costs
        // the first characters it is heard with at most.
        {"a carrier 30 Hz above the mark tone at +10 dB, -4 dB", -4,
         [](auto& c) { c.carrier_hz = kMark + 30, c.carrier_db = 10; }, 146, 1},
        {"a carrier 30 Hz above the space tone at +10 dB, -4 dB", -4,
         [](auto& c) { c.carrier_hz = kSpace + 30, c.carrier_db = 10; }, 146, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto codes = random_codes(3, 150);
        const auto audio = on_the_band(codes, c.snr_db, c.setup, 17);
        const auto s = modemtest::score(modemtest::read_level(modemtest::demodulate(audio, receiver())).codes, codes);
        EXPECT_GE(s.right, c.right);
        EXPECT_LE(s.made_up, c.made_up);
    }
}

TEST(Demodulator, SquelchStaysShutOnTheBandWithoutASignal) {
    // Two minutes of each band alone at 8 kHz: noise, noise with impulses,
    // with a carrier between the tones, with a station beside ours.
    const struct {
        const char* name;
        Band setup;
    } bands[] = {
        {"noise", nullptr},
        {"noise and impulses", [](auto& c) { c.impulse_per_s = 1, c.impulse_ms = 3, c.impulse_db = 20; }},
        {"noise and a carrier", [](auto& c) { c.carrier_hz = 1500, c.carrier_db = 10; }},
        {"noise and a carrier 30 Hz below the space tone", [](auto& c) { c.carrier_hz = kSpace - 30, c.carrier_db = 10; }},
        {"noise and a station 250 Hz up", [](auto& c) { c.stations = {{1750, 0}}; }},
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(b.name);
        farend::HfChannelConfig c;
        c.sample_rate = 8000;
        c.signal_power = 0.125;
        c.snr_db = -4;
        c.seed = 23;
        if (b.setup) b.setup(c);
        const std::vector<float> silence(8000 * 120, 0.0f);
        RxConfig rc = receiver();
        rc.sample_rate = 8000;
        Demodulator d(rc);
        const auto band = farend::HfChannel(c).process(silence);
        d.push(band.data(), band.size());
        EXPECT_LE(d.characters(), 1);
    }
}

TEST(Demodulator, ShapedKeyingIsReceivedAsTheHardIs) {
    // The same 300 codes at -9 dB, keyed hard, with the frequency gliding
    // over half an element, and with each tone's keying filtered over one
    // element as fldigi keys it: the shaped keyings are copied as the hard
    // one is (295, 298 and 293 here). Read with each run of a tone's
    // elements a burst of its own, the filtered keying came out at 280.
    const auto codes = random_codes(21, 300);
    const struct {
        const char* name;
        modem::Keying keying;
        double elements;
    } keyings[] = {
        {"hard", modem::Keying::hard, 0},
        {"a raised-cosine glide over half an element", modem::Keying::raised_cosine, 0.5},
        {"filtered over one element", modem::Keying::filtered, 1},
    };
    for (const auto& k : keyings) {
        SCOPED_TRACE(k.name);
        auto keyed = modemtest::key_codes(codes, kMark, kSpace, 11, 48000, 300, 1.5, k.keying, k.elements);
        keyed.audio.insert(keyed.audio.begin(), 48000, 0.0f);
        modemtest::add_noise(keyed.audio, -9, 48000, 29);
        const auto s = modemtest::score(modemtest::read_level(modemtest::demodulate(keyed.audio, receiver())).codes, codes);
        EXPECT_GE(s.right, 290);
        EXPECT_LE(s.made_up, 1);
    }
}

TEST(Demodulator, SquelchAndAfcHoldThroughAFadeAndTheSquelchClosesAfterTheSignal) {
    // A signal 20 Hz off fades out for a second and a half (30 dB down)
    // and comes back: the characters after the fade are received at once,
    // the AFC stays on the signal, and after the signal ends nothing is
    // made up.
    const auto codes = random_codes(5, 60);
    auto k = modemtest::key_codes(codes, kMark + 20, kSpace + 20, 11, 48000, 300);
    const double fade_from = (k.starts_us[20] + 100000) * 48e-3, fade_to = fade_from + 1.5 * 48000;
    for (std::size_t n = 0; n < k.audio.size(); ++n)
        if (n >= fade_from && n < fade_to) k.audio[n] *= 0.03f;
    k.audio.resize(k.audio.size() + 48000 * 4, 0.0f);  // the band without the signal
    modemtest::add_noise(k.audio, 0, 48000, 31);
    Demodulator d(receiver());
    const std::int64_t after_fade_us = static_cast<std::int64_t>(fade_to / 48e-3) + 200000;
    bool afc_held = true;
    for (std::size_t at = 0; at < k.audio.size(); at += 480) {
        d.push(k.audio.data() + at, std::min<std::size_t>(480, k.audio.size() - at));
        if (d.audio_us() > 2000000 && d.audio_us() < k.starts_us.back()) afc_held &= d.afc_offset_hz() == 20;
    }
    std::vector<Demodulator::Change> ch(d.changes().begin(), d.changes().end());
    const auto r = modemtest::read_level(ch);
    EXPECT_TRUE(afc_held);
    EXPECT_FALSE(d.squelch_open());
    // Every character after the fade, and none made up.
    std::size_t first = 0;
    while (k.starts_us[first] < after_fade_us) ++first;
    std::vector<int> after(codes.begin() + static_cast<std::ptrdiff_t>(first), codes.end()), got;
    for (std::size_t i = 0; i < r.codes.size(); ++i)
        if (r.edges_us[i] - Demodulator::kLatencyUs > after_fade_us) got.push_back(r.codes[i]);
    const auto s = modemtest::score(got, after);
    EXPECT_GE(s.right, static_cast<int>(after.size()) - 1);
    EXPECT_EQ(s.made_up, 0);
    EXPECT_LE(r.codes.size(), codes.size());
}

TEST(Demodulator, TheCharacterAFadeEndsInIsReceived) {
    // A signal at +10 dB fades out for two characters; the fade ends in the
    // next one's start element, so that its start is far weaker than the
    // rest of it. It is the signal's (it follows at the signal's pace), not
    // the beginning of another: it is received, and all after it.
    for (const double into_start : {0.3, 0.6, 0.9}) {
        SCOPED_TRACE(testing::Message() << into_start << " of the start element faded");
        const auto codes = random_codes(12, 40);
        auto k = modemtest::key_codes(codes, kMark, kSpace, 11, 48000, 300);
        const double from = k.starts_us[20] * 48e-3, to = (k.starts_us[22] + into_start * 22000) * 48e-3;
        for (std::size_t n = 0; n < k.audio.size(); ++n)
            if (n >= from && n < to) k.audio[n] *= 0.03f;
        modemtest::add_noise(k.audio, 10, 48000, 33);
        const auto r = modemtest::read_level(modemtest::demodulate(k.audio, receiver()));
        std::vector<int> got;
        for (std::size_t i = 0; i < r.codes.size(); ++i)
            if (r.edges_us[i] - Demodulator::kLatencyUs >= k.starts_us[22] - 5000) got.push_back(r.codes[i]);
        EXPECT_EQ(got, std::vector<int>(codes.begin() + 22, codes.end()));
    }
}

TEST(Demodulator, TheNextStationIsReceivedFromItsFirstCharacters) {
    // One station at +10 dB ends; after a pause of the band alone (or of
    // digital silence, as a sound server gives between two streams) the
    // next one keys RYRYRY at 0 dB on the same tones, before the squelch
    // has closed. The pace of the first must not frame the second.
    for (const bool silent : {false, true})
        for (double pause_s : {0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5}) {
            SCOPED_TRACE(testing::Message() << pause_s << (silent ? " s of silence" : " s of noise"));
            std::vector<int> second = {10, 21, 10, 21, 10, 21};
            for (int c : random_codes(8, 40)) second.push_back(c);
            const auto first = modemtest::key_codes(random_codes(7, 40), kMark, kSpace, 11, 48000, 300).audio;
            const auto next = modemtest::key_codes(second, kMark, kSpace, 11, 48000, 300).audio;
            double p = 0;
            std::size_t on = 0;
            for (float x : next) p += double(x) * x, on += x != 0;
            // Each station with its band's noise: the second's 10 dB up.
            auto sigma = [&](double snr_db) { return std::sqrt(p / on / std::pow(10, snr_db / 10) * 24000 / 3000); };
            auto add_noise = [](std::vector<float>& a, double sd, unsigned seed) {
                std::mt19937_64 rng(seed);
                std::normal_distribution<double> g(0, sd);
                for (float& x : a) x += static_cast<float>(g(rng));
            };
            std::vector<float> a(24000, 0.0f), pause(static_cast<std::size_t>(pause_s * 48000), 0.0f), b(24000, 0.0f);
            a.insert(a.end(), first.begin(), first.end());
            a.resize(a.size() + 24000, 0.0f);
            add_noise(a, sigma(10), 41);
            if (!silent) add_noise(pause, sigma(10), 43);
            a.insert(a.end(), pause.begin(), pause.end());
            b.insert(b.end(), next.begin(), next.end());
            add_noise(b, sigma(0), 47);
            const std::size_t next_at = a.size();
            a.insert(a.end(), b.begin(), b.end());
            const auto r = modemtest::read_level(modemtest::demodulate(a, receiver()));
            std::vector<int> got;
            const auto next_us = static_cast<std::int64_t>(next_at / 0.048);
            for (std::size_t i = 0; i < r.codes.size(); ++i)
                if (r.edges_us[i] - Demodulator::kLatencyUs > next_us) got.push_back(r.codes[i]);
            const auto s = modemtest::score(got, second);
            EXPECT_GE(s.right, static_cast<int>(second.size()) - 2);
            EXPECT_LE(s.made_up, 1);
        }
}

TEST(Demodulator, EachOverBesideANeighbourIsReceivedFromItsStart) {
    // A station calling CQ at -4 dB listens 3 s between its overs while a
    // neighbour 300 Hz up keys on at 0 dB, what leaks across keeping the
    // squelch from closing at once. Each over's first words are copied
    // (they were lost to a misplaced frame, or read as figures).
    int sent = 0, copied = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        farend::BandStation ours;
        ours.callsign = "SM4LZ";
        ours.centre_hz = (kMark + kSpace) / 2;
        ours.snr_db = -4;
        ours.start_s = 0.5;
        farend::BandStation next = ours;
        next.callsign = "PA7YL";
        next.centre_hz += 300;
        next.baud = 50;
        next.snr_db = 0;
        next.cq = false;
        next.partner = "DL1ABC";
        next.start_s = 1.3;
        const farend::Band band = farend::make_band({ours, next}, 40, seed);
        std::string text;
        nearend::LineDecoder dec(nearend::LineSwitches::ita2(11));
        dec.on_char = [&](const nearend::LineDecoder::Char& c) {
            if (c.ch >= 0 && c.ch != '\r' && c.ch != '\n') text += static_cast<char>(c.ch);
        };
        const auto changes = modemtest::demodulate(band.audio, receiver());
        for (const auto& c : changes) dec.level(c.t_us, c.level);
        if (!changes.empty()) dec.advance(changes.back().t_us + 1000000);  // the last character ends
        for (const std::string start : {"K CQ CQ CQ DE SM4LZ", "K CQ TEST DE SM4LZ"}) {
            auto count = [&](const std::string& in) {
                int n = 0;
                for (auto at = in.find(start); at != std::string::npos; at = in.find(start, at + 1)) ++n;
                return n;
            };
            sent += count(band.sent[0].text), copied += count(text);
        }
    }
    EXPECT_GE(sent, 30);
    EXPECT_GE(copied, sent - 1);
}

}  // namespace
