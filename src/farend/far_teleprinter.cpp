// The far teleprinter (far_teleprinter.h): the far keyer's shifts, the far
// text notation, start-stop framing, the level line, and the decoder of
// the program's keying.
// In: text to key, or the program's modem-control writes
// Out: five-unit codes and line levels, or the characters and text a far
//   machine prints
// Called by: the simulator's far stations and outputs, the practice
//   partner, the transcript, the benchmarks and the tests
#include "farend/far_teleprinter.h"

#include <cstdio>
#include <string>

#include "platform/cp866.h"

namespace farend {

using vk::ByteClass;
using vk::byte_class;

bool TextKeyer::text(std::string_view cp866, std::vector<int>& codes, std::size_t* bad) {
    for (std::size_t i = 0; i < cp866.size(); ++i) {
        ByteClass c = byte_class(static_cast<unsigned char>(cp866[i]));
        if (c.code < 0 || c.kind == ByteClass::silent || c.kind == ByteClass::none) {
            if (bad) *bad = i;
            return false;
        }
        if (c.kind == ByteClass::shifted && c.shift != last_shift_) raw(c.shift, codes);
        raw(c.code, codes);
        if (usos_ && c.code == vk::kCodeSpace && last_shift_ == vk::kShiftCif) last_shift_ = vk::kShiftLa;
    }
    return true;
}

// Only the low five bits count, so 33 is sent as 1.
void TextKeyer::raw(int code, std::vector<int>& codes) {
    codes.push_back(code & 31);
    if (vk::is_shift_code(code & 31)) last_shift_ = code & 31;
}

bool parse_far_text(std::string_view utf8, TextKeyer& keyer, std::vector<int>& codes, std::string& error) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == '{') {
            std::size_t close = utf8.find('}', i);
            // An unclosed brace leaves num empty. That, "{}" and "{32}" all end with n outside 0
            // to 31, and the brace is then keyed as an ordinary character. The two-digit limit
            // also keeps std::stoi within range.
            std::string_view num = close == std::string_view::npos ? std::string_view{} : utf8.substr(i + 1, close - i - 1);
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
        char32_t cp = pf::utf8_next(utf8, i);
        std::string shown(utf8.substr(at, i - at));
        int b = pf::cp866_from_unicode(cp);
        std::string one(1, static_cast<char>(b));
        // The caller's keyer is used for each character, so the shift state carries over between
        // characters and raw codes.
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

Framing framing_for(int skorost, std::int64_t gap_ms, int mark) {
    Framing f;
    // At skorost 10 an element is 20000 us and the stop 30000 us; start, five data elements and
    // stop take 150 ms.
    f.element_us = 2000LL * skorost;
    f.stop_us = 3000LL * skorost;
    f.gap_us = gap_ms * 1000;
    f.mark = mark;
    return f;
}

// With code 16, mark 1, 20000 us elements and t_us 0, the changes are space at 0, mark at 20000,
// space at 40000 and mark at 120000.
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

// Passed changes are consumed, so t_us must not go back; a change exactly at t_us already counts.
int LevelLine::cts(std::int64_t t_us) {
    while (pos_ < ch_.size() && ch_[pos_].t_us <= t_us) level_ = ch_[pos_++].level;
    return level_;
}

std::int64_t LevelLine::next_change(std::int64_t t_us) {
    // The search moves a copy of pos_, so looking ahead leaves the level for cts() untouched.
    std::size_t p = pos_;
    while (p < ch_.size() && ch_[p].t_us <= t_us) ++p;
    return p < ch_.size() ? ch_[p].t_us : kNever;
}

int keyed_level(int mcr, bool reversed) {
    if (!(mcr & 2)) return -1;
    int dtr = mcr & 1;
    return reversed ? dtr : !dtr;
}

// Takes the samples due strictly before t_us at the level held until then, so it must run before
// level_ changes. With 20000 us elements they fall 30000 to 110000 us after start_.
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
    int ch = -1;
    if (vk::is_shift_code(code)) {
        shift_ = code;
    } else {
        ch = static_cast<unsigned char>(vk::receive_table(shift_, cyrillic_)[code]);
        if (!tx_.empty()) tx_.back() += static_cast<char>(ch);
        if (usos_ && code == vk::kCodeSpace && shift_ == vk::kShiftCif) shift_ = vk::kShiftLa;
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
        // Without this, a carrier that comes up already at space would not count as a start
        // element.
        level_ = 1;  // the carrier comes up; the line counts as idle before it
    }
    // A fall to space inside a character is data; elem_ is fixed here, so a later skorost leaves
    // this character's sampling alone.
    if (!in_char_ && level_ == 1 && level == 0) {
        in_char_ = true;
        start_ = t_us;
        elem_ = 2000LL * skorost;
        got_ = 0;
        code_ = 0;
    }
    level_ = level;
}

// A character whose fifth sample is not due before t_us is dropped.
void KeyingDecoder::finish(std::int64_t t_us) {
    advance(t_us);
    in_char_ = false;
    open_ = false;
}

}  // namespace farend
