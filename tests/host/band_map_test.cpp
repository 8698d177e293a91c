// The band map in a real terminal (tmux) on the wav line playing a band of
// two stations: it lists them, its keys pick one and move the main
// receiver there, and the RX window then copies that station.
#include <gtest/gtest.h>

#include "farend/skim_stations.h"
#include "host/tmux_session.h"
#include "modem/audio_file.h"

#ifdef VK_PROGRAM_PATH
namespace {

// DL1ABC calls CQ at 1000 Hz, UA3XYZ works G4KLM at 1600 Hz: both far from
// the receiver's own tones.
void write_band(const testkit::Station& st) {
    std::vector<farend::BandStation> band(2);
    band[0] = {.callsign = "DL1ABC", .centre_hz = 1000, .baud = 45.45, .snr_db = 12, .start_s = 0.5};
    band[1] = {.callsign = "UA3XYZ", .centre_hz = 1600, .baud = 45.45, .snr_db = 12, .cq = false,
               .partner = "G4KLM", .start_s = 1.0};
    const farend::Band b = farend::make_band(band, 90, 5, -1, 8000);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
}

bool has(const std::vector<std::string>& rows, int r, const std::string& utf8) {
    return r < static_cast<int>(rows.size()) && rows[r].find(utf8) != std::string::npos;
}

int row_with(const std::vector<std::string>& rows, int from, int to, const std::string& utf8) {
    for (int r = from; r < to && r < static_cast<int>(rows.size()); ++r)
        if (rows[r].find(utf8) != std::string::npos) return r;
    return -1;
}

// The RX window's rows, above where the band map's window stands, joined
// as the text wraps.
std::string rx_window(const std::vector<std::string>& rows) {
    std::string s;
    for (int r = 3; r < 17; ++r) s += rows.at(r);
    return s;
}

TEST(HostBandMap, ListsTheBandAndTunesToThePickedStation) {
    testkit::Station st;
    write_band(st);
    // The mark is the upper tone, as the band keys it.
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("band.wav"), "--mark", "2295", "--space", "2125", "--skim-band"},
                           80, 25);
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("<F1>-HELP", 10000)) << s.all_text();
    // Opened on the chord, over the lowest rows of the screen.
    s.keys({"M-u"});
    ASSERT_TRUE(s.wait([&] { return has(s.screen(), 17, " Band map"); }, 5000)) << s.all_text();
    ASSERT_TRUE(s.wait(
        [&] {
            auto rows = s.screen();
            return row_with(rows, 19, 25, "DL1ABC") >= 0 && row_with(rows, 19, 25, "UA3XYZ") >= 0;
        },
        40000))
        << s.all_text();
    auto rows = s.screen();
    EXPECT_TRUE(has(rows, row_with(rows, 19, 25, "DL1ABC"), "CQ")) << s.all_text();
    EXPECT_TRUE(has(rows, row_with(rows, 19, 25, "DL1ABC"), "1000 Hz")) << s.all_text();
    EXPECT_EQ(rx_window(rows).find("UA3XYZ"), std::string::npos) << s.all_text();
    // The second station, and the main receiver to it.
    s.keys({"M-n"});
    s.keys({"S-F8"});
    ASSERT_TRUE(s.wait([&] { return row_with(s.screen(), 19, 25, ">*") == row_with(s.screen(), 19, 25, "UA3XYZ"); },
                       5000))
        << s.all_text();
    EXPECT_TRUE(s.wait([&] { return rx_window(s.screen()).find("DE UA3XYZ") != std::string::npos; }, 40000))
        << s.all_text();
    EXPECT_EQ(rx_window(s.screen()).find("DL1ABC"), std::string::npos) << s.all_text();
    // Closed on its key: the screen's own rows are back.
    s.keys({"S-F7"});
    EXPECT_TRUE(s.wait([&] { return s.all_text().find("Band map") == std::string::npos; }, 5000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

// A tall terminal has the rows for it below the tuning display.
TEST(HostBandMap, StandsInTheSpareRowsOfATallTerminal) {
    testkit::Station st;
    write_band(st);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("band.wav")}, 80, 48);
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("<F1>-HELP", 10000)) << s.all_text();
    s.keys({"S-F7"});
    ASSERT_TRUE(s.wait([&] { return has(s.screen(), 35, " Band map") && has(s.screen(), 27, "Tuning"); }, 5000))
        << s.all_text();
    EXPECT_TRUE(has(s.screen(), 43, "Line log")) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

}  // namespace
#endif
