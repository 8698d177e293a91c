// The shift state shared by receiver and keyer, the script switch and the
// codec's reset. The five tables are in code_tables.cpp.
// In: the script key (PgUp) and the codec's reset
// Out: the shift state reg_ru/reg_la/reg_cif and flag_rus with "LAT"/"РУС" at
//   row 0, column 77
// Called by: core/keys.cpp (PgUp), core/mainloop.cpp (start-up), bringup's
//   reset
#include "codec/codec.h"
#include "platform/cp866.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

int reg_ru = 0, reg_la = 1, reg_cif = 0;
int flag_rus = 1;

void rus_lat() {
    goto_xy(0, 77);
    if (flag_rus == 1) {
        flag_rus = 0;
        pf::con_write("LAT");
    } else {
        flag_rus = 1;
        pf::con_write("РУС"_cp);
    }
}

void decoder_reset();
void rxtext_reset();
void keyer_reset();
void speed_reset();

void codec_reset() {
    reg_ru = 0;
    reg_la = 1;
    reg_cif = 0;
    flag_rus = 1;
    decoder_reset();
    rxtext_reset();
    keyer_reset();
    speed_reset();
}

}  // namespace vk
