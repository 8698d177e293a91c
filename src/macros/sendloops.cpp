// The send-with-echo loops: each byte is shown in the TX window (rows 18
// to 23), the keyboard is polled once for Esc, and the byte is keyed. Text
// runs from column 1; column 0 holds the glyph of a line end.
// In: a buffer of CP866 text
// Out: each byte shown in the TX window and keyed; Esc ends the loop
// Called by: the calls and the function-key transmissions of macros/
#include "codec/codec.h"
#include "core/core.h"
#include "macros/macros.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace vk {

namespace {

enum class Newline { to_next_row, bottom_row };

void scroll_tx() { scr_scrup(0x1E, 18, 0, 23, 79); }

// One loop for all four: `keyed` false is the echo-only display.
void send(const char* buf, int size, int x, int y, int n, int attrib, bool keyed, Newline nl) {
    if (n > size) n = size;
    xx = x;
    yy = y;
    for (int i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(buf[i]);
        if (b == 0) break;
        if (b == 10 || b == 13) {
            ++xx;
            yy = 0;
            if (xx >= 24) {
                scroll_tx();
                xx = 23;
            }
            if (nl == Newline::bottom_row) {
                xx = 23;
                yy = 1;
            }
        }
        simwol = b;
        goto_xy(xx, yy);
        write_simw(b, attrib);
        if (keyed) {
            if (pf::kbhit()) {
                ch_k = pf::getch();
                if (ch_k == 27) break;  // the byte just shown is not keyed
            }
            pered_simw(simwol);
        }
        if (++yy > 79) {
            yy = 1;
            ++xx;
        }
        if (xx == 23 && yy >= 79) {
            scroll_tx();
            xx = 23;
            yy = 1;
        }
    }
    if (keyed) cls_tx();
}

}  // namespace

void send_buf0(int x, int y, int n, int attrib) {
    send(buf0, sizeof buf0, x, y, n, attrib, true, Newline::to_next_row);
}

void send_buf1(int x, int y, int n, int attrib) {
    send(buf1, sizeof buf1, x, y, n, attrib, true, Newline::to_next_row);
}

void send_buf2(int x, int y, int n, int attrib) {
    send(buf2, sizeof buf2, x, y, n, attrib, true, Newline::bottom_row);
}

void co_buf(int x, int y, int n, int count, int attrib) {
    if (count == 1)
        send(buf1, sizeof buf1, x, y, n, attrib, false, Newline::to_next_row);
    else
        send(buf0, sizeof buf0, x, y, n, attrib, false, Newline::to_next_row);
}

}  // namespace vk
