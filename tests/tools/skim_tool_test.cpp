// vesnokat-skim and vesnokat-sim --skim on a recording of a band: the real
// programs run on a WAV file; the band map names every station.
#include <gtest/gtest.h>

#include <map>

#include "farend/skim_stations.h"
#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

using testkit::run_command;

TEST(SkimTool, PrintsTheBandMapOfARecording) {
    testkit::Station st;
    std::vector<farend::BandStation> band(2);
    band[0] = {.callsign = "OH2XYZ", .centre_hz = 900, .baud = 45.45, .snr_db = 8, .start_s = 0.5};
    band[1] = {.callsign = "VK3ABC", .centre_hz = 1800, .baud = 75, .snr_db = 2, .cq = false, .partner = "W1AW",
               .start_s = 1.0};
    const farend::Band b = farend::make_band(band, 20, 11, -1, 44100);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;

    std::string out, err;
    ASSERT_EQ(run_command({VK_SKIM_PATH, st.path("band.wav")}, &err, &out), 0) << err;
    EXPECT_EQ(out.rfind("band map at 20.0 s: 2 stations\n", 0), 0u) << out;
    for (const char* call : {"OH2XYZ", "VK3ABC"}) EXPECT_NE(out.find(call), std::string::npos) << call << "\n" << out;
    EXPECT_NE(out.find("calling CQ"), std::string::npos) << out;

    // The simulator writes the same report for its --rx-wav audio, the
    // stations taken to key the sense of its tones: mark upper here, lower
    // on the default 2125/2295 (as vesnokat-skim --mark-lower takes them).
    testkit::Run r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("band.wav"), "--until", "3000",
                                           "--mark", "2295", "--space", "2125", "--skim", "%skim.txt"});
    EXPECT_EQ(r.file("skim.txt"), out) << r.stderr_text;
    std::string lower;
    ASSERT_EQ(run_command({VK_SKIM_PATH, "--mark-lower", st.path("band.wav")}, &err, &lower), 0) << err;
    EXPECT_EQ(lower.find("OH2XYZ"), std::string::npos) << lower;  // read upside down
    r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("band.wav"), "--until", "3000", "--skim", "%skim.txt"});
    EXPECT_EQ(r.file("skim.txt"), lower) << r.stderr_text;

    std::string none;
    EXPECT_NE(run_command({VK_SKIM_PATH, st.path("missing.wav")}, &err, &none), 0);
    EXPECT_NE(err.find("missing.wav"), std::string::npos) << err;
}

// Stations that stop before the recording ends are in its band map too: the
// map at the end lists every station decoded, and says how many were still
// on the air (the two gone ones show no contrast).
TEST(SkimTool, TheBandMapAtTheEndListsTheStationsGoneBeforeIt) {
    testkit::Station st;
    std::vector<farend::BandStation> band(3);
    band[0] = {.callsign = "OH2XYZ", .centre_hz = 900, .baud = 45.45, .snr_db = 12, .start_s = 0.5};
    band[1] = {.callsign = "VK3ABC", .centre_hz = 1500, .baud = 45.45, .snr_db = 12, .start_s = 1.0};
    band[2] = {.callsign = "DL1ABC", .centre_hz = 2100, .baud = 45.45, .snr_db = 12, .start_s = 1.5};
    // All three for 25 s, then the first alone, in the same noise, to 55 s.
    const farend::Band all = farend::make_band(band, 25, 5, -1, 48000);
    const farend::Band alone = farend::make_band(band, 55, 5, 0, 48000);
    std::vector<float> audio(alone.audio);
    std::copy(all.audio.begin(), all.audio.end(), audio.begin());
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{alone.sample_rate, audio}, error)) << error;

    std::string out, err;
    ASSERT_EQ(run_command({VK_SKIM_PATH, st.path("band.wav")}, &err, &out), 0) << err;
    const std::string map = out.substr(0, out.find("\nchannel"));
    EXPECT_EQ(map.rfind("band map at 55.0 s: 3 stations, 1 on the air at the end\n", 0), 0u) << out;
    for (const char* call : {"OH2XYZ", "VK3ABC", "DL1ABC"}) EXPECT_NE(map.find(call), std::string::npos) << call << "\n" << out;
    EXPECT_NE(map.find("VK3ABC      CQ      - dB"), std::string::npos) << map;
}

