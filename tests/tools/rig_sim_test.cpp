// The rig in the simulator: Hamlib's dummy rig (--rig 1) read in virtual
// time. A band of two stations recorded on 14.080 MHz USB (or 7.045 MHz
// LSB): the band map gives each station's frequency on the air, the tuning
// display the dial and the mark the receiver listens on, the save file the
// frequency of each direction's text, and the receiver copies the station
// on the configured tones, its mark sense the sideband's. The QSY key moves
// the rig's dial so that the highlighted station lands on the configured
// tones, and the receiver then copies it. At F11 the log entry is offered
// the rig's band.
#include <gtest/gtest.h>

#include "farend/skim_stations.h"
#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

using testkit::run_sim;
using testkit::Station;

// UA3AAA at 1200 Hz and RA3BBB at 2210 Hz (the middle of 2125/2295),
// calling CQ over and over, keyed with the mark on the higher radio
// frequency: the upper tone on USB, the lower on LSB.
// At level 1 the tones' peaks pass full scale, and the 16-bit file clipped
// there holds their intermodulation, keyed by both: a band map of every
// station then lists that too.
void write_band(const Station& st, bool lsb, float level = 1) {
    std::vector<farend::BandStation> band(2);
    band[0] = {.callsign = "UA3AAA", .centre_hz = 1200, .snr_db = 20, .start_s = 0.5};
    band[1] = {.callsign = "RA3BBB", .centre_hz = 2210, .snr_db = 20, .start_s = 1.0};
    for (auto& b : band) b.mark_lower = lsb;
    farend::Band b = farend::make_band(band, 40, 3, -1, 8000);
    for (float& x : b.audio) x *= level;
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
}

std::string line_with(const std::string& text, const std::string& what) {
    const std::size_t at = text.find(what);
    if (at == std::string::npos) return "";
    const std::size_t from = text.rfind('\n', at) + 1;
    return text.substr(from, text.find('\n', at) - from);
}

TEST(RigSim, EachSidebandGivesTheFrequenciesOnTheAirAndTheMarkSense) {
    struct Case {
        bool lsb;
        std::vector<std::string> rig;  // the rig and the operator's tones
        const char* title;
        const char* aaa;  // its band map row from the offset
        const char* bbb;
        const char* tuning;
        const char* saved;  // the save file's receive line
    } cases[] = {
        {false, {"--rig-dial", "14080", "--rig-mode", "USB", "--mark", "2295", "--space", "2125"},
         " Band map 20 m  14080.0 USB  2 stations", "1200 Hz   14081.3  UA3AAA", "2210 Hz   14082.3  RA3BBB",
         " 14080.0 USB  mark 14082.3  RX 2295/2125 Hz", "UTC receive 14082.3 kHz"},
        {true, {"--rig-dial", "7045", "--rig-mode", "LSB"}, " Band map 40 m  7045.0 LSB  2 stations",
         "1200 Hz    7043.9  UA3AAA", "2210 Hz    7042.9  RA3BBB", " 7045.0 LSB  mark 7042.9  RX 2125/2295 Hz",
         "UTC receive 7042.9 kHz"},
    };
    for (const Case& c : cases) {
        Station st;
        write_band(st, c.lsb, 0.5f);
        std::vector<std::string> args = {"--rig", "1", "--rx-wav", st.path("band.wav"), "--rx-wav-at", "0",
                                         "--keys", "Enter", "--until", "30000", "--band-map", "%band.txt",
                                         "--tuning", "%tuning.txt", "--save", "%save.txt", "--rx-out", "%rx.txt"};
        args.insert(args.end(), c.rig.begin(), c.rig.end());
        const testkit::Run r = run_sim(st, args);
        ASSERT_EQ(r.status, 124) << r.stderr_text;
        const std::string band = r.file("band.txt"), tuning = r.file("tuning.txt"), saved = r.file("save.txt");
        EXPECT_EQ(band.rfind(c.title, 0), 0u) << band;
        EXPECT_NE(band.find(c.aaa), std::string::npos) << band;
        EXPECT_NE(band.find(c.bbb), std::string::npos) << band;
        EXPECT_EQ(tuning.rfind(c.tuning, 0), 0u) << tuning;
        EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
        // The sideband and the tones agree: no warning, and RA3BBB on the
        // configured tones is copied.
        EXPECT_EQ(r.stderr_text.find("rig on"), std::string::npos) << r.stderr_text;
        EXPECT_NE(r.file("rx.txt").find("DE RA3BBB"), std::string::npos) << r.file("rx.txt");
    }
}

TEST(RigSim, TonesAgainstTheSidebandAreToldOnce) {
    Station st;
    write_band(st, false);
    // USB with the usual 2125/2295, whose mark is the lower tone.
    const testkit::Run r = run_sim(st, {"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB", "--rx-wav",
                               st.path("band.wav"), "--keys", "Enter", "--until", "5000"});
    const std::string w = "rig on USB: amateur RTTY keys mark on the higher radio frequency";
    const std::size_t at = r.stderr_text.find(w);
    ASSERT_NE(at, std::string::npos) << r.stderr_text;
    EXPECT_EQ(r.stderr_text.find(w, at + 1), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("--mark 2125 is below --space 2295"), std::string::npos) << r.stderr_text;
}

