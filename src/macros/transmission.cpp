// The frame around every transmission: title, border and transmitter on,
// and back to receive afterwards. The keyer leaves the monitor tone
// sounding, so closing silences the speaker.
// In: the start and the end of a transmission
// Out: the transmit title and border, RTS on; then the receive title, border
//   0, the lines and the speaker off
// Called by: every transmission of macros/
#include "macros/transmission.h"

#include "line/line.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace vk {

void tx_open(TxLines lines) {
    write_video(2, 31, txt3, 0x0F);
    bord_col(3);
    if (lines == TxLines::rts)
        ust_rts();
    else
        ust_dtr_rts();
    goto_xy(18, 1);
}

void tx_close() {
    sbros_dtr_rts();
    pf::nosound();
    write_video(2, 31, txt4, 0x0F);
    bord_col(0);
}

}  // namespace vk
