// The splash and the main screen, cell for cell and colour for colour, the
// window clearing keys and the redraw key.
#include <gtest/gtest.h>

#include "screen/picture.h"
#include "screen/screens.h"
#include "support/simrun.h"

namespace {

using testkit::main_screen;
using testkit::Picture;
using testkit::splash;
using testkit::run_sim;
using testkit::Station;

const char* const kClock = "2026-12-22 14:05:00";

TEST(Layout, SplashThenMainScreen) {
    Station st;
    auto r = run_sim(st, {"--clock", kClock, "--keys", "+500 Enter +1500 F12", "--snap", testkit::snap_at(st, 100, "splash"),
                          "--snap", testkit::snap_at(st, 1000, "start"), "--until", "3000"});
    EXPECT_EQ(r.status, 124);
    testkit::expect_rows(testkit::snap(r, "splash"), splash());

    // Start-up draws the main screen, then its own indicators over it: the
    // receive title cut to its first 12 characters over NUL cells in 0x00,
    // and the shift indicator.
    Picture start = main_screen("14:05             22-12-2026");
    start.fill(0x00, 2, 43, 2, 45);
    start.put(0, 77, "LAT");
    testkit::expect_rows(testkit::snap(r, "start"), start);

    // F12 draws the main screen alone: the start-up indicators are gone.
    testkit::expect_rows(testkit::final_screen(r), main_screen("14:05             22-12-2026"));
}

TEST(Layout, TheSplashContinuesOnAnyKey) {
    // An extended key is taken whole: Alt-] would leave its scan code 0x1B
    // to be read as Esc by the main loop.
    for (const char* key : {"Esc", "F1", "'a'", "Space", "x00 x1B"}) {
        Station st;
        auto r = run_sim(st, {"--clock", kClock, "--keys", std::string("+200 ") + key, "--until", "500"});
        EXPECT_EQ(r.status, 124) << key;
        EXPECT_EQ(r.text(0, 3, 5), "CALL:") << key;
        EXPECT_EQ(r.text(17, 2, 14), "Принтер:  ОТКЛ") << key;
    }
}

TEST(Layout, EmptyAndFullFieldsOfTheContact) {
    Station st;
    st.config({"COM2", "UA3TST", "Иван", "Москва", "C:\\qso_log.dat", "C:\\save.txt", "+25", "UA9XYZ", "Пётр",
               "Новосибирск", "579"});
    auto r = run_sim(st, {"--clock", kClock, "--keys", "Enter", "--until", "500"});
    EXPECT_EQ(r.text(0, 8, 18), " UA9XYZ           ");
    EXPECT_EQ(r.text(1, 8, 18), " Пётр             ");
    EXPECT_EQ(r.text(2, 8, 18), " Новосибирск      ");
    EXPECT_EQ(r.text(0, 64, 13), " 579         ");
    EXPECT_EQ(r.text(1, 64, 16), " +25      1000Гц");
    for (int c = 8; c <= 25; ++c) EXPECT_EQ(r.attr(2, c), 0x5A) << c;
}

TEST(Layout, CtrlF3ClearsTheTxWindowBackToYellowOnBlue) {
    // The Cyrillic р has Ctrl-F3's code and clears too.
    for (const char* key : {"C-F3", "'р'"}) {
        Station st;
        // The exit question leaves its rectangle in 0x1D until the TX window is cleared.
        auto r = run_sim(st, {"--clock", kClock, "--keys", std::string("Enter +100 A-X +100 'n' +2000 ") + key, "--snap",
                              testkit::snap_at(st, 1000, "asked"), "--until", "4000"});
        auto asked = testkit::snap(r, "asked");
        auto cleared = testkit::final_screen(r);
        Picture tx_before = main_screen("14:05             22-12-2026");
        tx_before.fill(0x1D, 18, 9, 22, 69);
        testkit::expect_rows(asked, tx_before, 18, 23);
        testkit::expect_rows(cleared, main_screen("14:05             22-12-2026"), 18, 23);
    }
}

TEST(Layout, RedrawBlanksTheIndicatorsAndShowsTheReceiveTitle) {
    Station st;
    // Reversed polarities, the monitor on and Cyrillic letters show their marks; F12 takes them away.
    auto r = run_sim(st, {"--clock", kClock, "--keys", "Enter +500 F4 F5 C-F2 PgUp +1000 F12", "--snap",
                          testkit::snap_at(st, 1000, "marks"), "--until", "3000"});
    auto marks = testkit::snap(r, "marks");
    EXPECT_EQ(marks.rows[0].substr(marks.rows[0].size() - 6), "РУС");
    EXPECT_NE(testkit::final_screen(r).rows[2], marks.rows[2]);
    testkit::expect_rows(testkit::final_screen(r), main_screen("14:05             22-12-2026"));
}

TEST(Layout, ReceivedTextGoesOnWhereItStoodAfterTheRxWindowIsCleared) {
    auto row3 = [](bool clear) {
        Station st;
        auto r = run_sim(st, {"--keys", clear ? "Enter @3000 C-F4" : "Enter", "--rx", "@500:RYRY HELLO", "--rx",
                              "@6000:WORLD", "--until", "9000"});
        return r.text(3, 0, 80);
    };
    std::string kept = row3(false), cleared = row3(true);
    auto at = kept.find("WORLD");
    ASSERT_NE(at, std::string::npos) << kept;
    EXPECT_EQ(cleared.find("WORLD"), at) << cleared;
    EXPECT_EQ(cleared.substr(0, at).find_first_not_of(' '), std::string::npos) << cleared;
}

}  // namespace
