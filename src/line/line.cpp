// Sampling the CTS line with its indicator, and the three output line states.
// In: the modem-status register through pf::inportb
// Out: prt and the line indicator at row 0; the modem-control register's three
//   states through pf::outportb
// Called by: the main loop and the decoder (inport), the keyer and the
//   transmissions (ust_rts, ust_dtr_rts, sbros_dtr_rts)
#include "line/line.h"

#include "core/core.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

int prt;

void t_wysok() {
    goto_xy(0, 32);
    pf::con_putc('o');
    goto_xy(0, 49);
    pf::con_putc(' ');
}

void t_nizk() {
    goto_xy(0, 32);
    pf::con_putc(' ');
    goto_xy(0, 49);
    pf::con_putc('o');
}

int inport() {
    int status = pf::inportb(com_adr2);
    if (status & 0x10) {
        prt = 1;
        t_wysok();
    } else {
        prt = 0;
        t_nizk();
    }
    return prt;
}

void ust_rts() { pf::outportb(com_adr1, 0x02); }
void ust_dtr_rts() { pf::outportb(com_adr1, 0x03); }
void sbros_dtr_rts() { pf::outportb(com_adr1, 0x00); }

void line_reset() { prt = 0; }

}  // namespace vk
