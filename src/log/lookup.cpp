// The callsign lookup: the most recent earlier contact with the station of
// the contact in progress, shown in the status row and the header fields.
// In: the callsign of the contact in progress and qso_log.dat
// Out: the last earlier contact's name and town in the header fields and a
//   line on the status row
// Called by: exec_cmd (PgDn) and the CALL field entry (core/keys.cpp)
#include <cstring>

#include "codec/codec.h"
#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

// Reads the log to its end instead of stopping at the first match: each match redraws the rows
// over the one before, so the match nearest the file's end stays on screen. qso is unchanged, but
// disc, which addqso and wlist also use, is overwritten.
int locate() {
    char fflag = 'n';
    open_log();
    char name[20] = {};
    std::string call = member(qso.call_sign);
    std::memcpy(name, call.data(), call.size());
    for (char& c : name) c = lower_latin(c);
    // Only this many characters are compared, so a call entered as UA1 also finds a record for
    // UA1ABC.
    std::size_t zif = call.size();

    std::string heard = member(buf_prom);
    while (read_rec(fp, disc)) {
        if (!call_match(disc, name, zif)) continue;
        fflag = 'y';
        getxy();
        goto_xy(17, 2);
        pf::con_printf("%s            Последняя связь: N%d  %s  %s   %s  %s  %s      "_cp, heard.c_str(),
                       disc.number, member(disc.date).c_str(), member(disc.tim).c_str(),
                       member(disc.name).c_str(), member(disc.rs1).c_str(), member(disc.rs2).c_str());
        goto_xy(0, 9);
        pf::con_printf("%s  ", call.c_str());
        goto_xy(1, 9);
        // Without the blanks the tail of a longer name would stay, and addqso, which reads this
        // field back from the screen, would log it.
        pf::con_write("              ");
        goto_xy(1, 9);
        pf::con_write(member(disc.namkor).c_str());
        goto_xy(2, 9);
        pf::con_write("              ");
        goto_xy(2, 9);
        pf::con_write(member(disc.qth).c_str());
        goto_xy(xx1, yy1);
    }
    pf::fclose(fp);
    fp = nullptr;

    if (fflag == 'n') {
        getxy();
        goto_xy(0, 9);
        pf::con_printf("%s  ", call.c_str());
        goto_xy(1, 9);
        // Blank cells here make addqso store an empty name and town.
        pf::con_write("            ");
        goto_xy(2, 9);
        pf::con_write("            ");
        goto_xy(17, 2);
        pf::con_printf("%s               Записей о связи с этим позывным в журнале нет.    "_cp, heard.c_str());
        goto_xy(xx1, yy1);
    }
    return 0;
}

}  // namespace vk
