// Placeholders until the layout and the windows are built; this file is removed then.
#include "platform/cp866.h"
#include "platform/platform.h"
#include "core/core.h"
#include "screen/screen.h"

namespace vk {
const char* const txt3 = "* * * ПЕРЕДАЧА * * * "_cp;
const char* const txt4 = "* * *  ПРИЕМ   * * * "_cp;
const char* const txt7 = "Выходим в DOS ? (Y/N)  "_cp;
void zastawka() { pf::getch(); }
void zastawka2() {}
void get_time() {}
void cls_rx() {}
void cls_tx() {}
void promt(const char*, int, int, int, int) {}
void err_wind(int, int, int, int) { ch_k = pf::getch(); }
void hlp_wind(int, int, int, int) {}
void display_help(int, int, int) {}
void hlp2_wind(int) {}
void hlp3_wind(int) {}
void hlp4_wind(int) {}
void screen_reset() { xx1 = yy1 = 0; }
}  // namespace vk
