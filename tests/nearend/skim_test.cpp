// The skimmer on a band: stations through the HF channel model
// (farend/skim_stations) into nearend::SkimBand; the band map's stations,
// callsigns, speeds and scripts, and nothing made up from noise.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>

#include "../../bench/edit_distance.h"
#include "farend/hf_channel.h"
#include "farend/skim_stations.h"
#include "nearend/skim_text.h"
#include "platform/cp866.h"

namespace {

using farend::BandStation;

// The band through the skimmer in 20 ms blocks, as a sound card hands it over.
void skim(nearend::SkimBand& s, const std::vector<float>& a) {
    for (std::size_t k = 0; k < a.size(); k += 960) s.push(a.data() + k, std::min<std::size_t>(960, a.size() - k));
}

// The channel within hz_off of hz that received most (nullptr if none).
const nearend::SkimChannel* richest_near(const std::vector<nearend::SkimChannel>& ch, double hz, double hz_off) {
    const nearend::SkimChannel* best = nullptr;
    for (const auto& x : ch)
        if (std::fabs(x.offset_hz - hz) < hz_off && (!best || x.letters > best->letters)) best = &x;
    return best;
}

// A channel's text against what was sent: edits per character sent. Line
// ends are the decoder's own, not errors.
double cer(const std::string& text, const std::string& sent) {
    std::string got;
    for (char x : text)
        if (x != '\r' && x != '\n') got += x;
    return double(bench::edit_distance(got, sent)) / sent.size();
}

// A seed's band of the benchmark (its eight stations and levels), skimmed to its end.
struct SkimmedBand {
    std::vector<BandStation> st;
    farend::Band band;
    std::vector<nearend::SkimChannel> ch;
};
SkimmedBand skim_benchmark_band(std::uint64_t seed, double seconds) {
    SkimmedBand b;
    b.st = farend::random_stations(seed, 8, {-8, -6, -4, -2, 0, 3, 6, 10});
    b.band = farend::make_band(b.st, seconds, seed);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, b.band.audio);
    s.finish();
    b.ch = s.channels();
    return b;
}

const nearend::SkimStation* near(const std::vector<nearend::SkimStation>& map, double hz) {
    for (const auto& m : map)
        if (std::fabs(m.offset_hz - hz) < 40) return &m;
    return nullptr;
}

TEST(Skimmer, FindsEveryStationOfASmallBandWithItsCallsign) {
    // One of each speed, a weak one at -4 dB, one fading, one in a contact.
    std::vector<BandStation> st(3);
    st[0] = {.callsign = "DL1ABC", .centre_hz = 700, .baud = 45.45, .snr_db = 6, .start_s = 0.5};
    st[1] = {.callsign = "UA3XYZ", .centre_hz = 1300, .baud = 50, .snr_db = -4, .cq = false, .partner = "G4KLM",
             .start_s = 2.0};
    st[2] = {.callsign = "JA1QRP", .centre_hz = 2000, .baud = 75, .snr_db = 3, .fading = true, .start_s = 1.0};
    const farend::Band band = farend::make_band(st, 30, 7);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    const auto map = s.band_map();
    EXPECT_EQ(map.size(), 3u);
    for (const auto& b : st) {
        const nearend::SkimStation* m = near(map, b.centre_hz);
        ASSERT_NE(m, nullptr) << b.callsign;
        EXPECT_EQ(m->callsign, b.callsign);
        EXPECT_EQ(m->cq, b.cq) << b.callsign;
    }
    for (const auto& ch : s.channels()) {
        if (ch.gone) continue;
        for (const auto& b : st)
            if (std::fabs(ch.offset_hz - b.centre_hz) < 40) {
                EXPECT_DOUBLE_EQ(ch.baud, b.baud) << b.callsign;
                EXPECT_FALSE(ch.cyrillic) << b.callsign;
            }
    }
    // The whole recording handed over in one push reads the same.
    nearend::SkimBand whole(c);
    whole.push(band.audio.data(), band.audio.size());
    const auto map_whole = whole.band_map();
    ASSERT_EQ(map_whole.size(), map.size());
    for (std::size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map_whole[i].callsign, map[i].callsign);
}

