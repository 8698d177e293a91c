// The receive decoder: one start-stop character from the CTS line by timing
// alone, three samples per element decided by majority, and the callsign
// capture that watches the decoded text for "DE " and a callsign.
// In: the CTS line through inport (line/), the keyboard served through perekl
//   while the line is idle
// Out: one character to rx_read, a captured callsign in buf_prom and on the
//   status row
// Called by: the main loop (priem, core/mainloop.cpp)
#include <cstring>

#include "codec/codec.h"
#include "core/core.h"
#include "line/line.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

unsigned int simw_nom;
char simwol2;
int fl_d, fl_e, fl_pus;
int iz;
char buf_kor[10];
char buf_prom[10];
int usos_rx;

namespace {

// A callsign longer than this is taken for noise: the capture is dropped.
constexpr int kMaxCall = 8;

void capture_clear() {
    fl_d = fl_e = fl_pus = 0;
    iz = 0;
}

void capture_finish() {
    buf_kor[iz] = '\0';
    buf_kor[iz + 1] = '\0';
    std::memcpy(buf_prom, buf_kor, sizeof buf_prom);
    goto_xy(17, 2);
    pf::con_printf("%s       ", buf_prom);
    capture_clear();
}

void capture_step(char c) {
    if (fl_pus == 1) {
        if (c == ' ') {
            capture_finish();
        } else if (iz >= kMaxCall) {
            capture_clear();
        } else {
            buf_kor[iz++] = c;
        }
    } else if (fl_e == 1) {
        if (c == ' ') fl_pus = 1;
        else fl_d = fl_e = 0;
    } else if (fl_d == 1) {
        if (c == 'E' || c == 'e') fl_e = 1;
        else fl_d = 0;
    } else if (c == 'D' || c == 'd') {
        fl_d = 1;
    }
}

}  // namespace

void priem() {
    int z1, z2, z3, kk, dd;

    do {
        if (pf::kbhit()) perekl();
        prt = inport();
    } while (prt == rr);

    // Taken after the wait: a key served inside it may have changed the speed.
    const int h = skorost / 2;
    pf::delay(skorost);
    pf::delay(h);
    dd = 1;
    kk = 5;
    while (kk > 0) {
        pf::delay(skorost);
        z1 = inport();
        pf::delay(h);
        z2 = inport();
        goto_xy(0, kk == 5 ? 46 : 35);
        pf::con_putc(z1 == z2 ? ' ' : 'o');
        pf::delay(h);
        z3 = inport();
        bool mark = z1 == z2 ? z2 == rr : z3 == rr;
        if (mark) ++dd;
        dd *= 2;
        --kk;
    }
    simw_nom = dd / 2 - 16;

    // In reversed polarity the main loop enters the decoder on a space
    // sample, so a last data element at space still on the line would be
    // taken for the next start element. Wait, at most 2S ms, for the stop.
    if (rr == 0)
        for (int ms = 0; ms < 2 * skorost && inport() != rr; ++ms) pf::delay(1);

    switch (simw_nom) {
    case 0: reg_ru = 1, reg_la = 0, reg_cif = 0; return;
    case 31: reg_la = 1, reg_ru = 0, reg_cif = 0; return;
    case 27: reg_cif = 1, reg_ru = 0, reg_la = 0; return;
    }
    const char* table = reg_cif == 1 ? abc_cif
                        : reg_ru == 1 ? (flag_rus == 1 ? abc_r2 : abc_l2)
                                      : (flag_rus == 1 ? abc_r1 : abc_l1);
    simwol2 = table[simw_nom];
    capture_step(simwol2);
    rx_read();
    if (usos_rx == 1 && simw_nom == 4 && reg_cif == 1) reg_la = 1, reg_ru = 0, reg_cif = 0;
}

void decoder_reset() {
    simw_nom = 0;
    simwol2 = 0;
    capture_clear();
    std::memset(buf_kor, 0, sizeof buf_kor);
    std::memset(buf_prom, 0, sizeof buf_prom);
    usos_rx = 0;
}

}  // namespace vk
