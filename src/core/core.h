// Program core: start-up, station configuration, the main loop and the
// keyboard dispatch.
// In: VESNOKAT.CFG and the keyboard
// Out: the station fields, the last key ch_k and typed character ch_n, the
//   dispatch of every command
// Called by: every subsystem of the system
#pragma once
#include "platform/textfile.h"

namespace vk {

// Station configuration, filled once from VESNOKAT.CFG.
extern char port[7];       // port line, up to 5 characters: "COM1" to "COM4" select a port
extern char my_call[15];   // own callsign, up to 13 characters (calls and sign-offs)
extern char my_name[20];   // own name, up to 18 characters; stored only
extern char my_qth[25];    // own town, up to 23 characters; stored only
extern char my_log[80];    // log file name with path, up to 78 characters; stored only (the log is always qso_log.dat)
extern char save_fn[80];   // save file name with path, up to 78 characters; stored only
extern char temper[10];    // air-temperature text, up to 8 characters (row 1, column 65; F10)
extern pf::TextFile* init_file;  // VESNOKAT.CFG while its eleven lines are read, else null

// Port selection: BIOS index and the modem-control / modem-status registers.
extern unsigned short com_x;  // BIOS serial port index, 0 to 3 (COM1 to COM4)
extern short com_adr1;        // modem-control register (DTR, RTS), port base + 4; 0x2FC unless a port matched
extern short com_adr2;        // modem-status register (CTS), port base + 6; 0x2FE unless a port matched

// Keyboard and field entry.
extern int ch_k;    // last key read: its character code, or scan code + 128 for an extended key (F1 = 187)
extern int ch_n;    // last byte read during field entry and keyboard transmission (Alt-F8), 0 to 255
extern int xx, yy;  // row and column of the next echo of field entry and of the transmit echo
extern int flag1;   // 1 while a header field is being entered

// The one scratch file handle of the program (message, Alt-F10 and log files).
extern pf::TextFile* fp;

// Reads the eleven lines of VESNOKAT.CFG, selects and initialises the serial
// port and takes the next contact number from the log.
void init_sys();
// One configuration line into str: at most len - 1 bytes read, the last byte
// read (normally the line end) dropped; returns 0, or ends the program.
int init_str(char* str, int len);
// Start-up and the endless main loop; ends only through pf::exit.
[[noreturn]] void vesnokat_main();
// The keyboard handler: reads one key into ch_k and handles the exits, the
// help windows, the header field entry (F6 to F10), F11, F12 and Shift-F4;
// every other key goes on to exec_cmd.
void perekl();
// The command dispatcher: refreshes the clock and runs the command of a key
// code (speed, tone, polarity, script, PgDn and the transmissions); returns 0.
int exec_cmd(int ch_k);

// The core's globals back to their load-time values.
void core_reset();
// Every subsystem's state back to its load-time values (tests, fuzzers).
void system_reset();

}  // namespace vk
