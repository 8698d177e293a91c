// Terminal key sequences to PC keyboard bytes (keydecode.h): the xterm
// family's and the Linux console's escape sequences, UTF-8 typed text, and
// the chords that stand in for keys the desktops keep.
// In: the bytes the terminal sends
// Out: ordinary keys as CP866 bytes, extended keys as 0 and a scan code
// Called by: the terminal's keyboard thread (host/key_routing.cpp)
#include "host/keydecode.h"

#include <cctype>

#include "platform/cp866.h"

namespace host {

namespace {

enum Nav { kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel };
// Plain, Ctrl and Alt scan codes of the cursor block (Shift gives the plain code).
constexpr int nav_scan[10][3] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

// Alt with a letter: the scan code of the letter's key.
constexpr int alt_letter[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a..m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n..z
};

struct Mods {
    bool shift = false, alt = false, ctrl = false;
};

// The xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mods mods_of(int param, bool alt) {
    Mods m;
    int bits = param > 1 ? param - 1 : 0;
    m.shift = bits & 1;
    m.alt = (bits & 2) || (bits & 8) || alt;
    m.ctrl = bits & 4;
    return m;
}

void ext(std::vector<unsigned char>& out, int sc) {
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(sc));
}

void fkey(std::vector<unsigned char>& out, int n, Mods m) {
    // Ctrl-Shift-Fn stands in for Alt-Fn, which desktops and the Linux console
    // keep, and Alt-Shift-Fn for Fn, which some terminal emulators keep.
    if (m.ctrl && m.shift && !m.alt) m = Mods{false, true, false};
    else if (m.alt && m.shift && !m.ctrl) m = Mods{};
    int sc = fkey_scan(n, m.shift, m.ctrl, m.alt);
    if (sc >= 0) ext(out, sc);
}

void nav(std::vector<unsigned char>& out, int k, Mods m) { ext(out, nav_scan[k][m.alt ? 2 : m.ctrl ? 1 : 0]); }

// Alt with an ordinary key. Rows of the keyboard stand in for the function
// keys that desktops, terminals and the Linux console keep for themselves:
//   Alt-1 .. Alt-9, Alt-0   Alt-F1 .. Alt-F10
//   Alt-Q W E R T Y U I O P Shift-F1 .. Shift-F10
//   Alt-A S D F G H J K L   Ctrl-F1 .. Ctrl-F9
// Alt-X stays Alt-X; the other letters give their PC Alt codes.
void alt_char(std::vector<unsigned char>& out, int c) {
    if (c >= '1' && c <= '9') return ext(out, scan::AltF1 + (c - '1'));
    if (c == '0') return ext(out, scan::AltF1 + 9);
    int l = std::tolower(c);
    static constexpr char shift_row[] = "qwertyuiop", ctrl_row[] = "asdfghjkl";
    for (int i = 0; i < 10; ++i)
        if (l == shift_row[i]) return ext(out, scan::ShiftF1 + i);
    for (int i = 0; i < 9; ++i)
        if (l == ctrl_row[i]) return ext(out, scan::CtrlF1 + i);
    if (l >= 'a' && l <= 'z') return ext(out, alt_letter[l - 'a']);
    // The tuning keys' chords (nearend/tuning_keys.h): the keys of < and > move
    // the receive tones, with Shift five times as far; / jumps to the
    // strongest signal, ? goes back to the configured tones.
    switch (c) {
    case ',': return ext(out, nav_scan[kLeft][1]);
    case '.': return ext(out, nav_scan[kRight][1]);
    case '<': return ext(out, nav_scan[kLeft][2]);
    case '>': return ext(out, nav_scan[kRight][2]);
    case '/': return ext(out, nav_scan[kUp][1]);
    case '?': return ext(out, nav_scan[kDown][1]);
    default: break;
    }
    if (c == '-') return ext(out, 0x82);
    if (c == '=') return ext(out, 0x83);
    if (c == 0x7F || c == 8) return ext(out, 0x0E);  // Alt-Backspace
    if (c == '\r') return ext(out, 0x1C);            // Alt-Enter
    // other chords have no PC code: nothing
}

