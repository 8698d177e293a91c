// The tuning display and keys on the simulator: a station 120 Hz above the
// configured tones (beyond the AFC's reach) shows in the spectrum at its
// columns, the jump puts the receiver on it and the RX window copies it,
// the transmit tones follow unless --split, and the small steps move the
// pair as the keys say.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "farend/far_teleprinter.h"
#include "modem/audio_file.h"
#include "modem/modem_fixture.h"
#include "nearend/tuning_view.h"
#include "support/simrun.h"

namespace {

using testkit::run_sim;
using testkit::Station;

const std::string kText = "RYRYRY CQ CQ DE UA3ABC UA3ABC PSE K ";

// The station's audio at mark/space with some noise, into the station directory.
void write_station(const Station& st, double mark, double space, int repeats) {
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    std::string text;
    for (int i = 0; i < repeats; ++i) text += kText;
    ASSERT_TRUE(farend::parse_far_text(text, k, codes, err)) << err;
    modemtest::Keyed a = modemtest::key_codes(codes, mark, space, 11, 8000);
    modemtest::add_noise(a.audio, 20, 8000, 7);
    modem::Audio file{8000, a.audio};
    ASSERT_TRUE(modem::write_audio(st.path("in.wav"), file, err)) << err;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The code points of a UTF-8 line.
std::u32string points(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        char32_t cp = extra ? c & (0x3F >> extra) : c;
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out += cp;
        i += 1 + extra;
    }
    return out;
}

// The spectrum's height (in eighths) at each column of a --tuning text.
std::vector<int> heights(const std::vector<std::string>& rows) {
    const std::u32string bars = U" ▁▂▃▄▅▆▇█";
    std::vector<int> h(80, 0);
    for (int r = 1; r <= 3; ++r) {
        std::u32string row = points(rows.at(r));
        for (int c = 0; c < 80 && c < static_cast<int>(row.size()); ++c)
            h[c] += static_cast<int>(bars.find(row[c]));
    }
    return h;
}

int column(double hz) {  // the display's 200 to 3000 Hz over 80 columns
    modem::TuningPicture p;
    return nearend::view_column(p, hz);
}

TEST(Tuning, AStationAboveTheTonesShowsAndTheJumpCopiesIt) {
    Station st;
    write_station(st, 2245, 2415, 5);
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        bool split;
    } cases[] = {
        {"transceive", {}, false},
        {"split", {"--split"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--rx-wav", st.path("in.wav"), "--keys", "Enter @5000 C-Up", "--until", "32000",
                                         "--rx-out", "%rx", "--tuning", "%tuning", "--snap", "4900:" + st.path("before")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run_sim(st, args);
        const auto before = lines_of(st.read("before.tuning"));
        ASSERT_EQ(before.size(), 8u);
        // Before the jump: the station's two peaks at their columns, the
        // receiver's markers where it was told to listen, and nothing copied.
        // The tallest column, and the tallest of those not beside it.
        std::vector<int> h = heights(before);
        int c1 = 0, c2 = -1;
        for (int x = 0; x < 80; ++x)
            if (h[x] > h[c1]) c1 = x;
        for (int x = 0; x < 80; ++x)
            if (std::abs(x - c1) >= 3 && (c2 < 0 || h[x] > h[c2])) c2 = x;
        EXPECT_NEAR(std::min(c1, c2), column(2245), 1) << st.read("before.tuning");
        EXPECT_NEAR(std::max(c1, c2), column(2415), 1) << st.read("before.tuning");
        // The AFC has gone as far as it reaches, short of the station: M
        // and S where it listens, m and s on the transmit tones.
        double lm = 0, ls = 0;
        ASSERT_EQ(std::sscanf(before.at(0).c_str() + before.at(0).find("RX "), "RX %lf/%lf", &lm, &ls), 2);
        EXPECT_LE(lm, 2125 + 55);
        std::u32string marks = points(before.at(4));
        EXPECT_EQ(marks.at(column(lm)), U'M') << before.at(4);
        EXPECT_EQ(marks.at(column(ls)), U'S') << before.at(4);
        if (column(lm) != column(2125)) EXPECT_EQ(marks.at(column(2125)), U'm') << before.at(4);
        if (column(ls) != column(2295)) EXPECT_EQ(marks.at(column(2295)), U's') << before.at(4);

        // After the jump: the pair within 5 Hz of the station, the text copied.
        const auto after = lines_of(r.file("tuning"));
        ASSERT_EQ(after.size(), 8u);
        double m = 0, s = 0;
        ASSERT_EQ(std::sscanf(after.at(0).c_str() + after.at(0).find("RX "), "RX %lf/%lf", &m, &s), 2) << after.at(0);
        EXPECT_NEAR(m, 2245, 5) << after.at(0);
        EXPECT_NEAR(s, 2415, 5) << after.at(0);
        // Off its tones the receiver copied what AFC made of it; on them, every character.
        EXPECT_NE(r.file("rx").find(kText + kText), std::string::npos) << r.file("rx");
        // The transmit tones: the receiver's pair, or the configured one.
        double tm = 0, ts = 0;
        ASSERT_EQ(std::sscanf(after.at(0).c_str() + after.at(0).find("TX "), "TX %lf/%lf", &tm, &ts), 2);
        EXPECT_EQ(tm, c.split ? 2125 : m) << after.at(0);
        EXPECT_EQ(ts, c.split ? 2295 : s) << after.at(0);
        EXPECT_EQ(after.at(0).find("split") != std::string::npos, c.split) << after.at(0);
    }
}

// The steps: each key moves the tuned pair (and the transmit pair with it)
// by its amount; the way back restores the configured pair, and a move
// off the display's range is refused.
TEST(Tuning, StepsMoveThePairAndHomeBringsItBack) {
    Station st;
    write_station(st, 2125, 2295, 1);
    struct Case {
        const char* keys;
        const char* tx;
    } cases[] = {
        {"C-Right", "TX 2135/2305"},
        {"C-Left C-Left", "TX 2105/2275"},
        {"A-Right A-Right C-Left", "TX 2215/2385"},
        {"A-Left", "TX 2075/2245"},
        {"A-Right C-Down", "TX 2125/2295"},
        {"A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right A-Right "
         "A-Right A-Right A-Right A-Right",
         "TX 2825/2995"},
    };
    for (const Case& c : cases) {
        auto r = run_sim(st, {"--rx-wav", st.path("in.wav"), "--keys", std::string("Enter +3000 ") + c.keys, "--until",
                              "6000", "--tuning", "%tuning"});
        EXPECT_NE(lines_of(r.file("tuning")).at(0).find(c.tx), std::string::npos) << c.keys << "\n" << r.file("tuning");
    }
}

// The tuning keys are the host's: a field entry does not see them.
TEST(Tuning, KeysNeverReachTheSystem) {
    Station st;
    write_station(st, 2125, 2295, 1);
    auto r = run_sim(st, {"--rx-wav", st.path("in.wav"), "--keys",
                          "Enter +3000 F6 'UA' S-F6 C-Right C-Left A-Right A-Left C-Up C-Down '3ABC' Enter", "--until",
                          "6000", "--state", "%state"});
    EXPECT_EQ(r.state["qso.call_sign"], "UA3ABC");
}

// The transmit tones follow the tuning between transmissions, never inside
// one: a key pressed while the CQ call goes out moves the next call only.
TEST(Tuning, TheTransmitTonesMoveOnlyBetweenTransmissions) {
    Station st;
    write_station(st, 2125, 2295, 1);
    auto r = run_sim(st, {"--rx-wav", st.path("in.wav"), "--keys", "Enter +3000 A-Right A-Right +500 A-F2 +3000 A-Right",
                          "--until", "9000", "--tx-wav", st.path("tx.wav")});
    modem::Audio a;
    std::string err;
    ASSERT_TRUE(modem::read_audio(st.path("tx.wav"), a, err)) << err;
    // Energy at a tone over a stretch of the audio (Goertzel).
    auto power = [&](double hz, double from_s, double to_s) {
        const double w = 2 * M_PI * hz / a.sample_rate;
        double s1 = 0, s2 = 0;
        for (auto n = static_cast<std::size_t>(from_s * a.sample_rate); n < to_s * a.sample_rate; ++n) {
            const double s0 = a.samples.at(n) + 2 * std::cos(w) * s1 - s2;
            s2 = s1, s1 = s0;
        }
        return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    };
    // After the third key (at 6.5 s) the call still goes out 100 Hz up, not 150.
    const double kept = power(2225, 7, 8.5) + power(2395, 7, 8.5);
    const double moved = power(2275, 7, 8.5) + power(2445, 7, 8.5);
    EXPECT_GT(kept, 100 * moved) << kept << " " << moved;
    EXPECT_GT(kept, 1e3) << kept;
}

}  // namespace

namespace {

// With a rig the header starts with its dial and mode and the frequency on
// the air of the mark the receiver listens on (the higher of its pair's),
// and still fits its 80 columns; a rig that does not answer is said.
TEST(Tuning, TheHeaderGivesTheRigsDialAndTheMarksFrequency) {
    modem::TuningPicture p;
    p.listening = {2125, 2295};
    p.transmit = {2125, 2295};
    p.afc_hz = -3;
    p.heard = true;
    p.contrast_db = 23;
    p.split = true;
    struct Case {
        const char* mode;
        bool answering;
        const char* head;
    } cases[] = {
        {"USB", true, " 14080.0 USB  mark 14082.3  RX 2125/2295 Hz AFC -3  23 dB  TX 2125/2295 split"},
        {"LSB", true, " 14080.0 LSB  mark 14077.9  RX 2125/2295 Hz AFC -3  23 dB  TX 2125/2295 split"},
        {"PKTUSB", true, " 14080.0 PKTUSB  mark 14082.3  RX 2125/2295 Hz AFC -3  23 dB  TX 2125/2295 split"},
        {"FM", true, " 14080.0 FM  RX 2125/2295 Hz AFC -3  23 dB"},
        {"USB", false, " rig: no answer  RX 2125/2295 Hz AFC -3  23 dB"},
    };
    for (const Case& c : cases) {
        nearend::RadioView r;
        r.rig = {true, c.answering, {14080000, c.mode}};
        if (c.answering) r.air = nearend::AirFrequency(r.rig.dial, 2125);
        const std::string head = lines_of(nearend::tuning_text(p, r)).at(0);
        EXPECT_EQ(head.rfind(c.head, 0), 0u) << head;
        EXPECT_LE(points(head).size(), 80u) << head;
    }
    EXPECT_EQ(lines_of(nearend::tuning_text(p)).at(0).rfind(" Tuning  RX 2125/2295 Hz  AFC -3 Hz  contrast 23 dB", 0), 0u);
}

}  // namespace
