// The program in tmux with the save file and the live log of the line: the
// demo partner's call in the live log while the help window is open, the
// same call in the save file, a file received on the wav line saved whole
// while the help is open, and a save file that cannot be written.
#include <gtest/gtest.h>

#include "farend/partner.h"
#include "nearend/saved_text.h"
#include "modem/audio_file.h"
#include "modem/modem_fixture.h"
#include "platform/cp866.h"
#include "tmux_session.h"

#ifdef VK_PROGRAM_PATH
namespace {

using testkit::TmuxSession;

std::string as_saved(const std::string& cp866) {
    std::string s;
    for (char c : cp866)
        s += c == '\r' || c == '\n' ? std::string(1, c) : pf::cp866_char_utf8(static_cast<unsigned char>(c));
    return s;
}

// The rows from `from` on, one string.
std::string rows_from(TmuxSession& s, std::size_t from) {
    auto rows = s.screen();
    std::string out;
    for (std::size_t r = from; r < rows.size(); ++r) out += rows[r] + "\n";
    return out;
}

bool wait_saved(TmuxSession& s, const testkit::Station& st, const std::string& name, const std::string& text,
                int timeout_ms) {
    return s.wait([&] { return testkit::parse_saved(st.read(name)).receive == text; }, timeout_ms);
}

TEST(LiveLog, ThePartnersCallShowsBelowTheScreenWhileTheHelpIsOpen) {
    const std::uint64_t seed = 3;
    farend::Partner p(seed);
    for (std::int64_t t = 0; p.sent().empty() && t < 60000000; t = p.next_change(t)) p.cts(t);
    ASSERT_FALSE(p.sent().empty());
    const std::string sent = as_saved(p.sent()[0]);
    // The first words of its first line of text.
    std::string first = sent.substr(sent.find_first_not_of("\r\n"), 14);

    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:" + std::to_string(seed), "--speaker", "off", "--save"}, 80, 40);
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("Файл сохранения:  ВКЛ", 5000)) << s.all_text();
    s.keys({"F1"});
    ASSERT_TRUE(s.wait_text("F1 - данная таблица (HELP)", 3000)) << s.all_text();
    // The grid at the top, one margin row above it; the live log from row 27.
    auto rows = s.screen();
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_NE(rows[1].find("CALL:"), std::string::npos) << s.all_text();
    EXPECT_NE(rows[25].find("<F1>-HELP"), std::string::npos) << s.all_text();
    EXPECT_NE(rows[27].find("Line log"), std::string::npos) << s.all_text();
    EXPECT_NE(rows[27].find("save file: save.txt"), std::string::npos) << s.all_text();
    bool both = s.wait([&] {
        return rows_from(s, 28).find(first) != std::string::npos &&
               s.all_text().find("F1 - данная таблица (HELP)") != std::string::npos;
    }, 15000);
    EXPECT_TRUE(both) << s.all_text();
    EXPECT_TRUE(wait_saved(s, st, "save.txt", sent, 40000)) << st.read("save.txt");
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
    testkit::Saved saved = testkit::parse_saved(st.read("save.txt"));
    EXPECT_TRUE(saved.well_formed);
    EXPECT_EQ(saved.marks.back().substr(saved.marks.back().size() - 13), "save file off");
}

// The sound-card line: the demodulator's characters, heard while the help
// window is open, saved whole.
TEST(LiveLog, TheWavLineIsSavedWholeWhileTheHelpIsOpen) {
    const std::string text = "\r\nRYRY CQ CQ DE UA3ABC UA3ABC 599 K\r\n";
    testkit::Station st;
    farend::TextKeyer k;
    std::vector<int> codes;
    std::string err;
    ASSERT_TRUE(farend::parse_far_text(text, k, codes, err)) << err;
    modemtest::Keyed keyed = modemtest::key_codes(codes, 2125, 2295, 11, 48000, 3000);
    modem::Audio a;
    a.sample_rate = 48000;
    a.samples = keyed.audio;
    ASSERT_TRUE(modem::write_audio(st.path("in.wav"), a, err)) << err;
    TmuxSession s(st, {"--line", "wav:" + st.path("in.wav"), "--speaker", "off", "--save-file", st.path("rx.txt"),
                       "--save"});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    s.keys({"Enter"});  // the file starts playing when the program first reads the line
    s.keys({"F1"});
    ASSERT_TRUE(s.wait_text("F1 - данная таблица (HELP)", 3000)) << s.all_text();
    EXPECT_TRUE(wait_saved(s, st, "rx.txt", text, 20000)) << st.read("rx.txt");
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

// A file that cannot be written: the status row stays off, the message
// shows over the screen and again on the normal screen at the end, and the
// program goes on receiving.
TEST(LiveLog, ASaveFileThatCannotBeWrittenIsToldAndTheProgramGoesOn) {
    testkit::Station st;
    TmuxSession s(st, {"--line", "demo:2", "--speaker", "off", "--save-file", st.path("no/such/dir/save.txt")});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("RTTY", 5000)) << s.all_text();
    s.keys({"S-F5"});
    EXPECT_TRUE(s.wait_text("cannot write the save file", 3000)) << s.all_text();
    EXPECT_NE(s.all_text().find("Файл сохранения:  ОТКЛ"), std::string::npos) << s.all_text();
    // The message goes after a while and the hint row is back.
    EXPECT_TRUE(s.wait([&] { return s.all_text().find("<F1>-HELP") != std::string::npos; }, 15000)) << s.all_text();
    EXPECT_TRUE(s.wait_text("CQ CQ", 40000)) << s.all_text();
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    EXPECT_NE(s.file("stderr").find("cannot write the save file"), std::string::npos) << s.file("stderr");
}

// The rows of the screen trimmed and joined by blanks: a notice wrapped
// over several rows reads as one text.
std::string joined_rows(TmuxSession& s) {
    std::string out;
    for (std::string r : s.screen()) {
        std::size_t a = r.find_first_not_of(' '), b = r.find_last_not_of(' ');
        if (a != std::string::npos) out += r.substr(a, b - a + 1) + " ";
    }
    return out;
}

// --save with a file that will not open: the message is shown whole over as
// many rows as it takes, in the live log's place and, on a terminal without
// one, over the last rows; the live log never says the file was on.
TEST(LiveLog, ASaveFileThatNeverOpensIsToldWholeAndNeverShownOn) {
    testkit::Station st;
    const std::string bad = st.path("no/such/dir/save.txt");
    const std::string message = "cannot write the save file " + bad + ": No such file or directory; it stays off";
    for (int rows : {40, 25}) {
        TmuxSession s(st, {"--line", "demo:2", "--speaker", "off", "--save", "--save-file", bad}, 80, rows);
        ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000)) << s.all_text();
        s.keys({"Enter"});
        EXPECT_TRUE(s.wait([&] { return joined_rows(s).find(message) != std::string::npos; }, 5000))
            << rows << " rows:\n" << s.all_text();
        if (rows == 40) {
            EXPECT_TRUE(s.wait_text("UTC no save file: " + message.substr(0, 30), 15000)) << s.all_text();
            EXPECT_EQ(s.all_text().find("UTC save file on"), std::string::npos) << s.all_text();
        }
        s.keys({"Escape"});
        EXPECT_EQ(s.status(), 1);
    }
}

}  // namespace
#endif
