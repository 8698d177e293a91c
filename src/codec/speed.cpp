// Speed and monitor tone: the four step keys with their wrap-around, the
// speed label at row 2, column 65 and the tone at row 1, column 74.
// In: the speed keys F2/F3 and the tone keys Shift-F2/Shift-F3
// Out: skorost and ton, the speed label and the tone on the header rows
// Called by: exec_cmd (core/keys.cpp), the start-up sequence
#include "codec/codec.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

// Each step key moves skorost or ton one step, wraps it at the end of its range and redraws
// through izm_skor_p, which also passes the speed to the platform layer.
int skorost = 0;

namespace {

// The baud rate for elements of 2 x s ms, fraction dropped: s = 8 gives 1000 / 16 = 62.5, shown as
// 62.
const char* speed_label(int s) {
    switch (s) {
    case 11: return "45";
    case 10: return "50";
    case 9: return "55";
    case 8: return "62";
    case 7: return "71";
    case 6: return "83";
    case 5: return "100";
    default: return "";
    }
}

void show_tone() {
    goto_xy(xx1 - 1, yy1);
    goto_xy(1, 74);
    // Six blanks cover the widest text, 1600 with its unit, so a step from 1000 to 900 leaves no
    // stray character.
    pf::con_write("      ");
    goto_xy(1, 74);
    pf::con_printf("%d%s", ton, "Гц"_cp);
}

}  // namespace

void izm_skor_p() {
    goto_xy(2, 65);
    pf::con_write("     ");
    goto_xy(2, 65);
    pf::con_write(speed_label(skorost));
    pf::line_speed(skorost);
}

void uwel_skor() {
    static int wsp;
    getxy();
    wsp = skorost - 1;
    skorost = wsp;
    if (skorost < 5) skorost = 11;
    izm_skor_p();
    goto_xy(xx1 - 1, yy1);
}

void umen_skor() {
    static int wsp;
    getxy();
    wsp = skorost + 1;
    skorost = wsp;
    if (skorost > 11) skorost = 5;
    izm_skor_p();
    goto_xy(xx1 - 1, yy1);
}

void izm_ton() {
    static int wsp;
    getxy();
    wsp = static_cast<int>(ton) - 100;
    // Held at 0 because a negative value stored unsigned would turn huge and pass the lower-limit
    // test.
    ton = wsp < 0 ? 0 : static_cast<unsigned int>(wsp);
    if (ton < 400) ton = 1600;
    izm_skor_p();
    show_tone();
}

void izm_ton1() {
    static int wsp;
    getxy();
    wsp = static_cast<int>(ton) + 100;
    ton = static_cast<unsigned int>(wsp);
    if (ton > 1600) ton = 400;
    izm_skor_p();
    show_tone();
}

void speed_reset() { skorost = 0; }

}  // namespace vk
