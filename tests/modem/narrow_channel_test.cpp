// The receiver's channel out of an I/Q stream: a signal on its side of the
// dial sounds at its distance from the dial, one on the other side (the
// other sideband) and one outside the passband are gone, on either
// sideband at every stream rate; the delay it states is the audio's, and
// the dial moves the tones.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "modem/narrow_channel.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<std::complex<float>> carrier(double rate, double hz, double seconds, float amp = 0.5f) {
    std::vector<std::complex<float>> x(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::polar(amp, static_cast<float>(2 * kPi * hz * i / rate));
    return x;
}

// The amplitude of a tone at hz in audio[from, to).
double amplitude_at(const std::vector<float>& a, std::size_t from, std::size_t to, double hz, double rate) {
    std::complex<double> s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(a[i]) * std::polar(1.0, -2 * kPi * hz * i / rate);
    return 2 * std::abs(s) / double(to - from);
}

double db(double x) { return 20 * std::log10(std::max(x, 1e-12)); }

TEST(NarrowChannel, SignalsOnItsSideOfTheDialSoundAtTheirDistanceAndNothingElseComesThrough) {
    const double audio_rate = modem::NarrowChannel::kAudioRate;
    struct Case {
        double above_hz;  // the carrier's distance above the dial
        double heard_hz;  // where it sounds; 0: it must not
    };
    // The dial at -14000 Hz. On the upper sideband a carrier 2125 Hz above
    // it sounds at 2125 Hz, one 2125 Hz below it (the other sideband) and
    // one 5 kHz above it (outside the passband) do not, nor does one at the
    // stream's centre; the lower sideband is the mirror of it.
    const double dial = -14000;
    const Case cases[] = {{2125, 2125}, {600, 600}, {3600, 3600}, {-2125, 0}, {5000, 0}, {-dial, 0}};
    for (bool lower : {false, true}) {
        const double sense = lower ? -1 : 1;
        for (double rate : {48000.0, 96000.0, 192000.0}) {
            for (const Case& c : cases) {
                const double offset = c.above_hz == -dial ? 0 : dial + sense * c.above_hz;
                modem::NarrowChannel ch(rate, lower);
                ch.set_dial(dial);
                std::vector<float> audio;
                const auto x = carrier(rate, offset, 1.0);
                for (std::size_t at = 0; at < x.size(); at += 1000)
                    ch.push(x.data() + at, std::min<std::size_t>(1000, x.size() - at), audio);
                ASSERT_NEAR(double(audio.size()), audio_rate, 2) << rate;
                const std::size_t from = audio.size() / 4, to = audio.size();
                if (c.heard_hz > 0) {
                    EXPECT_NEAR(db(amplitude_at(audio, from, to, c.heard_hz, audio_rate)), db(0.5), 0.5)
                        << (lower ? "LSB, " : "USB, ") << rate << " Hz stream, carrier at " << offset;
                } else {
                    // Nothing anywhere in the receiver's tone range.
                    double worst = 0;
                    for (double hz = 300; hz <= 4000; hz += 25)
                        worst = std::max(worst, amplitude_at(audio, from, to, hz, audio_rate));
                    EXPECT_LT(db(worst), db(0.5) - 60)
                        << (lower ? "LSB, " : "USB, ") << rate << " Hz stream, carrier at " << offset;
                }
            }
        }
    }
}

TEST(NarrowChannel, TheDelayIsTheAudiosAndTheDialMoves) {
    const double rate = 96000, audio_rate = modem::NarrowChannel::kAudioRate;
    modem::NarrowChannel ch(rate, false);
    ch.set_dial(5000);
    // A carrier at 7125 Hz keyed on at a known sample: its audio rises
    // about delay_s later.
    auto x = carrier(rate, 7125, 1.0);
    const std::size_t on = x.size() / 2;
    for (std::size_t i = 0; i < on; ++i) x[i] = 0;
    std::vector<float> audio;
    ch.push(x.data(), x.size(), audio);
    std::size_t rise = 0;
    for (std::size_t i = 0; i < audio.size(); ++i)
        if (std::fabs(audio[i]) > 0.25) {
            rise = i;
            break;
        }
    const double lag_s = rise / audio_rate - on / rate;
    EXPECT_NEAR(lag_s, ch.delay_s(), 0.001);

    // The dial moved by 100 Hz under a steady carrier: the tone steps from
    // 2125 to 2025 Hz at its amplitude.
    std::vector<float> audio2;
    const auto steady = carrier(rate, 7125, 0.5);
    ch.push(steady.data(), steady.size(), audio2);
    ch.set_dial(5100);
    ch.push(steady.data(), steady.size(), audio2);
    EXPECT_NEAR(db(amplitude_at(audio2, audio2.size() * 3 / 4, audio2.size(), 2025, audio_rate)), db(0.5), 0.5);
}

}  // namespace
