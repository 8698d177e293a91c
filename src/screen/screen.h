// Text screen: primitives over the 80x25 colour text screen, the screen
// layout with the clock and the splash, and the pop-up windows.
#pragma once
#include <cstdint>

namespace vk {

// Primitives.
extern unsigned short xx1, yy1;  // cursor row + 1 and column + 1 as read by getxy
void goto_xy(int x, int y);
void getxy();
void cursor_ubrat();
void bord_col(int num);
void scren_col(int rez);
void cls(int zwet);
void wind_zw(int attr, int startx, int starty, int x, int y);
void scr_scrup(int attr, int frow, int fcol, int trow, int tcol);
void write_simw(int ch, int attrib);
void write_video(int x, int y, const char* p, int attrib);
void save_video(int startx, int endx, int starty, int endy, std::uint16_t* buffer);
void restore_video(int startx, int endx, int starty, int endy, const std::uint16_t* buffer);
void draw_border(int startx, int starty, int endx, int endy);
void write_string(int x, int y, int attrib, const char* p);
void zabitie(int x, int y, int attrib, int len);
void write_char(int xx, int yy, char ch, int attrib);
void read_word(int x, int y, int len, char* p);
void read_string(int x, int y, int len, char* p);

// Layout, clock and splash.
extern const char* const txt3;  // "* * * ПЕРЕДАЧА * * * "
extern const char* const txt4;  // "* * *  ПРИЕМ   * * * "
void zastawka();
void zastawka2();
void get_time();
void cls_rx();
void cls_tx();

// Pop-up windows and help.
extern const char* const txt7;  // the exit question
void promt(const char* text, int x, int y, int endx, int endy);
void err_wind(int x, int y, int endx, int endy);
void hlp_wind(int count, int x, int y, int border);
void display_help(int x, int y, int count);
void hlp2_wind(int border);
void hlp3_wind(int border);
void hlp4_wind(int border);

void screen_reset();

}  // namespace vk
