// The SDR line on a device no one has to own: SoapySDR's audio module
// reading, as I and Q, the two channels of a private PulseAudio server's
// null sink (see audio_stack.h), into which the test plays an I/Q
// recording made from a band of far stations (farend::make_band, turned
// into I/Q by farend::DialShift). The program runs with --sdr driver=audio
// in tmux. Received: the station on the centre in the RX window, its
// neighbours (one on the other sideband of the receiver's channel) not.
// Sent: a transmission is told on the screen as not on the air. The server
// killed: the program ends with the device's fault. Bad settings end it
// before the splash.
#include <gtest/gtest.h>

#include <complex>
#include <cstdio>

#include "audio_stack.h"
#include "farend/dial_shift.h"
#include "farend/skim_stations.h"
#include "support/simrun.h"

#ifdef VK_PROGRAM_PATH

namespace {

using namespace audio_stack;

bool have(const std::string& tool) { return run({"sh", "-c", "command -v " + tool + " >/dev/null"}, {}) == 0; }

// A server whose only sink is vkiq, two channels at `rate`: its monitor is
// the default source, which the audio module reads.
#define START_IQ_SERVER(pa, rate)                                                                              \
    do {                                                                                                       \
        if (!have("pulseaudio")) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh)";              \
        std::string why_;                                                                                      \
        if (!(pa).start(why_, {"module-null-sink sink_name=vkiq rate=" + std::to_string(rate) + " channels=2"})) \
            GTEST_SKIP() << "pulseaudio cannot run here: " << why_;                                            \
    } while (0)

// The band as an SDR tuned to its middle hears it: real audio at `rate`
// with the stations at audio frequencies, made I/Q with every frequency
// moved down by a quarter of the rate, so that a station at rate/4 + f
// lies at the offset f from the centre. Written as raw interleaved float
// samples, as pacat plays them.
std::string iq_recording(const testkit::Station& st, const std::vector<farend::BandStation>& stations, double seconds,
                         double rate) {
    const farend::Band band = farend::make_band(stations, seconds, 11, -1, rate);
    farend::DialShift shift(rate);
    std::vector<std::complex<float>> iq(band.audio.size());
    shift.to_iq(band.audio.data(), band.audio.size(), -rate / 4, iq.data());
    const std::string path = st.path("band.iq");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    const bool ok = std::fwrite(iq.data(), sizeof iq[0], iq.size(), f) == iq.size();
    return std::fclose(f) == 0 && ok ? path : "";
}

pid_t play_iq(PulseServer& pa, const std::string& path, double rate) {
    return spawn({"pacat", "--raw", "--format=float32le", "--channels=2", "--rate=" + std::to_string(long(rate)),
                  "--device=vkiq", path},
                 pa.env());
}

bool to_main_screen(Program& p) {
    if (p.wait_text("VESNOKAT", 10000) < 0) return false;
    p.keys({"Enter"});
    return p.wait_text("ПРИЕМ", 10000) >= 0;
}

std::string rows(const std::string& screen, int from, int to) {
    std::string s;
    std::size_t pos = 0;
    for (int row = 0; pos < screen.size(); ++row) {
        std::size_t e = screen.find('\n', pos);
        if (e == std::string::npos) e = screen.size();
        if (row >= from && row <= to) s += screen.substr(pos, e - pos) + "\n";
        pos = e + 1;
    }
    return s;
}

const std::vector<std::string> kSdr = {"--sdr", "driver=audio", "--centre", "14100", "--rate", "48000", "--rx-usos"};

// The main receiver starts with its tones' middle on the centre: the
// station there is copied, while one the receiver's channel would hear at
// the same audio on its other sideband, and one 6 kHz below, are not.
TEST(SdrLine, TheStationOnTheCentreIsCopiedAndNeitherItsImageNorANeighbour) {
    const double rate = 48000;
    testkit::Station st;
    // The receiver's 2125/2295 keep the mark on the lower audio tone: the
    // channel hears the lower sideband, so the audio 2210 Hz of the centre
    // station mirrors an offset of +4420 Hz on the upper one.
    const std::string path = iq_recording(st,
                                          {{.callsign = "DL1ABC", .centre_hz = rate / 4, .snr_db = 15, .start_s = 0.5},
                                           {.callsign = "UA3XYZ", .centre_hz = rate / 4 + 4420, .snr_db = 20, .start_s = 0.5},
                                           {.callsign = "OH2BH", .centre_hz = rate / 4 - 6000, .baud = 50, .snr_db = 20}},
                                          20, rate);
    ASSERT_FALSE(path.empty());
    PulseServer pa;
    START_IQ_SERVER(pa, 48000);
    Program p(pa.env(), st.dir(), kSdr, false);
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    const pid_t player = play_iq(pa, path, rate);
    EXPECT_GE(p.wait_text("DE DL1ABC DL1ABC DL1ABC PSE K", 25000), 0) << rows(p.screen(), 3, 16);
    reap(player);
    const std::string rx = rows(p.screen(), 3, 16);
    EXPECT_EQ(rx.find("UA3XYZ"), std::string::npos) << rx;
    EXPECT_EQ(rx.find("OH2BH"), std::string::npos) << rx;
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 1) << p.stderr_text();
    // The line said what it is tuned to; the messages stand on the normal screen at the end.
    EXPECT_NE(p.stderr_text().find("14100.0 kHz at the centre, 48000 samples a second; it receives only"),
              std::string::npos)
        << p.stderr_text();
}