TEST(Skimmer, ShowsAnMtk2StationInCyrillic) {
    // A Russian station keys Cyrillic capitals under the Latin shift, as the
    // system's keyer does: the codes are those of Latin letters, only the
    // letters' frequencies tell the script. Its callsign stays Latin.
    BandStation b{.callsign = "UA9ABC", .centre_hz = 1500, .baud = 50, .snr_db = 6, .cq = false, .start_s = 0.5};
    b.overs = {"ЗДРАВСТВУЙТЕ ДОРОГОЙ ДРУГ СПАСИБО ЗА ВЫЗОВ МОЙ ГОРОД МОСКВА ПОГОДА ТЕПЛО DE UA9ABC К "_cp};
    const farend::Band band = farend::make_band({b}, 40, 3);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    const auto map = s.band_map();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].callsign, "UA9ABC");
    const auto ch = s.channels();
    ASSERT_FALSE(ch.empty());
    EXPECT_TRUE(ch[0].cyrillic);
    EXPECT_NE(ch[0].text.find("МОСКВА"_cp), std::string::npos) << pf::cp866_to_utf8(ch[0].text);
}

TEST(Skimmer, MakesUpNoStationFromNoise) {
    // Two minutes of the band's noise: channels may open on its peaks, but
    // none reads as a station (ten minutes of it in bench/skim_band).
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    farend::ChannelRandom r(99);
    std::vector<float> block(4800);
    std::set<int> listed;
    for (int k = 0; k < 1200; ++k) {
        for (float& x : block) x = static_cast<float>(0.2 * r.gauss());
        s.push(block.data(), block.size());
        for (const auto& m : s.band_map()) listed.insert(m.channel);
    }
    EXPECT_TRUE(listed.empty());
    for (const auto& ch : s.channels()) EXPECT_TRUE(ch.callsign.empty()) << ch.callsign;
}

TEST(Skimmer, VotesTheCallsignFromCopiesALetterOff) {
    // One station's first copy after "DE" lacks its last letter and the
    // repeats carry it: they outvote the short copy. The other's space
    // before "DE" is misread and glued to "CQ": the glued "DE" still
    // introduces the call. The third's "DE" itself is misread, and the
    // call twice after it is taken, a CQ. The fourth's "DE" is lost
    // altogether, and its call three times over is taken. The fifth's
    // letters shift after the call's figure is lost: its suffix comes as
    // figures ("PA07:9"), read again as letters.
    std::vector<BandStation> st(5);
    st[0] = {.callsign = "SP5ERL", .centre_hz = 1000, .baud = 50, .snr_db = 10, .start_s = 0.5};
    st[0].overs = {"CQ CQ DE SP5ER SP5ERL SP5ERL PSE K "};
    st[1] = {.callsign = "K1ABC", .centre_hz = 2000, .baud = 45.45, .snr_db = 10, .start_s = 0.5};
    st[1].overs = {"CQ CQMDE K1ABC K1ABC K "};
    st[2] = {.callsign = "G4KLM", .centre_hz = 2500, .baud = 75, .snr_db = 10, .start_s = 0.5};
    st[2].overs = {"CQ CQ DZ G4KLM G4KLM PSE K "};
    st[3] = {.callsign = "SP0MNQ", .centre_hz = 1500, .baud = 50, .snr_db = 10, .start_s = 0.5};
    st[3].overs = {"CQ CQ CQ XDY SP0MNQ SP0MNQ SP0MNQ PSE K "};
    st[4] = {.callsign = "PA0UCO", .centre_hz = 600, .baud = 45.45, .snr_db = 10, .start_s = 0.5};
    st[4].overs = {"CQ CQ DE PA07:9 PA07:9 K "};
    const farend::Band band = farend::make_band(st, 30, 5);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    const auto map = s.band_map();
    for (const auto& b : st) {
        const nearend::SkimStation* m = near(map, b.centre_hz);
        ASSERT_NE(m, nullptr) << b.callsign;
        EXPECT_EQ(m->callsign, b.callsign);
        EXPECT_TRUE(m->cq) << b.callsign;
    }
    // A fade takes a letter of the call once after "DE" and the first
    // letter of its copy after a misread "DE" once: the copy a letter off
    // and its repeat count for the call, and the one-off short copy does
    // not win.
    BandStation f{.callsign = "SP5VDU", .centre_hz = 1500, .baud = 75, .snr_db = 10, .start_s = 0.5};
    f.overs = {"CQ DE SP5VDU K ", "CQ D DP5VDU SP5VDU K ", "CQ DE SP5DU K "};
    const farend::Band fb = farend::make_band({f}, 17, 6);
    nearend::SkimBand fs(c);
    skim(fs, fb.audio);
    const auto fmap = fs.band_map();
    const nearend::SkimStation* m = near(fmap, 1500);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->callsign, "SP5VDU");
}

