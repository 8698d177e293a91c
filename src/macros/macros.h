// Transmit texts and macros: the transmit buffers and message files, the
// send-with-echo loops, the calls and sign-offs, and the function-key
// transmissions.
// In: the keys of the transmissions, the message files, the contact's fields
// Out: text keyed and echoed in the TX window
// Called by: core/keys.cpp
#pragma once

namespace vk {

// The transmit buffers; a text ends at its first NUL or at the length sent.
extern char buf0[80];     // line buffer: a call, sign-off or typed word read back from row 18
extern char buf1[400];    // message buffer: one message file, all zero between transmissions
extern char buf2[4000];   // file buffer: the first 4000 bytes of the Alt-F10 file, all zero between
extern unsigned char simwol;  // the byte a send loop is keying, 0 to 255
extern int count;         // message number of the Ctrl-F keys, 7 to 11 (f5.msg to f9.msg)
extern unsigned int len;  // characters of the word being typed (Alt-F8), its space included, 0 to 78

extern const char* const txt20;  // the notice for a missing callsign
extern const char* const txt21;  // the notice for a missing name
extern const char* const txt22;  // the prompt for the file name of Alt-F10

// Message file number count into buf1: 1 eqp, 2 rpt, 3 my_name, 4 konec,
// 5 qrz, 6 cq, 7 to 11 f5 to f9 (.msg), any other 1; at most 400 bytes.
// A file that will not open ends the program.
void copy_buf(int count);
const char* msg_name(int count);  // the file copy_buf opens for count
void copy_buf_fl(int count);  // count bytes of the file open on fp into buf2; closes it
// The send loops: at most len bytes of buf0, buf1 or buf2 keyed, each echoed
// in attrib from row x, column y of the TX window; Esc stops; the TX window
// is cleared at the end. send_buf2 runs along the bottom row.
void send_buf0(int x, int y, int len, int attrib);
void send_buf1(int x, int y, int len, int attrib);
void send_buf2(int x, int y, int len, int attrib);
// Shows buf1 (count 1) or buf0 (count 0) as a send loop would, keying nothing.
void co_buf(int x, int y, int len, int count, int attrib);
// The first len bytes of buf0, buf1, buf2 to zero.
void cls_buf0(int len);
void cls_buf1(int len);
void cls_buf2(int len);

// The calls and sign-offs: each composed on row 18 from the contact's fields
// and my_call, read back into buf0 and keyed; with an empty callsign (for
// wyzow2 also an empty name) a one-second notice and nothing keyed. The
// number is the characters keyed: the text cut, or blanks from the row added.
void wyzow();    // the call " RYRYRYRY <call> de <my_call> ", 33
void wyzow1();   // the call with the report twice: "... HELLO DR OM - UR RST IS ...", 64
void wyzow2();   // the call with the name: "... R OK DR <name>", 48
void wyhod();    // sign-off " <call> de <my_call> pse k ", 25
void wyhod2();   // sign-off " <call> de <my_call> k", 20
void peredacha();  // Home: to transmit with wyzow, then back to receive
void wyhod3();     // End: to transmit with wyhod, then back to receive

// The function-key transmissions, each from receive back to receive.
void alt_f2();   // CQ: cq.msg
void alt_f3();   // QRZ: qrz.msg
void alt_f4();   // the call to the correspondent, "... PSE K", 45 characters
void alt_f5();   // QSO opening: wyzow1, my_name.msg, wyhod
void alt_f6();   // own equipment: wyzow2, eqp.msg, wyhod
void alt_f7();   // QSO ending: wyzow2, konec.msg, wyhod2
void alt_f8();   // from the keyboard, word by word: wyzow2, the words, wyhod2
void alt_f9();   // request to repeat: wyzow, rpt.msg, wyhod
void alt_f10();  // a text file named at the keyboard, up to 4000 bytes
void ctrl_msg();  // wyzow, message file number count, wyhod2
// Ctrl-F5 to Ctrl-F9: count set to 7 to 11 (f5.msg to f9.msg), then ctrl_msg.
void ct_f5();
void ct_f6();
void ct_f7();
void ct_f8();
void ct_f9();

void macros_reset();  // the buffers and globals above back to zero

}  // namespace vk
