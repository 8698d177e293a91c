// Screen primitives: the BIOS video services, direct video memory and
// the frame and save/restore helpers built on them.
// In: positions, attributes, texts
// Out: cells in the grid through the BIOS video services and video memory;
//   cells read back
// Called by: every subsystem that draws or reads the screen
#include <cstring>

#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

unsigned short xx1, yy1;

namespace {
// Each cell takes two bytes, the character at the even offset and its attribute right behind, so
// (2, 31) gives 382. Nothing is clipped: column 80 would land on column 0 of the next row.
int offset(int x, int y) { return x * 160 + y * 2; }
}  // namespace

void goto_xy(int x, int y) { pf::bios_set_cursor(x, y); }

// The results count from 1 while goto_xy counts from 0, so lower both by one before passing them
// back.
void getxy() {
    int r, c;
    pf::bios_get_cursor(r, c);
    xx1 = static_cast<unsigned short>(r + 1);
    yy1 = static_cast<unsigned short>(c + 1);
}

void cursor_ubrat() { pf::bios_cursor_shape(0x20, 0); }
void bord_col(int num) { pf::bios_set_border(num); }
void scren_col(int rez) { pf::bios_set_mode(rez); }
// A scroll count of 0 blanks the whole rectangle instead of moving it; wind_zw relies on the same
// rule.
void cls(int zwet) { pf::bios_scroll_up(0, zwet, 0, 0, 24, 79); }
void wind_zw(int attr, int startx, int starty, int x, int y) { pf::bios_scroll_up(0, attr, startx, starty, x, y); }
void scr_scrup(int attr, int frow, int fcol, int trow, int tcol) { pf::bios_scroll_up(1, attr, frow, fcol, trow, tcol); }
void write_simw(int ch, int attrib) { pf::bios_write_cell(ch & 0xFF, attrib & 0xFF); }

// write_simw leaves the cursor in place, so it is moved for each character and ends on the last
// one, not behind it.
void write_video(int x, int y, const char* p, int attrib) {
    for (int i = 0; p[i]; ++i) {
        goto_xy(x, y + i);
        write_simw(static_cast<unsigned char>(p[i]), attrib);
    }
}

// The end bounds are exclusive: rows 3 to 16 and columns 9 to 70 need 13 * 61 = 793 words.
// restore_video must get the same bounds, as the buffer holds no positions.
void save_video(int startx, int endx, int starty, int endy, std::uint16_t* buffer) {
    for (int c = starty; c < endy; ++c) {
        for (int r = startx; r < endx; ++r) {
            goto_xy(r, c);
            int ch, attr;
            pf::bios_read_cell(ch, attr);
            *buffer++ = static_cast<std::uint16_t>((ch & 0xFF) | ((attr & 0xFF) << 8));
            // Blanking must follow the read, or the space itself would be saved.
            pf::con_putc(' ');
        }
    }
}

void restore_video(int startx, int endx, int starty, int endy, const std::uint16_t* buffer) {
    for (int c = starty; c < endy; ++c) {
        for (int r = startx; r < endx; ++r) {
            goto_xy(r, c);
            write_simw(*buffer++ & 0xFF, 0x1D);
        }
    }
}

void draw_border(int startx, int starty, int endx, int endy) {
    for (int r = startx; r < endx; ++r) {
        goto_xy(r, starty);
        pf::con_putc(0xBA);
        goto_xy(r, endy);
        pf::con_putc(0xBA);
    }
    for (int c = starty; c < endy; ++c) {
        goto_xy(startx, c);
        pf::con_putc(0xCD);
        goto_xy(endx, c);
        pf::con_putc(0xCD);
    }
    // The corners come last because the edge loops have already drawn over three of them.
    goto_xy(startx, starty);
    pf::con_putc(0xC9);
    goto_xy(startx, endy);
    pf::con_putc(0xBB);
    goto_xy(endx, starty);
    pf::con_putc(0xC8);
    goto_xy(endx, endy);
    pf::con_putc(0xBC);
}

// Writes the leading part of a label: all of a text shorter than 3,
// otherwise its first L / 2 + 2 characters.
void write_string(int x, int y, int attrib, const char* p) {
    int l = static_cast<int>(std::strlen(p));
    // Lengths 3 and 4 still come out whole and 5 gives 4. Below 3 the formula would run past the
    // text, as length 1 would give 3 / 2 + 1 = 2.
    int n = l < 3 ? l : l / 2 + 2;
    for (int i = 0; i < n; ++i) {
        pf::poke_vram(offset(x, y + i), static_cast<std::uint8_t>(p[i]));
        pf::poke_vram(offset(x, y + i) + 1, static_cast<std::uint8_t>(attrib));
    }
}

void zabitie(int x, int y, int attrib, int len) {
    // The bound is inclusive, so len 0 still clears one cell.
    for (int i = 0; i <= len; ++i) {
        pf::poke_vram(offset(x, y + i), 0);
        pf::poke_vram(offset(x, y + i) + 1, static_cast<std::uint8_t>(attrib));
    }
}

void write_char(int xx, int yy, char ch, int attrib) {
    // Returning before both writes keeps the cell's old character and attribute.
    if (ch == 13 || ch == 3) return;
    pf::poke_vram(offset(xx, yy), static_cast<std::uint8_t>(ch));
    pf::poke_vram(offset(xx, yy) + 1, static_cast<std::uint8_t>(attrib));
}

void read_word(int x, int y, int len, char* p) {
    // Only even offsets are read, which skips the attributes; cells cleared by zabitie read as NUL
    // and end the text early.
    for (int i = 0; i <= len; ++i) p[i] = static_cast<char>(pf::peek_vram(offset(x, y + i)));
    p[len + 1] = '\0';
}

void read_string(int x, int y, int len, char* p) { read_word(x, y, len, p); }

}  // namespace vk
