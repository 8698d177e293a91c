// The far teleprinter: code tables, byte classes, a text keyer, start-stop
// framing onto a level line, and a decoder of the program's keying.
#include "platform/farstation.h"

#include <cstdio>
#include <string>

#include "platform/cp866.h"

namespace pf {

// The five tables are indexed by the five-unit code and give a CP866 byte. Entries 0, 2, 4, 8, 27
// and 31 are the same in all of them.
const char abc_l1[32] = {
    0x5D, 'T', 0x0A, 'O', ' ', 'H', 'N', 'M', 0x0D, 'L', 'R', 'G', 'I', 'P', 'C', 'V',
    'E', 'Z', 'D', 'B', 'S', 'Y', 'F', 'X', 'A', 'W', 'J', 0x7C, 'U', 'Q', 'K', 0x5B,
};
const char abc_l2[32] = {
    0x5D, 't', 0x0A, 'o', ' ', 'h', 'n', 'm', 0x0D, 'l', 'r', 'g', 'i', 'p', 'c', 'v',
    'e', 'z', 'd', 'b', 's', 'y', 'f', 'x', 'a', 'w', 'j', 0x7C, 'u', 'q', 'k', 0x5B,
};
#define B(x) static_cast<char>(x)
const char abc_r1[32] = {
    0x5D,  B(0x92), 0x0A,  B(0x8E), ' ',   B(0x95), B(0x8D), B(0x8C),
    0x0D,  B(0x8B), B(0x90), B(0x83), B(0x88), B(0x8F), B(0x96), B(0x86),
    B(0x85), B(0x87), B(0x84), B(0x81), B(0x91), B(0x9B), B(0x94), B(0x9C),
    B(0x80), B(0x82), B(0x89), 0x7C,  B(0x93), B(0x99), B(0x8A), 0x5B,
};
const char abc_r2[32] = {
    0x5D,  B(0xE2), 0x0A,  B(0xAE), ' ',   B(0xE5), B(0xAD), B(0xAC),
    0x0D,  B(0xAB), B(0xE0), B(0xA3), B(0xA8), B(0xAF), B(0xE6), B(0xA6),
    B(0xA5), B(0xA7), B(0xA4), B(0xA1), B(0xE1), B(0xEB), B(0xE4), B(0xEC),
    B(0xA0), B(0xA2), B(0xA9), 0x7C,  B(0xE3), B(0xE9), B(0xAA), 0x5B,
};
const char abc_cif[32] = {
    0x5D, '5', 0x0A, '9', ' ', B(0xEF), ',', '.', 0x0D, ')', '4', B(0xE8), '8', '0', ':', '=',
    '3', '+', '#', '?', '\'', '6', B(0xED), '/', '-', '2', B(0xEE), 0x7C, '7', '1', '(', 0x5B,
};
#undef B

namespace {

// The cast matters where char is signed: 0x92 in a table would otherwise compare as -110 and never
// match.
int find_code(const char* table, unsigned char b) {
    for (int j = 0; j < 32; ++j)
        if (static_cast<unsigned char>(table[j]) == b) return j;
    return -1;
}

bool is_shift(int code) { return code == kShiftRu || code == kShiftCif || code == kShiftLa; }

}  // namespace

ByteClass byte_class(unsigned char b) {
    ByteClass c;
    if (b <= 9 || b == 27) {
        c.kind = ByteClass::silent;
        return c;
    }
    if (b == 10 || b == 13) {
        c.kind = ByteClass::line_end;
        c.code = b == 10 ? kCodeLf : kCodeCr;
        return c;
    }
    // Latin and Cyrillic letters of the same case share a shift and codes: A and 0x80 are both
    // code 24 under kShiftLa. A byte can lie in a range and still be absent from its table, as the
    // double quote is, so callers must check code as well as kind.
    if (b >= 0x41 && b <= 0x5D) c.table = abc_l1, c.shift = kShiftLa;
    else if (b >= 0x61 && b <= 0x7D) c.table = abc_l2, c.shift = kShiftRu;
    else if (b >= 0x80 && b <= 0x9F) c.table = abc_r1, c.shift = kShiftLa;
    else if ((b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xE6) || b == 0xEB || b == 0xEC)
        c.table = abc_r2, c.shift = kShiftRu;
    else if ((b >= 0x20 && b <= 0x3F) || b == 0xE7 || b == 0xE8 || (b >= 0xED && b <= 0xEF))
        c.table = abc_cif, c.shift = kShiftCif;
    else
        return c;
    c.kind = ByteClass::shifted;
    c.code = find_code(c.table, b);
    return c;
}

// Any shift other than kShiftRu and kShiftLa reads as figures. The codes do not tell Latin from
// Cyrillic, so the caller has to.
const char* receive_table(int shift, bool cyrillic) {
    if (shift == kShiftRu) return cyrillic ? abc_r2 : abc_l2;
    if (shift == kShiftLa) return cyrillic ? abc_r1 : abc_l1;
    return abc_cif;
}

// On failure the codes already appended stay, and so does the remembered shift; bad receives the
// index of the byte.
bool TextKeyer::text(std::string_view cp866, std::vector<int>& codes, std::size_t* bad) {
    for (std::size_t i = 0; i < cp866.size(); ++i) {
        ByteClass c = byte_class(static_cast<unsigned char>(cp866[i]));
        if (c.code < 0 || c.kind == ByteClass::silent || c.kind == ByteClass::none) {
            if (bad) *bad = i;
            return false;
        }
        // A shift is keyed only on a change: after figures, "Aa" becomes kShiftLa, 24, kShiftRu,
        // 24. Line ends need none.
        if (c.kind == ByteClass::shifted && c.shift != last_shift_) raw(c.shift, codes);
        raw(c.code, codes);
    }
    return true;
}

void TextKeyer::raw(int code, std::vector<int>& codes) {
    codes.push_back(code & 31);
    // Every code passes through here, so a shift keyed by number is remembered as well and the
    // next text does not repeat it.
    if (is_shift(code & 31)) last_shift_ = code & 31;
}

bool parse_far_text(std::string_view utf8, TextKeyer& keyer, std::vector<int>& codes, std::string& error) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == '{') {
            std::size_t close = utf8.find('}', i);
            std::string_view num = close == std::string_view::npos ? std::string_view{} : utf8.substr(i + 1, close - i - 1);
            // Two digits at most keep stoi in range. A brace group that is not a number from 0 to
            // 31 falls through as plain text, where the brace itself has no code: "{40}" ends in
            // an error naming "{".
            bool digits = !num.empty() && num.size() <= 2;
            for (char d : num) digits = digits && d >= '0' && d <= '9';
            int n = digits ? std::stoi(std::string(num)) : -1;
            if (n >= 0 && n <= 31) {
                keyer.raw(n, codes);
                i = close + 1;
                continue;
            }
        }
        std::size_t at = i;
        char32_t cp = utf8_next(utf8, i);
        std::string shown(utf8.substr(at, i - at));
        int b = cp866_from_unicode(cp);
        std::string one(1, static_cast<char>(b));
        // The test of b comes first, so the string built from -1 is never keyed.
        if (b < 0 || !keyer.text(one, codes)) {
            if (cp < 0x20) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
                shown = hex;
            }
            error = "the character \"" + shown + "\" has no five-unit code";
            return false;
        }
    }
    return true;
}

