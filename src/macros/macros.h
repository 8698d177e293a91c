// Transmit texts and macros: the transmit buffers and message files, the
// send-with-echo loops, the calls and sign-offs, and the function-key
// transmissions.
#pragma once

namespace vk {

extern char buf0[80];
extern char buf1[400];
extern char buf2[4000];
extern unsigned char simwol;
extern int count;       // message number of the Ctrl-F keys
extern unsigned int len;  // characters of the word being typed (Alt-F8)

extern const char* const txt20;  // the notice for a missing callsign
extern const char* const txt21;  // the notice for a missing name
extern const char* const txt22;  // the prompt for the file name of Alt-F10

void copy_buf(int count);
void copy_buf_fl(int count);
void send_buf0(int x, int y, int len, int attrib);
void send_buf1(int x, int y, int len, int attrib);
void send_buf2(int x, int y, int len, int attrib);
void co_buf(int x, int y, int len, int count, int attrib);
void cls_buf0(int len);
void cls_buf1(int len);
void cls_buf2(int len);

void wyzow();
void wyzow1();
void wyzow2();
void wyhod();
void wyhod2();
void peredacha();
void wyhod3();

void alt_f2();
void alt_f3();
void alt_f4();
void alt_f5();
void alt_f6();
void alt_f7();
void alt_f8();
void alt_f9();
void alt_f10();
void ctrl_msg();
void ct_f5();
void ct_f6();
void ct_f7();
void ct_f8();
void ct_f9();

void macros_reset();

}  // namespace vk
