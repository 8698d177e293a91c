// The 80x25 cell grid with the BIOS video services and the console output at the cursor.
// In: the BIOS video calls, console output at the cursor
// Out: the 80x25 cell grid and its cursor
// Called by: screen/ and the console text of every subsystem; the backends
//   read the grid
#include "platform/video.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/cp866.h"
#include "platform/platform.h"

namespace pf {

namespace {
Video the_video;

bool on_screen(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

// Two bytes a cell, 160 a row: (1, 3) has its character at 166 and its attribute at 167. Nothing
// is checked here, so callers test or clamp the position first.
std::uint8_t* cell(int row, int col) { return &the_video.vram[row * 160 + col * 2]; }

void clamp_rect(int& top, int& left, int& bottom, int& right) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > kRows - 1) bottom = kRows - 1;
    if (right > kCols - 1) right = kCols - 1;
}

void scroll_locked(int lines, int attr, int top, int left, int bottom, int right) {
    clamp_rect(top, left, bottom, right);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // Zero, a negative count or one of at least the height clears the rectangle: src then lies
    // below bottom for every row.
    if (lines <= 0 || lines >= height) lines = height;
    // Rows go top down, so each source row is copied before it is overwritten. Scrolling rows 0 to
    // 24 by 1 puts row 1 into row 0 and leaves row 24 blank.
    for (int r = top; r <= bottom; ++r) {
        int src = r + lines;
        for (int c = left; c <= right; ++c) {
            if (src <= bottom) {
                cell(r, c)[0] = cell(src, c)[0];
                cell(r, c)[1] = cell(src, c)[1];
            } else {
                cell(r, c)[0] = ' ';
                cell(r, c)[1] = static_cast<std::uint8_t>(attr);
            }
        }
    }
    ++the_video.generation;
}

void newline_locked() {
    the_video.cur_col = 0;
    if (the_video.cur_row >= kRows - 1) {
        // The teletype scroll gives the new line the attribute under the cursor.
        int attr = on_screen(the_video.cur_row, 0) ? cell(kRows - 1, 0)[1] : 0x07;
        scroll_locked(1, attr, 0, 0, kRows - 1, kCols - 1);
        the_video.cur_row = kRows - 1;
    } else {
        ++the_video.cur_row;
    }
}
}  // namespace

Video& video() { return the_video; }

void video_reset() {
    std::lock_guard<std::mutex> g(the_video.lock);
    for (int i = 0; i < kVramBytes; i += 2) {
        the_video.vram[i] = ' ';
        the_video.vram[i + 1] = 0x07;
    }
    the_video.cur_row = the_video.cur_col = 0;
    the_video.cursor_start = 6;
    the_video.cursor_end = 7;
    the_video.border = 0;
    the_video.mode = 3;
    ++the_video.generation;
}

void bios_set_mode(int mode) {
    {
        std::lock_guard<std::mutex> g(the_video.lock);
        the_video.mode = mode;
    }
    // video_reset takes the lock itself, so the block above must have released it. It also puts
    // the mode back to 3, hence the second assignment after it.
    video_reset();
    the_video.mode = mode;
}

void bios_cursor_shape(int start, int end) {
    std::lock_guard<std::mutex> g(the_video.lock);
    the_video.cursor_start = start;
    the_video.cursor_end = end;
    ++the_video.generation;
}

// The position is stored as given, even off the screen; the functions that touch the cell under
// the cursor test it with on_screen.
void bios_set_cursor(int row, int col) {
    std::lock_guard<std::mutex> g(the_video.lock);
    the_video.cur_row = row;
    the_video.cur_col = col;
    ++the_video.generation;
}

void bios_get_cursor(int& row, int& col) {
    std::lock_guard<std::mutex> g(the_video.lock);
    row = the_video.cur_row;
    col = the_video.cur_col;
}

void bios_scroll_up(int lines, int attr, int top, int left, int bottom, int right) {
    std::lock_guard<std::mutex> g(the_video.lock);
    scroll_locked(lines, attr, top, left, bottom, right);
}

void bios_read_cell(int& ch, int& attr) {
    std::lock_guard<std::mutex> g(the_video.lock);
    if (on_screen(the_video.cur_row, the_video.cur_col)) {
        ch = cell(the_video.cur_row, the_video.cur_col)[0];
        attr = cell(the_video.cur_row, the_video.cur_col)[1];
    } else {
        ch = ' ';
        attr = 0x07;
    }
}

void bios_write_cell(int ch, int attr) {
    std::lock_guard<std::mutex> g(the_video.lock);
    if (!on_screen(the_video.cur_row, the_video.cur_col)) return;
    cell(the_video.cur_row, the_video.cur_col)[0] = static_cast<std::uint8_t>(ch);
    cell(the_video.cur_row, the_video.cur_col)[1] = static_cast<std::uint8_t>(attr);
    ++the_video.generation;
}

void bios_set_border(int colour) {
    {
        std::lock_guard<std::mutex> g(the_video.lock);
        the_video.border = colour;
        ++the_video.generation;
    }
    // Called after the lock is released, so a backend may take the lock in its handler without a
    // deadlock.
    backend().border_changed(colour);
}

std::uint8_t peek_vram(int offset) {
    if (offset < 0 || offset >= kVramBytes) return 0;
    return the_video.vram[offset];
}

std::string row_text(int row) {
    if (row < 0 || row >= kRows) return std::string();
    char bytes[kCols];
    {
        std::lock_guard<std::mutex> g(the_video.lock);
        for (int c = 0; c < kCols; ++c) bytes[c] = static_cast<char>(the_video.vram[row * 160 + c * 2]);
    }
    // The conversion works on the copy, so the lock is held just for the 80 bytes.
    return cp866_to_utf8(std::string_view(bytes, kCols));
}

void poke_vram(int offset, std::uint8_t value) {
    if (offset < 0 || offset >= kVramBytes) return;
    std::lock_guard<std::mutex> g(the_video.lock);
    the_video.vram[offset] = value;
    ++the_video.generation;
}

void con_putc(int ch) {
    ch &= 0xFF;
    if (ch == 7) {
        backend().bell();
        return;
    }
    std::lock_guard<std::mutex> g(the_video.lock);
    Video& v = the_video;
    switch (ch) {
    case 8:
        if (v.cur_col > 0) --v.cur_col;
        break;
    case 10:
        newline_locked();
        break;
    case 13:
        v.cur_col = 0;
        break;
    default:
        if (on_screen(v.cur_row, v.cur_col)) cell(v.cur_row, v.cur_col)[0] = static_cast<std::uint8_t>(ch);
        // The wrap comes at once after column 79 is filled, so a character in the last cell of row
        // 24 already scrolls the screen. Off the screen nothing is stored, but the cursor still
        // moves.
        if (++v.cur_col >= kCols) newline_locked();
        break;
    }
    ++v.generation;
}

// The lock is taken anew for each character, so a drawing thread can catch a string half written.
void con_write(const char* s) {
    while (*s) con_putc(static_cast<unsigned char>(*s++));
}

void con_printf(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Output longer than 511 bytes is cut to fit the buffer with its NUL.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    con_write(buf);
}

}  // namespace pf