// Times are in microseconds. A skorost of 10 gives elements of 20 ms and a stop of 30 ms, one and
// a half elements.
Framing framing_for(int skorost, std::int64_t gap_ms, int mark) {
    Framing f;
    f.element_us = 2000LL * skorost;
    f.stop_us = 3000LL * skorost;
    f.gap_us = gap_ms * 1000;
    f.mark = mark;
    return f;
}

// Records only changes of level, highest bit first. Code 24 from time 0 with mark 1 and 20 ms
// elements gives space at 0, mark at 20, space at 60 and mark at 120 ms. The result is the
// earliest start for the next character; appending to the same vector in time order keeps
// out.back() the line's current level.
std::int64_t key_code(int code, std::int64_t t_us, const Framing& f, std::vector<LevelChange>& out) {
    auto set = [&](std::int64_t t, int level) {
        int cur = out.empty() ? f.mark : out.back().level;
        if (cur != level) out.push_back({t, level});
    };
    const int space = f.mark ? 0 : 1;
    set(t_us, space);
    std::int64_t t = t_us + f.element_us;
    for (int bit = 16; bit >= 1; bit >>= 1, t += f.element_us) set(t, (code & bit) ? f.mark : space);
    set(t, f.mark);
    return t + f.stop_us + f.gap_us;
}

