// The function-key transmissions: a call text, a message file painted in
// yellow and keyed over itself in light magenta, and a sign-off; and
// Alt-F4's call to the correspondent.
// In: an Alt-F or Ctrl-F key
// Out: its call, message file and sign-off keyed and echoed
// Called by: exec_cmd (core/keys.cpp)
#include <cstdio>

#include "codec/codec.h"
#include "core/core.h"
#include "line/line.h"
#include "log/log.h"
#include "macros/macros.h"
#include "macros/transmission.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

namespace {

using Text = void (*)();

// A call text (or none), the message numbered msg, a sign-off (or none).
// A key with a call text goes back to receive when the callsign is empty;
// need_name adds the name to that test.
void message_tx(TxLines lines, Text call, bool need_name, int msg, Text signoff, bool border_off_first = false) {
    tx_open(lines);
    if (call) {
        call();
        if (qso.call_sign[0] == '\0' || (need_name && qso.name_k[0] == '\0')) {
            tx_close();
            return;
        }
    }
    copy_buf(msg);
    co_buf(18, 1, 400, 1, 0x1E);
    send_buf1(18, 1, 400, 0x1D);
    if (signoff) {
        if (border_off_first) bord_col(0);
        signoff();
    }
    tx_close();
    cls_buf1(sizeof buf1);
}

}  // namespace

void alt_f2() { message_tx(rew_per == 1 ? TxLines::rts : TxLines::dtr_rts, nullptr, false, 6, nullptr); }
void alt_f3() { message_tx(TxLines::rts, nullptr, false, 5, nullptr); }
void alt_f5() { message_tx(TxLines::rts, wyzow1, false, 3, wyhod); }
void alt_f6() { message_tx(TxLines::rts, wyzow2, true, 1, wyhod); }
void alt_f7() { message_tx(TxLines::dtr_rts, wyzow2, false, 4, wyhod2); }
void alt_f9() { message_tx(TxLines::dtr_rts, wyzow, false, 2, wyhod, true); }

void ctrl_msg() { message_tx(TxLines::rts, wyzow, false, count, wyhod2); }
void ct_f5() { count = 7; ctrl_msg(); }
void ct_f6() { count = 8; ctrl_msg(); }
void ct_f7() { count = 9; ctrl_msg(); }
void ct_f8() { count = 10; ctrl_msg(); }
void ct_f9() { count = 11; ctrl_msg(); }

// The callsign twice and the own callsign three times; 45 characters are
// keyed, the blanks of the row making up a shorter text.
void alt_f4() {
    goto_xy(18, 1);
    if (qso.call_sign[0] == '\0') {
        promt(txt20, kNoteTop, kNoteLeft, kNoteBottom, kNoteRight);
        goto_xy(18, 1);
        return;
    }
    bord_col(3);
    write_video(2, 31, txt3, 0x0F);
    goto_xy(18, 1);
    char t[128];
    std::snprintf(t, sizeof t, " %s %s de %s %s %s PSE K", field(qso.call_sign).s, field(qso.call_sign).s,
                  field(my_call).s, field(my_call).s, field(my_call).s);
    pf::con_write(t);
    read_string(18, 1, 45, buf0);
    goto_xy(18, 1);
    ust_rts();
    send_buf0(18, 1, 45, 0x1D);
    tx_close();
    cls_tx();
    cls_buf0(sizeof buf0);
}

}  // namespace vk