// The highlight starts on UA3AAA at 1200 Hz; the QSY key moves the dial
// 1010 Hz down, so that the station's middle lands on 2210 Hz, where the
// receiver is taken back to: it copies UA3AAA from then on, and the band
// map shows it there on the same frequency on the air.
TEST(RigSim, QsyPutsTheHighlightedStationOnTheTonesAndTheReceiverCopiesIt) {
    Station st;
    write_band(st, false);
    const testkit::Run r = run_sim(st, {"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB", "--mark", "2295", "--space",
                               "2125", "--rx-wav", st.path("band.wav"), "--rx-wav-at", "0", "--rx-wav-dial", "14080",
                               "--band-map", "%band.txt", "--tuning", "%tuning.txt", "--rx-out", "%rx.txt", "--snap",
                               "9900:" + st.path("before"), "--keys", "Enter @10000 S-F10", "--until", "32000"});
    ASSERT_EQ(r.status, 124) << r.stderr_text;
    const std::string before = st.read("before.band"), after = r.file("band.txt");
    EXPECT_NE(line_with(before, "UA3AAA").find("1200 Hz   14081.3"), std::string::npos) << before;
    EXPECT_EQ(after.rfind(" Band map 20 m  14079.0 USB", 0), 0u) << after;
    // The highlight stayed with it, and the receiver is on it.
    EXPECT_EQ(line_with(after, "UA3AAA").rfind(">* 2210 Hz   14081.3", 0), 0u) << after;
    EXPECT_EQ(r.file("tuning.txt").rfind(" 14079.0 USB  mark 14081.3  RX 2295/2125 Hz", 0), 0u) << r.file("tuning.txt");
    // Copied after the move, not before it.
    const std::string rx = r.file("rx.txt");
    const std::size_t aaa = rx.find("DE UA3AAA"), bbb = rx.find("DE RA3BBB");
    ASSERT_NE(aaa, std::string::npos) << rx;
    ASSERT_NE(bbb, std::string::npos) << rx;
    EXPECT_LT(bbb, aaa) << rx;
    // Refused while nothing is highlighted as the first key: none listed yet.
    const testkit::Run early = run_sim(st, {"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB", "--rx-wav",
                                   st.path("band.wav"), "--band-map", "%band.txt", "--keys", "Enter S-F10",
                                   "--until", "3000"});
    EXPECT_NE(early.stderr_text.find("QSY: no station in the band map"), std::string::npos) << early.stderr_text;
    EXPECT_EQ(early.file("band.txt").rfind(" Band map 20 m  14080.0 USB", 0), 0u) << early.file("band.txt");
}

// F11 with the rig on 14.080 MHz: the band question stands with "20"
// typed, which Enter stores; a band typed over it replaces it whole.
// Without a rig the question is asked as ever, and the record of an
// offered band is the record of the same band typed.
TEST(RigSim, TheLogEntryIsOfferedTheRigsBand) {
    struct Case {
        std::vector<std::string> rig;
        const char* band_keys;
        const char* shown;  // row 18 as the question stands after the answer
        const char* stored;
    } cases[] = {
        {{"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB"}, "Enter", "Введите диапазон (до 3 цифр): 20", "20"},
        {{"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB"}, "'40' Enter", "Введите диапазон (до 3 цифр): 40",
         "40"},
        {{}, "Enter", "Введите диапазон (до 3 цифр): ", ""},
        {{}, "'20' Enter", "Введите диапазон (до 3 цифр): 20", "20"},
    };
    std::vector<std::string> logs;
    for (const Case& c : cases) {
        Station st;
        std::vector<std::string> args = {"--keys", std::string("Enter F11 Space ") + c.band_keys + " @9000 Enter",
                                         "--until", "8000", "--clock", "2001-04-01 12:00:00"};
        args.insert(args.end(), c.rig.begin(), c.rig.end());
        const testkit::Run r = run_sim(st, args);
        std::string row = r.text(18, 0, 40);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        std::string shown = c.shown;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        EXPECT_EQ(row, shown) << r.stderr_text;
        const testkit::Run done = run_sim(st, [&] {
            std::vector<std::string> a = {"--keys", std::string("Enter F11 Space ") + c.band_keys + " Enter Enter Enter",
                                          "--until", "8000", "--clock", "2001-04-01 12:00:00"};
            a.insert(a.end(), c.rig.begin(), c.rig.end());
            return a;
        }());
        const std::string log = st.read("qso_log.dat");
        ASSERT_GE(log.size(), 157u) << done.stderr_text;
        EXPECT_EQ(std::string(log.c_str() + 9), c.stored);
        logs.push_back(log);
    }
    // The offered band confirmed is the record of the band typed without a rig, byte for byte.
    EXPECT_EQ(logs[0], logs[3]);
    // And the log tool exports the offered band as 20 m.
    Station st;
    const testkit::Run r = run_sim(st, {"--rig", "1", "--rig-dial", "14080", "--rig-mode", "PKTUSB", "--keys",
                               "Enter F6 'UA9XYZ' Enter F11 Space Enter Enter Enter Enter", "--until", "8000"});
    std::string out, err;
    ASSERT_EQ(testkit::run_command({VK_LOG_TOOL_PATH, "export", "--adif", st.path("qso_log.dat")}, &err, &out), 0) << err;
    EXPECT_NE(out.find("<BAND:3>20m"), std::string::npos) << out;
    ASSERT_EQ(testkit::run_command({VK_LOG_TOOL_PATH, "list", st.path("qso_log.dat")}, &err, &out), 0) << err;
    EXPECT_NE(out.find("UA9XYZ"), std::string::npos) << out;
    EXPECT_NE(out.find("|  20|"), std::string::npos) << out;
}

}  // namespace