TEST(Skimmer, AStationHeardAgainKeepsItsCallsignAndText) {
    // A station calls, is gone for half a minute (its channel closes), and
    // comes back with an over that has no "DE" in it: the band map lists it
    // under its callsign at once, and its channel holds both overs.
    BandStation b{.callsign = "SP5ERL", .centre_hz = 1000, .baud = 50, .snr_db = 6, .start_s = 0.5};
    b.overs = {"CQ CQ DE SP5ERL SP5ERL PSE K "};
    const farend::Band first = farend::make_band({b}, 15, 11);
    BandStation later = b;
    later.snr_db = -300;  // far below the noise: the band's noise alone
    const farend::Band gap = farend::make_band({later}, 30, 12);
    b.overs = {"UR RST 599 599 NAME IS OLEG QTH MOSCOW "};
    const farend::Band again = farend::make_band({b}, 12, 13);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, first.audio);
    skim(s, gap.audio);
    EXPECT_EQ(near(s.band_map(), 1000), nullptr);  // gone with its signal
    skim(s, again.audio);
    const auto map = s.band_map();
    const nearend::SkimStation* m = near(map, 1000);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->callsign, "SP5ERL");
    EXPECT_TRUE(m->cq);  // as it last called
    // Gone once more and back again: the three overs stay one channel.
    b.overs = {"QTH MOSCOW WX SUNNY "};
    const farend::Band third = farend::make_band({b}, 12, 14);
    skim(s, gap.audio);
    skim(s, third.audio);
    const auto map3 = s.band_map();
    m = near(map3, 1000);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->callsign, "SP5ERL");
    const auto ch = s.channels();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_NE(ch[0].text.find("DE SP5ERL"), std::string::npos) << ch[0].text;
    EXPECT_NE(ch[0].text.find("NAME IS OLEG"), std::string::npos) << ch[0].text;
    EXPECT_NE(ch[0].text.find("WX SUNNY"), std::string::npos) << ch[0].text;
}

TEST(Skimmer, ABandMapWatchedForDaysKeepsOnlyTheLastMinuteOfGoneChannels) {
    // The terminal's band map runs as long as the program does: the text of
    // a channel gone is kept for the minute in which its station, heard
    // again, goes on from it, and then forgotten. A recording's report
    // keeps every channel.
    BandStation b{.callsign = "SP5ERL", .centre_hz = 1000, .baud = 50, .snr_db = 6, .start_s = 0.5};
    const farend::Band calls = farend::make_band({b}, 15, 11);
    BandStation none = b;
    none.snr_db = -300;  // the band's noise alone
    const farend::Band half_minute = farend::make_band({none}, 30, 12);
    const farend::Band longer = farend::make_band({none}, 60, 13);
    modem::SkimConfig c;
    nearend::SkimBand map(c), report(c);
    map.keep_gone_for(0);
    for (nearend::SkimBand* s : {&map, &report}) skim(*s, calls.audio), skim(*s, half_minute.audio);
    ASSERT_EQ(map.channels().size(), 1u);
    EXPECT_TRUE(map.channels()[0].gone);
    for (nearend::SkimBand* s : {&map, &report}) skim(*s, longer.audio);
    EXPECT_TRUE(map.channels().empty());
    ASSERT_EQ(report.channels().size(), 1u);
    EXPECT_EQ(report.channels()[0].callsign, "SP5ERL");
}

TEST(Skimmer, ACodeRunDroppedInAPauseTakesItsShiftWithIt) {
    // Early in the station's listening pause two codes come across, a
    // figures shift and a figure: too short a run, they are not shown. The
    // station's next over, with no shift code of its own (it keys letters
    // still), must read as letters, not as the figures of the same codes.
    BandStation a{.callsign = "UA3ABC", .centre_hz = 1500, .baud = 50, .snr_db = 10, .start_s = 0.5};
    a.overs = {"CQ CQ DE UA3ABC K ", "CQ TEST DE UA3ABC K "};
    farend::Band band = farend::make_band({a}, 12, 31);
    // Five and a half characters' time after the over's last start element
    // (a 50 Bd character with one and a half stop elements takes 150 ms).
    const double at = band.sent[0].char_end_s[17] - 0.15 + 5.5 * 0.15;
    BandStation leak = a;
    leak.overs = {"5"};
    leak.start_s = at - 0.3;  // its carrier comes first: only its two codes are added
    const farend::Band with = farend::make_band({leak}, 12, 31);
    const farend::Band noise = farend::make_band({leak}, 12, 31, 5);  // the same noise, no station
    for (std::size_t k = static_cast<std::size_t>(at * 48000); k < static_cast<std::size_t>((at + 0.32) * 48000); ++k)
        band.audio[k] += with.audio[k] - noise.audio[k];
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    s.finish();
    const auto ch = s.channels();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_NE(ch[0].text.find("K CQ TEST DE UA3ABC"), std::string::npos) << ch[0].text;
}

