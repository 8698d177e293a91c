// The two full screens: the splash shown once at start-up and the main
// working screen with its regions, labels, fixed texts and the fields of
// the current contact; the clearing of the RX and TX windows; the save
// file's state on the status row.
// In: the station's and contact's fields, speed, tone, number
// Out: the splash, the main screen, the cleared RX and TX windows, the save
//   file's state
// Called by: the start-up sequence, F12 and the dispatcher, the transmissions
#include "codec/codec.h"
#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

const char* const txt3 = "* * * ПЕРЕДАЧА * * * "_cp;
const char* const txt4 = "* * *  ПРИЕМ   * * * "_cp;

namespace {

// Console text: takes the attribute of the cells it lands on.
void put_text(int x, int y, const char* s) {
    goto_xy(x, y);
    pf::con_write(s);
}

const char* const status_text =
    "Принтер:  ОТКЛ      * VESNOKAD12, VIRSO, 2001г *      Файл сохранения:  ОТКЛ"_cp;
const char* const hint_text =
    " <Alt-X>-выход;  <Alt-Fn>-тексты;  <Home>-передача;  <End>-прием;  <F1>-HELP"_cp;

// The save file's state ends the status text, at row 17, column 74: "ОТКЛ"
// as drawn, "ВКЛ" while the backend has the file on. The cursor stays.
void save_state(bool on) {
    int x, y;
    pf::bios_get_cursor(x, y);
    put_text(17, 74, on ? "ВКЛ "_cp : "ОТКЛ"_cp);
    goto_xy(x, y);
}

}  // namespace

void zastawka() {
    scren_col(3);
    cls(0x0E);
    draw_border(0, 1, 23, 78);
    wind_zw(0x70, 2, 5, 7, 74);
    wind_zw(0x1E, 8, 5, 14, 74);
    wind_zw(0xC0, 15, 5, 21, 74);
    wind_zw(0x5E, 5, 13, 17, 66);
    draw_border(5, 14, 17, 65);
    put_text(7, 30, " П Р О Г Р А М М А "_cp);
    put_text(9, 30, " VESNOKAT v.1.20 ");
    put_text(11, 20, "для проведения любительской радиосвязи"_cp);
    put_text(12, 25, "посредством компьютера IBM PC"_cp);
    put_text(14, 18, "Авторы: коллектив радиолюбителей-энтузиастов"_cp);
    put_text(16, 32, "апрель 2001 года"_cp);
    put_text(24, 32, "Нажмите  <Enter> "_cp);
    // Any key continues; an extended key is taken whole, so that its scan
    // code does not reach the main loop as a command of its own.
    if (pf::getch() == 0) pf::getch();
}

void zastawka2() {
    cls(0x07);
    wind_zw(0x6E, 0, 0, 2, 7);
    put_text(0, 3, "CALL:");
    put_text(1, 3, "NAME:");
    put_text(2, 4, "QTH:");
    wind_zw(0x6E, 0, 56, 2, 63);
    put_text(0, 60, "RST:");
    put_text(1, 56, "темпер.:"_cp);
    put_text(2, 56, "скорость"_cp);
    wind_zw(0x5A, 0, 8, 2, 25);
    wind_zw(0x5A, 0, 64, 2, 79);
    wind_zw(0x5A, 17, 0, 17, 79);
    put_text(17, 2, status_text);
    if (pf::save_file(save_fn)) save_state(true);
    write_video(0, 39, "RTTY", 0x0C);
    write_video(2, 31, txt4, 0x0F);
    wind_zw(0x5B, 24, 1, 24, 78);
    write_video(24, 1, hint_text, 0x5B);  // cell writes: row 24 never scrolls
    wind_zw(0x1E, 18, 0, 23, 79);
    wind_zw(0x1D, 3, 0, 16, 79);
    goto_xy(1, 74);
    pf::con_printf("%d%s", static_cast<int>(ton), "Гц"_cp);
    izm_skor_p();
    goto_xy(0, 9);
    pf::con_printf("%s", qso.call_sign);
    goto_xy(1, 9);
    pf::con_printf("%s", qso.name_k);
    goto_xy(2, 9);
    pf::con_printf("%s", qso.qth);
    goto_xy(0, 65);
    pf::con_printf("%s", qso.rst_sent);
    goto_xy(1, 65);
    pf::con_printf("%s", temper);
}

// Received text keeps its own position (xx0, yy0): it goes on where it
// would have gone without the clearing.
void cls_rx() {
    wind_zw(0x1D, 3, 0, 16, 79);
    goto_xy(16, 0);
}

void cls_tx() {
    wind_zw(0x1E, 18, 0, 23, 79);
    goto_xy(23, 0);
}

void save_switch() { save_state(pf::save_file_switch(save_fn)); }

}  // namespace vk
