#include "platform/platform.h"

#include <cstdlib>

#include "platform/video.h"

namespace pf {

namespace {
Backend* current = nullptr;
}

Backend& backend() {
    if (!current) std::abort();  // a front end must install its backend first
    return *current;
}

void set_backend(Backend* b) { current = b; }

void* Backend::alloc(std::size_t bytes) { return std::malloc(bytes); }
void Backend::release(void* p) { std::free(p); }

void con_gets(char* buf, std::size_t size) {
    std::size_t n = 0;
    for (;;) {
        int c = getch();
        if (c == 0) {  // extended key: its scan code is not text
            getch();
            continue;
        }
        if (c == '\r' || c == '\n') break;
        if (c == 8) {
            if (n > 0) {
                --n;
                con_write("\b \b");
            }
            continue;
        }
        if (c == 27) {  // Esc cancels what is typed on the line so far
            for (; n > 0; --n) con_write("\b \b");
            continue;
        }
        if (n + 1 < size) {
            buf[n++] = static_cast<char>(c);
            con_putc(c);
        } else {
            backend().bell();
        }
    }
    if (size > 0) buf[n] = '\0';
    con_putc('\n');
}

int con_getchar() {
    char line[128];
    con_gets(line, sizeof line);
    return line[0] ? static_cast<unsigned char>(line[0]) : '\n';
}

}  // namespace pf