TEST(Skimmer, CopiesAWeakStationBesideAStrongNeighbour) {
    // 75 Bd at -4 dB, and 300 Hz up a station 14 dB stronger: its space
    // tone falls 130 Hz from the weak one's mark, in the matched filters'
    // side lobes. Each channel hears its own tones through its filter, and
    // the weak one copies as if alone.
    std::vector<BandStation> st(2);
    st[0] = {.callsign = "SP4QMO", .centre_hz = 1200, .baud = 75, .snr_db = -4, .start_s = 0.5};
    st[1] = {.callsign = "VE6CM", .centre_hz = 1500, .baud = 75, .snr_db = 10, .start_s = 1.5};
    const farend::Band band = farend::make_band(st, 40, 21);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    s.finish();
    const auto ch = s.channels();
    const nearend::SkimChannel* weak = richest_near(ch, 1200, 40);
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(weak->callsign, "SP4QMO");
    EXPECT_LT(cer(weak->text, band.sent[0].text), 0.03) << weak->text << "\n" << band.sent[0].text;
}

TEST(Skimmer, AChannelOpenedOffItsSignalMovesOntoIt) {
    // Two fading stations 342 Hz apart: the detector first sees the upper
    // one 77 Hz low, where its lanes' AFC cannot reach its tones and their
    // channel filter cuts its mark. The channel opens again where the AFC
    // points, on the station, and copies it as well as the station alone.
    std::vector<BandStation> st(2);
    st[0] = {.callsign = "PA8TA", .centre_hz = 400, .baud = 50, .snr_db = 0, .partner = "OH5MI", .fading = true,
             .start_s = 2.396};
    st[1] = {.callsign = "JA0QZE", .centre_hz = 742, .baud = 50, .snr_db = 10, .cq = false, .partner = "DL9TGC",
             .fading = true, .start_s = 2.728};
    const farend::Band band = farend::make_band(st, 30, 9);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    s.finish();
    const auto ch = s.channels();
    const nearend::SkimChannel* best = richest_near(ch, 742, 100);
    ASSERT_NE(best, nullptr);
    EXPECT_NEAR(best->offset_hz, 742, 10);
    EXPECT_LT(cer(best->text, band.sent[1].text), 0.05) << best->text << "\n" << band.sent[1].text;  // 9.5 % where it stayed off
}

TEST(Skimmer, AChannelOpenedALittleOffItsSignalMovesOntoIt) {
    // EA4UFN of the benchmark's seed 29: -2 dB in fades between a +10 dB
    // station 261 Hz below and a +3 dB one 259 Hz above. The detector sees
    // it 20 Hz low, where its lanes' channel filter lets in the tone of
    // the strong neighbour below, and its first "DE EA4UFN" was lost. The
    // channel opens again on it and copies the first call.
    const SkimmedBand b = skim_benchmark_band(29, 16);
    ASSERT_EQ(b.st[6].callsign, "EA4UFN");
    const nearend::SkimChannel* best = richest_near(b.ch, b.st[6].centre_hz, 60);
    ASSERT_NE(best, nullptr);
    EXPECT_NEAR(best->offset_hz, b.st[6].centre_hz, 10);
    EXPECT_NE(best->text.find("DE EA4UFN GM"), std::string::npos) << best->text;
}

