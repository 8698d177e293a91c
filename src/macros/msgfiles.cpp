// The eleven message files, chosen by number, and the loaders that read a
// message or the start of an operator's file into its buffer. Files are
// read in DOS text mode: CR dropped, 0x1A ends the file.
// In: a message number, or an operator's file name
// Out: the text in buf1 or buf2
// Called by: the function-key transmissions (macros/fkeys.cpp,
//   macros/file_tx.cpp)
#include "core/core.h"
#include "line/line.h"
#include "macros/macros.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/textfile.h"
#include "platform/video.h"

namespace vk {

const char* msg_name(int n) {
    switch (n) {
    case 2: return "rpt.msg";
    case 3: return "my_name.msg";
    case 4: return "konec.msg";
    case 5: return "qrz.msg";
    case 6: return "cq.msg";
    case 7: return "f5.msg";
    case 8: return "f6.msg";
    case 9: return "f7.msg";
    case 10: return "f8.msg";
    case 11: return "f9.msg";
    default: return "eqp.msg";
    }
}

namespace {

// Reads up to n bytes from fp into buf and closes the file. The index runs
// on at the end of the file, so the bytes behind it keep their zeros.
void load(char* buf, int n) {
    for (int i = 0; i < n; ++i) {
        int c = pf::fgetc(fp);
        if (c != -1) buf[i] = static_cast<char>(c);
    }
    pf::fclose(fp);
    fp = nullptr;
}

}  // namespace

void copy_buf(int count) {
    const char* name = msg_name(count);
    fp = pf::fopen(name, "r");
    if (!fp) {
        // Every caller has the transmitter on. It goes off, with the speaker,
        // before the message waits for Enter: no carrier stays on the air
        // while the operator reads it.
        sbros_dtr_rts();
        pf::nosound();
        pf::con_write("Невозможно открыть файл "_cp);
        pf::con_write(name);
        pf::con_getchar();
        pf::exit(0);
    }
    load(buf1, sizeof buf1);
}

void copy_buf_fl(int count) {
    if (!fp) return;
    load(buf2, count < 0 ? 0 : count > static_cast<int>(sizeof buf2) ? sizeof buf2 : count);
}

}  // namespace vk
