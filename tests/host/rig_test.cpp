// The rig in a real terminal (tmux): Hamlib's dummy rig behind a real
// rigctld on 127.0.0.1, set to 14.080 MHz USB, and the wav line playing a
// band of two stations recorded there. The tuning display's header gives
// the dial and the mark's frequency on the air, the band map each
// station's; the QSY key moves rigctld's dial so that the highlighted
// station sits on the configured tones, and the RX window then copies it.
// A rigctld stopped in the middle: the program goes on, says so, and takes
// the rig up again when rigctld is back. Push-to-talk through the rig keys
// it, and a rig that does not answer refuses the transmission.
#include <gtest/gtest.h>

#include <cmath>

#include "farend/skim_stations.h"
#include "host/rigctld.h"
#include "host/tmux_session.h"
#include "modem/audio_file.h"

#ifdef VK_PROGRAM_PATH
namespace {

using testkit::Rigctld;

// UA3AAA calls CQ at 1200 Hz and RA3BBB at 2210 Hz, the middle of the
// configured 2295/2125, their mark the upper tone as on USB.
void write_band(const testkit::Station& st) {
    std::vector<farend::BandStation> band(2);
    band[0] = {.callsign = "UA3AAA", .centre_hz = 1200, .snr_db = 20, .start_s = 0.5};
    band[1] = {.callsign = "RA3BBB", .centre_hz = 2210, .snr_db = 20, .start_s = 1.0};
    const farend::Band b = farend::make_band(band, 120, 3, -1, 8000);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
}

int row_with(const std::vector<std::string>& rows, int from, int to, const std::string& utf8) {
    for (int r = from; r < to && r < static_cast<int>(rows.size()); ++r)
        if (rows[r].find(utf8) != std::string::npos) return r;
    return -1;
}

// The RX window's rows of a grid standing from row r0, joined as the text wraps.
std::string rx_window(const std::vector<std::string>& rows, int r0) {
    std::string s;
    for (int r = r0 + 3; r < r0 + 17 && r < static_cast<int>(rows.size()); ++r) s += rows[r];
    return s;
}

// Past the splash to the main screen.
bool on_main_screen(testkit::TmuxSession& s) {
    if (!s.wait_text("VESNOKAT", 10000)) return false;
    s.keys({"Enter"});
    return s.wait_text("<F1>-HELP", 10000);
}

#define NEED_RIGCTLD()                                                   \
    if (!Rigctld::installed()) GTEST_SKIP() << "rigctld and rigctl (libhamlib-utils) are not installed"

TEST(HostRig, TheDialEveryStationsFrequencyAndTheQsyKeyInTheTerminal) {
    NEED_RIGCTLD();
    Rigctld rig(14080000, "USB");
    ASSERT_TRUE(rig.up());
    testkit::Station st;
    write_band(st);
    // 80x44: the grid from row 1, the tuning display from row 27, the band map from row 35.
    testkit::TmuxSession s(st,
                           {"--line", "wav:" + st.path("band.wav"), "--wav-dial", "14080", "--rig",
                            "2:" + rig.address(), "--mark", "2295", "--space", "2125", "--skim-band", "--speaker", "off"},
                           80, 44);
    ASSERT_TRUE(on_main_screen(s)) << s.all_text();
    // The receiver is on RA3BBB: its mark, the upper tone, at 14080.000 + 2.295 kHz.
    ASSERT_TRUE(s.wait_text(" 14080.0 USB  mark 14082.3  RX 2295/2125 Hz", 10000)) << s.all_text();
    s.keys({"S-F7"});
    // Each station within 0.1 kHz of the dial and its offset, its mark 85 Hz above its middle.
    ASSERT_TRUE(s.wait(
        [&] {
            const auto rows = s.screen();
            const int a = row_with(rows, 35, 44, "UA3AAA"), b = row_with(rows, 35, 44, "RA3BBB");
            return a > 0 && b > 0 && rows[a].find(" Hz   14081.3  UA3AAA") != std::string::npos &&
                   rows[b].find("2210 Hz   14082.3  RA3BBB") != std::string::npos;
        },
        40000))
        << s.all_text();
    EXPECT_GE(row_with(s.screen(), 35, 36, " Band map 20 m  14080.0 USB"), 0) << s.all_text();
    // The highlight is on UA3AAA, the lowest; the QSY key moves the dial by
    // its offset's distance from the tones' middle.
    s.keys({"S-F10"});
    ASSERT_TRUE(s.wait([&] { return rig.dial() == 14080000 - 1010 || rig.dial() == 14080000 - 1005; }, 5000))
        << rig.dial();
    ASSERT_TRUE(s.wait_text(" 14079.0 USB", 5000)) << s.all_text();
    // UA3AAA now sits on the configured tones: the RX window copies it, on
    // its frequency as before.
    ASSERT_TRUE(s.wait([&] { return rx_window(s.screen(), 1).find("DE UA3AAA") != std::string::npos; }, 30000))
        << s.all_text();
    EXPECT_TRUE(s.wait(
        [&] {
            const auto rows = s.screen();
            const int a = row_with(rows, 35, 44, "UA3AAA");
            return a > 0 && rows[a].find(" 14081.3  UA3AAA") != std::string::npos;
        },
        20000))
        << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

TEST(HostRig, ARigctldThatGoesAwayIsSaidAndTakenUpAgainWhenItIsBack) {
    NEED_RIGCTLD();
    Rigctld rig(14080000, "USB");
    ASSERT_TRUE(rig.up());
    testkit::Station st;
    write_band(st);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("band.wav"), "--rig", "2:" + rig.address(), "--speaker",
                                "off"},
                           80, 40);
    ASSERT_TRUE(on_main_screen(s)) << s.all_text();
    ASSERT_TRUE(s.wait_text(" 14080.0 USB", 10000)) << s.all_text();
    rig.stop();
    // Said over the live log's header, and in the tuning display's.
    ASSERT_TRUE(s.wait_text("rig: no answer:", 8000)) << s.all_text();
    ASSERT_TRUE(s.wait_text(" rig: no answer  RX", 3000)) << s.all_text();
    // The program goes on: a key still works.
    s.keys({"F7"});
    s.type("IVAN");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("IVAN", 5000)) << s.all_text();
    ASSERT_TRUE(rig.start());
    rig.set(14085000, "USB");
    ASSERT_TRUE(s.wait_text(" 14085.0 USB", 10000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
    // The messages again on the normal screen after the end.
    const std::string err = s.file("stderr");
    EXPECT_NE(err.find("rig: no answer:"), std::string::npos) << err;
    EXPECT_NE(err.find("rig: answers again, 14085.0 kHz USB"), std::string::npos) << err;
}

// --ptt rig keys through the rig's own connection during Alt-F2's CQ and
// releases it after; with rigctld gone the transmission is refused: nothing
// keyed, its audio silent, the program running on.
TEST(HostRig, PushToTalkThroughTheRigKeysItOrRefusesTheTransmission) {
    NEED_RIGCTLD();
    Rigctld rig(14080000, "LSB");
    ASSERT_TRUE(rig.up());
    testkit::Station st;
    write_band(st);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("band.wav"), "--rig", "2:" + rig.address(), "--ptt", "rig",
                                "--tx-wav", st.path("keyed.wav"), "--speaker", "off"},
                           80, 25);
    ASSERT_TRUE(on_main_screen(s)) << s.all_text();
    s.keys({"M-F2"});
    ASSERT_TRUE(s.wait_text("ПЕРЕДАЧА", 5000)) << s.all_text();
    ASSERT_TRUE(s.wait([&] { return rig.ptt() == 1; }, 5000)) << s.all_text();
    ASSERT_TRUE(s.wait([&] { return s.all_text().find("ПРИЕМ") != std::string::npos && rig.ptt() == 0; }, 60000))
        << s.all_text();
    rig.stop();
    ASSERT_TRUE(s.wait_text("rig: no answer:", 8000)) << s.all_text();
    s.keys({"M-F2"});
    ASSERT_TRUE(s.wait_text("ПЕРЕДАЧА", 5000)) << s.all_text();
    ASSERT_TRUE(s.wait_text("the transmission is not keyed", 8000)) << s.all_text();
    ASSERT_TRUE(s.wait_text("ПРИЕМ", 60000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
    // The first CQ is in the keyed audio, the refused one silent.
    modem::Audio keyed;
    std::string error;
    ASSERT_TRUE(modem::read_audio(st.path("keyed.wav"), keyed, error)) << error;
    std::size_t loud = 0, last_loud = 0;
    for (std::size_t i = 0; i < keyed.samples.size(); ++i)
        if (std::fabs(keyed.samples[i]) > 0.05f) ++loud, last_loud = i;
    EXPECT_GT(loud, keyed.sample_rate * 5) << "the first CQ was keyed";
    EXPECT_NE(s.file("stderr").find("the transmission is not keyed"), std::string::npos) << s.file("stderr");
    // Nothing after the first CQ's end: the refused one stayed silent.
    EXPECT_LT(static_cast<double>(last_loud), keyed.samples.size() - keyed.sample_rate * 5) << "the refused CQ";
}

}  // namespace
#endif
