// Alt-F10: transmission of a text file named at the keyboard; its first
// 4000 bytes run along the bottom row of the TX window as they are keyed.
// In: Alt-F10 and a file name typed at the keyboard
// Out: the file's first 4000 bytes keyed and echoed
// Called by: exec_cmd (core/keys.cpp)
#include <string>

#include "core/core.h"
#include "macros/macros.h"
#include "macros/transmission.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/textfile.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

const char* const txt22 = "    Введите ИМЯ файла"_cp;

namespace {

// The name is typed in CP866, while the station directory names its files
// in UTF-8: a name with Cyrillic letters is looked for as the directory
// shows it first, then byte for byte as typed.
pf::TextFile* open_typed(const char* name) {
    std::string shown;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            shown = pf::cp866_to_utf8(name);
            break;
        }
    if (!shown.empty())
        if (pf::TextFile* f = pf::fopen(shown.c_str(), "r")) return f;
    return pf::fopen(name, "r");
}

}  // namespace

void alt_f10() {
    promt(txt22, kNoteTop, kNoteLeft, kNoteBottom, kNoteRight);
    goto_xy(18, 1);
    // The line input refuses, with a bell, what would not fit.
    char filename[15] = {};
    pf::con_gets(filename, sizeof filename);
    fp = open_typed(filename);
    if (!fp) {
        pf::con_write("Невозможно открыть файл "_cp);
        pf::con_write(filename);
        pf::con_write("\n");
        pf::con_getchar();
        pf::exit(0);
    }
    tx_open(TxLines::dtr_rts);
    copy_buf_fl(sizeof buf2);
    send_buf2(23, 1, sizeof buf2, 0x1E);
    tx_close();
    cls_buf2(sizeof buf2);
}

}  // namespace vk
