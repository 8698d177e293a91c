// Text screen: primitives over the 80x25 colour text screen, the screen
// layout with the clock and the splash, and the pop-up windows.
// In: positions, attributes, texts and the fields shown
// Out: the screen's cells, windows and the clock
// Called by: every subsystem of the system
#pragma once
#include <cstdint>

namespace vk {

// Primitives. Positions are row x (0 to 24) and column y (0 to 79).
extern unsigned short xx1, yy1;  // cursor row + 1 and column + 1 as read by getxy
void goto_xy(int x, int y);
void getxy();              // reads the cursor into xx1, yy1
void cursor_ubrat();       // hides the cursor
void bord_col(int num);    // border colour, 0 to 15 (3 while transmitting, else 0)
void scren_col(int rez);   // sets video mode rez (3: 80 x 25 colour text), clearing the screen
void cls(int zwet);        // the whole screen to blanks in attribute zwet
// Rows startx to x, columns starty to y to blanks in attr; the cursor stays.
void wind_zw(int attr, int startx, int starty, int x, int y);
// Scrolls rows frow to trow, columns fcol to tcol, up one line; the new
// bottom line blank in attr.
void scr_scrup(int attr, int frow, int fcol, int trow, int tcol);
// One character with its attribute at the cursor; the cursor stays.
void write_simw(int ch, int attrib);
// The string from (x, y) rightwards in attrib, through the BIOS.
void write_video(int x, int y, const char* p, int attrib);
// Saves rows startx to endx - 1, columns starty to endy - 1, column by column,
// one word per cell (character low, attribute high), and blanks them.
void save_video(int startx, int endx, int starty, int endy, std::uint16_t* buffer);
// Writes the saved characters back, each with attribute 0x1D.
void restore_video(int startx, int endx, int starty, int endy, const std::uint16_t* buffer);
// A double-line frame, top left (startx, starty), bottom right (endx, endy).
void draw_border(int startx, int starty, int endx, int endy);
// Straight into video memory: a string of L >= 3 characters shows only its
// first L / 2 + 2 ("CALL: " as "CALL:"), a shorter one whole.
void write_string(int x, int y, int attrib, const char* p);
// len + 1 cells from (x, y) to NUL in attrib.
void zabitie(int x, int y, int attrib, int len);
// One cell, straight into video memory; nothing for 13 and 3.
void write_char(int xx, int yy, char ch, int attrib);
// The characters of len + 1 cells into p, a NUL behind them (p holds len + 2);
// the text ends at the first NUL cell.
void read_word(int x, int y, int len, char* p);
void read_string(int x, int y, int len, char* p);  // the same as read_word

// Layout, clock and splash.
extern const char* const txt3;  // "* * * ПЕРЕДАЧА * * * ", the transmit title (row 2, column 31)
extern const char* const txt4;  // "* * *  ПРИЕМ   * * * ", the receive title (row 2, column 31)
void zastawka();   // the splash; waits for one key
void zastawka2();  // draws the whole main screen from the current state
void get_time();   // the clock: time and date at row 1, columns 27 to 54
void cls_rx();     // clears the RX window (rows 3 to 16); the output position stays
void cls_tx();     // clears the TX window (rows 18 to 23); cursor to row 23, column 0
void save_switch();  // Shift-F5: the save file on or off, its state on the status row

// Pop-up windows and help. A window covers rows x - 1 to endx - 1 and
// columns y - 1 to endy.
extern const char* const txt7;  // the exit question
void promt(const char* text, int x, int y, int endx, int endy);  // text shown for one second
void err_wind(int x, int y, int endx, int endy);     // the exit question; the answer key left in ch_k
void hlp_wind(int count, int x, int y, int border);  // F1: the first count lines of help1, ten seconds
void display_help(int x, int y, int count);          // lines 1 to count of help1 from row x, column y
void hlp2_wind(int border);  // Ctrl-F1: help2, about the program, ten seconds
void hlp3_wind(int border);  // Shift-F1: help3, the modem note, ten seconds
void hlp4_wind(int border);  // Alt-F1: help4, the extra key menu, ten seconds

void screen_reset();  // xx1, yy1 back to 0

}  // namespace vk