// --dial names each station's frequency, its mark's on the air: on upper
// sideband the upper tone, dial + offset + 85 Hz; on lower sideband, where
// the mark is the lower audio tone, dial - offset + 85 Hz.
TEST(SkimTool, WithTheDialEachStationHasItsFrequencyOnEitherSideband) {
    testkit::Station st;
    struct Case {
        const char* sideband;
        bool mark_lower;
        const char* header;
        const char* row;
        const char* channel;
    } cases[] = {
        {"--usb", false, "band map at 12.0 s: 1 station, dial 14080.0 kHz USB (20 m)\n", " 1200 Hz   14081.3  OH2XYZ",
         ": 1200 Hz (14081.3 kHz), 45.45 Bd"},
        {"--lsb", true, "band map at 12.0 s: 1 station, dial 7043.0 kHz LSB (40 m)\n", " 1200 Hz    7041.9  OH2XYZ",
         ": 1200 Hz (7041.9 kHz), 45.45 Bd"},
    };
    for (const Case& c : cases) {
        std::vector<farend::BandStation> band(1);
        band[0] = {.callsign = "OH2XYZ", .centre_hz = 1200, .baud = 45.45, .snr_db = 15, .start_s = 0.5};
        band[0].mark_lower = c.mark_lower;
        const farend::Band b = farend::make_band(band, 12, 5, -1, 8000);
        std::string error;
        ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
        const std::string dial = c.mark_lower ? "7043" : "14080";
        std::string out, err;
        ASSERT_EQ(run_command({VK_SKIM_PATH, st.path("band.wav"), "--dial", dial, c.sideband}, &err, &out), 0) << err;
        EXPECT_EQ(out.rfind(c.header, 0), 0u) << out;
        EXPECT_NE(out.find(c.row), std::string::npos) << out;
        EXPECT_NE(out.find(c.channel), std::string::npos) << out;
    }
    std::string out, err;
    EXPECT_EQ(run_command({VK_SKIM_PATH, st.path("band.wav"), "--lsb"}, &err, &out), 2);
    EXPECT_NE(err.find("--lsb goes with --dial"), std::string::npos) << err;
}

// --spots-out: the spot lines a node would have sent for the recording,
// one per station in the columns loggers read, at the station's mark on
// the air; our own callsign on the band is never spotted, and nothing is
// made up.
TEST(SkimTool, SpotsOutWritesTheSpotLinesOfARecording) {
    testkit::Station st;
    std::vector<farend::BandStation> band(3);
    band[0] = {.callsign = "OH2XYZ", .centre_hz = 900, .baud = 45.45, .snr_db = 12, .start_s = 0.5};
    band[1] = {.callsign = "VK3ABC", .centre_hz = 1500, .baud = 75, .snr_db = 12, .cq = false, .partner = "W1AW",
               .start_s = 1.0};
    band[2] = {.callsign = "UA3TST", .centre_hz = 2100, .baud = 45.45, .snr_db = 12, .start_s = 1.5};
    const farend::Band b = farend::make_band(band, 30, 5, -1, 8000);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
    std::string out, err;
    ASSERT_EQ(run_command({VK_SKIM_PATH, st.path("band.wav"), "--dial", "14080", "--usb", "--call", "ua3tst",
                           "--utc", "2026-01-03T12:34", "--spots-out", st.path("spots.txt")},
                          &err, &out),
              0)
        << err;
    EXPECT_NE(out.find("UA3TST"), std::string::npos) << "our own callsign was heard\n" << out;
    const std::string spots = testkit::slurp(st.path("spots.txt"));
    struct Want {
        const char* call;
        double khz;
        const char* comment;
    } want[] = {{"OH2XYZ", 14080.985, "RTTY 12 dB 45 BPS CQ"}, {"VK3ABC", 14081.585, "RTTY 12 dB 75 BPS"}};
    // One line each, in the order they were spotted.
    std::map<std::string, std::string> lines;
    std::size_t at = 0;
    for (std::size_t e; (e = spots.find('\n', at)) != std::string::npos; at = e + 1) {
        const std::string line = spots.substr(at, e - at);
        lines[line.substr(26, line.find(' ', 26) - 26)] = line;
    }
    EXPECT_EQ(at, spots.size()) << spots;
    EXPECT_EQ(lines.size(), 2u) << "one spot a station, never our own, nothing made up:\n" << spots;
    for (const Want& w : want) {
        const std::string line = lines[w.call];
        EXPECT_EQ(line.rfind("DX de UA3TST-#:", 0), 0u) << spots;
        EXPECT_NEAR(std::atof(line.c_str() + 16), w.khz, 0.1) << line;
        // The contrast is the skimmer's own measure; the words around it are fixed.
        const std::string comment = w.comment;
        EXPECT_EQ(line.substr(39, 5), "RTTY ") << line;
        const std::string tail = comment.substr(comment.find(" dB")) + " ";
        EXPECT_EQ(line.substr(line.find(" dB", 39), tail.size()), tail) << line;
        EXPECT_EQ(line.substr(70, 3), "123") << line;  // 12:34 and the seconds into the recording
        EXPECT_EQ(line.size(), 75u) << line;
    }

    // A spot needs a frequency and a spotter.
    EXPECT_EQ(run_command({VK_SKIM_PATH, st.path("band.wav"), "--spots-out", st.path("x.txt")}, &err, &out), 2);
    EXPECT_NE(err.find("--dial"), std::string::npos) << err;
    // (run where there is no VESNOKAT.CFG)
    EXPECT_EQ(run_command({"/bin/sh", "-c", "cd / && exec \"$0\" \"$@\"", VK_SKIM_PATH, st.path("band.wav"), "--dial",
                           "14080", "--spots-out", st.path("x.txt")},
                          &err, &out),
              2);
    EXPECT_NE(err.find("--call"), std::string::npos) << err;
}

}  // namespace
