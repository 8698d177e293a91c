// Received text in the RX window (rows 3 to 16, columns 1 to 78): running
// text with wrap, CR and LF each starting a line, and a one-line scroll
// when the window is full. Also the receive polarity switch.
// In: each received character from the decoder; the receive polarity key (F4)
// Out: the character in the RX window's cells; rr and rew_pr
// Called by: priem (codec/decoder.cpp), exec_cmd (core/keys.cpp)
#include "codec/codec.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

int xx0 = 3, yy0 = 1;
int rew_pr = 1;
int rr = 1;

void rx_read() {
    pf::received(static_cast<unsigned char>(simwol2));
    goto_xy(xx0, yy0);
    pf::con_putc(static_cast<unsigned char>(simwol2));
    ++yy0;
    if (yy0 > 78) {
        yy0 = 1;
        ++xx0;
        goto_xy(xx0, yy0);
    }
    if (simwol2 == 0x0D) {
        ++xx0;
        yy0 = 1;
        goto_xy(xx0, yy0);
    }
    if (simwol2 == 0x0A) {
        ++xx0;
        yy0 = 1;
        goto_xy(xx0, yy0);
    }
    if (xx0 >= 17) {
        scr_scrup(0x1D, 3, 0, 16, 79);
        xx0 = 16;
        yy0 = 1;
        goto_xy(16, 1);
    }
}

void rewers_pr() {
    goto_xy(2, 26);
    if (rew_pr == 0) {
        rew_pr = 1;
        rr = 1;
        pf::con_write("нор"_cp);
    } else {
        rew_pr = 0;
        rr = 0;
        pf::con_write("обр"_cp);
    }
}

void rxtext_reset() {
    xx0 = 3;
    yy0 = 1;
    rew_pr = 1;
    rr = 1;
}

}  // namespace vk
