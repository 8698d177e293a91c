// Teleprinter codec: the five-unit alphabets and shift state, the receive
// decoder with its callsign capture, received-text output, the transmit
// keyer, speed and monitor tone.
#pragma once

#include "platform/farstation.h"

namespace vk {

// Alphabets and shift state. The five tables are the line's own, kept
// once with the far station's code (platform/farstation.cpp).
using pf::abc_l1;
using pf::abc_l2;
using pf::abc_r1;
using pf::abc_r2;
using pf::abc_cif;
extern int reg_ru, reg_la, reg_cif;
extern int flag_rus;
void rus_lat();

// Receive decoder.
extern int skorost;
extern int rr;
extern unsigned int simw_nom;
extern char simwol2;
extern int fl_d, fl_e, fl_pus;
extern int iz;
extern char buf_kor[10];
extern char buf_prom[10];
void priem();
// Unshift on space: after a space received under the figures shift the
// receiver takes the Latin shift, as most of today's decoders do. Off (0)
// by default.
extern int usos_rx;

// Received-text output.
extern int xx0, yy0;
extern int rew_pr;
void rx_read();
void rewers_pr();

// Transmit keyer.
extern unsigned int ton;
extern int flag_zw;
extern const char nota;
extern int rew_per;
void pered_simw(int simwol);
void zwuk();
void pauza();
void pered_ru_reg();
void pered_la_reg();
void pered_cif_reg();
void rewers_pered();
void perek_zw();
// Unshift on space for the far end: after a keyed space the keyer takes
// the Latin shift, so that a figure after a space gets its shift pair
// again. Off (0) by default.
extern int usos_tx;

// Speed and tone.
void uwel_skor();
void umen_skor();
void izm_ton();
void izm_ton1();
void izm_skor_p();

void codec_reset();

}  // namespace vk
