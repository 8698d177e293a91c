// The one CP866/Unicode table and the conversions through it.
// In: a CP866 byte, or UTF-8 text
// Out: its Unicode code point as UTF-8, or the CP866 bytes
// Called by: the host's drawing and keys, the simulator's outputs, every
//   reader of typed or scripted text
#include "platform/cp866.h"

namespace pf {

std::string to_utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string cp866_to_utf8(std::string_view bytes) {
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) s += to_utf8(cp866_table[b]);
    return s;
}

// Stops at the first character without a byte, leaving in out what was converted before it.
// Malformed UTF-8 decodes to U+FFFD, which the table lacks, so it fails too. The input must not
// view out's own storage, which is cleared first.
bool utf8_to_cp866(std::string_view utf8, std::string& out, char32_t* bad) {
    out.clear();
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = utf8_next(utf8, i);
        int b = cp866_from_unicode(cp);
        if (b < 0) {
            if (bad) *bad = cp;
            return false;
        }
        out += static_cast<char>(b);
    }
    return true;
}

}  // namespace pf
