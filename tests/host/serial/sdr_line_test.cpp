// The SDR line on a device no one has to own: SoapySDR's audio module
// reading, as I and Q, the two channels of a private PulseAudio server's
// null sink (see audio_stack.h), into which the test plays an I/Q
// recording made from a band of far stations (farend::make_iq_band). The
// program runs with --sdr driver=audio in tmux. The band map lists the
// recording's stations with their frequencies on the air, and its tune key
// puts the main receiver on one of them. Received: the station on the
// centre in the RX window, its neighbours (one on the other sideband of
// the receiver's channel) not.
// Sent: a transmission is told on the screen as not on the air. The server
// killed: the program ends with the device's fault. Bad settings end it
// before the splash.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <complex>
#include <cstdio>
#include <map>
#include <regex>

#include "audio_stack.h"
#include "farend/skim_stations.h"
#include "modem/iq_file.h"
#include "support/free_port.h"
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

// The band as an SDR tuned to its centre hears it (farend's I/Q band: a
// station's centre_hz is its offset from the centre), written as a
// two-channel WAV, I then Q, as SDR programs record.
std::string iq_recording(const testkit::Station& st, const std::vector<farend::BandStation>& stations, double seconds,
                         double rate) {
    const farend::IqBand band = farend::make_iq_band(stations, seconds, 11, rate);
    const std::string path = st.path("band.wav");
    std::string error;
    return modem::write_iq_wav(path, rate, band.iq, true, error) ? path : "";
}

pid_t play_iq(PulseServer& pa, const std::string& path) { return spawn({"paplay", "--device=vkiq", path}, pa.env()); }

// A logger on the program's spot server: logs in, then reads what it is
// sent until every callsign of `calls` has come in a "DX de" line or
// `timeout_ms` passes; the frequency of each callsign spotted, in kHz.
std::map<std::string, double> spots_of(int port, const std::vector<std::string>& calls, int timeout_ms) {
    std::map<std::string, double> got;
    const int s = testkit::connect_loopback(port);
    if (s < 0) return got;
    const std::string login = "G4KLM\r\n";
    (void)!::write(s, login.data(), login.size());
    static const std::regex kSpot("DX de [^:]+: *([0-9]+\\.[0-9]) +([A-Z0-9/]+)");
    std::string text;
    const std::int64_t until = now_us() + timeout_ms * 1000LL;
    auto all = [&] {
        for (const std::string& c : calls)
            if (!got.count(c)) return false;
        return true;
    };
    while (!all() && now_us() < until) {
        pollfd pf{s, POLLIN, 0};
        if (::poll(&pf, 1, 200) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(s, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        for (std::sregex_iterator it(text.begin(), text.end(), kSpot), end; it != end; ++it)
            got[(*it)[2]] = std::atof((*it)[1].str().c_str());
    }
    ::close(s);
    return got;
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
                                          {{.callsign = "DL1ABC", .centre_hz = 0, .snr_db = 15, .start_s = 0.5},
                                           {.callsign = "UA3XYZ", .centre_hz = 4420, .snr_db = 20, .start_s = 0.5},
                                           {.callsign = "OH2BH", .centre_hz = -6000, .baud = 50, .snr_db = 20}},
                                          20, rate);
    ASSERT_FALSE(path.empty());
    PulseServer pa;
    START_IQ_SERVER(pa, 48000);
    Program p(pa.env(), st.dir(), kSdr, false);
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    const pid_t player = play_iq(pa, path);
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

// The band map on the SDR line: the skimmer hears the line's whole band,
// each station listed with its frequency on the air (its mark's: the
// centre plus its offset, plus half the shift), and the spot server
// (--spots) gives a logger the same frequencies, a transmission (on the
// air on no line here) keeping none of them out; the tune key moves the
// main receiver's channel onto the highlighted station, whose text then
// comes in the RX window.
TEST(SdrLine, TheBandMapListsTheRecordingsStationsOnTheAirAndTheTuneKeyHearsOne) {
    const double rate = 48000;
    testkit::Station st;
    const std::string path =
        iq_recording(st,
                     {{.callsign = "DL1ABC", .centre_hz = -15000, .snr_db = 15, .start_s = 0.5},
                      {.callsign = "OH2BH", .centre_hz = 2210, .snr_db = 15, .start_s = 1.5},
                      {.callsign = "SP5TRA", .centre_hz = 17500, .baud = 75, .snr_db = 15, .start_s = 1}},
                     60, rate);
    ASSERT_FALSE(path.empty());
    PulseServer pa;
    START_IQ_SERVER(pa, 48000);
    const int port = testkit::free_port();
    std::vector<std::string> args = kSdr;
    args.insert(args.end(), {"--skim-band", "--spots", "127.0.0.1:" + std::to_string(port)});
    Program p(pa.env(), st.dir(), args, false);
    ASSERT_TRUE(to_main_screen(p)) << p.screen() << p.stderr_text();
    const pid_t player = play_iq(pa, path);
    // A CQ while the band map fills: nothing goes on the air, so nothing
    // is kept out of the spots, not even OH2BH, which sits at the offset of
    // the audio tones the program keys.
    p.keys({"M-F2"});
    p.keys({"S-F7"});
    const std::string rows_wanted[] = {"14085.1  DL1ABC", "14102.3  OH2BH", "14117.6  SP5TRA"};
    EXPECT_GE(p.wait_text("Band map 20 m  14100.0 IQ", 5000), 0) << p.screen();
    // Every station with its frequency, within the recording's first 40 s.
    bool listed = false;
    for (int i = 0; i < 400 && !listed; ++i) {
        const std::string sc = p.screen();
        listed = true;
        for (const std::string& r : rows_wanted) listed = listed && sc.find(r) != std::string::npos;
        if (!listed) sleep_ms(100);
    }
    ASSERT_TRUE(listed) << p.screen();
    // A logger logged in now is given the spots of the last minutes.
    const std::map<std::string, double> spotted = spots_of(port, {"DL1ABC", "OH2BH", "SP5TRA"}, 30000);
    const std::map<std::string, double> on_air = {{"DL1ABC", 14085.1}, {"OH2BH", 14102.3}, {"SP5TRA", 14117.6}};
    for (const auto& [call, khz] : on_air) {
        ASSERT_TRUE(spotted.count(call)) << call << " not spotted";
        EXPECT_NEAR(spotted.at(call), khz, 0.05) << call;
    }
    EXPECT_EQ(spotted.size(), on_air.size());
    // The highlight to the top row (DL1ABC's, the lowest), one down to
    // OH2BH's, then the tune key: OH2BH's text in the RX window.
    p.keys({"M-Up", "M-Up", "M-Down", "S-F8"});
    bool heard = false;
    for (int i = 0; i < 400 && !heard; ++i) {
        heard = rows(p.screen(), 3, 16).find("OH2BH OH2BH") != std::string::npos;
        if (!heard) sleep_ms(100);
    }
    EXPECT_TRUE(heard) << p.screen();
    const std::string rx = rows(p.screen(), 3, 16);
    EXPECT_EQ(rx.find("DL1ABC"), std::string::npos) << rx;
    EXPECT_EQ(rx.find("SP5TRA"), std::string::npos) << rx;
    ::kill(player, SIGTERM);
    reap(player);
    p.keys({"Escape"});
    EXPECT_EQ(p.status(), 1) << p.stderr_text();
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
