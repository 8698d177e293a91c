// vesnokat-skim and vesnokat-sim --skim on a recording of a band: the real
// programs run on a WAV file; the band map names every station.
#include <gtest/gtest.h>

#include "farend/skim_stations.h"
#include "modem/audio_file.h"
#include "support/simrun.h"

namespace {

using testkit::run_command;

TEST(SkimTool, PrintsTheBandMapOfARecording) {
    testkit::Station st;
    std::vector<farend::BandStation> band(2);
    band[0] = {"OH2XYZ", 900, 45.45, 8, true, "", false, 0.5};
    band[1] = {"VK3ABC", 1800, 75, 2, false, "W1AW", false, 1.0};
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

}  // namespace
