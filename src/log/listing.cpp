// The log listing (Shift-F4): every record as one table row on a screen of
// its own; from contact number 24 on, each row waits for a key.
#include <cstdio>

#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

const char* const list_head = "  N    Диап.      Дата   Время    Позывной        Город    Мод.     Диплом"_cp;
const char* const list_rule = "  ==========================================================================";

// Values are right-aligned and never cut; a member without its zero ends
// at its width rather than running into the next one.
std::string list_row(const CD& rec) {
    char row[256];
    std::snprintf(row, sizeof row, "%4d |%4s|%12s|%6s|%9s |%15s|%4s|%15s|\n", rec.number,
                  member(rec.diap).c_str(), member(rec.date).c_str(), member(rec.tim).c_str(),
                  member(rec.name).c_str(), member(rec.qth).c_str(), member(rec.mod).c_str(),
                  member(rec.category).c_str());
    return row;
}

void wlist() {
    fp = pf::fopen(log_name, "r");
    if (!fp) {
        pf::con_printf("Невозможно открыть файл %s\n"_cp, log_name);
        pf::exit(0);
    }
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
