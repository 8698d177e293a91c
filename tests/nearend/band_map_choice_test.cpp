// The band map's highlight and keys (nearend/band_map_choice.h): the
// highlight follows its station while the list changes, the tune key moves
// the tuning point's pair onto the station, the take key types the CALL
// field's entry.
#include <gtest/gtest.h>

#include "nearend/band_map_choice.h"
#include "nearend/band_map_keys.h"
#include "platform/cp866.h"

namespace {

using namespace nearend::band_scan;

nearend::SkimStation station(int channel, double hz, const std::string& call) {
    return {hz, call, false, 20, 1, channel, ""};
}

std::string highlighted(const nearend::BandMapChoice& c) {
    const auto p = c.picture(nullptr);
    return p.highlight < 0 ? "" : p.stations[p.highlight].callsign;
}

TEST(BandMapChoice, TheHighlightFollowsItsStation) {
    nearend::BandMapChoice c;
    std::vector<unsigned char> typed;
    bool open = false;
    EXPECT_EQ(highlighted(c), "");
    c.press(Down, nullptr, open, typed);  // nothing listed: nothing to move
    c.update({station(1, 800, "AA1A"), station(2, 1200, "BB2B"), station(3, 1900, "CC3C")}, 5);
    EXPECT_EQ(highlighted(c), "AA1A");
    struct Step {
        int key;
        const char* want;
    } steps[] = {{Up, "AA1A"}, {Down, "BB2B"}, {AltN, "CC3C"}, {Down, "CC3C"}, {AltB, "BB2B"}};
    for (const Step& s : steps) {
        c.press(s.key, nullptr, open, typed);
        EXPECT_EQ(highlighted(c), s.want) << s.key;
    }
    EXPECT_FALSE(open);
    EXPECT_TRUE(typed.empty());
    // A new station below it: the highlight stays on BB2B.
    c.update({station(4, 500, "DD4D"), station(1, 800, "AA1A"), station(2, 1210, "BB2B"), station(3, 1900, "CC3C")}, 6);
    EXPECT_EQ(highlighted(c), "BB2B");
    // BB2B has gone: the station nearest to where it was.
    c.update({station(4, 500, "DD4D"), station(1, 800, "AA1A"), station(3, 1900, "CC3C")}, 7);
    EXPECT_EQ(highlighted(c), "AA1A");
    c.press(Window, nullptr, open, typed);
    EXPECT_TRUE(open);
}

TEST(BandMapChoice, TuneAndTakeActOnTheHighlightedStation) {
    nearend::BandMapChoice c;
    c.update({station(1, 1000, "SP5TRA"), station(2, 1600, "UA3XYZ/P"), station(3, 2200, "")}, 5);
    modem::TuningPoint p({2295, 2125}, false, true);
    std::vector<unsigned char> typed;
    bool open = true;
    c.press(Tune, &p, open, typed);
    EXPECT_EQ(p.tuned().mark, 1085);  // the configured order and shift, the middle on the station
    EXPECT_EQ(p.tuned().space, 915);
    c.press(Take, &p, open, typed, true);  // the transmitter on: nothing typed
    EXPECT_TRUE(typed.empty());
    c.press(Take, &p, open, typed);
    const std::vector<unsigned char> f6 = {0, 0x40};
    std::vector<unsigned char> want = f6;
    for (char ch : std::string("SP5TRA")) want.push_back(static_cast<unsigned char>(ch));
    want.push_back(13);
    EXPECT_EQ(typed, want);
    // A callsign longer than the field: its first seven characters.
    typed.clear();
    c.press(Down, &p, open, typed);
    c.press(Take, &p, open, typed);
    want = f6;
    for (char ch : std::string("UA3XYZ/")) want.push_back(static_cast<unsigned char>(ch));
    want.push_back(13);
    EXPECT_EQ(typed, want);
    // A station without a callsign: nothing typed; tuned all the same.
    typed.clear();
    c.press(Down, &p, open, typed);
    c.press(Take, &p, open, typed);
    c.press(Tune, &p, open, typed);
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(p.tuned().mark, 2285);
    EXPECT_TRUE(open);
}

}  // namespace

TEST(BandMapChoice, TheHeaderTellsOfAudioTheSkimmerLost) {
    nearend::BandMapChoice c;
    c.running();
    auto header = [&c] {
        const std::string t = nearend::band_map_text(c.picture(nullptr));
        return t.substr(0, t.find('\n'));
    };
    c.update({station(1, 800, "AA1A")}, 12);
    EXPECT_NE(header().find("S-F8 tune"), std::string::npos);
    c.dropped(3.4, 12);
    EXPECT_NE(header().find("3 s of audio lost"), std::string::npos) << header();
    EXPECT_EQ(c.picture(nullptr).stations.size(), 1u);
    c.update({station(1, 800, "AA1A")}, 50);  // long after the loss: the keys again
    EXPECT_NE(header().find("S-F8 tune"), std::string::npos) << header();
}

