// The installed backend behind the PC services, and the console's line input.
// In: the system's calls of the PC services
// Out: the installed Backend's answers; the console's line input and character
// Called by: every subsystem of the system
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

namespace {

// The console's line input: `n` characters (an offer) already stand typed
// on the line; `offered` while they are the untouched offer.
void line_input(char* buf, std::size_t size, std::size_t n, bool offered) {
    for (;;) {
        int c = getch();
        if (c == 0) {  // extended key: its scan code is not text
            getch();
            continue;
        }
        if (c == '\r' || c == '\n') break;
        if (c == 8) {
            offered = false;
            if (n > 0) {
                --n;
                con_write("\b \b");
            }
            continue;
        }
        if (c == 27 || offered) {  // Esc cancels what is typed so far; a new answer replaces the offer
            for (; n > 0; --n) con_write("\b \b");
            offered = false;
            if (c == 27) continue;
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

}  // namespace

void con_gets(char* buf, std::size_t size) { line_input(buf, size, 0, false); }

void con_gets(char* buf, std::size_t size, Backend::Offer what) {
    if (size == 0) return line_input(buf, size, 0, false);
    char offer[256] = {};
    const std::size_t room = size < sizeof offer ? size : sizeof offer;
    if (!backend().line_offer(what, offer, room)) return line_input(buf, size, 0, false);
    offer[room - 1] = '\0';
    std::size_t n = 0;
    // Only what the line could have been typed as: no line ends, no control keys.
    for (; offer[n] && n + 1 < size; ++n) {
        const unsigned char c = static_cast<unsigned char>(offer[n]);
        if (c < 0x20) break;
        buf[n] = offer[n];
        con_putc(c);
    }
    line_input(buf, size, n, n > 0);
}

int con_getchar() {
    char line[128];
    con_gets(line, sizeof line);
    return line[0] ? static_cast<unsigned char>(line[0]) : '\n';
}

}  // namespace pf
