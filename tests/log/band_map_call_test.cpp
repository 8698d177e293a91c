// The band map in the simulator: a band of two stations on the --rx-wav
// line; its keys in the keyboard script pick a station, move the main
// receiver onto it, and take its callsign into the CALL field, where the
// system's own lookup finds it in the log.
#include <gtest/gtest.h>

#include "farend/skim_stations.h"
#include "log/log_fixture.h"
#include "modem/audio_file.h"

namespace {

using testkit::run_sim;
using testkit::Station;

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// DL1ABC calls CQ at 1000 Hz, UA3XYZ works G4KLM at 1600 Hz: both far from
// the receiver's own tones, so that it hears neither until it is moved.
void write_band(const Station& st) {
    std::vector<farend::BandStation> band(2);
    band[0] = {.callsign = "DL1ABC", .centre_hz = 1000, .baud = 45.45, .snr_db = 12, .start_s = 0.5};
    band[1] = {.callsign = "UA3XYZ", .centre_hz = 1600, .baud = 45.45, .snr_db = 12, .cq = false,
               .partner = "G4KLM", .start_s = 1.0};
    const farend::Band b = farend::make_band(band, 40, 5, -1, 8000);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(at, e - at));
        at = e + 1;
    }
    return out;
}

// The station's row of the band map's text, "" if it has none.
std::string row_of(const std::string& text, const std::string& call) {
    for (const std::string& l : lines_of(text))
        if (l.find(call) != std::string::npos) return l;
    return "";
}