// A station that has stopped keying (its contrast unknown, -99) shows no
// figure, not "-99 dB"; one keying shows its contrast.
TEST(BandMapChoice, AStationThatStoppedKeyingShowsNoContrast) {
    nearend::BandMapPicture p;
    p.running = true;
    p.stations = {{800, "AA1A", false, -99, 12, 1, "TEST"}, {1200, "BB2B", true, 17.4, 1, 2, "CQ"}};
    const std::vector<nearend::BandMapRow> rows = nearend::band_map_rows(p);
    EXPECT_NE(rows.at(2).utf8.find("AA1A                - dB"), std::string::npos) << rows.at(2).utf8;
    EXPECT_EQ(rows.at(2).utf8.find("-99"), std::string::npos) << rows.at(2).utf8;
    EXPECT_NE(rows.at(3).utf8.find("BB2B        CQ     17 dB"), std::string::npos) << rows.at(3).utf8;
}

namespace {

nearend::RadioView rig_on(double dial_hz, const char* mode, bool answering = true) {
    nearend::RadioView r;
    r.rig.rig = true;
    r.rig.answering = answering;
    r.rig.dial = {dial_hz, mode};
    if (answering) r.air = nearend::AirFrequency(r.rig.dial, 2125);
    return r;
}

// With a rig the title gives the band and the dial, and each station its
// frequency on the air (its mark's) beside its offset, on either sideband;
// a rig that does not answer is said, and no frequency shown.
TEST(BandMapChoice, WithARigEachStationHasItsFrequencyOnTheAir) {
    nearend::BandMapChoice c;
    c.running();
    c.update({nearend::SkimStation{1000, "SP5TRA", true, 20, 1, 1, "CQ"},
              nearend::SkimStation{2210, "UA3XYZ", false, 15, 2, 2, ""}},
             12);
    struct Case {
        nearend::RadioView radio;
        const char* title;
        const char* first, *second;
    } cases[] = {
        {rig_on(14080000, "USB"), " Band map 20 m  14080.0 USB  2 stations  12 s", ">  1000 Hz   14081.1  SP5TRA",
         "   2210 Hz   14082.3  UA3XYZ"},
        {rig_on(7045000, "LSB"), " Band map 40 m  7045.0 LSB  2 stations  12 s", ">  1000 Hz    7044.1  SP5TRA",
         "   2210 Hz    7042.9  UA3XYZ"},
        {rig_on(14080000, "USB", false), " Band map  rig: no answer  2 stations", ">  1000 Hz            SP5TRA",
         "   2210 Hz            UA3XYZ"},
    };
    for (const Case& k : cases) {
        nearend::BandMapPicture pic = c.picture(nullptr);
        pic.radio = k.radio;
        const std::string t = nearend::band_map_text(pic);
        EXPECT_EQ(t.rfind(k.title, 0), 0u) << t;
        EXPECT_NE(t.find("   Offset       kHz  Callsign"), std::string::npos) << t;
        EXPECT_NE(t.find(k.first), std::string::npos) << t;
        EXPECT_NE(t.find(k.second), std::string::npos) << t;
        for (const auto& row : nearend::band_map_rows(pic)) {
            std::size_t n = 0;
            for (std::size_t i = 0; i < row.utf8.size(); ++n) pf::utf8_next(row.utf8, i);
            EXPECT_EQ(n, 80u) << row.utf8;
        }
    }
}

// QSY: the dial that puts the highlighted station's middle on the
// configured tones' middle, on either sideband; refused with a reason
// while transmitting, without a rig or an answer, or without a sideband.
TEST(BandMapChoice, QsyPutsTheHighlightedStationOnTheConfiguredTones) {
    nearend::BandMapChoice c;
    c.update({station(1, 1000, "SP5TRA"), station(2, 1600, "UA3XYZ")}, 5);
    modem::TuningPoint p({2125, 2295}, false, true);  // the middle at 2210
    EXPECT_EQ(c.qsy(rig_on(14080000, "USB"), &p, false).dial_hz, 14080000 - 1210);
    EXPECT_EQ(c.qsy(rig_on(7045000, "LSB"), &p, false).dial_hz, 7045000 + 1210);
    EXPECT_EQ(c.qsy(rig_on(14080000, "RTTY"), &p, false).dial_hz, 14080000 + 1210);
    std::vector<unsigned char> typed;
    bool open = true;
    c.press(Down, &p, open, typed);
    EXPECT_EQ(c.qsy(rig_on(14080000, "PKTUSB"), &p, false).dial_hz, 14080000 - 610);
    struct Refusal {
        nearend::RadioView radio;
        bool transmitting;
        const char* why;
    } refusals[] = {
        {rig_on(14080000, "USB"), true, "not while transmitting"},
        {nearend::RadioView{}, false, "no rig"},
        {rig_on(14080000, "USB", false), false, "no answer"},
        {rig_on(145000000, "FM"), false, "FM has no sideband"},
    };
    for (const Refusal& r : refusals) {
        const auto q = c.qsy(r.radio, &p, r.transmitting);
        EXPECT_EQ(q.dial_hz, 0);
        EXPECT_NE(q.refused.find(r.why), std::string::npos) << q.refused;
    }
    EXPECT_NE(nearend::BandMapChoice{}.qsy(rig_on(14080000, "USB"), &p, false).refused.find("no station"),
              std::string::npos);
}

// On an I/Q band (an SDR's) the offsets are from the centre, either sign:
// each station's frequency is the centre plus its offset, the title names
// the centre; the tune key moves the main receiver's channel under its
// tones onto the station, which the list then marks as the one listened
// to; the QSY key puts the station on the configured tones. The channel's
// dial follows the sideband the tones ask for.
TEST(BandMapChoice, OnAnIqBandTheKeysMoveTheReceiversChannel) {
    nearend::BandMapChoice c;
    c.running();
    c.update({nearend::SkimStation{-21330, "SP5TRA", true, 20, 1, 1, "CQ"},
              nearend::SkimStation{4420, "UA3XYZ", false, 15, 2, 2, ""}},
             12);
    for (const bool lower : {true, false}) {
        modem::TuningPoint p(lower ? modem::Tones{2125, 2295} : modem::Tones{2295, 2125}, false, true);
        nearend::ChannelDial channel(14100000, p.configured().mark, p.configured().space);
        EXPECT_EQ(channel.lower(), lower);
        EXPECT_EQ(channel.offset_of(2210), 0);  // the tones' middle starts on the centre
        std::vector<unsigned char> typed;
        bool open = true;
        p.nudge(40);  // the operator's tones off their configured place: the tune key keeps them
        c.press(Tune, &p, open, typed, false, &channel);
        EXPECT_EQ(channel.offset_of(2250), -21330);
        EXPECT_EQ(p.tuned().mark + p.tuned().space, 4500);
        EXPECT_EQ(channel.channel_radio().rig.dial.mode, lower ? "LSB" : "USB");
        EXPECT_EQ(channel.channel_radio().rig.dial.hz, 14100000 + channel.offset());

        nearend::BandMapPicture pic = c.picture(&p, &channel);
        pic.radio = channel.band_radio();
        std::string t = nearend::band_map_text(pic);
        EXPECT_EQ(t.rfind(" Band map 20 m  14100.0 IQ  2 stations  12 s", 0), 0u) << t;
        EXPECT_NE(t.find("    Offset       kHz  Callsign"), std::string::npos) << t;
        // The receiver's tones have not yet heard the station: it is marked once they do.
        EXPECT_NE(t.find("> -21330 Hz   14078.8  SP5TRA"), std::string::npos) << t;
        EXPECT_NE(t.find("    4420 Hz   14104.5  UA3XYZ"), std::string::npos) << t;
        for (const auto& row : nearend::band_map_rows(pic)) {
            std::size_t n = 0;
            for (std::size_t i = 0; i < row.utf8.size(); ++n) pf::utf8_next(row.utf8, i);
            EXPECT_EQ(n, 80u) << row.utf8;
        }

        c.press(Down, &p, open, typed, false, &channel);
        EXPECT_EQ(c.qsy_channel(channel, &p), "");
        EXPECT_EQ(channel.offset_of(2210), 4420);  // on the configured tones' middle
        p.home();
        t = nearend::band_map_text(c.picture(&p, &channel));
        EXPECT_NE(t.find(">*  4420 Hz  UA3XYZ"), std::string::npos) << t;
        c.press(Up, &p, open, typed, false, &channel);
    }
    modem::TuningPoint p({2125, 2295}, false, true);
    nearend::ChannelDial channel(14100000, 2125, 2295);
    EXPECT_NE(nearend::BandMapChoice{}.qsy_channel(channel, &p).find("no station"), std::string::npos);
}

}  // namespace
