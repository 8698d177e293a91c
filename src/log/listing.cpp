// The log listing (Shift-F4): every record as one table row on a screen of
// its own; from contact number 24 on, each row waits for a key.
// In: Shift-F4 and qso_log.dat
// Out: every record as a table row on a screen of its own
// Called by: perekl (core/keys.cpp)
#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

void wlist() {
    open_log();
    cls(0x1E);
    goto_xy(0, 0);
    pf::con_write(list_head);
    pf::con_write("\n");
    pf::con_write(list_rule);
    pf::con_write("\n");
    while (read_rec(fp, disc)) {
        // Paging follows the record numbers, not a count of rows.
        if (disc.number >= 24) {
            ch_k = pf::getch();
            if (ch_k == 27) break;
        }
        pf::con_write(list_row(disc).c_str());
    }
    pf::con_write("    Для продолжения нажмите Enter"_cp);
    pf::getch();
    pf::fclose(fp);
    fp = nullptr;
}

}  // namespace vk
