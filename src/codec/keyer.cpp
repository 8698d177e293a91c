// The transmit keyer: each byte as its shift pair (when due) and one
// start-stop character on DTR, every element 2S ms, with the speaker
// monitor sounding mark and space tones. Also the transmit polarity and
// monitor switches.
// In: a CP866 byte to send, skorost, ton, rew_per and flag_zw
// Out: the shift codes and the elements on DTR (line/), the speaker's tones
// Called by: the send loops and calls of macros/; the polarity and monitor
//   keys through exec_cmd
#include "codec/codec.h"
#include "line/line.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

unsigned int ton = 1000;
int flag_zw = 0;
const char nota = 0x0E;
int rew_per = 1;
int usos_tx;

namespace {

void monitor(unsigned hz) {
    if (flag_zw == 1) pf::sound(hz);
    else pf::nosound();
}

void mark_level() {
    if (rew_per == 1) ust_rts();
    else ust_dtr_rts();
}

// Start element, five data elements (bit 16 first), stop element of 3S.
void key_code(unsigned int ch_z) {
    zwuk();
    for (int dd = 5; dd > 0; --dd) {
        ch_z <<= 1;
        int kk = ch_z & 32;
        if (kk) pauza();
        else zwuk();
    }
    pauza();
    pf::delay(skorost);
}

}  // namespace

void zwuk() {
    monitor(ton + 200);
    if (rew_per == 1) ust_dtr_rts();
    else ust_rts();
    pf::delay(skorost);
    pf::delay(skorost);
    monitor(ton);
    mark_level();
}

void pauza() {
    monitor(ton);
    pf::delay(skorost);
    pf::delay(skorost);
}

void pered_ru_reg() {
    key_code(kShiftRu);
    reg_ru = 1, reg_la = 0, reg_cif = 0;
}

void pered_la_reg() {
    key_code(kShiftLa);
    reg_la = 1, reg_ru = 0, reg_cif = 0;
}

void pered_cif_reg() {
    key_code(kShiftCif);
    reg_cif = 1, reg_ru = 0, reg_la = 0;
}

// A byte whose class table lacks it sends its class's shift pair (when
// due) and nothing after it; a byte of no class sends nothing at all.
void pered_simw(int simwol) {
    unsigned int ch_i = static_cast<unsigned int>(simwol) & 0xFF;
    if (ch_i <= 9 || ch_i == 27) return;
    ByteClass c = byte_class(static_cast<unsigned char>(ch_i));
    if (c.kind == ByteClass::shifted) {
        switch (c.shift) {
        case kShiftLa:
            if (reg_la == 0) pered_la_reg(), pered_la_reg();
            break;
        case kShiftRu:
            if (reg_ru == 0) pered_ru_reg(), pered_ru_reg();
            break;
        default:
            if (reg_cif == 0) pered_cif_reg(), pered_cif_reg();
            break;
        }
    }
    if (c.code < 0 || c.kind == ByteClass::none) return;
    unsigned int ch_z = static_cast<unsigned int>(c.code);
    key_code(ch_z);
    if (usos_tx == 1 && ch_z == kCodeSpace && reg_cif == 1) reg_la = 1, reg_ru = 0, reg_cif = 0;
}

void rewers_pered() {
    goto_xy(2, 53);
    if (rew_per == 1) {
        rew_per = 0;
        pf::con_write("обр"_cp);
    } else {
        rew_per = 1;
        pf::con_write("нор"_cp);
    }
}

void perek_zw() {
    goto_xy(2, 78);
    if (flag_zw == 1) {
        flag_zw = 0;
        pf::con_putc(' ');
    } else {
        flag_zw = 1;
        pf::con_putc(static_cast<unsigned char>(nota));
    }
}

void keyer_reset() {
    ton = 1000;
    flag_zw = 0;
    rew_per = 1;
    usos_tx = 0;
}

}  // namespace vk
