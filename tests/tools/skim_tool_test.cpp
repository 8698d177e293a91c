// vesnokat-skim and vesnokat-sim --skim on a recording of a band: the real
// programs run on a WAV file; the band map names every station.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include "farend/skim_stations.h"
#include "modem/audio_file.h"
#include "modem/iq_file.h"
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

    // The simulator writes the same report for its --rx-wav audio, whatever
    // its tones: each channel is read both ways.
    testkit::Run r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("band.wav"), "--until", "3000",
                                           "--mark", "2295", "--space", "2125", "--skim", "%skim.txt"});
    EXPECT_EQ(r.file("skim.txt"), out) << r.stderr_text;
    r = testkit::run_sim(st, {"--keys", "Enter", "--rx-wav", st.path("band.wav"), "--until", "3000", "--skim", "%skim.txt"});
    EXPECT_EQ(r.file("skim.txt"), out) << r.stderr_text;
    // A sense given is taken as it stands: upside down, nothing reads.
    std::string lower;
    ASSERT_EQ(run_command({VK_SKIM_PATH, "--mark-lower", st.path("band.wav")}, &err, &lower), 0) << err;
    EXPECT_EQ(lower.find("OH2XYZ"), std::string::npos) << lower;
    EXPECT_EQ(run_command({VK_SKIM_PATH, "--mark-lower", "--mark-upper", st.path("band.wav")}, &err, &lower), 2);
    EXPECT_NE(err.find("one at most"), std::string::npos) << err;

    std::string none;
    EXPECT_NE(run_command({VK_SKIM_PATH, st.path("missing.wav")}, &err, &none), 0);
    EXPECT_NE(err.find("missing.wav"), std::string::npos) << err;
}