TEST(Skimmer, AStationBesideAnotherShowsItsCallsignAsSoonAsItsFirstCallIsHeard) {
    // OK0RGL (seed 37): the detector first opens a channel between two
    // stations, 98 Hz from the fading one below, that reads neither and
    // stays undecided. The station beside it gets its own channel all the
    // same (it waited 28 s).
    // EA4UFN (seed 29, the same as above) comes up out of a fade at 5 s, 7
    // to 9 dB over the noise, but the strong neighbour's tone 30 Hz beside
    // one of its tones in the detector's frames dilutes how far its two go
    // against each other: its channel opened only at 9 s, 3 s after its
    // first call.
    const struct {
        std::uint64_t seed;
        double seconds;
        std::size_t station;
        const char* call;
    } cases[] = {{37, 30, 1, "OK0RGL"}, {29, 12, 6, "EA4UFN"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        const SkimmedBand b = skim_benchmark_band(k.seed, k.seconds);
        ASSERT_EQ(b.st[k.station].callsign, k.call);
        const nearend::SkimChannel* best = richest_near(b.ch, b.st[k.station].centre_hz, 60);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best->callsign, k.call);
        EXPECT_LT(best->callsign_us / 1e6, b.band.sent[k.station].first_call_end_s + 2);
    }
}

TEST(Skimmer, TakesTheStationsOwnSpeedOnTheBenchmarkBand) {
    // N1ZMU: a strong 50 Bd station whose first words are a callsign's rare
    // letters ("SM4JZ DE N1ZMU"): the 75 Bd lane makes of its characters
    // codes out of pace, dropped between the runs, whose letters alone
    // would read better than the right speed's callsigns. Only what a speed
    // shows counts: 50 Bd is taken, and the text holds the first over.
    // I2HWZ: a 75 Bd station at -4 dB in a fade; in its channel's first
    // seconds the 50 Bd lane read almost as well, was taken for a speed
    // that reads the same signal alike and held the channel for 18 s. Only
    // 45.45 and 50 Bd read one signal alike: 75 Bd is taken.
    const struct {
        std::uint64_t seed;
        double seconds;
        const char* call;
        double baud, most_cer;
    } cases[] = {{25, 30, "N1ZMU", 50, 0.02}, {33, 12, "I2HWZ", 75, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        const SkimmedBand b = skim_benchmark_band(k.seed, k.seconds);
        ASSERT_EQ(b.st[6].callsign, k.call);
        const nearend::SkimChannel* best = richest_near(b.ch, b.st[6].centre_hz, 60);
        ASSERT_NE(best, nullptr);
        EXPECT_DOUBLE_EQ(best->baud, k.baud);
        EXPECT_EQ(best->callsign, k.call);
        EXPECT_LT(cer(best->text, b.band.sent[6].text), k.most_cer) << best->text;
    }
}

TEST(Skimmer, AStationsCopyOneShiftAwayGivesWayToIt) {
    // SP8LPP (seed 16, -4 dB, steady): a channel 160 Hz below it, read the
    // other way, copies it through the tone they share, its own far tone
    // bare, and was decided first (at a wrong speed too); the station's own
    // channel, undecided and seen weaker, was closed as the copy and its
    // place held empty: the station went unread for 35 s. The copy gives
    // way, and the station's channel reads it from its first over.
    const SkimmedBand b = skim_benchmark_band(16, 20);
    ASSERT_EQ(b.st[3].callsign, "SP8LPP");
    const nearend::SkimChannel* best = richest_near(b.ch, b.st[3].centre_hz, 60);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->callsign, "SP8LPP");
    EXPECT_DOUBLE_EQ(best->baud, 45.45);
    EXPECT_LT(cer(best->text, b.band.sent[3].text), 0.05) << best->text;
}

TEST(Skimmer, TakesNoSpeedWhosePaceIsAnothers) {
    // A fading station whose first words read better at the neighbouring
    // speed (the regenerator follows the signal's pace): that speed's
    // characters come at a pace no station of its own speed keys, so it is
    // not taken, and the right one is once it reads.
    const struct {
        double baud;
        std::uint64_t seed;
    } cases[] = {{45.45, 29}, {50, 9}};
    for (const auto& k : cases) {
        BandStation b{.callsign = "PA9LBO", .centre_hz = 1500, .baud = k.baud, .snr_db = -2, .cq = false,
                      .partner = "F0PPE", .fading = true, .start_s = 0.5};
        const farend::Band band = farend::make_band({b}, 20, k.seed);
        modem::SkimConfig c;
        nearend::SkimBand s(c);
        skim(s, band.audio);
        bool found = false;
        for (const auto& ch : s.channels()) {
            if (std::fabs(ch.offset_hz - 1500) >= 60) continue;
            found = true;
            EXPECT_DOUBLE_EQ(ch.baud, k.baud) << k.seed;
        }
        EXPECT_TRUE(found) << k.seed;
    }
}

