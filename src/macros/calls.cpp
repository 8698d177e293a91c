// The calls and sign-offs built from the contact's fields and the own
// callsign. Each text is printed on row 18, read back from the screen and
// keyed exactly n characters: cut after n, or made up with the blanks of
// the row behind it. Home and End send a call or a sign-off on their own.
// In: the contact's fields and the station's callsign
// Out: the call or sign-off text on row 18, keyed
// Called by: exec_cmd (Home, End, the Alt-F keys through macros/fkeys.cpp)
#include <cstdio>

#include "core/core.h"
#include "log/log.h"
#include "macros/macros.h"
#include "macros/transmission.h"
#include "platform/cp866.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

const char* const txt20 = "Введите ПОЗЫВНОЙ корреспондента"_cp;
const char* const txt21 = "Введите ИМЯ корреспондента и RST"_cp;

namespace {

bool notice_if_missing(bool need_name) {
    goto_xy(18, 1);
    bool shown = false;
    if (qso.call_sign[0] == '\0') {
        promt(txt20, kNoteTop, kNoteLeft, kNoteBottom, kNoteRight);
        shown = true;
    }
    if (need_name && qso.name_k[0] == '\0') {
        promt(txt21, kNoteTop, kNoteLeft, kNoteBottom, kNoteRight);
        shown = true;
    }
    if (shown) goto_xy(18, 1);
    return shown;
}

void key_text(const char* text, int n, bool signoff) {
    pf::con_write(text);
    read_string(18, 1, n, buf0);
    goto_xy(18, 1);
    send_buf0(18, 1, n, 0x1D);
    if (signoff) cls_tx();
    cls_buf0(sizeof buf0);
}

}  // namespace

void wyzow() {
    if (notice_if_missing(false)) return;
    char t[128];
    std::snprintf(t, sizeof t, " RYRYRYRY %s de %s ", field(qso.call_sign).s, field(my_call).s);
    key_text(t, 33, false);
}

void wyzow1() {
    if (notice_if_missing(false)) return;
    char t[128];
    std::snprintf(t, sizeof t, " RYRYRY %s de %s - HELLO DR OM - UR RST IS %s %s ", field(qso.call_sign).s,
                  field(my_call).s, field(qso.rst_sent).s, field(qso.rst_sent).s);
    key_text(t, 64, false);
}

void wyzow2() {
    if (notice_if_missing(true)) return;
    char t[128];
    std::snprintf(t, sizeof t, " RYRYRY %s de %s - R OK DR %s", field(qso.call_sign).s, field(my_call).s,
                  field(qso.name_k).s);
    key_text(t, 48, false);
}

void wyhod() {
    if (notice_if_missing(false)) return;
    char t[128];
    std::snprintf(t, sizeof t, " %s de %s pse k ", field(qso.call_sign).s, field(my_call).s);
    key_text(t, 25, true);
}

void wyhod2() {
    if (notice_if_missing(false)) return;
    char t[128];
    std::snprintf(t, sizeof t, " %s de %s k", field(qso.call_sign).s, field(my_call).s);
    key_text(t, 20, true);
}

void peredacha() {
    tx_open(TxLines::dtr_rts);
    wyzow();
    tx_close();
}

void wyhod3() {
    tx_open(TxLines::dtr_rts);
    wyhod();
    tx_close();
}

}  // namespace vk