// Consumes the changes up to t_us, so calls must come in time order: an earlier time would still
// get the later level.
int LevelLine::cts(std::int64_t t_us) {
    while (pos_ < ch_.size() && ch_[pos_].t_us <= t_us) level_ = ch_[pos_++].level;
    return level_;
}

// Looks strictly past t_us without moving pos_, so it does not disturb cts.
std::int64_t LevelLine::next_change(std::int64_t t_us) {
    std::size_t p = pos_;
    while (p < ch_.size() && ch_[p].t_us <= t_us) ++p;
    return p < ch_.size() ? ch_[p].t_us : kNever;
}

// RTS (bit 1) stands for the carrier and DTR (bit 0) keys the level: unreversed, 2 gives 1 and 3
// gives 0.
int keyed_level(int mcr, bool reversed) {
    if (!(mcr & 2)) return -1;
    int dtr = mcr & 1;
    return reversed ? dtr : !dtr;
}

// Samples the five data bits at mid-element, with 20 ms elements at 30, 50, 70, 90 and 110 ms
// after the start edge. It uses the level held until now, so it must run before level_ changes. A
// sample due exactly at t_us waits and sees the new level.
void KeyingDecoder::advance(std::int64_t t_us) {
    while (in_char_) {
        std::int64_t ts = start_ + elem_ * (got_ + 1) + elem_ / 2;
        if (ts >= t_us) return;
        code_ = code_ * 2 + (level_ == 1 ? 1 : 0);
        if (++got_ == 5) {
            in_char_ = false;
            take(code_);
        }
    }
}

void KeyingDecoder::take(int code) {
    Char c{start_, code};
    chars_.push_back(c);
    // on_char gets -1 for a shift, which prints nothing and is not added to the text.
    int ch = -1;
    if (is_shift(code)) {
        shift_ = code;
    } else {
        ch = static_cast<unsigned char>(receive_table(shift_, cyrillic_)[code]);
        if (!tx_.empty()) tx_.back() += static_cast<char>(ch);
    }
    if (on_char) on_char(c, ch);
}

void KeyingDecoder::mcr(std::int64_t t_us, int value, int skorost) {
    advance(t_us);
    int level = keyed_level(value, reversed_);
    if (level < 0) {
        in_char_ = false;  // the carrier is gone: a character in progress is lost
        open_ = false;
        level_ = -1;
        return;
    }
    if (level_ < 0) {
        open_ = true;
        tx_.emplace_back();
        level_ = 1;  // the carrier comes up; the line counts as idle before it
    }
    // Only a fall from 1 to 0 outside a character starts one. The element length is fixed here, so
    // a later change of skorost does not touch a character in progress.
    if (!in_char_ && level_ == 1 && level == 0) {
        in_char_ = true;
        start_ = t_us;
        elem_ = 2000LL * skorost;
        got_ = 0;
        code_ = 0;
    }
    level_ = level;
}

// A character whose fifth sample lies before t_us is still delivered; a shorter one is dropped.
void KeyingDecoder::finish(std::int64_t t_us) {
    advance(t_us);
    in_char_ = false;
    open_ = false;
}

}  // namespace pf
