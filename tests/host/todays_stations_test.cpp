// A new station directory on the air with today's stations: made by the
// program in tmux, its Alt-F2 call and an Alt-F10 file with figure groups
// after blanks keyed on the wav line to --tx-wav, and minimodem, which
// unshifts on space as today's decoders do, copies every character. With
// the new station's settings file removed the program keys as it always
// has, and minimodem prints the figures after a blank as letters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/tmux_session.h"
#include "modem/audio_file.h"
#include "modem/modem_fixture.h"

#ifdef VK_PROGRAM_PATH
namespace {

const std::string kReport = "R2ABC DE UA3TST UR RST 599 599 5NN QTH 73 MOSCOW 73 73 SK";

// The program's keying of `keys` into dir's out.wav, on minimodem's own
// tones; what minimodem copies of it, its line ends (it prints the line
// feed as CR) as LF.
std::string keyed_and_copied(const testkit::Station& scratch, const std::string& dir, bool made,
                             const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"--dir", dir, "--line", "wav:" + scratch.path("quiet.wav"), "--speaker", "off",
                                     "--tx-wav", dir + "/out.wav", "--mark", "1585", "--space", "1415"};
    if (made) args.insert(args.end(), {"--call", "R2ABC", "--name", "JOHN", "--qth", "LEEDS"});
    testkit::TmuxSession s(scratch, args);
    if (made) {
        EXPECT_TRUE(s.wait([&] { return s.file("stderr").find("Enter starts the program") != std::string::npos; }, 10000))
            << s.file("stderr");
        // The file Alt-F10 sends, in the directory just made.
        std::FILE* f = std::fopen((dir + "/t.txt").c_str(), "wb");
        std::fputs(kReport.c_str(), f);
        std::fclose(f);
        s.keys({"Enter"});
    }
    EXPECT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    EXPECT_TRUE(s.wait_text("ПРИЕМ", 10000)) << s.all_text();
    for (const std::string& k : keys) {
        if (k == "M-F10") {
            s.keys({k});
            s.wait([] { return false; }, 1500);
            s.type("t.txt");
            s.keys({"Enter"});
        } else {
            s.keys({k});
        }
        EXPECT_TRUE(s.wait_text("ПЕРЕДАЧА", 5000)) << s.all_text();
        EXPECT_TRUE(s.wait_text("ПРИЕМ", 40000)) << s.all_text();
    }
    s.wait([] { return false; }, 500);  // the audio is a lead-in and a tenth of a second behind
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
    std::string got = modemtest::sh("minimodem --rx rtty -q -f " + dir + "/out.wav 2>/dev/null");
    for (char& c : got)
        if (c == '\r') c = '\n';
    return got;
}

TEST(TodaysStations, ANewStationIsCopiedWithoutAnErrorAndAsItAlwaysWasWithoutItsSettings) {
    if (std::system("minimodem --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "minimodem is not installed";
    testkit::Station scratch(true);
    std::string err;
    ASSERT_TRUE(modem::write_audio(scratch.path("quiet.wav"), {48000, std::vector<float>(48000, 0.0f)}, err)) << err;
    const std::string dir = scratch.path("new-station");
    const std::string got = keyed_and_copied(scratch, dir, true, {"M-F2", "M-F10"});
    ASSERT_TRUE(std::filesystem::exists(dir + "/vesnokat.toml"));
    // The new station's call, then the report.
    EXPECT_EQ(got, "RYRYRY CQ CQ CQ DE R2ABC R2ABC R2ABC\nCQ CQ CQ DE R2ABC R2ABC R2ABC PSE K\n" + kReport);

    // Without the settings file the keyer keeps the figures across a blank
    // (it keys the blank itself under figures), as the DOS program did:
    // today's decoders read letters after it.
    std::filesystem::remove(dir + "/vesnokat.toml");
    const std::string dos = keyed_and_copied(scratch, dir, false, {"M-F10"});
    EXPECT_EQ(dos, "R2ABC DE UA3TST UR RST TOO TOO TNN QTH UE MOSCOW UE UE SK");
}

}  // namespace
#endif
