// Placeholders until the macros are built; this file is removed then.
#include "macros/macros.h"

namespace vk {
// The bounds must match the extern declarations in macros.h. buffers.cpp defines the same names,
// so a program can link only one of the two.
char buf0[80], buf1[400], buf2[4000];
unsigned char simwol;
int count;
unsigned int len;
// The parameter types alone must match macros.h for callers to link, so the parameters stay
// unnamed.
void copy_buf(int) {}
void copy_buf_fl(int) {}
void send_buf0(int, int, int, int) {}
void send_buf1(int, int, int, int) {}
void send_buf2(int, int, int, int) {}
void co_buf(int, int, int, int, int) {}
// No loader or send loop above writes to a buffer, so there is nothing to clear after them.
void cls_buf0(int) {}
void cls_buf1(int) {}
void cls_buf2(int) {}
void wyzow() {}
void wyzow1() {}
void wyzow2() {}
void wyhod() {}
void wyhod2() {}
void peredacha() {}
void wyhod3() {}
void alt_f2() {}
void alt_f3() {}
void alt_f4() {}
void alt_f5() {}
void alt_f6() {}
void alt_f7() {}
void alt_f8() {}
void alt_f9() {}
void alt_f10() {}
void ctrl_msg() {}
void ct_f5() {}
void ct_f6() {}
void ct_f7() {}
void ct_f8() {}
void ct_f9() {}
void macros_reset() {}
}  // namespace vk
