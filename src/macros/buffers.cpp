// The three transmit buffers and their clearing. The buffers start all
// zero, and every user of buf1 and buf2 clears them in full again when it
// is done, so a shorter text loaded later ends at the zeros behind it.
// In: nothing but the reset and the clears
// Out: buf0, buf1, buf2 zeroed
// Called by: every transmission of macros/
#include <cstring>

#include "macros/macros.h"

namespace vk {

char buf0[80];
char buf1[400];
char buf2[4000];
unsigned char simwol;
int count;
unsigned int len;

namespace {
// A length from a caller never reaches past the buffer.
int within(int n, int size) { return n < 0 ? 0 : n > size ? size : n; }
}  // namespace

void cls_buf0(int n) { std::memset(buf0, 0, within(n, sizeof buf0)); }
void cls_buf1(int n) { std::memset(buf1, 0, within(n, sizeof buf1)); }
void cls_buf2(int n) { std::memset(buf2, 0, within(n, sizeof buf2)); }

void macros_reset() {
    std::memset(buf0, 0, sizeof buf0);
    std::memset(buf1, 0, sizeof buf1);
    std::memset(buf2, 0, sizeof buf2);
    simwol = 0;
    count = 0;
    len = 0;
}

}  // namespace vk
