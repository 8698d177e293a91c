// The tuning display in a real terminal (tmux), on the wav line: in the
// spare rows of a tall terminal, as a window over the screen of an 80x25
// one on its key; the program's 80x25 screen stays as the program drew it.
#include <gtest/gtest.h>

#include "host/tmux_session.h"
#include "modem/audio_file.h"
#include "modem/modem_fixture.h"
#include "modem/modulator.h"

#ifdef VK_PROGRAM_PATH
namespace {

// A steady carrier at 1000 Hz in some noise: a peak to see, nothing to copy.
void write_carrier(const testkit::Station& st) {
    modem::Modulator m({8000, 1000, 1170, 0.3});
    m.mcr(0, 2);
    modem::Audio a{8000, {}};
    m.render_until(60000000, a.samples);
    modemtest::add_noise(a.samples, 20, 8000, 3);
    std::string err;
    ASSERT_TRUE(modem::write_audio(st.path("in.wav"), a, err)) << err;
}

bool has(const std::vector<std::string>& rows, int r, const std::string& utf8) {
    return r < static_cast<int>(rows.size()) && rows[r].find(utf8) != std::string::npos;
}

// The display's eight rows from row top: header, spectrum, markers, waterfall.
void expect_display(const std::vector<std::string>& rows, int top) {
    EXPECT_TRUE(has(rows, top, " Tuning  RX ")) << rows.at(top);
    EXPECT_TRUE(has(rows, top + 1, "█") || has(rows, top + 2, "█") || has(rows, top + 3, "█"));
    EXPECT_TRUE(has(rows, top + 4, "M") && has(rows, top + 4, "S") && has(rows, top + 4, "1000")) << rows.at(top + 4);
    for (int r = top + 5; r < top + 8; ++r) EXPECT_TRUE(has(rows, r, "▀")) << r;
}

std::vector<std::string> grid(const std::vector<std::string>& rows, int from) {
    return std::vector<std::string>(rows.begin() + from, rows.begin() + from + 25);
}

// The clock's row (the grid's row 1, its minutes) as plain text: when it
// has turned between two captures they cannot be the same.
std::string clock_of(testkit::TmuxSession& s, int from) { return s.screen().at(from + 1).substr(0, 40); }

TEST(HostTuning, StandsBelowTheScreenOfATallTerminal) {
    testkit::Station st;
    write_carrier(st);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("in.wav")}, 80, 40);
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait([&] { return has(s.screen(), 32, "▀") && has(s.screen(), 27, "contrast"); }, 10000))
        << s.all_text();
    auto shown = s.screen(true);
    auto rows = s.screen();
    const std::string clock = clock_of(s, 1);
    // The grid one row down, the display from the row after its margin, the
    // live log's header below it.
    expect_display(rows, 27);
    EXPECT_TRUE(has(rows, 35, "Line log")) << s.all_text();
    // The window key hides it: the live log takes the rows, and the grid
    // stays cell for cell (attributes too) as it stood.
    s.keys({"M-y"});
    ASSERT_TRUE(s.wait([&] { return has(s.screen(), 27, "Line log"); }, 5000)) << s.all_text();
    if (clock_of(s, 1) == clock) EXPECT_EQ(grid(s.screen(true), 1), grid(shown, 1));
    s.keys({"S-F6"});
    ASSERT_TRUE(s.wait([&] { return has(s.screen(), 27, "Tuning"); }, 5000)) << s.all_text();
    // The tuning keys reach the display, not the program: the transmit
    // tones follow the receiver's 10 Hz up, and back down on the chord.
    s.keys({"C-Right"});
    EXPECT_TRUE(s.wait([&] { return has(s.screen(), 27, "TX 2135/2305"); }, 5000)) << s.screen().at(27);
    s.keys({"M-,"});
    EXPECT_TRUE(s.wait([&] { return has(s.screen(), 27, "TX 2125/2295"); }, 5000)) << s.screen().at(27);
    if (clock_of(s, 1) == clock) EXPECT_EQ(grid(s.screen(true), 1), grid(shown, 1));
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

TEST(HostTuning, OpensOverTheScreenOnItsKey) {
    testkit::Station st;
    write_carrier(st);
    testkit::TmuxSession s(st, {"--line", "wav:" + st.path("in.wav")}, 80, 25);
    ASSERT_TRUE(s.wait_text("VESNOKAT", 10000)) << s.all_text();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("<F1>-HELP", 10000)) << s.all_text();
    s.wait([] { return false; }, 1500);
    const auto before = s.screen(true);
    const std::string clock = clock_of(s, 0);
    EXPECT_EQ(s.all_text().find("Tuning"), std::string::npos);
    for (const char* key : {"S-F6", "M-y"}) {
        SCOPED_TRACE(key);
        s.keys({key});
        ASSERT_TRUE(s.wait([&] { return has(s.screen(), 17, " Tuning") && has(s.screen(), 22, "▀"); }, 5000))
            << s.all_text();
        auto rows = s.screen();
        expect_display(rows, 17);
        // Above the window the screen is as it was.
        auto open = s.screen(true);
        if (clock_of(s, 0) == clock)
            EXPECT_EQ(std::vector<std::string>(open.begin(), open.begin() + 17),
                  std::vector<std::string>(before.begin(), before.begin() + 17));
        // Closed again, the whole screen is back cell for cell.
        s.keys({key});
        ASSERT_TRUE(s.wait([&] { return s.all_text().find("Tuning") == std::string::npos; }, 5000)) << s.all_text();
        if (clock_of(s, 0) == clock) EXPECT_EQ(s.screen(true), before);
    }
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1) << s.file("stderr");
}

}  // namespace
#endif
