// The skimmer on a band: stations through the HF channel model
// (farend/skim_stations) into farend::SkimBand; the band map's stations,
// callsigns, speeds and scripts, and nothing made up from noise.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "farend/hf_channel.h"
#include "farend/skim_stations.h"
#include "farend/skim_text.h"
#include "platform/cp866.h"

namespace {

using farend::BandStation;

// The band through the skimmer in 20 ms blocks, as a sound card hands it over.
void skim(farend::SkimBand& s, const std::vector<float>& a) {
    for (std::size_t k = 0; k < a.size(); k += 960) s.push(a.data() + k, std::min<std::size_t>(960, a.size() - k));
}

const farend::SkimStation* near(const std::vector<farend::SkimStation>& map, double hz) {
    for (const auto& m : map)
        if (std::fabs(m.offset_hz - hz) < 40) return &m;
    return nullptr;
}

TEST(Skimmer, FindsEveryStationOfASmallBandWithItsCallsign) {
    // One of each speed, a weak one at -4 dB, one fading, one in a contact.
    std::vector<BandStation> st(3);
    st[0] = {"DL1ABC", 700, 45.45, 6, true, "", false, 0.5};
    st[1] = {"UA3XYZ", 1300, 50, -4, false, "G4KLM", false, 2.0};
    st[2] = {"JA1QRP", 2000, 75, 3, true, "", true, 1.0};
    const farend::Band band = farend::make_band(st, 30, 7);
    modem::SkimConfig c;
    farend::SkimBand s(c);
    skim(s, band.audio);
    const auto map = s.band_map();
    EXPECT_EQ(map.size(), 3u);
    for (const auto& b : st) {
        const farend::SkimStation* m = near(map, b.centre_hz);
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
}

TEST(Skimmer, ShowsAnMtk2StationInCyrillic) {
    // A Russian station keys Cyrillic capitals under the Latin shift, as the
    // system's keyer does: the codes are those of Latin letters, only the
    // letters' frequencies tell the script. Its callsign stays Latin.
    BandStation b{"UA9ABC", 1500, 50, 6, false, "", false, 0.5};
    b.overs = {"ЗДРАВСТВУЙТЕ ДОРОГОЙ ДРУГ СПАСИБО ЗА ВЫЗОВ МОЙ ГОРОД МОСКВА ПОГОДА ТЕПЛО DE UA9ABC К "_cp};
    const farend::Band band = farend::make_band({b}, 40, 3);
    modem::SkimConfig c;
    farend::SkimBand s(c);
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
    farend::SkimBand s(c);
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
    // introduces the call.
    std::vector<BandStation> st(2);
    st[0] = {"SP5ERL", 1000, 50, 10, true, "", false, 0.5};
    st[0].overs = {"CQ CQ DE SP5ER SP5ERL SP5ERL PSE K "};
    st[1] = {"K1ABC", 2000, 45.45, 10, true, "", false, 0.5};
    st[1].overs = {"CQ CQMDE K1ABC K1ABC K "};
    const farend::Band band = farend::make_band(st, 30, 5);
    modem::SkimConfig c;
    farend::SkimBand s(c);
    skim(s, band.audio);
    const auto map = s.band_map();
    for (const auto& b : st) {
        const farend::SkimStation* m = near(map, b.centre_hz);
        ASSERT_NE(m, nullptr) << b.callsign;
        EXPECT_EQ(m->callsign, b.callsign);
    }
}

TEST(Skimmer, TakesOnlyCallsignShapedWords) {
    const struct {
        const char* word;
        bool call;
    } cases[] = {
        {"K1ABC", true},   {"UA3XYZ", true}, {"2E0ABC", true}, {"DL1ABC/P", true}, {"F/G4KLM", true},
        {"599", false},    {"QTH", false},   {"K1", false},    {"K1AB9", false},
        {"K1A#C", false},  {"/K1A", false},  {"K1ABCDEFGHJ", false}, {"ABC1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(farend::callsign_shaped(c.word), c.call) << c.word;
}

}  // namespace