TEST(BandMapInTheSimulator, PicksAStationTunesToItAndTakesItsCallsign) {
    Station st;
    st.config(lt::kStation);
    lt::Rec hans{.number = 4};
    hans.call = "DL1ABC", hans.name = "Hans", hans.qth = "Berlin";
    st.write("qso_log.dat", lt::stored_log({hans}));
    write_band(st);
    // The mark is the upper tone, as the band keys it.
    const std::vector<std::string> line = {"--rx-wav", st.path("band.wav"), "--rx-wav-at", "1000", "--mark", "2295",
                                           "--space", "2125", "--band-map", "%band.txt", "--tuning", "%tuning.txt"};
    struct Case {
        const char* what;
        const char* keys;
        const char *highlighted, *call, *name;
    } cases[] = {
        // The first station is highlighted; its callsign goes in through F6.
        {"take the first", "Enter +20000 S-F7 S-F9 +3000 Esc", "DL1ABC", "DL1ABC", "Hans"},
        // One down, with the other chord: a callsign the log does not hold.
        {"take the second", "Enter +20000 S-F7 A-Down S-F9 +3000 Esc", "UA3XYZ", "UA3XYZ", ""},
        // Moving the highlight alone takes nothing: the configuration's contact stays.
        {"move only", "Enter +20000 S-F7 A-Down A-Up +3000 Esc", "DL1ABC", "UA9XYZ", "Пётр"},
        // While the transmitter is on the take types nothing: the field stays, nothing is keyed.
        {"take while transmitting", "Enter +20000 S-F7 Home +1500 S-F9 +6000 Esc", "DL1ABC", "UA9XYZ", "Пётр"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = line;
        args.insert(args.end(), {"--keys", c.keys, "--tx", "%tx.txt"});
        auto r = run_sim(st, args);
        const std::string map = r.file("band.txt");
        EXPECT_NE(row_of(map, "DL1ABC").find("CQ"), std::string::npos) << c.what << "\n" << map;
        EXPECT_NE(row_of(map, "UA3XYZ"), "") << c.what << "\n" << map;
        EXPECT_EQ(row_of(map, c.highlighted).rfind(">", 0), 0u) << c.what << "\n" << map;
        EXPECT_EQ(trim(r.text(0, 9, 8)), c.call) << c.what;
        EXPECT_EQ(trim(r.text(1, 9, 14)), c.name) << c.what;
        EXPECT_EQ(r.state["qso.call_sign"], c.call) << c.what;
        EXPECT_EQ(r.file("tx.txt").find("DL1ABC"), std::string::npos) << c.what << ": the take keyed\n" << r.file("tx.txt");
    }
}

// The tune key puts the main receiver's tones on the station, and the
// RX window copies it from then on.
TEST(BandMapInTheSimulator, TheTuneKeyMovesTheMainReceiver) {
    Station st;
    st.config(lt::kStation);
    write_band(st);
    auto r = run_sim(st, {"--rx-wav", st.path("band.wav"), "--rx-wav-at", "1000", "--mark", "2295", "--space", "2125",
                          "--band-map", "%band.txt", "--tuning", "%tuning.txt", "--keys",
                          "Enter +15000 S-F7 A-Down S-F8 +20000 Esc"});
    const std::string map = r.file("band.txt");
    EXPECT_EQ(row_of(map, "UA3XYZ").rfind(">*", 0), 0u) << map;  // highlighted, and the receiver is on it
    EXPECT_NE(r.file("tuning.txt").find("1685/1515"), std::string::npos) << r.file("tuning.txt");
    std::string rx;
    for (int row = 3; row < 17; ++row) rx += r.text(row, 0, 80);
    EXPECT_NE(rx.find("G4KLM"), std::string::npos) << rx;
    EXPECT_EQ(rx.find("DL1ABC"), std::string::npos) << rx;
}

// Worked-before: each station of the band map says whether the log holds
// it, by the lookup's own match: DL1ABC is in the log (on 20 m), UA3XYZ
// is new. F11 logs UA3XYZ (its callsign taken from the band map) and the
// band map marks it too. Without a rig the band is not known: worked
// before; with the rig on 14.080 MHz, worked on this band ("dup"), and the
// log entry on 40 m counts as another band.
TEST(BandMapInTheSimulator, MarksTheStationsTheLogHoldsAndThoseF11Logs) {
    struct Case {
        const char* what;
        std::vector<std::string> rig;
        const char* band_keys;  // the answer to the band question
        const char *hans, *taken;
    } cases[] = {
        {"without a rig", {}, "'20' Enter", "wkd", "wkd"},
        {"on 20 m", {"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB"}, "Enter", "dup", "dup"},
        {"logged on 40 m", {"--rig", "1", "--rig-dial", "14080", "--rig-mode", "USB"}, "Bksp Bksp '40' Enter", "dup",
         "wkd"},
    };
    for (const Case& c : cases) {
        Station st;
        st.config(lt::kStation);
        lt::Rec hans{.number = 4};
        hans.call = "DL1ABC", hans.diap = "20";
        st.write("qso_log.dat", lt::stored_log({hans}));
        write_band(st);
        std::vector<std::string> args = {"--rx-wav", st.path("band.wav"), "--rx-wav-at", "1000", "--mark", "2295",
                                         "--space", "2125", "--band-map", "%band.txt", "--tuning", "%tuning.txt",
                                         "--snap", "20000:" + st.dir() + ".out/before"};
        args.insert(args.end(), c.rig.begin(), c.rig.end());
        // At 20 s the marks as the log stands; then UA3XYZ taken and logged.
        const std::string keys = std::string("Enter +20500 S-F7 A-Down S-F9 +2000 F11 +1500 Enter +3000 ") +
                                 c.band_keys + " +1000 Enter +1000 Enter +1000 Enter +3000 Esc";
        args.insert(args.end(), {"--keys", keys});
        auto r = run_sim(st, args);
        const std::string before = testkit::slurp(st.dir() + ".out/before.band"), after = r.file("band.txt");
        EXPECT_NE(before.find("Log  Contrast"), std::string::npos) << c.what << "\n" << before;
        EXPECT_NE(row_of(before, "DL1ABC").find(std::string("CQ  ") + c.hans), std::string::npos) << c.what << "\n" << before;
        EXPECT_NE(row_of(before, "UA3XYZ").find("    new"), std::string::npos) << c.what << "\n" << before;
        EXPECT_NE(row_of(after, "UA3XYZ").find(std::string("    ") + c.taken), std::string::npos)
            << c.what << "\n" << after << r.stderr_text;
        EXPECT_NE(row_of(after, "DL1ABC").find(std::string("CQ  ") + c.hans), std::string::npos) << c.what << "\n" << after;
        EXPECT_EQ(r.state["nomer"], "6") << c.what << ": UA3XYZ logged";
    }
}

}  // namespace
