// Alt-F8: transmission from the keyboard. The operator types on row 18;
// each word is keyed, its space included, when the space is typed. Enter
// ends with the sign-off, Esc while typing ends the program.
// In: Alt-F8 and the keys typed
// Out: each word keyed when its space is typed, the sign-off on Enter
// Called by: exec_cmd (core/keys.cpp)
#include "core/core.h"
#include "line/line.h"
#include "macros/macros.h"
#include "macros/transmission.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace vk {

namespace {
// A word is read back as len + 1 cells and a NUL into the 80 bytes of
// buf0, so it is keyed when it reaches this length even without a space.
constexpr unsigned int kLongestWord = sizeof buf0 - 2;
}  // namespace

void alt_f8() {
    tx_open(TxLines::rts);
    wyzow2();
    goto_xy(18, 1);
    xx = 18;
    yy = 1;
    len = 0;
    for (;;) {
        ch_n = pf::getch();
        if (ch_n == 13) break;  // the unfinished word is not keyed
        write_char(18, yy, static_cast<char>(ch_n), 0x1E);
        ++yy;
        ++len;
        if (ch_n == 27) {
            sbros_dtr_rts();
            pf::nosound();
            pf::exit(0);
        }
        if (ch_n != 32 && len < kLongestWord) continue;
        read_word(18, 1, static_cast<int>(len), buf0);
        send_buf0(18, 1, static_cast<int>(len), 0x1D);
        xx = 18;
        yy = 1;
        len = 0;
        goto_xy(18, 1);
    }
    wyhod2();
    tx_close();
    cls_buf1(sizeof buf1);
}

}  // namespace vk
