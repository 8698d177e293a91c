// Start-up sequence and the endless main loop.
// In: the configuration, the log's next number, the keyboard and the CTS line
// Out: the splash, the main screen and every pass of the main loop; it never
//   returns
// Called by: run_system (core/bringup.cpp)
#include "codec/codec.h"
#include "core/core.h"
#include "line/line.h"
#include "log/log.h"
#include "macros/macros.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

// Reads the configuration and draws the screen before setting the speed, then on each pass serves
// the clock, a waiting key and the line.
void vesnokat_main() {
    init_sys();
    zastawka();
    zastawka2();
    skorost = 11;
    ton = 1000;
    izm_skor_p();
    if (flag_zw == 1) {
        goto_xy(2, 78);
        pf::con_putc(static_cast<unsigned char>(nota));
    }
    cursor_ubrat();
    rus_lat();
    zabitie(2, 31, 0, 14);
    write_string(2, 31, 0x0F, txt4);
    if (xx1 < 3) xx1 = 4;
    goto_xy(xx1 - 1, yy1);

    for (;;) {
        get_time();
        if (pf::kbhit()) perekl();
        prt = inport();
        // With rr = 1 this level is mark and priem waits for the start element; with rr = 0 it is
        // already the start.
        if (prt == 1) priem();
    }
}

void system_reset() {
    core_reset();
    line_reset();
    codec_reset();
    screen_reset();
    macros_reset();
    log_reset();
}

}  // namespace vk