TEST(Skimmer, TakesNoSpeedOnRyAndTheTextAfterItDecides) {
    // A station opens each over with a long RY, as stations tune in their
    // partners. Each speed's receiver makes codes of it that repeat (75 Bd
    // on 45.45 Bd RY: "ILNILN,82,8),82"), some at their own pace and
    // reading better than text, and a channel taken at such a speed read
    // none of the text after it. No speed is taken on RY: the call after
    // it decides, at each speed, on a clean band, a quiet one and a noisy
    // one.
    const std::string ry = [] {
        std::string s;
        for (int k = 0; k < 34; ++k) s += "RY";
        return s;
    }();
    const struct {
        double snr_db;
        bool noise;
    } levels[] = {{45, false}, {45, true}, {0, true}};
    for (double baud : {45.45, 50.0, 75.0})
        for (const auto& l : levels) {
            SCOPED_TRACE(std::to_string(baud) + " Bd, " + std::to_string(l.snr_db) + " dB" + (l.noise ? "" : " without noise"));
            BandStation b{.callsign = "RA3DMO", .centre_hz = 1500, .baud = baud, .snr_db = l.snr_db, .start_s = 0.5};
            b.overs = {ry + " CQ CQ DE RA3DMO RA3DMO K "};
            farend::Band band = farend::make_band({b}, 30, 2, -1, 8000);
            if (!l.noise) {  // the keying alone: the same noise taken away
                const farend::Band noise = farend::make_band({b}, 30, 2, 1, 8000);
                for (std::size_t k = 0; k < band.audio.size(); ++k) band.audio[k] -= noise.audio[k];
            }
            modem::SkimConfig c;
            c.sample_rate = 8000;
            nearend::SkimBand s(c);
            skim(s, band.audio);
            const auto map = s.band_map();
            ASSERT_EQ(map.size(), 1u);
            EXPECT_EQ(map[0].callsign, "RA3DMO");
            EXPECT_DOUBLE_EQ(map[0].baud, baud);
            const auto channels = s.channels();
            const nearend::SkimChannel* ch = richest_near(channels, 1500, 60);
            ASSERT_NE(ch, nullptr);
            EXPECT_NE(ch->text.find("RYRY CQ CQ DE RA3DMO RA3DMO K RYRY"), std::string::npos) << ch->text;
        }
}

TEST(Skimmer, AChannelAtAWrongSpeedRecoversWhenTextFollowsItsRy) {
    // A 75 Bd station calls and goes; at once a 45.45 Bd station answers on
    // the same frequency, each over led by RY. The channel holds 75 Bd, at
    // which the new station's RY reads as repeats ("ILNILN,82,8),82") that
    // once kept the channel there, over after over; they tell nothing, the
    // text after them reads as no text does, and the channel opens afresh
    // at 45.45 Bd.
    BandStation a{.callsign = "SP5ERL", .centre_hz = 1000, .baud = 75, .snr_db = 10, .start_s = 0.5};
    a.overs = {"CQ CQ DE SP5ERL SP5ERL K "};
    const farend::Band first = farend::make_band({a}, 8, 11);
    BandStation b{.callsign = "UA3ABC", .centre_hz = 1000, .baud = 45.45, .snr_db = 10, .start_s = 0.2};
    b.overs = {"RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY SP5ERL DE UA3ABC UR RST 599 599 HW? SP5ERL DE UA3ABC K "};
    const farend::Band second = farend::make_band({b}, 60, 12);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, first.audio);
    skim(s, second.audio);
    const auto map = s.band_map();
    const nearend::SkimStation* m = near(map, 1000);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->callsign, "UA3ABC");
    EXPECT_DOUBLE_EQ(m->baud, 45.45);
}

