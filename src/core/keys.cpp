// The keyboard handler with the header field entry, and the command dispatcher.
// In: each key from pf::getch
// Out: the command it names: a field entered, a window, the log, a
//   transmission, a switch
// Called by: the main loop and the decoder's start wait (perekl)
#include <cstring>

#include "codec/codec.h"
#include "core/core.h"
#include "line/line.h"
#include "log/log.h"
#include "macros/macros.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace vk {

int ch_k;
int ch_n;
int xx, yy;
int flag1;
pf::TextFile* fp;

namespace {

// Key codes: a character code, or scan code + 128 for an extended key.
enum Key {
    kEsc = 27, kAltX = 173, kF1 = 187, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
    kHome = 199, kPgUp = 201, kEnd = 207, kPgDn = 209,
    kShiftF1 = 212, kShiftF2, kShiftF3, kShiftF4, kShiftF5,
    kCtrlF1 = 222, kCtrlF2, kCtrlF3, kCtrlF4, kCtrlF5, kCtrlF6, kCtrlF7, kCtrlF8, kCtrlF9,
    kAltF1 = 232, kAltF2, kAltF3, kAltF4, kAltF5, kAltF6, kAltF7, kAltF8, kAltF9, kAltF10,
    kF11 = 261, kF12 = 262,
};

struct Field {
    const char* label;
    int label_row, label_col;
    int row, col;
    int clear_len;  // zabitie clears one cell more
    char* dest;
    int width;      // read_word reads width + 1 cells
};

const char* const txt8 = "CALL: ";
const char* const txt9 = "NAME: ";
const char* const txt10 = "QTH: ";
const char* const txt11 = "RST: ";
const char* const txt12 = "темпер.: "_cp;

Field field_of(int key) {
    switch (key) {
    case kF6: return {txt8, 0, 3, 0, 9, 16, qso.call_sign, 6};
    case kF7: return {txt9, 1, 3, 1, 9, 16, qso.name_k, 8};
    case kF8: return {txt10, 2, 4, 2, 9, 16, qso.qth, 8};
    case kF9: return {txt11, 0, 60, 0, 65, 14, qso.rst_sent, 3};
    default: return {txt12, 1, 56, 1, 65, 8, temper, 6};
    }
}

bool is_field_key(int key) { return key >= kF6 && key <= kF10; }

void field_prepare(const Field& f) {
    write_string(f.label_row, f.label_col, 0x07, f.label);
    zabitie(f.row, f.col, 0x5B, f.clear_len);
}

// The text is read back from the screen, not from the keys. The echo stops
// at column 79 so that it never leaves the row.
void field_enter(int key, const Field& f) {
    if (flag1 == 0) {
        xx = f.row;
        yy = f.col;
        flag1 = 1;
    }
    for (;;) {
        ch_n = pf::getch();
        if (yy <= 79) write_char(xx, yy, static_cast<char>(ch_n), 0x5B);
        if (ch_n == 13 || ch_n == 3) break;
        if (yy < 80) ++yy;
    }
    write_string(f.label_row, f.label_col, 0x4E, f.label);
    flag1 = 0;
    read_word(f.row, f.col, f.width, f.dest);
    if (key == kF6) locate();
}

}  // namespace

void perekl() {
    ch_k = pf::getch();
    if (ch_k == 0) ch_k = pf::getch() + 128;

    if (ch_k == kEsc) {
        sbros_dtr_rts();
        pf::exit(1);
    }
    if (ch_k == kAltX) {
        err_wind(19, 10, 23, 69);
        if (ch_k == 'y' || ch_k == 'Y') {
            sbros_dtr_rts();
            pf::exit(1);
        }
        goto_xy(18, 0);
        return;
    }

    // First dispatch.
    if (ch_k == kF1) {
        hlp_wind(11, 4, 10, 1);
    } else if (ch_k == kCtrlF1) {
        hlp2_wind(1);
    } else if (ch_k == kShiftF1) {
        hlp3_wind(1);
    } else if (ch_k == kAltF1) {
        hlp4_wind(1);
    } else if (is_field_key(ch_k)) {
        field_prepare(field_of(ch_k));
    } else {
        if (ch_k == kCtrlF2) perek_zw();
        if (ch_k == kCtrlF4) cls_rx();  // as the help table lists it
        if (ch_k == kCtrlF3) cls_tx();
        if (ch_k == kF11) addqso();
        if (ch_k == kF12) zastawka2();
        if (ch_k == kShiftF4) {
            wlist();
            zastawka2();
        }
    }

    // Second dispatch, on the code ch_k holds now (the listing may have replaced it).
    if (is_field_key(ch_k)) {
        field_enter(ch_k, field_of(ch_k));
        return;
    }
    exec_cmd(ch_k);
    bord_col(0);
}

int exec_cmd(int code) {
    get_time();
    switch (code) {
    case kF2: uwel_skor(); break;
    case kF3: umen_skor(); break;
    case kF4: rewers_pr(); break;
    case kF5: rewers_pered(); break;
    case kHome: peredacha(); break;
    case kPgUp: rus_lat(); break;
    case kEnd: wyhod3(); break;
    case kPgDn:
        std::strncpy(qso.call_sign, buf_prom, 8);
        qso.call_sign[8] = '\0';
        locate();
        break;
    case kShiftF2: izm_ton1(); break;
    case kShiftF3: izm_ton(); break;
    case kShiftF5: save_switch(); break;  // a key the program left free: the save file
    case kCtrlF5: ct_f5(); break;
    case kCtrlF6: ct_f6(); break;
    case kCtrlF7: ct_f7(); break;
    case kCtrlF8: ct_f8(); break;
    case kCtrlF9: ct_f9(); break;
    case kAltF2: alt_f2(); break;
    case kAltF3: alt_f3(); break;
    case kAltF4: alt_f4(); break;
    case kAltF5: alt_f5(); break;
    case kAltF6: alt_f6(); break;
    case kAltF7: alt_f7(); break;
    case kAltF8: alt_f8(); break;
    case kAltF9: alt_f9(); break;
    case kAltF10: alt_f10(); break;
    default: break;
    }
    // The line is heard and its text saved with the switches the receiver uses.
    if (code == kF4 || code == kPgUp) pf::line_switches(rr, flag_rus, usos_rx, usos_tx);
    return 0;
}

void core_reset() {
    std::memset(port, 0, sizeof port);
    std::memset(my_call, 0, sizeof my_call);
    std::memset(my_name, 0, sizeof my_name);
    std::memset(my_qth, 0, sizeof my_qth);
    std::memset(my_log, 0, sizeof my_log);
    std::memset(save_fn, 0, sizeof save_fn);
    std::memset(temper, 0, sizeof temper);
    if (init_file) pf::fclose(init_file);
    init_file = nullptr;
    if (fp) pf::fclose(fp);
    fp = nullptr;
    com_x = 0;
    com_adr1 = 0x2FC;
    com_adr2 = 0x2FE;
    ch_k = ch_n = xx = yy = flag1 = 0;
}

}  // namespace vk