// A recording whose stations key the mark on the lower tone (lower
// sideband, as the terminal's default tones 2125/2295 have it) but one,
// keyed the other way (as upper sideband hears it): without a sense given,
// each channel is read both ways and keeps the sense that reads as text, so
// every station is found, each with its own sense. A sense given, by
// --mark-lower or --mark-upper or by the sideband, reads only the stations
// keyed in it.
TEST(SkimTool, ReadsAStationKeyedTheOtherWayWithoutASenseGiven) {
    testkit::Station st;
    std::vector<farend::BandStation> band(3);
    band[0] = {.callsign = "OH2XYZ", .centre_hz = 900, .baud = 45.45, .snr_db = 8, .start_s = 0.5, .mark_lower = true};
    band[1] = {.callsign = "VK3ABC", .centre_hz = 2210, .baud = 50, .snr_db = 4, .cq = false, .partner = "W1AW",
               .start_s = 1.0, .mark_lower = true};
    band[2] = {.callsign = "JA1REV", .centre_hz = 1550, .baud = 45.45, .snr_db = 6, .start_s = 1.5};
    const farend::Band b = farend::make_band(band, 20, 11, -1, 8000);
    std::string error;
    ASSERT_TRUE(modem::write_audio(st.path("band.wav"), modem::Audio{b.sample_rate, b.audio}, error)) << error;
    const std::string oh2 = "45.45 Bd, mark lower, ITA2 (Latin), callsign OH2XYZ, calling CQ";
    const std::string vk3 = "50.00 Bd, mark lower, ITA2 (Latin), callsign VK3ABC";
    const std::string ja1 = "45.45 Bd, mark upper, ITA2 (Latin), callsign JA1REV, calling CQ";
    struct Case {
        std::vector<std::string> options;
        const char* stations;  // the report's count
        std::vector<std::string> found, not_found;
    } cases[] = {
        {{}, "3 stations", {oh2, vk3, ja1}, {}},
        {{"--mark-lower"}, "2 stations", {oh2, vk3}, {"JA1REV"}},
        {{"--dial", "7043", "--lsb"}, "2 stations", {oh2, vk3}, {"JA1REV"}},
        {{"--mark-upper"}, "1 station", {ja1}, {"OH2XYZ", "VK3ABC"}},
        {{"--dial", "14080", "--usb"}, "1 station", {ja1}, {"OH2XYZ", "VK3ABC"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {VK_SKIM_PATH, st.path("band.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string out, err;
        ASSERT_EQ(run_command(args, &err, &out), 0) << err;
        const std::string options = c.options.empty() ? "no sense given" : c.options.back();
        const std::string head = out.substr(0, out.find('\n'));
        EXPECT_NE(head.find(std::string(": ") + c.stations), std::string::npos) << options << "\n" << out;
        for (const std::string& line : c.found) EXPECT_NE(out.find(line), std::string::npos) << options << "\n" << out;
        for (const std::string& call : c.not_found) EXPECT_EQ(out.find(call), std::string::npos) << options << "\n" << out;
    }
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

namespace {

// An SDR's recording of 48 kHz around 14100 kHz: each station on its radio
// frequency (its mark's) in the band map and in its spot, whether the band
// comes as a two-channel WAV (float or 16-bit) or as raw samples on the
// standard input in any of the three forms.
TEST(SkimTool, AnIqRecordingGivesEveryStationOnItsRadioFrequency) {
    testkit::Station st;
    std::vector<farend::BandStation> band = {
        {.callsign = "OH2XYZ", .centre_hz = -15000, .baud = 45.45, .snr_db = 10, .start_s = 0.5},
        {.callsign = "VK3ABC", .centre_hz = 320, .baud = 75, .snr_db = 10, .cq = false, .partner = "W1AW", .start_s = 1.0},
        {.callsign = "DL1ABC", .centre_hz = 18000, .baud = 50, .snr_db = 10, .start_s = 1.5},
    };
    farend::IqBand b = farend::make_iq_band(band, 20, 7, 48000);
    for (auto& x : b.iq) x *= 0.2f;  // room for the noise's peaks in 8 and 16 bits
    std::string error;
    ASSERT_TRUE(modem::write_iq_wav(st.path("iq.wav"), 48000, b.iq, true, error)) << error;
    ASSERT_TRUE(modem::write_iq_wav(st.path("iq16.wav"), 48000, b.iq, false, error)) << error;
    {
        std::FILE* f32 = std::fopen(st.path("iq.f32").c_str(), "wb");
        std::FILE* s16 = std::fopen(st.path("iq.s16").c_str(), "wb");
        std::FILE* u8 = std::fopen(st.path("iq.u8").c_str(), "wb");
        ASSERT_TRUE(f32 && s16 && u8);
        for (const auto& x : b.iq)
            for (float v : {x.real(), x.imag()}) {
                std::fwrite(&v, 4, 1, f32);
                const std::int16_t s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
                const unsigned char le[2] = {static_cast<unsigned char>(s & 0xff), static_cast<unsigned char>((s >> 8) & 0xff)};
                std::fwrite(le, 1, 2, s16);
                const unsigned char u = static_cast<unsigned char>(std::lround(std::clamp(v * 128 + 127.5f, 0.0f, 255.0f)));
                std::fwrite(&u, 1, 1, u8);
            }
        std::fclose(f32), std::fclose(s16), std::fclose(u8);
    }
    std::string out, err;
    ASSERT_EQ(run_command({VK_SKIM_PATH, "--iq", st.path("iq.wav"), "--centre", "14100", "--call", "G4ZZZ", "--utc",
                           "2026-01-03T12:34", "--spots-out", st.path("spots.txt")},
                          &err, &out),
              0)
        << err;
    EXPECT_EQ(out.rfind("band map at 20.0 s: 3 stations, centre 14100.0 kHz (20 m)\n", 0), 0u) << out;
    // The mark is the upper radio frequency: the centre, the offset and half the shift.
    const struct {
        const char* call;
        const char* row;  // the band map's row from the kHz on (the offset as the AFC has it)
        const char* khz;
    } want[] = {{"OH2XYZ", " Hz   14085.1  OH2XYZ", "14085.1"},
                {"VK3ABC", " Hz   14100.4  VK3ABC", "14100.4"},
                {"DL1ABC", " Hz   14118.1  DL1ABC", "14118.1"}};
    for (const auto& w : want) EXPECT_NE(out.find(w.row), std::string::npos) << w.row << "\n" << out;
    const std::string spots = testkit::slurp(st.path("spots.txt"));
    for (const auto& w : want) {
        const std::size_t at = spots.find(w.call);
        ASSERT_NE(at, std::string::npos) << w.call << "\n" << spots;
        const std::string line = spots.substr(spots.rfind('\n', at) == std::string::npos ? 0 : spots.rfind('\n', at) + 1);
        EXPECT_NEAR(std::atof(line.c_str() + 16), std::atof(w.khz), 0.15) << line;
    }
    // The same samples raw on the standard input: the same report.
    std::string raw;
    ASSERT_EQ(run_command({"/bin/sh", "-c", std::string(VK_SKIM_PATH) + " --iq-raw f32 --rate 48000 --centre 14100 - < " +
                                                st.path("iq.f32")},
                          &err, &raw),
              0)
        << err;
    std::string wav;
    ASSERT_EQ(run_command({VK_SKIM_PATH, "--iq", st.path("iq.wav"), "--centre", "14100"}, &err, &wav), 0) << err;
    EXPECT_EQ(raw, wav);
    for (const char* form : {"s16", "u8"}) {
        ASSERT_EQ(run_command({"/bin/sh", "-c", std::string(VK_SKIM_PATH) + " --iq-raw " + form +
                                                    " --rate 48000 --centre 14100 - < " + st.path("iq." + std::string(form))},
                              &err, &raw),
                  0)
            << form << ": " << err;
        for (const auto& w : want) EXPECT_NE(raw.find(w.row), std::string::npos) << form << ": " << w.row << "\n" << raw;
    }
    ASSERT_EQ(run_command({VK_SKIM_PATH, "--iq", st.path("iq16.wav"), "--centre", "14100"}, &err, &raw), 0) << err;
    for (const auto& w : want) EXPECT_NE(raw.find(w.row), std::string::npos) << "16-bit: " << w.row << "\n" << raw;

    // A one-channel file is no I/Q recording; raw samples need their rate;
    // an I/Q band has a centre, not a dial.
    ASSERT_TRUE(modem::write_audio(st.path("mono.wav"), modem::Audio{8000, std::vector<float>(8000, 0.0f)}, error));
    EXPECT_EQ(run_command({VK_SKIM_PATH, "--iq", st.path("mono.wav")}, &err, &out), 1);
    EXPECT_NE(err.find("no I/Q recording"), std::string::npos) << err;
    EXPECT_EQ(run_command({VK_SKIM_PATH, "--iq-raw", "s16", "-"}, &err, &out), 2);
    EXPECT_NE(err.find("--rate"), std::string::npos) << err;
    EXPECT_EQ(run_command({VK_SKIM_PATH, "--iq-raw", "s8", "--rate", "48000", "-"}, &err, &out), 2);
    EXPECT_EQ(run_command({VK_SKIM_PATH, "--iq", st.path("iq.wav"), "--dial", "14100"}, &err, &out), 2);
    EXPECT_NE(err.find("--centre"), std::string::npos) << err;
}

}  // namespace