TEST(Skimmer, ReadsEachChannelBothWaysAndKeepsTheSenseThatReadsAsText) {
    // Nothing says which tone is mark. The band's first stations key it on
    // the lower tone (lower sideband): read both ways, each keeps the sense
    // that reads as text, and the channels after them open in that sense
    // alone. One that comes later keyed the other way reads as nothing in
    // it and opens again both ways. Strong stations read the other way one
    // shift off, through one tone, are no stations of their own.
    std::vector<BandStation> st(4);
    st[0] = {.callsign = "DL1ABC", .centre_hz = 600, .baud = 45.45, .snr_db = 20, .start_s = 0.5, .mark_lower = true};
    st[1] = {.callsign = "UA3XYZ", .centre_hz = 1100, .baud = 50, .snr_db = 0, .cq = false, .partner = "G4KLM",
             .start_s = 1.0, .mark_lower = true};
    st[2] = {.callsign = "JA1QRP", .centre_hz = 1600, .baud = 75, .snr_db = 20, .start_s = 1.5, .mark_lower = true};
    st[3] = {.callsign = "K1REV", .centre_hz = 2200, .baud = 45.45, .snr_db = 6, .start_s = 15};
    const farend::Band band = farend::make_band(st, 40, 3);
    modem::SkimConfig c;
    ASSERT_EQ(c.mark, modem::MarkSense::either);
    nearend::SkimBand s(c);
    skim(s, band.audio);
    EXPECT_EQ(s.band_map().size(), st.size());
    const auto ch = s.channels();
    for (const auto& b : st) {
        const nearend::SkimChannel* m = richest_near(ch, b.centre_hz, 40);
        ASSERT_NE(m, nullptr) << b.callsign;
        EXPECT_EQ(m->callsign, b.callsign);
        EXPECT_DOUBLE_EQ(m->baud, b.baud) << b.callsign;
        EXPECT_EQ(m->mark, b.mark_lower ? -1 : 1) << b.callsign;
    }
    // The sense given is the only one read: the station keyed the other way is not.
    c.mark = modem::MarkSense::lower;
    nearend::SkimBand given(c);
    skim(given, band.audio);
    EXPECT_EQ(near(given.band_map(), 2200), nullptr);
    EXPECT_NE(near(given.band_map(), 600), nullptr);
}

// How often a word stands in a text, as a whole word.
int count_words(const std::string& text, const std::string& w) {
    int n = 0;
    for (std::size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1))
        n += (at == 0 || text[at - 1] == ' ') && (at + w.size() == text.size() || text[at + w.size()] == ' ');
    return n;
}

TEST(Skimmer, TakesTheSpeedAtItsOwnPaceWhenFadesLeaveLittleText) {
    // F4YJU of the benchmark's seed 47, alone: 45.45 Bd at -2 dB in deep
    // fades. What comes through reads as text only now and then, per code
    // far worse than a clean station's, and the 50 Bd lane reads it nearly
    // alike; but only 45.45 Bd keeps its own pace. The speed is taken and
    // the channel holds the station to the end, each over once (not closed
    // undecided after half a minute and opened again on the same past).
    const auto st = farend::random_stations(47, 8, {-8, -6, -4, -2, 0, 3, 6, 10});
    ASSERT_EQ(st[6].callsign, "F4YJU");
    const farend::Band band = farend::make_band(st, 45, 47, 6);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, band.audio);
    s.finish();
    const auto ch = s.channels();
    const nearend::SkimChannel* best = richest_near(ch, st[6].centre_hz, 60);
    ASSERT_NE(best, nullptr);
    EXPECT_DOUBLE_EQ(best->baud, 45.45);
    EXPECT_EQ(best->callsign, "F4YJU");
    EXPECT_FALSE(best->gone);
    EXPECT_LE(count_words(best->text, "PSE"), count_words(band.sent[6].text, "PSE")) << best->text;
}

TEST(Skimmer, WhatAWrongSpeedMisreadIsNotKept) {
    // A 50 Bd station calls twice and goes; at once a 75 Bd station answers
    // on the same frequency. The channel's 50 Bd lane reads the new signal
    // as no text reads, until the channel opens afresh at 75 Bd on the
    // band's past: what the 50 Bd lane made of that past goes, and the
    // first station's overs stay, once each.
    BandStation a{.callsign = "SP5ERL", .centre_hz = 1000, .baud = 50, .snr_db = 10, .start_s = 0.5};
    a.overs = {"CQ CQ DE SP5ERL SP5ERL ONE K ", "CQ CQ DE SP5ERL SP5ERL TWO K ", "CQ CQ DE SP5ERL SP5ERL THREE K "};
    const farend::Band first = farend::make_band({a}, 16, 11);
    BandStation b{.callsign = "UA3ABC", .centre_hz = 1000, .baud = 75, .snr_db = 10, .cq = false,
                  .partner = "SP5ERL", .start_s = 0.2};
    const farend::Band second = farend::make_band({b}, 30, 12);
    modem::SkimConfig c;
    nearend::SkimBand s(c);
    skim(s, first.audio);
    skim(s, second.audio);
    s.finish();
    const auto ch = s.channels();
    const nearend::SkimChannel* best = richest_near(ch, 1000, 60);
    ASSERT_NE(best, nullptr);
    EXPECT_DOUBLE_EQ(best->baud, 75);
    EXPECT_EQ(best->callsign, "UA3ABC");
    EXPECT_EQ(count_words(best->text, "ONE"), 1) << best->text;
    EXPECT_EQ(count_words(best->text, "TWO"), 1) << best->text;
    EXPECT_NE(best->text.find("SP5ERL DE UA3ABC SK"), std::string::npos) << best->text;
    // The misread codes came as long words of random letters.
    std::size_t word = 0, longest = 0;
    for (char x : best->text) word = x == ' ' || x == '\r' || x == '\n' ? 0 : word + 1, longest = std::max(longest, word);
    EXPECT_LE(longest, 8u) << best->text;
}

}  // namespace

