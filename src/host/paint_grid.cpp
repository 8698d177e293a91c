// The grid's painters: the 80x25 cells at their place, the margin around
// them, or the notice of a terminal too small for the grid.
// In: a copy of the 80x25 cell grid (CP866 bytes and PC attributes) and the
//   border colour
// Out: the grid's cells, the margin in the border colour, or a notice that
//   says the terminal is too small
// Called by: the drawing thread (draw, host/draw_thread.cpp) for each frame
#include <cstdio>
#include <cstring>

#include "platform/cp866.h"
#include "host/terminal_parts.h"

namespace host::term {

void paint_too_small(int rows, int cols) {
    werase(stdscr);
    char l1[96], l2[96];
    std::snprintf(l1, sizeof l1, "VESNOKAT needs a terminal of at least %dx%d.", pf::kCols, pf::kRows);
    std::snprintf(l2, sizeof l2, "This one is %dx%d: please make it larger.", cols, rows);
    int y = rows / 2 - 1;
    if (y < 0) y = 0;
    for (const char* l : {l1, l2}) {
        int x = (cols - static_cast<int>(std::strlen(l))) / 2;
        if (x < 0) x = 0;
        mvwaddnstr(stdscr, y++, x, l, cols - x);
        if (y >= rows) break;
    }
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

// Every cell of rows 0 to margin_rows that is not the grid's.
void paint_margin(int border, int r0, int c0, int margin_rows, int cols) {
    attr_t a;
    int p;
    border_attr(border, a, p);
    for (int y = 0; y < margin_rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (y < r0 || y >= r0 + pf::kRows || x < c0 || x >= c0 + pf::kCols) put_cell(y, x, U' ', a, p);
}

void paint_grid(const Frame& f, int r0, int c0) {
    for (int r = 0; r < pf::kRows; ++r)
        for (int c = 0; c < pf::kCols; ++c) {
            const std::uint8_t* cell = f.vram + r * 160 + c * 2;
            attr_t a;
            int p;
            attr_of(cell[1], a, p);
            put_cell(r0 + r, c0 + c, pf::cp866_table[cell[0]], a, p);
        }
}

}  // namespace host::term
