// Placeholders until the codec is built; this file is removed then.
#include "codec/codec.h"
#include "platform/platform.h"

namespace vk {
// Defines the codec's globals and functions so that callers link: the tables are all zero, most
// functions return at once, and only rus_lat changes state.
const char abc_l1[32] = {}, abc_l2[32] = {}, abc_r1[32] = {}, abc_r2[32] = {}, abc_cif[32] = {};
int reg_ru, reg_la = 1, reg_cif;
int flag_rus = 1;
int skorost;
int rr = 1;
unsigned int simw_nom;
char simwol2;
int fl_d, fl_e, fl_pus, iz;
char buf_kor[10], buf_prom[10];
int xx0 = 3, yy0 = 1, rew_pr = 1;
unsigned int ton = 1000;
int flag_zw;
const char nota = 0x0E;
int rew_per = 1;
void rus_lat() { flag_rus = flag_rus == 1 ? 0 : 1; }
// Polls until bit 0x10 of port 0x2FE reads clear or a key is waiting; the key stays unread for the
// caller.
void priem() { while (pf::inportb(0x2FE) & 0x10) if (pf::kbhit()) break; }
void rx_read() {}
void rewers_pr() {}
void pered_simw(int) {}
void zwuk() {}
void pauza() {}
void pered_ru_reg() {}
void pered_la_reg() {}
void pered_cif_reg() {}
void rewers_pered() {}
void perek_zw() {}
void uwel_skor() {}
void umen_skor() {}
void izm_ton() {}
void izm_ton1() {}
void izm_skor_p() {}
void codec_reset() {}
}  // namespace vk