// A Cyrillic letter typed with Alt in a Russian layout (ЙЦУКЕН) counts as
// the Latin letter of the same key, so that Alt-X and the chords above work
// in either layout. 0 if the letter has no key of its own here.
int latin_of_key(char32_t c) {
    static constexpr char32_t cyr[] = U"йцукенгшщзфывапролдячсмить";
    static constexpr char lat[] = "qwertyuiopasdfghjklzxcvbnm";
    if (c == U'б' || c == U'ю') return c == U'б' ? ',' : '.';  // the keys of < and >
    if (c == U'Б' || c == U'Ю') return c == U'Б' ? '<' : '>';
    if (c >= U'А' && c <= U'Я') c += 0x20;
    for (int i = 0; i < 26; ++i)
        if (cyr[i] == c) return lat[i];
    return 0;
}

// "CSI n ~" keys (xterm, tmux, the Linux console; rxvt with $ ^ @ finals).
bool tilde_key(std::vector<unsigned char>& out, int n, Mods m) {
    switch (n) {
    case 1: case 7: nav(out, kHome, m); return true;
    case 2: nav(out, kIns, m); return true;
    case 3: nav(out, kDel, m); return true;
    case 4: case 8: nav(out, kEnd, m); return true;
    case 5: nav(out, kPgUp, m); return true;
    case 6: nav(out, kPgDn, m); return true;
    case 11: case 12: case 13: case 14: case 15: fkey(out, n - 10, m); return true;
    case 17: case 18: case 19: case 20: case 21: fkey(out, n - 11, m); return true;
    case 23: case 24: fkey(out, n - 12, m); return true;
    default: break;
    }
    // The Linux console and rxvt send Shift-F3..Shift-F10 as F13..F20.
    static constexpr int shifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (shifted[i] == n) {
            m.shift = true;
            fkey(out, 3 + i, m);
            return true;
        }
    return false;
}

// Final letters shared by CSI and SS3: arrows, Home, End, F1..F4.
bool letter_key(std::vector<unsigned char>& out, char f, Mods m) {
    switch (f) {
    case 'A': nav(out, kUp, m); return true;
    case 'B': nav(out, kDown, m); return true;
    case 'C': nav(out, kRight, m); return true;
    case 'D': nav(out, kLeft, m); return true;
    case 'H': nav(out, kHome, m); return true;
    case 'F': nav(out, kEnd, m); return true;
    case 'P': case 'Q': case 'R': case 'S': fkey(out, f - 'P' + 1, m); return true;
    default: return false;
    }
}

}  // namespace

int fkey_scan(int n, bool shift, bool ctrl, bool alt) {
    if (n >= 1 && n <= 10) return (alt ? scan::AltF1 : ctrl ? scan::CtrlF1 : shift ? scan::ShiftF1 : scan::F1) + n - 1;
    if (n == 11 || n == 12) return (alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : scan::F11) + n - 11;
    return -1;
}