namespace {

// An SDR's band: stations 250 to 330 Hz apart on both sides of its centre
// and across the filter bank's channel edges (at +-500 Hz, +-1500 Hz, ...),
// one near the band's edge and one far off in the other half, pushed as
// complex samples in blocks of an SDR's size: each found at its offset
// with its callsign and text, and nothing else listed.
TEST(Skimmer, FindsEveryStationOfAnIqBandAtItsOffset) {
    std::vector<BandStation> st = {
        {.callsign = "DL1ABC", .centre_hz = -760, .baud = 45.45, .snr_db = 8, .start_s = 0.5},
        {.callsign = "UA3XYZ", .centre_hz = -480, .baud = 75, .snr_db = 2, .cq = false, .partner = "G4KLM", .start_s = 1.0},
        {.callsign = "OH2BBB", .centre_hz = -200, .baud = 50, .snr_db = 4, .fading = true, .start_s = 1.5},
        {.callsign = "K1XX", .centre_hz = 130, .baud = 45.45, .snr_db = 10, .start_s = 0.8},
        {.callsign = "JA1ZZ", .centre_hz = 1490, .baud = 45.45, .snr_db = 6, .start_s = 2.0},
        {.callsign = "VE3QQ", .centre_hz = 21500, .baud = 45.45, .snr_db = 6, .start_s = 1.2},
        {.callsign = "SP9AAA", .centre_hz = -17350, .baud = 75, .snr_db = 6, .start_s = 0.6},
    };
    const double rate = 48000;
    const farend::IqBand b = farend::make_iq_band(st, 25, 3, rate);
    nearend::SkimBand s(modem::SkimConfig::iq_band(rate));
    const std::size_t block = 16384;  // a typical SDR transfer
    for (std::size_t k = 0; k < b.iq.size(); k += block) s.push_iq(b.iq.data() + k, std::min(block, b.iq.size() - k));
    const auto map = s.band_map();
    EXPECT_EQ(map.size(), st.size());
    s.finish();
    const auto ch = s.channels();
    for (std::size_t i = 0; i < st.size(); ++i) {
        const nearend::SkimStation* m = near(map, st[i].centre_hz);
        ASSERT_NE(m, nullptr) << st[i].callsign;
        EXPECT_EQ(m->callsign, st[i].callsign);
        EXPECT_NEAR(m->offset_hz, st[i].centre_hz, 10) << st[i].callsign;
        EXPECT_DOUBLE_EQ(m->baud, st[i].baud) << st[i].callsign;
        const nearend::SkimChannel* c = richest_near(ch, st[i].centre_hz, 40);
        ASSERT_NE(c, nullptr);
        EXPECT_LT(cer(c->text, b.sent[i].text), st[i].fading ? 0.15 : 0.03) << st[i].callsign << ": " << c->text;
    }
}

// Three minutes of an I/Q band's noise (48 kHz of it) list no station
// (bench/skim_band --iq runs ten).
TEST(Skimmer, MakesUpNoStationFromAnIqBandsNoise) {
    const double rate = 48000;
    nearend::SkimBand s(modem::SkimConfig::iq_band(rate));
    std::vector<std::complex<float>> x;
    std::set<int> listed;
    // Each second's seed drawn from a stream: seeds one apart would start
    // streams one draw apart, and the three minutes would be two seconds
    // of noise over and over.
    farend::ChannelRandom seeds(100);
    for (int k = 0; k < 180; ++k) {
        farend::iq_noise(seeds.bits(), rate, x, static_cast<std::size_t>(rate));
        s.push_iq(x.data(), x.size());
        for (const auto& m : s.band_map()) listed.insert(m.channel);
    }
    EXPECT_TRUE(listed.empty());
}

}  // namespace
