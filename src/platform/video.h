// The 80x25 colour text screen: display page 0 of video mode 3.
// In: the BIOS video calls and console output
// Out: the cell grid, its cursor and its generation
// Called by: screen/ and every subsystem's console text; the host's drawing
//   and the simulator's outputs read it
//
// The cell grid is the text video memory: per cell a CP866 character byte
// and an attribute byte (low nibble foreground, bits 4-6 background, bit 7
// blink), cell (r, c) at offset r * 160 + c * 2. On it sit the BIOS video
// services the system uses and the console output at the cursor. Both
// backends share this grid; the host draws it on the terminal.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace pf {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kVramBytes = kRows * kCols * 2;

struct Video {
    std::uint8_t vram[kVramBytes];
    int cur_row = 0, cur_col = 0;
    int cursor_start = 6, cursor_end = 7;  // BIOS cursor shape; start bit 5 hides it
    int border = 0;
    int mode = 3;
    // Bumped by every change, so that a display can tell when to redraw.
    std::uint64_t generation = 0;
    // Held while the grid changes; a drawing thread takes it to copy the grid.
    std::mutex lock;
};

Video& video();
void video_reset();  // power-on state: blanks in 0x07, cursor at 0, 0

inline bool cursor_hidden() { return (video().cursor_start & 0x20) != 0; }

// BIOS video services (interrupt 10h) on page 0.
void bios_set_mode(int mode);                               // 00h: clears the screen
void bios_cursor_shape(int start, int end);                 // 01h
void bios_set_cursor(int row, int col);                     // 02h
void bios_get_cursor(int& row, int& col);                   // 03h
// 06h: scroll the rectangle up by `lines` (0 clears it), new lines blank in attr.
void bios_scroll_up(int lines, int attr, int top, int left, int bottom, int right);
void bios_read_cell(int& ch, int& attr);                    // 08h at the cursor
void bios_write_cell(int ch, int attr);                     // 09h, count 1, cursor stays
void bios_set_border(int colour);                           // 0Bh

// Direct video memory at segment 0xB800. Offsets outside the page are ignored.
std::uint8_t peek_vram(int offset);
void poke_vram(int offset, std::uint8_t value);
inline std::uint8_t cell_char(int row, int col) { return peek_vram(row * 160 + col * 2); }
inline std::uint8_t cell_attr(int row, int col) { return peek_vram(row * 160 + col * 2 + 1); }
// The 80 characters of a row as UTF-8 (a NUL shows as a blank), read under the grid's lock.
std::string row_text(int row);

// Console output at the cursor: each character replaces the cell's
// character and keeps its attribute; the cursor moves right, from column
// 79 to column 0 of the next row. 7 rings the bell, 8 steps back, 10 goes
// to column 0 of the next row, 13 to column 0 of this row; a line end or a
// wrap on row 24 scrolls the whole screen up one line. Every other code
// shows as its glyph.
void con_putc(int ch);
void con_write(const char* s);
void con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pf