std::size_t KeyDecoder::escape(std::size_t at, bool final, bool alt, std::vector<unsigned char>& out) {
    const std::string& p = pending_;
    auto lone_esc = [&]() -> std::size_t {
        out.push_back(27);
        return 1;
    };
    if (at + 1 >= p.size()) return final ? lone_esc() : 0;
    unsigned char c = static_cast<unsigned char>(p[at + 1]);

    if (c == '[') {
        std::size_t i = at + 2;
        if (i < p.size() && p[i] == '[') {  // Linux console F1..F5
            if (i + 1 >= p.size()) return final ? lone_esc() : 0;
            char f = p[i + 1];
            if (f >= 'A' && f <= 'E') fkey(out, f - 'A' + 1, mods_of(1, alt));
            return i + 2 - at;
        }
        std::vector<int> nums{0};
        bool any = false;
        for (;; ++i) {
            if (i >= p.size()) return final ? lone_esc() : 0;
            unsigned char d = static_cast<unsigned char>(p[i]);
            if (d >= '0' && d <= '9') {
                if (nums.back() < 10000) nums.back() = nums.back() * 10 + (d - '0');
                any = true;
            } else if (d == ';') {
                nums.push_back(0);
            } else if (d == '$' && any) {
                break;  // rxvt's Shift with a "CSI n" key ends in $
            } else if (d >= 0x20 && d <= 0x3F) {
                // other parameter or intermediate bytes: part of a sequence we do not know
            } else if (d >= 0x40 && d <= 0x7E) {
                break;
            } else {
                return lone_esc();  // not a sequence after all
            }
            if (i - at > 32) return lone_esc();
        }
        char f = p[i];
        std::size_t used = i + 1 - at;
        int modp = nums.size() > 1 ? nums[1] : 1;
        Mods m = mods_of(modp, alt);
        if (f == '~' || f == '$' || f == '^' || f == '@') {
            if (f == '$' || f == '@') m.shift = true;
            if (f == '^' || f == '@') m.ctrl = true;
            if (any) tilde_key(out, nums[0], m);
        } else if (f == 'Z') {
            ext(out, 0x0F);  // Shift-Tab
        } else {
            letter_key(out, f, m);
        }
        return used;
    }

    if (c == 'O') {
        std::size_t i = at + 2;
        int modp = 1;
        while (i < p.size() && p[i] >= '0' && p[i] <= '9') modp = modp * 10 % 1000 + (p[i++] - '0');
        if (i >= p.size()) return final ? lone_esc() : 0;
        char f = p[i];
        if (f == 'M')
            out.push_back(13);  // keypad Enter
        else
            letter_key(out, f, mods_of(modp, alt));
        return i + 1 - at;
    }

    if (c == 0x1B && !alt) {  // Esc Esc seq: Alt with the sequence (rxvt, old xterm)
        if (at + 2 >= p.size()) {
            if (!final) return 0;
            return lone_esc();
        }
        unsigned char d = static_cast<unsigned char>(p[at + 2]);
        if (d != '[' && d != 'O') return lone_esc();
        std::size_t n = escape(at + 1, final, true, out);
        return n == 0 ? 0 : n + 1;
    }

    if (c >= 0x20 && c <= 0x7E) {
        alt_char(out, c);
        return 2;
    }
    if (c == 0x7F || c == 8 || c == '\r') {
        alt_char(out, c);
        return 2;
    }
    if (c >= 0xC0) {  // Alt with a letter of a Cyrillic layout
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        if (at + 1 + extra >= p.size()) return final ? lone_esc() : 0;
        std::size_t i = at + 1;
        char32_t cp = pf::utf8_next(p, i);
        if (int l = latin_of_key(cp)) {
            alt_char(out, l);
            return i - at;
        }
    }
    return lone_esc();
}

std::size_t KeyDecoder::decode(bool final, std::vector<unsigned char>& out) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        unsigned char b = static_cast<unsigned char>(pending_[pos]);
        if (b == 0x1B) {
            std::size_t n = escape(pos, final, false, out);
            if (n == 0) break;
            pos += n;
        } else if (b >= 0x80) {
            int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
            if (extra == 0) {
                ++pos;  // a stray continuation byte: nothing
                continue;
            }
            if (pos + extra >= pending_.size()) {
                if (!final) break;
                pos = pending_.size();  // cut short: nothing
                continue;
            }
            std::size_t i = pos;
            char32_t cp = pf::utf8_next(pending_, i);
            pos = i > pos ? i : pos + 1;
            int byte = pf::cp866_from_unicode(cp);
            if (byte >= 0x80) {
                out.push_back(static_cast<unsigned char>(byte));
            } else if (cp >= 0xA0 && cp <= 0xFF) {
                alt_char(out, static_cast<int>(cp - 0x80));  // xterm's eight-bit Meta, UTF-8 encoded
            }
        } else if (b == 0x7F) {
            out.push_back(8);  // Backspace
            ++pos;
        } else {
            out.push_back(b);
            ++pos;
        }
    }
    return pos;
}

void KeyDecoder::feed(const unsigned char* p, std::size_t n, std::int64_t now_us, std::vector<unsigned char>& out) {
    if (n == 0) return;
    if (pending_.empty()) since_ = now_us;
    pending_.append(reinterpret_cast<const char*>(p), n);
    std::size_t used = decode(false, out);
    pending_.erase(0, used);
    if (used > 0) since_ = now_us;
}

void KeyDecoder::flush(std::int64_t now_us, std::vector<unsigned char>& out) {
    if (pending_.empty() || now_us - since_ < kEscWaitUs) return;
    std::size_t used = decode(true, out);
    pending_.erase(0, used);
    if (!pending_.empty()) {  // never keep bytes that cannot complete
        pending_.clear();
    }
}

}  // namespace host
