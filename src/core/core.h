// Program core: start-up, station configuration, the main loop and the
// keyboard dispatch.
#pragma once
#include "platform/textfile.h"

namespace vk {

// Station configuration, filled once from VESNOKAT.CFG.
extern char port[7];
extern char my_call[15];
extern char my_name[20];
extern char my_qth[25];
extern char my_log[80];
extern char save_fn[80];
extern char temper[10];
extern pf::TextFile* init_file;

// Port selection: BIOS index and the modem-control / modem-status registers.
extern unsigned short com_x;
extern short com_adr1;
extern short com_adr2;

// Keyboard and field entry.
extern int ch_k;
extern int ch_n;
extern int xx, yy;  // echo position of field entry and of the transmit echo
extern int flag1;   // 1 while a header field is being entered

// The one scratch file handle of the program (message, Alt-F10 and log files).
extern pf::TextFile* fp;

void init_sys();
int init_str(char* str, int len);
// Start-up and the endless main loop; ends only through pf::exit.
[[noreturn]] void vesnokat_main();
void perekl();
int exec_cmd(int ch_k);

void core_reset();
// Every subsystem's state back to its load-time values (tests, fuzzers).
void system_reset();

}  // namespace vk
