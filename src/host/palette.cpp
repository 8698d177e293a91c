// The palette: how a PC attribute byte is shown on this terminal, and the
// cell and row writers every painter uses.
// In: the colours and colour pairs the terminal has, a PC attribute byte
//   (foreground, background, blink)
// Out: the curses attributes and colour pair that show it best there;
//   cells and rows written with them
// Called by: take_tty (host/tty_modes.cpp), which chooses the palette
//   (setup_palette); the painters (host/paint_*.cpp) call the rest, on the
//   drawing thread
#include "platform/cp866.h"
#include "host/terminal_parts.h"

namespace host::term {

namespace {

// PC colour order (blue, green, cyan, red, magenta, brown, grey) to curses order.
constexpr short kCursesOf[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

Palette the_palette = Palette::mono;

// Pair numbers: combination + 1 (pair 0 is the terminal's own default).
// A terminal with exactly as many pairs as combinations lacks one: the last
// combination (its foreground on a background of the same colour, text
// that cannot be seen anyway) borrows the pair of black on that background.
int nfg = 0;
int pair_for(int fg, int bg) {
    int p = 1 + fg + nfg * bg;
    return p < COLOR_PAIRS ? p : 1 + nfg * bg;
}

}  // namespace

void setup_palette() {
    the_palette = Palette::mono;
    if (!has_colors() || start_color() == ERR) return;
    int nbg;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
        the_palette = Palette::bright_bg;
        nfg = 16, nbg = 16;
    } else if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        the_palette = Palette::sixteen;
        nfg = 16, nbg = 8;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        the_palette = Palette::eight;
        nfg = 8, nbg = 8;
    } else {
        return;
    }
    auto colour = [](int c) { return static_cast<short>(kCursesOf[c & 7] + (c & 8)); };
    for (int bg = 0; bg < nbg; ++bg)
        for (int fg = 0; fg < nfg; ++fg) {
            int p = 1 + fg + nfg * bg;
            if (p < COLOR_PAIRS) init_pair(static_cast<short>(p), colour(fg), colour(bg));
        }
}

Palette palette() { return the_palette; }

void attr_of(int a, attr_t& attrs, int& pair) {
    int fg = a & 15, bg = (a >> 4) & 7;
    bool blink = a & 0x80;
    attrs = A_NORMAL;
    pair = 0;
    switch (the_palette) {
    case Palette::bright_bg: pair = pair_for(fg, bg + (blink ? 8 : 0)); break;
    case Palette::sixteen:
        pair = pair_for(fg, bg);
        if (blink) attrs |= A_BLINK;
        break;
    case Palette::eight:
        pair = pair_for(fg & 7, bg);
        if (fg & 8) attrs |= A_BOLD;
        if (blink) attrs |= A_BLINK;
        break;
    case Palette::mono:
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        if (blink) attrs |= A_BLINK;
        break;
    }
}

void border_attr(int colour, attr_t& attrs, int& pair) {
    colour &= 15;
    int a = (the_palette == Palette::bright_bg) ? ((colour & 7) << 4) | ((colour & 8) ? 0x80 : 0) | 7
                                                : ((colour & 7) << 4) | 7;
    attr_of(a, attrs, pair);
    if (the_palette == Palette::mono && colour == 0) attrs = A_NORMAL;
}

void put_cell(int y, int x, char32_t ch, attr_t attrs, int pair) {
    wchar_t w[2] = {static_cast<wchar_t>(ch), 0};
    cchar_t cc;
    setcchar(&cc, w, attrs, static_cast<short>(pair), &pair);
    mvwadd_wch(stdscr, y, x, &cc);
}

void put_row(int y, int cols, const std::string& utf8, int attr) {
    attr_t a;
    int p;
    attr_of(attr, a, p);
    std::size_t i = 0;
    int x = 0;
    while (x < cols && i < utf8.size()) put_cell(y, x++, pf::utf8_next(utf8, i), a, p);
    while (x < cols) put_cell(y, x++, U' ', a, p);
}

}  // namespace host::term