// A transmission on the SDR line: the screen says it is not on the air.
// The sound server killed then: the audio module hands out its last buffer
// for ever, which the line takes for the device gone, and the program ends
// with that, as on a failing serial port.
TEST(SdrLine, ATransmissionIsToldNotOnTheAirAndALostServerEndsTheProgram) {
    testkit::Station st;
    PulseServer pa;
    START_IQ_SERVER(pa, 48000);
    Program p(pa.env(), st.dir(), kSdr, false);
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    p.keys({"M-F2"});
    EXPECT_GE(p.wait_text("this transmission is not on the air", 5000), 0) << p.screen();
    p.keys({"Escape"});
    sleep_ms(500);
    pa.kill_now();
    EXPECT_EQ(p.status(10000), 1) << p.screen();
    EXPECT_NE(p.stderr_text().find("vesnokat: the line failed: the SDR device \"driver=audio\" (Audio) lost its source"),
              std::string::npos)
        << p.stderr_text();
}

// Settings that cannot work end the program before the splash, with exit
// status 2 and a message that says why.
TEST(SdrLine, SettingsThatCannotWorkAreRefusedBeforeTheSplash) {
    testkit::Station st;
    PulseServer pa;
    START_IQ_SERVER(pa, 48000);
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"--sdr", "driver=audio", "--rate", "48000"}, "--sdr needs --centre KHZ"},
        {{"--sdr", "driver=audio", "--centre", "14100", "--ptt", "serial:/dev/ttyS0:rts"},
         "the SDR line only receives, it has no transmitter to key"},
        {{"--sdr", "driver=audio", "--centre", "14100", "--rig", "1"}, "--rig: the SDR line takes its frequencies from --centre"},
        {{"--sdr", "driver=nosuchsdr", "--centre", "14100"}, "cannot open the SDR device \"driver=nosuchsdr\""},
        {{"--sdr", "driver=audio", "--centre", "14100", "--rate", "50000"},
         "the SDR device \"driver=audio\" (Audio) cannot run at 50000 samples a second (it runs at 8000, 16000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/env"};
        for (const std::string& e : pa.env()) argv.push_back(e);
        argv.push_back(VK_PROGRAM_PATH);
        argv.push_back("--dir");
        argv.push_back(st.dir());
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err, out;
        EXPECT_EQ(testkit::run_command(argv, &err, &out), 2) << c.said;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(out, "");  // nothing drawn: the terminal was never taken
    }
}

}  // namespace

#endif
