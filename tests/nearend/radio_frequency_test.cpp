// Radio frequencies from audio on the rig's dial, by mode; the dial that
// puts a station on the operator's tones; the mark sense a sideband asks
// for; the figures as operators write them; the band the log is offered.
#include <gtest/gtest.h>

#include "nearend/bands.h"
#include "nearend/radio_frequency.h"

namespace {

using nearend::AirFrequency;
using nearend::Dial;

TEST(RadioFrequency, EachModeHasItsSidebandAndTheRttyModesTheirDialOnTheMark) {
    struct Case {
        const char* mode;
        double audio, rf;  // an audio tone and its RF on the dial 14080.000 kHz, mark tone 2125
    } cases[] = {
        {"USB", 2295, 14082295}, {"PKTUSB", 1000, 14081000}, {"ECSSUSB", 2125, 14082125},
        {"LSB", 2295, 14077705}, {"PKTLSB", 1000, 14079000},
        // The rig's RTTY stands its dial on the mark, lower sideband: the
        // space 170 Hz above the mark tone is 170 Hz below the dial.
        {"RTTY", 2125, 14080000}, {"RTTY", 2295, 14079830},
        {"RTTYR", 2125, 14080000}, {"RTTYR", 2295, 14080170},
    };
    for (const Case& c : cases) {
        AirFrequency air(Dial{14080000, c.mode}, 2125);
        ASSERT_TRUE(air.known()) << c.mode;
        EXPECT_DOUBLE_EQ(air.rf(c.audio), c.rf) << c.mode;
        EXPECT_DOUBLE_EQ(air.audio(c.rf), c.audio) << c.mode;
    }
    for (const char* none : {"FM", "AM", "CW", "CWR", ""})
        EXPECT_FALSE(AirFrequency(Dial{14080000, none}, 2125).known()) << none;
    EXPECT_FALSE(AirFrequency(Dial{0, "USB"}, 2125).known());
}

TEST(RadioFrequency, AStationIsItsMarkTheHigherRadioFrequencyOnEitherSideband) {
    // A pair whose middle is at 1500 Hz, 170 Hz shift.
    EXPECT_DOUBLE_EQ(AirFrequency(Dial{14080000, "USB"}, 2125).station(1500, 170), 14081585);
    EXPECT_DOUBLE_EQ(AirFrequency(Dial{14080000, "LSB"}, 2125).station(1500, 170), 14078585);
    EXPECT_TRUE(AirFrequency(Dial{14080000, "USB"}, 2125).mark_upper());
    EXPECT_FALSE(AirFrequency(Dial{14080000, "LSB"}, 2125).mark_upper());
    EXPECT_FALSE(AirFrequency(Dial{14080000, "RTTY"}, 2125).mark_upper());
}

TEST(RadioFrequency, TheQsyDialPutsTheStationOnTheTonesWhereItStaysOnTheAir) {
    for (const char* mode : {"USB", "LSB", "RTTY", "RTTYR"}) {
        AirFrequency now(Dial{14080000, mode}, 2125);
        const double station = now.rf(1200);  // heard with its middle at 1200 Hz
        const double dial = now.dial_for(1200, 2210);
        AirFrequency then(Dial{dial, mode}, 2125);
        EXPECT_DOUBLE_EQ(then.audio(station), 2210) << mode;
    }
}

TEST(RadioFrequency, KilohertzToATenthHalvesUp) {
    EXPECT_EQ(nearend::khz_text(14080000), "14080.0");
    EXPECT_EQ(nearend::khz_text(14083450), "14083.5");
    EXPECT_EQ(nearend::khz_text(14083449), "14083.4");
    EXPECT_EQ(nearend::khz_text(7040050), "7040.1");
    EXPECT_EQ(nearend::khz_text(145000000), "145000.0");
}

TEST(RadioFrequency, TonesAgainstTheSidebandAreToldAndAgreeingOnesAreNot) {
    // The usual 2125/2295 with the mark below: right for LSB and RTTY, upside down on USB.
    EXPECT_EQ(nearend::mark_sense_warning(Dial{14080000, "LSB"}, 2125, 2295), "");
    EXPECT_EQ(nearend::mark_sense_warning(Dial{14080000, "RTTY"}, 2125, 2295), "");
    EXPECT_EQ(nearend::mark_sense_warning(Dial{14080000, "USB"}, 2295, 2125), "");
    EXPECT_EQ(nearend::mark_sense_warning(Dial{14080000, "FM"}, 2125, 2295), "");
    const std::string w = nearend::mark_sense_warning(Dial{14080000, "PKTUSB"}, 2125, 2295);
    EXPECT_NE(w.find("--mark 2125 is below --space 2295"), std::string::npos) << w;
    EXPECT_NE(w.find("F4"), std::string::npos) << w;
    EXPECT_NE(nearend::mark_sense_warning(Dial{7040000, "LSB"}, 2295, 2125).find("above"), std::string::npos);
}

TEST(Bands, TheLogIsOfferedTheBandAsTypedAndTitlesNameItWithItsUnit) {
    EXPECT_EQ(nearend::log_band_of_hz(14080000), "20");
    EXPECT_EQ(nearend::log_band_of_hz(1838000), "160");
    EXPECT_EQ(nearend::log_band_of_hz(144800000), "2");
    EXPECT_EQ(nearend::log_band_of_hz(432100000), "70cm");
    EXPECT_EQ(nearend::log_band_of_hz(14500000), "");    // between the bands
    EXPECT_EQ(nearend::log_band_of_hz(24100000000.0), "");  // 1.25cm: no room in the record's band
    EXPECT_EQ(nearend::band_title_of_hz(14080000), "20 m");
    EXPECT_EQ(nearend::band_title_of_hz(432100000), "70 cm");
    EXPECT_EQ(nearend::band_title_of_hz(9000000), "");
}

}  // namespace
