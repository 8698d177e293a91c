// The drawing side of host::Terminal, one section per file, so that this
// header is the map of it: the tty's modes, the palette, the layout of the
// panels, a painter for each region, the drawing thread.
// In: the cell grid and the host's pictures
// Out: curses calls
// Called by: the terminal's own files only (host/tty_modes.cpp,
//   palette.cpp, panel_layout.cpp, paint_*.cpp, draw_thread.cpp,
//   terminal.cpp) and the layout's test; terminal.cpp takes the tty and
//   starts the drawing thread, key_routing.h is the keyboard's side
//
// The drawing thread owns ncurses: from the tty's size to the painters
// everything here runs on it alone, once the modes are taken.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>

#include "host/terminal.h"
#include "modem/spectrum.h"
#include "nearend/band_map_view.h"
#include "nearend/radio_frequency.h"
#include "platform/video.h"

namespace host::term {

// tty_modes.cpp: taking over the terminal and giving it back.

// Takes the standard input and output (raw, no echo, the alternate screen,
// the palette) and registers the restore that every ending runs. False with
// a message if there is no usable terminal.
bool take_tty(std::string& error);
// Ends curses when the start goes no further.
void drop_tty();
int tty_in_fd();
// After a stop and continue: our modes back (the shell may have had the terminal).
void tty_resume();
// Curses takes the terminal's size as it is now, and repaints all of it.
void tty_take_size();
// The drawing thread's orderly end: the terminal back as it was, unless the
// restore at the ending came first.
void tty_end() noexcept;

// palette.cpp: the PC attribute byte as this terminal's colours.

enum class Palette {
    bright_bg,  // 16 foregrounds, 16 backgrounds: the blink bit brightens the background
    sixteen,    // 16 foregrounds, 8 backgrounds, blink as blink
    eight,      // 8 colours: bright foregrounds as bold, blink as blink
    mono,       // no colours: a background shows as reverse video
};

// Chooses the palette for what the terminal has and sets up its colour pairs.
void setup_palette();
Palette palette();
// The curses attributes and colour pair of a PC attribute byte.
void attr_of(int a, attr_t& attrs, int& pair);
// The colour of the margin around the grid: the border colour as a background.
void border_attr(int colour, attr_t& attrs, int& pair);
void put_cell(int y, int x, char32_t ch, attr_t attrs, int pair);
// One row of text from column 0 across the whole width, the rest blank.
void put_row(int y, int cols, const std::string& utf8, int attr);

// panel_layout.cpp: where the grid and the host's panels stand.

// What is open: a tuning display (on a line that hears audio), the window
// key's state, the band map.
struct Panels {
    bool tuning = false;
    bool tuning_toggled = false;
    bool band_open = false;
};

struct Layout {
    int r0, c0;           // the grid's top left cell
    int live_top = -1;    // the live log's first row (its header), -1 for none
    int tuning_top = -1;  // the tuning display's first row, -1 for none
    int band_top = -1;    // the band map's first row, -1 for none
    // The type-ahead's row: the margin row under the grid, or where the
    // terminal has none, over grid row 19 in the grid's columns.
    int ahead_row = -1;
    bool ahead_over_grid = false;
};

Layout layout_for(int rows, int cols, const Panels& panels);

// paint_*.cpp: one painter for each region.

// One copy of the cell grid, taken under its lock.
struct Frame {
    std::uint8_t vram[pf::kVramBytes];
    int cur_row, cur_col;
    bool hidden;
    int border;
};

// paint_grid.cpp: the grid, the margin around it, and the notice on a
// terminal too small for it (that one sends itself).
void paint_too_small(int rows, int cols);
void paint_margin(int border, int r0, int c0, int margin_rows, int cols);
void paint_grid(const Frame& f, int r0, int c0);
// paint_tuning.cpp: the tuning display's rows from row top, in the columns
// from `from` to `to`: its 80 columns over the grid's, the rest blank.
void paint_tuning(const modem::TuningPicture& picture, const nearend::RadioView& radio, int top, int c0, int from,
                  int to);
// paint_band_map.cpp: the band map's rows, placed as the tuning display's.
void paint_band_map(const nearend::BandMapPicture& picture, int top, int c0, int from, int to);
// paint_type_ahead.cpp: what waits for the keyer in keyboard transmission
// (CP866), on row y from column x, `width` cells; its end when it is longer.
void paint_type_ahead(const std::string& held, int y, int x, int width);
// paint_live_log.cpp: the live log from row top to the last row: its header
// with the save file's state (or a fresh notice), then the last lines.
void paint_live_log(const Hearing& hearing, int top, int rows, int cols, const std::string& notice);
// A notice as the rows it takes at a width of cols, wrapped at its blanks
// (a word longer than a row is cut into rows), each led by a blank.
std::vector<std::string> notice_rows(const std::string& notice, int cols);

// draw_thread.cpp: when a frame is due, and what goes where in it.

// The drawing thread's wake pipe; false with errno.
bool open_draw_wake();
// SIGWINCH and SIGCONT wake the drawing thread for a new size.
void watch_resize_signals();
// Async-signal-safe: a frame is worth a look.
void wake_drawing() noexcept;
void ring_bell();
// The drawing thread's body, until stop: the grid and the panels.
void draw_main(const std::atomic<bool>& stop, const TerminalPanels& panels);

}  // namespace host::term
