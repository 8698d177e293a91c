// The splash and the main screen, cell for cell and colour for colour, the
// window clearing keys and the redraw key.
#include <gtest/gtest.h>

#include "screen/picture.h"
#include "support/simrun.h"

namespace {

using vt::Picture;
using vt::run_sim;
using vt::Station;

const char* const kClock = "2026-12-22 14:05:00";

Picture splash() {
    Picture p(0x0E);
    p.put(0, 1, "╔" + [] { std::string s; for (int i = 0; i < 76; ++i) s += "═"; return s; }() + "╗");
    for (int r = 1; r < 23; ++r) p.put(r, 1, "║"), p.put(r, 78, "║");
    p.put(23, 1, "╚" + [] { std::string s; for (int i = 0; i < 76; ++i) s += "═"; return s; }() + "╝");
    p.fill(0x70, 2, 5, 7, 74);
    p.fill(0x1E, 8, 5, 14, 74);
    p.fill(0xC0, 15, 5, 21, 74);
    p.fill(0x5E, 5, 13, 17, 66);
    p.blank(5, 13, 17, 66);
    std::string bar;
    for (int i = 0; i < 50; ++i) bar += "═";
    p.put(5, 14, "╔" + bar + "╗");
    for (int r = 6; r < 17; ++r) p.put(r, 14, "║"), p.put(r, 65, "║");
    p.put(17, 14, "╚" + bar + "╝");
    p.put(7, 30, " П Р О Г Р А М М А ");
    p.put(9, 30, " VESNOKAT v.1.20 ");
    p.put(11, 20, "для проведения любительской радиосвязи");
    p.put(12, 25, "посредством компьютера IBM PC");
    p.put(14, 18, "Авторы: коллектив радиолюбителей-энтузиастов");
    p.put(16, 32, "апрель 2001 года");
    p.put(24, 32, "Нажмите  <Enter> ");
    return p;
}

// The main screen as the redraw leaves it, with the clock, the speed label
// and the line level mark.
Picture main_screen(const std::string& clock) {
    Picture p(0x07);
    p.fill(0x6E, 0, 0, 2, 7);
    p.put(0, 3, "CALL:");
    p.put(1, 3, "NAME:");
    p.put(2, 4, "QTH:");
    p.fill(0x6E, 0, 56, 2, 63);
    p.put(0, 60, "RST:");
    p.put(1, 56, "темпер.:");
    p.put(2, 56, "скорость");
    p.fill(0x5A, 0, 8, 2, 25);
    p.fill(0x5A, 0, 64, 2, 79);
    p.fill(0x5A, 17, 0, 17, 79);
    p.put(17, 2, "Принтер:  ОТКЛ      * VESNOKAD12, VIRSO, 2001г *      Файл сохранения:  ОТКЛ");
    p.put(0, 39, "RTTY", 0x0C);
    p.put(2, 31, "* * *  ПРИЕМ   * * * ", 0x0F);
    p.put(24, 1, " <Alt-X>-выход;  <Alt-Fn>-тексты;  <Home>-передача;  <End>-прием;  <F1>-HELP", 0x5B);
    p.fill(0x5B, 24, 1, 24, 78);
    p.fill(0x1E, 18, 0, 23, 79);
    p.fill(0x1D, 3, 0, 16, 79);
    p.put(1, 74, "1000Гц");
    p.put(0, 65, "599");  // the example station's RST; its call, name and QTH are empty
    p.put(1, 65, "-5");
    p.put(1, 27, clock);
    p.put(0, 32, "o");  // the line level mark, rewritten by every sample of an idle line
    return p;
}

// Cells that other subsystems write: the shift indicator and the speed label.
std::vector<std::pair<int, int>> codec_cells() {
    std::vector<std::pair<int, int>> v;
    for (int c = 77; c <= 79; ++c) v.push_back({0, c});
    for (int c = 65; c <= 72; ++c) v.push_back({2, c});
    return v;
}

TEST(Layout, SplashThenMainScreen) {
    Station st;
    auto r = run_sim(st, {"--clock", kClock, "--keys", "+500 Enter +1500 F12", "--snap", vt::snap_at(st, 100, "splash"),
                          "--snap", vt::snap_at(st, 1000, "start"), "--until", "3000"});
    EXPECT_EQ(r.status, 124);
    vt::expect_rows(vt::snap(r, "splash"), splash());

    // Start-up draws the main screen, then its own indicators over it: the
    // receive title cut to its first 12 characters over NUL cells in 0x00.
    Picture start = main_screen("14:05             22-12-2026");
    start.fill(0x00, 2, 43, 2, 45);
    vt::expect_rows(vt::snap(r, "start"), start, 0, 24, codec_cells());

    // F12 draws the main screen alone: the start-up indicators are gone.
    vt::expect_rows(vt::final_screen(r), main_screen("14:05             22-12-2026"), 0, 24, codec_cells());
}

TEST(Layout, TheSplashContinuesOnAnyKey) {
    for (const char* key : {"Esc", "F1", "'a'", "Space"}) {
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
    Station st;
    // The exit question leaves its rectangle in 0x1D until the TX window is cleared.
    auto r = run_sim(st, {"--clock", kClock, "--keys", "Enter +100 A-X +100 'n' +2000 C-F3", "--snap",
                          vt::snap_at(st, 1000, "asked"), "--until", "4000"});
    auto asked = vt::snap(r, "asked");
    auto cleared = vt::final_screen(r);
    Picture tx_before = main_screen("14:05             22-12-2026");
    tx_before.fill(0x1D, 18, 9, 22, 69);
    vt::expect_rows(asked, tx_before, 18, 23);
    vt::expect_rows(cleared, main_screen("14:05             22-12-2026"), 18, 23);
}

}  // namespace
